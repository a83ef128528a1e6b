#pragma once

// Turns what the user pasted (a stream link or a bare video ID) into the
// stream's video ID, and builds the canonical watch link. Pure functions, safe
// on any thread.

#include <string>
#include <string_view>

namespace orlune::chat_client {

// The video ID pattern; every test against it is a whole-string match.
inline constexpr std::string_view VIDEO_ID_RE = "^[A-Za-z0-9_-]{11}$";

// True when the whole text matches VIDEO_ID_RE.
bool is_video_id(std::string_view text) noexcept;

// The video ID of a link or bare ID. Throws common::InvalidInputError whose
// message is shown to the user unchanged.
std::string extract_video_id(std::string_view raw_value);

// "https://www.youtube.com/watch?v=" followed by the video ID; fails as
// extract_video_id does.
std::string canonical_stream_url(std::string_view raw_value);

}  // namespace orlune::chat_client
