// SPDX-License-Identifier: MIT
#include "orlune/chat_client/stream_links.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/common/errors.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"

namespace orlune::chat_client {

namespace {

constexpr std::string_view MAIN_DOMAIN = "youtube.com";
constexpr std::string_view SHORT_LINK_DOMAIN = "youtu.be";
constexpr std::string_view WWW_HOST = "www.youtube.com";

constexpr std::string_view EMPTY_INPUT_MESSAGE = "Enter a YouTube livestream URL.";

std::string no_video_id_message() {
    return "Enter a direct YouTube stream URL that includes a video ID (for example, a watch or " +
           std::string(SHORT_LINK_DOMAIN) + " link).";
}

// The parts of a URL as the generic syntax splits it ("scheme://authority
// path?query#fragment"), with the ";" parameters of the last path segment
// taken off the path.
struct UrlParts {
    std::string scheme;
    std::string authority;
    std::string path;
    std::string query;
    std::string fragment;
};

// Splits `text` with the one URI splitter of common, then its path, query and
// fragment. Text without a well-formed scheme has no authority here, and so
// names no stream. Throws InvalidInputError when the authority holds an
// unbalanced bracket.
UrlParts split_url(std::string_view text) {
    UrlParts parts;
    const std::optional<common::UriParts> uri = common::split_uri(text);
    if (!uri || !uri->has_authority) {
        return parts;
    }
    parts.scheme = std::string(uri->scheme);
    parts.authority = std::string(uri->authority);
    std::string_view rest = uri->rest;
    const std::size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(fragment + 1));
        rest = rest.substr(0, fragment);
    }
    const std::size_t query = rest.find('?');
    if (query != std::string_view::npos) {
        parts.query = std::string(rest.substr(query + 1));
        rest = rest.substr(0, query);
    }
    parts.path = std::string(rest);

    // An IP literal is the only place where brackets may stand in an
    // authority; one without its partner makes the whole link malformed.
    const std::size_t open = parts.authority.find('[');
    const std::size_t close = parts.authority.find(']');
    if (open != std::string::npos && (close == std::string::npos || close < open)) {
        throw common::InvalidInputError(
            "The link is malformed: the \"[\" in its host has no closing \"]\".");
    }
    if (close != std::string::npos && open == std::string::npos) {
        throw common::InvalidInputError(
            "The link is malformed: the \"]\" in its host has no opening \"[\".");
    }

    const std::size_t last_segment = parts.path.rfind('/');
    const std::size_t params =
        parts.path.find(';', last_segment == std::string::npos ? 0 : last_segment);
    if (params != std::string::npos) {
        parts.path.resize(params);
    }
    return parts;
}

// One name or value of a form-encoded query: "+" is a space, "%XX" the byte
// XX; a "%" without two hex digits stays as it is.
std::string form_decode(std::string_view text) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return common::percent_decode(spaced);
}

// The first non-empty value of `key` in a form-encoded query, or empty text.
std::string first_query_value(std::string_view query, std::string_view key) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        const std::size_t end = std::min(query.find('&', pos), query.size());
        const std::string_view pair = query.substr(pos, end - pos);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos) {
            std::string value = form_decode(pair.substr(equals + 1));
            if (!value.empty() && form_decode(pair.substr(0, equals)) == key) {
                return value;
            }
        }
        pos = end + 1;
    }
    return {};
}

