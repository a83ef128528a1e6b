#pragma once

// Picks the adapters the program uses outside of tests. The application calls
// these once at start-up; tests pass fakes to the same seams instead.

#include <memory>

#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/speech/credential_store.h"
#include "orlune/speech/speech_output_library.h"
#include "orlune/zavro_client/websocket_connection.h"

namespace orlune::adapters::wiring {

// The factory of the live-chat reader used by the program: the YouTube reader,
// on the origin ORLUNE_YOUTUBE_ORIGIN names when it is an accepted testing
// origin. Any thread.
chat_client::LiveChatReaderFactory production_chat_reader_factory();

// The platform's speech output library (Speech Dispatcher on Linux, SAPI5 and
// the screen readers on Windows), for the speaker's environment and the
// options dialog's services. Any thread.
std::shared_ptr<speech::SpeechOutputLibrary> production_speech_output_library();

// The remote password entry in the system's credential store. Any thread.
std::shared_ptr<speech::CredentialStore> production_credential_store();

// The WebSocket client of the remote speech client; empty when this build has
// none. Any thread.
zavro_client::WebSocketConnector production_websocket_connector();

}  // namespace orlune::adapters::wiring
