// SPDX-License-Identifier: MIT
#pragma once

// Session: one program run's owner below the window. It keeps the activity
// log, starts one chat worker per Start and drains its events, keeps the chat
// lines waiting to be read (reading_queue.h) and hands them to the speaker one
// at a time, carries out the reading commands, keeps the reading settings,
// runs the remote session, plays the remote clips in order, and tells the
// window what changed. The window only builds, lays out, binds and shows.
//
// Threads: every public operation runs on the UI thread, and so does every
// observer call. The remote client's thread and the speaker's speech thread
// reach the session only through the _schedule_… operations and the speaker's
// line_done, which post their _handle_… halves (or the "[System]" line) to the
// UI thread with the injected hook; posted work is dropped once the session
// is gone. The chat event queue is shared with the worker's thread. The
// reading settings are loaded and saved on the session's background thread,
// whose results are posted the same way.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/audio/zavro_audio_player.h"
#include "orlune/chat_client/chat_worker.h"
#include "orlune/reading/global_key_listener.h"
#include "orlune/reading/reading_command.h"
#include "orlune/reading/reading_settings.h"
#include "orlune/reading/stop_key_watcher.h"
#include "orlune/session/activity_log.h"
#include "orlune/session/adapters.h"
#include "orlune/session/background_worker.h"
#include "orlune/session/last_link.h"
#include "orlune/session/voice_lister.h"
#include "orlune/session/line_selection.h"
#include "orlune/session/reading_queue.h"
#include "orlune/session/reading_settings_store.h"
#include "orlune/session/voice_lister.h"
#include "orlune/speech/speaker.h"

namespace orlune::session {

struct SessionSetup {
    // Empty means the live-chat reader is unavailable.
    chat_client::LiveChatReaderFactory reader_factory;
    chat_client::ChatWorkerTimings worker_timings;
    // Settings files, WebSocket connector, remote timings and clock. Null
    // credentials mean `credential_store` below.
    speech::SpeakerEnvironment speaker_environment;
    // The remote password entry, kept alive as long as the session; may be null.
    std::shared_ptr<speech::CredentialStore> credential_store;
    // What the remote clips play through.
    audio::AudioPlayerComponents audio_player;
    // Runs work later on the UI thread; required.
    audio::PostToUi post_to_ui;
    // The timer that gives the window its turn between two parts of a long
    // drain: a toolkit may run work posted from posted work in the same pass,
    // before the input that waits. Empty, or giving none: post_to_ui.
    audio::TimerFactory make_turn_timer{};
    // The desktop's global keys and the watch of the screen reader's stop key;
    // empty: none.
    reading::GlobalKeyListenerFactory global_keys{};
    reading::StopKeyWatcherFactory stop_key{};
    // Which lines are read and what is spoken for each; empty members: every
    // line, as the worker gave it.
    LineSelection line_selection{};
    // Where the reading settings are kept, used on the session's background
    // thread only; null: the defaults, kept for this run only.
    std::shared_ptr<ReadingSettingsStore> reading_store{};
    // Where the last started link is kept, used on the session's background
    // thread only; null: nothing is kept.
    std::shared_ptr<LastLinkStore> link_store{};
    // Reading's monotonic clock (arrival times, catching up, the remote
    // time-out); empty: std::chrono::steady_clock.
    std::function<ReadingClock::time_point()> clock{};
    // How long a line sent to the remote engine may go without its clip
    // before reading goes on without it.
    std::chrono::milliseconds remote_line_timeout{15000};
};

// What the window hears from the session, always on the UI thread. Every
// member may be empty.
struct SessionObserver {
    // Text was added to the log (already in its CR LF form).
    std::function<void(std::string_view added)> log_appended;
    // A run began (true) or the session is idle again (false).
    std::function<void(bool running)> running_changed;
    // The remote voices on offer and the one to select; empty when none.
    std::function<void(const std::vector<std::string>& voices, std::optional<std::size_t> selected)>
        voices_changed;
    // Whether the remote voice chooser belongs on screen.
    std::function<void(bool shown)> voice_chooser_changed;
    // The reading settings could not be saved; the message says so and why
    // (they stay in effect for this run). The log has the same line.
    std::function<void(std::string message)> reading_save_failed;
    // The speech settings chosen in Options could not be saved; the message
    // says so and why, never with the remote password (they stay in effect
    // for this run).
    std::function<void(std::string message)> speech_save_failed;
    // Local speech stopped answering (once until it answers again), or a
    // voice test could not be spoken: the message says why in the log's own
    // words, for a "Speech Error" box.
    std::function<void(std::string message)> speech_failed;
    // A global key asked for Start, or Stop while a run is on.
    std::function<void()> start_stop_requested;
};

// Why Start did not begin a run.
enum class StartRefusal {
    already_running,
    invalid_link,  // the message says what is wrong with the link
    speech_error,  // the remote engine cannot start; the message says why
};

struct StartResult {
    std::optional<StartRefusal> refusal;  // nothing: the run began
    std::string message;
};

// How long one tick may spend on chat events before the window gets a turn.
inline constexpr std::chrono::milliseconds TICK_BUDGET{40};

// The log lines that tell when local speech stops and starts answering.
inline constexpr std::string_view SPEECH_NOT_ANSWERING =
    "Speech is not answering. Chat is still shown here; speech resumes by itself.";
inline constexpr std::string_view SPEECH_ANSWERING_AGAIN = "Speech is answering again.";
// Said when a run stops, and when a run starts while reading is paused.
inline constexpr std::string_view STOPPED_TEXT = "Stopped";
inline constexpr std::string_view READING_PAUSED_TEXT = "Reading is paused";

// SPEECH_NOT_ANSWERING with the library's words for why in the middle, when
// known: "Speech is not answering: The speech server (Speech Dispatcher) is
// not running. Chat is still shown here; speech resumes by itself."
inline std::string speech_not_answering_line(const std::string& why) {
    if (why.empty()) {
        return std::string(SPEECH_NOT_ANSWERING);
    }
    return "Speech is not answering: " + why +
           " Chat is still shown here; speech resumes by itself.";
}

class Session {
public:
    // Loads the settings through the speaker, prepares the saved engine's
    // output and the audio player on the saved device. A settings file that
    // cannot be used gives one "[System]" line in the log. The observer is
    // never called before the constructor has returned: what it logs is
    // reported from a call posted to the UI thread.
    Session(SessionSetup setup, SessionObserver observer);
    // Closes as close() does.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Begins reading the stream the link names, and keeps the stream's link
    // for the next time Orlune starts.
    StartResult start(std::string_view link);
    // The link kept by an earlier start, read on the background thread;
    // `recalled` runs on the UI thread only when there is one and the session
    // is still open.
    void recall_last_link(std::function<void(std::string link)> recalled);
    // True while stop() would do something.
    bool can_stop() const;
    // Stops all audio and the remote session, then asks the worker to stop;
    // the session is idle once the worker's last event has arrived.
    void stop();
    // Asks the speaker for its Auto probe, then handles the waiting chat
    // events for at most TICK_BUDGET; when some are left, another tick is
    // posted to the UI thread, so that input is handled in between. Called by
    // the window's timer.
    void tick();
    // Stops everything for good: the worker is asked to stop and let go of,
    // speech and audio are closed. Later calls do nothing.
    void close();

