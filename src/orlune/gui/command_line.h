// SPDX-License-Identifier: MIT
#pragma once

// What Orlune is asked on its command line: its usage or its version, both
// answered on standard output without a window (and without a display), or a
// stream link to start reading at once. Pure; reads no toolkit.

#include <string>
#include <string_view>
#include <vector>

namespace orlune::gui {

// The version of this build ("0.1.0").
std::string_view orlune_version();

struct CommandLine {
    // Print `output` and end with `exit_status` without opening the window.
    bool exit_now = false;
    int exit_status = 0;
    std::string output;  // for standard output, or standard error when exit_status != 0
    // The link to put in the field and start; empty: none.
    std::string link;
};

// Reads the arguments after the program's name: "--help" / "-h", "--version"
// / "-V", or one stream link. The toolkit's own options (those GTK takes,
// such as "--display=:1" or "--g-fatal-warnings") are left to it. An unknown
// option or a second link is refused with the usage (exit status 2).
CommandLine read_command_line(const std::vector<std::string>& arguments);

// The usage text: how to start Orlune, the window's keys and the global keys.
std::string usage_text();

}  // namespace orlune::gui
