// SPDX-License-Identifier: MIT
#include "orlune/chat_client/stream_state.h"

#include <gtest/gtest.h>

#include <string>

namespace orlune::chat_client {
namespace {

std::tm at(int year, int month, int day, int yday, int wday, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_yday = yday;
    t.tm_wday = wday;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

TEST(StreamState, TheWaitingLineNamesTheChannelAndTheScheduledTimeAsShortAsTheDayAllows) {
    const std::tm now = at(2026, 2, 17, 47, 2, 12, 0);
    EXPECT_EQ(waiting_for_live_text("Streamer", std::nullopt, now),
              "Waiting for Streamer to go live");
    EXPECT_EQ(waiting_for_live_text("Streamer", at(2026, 2, 17, 47, 2, 20, 5), now),
              "Waiting for Streamer to go live at 20:05");
    EXPECT_EQ(waiting_for_live_text("Streamer", at(2026, 2, 18, 48, 3, 9, 30), now),
              "Waiting for Streamer to go live on Wednesday 18 February at 09:30");
    EXPECT_EQ(waiting_for_live_text("Streamer", at(2027, 1, 1, 0, 5, 0, 0), now),
              "Waiting for Streamer to go live on Friday 1 January 2027 at 00:00");
    // A name from the service stays on one line; none at all is still a sentence.
    EXPECT_EQ(waiting_for_live_text("Two\nlines", std::nullopt, now),
              "Waiting for Two lines to go live");
    EXPECT_EQ(waiting_for_live_text("", std::nullopt, now), "Waiting for the channel to go live");
    // A broken time from the service is left out rather than read wrong.
    EXPECT_EQ(waiting_for_live_text("Streamer", at(2026, 13, 1, 0, 9, 0, 0), now),
              "Waiting for Streamer to go live");
}

TEST(StreamState, TheReadingLineNamesTheTitle) {
    EXPECT_EQ(reading_chat_text("Morning show"), "Reading the chat of Morning show");
    EXPECT_EQ(reading_chat_text(""), "Reading the chat of the stream");
    EXPECT_LE(reading_chat_text(std::string(5000, 'x')).size(), 200u);
}

}  // namespace
}  // namespace orlune::chat_client
