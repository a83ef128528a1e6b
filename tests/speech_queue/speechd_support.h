// SPDX-License-Identifier: MIT
#pragma once

// Helpers for the speech queue's tests against a real Speech Dispatcher (run
// through tests/support/run_speechd.sh): what the capture module recorded, a
// fixture for cases that read it, a recorder of the speaker's answering
// reports, and a socket in front of the server that either relays to it or
// accepts and never answers.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlune::speech_queue_testing {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// What the capture module recorded, one text a line.
inline Lines captured() {
    Lines lines;
    const char* path = std::getenv("ORLUNE_SPEECHD_CAPTURE");
    if (path == nullptr) {
        return lines;
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline Lines wait_for_lines(std::size_t count, std::chrono::milliseconds patience = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    Lines lines = captured();
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        lines = captured();
    }
    return lines;
}

inline void clear_capture() {
    if (const char* path = std::getenv("ORLUNE_SPEECHD_CAPTURE")) {
        std::ofstream(path, std::ios::trunc);
    }
}

// A case against the capture server: skipped when run without the wrapper,
// and it starts with an empty capture.
class CaptureServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("ORLUNE_SPEECHD_CAPTURE") == nullptr) {
            GTEST_SKIP() << "run through tests/support/run_speechd.sh";
        }
        clear_capture();
    }
};

// The speaker's reports on local speech answering, from its speech thread.
struct AnsweringRecorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> told;

    std::function<void(bool)> callback() {
        return [this](bool answers) {
            std::lock_guard lock(mutex);
            told.push_back(answers);
            changed.notify_all();
        };
    }
    bool wait_for(std::size_t count, std::chrono::milliseconds patience = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, patience, [&] { return told.size() >= count; });
    }
    std::vector<bool> seen() {
        std::lock_guard lock(mutex);
        return told;
    }
};

// A Unix socket in front of the real server. Hanging: it accepts every
// connection and never reads or answers, as a server stuck in a reply does.
// Relaying: connections made from then on reach the real server.
class ServerInFront {
public:
    explicit ServerInFront(std::string server_path)
        : _server_path(std::move(server_path)),
          _path((std::filesystem::temp_directory_path() /
                 ("orlune-front-" + std::to_string(getpid()) + ".sock"))
                    .string()) {
        std::filesystem::remove(_path);
        _listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = unix_address(_path);
        bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(_listener, 16);
        _thread = std::thread([this] { run(); });
    }
    ~ServerInFront() {
        _stopping = true;
        _thread.join();
        for (int fd : _held) {
            close(fd);
        }
        close(_listener);
        std::filesystem::remove(_path);
    }

    std::string address() const { return "unix_socket:" + _path; }
    void relay() { _relaying = true; }
    int accepted() const { return _accepted; }

private:
    static sockaddr_un unix_address(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        return address;
    }

    void run() {
        std::vector<std::pair<int, int>> pairs;  // client, server
        while (!_stopping) {
            std::vector<pollfd> fds{{_listener, POLLIN, 0}};
            for (auto [client, server] : pairs) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            const std::size_t polled = pairs.size();
            if (fds[0].revents & POLLIN) {
                const int client = accept(_listener, nullptr, nullptr);
                ++_accepted;
                if (!_relaying) {
                    _held.push_back(client);
                } else {
                    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
                    sockaddr_un address = unix_address(_server_path);
                    connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address));
                    pairs.emplace_back(client, server);
                }
            }
            std::vector<std::pair<int, int>> open_pairs;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                if (i >= polled) {
                    open_pairs.push_back(pairs[i]);
                    continue;
                }
                bool ended = false;
                for (int side = 0; side < 2; ++side) {
                    const pollfd& ready = fds[1 + 2 * i + side];
                    if ((ready.revents & (POLLIN | POLLHUP)) == 0) {
                        continue;
                    }
                    char chunk[4096];
                    const ssize_t got = read(ready.fd, chunk, sizeof(chunk));
                    const int to = side == 0 ? pairs[i].second : pairs[i].first;
                    if (got > 0) {
                        (void)!write(to, chunk, static_cast<std::size_t>(got));
                    } else {
                        ended = true;
                    }
                }
                if (ended) {
                    close(pairs[i].first);
                    close(pairs[i].second);
                } else {
                    open_pairs.push_back(pairs[i]);
                }
            }
            pairs = std::move(open_pairs);
        }
        for (auto [client, server] : pairs) {
            close(client);
            close(server);
        }
    }

    std::string _server_path;
    std::string _path;
    int _listener = -1;
    std::vector<int> _held;
    std::atomic<bool> _relaying{false};
    std::atomic<bool> _stopping{false};
    std::atomic<int> _accepted{0};
    std::thread _thread;
};

// The server's socket path from SPEECHD_ADDRESS ("unix_socket:PATH").
inline std::string server_socket_path() {
    const char* address = std::getenv("SPEECHD_ADDRESS");
    std::string value = address != nullptr ? address : "";
    const std::string prefix = "unix_socket:";
    return value.rfind(prefix, 0) == 0 ? value.substr(prefix.size()) : value;
}

}  // namespace orlune::speech_queue_testing
