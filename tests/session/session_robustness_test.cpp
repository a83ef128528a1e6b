// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "orlune/adapters/websocket/websocket_connector.h"
#include "orlune/session/session.h"
#include "orlune/zavro_client/report_throttle.h"
#include "robustness/resident_memory.h"
#include "session/session_fakes.h"
#include "speech/settings_test_support.h"
#include "support/fake_aggregor_process.h"

// One run of the program below the window, with the real WebSocket adapter,
// against a fake aggregor that sends a gigabyte clip and a flood of reports.
// The test's loop stands in for the UI thread: the longest turn of it is the
// longest time the window would not have answered.

namespace orlune::session {

namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// Runs a whole session against the fake aggregor. SetUp returns once the log says "Connected"; a
// test then queues lines with say() and drives the session through turn_until, which runs posted
// work and ticks. Without those turns nothing posted is carried out, so log, lines and
// longest_turn are to be read between them.
class SessionUnderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        speech::SpeechSettings settings;
        settings.engine = speech::Engine::zavro;
        settings.zavro_uri = aggregor.uri();
        settings.zavro_voice = "Anna";
        // The setup below names no engine, address or voice, so these must be saved before the
        // session is made.
        speech::save_speech_settings(settings, &store);

        SessionSetup setup;
        // No reader is made; the tests put their chat lines in the queue themselves.
        setup.reader_factory =
            [](const chat_client::StreamLink&) -> std::shared_ptr<chat_client::LiveChatReader> {
            return nullptr;
        };
        setup.speaker_environment.credentials = &store;
        setup.speaker_environment.connector = adapters::websocket::make_websocket_connector();
        setup.speaker_environment.zavro_timings.receive_turn = 100ms;
        setup.speaker_environment.zavro_timings.reconnect_delay = 200ms;
        testing::use_test_audio(setup, posted, output);
        SessionObserver observer;
        observer.log_appended = [this](std::string_view added) {
            log += added;
            // Counts line ends, not calls, so one append that carries several lines adds them all.
            lines += static_cast<std::size_t>(std::count(added.begin(), added.end(), '\n'));
        };
        session = std::make_unique<Session>(std::move(setup), std::move(observer));
        ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
        ASSERT_TRUE(turn_until([&] { return log.find("Connected") != std::string::npos; }));
    }

    void TearDown() override {
        // TearDown also runs after a SetUp that failed early, when there may be no session yet.
        if (session) {
            session->close();
        }
    }

    // Turns of the stand-in UI thread until `done`; the longest turn is kept.
    bool turn_until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            // The limit is checked between turns only, so it cannot cut short a turn that blocks.
            if (Clock::now() > end) {
                return false;
            }
            const auto begin = Clock::now();
            // Also runs work posted while it runs, so a burst lands in one turn and shows in
            // longest_turn.
            posted.run_all();
            session->tick();
            longest_turn = std::max(longest_turn, Clock::now() - begin);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    void say(const std::string& text) {
        // The event carries the text twice, once as the log line with time and author and once
        // bare.
        SessionTestAccess::queue(*session).put(
            {chat_client::WorkerEventKind::message, "[00:01] ann: " + text, true, text});
    }

    bool played(const std::string& start) {
        const auto clips = output->played();
        return std::any_of(clips.begin(), clips.end(),
                           [&](const std::string& clip) { return clip.starts_with(start); });
    }

    static long long ms(Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    }

    // Members are destroyed in reverse order, so the session goes before the store and the posted
    // work it was given pointers to.
    speech::testing::SettingsFolder folder;
    speech::testing::MemoryCredentialStore store;
    test_support::FakeAggregor aggregor{{"--wav-clips"}};
    std::shared_ptr<testing::RecordingOutput> output = std::make_shared<testing::RecordingOutput>();
    testing::PostedWork posted;
    std::unique_ptr<Session> session;
    std::string log;
    std::size_t lines = 0;
    Clock::duration longest_turn{};
};

TEST_F(SessionUnderFaults, AGigabyteClipGivesOneWarningAndTheNextLineIsSpoken) {
    const long before_kib = orlune::testing::resident_kib();
    orlune::testing::PeakResident peak;
    // Forgets the turns spent connecting in SetUp, so that the figure covers the clip alone.
    longest_turn = {};
    const auto begin = Clock::now();
    // 1073741824 bytes is 1 GiB, 128 times the 8 MiB limit for one message.
    say("!stream 1073741824");
    ASSERT_TRUE(turn_until([&] { return log.find("[ZAVRO Warning]") != std::string::npos; }));
    // The search starts at the warning because SetUp already left a "Connected" in the log, which
    // would end the wait at once.
    ASSERT_TRUE(turn_until(
        [&] { return log.find("Connected", log.find("[ZAVRO Warning]")) != std::string::npos; }));
    say("after");
    ASSERT_TRUE(turn_until([&] { return played("Anna: after"); }));
    const long peak_kib = peak.stop();
    EXPECT_NE(log.find("[ZAVRO Warning] ZAVRO connection lost. Reconnecting in 3 seconds: the "
                       "service sent a message larger than 8 MiB, the limit for one message\r\n"),
              std::string::npos)
        << log;
    std::printf(
        "[ figure   ] 1 GiB clip: peak resident %ld KiB (%ld KiB before), longest UI turn "
        "%lld ms, next line spoken after %lld ms\n",
        peak_kib, before_kib, ms(longest_turn), ms(Clock::now() - begin));
    EXPECT_LT(longest_turn, 250ms);
    if (orlune::testing::RESIDENT_MEMORY_IS_MEANINGFUL) {
        // The bound is in KiB: 64 MiB, a sixteenth of the clip, so holding the whole clip in
        // memory would fail here.
        EXPECT_LT(peak_kib - before_kib, 64 * 1024);
    }
}

TEST_F(SessionUnderFaults, AFloodOfReportsLeavesTheWindowAnsweringAndTheLogShort) {
    const std::size_t lines_before = lines;
    longest_turn = {};
    const auto begin = Clock::now();
    say("!report-flood " + std::to_string(orlune::testing::REPORT_FLOOD) + " numbered");
    ASSERT_TRUE(turn_until([&] { return played("flood"); }, 60s));
    // The count of what was left out follows once the second has passed.
    const auto quiet_until = Clock::now() + 1500ms;
    // The session must keep turning during this wait, or the closing count would not reach the
    // log.
    ASSERT_TRUE(turn_until([&] { return Clock::now() > quiet_until; }));
    const std::size_t added = lines - lines_before;
    std::printf(
        "[ figure   ] %ld reports: %zu log lines, longest UI turn %lld ms, read in %lld ms\n",
        orlune::testing::REPORT_FLOOD, added, ms(longest_turn), ms(Clock::now() - begin - 1500ms));
    // Each second of the flood passes a few reports and one count of the rest,
    // however long a slow machine takes to read it.
    const zavro_client::ReportLimits limits;
    // The division drops the fraction and the added one covers the window just begun: 4.2 seconds
    // of one-second windows give 4 + 1 = 5. The clock is read again here, so the quiet wait counts
    // too.
    const auto windows = static_cast<std::size_t>((Clock::now() - begin) / limits.window) + 1;
    // The extra one for each window is its line with the count of reports left out.
    EXPECT_LE(added, windows * (limits.per_window + 1));
    EXPECT_NE(log.find("more reports from the ZAVRO aggregor left out."), std::string::npos);
    EXPECT_LT(longest_turn, 250ms);
}

}  // namespace
}  // namespace orlune::session
