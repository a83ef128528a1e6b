// SPDX-License-Identifier: MIT
#pragma once
// A read-only list of texts that a screen reader hears as one combo box: one focus stop, the
// role combo box with its value, and every change of the value spoken from the first key.
// The native control for that differs by toolkit: on GTK a read-only wxComboBox is a combo
// with an inner entry (two focus stops, the first announced as read-only text, whose arrow
// keys change the value silently), while wxChoice is GTK's plain combo box. On Windows both
// are the same native drop-down list, and only the combo box reports its list opening and
// closing (wxEVT_COMBOBOX_DROPDOWN and _CLOSEUP), which the accessible wrapper's expanded
// state follows; so Windows keeps the read-only combo box. wxComboBox derives from wxChoice
// on both, so callers hold a wxChoice either way. UI thread only.

#include <wx/arrstr.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/window.h>

namespace orlune::gui {

// A new read-only list on `parent` holding `items`, nothing selected.
wxChoice* make_read_only_choice(wxWindow* parent, const wxArrayString& items = wxArrayString());

// Puts `items` in place of the list's texts, nothing selected, in a time that
// grows with the length alone. On GTK a combo box in its menu form adds a
// menu item per text and lays out its whole list again at every row, and
// wxChoice measures every text to size itself: filled row by row (as
// wxChoice::Set does) 2,000 texts took half a second and 100,000 never
// ended. So the rows go into a store the box does not show yet, which it then
// takes in one step; a list of over a thousand texts shows as a list (a popup
// tree view, still one focus stop, though the screen reader may not say its
// value) and is sized by its first texts.
void set_read_only_choice_items(wxChoice& choice, const wxArrayString& items);

// The event the list raises when the user selects an item (never for a selection from code).
const wxEventTypeTag<wxCommandEvent>& read_only_choice_selected_event();

}  // namespace orlune::gui
