#pragma once

// Picks the adapters the program uses outside of tests. The application calls
// these once at start-up; tests pass fakes to the same seams instead.

#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::adapters::wiring {

// The factory of the live-chat reader used by the program. Empty while no
// reader adapter is built in: the chat worker then reports the reader as
// unavailable. Any thread.
chat_client::LiveChatReaderFactory production_chat_reader_factory();

}  // namespace orlune::adapters::wiring
