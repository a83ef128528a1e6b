// SPDX-License-Identifier: MIT
#include "orlune/adapters/global_keys/x11_key_listener.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "adapters/global_keys/global_keys_support.h"
#include "adapters/global_keys/other_x11_program.h"
#include "orlune/adapters/global_keys/global_keys.h"
#include "orlune/adapters/global_keys/key_reports.h"

namespace orlune::adapters::global_keys {
namespace {

using namespace std::chrono_literals;
using reading::KeyChord;
using reading::ReadingCommand;
using testing::bind_and_wait;
using testing::binding;
using testing::Clock;
using testing::Heard;
using testing::UiQueue;

class X11KeyListenerTest : public ::testing::Test {
protected:
    // One other program for all the tests: its connection also keeps the
    // server from resetting itself (and refusing connections for a moment)
    // whenever its last client leaves between two tests.
    static void SetUpTestSuite() {
        // An X11 desktop, whatever desktop runs the tests.
        ::setenv("XDG_SESSION_TYPE", "x11", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        _other = std::make_unique<testing::OtherX11Program>();
    }
    static void TearDownTestSuite() { _other.reset(); }

    void SetUp() override {
        ASSERT_TRUE(other.connected()) << "no X display";
        ASSERT_TRUE(other.has_focus());
        other.keys_received();  // drop what an earlier test left
    }

    std::unique_ptr<reading::GlobalKeyListener> make_listener() {
        return make_x11_key_listener(ui.poster(), heard.handlers());
    }

    // Presses the chord and waits for the command it delivers; the time from
    // the key's press to the delivery on the "UI thread".
    std::chrono::microseconds press_and_wait(const std::string& chord) {
        const std::size_t before = heard.pressed.size();
        const Clock::time_point sent = other.press(chord);
        if (!ui.run_until([&] { return heard.pressed.size() > before; })) {
            ADD_FAILURE() << chord << " delivered nothing";
            return {};
        }
        return std::chrono::duration_cast<std::chrono::microseconds>(heard.pressed_at[before] -
                                                                     sent);
    }

    // Nothing more is delivered within a short while.
    void expect_nothing_delivered(const char* why) {
        const std::size_t before = heard.pressed.size();
        ui.run_until([&] { return heard.pressed.size() > before; }, 150ms);
        EXPECT_EQ(heard.pressed.size(), before) << why;
    }

    static inline std::unique_ptr<testing::OtherX11Program> _other;
    testing::OtherX11Program& other = *_other;
    UiQueue ui;
    Heard heard;
};

std::vector<reading::GlobalKeyBinding> default_bindings() {
    return reading::global_key_bindings(reading::GlobalKeys{});
}

TEST_F(X11KeyListenerTest, EachKeyDeliversItsCommandWhileAnotherProgramHasTheFocus) {
    // The production factory picks the X11 listener on an X11 desktop.
    const auto listener = make_global_key_listener(ui.poster(), heard.handlers());
    bind_and_wait(*listener, ui, heard, default_bindings());
    ASSERT_TRUE(heard.refused.empty()) << heard.refused.front();
    other.keys_received();  // drop whatever came before

    const reading::GlobalKeys keys;
    std::vector<std::chrono::microseconds> latencies;
    for (std::size_t i = 0; i < reading::ALL_READING_COMMANDS.size(); ++i) {
        latencies.push_back(press_and_wait(keys.chords[i].c_str()));
        ASSERT_EQ(heard.pressed.size(), i + 1);
        EXPECT_EQ(heard.pressed[i], reading::ALL_READING_COMMANDS[i]) << keys.chords[i];
    }
    // The grabbed keys never reached the focused window; a chord nobody bound does.
    const std::vector<std::string> seen = other.keys_received();
    for (const std::string& chord : keys.chords) {
        const std::string letter(
            1, static_cast<char>(std::tolower(static_cast<unsigned char>(chord.back()))));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), letter), 0) << chord;
    }
    other.press("Ctrl+Alt+Shift+Q");
    const std::vector<std::string> unbound = other.keys_received();
    EXPECT_EQ(std::count(unbound.begin(), unbound.end(), "q"), 1);
    expect_nothing_delivered("an unbound chord");

    // The figure: from the key's press (XTest) to the command on the UI thread.
    for (int i = 0; i < 14; ++i) {
        latencies.push_back(press_and_wait("Ctrl+Alt+Shift+P"));
    }
    std::sort(latencies.begin(), latencies.end());
    const auto median = latencies[latencies.size() / 2];
    std::printf("global key press to command delivered: median %.2f ms, slowest %.2f ms (%zu)\n",
                static_cast<double>(median.count()) / 1000.0,
                static_cast<double>(latencies.back().count()) / 1000.0, latencies.size());
    EXPECT_LT(median, 50ms);
}

TEST_F(X11KeyListenerTest, KeysWorkWithCapsLockAndNumLockOnAndAHeldKeyCountsOnce) {
    const auto listener = make_listener();
    bind_and_wait(*listener, ui, heard, {binding("Ctrl+Alt+N", ReadingCommand::skip)});
    using Lock = testing::OtherX11Program::Lock;
    for (const Lock lock : {Lock::caps, Lock::num}) {
        other.toggle(lock);
        press_and_wait("Ctrl+Alt+N");
    }
    other.toggle(Lock::caps);
    other.toggle(Lock::num);
    EXPECT_EQ(heard.pressed.size(), 2u);

    // Held long enough for the server to repeat it (a plain key held as long
    // reaches the focused window more than once), the chord still counts once.
    other.keys_received();
    other.press("Ctrl+Q", 300ms);
    const std::vector<std::string> repeated = other.keys_received();
    ASSERT_GT(std::count(repeated.begin(), repeated.end(), "q"), 1)
        << "the server does not repeat held keys";
    other.press("Ctrl+Alt+N", 300ms);
    ui.run_until([&] { return heard.pressed.size() > 2; });
    expect_nothing_delivered("a held key repeated");
    EXPECT_EQ(heard.pressed.size(), 3u);
}

