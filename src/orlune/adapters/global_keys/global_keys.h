// SPDX-License-Identifier: MIT
#pragma once

// The production global-key listener of this platform: X11 key grabs, or the
// desktop portal's global shortcuts on a Wayland desktop (Linux); hot keys
// registered with the system (Windows).

#include <memory>

#include "orlune/reading/global_key_listener.h"

namespace orlune::adapters {

// A listener for this desktop. Where global keys cannot work it still returns
// one, which reports "Global keys are unavailable on this desktop." once. Its
// handlers are reached through `post_to_ui`. UI thread; returns at once (the
// connection to the display or the bus is opened on the listener's thread).
std::unique_ptr<reading::GlobalKeyListener> make_global_key_listener(
    reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers);

}  // namespace orlune::adapters
