// SPDX-License-Identifier: MIT
#include "orlune/adapters/youtube/watch_page.h"

#include <simdjson.h>

#include <optional>

#include "orlune/adapters/youtube/page_json.h"
#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"

namespace orlune::adapters::youtube {

namespace {

// Turns the HTML of a watch page into the values needed to poll its live chat. parse_watch_page
// cuts embedded JSON objects out of the text by their markers, and check_interstitial first rules
// out consent and captcha pages. The player response then gives title and channel or a reason to
// stop, the page data gives the chat continuation, and the client configuration gives the key,
// version and visitor data. Each step fills the same WatchPage or throws, so a caller never gets a
// half-filled one.
constexpr std::string_view CHAT_RENDERER =
    "/contents/twoColumnWatchNextResults/conversationBar/liveChatRenderer";
constexpr std::string_view BAR_RENDERER =
    "/contents/twoColumnWatchNextResults/conversationBar/conversationBarRenderer";

// Only the text is lowercased, so the needle must be given in lower case.
bool contains_ci(std::string_view text, std::string_view needle) {
    return common::to_lower_ascii(text).find(needle) != std::string::npos;
}

// Empty for a URL that cannot be split, which then matches no host test.
std::string_view host_of(std::string_view url) {
    const std::optional<common::UriParts> parts = common::split_uri(url);
    return parts ? parts->host : std::string_view();
}

}  // namespace

// The address is judged first and counts even when the page has data. The wording is searched only
// without data, so a usable page that happens to contain "captcha" is not rejected. Returning
// means no known obstacle was found, not that the page is usable.
void check_interstitial(std::string_view html, std::string_view effective_url, bool has_data) {
    const std::string host = common::to_lower_ascii(host_of(effective_url));
    if (host.rfind("consent.", 0) == 0) {
        throw ReaderError(TEXT_CONSENT);
    }
    if (effective_url.find("/sorry/") != std::string_view::npos) {
        throw ReaderError(TEXT_CAPTCHA);
    }
    if (has_data) {
        return;
    }
    if (html.find("consent.youtube.com") != std::string_view::npos ||
        html.find("Before you continue to YouTube") != std::string_view::npos) {
        throw ReaderError(TEXT_CONSENT);
    }
    if (contains_ci(html, "captcha") || contains_ci(html, "unusual traffic")) {
        throw ReaderError(TEXT_CAPTCHA);
    }
}

namespace {

// Fails for a video that cannot be watched; otherwise takes its title and
// channel name into `page`.
void check_playability(std::string_view player_json, WatchPage& page) {
    // The player response is optional: without it title and channel are not filled in, and the
    // chat data alone decides.
    if (player_json.empty()) {
        return;
    }
    Blob player(player_json, "the player response");
    page.title = player.string_at("/videoDetails/title").value_or("");
    page.channel = player.string_at("/videoDetails/author").value_or("");
    const auto status = player.string_at("/playabilityStatus/status").value_or("");
    if (status == "ERROR" || status == "LOGIN_REQUIRED") {
        throw ReaderError(TEXT_NOT_FOUND);
    }
    // Other unplayable videos pass on purpose of this test alone; chat_continuation then decides
    // by the chat data.
    if (status == "UNPLAYABLE" &&
        player.has("/playabilityStatus/errorScreen/playerLegacyDesktopYpcOfferRenderer")) {
        throw ReaderError(TEXT_MEMBERS_ONLY);
    }
}

// Returns the token for the first chat request, never an empty one; each case without a usable
// token throws its own error.
std::string chat_continuation(std::string_view data_json) {
    Blob data(data_json, "the page data");
    if (!data.has("/contents")) {
        throw ReaderError(TEXT_NOT_FOUND);
    }
    const std::string chat(CHAT_RENDERER);
    if (data.has(chat)) {
        // Tested before the tokens are read, so a replay is reported as an ended stream even if it
        // carries continuations.
        if (data.true_at(chat + "/isReplay")) {
            throw chat_client::StreamEnded(TEXT_ENDED);
        }
        // The second view of the selector is "Live chat" (every message); the
        // default continuation is the filtered "Top chat".
        if (auto live = data.string_at(
                chat + "/header/liveChatHeaderRenderer/viewSelector/sortFilterSubMenuRenderer/"
                       "subMenuItems/1/continuation/reloadContinuationData/continuation");
            live && !live->empty()) {
            return *live;
        }
        // Used when the selector is missing, has no second entry or holds an empty token there.
        if (auto fallback =
                data.string_at(chat + "/continuations/0/reloadContinuationData/continuation");
            fallback && !fallback->empty()) {
            return *fallback;
        }
        throw ReaderError(TEXT_NO_CHAT);
    }
    if (data.has(std::string(BAR_RENDERER) + "/availabilityMessage")) {
        throw ReaderError(TEXT_CHAT_DISABLED);
    }
    throw ReaderError(TEXT_NO_CHAT);
}

void read_config(std::string_view config_json, WatchPage& page) {
    Blob config(config_json, "the client configuration");
    page.api_key = config.string_at("/INNERTUBE_API_KEY").value_or("");
    page.client_name = config.string_at("/INNERTUBE_CLIENT_NAME").value_or("WEB");
    // The id may be a number or a string; both are stored as text, so 1 and "1" give the same
    // result.
    if (auto id = config.find("/INNERTUBE_CONTEXT_CLIENT_NAME")) {
        std::int64_t number = 0;
        std::string_view text;
        if (id->get_int64().get(number) == simdjson::SUCCESS) {
            page.client_name_id = std::to_string(number);
        } else if (config.find("/INNERTUBE_CONTEXT_CLIENT_NAME")->get_string().get(text) ==
                   simdjson::SUCCESS) {
            page.client_name_id = std::string(text);
        }
    }
    auto version = config.string_at("/INNERTUBE_CLIENT_VERSION");
    if (!version || version->empty()) {
        version = config.string_at("/INNERTUBE_CONTEXT_CLIENT_VERSION");
    }
    // The version is the one required field; the others fall back to a default or stay empty.
    if (!version || version->empty()) {
        fail_shape("no client version");
    }
    page.client_version = *version;
    page.visitor_data = config.string_at("/VISITOR_DATA").value_or("");
    if (page.visitor_data.empty()) {
        page.visitor_data = config.string_at("/INNERTUBE_CONTEXT/client/visitorData").value_or("");
    }
}

}  // namespace

// Returns a view into `text`, valid only as long as that is, or an empty one when marker or object
// is missing or the object is not closed. With marker "x = ", the text x = {"a":"}"}; gives
// {"a":"}"}, as the brace inside the string is not counted. Bracket kinds are not matched against
// each other; that is left to the JSON parser.
std::string_view find_json_object(std::string_view text, std::string_view marker) {
    const auto at = text.find(marker);
    if (at == std::string_view::npos) {
        return {};
    }
    // Searches from the start of the marker, not its end, because a marker such as "ytcfg.set({"
    // contains the opening brace itself.
    const auto begin = text.find('{', at);
    if (begin == std::string_view::npos) {
        return {};
    }
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = begin; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                return text.substr(begin, i + 1 - begin);
            }
        }
    }
    return {};
}

