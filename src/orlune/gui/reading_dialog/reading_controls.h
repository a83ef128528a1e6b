// SPDX-License-Identifier: MIT
#pragma once

// What the main window's reading keys and its Reading button work through:
// the reading commands, the reading settings in force and their change, and
// the voices of the local speech server. Tests put a recorder here; the
// members left empty are joined to the window's own session. UI thread only.

#include <functional>
#include <optional>

#include "orlune/gui/reading_dialog/voice_page.h"
#include "orlune/reading/reading_command.h"
#include "orlune/reading/reading_settings.h"

namespace orlune::gui {

struct ReadingControls {
    // Carries out one reading command.
    std::function<void(reading::ReadingCommand)> command;
    // The reading settings in force, for the Reading options dialog to show.
    std::function<reading::ReadingSettings()> current;
    // Takes the settings accepted with OK in the Reading options dialog (to
    // apply and save them).
    std::function<void(reading::ReadingSettings)> apply;
    // What the dialog's Voice page lists and tests voices with; nothing: the
    // session's on Linux, no Voice page elsewhere.
    std::optional<VoiceServices> voice{};
};

}  // namespace orlune::gui
