// SPDX-License-Identifier: MIT
// Parsing and mapping one get_live_chat response of 200 chat items (about
// 160 KiB), built from fixture items. Prints the fastest repetition against
// the 0.15 ms target; a figure, not a pass mark, since it follows the
// machine's load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "adapters/youtube/test_files.h"
#include "orlune/adapters/youtube/chat_response.h"

namespace {

using namespace orlune::adapters::youtube;
using namespace orlune::testing;

// This value only chooses the wording of the line printed at the end; a slower run does not change
// the exit code.
constexpr double TARGET_MS = 0.15;

// The addChatItemAction actions of a JSON array or a recorded response, as text.
std::vector<std::string> add_actions(const std::string& json) {
    std::vector<std::string> actions;
    const std::string marker = "{\"addChatItemAction\"";
    // The marker includes the action's opening brace, so the scan below starts on that brace and
    // the depth goes from 0 to 1 on its first character. An action written with a space after the
    // brace would not be found.
    for (auto at = json.find(marker); at != std::string::npos; at = json.find(marker, at + 1)) {
        int depth = 0;
        bool in_string = false;
        for (std::size_t i = at; i < json.size(); ++i) {
            const char c = json[i];
            if (in_string) {
                // Skipping the character after a backslash keeps an escaped quote from ending the
                // string early; braces inside strings must not change the depth.
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                // For {"addChatItemAction":{}} at offset 0 the depth goes 1, 2, 1, 0, the last at
                // i = 23, and 24 characters are copied. An object that does not close adds
                // nothing.
                actions.push_back(json.substr(at, i + 1 - at));
                break;
            }
        }
    }
    return actions;
}

std::string build_response() {
    std::vector<std::string> actions;
    // Without the recorded fixtures the response is built from the project's own file alone, so
    // the mix of items, the size and the figure differ between the two setups.
    if (const auto dir = recorded_fixtures(); !dir.empty()) {
        for (const char* file : {"youtube-chat/get_live_chat.normal.json",
                                 "youtube-chat/get_live_chat.super-chat.json",
                                 "youtube-chat/get_live_chat.custom-emoji.json",
                                 "youtube-chat/get_live_chat.global-emoji1.json",
                                 "youtube-chat/get_live_chat.super-sticker.json",
                                 "youtube-chat/get_live_chat.subscribe-member.json"}) {
            for (auto& a : add_actions(read_text_file(dir / file)))
                actions.push_back(a);
        }
    }
    for (auto& a : add_actions(read_text_file(own_fixture("chat_items.json")))) {
        actions.push_back(a);
    }
    // Only actions that are chat lines, so that the response holds 200 items.
    ChatResponseParser probe;
    // Each action is parsed alone in its own envelope and kept if it yields exactly one item. The
    // total of 200 that main demands rests on this. At least one action must survive, since the
    // code below takes the first one.
    std::erase_if(actions, [&](const std::string& a) {
        return probe.parse(chat_envelope("[" + a + "]")).items.size() != 1;
    });
    // Ordinary messages dominate a real chat: weight them as such.
    const std::vector<std::string> text_actions(actions.begin(), actions.begin() + 1);
    const std::regex id(R"re("id"\s*:\s*"[^"]*")re");
    std::string list = "[";
    for (int i = 0; i < 200; ++i) {
        // Every third item walks through the varied actions in turn: i = 0, 3, 6 take actions 0,
        // 1, 2, wrapping at the end. That makes 67 varied items, and the other 133 repeat the
        // first action.
        const std::string& source = i % 3 == 0
                                        ? actions[static_cast<std::size_t>(i / 3) % actions.size()]
                                        : text_actions[0];
        if (i > 0)
            list += ",";
        // Only the first id in an action is rewritten, giving the copies distinct ids from item-0
        // to item-199 while later ids in the same action stay as they were.
        list += std::regex_replace(source, id, "\"id\":\"item-" + std::to_string(i) + "\"",
                                   std::regex_constants::format_first_only);
    }
    list += "]";
    std::string response = chat_envelope(list);
    response.reserve(response.size() + 64);
    return response;
}

const std::string& response() {
    // Built once, on the first call. main makes that call before the benchmarks run, so the
    // fixture reading and regex work stay out of the measured loop.
    static const std::string text = build_response();
    return text;
}

void BM_ParseAndMap200Items(benchmark::State& state) {
    ChatResponseParser parser;
    std::size_t items = 0;
    for (auto _ : state) {
        ChatResponse parsed = parser.parse(response());
        items = parsed.items.size();
        // Keeps the compiler from dropping a parse whose result is otherwise hardly used.
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["KiB"] = static_cast<double>(response().size()) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * response().size()));
}
// The fastest repetition is judged: other work on a shared machine only ever
// adds time to a run.
BENCHMARK(BM_ParseAndMap200Items)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                            return *std::min_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);

class LimitReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // The name must match the one given to ComputeStatistics above, or no time is picked
            // up and main fails.
            if (run.aggregate_name == "min") {
                // The value comes in the benchmark's own unit, which is milliseconds because of
                // the Unit setting at the registration.
                median_ms = run.GetAdjustedRealTime();
            }
        }
        // Forwarding keeps the usual console table; without it the runs would be read but not
        // shown.
        ConsoleReporter::ReportRuns(runs);
    }
    // Holds the time of the "min" aggregate. The negative start value means that none was
    // reported, for example when a command line filter excludes the benchmark.
    double median_ms = -1;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Checked before measuring, so that a figure is never printed for a response of another size
    // than the target was set for.
    const auto items = ChatResponseParser().parse(response()).items.size();
    if (items != 200) {
        std::fprintf(stderr, "the generated response has %zu items instead of 200\n", items);
        return 1;
    }
    LimitReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.median_ms < 0) {
        std::fprintf(stderr, "the benchmark reported no time\n");
        return 1;
    }
    std::printf("[ figure ] fastest parse %.4f ms for %.0f KiB (target %.2f ms%s)\n",
                reporter.median_ms, static_cast<double>(response().size()) / 1024.0, TARGET_MS,
                reporter.median_ms < TARGET_MS ? "" : ", over it on this run");
    return 0;
}
