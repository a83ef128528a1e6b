// SPDX-License-Identifier: MIT
#pragma once

// Whether a screen reader runs on this desktop, as the accessibility bus
// publishes it (org.a11y.Bus, property org.a11y.Status.ScreenReaderEnabled on
// the session bus). Linux only.

#include <memory>

namespace orlune::adapters {

class ScreenReaderStatus {
public:
    ScreenReaderStatus();
    ~ScreenReaderStatus();
    ScreenReaderStatus(const ScreenReaderStatus&) = delete;
    ScreenReaderStatus& operator=(const ScreenReaderStatus&) = delete;

    // True while the accessibility bus says a screen reader is enabled; false
    // when it says not, or when no accessibility bus runs (it is not started
    // for this question). The first question reads the status; later ones
    // follow its change signal and send nothing, so a change is seen once its
    // signal has arrived. Throws std::runtime_error when the session bus cannot
    // be reached or the answer cannot be read. Any thread; calls are serialized.
    bool screen_reader_running();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace orlune::adapters
