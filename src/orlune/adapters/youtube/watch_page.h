// SPDX-License-Identifier: MIT
#pragma once

// Reads a watch page: the first ytcfg.set({…}) (the web client's
// configuration), ytInitialData (the chat and its views) and
// ytInitialPlayerResponse (whether the video plays), and decides whether the
// stream's live chat can be followed. Pure functions; any thread.

#include <string>
#include <string_view>

namespace orlune::adapters::youtube {

// User-facing texts of the outcomes that stop a reader from being created.
inline constexpr const char* TEXT_NOT_FOUND = "The video was not found or is private";
inline constexpr const char* TEXT_MEMBERS_ONLY = "The stream's chat is for channel members only";
inline constexpr const char* TEXT_CHAT_DISABLED = "Live chat is disabled for this stream";
inline constexpr const char* TEXT_ENDED =
    "The stream has ended and its chat is a replay; Orlune follows live chat only";
inline constexpr const char* TEXT_NO_CHAT = "This video has no live chat";
inline constexpr const char* TEXT_CONSENT = "YouTube showed its consent page instead of the video";
inline constexpr const char* TEXT_CAPTCHA =
    "YouTube asked for a captcha because of unusual traffic from this network";
inline constexpr const char* TEXT_REFUSED =
    "YouTube is refusing requests (HTTP 429 Too Many Requests); try again later";

// What the reader needs from a page whose live chat can be followed.
struct WatchPage {
    std::string api_key;               // may be empty
    std::string client_name = "WEB";   // INNERTUBE_CLIENT_NAME
    std::string client_name_id = "1";  // INNERTUBE_CONTEXT_CLIENT_NAME
    std::string client_version;
    std::string visitor_data;  // may be empty
    // The continuation of the "Live chat" view (all messages).
    std::string continuation;
    // As the player response names them; may be empty.
    std::string title;
    std::string channel;
};

// The JSON object that begins at the first '{' from the first occurrence of
// `marker` on (the marker may end with that brace), up to its matching '}' (strings and escapes
// respected); empty when the marker is missing or the object is not closed.
std::string_view find_json_object(std::string_view text, std::string_view marker);

// Throws ReaderError with TEXT_CONSENT or TEXT_CAPTCHA when a page fetched
// from `effective_url` is YouTube's consent page or its captcha;
// `has_data`: the page carries YouTube's page data (then only the address
// tells).
void check_interstitial(std::string_view html, std::string_view effective_url, bool has_data);

// Reads a page fetched from `effective_url` (after redirects). Throws
// ReaderError with one of the texts above, or with "Unexpected page from
// YouTube: …" when the page is not shaped as expected; a stream that has
// ended throws chat_client::StreamEnded with TEXT_ENDED.
WatchPage parse_watch_page(std::string_view html, std::string_view effective_url);

}  // namespace orlune::adapters::youtube
