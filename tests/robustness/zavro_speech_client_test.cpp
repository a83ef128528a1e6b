// SPDX-License-Identifier: MIT
#include "orlune/zavro_client/zavro_speech_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orlune/adapters/websocket/websocket_connector.h"
#include "orlune/zavro_client/report_throttle.h"
#include "robustness/resident_memory.h"
#include "support/fake_aggregor_process.h"

// The remote speech client with the real WebSocket adapter against a fake
// aggregor that misbehaves: frames of tens of megabytes up to a gigabyte, a
// frame that stalls, invalid UTF-8, storms of voice lists and status reports,
// and a connection cut in the middle of a frame.

namespace orlune::zavro_client {
namespace {

using namespace std::chrono_literals;

constexpr long FLOOD = orlune::testing::REPORT_FLOOD;
using adapters::websocket::make_websocket_connector;
using orlune::testing::PeakResident;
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

TEST(ZavroClientUnderFaults,
     OversizedOrStalledFramesEndTheConnectionWithOneWarningAndTheNextClipPlays) {
    constexpr std::size_t UNDER_CAP = 6'000'000;
    struct Case {
        std::string steer;
        std::string warning;  // after LOST; empty: the clip arrives whole
    };
    const Case cases[] = {
        {"!big " + std::to_string(UNDER_CAP), ""},
        {"!stream 1073741824",
         "the service sent a message larger than 8 MiB, the limit for one message"},
        {"!stall 4294967296",
         "the service sent a message larger than 8 MiB, the limit for one message"},
        {"!stall 5000000", "no answer to a speech request within 1 seconds"},
        {"!big-text 24000000",
         "the service sent a message larger than 8 MiB, the limit for one message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        ZavroTimings timings = fast();
        timings.request_timeout = 1s;
        FakeAggregor aggregor;
        Recorder recorder;
        ZavroSpeechClient client(aggregor.uri(), recorder.callbacks(), make_websocket_connector(),
                                 timings);
        client.start();
        ASSERT_TRUE(recorder.wait_for(CONNECTED));
        const long before_kib = resident_kib();
        PeakResident peak;
        const auto sent = std::chrono::steady_clock::now();
        client.speak("Anna", c.steer);
        if (c.warning.empty()) {
            ASSERT_TRUE(recorder.wait_for("audio:"));
            EXPECT_EQ(recorder.starting("audio:"),
                      std::vector<std::string>{"audio:wav:" + std::to_string(UNDER_CAP) + ":a"});
        } else {
            ASSERT_TRUE(recorder.wait_for(CONNECTED, 2));
            EXPECT_EQ(recorder.starting("status:warning:"),
                      std::vector<std::string>{LOST + c.warning});
        }
        const auto answered = std::chrono::steady_clock::now();
        const long peak_kib = peak.stop();
        // The request is not stuck: the next one is answered, on the new
        // connection when the old one ended.
        client.speak("Anna", "after");
        ASSERT_TRUE(recorder.wait_for("audio:wav:Anna: after"));
        EXPECT_EQ(aggregor.events("open").size(), c.warning.empty() ? 1u : 2u);
        client.close();
        std::printf(
            "[ figure   ] %s: peak resident %ld KiB (%ld KiB before), %lld ms to %s\n",
            c.steer.c_str(), peak_kib, before_kib,
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(answered - sent).count()),
            c.warning.empty() ? "the clip" : "the warning");
        if (RESIDENT_MEMORY_IS_MEANINGFUL) {
            // Nothing near the claimed sizes is ever held: a clip under the cap
            // is held a few times over at most (read buffer, message, callback).
            EXPECT_LT(peak_kib - before_kib, static_cast<long>(4 * UNDER_CAP / 1024));
        }
        if (c.steer.starts_with("!stream")) {
            // The limit is enforced on the frame header: the gigabyte is never read.
            EXPECT_LT(answered - sent, 1s + fast().reconnect_delay + 2s);
        }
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
    // The count of what was left out follows once the second has passed.
    std::this_thread::sleep_for(1500ms);
    const auto lines = s.recorder.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), CONNECTED);
    EXPECT_EQ(s.recorder.starting("audio:"),
              (std::vector<std::string>{"audio:wav:storm", "audio:wav:Anna: after"}));