std::vector<std::string_view> path_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        if (end > pos) {
            segments.push_back(path.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return segments;
}

bool is_main_domain(std::string_view authority) {
    if (authority == MAIN_DOMAIN) {
        return true;
    }
    return authority.size() > MAIN_DOMAIN.size() && authority.ends_with(MAIN_DOMAIN) &&
           authority[authority.size() - MAIN_DOMAIN.size() - 1] == '.';
}

// What the user pasted, read as a link: the trimmed text, its parts (with
// "https://" put in front when it names no scheme) and its host in lower
// case without "www.".
struct Pasted {
    std::string_view text;
    UrlParts parts;
    std::string authority;
};

// Throws InvalidInputError for empty text and for a malformed link.
Pasted read_pasted(std::string_view raw_value) {
    Pasted pasted;
    pasted.text = common::trim_view(raw_value);
    if (pasted.text.empty()) {
        throw common::InvalidInputError(std::string(EMPTY_INPUT_MESSAGE));
    }
    std::string link(pasted.text);
    if (link.find("://") == std::string::npos) {
        link.insert(0, "https://");
    }
    std::erase_if(link, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
    pasted.parts = split_url(link);
    pasted.authority = common::to_lower_ascii(pasted.parts.authority);
    if (pasted.authority.starts_with("www.")) {
        pasted.authority.erase(0, 4);
    }
    return pasted;
}

std::optional<std::string> youtube_video_id(const Pasted& pasted) {
    if (is_video_id(pasted.text)) {
        return std::string(pasted.text);
    }
    const UrlParts& parts = pasted.parts;
    if (pasted.authority == SHORT_LINK_DOMAIN) {
        std::string_view path = parts.path;
        while (path.starts_with('/')) {
            path.remove_prefix(1);
        }
        while (path.ends_with('/')) {
            path.remove_suffix(1);
        }
        const std::string_view candidate = path.substr(0, path.find('/'));
        if (is_video_id(candidate)) {
            return std::string(candidate);
        }
    } else if (is_main_domain(pasted.authority)) {
        if (parts.path == "/watch") {
            std::string candidate = first_query_value(parts.query, "v");
            if (is_video_id(candidate)) {
                return candidate;
            }
        }
        const std::vector<std::string_view> segments = path_segments(parts.path);
        if (segments.size() >= 2 &&
            (segments[0] == "live" || segments[0] == "embed" || segments[0] == "shorts") &&
            is_video_id(segments[1])) {
            return std::string(segments[1]);
        }
    }
    return std::nullopt;
}

constexpr std::string_view TWITCH_DOMAIN = "twitch.tv";
constexpr std::string_view TWITCH_SCHEME_PREFIX = "twitch:";
// First path segments of the site's own pages, which no channel can have.
constexpr std::string_view TWITCH_SITE_PAGES[] = {"directory", "downloads", "jobs", "p",
                                                  "search",    "settings",  "turbo"};

// A channel login from "twitch.tv/NAME" (also www. and m.), or "twitch:NAME";
// Twitch logins ignore case, so the id is the lower-case form.
std::optional<std::string> twitch_channel(const Pasted& pasted) {
    std::string name;
    const std::string lowered = common::to_lower_ascii(pasted.text);
    if (lowered.starts_with(TWITCH_SCHEME_PREFIX)) {
        name = lowered.substr(TWITCH_SCHEME_PREFIX.size());
    } else if (pasted.authority == TWITCH_DOMAIN || pasted.authority == "m.twitch.tv") {
        const std::vector<std::string_view> segments = path_segments(pasted.parts.path);
        if (segments.size() != 1) {
            return std::nullopt;  // a video, a clip or a page of the site, not a channel
        }
        name = common::to_lower_ascii(segments[0]);
        if (std::find(std::begin(TWITCH_SITE_PAGES), std::end(TWITCH_SITE_PAGES), name) !=
            std::end(TWITCH_SITE_PAGES)) {
            return std::nullopt;
        }
    }
    if (!is_twitch_login(name)) {
        return std::nullopt;
    }
    return name;
}

std::string twitch_link(std::string_view channel) {
    return "https://www." + std::string(TWITCH_DOMAIN) + "/" + std::string(channel);
}

// A bare "@handle", or a channel link: "@handle", "@handle/live", "channel/UC..." or
// "channel/UC.../live" (and the channel's other tabs) on the main domain; the
// path of the channel, with the handle percent-decoded.
std::optional<std::string> youtube_channel_path(const Pasted& pasted) {
    if (pasted.text.starts_with('@') && is_channel_handle(pasted.text.substr(1))) {
        return std::string(pasted.text);  // a bare handle
    }
    if (!is_main_domain(pasted.authority)) {
        return std::nullopt;
    }
    const std::vector<std::string_view> segments = path_segments(pasted.parts.path);
    if (segments.empty()) {
        return std::nullopt;
    }
    if (segments[0].starts_with('@')) {
        std::string handle = common::percent_decode(segments[0].substr(1));
        if (is_channel_handle(handle)) {
            return "@" + handle;
        }
    } else if (segments[0] == "channel" && segments.size() >= 2 && is_channel_id(segments[1])) {
        return "channel/" + std::string(segments[1]);
    }
    return std::nullopt;
}

std::string youtube_link(std::string_view video_id) {
    return "https://" + std::string(WWW_HOST) + "/watch?v=" + std::string(video_id);
}

std::string youtube_channel_link(std::string_view channel_path) {
    return "https://" + std::string(WWW_HOST) + "/" + std::string(channel_path);
}

// One row per chat site: the stream id a pasted link names on that site (none
// when the link is not one of the site's), the site's canonical link of an id,
// and an id of the site's form for the link field's hint. Pasted text goes to
// the rows in order; the first that recognizes it wins.
struct SiteLinks {
    ChatSite site;
    std::optional<std::string> (*stream_id)(const Pasted& pasted);
    std::string (*link)(std::string_view id);
    std::string_view sample_id;
    // The same for the site's channels; null where a site has none.
    std::optional<std::string> (*channel_path)(const Pasted& pasted);
    std::string (*channel_link)(std::string_view path);
};

constexpr SiteLinks SITES[] = {
    {ChatSite::youtube, &youtube_video_id, &youtube_link, "AAAAAAAAAAA", &youtube_channel_path,
     &youtube_channel_link},
    // A Twitch channel's chat is open whether or not it is live: its login
    // names the stream itself.
    {ChatSite::twitch, &twitch_channel, &twitch_link, "channel", nullptr, nullptr},
};

const SiteLinks& links_of(ChatSite site) {
    for (const SiteLinks& row : SITES) {
        if (row.site == site) {
            return row;
        }
    }
    throw std::invalid_argument("no link form is known for this chat site");
}

}  // namespace

std::vector<ChatSite> chat_sites() {
    std::vector<ChatSite> sites;
    for (const SiteLinks& row : SITES) {
        sites.push_back(row.site);
    }
    return sites;
}

bool is_channel_id(std::string_view text) noexcept {
    return text.size() == 24 && text.starts_with("UC") &&
           common::is_url_safe_base64(text.substr(2));
}

bool is_channel_handle(std::string_view text) noexcept {
    if (text.empty() || text.size() > 100) {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '/' || c == '?' || c == '#' || c == '%' ||
               c == '\\' || c == '@';
    });
}