WatchPage parse_watch_page(std::string_view html, std::string_view effective_url) {
    std::string_view data_json = find_json_object(html, "var ytInitialData = ");
    if (data_json.empty()) {
        // The same data can also be assigned in this second form.
        data_json = find_json_object(html, "window[\"ytInitialData\"] = ");
    }
    check_interstitial(html, effective_url, !data_json.empty());
    if (data_json.empty()) {
        // An empty result has two causes: the name is absent, or it is there but no complete
        // object followed.
        fail_shape(html.find("ytInitialData") == std::string_view::npos
                       ? "the page has no chat data"
                       : "the page data is cut off");
    }
    // Blob throws simdjson's own error when it cannot start on a text; it is turned into a
    // ReaderError here. ReaderError and StreamEnded from the steps pass through unchanged.
    try {
        WatchPage page;
        check_playability(find_json_object(html, "var ytInitialPlayerResponse = "), page);
        page.continuation = chat_continuation(data_json);
        const std::string_view config_json = find_json_object(html, "ytcfg.set({");
        if (config_json.empty()) {
            fail_shape("the page has no client configuration");
        }
        read_config(config_json, page);
        return page;
    } catch (const simdjson::simdjson_error& e) {
        fail_shape(e.what());
    }
}

}  // namespace orlune::adapters::youtube
