// SPDX-License-Identifier: MIT
// Toolkits with accessibility objects of their own (Windows): the toolkit reports each window
// to assistive technology itself, and the dialog's controls carry the wrapper of
// control_accessible.h, so the control name is all these helpers set.

#include "orlune/gui/accessibility/accessible_names.h"

namespace orlune::gui {

void set_control_name(wxWindow& control, const wxString& name) {
    control.SetName(name);
}

void relate_label(wxStaticText& /*label*/, wxWindow& /*control*/) {}

wxStaticText* make_unrelated_text(wxWindow* parent, const wxString& text) {
    return new wxStaticText(parent, wxID_ANY, text);
}

void describe_slider_range(wxSlider& /*slider*/) {}

void set_example_hint(wxTextCtrl& field, const wxString& hint) {
    field.SetHint(hint);
}

void set_example_hint(wxTextCtrl& field, const wxString& hint, const wxString& /*spoken*/) {
    field.SetHint(hint);
}

MessageBoxTitleSpeaker::MessageBoxTitleSpeaker() = default;

MessageBoxTitleSpeaker::~MessageBoxTitleSpeaker() = default;

void mark_as_dialog(wxDialog& /*dialog*/) {}

namespace internal {

void expose_accessible_name(wxWindow& /*control*/, const wxString& /*name*/) {}

}  // namespace internal

}  // namespace orlune::gui
