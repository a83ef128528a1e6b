// Joins what the window is given to what its session and options dialog work
// with: the outside components of the set-up and the toolkit's playback parts.

#include <utility>

#include "orlune/gui/audio_player/wx_playback_parts.h"
#include "orlune/gui/main_frame.h"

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
    return {
        std::move(setup.reader_factory), setup.worker_timings,    speech.speaker_environment,
        speech.credential_store,         std::move(player_parts), post_with_call_after,
    };
}

SpeechOptionsServices options_services_for(const SpeechSetup& speech) {
    if (speech.options_services) {
        return *speech.options_services;
    }
    return make_speech_options_services(speech.speaker_environment.library, speech.sound_output);
}

}  // namespace orlune::gui
