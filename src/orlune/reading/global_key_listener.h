// SPDX-License-Identifier: MIT
#pragma once

// The port to the desktop's global keys: keys that reach Orlune while another
// window (the browser showing the stream) has the focus. Adapters implement it
// for X11, the desktop portal on Wayland and Windows; wx-free, so the session
// and the window can hold one without linking an adapter.
//
// Threads: construction, bind() and destruction on the UI thread; none of them
// waits for the display server or the bus (a listener works on a thread of its
// own with a connection of its own). Every handler runs on the UI thread,
// reached through the injected post-to-UI hook, and never after the listener
// has been destroyed.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/reading/key_chord.h"
#include "orlune/reading/reading_command.h"
#include "orlune/reading/reading_settings.h"

namespace orlune::reading {

// Runs work later on the UI thread; callable from any thread. The same shape
// as the audio player's hook, so one function serves both.
using PostToUi = std::function<void(std::function<void()>)>;

using GlobalKeyBinding = std::pair<KeyChord, ReadingCommand>;

struct GlobalKeyHandlers {
    // A bound key was pressed (once per press: holding the key repeats nothing).
    std::function<void(ReadingCommand command)> pressed;
    // A key could not be taken; the text, for one "[System]" line, names it.
    std::function<void(std::string text)> key_refused;
    // Global keys cannot work on this desktop at all; said at most once.
    std::function<void(std::string text)> unavailable;
    // The newest bind() has been carried out: each of its keys is taken or
    // its refusal was reported before this call.
    std::function<void()> bound;
};

class GlobalKeyListener {
public:
    virtual ~GlobalKeyListener() = default;

    // Makes exactly these keys the bound ones: keys bound before and no longer
    // named (switched off or changed) are released, new ones are taken. An
    // empty list releases every key. A key refused before is tried again when
    // bound again; its refusal is reported again only once it was taken or left
    // out in between. UI thread; returns at once.
    virtual void bind(std::vector<GlobalKeyBinding> keys) = 0;
};

// How the session gets its listener; the production one is
// adapters::make_global_key_listener. Empty: no global keys in this build.
using GlobalKeyListenerFactory = std::function<std::unique_ptr<GlobalKeyListener>(
    PostToUi post_to_ui, GlobalKeyHandlers handlers)>;

// The keys the settings bind: none when global keys are off; a key switched
// off (empty text) or one whose text cannot be read is left out, and a key
// given to two commands is the first one's. UI thread or any other.
std::vector<GlobalKeyBinding> global_key_bindings(const GlobalKeys& keys);
// One line for each key global_key_bindings leaves out against the choice:
// a text that is no key, a key already given to another command.
std::vector<std::string> global_key_problems(const GlobalKeys& keys);

// "Ctrl+Alt+Shift+P is used by another program."
std::string key_used_elsewhere_text(const KeyChord& chord);
// "Ctrl+Alt+Shift+F24 is not on this keyboard."
std::string key_not_on_keyboard_text(const KeyChord& chord);
// "Ctrl+Alt+Shift+P was not given by the desktop." (the desktop asked the user
// and the key was declined or given to something else)
std::string key_not_granted_text(const KeyChord& chord);
inline constexpr std::string_view GLOBAL_KEYS_UNAVAILABLE_TEXT =
    "Global keys are unavailable on this desktop.";

}  // namespace orlune::reading
