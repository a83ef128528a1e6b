// SPDX-License-Identifier: MIT
#include "orlune/gui/button_widths.h"

#include <algorithm>

namespace orlune::gui {

void _equalize_button_widths(const std::vector<wxButton*>& buttons) {
    if (buttons.empty()) {
        return;
    }
    int width = 0;
    for (wxButton* button : buttons) {
        width = std::max(width, button->GetBestSize().GetWidth());
    }
    // A second pass, since the width is final only once all are measured: best widths 80, 95 and
    // 70 give each button 95.
    for (wxButton* button : buttons) {
        button->SetMinSize(wxSize(width, wxDefaultCoord));
    }
}

}  // namespace orlune::gui
