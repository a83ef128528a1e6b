// SPDX-License-Identifier: MIT
#pragma once

// What the dialog tests share: a parent window and the dialog on it, a hook
// that records every message box instead of showing it, a run inside the
// dialog's modal loop, and the user's own changes of a control (the value
// and the event the toolkit raises with it). UI thread only.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orlune/gui/accessibility/read_only_choice.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace orlune::gui::testing {

struct RecordedBox {
    std::string message;
    std::string caption;
    long style = 0;
    // The toolkit keeps the given parent only while that window is shown.
    wxWindow* parent = nullptr;
};

// Answers every message box with OK at once and keeps what it showed; other
// modal dialogs run normally.
class MessageBoxRecorder : public wxModalDialogHook {
public:
    std::vector<RecordedBox> boxes;

protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr) {
            return wxID_NONE;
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

inline std::vector<std::string> items_of(const wxChoice& choice) {
    std::vector<std::string> items;
    for (const wxString& item : choice.GetStrings()) {
        items.push_back(item.utf8_string());
    }
    return items;
}

inline void set_check(wxCheckBox& box, bool checked) {
    box.SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box.GetId());
    event.SetEventObject(&box);
    event.SetInt(checked ? 1 : 0);
    box.GetEventHandler()->ProcessEvent(event);
}

inline void choose(wxChoice& choice, int position) {
    choice.SetSelection(position);
    wxCommandEvent event(read_only_choice_selected_event(), choice.GetId());
    event.SetEventObject(&choice);
    event.SetInt(position);
    choice.GetEventHandler()->ProcessEvent(event);
}

// Chooses the item showing `text`, as the user does.
inline void choose_text(wxChoice& choice, const wxString& text) {
    const int position = choice.FindString(text, true);
    ASSERT_NE(position, wxNOT_FOUND) << text;
    choose(choice, position);
}

// A parent window, one `Dialog` on it at a time and the message box
// recorder for each test; the dialog goes first at the end, before anything
// the test's own members hold that it may point into.
template <typename Dialog>
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        _frame = new wxFrame(nullptr, wxID_ANY, "parent");
        recorder.Register();
    }
    void TearDown() override {
        close_dialog();
        _frame->Destroy();
        wxTheApp->ProcessIdle();
        recorder.Unregister();
    }

    // A new dialog on the parent, made with `args` after it; the one before goes.
    template <typename... Args>
    Dialog& make_dialog(Args&&... args) {
        close_dialog();
        _dialog = new Dialog(_frame, std::forward<Args>(args)...);
        return *_dialog;
    }

    // Destroys the dialog made last, if any.
    void close_dialog() {
        if (_dialog != nullptr) {
            _dialog->Destroy();
            wxTheApp->ProcessIdle();
            _dialog = nullptr;
        }
    }

    wxFrame& parent_window() { return *_frame; }

    static void click(wxWindow& button) {
        wxCommandEvent event(wxEVT_BUTTON, button.GetId());
        event.SetEventObject(&button);
        button.GetEventHandler()->ProcessEvent(event);
    }

    // Shows the dialog modally and runs `inside` in its modal loop, after the calls the
    // dialog posted itself; ends it with Cancel if `inside` left it open.
    static int run_modal(wxDialog& dialog, std::function<void()> inside) {
        dialog.CallAfter([&dialog, inside] {
            inside();
            if (dialog.IsModal()) {
                dialog.EndModal(wxID_CANCEL);
            }
        });
        return dialog.ShowModal();
    }

    MessageBoxRecorder recorder;

private:
    wxFrame* _frame = nullptr;
    Dialog* _dialog = nullptr;
};

}  // namespace orlune::gui::testing
