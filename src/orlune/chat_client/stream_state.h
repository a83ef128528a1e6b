// SPDX-License-Identifier: MIT
#pragma once

// The short lines that tell the user what the chat worker is doing: the
// stream it reads, a channel it waits for, a lost and a restored connection,
// an ended stream. Each is said once per change, ahead of the chat. Pure
// functions; any thread.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orlune::chat_client {

inline constexpr std::string_view STREAM_ENDED_TEXT = "The stream has ended";
inline constexpr std::string_view CONNECTION_BACK_TEXT = "Chat connection is back";
inline constexpr std::string_view CONNECTION_LOST_SPOKEN = "Chat connection lost, reconnecting";

// "Reading the chat of <title>"; "Reading the chat of the stream" without one.
std::string reading_chat_text(std::string_view title);

// "Waiting for <channel> to go live", followed by " at 20:00" when the
// scheduled start is on the day of `now`, or " on Tuesday 17 February at
// 20:00" on another day (both local times). An empty channel is "the channel".
std::string waiting_for_live_text(std::string_view channel, const std::optional<std::tm>& scheduled,
                                  const std::tm& now);

// The same with the scheduled start in seconds since the epoch, in the
// computer's local time zone.
std::string waiting_for_live_text(std::string_view channel,
                                  std::optional<std::int64_t> scheduled_unix);

}  // namespace orlune::chat_client
