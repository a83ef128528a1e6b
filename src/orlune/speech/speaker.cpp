// SPDX-License-Identifier: MIT
#include "orlune/speech/speaker.h"

#include <algorithm>

#include "orlune/common/errors.h"
#include "orlune/common/text.h"
#include "orlune/common/uri.h"
#include "orlune/speech/speech_outputs.h"

namespace orlune::speech {

namespace {

// A failure text as the user may see it: the URI's password, as written or
// decoded, never shows (a path or a library's text could hold it).
std::string without_password(std::string text, const std::string& uri) {
    const auto parts = common::split_uri(uri);
    // An empty password must end here too: an empty search text is found at every position.
    if (!parts || !parts->password || parts->password->empty()) {
        return text;
    }
    // Both spellings are masked: for a URI holding "p%40ss", first "p%40ss" and then "p@ss" is
    // replaced.
    for (const std::string& secret :
         {std::string(*parts->password), common::percent_decode(*parts->password)}) {
        // The search resumes behind the three mask characters. With the password "*", "a*b"
        // becomes "a***b" and the next search starts at index 4; starting at pos again would find
        // the mask itself and never end.
        for (auto pos = text.find(secret); !secret.empty() && pos != std::string::npos;
             pos = text.find(secret, pos + 3)) {
            text.replace(pos, secret.size(), "***");
        }
    }
    return text;
}

}  // namespace

SavedSpeechSettings read_saved_speech_settings(CredentialStore* credentials, SettingsFiles* files,
                                               const SettingBounds& bounds) {
    SavedSpeechSettings saved;
    saved.settings = load_speech_settings(credentials, files, bounds, &saved.problem);
    return saved;
}

AccessibleSpeaker::AccessibleSpeaker(SpeakerEnvironment environment)
    : _environment(std::move(environment)) {
    // _speak and refresh_runtime_state call the clock without testing it, so it must be filled in
    // here.
    if (!_environment.clock) {
        _environment.clock = [] { return std::chrono::steady_clock::now(); };
    }
    {
        // Settled before the lock is taken, since reading the files may wait on the disk.
        SavedSpeechSettings saved = _environment.saved
                                        ? std::move(*_environment.saved)
                                        : read_saved_speech_settings(_environment.credentials,
                                                                     _environment.files, _bounds());
        _environment.saved.reset();
        std::lock_guard lock(_settings_lock);
        _settings = std::move(saved.settings);
        _load_problem = std::move(saved.problem);
    }
    // Made after the settings are in place, because its handlers read them through this, and
    // before _apply_backend, which posts the making of the first output to it.
    _speech_queue = std::make_unique<SpeechQueue>(
        SpeechQueueHandlers{[this] { return _output_for_text(); },
                            [this] { _release_output(false); },
                            _environment.speech_answering_changed, _environment.line_done},
        _environment.speech_timings);
    _apply_backend();
}

AccessibleSpeaker::~AccessibleSpeaker() {
    close();
}

SpeechSettings AccessibleSpeaker::settings() const {
    // Callers get a copy they can use without the lock. Code that already holds the settings lock
    // must read _settings directly: the mutex is not recursive.
    std::lock_guard lock(_settings_lock);
    return _settings;
}

bool AccessibleSpeaker::zavro_session_active() const {
    return _zavro_client != nullptr;
}

void AccessibleSpeaker::bind_zavro_callbacks(ZavroAudioCallback audio_callback,
                                             ZavroStatusCallback status_callback,
                                             ZavroVoicesCallback voices_callback) {
    {
        std::lock_guard lock(_settings_lock);
        _zavro_audio_callback = std::move(audio_callback);
        _zavro_status_callback = std::move(status_callback);
        _zavro_voices_callback = std::move(voices_callback);
    }
    // Outside the block above, since this takes the same lock. The newly bound voices callback is
    // the one that hears the empty list.
    _emit_zavro_voices({});
}

std::optional<std::string> AccessibleSpeaker::update_settings(const SpeechSettings& settings) {
    std::optional<std::string> save_error;
    {
        std::lock_guard lock(_settings_lock);
        save_error = _replace_and_save_locked(normalize_speech_settings(settings, _bounds()), true);
    }
    // Runs even when the save failed, because the new record is in effect either way. It must come
    // after the lock is released, as it reads settings() itself.
    _apply_backend();
    return save_error;
}

void AccessibleSpeaker::set_zavro_voice(std::string_view voice) {
    // Trimming comes before the comparison, so " Anna " against a stored "Anna" saves nothing. A
    // blank voice is stored as empty, and _speak then drops remote texts.
    std::string trimmed = common::trim(voice);
    std::lock_guard lock(_settings_lock);
    if (trimmed == _settings.zavro_voice) {
        return;
    }
    SpeechSettings changed = _settings;
    changed.zavro_voice = std::move(trimmed);
    _replace_and_save_locked(std::move(changed), false);
}

void AccessibleSpeaker::speak(const std::string& text) {
    _speak(text, std::nullopt);
}

bool AccessibleSpeaker::speak_line(std::uint64_t line, const std::string& text) {
    return _speak(text, line);
}

void AccessibleSpeaker::skip_line() {
    if (!_closed) {
        _speech_queue->skip_current();
    }
}

bool AccessibleSpeaker::silence_line() {
    return !_closed && _speech_queue->silence_current();
}

bool AccessibleSpeaker::_speak(const std::string& text, std::optional<std::uint64_t> line) {
    // One copy serves the whole decision, so a change of the record halfway cannot mix two
    // engines.
    const SpeechSettings current = settings();
    if (current.engine == Engine::zavro) {
        // Dropped while the client is not connected (it may be connecting
        // again): the caller then need not wait for a clip that never comes.
        return _zavro_client && !current.zavro_voice.empty() &&
               _zavro_client->speak(current.zavro_voice, text);
    }
    if (_closed) {
        return false;
    }
    if (current.engine == Engine::automatic) {
        // The probe made before this text counts for the timer's pace.
        _last_auto_refresh = _environment.clock();
    }
    // True means only that the text was queued. Whether an output exists is found out later, on
    // the speech thread, in _output_for_text.
    _speech_queue->push(text, line);
    return true;
}

void AccessibleSpeaker::refresh_runtime_state(bool force) {
    const SpeechSettings current = settings();
    if (current.engine != Engine::automatic || _closed) {
        return;
    }
    const auto now = _environment.clock();
    // With the last probe at 0 ms, a timer call at 499 ms returns here and one at 500 ms probes.
    // With no earlier probe the call goes through.
    if (!force && _last_auto_refresh && now - *_last_auto_refresh < AUTO_REFRESH_INTERVAL) {
        return;
    }
    _last_auto_refresh = now;
    // Posted rather than called, because the probe may replace _output, which belongs to the
    // speech thread.
    _speech_queue->post([this] { _probe_output(); });
}

void AccessibleSpeaker::stop_audio() {
    if (_closed) {
        return;
    }
    // The waiting texts go first, so that none of them is left to be spoken by the output the next
    // job makes.
    _speech_queue->clear();
    const bool recreate = settings().engine != Engine::zavro;
    _speech_queue->post([this, recreate] { _release_output(recreate); });
}

bool AccessibleSpeaker::wait_for_speech(std::chrono::milliseconds timeout) {
    return _speech_queue->wait_until_idle(timeout);
}

void AccessibleSpeaker::close() {
    if (!_closed) {
        // Set before the shutdown, so that later calls from the UI thread post no more work to the
        // queue. The release travels through the queue because _output is not the UI thread's to
        // touch.
        _closed = true;
        _speech_queue->shut_down([this] { _release_output(false); });
    }
    // Stands outside the test so that a client started after a first close is still closed by a
    // second one, such as the destructor's.
    _stop_zavro_client();
}

void AccessibleSpeaker::start_zavro_session() {
    if (settings().engine != Engine::zavro) {
        return;
    }
    _start_zavro_client();
}

void AccessibleSpeaker::stop_zavro_session() {
    // The client is stopped first: its closing may report voices, and the empty list must be the
    // last one heard.
    _stop_zavro_client();
    _emit_zavro_voices({});
}

void AccessibleSpeaker::_apply_backend() {
    const SpeechSettings current = settings();
    if (!_closed) {
        // The job carries its own copy of the settings. Two quick updates therefore run as two
        // jobs, each making the output for its own record and releasing the one before.
        _speech_queue->post([this, current] {
            _release_output(false);
            if (current.engine != Engine::zavro) {
                _output = create_output(_environment.library.get(), current);
            }
        });
    }
    if (current.engine == Engine::zavro) {
        // Only a session already running is restarted, to take up a changed URI. Selecting the
        // engine does not open one; start_zavro_session does.
        if (_zavro_client) {
            _start_zavro_client();
        }
        return;
    }
    _stop_zavro_client();
    _emit_zavro_voices({});
}

void AccessibleSpeaker::_start_zavro_client() {
    // The old client is gone before the new one exists, so two never report voices or status side
    // by side.
    _stop_zavro_client();
    const std::string uri = settings().zavro_uri;
    // Without a URI there is no client, and zavro_session_active answers false.
    if (uri.empty()) {
        _emit_zavro_voices({});
        return;
    }
    // Clips go straight from the client to whoever plays them: the speaker
    // neither copies nor holds them.
    ZavroAudioCallback audio_callback;
    {
        std::lock_guard lock(_settings_lock);
        audio_callback = _zavro_audio_callback;
    }
    zavro_client::ZavroCallbacks callbacks{
        [this](std::vector<std::string> voices) { _handle_zavro_voices(std::move(voices)); },
        std::move(audio_callback),
        [this](std::string level, std::string message) {
            _handle_zavro_status(std::move(level), std::move(message));
        },
    };
    // The full URI, password included: the client authenticates with it.
    _zavro_client = std::make_unique<zavro_client::ZavroSpeechClient>(
        uri, std::move(callbacks), _environment.connector, _environment.zavro_timings);
    // The handlers given to the client hold this, so it must be closed before the speaker's
    // members go; the destructor does that through close.
    _zavro_client->start();
}

void AccessibleSpeaker::_stop_zavro_client() {
    if (!_zavro_client) {
        return;
    }
    // Not under the settings lock: close waits for the client thread, which
    // may be waiting for that lock in a handler.
    _zavro_client->close();
    _zavro_client.reset();
}

void AccessibleSpeaker::_handle_zavro_status(std::string level, std::string message) {
    std::lock_guard lock(_settings_lock);
    // An empty message is dropped, whatever its level.
    if (_zavro_status_callback && !message.empty()) {
        _zavro_status_callback(std::move(level), std::move(message));
    }
}

void AccessibleSpeaker::_handle_zavro_voices(std::vector<std::string> voices) {
    std::lock_guard lock(_settings_lock);
    _handle_zavro_voices_locked(std::move(voices));
}

void AccessibleSpeaker::_emit_zavro_voices(std::vector<std::string> voices) {
    std::lock_guard lock(_settings_lock);
    // With a saved voice "Anna", an empty list under a local engine reports no selected voice,
    // while under the remote engine it goes on to report "Anna" as still selected.
    if (_settings.engine != Engine::zavro && voices.empty()) {
        if (_zavro_voices_callback) {
            _zavro_voices_callback({}, {});
        }
        return;
    }
    _handle_zavro_voices_locked(std::move(voices));
}

void AccessibleSpeaker::_handle_zavro_voices_locked(std::vector<std::string> voices) {
    std::string selected = _settings.zavro_voice;
    // The saved voice is kept while the list offers it. With "Anna" saved and the list "Berta",
    // "Carl", "Berta" is chosen and saved; an empty list changes nothing, so a lost connection
    // does not lose the choice.
    if (!voices.empty() && std::find(voices.begin(), voices.end(), selected) == voices.end()) {
        selected = voices.front();
    }
    if (!voices.empty() && selected != _settings.zavro_voice) {
        SpeechSettings changed = _settings;
        changed.zavro_voice = selected;
        _replace_and_save_locked(std::move(changed), false);
    }
    if (_zavro_voices_callback) {
        // Called after the record has changed, so the voice reported is the one later requests
        // will use.
        _zavro_voices_callback(voices, selected);
    }
}

std::optional<std::string> AccessibleSpeaker::_replace_and_save_locked(SpeechSettings settings,
                                                                       bool asked) {
    _settings = std::move(settings);
    // The save holds its own copy of the record and does not touch the speaker, so it can run
    // later on another thread without the settings lock. The two stores are plain pointers and
    // must outlive it.
    SettingsSave save = [record = _settings, credentials = _environment.credentials,
                         files = _environment.files,
                         bounds = _bounds()]() -> std::optional<std::string> {
        try {
            save_speech_settings(record, credentials, files, bounds);
            return std::nullopt;
        } catch (...) {
            // The new record stays in effect; the file keeps what it had.
            return without_password(common::describe_current_exception(), record.zavro_uri);
        }
    };
    if (_environment.run_settings_save) {
        // Handed over while the settings lock is held, so saves are passed on in the order the
        // record changed. The empty answer below means handed over, not yet saved.
        _environment.run_settings_save(std::move(save), asked);
        return std::nullopt;
    }
    return save();
}

SettingBounds AccessibleSpeaker::_bounds() const {
    return declared_bounds(_environment.library.get());
}

void AccessibleSpeaker::_release_output(bool recreate) {
    // Taken out first, so _output is already empty while the old output is being disposed of.
    std::unique_ptr<SpeechOutput> taken = std::move(_output);
    if (taken) {
        // The queue got a plain pointer to this output from _output_for_text, so it is told before
        // the object is destroyed.
        _speech_queue->output_replaced();
    }
    _dispose_output(taken.get());
    taken.reset();
    if (recreate) {
        // Uses the settings in force now, which may be newer than those at the time the job was
        // posted.
        _output = create_output(_environment.library.get(), settings());
    }
}

void AccessibleSpeaker::_probe_output() {
    const SpeechSettings current = settings();
    // The engine may have changed between the posting of the probe and its run.
    if (current.engine != Engine::automatic) {
        return;
    }
    std::unique_ptr<SpeechOutput> candidate =
        create_output(_environment.library.get(), current, false, &_output_failure);
    // A failed probe leaves the present output in place.
    if (!candidate) {
        return;
    }
    if (_output_signature(candidate.get()) == _output_signature(_output.get())) {
        // Its stop reaches only its own speech: the current output speaks on.
        _dispose_output(candidate.get());
        return;
    }
    // The old output must go before the new one is stored: _release_output empties _output and
    // would otherwise dispose of the candidate.
    _release_output(false);
    _output = std::move(candidate);
}

std::optional<SpeechOutput*> AccessibleSpeaker::_output_for_text() {
    const SpeechSettings current = settings();
    // Texts queued before a switch to the remote engine also end here. Null says there is nothing
    // to speak with under these settings; the empty optional further down says an output was
    // wanted but could not be had.
    if (current.engine == Engine::zavro || !_environment.library) {
        return nullptr;
    }
    if (current.engine == Engine::automatic) {
        // The probe also makes an output when there is none.
        _probe_output();
    } else if (!_output) {
        // Lost with its server, or never made: made anew for each text until
        // the server answers.
        _output = create_output(_environment.library.get(), current, false, &_output_failure);
    }
    if (!_output) {
        return std::nullopt;
    }
    // Ownership stays with _output; the pointer holds until the next _release_output.
    return _output.get();
}

void AccessibleSpeaker::set_local_voice(const LocalVoice& voice) {
    if (_closed || !_environment.library) {
        return;
    }
    // The voice is copied into the job, which runs after this call has returned.
    _speech_queue->post([this, voice] {
        _environment.library->set_local_voice(voice, _environment.local_voice_report);
    });
}

void AccessibleSpeaker::test_local_voice(const LocalVoice& voice, std::string sample,
                                         std::function<void(std::string why)> failed) {
    if (_closed || !_environment.library) {
        return;
    }
    _speech_queue->post([this, voice, sample = std::move(sample), failed = std::move(failed)] {
        _speak_voice_sample(voice, sample, failed);
    });
}

void AccessibleSpeaker::_speak_voice_sample(const LocalVoice& voice, const std::string& sample,
                                            const std::function<void(std::string why)>& failed) {
    // The sample gets an output of its own and leaves _output alone, so the chosen voice stays as
    // it was.
    OutputResult<std::unique_ptr<SpeechOutput>> made = _environment.library->make_auto_output();
    if (!made) {
        // No server: the user pressed the button to hear something.
        if (failed) {
            failed(made.error().message);
        }
        return;
    }
    std::unique_ptr<SpeechOutput> output = std::move(made.value());
    // Each step runs only if the one before succeeded, so a refused voice is not heard in another
    // one. The wait holds the speech thread, for up to 8 seconds, and its result does not matter
    // because the output is disposed of either way.
    if (output->set_local_voice(voice) && output->speak(sample) && output->reports_ends()) {
        (void)output->await_end(LOCAL_VOICE_SAMPLE_WAIT);
    }
    _dispose_output(output.get());
}

}  // namespace orlune::speech
