// SPDX-License-Identifier: MIT
#pragma once

// AccessibleSpeaker: the one object through which Orlune speaks. It holds the
// current settings, the local output of the Auto and SAPI5 engines and the
// remote client of the ZAVRO engine, routes every text to the selected
// engine, follows the screen reader in Auto mode, runs the remote session,
// keeps the chosen remote voice, and is the only code that saves the settings.
//
// Threads: every public operation runs on the UI thread and does no I/O for
// the local engines: the output of the Auto and SAPI5 engines lives on the
// speech thread of the speaker's SpeechQueue, and speak, the Auto probe,
// stop_audio and the making and releasing of outputs are handed to that
// thread (a lock and a notify). Texts wait in that queue and reach the output
// one at a time. The remote client's thread calls the _handle_zavro_… handlers of voices and status
// (and close calls the voices handler on the closing thread). The settings lock guards the record,
// every save and the three callbacks, and the voices and status callbacks run under it; it is never
// held while the speaker calls the remote client or an output, so the order is always: the client's
// callback lock, then the settings lock. The audio callback is handed to each new remote client as
// it is bound at that moment, and the client calls it directly on its own thread: the speaker never
// relays clips. Callbacks must return quickly and must not call the speaker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/speech/credential_store.h"
#include "orlune/speech/settings_files.h"
#include "orlune/speech/speech_output_library.h"
#include "orlune/speech/speech_queue.h"
#include "orlune/speech/speech_settings.h"
#include "orlune/zavro_client/zavro_speech_client.h"

namespace orlune::speech {

using ZavroAudioCallback = std::function<void(std::string extension, std::string audio)>;
using ZavroStatusCallback = std::function<void(std::string level, std::string message)>;
using ZavroVoicesCallback =
    std::function<void(std::vector<std::string> voices, std::string selected_voice)>;
// The local speech server's answer to a question for its voices, or why it
// could not be asked.
using LocalVoiceCatalogueCallback =
    std::function<void(OutputResult<LocalVoiceCatalogue> catalogue)>;

// How long a voice sample may speak before it is cut: the chat waits for it.
inline constexpr std::chrono::milliseconds LOCAL_VOICE_SAMPLE_WAIT{8000};

// Time between two probes of the Auto output that the timer may cause.
inline constexpr std::chrono::milliseconds AUTO_REFRESH_INTERVAL{500};

// The saved settings as read from the settings file and the remote password
// entry, and why the file could not be used (none: it was read, or is missing).
struct SavedSpeechSettings {
    SpeechSettings settings;
    std::optional<std::string> problem;
};

// Reads them, in normal form for `bounds`. It waits on the disk and the
// credential store: never on the UI thread.
SavedSpeechSettings read_saved_speech_settings(CredentialStore* credentials, SettingsFiles* files,
                                               const SettingBounds& bounds);

// One save of a settings record: the file and the remote password entry. It
// answers why it failed (a text without the remote password), or nothing.
using SettingsSave = std::function<std::optional<std::string>()>;

// What the speaker reaches outside itself; production leaves most defaults.
struct SpeakerEnvironment {
    // What the Auto and SAPI5 engines speak through; null: nothing to speak with.
    std::shared_ptr<SpeechOutputLibrary> library;
    CredentialStore* credentials = nullptr;      // the remote password entry; null: none
    SettingsFiles* files = nullptr;              // null: the real file system
    zavro_client::WebSocketConnector connector;  // empty: no WebSocket client
    zavro_client::ZavroTimings zavro_timings{};
    // The monotonic clock; empty: std::chrono::steady_clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Told on the speech thread when local speech stops answering (false) and
    // when it answers again (true); must return quickly.
    std::function<void(bool answering)> speech_answering_changed;
    // Told on the speech thread when a line handed over with speak_line to a
    // local engine is done: spoken to its end, skipped, or dropped; must
    // return quickly.
    std::function<void(std::uint64_t line)> line_done;
    SpeechQueueTimings speech_timings{};
    // Told on the speech thread, once per set_local_voice, the "[System] "
    // line when the chosen local voice fell back to the server's default;
    // must return quickly.
    SpeechOutputLibrary::LocalVoiceReport local_voice_report;
    // The saved settings, read beforehand where waiting harms nobody; none:
    // the speaker reads them itself when it is made.
    std::optional<SavedSpeechSettings> saved;
    // Runs each save, in the order given, where waiting on the disk and the
    // credential store holds nobody up; `asked` is true for a save the user
    // asked for (update_settings), whose failure is theirs to hear of, false
    // for one the speaker makes itself (a remote voice), whose failure is
    // ignored. Called on the thread that changed the record. Empty: the save
    // runs at once on that thread.
    std::function<void(SettingsSave save, bool asked)> run_settings_save;
};

class AccessibleSpeaker {
public:
    // Takes the saved settings (reading them unless the environment has
    // them) and prepares the output of their engine.
    explicit AccessibleSpeaker(SpeakerEnvironment environment = {});
    // Releases the output and closes the remote client, as close does.
    ~AccessibleSpeaker();
    AccessibleSpeaker(const AccessibleSpeaker&) = delete;
    AccessibleSpeaker& operator=(const AccessibleSpeaker&) = delete;

