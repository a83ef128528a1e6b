#pragma once

// The main window: the stream link, Start, Stop and Options, the remote voice
// chooser and the activity log with its Clear Log button. It starts one chat
// worker per Start, drains the worker's events on a 100 ms timer and returns
// to idle when the worker has ended. Everything here runs on the UI thread;
// the only thing shared with the worker thread is the chat event queue.

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <string_view>

#include "orlune/chat_client/chat_worker.h"
#include "orlune/chat_client/live_chat_reader.h"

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

class MainFrame : public wxFrame {
public:
    // Builds, lays out and centres the window, idle, with the focus posted to
    // the link field and the timer running. Not shown yet. UI thread.
    explicit MainFrame(MainFrameSetup setup);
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

    // Clearing the log and keeping the activity row in order.
    bool _can_clear_log() const;
    void _clear_log();
    void _reset_output_ctrl();
    void _update_clear_log_visibility();
    void _ensure_activity_log_layout();
    int _activity_sizer_index(wxWindow* window) const;

    // Speech and the remote voice chooser. The speaker and the audio player
    // join the window here; until then no engine is the remote one and chat
    // lines are shown, not spoken.
    bool _remote_engine_selected() const;
    void _hand_to_speaker(const chat_client::WorkerEvent& event);
    void _stop_all_audio();
    void _clear_zavro_voices();
    void _update_zavro_voice_visibility();

    // Posts a focus move; it is skipped when the target is gone by then.
    void _post_focus(wxWindow* target);

    MainFrameSetup _setup;
    std::shared_ptr<chat_client::ChatEventQueue> _event_queue;
    // The whole log as UTF-8, every line ending in CR LF; the log control
    // always shows exactly this text.
    std::string _log_text;
    std::unique_ptr<chat_client::ChatWorker> _worker;
    bool _stop_requested = false;
    bool _zavro_session_requested = false;
    // The activity row: the log control, then the Clear Log button.
    wxBoxSizer* _activity_root = nullptr;
};

}  // namespace orlune::gui
