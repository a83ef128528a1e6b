// SPDX-License-Identifier: MIT
#include "orlune/gui/main_frame.h"

#include <wx/eventfilter.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "orlune/chat_client/stream_links.h"
#include "orlune/common/errors.h"
#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/accessibility/message_box.h"
#include "orlune/gui/accessibility/read_only_choice.h"
#include "orlune/gui/button_widths.h"
#include "orlune/gui/command_line.h"
#include "orlune/gui/layout.h"
#include "orlune/gui/options_dialog/options_dialog.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {

namespace {

constexpr int LABEL_GAP = 6;
constexpr int PANEL_BORDER = 18;
constexpr int TIMER_PERIOD_MS = 100;
constexpr long OUTPUT_STYLE = wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxHSCROLL;

// Every control's name goes through here: the control name and the accessible
// name that screen readers hear.
// Names the control; where the toolkit has accessibility objects (Windows)
// the wrapper answers its name and role too, which the system's own answers
// for these native controls get wrong (a button's role "client", the log's
// whole text as its name). `caption` is what it is called aloud: its label.
void name_control(wxWindow* control, const wxString& name, const wxString& caption = {}) {
    set_control_name(*control, name);
#if wxUSE_ACCESSIBILITY
    _set_accessible_label(*control, caption.empty() ? name : caption);
#else
    (void)caption;
#endif
}

}  // namespace

MainFrame::MainFrame(MainFrameSetup setup, SpeechSetup speech)
    : wxFrame(nullptr, wxID_ANY, "Orlune", wxDefaultPosition, wxSize(820, 560)),
      timer(this),
      _speech_setup(std::move(speech)) {
#ifdef __WXMSW__
    // The icon of the executable's resources, in the title bar and the
    // task switcher too (Windows gives a window the generic one otherwise).
    SetIcons(wxIconBundle("AAA_ORLUNE", nullptr));
#endif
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
    set_example_hint(*url_ctrl, to_wx(chat_client::stream_link_hint()),
                     to_wx(chat_client::stream_link_short_hint()));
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
    _build_reading_button(controls_panel, button_row);
    controls_sizer->Add(url_label, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, LABEL_GAP);
    controls_sizer->Add(url_ctrl, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, SECTION_GAP);
    controls_sizer->Add(button_row, 0, wxALIGN_CENTER_HORIZONTAL);
    controls_panel->SetSizer(controls_sizer);

    // Remote voice chooser; its contents and visibility follow the speech
    // engine and the remote session.
    zavro_voice_panel = new wxPanel(outer_panel);
    auto* voice_sizer = new wxBoxSizer(wxVERTICAL);
    zavro_voice_label = new wxStaticText(zavro_voice_panel, wxID_ANY, "ZAVRO voice");
    zavro_voice_combo = make_read_only_choice(zavro_voice_panel);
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
    name_control(clear_log_button, "Clear log", "Clear Log");
    _equalize_button_widths({start_button, stop_button, options_button, clear_log_button});
    // As wide as its neighbours, unless its own label needs more.
    reading_button->SetMinSize(wxSize(
        std::max(reading_button->GetBestSize().GetWidth(), options_button->GetMinSize().GetWidth()),
        wxDefaultCoord));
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
    zavro_voice_combo->Bind(read_only_choice_selected_event(), &MainFrame::on_zavro_voice_changed,
                            this);
    Bind(wxEVT_TIMER, &MainFrame::on_timer, this, timer.GetId());
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
    Bind(wxEVT_ACTIVATE, &MainFrame::on_activate, this);
    _reading = std::move(setup.reading);
    _bind_reading_keys();
    _build_help_menu();
    std::string start_link = std::move(setup.start_link);

    // The session loads the settings and prepares the saved engine's output
    // and the audio player; from now on it reports what the window shows.
    _session = std::make_unique<session::Session>(
        session_setup_for(std::move(setup), _speech_setup, this), _session_observer());
    _join_reading_to_session();
    _show_voice_chooser(false);

    start_button->SetDefault();
    _set_running_state(false);
    _update_clear_log_visibility();
    // Posted after the move to Start, so this one wins.
    _post_focus(url_ctrl);
    _offer_first_link(std::move(start_link));
    timer.Start(TIMER_PERIOD_MS);
    outer_panel->Layout();
    Layout();
    SetMinSize(wxSize(760, 500));
    Centre(wxBOTH);
}

