// SPDX-License-Identifier: MIT
#include "orlune/speech/speaker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "audio/wav_builder.h"
#include "speech/fake_speech_output_library.h"
#include "speech/scripted_zavro_service.h"
#include "speech/settings_test_support.h"

namespace orlune::speech {
namespace {

using namespace std::chrono_literals;
using testing::FakeLibrary;
using testing::MemoryCredentialStore;
using testing::ScopedEnv;
using testing::ScriptedZavroService;
using testing::SettingsFolder;
using Lines = std::vector<std::string>;

// Tests the speaker with local speech, the remote service, the clock and the credential store all
// replaced by fakes. Each test saves settings if it needs them, builds a speaker from the
// fixture's environment, drives it, and compares logs of what reached the fakes. Local outputs run
// on the speaker's speech thread, so tests settle before touching the library's log or script.
// Remote traffic arrives asynchronously, so tests wait on the service or on the collected reports
// instead. Settings go through a real file in a temporary folder.
struct VoiceReport {
    Lines voices;
    std::string selected;
    friend bool operator==(const VoiceReport&, const VoiceReport&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// VoiceReport.
void PrintTo(const VoiceReport& r, std::ostream* out) {
    *out << "{" << ::testing::PrintToString(r.voices) << ", \"" << r.selected << "\"}";
}

// Collects what the callbacks receive, from whichever thread.
struct Reports {
    // Guards the three vectors below. Tests that read them directly do so inside a wait_until()
    // predicate or after close().
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<VoiceReport> voices;
    std::vector<std::pair<std::string, std::string>> audio;
    std::vector<std::pair<std::string, std::string>> statuses;

    // The callbacks capture this object, so it must outlive their binding. Binding itself produces
    // one voice report, which the tests below either count or discard.
    void bind(AccessibleSpeaker& speaker) {
        speaker.bind_zavro_callbacks(
            [this](std::string extension, std::string clip) {
                add([&] { audio.emplace_back(extension, clip); });
            },
            [this](std::string level, std::string message) {
                add([&] { statuses.emplace_back(level, message); });
            },
            [this](Lines list, std::string selected) {
                add([&] { voices.push_back({list, selected}); });
            });
    }
    template <typename Change>
    void add(Change change) {
        // The callback's change is applied under the lock, so a waiting predicate sees whole
        // entries.
        std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    }
    template <typename Done>
    bool wait_until(Done done) {
        // The predicate is evaluated with the mutex held; calling take_voices() inside it would
        // deadlock.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, done);
    }
    std::vector<VoiceReport> take_voices() {
        std::lock_guard lock(mutex);
        // Leaves the vector empty, so a later call returns only the reports that came in between.
        return std::exchange(voices, {});
    }
};

// What the speaker says about local speech answering, from its speech thread.
struct Answering {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> told;

    void add(bool answers) {
        std::lock_guard lock(mutex);
        told.push_back(answers);
        changed.notify_all();
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        // Counts only what was told since the last take(), and accepts more than the count asked
        // for, so exact sequences are checked separately with take().
        return changed.wait_for(lock, 5s, [&] { return told.size() >= count; });
    }
    std::vector<bool> take() {
        std::lock_guard lock(mutex);
        return std::exchange(told, {});
    }
};

// The environment points at the fixture's members, and each speaker is a local of its test, so it
// is destroyed before them. Settings meant to be loaded at construction must go through save()
// before make_speaker(). A failed settle() ends only settle() itself, not the calling test.
class SpeakerTest : public ::testing::Test {
protected:
    // Despite the name nothing is stored here: the result is the default settings with the engine
    // replaced.
    SpeechSettings saved(std::string_view engine) {
        SpeechSettings settings;
        settings.engine = engine_from_identifier(engine).value();
        return settings;
    }
    void save(const SpeechSettings& settings) { save_speech_settings(settings, &store); }
    // The outputs are called on the speaker's speech thread: the fake's log
    // and script are touched here only once that thread is done.
    static void settle(AccessibleSpeaker& speaker) { ASSERT_TRUE(speaker.wait_for_speech(5s)); }

    std::unique_ptr<AccessibleSpeaker> make_speaker() {
        SpeakerEnvironment environment;
        environment.library = library.fake;
        environment.credentials = &store;
        environment.connector = service->connector();
        // The short intervals let reconnects, polling and retries happen well within the
        // five-second waits.
        environment.zavro_timings.reconnect_delay = 50ms;
        environment.zavro_timings.receive_turn = 20ms;
        environment.zavro_timings.stop_poll = 10ms;
        // Time stands still until a test assigns now, so probe intervals do not depend on how fast
        // the test runs. Change it only after settle(), as the speaker may read it from another
        // thread.
        environment.clock = [this] { return now; };
        environment.speech_answering_changed = [this](bool answers) { answering.add(answers); };
        environment.line_done = [this](std::uint64_t line) {
            std::lock_guard lock(done_mutex);
            lines_done.push_back(line);
        };
        // Lets a failing output be retried several times while a test waits.
        environment.speech_timings.first_retry = 20ms;
        return std::make_unique<AccessibleSpeaker>(std::move(environment));
    }

    SettingsFolder folder;
    MemoryCredentialStore store;
    FakeLibrary library;
    std::shared_ptr<ScriptedZavroService> service = std::make_shared<ScriptedZavroService>();
    std::chrono::steady_clock::time_point now{};
    Reports reports;
    Answering answering;
    std::mutex done_mutex;
    std::vector<std::uint64_t> lines_done;  // guarded by done_mutex
};

TEST_F(SpeakerTest, SpeaksThroughTheOutputAfterAFreshProbeThatKeepsAnUnchangedOutput) {
    auto speaker = make_speaker();
    speaker->speak("hello");
    settle(*speaker);
    // Outputs are numbered in the order they are opened. The speaker starts with auto#1; the text
    // forces a probe that opens auto#2, finds nothing changed and closes it again, and auto#1
    // speaks.
    EXPECT_EQ(library.log(), (Lines{"auto#2 stop", "auto#2 close", "auto#1 speak hello"}));
}

TEST_F(SpeakerTest, ALineIsSpokenAsAnyTextAndToldDoneWhileTheRemoteEngineSaysIfItTookIt) {
    auto speaker = make_speaker();
    EXPECT_TRUE(speaker->speak_line(1, "hello"));
    // Without this the line could still be in progress, and skip_line() would cut it.
    settle(*speaker);
    speaker->skip_line();  // nothing is being spoken: nothing to cut
    settle(*speaker);
    EXPECT_EQ(library.log().back(), "auto#1 speak hello");
    {
        std::lock_guard lock(done_mutex);
        EXPECT_EQ(lines_done, std::vector<std::uint64_t>{1});
    }

    SpeechSettings zavro = saved(ENGINE_ZAVRO);
    zavro.zavro_uri = "ws://127.0.0.1:9/x";
    speaker->update_settings(zavro);
    EXPECT_FALSE(speaker->speak_line(2, "no session")) << "dropped: the caller goes on";
    speaker->start_zavro_session();
    // The first message sent shows that the session is open, so the refusal that follows is due to
    // the missing voice alone.
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return !sent.empty(); }));
    EXPECT_FALSE(speaker->speak_line(3, "no voice yet"));
    // A voice set by hand is enough; no voice list has arrived from the service.
    speaker->set_zavro_voice("Anna");
    EXPECT_TRUE(speaker->speak_line(4, "sent"));
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return sent.size() >= 2; }));
    // The id is 1 because the two refused lines used up none. The user value is not the line
    // number: the test using speak() below sends the same 4.
    EXPECT_EQ(service->sent().back(), R"({"user": 4, "request": "Anna: sent", "id": "1"})");
    speaker->close();
    std::lock_guard lock(done_mutex);
    EXPECT_EQ(lines_done, std::vector<std::uint64_t>{1}) << "remote lines end with their clip";
}

