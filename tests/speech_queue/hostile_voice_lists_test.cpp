// SPDX-License-Identifier: MIT
// The voice lists against a scripted speech server that misbehaves on purpose
// (tests/support/hostile_ssip_server.py): the real speech library and the
// session below the window. Every list the server sends is bounded in lines
// and bytes, a list that never ends fails within the list time-out, and
// closing while lists are asked for (each opening of the reading options asks
// once) takes under two seconds whatever the server does.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "robustness/resident_memory.h"
#include "speech_queue/speechd_session.h"
#include "support/portable.h"

namespace orlune::session {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The scripted server on a socket of its own, named in SPEECHD_ADDRESS.
class HostileServer {
public:
    explicit HostileServer(std::vector<std::string> mode) {
        const char* source = std::getenv("ORLUNE_SOURCE_DIR");
        if (source == nullptr) {
            throw std::runtime_error("ORLUNE_SOURCE_DIR is not set");
        }
        const std::string socket = (_dir.path() / "ssip.sock").string();
        std::vector<std::string> argv = {
            "/usr/bin/python3",
            (std::filesystem::path(source) / "tests/support/hostile_ssip_server.py").string(),
            socket};
        argv.insert(argv.end(), mode.begin(), mode.end());
        _process = std::make_unique<test_support::ChildProcess>(argv);
        if (_process->first_line(10s) != "READY") {
            throw std::runtime_error("the scripted speech server did not start");
        }
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
    }
    ~HostileServer() { ::unsetenv("SPEECHD_ADDRESS"); }

private:
    test_support::TempDir _dir;
    std::unique_ptr<test_support::ChildProcess> _process;
};

TEST(HostileVoiceLists, EveryListIsBoundedAndAListWithoutEndFailsInTime) {
    struct Case {
        std::vector<std::string> mode;
        // The voices of the one module, or the start of the failure.
        std::size_t voices;
        std::string failure;
    };
    const Case cases[] = {
        {{"voices", "100000"}, 100'000, ""},
        {{"flood"}, 0, "Speech Dispatcher sent a reply of more than 200000 lines or 16 MiB"},
        {{"trickle"}, 0, "Speech Dispatcher stopped in the middle of a reply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.front());
        HostileServer server(c.mode);
        auto library = adapters::make_platform_speech_output_library();
        const long before_kib = orlune::testing::resident_kib();
        orlune::testing::PeakResident peak;
        const auto began = Clock::now();
        const auto catalogue = library->local_voice_catalogue();
        const auto took = Clock::now() - began;
        const long peak_kib = std::max(peak.stop(), orlune::testing::resident_kib());
        if (c.failure.empty()) {
            ASSERT_TRUE(catalogue) << catalogue.error().message;
            ASSERT_EQ(catalogue.value().modules.size(), 1u);
            EXPECT_EQ(catalogue.value().modules[0].voices.size(), c.voices);
        } else {
            ASSERT_FALSE(catalogue);
            EXPECT_TRUE(catalogue.error().message.starts_with(c.failure))
                << catalogue.error().message;
        }
        EXPECT_LT(took, 6s) << "a list may take 5 s";
        std::printf("[ figure ] voice list, server %s: answered in %.0f ms, peak RSS +%ld MiB\n",
                    c.mode.front().c_str(), ms(took), (peak_kib - before_kib) / 1024);
        if (orlune::testing::RESIDENT_MEMORY_IS_MEANINGFUL) {
            EXPECT_LT(peak_kib - before_kib, 256 * 1024);
        }
    }
}

TEST(HostileVoiceLists, ClosingWhileListsAreAskedForTakesUnderTwoSeconds) {
    const std::vector<std::string> modes[] = {
        {"modules", "2000", "0.5"},  // 2,000 modules, each slow to list
        {"trickle"},                 // a list that never ends
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.front());
        HostileServer server(mode);
        testing::SpeechdSessionParts parts;
        auto session = std::make_unique<Session>(parts.setup(), SessionObserver{});
        std::atomic<int> answered{0};
        for (int opening = 0; opening < 5; ++opening) {
            session->list_local_voices(
                [&](const speech::OutputResult<speech::LocalVoiceCatalogue>&) { ++answered; });
        }
        std::this_thread::sleep_for(300ms);  // the first list is under way
        const auto closing = Clock::now();
        session.reset();
        const auto took = Clock::now() - closing;
        parts.posted.run_all();
        EXPECT_LT(took, 2s);
        EXPECT_EQ(answered.load(), 5) << "whoever asked is answered";
        std::printf("[ figure ] closing with five voice lists asked of a server (%s): %.0f ms\n",
                    mode.front().c_str(), ms(took));
    }
}

}  // namespace
}  // namespace orlune::session
