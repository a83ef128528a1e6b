// SPDX-License-Identifier: MIT
// The main window's remote voice chooser: what the session reports about the
// remote voices, shown in the combo box and its panel.

#include <utility>

#include "orlune/gui/main_frame.h"
#include "orlune/gui/text/wx_text.h"

namespace orlune::gui {

void MainFrame::_show_voices(const std::vector<std::string>& voices,
                             std::optional<std::size_t> selected) {
    if (voices.empty()) {
        zavro_voice_combo->Clear();
        zavro_voice_combo->Disable();
        return;
    }
    wxArrayString items;
    for (const std::string& voice : voices) {
        items.Add(to_wx(voice));
    }
    zavro_voice_combo->Set(items);
    if (selected) {
        // Selecting from code raises no selection event.
        zavro_voice_combo->SetSelection(static_cast<int>(*selected));
    }
    zavro_voice_combo->Enable();
}

void MainFrame::_show_voice_chooser(bool shown) {
    zavro_voice_panel->Show(shown);
    _ensure_activity_log_layout();
    zavro_voice_panel->GetParent()->Layout();
    Layout();
}

}  // namespace orlune::gui
