#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Another program on the test's X display: a small window of its own that
holds the input focus, so that keys pressed through XTest go to it and not to
the program under test; it can also grab keys first, as another program's own
global keys would. Plain Xlib through ctypes: nothing beyond libX11 needed.

    other_x_window.py [--grab CHORD ...]     (CHORD as "ctrl+alt+shift+p")

Prints "GRABBED <chord>" or "REFUSED <chord>" for each grab, then
"READY <window id>" once its window is mapped and has the focus, then
"KEY press|release <keysym name> <unix time>" for each key reaching its window,
the time taken as the event is read. Runs until it is terminated.
"""

import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                    ctypes.c_ulong]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                         ctypes.c_int, ctypes.c_int, ctypes.c_int]
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
x11.XLookupKeysym.restype = ctypes.c_ulong
x11.XLookupKeysym.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XKeysymToString.restype = ctypes.c_char_p
x11.XKeysymToString.argtypes = [ctypes.c_ulong]

KEY_PRESS, KEY_RELEASE, MAP_NOTIFY = 2, 3, 19
KEY_MASKS = (1 << 0) | (1 << 1)  # KeyPressMask | KeyReleaseMask
STRUCTURE_NOTIFY_MASK = 1 << 17
REVERT_TO_PARENT = 2
GRAB_MODE_ASYNC = 1
MODIFIERS = {"shift": 1 << 0, "ctrl": 1 << 2, "alt": 1 << 3}  # Shift, Control, Mod1


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(XErrorEvent))
errors = []


@ERROR_HANDLER
def on_error(_display, error):
    errors.append(error.contents.error_code)  # BadAccess (10): the key is grabbed already
    return 0


def say(line):
    print(line, flush=True)


def grab(display, root, chord):
    *modifiers, key = chord.split("+")
    mask = 0
    for name in modifiers:
        mask |= MODIFIERS[name]
    keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode()))
    errors.clear()
    x11.XGrabKey(display, keycode, mask, root, 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
    x11.XSync(display, 0)
    say(("REFUSED " if errors else "GRABBED ") + chord)


def main():
    chords = [sys.argv[i + 1] for i, arg in enumerate(sys.argv) if arg == "--grab"]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("other_x_window: no X display")
    x11.XSetErrorHandler(on_error)
    root = x11.XDefaultRootWindow(display)
    for chord in chords:
        grab(display, root, chord)
    window = x11.XCreateSimpleWindow(display, root, 600, 600, 200, 100, 0, 0, 0xffffff)
    x11.XStoreName(display, window, b"other program")
    x11.XSelectInput(display, window, KEY_MASKS | STRUCTURE_NOTIFY_MASK)
    x11.XMapRaised(display, window)
    event = XEvent()
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == MAP_NOTIFY:
            break
    x11.XSetInputFocus(display, window, REVERT_TO_PARENT, 0)
    x11.XSync(display, 0)
    say(f"READY {window}")
    while True:
        x11.XNextEvent(display, ctypes.byref(event))
        now = time.time()
        if event.type in (KEY_PRESS, KEY_RELEASE):
            name = x11.XKeysymToString(x11.XLookupKeysym(ctypes.byref(event), 0))
            kind = "press" if event.type == KEY_PRESS else "release"
            say(f"KEY {kind} {name.decode() if name else '?'} {now:.6f}")


if __name__ == "__main__":
    main()
