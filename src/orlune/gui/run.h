// SPDX-License-Identifier: MIT
#pragma once

// The program's entry: the application object, the main window and the event
// loop.

#include <functional>
#include <string>

#include "orlune/gui/main_frame.h"
#include "orlune/session/adapters.h"

namespace orlune::gui {

// Extra steps for programs that drive the window themselves.
struct RunOptions {
    MainFrameSetup frame;
    SpeechSetup speech;
    // Called once, on the UI thread, right after the window is shown.
    std::function<void(MainFrame&)> after_show;
};

// Runs Orlune with these outside components until its window closes. Returns
// 0 then; returns 1, with a message on standard error and no window, when the
// GUI toolkit cannot start. A `start_link` is put in the link field and
// started at once. Call once, from main.
int run(int argc, char** argv, session::Adapters adapters, std::string start_link = {});

// The same with the given window set-up.
int run(int argc, char** argv, RunOptions options);

}  // namespace orlune::gui
