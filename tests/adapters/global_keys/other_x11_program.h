// SPDX-License-Identifier: MIT
#pragma once

// Another program on the same X display as the listener under test: it holds
// the input focus in a window of its own, presses keys through XTest as a
// user does, and grabs keys itself. Xlib stays inside its .cpp (its macros
// clash with GoogleTest's names). Test thread only.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orlune::adapters::global_keys::testing {

class OtherX11Program {
public:
    // Connects to DISPLAY, shows its window and takes the focus.
    OtherX11Program();
    ~OtherX11Program();
    OtherX11Program(const OtherX11Program&) = delete;
    OtherX11Program& operator=(const OtherX11Program&) = delete;

    bool connected() const;
    bool has_focus();

    // Presses the chord ("Ctrl+Alt+Shift+P"): modifiers down, the key down,
    // held for `held`, and up, modifiers up. Returns when the key's press was
    // sent to the server.
    std::chrono::steady_clock::time_point press(
        const std::string& chord, std::chrono::milliseconds held = std::chrono::milliseconds(0));

    enum class Lock { caps, num };
    // One press and release: turns the lock on when off, off when on.
    void toggle(Lock lock);

    // The keys that reached the focused window since the last call, by
    // keysym name ("p", "Control_L").
    std::vector<std::string> keys_received();

    // Grabs or lets go of the chord exactly as written (no lock variants) on
    // the root window; grab() is false when another client holds it.
    bool grab(const std::string& chord);
    void ungrab(const std::string& chord);
    // Whether this program could grab the chord now. Leaves nothing grabbed.
    bool can_grab(const std::string& chord);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace orlune::adapters::global_keys::testing
