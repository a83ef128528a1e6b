// SPDX-License-Identifier: MIT
#include "orlune/adapters/screen_reader_keys/stop_key_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

// Xlib defines macros (None, Bool) that GoogleTest uses as names: after it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// The watcher on a private X display, with real key presses from the XTEST
// extension and a focused window of another client that must still get them.

namespace orlune::adapters::screen_reader_keys {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The test's stand-in for the UI thread: posted work waits until it is run.
class PostedWork {
public:
    PostToUi poster() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(_mutex);
            _work.push_back(std::move(work));
        };
    }
    std::size_t waiting() {
        std::lock_guard lock(_mutex);
        return _work.size();
    }
    void run_all() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(_mutex);
                if (_work.empty()) {
                    return;
                }
                work = std::move(_work.front());
                _work.pop_front();
            }
            work();
        }
    }

private:
    std::mutex _mutex;
    std::deque<std::function<void()>> _work;
};

// Another program's window with the keyboard focus; it counts the key
// presses it is given.
class FocusedWindow {
public:
    explicit FocusedWindow(Display* display) : _display(display) {
        _window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(display, _window, KeyPressMask | StructureNotifyMask);
        XMapWindow(display, _window);
        for (XEvent event;;) {
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                break;
            }
        }
        XSetInputFocus(display, _window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    ~FocusedWindow() { XDestroyWindow(_display, _window); }

    int key_presses() {
        while (XPending(_display) > 0) {
            XEvent event;
            XNextEvent(_display, &event);
            _presses += event.type == KeyPress ? 1 : 0;
        }
        return _presses;
    }
    Window window() const { return _window; }

private:
    Display* _display;
    Window _window;
    int _presses = 0;
};

class StopKeyWatcherTest : public ::testing::Test {
protected:
    // The X server starts over whenever its last client leaves, and refuses
    // connections meanwhile: one connection stays open for all the tests.
    static void SetUpTestSuite() { keeper = XOpenDisplay(nullptr); }
    static void TearDownTestSuite() {
        if (keeper != nullptr) {
            XCloseDisplay(keeper);
        }
    }

    void SetUp() override {
        ASSERT_NE(keyboard, nullptr) << "no X display";
        ASSERT_NE(program, nullptr);
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(keyboard, &event_base, &error_base, &major, &minor));
    }
    void TearDown() override {
        watcher.reset();
        for (Display* display : {keyboard, program}) {
            if (display != nullptr) {
                XCloseDisplay(display);
            }
        }
    }

    StopKeyCallbacks callbacks() {
        return {[this] { ++taps; }, [this] { watching = true; },
                [this](const std::string& reason) { unavailable = reason; }};
    }
    void start() {
        watcher = make_stop_key_watcher(callbacks(), posted.poster());
        ASSERT_TRUE(run_until([&] { return watching || unavailable; }));
        ASSERT_TRUE(watching) << *unavailable;
    }

