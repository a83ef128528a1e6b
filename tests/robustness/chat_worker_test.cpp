// SPDX-License-Identifier: MIT
#include "orlune/chat_client/chat_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adapters/youtube/fake_youtube.h"
#include "orlune/adapters/youtube/http_client.h"
#include "orlune/adapters/youtube/youtube_reader.h"
#include "robustness/resident_memory.h"

// The chat worker with the real YouTube reader against the fake YouTube server:
// the plain run, and one run full of faults over a long chat.

namespace orlune::chat_client {
namespace {

using namespace std::chrono_literals;
using adapters::youtube::YouTubeReaderTimings;
using orlune::testing::FakeYouTube;
using orlune::testing::resident_kib;
using Clock = std::chrono::steady_clock;

const chat_client::StreamLink STREAM{chat_client::ChatSite::youtube, "qT5OTDvJK1Q"};

using orlune::test_support::peak_resident_kib;
using orlune::test_support::reset_peak_resident;
// Longer than one second, so that what the fake posts while the client is
// away is older than the new page's Date header (whole seconds): a reader
// that took that Date as a reconnection's cut-off would drop it.
constexpr auto RECONNECT_DELAY = 1100ms;
const ChatWorkerTimings WORKER_TIMINGS{10ms, RECONNECT_DELAY, 10ms};

const std::string LOST_NOTICE = "[System] Chat connection lost. Reconnecting in 10 seconds...";
const std::string ERROR_NOTICE_START = "[System] Chat reader error: ";
const std::string ERROR_NOTICE_END = ". Retrying in 10 seconds...";

YouTubeReaderTimings reader_timings() {
    YouTubeReaderTimings t;
    t.min_poll_interval = 20ms;
    t.max_poll_interval = 50ms;
    t.backoff_base = 100ms;
    t.backoff_cap = 2s;
    t.connect_timeout = 1s;
    t.request_timeout = 1s;  // the stalled answer takes 3 s
    return t;
}

struct WorkerRun {
    std::shared_ptr<ChatEventQueue> queue = std::make_shared<ChatEventQueue>();
    std::unique_ptr<ChatWorker> worker;

