// SPDX-License-Identifier: MIT
#pragma once

// Real key presses for GUI tests: a key event handed to the toolkit as the
// display would hand it to the window, so that it goes the whole way a user's
// key goes (the window's accelerators, the focused widget's own handling).
// GTK only; UI thread.

#include <wx/toplevel.h>

namespace orlune::gui::testing {

enum class Modifier { none, control, shift };

// Presses and releases `keyval` (a GDK key value such as GDK_KEY_p) with
// `modifier` in `window`, on whichever control of it has the focus.
void press_key(wxTopLevelWindow& window, unsigned keyval, Modifier modifier = Modifier::none);

}  // namespace orlune::gui::testing
