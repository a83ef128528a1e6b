// SPDX-License-Identifier: MIT
#include <cstdlib>
#include <string_view>
#include <utility>

#include "orlune/adapters/global_keys/global_keys.h"
#include "orlune/adapters/global_keys/portal_key_listener.h"
#include "orlune/adapters/global_keys/x11_key_listener.h"

namespace orlune::adapters {

namespace {

// On a Wayland desktop X11 grabs reach only the programs that run under
// XWayland, not the browser beside them; only the portal can give keys there.
bool wayland_desktop() {
    const char* session_type = std::getenv("XDG_SESSION_TYPE");
    if (session_type != nullptr && std::string_view(session_type) == "wayland") {
        return true;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    return wayland != nullptr && *wayland != '\0' && (x11 == nullptr || *x11 == '\0');
}

}  // namespace

std::unique_ptr<reading::GlobalKeyListener> make_global_key_listener(
    reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers) {
    if (wayland_desktop()) {
        return global_keys::make_portal_key_listener(std::move(post_to_ui), std::move(handlers));
    }
    return global_keys::make_x11_key_listener(std::move(post_to_ui), std::move(handlers));
}

}  // namespace orlune::adapters