    // Runs the stand-in UI thread until `done`, at most five seconds.
    bool run_until(const std::function<bool()>& done) {
        const auto end = Clock::now() + 5s;
        while (!done()) {
            if (Clock::now() > end) {
                return false;
            }
            posted.run_all();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // Presses and releases through XTEST, one word each: a key name and + or
    // -, or "click" for the first pointer button. Returns the key presses.
    int type(const std::string& script) {
        std::istringstream words(script);
        int presses = 0;
        for (std::string word; words >> word;) {
            if (word == "click") {
                XTestFakeButtonEvent(keyboard, 1, True, CurrentTime);
                XTestFakeButtonEvent(keyboard, 1, False, CurrentTime);
                continue;
            }
            const bool press = word.back() == '+';
            word.pop_back();
            const KeyCode code = XKeysymToKeycode(keyboard, XStringToKeysym(word.c_str()));
            EXPECT_NE(code, 0) << word;
            XTestFakeKeyEvent(keyboard, code, press ? True : False, CurrentTime);
            presses += press ? 1 : 0;
        }
        XSync(keyboard, False);
        return presses;
    }

    // The taps `script` gave: a lone tap follows it, and once that one has
    // arrived every earlier event has been seen (they are read in order).
    // A while more lets a tap too many show.
    std::optional<int> taps_of(const std::string& script) {
        const int before = taps;
        sent_presses += type(script + " Control_L+ Control_L-");
        if (!run_until([&] { return taps > before; })) {
            return std::nullopt;
        }
        const auto settle = Clock::now() + 300ms;
        run_until([&] { return Clock::now() > settle; });
        return taps - before - 1;
    }

    static inline Display* keeper = nullptr;
    Display* keyboard = XOpenDisplay(nullptr);
    Display* program = XOpenDisplay(nullptr);
    PostedWork posted;
    std::unique_ptr<StopKeyWatcher> watcher;
    int taps = 0;
    bool watching = false;
    std::optional<std::string> unavailable;
    int sent_presses = 0;
};

TEST_F(StopKeyWatcherTest,
       ALoneControlTapInAnotherProgramsWindowFiresOnceAndTheWindowGetsEveryKey) {
    FocusedWindow window(program);
    start();
    struct Case {
        const char* script;
        int taps;
    };
    const Case cases[] = {
        {"Control_L+ Control_L-", 1},       {"Control_R+ Control_R-", 1},
        {"Control_L+ c+ c- Control_L-", 0}, {"Control_R+ a+ Control_R- a-", 0},
        {"Shift_L+ Shift_L-", 0},           {"Shift_L+ Control_L+ Control_L- Shift_L-", 0},
        {"Control_L+ click Control_L-", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(taps_of(c.script), c.taps);
    }
    // Nothing was held back or taken away from the focused window.
    ASSERT_TRUE(run_until([&] { return window.key_presses() >= sent_presses; }));
    EXPECT_EQ(window.key_presses(), sent_presses);
}

TEST_F(StopKeyWatcherTest, TakesNoGrabAndSeesTapsWhileAnotherProgramHoldsTheKeyboard) {
    FocusedWindow window(program);
    start();
    ASSERT_EQ(
        XGrabKeyboard(program, window.window(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
        GrabSuccess);
    XSync(program, False);
    EXPECT_EQ(taps_of(""), 0);
    XUngrabKeyboard(program, CurrentTime);
    XSync(program, False);
}

TEST_F(StopKeyWatcherTest, ClosesPromptlyAndDropsATapPostedBeforeTheClose) {
    start();
    type("Control_L+ Control_L-");
    const auto end = Clock::now() + 5s;
    while (posted.waiting() == 0 && Clock::now() < end) {
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(posted.waiting(), 1u) << "the tap was not posted";
    const auto begin = Clock::now();
    watcher->close();
    const auto took = Clock::now() - begin;
    std::printf("[ figure   ] close took %lld us\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_LT(took, 100ms);
    posted.run_all();
    EXPECT_EQ(taps, 0);
    watcher->close();  // a second close does nothing
    watcher.reset();
}

// The environment is changed for one case at a time and put back: the
// watcher reads it when it is made.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name)) {
            _old = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (_old) {
            setenv(_name, _old->c_str(), 1);
        } else {
            unsetenv(_name);
        }
    }

private:
    const char* _name;
    std::optional<std::string> _old;
};

TEST_F(StopKeyWatcherTest, SaysOnceWhyItCannotWatchOnWaylandOrWithoutADisplay) {
    struct Case {
        const char* variable;
        const char* value;
        const char* reason;
    };
    const Case cases[] = {
        {"WAYLAND_DISPLAY", "wayland-0",
         "Tapping Control does not stop chat speech here: on Wayland, Orlune cannot see keys "
         "pressed in other windows."},
        {"XDG_SESSION_TYPE", "wayland",
         "Tapping Control does not stop chat speech here: on Wayland, Orlune cannot see keys "
         "pressed in other windows."},
        {"DISPLAY", ":4097",
         "Tapping Control does not stop chat speech here: the X display cannot be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        unavailable.reset();
        watching = false;
        int reports = 0;
        StopKeyCallbacks told = callbacks();
        told.unavailable = [&](const std::string& reason) {
            unavailable = reason;
            ++reports;
        };
        {
            ScopedVariable variable(c.variable, c.value);
            watcher = make_stop_key_watcher(std::move(told), posted.poster());
        }
        ASSERT_TRUE(run_until([&] { return unavailable.has_value(); }));
        EXPECT_EQ(*unavailable, c.reason);
        const auto settle = Clock::now() + 100ms;
        run_until([&] { return Clock::now() > settle; });
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(watching);
        watcher.reset();
    }
}

}  // namespace
}  // namespace orlune::adapters::screen_reader_keys
