// SPDX-License-Identifier: MIT
#include "adapters/global_keys/other_x11_program.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <thread>
#include <utility>

#include "orlune/reading/key_chord.h"

namespace orlune::adapters::global_keys::testing {

namespace {

// The test's own Xlib error handler: the listener's connection is XCB's own,
// so only this program's requests reach it.
int last_error_code = 0;
int remember_error(Display*, XErrorEvent* error) {
    last_error_code = error->error_code;
    return 0;
}

KeySym keysym_of(const reading::Key& key) {
    if (const auto* letter = std::get_if<reading::LetterKey>(&key)) {
        return XK_a + static_cast<KeySym>(letter->letter - 'A');
    }
    if (const auto* function = std::get_if<reading::FunctionKey>(&key)) {
        return XK_F1 + static_cast<KeySym>(function->number - 1);
    }
    throw std::invalid_argument("the tests press letters and function keys only");
}

}  // namespace

struct OtherX11Program::Impl {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;

    std::pair<KeyCode, unsigned> key_and_mask(const std::string& text) const {
        const reading::KeyChord chord = reading::parse_key_chord(text);
        const unsigned modifiers = (chord.ctrl ? ControlMask : 0) | (chord.alt ? Mod1Mask : 0) |
                                   (chord.shift ? ShiftMask : 0) | (chord.super ? Mod4Mask : 0);
        return {XKeysymToKeycode(display, keysym_of(chord.key)), modifiers};
    }

    bool grab_request(const std::string& text, bool take) {
        const auto [key, modifiers] = key_and_mask(text);
        last_error_code = 0;
        if (take) {
            XGrabKey(display, key, modifiers, DefaultRootWindow(display), True, GrabModeAsync,
                     GrabModeAsync);
        } else {
            XUngrabKey(display, key, modifiers, DefaultRootWindow(display));
        }
        XSync(display, False);
        return last_error_code == 0;
    }
};

OtherX11Program::OtherX11Program() : _impl(std::make_unique<Impl>()) {
    Display* display = _impl->display;
    if (display == nullptr) {
        return;
    }
    XSetErrorHandler(remember_error);
    // A held key repeats after 100 ms, every 20 ms (the server's own default
    // waits 660 ms), so that a test of held keys stays short.
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 100, 20);
    _impl->window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(display, _impl->window, KeyPressMask | StructureNotifyMask);
    XMapRaised(display, _impl->window);
    XEvent event;
    do {
        XWindowEvent(display, _impl->window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(display, _impl->window, RevertToParent, CurrentTime);
    XSync(display, False);
}

OtherX11Program::~OtherX11Program() {
    if (_impl->display != nullptr) {
        XCloseDisplay(_impl->display);
    }
}

bool OtherX11Program::connected() const {
    return _impl->display != nullptr;
}

bool OtherX11Program::has_focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(_impl->display, &focus, &revert);
    return focus == _impl->window;
}

std::chrono::steady_clock::time_point OtherX11Program::press(const std::string& text,
                                                             std::chrono::milliseconds held) {
    // The server repeats a held key as a release and a press with the same
    // time (in milliseconds), which the listener tells apart by just that; no
    // person presses a key again within the millisecond, a test would.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Display* display = _impl->display;
    const reading::KeyChord chord = reading::parse_key_chord(text);
    std::vector<KeyCode> modifiers;
    const std::pair<bool, KeySym> wanted[] = {
        {chord.ctrl, XK_Control_L},
        {chord.alt, XK_Alt_L},
        {chord.shift, XK_Shift_L},
        {chord.super, XK_Super_L},
    };
    for (const auto& [on, keysym] : wanted) {
        if (on) {
            modifiers.push_back(XKeysymToKeycode(display, keysym));
        }
    }
    const KeyCode key = XKeysymToKeycode(display, keysym_of(chord.key));
    for (const KeyCode modifier : modifiers) {
        XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    }
    XSync(display, False);
    const auto sent = std::chrono::steady_clock::now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(held);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
        XTestFakeKeyEvent(display, *modifier, False, CurrentTime);
    }
    XSync(display, False);
    return sent;
}

void OtherX11Program::toggle(Lock lock) {
    Display* display = _impl->display;
    const KeyCode key = XKeysymToKeycode(display, lock == Lock::caps ? XK_Caps_Lock : XK_Num_Lock);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XSync(display, False);
}

std::vector<std::string> OtherX11Program::keys_received() {
    XSync(_impl->display, False);
    std::vector<std::string> keys;
    XEvent event;
    while (XCheckWindowEvent(_impl->display, _impl->window, KeyPressMask, &event)) {
        const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
        keys.emplace_back(name != nullptr ? name : "?");
    }
    return keys;
}

bool OtherX11Program::grab(const std::string& chord) {
    return _impl->grab_request(chord, true);
}

void OtherX11Program::ungrab(const std::string& chord) {
    _impl->grab_request(chord, false);
}

bool OtherX11Program::can_grab(const std::string& chord) {
    const bool granted = grab(chord);
    if (granted) {
        ungrab(chord);
    }
    return granted;
}

}  // namespace orlune::adapters::global_keys::testing