MainFrame::~MainFrame() {
    timer.Stop();
    // A window destroyed without a close event still ends the session while
    // the controls it reports to exist.
    _session.reset();
    _alive.reset();
}

session::SessionObserver MainFrame::_session_observer() {
    session::SessionObserver observer;
    observer.log_appended = [this](std::string_view added) { _show_log_text(added); };
    observer.running_changed = [this](bool running) { _set_running_state(running); };
    observer.voices_changed = [this](const std::vector<std::string>& voices,
                                     std::optional<std::size_t> selected) {
        _show_voices(voices, selected);
    };
    observer.voice_chooser_changed = [this](bool shown) { _show_voice_chooser(shown); };
    observer.reading_save_failed = [this](std::string message) {
        show_reading_save_failure(message);
    };
    observer.speech_save_failed = [this](std::string message) {
        _show_late_error("Speech Error", message);
    };
    observer.speech_failed = [this](std::string message) {
        _show_late_error("Speech Error", message);
    };
    observer.start_stop_requested = [this] { _start_or_stop(); };
    return observer;
}

void MainFrame::on_start(wxCommandEvent&) {
    const session::StartResult result = _session->start(from_wx(url_ctrl->GetValue()));
    if (result.refusal == session::StartRefusal::invalid_link) {
        show_message_box(nullptr, to_wx(result.message), "Invalid Stream Link",
                         wxOK | wxICON_ERROR | wxDIALOG_NO_PARENT);
        url_ctrl->SetFocus();
    } else if (result.refusal == session::StartRefusal::speech_error) {
        show_message_box(nullptr, to_wx(result.message), "Speech Error",
                         wxOK | wxICON_ERROR | wxDIALOG_NO_PARENT);
    }
}

void MainFrame::_build_help_menu() {
    // A menu, not a button: it stays out of the window's Tab order and is
    // where screen-reader users look for a program's version (F10, or
    // Alt+H).
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About Orlune");
    auto* bar = new wxMenuBar;
    bar->Append(help, "&Help");
    SetMenuBar(bar);
    Bind(wxEVT_MENU, &MainFrame::on_about, this, wxID_ABOUT);
}

void MainFrame::on_about(wxCommandEvent&) {
    // Posted, as the dialogs are: a menu chosen over the accessibility bus
    // must not keep that bus waiting while the box is open.
    CallAfter([this, alive = std::weak_ptr<int>(_alive)] {
        if (!alive.lock()) {
            return;
        }
        show_message_box(this,
                         to_wx("Orlune " + std::string(orlune_version()) +
                               "\nReads the live chat of a YouTube stream aloud."),
                         "About Orlune", wxOK | wxICON_INFORMATION);
    });
}

void MainFrame::_offer_first_link(std::string start_link) {
    if (!start_link.empty()) {
        url_ctrl->ChangeValue(to_wx(start_link));
        CallAfter([this, alive = std::weak_ptr<int>(_alive)] {
            if (alive.lock() && start_button->IsThisEnabled()) {
                wxCommandEvent start(wxEVT_BUTTON, start_button->GetId());
                on_start(start);
            }
        });
        return;
    }
    _session->recall_last_link([this](std::string link) {
        // Only into an empty field of an idle window: what the user typed
        // meanwhile stays. Selected, so that typing replaces it.
        if (url_ctrl->IsEmpty() && url_ctrl->IsThisEnabled()) {
            url_ctrl->ChangeValue(to_wx(link));
            url_ctrl->SelectAll();
        }
    });
}

void MainFrame::on_stop(wxCommandEvent&) {
    if (stop_button->IsThisEnabled()) {
        _session->stop();
    }
}

