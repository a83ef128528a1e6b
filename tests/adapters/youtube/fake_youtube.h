// SPDX-License-Identifier: MIT
#pragma once

// Starts tests/adapters/youtube/fake_youtube_server.py on a free loopback port
// for the lifetime of the object and stops it afterwards.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/portable.h"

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
    "@ann: see example.org/page 👏 party hat",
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
    static std::vector<std::string> command(const std::string& scenario,
                                            std::vector<std::string> extra) {
        const auto script = source_dir() / "tests/adapters/youtube/fake_youtube_server.py";
        std::vector<std::string> args = {"/usr/bin/python3", script.string(), "--port", "0",
                                         "--scenario",       scenario};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

public:
    explicit FakeYouTube(const std::string& scenario, std::vector<std::string> extra = {})
        : _process(command(scenario, std::move(extra))) {
        // It prints "PORT <n>" once it listens.
        const std::string line = _process.first_line(std::chrono::seconds(20)).value_or("");
        if (std::sscanf(line.c_str(), "PORT %d", &_port) != 1) {
            throw std::runtime_error("the fake YouTube server did not start");
        }
    }
    FakeYouTube(const FakeYouTube&) = delete;
    FakeYouTube& operator=(const FakeYouTube&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    test_support::ChildProcess _process;
    int _port = 0;
};

}  // namespace orlune::testing
