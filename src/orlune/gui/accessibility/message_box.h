// SPDX-License-Identifier: MIT
#pragma once
// Message boxes whose title a screen reader speaks with the message. UI thread only.

#include <wx/string.h>
#include <wx/window.h>

namespace orlune::gui {

// Shows a modal message box (wxMessageDialog) with `message`, `title` and `style` over
// `parent` (may be null) and gives what its ShowModal gives.
int show_message_box(wxWindow* parent, const wxString& message, const wxString& title, long style);

}  // namespace orlune::gui
