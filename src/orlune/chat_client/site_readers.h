// SPDX-License-Identifier: MIT
#pragma once

// One live-chat reader factory for every chat site: the production wiring
// lists each site's reader once, and the chat worker, which never knows the
// site, asks the one factory for the reader of the stream it follows.

#include <vector>

#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/chat_client/stream_links.h"

namespace orlune::chat_client {

// The reader factory of one site; an empty factory: this build cannot read
// that site's chat.
struct SiteReader {
    ChatSite site = ChatSite::youtube;
    LiveChatReaderFactory factory{};
};

// The text of the error when a stream's site has no reader in this build.
inline constexpr std::string_view SITE_WITHOUT_READER_TEXT =
    "This build of Orlune cannot read the chat of this site";

// A factory that creates a stream's reader with the factory of the stream's
// site (the first row of that site); one whose site has no row, or an empty
// factory there, throws std::runtime_error with SITE_WITHOUT_READER_TEXT.
// Empty when no row has a factory: no live-chat reader is available at all.
LiveChatReaderFactory reader_factory_by_site(std::vector<SiteReader> rows);

}  // namespace orlune::chat_client
