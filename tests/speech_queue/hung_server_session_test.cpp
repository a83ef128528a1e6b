// SPDX-License-Identifier: MIT
// A whole run against the real Speech Dispatcher in its hanging state (the
// system's default configuration on a machine without audio, started by
// run_speechd_default.sh): chat keeps appearing in the log, one "[System]"
// line says that speech is not answering, the calls of the UI thread never
// wait, Stop reaches idle within a second and closing takes under two.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "speech_queue/speechd_session.h"

namespace orlune::session {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::count_of;

TEST(HungServerSessionTest, ChatGoesOnInTheLogStopAndCloseAreQuickAndTheSilenceIsToldOnce) {
    if (std::getenv("SPEECHD_ADDRESS") == nullptr) {
        GTEST_SKIP() << "run through tests/support/run_speechd_default.sh";
    }
    testing::SpeechdSessionParts parts;
    std::string log;
    std::vector<bool> running;

    SessionSetup setup = parts.setup();
    // A text the server began but has not ended after 1.5 s counts as hung.
    setup.speaker_environment.speech_timings.end_timeout = 1500ms;
    setup.speaker_environment.speech_timings.per_character = 0ms;
    SessionObserver observer;
    observer.log_appended = [&](std::string_view added) { log += added; };
    observer.running_changed = [&](bool now) { running.push_back(now); };
    auto session = std::make_unique<Session>(std::move(setup), std::move(observer));

    std::chrono::microseconds slowest_tick{0};
    const auto ui_turn = [&] {
        parts.posted.run_all();
        const auto start = Clock::now();
        session->tick();
        slowest_tick =
            std::max(slowest_tick,
                     std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
    };
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    auto& queue = SessionTestAccess::queue(*session);
    const auto started = Clock::now();
    int sent = 0;
    while (Clock::now() - started < 8s && count_of(log, std::string(SPEECH_NOT_ANSWERING)) == 0) {
        if (sent < 40) {
            ++sent;
            queue.put({chat_client::WorkerEventKind::message,
                       "[00:0" + std::to_string(sent % 10) + "] line " + std::to_string(sent), true,
                       "line " + std::to_string(sent)});
        }
        ui_turn();
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(count_of(log, "[System] " + std::string(SPEECH_NOT_ANSWERING)), 1u) << log;
    for (int i = 0; i < 10; ++i) {  // more chat while speech is silent
        queue.put({chat_client::WorkerEventKind::message, "[00:09] later " + std::to_string(i),
                   true, "later"});
        ui_turn();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(log.find("[00:09] later 9"), std::string::npos);
    EXPECT_EQ(count_of(log, "line "), static_cast<std::size_t>(sent));
    // The run's first line and the silence, each once.
    EXPECT_EQ(count_of(log, "[System]"), 2u) << log;
    EXPECT_EQ(count_of(log, "[System] Reading the chat of the stream"), 1u) << log;
    EXPECT_LT(slowest_tick, 5ms);

    const auto stopping = Clock::now();
    session->stop();
    while (running.size() < 2 && Clock::now() - stopping < 3s) {
        ui_turn();
        std::this_thread::sleep_for(5ms);
    }
    const auto to_idle = Clock::now() - stopping;
    ASSERT_EQ(running, (std::vector<bool>{true, false}));
    EXPECT_LT(to_idle, 1s);

    const auto closing = Clock::now();
    session.reset();
    EXPECT_LT(Clock::now() - closing, 2s);
    std::printf(
        "Hung server (default configuration): silence told after %d lines; Stop to idle "
        "%.0f ms; close %.0f ms; slowest tick %.2f ms\n",
        sent, std::chrono::duration<double, std::milli>(to_idle).count(),
        std::chrono::duration<double, std::milli>(Clock::now() - closing).count(),
        static_cast<double>(slowest_tick.count()) / 1000.0);
}

// No server at all: the log and a "Speech Error" box say so, in the same
// plain words, the box once; a voice test says so the same way.
TEST(HungServerSessionTest, WithNoServerTheLogAndOneBoxSayItIsNotRunning) {
    const char* address = std::getenv("SPEECHD_ADDRESS");
    if (address == nullptr) {
        GTEST_SKIP() << "run through tests/support/run_speechd_default.sh";
    }
    const std::string kept = address;
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/orlune-speechd.sock", 1);
    testing::SpeechdSessionParts parts;
    std::string log;
    std::vector<std::string> boxes;
    SessionObserver observer;
    observer.log_appended = [&](std::string_view added) { log += added; };
    observer.speech_failed = [&](std::string message) { boxes.push_back(std::move(message)); };
    auto session = std::make_unique<Session>(parts.setup(), std::move(observer));
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    auto& queue = SessionTestAccess::queue(*session);
    const auto started = Clock::now();
    for (int sent = 1; Clock::now() - started < 8s && boxes.empty(); ++sent) {
        if (sent < 20) {
            queue.put({chat_client::WorkerEventKind::message,
                       "[00:01] line " + std::to_string(sent), true,
                       "line " + std::to_string(sent)});
        }
        parts.posted.run_all();
        session->tick();
        std::this_thread::sleep_for(50ms);
    }
    const std::string why = "The speech server (Speech Dispatcher) is not running.";
    EXPECT_EQ(boxes, (std::vector<std::string>{why + " Chat is still shown in the log."}));
    EXPECT_EQ(count_of(log, "[System] Speech is not answering: " + why +
                                " Chat is still shown here; speech resumes by itself."),
              1u)
        << log;
    // Test voice on the Voice page: heard as a box too, in the log's words.
    session->test_local_voice({}, "This is a test");
    for (const auto asked = Clock::now(); boxes.size() < 2 && Clock::now() - asked < 5s;) {
        parts.posted.run_all();
        std::this_thread::sleep_for(20ms);
    }
    const std::string test_failed = "The voice test could not be spoken: " + why;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], test_failed);
    EXPECT_EQ(count_of(log, "[System] " + test_failed), 1u) << log;
    session.reset();
    setenv("SPEECHD_ADDRESS", kept.c_str(), 1);
}

}  // namespace
}  // namespace orlune::session
