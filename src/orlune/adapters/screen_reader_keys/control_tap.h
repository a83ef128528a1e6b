// SPDX-License-Identifier: MIT
#pragma once

// Tells a lone tap of a Control key apart from Control used as a modifier.
// Screen readers stop their own speech on that tap; Orlune follows it by
// cutting the chat line being spoken. Pure: it only sees the order of key and
// button events, from whatever source the platform has.

#include <optional>
#include <set>

namespace orlune::adapters::screen_reader_keys {

enum class InputKind {
    key_press,
    key_release,
    button_press,  // a pointer button or wheel turn: Control+click is no tap
};

struct InputEvent {
    InputKind kind;
    unsigned code = 0;     // the key's code; any value for a button
    bool control = false;  // the key is a Control key (left or right)
};

// A tap is a Control key pressed while no other key is down and released
// before any other key or button was pressed; its release completes it.
// Auto-repeated presses of the held Control key change nothing. How long the
// key was held does not matter: screen readers do not time it either.
// One thread at a time.
class ControlTapDetector {
public:
    // Takes the next event in the order they happened; true when it completes
    // a tap.
    bool feed(const InputEvent& event);

private:
    std::set<unsigned> _held;          // keys pressed and not yet released
    std::optional<unsigned> _pending;  // the Control key that may become a tap
};

}  // namespace orlune::adapters::screen_reader_keys
