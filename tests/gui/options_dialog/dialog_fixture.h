#pragma once

// What the options dialog tests share: the real speech output factory over a
// scriptable speech output library (SAPI5 included, which this platform lacks),
// a scriptable in-memory player's device list, the real URI check, and a hook
// that records every message box instead of showing it.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "orlune/gui/accessibility/read_only_choice.h"
#include "orlune/gui/options_dialog/options_dialog.h"
#include "orlune/speech/speech_outputs.h"
#include "orlune/zavro_client/zavro_protocol.h"
#include "speech/fake_speech_output_library.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orlune::gui {

// What the dialog tests read of the dialog's own state.
struct SpeechOptionsDialogTestAccess {
    static speech::Engine selected_engine(const SpeechOptionsDialog& dialog) {
        return dialog._selected_engine();
    }
    // Whether the SAPI5 controls have been filled from a probe.
    static bool sapi5_loaded(const SpeechOptionsDialog& dialog) { return dialog._sapi5_loaded; }
    // Whether the output of the last voice test is still held.
    static bool holds_test_output(const SpeechOptionsDialog& dialog) {
        return dialog._test_output != nullptr;
    }
};

}  // namespace orlune::gui

namespace orlune::gui::testing {

struct RecordedBox {
    std::string message;
    std::string caption;
    long style = 0;
    // The toolkit keeps the given parent only while that window is shown.
    wxWindow* parent = nullptr;
};

// Answers every message box with OK at once and keeps what it showed.
class MessageBoxRecorder : public wxModalDialogHook {
public:
    std::vector<RecordedBox> boxes;

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr) {
            return wxID_NONE;  // any other modal dialog runs normally
        }
        boxes.push_back({box->GetMessage().utf8_string(), box->GetCaption().utf8_string(),
                         box->GetMessageDialogStyle(), dialog->GetParent()});
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Whether the control is its window's focus widget (on GTK: the native widget or a widget
// inside it), whether or not the window has the input focus of the display.
inline bool is_focus_of_window(wxWindow& control) {
#ifdef __WXGTK__
    // A plain combo box gives the focus to the button inside it.
    auto* widget = static_cast<GtkWidget*>(control.GetHandle());
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    GtkWidget* focus =
        GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
    return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
#else
    return wxWindow::FindFocus() == &control;
#endif
}

inline std::vector<std::string> items_of(const wxChoice& combo) {
    std::vector<std::string> items;
    for (const wxString& item : combo.GetStrings()) {
        items.push_back(item.utf8_string());
    }
    return items;
}

class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        _frame = new wxFrame(nullptr, wxID_ANY, "parent");
        recorder.Register();
    }
    void TearDown() override {
        // The dialog goes before the fake library that its outputs point into.
        close_dialog();
        _frame->Destroy();
        wxTheApp->ProcessIdle();
        recorder.Unregister();
    }

    // Destroys the dialog opened last, if any.
    void close_dialog() {
        if (_dialog != nullptr) {
            _dialog->Destroy();
            wxTheApp->ProcessIdle();
            _dialog = nullptr;
        }
    }

    SpeechOptionsServices services() {
        SpeechOptionsServices result;
        result.engine_choices = [this] { return speech::available_engine_choices(library.get()); };
        result.create_output = [this](const speech::SpeechSettings& settings) {
            created_with.push_back(settings);
            return speech::create_output(library.get(), settings, true);
        };
        result.load_sapi5_state = [this](const speech::SpeechSettings& settings) {
            probed_with.push_back(settings);
            return speech::load_sapi5_state(library.get(), settings);
        };
        result.setting_bounds = [this] { return speech::declared_bounds(library.get()); };
        result.sound_output_device_names = [this]() -> std::optional<std::vector<std::string>> {
            if (player_fails) {
                throw std::runtime_error("device list unavailable");
            }
            return player_names;
        };
        result.validate_zavro_uri = [](std::string_view uri) {
            return zavro_client::validate_zavro_uri(uri);
        };
        return result;
    }

    SpeechOptionsDialog& open(const speech::SpeechSettings& settings) {
        return open_with(settings, services());
    }
    SpeechOptionsDialog& open_with(const speech::SpeechSettings& settings,
                                   SpeechOptionsServices with) {
        close_dialog();
        _dialog = new SpeechOptionsDialog(_frame, settings, std::move(with));
        return *_dialog;
    }

    // Chooses an engine in the combo as the user does, by its label.
    static void choose_engine(SpeechOptionsDialog& dialog, const wxString& label) {
        const int position = dialog.engine_combo->FindString(label, true);
        ASSERT_NE(position, wxNOT_FOUND) << label;
        dialog.engine_combo->SetSelection(position);
        wxCommandEvent event(read_only_choice_selected_event(), dialog.engine_combo->GetId());
        event.SetEventObject(dialog.engine_combo);
        event.SetInt(position);
        dialog.engine_combo->GetEventHandler()->ProcessEvent(event);
    }

    static void click(wxWindow& button) {
        wxCommandEvent event(wxEVT_BUTTON, button.GetId());
        event.SetEventObject(&button);
        button.GetEventHandler()->ProcessEvent(event);
    }

    // Shows the dialog modally and runs `inside` in its modal loop, after the calls the
    // dialog posted itself; ends it with Cancel if `inside` left it open.
    static int run_modal(SpeechOptionsDialog& dialog, std::function<void()> inside) {
        dialog.CallAfter([&dialog, inside] {
            inside();
            if (dialog.IsModal()) {
                dialog.EndModal(wxID_CANCEL);
            }
        });
        return dialog.ShowModal();
    }

    std::vector<std::string>& output_log() { return library.log(); }
    bool logged(const std::string& line) {
        const auto& lines = output_log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    speech::testing::FakeLibrary library;
    std::optional<std::vector<std::string>> player_names;
    bool player_fails = false;
    // The settings of every output creation and SAPI5 probe, in order.
    std::vector<speech::SpeechSettings> created_with;
    std::vector<speech::SpeechSettings> probed_with;
    MessageBoxRecorder recorder;

private:
    wxFrame* _frame = nullptr;
    SpeechOptionsDialog* _dialog = nullptr;
};

inline speech::SpeechSettings settings_with_engine(std::string_view engine) {
    speech::SpeechSettings settings;
    settings.engine = speech::engine_from_identifier(engine).value();
    return settings;
}

}  // namespace orlune::gui::testing
