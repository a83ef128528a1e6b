// SPDX-License-Identifier: MIT
// The session's reading: chat lines wait in the reading queue, which hands
// speech one text at a time; the next goes out when the speaker has told the
// last one done (local engines) or its clip has played out (remote engine).
// The reading settings are loaded and saved on the session's background
// thread.

#include <utility>

#include "orlune/common/errors.h"
#include "orlune/session/session.h"

namespace orlune::session {

using chat_client::WorkerEvent;

// The clock must be set before this runs, since calling an empty std::function throws.
ReadingClock::time_point Session::_now() const {
    return _setup.clock();
}

void Session::_start_reading_settings_load() {
    if (!_setup.reading_store) {
        _reading_known = true;
        _choose_filter();
        return;
    }
    // Until the settings come, lines wait: none is read unfiltered.
    _disk->post([store = _setup.reading_store, post = _setup.post_to_ui,
                 alive = std::weak_ptr<int>(_alive), this] {
        LoadedReadingSettings loaded;
        try {
            loaded = store->load();
        } catch (...) {
            loaded = {{}, common::describe_current_exception()};
        }
        post([this, alive, loaded = std::move(loaded)]() mutable {
            if (alive.lock() && !_closed) {
                _handle_reading_settings_loaded(std::move(loaded));
            }
        });
    });
}

void Session::_handle_reading_settings_loaded(LoadedReadingSettings loaded) {
    if (_reading_known) {
        return;  // settings applied meanwhile are the newer choice
    }
    if (loaded.problem) {
        _append_system_message("System",
                               "The reading settings could not be read: " + *loaded.problem +
                                   ". The default settings are in use.");
    }
    // The dialog refuses such keys; the file may hold them all the same.
    for (const std::string& problem : reading::global_key_problems(loaded.settings.global_keys)) {
        _append_system_message("System", problem);
    }
    _reading = std::move(loaded.settings);
    _reading_queue.configure(_reading.resume_from, _reading.catch_up);
    _choose_filter();
    _settings_known();
    _follow_reading_settings();
    _pump_reading();
}

void Session::_settings_known() {
    if (_reading_known) {
        return;
    }
    // Set once and not cleared here: later calls return early, and the held list is emptied as it
    // is walked.
    _reading_known = true;
    // The lines that waited for the settings, filtered by them.
    for (auto& [event, arrived] : std::exchange(_held, {})) {
        // The original arrival time is passed on, so a line that came at second 2 and is released
        // at second 5 still counts as having waited since second 2.
        _queue_for_reading(event, arrived);
    }
}

void Session::apply_reading_settings(reading::ReadingSettings settings) {
    if (_closed) {
        return;
    }
    _reading = std::move(settings);
    _reading_queue.configure(_reading.resume_from, _reading.catch_up);
    if (_setup.reading_store) {
        _disk->post([store = _setup.reading_store, post = _setup.post_to_ui,
                     alive = std::weak_ptr<int>(_alive), this, saved = _reading] {
            try {
                store->save(saved);
            } catch (...) {
                post([this, alive, why = common::describe_current_exception()] {
                    if (alive.lock() && !_closed) {
                        _handle_reading_save_failed(why);
                    }
                });
            }
        });
    }
    _choose_filter();
    _settings_known();
    _follow_reading_settings();
    _pump_reading();
}

void Session::_choose_filter() {
    if (_setup.line_selection.filter_chosen) {
        _setup.line_selection.filter_chosen(_reading.filter);
    }
}

void Session::_follow_reading_settings() {
    _speaker->set_local_voice(_reading.local_voice);
    if (_global_keys) {
        _global_keys->bind(reading::global_key_bindings(_reading.global_keys));
    }
}

// No key is bound here. _follow_reading_settings does that and skips a listener that does not
// exist yet, so it has to run after this for the global keys to take effect.
void Session::_start_key_watches() {
    const auto system_line = [this](const std::string& text) {
        if (!_closed) {
            _append_system_message("System", text);
        }
    };
    if (_setup.global_keys) {
        _global_keys = _setup.global_keys(
            _setup.post_to_ui, {
                                   .pressed =
                                       [this](reading::ReadingCommand pressed) {
                                           if (_closed) {
                                               return;
                                           }
                                           // command() ignores start_stop, so it is passed to the
                                           // window here instead.
                                           if (pressed == reading::ReadingCommand::start_stop) {
                                               if (_observer.start_stop_requested) {
                                                   _observer.start_stop_requested();
                                               }
                                           } else {
                                               command(pressed);
                                           }
                                       },
                                   .key_refused = system_line,
                                   .unavailable = system_line,
                                   .bound = {},
                               });
    }
    if (_setup.stop_key) {
        _stop_key = _setup.stop_key(
            {
                .tapped = [this] { silence_speech(); },
                .watching = {},
                .unavailable = system_line,
            },
            _setup.post_to_ui);
    }
}

void Session::list_local_voices(speech::LocalVoiceCatalogueCallback callback) {
    if (!callback) {
        return;
    }
    std::shared_ptr<speech::SpeechOutputLibrary> library = _setup.speaker_environment.library;
    if (_closed || !library) {
        // Whoever asked must not wait for an answer that never comes.
        callback(speech::OutputError{"speech is not available"});
        return;
    }
    if (!_voice_lister) {
        // The library asks on a connection of its own, so the speech thread
        // and the voice of the connection that speaks stay untouched.
        _voice_lister = std::make_unique<VoiceLister>(std::move(library));
    }
    _voice_lister->ask(std::move(callback));
}

void Session::test_local_voice(const speech::LocalVoice& voice, std::string sample) {
    if (_closed) {
        return;
    }
    // A failure is said where the user waits for the sample: the log and a
    // "Speech Error" box, in the same words.
    _speaker->test_local_voice(
        voice, std::move(sample), [this, alive = std::weak_ptr<int>(_alive)](std::string why) {
            _setup.post_to_ui([this, alive, why = std::move(why)] {
                if (alive.lock() && !_closed) {
                    const std::string message = "The voice test could not be spoken: " + why;
                    _append_system_message("System", message);
                    if (_observer.speech_failed) {
                        _observer.speech_failed(message);
                    }
                }
            });
        });
}

void Session::_handle_reading_save_failed(const std::string& why) {
    const std::string message = "The reading settings could not be saved: " + why +
                                ". They stay in effect until Orlune is closed.";
    _append_system_message("System", message);
    if (_observer.reading_save_failed) {
        _observer.reading_save_failed(message);
    }
}

void Session::command(reading::ReadingCommand command) {
    if (_closed || command == reading::ReadingCommand::start_stop) {
        return;
    }
    // A true result means the line now out has to be cut short. The push below runs either way,
    // because the command may have left something to say while nothing was being spoken.
    if (_reading_queue.command(command, _now())) {
        _cut_turn();
    }
    _pump_reading();
}

void Session::tell(std::string_view message) {
    if (_closed) {
        return;
    }
    _append_system_message("System", message);
    if (_reading_queue.say(std::string(message))) {
        _cut_turn();
    }
    _pump_reading();
}

void Session::silence_speech() {
    if (_closed) {
        // nothing to cut
    } else if (_remote_line) {
        if (_reading_queue.silence()) {
            _cut_turn();
        }
    } else if (_speaker->silence_line()) {
        // Cut at once; a line not yet heard (the speech server holds it back
        // behind the screen reader the tap silences) is spoken in full.
        (void)_reading_queue.silence();
    }
    _pump_reading();
}

void Session::log_line_read(std::string_view line) {
    if (_closed) {
        return;
    }
    if (_reading_queue.read_in_log(line)) {
        _cut_turn();
    }
    _pump_reading();
}

void Session::_read_or_hold(const WorkerEvent& event) {
    // Lines without the speak flag (the worker's "[System] ..." lines) are
    // only shown.
    if (!event.speak) {
        return;
    }
    if (!_reading_known) {
        _held.emplace_back(event, _now());
        return;
    }
    _queue_for_reading(event, _now());
    _pump_reading();
}

void Session::_queue_for_reading(const WorkerEvent& event, ReadingClock::time_point arrived) {
    const LineSelection& selection = _setup.line_selection;
    bool kept = false;
    if (event.chat_message) {
        if (selection.is_read && !selection.is_read(*event.chat_message)) {
            return;
        }
        kept = selection.kept_when_behind &&
               selection.kept_when_behind(*event.chat_message, _reading.catch_up);
    }
    _reading_queue.add({event.speech_text.empty() ? event.text : event.speech_text,
                        event.chat_message, event.item_id, event.author_channel_id, arrived, kept,
                        event.text});
}

void Session::_remove_from_reading(const WorkerEvent& event) {
    // Mirrors the choice made below for the queue: an item id wins over the author. With both
    // given, only that one item goes and the author's other lines stay.
    const auto matches = [&](const WorkerEvent& held) {
        return event.item_id.empty() ? held.author_channel_id == event.author_channel_id
                                     : held.item_id == event.item_id;
    };
    if (!event.item_id.empty()) {
        _reading_queue.remove_item(event.item_id);
    } else if (!event.author_channel_id.empty()) {
        _reading_queue.remove_author(event.author_channel_id);
    } else {
        // With neither id there is nothing to match on. Going on would erase each held line whose
        // author id is empty too.
        return;
    }
    std::erase_if(_held, [&](const auto& held) { return matches(held.first); });
}

std::string Session::_spoken_text(const ReadingLine& line) {
    if (line.message && _setup.line_selection.line_for) {
        // clean_speech is taken as it stands at this call, not as it was when the line was queued.
        return _setup.line_selection.line_for(*line.message, _reading.clean_speech);
    }
    return line.text;
}

void Session::_pump_reading() {
    if (_closed) {
        return;
    }
    // Goes on until a turn is taken or none is offered. If turn 5 is refused it is finished on the
    // spot and turn 6 is tried; once 6 is accepted the loop ends, and its end triggers the next
    // push.
    while (std::optional<ReadingTurn> turn = _reading_queue.next(_now())) {
        // Other text has come between two chat lines, so the selection drops the author it
        // remembers, as it does when reading is cleared.
        if (!turn->chat && _setup.line_selection.forget_last_author) {
            _setup.line_selection.forget_last_author();
        }
        if (_hand_turn(*turn)) {
            return;
        }
        _reading_queue.finished(turn->token);  // nothing took it: the next one
    }
}

bool Session::_hand_turn(const ReadingTurn& turn) {
    if (!_remote_engine_selected()) {
        return _speaker->speak_line(turn.token, turn.text);
    }
    // The speaker is asked last, so nothing is sent while a stop is pending or no remote session
    // was requested.
    if (_stop_requested || !_zavro_session_requested ||
        !_speaker->speak_line(turn.token, turn.text)) {
        return false;
    }
    // Recorded only after the speaker accepted the line; the time-out counts from this moment.
    _remote_line = RemoteLine{turn.token, _now()};
    return true;
}

void Session::_cut_turn() {
    if (!_remote_line) {
        _speaker->skip_line();  // told done from the speech thread
        return;
    }
    if (!_remote_line->clip) {
        // The request is out: its clip, when it comes, is dropped.
        _remote_line->cut = true;
        return;
    }
    _zavro_audio_player->stop();
    // The token is copied first because the reset destroys the record holding it. The callers push
    // the next line themselves.
    const std::uint64_t token = _remote_line->token;
    _remote_line.reset();
    _reading_queue.finished(token);
}

void Session::_handle_line_done(std::uint64_t token) {
    if (_remote_line && _remote_line->token == token) {
        return;  // the remote engine's line ends with its clip
    }
    _reading_queue.finished(token);
    _pump_reading();
}

void Session::_check_remote_line() {
    if (!_remote_line) {
        return;
    }
    const bool played_out = _remote_line->clip && _zavro_audio_player->current_backend() ==
                                                      audio::ZavroAudioPlayer::Backend::none;
    // A request the client dropped or the service never answered must not
    // hold reading up for good.
    const bool given_up =
        !_remote_line->clip && _now() - _remote_line->handed >= _setup.remote_line_timeout;
    // With the default time-out of 15000 ms, a line handed out at second 10 is given up at the
    // first check from second 25 on. Once its clip has come the time-out no longer applies,
    // however long the clip plays.
    if (!played_out && !given_up) {
        return;
    }
    const std::uint64_t token = _remote_line->token;
    // Cleared before the push, which may store the next remote line in the same place.
    _remote_line.reset();
    _reading_queue.finished(token);
    _pump_reading();
}

void Session::_clear_reading() {
    _reading_queue.clear();
    // Forgetting the remote line as well leaves _check_remote_line nothing to finish for a queue
    // that has been emptied.
    _remote_line.reset();
    _held.clear();
    if (_setup.line_selection.forget_last_author) {
        _setup.line_selection.forget_last_author();
    }
}

}  // namespace orlune::session
