// SPDX-License-Identifier: MIT
#pragma once

// A chat text as SSML for Speech Dispatcher, with an index mark in front of
// every word, so that the server reports how far speech got and a text cut
// off can go on from the word it was cut in. Every character of the text is
// escaped: a text holding "<", "&", quotes or what looks like a tag is heard
// as it is written and never changes the SSML around it.
//
// Pure functions, any thread.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orlune::adapters {

// `<speak>`, a pause of `quiet` when it is not zero, then the text with a
// mark named after each word's byte offset in `text` ("o0", "o6", ...) and one
// after its last word, named after its length.
std::string marked_ssml(std::string_view text, std::chrono::milliseconds quiet = {});

// The byte offset a mark of marked_ssml names, or nothing for another name.
std::optional<std::size_t> mark_offset(std::string_view name);

}  // namespace orlune::adapters
