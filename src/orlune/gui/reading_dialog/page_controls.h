// SPDX-License-Identifier: MIT
#pragma once

// The controls the reading dialog's pages are made of, each created named for
// assistive technology and, where it has a caption beside it, related to that
// caption, so that a screen reader says the caption, the role and the value
// as the control takes the focus. Every helper adds the control to `sizer`
// in creation order, which is also the tab order. UI thread only.

#include <wx/arrstr.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <string>
#include <vector>

namespace orlune::gui {

// A titled group on `parent`, added to `sizer`; its controls are created on
// the group's box (the returned sizer's GetStaticBox()) and added to the
// returned sizer, so that its title is heard as one enters it.
wxStaticBoxSizer* add_group(wxWindow* parent, wxSizer* sizer, const wxString& title);

// A check box whose label is its name, set to `checked`.
wxCheckBox* add_check_box(wxWindow* parent, wxSizer* sizer, const wxString& label, bool checked);

// A read-only list of `items` with `selection` selected, in a row behind its caption.
wxChoice* add_choice(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                     const wxArrayString& items, int selection);

// A read-only list of whole numbers, in a row behind its caption: `offered`
// in rising order, with `value` put in its place when it is not among them,
// and `value` selected; 0 is shown as `zero_label` when one is given. A list
// rather than a spin field: GTK selects a spin field's text as it takes the
// focus, and the screen reader then says only the number, not what it is.
wxChoice* add_number_list(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                          std::vector<int> offered, int value, const char* zero_label = nullptr);

// The number the list shows; 0 for its zero label or when nothing is selected.
int number_of(const wxChoice& list);

// A multi-line field holding one entry a line, below its caption.
wxTextCtrl* add_lines_field(wxWindow* parent, wxSizer* sizer, const wxString& caption,
                            const std::vector<std::string>& lines);

// The field's lines, each trimmed, the empty ones left out.
std::vector<std::string> lines_of(const wxTextCtrl& field);

}  // namespace orlune::gui