TEST_F(SpeakerTest, TimerProbesAtMostEveryHalfSecondWhileEverySpokenTextForcesOne) {
    auto speaker = make_speaker();
    settle(*speaker);
    // Opening the first output counts as well, so it is taken as the baseline. Each probe then
    // adds one opened candidate.
    const int made_at_start = library.fake->log->made;
    struct Step {
        int at_ms;
        bool speak;
        bool probes;
    };
    // A forced probe restarts the half second too. After the text at 700 ms, the refreshes at 800
    // and 1100 ms are too early, and the one at 1200 ms, exactly 500 ms later, probes again. The
    // refresh at 0 ms probes although the speaker was just built, so opening the first output does
    // not start the interval.
    const std::vector<Step> steps{
        {0, false, true},    {100, false, false},  {400, false, false}, {500, false, true},
        {600, true, true},   {700, true, true},    {800, false, false}, {1100, false, false},
        {1200, false, true}, {1300, false, false},
    };
    int made = made_at_start;
    for (const Step& step : steps) {
        now = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(step.at_ms);
        if (step.speak) {
            speaker->speak("text");
        } else {
            speaker->refresh_runtime_state();
        }
        // The probe runs on the speech thread; counting before it is done would credit it to the
        // next step.
        settle(*speaker);
        const int probes = library.fake->log->made - made;
        EXPECT_EQ(probes, step.probes ? 1 : 0) << "at " << step.at_ms << " ms";
        made = library.fake->log->made;
    }
}