bool is_video_id(std::string_view text) noexcept {
    return text.size() == 11 && common::is_url_safe_base64(text);
}

bool is_twitch_login(std::string_view text) noexcept {
    return !text.empty() && text.size() <= 25 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

StreamLink parse_stream_link(std::string_view raw_value) {
    const Pasted pasted = read_pasted(raw_value);
    for (const SiteLinks& row : SITES) {
        if (std::optional<std::string> id = row.stream_id(pasted)) {
            return StreamLink{row.site, std::move(*id)};
        }
        if (row.channel_path) {
            if (std::optional<std::string> path = row.channel_path(pasted)) {
                return StreamLink{row.site, std::move(*path), StreamTarget::channel};
            }
        }
    }
    throw common::InvalidInputError(no_video_id_message());
}

std::string canonical_link(const StreamLink& link) {
    const SiteLinks& row = links_of(link.site);
    if (link.target == StreamTarget::channel && row.channel_link) {
        return row.channel_link(link.id);
    }
    return row.link(link.id);
}

std::string stream_link_hint() {
    const SiteLinks& first = SITES[0];
    std::string hint = first.link(first.sample_id);
    hint.replace(hint.size() - first.sample_id.size(), first.sample_id.size(), "...");
    return hint;
}

std::string stream_link_short_hint() {
    std::string hint = stream_link_hint();
    for (const std::string_view prefix : {std::string_view("https://"), std::string_view("www.")}) {
        if (hint.starts_with(prefix)) {
            hint.erase(0, prefix.size());
        }
    }
    return hint;
}

std::string extract_video_id(std::string_view raw_value) {
    if (std::optional<std::string> id = youtube_video_id(read_pasted(raw_value))) {
        return std::move(*id);
    }
    throw common::InvalidInputError(no_video_id_message());
}

std::string canonical_stream_url(std::string_view raw_value) {
    return canonical_link(StreamLink{ChatSite::youtube, extract_video_id(raw_value)});
}

}  // namespace orlune::chat_client