    // True when no worker exists and no stop is pending.
    bool can_open_options() const;
    // The settings in use.
    speech::SpeechSettings settings() const;
    // Follows new settings at once and saves them on the background thread;
    // any remote session ends (it starts again with the next Start). When the
    // save fails the settings stay in effect for this run and
    // speech_save_failed is told.
    void apply_settings(const speech::SpeechSettings& settings);
    // The user chose a remote voice for later requests.
    void choose_remote_voice(std::string_view voice);

    // A reading command from a key: pause or resume, skip the line being
    // spoken, repeat the last one, read the newest now, say how many wait.
    // Each is answered briefly in speech, ahead of the waiting lines.
    // start_stop is the window's and does nothing here.
    void command(reading::ReadingCommand command);
    // Tells the user something while they are in another program, where a
    // box would take the keyboard from them: a "[System]" line, also said
    // ahead of the waiting lines.
    void tell(std::string_view message);
    // The screen reader read this line of the log (the log took the focus, or
    // its caret moved onto the line): a chat line waiting or being spoken
    // with that text is not spoken again.
    void log_line_read(std::string_view line);
    // The user silenced the screen reader (its stop key): the chat text
    // being spoken is cut too, without a word, and reading goes on.
    void silence_speech();
    // The local speech server's modules and voices, answered on a thread of
    // their own (asking every module takes the server a while, and chat
    // speech must not wait for it); after close, or with no local speech, a
    // failure at once on the calling thread. And a short sample spoken with
    // a chosen voice, after the text being spoken.
    void list_local_voices(speech::LocalVoiceCatalogueCallback callback);
    void test_local_voice(const speech::LocalVoice& voice, std::string sample);
    // The reading settings in effect (the defaults until they are loaded).
    const reading::ReadingSettings& reading_settings() const { return _reading; }
    // Follows new reading settings at once and saves them on the background
    // thread; a failed save reaches reading_save_failed and the log.
    void apply_reading_settings(reading::ReadingSettings settings);

    const ActivityLog& log() const { return _log; }
    void clear_log();

private:
    friend struct SessionTestAccess;

