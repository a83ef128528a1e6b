#include "orlune/zavro_client/zavro_speech_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orlune/adapters/websocket/websocket_connector.h"
#include "robustness/resident_memory.h"
#include "support/fake_aggregor_process.h"

// The remote speech client with the real WebSocket adapter against a fake
// aggregor that misbehaves: frames of tens of megabytes, invalid UTF-8, storms
// of voice lists and status reports, and a connection cut in the middle of a
// frame.

namespace orlune::zavro_client {
namespace {

using namespace std::chrono_literals;
using adapters::websocket::make_websocket_connector;
using orlune::testing::resident_kib;
using orlune::testing::RESIDENT_MEMORY_IS_MEANINGFUL;
using test_support::FakeAggregor;

const std::string CONNECTED = "status:status:Connected to ZAVRO aggregor.";
const std::string LOST = "status:warning:ZAVRO connection lost. Reconnecting in 3 seconds: ";

ZavroTimings fast() {
    ZavroTimings timings;
    timings.reconnect_delay = 200ms;
    timings.receive_turn = 100ms;
    return timings;
}

// Every callback as one short line; a clip as its type, size and whether all
// of its bytes are the letter a ("audio:wav:24000000:a" or ":mixed"), a long
// status by its size. `hold` makes the status callback wait until released.
class Recorder {
public:
    ZavroCallbacks callbacks() {
        return {
            .voices =
                [this](std::vector<std::string> voices) {
                    std::string line = "voices:";
                    for (std::size_t i = 0; i < voices.size(); ++i) {
                        line += (i ? "|" : "") + shortened(voices[i]);
                    }
                    add(line);
                },
            .audio =
                [this](std::string type, std::string clip) {
                    const bool all_a =
                        std::all_of(clip.begin(), clip.end(), [](char c) { return c == 'a'; });
                    add("audio:" + type + ":" +
                        (clip.size() > 64 ? std::to_string(clip.size()) + (all_a ? ":a" : ":mixed")
                                          : clip));
                },
            .status =
                [this](std::string level, std::string message) {
                    std::unique_lock lock(_mutex);
                    _changed.wait(lock, [&] { return !_hold; });
                    lock.unlock();
                    add("status:" + level + ":" + shortened(message));
                },
        };
    }

    void hold(bool on) {
        std::lock_guard lock(_mutex);
        _hold = on;
        _changed.notify_all();
    }

    std::vector<std::string> lines() {
        std::lock_guard lock(_mutex);
        return _lines;
    }

    std::vector<std::string> starting(std::string_view prefix) {
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            if (line.starts_with(prefix)) {
                found.push_back(line);
            }
        }
        return found;
    }

    // Waits until at least `count` lines start with the prefix; each line is
    // looked at once, so that storms of lines stay cheap.
    bool wait_for(std::string_view prefix, std::size_t count = 1,
                  std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(_mutex);
        std::size_t scanned = 0, found = 0;
        return _changed.wait_for(lock, timeout, [&] {
            for (; scanned < _lines.size(); ++scanned) {
                found += _lines[scanned].starts_with(prefix) ? 1 : 0;
            }
            return found >= count;
        });
    }

private:
    // Padding of many x is written as its length: "x*4000".
    static std::string shortened(const std::string& text) {
        const auto x = text.find("xxxxxxxx");
        if (x != std::string::npos && text.find_first_not_of('x', x) == std::string::npos) {
            return text.substr(0, x) + "x*" + std::to_string(text.size() - x);
        }
        if (text.size() > 100'000) {
            return "(" + std::to_string(text.size()) + " bytes)";
        }
        return text;
    }

    void add(std::string line) {
        std::lock_guard lock(_mutex);
        _lines.push_back(std::move(line));
        _changed.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _lines;
    bool _hold = false;
};

struct Session {
    FakeAggregor aggregor;
    Recorder recorder;
    ZavroSpeechClient client;

