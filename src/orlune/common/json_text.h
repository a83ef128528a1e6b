// SPDX-License-Identifier: MIT
#pragma once

// Writes JSON string literals in the one layout that Orlune's own files and
// messages use: pure ASCII, with every other character escaped. Text shown to
// the user may keep its characters outside ASCII instead.

#include <string>
#include <string_view>

namespace orlune::common {

// How characters from U+007F up are written: escaped (files and messages) or
// as they are, in UTF-8 (text for the user to read).
enum class JsonCharacters { ascii, utf8 };

// Appends `text` (UTF-8) to `out` as a quoted JSON string. Printable ASCII
// (space to tilde) stands as it is, except `"` and `\`, which get a backslash;
// the solidus is not escaped. Backspace, form feed, LF, CR and tab become \b,
// \f, \n, \r and \t; every other character becomes \u with four lower-case hex
// digits, and one beyond U+FFFF the two escapes of its UTF-16 surrogate pair.
// Bytes that are not valid UTF-8 are written as \ufffd. With
// JsonCharacters::utf8 every character from U+007F up stands as it is
// (U+FFFD for bytes that are not valid UTF-8).
void append_json_string(std::string& out, std::string_view text,
                        JsonCharacters characters = JsonCharacters::ascii);

// The same, as a new string.
std::string json_string(std::string_view text, JsonCharacters characters = JsonCharacters::ascii);

}  // namespace orlune::common