    explicit WorkerRun(const FakeYouTube& server) {
        worker = std::make_unique<ChatWorker>(
            STREAM, queue,
            adapters::youtube::make_youtube_reader_factory(server.origin(), reader_timings()),
            WORKER_TIMINGS);
        worker->start();
    }
    ~WorkerRun() { worker->stop(); }
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // Takes events until `done` says so for one of them; false on time-out.
    template <typename Done>
    bool take_until(Done done, std::chrono::seconds patience = 20s) {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            while (auto event = queue->try_take()) {
                if (done(*event)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Stops the worker and returns the events up to its last.
    std::vector<WorkerEvent> stop_and_drain() {
        worker->stop();
        std::vector<WorkerEvent> rest;
        take_until([&](const WorkerEvent& e) {
            rest.push_back(e);
            return e.kind == WorkerEventKind::stopped;
        });
        return rest;
    }
};

// The display text is the speech text behind a time prefix.
bool has_time_prefix(const WorkerEvent& event) {
    const std::string& text = event.text;
    const auto close = text.find("] ");
    return text.size() > 2 && text[0] == '[' && close != std::string::npos &&
           text.substr(close + 2) == event.speech_text &&
           text.find_first_not_of("0123456789:", 1) == close;
}

TEST(ChatWorkerWithYouTube, DeliversFormattedLinesAndReconnectsAfterTheChatEnds) {
    FakeYouTube server("live-ends");
    WorkerRun run(server);
    const std::vector<std::string>& expected = orlune::testing::FAKE_CHAT_LINES;
    std::vector<std::string> statuses, said, notices, removed, item_ids;
    bool reconnected = false;
    ASSERT_TRUE(run.take_until([&](const WorkerEvent& e) {
        if (e.kind == WorkerEventKind::status) {
            statuses.push_back(e.text);
            reconnected = e.text == "Reconnected. Waiting for chat messages...";
        } else if (e.kind == WorkerEventKind::message && e.speak) {
            EXPECT_TRUE(has_time_prefix(e)) << e.text;
            said.push_back(e.speech_text);
            item_ids.push_back(e.item_id + "/" + e.author_channel_id);
        } else if (e.kind == WorkerEventKind::removal) {
            removed.push_back(e.item_id + "/" + e.author_channel_id);
        } else if (e.kind == WorkerEventKind::message || e.kind == WorkerEventKind::state) {
            notices.push_back(e.text);
        }
        // After the reconnection the chat goes on with its first item again.
        return reconnected || said.size() > expected.size();
    })) << "no reconnection";
    EXPECT_EQ(said, expected);
    // The fake server renames every item "fresh-<n>"; the removal keeps the
    // id it names, and comes again with the next poll as every action does.
    ASSERT_GE(item_ids.size(), 2u);
    EXPECT_EQ(item_ids[0], "fresh-0/UCann");
    EXPECT_EQ(item_ids[1], "fresh-1/");
    EXPECT_EQ(removed, (std::vector<std::string>{"text-1/", "text-1/"}));
    // A chat closed while its page still shows the stream live is taken up
    // again without a word: only the run's first line is heard.
    EXPECT_EQ(notices, std::vector<std::string>{"Reading the chat of Loopback live stream"});
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            "Connecting to livestream chat...",
                            "Connected. Waiting for chat messages...",
                            "Reconnected. Waiting for chat messages...",
                        }));
    ASSERT_TRUE(run.take_until([&](const WorkerEvent& e) {
        return e.kind == WorkerEventKind::message && e.speak && e.speech_text == expected[0];
    })) << "nothing after the reconnection";
    const auto rest = run.stop_and_drain();
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest[rest.size() - 2].text, "Stopped.");
    EXPECT_EQ(rest.back().kind, WorkerEventKind::stopped);
}

// What the faults scenario reports about its run.
struct Progress {
    bool done = false;
    long posted = 0;
    std::set<long> lost;
    std::vector<double> pages;
    std::vector<std::pair<double, std::string>> polls;
};

Progress progress_of(const FakeYouTube& server) {
    adapters::youtube::HttpClient client(adapters::youtube::HttpOptions{});
    adapters::youtube::HttpRequest request;
    request.url = server.origin() + "/_fake/progress";
    std::istringstream in(client.perform(request).body);
    Progress p;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        if (name == "done") {
            words >> p.done;
        } else if (name == "posted") {
            words >> p.posted;
        }
        while (words >> word) {
            if (name == "lost") {
                p.lost.insert(std::stol(word));
            } else if (name == "pages") {
                p.pages.push_back(std::stod(word));
            } else if (name == "polls") {
                const auto colon = word.find(':');
                p.polls.emplace_back(std::stod(word.substr(0, colon)), word.substr(colon + 1));
            }
        }
    }
    return p;
}

// The message number in a speech text "@viewerK: #N xxx…", or -1.
long message_number(const std::string& speech_text) {
    const auto hash = speech_text.find(": #");
    return hash == std::string::npos ? -1 : std::stol(speech_text.substr(hash + 3));
}

