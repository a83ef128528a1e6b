// SPDX-License-Identifier: MIT
#pragma once

// The outside components one program run works with, as the ports the core
// declares. adapters/wiring fills it with the production adapters; tests fill
// it with fakes. Any member may be empty: the program then offers what
// remains (no reader: reading reports that it is unavailable; no speech
// library: no local speech; no connector: the remote engine cannot connect;
// no sound output or system sound: those playback paths are skipped; no key
// factories: no global keys, no watch of the screen reader's stop key).

#include <memory>

#include "orlune/audio/sound_output.h"
#include "orlune/audio/system_sound_player.h"
#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/reading/global_key_listener.h"
#include "orlune/reading/stop_key_watcher.h"
#include "orlune/speech/credential_store.h"
#include "orlune/speech/speech_output_library.h"
#include "orlune/zavro_client/websocket_connection.h"

namespace orlune::session {

struct Adapters {
    chat_client::LiveChatReaderFactory reader_factory;
    std::shared_ptr<speech::SpeechOutputLibrary> speech_output_library;
    std::shared_ptr<speech::CredentialStore> credential_store;
    zavro_client::WebSocketConnector websocket_connector;
    // The in-memory audio player's output, opened once for the program.
    std::shared_ptr<audio::SoundOutput> sound_output;
    std::shared_ptr<audio::SystemSoundPlayer> system_sound;
    // The desktop's global keys and the watch of the screen reader's stop key.
    reading::GlobalKeyListenerFactory global_keys;
    reading::StopKeyWatcherFactory stop_key;
};

}  // namespace orlune::session
