// SPDX-License-Identifier: MIT
#pragma once

// Global keys on a Wayland desktop: the desktop portal's GlobalShortcuts
// interface over the session bus, served by a thread of the listener's own.

#include <memory>
#include <string>

#include "orlune/reading/global_key_listener.h"

namespace orlune::adapters::global_keys {

// Asks the portal for each bound key as a shortcut named after its command,
// with the chord as the preferred trigger. No portal on the bus, or one that
// does not offer global shortcuts: "unavailable" is reported. Threads as
// GlobalKeyListener says.
std::unique_ptr<reading::GlobalKeyListener> make_portal_key_listener(
    reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers);

// The chord as a shortcut trigger: "CTRL+ALT+SHIFT+p" (modifier names, then
// the key's keysym name). Any thread.
std::string portal_trigger(const reading::KeyChord& chord);

}  // namespace orlune::adapters::global_keys