TEST_F(SpeakerTest, FollowsAScreenReaderStartingAndStoppingOnTheNextProbe) {
    auto speaker = make_speaker();  // a screen reader runs: auto#1
    settle(*speaker);
    // From here a newly opened automatic output reports itself as the system voice, which makes
    // the speaker open SAPI5 instead.
    library.script().system_output = true;  // it stops: SAPI5 replaces the system voice
    speaker->refresh_runtime_state();
    speaker->speak("via sapi5");
    settle(*speaker);
    library.script().system_output = false;  // it starts again
    // The forced probe for the last text happened at the old time, so a plain refresh would be
    // skipped without moving the clock past half a second.
    now += 600ms;
    speaker->refresh_runtime_state();
    speaker->speak("via reader");
    settle(*speaker);
    // Numbers run across both kinds of output. The first refresh opens auto#2 and sapi5#3, the
    // first text probes with auto#4 and sapi5#5, the second refresh opens auto#6, and the last
    // text probes with auto#7. Each candidate is stopped and closed before the text is spoken.
    const Lines expected{
        "auto#2 stop",
        "auto#2 close",  // the candidate gave way to SAPI5
        "auto#1 stop",
        "auto#1 close",  // the old output released
        "auto#4 stop",
        "auto#4 close",
        "sapi5#5 stop",
        "sapi5#5 close",  // forced probe: same
        "sapi5#3 speak via sapi5",
        "sapi5#3 stop",
        "sapi5#3 close",  // swapped back to the screen reader
        "auto#7 stop",
        "auto#7 close",  // forced probe: same
        "auto#6 speak via reader",
    };
    EXPECT_EQ(library.log(), expected);
}

TEST_F(SpeakerTest, TheSapi5EngineNeverProbesAndKeepsItsOutputUntilStopAudio) {
    save(saved(ENGINE_SAPI5));
    auto speaker = make_speaker();
    // Even this call opens nothing: the output opened after stop_audio() is number 2, leaving no
    // room for a candidate in between.
    speaker->refresh_runtime_state(true);
    speaker->speak("one");
    speaker->speak("two");
    settle(*speaker);  // stop_audio drops texts still waiting
    speaker->stop_audio();
    speaker->speak("three");
    settle(*speaker);
    EXPECT_EQ(library.log(), (Lines{"sapi5#1 speak one", "sapi5#1 speak two", "sapi5#1 stop",
                                    "sapi5#1 close", "sapi5#2 speak three"}));
}

