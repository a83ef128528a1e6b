// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "adapters/youtube/fake_youtube.h"
#include "orlune/adapters/youtube/youtube_reader.h"
#include "orlune/session/session.h"
#include "robustness/resident_memory.h"
#include "session/session_fakes.h"
#include "speech/fake_speech_output_library.h"
#include "speech/settings_test_support.h"

// One run of the program below the window with the real YouTube reader
// against a hostile fake YouTube whose second poll is answered with a flood of
// chat items. The test's loop stands in for the UI thread: its longest turn is
// the longest time the window would not have answered.

namespace orlune::session {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string TOO_LARGE =
    "[System] Chat reader error: YouTube sent more than 8 MB in one answer, more than it ever "
    "sends; the answer was not read. Retrying in 10 seconds...\r\n";

// What showing one added line costs the real window: an append to the
// focused log measures 0.16 to 0.2 ms here (log_append_bench).
constexpr auto APPEND_COST = 200us;

adapters::youtube::YouTubeReaderTimings reader_timings() {
    adapters::youtube::YouTubeReaderTimings t;
    t.min_poll_interval = 20ms;
    t.max_poll_interval = 50ms;
    t.backoff_base = 100ms;
    t.backoff_cap = 2s;
    t.connect_timeout = 2s;
    t.request_timeout = 20s;  // the flood is read to its limit, not timed out
    return t;
}

long long ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

struct Figures {
    Clock::duration longest_turn{};
    Clock::duration longest_gap{};  // from the start of one turn to the next
};

class HostileChat {
public:
    explicit HostileChat(const orlune::testing::FakeYouTube& server) {
        SessionSetup setup;
        setup.reader_factory =
            adapters::youtube::make_youtube_reader_factory(server.origin(), reader_timings());
        setup.worker_timings.poll_interval = 10ms;
        setup.worker_timings.reconnect_delay = 200ms;
        setup.worker_timings.stop_wait_step = 10ms;
        setup.speaker_environment.library = speech_library;
        setup.speaker_environment.credentials = &store;
        testing::use_test_audio(setup, posted, std::make_shared<testing::RecordingOutput>());
        SessionObserver observer;
        observer.log_appended = [this](std::string_view added) {
            log += added;
            std::this_thread::sleep_for(APPEND_COST);
        };
        session = std::make_unique<Session>(std::move(setup), std::move(observer));
    }
    ~HostileChat() { session->close(); }

    // Turns of the stand-in UI thread until `done`.
    bool turn_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto end = Clock::now() + limit;
        auto previous = Clock::now();
        while (!done()) {
            if (Clock::now() > end) {
                return false;
            }
            const auto begin = Clock::now();
            figures.longest_gap = std::max(figures.longest_gap, begin - previous);
            previous = begin;
            // One posted piece of work per turn, as an event loop that lets
            // input in between; the timer's tick when nothing waits.
            if (!posted.run_one()) {
                session->tick();
            }
            figures.longest_turn = std::max(figures.longest_turn, Clock::now() - begin);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    speech::testing::SettingsFolder folder;
    speech::testing::MemoryCredentialStore store;
    std::shared_ptr<speech::testing::FakeSpeechOutputLibrary> speech_library =
        std::make_shared<speech::testing::FakeSpeechOutputLibrary>();
    testing::PostedWork posted;
    std::unique_ptr<Session> session;
    std::string log;
    Figures figures;
};

TEST(SessionWithHostileYouTube, AFloodedAnswerLeavesTheWindowAnsweringAndTheChatGoesOn) {
    struct Case {
        int items;
        int item_bytes;
        // The one clear line the flood costs; empty when it is read.
        std::string notice;
        // Lines the flood itself adds (each text cut to its first 500
        // characters).
        std::size_t flood_lines;
    };
    const Case cases[] = {
        {10'000, 100'000, TOO_LARGE, 0},  // a gigabyte
        {1'000, 100'000, TOO_LARGE, 0},   // a hundred megabytes
        // Just under the limit: bursts of lines, which the window shows over
        // many turns (6,000 at once would keep it busy for over a second).
        {1'000, 7'000, "", 1'000},
        {6'000, 1'000, "", 6'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items of " + std::to_string(c.item_bytes));
        orlune::testing::FakeYouTube server(
            "poll-huge", {"--huge-items", std::to_string(c.items), "--huge-item-bytes",
                          std::to_string(c.item_bytes)});
        const long before_kib = orlune::testing::resident_kib();
        orlune::testing::PeakResident peak;
        const auto begin = Clock::now();
        HostileChat run(server);
        ASSERT_FALSE(run.session->start("qT5OTDvJK1Q").refusal);
        const std::string& last = orlune::testing::FAKE_CHAT_LINES.back();
        const bool complete =
            run.turn_until([&] { return run.log.find(last) != std::string::npos; });
        const auto took = Clock::now() - begin;
        const long peak_kib = peak.stop();
        EXPECT_TRUE(complete) << run.log.substr(0, 4000);

        // The run's first line; with a notice, it and the connection back.
        EXPECT_EQ(testing::count_of(run.log, "[System] Reading the chat of "), 1u)
            << run.log.substr(0, 4000);
        EXPECT_EQ(testing::count_of(run.log, "[System] Chat connection is back"),
                  c.notice.empty() ? 0u : 1u)
            << run.log.substr(0, 4000);
        EXPECT_EQ(testing::count_of(run.log, "[System] "), c.notice.empty() ? 1u : 3u)
            << run.log.substr(0, 4000);
        if (!c.notice.empty()) {
            EXPECT_NE(run.log.find(c.notice), std::string::npos) << run.log.substr(0, 4000);
        }
        const std::string flood_line =
            "@flood: " + std::string(chat_client::MAX_CHAT_TEXT_CHARACTERS, 'x') + "\u2026\r\n";
        EXPECT_EQ(testing::count_of(run.log, flood_line), c.flood_lines);
        for (const std::string& line : orlune::testing::FAKE_CHAT_LINES) {
            EXPECT_NE(run.log.find(line), std::string::npos) << line;
        }
        std::printf(
            "[ figure   ] %d items of %d bytes: longest UI turn %lld ms, longest gap between "
            "turns %lld ms, peak resident +%ld KiB (%ld KiB before), chat went on after %lld ms\n",
            c.items, c.item_bytes, ms(run.figures.longest_turn), ms(run.figures.longest_gap),
            peak_kib - before_kib, before_kib, ms(took));
        EXPECT_LT(run.figures.longest_turn, 250ms);
        if (orlune::testing::RESIDENT_MEMORY_IS_MEANINGFUL) {
            // An answer is read up to its 8 MB limit and no further.
            EXPECT_LT(peak_kib - before_kib, 96 * 1024);
        }
    }
}

}  // namespace
}  // namespace orlune::session