void MainFrame::on_options(wxCommandEvent&) {
    if (!_session->can_open_options() || _options_pending) {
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
    if (!_session->can_open_options()) {
        return;
    }
    bool accepted = false;
    speech::SpeechSettings chosen;
    {
        // On the stack: the dialog goes when the action ends, whatever its outcome.
        SpeechOptionsDialog dialog(this, _session->settings(), options_services_for(_speech_setup));
        if (dialog.ShowModal() == wxID_OK) {
            accepted = true;
            chosen = dialog.get_settings();
        }
    }
    if (accepted) {
        _session->apply_settings(chosen);
    }
    // Back on the button that opened the dialog, however it was pressed.
    _post_focus(options_button);
}

void MainFrame::on_zavro_voice_changed(wxCommandEvent&) {
    _session->choose_remote_voice(from_wx(zavro_voice_combo->GetStringSelection()));
}

void MainFrame::on_timer(wxTimerEvent&) {
    _session->tick();
}

void MainFrame::on_close(wxCloseEvent& event) {
    _session->close();
    timer.Stop();
    event.Skip();
}

void MainFrame::_show_log_text(std::string_view added) {
    _write_log_tail(added);
    _update_clear_log_visibility();
}

void MainFrame::_write_log_tail(std::string_view text) {
    // Only the new text is written: rewriting the whole log costs time in
    // proportion to its length and would freeze the window on a busy stream.
    constexpr std::string_view line_break = "\r\n";
    std::string shown = _log_break_held ? std::string(line_break) : std::string();
    shown += text;
    _log_break_held = shown.ends_with(line_break);
    if (_log_break_held) {
        shown.resize(shown.size() - line_break.size());
    }
    if (shown.empty()) {
        return;
    }
    const wxString added = to_wx(shown);
    wxEventBlocker quiet(output_ctrl, wxEVT_TEXT);
    if (!output_ctrl->HasFocus()) {
        output_ctrl->AppendText(added);
        return;
    }
    // A user reading back through the log keeps the caret and selection.
    long from = 0;
    long to = 0;
    output_ctrl->GetSelection(&from, &to);
    const long caret = output_ctrl->GetInsertionPoint();
    output_ctrl->AppendText(added);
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
    // The screen reader reads the caret's line as the log takes the focus and
    // as the caret moves: that chat line, heard, is not read again.
    ctrl->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        _log_line_told.reset();
        CallAfter([this, alive = std::weak_ptr<int>(_alive)] {
            if (alive.lock()) {
                _tell_log_line_read();
            }
        });
        event.Skip();
    });
    ctrl->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
        _tell_log_line_read();
        event.Skip();
    });
    return ctrl;
}

void MainFrame::_tell_log_line_read() {
    if (!output_ctrl->HasFocus()) {
        return;
    }
    long column = 0;
    long row = 0;
    if (!output_ctrl->PositionToXY(output_ctrl->GetInsertionPoint(), &column, &row)) {
        return;
    }
    if (_log_line_told == row) {
        return;
    }
    _log_line_told = row;
    _session->log_line_read(from_wx(output_ctrl->GetLineText(row)));
}

void MainFrame::_set_running_state(bool running) {
    url_ctrl->Enable(!running);
    start_button->Enable(!running);
    options_button->Enable(!running);
    stop_button->Enable(running);
    Layout();
    // A run also starts and ends by a global key or by itself (the stream
    // ended) while the user is in another program.
    _focus_when_active(running ? stop_button : start_button);
}

void MainFrame::on_clear_log(wxCommandEvent&) {
    if (_can_clear_log()) {
        _clear_log();
    }
}

bool MainFrame::_can_clear_log() const {
    return clear_log_button->IsThisEnabled() && !_session->log().empty();
}

void MainFrame::_clear_log() {
    _session->clear_log();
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
    _log_break_held = false;
    old_ctrl->Destroy();
    output_ctrl->MoveBeforeInTabOrder(clear_log_button);
    _ensure_activity_log_layout();
    Layout();
}

void MainFrame::_update_clear_log_visibility() {
    const bool wanted = !_session->log().empty();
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

void MainFrame::on_activate(wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive() && _focus_on_return) {
        _post_focus(_focus_on_return.get());
    }
}

void MainFrame::_focus_when_active(wxWindow* target) {
    if (IsActive()) {
        _post_focus(target);
    } else {
        _focus_on_return = target;
    }
}

void MainFrame::_post_focus(wxWindow* target) {
    _focus_on_return = nullptr;  // this move is the newer one
    CallAfter([target = wxWeakRef<wxWindow>(target)] {
        if (target) {
            target->SetFocus();
        }
    });
}

}  // namespace orlune::gui
