// SPDX-License-Identifier: MIT
#pragma once

// The resident memory of this process, for tests that check that memory
// stays bounded. Under the sanitizers the figure says little about the
// program's own memory (quarantine and shadow memory), so tests only report it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/portable.h"

namespace orlune::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
inline constexpr bool RESIDENT_MEMORY_IS_MEANINGFUL = !SANITIZED;

// The flood of status reports of the field report; the sanitizers slow each
// frame down tenfold and more, so there a tenth of it shows the same.
inline constexpr long REPORT_FLOOD = SANITIZED ? 50'000 : 500'000;

// Resident set size in KiB (the working set on Windows).
using test_support::resident_kib;

// The largest resident figure while it lives, sampled every 5 ms.
class PeakResident {
public:
    PeakResident() : _sampler([this] { sample(); }) {}
    ~PeakResident() { stop(); }
    PeakResident(const PeakResident&) = delete;
    PeakResident& operator=(const PeakResident&) = delete;

    // Ends the sampling; the peak in KiB.
    long stop() {
        _done = true;
        if (_sampler.joinable()) {
            _sampler.join();
        }
        return _peak;
    }

private:
    void sample() {
        while (!_done) {
            _peak = std::max(_peak.load(), resident_kib());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::atomic<long> _peak{0};
    std::atomic<bool> _done{false};
    std::thread _sampler;
};

}  // namespace orlune::testing