    // Every voice list arrives, in order; of the reports, a few each second
    // are shown (cut to a readable length) and the rest are counted.
    std::vector<std::string> voices, expected_voices;
    for (int i = 1; i <= MESSAGES; i += 2) {
        expected_voices.push_back("voices:v" + std::to_string(i) + "|x*" + std::to_string(PADDING));
    }
    long shown = 0, left_out = 0, previous = 0;
    for (const std::string& line : lines) {
        if (line.starts_with("voices:v")) {
            voices.push_back(line);
        } else if (line.ends_with(" more reports from the ZAVRO aggregor left out.")) {
            left_out += std::stol(line.substr(std::string("status:status:").size()));
        } else if (line.starts_with("status:status:") && line != CONNECTED) {
            const long number = std::stol(line.substr(std::string("status:status:").size()));
            EXPECT_GT(number, previous) << "reports keep their order";
            previous = number;
            EXPECT_LT(line.size(), 1100u) << "a report is cut to a readable length";
            ++shown;
        }
    }
    EXPECT_EQ(voices, expected_voices);
    EXPECT_EQ(shown + left_out, MESSAGES / 2);
    EXPECT_LT(shown, 200);

    std::printf("[ memory   ] resident %ld KiB before the storm, %ld KiB while it was held\n",
                before_kib, held_kib);
    if (RESIDENT_MEMORY_IS_MEANINGFUL) {
        // The whole storm is 80 MB; the adapter queues at most 4096 messages.
        EXPECT_LT(held_kib - before_kib, 40 * 1024);
    }
}

TEST(ZavroClientUnderFaults, AFloodOfReportsIsCollapsedIntoAFewLines) {
    for (const std::string kind : {"same", "numbered"}) {
        SCOPED_TRACE(kind);
        Session s;
        ASSERT_TRUE(s.recorder.wait_for(CONNECTED));
        const auto begin = std::chrono::steady_clock::now();
        s.client.speak("Anna", "!report-flood " + std::to_string(FLOOD) + " " + kind);
        ASSERT_TRUE(s.recorder.wait_for("audio:wav:flood", 1, 60s));
        const auto flood_read = std::chrono::steady_clock::now();
        // The last summary follows once the reports have been quiet a moment.
        ASSERT_TRUE(s.recorder.wait_for(
            kind == "same" ? "status:warning:busy (repeated" : "status:status:report", 1, 5s));
        std::this_thread::sleep_for(1500ms);
        std::vector<std::string> reports = s.recorder.starting("status:");
        reports.erase(reports.begin());  // "Connected"
        // However long a slow machine takes to read the flood, the throttle
        // passes a few reports and one count of the rest each second, and sums
        // up a run of repeats every ten seconds.
        const ReportLimits limits;
        const auto lasted = std::chrono::steady_clock::now() - begin;
        if (kind == "same") {
            ASSERT_GE(reports.size(), 2u);
            EXPECT_EQ(reports.front(), "status:warning:busy");
            const std::string summary = "status:warning:busy (repeated ";
            long repeated = 0;
            for (std::size_t i = 1; i < reports.size(); ++i) {
                ASSERT_TRUE(reports[i].starts_with(summary)) << reports[i];
                repeated += std::stol(reports[i].substr(summary.size()));
            }
            EXPECT_EQ(repeated, FLOOD - 1);
            EXPECT_LE(reports.size() - 1,
                      static_cast<std::size_t>(lasted / limits.repeat_summary_every) + 1);
        } else {
            long shown = 0, left_out = 0;
            for (const std::string& line : reports) {
                if (line.ends_with(" left out.")) {
                    left_out += std::stol(line.substr(std::string("status:status:").size()));
                } else {
                    EXPECT_EQ(line, "status:status:report " + std::to_string(shown + left_out + 1));
                    ++shown;
                }
            }
            EXPECT_EQ(shown + left_out, FLOOD);
            EXPECT_LE(reports.size(), (static_cast<std::size_t>(lasted / limits.window) + 1) *
                                          (limits.per_window + 1));
        }
        std::printf(
            "[ figure   ] %ld %s reports read in %lld ms, shown as %zu lines\n", FLOOD,
            kind.c_str(),
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(flood_read - begin).count()),
            reports.size());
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
