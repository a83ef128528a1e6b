#pragma once

// What the main window's reading keys and its Reading button work through:
// the reading commands, the reading settings in force and their change, and
// the voices of the local speech server. Tests put a recorder here; the
// members left empty are joined to the window's own session. UI thread only.

#include <wx/defs.h>

#include <array>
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

// A key of the main window that gives a reading command from any of its
// controls. Control with a letter: Orca's own keys use Insert or Caps Lock,
// the link field's editing keys are Control+A, C, V, X and Z, arrows, Home
// and End, GTK's entries take Control+period and Control+semicolon for the
// emoji chooser, and Control+W or Q close windows in many programs.
struct ReadingWindowKey {
    reading::ReadingCommand command;
    int modifiers;  // wxACCEL_ flags
    int key_code;   // an upper-case letter
    // The key and its command in a few words, as the Reading button's
    // description says them: the screen reader says that description at
    // every visit of the button, and chat waits while it speaks.
    const char* spoken;
};

inline constexpr std::array<ReadingWindowKey, 5> READING_WINDOW_KEYS{{
    {reading::ReadingCommand::pause_resume, wxACCEL_CTRL, 'P', "Control+P pause"},
    {reading::ReadingCommand::skip, wxACCEL_CTRL, 'K', "Control+K skip"},
    {reading::ReadingCommand::repeat, wxACCEL_CTRL, 'R', "Control+R repeat"},
    {reading::ReadingCommand::read_newest, wxACCEL_CTRL, 'E', "Control+E newest line"},
    {reading::ReadingCommand::say_waiting, wxACCEL_CTRL, 'N', "Control+N lines waiting"},
}};

}  // namespace orlune::gui
