// SPDX-License-Identifier: MIT
// Orlune's own voice on the local speech server, against a real Speech
// Dispatcher whose three recording modules write down the module, voice, rate,
// pitch and volume each text reached them with (tests/support/run_speechd_voices.sh;
// the server's defaults there are rate 7, pitch -7, volume 70). Synthesis
// voices are chosen only on "second": the server's generic module mixes up
// the default voice of a module that spoke with a chosen one before.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/speech/speaker.h"
#include "speech_queue/speechd_support.h"

namespace orlune::adapters {
namespace {

using namespace std::chrono_literals;
using speech::LocalVoice;
using speech_queue_testing::captured;
using speech_queue_testing::clear_capture;
using Lines = std::vector<std::string>;

Lines wait_for_lines(std::size_t count) {
    return speech_queue_testing::wait_for_lines(count, 10s);
}

// The "[System] " lines the library reported, from whichever thread spoke.
struct Reports {
    // Guards the lines, since the library may add one from a speaking thread while the test reads
    // them.
    std::mutex mutex;
    Lines lines;

    speech::SpeechOutputLibrary::LocalVoiceReport callback() {
        // The function holds a pointer to this object, so the object must outlive whatever may
        // still call it.
        return [this](std::string line) {
            std::lock_guard lock(mutex);
            lines.push_back(std::move(line));
        };
    }
    // Returns a copy made under the lock, so the test can examine it while further reports arrive.
    Lines seen() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// A recorded line reads module|voice|rate|pitch|volume|text, the same order as the fields of a
// LocalVoice followed by the text. Each test has its own library and reports, but they all share
// the server and its capture. That is why the capture is cleared before each test, and why tests
// compare the whole list: an extra or repeated line fails as surely as a missing one.
class LocalVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the script there is no recording server to test against, and skipping in SetUp
        // keeps the test body from running.
        if (std::getenv("ORLUNE_SPEECHD_CAPTURE") == nullptr) {
            GTEST_SKIP() << "run through tests/support/run_speechd_voices.sh";
        }
        clear_capture();
    }

    // Speaks the text on the output and waits until it was spoken.
    static void speak(speech::SpeechOutput& output, const std::string& text) {
        // A failed ASSERT leaves only this helper, not the test that called it. The caller carries
        // on and fails at its own comparison.
        ASSERT_TRUE(output.speak(text));
        // Waiting for the end of each text fixes the order of the recorded lines, and keeps a
        // later change of voice from reaching a text still being spoken.
        const auto end = output.await_end(5s);
        ASSERT_TRUE(end) << end.error().message;
        EXPECT_EQ(end.value(), speech::SpeechEnd::finished);
    }

    std::unique_ptr<speech::SpeechOutput> make_output() {
        auto made = library->make_auto_output();
        // The error is read only if there is one. On failure the caller gets null and must check
        // for it before speaking.
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made ? std::move(made.value()) : nullptr;
    }

