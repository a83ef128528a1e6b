// SPDX-License-Identifier: MIT
#include "support/fake_aggregor_process.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orlune::test_support {

namespace {

std::filesystem::path source_dir() {
    const char* dir = std::getenv("ORLUNE_SOURCE_DIR");
    // A path must not be built from a null pointer, so an unset variable ends here; one set to
    // nothing passes and gives a relative script path.
    if (dir == nullptr) {
        throw std::runtime_error("ORLUNE_SOURCE_DIR is not set");
    }
    return dir;
}

}  // namespace

// `_dir` is declared before `_process`, so the log's folder exists before the script starts and is
// removed only after the process has been stopped.
FakeAggregor::FakeAggregor(std::vector<std::string> arguments) {
    std::vector<std::string> command = {"/usr/bin/python3",
                                        (source_dir() / "tests/support/fake_aggregor.py").string(),
                                        "--log", (_dir.path() / "events.log").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    _process = std::make_unique<ChildProcess>(command);
    // It prints "PORT <n>" once it listens.
    const std::string output = _process->first_line(std::chrono::seconds(20)).value_or("");
    // A time-out or an early exit leaves `output` empty and so ends here too; `_process` is
    // already set, so unwinding stops the child.
    if (!output.starts_with("PORT ")) {
        throw std::runtime_error("the fake aggregor did not start: " + output);
    }
    _port = std::stoi(output.substr(5));
}

std::string FakeAggregor::uri(std::string_view user_info, std::string_view scheme,
                              std::string_view host) const {
    std::ostringstream out;
    out << scheme << "://" << user_info << host << ":" << _port << "/";
    return out.str();
}

// Reads the whole file anew on each call; a file that does not exist yet gives an empty list.
std::vector<LogLine> FakeAggregor::log() const {
    std::vector<LogLine> lines;
    std::ifstream file(_dir.path() / "events.log");
    std::string line;
    while (std::getline(file, line)) {
        LogLine fields;
        std::size_t begin = 0;
        for (std::size_t tab; (tab = line.find('\t', begin)) != std::string::npos;
             begin = tab + 1) {
            fields.push_back(line.substr(begin, tab - begin));
        }
        // What follows the last tab, even if empty: "3\topen\t" gives "3", "open" and "". A line
        // without tabs becomes one field.
        fields.push_back(line.substr(begin));
        lines.push_back(std::move(fields));
    }
    return lines;
}

std::vector<LogLine> FakeAggregor::events(std::string_view event) const {
    std::vector<LogLine> matching;
    // `log()` returns a fresh list, so its lines can be moved from.
    for (LogLine& line : log()) {
        if (line.size() > 1 && line[1] == event) {
            matching.push_back(std::move(line));
        }
    }
    return matching;
}

bool FakeAggregor::wait_for_log(const std::function<bool(const std::vector<LogLine>&)>& ready,
                                std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Tested before the deadline, so `ready` runs at least once even with a zero time-out.
    while (!ready(log())) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace orlune::test_support
