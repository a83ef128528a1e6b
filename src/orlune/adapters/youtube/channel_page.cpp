// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/channel_page.h"

#include <charconv>

#include "orlune/adapters/youtube/page_json.h"
#include "orlune/adapters/youtube/watch_page.h"
#include "orlune/chat_client/stream_links.h"

namespace orlune::adapters::youtube {

namespace {

constexpr std::string_view SCHEDULED_START =
    "/playabilityStatus/liveStreamability/liveStreamabilityRenderer/offlineSlate/"
    "liveStreamOfflineSlateRenderer/scheduledStartTime";
constexpr std::string_view LIVE_NOW =
    "/microformat/playerMicroformatRenderer/liveBroadcastDetails/isLiveNow";
// A scheduled start is a count of seconds; anything longer is no time.
constexpr std::size_t MAX_TIME_DIGITS = 12;

// Parses the whole text or gives nothing. Twelve digits fit easily in 64 bits, so the length limit
// also rules out overflow.
std::optional<std::int64_t> seconds_of(std::string_view text) {
    if (text.empty() || text.size() > MAX_TIME_DIGITS) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that isn't a digit: "1700x" leaves `end` on the x
    // and is refused. A minus sign does parse, so zero and negatives are refused by value.
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

void read_player(std::string_view player_json, ChannelLivePage& page) {
    Blob player(player_json, "the player response");
    page.video_id = player.string_at("/videoDetails/videoId").value_or("");
    page.title = player.string_at("/videoDetails/title").value_or("");
    page.channel = player.string_at("/videoDetails/author").value_or("");
    const bool upcoming = player.true_at("/videoDetails/isUpcoming");
    const bool live = player.true_at("/videoDetails/isLive") || player.true_at(LIVE_NOW);
    // Upcoming overrides either live flag, and a live stream without a valid video id counts as
    // not live. The id and title stay filled in either way.
    page.live = live && !upcoming && chat_client::is_video_id(page.video_id);
    if (upcoming) {
        page.scheduled = seconds_of(player.string_at(SCHEDULED_START).value_or(""));
    }
}

}  // namespace

ChannelLivePage read_channel_live_page(std::string_view html, std::string_view effective_url) {
    std::string_view data_json = find_json_object(html, "var ytInitialData = ");
    if (data_json.empty()) {
        data_json = find_json_object(html, "window[\"ytInitialData\"] = ");
    }
    const std::string_view player_json = find_json_object(html, "var ytInitialPlayerResponse = ");
    // Runs before any parsing and before the no-data failure below, so that a consent or captcha
    // page is reported as what it is.
    check_interstitial(html, effective_url, !data_json.empty() || !player_json.empty());
    ChannelLivePage page;
    try {
        if (!player_json.empty()) {
            read_player(player_json, page);
        }
        // The page data is parsed only when the player response is missing or names no author, as
        // on a channel's own page.
        if (page.channel.empty() && !data_json.empty()) {
            Blob data(data_json, "the page data");
            page.channel = data.string_at("/metadata/channelMetadataRenderer/title").value_or("");
        }
    } catch (const simdjson::simdjson_error& e) {
        fail_shape(e.what());
    }
    // Neither search found an object. If the name ytInitialData still occurs in the page, its
    // object could not be extracted, which is reported as cut off; otherwise the page has no data
    // at all. One object alone is enough to get past this check.
    if (player_json.empty() && data_json.empty()) {
        fail_shape(html.find("ytInitialData") == std::string_view::npos
                       ? "the channel's page has no data"
                       : "the channel's page data is cut off");
    }
    return page;
}

}  // namespace orlune::adapters::youtube
