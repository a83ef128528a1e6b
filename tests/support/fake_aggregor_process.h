// SPDX-License-Identifier: MIT
#pragma once

// Test helpers around tests/support/fake_aggregor.py: starts the fake ZAVRO
// aggregor on loopback, reads its event log and stops it again. TempDir,
// run_command and unused_port come from support/portable.h.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/portable.h"

namespace orlune::test_support {

// One log line of the fake aggregor, split at its tabs: connection number,
// event, details.
using LogLine = std::vector<std::string>;

class FakeAggregor {
public:
    // Starts the script with these extra command-line arguments and waits
    // until it listens. Throws std::runtime_error when it does not start.
    explicit FakeAggregor(std::vector<std::string> arguments = {});
    // Stops the process (SIGTERM, then waits for it).
    ~FakeAggregor() = default;
    FakeAggregor(const FakeAggregor&) = delete;
    FakeAggregor& operator=(const FakeAggregor&) = delete;

    int port() const { return _port; }
    // "{scheme}://{user_info}127.0.0.1:{port}/"; user_info ends with "@" when given.
    std::string uri(std::string_view user_info = "", std::string_view scheme = "ws",
                    std::string_view host = "127.0.0.1") const;

    std::vector<LogLine> log() const;
    // The log lines of one event, in order.
    std::vector<LogLine> events(std::string_view event) const;
    // Waits until the predicate holds for the log; false after the time-out.
    bool wait_for_log(const std::function<bool(const std::vector<LogLine>&)>& ready,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    TempDir _dir;
    std::unique_ptr<ChildProcess> _process;
    int _port = 0;
};

}  // namespace orlune::test_support
