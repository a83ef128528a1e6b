// SPDX-License-Identifier: MIT
// The Windows auto output against a fake NVDA and a fake JAWS under Wine:
// which screen reader it finds, that each line reaches it once and in order,
// that the end of each line is learned, that Stop cancels only what was said,
// and that the client's requests are NVDA's own encoding on the wire.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orlune/adapters/speech_output/nvda_controller_win.h"
#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/speech/speaker.h"
#include "orlune/speech/speech_outputs.h"
#include "windows/fake_jaws.h"
#include "windows/fake_nvda.h"

namespace {

using namespace std::chrono_literals;
using orlune::speech::SpeechEnd;
using orlune::speech::SpeechOutput;
using orlune::tests::FakeJaws;
using orlune::tests::FakeNvda;
using Clock = std::chrono::steady_clock;

class WindowsAutoOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake JAWS serves its object from this thread's apartment.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        BOOL flag = FALSE;
        SystemParametersInfoW(SPI_GETSCREENREADER, 0, &flag, 0);
        ASSERT_FALSE(flag) << "the screen-reader flag is set in this Wine prefix";
    }
    void TearDown() override { CoUninitialize(); }

    std::unique_ptr<SpeechOutput> auto_output() {
        auto made = library->make_auto_output();
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made ? std::move(made.value()) : nullptr;
    }

    static std::string kind(SpeechOutput& output) {
        return output.first_available_output().value_or(std::nullopt).value_or("(none)");
    }

    // Polls as the speech queue does until the line has ended, at most `limit`.
    static std::optional<Clock::duration> time_to_end(SpeechOutput& output,
                                                      Clock::duration limit = 5s) {
        const auto start = Clock::now();
        while (Clock::now() - start < limit) {
            auto end = output.await_end(20ms);
            if (!end) {
                return std::nullopt;
            }
            if (end.value() == SpeechEnd::finished) {
                return Clock::now() - start;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<orlune::speech::SpeechOutputLibrary> library =
        orlune::adapters::make_platform_speech_output_library();
    std::wstring endpoint = orlune::adapters::windows::nvda_controller_endpoint();
};

TEST_F(WindowsAutoOutput, NvdaHearsEveryLineOnceInOrderAndTellsEachEnd) {
    FakeNvda nvda(endpoint, 200ms);
    orlune::speech::SpeechSettings settings;
    auto output = orlune::speech::create_output(library.get(), settings);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(kind(*output), "nvda");
    ASSERT_FALSE(output->is_system_output().value_or(true));

    const std::vector<std::string> lines = {"Ana: hello", "Bo: <3 & more", "Cy: ünïcode ✓"};
    for (const std::string& line : lines) {
        ASSERT_TRUE(output->speak(line));
        const auto took = time_to_end(*output);
        ASSERT_TRUE(took.has_value()) << line;
        // The end came from NVDA's synchronous call, not at once.
        EXPECT_GE(*took, 150ms) << line;
        EXPECT_LT(*took, 2s) << line;
    }
    const auto spoken = nvda.calls_of("speakSsml");
    ASSERT_EQ(spoken.size(), lines.size());
    EXPECT_EQ(spoken[0].text, L"<speak>Ana: hello</speak>");
    EXPECT_EQ(spoken[1].text, L"<speak>Bo: &lt;3 &amp; more</speak>");
    EXPECT_EQ(spoken[2].text, L"<speak>Cy: \u00fcn\u00efcode \u2713</speak>");
    for (const auto& call : spoken) {
        EXPECT_FALSE(call.asynchronous);
        EXPECT_EQ(call.symbol_level, -1);
        EXPECT_EQ(call.priority, 0);
    }
    // One path at a time, and nothing cancelled that was not asked to be.
    EXPECT_TRUE(nvda.calls_of("speakText").empty());
    EXPECT_TRUE(nvda.calls_of("cancelSpeech").empty());
}

TEST_F(WindowsAutoOutput, StopCancelsOnlyALineStillBeingSaid) {
    FakeNvda nvda(endpoint, 10s);
    // A trial output, as the speaker makes every half second, let go of.
    orlune::speech::_dispose_output(auto_output().get());
    auto output = auto_output();
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(kind(*output), "nvda");
    EXPECT_TRUE(output->stop());
    EXPECT_TRUE(nvda.calls_of("cancelSpeech").empty());

    ASSERT_TRUE(output->speak("a very long chat line"));
    ASSERT_TRUE(nvda.wait_for_calls("speakSsml", 1, 2s));
    EXPECT_FALSE(output->await_end(50ms).value_or(SpeechEnd::finished).has_value());
    const auto before = Clock::now();
    EXPECT_TRUE(output->stop());
    EXPECT_LT(Clock::now() - before, 2s);
    EXPECT_EQ(nvda.calls_of("cancelSpeech").size(), 1u);
    // Stopped: nothing left to wait for, and a second stop cancels nothing.
    EXPECT_EQ(output->await_end(0ms).value_or(std::nullopt), SpeechEnd::finished);
    EXPECT_TRUE(output->stop());
    orlune::speech::_dispose_output(output.get());
    EXPECT_EQ(nvda.calls_of("cancelSpeech").size(), 1u);
}

TEST_F(WindowsAutoOutput, RequestsOnTheWireAreTheInterfacesOwnEncoding) {
    FakeNvda nvda(endpoint, 0ms);
    namespace client = orlune::adapters::windows;
    ASSERT_TRUE(client::nvda_running());
    ASSERT_EQ(client::nvda_speak_text(L"h\u00e9"), 0u);
    ASSERT_EQ(client::nvda_cancel_speech(), 0u);
    ASSERT_EQ(client::nvda_speak_ssml_and_wait(L"<speak>a</speak>"), 0u);

    // NVDA's definition: NvdaController (1) procedures 0 testIfRunning,
    // 1 speakText([string] wchar_t*), 2 cancelSpeech; NvdaController2 (2)
    // procedure 1 speakSsml([string] wchar_t*, v1_enum symbol level,
    // v1_enum priority, boolean); no handle goes on the wire.
    std::vector<std::uint8_t> ssml = orlune::tests::ndr_wide_string(L"<speak>a</speak>");
    while (ssml.size() % 4 != 0) {
        ssml.push_back(0);
    }
    const std::vector<std::uint8_t> rest = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0};
    ssml.insert(ssml.end(), rest.begin(), rest.end());
    struct Expected {
        int interface_number;
        unsigned procedure;
        std::vector<std::uint8_t> body;
    };
    const std::vector<Expected> expected = {
        {1, 0, {}},
        {1, 1, orlune::tests::ndr_wide_string(L"h\u00e9")},
        {1, 2, {}},
        {2, 1, ssml},
    };
    const auto requests = nvda.requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(requests[index].interface_number, expected[index].interface_number);
        EXPECT_EQ(requests[index].procedure, expected[index].procedure);
        EXPECT_EQ(requests[index].body, expected[index].body);
    }
}

