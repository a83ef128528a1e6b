// SPDX-License-Identifier: MIT
// Joins what the window is given to what its session and options dialog work
// with: the outside components of the set-up and the toolkit's playback parts.

#include <utility>

#include "orlune/gui/audio_player/wx_playback_parts.h"
#include "orlune/gui/main_frame.h"
#include "orlune/session/reading_wiring.h"

namespace orlune::gui {

session::SessionSetup session_setup_for(MainFrameSetup setup, const SpeechSetup& speech,
                                        wxWindow* media_parent) {
    audio::AudioPlayerComponents player_parts;
    if (speech.audio_player_components) {
        player_parts = speech.audio_player_components();
    } else {
        player_parts = wx_audio_player_components(media_parent);
        player_parts.sound_output = speech.sound_output;
        player_parts.system_sound = speech.system_sound;
    }
    if (!player_parts.make_timer) {
        player_parts.make_timer = make_wx_timer;
    }
    if (!player_parts.post_to_ui) {
        player_parts.post_to_ui = post_with_call_after;
    }
    session::SessionSetup session_setup{
        .reader_factory = std::move(setup.reader_factory),
        .worker_timings = setup.worker_timings,
        .speaker_environment = speech.speaker_environment,
        .credential_store = speech.credential_store,
        .audio_player = std::move(player_parts),
        .post_to_ui = post_with_call_after,
    };
    // A timer event comes from the toolkit's loop after the input that waits.
    session_setup.make_turn_timer = make_wx_timer;
    session_setup.global_keys = std::move(setup.global_keys);
    session_setup.stop_key = std::move(setup.stop_key);
    session_setup.line_selection = session::reading_line_selection();
    session_setup.reading_store = session::file_reading_store(speech.speaker_environment.files);
    session_setup.link_store = std::move(setup.last_link_store);
    return session_setup;
}

SpeechOptionsServices options_services_for(const SpeechSetup& speech) {
    if (speech.options_services) {
        return *speech.options_services;
    }
    return make_speech_options_services(speech.speaker_environment.library, speech.sound_output);
}

}  // namespace orlune::gui
