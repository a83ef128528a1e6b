// SPDX-License-Identifier: MIT
// The main window's reading controls: the Reading button with its dialog, the
// reading keys that work from every control of the window, and the box that
// says the reading settings could not be saved.

#include <wx/accel.h>
#include <wx/weakref.h>

#include <string>
#include <utility>
#include <vector>

#include "orlune/gui/accessibility/accessible_names.h"
#include "orlune/gui/accessibility/control_accessible.h"
#include "orlune/gui/accessibility/message_box.h"
#include "orlune/gui/layout.h"
#include "orlune/gui/main_frame.h"
#include "orlune/gui/reading_dialog/reading_dialog.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {

namespace {

// The Reading button's description: a few words, since the screen reader
// says it at every visit of the button and chat waits while it speaks. The
// window's keys are listed in the dialog and the README.
constexpr char READING_DESCRIPTION[] = "Choose what is read and how";

}  // namespace

void MainFrame::_build_reading_button(wxWindow* parent, wxBoxSizer* button_row) {
    // Made right after Options, so it follows Options in the tab order; the
    // gap sits on its left, so Options keeps its row item unchanged.
    reading_button = new wxButton(parent, wxID_ANY, "Reading");
    set_control_name(*reading_button, "Reading");
#if wxUSE_ACCESSIBILITY
    // Its role and name from the wrapper, as every main window control's.
    _set_accessible_label(*reading_button, "Reading");
#endif
    reading_button->SetToolTip(READING_DESCRIPTION);
    button_row->Add(reading_button, 0, wxLEFT, SECTION_GAP);
    reading_button->Bind(wxEVT_BUTTON, &MainFrame::on_reading, this);
}

void MainFrame::_bind_reading_keys() {
    // A window-wide accelerator sees the key before the focused control does,
    // in the link field and the log alike.
    std::vector<wxAcceleratorEntry> entries;
    for (const reading::ReadingCommandInfo& info : reading::READING_COMMANDS) {
        if (info.window_key == 0) {
            continue;
        }
        const int id = wxWindow::NewControlId();
        entries.emplace_back(wxACCEL_CTRL, info.window_key, id);
        Bind(
            wxEVT_MENU,
            [this, command = info.command](wxCommandEvent&) { _give_reading_command(command); },
            id);
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

void MainFrame::_join_reading_to_session() {
    if (!_reading.command) {
        _reading.command = [this](reading::ReadingCommand command) { _session->command(command); };
    }
    if (!_reading.current) {
        _reading.current = [this] { return _session->reading_settings(); };
    }
    if (!_reading.apply) {
        _reading.apply = [this](reading::ReadingSettings settings) {
            _session->apply_reading_settings(std::move(settings));
        };
    }
#ifdef __linux__
    // Only Speech Dispatcher takes a voice of Orlune's own.
    if (!_reading.voice) {
        _reading.voice = VoiceServices{
            .list =
                [this](LocalVoiceAnswer answer) { _session->list_local_voices(std::move(answer)); },
            .test =
                [this](const speech::LocalVoice& voice, std::string sample) {
                    _session->test_local_voice(voice, std::move(sample));
                },
        };
    }
#endif
}

void MainFrame::_start_or_stop() {
    // As the buttons would: Stop while a run is on, else Start with the link.
    wxCommandEvent event(wxEVT_BUTTON);
    if (_session->can_stop()) {
        on_stop(event);
    } else if (start_button->IsEnabled()) {
        if (IsActive()) {
            on_start(event);
            return;
        }
        // The user is in another program: a box would take the keyboard
        // from it, so a refusal is said and logged instead.
        const session::StartResult result = _session->start(from_wx(url_ctrl->GetValue()));
        if (result.refusal == session::StartRefusal::invalid_link ||
            result.refusal == session::StartRefusal::speech_error) {
            _session->tell(result.message);
        }
    }
}

void MainFrame::_give_reading_command(reading::ReadingCommand command) {
    if (_reading.command) {
        _reading.command(command);
    }
}

void MainFrame::on_reading(wxCommandEvent&) {
    if (_reading_pending) {
        return;
    }
    // Posted for the same reason as the Options dialog: a click from the
    // accessibility bus must not wait for the modal loop to end.
    _reading_pending = true;
    CallAfter([this, alive = std::weak_ptr<int>(_alive)] {
        if (alive.lock()) {
            _reading_pending = false;
            _run_reading_dialog();
        }
    });
}

void MainFrame::_run_reading_dialog() {
    const reading::ReadingSettings current =
        _reading.current ? _reading.current() : reading::ReadingSettings{};
    std::optional<reading::ReadingSettings> chosen;
    {
        // On the stack: the dialog goes when the action ends, whatever its outcome.
        ReadingOptionsDialog dialog(this, current, _reading.voice);
        if (dialog.ShowModal() == wxID_OK) {
            chosen = dialog.get_settings();
        }
    }
    if (chosen && _reading.apply) {
        _reading.apply(std::move(*chosen));
    }
    _post_focus(reading_button);
}

void MainFrame::show_reading_save_failure(const std::string& message) {
    _show_late_error(READING_OPTIONS_ERROR_TITLE, message);
}

void MainFrame::_show_late_error(const char* title, const std::string& message) {
    // It comes from the background thread, a moment after the choice: the
    // focus goes back to wherever the user has moved on to since.
    const wxWeakRef<wxWindow> focused(wxWindow::FindFocus());
    show_message_box(nullptr, to_wx(message), title, wxOK | wxICON_ERROR | wxDIALOG_NO_PARENT);
    if (focused) {
        _post_focus(focused.get());
    }
}

}  // namespace orlune::gui
