#pragma once

// Test helpers around tests/support/fake_aggregor.py: starts the fake ZAVRO
// aggregor on loopback, reads its event log and stops it again; plus a
// temporary folder and a way to run a command to its end.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::test_support {

// A fresh folder under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Runs a program (argv[0] is its path) to its end; its exit status, or -1.
int run_command(const std::vector<std::string>& argv);

// One log line of the fake aggregor, split at its tabs: connection number,
// event, details.
using LogLine = std::vector<std::string>;

class FakeAggregor {
public:
    // Starts the script with these extra command-line arguments and waits
    // until it listens. Throws std::runtime_error when it does not start.
    explicit FakeAggregor(std::vector<std::string> arguments = {});
    // Stops the process (SIGTERM, then waits for it).
    ~FakeAggregor();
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
    int _pid = -1;
    int _port = 0;
};

// A loopback port on which nothing listens (bound once and released).
int unused_port();

}  // namespace orlune::test_support
