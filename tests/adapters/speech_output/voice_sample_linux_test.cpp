// SPDX-License-Identifier: MIT
// A voice sample next to the screen reader, against a real Speech Dispatcher
// that records the screen reader's speech and Orlune's apart, with the time
// each text starts and ends (tests/support/run_speechd_clients.sh).

#include <gtest/gtest.h>
#include <libspeechd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/speech/speaker.h"

namespace orlune::adapters {
namespace {

using namespace std::chrono_literals;

struct Event {
    std::string kind;  // "start" or "end"
    double time = 0;
    std::string text;
};

std::vector<Event> events_of(const char* variable) {
    std::vector<Event> events;
    std::ifstream in(std::getenv(variable));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Event event;
        fields >> event.kind >> event.time;
        std::getline(fields >> std::ws, event.text);
        events.push_back(event);
    }
    return events;
}

TEST(VoiceSampleTest, ASampleWaitsForTheScreenReaderAndCutsNothingOfIt) {
    if (std::getenv("ORLUNE_CAPTURE_READER") == nullptr) {
        GTEST_SKIP() << "run through tests/support/run_speechd_clients.sh";
    }
    speech::SpeakerEnvironment environment;
    environment.library = make_platform_speech_output_library();
    speech::AccessibleSpeaker speaker(std::move(environment));

    // The screen reader's own client, as it speaks (about 2 s here).
    SPDConnection* reader = spd_open("orca", "main", nullptr, SPD_MODE_SINGLE);
    ASSERT_NE(reader, nullptr);
    ASSERT_GE(spd_say(reader, SPD_MESSAGE, "the screen reader reads a line"), 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (events_of("ORLUNE_CAPTURE_READER").empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(events_of("ORLUNE_CAPTURE_READER").size(), 1u);  // it has begun

    speaker.test_local_voice({"", "", 40, std::nullopt, std::nullopt}, "A sample");
    ASSERT_TRUE(speaker.wait_for_speech(10s));
    spd_close(reader);

    const std::vector<Event> read = events_of("ORLUNE_CAPTURE_READER");
    const std::vector<Event> sample = events_of("ORLUNE_CAPTURE_CHAT");
    ASSERT_EQ(read.size(), 2u);  // a text cut off has no end
    EXPECT_EQ(read[1].kind, "end");
    EXPECT_EQ(read[1].text, "the screen reader reads a line");
    ASSERT_EQ(sample.size(), 2u);
    EXPECT_EQ(sample[0].text, "A sample");
    EXPECT_EQ(sample[1].kind, "end");
    EXPECT_GE(sample[0].time, read[1].time);
}

}  // namespace
}  // namespace orlune::adapters
