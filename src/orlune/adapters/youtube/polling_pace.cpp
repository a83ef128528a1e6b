// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/polling_pace.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "orlune/common/text.h"

namespace orlune::adapters::youtube {

using std::chrono::milliseconds;

// std::clamp needs min_poll_interval to be no greater than max_poll_interval. With a range of 1000
// to 10000 ms, a request for 250 becomes 1000.
milliseconds poll_delay(std::optional<std::int64_t> timeout_ms,
                        const YouTubeReaderTimings& timings) {
    if (!timeout_ms) {
        return timings.max_poll_interval;
    }
    const milliseconds wanted{*timeout_ms};
    return std::clamp(wanted, timings.min_poll_interval, timings.max_poll_interval);
}

milliseconds backoff_delay(int failures, std::optional<milliseconds> retry_after,
                           const YouTubeReaderTimings& timings) {
    milliseconds wait{};
    if (retry_after) {
        wait = *retry_after;
    } else {
        wait = timings.backoff_base;
        // Stops at the cap, so a long run of failures cannot overflow the wait. With a base of 2 s
        // and a cap of 60 s, failures 1 to 6 give 2, 4, 8, 16, 32 and 64 s, the last cut to 60.
        for (int i = 1; i < failures && wait < timings.backoff_cap; ++i) {
            wait *= 2;
        }
    }
    // The inner minimum keeps the bounds in order when the cap is below the minimum interval. A
    // Retry-After of 0 is raised here.
    return std::clamp(wait, std::min(timings.min_poll_interval, timings.backoff_cap),
                      timings.backoff_cap);
}

namespace {

// from_chars stops at the first character that does not fit, so the end is compared too: "12a"
// fails, as does a number too large for int.
bool read_int(std::string_view text, int& value) {
    if (text.empty()) {
        return false;
    }
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March here, which puts the leap day last; January and February belong to the
    // year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
    // 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<std::int64_t> parse_http_date(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": 29 characters at fixed positions.
    text = common::trim_view(text);
    // The length is tested first, so the fixed positions after it exist.
    if (text.size() != 29 || text[3] != ',' || text[4] != ' ' || text[7] != ' ' ||
        text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':' ||
        text.substr(25) != " GMT") {
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 12> MONTHS = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto month_it = std::find(MONTHS.begin(), MONTHS.end(), text.substr(8, 3));
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // A second of 60 is let through for leap seconds and counts as the start of the next minute.
    if (month_it == MONTHS.end() || !read_int(text.substr(5, 2), day) ||
        !read_int(text.substr(12, 4), year) || !read_int(text.substr(17, 2), hour) ||
        !read_int(text.substr(20, 2), minute) || !read_int(text.substr(23, 2), second) || day < 1 ||
        day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    const auto month = static_cast<unsigned>(month_it - MONTHS.begin() + 1);
    // The day count is 64 bits wide, and so is the sum. The example date is day 9075: 9075 * 86400
    // + 31777 = 784111777.
    return days_from_civil(year, month, static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

std::optional<milliseconds> parse_retry_after(std::string_view text, std::int64_t now_unix) {
    text = common::trim_view(text);
    int seconds = 0;
    if (read_int(text, seconds)) {
        if (seconds < 0) {
            return std::nullopt;
        }
        // Widened before multiplying, as 3'000'000 seconds in milliseconds would overflow a 32-bit
        // int.
        return milliseconds{static_cast<std::int64_t>(seconds) * 1000};
    }
    if (const auto when = parse_http_date(text)) {
        // A date already past gives a wait of zero, not a negative one.
        return milliseconds{std::max<std::int64_t>(0, *when - now_unix) * 1000};
    }
    return std::nullopt;
}

}  // namespace orlune::adapters::youtube
