#pragma once

// Starts tests/adapters/youtube/fake_youtube_server.py on a free loopback port
// for the lifetime of the object and stops it afterwards.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace orlune::testing {

inline std::filesystem::path source_dir() {
    const char* dir = std::getenv("ORLUNE_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(".");
}

// The recorded YouTube fixtures, or an empty path when they are not present.
inline std::filesystem::path recorded_fixtures() {
    const auto dir = source_dir() / ".." / "shared" / "fixtures" / "youtube";
    return std::filesystem::exists(dir) ? dir : std::filesystem::path();
}

// The chat lines (without time) of fixtures/chat_items.json, which the fake
// server posts in this order, as the worker formats them.
inline const std::vector<std::string> FAKE_CHAT_LINES = {
    "@ann: see example.org/page 👏party hat",
    "@bob: Super Chat: $5.00 | great stream",
    "@cid: Super Chat: €2.00",
    "@dee: Super Sticker: $9.99 | dog waving fans",
    "@eve: Membership: Welcome to Crew!",
    "@fay: Membership: Member for 12 months | Crew | one year already",
    "@gus: Membership: Gifted 5 Example memberships",
    "@hal: Membership: received a gift membership by @gus",
    "@ivy: sent Gold coin for 10 Jewels",
};

class FakeYouTube {
public:
    explicit FakeYouTube(const std::string& scenario, std::vector<std::string> extra = {}) {
        const auto script = source_dir() / "tests/adapters/youtube/fake_youtube_server.py";
        std::vector<std::string> args = {"/usr/bin/python3", script.string(), "--port", "0",
                                         "--scenario",       scenario};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int rc = posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            throw std::runtime_error("could not start the fake YouTube server");
        }
        FILE* out = fdopen(fds[0], "r");
        char line[64] = {};
        if (out == nullptr || std::fgets(line, sizeof line, out) == nullptr ||
            std::sscanf(line, "PORT %d", &_port) != 1) {
            if (out != nullptr)
                std::fclose(out);
            stop();
            throw std::runtime_error("the fake YouTube server did not start");
        }
        std::fclose(out);
    }
    ~FakeYouTube() { stop(); }
    FakeYouTube(const FakeYouTube&) = delete;
    FakeYouTube& operator=(const FakeYouTube&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    void stop() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
            _pid = -1;
        }
    }

    pid_t _pid = -1;
    int _port = 0;
};

}  // namespace orlune::testing
