// SPDX-License-Identifier: MIT
// Filtering and cleaning one 200-character chat line with emoji and links on
// one thread, every option on: the cost each line adds before it is spoken.
// Prints the fastest repetition against the 5 µs target; a figure, not a
// pass mark, since it follows the machine's load. And the filter alone as the
// session asks it, with 100,000 ignored authors and 100,000 blocked words.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "orlune/reading/read_filter.h"
#include "orlune/reading/spoken_line.h"
#include "orlune/session/reading_wiring.h"

namespace {

using namespace orlune;

constexpr double TARGET_US = 5.0;
// Far beyond any plausible figure: only a broken build gets there.
constexpr double SANITY_US = 1000.0;

std::size_t code_points(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

chat_client::ChatMessage busy_line() {
    std::string text =
        "lol 😂😂😂😂😂 did you see https://www.youtube.com/watch?v=dQw4w9WgXcQ and "
        "youtu.be/abc123 :face-blue-smiling::face-blue-smiling: ネタバレなし!!!!!! "
        "👍🏽👍🏽👍🏽 Привет всем, ¿qué tal? ❤️❤️❤️ ";
    while (code_points(text) < 200) {
        text += "more words here ";
    }
    while (code_points(text) > 200) {
        text.pop_back();
    }
    return chat_client::ChatMessage{.kind = chat_client::ChatMessageKind::text_message,
                                    .author = "@Viewer_Number_42",
                                    .author_channel_id = "UCabcdefghijklmnopqrstuv",
                                    .text = text,
                                    .author_roles = {.member = true}};
}

reading::ReadFilter busy_filter() {
    reading::ReadFilter filter;
    filter.verified = false;
    for (int i = 0; i < 10; ++i) {
        filter.ignored_authors.push_back("@Spammer" + std::to_string(i));
        filter.blocked_words.push_back("blockedword" + std::to_string(i));
    }
    filter.blocked_words.push_back("спойлер");
    filter.blocked_words.push_back("ネタバレ禁止");
    return filter;
}

const reading::CleanSpeech ALL_ON{.links = reading::LinkSpeech::site_name,
                                  .collapse_repeats = true,
                                  .custom_emoji_names = true,
                                  .max_characters = 150,
                                  .names = reading::NameSpeech::name_when_changed};

// The fastest repetition is judged: other work on a shared machine only ever
// adds time to a run.
#define ORLUNE_FASTEST_OF_TEN                                                                   \
    Unit(benchmark::kMicrosecond)                                                               \
        ->Repetitions(10)                                                                       \
        ->ComputeStatistics(                                                                    \
            "min",                                                                              \
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }) \
        ->ReportAggregatesOnly(true)

// What the options add: the filter and the cleaned text.
void BM_FilterAndClean(benchmark::State& state) {
    const chat_client::ChatMessage message = busy_line();
    const reading::ReadFilterCompiled filter(busy_filter());
    for (auto _ : state) {
        const bool read = filter.is_read(message);
        std::string text = reading::clean_spoken_text(message.text, ALL_ON);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FilterAndClean)->ORLUNE_FASTEST_OF_TEN;

// The whole spoken line, with the formatting every line pays already.
void BM_FilterAndSpokenLine(benchmark::State& state) {
    const chat_client::ChatMessage message = busy_line();
    const reading::ReadFilterCompiled filter(busy_filter());
    reading::SpokenLineMaker maker;
    for (auto _ : state) {
        const bool read = filter.is_read(message);
        std::string line = maker.line_for(message, ALL_ON);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(line);
        maker.forget_last_author();
    }
}
BENCHMARK(BM_FilterAndSpokenLine)->ORLUNE_FASTEST_OF_TEN;

// Lists as long as a paste can make them: Latin names and words, and a tenth
// of the words in kana, which are looked up at every character.
reading::ReadFilter long_filter() {
    reading::ReadFilter filter;
    for (int i = 0; i < 100000; ++i) {
        filter.ignored_authors.push_back("@Spammer" + std::to_string(i));
        filter.blocked_words.push_back(i % 10 == 0 ? "\xE3\x83\x8D\xE3\x82\xBF" + std::to_string(i)
                                                   : "blockedword" + std::to_string(i));
    }
    return filter;
}

// One line through the session's line selection, its filter chosen once.
void BM_FilterAt100000Entries(benchmark::State& state) {
    const chat_client::ChatMessage message = busy_line();
    session::LineSelection selection = session::reading_line_selection();
    selection.filter_chosen(long_filter());
    for (auto _ : state) {
        const bool read = selection.is_read(message);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_FilterAt100000Entries)->ORLUNE_FASTEST_OF_TEN;

// The line as it is spoken without the options, for comparison.
void BM_PlainLine(benchmark::State& state) {
    const chat_client::ChatMessage message = busy_line();
    for (auto _ : state) {
        std::string line = chat_client::format_chat_message(message, false);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_PlainLine)->ORLUNE_FASTEST_OF_TEN;

class MinReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name == "min") {
                min_us[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> min_us;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const chat_client::ChatMessage message = busy_line();
    const std::string spoken = reading::SpokenLineMaker().line_for(message, ALL_ON);
    // The line must exercise what it stands for: read, and changed by cleaning.
    if (code_points(message.text) != 200 ||
        !reading::ReadFilterCompiled(busy_filter()).is_read(message) ||
        !reading::ReadFilterCompiled(long_filter()).is_read(message) ||
        spoken.find("😂 5 times") == std::string::npos ||
        spoken.find("youtube.com") == std::string::npos) {
        std::fprintf(stderr, "the benchmark line is not what it should be: %s\n", spoken.c_str());
        return 1;
    }
    MinReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto figure = [&](const char* name) {
        const auto found = reporter.min_us.find(name);
        return found == reporter.min_us.end() ? -1.0 : found->second;
    };
    const double clean = figure("BM_FilterAndClean");
    const double line = figure("BM_FilterAndSpokenLine");
    const double plain = figure("BM_PlainLine");
    const double long_lists = figure("BM_FilterAt100000Entries");
    for (const double us : {clean, line, plain, long_lists}) {
        if (us < 0 || us > SANITY_US) {
            std::fprintf(stderr, "the benchmark reported no plausible time (%.3f µs)\n", us);
            return 1;
        }
    }
    std::printf(
        "[ figure ] filter + clean of one 200-character line, every option on: %.3f µs "
        "(target %.1f µs%s)\n",
        clean, TARGET_US, clean < TARGET_US ? "" : ", over it on this run");
    std::printf("[ figure ] with the line's formatting: %.3f µs; the plain line alone: %.3f µs\n",
                line, plain);
    std::printf(
        "[ figure ] the filter of one line with 100,000 ignored authors and 100,000 blocked "
        "words: %.3f µs\n",
        long_lists);
    return 0;
}