TEST(ChatWorkerWithYouTube, FaultsCostOnlyTheAnswersThatWereLostAndMemoryStaysFlat) {
    constexpr long BULK = 10'000;
    constexpr long BASELINE_AT = 1'500;
    FakeYouTube server("faults", {"--messages", std::to_string(BULK), "--message-bytes", "1000",
                                  "--timeout-ms", "30"});
    WorkerRun run(server);

    std::vector<long> delivered;
    delivered.reserve(BULK + 1'000);
    std::vector<std::string> notices, statuses;
    long baseline_kib = 0, peak_kib = 0;
    Progress progress;
    bool finished = false;
    const auto deadline = Clock::now() + 60s;
    while (!finished && Clock::now() < deadline) {
        while (auto e = run.queue->try_take()) {
            if (e->kind == WorkerEventKind::message && e->speak) {
                EXPECT_TRUE(has_time_prefix(*e)) << e->text.substr(0, 60);
                delivered.push_back(message_number(e->speech_text));
                if (delivered.size() == BASELINE_AT) {
                    baseline_kib = resident_kib();
                }
                if (baseline_kib > 0 && delivered.size() % 500 == 0) {
                    peak_kib = std::max(peak_kib, resident_kib());
                }
            } else if (e->kind == WorkerEventKind::message) {
                notices.push_back(e->text);
            } else if (e->kind == WorkerEventKind::status) {
                statuses.push_back(e->text);
            } else if (e->kind == WorkerEventKind::state) {
                notices.push_back("[System] " + e->text);
            } else {
                ADD_FAILURE() << "unexpected event " << e->text;
            }
        }
        progress = progress_of(server);
        finished = progress.done && delivered.size() + progress.lost.size() >=
                                        static_cast<std::size_t>(progress.posted);
        std::this_thread::sleep_for(50ms);
    }
    const long end_kib = resident_kib();
    ASSERT_TRUE(finished) << "delivered " << delivered.size() << " of " << progress.posted
                          << " messages, " << progress.lost.size() << " lost";
    run.stop_and_drain();

    // Every message the server answered with arrives exactly once and in order.
    std::vector<long> expected;
    for (long n = 0; n < progress.posted; ++n) {
        if (!progress.lost.contains(n)) {
            expected.push_back(n);
        }
    }
    EXPECT_EQ(delivered, expected);
    EXPECT_GT(progress.posted, BULK);
    EXPECT_FALSE(progress.lost.empty());

    // Each truncated, reset and stalled answer is a reader error, told with
    // the chat's return after it; an ended chat whose stream goes on is taken
    // up again silently; two cycles of faults.
    std::vector<std::string> kinds;
    std::size_t backs = 0;
    for (const auto& notice : notices) {
        if (notice == "[System] Reading the chat of Loopback live stream") {
            continue;
        }
        if (notice == "[System] Chat connection is back") {
            ++backs;
        } else if (notice == LOST_NOTICE) {
            kinds.push_back("lost");
        } else if (notice.rfind(ERROR_NOTICE_START, 0) == 0 && notice.ends_with(ERROR_NOTICE_END) &&
                   notice.size() > ERROR_NOTICE_START.size() + ERROR_NOTICE_END.size()) {
            kinds.push_back("error");
        } else {
            kinds.push_back(notice);
        }
    }
    const std::vector<std::string> cycle = {"error", "error", "error"};
    std::vector<std::string> two_cycles = cycle;
    two_cycles.insert(two_cycles.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(kinds, two_cycles);
    EXPECT_EQ(backs, kinds.size());
    EXPECT_EQ(
        std::count(statuses.begin(), statuses.end(), "Reconnected. Waiting for chat messages..."),
        8);
    EXPECT_EQ(
        std::count(statuses.begin(), statuses.end(), "Connected. Waiting for chat messages..."), 1);

    // Every reconnection waited its delay; the poll after a 429 honoured
    // Retry-After: 1 (within the reader's cap).
    ASSERT_EQ(progress.pages.size(), 9u);
    for (std::size_t i = 1; i < progress.pages.size(); ++i) {
        EXPECT_GE(progress.pages[i] - progress.pages[i - 1], 1.1 - 0.02) << "reconnection " << i;
    }
    int refusals = 0;
    for (std::size_t i = 0; i + 1 < progress.polls.size(); ++i) {
        if (progress.polls[i].second == "429") {
            ++refusals;
            EXPECT_GE(progress.polls[i + 1].first - progress.polls[i].first, 1.0 - 0.02);
        }
    }
    EXPECT_EQ(refusals, 2);

    std::printf(
        "[ memory   ] resident %ld KiB after %ld messages, peak %ld KiB, %ld KiB after %zu\n",
        baseline_kib, BASELINE_AT, peak_kib, end_kib, delivered.size());
    if (orlune::testing::RESIDENT_MEMORY_IS_MEANINGFUL) {
        // Each message is over a kilobyte of text, twice: keeping them would
        // add about 18 MiB over the 9,000 messages measured.
        EXPECT_LT(std::max(peak_kib, end_kib) - baseline_kib, 4 * 1024);
    }
}

// A hostile YouTube, one fault per case: each costs at most one clear
// "[System]" line and the answer it spoiled, memory stays bounded, and the
// chat goes on with every later message.
TEST(ChatWorkerWithYouTube, HostileAnswersCostOneClearLineAndTheChatGoesOn) {
    const std::string too_large =
        ERROR_NOTICE_START + "YouTube sent more than 8 MB in one answer, " +
        "more than it ever sends; the answer was not read" + ERROR_NOTICE_END;
    const std::string redirected = ERROR_NOTICE_START +
                                   "YouTube redirected the reader to another site (localhost); " +
                                   "the redirect was not followed" + ERROR_NOTICE_END;
    struct Case {
        const char* scenario;
        std::vector<std::string> extra;
        std::vector<std::string> notices;
        // Spoken before the scripted chat, which every case must deliver whole.
        std::vector<std::string> first_lines;
    };
    const std::vector<Case> cases = {
        // 10,000 items of 100 KB: one gigabyte, streamed as it is written.
        {"poll-huge", {}, {too_large}, {}},
        // Under the limit: each 100 KB text is cut to its first 500 characters.
        {"poll-huge",
         {"--huge-items", "60"},
         {},
         std::vector<std::string>(
             60, "@flood: " + std::string(MAX_CHAT_TEXT_CHARACTERS, 'x') + "\u2026")},
        {"poll-endless", {}, {too_large}, {}},
        {"page-endless",
         {},
         {ERROR_NOTICE_START +
          "YouTube sent more than 16 MB in one answer, more than it ever sends; the answer was "
          "not read" +
          ERROR_NOTICE_END},
         {}},
        {"poll-damaged",
         {},
         {},
         {"@lone: a\uFFFD b\uFFFD c", "@nul: xyz", "@bad\uFFFD: caf\uFFFD \uFFFD\uFFFD\uFFFD!",
          "@lines: one two three four [System] Chat connection lost.",
          "@evil: [2Jhi there ! \u05e9\u05dc\u05d5\u05dd", "@after: still here"}},
        // A field of the wrong type in items sent with every answer: those
        // items are left out, nothing else, and the chat is never reconnected.
        {"poll-mistyped", {}, {}, {}},
        {"page-redirect-away", {}, {redirected}, {}},
        {"poll-redirect-away", {}, {redirected}, {}},
        {"page-redirect-within", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        FakeYouTube server(c.scenario, c.extra);
        std::vector<std::string> expected = c.first_lines;
        expected.insert(expected.end(), orlune::testing::FAKE_CHAT_LINES.begin(),
                        orlune::testing::FAKE_CHAT_LINES.end());
        reset_peak_resident();
        const long baseline_kib = resident_kib();
        const auto started = Clock::now();
        std::chrono::milliseconds notice_after{0};
        std::vector<std::string> said, notices;
        WorkerRun run(server);
        const bool complete = run.take_until([&](const WorkerEvent& e) {
            if (e.kind == WorkerEventKind::message && e.speak) {
                EXPECT_TRUE(has_time_prefix(e)) << e.text;
                said.push_back(e.speech_text);
            } else if (e.kind == WorkerEventKind::message ||
                       (e.kind == WorkerEventKind::state &&
                        e.text.starts_with("Chat reader error: "))) {
                notices.push_back(e.kind == WorkerEventKind::state ? "[System] " + e.text : e.text);
                notice_after =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            }
            return said.size() >= expected.size();
        });
        run.stop_and_drain();
        const long peak_kib = peak_resident_kib();
        EXPECT_TRUE(complete) << "spoke " << said.size() << " of " << expected.size();
        EXPECT_EQ(said, expected);
        EXPECT_EQ(notices, c.notices);
        if (!c.notices.empty()) {
            std::printf("[ figures  ] %s: clear line after %lld ms, peak resident +%ld KiB\n",
                        c.scenario, static_cast<long long>(notice_after.count()),
                        peak_kib - baseline_kib);
        }
        if (orlune::testing::RESIDENT_MEMORY_IS_MEANINGFUL) {
            // An answer is read up to its limit (16 MB at most) and no further.
            EXPECT_LT(peak_kib - baseline_kib, 96 * 1024);
        }
    }
}

}  // namespace
}  // namespace orlune::chat_client
