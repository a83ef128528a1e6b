// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "orlune/adapters/websocket/websocket_connector.h"
#include "orlune/speech/speaker.h"
#include "speech/fake_speech_output_library.h"
#include "speech/settings_test_support.h"
#include "support/fake_aggregor_process.h"

// The speaker running a remote session over the real WebSocket adapter
// against the fake aggregor on loopback.

namespace orlune::speech {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using test_support::FakeAggregor;
using test_support::LogLine;

// Drives one speaker through a whole remote session over a real loopback connection: settings are
// saved, a voice list arrives, two texts go out and two clips come back. The speaker's callbacks
// append to Received through add(), while the test blocks in wait_until() for the state it needs.
// Both hold the same mutex. The final checks read the vectors without it, so they belong after
// close(). The server's own log then shows the order of requests and answers.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<Lines, std::string>> voices;
    std::vector<std::pair<std::string, std::string>> clips;
    std::vector<std::string> statuses;

    template <typename Change>
    void add(Change change) {
        // The change runs with the mutex held, so it must not call add() or wait_until() itself.
        std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    }
    template <typename Done>
    bool wait_until(Done done) {
        std::unique_lock lock(mutex);
        // The result is the predicate's last value: true at once if it already holds, false if ten
        // seconds pass without it.
        return changed.wait_for(lock, 10s, done);
    }
};

TEST(SpeakerRemoteSession, SpeaksEachTextWithTheStoredVoiceOneRequestAtATime) {
    testing::SettingsFolder folder;
    testing::MemoryCredentialStore store;
    testing::FakeLibrary library;
    // The delayed reply leaves a gap in which a second request sent too early would be logged
    // ahead of the first answer.
    FakeAggregor aggregor({"--voices", R"(["Anna", "Ben"])", "--reply-delay", "0.2"});

    SpeechSettings settings;
    settings.engine = Engine::zavro;
    settings.zavro_uri = aggregor.uri("listener:s3cret@");
    settings.zavro_voice = "Ben";
    // Saving splits the password off the URI into the store. The speaker is given only the store,
    // so its settings must be on disk before it is constructed.
    save_speech_settings(settings, &store);
    ASSERT_EQ(store.password, "s3cret");

    SpeakerEnvironment environment;
    environment.library = library.fake;
    environment.credentials = &store;
    environment.connector = adapters::websocket::make_websocket_connector();
    environment.zavro_timings.reconnect_delay = 100ms;
    AccessibleSpeaker speaker(std::move(environment));
    Received received;
    speaker.bind_zavro_callbacks(
        [&](std::string extension, std::string clip) {
            received.add([&] { received.clips.emplace_back(extension, clip); });
        },
        [&](std::string level, std::string message) {
            received.add([&] { received.statuses.push_back(level + ": " + message); });
        },
        [&](Lines voices, std::string selected) {
            received.add([&] { received.voices.emplace_back(voices, selected); });
        });

    speaker.start_zavro_session();
    // A report with an empty list may come first, so waiting for just any report could end too
    // early.
    ASSERT_TRUE(received.wait_until(
        [&] { return !received.voices.empty() && !received.voices.back().first.empty(); }));
    EXPECT_EQ(received.voices.back(), (std::pair<Lines, std::string>{{"Anna", "Ben"}, "Ben"}));

    // Both texts are handed over back to back, so holding the second one back is up to the
    // speaker.
    speaker.speak("first message");
    speaker.speak("second message");
    ASSERT_TRUE(received.wait_until([&] { return received.clips.size() == 2; }));
    speaker.close();

    EXPECT_EQ(received.clips[0].second, "Ben: first message");
    EXPECT_EQ(received.clips[1].second, "Ben: second message");

    // The second request went out only after the first one's answer.
    const std::vector<LogLine> log = aggregor.log();
    // -1 means not found. The ASSERT_GE checks below stop the test then, because a missing answer
    // at -1 would otherwise pass the "less than" comparison.
    std::ptrdiff_t first_answer = -1;
    std::ptrdiff_t second_request = -1;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const LogLine& line = log[i];
        if (line.size() >= 3 && line[1] == "send" && line[2] == "audio" && first_answer < 0) {
            first_answer = static_cast<std::ptrdiff_t>(i);
        }
        if (line.size() >= 3 && line[1] == "recv" &&
            line[2].find("\"request\": \"Ben: second message\"") != std::string::npos) {
            second_request = static_cast<std::ptrdiff_t>(i);
        }
    }
    ASSERT_GE(first_answer, 0);
    ASSERT_GE(second_request, 0);
    EXPECT_LT(first_answer, second_request);
    EXPECT_EQ(aggregor.events("recv").size(), 3u);  // the hello and two requests

    // The password went only into the opening handshake, never into a report.
    EXPECT_EQ(aggregor.events("open").at(0).at(3), "Basic bGlzdGVuZXI6czNjcmV0");
    for (const std::string& status : received.statuses) {
        EXPECT_EQ(status.find("s3cret"), std::string::npos) << status;
    }
}

}  // namespace
}  // namespace orlune::speech
