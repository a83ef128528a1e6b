// SPDX-License-Identifier: MIT
#pragma once

// The "Global keys" page of the reading options: whether global keys are used,
// and one field per command where the user types its key ("Ctrl+Alt+Shift+P");
// an empty field switches that key off. UI thread only.

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <optional>
#include <string>

#include "orlune/reading/reading_settings.h"

namespace orlune::gui {

// What the page is about, shown above its controls.
inline constexpr const char* GLOBAL_KEYS_INTRODUCTION =
    "These keys work in every program, also while the browser has the focus. Type a key such "
    "as Ctrl+Alt+Shift+P; leave a field empty to switch its key off.";

// The switch's description, said after its name at every visit: short.
inline constexpr const char* GLOBAL_KEYS_DESCRIPTION = "Keys that work in every program";

// The main window's own reading keys, listed below the global ones:
// "In the main window: Control+P pause, …".
std::string window_keys_text();

class GlobalKeysPage : public wxPanel {
public:
    // Shows the global keys of `settings`.
    GlobalKeysPage(wxWindow* parent, const reading::ReadingSettings& settings);

    // Writes the page into the global keys of `settings`, leaving the rest
    // alone. A key is kept in its usual spelling ("ctrl+alt+p" becomes
    // "Ctrl+Alt+P"); a text that is not a key is kept as typed.
    void store(reading::ReadingSettings& settings) const;

    // Why the page cannot be taken as it is, naming the command: a key that is
    // not valid, or one key given to two commands. None when global keys are
    // off or every key is usable.
    std::optional<std::string> problem() const;

    wxCheckBox* use_global_keys = nullptr;
    // In the order of reading::ALL_READING_COMMANDS.
    std::array<wxTextCtrl*, reading::ALL_READING_COMMANDS.size()> key_fields{};
    // The main window's keys, shown (not a Tab stop) below the fields.
    wxStaticText* window_keys = nullptr;

private:
    void _show_enabled_state();
};

}  // namespace orlune::gui
