// SPDX-License-Identifier: MIT
// Figures of the speaker's own speech queue against a real Speech Dispatcher
// (tests/support/run_speechd.sh; its capture module takes 0.4 s a text):
// - what a call into speech costs the UI thread (speak, the timer's probe,
//   stop), p50 / p99 / max over 10,000 calls;
// - how late the screen reader's own speech starts with 20 chat lines waiting;
// - with a server that accepts and never answers: how long Stop and closing
//   take, and how long until the speech thread is idle after Stop.

#include <gtest/gtest.h>
#include <libspeechd.h>

#include <algorithm>
#include <cstdio>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/speech/speaker.h"
#include "speech_queue/speechd_support.h"

namespace orlune::speech {
namespace {

using namespace std::chrono_literals;
using namespace speech_queue_testing;
using Clock = std::chrono::steady_clock;

// Calls per measurement, also printed with each result. The percentile positions worked out in
// spread depend on it.
constexpr int CALLS = 10000;
// Must equal the time the running capture module takes per text, because it is subtracted from the
// recorded time below. A different value would shift the reported delay by the difference.
constexpr double CAPTURE_DELAY_MS = 400.0;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
    double p50_us, p99_us, max_us;
};

// Sorts its own copy and picks by rank, rounding down and without interpolating: of 10,000
// samples, p50 is index 4999 (from 4999.5) and p99 is index 9899 (from 9899.01). It needs at least
// one sample.
Spread spread(std::vector<double> samples_us) {
    std::sort(samples_us.begin(), samples_us.end());
    const auto at = [&](double q) {
        return samples_us[static_cast<std::size_t>(q * static_cast<double>(samples_us.size() - 1))];
    };
    return {at(0.5), at(0.99), samples_us.back()};
}

// Times each call on its own, since an average would hide a rare slow one. The elapsed time is
// read before push_back runs, so storing a sample is not counted in it.
template <typename Call>
Spread measure(Call call) {
    std::vector<double> samples;
    samples.reserve(CALLS);
    for (int i = 0; i < CALLS; ++i) {
        const auto start = Clock::now();
        call(i);
        samples.push_back(ms_since(start) * 1000.0);
    }
    return spread(std::move(samples));
}

class SpeechQueueBench : public CaptureServerTest {
protected:
    std::unique_ptr<AccessibleSpeaker> make_speaker() {
        SpeakerEnvironment environment;
        environment.library = adapters::make_platform_speech_output_library();
        environment.speech_answering_changed = answering.callback();
        return std::make_unique<AccessibleSpeaker>(std::move(environment));
    }
    // A member of the fixture, so it outlives the speaker each test holds as a local and whose
    // callback reports to it.
    AnsweringRecorder answering;
};

TEST_F(SpeechQueueBench, WhatACallIntoSpeechCostsTheUiThread) {
    auto speaker = make_speaker();
    // One speaker serves all three measurements. These 10,000 lines would need 4,000 s to speak at
    // 0.4 s each, so a speak that waited for its line would show at once.
    const Spread speak = measure([&](int i) { speaker->speak("chat line " + std::to_string(i)); });
    const Spread probe = measure([&](int) { speaker->refresh_runtime_state(); });
    // Even calls speak and odd calls stop, so each stop follows a fresh line. The percentiles
    // cover both kinds together, 5,000 of each.
    const Spread stop = measure([&](int i) {
        if (i % 2 == 0) {
            speaker->speak("line");
        } else {
            speaker->stop_audio();
        }
    });
    std::printf(
        "UI-thread cost per spoken line (speak), %d calls: p50 %.2f us, p99 %.2f us, "
        "max %.1f us\n",
        CALLS, speak.p50_us, speak.p99_us, speak.max_us);
    std::printf(
        "UI-thread cost of the timer's probe, %d calls: p50 %.2f us, p99 %.2f us, "
        "max %.1f us\n",
        CALLS, probe.p50_us, probe.p99_us, probe.max_us);
    std::printf(
        "UI-thread cost of speak / stop_audio alternating, %d calls: p50 %.2f us, "
        "p99 %.2f us, max %.1f us\n",
        CALLS, stop.p50_us, stop.p99_us, stop.max_us);
    // Only p99 is bounded. The 100 slowest of the 10,000 calls may exceed it, so a few
    // interruptions by the system do not fail the run; the maximum is just printed.
    EXPECT_LT(speak.p99_us, 100.0);
    EXPECT_LT(probe.p99_us, 100.0);
    EXPECT_LT(stop.p99_us, 100.0);
}

TEST_F(SpeechQueueBench, HowLateTheScreenReaderSpeaksWithTwentyLinesWaiting) {
    auto speaker = make_speaker();
    for (int i = 1; i <= 20; ++i) {
        speaker->speak("waiting chat line " + std::to_string(i));
    }
    std::this_thread::sleep_for(200ms);  // the first line is being spoken
    SPDConnection* reader = spd_open("orca", "main", nullptr, SPD_MODE_SINGLE);
    ASSERT_NE(reader, nullptr);
    const auto said = Clock::now();
    ASSERT_GE(spd_say(reader, SPD_MESSAGE, "reader answers a key"), 0);
    // Stays negative if the text is not captured in time, which the assertion after the loop turns
    // into a failure.
    double heard_ms = -1;
    // Twenty lines take 8 s to speak, so even a reader made to wait behind them all would be heard
    // within these 10 s and fail on its delay, not as missing.
    while (ms_since(said) < 10000) {
        const Lines lines = captured();
        if (std::find(lines.begin(), lines.end(), "reader answers a key") != lines.end()) {
            heard_ms = ms_since(said);
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    // Closed before the assertion, which leaves the test when it fails.
    spd_close(reader);
    ASSERT_GE(heard_ms, 0) << "the screen reader's text was never spoken";
    std::printf(
        "Delay of the screen reader's speech with 20 lines waiting: %.0f ms "
        "(recorded after %.0f ms, minus the capture module's %.0f ms)\n",
        heard_ms - CAPTURE_DELAY_MS, heard_ms, CAPTURE_DELAY_MS);
    // A text is recorded only once spoken, so one recorded after 450 ms began about 50 ms after it
    // was asked for.
    EXPECT_LT(heard_ms - CAPTURE_DELAY_MS, 300.0);
    speaker->stop_audio();
}

TEST_F(SpeechQueueBench, StopAndCloseWithAServerThatNeverAnswers) {
    ServerInFront front(server_socket_path());
    // Copied into a string because setenv may invalidate the pointer getenv returned. The variable
    // is changed before the speaker exists, so its first connection already goes to the silent
    // server.
    const std::string real_address = std::getenv("SPEECHD_ADDRESS");
    setenv("SPEECHD_ADDRESS", front.address().c_str(), 1);
    auto speaker = make_speaker();
    for (int i = 0; i < 5; ++i) {
        speaker->speak("unheard " + std::to_string(i));
    }
    ASSERT_TRUE(answering.wait_for(1));
    std::this_thread::sleep_for(50ms);  // a retry is under way
    speaker->speak("unheard too");
    const auto stopping = Clock::now();
    speaker->stop_audio();
    const double stop_ms = ms_since(stopping);
    ASSERT_TRUE(speaker->wait_for_speech(5s));
    // Counted from the same moment as stop_ms, so it includes the stop call itself.
    const double idle_ms = ms_since(stopping);
    // Gives the speech thread work again, so that closing is timed against a busy thread and not
    // the idle one just waited for.
    speaker->speak("unheard last");
    std::this_thread::sleep_for(300ms);
    const auto closing = Clock::now();
    speaker.reset();
    const double close_ms = ms_since(closing);
    setenv("SPEECHD_ADDRESS", real_address.c_str(), 1);
    std::printf(
        "Hung server: stop_audio returned after %.3f ms; speech thread idle %.0f ms "
        "after Stop; closing the speaker took %.0f ms\n",
        stop_ms, idle_ms, close_ms);
    EXPECT_LT(idle_ms, 1000.0 + 100.0);
    EXPECT_LT(close_ms, 2000.0);
}

}  // namespace
}  // namespace orlune::speech
