/*
 * Creates the kind of read-only list that suits the platform and names the event that reports its
 * selections.
 */
#include "orlune/gui/accessibility/read_only_choice.h"

#include <wx/combobox.h>

namespace orlune::gui {

wxChoice* make_read_only_choice(wxWindow* parent, const wxArrayString& items) {
#ifdef __WXMSW__
    return new wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, items,
                          wxCB_READONLY);
#else
    return new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, items);
#endif
}

// Must branch as make_read_only_choice does: wxComboBox raises wxEVT_COMBOBOX, wxChoice
// wxEVT_CHOICE.
const wxEventTypeTag<wxCommandEvent>& read_only_choice_selected_event() {
#ifdef __WXMSW__
    return wxEVT_COMBOBOX;
#else
    return wxEVT_CHOICE;
#endif
}

}  // namespace orlune::gui
