// SPDX-License-Identifier: MIT
#pragma once

// Picks the adapters the program uses outside of tests: the one place where
// the production components are chosen. The start program builds the record
// once and hands it to the application; tests pass fakes to the same seams.

#include "orlune/session/adapters.h"

namespace orlune::adapters::wiring {

// Every production adapter: the reader of every chat site (YouTube's on the
// origin ORLUNE_YOUTUBE_ORIGIN names when it is an accepted testing origin,
// Twitch's on the chat URI ORLUNE_TWITCH_CHAT_URI names when accepted),
// the platform's speech output library (Speech Dispatcher on Linux, SAPI5 and the
// screen readers on Windows), the system's credential store, the WebSocket
// client, the in-memory sound output (opened here, once) and the system sound
// player where the system has one. UI thread, once.
session::Adapters make_production_adapters();

// The live-chat reader of every chat site (the reader_factory above). Any thread.
chat_client::LiveChatReaderFactory production_reader_factory();

// The WebSocket client of the remote speech client; empty when this build has
// none. Any thread.
zavro_client::WebSocketConnector production_websocket_connector();

}  // namespace orlune::adapters::wiring
