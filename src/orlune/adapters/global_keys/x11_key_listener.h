// SPDX-License-Identifier: MIT
#pragma once

// Global keys on an X11 display: passive key grabs on the root window, on a
// connection of the listener's own, served by a thread of its own.

#include <memory>

#include "orlune/reading/global_key_listener.h"

namespace orlune::adapters::global_keys {

// Connects to the display DISPLAY names, on the listener's thread. No display:
// "unavailable" is reported. Threads as GlobalKeyListener says.
std::unique_ptr<reading::GlobalKeyListener> make_x11_key_listener(
    reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers);

}  // namespace orlune::adapters::global_keys
