// SPDX-License-Identifier: MIT
#include "orlune/adapters/global_keys/portal_key_listener.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "adapters/global_keys/global_keys_support.h"
#include "orlune/adapters/global_keys/global_keys.h"

// Checks the global keys that go through the desktop's shortcuts portal: how a chord is written
// for it, what is reported when no portal is on the bus, and how the listener behaves with one
// that answers or stays silent. FakePortal runs a Python script as a child process; tests prompt
// it and read back its log over the session bus, while the listener talks to it under the portal's
// usual name. What the listener reports waits in UiQueue, so the queue has to be run before Heard
// shows it.
extern char** environ;

namespace orlune::adapters::global_keys {
namespace {

using namespace std::chrono_literals;
using reading::ReadingCommand;
using testing::bind_and_wait;
using testing::binding;
using testing::Heard;
using testing::UiQueue;

constexpr char PORTAL_NAME[] = "org.freedesktop.portal.Desktop";

TEST(PortalTrigger, WritesModifiersInCapitalsAndTheKeyByItsKeysymName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Alt+Shift+P", "CTRL+ALT+SHIFT+p"},
        {"Super+F5", "LOGO+F5"},
        {"Ctrl+Alt+PageUp", "CTRL+ALT+Page_Up"},
        {"Alt+Space", "ALT+space"},
        {"Ctrl+Alt+7", "CTRL+ALT+7"},
    };
    for (const auto& [chord, trigger] : cases) {
        EXPECT_EQ(portal_trigger(reading::parse_key_chord(chord)), trigger);
    }
}

// The session bus the test runs in (the wrapper's private one).
GDBusConnection* session_bus() {
    // GLib hands out one shared connection and adds a reference for each call, so every caller
    // must unref what it gets. The result is null when there is no bus.
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

bool name_has_owner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr);
    // GLib writes a gboolean, which is as wide as an int, so a plain bool would be too small here.
    // A failed call leaves it FALSE and counts as no owner.
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    return owned != FALSE;
}

TEST(GlobalKeysOnWayland, WithoutAPortalOnTheBusGlobalKeysAreUnavailableOnce) {
    GDBusConnection* bus = session_bus();
    ASSERT_NE(bus, nullptr) << "no session bus";
    // A portal already on this bus would be found by the listener, and the test would prove
    // nothing.
    ASSERT_FALSE(name_has_owner(bus, PORTAL_NAME));
    g_object_unref(bus);

    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    UiQueue ui;
    Heard heard;
    // The Wayland setting surrounds this call alone, so it is in force only while the listener is
    // made, not during the binds below.
    const auto listener = make_global_key_listener(ui.poster(), heard.handlers());
    ::unsetenv("XDG_SESSION_TYPE");
    bind_and_wait(*listener, ui, heard, reading::global_key_bindings(reading::GlobalKeys{}));
    bind_and_wait(*listener, ui, heard, {});
    // Two binds were made, the second with no keys, yet the message may come only once.
    EXPECT_EQ(heard.unavailable,
              std::vector<std::string>{"Global keys are unavailable on this desktop."});
    EXPECT_TRUE(heard.refused.empty());
}

// The stand-in portal, started on the test's private bus.
class FakePortal {
public:
    // The child gets its settings through the environment, so they are set before the spawn and
    // removed after it; the child keeps its own copy. ORLUNE_SOURCE_DIR must be set. A constructor
    // cannot stop a test, so each test asserts running() first.
    explicit FakePortal(const std::string& decline, bool silent = false) {
        const std::string script = std::string(::getenv("ORLUNE_SOURCE_DIR")) +
                                   "/tests/adapters/global_keys/fake_shortcuts_portal.py";
        ::setenv("FAKE_PORTAL_DECLINE", decline.c_str(), 1);
        ::setenv("FAKE_PORTAL_SILENT", silent ? "1" : "0", 1);
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                        nullptr};
        if (::posix_spawn(&_pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
            _pid = 0;
        }
        ::unsetenv("FAKE_PORTAL_DECLINE");
        ::unsetenv("FAKE_PORTAL_SILENT");
        _bus = session_bus();
        // The script needs time to start and claim its name: up to 200 sleeps of 20 ms, about four
        // seconds. Without a child there is no wait.
        for (int i = 0; i < 200 && _pid != 0 && !name_has_owner(_bus, PORTAL_NAME); ++i) {
            std::this_thread::sleep_for(20ms);
        }
    }
    ~FakePortal() {
        // Signalling pid 0 would hit the test's own process group. Waiting for the child reaps it
        // and keeps two portals from running at once.
        if (_pid != 0) {
            ::kill(_pid, SIGTERM);
            ::waitpid(_pid, nullptr, 0);
        }
        g_object_unref(_bus);
    }

    bool running() { return _pid != 0 && name_has_owner(_bus, PORTAL_NAME); }

    void activate(const char* shortcut) { call("Activate", g_variant_new("(s)", shortcut)); }