    // The current record. Any thread.
    SpeechSettings settings() const;
    // True while a remote client exists.
    bool zavro_session_active() const;
    // Replaces the three callbacks (empty: none), then reports an empty voice
    // list. The audio callback reaches remote clients started afterwards.
    void bind_zavro_callbacks(ZavroAudioCallback audio_callback = {},
                              ZavroStatusCallback status_callback = {},
                              ZavroVoicesCallback voices_callback = {});
    // Normalizes, stores and saves the record, then makes the speaker follow
    // it. A failed save leaves the record in effect for this run and answers
    // why it failed (a text without the remote password); none when saved,
    // and none when run_settings_save has the save run elsewhere.
    std::optional<std::string> update_settings(const SpeechSettings& settings);
    // Why the settings file could not be used when the speaker was made (the
    // defaults are then in effect); none when it was read or missing.
    const std::optional<std::string>& settings_load_problem() const { return _load_problem; }
    // Stores the trimmed remote voice when it differs; later requests use it.
    void set_zavro_voice(std::string_view voice);
    // Speaks the text through the selected engine, after the texts before it;
    // dropped when nothing can speak. For Auto, the output is probed afresh
    // right before the text is handed over.
    void speak(const std::string& text);
    // Speaks one line of reading as speak does, and tells when it is done.
    // Local engines: true, and line_done follows. Remote engine: true when the
    // request went to the client (its clip is the caller's to follow), false
    // when it was dropped (no session, no voice, or not connected).
    bool speak_line(std::uint64_t line, const std::string& text);
    // Local engines: cuts the line being spoken without letting go of the
    // output (it is told done); the next text follows.
    void skip_line();
    // The screen reader's stop key: cuts the line being spoken only when it
    // has been heard for a moment (SpeechQueue::silence_current); true then.
    bool silence_line();
    // Speech thread only (speech_answering_changed runs there): the library's
    // words for why the last local output could not be made, or empty.
    const std::string& output_failure() const { return _output_failure; }
    // Auto engine only: probes the output (at most every 0.5 s unless forced)
    // and swaps it when its signature changed; the probe runs on the speech
    // thread.
    void refresh_runtime_state(bool force = false);
    // Cuts local speech at once: the waiting texts are dropped and the output
    // is released and, for Auto and SAPI5, made anew.
    void stop_audio();
    // Waits until the speech thread has nothing left to do; false when the
    // time ran out first. For tests and benchmarks.
    bool wait_for_speech(std::chrono::milliseconds timeout);
    // Releases the output and closes the remote client.
    void close();
    // ZAVRO engine only: (re)starts the remote client.
    void start_zavro_session();
    // Closes the remote client and reports an empty voice list.
    void stop_zavro_session();

    // The voice of Orlune's own connection to the local speech server (the
    // Auto engine on Linux) from the next text on; handed to the speech
    // thread. SAPI5 and the Windows screen readers ignore it.
    void set_local_voice(const LocalVoice& voice);
    // Speaks the sample once on a connection of its own with this voice, the
    // chosen one untouched; chat waits meanwhile, the screen reader does not.
    // When no output can be made, `failed` hears the library's words for why,
    // on the speech thread.
    void test_local_voice(const LocalVoice& voice, std::string sample,
                          std::function<void(std::string why)> failed = {});

private:
    bool _speak(const std::string& text, std::optional<std::uint64_t> line);
    void _apply_backend();
    void _start_zavro_client();
    void _stop_zavro_client();
    void _handle_zavro_status(std::string level, std::string message);
    void _handle_zavro_voices(std::vector<std::string> voices);
    void _emit_zavro_voices(std::vector<std::string> voices);
    // On the speech thread.
    void _release_output(bool recreate);
    void _probe_output();
    std::optional<SpeechOutput*> _output_for_text();
    // The ranges the settings are normalised to, looked up anew each time.
    SettingBounds _bounds() const;
    // On the speech thread.
    void _speak_voice_sample(const LocalVoice& voice, const std::string& sample,
                             const std::function<void(std::string why)>& failed);

    // Under the settings lock.
    void _handle_zavro_voices_locked(std::vector<std::string> voices);
    std::optional<std::string> _replace_and_save_locked(SpeechSettings settings, bool asked);

    SpeakerEnvironment _environment;

    mutable std::mutex _settings_lock;
    SpeechSettings _settings;                    // guarded
    ZavroAudioCallback _zavro_audio_callback;    // guarded
    ZavroStatusCallback _zavro_status_callback;  // guarded
    ZavroVoicesCallback _zavro_voices_callback;  // guarded

    // UI thread only.
    std::optional<std::string> _load_problem;

    // Speech thread only.
    std::unique_ptr<SpeechOutput> _output;
    std::string _output_failure;  // speech thread

    // UI thread only.
    std::optional<std::chrono::steady_clock::time_point> _last_auto_refresh;
    std::unique_ptr<zavro_client::ZavroSpeechClient> _zavro_client;
    bool _closed = false;
    // Last: its thread, which works on the members above, ends first.
    std::unique_ptr<SpeechQueue> _speech_queue;
};

}  // namespace orlune::speech
