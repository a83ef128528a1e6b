#include "orlune/gui/main_frame.h"

#include <wx/eventfilter.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "orlune/chat_client/stream_links.h"
#include "orlune/common/errors.h"
#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/button_widths.h"
#include "orlune/gui/options_dialog/options_dialog.h"
#include "orlune/gui/text/wx_text.h"
#include "orlune/zavro_client/zavro_protocol.h"

namespace orlune::gui {

namespace {

using chat_client::WorkerEvent;
using chat_client::WorkerEventKind;
using internal::SECTION_GAP;
using internal::WIDE_CONTROL_WIDTH;

constexpr int LABEL_GAP = 6;
constexpr int PANEL_BORDER = 18;
constexpr int TIMER_PERIOD_MS = 100;
constexpr long OUTPUT_STYLE = wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL;

// Every control's name goes through here: the control name and the accessible
// name that screen readers hear.
void name_control(wxWindow* control, const wxString& name) {
    set_control_name(*control, name);
}

// The link field's hint: the canonical watch link with "..." for the video ID.
wxString link_hint() {
    constexpr std::string_view sample_id = "AAAAAAAAAAA";
    std::string url = chat_client::canonical_stream_url(sample_id);
    url.replace(url.size() - sample_id.size(), sample_id.size(), "...");
    return to_wx(url);
}

// CR LF and lone CR become LF, then every LF becomes CR LF.
std::string normalize_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

MainFrame::MainFrame(MainFrameSetup setup, SpeechSetup speech)
    : wxFrame(nullptr, wxID_ANY, "Orlune", wxDefaultPosition, wxSize(820, 560)),
      timer(this),
      _setup(std::move(setup)),
      _speech_setup(std::move(speech)),
      _event_queue(std::make_shared<chat_client::ChatEventQueue>()) {
    // The outer panel fills the frame; the root sizer is filled below.
    auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
    auto* outer_panel = new wxPanel(this);
    frame_sizer->Add(outer_panel, 1, wxEXPAND);
    SetSizer(frame_sizer);
    auto* root_sizer = new wxBoxSizer(wxVERTICAL);
    outer_panel->SetSizer(root_sizer);

    // Link field and the three run buttons.
    controls_panel = new wxPanel(outer_panel);
    auto* controls_sizer = new wxBoxSizer(wxVERTICAL);
    url_label = new wxStaticText(controls_panel, wxID_ANY, "YouTube livestream link");
    url_ctrl = new wxTextCtrl(controls_panel, wxID_ANY);
    url_ctrl->SetMinSize(wxSize(WIDE_CONTROL_WIDTH, wxDefaultCoord));
    url_ctrl->SetHint(link_hint());
    name_control(url_ctrl, "YouTube livestream link");
    relate_label(*url_label, *url_ctrl);
    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    start_button = new wxButton(controls_panel, wxID_ANY, "Start");
    stop_button = new wxButton(controls_panel, wxID_ANY, "Stop");
    options_button = new wxButton(controls_panel, wxID_ANY, "Options");
    stop_button->Disable();
    name_control(start_button, "Start");
    name_control(stop_button, "Stop");
    name_control(options_button, "Options");
    button_row->Add(start_button, 0, wxRIGHT, SECTION_GAP);
    button_row->Add(stop_button, 0, wxRIGHT, SECTION_GAP);
    button_row->Add(options_button, 0);
    controls_sizer->Add(url_label, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, LABEL_GAP);
    controls_sizer->Add(url_ctrl, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, SECTION_GAP);
    controls_sizer->Add(button_row, 0, wxALIGN_CENTER_HORIZONTAL);
    controls_panel->SetSizer(controls_sizer);

    // Remote voice chooser; its contents and visibility follow the speech
    // engine and the remote session.
    zavro_voice_panel = new wxPanel(outer_panel);
    auto* voice_sizer = new wxBoxSizer(wxVERTICAL);
    zavro_voice_label = new wxStaticText(zavro_voice_panel, wxID_ANY, "ZAVRO voice");
    zavro_voice_combo = new wxComboBox(zavro_voice_panel, wxID_ANY, wxEmptyString,
                                       wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    zavro_voice_combo->SetMinSize(wxSize(WIDE_CONTROL_WIDTH, wxDefaultCoord));
    zavro_voice_combo->Disable();
    name_control(zavro_voice_combo, "ZAVRO voice");
    relate_label(*zavro_voice_label, *zavro_voice_combo);
    voice_sizer->Add(zavro_voice_label, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, LABEL_GAP);
    voice_sizer->Add(zavro_voice_combo, 0, wxALIGN_CENTER_HORIZONTAL);
    zavro_voice_panel->SetSizer(voice_sizer);

    // Activity log and Clear Log side by side.
    activity_panel = new wxPanel(outer_panel);
    auto* activity_sizer = new wxBoxSizer(wxVERTICAL);
    _activity_root = new wxBoxSizer(wxHORIZONTAL);
    output_label = new wxStaticText(activity_panel, wxID_ANY, "Activity Log");
    output_ctrl = _create_output_ctrl();
    clear_log_button = new wxButton(activity_panel, wxID_ANY, "Clear Log");
    name_control(clear_log_button, "Clear log");
    _equalize_button_widths({start_button, stop_button, options_button, clear_log_button});
    activity_sizer->Add(output_label, 0, wxBOTTOM, LABEL_GAP);
    _activity_root->Add(output_ctrl, 1, wxEXPAND);
    _activity_root->Add(clear_log_button, 0, wxALIGN_TOP | wxLEFT, SECTION_GAP);
    activity_sizer->Add(_activity_root, 1, wxEXPAND);
    activity_panel->SetSizer(activity_sizer);

    root_sizer->Add(controls_panel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, PANEL_BORDER);
    root_sizer->Add(zavro_voice_panel, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM,
                    PANEL_BORDER);
    root_sizer->Add(activity_panel, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, PANEL_BORDER);

    start_button->Bind(wxEVT_BUTTON, &MainFrame::on_start, this);
    stop_button->Bind(wxEVT_BUTTON, &MainFrame::on_stop, this);
    options_button->Bind(wxEVT_BUTTON, &MainFrame::on_options, this);
    clear_log_button->Bind(wxEVT_BUTTON, &MainFrame::on_clear_log, this);
    zavro_voice_combo->Bind(wxEVT_COMBOBOX, &MainFrame::on_zavro_voice_changed, this);
    Bind(wxEVT_TIMER, &MainFrame::on_timer, this, timer.GetId());
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);

    // The speaker loads the settings and prepares the saved engine's output;
    // the audio player sounds on the saved device; the speaker's remote
    // reports come back through the _schedule_… operations.
    speech::SpeakerEnvironment speaker_environment = _speech_setup.speaker_environment;
    if (speaker_environment.credentials == nullptr) {
        speaker_environment.credentials = _speech_setup.credential_store.get();
    }
    _speaker = std::make_unique<speech::AccessibleSpeaker>(std::move(speaker_environment));
    _zavro_audio_player = std::make_unique<ZavroAudioPlayer>(
        this, _speaker->settings().output_device,
        _speech_setup.audio_player_components ? _speech_setup.audio_player_components()
                                              : default_audio_player_components());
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
    _update_zavro_voice_visibility();

    start_button->SetDefault();
    _set_running_state(false);
    _update_clear_log_visibility();
    // Posted after the move to Start, so this one wins.
    _post_focus(url_ctrl);
    timer.Start(TIMER_PERIOD_MS);
    outer_panel->Layout();
    Layout();
    SetMinSize(wxSize(760, 500));
    Centre(wxBOTH);
}

MainFrame::~MainFrame() {
    timer.Stop();
    // A window destroyed without a close event still lets go of the speaker
    // before anything it reports to is gone.
    _close_speech();
    _alive.reset();
}

void MainFrame::on_start(wxCommandEvent&) {
    if (_worker) {
        return;
    }
    std::string video_id;
    try {
        video_id = chat_client::extract_video_id(from_wx(url_ctrl->GetValue()));
    } catch (const common::InvalidInputError& error) {
        wxMessageDialog box(nullptr, to_wx(error.what()), "Invalid Stream Link",
                            wxOK | wxICON_ERROR | wxDIALOG_NO_PARENT);
        box.ShowModal();
        url_ctrl->SetFocus();
        return;
    }
    if (_remote_engine_selected()) {
        if (std::optional<std::string> error =
                zavro_client::validate_zavro_uri(_speaker->settings().zavro_uri)) {
            wxMessageDialog box(nullptr, to_wx(*error), "Speech Error",
                                wxOK | wxICON_ERROR | wxDIALOG_NO_PARENT);
            box.ShowModal();
            return;
        }
        _speaker->start_zavro_session();
        _zavro_session_requested = true;
    } else {
        _zavro_session_requested = false;
    }
    _stop_requested = false;
    _set_running_state(true);
    _update_zavro_voice_visibility();
    _worker = std::make_unique<chat_client::ChatWorker>(
        video_id, _event_queue, _setup.reader_factory, _setup.worker_timings);
    _worker->start();
}

void MainFrame::on_stop(wxCommandEvent&) {
    if (!_can_stop()) {
        return;
    }
    _stop_requested = true;
    _zavro_session_requested = false;
    _stop_all_audio();
    if (_worker) {
        // Controls stay as they are until the worker's "stopped" arrives.
        _worker->stop();
    } else {
        _finalize_stopped_state();
    }
}

void MainFrame::on_options(wxCommandEvent&) {
    if (!_can_open_options() || _options_pending) {
        return;
    }
    // The dialog runs its modal loop from a posted call, not inside the click:
    // a click that arrives from the accessibility bus would otherwise keep
    // that bus waiting until the dialog closed, and the screen reader could
    // read nothing of the dialog.
    _options_pending = true;
    CallAfter([this, alive = std::weak_ptr<int>(_alive)] {
        if (alive.lock()) {
            _options_pending = false;
            _run_options_dialog();
        }
    });
}

void MainFrame::_run_options_dialog() {
    if (!_can_open_options()) {
        return;
    }
    bool accepted = false;
    speech::SpeechSettings chosen;
    {
        // On the stack: the dialog goes when the action ends, whatever its outcome.
        SpeechOptionsDialog dialog(this, _speaker->settings(),
                                   _speech_setup.options_services ? *_speech_setup.options_services
                                                                  : make_speech_options_services());
        if (dialog.ShowModal() == wxID_OK) {
            accepted = true;
            chosen = dialog.get_settings();
        }
    }
    if (accepted) {
        // The speaker normalises and saves the settings (the file, and the
        // password in the credential store), then follows them.
        _speaker->update_settings(chosen);
        _zavro_audio_player->set_output_device(_speaker->settings().output_device);
        // A remote session starts again only with the next Start.
        _zavro_session_requested = false;
        _speaker->stop_zavro_session();
        if (!_remote_engine_selected()) {
            _zavro_audio_player->stop();
        }
        _update_zavro_voice_visibility();
    }
    // Back on the button that opened the dialog, however it was pressed.
    _post_focus(options_button);
}

void MainFrame::on_zavro_voice_changed(wxCommandEvent&) {
    // The speaker trims the name and saves it when it changed.
    _speaker->set_zavro_voice(from_wx(zavro_voice_combo->GetValue()));
}

void MainFrame::on_timer(wxTimerEvent&) {
    // The speaker limits itself to one probe every half second.
    _speaker->refresh_runtime_state();
    while (std::optional<WorkerEvent> event = _event_queue->try_take()) {
        switch (event->kind) {
            case WorkerEventKind::message:
                if (!_stop_requested) {
                    _append_log_text(event->text + "\n");
                    _hand_to_speaker(*event);
                }
                break;
            case WorkerEventKind::error:
                if (!_stop_requested) {
                    _append_log_text("Error: " + event->text + "\n");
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
                // Nothing in the log for a removed chat item.
                break;
        }
    }
}

void MainFrame::on_close(wxCloseEvent& event) {
    _stop_requested = true;
    if (_worker) {
        // Nobody waits for the worker: its thread is detached and shares the
        // queue, so it may finish after the window is gone.
        _worker->stop();
    }
    if (!_speech_closed) {
        _stop_all_audio();
    }
    _close_speech();
    timer.Stop();
    event.Skip();
}

void MainFrame::_append_log_text(std::string_view text) {
    const std::string normalized = normalize_line_breaks(text);
    _log_text += normalized;
    _write_log_tail(normalized);
    _update_clear_log_visibility();
}

void MainFrame::_append_system_message(std::string_view source, std::string_view message) {
    std::string line = "[";
    line.append(source).append("] ").append(message).append("\n");
    _append_log_text(line);
}

void MainFrame::_write_log_tail(std::string_view text) {
    // Only the new text is written: rewriting the whole log costs time in
    // proportion to its length and would freeze the window on a busy stream.
    wxEventBlocker quiet(output_ctrl, wxEVT_TEXT);
    if (!output_ctrl->HasFocus()) {
        output_ctrl->AppendText(to_wx(text));
        return;
    }
    // A user reading back through the log keeps the caret and selection.
    long from = 0;
    long to = 0;
    output_ctrl->GetSelection(&from, &to);
    const long caret = output_ctrl->GetInsertionPoint();
    output_ctrl->AppendText(to_wx(text));
    if (from == to) {
        output_ctrl->SetInsertionPoint(caret);
    } else {
        // The caret goes to the first position given, so the selection keeps
        // its direction.
        output_ctrl->SetSelection(caret, caret == from ? to : from);
    }
}

wxTextCtrl* MainFrame::_create_output_ctrl() {
    auto* ctrl = new wxTextCtrl(activity_panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, OUTPUT_STYLE);
    name_control(ctrl, "Activity Log");
    relate_label(*output_label, *ctrl);
    ctrl->SetMinSize(wxSize(WIDE_CONTROL_WIDTH, 280));
    return ctrl;
}

void MainFrame::_set_running_state(bool running) {
    url_ctrl->Enable(!running);
    start_button->Enable(!running);
    options_button->Enable(!running);
    stop_button->Enable(running);
    Layout();
    _post_focus(running ? stop_button : start_button);
}

bool MainFrame::_can_stop() const {
    return stop_button->IsThisEnabled() && !_stop_requested &&
           (_worker != nullptr || _zavro_session_requested);
}

void MainFrame::_finalize_stopped_state() {
    _stop_requested = false;
    _set_idle_state();
}

void MainFrame::_set_idle_state() {
    _set_running_state(false);
    // The remote session is left as it is: the worker may have ended on its
    // own during a remote run.
    _clear_zavro_voices();
    _update_zavro_voice_visibility();
}

bool MainFrame::_can_open_options() const {
    return _worker == nullptr && !_stop_requested;
}

void MainFrame::on_clear_log(wxCommandEvent&) {
    if (_can_clear_log()) {
        _clear_log();
    }
}

bool MainFrame::_can_clear_log() const {
    return clear_log_button->IsThisEnabled() && !_log_text.empty();
}

void MainFrame::_clear_log() {
    _log_text.clear();
    _reset_output_ctrl();
    _update_clear_log_visibility();
    _post_focus(output_ctrl);
}

void MainFrame::_reset_output_ctrl() {
    // A new control rather than emptying the old one: the old one may hold a
    // very long text, and the new one starts with a fresh caret and history.
    wxTextCtrl* old_ctrl = output_ctrl;
    wxTextCtrl* new_ctrl = _create_output_ctrl();
    _activity_root->Replace(old_ctrl, new_ctrl);
    output_ctrl = new_ctrl;
    old_ctrl->Destroy();
    output_ctrl->MoveBeforeInTabOrder(clear_log_button);
    _ensure_activity_log_layout();
    Layout();
}

void MainFrame::_update_clear_log_visibility() {
    const bool wanted = !_log_text.empty();
    if (clear_log_button->IsShown() && clear_log_button->IsThisEnabled() == wanted) {
        return;
    }
    if (!wanted && wxWindow::FindFocus() == clear_log_button) {
        _post_focus(stop_button->IsThisEnabled() ? stop_button : start_button);
    }
    clear_log_button->Show();
    clear_log_button->Enable(wanted);
    _ensure_activity_log_layout();
    Layout();
}

void MainFrame::_ensure_activity_log_layout() {
    if (_activity_sizer_index(output_ctrl) == 0 && _activity_sizer_index(clear_log_button) == 1) {
        activity_panel->Layout();
        return;
    }
    _activity_root->Detach(output_ctrl);
    _activity_root->Detach(clear_log_button);
    _activity_root->Insert(0, output_ctrl, 1, wxEXPAND);
    _activity_root->Insert(1, clear_log_button, 0, wxALIGN_TOP | wxLEFT, SECTION_GAP);
    activity_panel->Layout();
}

int MainFrame::_activity_sizer_index(wxWindow* window) const {
    const wxSizerItemList& items = _activity_root->GetChildren();
    int index = 0;
    for (const wxSizerItem* item : items) {
        if (item->GetWindow() != nullptr && item->GetWindow() == window) {
            return index;
        }
        ++index;
    }
    return wxNOT_FOUND;
}

void MainFrame::_post_focus(wxWindow* target) {
    CallAfter([target = wxWeakRef<wxWindow>(target)] {
        if (target) {
            target->SetFocus();
        }
    });
}

}  // namespace orlune::gui
