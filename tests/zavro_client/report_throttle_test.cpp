// SPDX-License-Identifier: MIT
#include "orlune/zavro_client/report_throttle.h"

#include <gtest/gtest.h>

namespace orlune::zavro_client {
namespace {

using namespace std::chrono_literals;
using Reports = std::vector<StatusReport>;

// One step of a scripted clock: at `at` ms, either a report arrives or the
// client looks for due summaries (an empty message); what comes out is `out`.
struct Step {
    // Milliseconds from the start of the script, not from the step before.
    int at;
    StatusReport in;
    Reports out;
};

// Each script runs against a throttle of its own, and each step's output must match exactly,
// including the steps that give nothing. In the first script the last repeat comes at 20 ms: at
// 900 ms the run has been quiet for only 880 ms, while at 1020 ms a full second has passed and the
// two repeats are summed up.
TEST(ReportThrottle, RepeatsAndStormsBecomeSummariesAtTheRightTimes) {
    const StatusReport busy{"warning", "busy"};
    const StatusReport ready{"status", "ready"};
    // Builds the expected summary: the level stays and the count goes into the text, as in "busy
    // (repeated 1 more time)".
    const auto repeated = [](const StatusReport& r, int n) {
        return StatusReport{r.level, r.message + " (repeated " + std::to_string(n) +
                                         (n == 1 ? " more time)" : " more times)")};
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> scripts = {
        {"a run of repeats is summed up once it is quiet; later the report is news again",
         {{0, busy, {busy}},
          {10, busy, {}},
          {20, busy, {}},
          {900, {}, {}},
          {1020, {}, {repeated(busy, 2)}},
          {5000, busy, {busy}}}},
        {"a different report ends the run at once",
         {{0, busy, {busy}}, {10, busy, {}}, {20, ready, {repeated(busy, 1), ready}}}},
        {"a run that goes on is summed up every ten seconds",
         [&] {
             // A repeat every 500 ms from 500 ms on: the first one starts the run.
             std::vector<Step> steps{{0, busy, {busy}}};
             // The times 500, 1000 and so on to 10000 make 20 silent repeats. The repeat at 10500
             // brings the summary out but is not counted in it.
             for (int t = 500; t < 10500; t += 500) {
                 steps.push_back({t, busy, {}});
             }
             // Ten seconds after the run began (at 500 ms): the 20 repeats so far.
             steps.push_back({10500, busy, {repeated(busy, 20)}});
             // After the summary the run is still on, so the next repeat is silent again.
             steps.push_back({11000, busy, {}});
             return steps;
         }()},
    };
    for (const auto& [name, steps] : scripts) {
        SCOPED_TRACE(name);
        ReportThrottle throttle;
        // The throttle is told the time with each call, so the scripts need no sleeping. The extra
        // hour keeps the times apart from a default time_point.
        const auto start = std::chrono::steady_clock::time_point{} + 1h;
        for (const Step& step : steps) {
            const auto now = start + std::chrono::milliseconds(step.at);
            const Reports out =
                step.in.message.empty() ? throttle.flush(now) : throttle.offer(step.in, now);
            EXPECT_EQ(out, step.out) << "at " << step.at << " ms";
        }
    }
}

// Reports 1 to 10 pass and 11 to 25 are held back, which makes 15. Report 20 is the only error
// among them, and it raises the whole summary to that level.
TEST(ReportThrottle, PastTenReportsASecondTheRestAreCountedAtTheHighestLevel) {
    ReportThrottle throttle;
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    Reports out;
    for (int i = 1; i <= 25; ++i) {
        const StatusReport report{i == 20 ? "error" : "status", "report " + std::to_string(i)};
        for (StatusReport& r : throttle.offer(report, start + std::chrono::milliseconds(i))) {
            out.push_back(r);
        }
    }
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out.back().message, "report 10");
    // Half a second in, the second that began with the first report at 1 ms is not over, so
    // nothing is due.
    EXPECT_EQ(throttle.flush(start + 500ms), Reports{});
    EXPECT_EQ(throttle.flush(start + 1001ms),
              (Reports{{"error", "15 more reports from the ZAVRO aggregor left out."}}));
    // With the summary out, a new report passes at once.
    EXPECT_EQ(throttle.offer({"status", "next"}, start + 1002ms), (Reports{{"status", "next"}}));
}

TEST(ReportThrottle, ALongMessageIsCutWithoutSplittingACharacter) {
    ReportThrottle throttle;
    // 999 letters, then a two-byte letter across the 1000-byte limit.
    const std::string message = std::string(999, 'a') + "\xC3\xA9" + std::string(500, 'b');
    const Reports out = throttle.offer({"status", message}, std::chrono::steady_clock::now());
    ASSERT_EQ(out.size(), 1u);
    // Of 1501 bytes, the first 999 stay. Byte 1000 is only the first half of the two-byte letter,
    // so the whole letter goes with the 500 after it: 502 left out. The three bytes before the
    // note are an ellipsis.
    EXPECT_EQ(out[0].message, std::string(999, 'a') + "\xE2\x80\xA6 (502 more bytes left out)");
}

}  // namespace
}  // namespace orlune::zavro_client
