// SPDX-License-Identifier: MIT
// The start program: answers --help and --version without a window (and
// without a display), otherwise runs Orlune with the production adapters,
// starting the link it was given, and ends with its exit status.

#include <iostream>
#include <string>
#include <vector>

#include "orlune/adapters/wiring/production_adapters.h"
#include "orlune/gui/command_line.h"
#include "orlune/gui/run.h"

int main(int argc, char** argv) {
    const orlune::gui::CommandLine command =
        orlune::gui::read_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (command.exit_now) {
        (command.exit_status == 0 ? std::cout : std::cerr) << command.output << std::flush;
        return command.exit_status;
    }
    return orlune::gui::run(argc, argv, orlune::adapters::wiring::make_production_adapters(),
                            command.link);
}
