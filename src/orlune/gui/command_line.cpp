// SPDX-License-Identifier: MIT
#include "orlune/gui/command_line.h"

#include "orlune/reading/reading_command.h"

#ifndef ORLUNE_VERSION
#error "ORLUNE_VERSION must be defined by the build"
#endif

namespace orlune::gui {

namespace {

// Options GTK reads itself from the same command line.
constexpr std::string_view TOOLKIT_OPTIONS[] = {
    "--display", "--screen",    "--sync",         "--gtk-module", "--g-fatal-warnings", "--class",
    "--name",    "--gdk-debug", "--gdk-no-debug", "--gtk-debug",  "--gtk-no-debug"};

// Of those, the ones that take a value, given as "--display=:1" or as
// "--display :1".
constexpr std::string_view TOOLKIT_FLAGS[] = {"--sync", "--g-fatal-warnings"};

// 0: not the toolkit's; otherwise how many arguments it takes up.
int toolkit_arguments(std::string_view argument) {
    for (std::string_view option : TOOLKIT_OPTIONS) {
        // The size test keeps the index in range and leaves an exact "--display" to the comparison
        // below; "--displayx" matches neither and is not taken as the toolkit's.
        if (argument.starts_with(option) && argument.size() > option.size() &&
            argument[option.size()] == '=') {
            return 1;
        }
        if (argument == option) {
            // An option listed in TOOLKIT_FLAGS stands alone and takes one argument; any other
            // exact match also takes the argument after it, so "--display" followed by ":1" gives
            // 2.
            for (std::string_view flag : TOOLKIT_FLAGS) {
                if (flag == option) {
                    return 1;
                }
            }
            return 2;
        }
    }
    return 0;
}

// The non-zero status marks the output as an error text; the link stays empty, so nothing is
// started from a refused command line.
CommandLine refused(std::string why) {
    return {true, 2, "Orlune: " + why + "\n\n" + usage_text(), {}};
}

}  // namespace

std::string_view orlune_version() {
    return ORLUNE_VERSION;
}

std::string usage_text() {
    std::string text =
        "Usage: Orlune [LINK]\n"
        "       Orlune --help | --version\n"
        "\n"
        "Orlune reads the live chat of a YouTube stream aloud and keeps an activity log.\n"
        "LINK is a stream's link or video ID, or a channel's link (https://www.youtube.com/@name,\n"
        ".../@name/live, .../channel/UC...): Orlune starts reading it at once. A channel is\n"
        "followed from stream to stream; while it is not live, Orlune waits for it.\n"
        "Without LINK the link field offers the link last started.\n"
        "\n"
        "Keys in the window:\n";
    for (const reading::ReadingCommandInfo& info : reading::READING_COMMANDS) {
        // A zero key means the command has no window key; it is still listed among the global keys
        // below.
        if (info.window_key != 0) {
            text += "  Control+" + std::string(1, info.window_key) + "  " +
                    std::string(info.label) + "\n";
        }
    }
    text += "\nGlobal keys (from any program; changed in Reading options):\n";
    for (const reading::ReadingCommandInfo& info : reading::READING_COMMANDS) {
        text += "  " + std::string(info.default_global_key) + "  " + std::string(info.label) + "\n";
    }
    text +=
        "\nOptions:\n"
        "  -h, --help     show this text and exit\n"
        "  -V, --version  show the version and exit\n";
    return text;
}

CommandLine read_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool options_end = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Arguments are handled strictly left to right, and the first one that settles the outcome
        // returns: "--help --bogus" shows the usage, while "--bogus --help" is refused.
        if (!options_end && (argument == "--help" || argument == "-h")) {
            return {true, 0, usage_text(), {}};
        }
        if (!options_end && (argument == "--version" || argument == "-V")) {
            return {true, 0, "Orlune " + std::string(orlune_version()) + "\n", {}};
        }
        // From here on everything is taken as a link, even text that starts with a dash, such as a
        // video ID.
        if (!options_end && argument == "--") {
            options_end = true;
            continue;
        }
        if (const int taken = options_end ? 0 : toolkit_arguments(argument); taken > 0) {
            // The loop's own increment skips the option, so only its value is added here:
            // "--display" at 0 moves i to 1, then to 2. If the value is missing, i passes the end
            // and the loop stops.
            i += static_cast<std::size_t>(taken - 1);
            continue;
        }
        // A lone "-" is not treated as an option and falls through to become the link.
        if (!options_end && argument.starts_with("-") && argument.size() > 1) {
            return refused("unknown option " + argument);
        }
        // An empty link stands for none so far, so an empty argument does not count as the first
        // link and a later one is still accepted.
        if (!line.link.empty()) {
            return refused("give one link only");
        }
        line.link = argument;
    }
    return line;
}

}  // namespace orlune::gui
