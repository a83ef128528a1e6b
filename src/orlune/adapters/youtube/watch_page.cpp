/*
 * Cuts JSON objects out of a watch page's HTML and reads from them what following the chat needs.
 * parse_watch_page finds the page data, rules out consent and captcha pages, then checks the
 * player response, the chat and the client configuration in that order, so the first obstacle
 * found decides the error text. Each object is read through a Blob, which looks values up by path.
 * JSON errors that simdjson throws are turned into ReaderError at the end.
 */
#include "orlune/adapters/youtube/watch_page.h"

#include <simdjson.h>

#include <optional>

#include "orlune/adapters/youtube/reader_error.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"

namespace orlune::adapters::youtube {

namespace od = simdjson::ondemand;

namespace {

constexpr std::string_view CHAT_RENDERER =
    "/contents/twoColumnWatchNextResults/conversationBar/liveChatRenderer";
constexpr std::string_view BAR_RENDERER =
    "/contents/twoColumnWatchNextResults/conversationBar/conversationBarRenderer";

[[noreturn]] void fail_shape(std::string_view what) {
    throw ReaderError("Unexpected page from YouTube: " + std::string(what));
}

// One embedded JSON blob, parsed on demand and looked up by JSON pointer.
class Blob {
public:
    Blob(std::string_view json, std::string_view name) : _text(json), _name(name) {
        // value() throws simdjson_error on failure, which parse_watch_page catches.
        _doc = _parser.iterate(_text).value();
    }

    // The value at `pointer`, or nothing when a field or index on the way is
    // missing. Any other failure is a malformed page.
    std::optional<od::value> find(std::string_view pointer) {
        // Each lookup rewinds the document, so a value from an earlier find must not be used after
        // the next one.
        auto result = _doc.at_pointer(pointer);
        const auto error = result.error();
        if (error == simdjson::NO_SUCH_FIELD || error == simdjson::INDEX_OUT_OF_BOUNDS) {
            return std::nullopt;
        }
        if (error != simdjson::SUCCESS) {
            fail_shape(_name + " cannot be read (" + simdjson::error_message(error) + ")");
        }
        return result.value_unsafe();
    }

    bool has(std::string_view pointer) { return find(pointer).has_value(); }

    std::optional<std::string> string_at(std::string_view pointer) {
        auto value = find(pointer);
        if (!value) {
            return std::nullopt;
        }
        std::string_view text;
        if (value->get_string().get(text) != simdjson::SUCCESS) {
            fail_shape(_name + " has a value of the wrong type at " + std::string(pointer));
        }
        // The text lies in a buffer of the parser that later lookups reuse, so a copy is returned.
        return std::string(text);
    }

