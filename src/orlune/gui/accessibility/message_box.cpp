// SPDX-License-Identifier: MIT
#include "orlune/gui/accessibility/message_box.h"

#include <wx/msgdlg.h>

#include "orlune/gui/accessibility/accessible_names.h"

namespace orlune::gui {

int show_message_box(wxWindow* parent, const wxString& message, const wxString& title, long style) {
    wxMessageDialog box(parent, message, title, style);
    // The native box is made inside ShowModal, so its name is given as it is shown.
    const MessageBoxTitleSpeaker title_speaker;
    return box.ShowModal();
}

}  // namespace orlune::gui