    std::vector<std::string> log() {
        std::vector<std::string> lines;
        GVariant* reply = call("Log", nullptr);
        if (reply != nullptr) {
            GVariantIter* iter = nullptr;
            g_variant_get(reply, "(as)", &iter);
            const gchar* line = nullptr;
            // "&s" lends a pointer into the reply, so each line is copied before the reply is
            // released.
            while (g_variant_iter_next(iter, "&s", &line)) {
                lines.emplace_back(line);
            }
            g_variant_iter_free(iter);
            g_variant_unref(reply);
        }
        return lines;
    }

private:
    // Blocks for at most two seconds. An error marks the test as failed without ending it and
    // gives null, which log() turns into an empty list.
    GVariant* call(const char* method, GVariant* parameters) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            _bus, PORTAL_NAME, "/org/freedesktop/portal/desktop", "org.orlune.test.FakePortal",
            method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (error != nullptr) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return reply;
    }

    pid_t _pid = 0;
    GDBusConnection* _bus = nullptr;
};

bool starts_with(const std::string& text, const std::string& prefix) {
    // compare() cuts the range to the text's length, so a text shorter than the prefix is simply
    // unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(PortalKeyListener, AsksForEachKeyReportsTheOnesRefusedAndDeliversActivations) {
    FakePortal portal("skip");
    ASSERT_TRUE(portal.running());
    UiQueue ui;
    Heard heard;
    auto listener = make_portal_key_listener(ui.poster(), heard.handlers());
    bind_and_wait(*listener, ui, heard,
                  {binding("Ctrl+Alt+Shift+P", ReadingCommand::pause_resume),
                   binding("Ctrl+Alt+Shift+N", ReadingCommand::skip)});
    EXPECT_TRUE(heard.unavailable.empty());
    EXPECT_EQ(heard.refused,
              std::vector<std::string>{"Ctrl+Alt+Shift+N was not given by the desktop."});
    std::vector<std::string> log = portal.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(starts_with(log[0], "create ")) << log[0];
    // "create " is seven characters long, so "create abc" yields "abc", the session's name.
    const std::string first_session = log[0].substr(7);
    EXPECT_EQ(log[1],
              "bind " + first_session + " pause_resume=CTRL+ALT+SHIFT+p skip=CTRL+ALT+SHIFT+n");

    portal.activate("pause_resume");
    ASSERT_TRUE(ui.run_until([&] { return !heard.pressed.empty(); }));
    EXPECT_EQ(heard.pressed, std::vector<ReadingCommand>{ReadingCommand::pause_resume});
    portal.activate("skip");  // not given: nothing happens
    // Silence cannot be waited for, so a wrong delivery gets 200 ms to show up.
    ui.run_until([&] { return heard.pressed.size() > 1; }, 200ms);
    EXPECT_EQ(heard.pressed.size(), 1u);

    // Binding anew closes the session and asks again in a new one.
    bind_and_wait(*listener, ui, heard, {binding("Alt+F7", ReadingCommand::repeat)});
    log = portal.log();
    // The log keeps its earlier lines: the first two, then a close, a create and a bind.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2], "close " + first_session);
    EXPECT_TRUE(starts_with(log[3], "create ")) << log[3];
    EXPECT_EQ(log[4], "bind " + log[3].substr(7) + " repeat=ALT+F7");
    portal.activate("repeat");
    ASSERT_TRUE(ui.run_until([&] { return heard.pressed.size() > 1; }));
    EXPECT_EQ(heard.pressed.back(), ReadingCommand::repeat);

    listener.reset();
    log = portal.log();
    // The log is read without waiting, so the close must be on its way by the time reset()
    // returns.
    EXPECT_EQ(log.back(), "close " + log[3].substr(7));
    EXPECT_EQ(heard.refused.size(), 1u);
}

TEST(PortalKeyListener, APortalThatNeverAnswersHoldsUpNeitherBindingNorClosing) {
    FakePortal portal("", true);
    ASSERT_TRUE(portal.running());
    UiQueue ui;
    Heard heard;
    auto listener = make_portal_key_listener(ui.poster(), heard.handlers());
    const auto asked = testing::Clock::now();
    listener->bind({binding("Ctrl+Alt+Shift+P", ReadingCommand::pause_resume)});
    listener->bind({binding("Ctrl+Alt+Shift+N", ReadingCommand::skip)});
    // Both binds together must return within 50 ms, which rules out waiting for the portal inside
    // bind().
    EXPECT_LT(testing::Clock::now() - asked, 50ms);
    // The listener now waits for an answer to its first request.
    for (int i = 0; i < 150 && portal.log().size() < 2; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(portal.log().size(), 2u);
    const auto closing = testing::Clock::now();
    // Closing happens with a request still unanswered and must not sit out that request's timeout.
    listener.reset();
    EXPECT_LT(testing::Clock::now() - closing, 1s);
    EXPECT_EQ(heard.bound, 0);
}

}  // namespace
}  // namespace orlune::adapters::global_keys