TEST_F(SpeakerTest, AFailingOutputIsToldOnceAndSpeechAnswersAgainWhenItWorks) {
    // Set before the speaker exists, so no speech thread can be reading the script yet.
    library.script().auto_speak_fails = true;
    auto speaker = make_speaker();
    settle(*speaker);
    EXPECT_NO_THROW(speaker->speak("lost"));
    EXPECT_NO_THROW(speaker->speak("newest"));
    ASSERT_TRUE(answering.wait_for(1));
    // Retried in the background: the text is still waiting, nothing spoken.
    EXPECT_FALSE(speaker->wait_for_speech(100ms));
    // Has to come before settle(): the waiting text would be retried for as long as speaking
    // fails, and settle() would time out.
    speaker->stop_audio();  // drops the waiting text
    settle(*speaker);
    library.script().auto_speak_fails = false;
    speaker->speak("back");
    settle(*speaker);
    ASSERT_TRUE(answering.wait_for(2));
    // Two texts and repeated retries gave a single false, and the first success a single true.
    EXPECT_EQ(answering.take(), (std::vector<bool>{false, true}));
    // The number of retries varies, so the expected number is computed. The last output opened is
    // the candidate of the forced probe, and the one before it speaks: with six opened, auto#6 is
    // closed and auto#5 is heard.
    EXPECT_EQ(library.log().back(),
              "auto#" + std::to_string(library.fake->log->made - 1) + " speak back");

    // No library at all: nothing to speak with, dropped without a report.
    SpeakerEnvironment bare;
    bare.credentials = &store;
    AccessibleSpeaker without_library(std::move(bare));
    without_library.speak("unheard");
    EXPECT_TRUE(without_library.wait_for_speech(5s));
}

TEST_F(SpeakerTest, TheLibrarysDeclaredBoundsLimitTheLoadedAndTheSavedSettings) {
    SpeechSettings stored = saved(ENGINE_SAPI5);
    stored.rate = 9;
    save(stored);
    // The stored 9 is outside this limit and therefore loads as 5.
    library.script().bounds.max_rate = 5;
    auto speaker = make_speaker();
    EXPECT_EQ(speaker->settings().rate, 5);
    settle(*speaker);

    library.script().bounds.min_rate = -3;
    SpeechSettings changed = speaker->settings();
    // Below the new minimum, so both the settings in use and the saved file must show -3.
    changed.rate = -10;
    speaker->update_settings(changed);
    EXPECT_EQ(speaker->settings().rate, -3);
    EXPECT_NE(folder.read().find("\"rate\": -3,"), std::string::npos) << folder.read();
}

TEST_F(SpeakerTest, CloseLeavesNeitherOutputNorClient) {
    SpeechSettings zavro = saved(ENGINE_ZAVRO);
    zavro.zavro_uri = "ws://127.0.0.1:9/x";
    save(zavro);
    auto speaker = make_speaker();
    speaker->start_zavro_session();
    EXPECT_TRUE(speaker->zavro_session_active());
    // Switching to a local engine closes the client within the call, whereas the output is opened
    // later on the speech thread.
    speaker->update_settings(saved(ENGINE_AUTO));  // an output, and the client closed
    EXPECT_FALSE(speaker->zavro_session_active());
    settle(*speaker);  // the output is opened off this thread: wait until it is
    speaker->close();
    EXPECT_EQ(library.fake->log->alive, 0);
    ASSERT_FALSE(library.log().empty());
    // Number 1 shows that no local output was opened while the remote engine was selected.
    EXPECT_EQ(library.log().back(), "auto#1 close");
}

TEST_F(SpeakerTest, VoiceReportsOfTheLocalEnginesAreEmpty) {
    auto speaker = make_speaker();
    reports.bind(*speaker);
    speaker->update_settings(saved(ENGINE_SAPI5));
    speaker->stop_zavro_session();
    // One report each from binding, changing the settings and stopping the session. They are
    // delivered before those calls return, so no wait is needed.
    EXPECT_EQ(reports.take_voices(), (std::vector<VoiceReport>(3, VoiceReport{{}, ""})));
}

TEST_F(SpeakerTest, VoiceReportsOfTheRemoteEngineCarryTheStoredVoice) {
    SpeechSettings zavro = saved(ENGINE_ZAVRO);
    zavro.zavro_voice = "Ben";
    save(zavro);
    auto speaker = make_speaker();
    reports.bind(*speaker);
    speaker->start_zavro_session();  // empty URI: no client
    EXPECT_FALSE(speaker->zavro_session_active());
    speaker->stop_zavro_session();
    // Binding, starting and stopping report once each, and every report names the stored voice
    // although no list is known.
    EXPECT_EQ(reports.take_voices(), (std::vector<VoiceReport>(3, VoiceReport{{}, "Ben"})));
}