TEST_F(WindowsAutoOutput, FindsNvdaThenJawsThenTheSystemVoice) {
    {
        auto none = auto_output();
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(kind(*none), "system_voice");
        EXPECT_TRUE(none->is_system_output().value_or(false));
    }
    auto jaws = std::make_unique<FakeJaws>();
    {
        auto nvda = std::make_unique<FakeNvda>(endpoint, 0ms);
        auto both = auto_output();
        EXPECT_EQ(kind(*both), "nvda");
        nvda->stop();
        // NVDA quit: it no longer answers, and the next output is JAWS's.
        EXPECT_FALSE(orlune::adapters::windows::nvda_running());
    }
    auto output = auto_output();
    ASSERT_EQ(kind(*output), "jaws");
    EXPECT_FALSE(output->is_system_output().value_or(true));

    ASSERT_TRUE(output->speak("Dee: hi there"));
    // JAWS tells no end: it is estimated from the text's length.
    EXPECT_FALSE(output->await_end(0ms).value_or(SpeechEnd::finished).has_value());
    const auto took = time_to_end(*output);
    ASSERT_TRUE(took.has_value());
    EXPECT_GE(*took, 800ms);  // 500 ms + 60 ms for each of 13 units, less the first poll
    EXPECT_LT(*took, 2s);
    EXPECT_TRUE(output->stop());  // ended: nothing to stop

    ASSERT_TRUE(output->speak("Eve: second"));
    EXPECT_TRUE(output->stop());
    const auto calls = jaws->calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "SayString");
    EXPECT_EQ(calls[0].text, L"Dee: hi there");
    EXPECT_FALSE(calls[0].flush);
    EXPECT_EQ(calls[1].method, "SayString");
    EXPECT_EQ(calls[1].text, L"Eve: second");
    EXPECT_EQ(calls[2].method, "StopSpeech");

    orlune::speech::_dispose_output(output.get());
    jaws.reset();
    auto after = auto_output();
    EXPECT_EQ(kind(*after), "system_voice");
}

TEST_F(WindowsAutoOutput, TheSpeakerFollowsAScreenReaderThatQuitsWithoutLosingTheLine) {
    FakeNvda nvda(endpoint, 30s);
    orlune::speech::SpeakerEnvironment environment;
    environment.library = library;
    environment.saved = orlune::speech::SavedSpeechSettings{};
    orlune::speech::AccessibleSpeaker speaker(std::move(environment));
    ASSERT_TRUE(speaker.speak_line(1, "Fay: said when NVDA quits"));
    ASSERT_TRUE(nvda.wait_for_calls("speakSsml", 1, 5s));

    FakeJaws jaws;
    nvda.stop();
    // The half-second probe, as the window's timer calls it.
    const auto until = Clock::now() + 2s;
    std::vector<orlune::tests::JawsCall> calls;
    while (Clock::now() < until && calls.empty()) {
        speaker.refresh_runtime_state();
        std::this_thread::sleep_for(50ms);
        calls = jaws.calls();
    }
    ASSERT_EQ(calls.size(), 1u) << "JAWS did not say the line within 2 s";
    EXPECT_EQ(calls[0].method, "SayString");
    EXPECT_EQ(calls[0].text, L"Fay: said when NVDA quits");
    EXPECT_EQ(nvda.calls_of("speakSsml").size(), 1u);
    speaker.close();
}

}  // namespace
