#pragma once

// The main window: the stream link, Start, Stop and Options, the remote voice
// chooser and the activity log with its Clear Log button. It starts one chat
// worker per Start, drains the worker's events on a 100 ms timer, hands each
// chat line to the speaker and returns to idle when the worker has ended. It
// owns the speaker and the audio player that plays the remote clips.
//
// Threads: everything runs on the UI thread except the three _schedule_zavro_…
// operations, which the speaker calls on whatever thread reports (the remote
// client's, or the UI thread); they only post to the UI thread. The chat
// event queue is shared with the worker thread.

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/chat_client/chat_worker.h"
#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/gui/audio_player/zavro_audio_player.h"
#include "orlune/gui/options_dialog/options_services.h"
#include "orlune/speech/credential_store.h"
#include "orlune/speech/speaker.h"

namespace orlune::gui {

namespace internal {
inline constexpr int SECTION_PADDING = 8;
inline constexpr int SECTION_GAP = 12;
inline constexpr int FRAME_CONTROL_WIDTH = 520;
// The main window widens its wide controls to at least 600 pixels.
inline constexpr int WIDE_CONTROL_WIDTH = FRAME_CONTROL_WIDTH > 600 ? FRAME_CONTROL_WIDTH : 600;
}  // namespace internal

// What the window takes from outside. run() passes the production adapters;
// tests pass fakes and short waits.
struct MainFrameSetup {
    // Empty means the live-chat reader is unavailable.
    chat_client::LiveChatReaderFactory reader_factory;
    chat_client::ChatWorkerTimings worker_timings;
};

// What the window's speaker, audio player and options dialog take from
// outside. The defaults reach no credential store and no WebSocket client,
// play through the production audio parts and give the dialog the production
// services.
struct SpeechSetup {
    // Speech output library, settings files, WebSocket connector, remote
    // timings and clock. Null credentials mean the credential_store below.
    speech::SpeakerEnvironment speaker_environment;
    // The remote password entry, kept alive as long as the window; may be null.
    std::shared_ptr<speech::CredentialStore> credential_store;
    // Makes the audio player's parts; empty: the production parts.
    std::function<AudioPlayerComponents()> audio_player_components;
    // What the options dialog lists and probes with; nothing: the production
    // services (make_speech_options_services) over the speaker's library.
    std::optional<SpeechOptionsServices> options_services;
};

class MainFrame : public wxFrame {
public:
    // Builds, lays out and centres the window, idle, with the focus posted to
    // the link field and the timer running. Not shown yet. UI thread.
    explicit MainFrame(MainFrameSetup setup, SpeechSetup speech = {});
    ~MainFrame() override;
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    // Controls, in the order of the layout. All are owned by the window.
    wxPanel* controls_panel = nullptr;
    wxStaticText* url_label = nullptr;
    wxTextCtrl* url_ctrl = nullptr;
    wxButton* start_button = nullptr;
    wxButton* stop_button = nullptr;
    wxButton* options_button = nullptr;
    wxPanel* zavro_voice_panel = nullptr;
    wxStaticText* zavro_voice_label = nullptr;
    wxComboBox* zavro_voice_combo = nullptr;
    wxPanel* activity_panel = nullptr;
    wxStaticText* output_label = nullptr;
    // The current log control; every clearing replaces it.
    wxTextCtrl* output_ctrl = nullptr;
    wxButton* clear_log_button = nullptr;
    // Repeats every 100 ms from construction until the window closes.
    wxTimer timer;

    // Event handlers, bound in the constructor. UI thread.
    void on_start(wxCommandEvent& event);
    void on_stop(wxCommandEvent& event);
    // When the window is idle, posts the opening of the options dialog;
    // after OK the new settings apply at once and any remote session ends.
    void on_options(wxCommandEvent& event);
    void on_clear_log(wxCommandEvent& event);
    void on_zavro_voice_changed(wxCommandEvent& event);
    void on_timer(wxTimerEvent& event);
    void on_close(wxCloseEvent& event);

private:
    friend struct MainFrameTestAccess;

    // The log. `text` may use any line breaks; they become CR LF.
    void _append_log_text(std::string_view text);
    void _append_system_message(std::string_view source, std::string_view message);
    // Writes text already added to _log_text into the log control, raising no
    // text-change event and keeping the user's caret when the log has focus.
    void _write_log_tail(std::string_view text);
    wxTextCtrl* _create_output_ctrl();

    // Run states.
    void _set_running_state(bool running);
    bool _can_stop() const;
    void _finalize_stopped_state();
    void _set_idle_state();
    // True when no chat worker exists and no stop is pending.
    bool _can_open_options() const;
    // The Options action proper: the modal dialog and, after OK, applying
    // its settings. Runs from the call that on_options posts.
    void _run_options_dialog();

    // Clearing the log and keeping the activity row in order.
    bool _can_clear_log() const;
    void _clear_log();
    void _reset_output_ctrl();
    void _update_clear_log_visibility();
    void _ensure_activity_log_layout();
    int _activity_sizer_index(wxWindow* window) const;

    // Speech and the remote voice chooser. The remote engine is the one in
    // the speaker's current settings.
    bool _remote_engine_selected() const;
    // Speaks a chat line that carries the speak flag: its speech text, or its
    // display text when that is empty.
    void _hand_to_speaker(const chat_client::WorkerEvent& event);
    void _stop_all_audio();
    void _clear_zavro_voices();
    void _update_zavro_voice_visibility();
    // Unbinds the speaker's callbacks, then closes the speaker and the audio
    // player; later calls do nothing.
    void _close_speech();

    // The speaker's reports: the _schedule_… halves run on the reporting
    // thread and only post the matching _handle_… half to the UI thread.
    void _schedule_zavro_audio(std::string extension, std::string audio);
    void _schedule_zavro_status(std::string level, std::string message);
    void _schedule_zavro_voices(std::vector<std::string> voices, std::string selected_voice);
    void _handle_zavro_audio(const std::string& extension, const std::string& audio);
    void _handle_zavro_status(const std::string& level, const std::string& message);
    void _handle_zavro_voices(const std::vector<std::string>& voices,
                              const std::string& selected_voice);

    // Posts a focus move; it is skipped when the target is gone by then.
    void _post_focus(wxWindow* target);

    MainFrameSetup _setup;
    SpeechSetup _speech_setup;
    std::shared_ptr<chat_client::ChatEventQueue> _event_queue;
    // The whole log as UTF-8, every line ending in CR LF; the log control
    // always shows exactly this text.
    std::string _log_text;
    std::unique_ptr<chat_client::ChatWorker> _worker;
    bool _stop_requested = false;
    bool _zavro_session_requested = false;
    std::unique_ptr<speech::AccessibleSpeaker> _speaker;
    std::unique_ptr<ZavroAudioPlayer> _zavro_audio_player;
    bool _speech_closed = false;
    // An opening of the options dialog is posted and has not run yet.
    bool _options_pending = false;
    // Posted reports hold it weakly and are dropped once the window is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    // The activity row: the log control, then the Clear Log button.
    wxBoxSizer* _activity_root = nullptr;
};

}  // namespace orlune::gui
