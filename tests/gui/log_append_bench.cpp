// SPDX-License-Identifier: MIT
// The cost of one log append on an empty log and on a log of 50,000 lines.
// Appending writes only the new text, so the long log must cost at most
// twice the empty one; the program fails otherwise.

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "main_window_support.h"
#include "orlune/gui/main_frame.h"
#include "support/portable.h"

namespace {

using orlune::gui::MainFrame;
using Access = orlune::gui::MainFrameTestAccess;

constexpr long LONG_LOG_LINES = 50'000;
constexpr const char* LINE = "[12:34] Some Viewer: a chat message of ordinary length\n";

MainFrame* frame = nullptr;

long log_lines() {
    const std::string& text = Access::log_text(*frame);
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// One append of one chat line to a log of `lines` lines, with the focus in
// the link field or in the log itself (where the user's caret is kept).
void append_one_line(benchmark::State& state, long lines, bool log_focused) {
    if (lines == 0 && log_lines() > 0) {
        orlune::gui::click(frame->clear_log_button);
        orlune::gui::pump();
    }
    if (const long missing = lines - log_lines(); missing > 0) {
        std::string block;
        for (long i = 0; i < missing; ++i) {
            block += LINE;
        }
        Access::append_log_text(*frame, block);
    }
    if (log_focused) {
        frame->output_ctrl->SetFocus();
    } else {
        frame->url_ctrl->SetFocus();
    }
    orlune::gui::pump();
    for (auto _ : state) {
        Access::append_log_text(*frame, LINE);
    }
}

struct Figure {
    const char* empty_name;
    const char* long_name;
    bool log_focused;
};
constexpr Figure FIGURES[] = {
    {"append/empty log", "append/log of 50000 lines", false},
    {"append to the focused log/empty log", "append to the focused log/log of 50000 lines", true},
};

void register_benchmarks() {
    // Every empty-log figure first: the long log is built once and kept.
    for (const Figure& figure : FIGURES) {
        benchmark::RegisterBenchmark(figure.empty_name, append_one_line, 0L, figure.log_focused)
            ->MinTime(0.05)
            ->Repetitions(5);
    }
    for (const Figure& figure : FIGURES) {
        benchmark::RegisterBenchmark(figure.long_name, append_one_line, LONG_LOG_LINES,
                                     figure.log_focused)
            ->MinTime(0.05)
            ->Repetitions(5);
    }
}

// Keeps the fastest repetition of each benchmark: the least disturbed one.
class FastestRun : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = run.run_name.function_name;
            auto [it, inserted] = fastest.try_emplace(name, std::numeric_limits<double>::max());
            it->second = std::min(it->second, run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;
};

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start (no display?)\n");
        return 1;
    }
    frame = new MainFrame({});
    frame->Show();
    frame->timer.Stop();
    orlune::gui::pump();

    // What the log costs to keep: the window's text and the log's own copy,
    // for lines arriving in small blocks as chat does. The log is never cut
    // (the user reads it back and copies it), so this is the price of a long
    // stream: the figure says how much.
    {
        constexpr long LINES = 50'000;
        const long before_kib = orlune::test_support::resident_kib();
        std::string block;
        for (int i = 0; i < 20; ++i) {
            block += LINE;
        }
        for (long added = 0; added < LINES; added += 20) {
            Access::append_log_text(*frame, block);
            if (added % 1000 == 0) {
                orlune::gui::pump();
            }
        }
        orlune::gui::pump();
        const long grown_kib = orlune::test_support::resident_kib() - before_kib;
        std::printf(
            "[ figure ] the activity log: resident +%ld KiB per 10,000 lines of %zu bytes\n",
            grown_kib * 10'000 / LINES, std::string_view(LINE).size());
        orlune::gui::click(frame->clear_log_button);
        orlune::gui::pump();
    }

    register_benchmarks();
    FastestRun reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    frame->Destroy();
    orlune::gui::pump();

    wxTheApp->OnExit();
    wxEntryCleanup();
    int status = 0;
    for (const Figure& figure : FIGURES) {
        const auto empty = reporter.fastest.find(figure.empty_name);
        const auto full = reporter.fastest.find(figure.long_name);
        if (empty == reporter.fastest.end() || full == reporter.fastest.end()) {
            std::fprintf(stderr, "%s: a benchmark did not run\n", figure.long_name);
            status = 1;
            continue;
        }
        const double ratio = full->second / empty->second;
        std::printf("%s: %.1f us; %s: %.1f us (x%.2f)\n", figure.empty_name, empty->second / 1000.0,
                    figure.long_name, full->second / 1000.0, ratio);
        if (ratio > 2.0) {
            std::fprintf(stderr, "%s costs more than twice the append to an empty log\n",
                         figure.long_name);
            status = 1;
        }
    }
    return status;
}
