// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/speech_output/screen_reader_status.h"
#include "orlune/speech/speaker.h"
#include "orlune/speech/speech_outputs.h"
#include "speech_queue/speechd_support.h"

namespace orlune::adapters {
namespace {

using namespace std::chrono_literals;

// What the capturing module of tests/support/run_speechd.sh recorded.
using speech_queue_testing::captured;

// Runs the Linux speech output library against a live speech server whose capturing module writes
// down what was spoken. The fixture empties the capture file before a test, and the test then
// makes one or two outputs from a shared library, speaks through them, and compares either the end
// that await_end reports or the captured lines. Where no end is awaited, the lines are polled for
// up to ten seconds instead. The screen reader status and the environment variables are shared
// beyond a single test, so the tests that change them put them back before they finish.
std::vector<std::string> wait_for_lines(std::size_t count) {
    return speech_queue_testing::wait_for_lines(count, 10s);
}

void set_screen_reader_enabled(bool enabled) {
    // gdbus reads the last argument as a variant in text form, <true> or <false>. The single
    // quotes keep the shell from taking the angle brackets as redirections.
    const std::string command =
        std::string(
            "gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
            "--method org.freedesktop.DBus.Properties.Set org.a11y.Status "
            "ScreenReaderEnabled '<") +
        (enabled ? "true" : "false") + ">' >/dev/null";
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper. The
    // calling test goes on, so its next expectation may fail as well.
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// The value of a result that must have succeeded.
template <typename T>
T value_of(speech::OutputResult<T> result) {
    if (!result) {
        // ADD_FAILURE records the failure without returning, which also works in a function that
        // returns a value. The caller then continues with T{}, which is nullopt for an optional
        // and a null pointer for an output.
        ADD_FAILURE() << "failed: " << result.error().message;
        return T{};
    }
    // Moved out because an output comes as a unique_ptr, which cannot be copied.
    return std::move(result.value());
}

class SpeechDispatcherOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running. The library member is already built by
        // then, since member initializers run when the fixture object is constructed.
        if (std::getenv("ORLUNE_SPEECHD_CAPTURE") == nullptr) {
            GTEST_SKIP() << "run through tests/support/run_speechd.sh";
        }
        // Opening with trunc empties the file, and the temporary stream closes it again at once.
        // The line counts and exact lists in the tests rely on starting from an empty capture.
        std::ofstream(std::getenv("ORLUNE_SPEECHD_CAPTURE"), std::ios::trunc);
    }

    std::unique_ptr<speech::SpeechOutput> make_output() {
        EXPECT_TRUE(library->available(speech::OutputType::automatic));
        return value_of(library->make_auto_output());
    }

