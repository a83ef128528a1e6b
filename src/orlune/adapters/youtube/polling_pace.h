// SPDX-License-Identifier: MIT
#pragma once

// When the reader asks YouTube again: the pace the server requests, clamped to
// the reader's range, and the back-off after refusals and server errors.
// Pure functions; any thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orlune/adapters/youtube/youtube_reader.h"

namespace orlune::adapters::youtube {

// The wait before the next poll: the server's timeoutMs clamped to
// [min_poll_interval, max_poll_interval]; the maximum when the server gave none.
std::chrono::milliseconds poll_delay(std::optional<std::int64_t> timeout_ms,
                                     const YouTubeReaderTimings& timings);

// The wait after the `failures`-th refusal or server error in a row (1 for the
// first): the server's Retry-After when given, else backoff_base doubled per
// further failure; never below min_poll_interval, never above backoff_cap.
std::chrono::milliseconds backoff_delay(int failures,
                                        std::optional<std::chrono::milliseconds> retry_after,
                                        const YouTubeReaderTimings& timings);

// An HTTP date in the IMF-fixdate form ("Sun, 06 Nov 1994 08:49:37 GMT") as
// seconds since the Unix epoch; nothing when it is not one.
std::optional<std::int64_t> parse_http_date(std::string_view text);

// A Retry-After value (delay in seconds or an HTTP date, compared with
// `now_unix`) as a wait; nothing when it is neither.
std::optional<std::chrono::milliseconds> parse_retry_after(std::string_view text,
                                                           std::int64_t now_unix);

}  // namespace orlune::adapters::youtube
