// SPDX-License-Identifier: MIT
#pragma once

// Reads what a channel's "/live" address answers: the watch page of the
// stream the channel has live now, the watch page of its next (upcoming)
// stream or of one that has ended, or the channel's own page when it has no
// stream to show. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlune::adapters::youtube {

inline constexpr const char* TEXT_CHANNEL_NOT_FOUND = "The channel was not found";

struct ChannelLivePage {
    // The page is the watch page of a stream that is live now; its chat is
    // read from the same page.
    bool live = false;
    std::string video_id;  // of the stream shown, live or not; may be empty
    std::string title;     // may be empty
    std::string channel;   // the channel's name; may be empty
    // The start of an upcoming stream, in seconds since the epoch.
    std::optional<std::int64_t> scheduled;
};

// Reads a page fetched from `effective_url` (after redirects). Throws
// ReaderError for the consent page and the captcha (as parse_watch_page
// does), and with "Unexpected page from YouTube: …" for a page that holds
// neither a player response nor YouTube's page data.
ChannelLivePage read_channel_live_page(std::string_view html, std::string_view effective_url);

}  // namespace orlune::adapters::youtube
