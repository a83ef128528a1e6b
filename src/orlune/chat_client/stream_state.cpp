// SPDX-License-Identifier: MIT
#include "orlune/chat_client/stream_state.h"

#include <array>

#include "orlune/common/text.h"

namespace orlune::chat_client {

namespace {

// Names and titles come from the service: one line, short enough to hear.
constexpr std::size_t MAX_NAME_CHARACTERS = 120;

std::optional<std::tm> local_time(std::int64_t unix_seconds) {
    const auto value = static_cast<std::time_t>(unix_seconds);
    std::tm result{};
#ifdef _WIN32
    // The two platform calls take their arguments in opposite order and signal failure
    // differently: a non-zero code here, a null pointer below. Both fill the caller's own buffer.
    if (localtime_s(&result, &value) != 0) {
        return std::nullopt;
    }
#else
    if (localtime_r(&value, &result) == nullptr) {
        return std::nullopt;
    }
#endif
    return result;
}

std::string two_digits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

std::string reading_chat_text(std::string_view title) {
    // Emptiness is tested after the clean-up, so a title of which nothing remains also gets the
    // fallback.
    const std::string shown = common::single_line_text(title, MAX_NAME_CHARACTERS);
    return "Reading the chat of " + (shown.empty() ? std::string("the stream") : shown);
}

std::string waiting_for_live_text(std::string_view channel, const std::optional<std::tm>& scheduled,
                                  const std::tm& now) {
    const std::string name = common::single_line_text(channel, MAX_NAME_CHARACTERS);
    std::string text =
        "Waiting for " + (name.empty() ? std::string("the channel") : name) + " to go live";
    // Month and weekday index the name tables below, so a value outside them drops the time and
    // leaves the plain waiting line.
    if (!scheduled || scheduled->tm_mon < 0 || scheduled->tm_mon > 11 || scheduled->tm_wday < 0 ||
        scheduled->tm_wday > 6) {
        return text;
    }
    static constexpr std::array<const char*, 7> DAYS = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static constexpr std::array<const char*, 12> MONTHS = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    const std::tm& at = *scheduled;
    // The day of the year alone would match the same day of another year, so both fields are
    // compared. A stream later today reads " at 20:05"; one on another day gains " on Friday 3
    // May" before it, and the year too when that differs.
    if (at.tm_year != now.tm_year || at.tm_yday != now.tm_yday) {
        text += " on " + std::string(DAYS[at.tm_wday]) + " " + std::to_string(at.tm_mday) + " " +
                MONTHS[at.tm_mon];
        if (at.tm_year != now.tm_year) {
            // tm_year counts from 1900: 125 gives 2025.
            text += " " + std::to_string(at.tm_year + 1900);
        }
    }
    return text + " at " + two_digits(at.tm_hour) + ":" + two_digits(at.tm_min);
}

std::string waiting_for_live_text(std::string_view channel,
                                  std::optional<std::int64_t> scheduled_unix) {
    const std::optional<std::tm> now = local_time(static_cast<std::int64_t>(std::time(nullptr)));
    std::optional<std::tm> scheduled;
    // Without a current time there is nothing to compare the schedule with, so it is left out; the
    // zeroed fallback passed below is then never read, as the other overload returns before using
    // it.
    if (scheduled_unix && now) {
        scheduled = local_time(*scheduled_unix);
    }
    return waiting_for_live_text(channel, scheduled, now.value_or(std::tm{}));
}

}  // namespace orlune::chat_client
