// SPDX-License-Identifier: MIT
#pragma once

// The three names that the rest of the program uses from chat reading:
// orlune::extract_video_id, orlune::canonical_stream_url and
// orlune::format_chat_message.

#include "orlune/chat_client/chat_message.h"
#include "orlune/chat_client/stream_links.h"

namespace orlune {

using chat_client::canonical_stream_url;
using chat_client::extract_video_id;
using chat_client::format_chat_message;

}  // namespace orlune