TEST_F(SpeakerTest, AVoiceListKeepsAListedStoredVoiceAndOtherwiseStoresItsFirst) {
    struct Case {
        std::string stored;
        std::string selected;
    };
    // Ben is in the list and stays. Zed is not in it and the empty name matches nothing, so both
    // give way to Anna, the first entry.
    for (const Case& c : {Case{"Ben", "Ben"}, Case{"Zed", "Anna"}, Case{"", "Anna"}}) {
        SpeechSettings zavro = saved(ENGINE_ZAVRO);
        zavro.zavro_uri = "ws://127.0.0.1:9/x";
        zavro.zavro_voice = c.stored;
        save(zavro);
        const std::string file_before = folder.read();
        auto speaker = make_speaker();
        reports.bind(*speaker);
        // Drops the report made by binding, so the next one to arrive is the service's list.
        reports.take_voices();
        // Queued before the session starts; the client receives it once connected.
        service->push_text(R"({"voices": ["Anna", "Ben"]})");
        speaker->start_zavro_session();
        ASSERT_TRUE(reports.wait_until([&] { return !reports.voices.empty(); }));
        EXPECT_EQ(reports.take_voices().front(), (VoiceReport{{"Anna", "Ben"}, c.selected}));
        EXPECT_EQ(speaker->settings().zavro_voice, c.selected);
        EXPECT_EQ(load_speech_settings(&store).zavro_voice, c.selected);
        // The file must keep its exact bytes when the stored voice was kept, and must differ when
        // another was chosen.
        EXPECT_EQ(folder.read() == file_before, c.stored == c.selected) << c.stored;
        speaker->close();
        // Closing reports the empty list with the stored voice.
        const auto last = reports.take_voices();
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.back(), (VoiceReport{{}, c.selected}));
    }
}

TEST_F(SpeakerTest, TextsReachTheServiceOnlyOnceAVoiceIsKnownAndClipsComeBack) {
    SpeechSettings zavro = saved(ENGINE_ZAVRO);
    zavro.zavro_uri = "ws://listener:s3cret@127.0.0.1:9/speak";
    save(zavro);
    auto speaker = make_speaker();
    reports.bind(*speaker);
    // There is no client yet, so this text is dropped and not kept for the session.
    speaker->speak("before the session");
    speaker->start_zavro_session();
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return !sent.empty(); }));
    speaker->speak("before a voice");
    service->push_text(R"({"voices": ["Anna"]})");
    // The first report came from binding and the second is the list, after which Anna is the voice
    // in use.
    ASSERT_TRUE(reports.wait_until([&] { return reports.voices.size() >= 2; }));
    speaker->speak("hello there");
    service->push_text(R"({"error": "quota low"})");
    ASSERT_TRUE(reports.wait_until([&] { return !reports.audio.empty(); }));
    // Reads the statuses without locking, because wait_until() already holds the mutex when it
    // calls this.
    const auto has_error = [&] {
        for (const auto& [level, message] : reports.statuses) {
            if (level == "error" && message.find("quota low") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(reports.wait_until(has_error));
    speaker->close();

    // The client was made with the full URI, password included.
    EXPECT_EQ(service->uris(), Lines{"ws://listener:s3cret@127.0.0.1:9/speak"});
    // Exactly two messages: the hello and the one text spoken after the voice was known. The two
    // dropped texts left no trace, not even in the id.
    EXPECT_EQ(
        service->sent(),
        (Lines{R"({"user": 4})", R"({"user": 4, "request": "Anna: hello there", "id": "1"})"}));
    EXPECT_EQ(reports.audio, (std::vector<std::pair<std::string, std::string>>{
                                 {"wav", test::labelled_wav("RIFF-clip-1")}}));
    for (const auto& status : reports.statuses) {
        EXPECT_FALSE(status.second.empty());
    }
    EXPECT_FALSE(speaker->zavro_session_active());
}

TEST_F(SpeakerTest, NewRemoteSettingsReplaceARunningClientButStartNone) {
    SpeechSettings zavro = saved(ENGINE_ZAVRO);
    zavro.zavro_uri = "ws://127.0.0.1:9/first";
    save(zavro);
    auto speaker = make_speaker();
    zavro.zavro_uri = "  ws://127.0.0.1:9/second ";
    // No client runs yet, so the new address is only stored. It is used when the session starts,
    // with the surrounding spaces removed.
    speaker->update_settings(zavro);
    EXPECT_FALSE(speaker->zavro_session_active());
    speaker->start_zavro_session();
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return sent.size() >= 1; }));
    zavro.zavro_uri = "ws://127.0.0.1:9/third";
    speaker->update_settings(zavro);
    EXPECT_TRUE(speaker->zavro_session_active());
    // Each client sends its own hello, so a second message means the replacement has connected.
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return sent.size() >= 2; }));
    speaker->stop_audio();  // no output for the remote engine; the session goes on
    EXPECT_TRUE(speaker->zavro_session_active());
    speaker->close();
    // The address ending in /first is absent: it was replaced before any session started.
    EXPECT_EQ(service->uris(), (Lines{"ws://127.0.0.1:9/second", "ws://127.0.0.1:9/third"}));
    EXPECT_EQ(library.fake->log->made, 0);
}

