// SPDX-License-Identifier: MIT
#pragma once

// Turns what the user pasted (a stream link or a bare video ID) into the
// stream it names: the chat site and the stream's id on that site, and builds
// the canonical link of a stream. Pure functions, safe on any thread.
//
// Every site Orlune follows has a value in ChatSite and a row in the site
// table of stream_links.cpp (how its links are recognized and written); its
// reader is chosen by the production wiring.

#include <string>
#include <string_view>
#include <vector>

namespace orlune::chat_client {

// The video services whose live chat Orlune follows.
enum class ChatSite { youtube, twitch };

// What a link names: one video, or a channel whose live streams are followed
// one after another.
enum class StreamTarget { video, channel };

// One stream: its site and its id there (a YouTube video ID, a Twitch channel
// login in lower case), or a channel: its path on the site ("@handle" or
// "channel/UC..."). A plain value, handed from the link field to the chat
// worker and its reader.
struct StreamLink {
    ChatSite site = ChatSite::youtube;
    std::string id{};
    StreamTarget target = StreamTarget::video;

    bool operator==(const StreamLink&) const = default;
};

// Every site of the site table, in its order.
std::vector<ChatSite> chat_sites();

// The stream that what the user pasted names, on whichever site recognizes
// it. Throws common::InvalidInputError whose message is shown to the user
// unchanged; the messages are extract_video_id's.
StreamLink parse_stream_link(std::string_view raw_value);

// The canonical link of a stream, such as "https://www.youtube.com/watch?v="
// followed by the video ID, or of a channel ("https://www.youtube.com/@handle").
std::string canonical_link(const StreamLink& link);

// The link field's hint: the canonical link of the first site with "..." in
// place of the id.
std::string stream_link_hint();
// The hint without the "https://www." a link may leave out
// ("youtube.com/watch?v=..."): the example a screen reader says, word by
// word, at every visit of the field.
std::string stream_link_short_hint();

// The YouTube video ID pattern; every test against it is a whole-string match.
inline constexpr std::string_view VIDEO_ID_RE = "^[A-Za-z0-9_-]{11}$";

// A YouTube channel id: "UC" and 22 characters of VIDEO_ID_RE's alphabet.
bool is_channel_id(std::string_view text) noexcept;

// A channel handle without its "@": 1 to 100 characters, none of them a
// path, query or fragment delimiter, a space or a control character.
bool is_channel_handle(std::string_view text) noexcept;

// True when the whole text matches VIDEO_ID_RE.
bool is_video_id(std::string_view text) noexcept;

// True when the whole text is a Twitch channel login as Twitch spells them:
// 1 to 25 of a-z, 0-9 and "_" (lower case only).
bool is_twitch_login(std::string_view text) noexcept;

// The video ID of a YouTube link or bare ID. Throws common::InvalidInputError
// whose message is shown to the user unchanged.
std::string extract_video_id(std::string_view raw_value);

// "https://www.youtube.com/watch?v=" followed by the video ID; fails as
// extract_video_id does.
std::string canonical_stream_url(std::string_view raw_value);

}  // namespace orlune::chat_client