    void _append_log_text(std::string_view text);
    void _append_system_message(std::string_view source, std::string_view message);
    // Tells the observer of text added to the log, or keeps it while the
    // report is held (from construction until the posted release).
    void _report_log(const std::string& added);
    void _release_log_report();
    void _handle_worker_event(const chat_client::WorkerEvent& event);
    // A change of the run the user hears: a "[System]" line, and `spoken`
    // said ahead of the waiting lines.
    void _tell_state(std::string_view logged, std::string spoken);
    void _drain_events();
    void _continue_drain();

    void _set_running(bool running);
    // Saves the link of a run that began, on the background thread.
    void _keep_link(std::string link);
    void _finalize_stopped_state();
    void _set_idle_state();

    // Speech and the remote voice chooser (session_speech.cpp). The remote
    // engine is the one in the speaker's current settings.
    bool _remote_engine_selected() const;
    void _stop_all_audio();
    void _clear_zavro_voices();
    void _update_zavro_voice_visibility();
    void _close_speech();

    // Reading (session_reading.cpp).
    ReadingClock::time_point _now() const;
    void _start_reading_settings_load();
    void _handle_reading_settings_loaded(LoadedReadingSettings loaded);
    void _settings_known();
    // Tells the line selection the filter in _reading.
    void _choose_filter();
    void _follow_reading_settings();
    void _start_key_watches();
    void _handle_reading_save_failed(const std::string& why);
    void _run_settings_save(speech::SettingsSave save, bool asked);
    void _read_or_hold(const chat_client::WorkerEvent& event);
    void _queue_for_reading(const chat_client::WorkerEvent& event,
                            ReadingClock::time_point arrived);
    void _remove_from_reading(const chat_client::WorkerEvent& event);
    void _pump_reading();
    bool _hand_turn(const ReadingTurn& turn);
    void _cut_turn();
    void _handle_line_done(std::uint64_t token);
    void _check_remote_line();
    void _clear_reading();
    std::string _spoken_text(const ReadingLine& line);
    void _schedule_speech_answering(bool answering);
    void _tell_speech_answering(bool answering, const std::string& why);
    void _schedule_zavro_audio(std::string extension, std::string audio);
    void _schedule_zavro_status(std::string level, std::string message);
    void _schedule_zavro_voices(std::vector<std::string> voices, std::string selected_voice);
    void _handle_zavro_audio(std::string extension, std::string audio);
    void _handle_zavro_status(const std::string& level, const std::string& message);
    void _handle_zavro_voices(const std::vector<std::string>& voices,
                              const std::string& selected_voice);

    SessionSetup _setup;
    SessionObserver _observer;          // empty while the constructor runs
    bool _speech_failure_told = false;  // the box shown, speech not answering since
    std::shared_ptr<chat_client::ChatEventQueue> _event_queue;
    ActivityLog _log;
    bool _log_report_held = true;
    std::string _held_log_report;
    std::unique_ptr<chat_client::ChatWorker> _worker;
    bool _stop_requested = false;
    bool _zavro_session_requested = false;
    // The run began while reading was paused: said after its first line.
    bool _pause_to_tell = false;
    std::unique_ptr<speech::AccessibleSpeaker> _speaker;
    std::unique_ptr<audio::ZavroAudioPlayer> _zavro_audio_player;
    bool _closed = false;
    bool _drain_posted = false;
    std::unique_ptr<audio::OneShotTimer> _turn_timer;

    // Reading: the waiting lines, the settings and the line out with the
    // remote engine (whose end is the clip's end, seen on each tick).
    struct RemoteLine {
        std::uint64_t token = 0;
        ReadingClock::time_point handed{};
        bool clip = false;  // its clip came and was given to the player
        bool cut = false;   // cut before its clip came: the clip is dropped
    };
    ReadingQueue _reading_queue;
    reading::ReadingSettings _reading{};
    bool _reading_known = false;  // loaded, or applied before the load came
    // Lines that came before the settings were known, with their arrival.
    std::vector<std::pair<chat_client::WorkerEvent, ReadingClock::time_point>> _held;
    std::optional<RemoteLine> _remote_line;
    // Made at the first question for the local voices.
    std::unique_ptr<VoiceLister> _voice_lister;
    // Last: it runs the saves still waiting when the session goes (the
    // speech settings', and the reading settings' when there is a store).
    std::unique_ptr<BackgroundWorker> _disk;
    // Made once the reading settings are known, released by close().
    std::unique_ptr<reading::GlobalKeyListener> _global_keys;
    std::unique_ptr<reading::StopKeyWatcher> _stop_key;
    // Posted reports hold it weakly and are dropped once the session is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace orlune::session
