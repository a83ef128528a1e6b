// SPDX-License-Identifier: MIT
#include "orlune/session/session.h"

#include <utility>

#include "orlune/chat_client/stream_links.h"
#include "orlune/common/errors.h"
#include "orlune/zavro_client/zavro_protocol.h"

namespace orlune::session {

using chat_client::WorkerEvent;
using chat_client::WorkerEventKind;

Session::Session(SessionSetup setup, SessionObserver observer)
    : _setup(std::move(setup)),
      _event_queue(std::make_shared<chat_client::ChatEventQueue>()),
      _reading_queue([this](const ReadingLine& line) { return _spoken_text(line); }) {
    if (!_setup.clock) {
        _setup.clock = [] { return ReadingClock::now(); };
    }
    _disk = std::make_unique<BackgroundWorker>();
    if (_setup.make_turn_timer) {
        // The timer belongs to the session: destroying it drops a call due.
        _turn_timer = _setup.make_turn_timer([this] { _continue_drain(); });
    }
    // The speaker loads the settings and prepares the saved engine's output;
    // the audio player sounds on the saved device; the remote clips and
    // reports come back through the _schedule_… operations.
    speech::SpeakerEnvironment speaker_environment = _setup.speaker_environment;
    if (speaker_environment.credentials == nullptr) {
        speaker_environment.credentials = _setup.credential_store.get();
    }
    speaker_environment.speech_answering_changed = [this](bool answering) {
        _schedule_speech_answering(answering);
    };
    speaker_environment.line_done = [this](std::uint64_t token) {
        // From the speech thread; reading is the UI thread's.
        _setup.post_to_ui([this, alive = std::weak_ptr<int>(_alive), token] {
            if (alive.lock() && !_closed) {
                _handle_line_done(token);
            }
        });
    };
    speaker_environment.run_settings_save = [this](speech::SettingsSave save, bool asked) {
        _run_settings_save(std::move(save), asked);
    };
    speaker_environment.local_voice_report = [this](std::string line) {
        // From the speech thread: a whole "[System] ..." line, shown only.
        _setup.post_to_ui([this, alive = std::weak_ptr<int>(_alive), line = std::move(line)] {
            if (alive.lock() && !_closed) {
                _append_log_text(line);
            }
        });
    };
    _speaker = std::make_unique<speech::AccessibleSpeaker>(std::move(speaker_environment));
    if (const std::optional<std::string>& problem = _speaker->settings_load_problem()) {
        _append_system_message("System", "The speech settings could not be read: " + *problem +
                                             ". The default settings are in use.");
    }
    // Every clip that fails is told once: the player returns the failure of
    // the clip play_audio was given, and reports the others here.
    _setup.audio_player.report_failure = [this](std::string error) {
        _append_system_message("ZAVRO", error);
    };
    _zavro_audio_player = std::make_unique<audio::ZavroAudioPlayer>(
        _speaker->settings().output_device, std::move(_setup.audio_player));
    _speaker->bind_zavro_callbacks(
        [this](std::string extension, std::string audio) {
            _schedule_zavro_audio(std::move(extension), std::move(audio));
        },
        [this](std::string level, std::string message) {
            _schedule_zavro_status(std::move(level), std::move(message));
        },
        [this](std::vector<std::string> voices, std::string selected_voice) {
            _schedule_zavro_voices(std::move(voices), std::move(selected_voice));
        });
    _start_reading_settings_load();
    _start_key_watches();
    if (_reading_known) {
        _follow_reading_settings();
    }
    // Only now may the owner hear from the session: while the constructor
    // runs, the owner has no session to ask (its pointer is set when this
    // returns), so the observer stays empty until here, and the lines the
    // constructor logged (a settings file that could not be used) reach it
    // from a posted call, ahead of anything logged later.
    _observer = std::move(observer);
    if (_held_log_report.empty()) {
        _log_report_held = false;
    } else {
        _setup.post_to_ui([this, alive = std::weak_ptr<int>(_alive)] {
            if (alive.lock()) {
                _release_log_report();
            }
        });
    }
}

Session::~Session() {
    close();
    _alive.reset();
}

StartResult Session::start(std::string_view link) {
    if (_worker) {
        return {StartRefusal::already_running, {}};
    }
    chat_client::StreamLink stream;
    try {
        stream = chat_client::parse_stream_link(link);
    } catch (const common::InvalidInputError& error) {
        return {StartRefusal::invalid_link, error.what()};
    }
    if (_remote_engine_selected()) {
        if (std::optional<std::string> error =
                zavro_client::validate_zavro_uri(_speaker->settings().zavro_uri)) {
            return {StartRefusal::speech_error, std::move(*error)};
        }
        _speaker->start_zavro_session();
        _zavro_session_requested = true;
    } else {
        _zavro_session_requested = false;
    }
    _stop_requested = false;
    _set_running(true);
    _update_zavro_voice_visibility();
    _keep_link(chat_client::canonical_link(stream));
    _worker = std::make_unique<chat_client::ChatWorker>(
        std::move(stream), _event_queue, _setup.reader_factory, _setup.worker_timings);
    _worker->start();
    // A pause made before the run holds, and is heard after the run's first
    // line (when speech is surely up): otherwise the chat would only be
    // shown, with no word of why.
    _pause_to_tell = _reading_queue.paused();
    return {};
}

void Session::_keep_link(std::string link) {
    if (!_setup.link_store) {
        return;
    }
    _disk->post([store = _setup.link_store, post = _setup.post_to_ui,
                 alive = std::weak_ptr<int>(_alive), this, link = std::move(link)] {
        try {
            store->save(link);
        } catch (...) {
            post([this, alive, why = common::describe_current_exception()] {
                if (alive.lock() && !_closed) {
                    _append_system_message("System",
                                           "The stream link could not be kept for the "
                                           "next start: " +
                                               why + ".");
                }
            });
        }
    });
}

void Session::recall_last_link(std::function<void(std::string link)> recalled) {
    if (!_setup.link_store || !recalled || _closed) {
        return;
    }
    _disk->post([store = _setup.link_store, post = _setup.post_to_ui,
                 alive = std::weak_ptr<int>(_alive), this, recalled = std::move(recalled)] {
        std::optional<std::string> link;
        try {
            link = store->load();
        } catch (...) {
            // Nothing to offer.
        }
        if (!link) {
            return;
        }
        post([this, alive, recalled, link = std::move(*link)] {
            if (alive.lock() && !_closed) {
                recalled(link);
            }
        });
    });
}

bool Session::can_stop() const {
    return !_closed && !_stop_requested && (_worker != nullptr || _zavro_session_requested);
}

void Session::stop() {
    if (!can_stop()) {
        return;
    }
    _stop_requested = true;
    _zavro_session_requested = false;
    _stop_all_audio();
    // Heard at once, whatever the worker still has to finish.
    _tell_state(std::string(STOPPED_TEXT), std::string(STOPPED_TEXT));
    if (_worker) {
        // The window stays as it is until the worker's "stopped" arrives.
        _worker->stop();
    } else {
        _finalize_stopped_state();
    }
}

void Session::tick() {
    if (_closed) {
        return;
    }
    // The speaker limits itself to one probe every half second.
    _speaker->refresh_runtime_state();
    _drain_events();
    _check_remote_line();
}

void Session::_drain_events() {
    // A burst of thousands of lines is worked off over several turns, so the
    // window keeps answering keys in between.
    const auto until = std::chrono::steady_clock::now() + TICK_BUDGET;
    bool out_of_time = false;
    while (std::optional<WorkerEvent> event = _event_queue->try_take()) {
        _handle_worker_event(*event);
        if (std::chrono::steady_clock::now() >= until) {
            out_of_time = true;
            break;
        }
    }
    if (_closed || _drain_posted || !out_of_time) {
        return;
    }
    _drain_posted = true;
    if (_turn_timer) {
        _turn_timer->start(std::chrono::milliseconds(1));
        return;
    }
    _setup.post_to_ui([this, alive = std::weak_ptr<int>(_alive)] {
        if (alive.lock()) {
            _continue_drain();
        }
    });
}

void Session::_continue_drain() {
    _drain_posted = false;
    if (!_closed) {
        _drain_events();
    }
}

void Session::_handle_worker_event(const WorkerEvent& event) {
    switch (event.kind) {
        case WorkerEventKind::message:
            if (!_stop_requested) {
                _append_log_text(event.text + "\n");
                _read_or_hold(event);
            }
            break;
        case WorkerEventKind::error:
            if (!_stop_requested) {
                _append_log_text("Error: " + event.text + "\n");
            }
            break;
        case WorkerEventKind::stopped:
            _worker.reset();
            if (_stop_requested) {
                _finalize_stopped_state();
            } else {
                _set_idle_state();
            }
            break;
        case WorkerEventKind::status:
            // Status texts are never shown.
            break;
        case WorkerEventKind::removal:
            // Nothing in the log for a removed chat item; it is not read if
            // it still waits.
            _remove_from_reading(event);
            break;
        case WorkerEventKind::state:
            if (!_stop_requested) {
                _tell_state(event.text, event.speech_text.empty() ? event.text : event.speech_text);
                if (std::exchange(_pause_to_tell, false) && _reading_queue.paused()) {
                    _tell_state(READING_PAUSED_TEXT, std::string(READING_PAUSED_TEXT));
                }
            }
            break;
    }
}

void Session::close() {
    if (_closed) {
        return;
    }
    _stop_requested = true;
    // No key reaches the session once it closes.
    _global_keys.reset();
    _stop_key.reset();
    if (_worker) {
        _worker->stop();
        _worker.reset();
    }
    _stop_all_audio();
    _close_speech();
    // A list still asked for is given up: the server may take any time.
    _voice_lister.reset();
    _turn_timer.reset();
    _closed = true;
}

bool Session::can_open_options() const {
    return !_closed && _worker == nullptr && !_stop_requested;
}

speech::SpeechSettings Session::settings() const {
    return _speaker->settings();
}

void Session::apply_settings(const speech::SpeechSettings& settings) {
    // The speaker normalises the settings and follows them; their save (the
    // file, and the password in the credential store) runs on the
    // background thread.
    (void)_speaker->update_settings(settings);
    _zavro_audio_player->set_output_device(_speaker->settings().output_device);
    // A remote session starts again only with the next Start.
    _zavro_session_requested = false;
    _speaker->stop_zavro_session();
    if (!_remote_engine_selected()) {
        _zavro_audio_player->stop();
    }
    if (_remote_line) {
        // Its client is gone: no clip will come.
        const std::uint64_t token = _remote_line->token;
        _remote_line.reset();
        _reading_queue.finished(token);
    }
    _pump_reading();
    _update_zavro_voice_visibility();
}

void Session::_run_settings_save(speech::SettingsSave save, bool asked) {
    // From the UI thread, or from the remote client's thread for a voice the
    // service chose; the saves keep their order on the background thread.
    _disk->post([this, save = std::move(save), asked, post = _setup.post_to_ui,
                 alive = std::weak_ptr<int>(_alive)] {
        const std::optional<std::string> failure = save();
        if (!failure || !asked) {
            return;
        }
        post([this, alive, why = *failure] {
            if (alive.lock() && !_closed && _observer.speech_save_failed) {
                _observer.speech_save_failed("The speech settings could not be saved: " + why +
                                             ". They stay in effect until Orlune is closed.");
            }
        });
    });
}

void Session::choose_remote_voice(std::string_view voice) {
    // The speaker trims the name and saves it when it changed.
    _speaker->set_zavro_voice(voice);
}

void Session::clear_log() {
    _log.clear();
    _held_log_report.clear();
}

void Session::_append_log_text(std::string_view text) {
    _report_log(_log.append(text));
}

void Session::_append_system_message(std::string_view source, std::string_view message) {
    _report_log(_log.append_system_message(source, message));
}

void Session::_report_log(const std::string& added) {
    if (_log_report_held) {
        _held_log_report += added;
    } else if (_observer.log_appended) {
        _observer.log_appended(added);
    }
}

void Session::_release_log_report() {
    _log_report_held = false;
    const std::string held = std::exchange(_held_log_report, {});
    if (!_closed && !held.empty() && _observer.log_appended) {
        _observer.log_appended(held);
    }
}

void Session::_tell_state(std::string_view logged, std::string spoken) {
    _append_system_message("System", logged);
    if (_reading_queue.say(std::move(spoken))) {
        _cut_turn();
    }
    _pump_reading();
}

void Session::_set_running(bool running) {
    if (_observer.running_changed) {
        _observer.running_changed(running);
    }
}

void Session::_finalize_stopped_state() {
    _stop_requested = false;
    _set_idle_state();
}

void Session::_set_idle_state() {
    _set_running(false);
    // The remote session is left as it is: the worker may have ended on its
    // own during a remote run.
    _clear_zavro_voices();
    _update_zavro_voice_visibility();
}

}  // namespace orlune::session
