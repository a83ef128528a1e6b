// SPDX-License-Identifier: MIT
#pragma once
// Names that reach assistive technology on every platform. wxWindow::SetName alone is not
// heard by a screen reader on GTK; these helpers also set the accessible name of the widget
// that takes the focus, relate labels to their controls and describe a slider's range.
// Everything here runs on the UI thread, after the control has been created.

#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/window.h>

namespace orlune::gui {

// Names `control` (SetName) and makes the same text its accessible name; a slider also gets
// its range description (describe_slider_range).
void set_control_name(wxWindow& control, const wxString& name);

// Tells assistive technology that `label` is the label of `control`, and the reverse.
void relate_label(wxStaticText& label, wxWindow& control);

// A static text on `parent` that labels no control: a page's introduction or status. wxGTK
// makes a plain static text the mnemonic label of the next focusable control among its
// siblings, which GTK reports as labelled by it, and a screen reader then says that text in
// place of the control's own name.
wxStaticText* make_unrelated_text(wxWindow* parent, const wxString& text);

// Makes "Range {min} to {max}" the slider's accessible description, also when the slider
// draws its value; it follows later changes of the range.
void describe_slider_range(wxSlider& slider);

// Makes assistive technology report `dialog` with the dialog role (wxGTK's dialogs are plain
// top-level windows, which GTK reports as frames). Naming a dialog with the helpers below or
// with _set_accessible_label does this too.
void mark_as_dialog(wxDialog& dialog);

// Shows `hint` in the empty field as an example of what it takes, and gives it to assistive
// technology as the field's description only: a screen reader hears an empty field as empty
// (GTK would otherwise hand over the hint as if it were the field's text).
void set_example_hint(wxTextCtrl& field, const wxString& hint);
// The same with a shorter example for the description than the one shown.
void set_example_hint(wxTextCtrl& field, const wxString& hint, const wxString& spoken_example);

// While it lives, every message box shown in the process reaches assistive technology under
// its title (GTK's message dialogs otherwise call themselves after their icon, "Error", and
// the title is never heard). Used around one message box's ShowModal; UI thread.
class MessageBoxTitleSpeaker {
public:
    MessageBoxTitleSpeaker();
    ~MessageBoxTitleSpeaker();
    MessageBoxTitleSpeaker(const MessageBoxTitleSpeaker&) = delete;
    MessageBoxTitleSpeaker& operator=(const MessageBoxTitleSpeaker&) = delete;

private:
    unsigned long _hook = 0;
};

namespace internal {

// Makes `name` the accessible name that the platform reports for `control` (and describes a
// slider's range, and marks a dialog as one) without touching its control name. Where the toolkit's
// own accessibility objects carry the names, this does nothing.
void expose_accessible_name(wxWindow& control, const wxString& name);

}  // namespace internal

}  // namespace orlune::gui
