#pragma once

// The program's entry: the application object, the main window and the event
// loop.

#include <functional>

#include "orlune/gui/main_frame.h"

namespace orlune::gui {

// Extra steps for programs that drive the window themselves.
struct RunOptions {
    MainFrameSetup frame;
    SpeechSetup speech;
    // Called once, on the UI thread, right after the window is shown.
    std::function<void(MainFrame&)> after_show;
};

// Runs Orlune with the production adapters until its window closes. Returns
// 0 then; returns 1, with a message on standard error and no window, when the
// GUI toolkit cannot start. Call once, from main.
int run(int argc, char** argv);

// The same with the given window set-up.
int run(int argc, char** argv, RunOptions options);

// Ends the process with the status at once: flushes the standard streams but
// runs no static destructors, which a chat worker still finishing on its
// detached thread may yet be using. Call after run has returned.
[[noreturn]] void exit_process(int status);

}  // namespace orlune::gui
