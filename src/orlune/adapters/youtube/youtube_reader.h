// SPDX-License-Identifier: MIT
#pragma once

// The YouTube live-chat reader: reads the watch page of a stream, follows its
// "Live chat" view (all messages) through the web client's polling endpoint and
// delivers new chat items to the chat worker.
//
// Threads: the factory and the reader's constructor run on the worker thread;
// is_alive and get on the worker thread; terminate on any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::adapters::youtube {

inline constexpr std::string_view DEFAULT_YOUTUBE_ORIGIN = "https://www.youtube.com";
inline constexpr const char* YOUTUBE_ORIGIN_VARIABLE = "ORLUNE_YOUTUBE_ORIGIN";

// The reader's waits and limits. Production values by default; tests inject
// shorter ones.
struct YouTubeReaderTimings {
    // The server's requested pace (timeoutMs) is clamped to this range.
    std::chrono::milliseconds min_poll_interval{1'000};
    std::chrono::milliseconds max_poll_interval{3'000};
    // Back-off after HTTP 429 and 5xx: base * 2^(failures-1), at most the cap;
    // a Retry-After from the server replaces the computed value (also capped).
    std::chrono::milliseconds backoff_base{1'000};
    std::chrono::milliseconds backoff_cap{60'000};
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds request_timeout{20'000};
};

// A factory that creates readers of YouTube streams talking to `origin`
// (scheme, host and optional port, such as "https://www.youtube.com" or
// "http://127.0.0.1:8080"). Creating a reader fetches the watch page and
// throws a std::runtime_error with a user-facing text when the stream cannot
// be followed (also when it is no YouTube stream). Any thread.
chat_client::LiveChatReaderFactory make_youtube_reader_factory(
    std::string origin = std::string(DEFAULT_YOUTUBE_ORIGIN), YouTubeReaderTimings timings = {});

// The origin in its normal form ("scheme://host[:port]", lower-case scheme and
// host, no trailing slash) when `value` is an https:// origin or an http://
// origin on a loopback host (localhost, 127.0.0.0/8, [::1]); nothing
// otherwise (paths, queries, user information and other schemes are refused).
// Any thread.
std::optional<std::string> accepted_youtube_origin(std::string_view value);

// The origin the application uses: ORLUNE_YOUTUBE_ORIGIN when it is set and
// accepted, the production origin otherwise. Any thread.
std::string youtube_origin_from_environment();

}  // namespace orlune::adapters::youtube
