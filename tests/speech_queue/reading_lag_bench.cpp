// SPDX-License-Identifier: MIT
// How far speech falls behind a busy chat: 5 lines a second for 120 s, each
// line taking 1.5 s to speak, through a whole session and the real Speech
// Dispatcher (its capture module sleeps a set time per text, then records
// it). Without catching up the lag grows without bound; with catching up at
// 10 s it never exceeds 10 s plus one line.
//
// Time-scaled: every duration is divided by TIME_SCALE (the chat's pace, the
// capture module's time per text, reading's clock) and the figures printed
// are scaled back. run_lag_bench.sh runs both cases at once, each next to its
// own server, with ORLUNE_SPEECHD_DELAY set to 1.5 s / TIME_SCALE.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include "speech_queue/speechd_session.h"

namespace orlune::session {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double TIME_SCALE = 8.0;
constexpr double LINES_PER_SECOND = 5.0;
constexpr double CHAT_SECONDS = 120.0;
constexpr double SECONDS_PER_LINE = 1.5;
constexpr int CATCH_UP_SECONDS = 10;

// Real time to the time of the scenario.
double scaled(Clock::duration real) {
    return Seconds(real).count() * TIME_SCALE;
}

// The capture file's new lines since the last call.
class CaptureTail {
public:
    std::vector<std::string> next() {
        std::vector<std::string> lines;
        std::ifstream in(std::getenv("ORLUNE_SPEECHD_CAPTURE"));
        in.seekg(static_cast<std::streamoff>(_offset));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) {
                break;  // a line still being written
            }
            _offset += line.size() + 1;
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::size_t _offset = 0;
};

struct LagRun {
    // The lag of each chat line spoken, by the scenario time it began.
    std::vector<std::pair<double, double>> lags;
    std::size_t lines_sent = 0;
    std::size_t skipped_told = 0;
};

LagRun run_busy_chat(bool catch_up) {
    testing::SpeechdSessionParts parts;
    const Clock::time_point start = Clock::now();

    SessionSetup setup = parts.setup();
    // Reading's clock runs TIME_SCALE times as fast as real time.
    setup.clock = [start] {
        return start +
               std::chrono::duration_cast<Clock::duration>((Clock::now() - start) * TIME_SCALE);
    };
    Session session(std::move(setup), SessionObserver{});
    reading::ReadingSettings settings;
    settings.catch_up.enabled = catch_up;
    settings.catch_up.behind_seconds = CATCH_UP_SECONDS;
    session.apply_reading_settings(settings);
    EXPECT_FALSE(session.start("AbCdEfGhI_-").refusal);

    const double capture_delay = SECONDS_PER_LINE / TIME_SCALE;
    const auto total = static_cast<std::size_t>(LINES_PER_SECOND * CHAT_SECONDS);
    std::map<std::string, Clock::time_point> sent_at;
    CaptureTail tail;
    LagRun run;
    const Clock::time_point chat_start = Clock::now();
    while (scaled(Clock::now() - chat_start) < CHAT_SECONDS) {
        const Clock::time_point now = Clock::now();
        // The lines due by now, at the chat's pace.
        while (run.lines_sent < total &&
               static_cast<double>(run.lines_sent) / LINES_PER_SECOND <= scaled(now - chat_start)) {
            const std::string text = "line " + std::to_string(++run.lines_sent);
            sent_at[text] = now;
            SessionTestAccess::queue(session).put(
                {chat_client::WorkerEventKind::message, "[00:00] " + text, true, text});
        }
        parts.posted.run_all();
        session.tick();
        for (const std::string& heard : tail.next()) {
            if (heard.starts_with("Skipped ")) {
                ++run.skipped_told;
                continue;
            }
            const auto sent = sent_at.find(heard);
            if (sent == sent_at.end()) {
                continue;
            }
            // It began the capture module's time before it was recorded.
            const auto began =
                now - std::chrono::duration_cast<Clock::duration>(Seconds(capture_delay));
            run.lags.emplace_back(scaled(began - chat_start), scaled(began - sent->second));
        }
        std::this_thread::sleep_for(1ms);
    }
    session.stop();
    session.close();
    return run;
}

class ReadingLagBench : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("ORLUNE_SPEECHD_CAPTURE") == nullptr) {
            GTEST_SKIP() << "run through tests/speech_queue/run_lag_bench.sh";
        }
        const char* delay = std::getenv("ORLUNE_SPEECHD_DELAY");
        ASSERT_NE(delay, nullptr);
        ASSERT_NEAR(std::stod(delay), SECONDS_PER_LINE / TIME_SCALE, 1e-6)
            << "the capture module's time per text must be scaled as well";
    }
};

TEST_F(ReadingLagBench, WithoutCatchingUpTheLagGrowsWithoutBound) {
    const LagRun run = run_busy_chat(false);
    ASSERT_FALSE(run.lags.empty());
    std::printf(
        "Busy chat without catching up (time-scaled 1/%.0f, figures scaled back): %.0f lines/s "
        "for %.0f s, %.1f s a line; %zu lines sent, %zu spoken\n",
        TIME_SCALE, LINES_PER_SECOND, CHAT_SECONDS, SECONDS_PER_LINE, run.lines_sent,
        run.lags.size());
    std::vector<double> at_marks;
    std::size_t next = 0;
    for (double mark = 15; mark <= CHAT_SECONDS; mark += 15) {
        while (next + 1 < run.lags.size() && run.lags[next + 1].first <= mark) {
            ++next;
        }
        at_marks.push_back(run.lags[next].second);
        std::printf("  lag at %3.0f s: %5.1f s\n", mark, run.lags[next].second);
    }
    // Each line waits longer than the one before: 5 come for every 0.67 read.
    EXPECT_TRUE(std::is_sorted(at_marks.begin(), at_marks.end()));
    EXPECT_GT(at_marks.back(), 0.75 * CHAT_SECONDS);
    EXPECT_EQ(run.skipped_told, 0u);
}

TEST_F(ReadingLagBench, WithCatchingUpTheLagStaysWithinTheLimitPlusOneLine) {
    const LagRun run = run_busy_chat(true);
    ASSERT_FALSE(run.lags.empty());
    double longest = 0;
    for (const auto& [began, lag] : run.lags) {
        longest = std::max(longest, lag);
    }
    std::printf(
        "Busy chat catching up at %d s (time-scaled 1/%.0f, figures scaled back): %.0f lines/s "
        "for %.0f s, %.1f s a line; %zu lines sent, %zu spoken, %zu \"Skipped N messages\" "
        "said; longest lag %.1f s (limit %d s plus one line: %.1f s)\n",
        CATCH_UP_SECONDS, TIME_SCALE, LINES_PER_SECOND, CHAT_SECONDS, SECONDS_PER_LINE,
        run.lines_sent, run.lags.size(), run.skipped_told, longest, CATCH_UP_SECONDS,
        CATCH_UP_SECONDS + SECONDS_PER_LINE);
    // The time a text takes beyond the capture module's own (starting its
    // process), scaled up, is the margin.
    EXPECT_LE(longest, CATCH_UP_SECONDS + SECONDS_PER_LINE + 0.5);
    EXPECT_GT(run.skipped_told, 0u);
}

}  // namespace
}  // namespace orlune::session
