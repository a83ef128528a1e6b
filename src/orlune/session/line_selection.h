// SPDX-License-Identifier: MIT
#pragma once

// LineSelection: which chat lines are read and the text spoken for each,
// given to the session as plain functions so that the rules stay in their own
// home. Every member may be empty: then every line is read, none survives
// catching up by its kind, and each is spoken as the chat worker gave it
// (WorkerEvent::speech_text).
//
// Threads: called on the UI thread only, in the order lines are read.

#include <functional>
#include <string>

#include "orlune/chat_client/chat_message.h"
#include "orlune/reading/reading_settings.h"

namespace orlune::session {

struct LineSelection {
    // The filter chosen, told once for each change of the reading settings
    // (before any line is asked about, and again after each change): a long
    // list of names or words is made ready once, not compared for each line.
    std::function<void(const reading::ReadFilter&)> filter_chosen;
    // Whether the line is read at all by the filter last chosen (none
    // chosen: the default one); the log shows it either way.
    std::function<bool(const chat_client::ChatMessage&)> is_read;
    // Whether the line is still read when speech is behind.
    std::function<bool(const chat_client::ChatMessage&, const reading::CatchUp&)> kept_when_behind;
    // The text spoken for the line, made as it is handed to speech.
    std::function<std::string(const chat_client::ChatMessage&, const reading::CleanSpeech&)>
        line_for;
    // The flow of lines was broken (an answer of reading was spoken, or a
    // stop): the next line names its author again.
    std::function<void()> forget_last_author;
};

}  // namespace orlune::session
