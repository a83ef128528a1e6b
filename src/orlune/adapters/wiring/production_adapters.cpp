// SPDX-License-Identifier: MIT
#include "orlune/adapters/wiring/production_adapters.h"

#include "orlune/adapters/credential_store/credential_store.h"
#include "orlune/adapters/global_keys/global_keys.h"
#include "orlune/adapters/screen_reader_keys/stop_key_watcher.h"
#include "orlune/adapters/sound_output/sdl_sound_output.h"
#include "orlune/adapters/sound_output/system_sound_player.h"
#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/twitch/twitch_reader.h"
#include "orlune/adapters/youtube/youtube_reader.h"
#include "orlune/chat_client/site_readers.h"

namespace orlune::adapters::wiring {

// The reader of every chat site, one row each.
chat_client::LiveChatReaderFactory production_reader_factory() {
    return chat_client::reader_factory_by_site({
        // ORLUNE_YOUTUBE_ORIGIN lets tests point the real program at a local
        // server; anything but https or loopback http is ignored.
        {chat_client::ChatSite::youtube,
         youtube::make_youtube_reader_factory(youtube::youtube_origin_from_environment())},
        // Twitch's chat over the same WebSocket client as the remote speech;
        // ORLUNE_TWITCH_CHAT_URI points it at a local server (wss, or ws on
        // loopback only).
        {chat_client::ChatSite::twitch,
         twitch::make_twitch_reader_factory(production_websocket_connector(),
                                            twitch::twitch_chat_uri_from_environment())},
    });
}

session::Adapters make_production_adapters() {
    session::Adapters adapters;
    adapters.reader_factory = production_reader_factory();
    adapters.speech_output_library = make_platform_speech_output_library();
    adapters.credential_store = make_credential_store();
    adapters.websocket_connector = production_websocket_connector();
    adapters.sound_output = sound_output::open_sdl_sound_output();
    adapters.system_sound = sound_output::make_system_sound_player();
    adapters.global_keys = &make_global_key_listener;
    adapters.stop_key = &screen_reader_keys::make_stop_key_watcher;
    return adapters;
}

}  // namespace orlune::adapters::wiring
