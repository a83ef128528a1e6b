// SPDX-License-Identifier: MIT
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "orlune/adapters/screen_reader_keys/control_tap.h"
#include "orlune/adapters/screen_reader_keys/stop_key_watcher.h"

namespace orlune::adapters::screen_reader_keys {

namespace {

constexpr std::string_view NOT_WATCHED = "Tapping Control does not stop chat speech here: ";

bool non_empty_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool wayland_session() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return non_empty_variable("WAYLAND_DISPLAY") ||
           (type != nullptr && std::string_view(type) == "wayland");
}

// The key codes that give a Control key in the first group and level.
std::set<unsigned> control_keys(Display* display) {
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    std::set<unsigned> keys;
    for (int code = first; code <= last; ++code) {
        const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
        if (sym == XK_Control_L || sym == XK_Control_R) {
            keys.insert(static_cast<unsigned>(code));
        }
    }
    return keys;
}

// What the posted callbacks reach; dropped with the watcher, so that work
// posted before a close and run after it does nothing.
struct Shared {
    StopKeyCallbacks callbacks;
};

class XInputStopKeyWatcher final : public StopKeyWatcher {
public:
    XInputStopKeyWatcher(StopKeyCallbacks callbacks, PostToUi post_to_ui)
        : _shared(std::make_shared<Shared>(Shared{std::move(callbacks)})),
          _post_to_ui(std::move(post_to_ui)) {
        if (wayland_session()) {
            report_unavailable(std::string(NOT_WATCHED) +
                               "on Wayland, Orlune cannot see keys pressed in other windows.");
            return;
        }
        // Read here: the environment is not for other threads to read.
        const char* display = std::getenv("DISPLAY");
        std::string display_name = display != nullptr ? display : "";
        if (pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            report_unavailable(std::string(NOT_WATCHED) + "the watch could not be set up.");
            return;
        }
        _thread = std::thread([this, name = std::move(display_name)] { watch(name); });
    }

    ~XInputStopKeyWatcher() override { close(); }

    void close() override {
        if (_thread.joinable()) {
            const char byte = 0;
            // A full pipe already wakes the thread; nothing else can fail here.
            [[maybe_unused]] const auto written = write(_wake[1], &byte, 1);
            _thread.join();
        }
        for (int& fd : _wake) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
        _shared.reset();
    }

private:
    // The watching thread. Every Xlib call on this display is made here, so
    // the toolkit's own display, used on the UI thread, is never shared.
    void watch(const std::string& display_name) {
        Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
        if (display == nullptr) {
            report_unavailable(std::string(NOT_WATCHED) + "the X display cannot be opened.");
            return;
        }
        int opcode = 0, first_event = 0, first_error = 0;
        int major = 2, minor = 2;
        if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) ||
            XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
            (major == 2 && minor < 2)) {
            XCloseDisplay(display);
            report_unavailable(std::string(NOT_WATCHED) + "the X server lacks XInput 2.2.");
            return;
        }
        // Raw events reach every client that selects them on the root window,
        // whoever has the focus or a grab, and selecting them takes nothing
        // away from anyone. Master devices only: each key comes once, not
        // again from the physical keyboard it came from.
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
        XSync(display, False);
        std::set<unsigned> controls = control_keys(display);
        post([](Shared& shared) {
            if (shared.callbacks.watching) {
                shared.callbacks.watching();
            }
        });

        ControlTapDetector detector;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {_wake[0], POLLIN, 0}};
        for (;;) {
            // Events Xlib has already read never wake poll: take them first.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MappingNotify) {
                    XRefreshKeyboardMapping(&event.xmapping);
                    controls = control_keys(display);
                    continue;
                }
                if (event.xcookie.type != GenericEvent || event.xcookie.extension != opcode ||
                    !XGetEventData(display, &event.xcookie)) {
                    continue;
                }
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                const auto code = static_cast<unsigned>(raw->detail);
                bool tap = false;
                switch (raw->evtype) {
                    case XI_RawKeyPress:
                        tap = detector.feed({InputKind::key_press, code, controls.count(code) > 0});
                        break;
                    case XI_RawKeyRelease:
                        tap =
                            detector.feed({InputKind::key_release, code, controls.count(code) > 0});
                        break;
                    case XI_RawButtonPress:
                        tap = detector.feed({InputKind::button_press, code, false});
                        break;
                    default:
                        break;
                }
                XFreeEventData(display, &event.xcookie);
                if (tap) {
                    post([](Shared& shared) {
                        if (shared.callbacks.tapped) {
                            shared.callbacks.tapped();
                        }
                    });
                }
            }
            if (poll(fds, 2, -1) < 0) {
                continue;  // a signal; look again
            }
            if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                break;
            }
        }
        XCloseDisplay(display);
    }

    void report_unavailable(std::string reason) {
        post([reason = std::move(reason)](Shared& shared) {
            if (shared.callbacks.unavailable) {
                shared.callbacks.unavailable(reason);
            }
        });
    }

    // Runs `work` on the UI thread with the shared state, unless the watcher
    // has gone by then.
    template <typename Work>
    void post(Work work) {
        if (!_post_to_ui) {
            return;
        }
        _post_to_ui([weak = std::weak_ptr<Shared>(_shared), work = std::move(work)] {
            if (const auto shared = weak.lock()) {
                work(*shared);
            }
        });
    }

    std::shared_ptr<Shared> _shared;
    PostToUi _post_to_ui;
    int _wake[2] = {-1, -1};
    std::thread _thread;
};

}  // namespace

std::unique_ptr<StopKeyWatcher> make_stop_key_watcher(StopKeyCallbacks callbacks,
                                                      PostToUi post_to_ui) {
    return std::make_unique<XInputStopKeyWatcher>(std::move(callbacks), std::move(post_to_ui));
}

}  // namespace orlune::adapters::screen_reader_keys
