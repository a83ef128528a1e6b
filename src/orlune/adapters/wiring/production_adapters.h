#pragma once

// Picks the adapters the program uses outside of tests. The application calls
// these once at start-up; tests pass fakes to the same seams instead.

#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::adapters::wiring {

// The factory of the live-chat reader used by the program: the YouTube reader,
// on the origin ORLUNE_YOUTUBE_ORIGIN names when it is an accepted testing
// origin. Any thread.
chat_client::LiveChatReaderFactory production_chat_reader_factory();

}  // namespace orlune::adapters::wiring
