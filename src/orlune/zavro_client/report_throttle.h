// SPDX-License-Identifier: MIT
#pragma once

// Keeps the service's status reports readable: a service that sends the same
// report again and again, or hundreds of thousands of reports in a few
// seconds, must not bury the activity log or keep the window busy. Identical
// reports in a row become the first one and one "(repeated N more times)"
// line; past a rate of reports per second the rest of that second becomes one
// "N more reports ... were left out." line; a very long message is cut.
//
// A plain value used by one thread (the client thread); the clock comes in as
// arguments, so tests drive it without waiting.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orlune/zavro_client/zavro_protocol.h"

namespace orlune::zavro_client {

struct ReportLimits {
    // Different reports passed within one window; a user reads a handful a
    // second at most, a real service sends a few per session.
    std::size_t per_window = 10;
    std::chrono::milliseconds window{1000};
    // A run of repeats counts as ended after this long without a repeat ...
    std::chrono::milliseconds quiet{1000};
    // ... and one that goes on is summed up this often.
    std::chrono::milliseconds repeat_summary_every{10000};
    // Bytes of one message shown at most (a status is one sentence).
    std::size_t max_message_bytes = 1000;
};

class ReportThrottle {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit ReportThrottle(ReportLimits limits = {}) : _limits(limits) {}

    // The reports to deliver now for one more report: none, the report itself,
    // and summaries that fell due.
    std::vector<StatusReport> offer(StatusReport report, TimePoint now);
    // Summaries that fell due by `now`; call it now and then while reports may
    // be held back.
    std::vector<StatusReport> flush(TimePoint now);
    // Every summary still held back, due or not (the session is ending).
    std::vector<StatusReport> drain();

private:
    void _sum_up_repeats(std::vector<StatusReport>& out);
    void _sum_up_dropped(std::vector<StatusReport>& out);

    ReportLimits _limits;
    std::optional<StatusReport> _last;  // the last report passed
    std::size_t _repeats = 0;           // of _last, not yet summed up
    TimePoint _run_summed_up_at{};
    TimePoint _last_repeat_at{};
    TimePoint _window_start{};
    std::size_t _passed = 0;   // in this window
    std::size_t _dropped = 0;  // in this window
    std::string _dropped_level;
};

}  // namespace orlune::zavro_client
