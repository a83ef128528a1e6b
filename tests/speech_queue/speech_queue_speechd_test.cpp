// SPDX-License-Identifier: MIT
// The speaker's own speech queue against a real Speech Dispatcher (run through
// tests/support/run_speechd.sh, whose capture module takes 0.4 s a text):
// texts reach the server one at a time and every one is spoken once, in
// order; a screen reader's speech (MESSAGE priority) cuts a chat line off and
// the line is spoken again after it; a server that accepts and never answers
// costs the caller nothing, is reported, and speech resumes by itself.

#include <gtest/gtest.h>
#include <libspeechd.h>

#include <algorithm>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/speech/speaker.h"
#include "speech_queue/speechd_support.h"

namespace orlune::speech {
namespace {

using namespace std::chrono_literals;
using namespace speech_queue_testing;
using Clock = std::chrono::steady_clock;

// The longest a call may take on the caller's thread. One that waited on the
// server, a line being spoken or a retry (100 ms and more here) would take far
// longer; the rest leaves room for a loaded machine and the sanitizers.
constexpr auto CALLER_BOUND = 50ms;

class SpeechQueueServerTest : public CaptureServerTest {
protected:
    std::unique_ptr<AccessibleSpeaker> make_speaker() {
        SpeakerEnvironment environment;
        environment.library = adapters::make_platform_speech_output_library();
        environment.speech_answering_changed = answering.callback();
        environment.speech_timings.first_retry = 100ms;
        environment.speech_timings.longest_retry = 400ms;
        return std::make_unique<AccessibleSpeaker>(std::move(environment));
    }

    // Runs the call on this thread, the UI thread of the test, and returns
    // how long it took.
    template <typename Call>
    static std::chrono::microseconds timed(Call call) {
        const auto start = Clock::now();
        call();
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    }

    AnsweringRecorder answering;
};

TEST_F(SpeechQueueServerTest, EveryLineIsSpokenOnceInOrderAndTheCallerNeverWaits) {
    auto speaker = make_speaker();
    Lines lines;
    std::chrono::microseconds slowest{0};
    for (int i = 1; i <= 6; ++i) {
        // The last starts with a dot, which the protocol escapes.
        lines.push_back((i == 6 ? ".line " : "line ") + std::to_string(i));
        slowest = std::max(slowest, timed([&] { speaker->speak(lines.back()); }));
    }
    // Handed over all at once with TEXT priority, each would cut off the one
    // before and only the last would be heard.
    EXPECT_EQ(wait_for_lines(lines.size()), lines);
    EXPECT_TRUE(speaker->wait_for_speech(5s));
    EXPECT_LT(slowest, CALLER_BOUND);
    EXPECT_EQ(answering.seen(), std::vector<bool>{});
}

TEST_F(SpeechQueueServerTest, StopSilencesTheLineBeingSpokenAndDropsThoseWaiting) {
    auto speaker = make_speaker();
    for (const char* text : {"cut by stop", "dropped one", "dropped two"}) {
        speaker->speak(text);
    }
    std::this_thread::sleep_for(150ms);  // "cut by stop" is being spoken
    speaker->stop_audio();
    ASSERT_TRUE(speaker->wait_for_speech(5s));
    speaker->speak("after stop");
    // Had anything before the stop gone on, it would be recorded first.
    EXPECT_EQ(wait_for_lines(1), Lines{"after stop"});
    ASSERT_TRUE(speaker->wait_for_speech(5s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(captured(), Lines{"after stop"});
}

TEST_F(SpeechQueueServerTest, TheScreenReaderCutsAChatLineOffWhichIsThenSpokenAgain) {
    auto speaker = make_speaker();
    speaker->speak("chat one");
    speaker->speak("chat two");
    std::this_thread::sleep_for(150ms);  // "chat one" is being spoken
    // The screen reader's own client, as it speaks.
    SPDConnection* reader = spd_open("orca", "main", nullptr, SPD_MODE_SINGLE);
    ASSERT_NE(reader, nullptr);
    ASSERT_GE(spd_say(reader, SPD_MESSAGE, "reader speaks"), 0);
    EXPECT_EQ(wait_for_lines(3), (Lines{"reader speaks", "chat one", "chat two"}));
    spd_close(reader);
}

TEST_F(SpeechQueueServerTest, AServerThatNeverAnswersIsReportedAndSpeechResumesWhenItAnswers) {
    ServerInFront front(server_socket_path());
    const std::string real_address = std::getenv("SPEECHD_ADDRESS");
    setenv("SPEECHD_ADDRESS", front.address().c_str(), 1);
    auto speaker = make_speaker();

    std::chrono::microseconds slowest{0};
    for (int i = 0; i < 20; ++i) {
        slowest = std::max(slowest, timed([&] { speaker->speak("unheard"); }));
        slowest = std::max(slowest, timed([&] { speaker->refresh_runtime_state(); }));
    }
    ASSERT_TRUE(answering.wait_for(1));
    EXPECT_EQ(answering.seen(), std::vector<bool>{false});
    slowest = std::max(slowest, timed([&] { speaker->stop_audio(); }));
    EXPECT_LT(slowest, CALLER_BOUND);
    EXPECT_GE(front.accepted(), 1);

    front.relay();
    speaker->speak("heard again");
    ASSERT_TRUE(answering.wait_for(2));
    EXPECT_EQ(answering.seen(), (std::vector<bool>{false, true}));
    EXPECT_EQ(wait_for_lines(1), Lines{"heard again"});
    const auto closing = timed([&] { speaker->close(); });
    EXPECT_LT(closing, 2s);
    setenv("SPEECHD_ADDRESS", real_address.c_str(), 1);
}

TEST_F(SpeechQueueServerTest, AnAddressNobodyListensOnIsReportedOnceAndCostsTheCallerNothing) {
    const std::string real_address = std::getenv("SPEECHD_ADDRESS");
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/orlune-speechd.sock", 1);
    auto speaker = make_speaker();
    std::chrono::microseconds slowest{0};
    for (int i = 0; i < 50; ++i) {
        slowest = std::max(slowest, timed([&] { speaker->speak("unheard"); }));
    }
    ASSERT_TRUE(answering.wait_for(1));
    std::this_thread::sleep_for(500ms);  // retries go on meanwhile
    EXPECT_EQ(answering.seen(), std::vector<bool>{false});
    EXPECT_LT(slowest, CALLER_BOUND);
    speaker.reset();
    setenv("SPEECHD_ADDRESS", real_address.c_str(), 1);
}

TEST_F(SpeechQueueServerTest, ClosingWhileTheServerHangsEndsWithinTwoSeconds) {
    ServerInFront front(server_socket_path());
    const std::string real_address = std::getenv("SPEECHD_ADDRESS");
    setenv("SPEECHD_ADDRESS", front.address().c_str(), 1);
    auto speaker = make_speaker();
    speaker->speak("unheard");
    std::this_thread::sleep_for(300ms);  // the speech thread waits for a reply now
    const auto closing = timed([&] { speaker.reset(); });
    EXPECT_LT(closing, 2s);
    EXPECT_TRUE(captured().empty());
    setenv("SPEECHD_ADDRESS", real_address.c_str(), 1);
}

}  // namespace
}  // namespace orlune::speech