    // GoogleTest builds a new fixture for each test, so a library is shared by the outputs of one
    // test but not between tests.
    std::shared_ptr<speech::SpeechOutputLibrary> library = make_platform_speech_output_library();
};

TEST_F(SpeechDispatcherOutputTest, ATextSpokenReachesTheSpeechServerUnchanged) {
    auto output = make_output();
    EXPECT_EQ(output->type(), speech::OutputType::automatic);
    EXPECT_EQ(value_of(output->first_available_output()), "speech_dispatcher");
    // The quotes, the ampersand and the non-ASCII letter would reveal any escaping or re-encoding
    // left in the text on its way to the server.
    EXPECT_TRUE(output->speak("Zoë said: it's \"fine\" & done"));
    EXPECT_EQ(wait_for_lines(1), std::vector<std::string>{"Zoë said: it's \"fine\" & done"});
}

TEST_F(SpeechDispatcherOutputTest, EachTextsEndIsReportedSoTheNextCanFollow) {
    auto output = make_output();
    EXPECT_TRUE(output->reports_ends());
    EXPECT_TRUE(output->speak("first line"));
    // A wait that runs out is a successful result holding nullopt, not an error. The end is not
    // used up by it, so the next, longer wait still receives it.
    EXPECT_EQ(value_of(output->await_end(20ms)), std::nullopt);  // still speaking
    EXPECT_EQ(value_of(output->await_end(5s)), speech::SpeechEnd::finished);
    EXPECT_TRUE(output->speak("second line"));
    EXPECT_EQ(value_of(output->await_end(5s)), speech::SpeechEnd::finished);
    // No polling here: both ends have been awaited, so both lines are expected to be recorded
    // already.
    EXPECT_EQ(captured(), (std::vector<std::string>{"first line", "second line"}));
}

TEST_F(SpeechDispatcherOutputTest, ABlankTextEndsAtOnceAndBadBytesBecomeReplacementCharacters) {
    auto output = make_output();
    // A text of nothing but white space must still report an end, or a caller waiting to send the
    // next text would be held up. It leaves no captured line, as the list at the end of the test
    // shows.
    EXPECT_TRUE(output->speak("  \t"));
    EXPECT_EQ(value_of(output->await_end(5s)), speech::SpeechEnd::finished);
    // The server refuses invalid UTF-8, and then every later text of the
    // connection; it is never sent.
    EXPECT_TRUE(output->speak("bad \xff\xfe bytes"));
    EXPECT_EQ(value_of(output->await_end(5s)), speech::SpeechEnd::finished);
    // Shows that the connection still takes texts after the one with bad bytes.
    EXPECT_TRUE(output->speak("after them"));
    EXPECT_EQ(value_of(output->await_end(5s)), speech::SpeechEnd::finished);
    // The bytes ef bf bd are U+FFFD in UTF-8. The two invalid bytes ff and fe become one
    // replacement character apiece, while the text around them stays as it was.
    EXPECT_EQ(captured(),
              (std::vector<std::string>{"bad \xef\xbf\xbd\xef\xbf\xbd bytes", "after them"}));
}

TEST_F(SpeechDispatcherOutputTest, ATextCutOffBySomeoneElseIsReportedAsCutOff) {
    auto mine = make_output();
    auto other = make_output();
    EXPECT_TRUE(mine->speak("from mine"));
    std::this_thread::sleep_for(100ms);  // "from mine" is being spoken now
    EXPECT_TRUE(other->speak("from other"));
    // The output did not stop itself; the end it sees was caused by another output's text, and it
    // must not be taken for a finished one.
    EXPECT_EQ(value_of(mine->await_end(5s)), speech::SpeechEnd::cut_off);
    // A text that was cut off leaves no line in the capture, so "from other" is the first and only
    // one.
    EXPECT_EQ(wait_for_lines(1), std::vector<std::string>{"from other"});
}

TEST_F(SpeechDispatcherOutputTest, StopCancelsOnlyThisOutputsSpeech) {
    auto mine = make_output();
    auto other = make_output();
    EXPECT_TRUE(mine->speak("from mine"));
    EXPECT_EQ(value_of(mine->await_end(5s)), speech::SpeechEnd::finished);
    EXPECT_TRUE(other->speak("from other"));
    std::this_thread::sleep_for(100ms);  // "from other" is being spoken now
    // By now this output's own text has finished and the other's is being spoken. A stop that
    // reached the whole server would turn the other's end into cut_off and lose its captured line.
    EXPECT_TRUE(mine->stop());
    EXPECT_EQ(value_of(other->await_end(5s)), speech::SpeechEnd::finished);
    EXPECT_EQ(captured(), (std::vector<std::string>{"from mine", "from other"}));
}

TEST_F(SpeechDispatcherOutputTest, AnInterruptingTextCutsOffThisOutputsSpeech) {
    auto output = make_output();
    EXPECT_TRUE(output->speak("cut off"));
    std::this_thread::sleep_for(100ms);  // "cut off" is being spoken now
    // The second argument asks for the running text to be interrupted. Without that effect "cut
    // off" would be recorded before "instead".
    EXPECT_TRUE(output->speak("instead", true));
    EXPECT_EQ(wait_for_lines(1), std::vector<std::string>{"instead"});
}

TEST_F(SpeechDispatcherOutputTest, AClosedOutputHasNoServerAndCannotSpeak) {
    auto output = make_output();
    EXPECT_TRUE(output->close());
    // After close the query still succeeds and answers that there is no server, whereas speak and
    // stop themselves fail.
    EXPECT_EQ(value_of(output->first_available_output()), std::nullopt);
    EXPECT_FALSE(output->speak("after close"));
    EXPECT_FALSE(output->stop());
}

TEST_F(SpeechDispatcherOutputTest, AnUnreachableServerMakesTheAutoTypeUnavailable) {
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string address = std::getenv("SPEECHD_ADDRESS");
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/orlune-speechd.sock", 1);
    EXPECT_FALSE(library->available(speech::OutputType::automatic));
    EXPECT_FALSE(library->make_auto_output());
    // The environment belongs to the whole process, so the address has to be back before another
    // test connects.
    setenv("SPEECHD_ADDRESS", address.c_str(), 1);
    // The same library object answers differently once the address is back, so its earlier
    // "unavailable" must not be remembered.
    EXPECT_TRUE(library->available(speech::OutputType::automatic));
}

TEST_F(SpeechDispatcherOutputTest, ThereIsNoSapi5TypeOnLinux) {
    EXPECT_FALSE(library->available(speech::OutputType::sapi5));
    EXPECT_FALSE(library->make_sapi5_output());
    EXPECT_EQ(library->declared_bounds(), speech::SettingBounds{});
}

// The answer follows the accessibility bus's change signal, which arrives
// shortly after the change.
bool system_output_becomes(speech::SpeechOutput& output, bool expected) {
    // Asks every 5 ms for up to two seconds, because a single question right after the change
    // could still get the old answer.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (value_of(output.is_system_output()) != expected) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(SpeechDispatcherOutputTest, TheSystemVoiceAnswerFollowsTheAccessibilityBus) {
    auto output = make_output();
    // This session bus has not started the accessibility bus yet: no screen reader.
    EXPECT_TRUE(value_of(output->is_system_output()));

    // Setting the status starts the real accessibility bus launcher on demand.
    set_screen_reader_enabled(true);
    EXPECT_TRUE(system_output_becomes(*output, false));
    set_screen_reader_enabled(false);
    EXPECT_TRUE(system_output_becomes(*output, true));
    set_screen_reader_enabled(true);
    EXPECT_TRUE(system_output_becomes(*output, false));
    // Leaves the status off, so that the bus does not tell later tests that a screen reader is
    // running.
    set_screen_reader_enabled(false);
    EXPECT_TRUE(system_output_becomes(*output, true));
}

TEST_F(SpeechDispatcherOutputTest, TheSpeakerSpeaksThroughTheServerAndSeesTheScreenReaderChange) {
    {
        // The inner scope destroys the speaker before the second half creates its own output and
        // changes the screen reader status.
        speech::SpeakerEnvironment environment;
        environment.library = library;
        // Auto engine: the settings folder is empty
        speech::AccessibleSpeaker speaker(std::move(environment));
        speaker.speak("from the speaker");
        EXPECT_EQ(wait_for_lines(1), std::vector<std::string>{"from the speaker"});
    }
    auto output = speech::create_output(library.get(), speech::SpeechSettings{}, true);
    // Taken while no screen reader is reported. The signature must differ once one runs and return
    // to this same value afterwards, so that comparing signatures reveals the change.
    const auto without_reader = speech::_output_signature(output.get());
    set_screen_reader_enabled(true);
    // Asserted rather than expected: a signature read before the change has arrived would make the
    // comparison below meaningless.
    ASSERT_TRUE(system_output_becomes(*output, false));
    const auto with_reader = speech::_output_signature(output.get());
    set_screen_reader_enabled(false);
    ASSERT_TRUE(system_output_becomes(*output, true));
    EXPECT_NE(without_reader, with_reader);
    EXPECT_EQ(speech::_output_signature(output.get()), without_reader);
}

// A plain TEST without the speech fixture, so it also runs where no capture file is set up.
TEST(ScreenReaderStatusTest, WithoutASessionBusTheStatusCannotBeRead) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The text is copied before setenv replaces the variable; afterwards the old pointer is
    // compared with null but no longer read.
    const std::string address = saved != nullptr ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlune-bus", 1);
    ScreenReaderStatus status;
    EXPECT_THROW(status.screen_reader_running(), std::runtime_error);
    if (saved != nullptr) {
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    } else {
        // A variable that was not set is removed again, since an empty value is not the same as an
        // absent one.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace
}  // namespace orlune::adapters
