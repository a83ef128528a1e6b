// SPDX-License-Identifier: MIT
// The session's speech: handing chat to the speaker, carrying the remote
// client's clips and reports to the UI thread, and the remote voice chooser.

#include <algorithm>
#include <utility>

#include "orlune/session/session.h"

namespace orlune::session {

using chat_client::WorkerEvent;

bool Session::_remote_engine_selected() const {
    return _speaker->settings().engine == speech::Engine::zavro;
}

void Session::_stop_all_audio() {
    if (!_speaker) {
        return;
    }
    _speaker->stop_audio();
    _speaker->stop_zavro_session();
    _zavro_audio_player->stop();
    _clear_reading();
    _clear_zavro_voices();
    _update_zavro_voice_visibility();
}

void Session::_close_speech() {
    // Once the unbinding has returned no report is being forwarded: the
    // speaker calls its callbacks only under the lock that binding takes,
    // and its close ends the remote client, after which no clip comes.
    _speaker->bind_zavro_callbacks();
    _speaker->close();
    _zavro_audio_player->close();
}

void Session::_schedule_speech_answering(bool answering) {
    // From the speaker's speech thread, where the speaker keeps why; the log
    // is the UI thread's.
    std::string why = answering || !_speaker ? std::string() : _speaker->output_failure();
    _setup.post_to_ui([this, alive = std::weak_ptr<int>(_alive), answering, why = std::move(why)] {
        if (alive.lock() && !_closed) {
            _reading_queue.set_answering(answering);
            _tell_speech_answering(answering, why);
        }
    });
}

void Session::_tell_speech_answering(bool answering, const std::string& why) {
    if (answering) {
        _speech_failure_told = false;
        _append_system_message("System", SPEECH_ANSWERING_AGAIN);
        return;
    }
    // The log and the box say the same plain words; the box, heard without
    // hunting for it, once until speech answers again.
    const std::string line = speech_not_answering_line(why);
    _append_system_message("System", line);
    if (!_speech_failure_told && _observer.speech_failed) {
        _speech_failure_told = true;
        _observer.speech_failed(why.empty() ? line : why + " Chat is still shown in the log.");
    }
}

void Session::_schedule_zavro_audio(std::string extension, std::string audio) {
    _setup.post_to_ui([this, alive = std::weak_ptr<int>(_alive), extension = std::move(extension),
                       audio = std::move(audio)]() mutable {
        if (alive.lock()) {
            _handle_zavro_audio(std::move(extension), std::move(audio));
        }
    });
}

void Session::_schedule_zavro_status(std::string level, std::string message) {
    _setup.post_to_ui([this, alive = std::weak_ptr<int>(_alive), level = std::move(level),
                       message = std::move(message)] {
        if (alive.lock()) {
            _handle_zavro_status(level, message);
        }
    });
}

void Session::_schedule_zavro_voices(std::vector<std::string> voices, std::string selected_voice) {
    _setup.post_to_ui([this, alive = std::weak_ptr<int>(_alive), voices = std::move(voices),
                       selected_voice = std::move(selected_voice)] {
        if (alive.lock()) {
            _handle_zavro_voices(voices, selected_voice);
        }
    });
}

void Session::_handle_zavro_audio(std::string extension, std::string audio) {
    if (_stop_requested || !_zavro_session_requested || !_speaker->zavro_session_active()) {
        return;
    }
    // The first clip after a line went out is that line's: it ends the line
    // when it has played out, and is dropped if the line was cut meanwhile.
    if (_remote_line && !_remote_line->clip) {
        if (_remote_line->cut) {
            const std::uint64_t token = _remote_line->token;
            _remote_line.reset();
            _reading_queue.finished(token);
            _pump_reading();
            return;
        }
        _remote_line->clip = true;
    }
    if (std::optional<std::string> error =
            _zavro_audio_player->play_audio(extension, std::move(audio))) {
        _append_system_message("ZAVRO", *error);
    }
    _check_remote_line();
}

void Session::_handle_zavro_status(const std::string& level, const std::string& message) {
    if (_stop_requested) {
        return;
    }
    std::string_view source = "ZAVRO";
    if (level == "error") {
        source = "ZAVRO Error";
    } else if (level == "warning") {
        source = "ZAVRO Warning";
    }
    _append_system_message(source, message);
}

void Session::_handle_zavro_voices(const std::vector<std::string>& voices,
                                   const std::string& selected_voice) {
    if (_stop_requested || !_zavro_session_requested || !_speaker->zavro_session_active()) {
        _clear_zavro_voices();
        return;
    }
    std::optional<std::size_t> selection;
    if (!voices.empty()) {
        selection = 0;
    }
    if (!selected_voice.empty()) {
        const auto found = std::find(voices.begin(), voices.end(), selected_voice);
        if (found != voices.end()) {
            selection = static_cast<std::size_t>(found - voices.begin());
        }
    }
    if (_observer.voices_changed) {
        _observer.voices_changed(voices, selection);
    }
    _update_zavro_voice_visibility();
}

void Session::_clear_zavro_voices() {
    if (_observer.voices_changed) {
        _observer.voices_changed({}, std::nullopt);
    }
}

void Session::_update_zavro_voice_visibility() {
    if (_observer.voice_chooser_changed) {
        _observer.voice_chooser_changed(_remote_engine_selected() && _zavro_session_requested);
    }
}

}  // namespace orlune::session
