// SPDX-License-Identifier: MIT
#pragma once

// What the user can ask of reading while chat is followed, from the keys in
// the window, the global keys and the screen reader's own stop key alike.
// Every command is described once, in READING_COMMANDS: its names, its
// default global key and its key in the main window.

#include <array>
#include <cstddef>
#include <string_view>

namespace orlune::reading {

enum class ReadingCommand {
    pause_resume,  // pause reading, or resume it when paused
    skip,          // cut the line being spoken; the next one follows
    repeat,        // speak the last spoken line again
    read_newest,   // speak the newest line now, ahead of the waiting ones
    say_waiting,   // say how many lines wait ("3 waiting")
    start_stop,    // press Start, or Stop while a run is on
};

struct ReadingCommandInfo {
    ReadingCommand command;
    // A fixed name where a program keeps keys by name: reading.json's key of
    // its global key, the desktop portal's shortcut id.
    std::string_view identifier;
    // What it does, as the user reads it beside its key.
    std::string_view label;
    // The global key it has until the user changes it. Control+Alt+Shift
    // with a letter: screen readers use Insert or Caps Lock, browsers and
    // desktops seldom take all three modifiers.
    std::string_view default_global_key;
    // Its key in the main window, Control with this upper-case letter; 0:
    // none. Orca's own keys use Insert or Caps Lock, the link field's editing
    // keys are Control+A, C, V, X and Z, GTK's entries take Control+period
    // and Control+semicolon for the emoji chooser, and Control+W or Q close
    // windows in many programs.
    char window_key;
    // That key and the command in a few words, as the Reading button's
    // description says them: the screen reader says that description at
    // every visit of the button, and chat waits while it speaks.
    std::string_view window_key_spoken;
};

// In the order the dialog lists them and reading.json writes their keys.
inline constexpr std::array<ReadingCommandInfo, 6> READING_COMMANDS{{
    {ReadingCommand::pause_resume, "pause_resume", "Pause or resume reading", "Ctrl+Alt+Shift+P",
     'P', "Control+P pause"},
    {ReadingCommand::skip, "skip", "Skip the current line", "Ctrl+Alt+Shift+N", 'K',
     "Control+K skip"},
    {ReadingCommand::repeat, "repeat", "Repeat the last line", "Ctrl+Alt+Shift+L", 'R',
     "Control+R repeat"},
    {ReadingCommand::read_newest, "read_newest", "Read the newest line", "Ctrl+Alt+Shift+E", 'E',
     "Control+E newest line"},
    {ReadingCommand::say_waiting, "say_waiting", "Say how many lines wait", "Ctrl+Alt+Shift+W", 'N',
     "Control+N lines waiting"},
    // In the window, Start and Stop are buttons of their own.
    {ReadingCommand::start_stop, "start_stop", "Start or stop", "Ctrl+Alt+Shift+S", 0, ""},
}};

inline constexpr std::array<ReadingCommand, READING_COMMANDS.size()> ALL_READING_COMMANDS = [] {
    std::array<ReadingCommand, READING_COMMANDS.size()> commands{};
    for (std::size_t i = 0; i < READING_COMMANDS.size(); ++i) {
        commands[i] = READING_COMMANDS[i].command;
    }
    return commands;
}();

// The row of a command.
constexpr const ReadingCommandInfo& reading_command_info(ReadingCommand command) {
    for (const ReadingCommandInfo& info : READING_COMMANDS) {
        if (info.command == command) {
            return info;
        }
    }
    return READING_COMMANDS.front();  // every command has a row
}

// "Pause or resume reading", "Skip the current line"…
constexpr std::string_view reading_command_label(ReadingCommand command) {
    return reading_command_info(command).label;
}

// "pause_resume", "skip"…
constexpr std::string_view reading_command_identifier(ReadingCommand command) {
    return reading_command_info(command).identifier;
}

}  // namespace orlune::reading
