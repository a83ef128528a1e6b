// SPDX-License-Identifier: MIT
#pragma once

#include <wx/button.h>

#include <vector>

namespace orlune::gui {

// Gives the buttons one common width: the widest best width among them, kept
// as each button's minimum width with the default height. No buttons, no
// change. UI thread.
void _equalize_button_widths(const std::vector<wxButton*>& buttons);

}  // namespace orlune::gui
