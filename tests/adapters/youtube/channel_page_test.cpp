// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/channel_page.h"

#include <gtest/gtest.h>

#include "adapters/youtube/test_files.h"
#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/adapters/youtube/watch_page.h"

namespace orlune::adapters::youtube {
namespace {

using orlune::testing::read_text_file;
using orlune::testing::recorded_fixtures;

const char* LIVE_URL = "https://www.youtube.com/@someone/live?hl=en";

TEST(ChannelLivePage, RecordedWatchPagesTellLiveUpcomingAndEnded) {
    const auto dir = recorded_fixtures();
    if (dir.empty())
        GTEST_SKIP() << "recorded fixtures not present";
    const ChannelLivePage live = read_channel_live_page(
        read_text_file(dir / "ytlivechat/HimemoriLuna.live.2026-02-17.html"), LIVE_URL);
    EXPECT_TRUE(live.live);
    EXPECT_EQ(live.video_id, "qT5OTDvJK1Q");
    EXPECT_EQ(live.channel,
              "Luna Ch. \xE5\xA7\xAB\xE6\xA3\xAE\xE3\x83\xAB\xE3\x83\xBC\xE3\x83\x8A");
    EXPECT_FALSE(live.title.empty());
    EXPECT_FALSE(live.scheduled);

    const ChannelLivePage upcoming = read_channel_live_page(
        read_text_file(dir / "ytlivechat/AiraniIofifteen.live.2026-02-17.html"), LIVE_URL);
    EXPECT_FALSE(upcoming.live);
    EXPECT_EQ(upcoming.channel, "Airani Iofifteen Channel hololive-ID");
    EXPECT_EQ(upcoming.scheduled, 1771333200);

    const ChannelLivePage ended =
        read_channel_live_page(read_text_file(dir / "youtube-chat/replay_page.html"), LIVE_URL);
    EXPECT_FALSE(ended.live);
    EXPECT_FALSE(ended.scheduled);
}

// What reading a hand-made page gives: "live <id>", "offline <channel>"
// (with " at <time>" when scheduled), or the error's text.
std::string outcome(const std::string& html, const std::string& url = LIVE_URL) {
    try {
        const ChannelLivePage page = read_channel_live_page(html, url);
        if (page.live) {
            return "live " + page.video_id;
        }
        return "offline " + page.channel +
               (page.scheduled ? " at " + std::to_string(*page.scheduled) : "");
    } catch (const ReaderError& e) {
        return e.what();
    }
}

std::string player_page(const std::string& player) {
    return "<html><script>var ytInitialPlayerResponse = " + player + ";</script></html>";
}

TEST(ChannelLivePage, HandMadePagesAndHostileOnes) {
    const std::string channel_page =
        "<html><script>var ytInitialData = {\"metadata\":{\"channelMetadataRenderer\":"
        "{\"title\":\"Some \\\"One\\\"\"}}};</script></html>";
    const struct {
        std::string html;
        std::string expected;
    } cases[] = {
        {channel_page, "offline Some \"One\""},
        {player_page(R"({"videoDetails":{"videoId":"AbCdEfGhI_-","isLive":true,"author":"A"}})"),
         "live AbCdEfGhI_-"},
        {player_page(R"({"videoDetails":{"videoId":"AbCdEfGhI_-","author":"A"},)"
                     R"("microformat":{"playerMicroformatRenderer":{"liveBroadcastDetails":)"
                     R"({"isLiveNow":true}}}})"),
         "live AbCdEfGhI_-"},
        // Live but no usable id: never followed.
        {player_page(R"({"videoDetails":{"videoId":"../../x","isLive":true,"author":"A"}})"),
         "offline A"},
        // Upcoming, with and without a usable start.
        {player_page(R"({"videoDetails":{"videoId":"AbCdEfGhI_-","isUpcoming":true,"author":"A"},)"
                     R"("playabilityStatus":{"liveStreamability":{"liveStreamabilityRenderer":)"
                     R"({"offlineSlate":{"liveStreamOfflineSlateRenderer":)"
                     R"({"scheduledStartTime":"1771333200"}}}}}})"),
         "offline A at 1771333200"},
        {player_page(R"({"videoDetails":{"isUpcoming":true,"author":"A"},)"
                     R"("playabilityStatus":{"liveStreamability":{"liveStreamabilityRenderer":)"
                     R"({"offlineSlate":{"liveStreamOfflineSlateRenderer":)"
                     R"({"scheduledStartTime":"99999999999999999999"}}}}}})"),
         "offline A"},
        // Hostile: wrong types, cut-off data, no data at all, the consent page.
        {player_page(R"({"videoDetails":{"videoId":5,"isLive":"yes"}})"),
         "Unexpected page from YouTube: the player response has a value of the wrong type at "
         "/videoDetails/videoId"},
        {"<html><script>var ytInitialData = {\"metadata\": {\"channelMetadataRenderer\": "
         "{\"title\": \"cut",
         "Unexpected page from YouTube: the channel's page data is cut off"},
        {std::string(100000, '{'), "Unexpected page from YouTube: the channel's page has no data"},
        {"<html>Before you continue to YouTube</html>", TEXT_CONSENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c.html), c.expected) << c.html.substr(0, 200);
    }
    EXPECT_EQ(outcome(channel_page, "https://consent.youtube.com/m?continue=x"), TEXT_CONSENT);
}

}  // namespace
}  // namespace orlune::adapters::youtube