    Session() : client(aggregor.uri(), recorder.callbacks(), make_websocket_connector(), fast()) {
        client.start();
    }
    ~Session() {
        recorder.hold(false);  // a failed check must not leave the client thread waiting
        client.close();
    }
};

TEST(ZavroClientUnderFaults, FramesOfTensOfMegabytesArriveWholeWithoutPilingUp) {
    constexpr std::size_t CLIP = 24'000'000;
    Session s;
    ASSERT_TRUE(s.recorder.wait_for(CONNECTED));
    long after_two_kib = 0;
    for (int i = 1; i <= 4; ++i) {
        s.client.speak("Anna", "!big " + std::to_string(CLIP));
        ASSERT_TRUE(s.recorder.wait_for("audio:", static_cast<std::size_t>(i))) << "clip " << i;
        if (i <= 2) {
            // The buffers of a frame in flight come and go: the larger figure counts.
            after_two_kib = std::max(after_two_kib, resident_kib());
        }
    }
    s.client.speak("Anna", "!big-text " + std::to_string(CLIP));
    s.client.speak("Anna", "after");
    ASSERT_TRUE(s.recorder.wait_for("audio:wav:Anna: after"));
    const long end_kib = resident_kib();

    const std::vector<std::string> expected_audio(4, "audio:wav:" + std::to_string(CLIP) + ":a");
    auto audio = s.recorder.starting("audio:");
    audio.pop_back();
    EXPECT_EQ(audio, expected_audio);
    EXPECT_EQ(s.recorder.starting("status:"),
              (std::vector<std::string>{CONNECTED,
                                        "status:warning:(" + std::to_string(CLIP) + " bytes)"}));
    std::printf("[ memory   ] resident %ld KiB after two %zu-byte clips, %ld KiB at the end\n",
                after_two_kib, CLIP, end_kib);
    if (RESIDENT_MEMORY_IS_MEANINGFUL) {
        // Keeping what was read would add three clips' worth (two clips and a text).
        EXPECT_LT(end_kib - after_two_kib, static_cast<long>(CLIP / 1024));
    }
}

TEST(ZavroClientUnderFaults, AStormOfVoiceListsAndReportsIsDeliveredInOrderWithBoundedMemory) {
    constexpr int MESSAGES = 20'000;
    constexpr int PADDING = 4'000;
    Session s;
    ASSERT_TRUE(s.recorder.wait_for(CONNECTED));
    const long before_kib = resident_kib();
    // The first report blocks the client thread; the service goes on sending.
    s.recorder.hold(true);
    s.client.speak("Anna", "!storm " + std::to_string(MESSAGES) + " " + std::to_string(PADDING));
    s.client.speak("Anna", "after");
    ASSERT_TRUE(s.aggregor.wait_for_log([](const auto& log) {
        return std::any_of(log.begin(), log.end(),
                           [](auto& l) { return l.size() > 2 && l[2] == "storm"; });
    }));
    std::this_thread::sleep_for(1500ms);
    const long held_kib = resident_kib();
    s.recorder.hold(false);

    // The storm ends with the first request's clip; then the second one is answered.
    ASSERT_TRUE(s.recorder.wait_for("audio:wav:Anna: after", 1, 60s));
    std::vector<std::string> expected;
    for (int i = 1; i <= MESSAGES; ++i) {
        expected.push_back(i % 2 ? "voices:v" + std::to_string(i) + "|x*" + std::to_string(PADDING)
                                 : "status:status:" + std::to_string(i) + " x*" +
                                       std::to_string(PADDING));
    }
    auto lines = s.recorder.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), CONNECTED);
    EXPECT_EQ(lines.back(), "audio:wav:Anna: after");
    lines.erase(lines.begin());
    lines.pop_back();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "audio:wav:storm");
    lines.pop_back();
    EXPECT_EQ(lines, expected);

    std::printf("[ memory   ] resident %ld KiB before the storm, %ld KiB while it was held\n",
                before_kib, held_kib);
    if (RESIDENT_MEMORY_IS_MEANINGFUL) {
        // The whole storm is 80 MB; the adapter queues at most 4096 messages.
        EXPECT_LT(held_kib - before_kib, 40 * 1024);
    }
}

TEST(ZavroClientUnderFaults, InvalidUtf8AndACutFrameEndTheConnectionOrAreReadAsTheRulesSay) {
    struct Case {
        const char* steer;
        bool reconnects;
        std::string delivered;  // the audio line, when the frame is read
    };
    const Case cases[] = {
        // A text frame must be UTF-8: the connection fails.
        {"!bad-utf8-text", true, ""},
        // Frame metadata drops its invalid bytes and still names the request.
        {"!bad-utf8-meta", false, "audio:wav:clip"},
        {"!cut 2000000", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        Session s;
        ASSERT_TRUE(s.recorder.wait_for(CONNECTED));
        s.client.speak("Anna", c.steer);
        if (c.reconnects) {
            ASSERT_TRUE(s.recorder.wait_for(CONNECTED, 2));
            const auto lines = s.recorder.lines();
            ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
            EXPECT_TRUE(lines[1].starts_with(LOST)) << lines[1];
            EXPECT_EQ(lines[2], "voices:");
        } else {
            ASSERT_TRUE(s.recorder.wait_for("audio:"));
            EXPECT_EQ(s.recorder.starting("audio:"), std::vector<std::string>{c.delivered});
        }
        // The next request is sent and answered on the connection that is open now.
        s.client.speak("Anna", "after");
        ASSERT_TRUE(s.recorder.wait_for("audio:wav:Anna: after"));
        EXPECT_EQ(s.recorder.starting("audio:").size(), c.reconnects ? 1u : 2u);
        EXPECT_EQ(s.aggregor.events("open").size(), c.reconnects ? 2u : 1u);
    }
}

}  // namespace
}  // namespace orlune::zavro_client