TEST_F(SpeakerTest, SetZavroVoiceTrimsAndSavesOnlyAChange) {
    SpeechSettings zavro = saved(ENGINE_ZAVRO);
    zavro.zavro_voice = "Anna";
    save(zavro);
    auto speaker = make_speaker();
    // With the file gone, its reappearance reveals any save.
    std::filesystem::remove(folder.file());
    // Trimmed, this equals the voice already set, so nothing is written.
    speaker->set_zavro_voice("  Anna ");
    EXPECT_FALSE(std::filesystem::exists(folder.file()));
    speaker->set_zavro_voice(" Ben\t");
    EXPECT_EQ(speaker->settings().zavro_voice, "Ben");
    EXPECT_EQ(load_speech_settings(&store).zavro_voice, "Ben");
}

TEST_F(SpeakerTest, ASettingsFolderThatCannotBeWrittenStillLetsNewSettingsTakeEffect) {
    // A regular file where the configuration folder should be: even root
    // cannot create the settings folder in it.
    const auto blocker = folder.root() / "not-a-folder";
    std::ofstream(blocker) << "x";
    // Overrides the fixture's folder until the end of the test. It is declared before the speaker,
    // so the speaker is destroyed before the variable is restored.
    ScopedEnv xdg("XDG_CONFIG_HOME", blocker.string());
    auto speaker = make_speaker();
    SpeechSettings sapi5 = saved(ENGINE_SAPI5);
    sapi5.rate = 4;
    EXPECT_NO_THROW(speaker->update_settings(sapi5));
    EXPECT_NO_THROW(speaker->set_zavro_voice("Ben"));
    EXPECT_EQ(speaker->settings().rate, 4);
    EXPECT_EQ(speaker->settings().zavro_voice, "Ben");
    speaker->speak("still spoken");
    settle(*speaker);
    // Number 2, since the default engine had already opened auto#1 when the settings changed.
    EXPECT_EQ(library.log().back(), "sapi5#2 speak still spoken");
}

TEST_F(SpeakerTest, UnboundCallbacksReceiveNothingMore) {
    SpeechSettings zavro = saved(ENGINE_ZAVRO);
    zavro.zavro_uri = "ws://127.0.0.1:9/x";
    save(zavro);
    auto speaker = make_speaker();
    reports.bind(*speaker);
    speaker->start_zavro_session();
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return !sent.empty(); }));
    // Called without arguments, this clears all callbacks. Taking the reports only afterwards
    // means everything delivered earlier is in the first batch.
    speaker->bind_zavro_callbacks();
    const auto before = reports.take_voices();
    service->push_text(R"({"voices": ["Anna"]})");
    speaker->close();
    // Neither the voice list nor the empty list that close() reports to bound callbacks may
    // arrive.
    EXPECT_TRUE(reports.take_voices().empty());
    EXPECT_EQ(before.back(), (VoiceReport{{}, ""}));
}

}  // namespace
}  // namespace orlune::speech
