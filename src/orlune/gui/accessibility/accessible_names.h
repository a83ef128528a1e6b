#pragma once
// Names that reach assistive technology on every platform. wxWindow::SetName alone is not
// heard by a screen reader on GTK; these helpers also set the accessible name of the widget
// that takes the focus, relate labels to their controls and describe a slider's range.
// Everything here runs on the UI thread, after the control has been created.

#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/string.h>
#include <wx/window.h>

namespace orlune::gui {

// Names `control` (SetName) and makes the same text its accessible name; a slider also gets
// its range description (describe_slider_range).
void set_control_name(wxWindow& control, const wxString& name);

// Tells assistive technology that `label` is the label of `control`, and the reverse.
void relate_label(wxStaticText& label, wxWindow& control);

// Makes "Range {min} to {max}" the slider's accessible description; it follows later
// changes of the range.
void describe_slider_range(wxSlider& slider);

namespace internal {

// Makes `name` the accessible name that the platform reports for `control` (and describes a
// slider's range) without touching its control name. Where the toolkit's own accessibility
// objects carry the names, this does nothing.
void expose_accessible_name(wxWindow& control, const wxString& name);

}  // namespace internal

}  // namespace orlune::gui