    std::shared_ptr<speech::SpeechOutputLibrary> library = make_platform_speech_output_library();
    Reports reports;
};

TEST_F(LocalVoiceTest, TheChosenModuleVoiceAndLevelsReachTheModule) {
    const struct {
        LocalVoice voice;
        std::string recorded;
    } cases[] = {
        {{}, "capture|capture_alpha|7|-7|70|text"},
        {{"second", "second beta voice", 50, -30, 20}, "second|second beta voice|50|-30|20|text"},
        // Zero is a value, not the server's default.
        {{"", "", std::nullopt, 0, std::nullopt}, "capture|capture_alpha|7|0|70|text"},
        // Only the module: its default voice; the levels are held to the range.
        {{"third", "", -100, 150, -250}, "third|third_alpha|-100|100|-100|text"},
    };
    // A field left empty takes the server's default by itself: in the third case pitch 0 replaces
    // -7 while rate 7 and volume 70 stay. In the last, 150 becomes 100 and -250 becomes -100,
    // while -100 is already at the limit and stays.
    for (const auto& [voice, recorded] : cases) {
        SCOPED_TRACE(recorded);
        clear_capture();
        library->set_local_voice(voice, reports.callback());
        auto output = make_output();
        ASSERT_TRUE(output);
        speak(*output, "text");
        EXPECT_EQ(captured(), Lines{recorded});
        EXPECT_TRUE(output->close());
    }
    // Neither a default filled in nor a level held to its range counts as a fallback, so nothing
    // is reported.
    EXPECT_EQ(reports.seen(), Lines{});
}

TEST_F(LocalVoiceTest, AnOutputFollowsEachNewChoiceBackToTheServersDefaults) {
    // The output is made once, before any choice, so the later lines show that an existing output
    // picks up each new choice.
    auto output = make_output();
    ASSERT_TRUE(output);
    speak(*output, "before");
    library->set_local_voice({"second", "second_gamma", 40, 30, 20});
    speak(*output, "chosen");
    // A new choice replaces the old one whole: rate 40 and pitch 30 are not carried over but
    // return to 7 and -7, and only the volume of 10 is set.
    library->set_local_voice({"", "", std::nullopt, std::nullopt, 10});
    speak(*output, "defaults again");
    EXPECT_EQ(captured(),
              (Lines{"capture|capture_alpha|7|-7|70|before", "second|second_gamma|40|30|20|chosen",
                     "capture|capture_alpha|7|-7|10|defaults again"}));
}

TEST_F(LocalVoiceTest, AModuleOrVoiceNoLongerOfferedFallsBackWithOneReport) {
    const struct {
        LocalVoice voice;
        std::string recorded;
        std::string named;
    } cases[] = {
        {{"gone", "gone_voice", 30, std::nullopt, std::nullopt},
         "capture|capture_alpha|30|-7|70|",
         "output module \"gone\""},
        {{"third", "not there", std::nullopt, 5, std::nullopt},
         "third|third_alpha|7|5|70|",
         "voice \"not there\""},
    };
    // The fallback gives up no more than it must. A missing module loses its voice too, but rate
    // 30 still applies. A missing voice keeps the module "third" with its default voice, and pitch
    // 5 still applies.
    for (const auto& [voice, recorded, named] : cases) {
        SCOPED_TRACE(named);
        clear_capture();
        Reports heard;
        library->set_local_voice(voice, heard.callback());
        auto first = make_output();
        // Two outputs speak three texts under one choice, and a single report is expected, so it
        // is given once per choice and not once per output or text.
        auto second = make_output();
        ASSERT_TRUE(first && second);
        speak(*first, "one");
        speak(*first, "two");
        speak(*second, "three");
        EXPECT_EQ(captured(), (Lines{recorded + "one", recorded + "two", recorded + "three"}));
        const Lines lines = heard.seen();
        ASSERT_EQ(lines.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // line begins with the prefix.
        EXPECT_EQ(lines[0].rfind("[System] ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(named), std::string::npos) << lines[0];
    }
}

TEST_F(LocalVoiceTest, AVoiceOfTheRealEspeakModuleIsFoundInItsLongList) {
    library->set_local_voice(
        {"espeak-ng", "English (Great Britain)+Adam", 20, std::nullopt, std::nullopt},
        reports.callback());
    auto output = make_output();
    ASSERT_TRUE(output);
    speak(*output, "a");
    // The proof is indirect: no report means the module and voice were found, and the empty
    // capture below means no recording module spoke instead.
    EXPECT_EQ(reports.seen(), Lines{});
    EXPECT_EQ(captured(), Lines{});  // spoken by espeak-ng, not by a recording module
}

TEST_F(LocalVoiceTest, AnOutputsOwnVoiceLeavesTheOthersAlone) {
    library->set_local_voice({"third", "", 10, std::nullopt, std::nullopt});
    auto sample = make_output();
    auto chat = make_output();
    ASSERT_TRUE(sample && chat);
    // An output's own voice replaces the library's choice entirely for that output. The sample is
    // spoken at the server's rate of 7, not at the library's 10, while the chat output keeps
    // "third" at 10.
    EXPECT_TRUE(sample->set_local_voice({"second", "second beta voice", std::nullopt, 60, 90}));
    speak(*sample, "sample");
    speak(*chat, "chat");
    EXPECT_EQ(captured(), (Lines{"second|second beta voice|7|60|90|sample",
                                 "third|third_alpha|10|-7|70|chat"}));
}

TEST_F(LocalVoiceTest, TheCatalogueListsWhatTheServerOffers) {
    const auto catalogue = library->local_voice_catalogue();
    ASSERT_TRUE(catalogue) << catalogue.error().message;
    // Builds the three voices each recording module offers, in the order expected from the server.
    // The middle name has spaces in it, so a list split at spaces would not match.
    const auto voices_of = [](const std::string& module) {
        return std::vector<speech::LocalVoiceEntry>{{module + "_alpha", "en", "MALE1"},
                                                    {module + " beta voice", "en", "FEMALE1"},
                                                    {module + "_gamma", "de", "MALE1"}};
    };
    const std::vector<speech::LocalModuleVoices> modules{{"capture", voices_of("capture")},
                                                         {"second", voices_of("second")},
                                                         {"third", voices_of("third")}};
    // The iterators and the index 3 below need four modules, so a wrong count has to end the test
    // here.
    ASSERT_EQ(catalogue.value().modules.size(), 4u);
    const speech::LocalVoiceCatalogue recording{
        {catalogue.value().modules.begin(), catalogue.value().modules.begin() + 3},
        catalogue.value().default_module_voices};
    // The voices listed for the default module must be those of "capture", the module that speaks
    // when none is chosen.
    EXPECT_EQ(recording, (speech::LocalVoiceCatalogue{modules, voices_of("capture")}));
    // espeak-ng names each language with each of its variants: thousands.
    const speech::LocalModuleVoices& espeak = catalogue.value().modules[3];
    EXPECT_EQ(espeak.module, "espeak-ng");
    EXPECT_GT(espeak.voices.size(), 1000u);
    EXPECT_NE(std::find(espeak.voices.begin(), espeak.voices.end(),
                        speech::LocalVoiceEntry{"English (Great Britain)", "en-GB", "none"}),
              espeak.voices.end());
    // Its connection chose each module in turn; speech keeps the default.
    auto output = make_output();
    ASSERT_TRUE(output);
    speak(*output, "after the list");
    EXPECT_EQ(captured(), Lines{"capture|capture_alpha|7|-7|70|after the list"});
}

// The failure is said as it is: "not running" only when nothing listens; a
// server that takes the connection and never answers is not answering.
TEST_F(LocalVoiceTest, WithoutAnAnsweringServerTheCatalogueSaysWhatFailed) {
    // Kept so that the real server's address can be put back for the tests that follow.
    const std::string address = std::getenv("SPEECHD_ADDRESS");
    const std::string silent_path =
        "/tmp/orlune-silent-speechd-" + std::to_string(::getpid()) + ".sock";
    ::unlink(silent_path.c_str());
    // A listening socket that nobody accepts from stands in for a hung server. The process id in
    // its path keeps parallel runs apart, and the unlink above clears a leftover file, on which
    // bind would fail.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds. The structure starts zeroed, so the path
    // always ends in a zero.
    silent_path.copy(where.sun_path, sizeof(where.sun_path) - 1);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
    ASSERT_EQ(::listen(silent, 4), 0);  // connections wait in the backlog, unanswered
    const struct {
        std::string address;
        std::string said;
        std::string never;
    } cases[] = {
        {"unix_socket:/nonexistent/orlune-speechd.sock",
         "The speech server (Speech Dispatcher) is not running.", "answering"},
        {"unix_socket:" + silent_path, "The speech server is not answering.", "not running"},
    };
    // The same library is asked in both cases, so it must use the address set at the time of each
    // call. Each message is also searched for the other failure's words, so that the two cannot be
    // mixed up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        setenv("SPEECHD_ADDRESS", c.address.c_str(), 1);
        const auto catalogue = library->local_voice_catalogue();
        ASSERT_FALSE(catalogue);
        EXPECT_EQ(catalogue.error().message, c.said);
        EXPECT_EQ(catalogue.error().message.find(c.never), std::string::npos);
    }
    setenv("SPEECHD_ADDRESS", address.c_str(), 1);
    ::close(silent);
    ::unlink(silent_path.c_str());
}

TEST_F(LocalVoiceTest, TheSpeakerSpeaksChatWithTheChosenVoiceAndTestsAnotherApart) {
    speech::SpeakerEnvironment environment;
    environment.library = library;
    // The report must be set before the environment is moved into the speaker.
    environment.local_voice_report = reports.callback();
    speech::AccessibleSpeaker speaker(std::move(environment));  // Auto engine

    speaker.set_local_voice({"second", "second_gamma", -20, std::nullopt, std::nullopt});
    speaker.speak("first chat line");
    // Waits until the first line has reached its module, so that the sample is requested only
    // after it.
    ASSERT_EQ(wait_for_lines(1).size(), 1u);
    // The sample leaves rate and pitch unset and gets the server's 7 and -7, not the chat voice's
    // -20. The next chat line is back on "second", so the test does not disturb the chosen voice.
    speaker.test_local_voice({"third", "", std::nullopt, std::nullopt, 50}, "A sample");
    speaker.speak("second chat line");
    ASSERT_TRUE(speaker.wait_for_speech(10s));
    EXPECT_EQ(captured(), (Lines{"second|second_gamma|-20|-7|70|first chat line",
                                 "third|third_alpha|7|-7|50|A sample",
                                 "second|second_gamma|-20|-7|70|second chat line"}));

    // Only the module is named, so voice and levels stay unset.
    speaker.set_local_voice({"gone"});
    speaker.speak("third chat line");
    ASSERT_TRUE(speaker.wait_for_speech(10s));
    // The count covers the whole test, so the voices that were found earlier must have added no
    // report.
    EXPECT_EQ(reports.seen().size(), 1u);
    speaker.close();
}

}  // namespace
}  // namespace orlune::adapters
