// SPDX-License-Identifier: MIT
#pragma once

// The main window: the stream link, Start, Stop, Options and Reading, the
// remote voice chooser and the activity log with its Clear Log button. It
// builds, lays out and binds the controls and shows what its session (the run
// owner below it) reports; a 100 ms timer drives the session. The reading
// keys and the Reading button work through the reading controls it is given.
//
// Threads: UI thread only.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/audio/zavro_audio_player.h"
#include "orlune/chat_client/chat_worker.h"
#include "orlune/chat_client/live_chat_reader.h"
#include "orlune/gui/options_dialog/options_services.h"
#include "orlune/gui/reading_dialog/reading_controls.h"
#include "orlune/session/session.h"
#include "orlune/speech/credential_store.h"

namespace orlune::gui {

// What the window takes from outside. run() passes the production adapters;
// tests pass fakes and short waits.
struct MainFrameSetup {
    // Empty means the live-chat reader is unavailable.
    chat_client::LiveChatReaderFactory reader_factory;
    chat_client::ChatWorkerTimings worker_timings;
    // What the reading keys and the Reading button work through; members
    // left empty reach the window's session.
    ReadingControls reading;
    // The desktop's global keys and the watch of the screen reader's stop
    // key; empty: none.
    reading::GlobalKeyListenerFactory global_keys{};
    reading::StopKeyWatcherFactory stop_key{};
    // A link to put in the field and start at once (from the command line);
    // empty: the field offers the link kept in `last_link_store`.
    std::string start_link{};
    // Where the last started link is kept; null: nothing is kept.
    std::shared_ptr<session::LastLinkStore> last_link_store{};
};

// What the window's session and options dialog take for speech and audio.
// The defaults reach no credential store, no WebSocket client and no sound
// output, and give the dialog the production services over the speech
// library and sound output given here.
struct SpeechSetup {
    // Speech output library, settings files, WebSocket connector, remote
    // timings and clock. Null credentials mean the credential_store below.
    speech::SpeakerEnvironment speaker_environment;
    // The remote password entry, kept alive as long as the window; may be null.
    std::shared_ptr<speech::CredentialStore> credential_store;
    // The audio player's in-memory output and the system sound player; either
    // may be null.
    std::shared_ptr<audio::SoundOutput> sound_output;
    std::shared_ptr<audio::SystemSoundPlayer> system_sound;
    // Makes all of the audio player's parts instead (its missing timer and UI
    // hop become the window's); empty: the outputs above with the toolkit's
    // media control.
    std::function<audio::AudioPlayerComponents()> audio_player_components;
    // What the options dialog lists and probes with; nothing: the production
    // services (make_speech_options_services) over the speaker's library.
    std::optional<SpeechOptionsServices> options_services;
};

// The window's session, made from the set-up: its outside components, and the
// toolkit's playback parts with the media control under `media_parent`
// (unless the set-up makes all of the player's parts itself). UI thread.
session::SessionSetup session_setup_for(MainFrameSetup setup, const SpeechSetup& speech,
                                        wxWindow* media_parent);

// The options dialog's services: those of the set-up, or the production ones
// over its speech library and sound output. UI thread.
SpeechOptionsServices options_services_for(const SpeechSetup& speech);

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
    // Opens the Reading options dialog, running or not; its description names
    // the reading keys (the window keys of reading::READING_COMMANDS), which
    // work from every control.
    wxButton* reading_button = nullptr;
    wxPanel* zavro_voice_panel = nullptr;
    wxStaticText* zavro_voice_label = nullptr;
    // A read-only list (read_only_choice.h): one focus stop for a screen reader.
    wxChoice* zavro_voice_combo = nullptr;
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
    // Posts the opening of the Reading options dialog (unless one is posted
    // already); after OK its settings go to the reading controls' apply.
    void on_reading(wxCommandEvent& event);
    void on_clear_log(wxCommandEvent& event);
    void on_zavro_voice_changed(wxCommandEvent& event);
    void on_timer(wxTimerEvent& event);
    void on_close(wxCloseEvent& event);
    void on_activate(wxActivateEvent& event);
    // Help > About: posts the box that names Orlune's version.
    void on_about(wxCommandEvent& event);

    // Says that the reading settings could not be saved: the "Reading Options
    // Error" box with `message`; the focus returns where it was. UI thread.
    void show_reading_save_failure(const std::string& message);

private:
    friend struct MainFrameTestAccess;

    // What the session reports.
    session::SessionObserver _session_observer();
    void _show_log_text(std::string_view added);
    void _show_voices(const std::vector<std::string>& voices, std::optional<std::size_t> selected);
    void _show_voice_chooser(bool shown);

    // Writes text just added to the log into the log control, raising no
    // text-change event and keeping the user's caret when the log has focus.
    // The control holds back the log's final line break (see _log_break_held).
    void _write_log_tail(std::string_view text);
    wxTextCtrl* _create_output_ctrl();
    // Tells the session the log line at the caret, once per line visited.
    void _tell_log_line_read();

    // The Help menu, with About.
    void _build_help_menu();
    // The link from the command line, started once the window is up; else
    // the link kept from the last start, offered in the field.
    void _offer_first_link(std::string start_link);

    // Run states.
    void _set_running_state(bool running);
    // The Options action proper: the modal dialog and, after OK, applying
    // its settings. Runs from the call that on_options posts.
    void _run_options_dialog();
    // The Reading button and keys: made, bound and described after Options.
    void _build_reading_button(wxWindow* parent, wxBoxSizer* button_row);
    void _bind_reading_keys();
    void _join_reading_to_session();
    void _start_or_stop();
    void _give_reading_command(reading::ReadingCommand command);
    // The Reading action proper, run from the call that on_reading posts.
    void _run_reading_dialog();

    // Clearing the log and keeping the activity row in order.
    bool _can_clear_log() const;
    void _clear_log();
    void _reset_output_ctrl();
    void _update_clear_log_visibility();
    void _ensure_activity_log_layout();
    int _activity_sizer_index(wxWindow* window) const;

    // Posts a focus move; it is skipped when the target is gone by then.
    // Moving the focus brings the window forward (GTK presents it).
    void _post_focus(wxWindow* target);
    // An error box for a save that failed on the background thread; the
    // focus returns where it was.
    void _show_late_error(const char* title, const std::string& message);
    // A focus move the user did not ask for in this window: while the window
    // is in the background it waits until the window is active again, so the
    // window never takes the keyboard from the program the user works in.
    void _focus_when_active(wxWindow* target);

    SpeechSetup _speech_setup;
    std::unique_ptr<session::Session> _session;
    // An opening of the options dialog is posted and has not run yet.
    bool _options_pending = false;
    ReadingControls _reading;
    // An opening of the Reading options dialog is posted and has not run yet.
    bool _reading_pending = false;
    // Posted calls hold it weakly and are dropped once the window is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    // The activity row: the log control, then the Clear Log button.
    wxBoxSizer* _activity_root = nullptr;
    // The log control shows the log's text without its final line break, which
    // it writes only when the next text arrives: with the break, the control
    // would end in an empty line, and Control+End would land there, heard as
    // "blank", instead of on the last line.
    bool _log_break_held = false;
    // The log's line last told to the session while the log has the focus.
    std::optional<long> _log_line_told;
    // Where the focus goes when the window is next active (see
    // _focus_when_active); a later _post_focus replaces it.
    wxWeakRef<wxWindow> _focus_on_return;
};

}  // namespace orlune::gui
