// SPDX-License-Identifier: MIT
#pragma once

// Reading test inputs: the project's own fixtures and the recorded ones.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "adapters/youtube/fake_youtube.h"

namespace orlune::testing {

inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::filesystem::path own_fixture(const std::string& name) {
    return source_dir() / "tests/adapters/youtube/fixtures" / name;
}

// A get_live_chat response around a JSON array of actions.
inline std::string chat_envelope(const std::string& actions_json,
                                 const std::string& token = "next-token") {
    return R"({"responseContext":{},"continuationContents":{"liveChatContinuation":{)"
           R"("continuations":[{"invalidationContinuationData":{"timeoutMs":10000,"continuation":")" +
           token + R"("}}],"actions":)" + actions_json + "}}}";
}

}  // namespace orlune::testing
