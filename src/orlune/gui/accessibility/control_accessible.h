// SPDX-License-Identifier: MIT
#pragma once
// The accessible wrapper of a control: it reports the control's name, role, state and value to
// assistive technology. Where the toolkit has accessibility objects (wxUSE_ACCESSIBILITY,
// Windows) the wrapper is a wxAccessible attached to the control; elsewhere the caption is
// handed to the platform's accessibility layer instead (accessible_names.h).
// Everything here runs on the UI thread.

#include <wx/access.h>
#include <wx/choice.h>
#include <wx/string.h>
#include <wx/window.h>

#include "orlune/gui/accessibility/control_answers.h"

namespace orlune::gui {

// The control as the wrapper sees it now, with `caption` as its reported name.
ControlFacts describe_control(const wxWindow& control, const wxString& caption);

// The role the wrapper reports for `control`.
AccessibleRole _accessible_role_for_control(const wxWindow& control);

// The combo box's expanded flag, shared by the wrapper and the dialog's drop-down handlers.
// A combo on which it was never set counts as collapsed; the flag goes with the control. Every
// read-only list counts as a combo box: a wxChoice, and a wxComboBox, which derives from it.
void set_combo_expanded(wxChoice& combo, bool expanded);
bool combo_expanded(const wxChoice& combo);

// Attaches the wrapper with `caption` to `control` (a combo's flag becomes false first); the
// control owns it for its whole life. The control's name (SetName) is left alone.
void _set_accessible_label(wxWindow& control, const wxString& caption);

// Names the control `caption` (SetName), then attaches the wrapper with the same caption.
void _set_control_caption(wxWindow& control, const wxString& caption);

#if wxUSE_ACCESSIBILITY
namespace internal {

// The wrapper itself: each answer is worked out from the control at the moment of the call.
class ControlAccessible : public wxAccessible {
public:
    ControlAccessible(wxWindow* control, const wxString& caption);

    wxAccStatus GetName(int childId, wxString* name) override;
    wxAccStatus GetDescription(int childId, wxString* description) override;
    wxAccStatus GetHelpText(int childId, wxString* helpText) override;
    wxAccStatus GetRole(int childId, wxAccRole* role) override;
    wxAccStatus GetState(int childId, long* state) override;
    wxAccStatus GetValue(int childId, wxString* strValue) override;

private:
    ControlFacts facts() const;

    wxWindow* _control;  // not owned: the control owns this wrapper
    wxString _caption;
};

}  // namespace internal
#endif

}  // namespace orlune::gui