    // A missing value, one that is not a boolean, and false all give false; unlike string_at, a
    // wrong type is no error here.
    bool true_at(std::string_view pointer) {
        auto value = find(pointer);
        bool flag = false;
        return value && value->get_bool().get(flag) == simdjson::SUCCESS && flag;
    }

private:
    // simdjson reads past the end of its input, so the text is copied with padding. The document
    // refers to this copy and to the parser, so both are declared before it and outlive it.
    simdjson::padded_string _text;
    std::string _name;
    od::parser _parser;
    od::document _doc;
};

// The needle must already be lower-case, since the text alone is lowered.
bool contains_ci(std::string_view text, std::string_view needle) {
    return common::to_lower_ascii(text).find(needle) != std::string::npos;
}

// The result points into `url` and is empty when the URL cannot be split.
std::string_view host_of(std::string_view url) {
    const std::optional<common::UriParts> parts = common::split_uri(url);
    return parts ? parts->host : std::string_view();
}

// The address is judged first and counts even when the page has data. The wording is searched just
// in pages without data, because a normal watch page may contain such words too.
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

// Without a player response nothing is ruled out. Other statuses, and UNPLAYABLE without the offer
// screen, also pass, leaving the decision to chat_continuation.
void check_playability(std::string_view player_json) {
    if (player_json.empty()) {
        return;
    }
    Blob player(player_json, "the player response");
    const auto status = player.string_at("/playabilityStatus/status").value_or("");
    if (status == "ERROR" || status == "LOGIN_REQUIRED") {
        throw ReaderError(TEXT_NOT_FOUND);
    }
    if (status == "UNPLAYABLE" &&
        player.has("/playabilityStatus/errorScreen/playerLegacyDesktopYpcOfferRenderer")) {
        throw ReaderError(TEXT_MEMBERS_ONLY);
    }
}

// Tells the outcomes apart by which parts exist: no contents means no video, a replay means the
// stream has ended, a bar with an availability message means chat is disabled, and anything else
// without a continuation means no chat.
std::string chat_continuation(std::string_view data_json) {
    Blob data(data_json, "the page data");
    if (!data.has("/contents")) {
        throw ReaderError(TEXT_NOT_FOUND);
    }
    const std::string chat(CHAT_RENDERER);
    if (data.has(chat)) {
        // Tested before the continuations are read, so a replay is refused even if it carries one.
        if (data.true_at(chat + "/isReplay")) {
            throw ReaderError(TEXT_ENDED);
        }
        // The second view of the selector is "Live chat" (every message); the
        // default continuation is the filtered "Top chat".
        if (auto live = data.string_at(
                chat + "/header/liveChatHeaderRenderer/viewSelector/sortFilterSubMenuRenderer/"
                       "subMenuItems/1/continuation/reloadContinuationData/continuation");
            live && !live->empty()) {
            return *live;
        }
        // Used when the selector or its second entry is missing or empty, so the reader may then
        // follow the filtered view.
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
    // The id may be a number or a string. When it is absent or of another type, page keeps its
    // default "1".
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
    // The version is the one setting that must be present: an empty one counts as missing, the
    // second key is tried, and then the page is refused.
    auto version = config.string_at("/INNERTUBE_CLIENT_VERSION");
    if (!version || version->empty()) {
        version = config.string_at("/INNERTUBE_CONTEXT_CLIENT_VERSION");
    }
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

// One counter serves braces and brackets, without checking that the kinds pair up; faulty JSON is
// left for simdjson to report. The result points into `text`, so it is valid as long as that is.
std::string_view find_json_object(std::string_view text, std::string_view marker) {
    const auto at = text.find(marker);
    if (at == std::string_view::npos) {
        return {};
    }
    // Searching from the start of the marker, not its end, lets a marker such as "ytcfg.set({"
    // supply the opening brace itself.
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
                // Skips the escaped character, so \" does not end the string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // In x = {"a":"}"}; the brace inside the string is passed over, and the last one
            // brings depth to 0 at index 12, giving 12 + 1 - 4 = 9 characters.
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
        data_json = find_json_object(html, "window[\"ytInitialData\"] = ");
    }
    // Comes before the missing-data error, so that a consent or captcha page is named as such.
    check_interstitial(html, effective_url, !data_json.empty());
    if (data_json.empty()) {
        // If the name occurs but no complete object was found, the page counts as cut off.
        fail_shape(html.find("ytInitialData") == std::string_view::npos
                       ? "the page has no chat data"
                       : "the page data is cut off");
    }
    try {
        // Comes before the chat is looked for, so a private video is reported as not found and not
        // as having no chat.
        check_playability(find_json_object(html, "var ytInitialPlayerResponse = "));
        WatchPage page;
        page.continuation = chat_continuation(data_json);
        const std::string_view config_json = find_json_object(html, "ytcfg.set({");
        if (config_json.empty()) {
            fail_shape("the page has no client configuration");
        }
        read_config(config_json, page);
        return page;
    } catch (const simdjson::simdjson_error& e) {
        // fail_shape does not return, so this path needs no result. A ReaderError thrown inside
        // the try is no simdjson_error and passes through unchanged.
        fail_shape(e.what());
    }
}

}  // namespace orlune::adapters::youtube
