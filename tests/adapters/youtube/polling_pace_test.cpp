// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/polling_pace.h"

#include <gtest/gtest.h>

#include "orlune/common/recent_ids.h"
#include "orlune/adapters/youtube/youtube_reader.h"
#include "support/portable.h"

namespace orlune::adapters::youtube {
namespace {

using std::chrono::milliseconds;

TEST(PollingPace, TheServersPaceIsClampedToOneToThreeSeconds) {
    const YouTubeReaderTimings timings;
    const std::vector<std::pair<std::optional<std::int64_t>, milliseconds>> cases = {
        {10000, milliseconds(3000)},        {2500, milliseconds(2500)}, {1000, milliseconds(1000)},
        {200, milliseconds(1000)},          {0, milliseconds(1000)},    {-5, milliseconds(1000)},
        {std::nullopt, milliseconds(3000)},
    };
    for (const auto& [timeout, expected] : cases) {
        EXPECT_EQ(poll_delay(timeout, timings), expected) << timeout.value_or(-999);
    }
}

TEST(PollingPace, BackOffDoublesHonoursRetryAfterAndStopsAtTheCap) {
    const YouTubeReaderTimings timings;
    struct Case {
        int failures;
        std::optional<milliseconds> retry_after;
        milliseconds expected;
    };
    const std::vector<Case> cases = {
        {1, std::nullopt, milliseconds(1000)},
        {2, std::nullopt, milliseconds(2000)},
        {4, std::nullopt, milliseconds(8000)},
        {7, std::nullopt, milliseconds(60000)},
        {1000, std::nullopt, milliseconds(60000)},
        {1, milliseconds(30000), milliseconds(30000)},
        {1, milliseconds(600000), milliseconds(60000)},
        {3, milliseconds(0), milliseconds(1000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backoff_delay(c.failures, c.retry_after, timings), c.expected) << c.failures;
    }
}

TEST(PollingPace, RetryAfterIsReadAsSecondsOrAsAnHttpDate) {
    const std::int64_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), now);
    EXPECT_EQ(parse_http_date("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    EXPECT_EQ(parse_http_date("Tue, 29 Feb 2028 23:59:59 GMT"), 1835481599);
    EXPECT_EQ(parse_http_date("Sunday, 06-Nov-94 08:49:37 GMT"), std::nullopt);
    EXPECT_EQ(parse_http_date("Sun, 06 Foo 1994 08:49:37 GMT"), std::nullopt);
    EXPECT_EQ(parse_retry_after("120", now), milliseconds(120000));
    EXPECT_EQ(parse_retry_after(" 1 ", now), milliseconds(1000));
    EXPECT_EQ(parse_retry_after("Sun, 06 Nov 1994 08:50:07 GMT", now), milliseconds(30000));
    EXPECT_EQ(parse_retry_after("Sun, 06 Nov 1994 08:00:00 GMT", now), milliseconds(0));
    EXPECT_EQ(parse_retry_after("-3", now), std::nullopt);
    EXPECT_EQ(parse_retry_after("soon", now), std::nullopt);
    EXPECT_EQ(parse_retry_after("", now), std::nullopt);
}

TEST(RecentIds, RepeatsAreRefusedAndTheOldestIdsAreForgotten) {
    common::RecentIds ids(3);
    EXPECT_TRUE(ids.insert("a"));
    EXPECT_FALSE(ids.insert("a"));
    EXPECT_TRUE(ids.insert("b"));
    EXPECT_TRUE(ids.insert("c"));
    EXPECT_TRUE(ids.insert("d"));  // forgets "a"
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(ids.insert("d"));
    EXPECT_TRUE(ids.insert("a"));
}

TEST(YouTubeOrigin, OnlyHttpsOrLoopbackHttpOriginsAreAccepted) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"https://www.youtube.com", "https://www.youtube.com"},
        {"HTTPS://Example.ORG:8443/", "https://example.org:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.3.2.1", "http://127.3.2.1"},
        {"http://localhost:9", "http://localhost:9"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://example.org", std::nullopt},
        {"http://127.0.0.1.example.org", std::nullopt},
        {"http://128.0.0.1", std::nullopt},
        {"http://127.0.0.256", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"https://www.youtube.com/watch", std::nullopt},
        {"https://user@www.youtube.com", std::nullopt},
        {"https://www.youtube.com?x=1", std::nullopt},
        {"https://host:99999", std::nullopt},
        {"https://", std::nullopt},
        {"www.youtube.com", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(accepted_youtube_origin(value), expected) << value;
    }
}

TEST(YouTubeOrigin, TheEnvironmentChoosesTheOriginOnlyWhenAccepted) {
    test_support::set_environment(YOUTUBE_ORIGIN_VARIABLE, std::nullopt);
    EXPECT_EQ(youtube_origin_from_environment(), DEFAULT_YOUTUBE_ORIGIN);
    test_support::set_environment(YOUTUBE_ORIGIN_VARIABLE, "http://127.0.0.1:4567");
    EXPECT_EQ(youtube_origin_from_environment(), "http://127.0.0.1:4567");
    test_support::set_environment(YOUTUBE_ORIGIN_VARIABLE, "http://attacker.example");
    EXPECT_EQ(youtube_origin_from_environment(), DEFAULT_YOUTUBE_ORIGIN);
    test_support::set_environment(YOUTUBE_ORIGIN_VARIABLE, std::nullopt);
}

}  // namespace
}  // namespace orlune::adapters::youtube
