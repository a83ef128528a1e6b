// SPDX-License-Identifier: MIT
#include "orlune/zavro_client/report_throttle.h"

namespace orlune::zavro_client {

namespace {

// Thins a stream of status reports to those worth delivering now, plus summary lines. offer first
// flushes what is due, then holds back a repeat of _last, passes a different report while the
// window has room, or counts it as dropped. flush and drain turn the held counts into summaries,
// so a count stays untold until a later call.
int rank(const std::string& level) {
    return level == "error" ? 2 : level == "warning" ? 1 : 0;
}

// At most `limit` bytes, never cutting a UTF-8 sequence in two.
void shorten(std::string& message, std::size_t limit) {
    if (message.size() <= limit) {
        return;
    }
    std::size_t end = limit;
    // message[end] is the first byte cut off; while it continues a sequence, the cut moves back.
    // With a limit of 1000 and a three-byte character at 999 to 1001, end becomes 999. The note
    // added below comes on top of the limit.
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) {
        --end;
    }
    const std::size_t left_out = message.size() - end;
    message.resize(end);
    message += "\xE2\x80\xA6 (" + std::to_string(left_out) + " more bytes left out)";
}

}  // namespace

std::vector<StatusReport> ReportThrottle::offer(StatusReport report, TimePoint now) {
    std::vector<StatusReport> out = flush(now);
    // Must precede the comparison, because _last holds the shortened text.
    shorten(report.message, _limits.max_message_bytes);
    if (_last && *_last == report) {
        if (_repeats == 0) {
            _run_summed_up_at = now;
        }
        ++_repeats;
        _last_repeat_at = now;
        return out;
    }
    // Uses the text of _last, so it has to run before _last is replaced.
    _sum_up_repeats(out);
    if (_passed < _limits.per_window) {
        ++_passed;
        _last = report;
        out.push_back(std::move(report));
    } else {
        ++_dropped;
        // The first drop overwrites the level left from an earlier summary; after that only a
        // higher rank does, so status, error, warning is summed up as "error".
        if (_dropped == 1 || rank(report.level) > rank(_dropped_level)) {
            _dropped_level = report.level;
        }
    }
    return out;
}

std::vector<StatusReport> ReportThrottle::flush(TimePoint now) {
    std::vector<StatusReport> out;
    if (_repeats > 0) {
        if (now - _last_repeat_at >= _limits.quiet) {
            _sum_up_repeats(out);
            // The run has ended: the same report later is news again.
            _last.reset();
        } else if (now - _run_summed_up_at >= _limits.repeat_summary_every) {
            _sum_up_repeats(out);
            // Restarts the interval, so each summary counts only the repeats since the one before.
            _run_summed_up_at = now;
        }
    }
    if (now - _window_start >= _limits.window) {
        _sum_up_dropped(out);
        _window_start = now;
        _passed = 0;
    }
    return out;
}

std::vector<StatusReport> ReportThrottle::drain() {
    std::vector<StatusReport> out;
    _sum_up_repeats(out);
    _sum_up_dropped(out);
    _last.reset();
    return out;
}

void ReportThrottle::_sum_up_repeats(std::vector<StatusReport>& out) {
    if (_repeats == 0 || !_last) {
        return;
    }
    out.push_back({_last->level, _last->message + " (repeated " + std::to_string(_repeats) +
                                     (_repeats == 1 ? " more time)" : " more times)")});
    _repeats = 0;
}

void ReportThrottle::_sum_up_dropped(std::vector<StatusReport>& out) {
    if (_dropped == 0) {
        return;
    }
    out.push_back({_dropped_level, std::to_string(_dropped) +
                                       (_dropped == 1 ? " more report" : " more reports") +
                                       " from the ZAVRO aggregor left out."});
    _dropped = 0;
}

}  // namespace orlune::zavro_client