TEST_F(X11KeyListenerTest, AKeyAnotherProgramHoldsIsReportedByNameOnceAndTakenWhenItFrees) {
    ASSERT_TRUE(other.grab("Ctrl+Alt+Shift+P"));
    const auto listener = make_listener();
    bind_and_wait(*listener, ui, heard, default_bindings());
    ASSERT_EQ(heard.refused,
              std::vector<std::string>{"Ctrl+Alt+Shift+P is used by another program."});
    press_and_wait("Ctrl+Alt+Shift+N");  // the others are taken
    EXPECT_EQ(heard.pressed, std::vector<ReadingCommand>{ReadingCommand::skip});

    // Bound again while still held elsewhere: tried again, not said again.
    bind_and_wait(*listener, ui, heard, default_bindings());
    EXPECT_EQ(heard.refused.size(), 1u);

    // Once the other program lets go, the key is taken without a new
    // binding (X11 does not say when a grab ends: it is tried again).
    other.ungrab("Ctrl+Alt+Shift+P");
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (other.can_grab("Ctrl+Alt+Shift+P") && std::chrono::steady_clock::now() < until) {
        ui.run_until([] { return false; }, 100ms);
    }
    EXPECT_EQ(heard.refused.size(), 1u);
    press_and_wait("Ctrl+Alt+Shift+P");
    EXPECT_EQ(heard.pressed.back(), ReadingCommand::pause_resume);
    EXPECT_FALSE(other.can_grab("Ctrl+Alt+Shift+P"));
}

TEST_F(X11KeyListenerTest, BindingAnewReleasesKeysSwitchedOffOrChangedAndClosingReleasesAll) {
    auto listener = make_listener();
    bind_and_wait(*listener, ui, heard,
                  {binding("Ctrl+Alt+Shift+P", ReadingCommand::pause_resume),
                   binding("Ctrl+Alt+Shift+N", ReadingCommand::skip)});
    EXPECT_FALSE(other.can_grab("Ctrl+Alt+Shift+N"));

    // Skip moves to another key; the same key now serves another command.
    bind_and_wait(*listener, ui, heard,
                  {binding("Ctrl+Alt+Shift+P", ReadingCommand::repeat),
                   binding("Ctrl+Alt+Shift+K", ReadingCommand::skip)});
    EXPECT_TRUE(other.can_grab("Ctrl+Alt+Shift+N"));
    EXPECT_FALSE(other.can_grab("Ctrl+Alt+Shift+K"));
    other.press("Ctrl+Alt+Shift+N");
    expect_nothing_delivered("a key switched off");
    press_and_wait("Ctrl+Alt+Shift+K");
    press_and_wait("Ctrl+Alt+Shift+P");
    EXPECT_EQ(heard.pressed, (std::vector{ReadingCommand::skip, ReadingCommand::repeat}));

    bind_and_wait(*listener, ui, heard, {});
    EXPECT_TRUE(other.can_grab("Ctrl+Alt+Shift+K"));

    bind_and_wait(*listener, ui, heard, default_bindings());
    EXPECT_FALSE(other.can_grab("Ctrl+Alt+Shift+S"));
    listener.reset();
    for (const std::string& chord : reading::GlobalKeys{}.chords) {
        EXPECT_TRUE(other.can_grab(chord)) << chord << " still held after closing";
    }
    EXPECT_TRUE(heard.refused.empty());
}

TEST_F(X11KeyListenerTest, WithoutADisplayGlobalKeysAreUnavailableOnce) {
    const std::string display = ::getenv("DISPLAY");
    ::setenv("DISPLAY", ":9999", 1);  // nobody serves it
    const auto listener = make_listener();
    bind_and_wait(*listener, ui, heard, default_bindings());
    ::setenv("DISPLAY", display.c_str(), 1);
    bind_and_wait(*listener, ui, heard, default_bindings());
    EXPECT_EQ(heard.unavailable,
              std::vector<std::string>{"Global keys are unavailable on this desktop."});
    EXPECT_TRUE(heard.refused.empty());
}

TEST(KeyReports, NothingPostedReachesTheOwnerOnceTheListenerHasGone) {
    UiQueue ui;
    Heard heard;
    {
        KeyReports reports(ui.poster(), heard.handlers());
        reports.pressed(ReadingCommand::skip);
        reports.key_refused("refused");
        reports.unavailable();
        reports.unavailable();
        ui.run_pending();
        reports.pressed(ReadingCommand::repeat);  // posted, then the listener goes
    }
    ui.run_pending();
    EXPECT_EQ(heard.pressed, std::vector<ReadingCommand>{ReadingCommand::skip});
    EXPECT_EQ(heard.refused, std::vector<std::string>{"refused"});
    EXPECT_EQ(heard.unavailable.size(), 1u);
}

}  // namespace
}  // namespace orlune::adapters::global_keys
