// SPDX-License-Identifier: MIT
#pragma once

// The time parts of a chat line, which format_chat_message puts together:
// internal to chat_client (and its tests), which alone depend on them.

#include <chrono>
#include <string>

#include "orlune/chat_client/chat_message.h"

namespace orlune::chat_client {

// The time shown in front of the line: the elapsed time (white space trimmed),
// else the local clock time it was sent, else the stream offset as clock
// text, else "--:--".
std::string _extract_time_text(const ChatMessage& message);

// A time into the stream as MM:SS, or HH:MM:SS from one hour on; the seconds
// are floored and negative values count as zero.
std::string _timestamp_to_text(std::chrono::microseconds timestamp);

// Local time "YYYY-MM-DD HH:MM:SS" of a time point, floored to the second;
// empty text when the year falls outside 0 to 9999.
std::string format_local_datetime(ChatTimePoint time);

}  // namespace orlune::chat_client
