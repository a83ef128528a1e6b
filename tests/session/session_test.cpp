// SPDX-License-Identifier: MIT
#include "orlune/session/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "orlune/session/reading_wiring.h"
#include "robustness/resident_memory.h"
#include "session/reading_queue_access.h"
#include "session/session_fakes.h"
#include "speech/fake_speech_output_library.h"
#include "speech/scripted_zavro_service.h"
#include "speech/settings_test_support.h"

namespace orlune::session {
namespace {

using namespace std::chrono_literals;
using chat_client::WorkerEvent;
using chat_client::WorkerEventKind;
using Lines = std::vector<std::string>;

class SessionTest : public ::testing::Test {
protected:
    void save(const speech::SpeechSettings& settings) {
        speech::save_speech_settings(settings, &store);
    }

    // The remote engine on the scripted service, with the voice Ben.
    void save_remote_settings() {
        // The address is not dialled: the connector given in open() decides what a connection is.
        // The voice matters, since requests() looks for its name in front of each text.
        speech::SpeechSettings settings;
        settings.engine = speech::Engine::zavro;
        settings.zavro_uri = "ws://127.0.0.1:9/speak";
        settings.zavro_voice = "Ben";
        save(settings);
    }

    std::unique_ptr<Session> open() {
        SessionSetup setup;
        setup.reader_factory = [](const chat_client::StreamLink&) {
            return std::make_shared<testing::IdleReader>();
        };
        setup.worker_timings.poll_interval = 5ms;
        setup.worker_timings.reconnect_delay = 50ms;
        setup.worker_timings.stop_wait_step = 5ms;
        setup.speaker_environment.credentials = &store;
        setup.speaker_environment.library = library;
        setup.speaker_environment.connector =
            connector ? connector : zavro_client::WebSocketConnector(service->connector());
        setup.line_selection = selection;
        setup.reading_store = reading_file ? reading_file : reading_store;
        setup.remote_line_timeout = remote_line_timeout;
        setup.speaker_environment.zavro_timings.receive_turn = 20ms;
        setup.speaker_environment.zavro_timings.stop_poll = 5ms;
        testing::use_test_audio(setup, posted, sound);

        SessionObserver observer;
        observer.log_appended = [this](std::string_view added) {
            log += added;
            // Spun, not slept: Windows sleeps in whole milliseconds, so a
            // shorter sleep there is none at all or a whole one.
            const auto busy_until = std::chrono::steady_clock::now() + append_cost;
            while (std::chrono::steady_clock::now() < busy_until) {
            }
        };
        observer.running_changed = [this](bool running) { running_states.push_back(running); };
        observer.voices_changed = [this](const Lines& voices, std::optional<std::size_t> selected) {
            shown_voices = voices;
            selected_voice = selected;
        };
        observer.voice_chooser_changed = [this](bool shown) { chooser_shown = shown; };
        observer.reading_save_failed = [this](std::string message) {
            save_failures.push_back(std::move(message));
        };
        observer.speech_save_failed = [this](std::string message) {
            speech_save_failures.push_back(std::move(message));
        };
        return std::make_unique<Session>(std::move(setup), std::move(observer));
    }

    // Runs the test's UI thread until `done` holds, at most a few seconds.
    bool run_until(Session& session, const std::function<bool()>& done) {
        // The limit keeps a condition that never comes true from hanging the test; the caller then
        // gets false and has to assert on it.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            // Posted work goes before the tick, so that clips and reports that have arrived are
            // taken in before the session looks for the next thing to do.
            posted.run_all();
            session.tick();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // The item is the id by which a later removal event finds the line; a test that removes
    // nothing leaves it empty.
    static WorkerEvent line(std::string text, std::string speech, std::string item = {}) {
        return {WorkerEventKind::message, std::move(text), true, std::move(speech),
                std::move(item)};
    }

    // What the remote engine was asked to say, in order, without the voice.
    Lines requests() {
        // The group takes all up to the next quote: "request": "Ben: ann: first" yields "ann:
        // first". Messages that are no such request, like the one sent before the first line, do
        // not match and are passed over.
        static const std::regex request(R"re("request": "Ben: ([^"]*)")re");
        Lines texts;
        for (const std::string& sent : service->sent()) {
            std::smatch match;
            if (std::regex_search(sent, match, request)) {
                texts.push_back(match[1].str());
            }
        }
        return texts;
    }

    // Starts a run and waits for its first line, "Reading the chat of the
    // stream", to be said (with the remote engine: its clip played out), so
    // that what a test puts in the queue comes after it. Then forgets the log
    // so far.
    void start_reading(Session& session, bool remote) {
        ASSERT_FALSE(session.start("AbCdEfGhI_-").refusal);
        ASSERT_TRUE(
            run_until(session, [&] { return log.find(READING_LINE) != std::string::npos; }));
        if (remote) {
            ASSERT_TRUE(end_next_clip(session));
        }
        log.clear();
    }
    static constexpr const char* READING_LINE = "[System] Reading the chat of the stream\r\n";

    // Plays the next clip to its end once it has come.
    bool end_next_clip(Session& session) {
        // Clips are counted from zero in the order they were played: with two ended, the third is
        // awaited, which is there once more than two have been played. The count rises even when
        // the wait fails. A clip cut by a pause or a skip is not ended here, so the test has to
        // count it itself, or the next call would end the wrong one.
        const std::size_t index = clips_ended++;
        if (!run_until(session, [&] { return sound->played().size() > index; })) {
            return false;
        }
        sound->end_clip(index);
        return true;
    }

    // The session holds pointers to some of these members. Tests keep it in a local variable, so
    // it is gone before the fixture is destroyed.
    speech::testing::SettingsFolder folder;
    speech::testing::MemoryCredentialStore store;
    std::shared_ptr<speech::testing::ScriptedZavroService> service =
        std::make_shared<speech::testing::ScriptedZavroService>();
    std::shared_ptr<testing::RecordingOutput> sound = std::make_shared<testing::RecordingOutput>();
    testing::PostedWork posted;

    std::string log;
    // What showing one added line costs the window.
    std::chrono::microseconds append_cost{0};
    std::vector<bool> running_states;
    Lines shown_voices;
    std::optional<std::size_t> selected_voice;
    bool chooser_shown = false;
    Lines save_failures;
    Lines speech_save_failures;
    std::size_t clips_ended = 0;

    // What open() gives the session beyond the defaults.
    std::shared_ptr<speech::SpeechOutputLibrary> library;
    zavro_client::WebSocketConnector connector;
    LineSelection selection;
    std::shared_ptr<testing::ScriptedReadingStore> reading_store;
    // reading.json itself, in place of the scripted store.
    std::shared_ptr<ReadingSettingsStore> reading_file;
    // Longer than the five seconds of run_until, so a wait that succeeds has not sat out this
    // time-out unless a test shortens it.
    std::chrono::milliseconds remote_line_timeout{15000};
};

TEST_F(SessionTest, RefusesABadLinkOrAnUnusableRemoteUriWithoutBeginningARun) {
    struct Case {
        speech::Engine engine;
        std::string uri;
        std::string link;
        StartRefusal refusal;
        std::string message;
    };
    // The first link has a well-formed video id but a foreign host. The second case has a usable
    // id, and an address with nothing between the slashes and the path, so the speech settings
    // alone refuse it.
    const Case cases[] = {
        {speech::Engine::automatic, "", "https://example.com/watch?v=AbCdEfGhI_-",
         StartRefusal::invalid_link, ""},
        {speech::Engine::zavro, "ws:///speak", "AbCdEfGhI_-", StartRefusal::speech_error,
         "ZAVRO aggregor URIs must include a host."},
    };
    for (const Case& c : cases) {
        speech::SpeechSettings settings;
        settings.engine = c.engine;
        settings.zavro_uri = c.uri;
        save(settings);
        auto session = open();
        const StartResult result = session->start(c.link);
        ASSERT_TRUE(result.refusal) << c.link;
        EXPECT_EQ(*result.refusal, c.refusal);
        // An empty message in the table asks merely for some text; the wording is compared where
        // the table gives one.
        if (c.message.empty()) {
            EXPECT_FALSE(result.message.empty());
        } else {
            EXPECT_EQ(result.message, c.message);
        }
        // A refused start must not even report a run that begins and ends.
        EXPECT_TRUE(running_states.empty());
        EXPECT_TRUE(session->can_open_options());
        EXPECT_TRUE(service->uris().empty()) << "no remote session for a refused start";
    }
}

TEST_F(SessionTest, ARemoteRunLogsEachLineSpeaksItAndPlaysTheClipsOneAfterAnother) {
    save_remote_settings();
    auto session = open();

    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    EXPECT_EQ(running_states, std::vector<bool>{true});
    EXPECT_TRUE(chooser_shown);
    EXPECT_FALSE(session->can_open_options());
    service->push_text(R"({"voices": ["Anna", "Ben"]})");
    ASSERT_TRUE(run_until(*session, [&] { return shown_voices.size() == 2; }));
    EXPECT_EQ(selected_voice, std::optional<std::size_t>(1));
    // The worker's first line is said through the remote engine too.
    ASSERT_TRUE(run_until(*session, [&] { return log.find(READING_LINE) != std::string::npos; }));
    ASSERT_TRUE(end_next_clip(*session));
    ASSERT_TRUE(run_until(*session, [&] {
        return log.find("[ZAVRO] Connected to ZAVRO aggregor.") != std::string::npos;
    }));
    log.clear();

    auto& queue = SessionTestAccess::queue(*session);
    queue.put(line("[00:01] ann: first", "ann: first"));
    queue.put({WorkerEventKind::status, "Connected.", false, {}});
    queue.put(line("[00:02] bob: second", "bob: second"));
    queue.put({WorkerEventKind::error, "network down", false, {}});
    session->tick();
    EXPECT_EQ(log, "[00:01] ann: first\r\n[00:02] bob: second\r\nError: network down\r\n");

    // One line at a time: the second text goes out once the first clip has
    // played out, so that reading can pause, skip and catch up on any engine.
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 2; }));
    for (int i = 0; i < 20; ++i) {
        posted.run_all();
        session->tick();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(service->sent().size(), 3u);
    EXPECT_EQ(sound->played().size(), 2u);
    sound->end_clip(1);
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 3; }));
    EXPECT_EQ(sound->played(), (Lines{"RIFF-clip-1", "RIFF-clip-2", "RIFF-clip-3"}));
    const Lines sent = service->sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1],
              R"({"user": 4, "request": "Ben: Reading the chat of the stream", "id": "1"})");
    EXPECT_EQ(sent[2], R"({"user": 4, "request": "Ben: ann: first", "id": "2"})");
    EXPECT_EQ(sent[3], R"({"user": 4, "request": "Ben: bob: second", "id": "3"})");

    // Stop: the remote session ends at once, the run when the worker has ended;
    // lines still to be drained meanwhile are dropped. (Put before the stop,
    // so that it comes before the worker's "stopped" whatever the threads do.)
    queue.put(line("[00:03] late", "late"));
    session->stop();
    EXPECT_TRUE(shown_voices.empty());
    EXPECT_FALSE(chooser_shown);
    ASSERT_TRUE(run_until(*session, [&] { return running_states.size() == 2; }));
    EXPECT_EQ(running_states, (std::vector<bool>{true, false}));
    EXPECT_EQ(log.find("late"), std::string::npos);
    EXPECT_TRUE(session->can_open_options());
}

TEST_F(SessionTest, ClosingEndsTheRunAndDropsReportsPostedBeforeIt) {
    speech::SpeechSettings settings;
    settings.engine = speech::Engine::zavro;
    settings.zavro_uri = "ws://127.0.0.1:9/speak";
    save(settings);
    auto session = open();
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    service->push_text(R"({"voices": ["Anna"]})");
    // Waits on the service without turning the UI thread, so what the remote side has posted stays
    // in the queue across the close.
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return !sent.empty(); }));
    session->close();
    EXPECT_FALSE(session->can_stop());
    EXPECT_FALSE(session->can_open_options());
    session.reset();
    // The posted functions outlive the session here. Running them must neither touch the destroyed
    // session nor change the voices shown.
    const Lines voices_before = shown_voices;
    posted.run_all();  // reports posted before the close find no session
    EXPECT_EQ(shown_voices, voices_before);
}

TEST_F(SessionTest, ABurstOfLinesIsWorkedOffInTurnsOfLimitedLengthInOrder) {
    auto session = open();
    start_reading(*session, false);
    auto& queue = SessionTestAccess::queue(*session);
    // A window that needs 0.1 ms to show a line: 5,000 lines are half a second.
    append_cost = 100us;
    constexpr int LINES = 5000;
    for (int i = 0; i < LINES; ++i) {
        queue.put(line("[00:00] " + std::to_string(i) + " x", "text"));
    }
    std::chrono::steady_clock::duration longest{};
    int turns = 0;
    const auto count_lines = [&] { return std::count(log.begin(), log.end(), '\n'); };
    const auto turn = [&](const std::function<void()>& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        ++turns;
    };
    turn([&] { session->tick(); });
    EXPECT_LT(count_lines(), LINES) << "one tick took the whole burst";
    // The rest comes through work the tick posted, without waiting for the timer.
    while (count_lines() < LINES && turns < 10000) {
        turn([&] { ASSERT_TRUE(posted.run_one()); });
    }
    EXPECT_EQ(count_lines(), LINES);
    EXPECT_LT(longest, TICK_BUDGET + 30ms);
    EXPECT_GT(turns, 5);
    EXPECT_NE(log.find("[00:00] 4999 x"), std::string::npos);
    EXPECT_LT(log.find("[00:00] 0 x"), log.find("[00:00] 1 x"));
    session->close();
}

// Whatever stands in the place of either settings file, the session starts
// with the defaults and one line; the line reaches the window only after the
// constructor has returned, when the window has its session to ask.
TEST_F(SessionTest, ASettingsFileThatCannotBeUsedGivesTheDefaultsAndOneLineAfterTheStart) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
        const char* why;  // the end of the problem text, after the path
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& file) { fs::create_directory(file); },
         " is not a regular file"},
#ifndef _WIN32  // Windows has no FIFOs, devices or cheap symbolic links.
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         " is not a regular file"},
        {"a link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         " is not a regular file"},
        {"a symbolic link loop",
         [](const fs::path& file) {
             fs::create_symlink(file.string() + ".b", file);
             fs::create_symlink(file, file.string() + ".b");
         },
         ": Too many levels of symbolic links"},
        {"an unreadable file",
         [](const fs::path& file) { fs::create_symlink("/proc/self/mem", file); },
         ": Input/output error"},
#endif
        {"a file over 64 KiB",
         [](const fs::path& file) { std::ofstream(file) << "{}" << std::string(70000, ' '); },
         " is larger than 64 KiB"},
        {"damaged text", [](const fs::path& file) { std::ofstream(file) << "{\"engine\": "; },
         " is damaged"},
    };
    const std::pair<const char*, const char*> files[] = {{"settings.json", "speech"},
                                                         {"reading.json", "reading"}};
    for (const Case& c : cases) {
        for (const auto& [name, settings] : files) {
            SCOPED_TRACE(std::string(c.name) + " as " + name);
            const speech::testing::SettingsFolder hostile;
            fs::create_directories(hostile.folder());
            const fs::path file = hostile.folder() / name;
            c.make(file);
            reading_file = file_reading_store();
            log.clear();
            auto session = open();
            EXPECT_EQ(log, "") << "the window heard from the session before it had one";
            ASSERT_TRUE(run_until(*session, [&] { return !log.empty(); }));
            for (int i = 0; i < 5; ++i) {
                posted.run_all();
                session->tick();
            }
            EXPECT_EQ(session->settings(), speech::SpeechSettings{});
            EXPECT_EQ(session->reading_settings(), reading::ReadingSettings{});
            const std::string line =
                std::string("[System] The ") + settings + " settings could not be read: ";
            ASSERT_EQ(log.rfind(line, 0), 0u) << log;
            EXPECT_NE(log.find(file.string()), std::string::npos) << log;
            EXPECT_NE(log.find(std::string(c.why) + ". The default settings are in use.\r\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
            session->close();
        }
    }
}

// Keys edited into reading.json by hand that cannot be bound: one line each,
// and the other settings of the file in effect.
TEST_F(SessionTest, KeysInReadingJsonThatCannotBeBoundGiveOneLineEach) {
    using reading::ReadingCommand;
    const auto& info = reading::reading_command_info;
    // Repeat is given Pause's own key, written another way.
    const std::string pause_key(info(ReadingCommand::pause_resume).default_global_key);
    std::string written_otherwise = pause_key;
    std::transform(written_otherwise.begin(), written_otherwise.end(), written_otherwise.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::filesystem::create_directories(folder.folder());
    std::ofstream(folder.folder() / "reading.json")
        << R"({"catch_up": {"enabled": true}, "global_keys": {")"
        << info(ReadingCommand::skip).identifier << R"(": "Ctrl+Alt+", ")"
        << info(ReadingCommand::repeat).identifier << R"(": ")" << written_otherwise << R"("}})";
    reading_file = file_reading_store();
    auto session = open();
    ASSERT_TRUE(run_until(*session, [&] { return session->reading_settings().catch_up.enabled; }));
    posted.run_all();
    const std::string skip(info(ReadingCommand::skip).label);
    const std::string pause(info(ReadingCommand::pause_resume).label);
    const std::string repeat(info(ReadingCommand::repeat).label);
    EXPECT_EQ(log, "[System] The global key for \"" + skip +
                       "\" in the reading settings is not a key; it is left unbound.\r\n"
                       "[System] " +
                       pause_key + " is the global key of both \"" + pause + "\" and \"" + repeat +
                       "\"; only the first has it.\r\n");
    session->close();
}

TEST_F(SessionTest, SettingsAreSavedOffTheUiThreadAndAFailedSaveIsToldAndKeepsThemInEffect) {
    using speech::testing::SettingsFolder;
    // Each case spoils the place where the file should go. In the first one the folder has another
    // inside it, so it cannot be removed as an empty one to make room.
    const std::pair<const char*, std::function<void(const SettingsFolder&)>> cases[] = {
        {"settings.json is a folder",
         [](const SettingsFolder& f) { std::filesystem::create_directories(f.file() / "inside"); }},
        // A regular file where the folder's parent must be: nobody, not even
        // root, can make the folder there, on any system.
        {"the folder cannot be made",
         [](const SettingsFolder& f) {
             std::ofstream(f.folder().parent_path()) << "not a folder";
         }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        // Made before open(), so that the session uses this folder, and anew for each case, so
        // that the damage of one does not reach the next.
        SettingsFolder fresh;
        auto session = open();
        // The damage comes after the session has loaded its settings; otherwise the load would
        // fail too, and not the save alone.
        damage(fresh);
        speech::SpeechSettings chosen;
        chosen.engine = speech::Engine::zavro;
        // The address carries a password so that the check below can prove that the message does
        // not repeat it.
        chosen.zavro_uri = "ws://anna:s3cret@127.0.0.1:9/speak";
        chosen.output_device = "Speakers";
        session->apply_settings(chosen);
        EXPECT_EQ(session->settings(), chosen) << "in effect at once";
        ASSERT_TRUE(run_until(*session, [&] { return !speech_save_failures.empty(); }));
        ASSERT_EQ(speech_save_failures.size(), 1u);
        const std::string& error = speech_save_failures[0];
        EXPECT_TRUE(error.starts_with("The speech settings could not be saved: ")) << error;
        EXPECT_TRUE(error.ends_with(". They stay in effect until Orlune is closed.")) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
        EXPECT_EQ(session->settings(), chosen) << "the choice is kept for the run";
        // The list belongs to the fixture. Left filled, it would end the next case's wait at once
        // and spoil its count of one.
        speech_save_failures.clear();
    }
    // A save that works tells nothing, and is done before the session goes.
    SettingsFolder fresh;
    auto session = open();
    // The cases above may have written to the same store, and the count below is to show this save
    // alone.
    store.writers.clear();
    speech::SpeechSettings chosen;
    chosen.voice = "Bob Voice";
    session->apply_settings(chosen);
    // Destroying the session waits for the save under way, so the file can be read straight
    // afterwards. Posted work is run next to bring out a failure message, if there were one.
    session.reset();
    posted.run_all();
    EXPECT_TRUE(speech_save_failures.empty());
    EXPECT_NE(fresh.read().find(R"("voice": "Bob Voice")"), std::string::npos) << fresh.read();
    ASSERT_EQ(store.writers.size(), 1u) << "the password entry is saved with the file";
    EXPECT_NE(store.writers[0], std::this_thread::get_id());
}

TEST_F(SessionTest, AClipThatCannotBePlayedIsLoggedOnceAndReadingGoesOn) {
    save_remote_settings();
    auto session = open();
    start_reading(*session, true);
    auto& queue = SessionTestAccess::queue(*session);
    queue.put(line("[00:01] ann: first", "ann: first"));
    queue.put(line("[00:02] bob: second", "bob: second"));
    queue.put(line("[00:03] cyd: third", "cyd: third"));
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 2; }));
    // The next clip is no sound the output can decode, and no other path is there.
    sound->refuse_clips();
    sound->end_clip(1);
    const std::string failure =
        "[ZAVRO] Unable to play ZAVRO audio format .wav; no media backend is available.\r\n";
    ASSERT_TRUE(run_until(*session, [&] { return log.find(failure) != std::string::npos; }));
    // The failed clip ends its line: the third one is asked for.
    ASSERT_TRUE(run_until(*session, [&] { return service->sent().size() == 5; }));
    EXPECT_EQ(service->sent()[4], R"({"user": 4, "request": "Ben: cyd: third", "id": "4"})");
    // Its clip fails too; each failed clip is told exactly once.
    ASSERT_TRUE(run_until(*session, [&] { return testing::count_of(log, failure) == 2; }));
    for (int i = 0; i < 20; ++i) {
        posted.run_all();
        session->tick();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(testing::count_of(log, failure), 2u) << log;
}

TEST_F(SessionTest,
       CommandsAreAnsweredAheadOfTheWaitingLinesAndRemovedLinesOrLinesReadInTheLogAreNotRead) {
    save_remote_settings();
    auto session = open();
    start_reading(*session, true);
    auto& queue = SessionTestAccess::queue(*session);
    queue.put(line("[00:01] a", "a", "i1"));
    queue.put(line("[00:02] b", "b", "i2"));
    queue.put(line("[00:03] c", "c", "i3"));
    queue.put(line("[00:04] d", "d", "i4"));
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 2; }));

    // The pause stops the clip of "a" at once and says so.
    session->command(reading::ReadingCommand::pause_resume);
    ASSERT_TRUE(run_until(*session, [&] { return requests().size() == 3; }));
    ++clips_ended;  // stopped by the pause
    queue.put({WorkerEventKind::removal, {}, false, {}, "i2"});
    session->tick();
    // The screen reader read "d" where the log shows it: it is not read again.
    session->log_line_read("[00:04] d");
    session->command(reading::ReadingCommand::say_waiting);  // after "Paused"
    session->command(reading::ReadingCommand::start_stop);   // the window's: nothing
    ASSERT_TRUE(end_next_clip(*session));                    // "Paused"
    ASSERT_TRUE(end_next_clip(*session));                    // "2 waiting"
    for (int i = 0; i < 20; ++i) {
        posted.run_all();
        session->tick();
        std::this_thread::sleep_for(1ms);
    }
    const std::string reading_line = "Reading the chat of the stream";
    EXPECT_EQ(requests(), (Lines{reading_line, "a", "Paused", "2 waiting"}))
        << "nothing read while paused";

    session->command(reading::ReadingCommand::pause_resume);
    ASSERT_TRUE(end_next_clip(*session));  // "Resumed"
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 6; }));
    session->command(reading::ReadingCommand::skip);  // "a" again, cut while it plays
    ASSERT_TRUE(run_until(*session, [&] { return requests().size() == 7; }));
    ++clips_ended;
    ASSERT_TRUE(end_next_clip(*session));  // "Skipped"
    ASSERT_TRUE(end_next_clip(*session));  // "c"
    EXPECT_EQ(requests(),
              (Lines{reading_line, "a", "Paused", "2 waiting", "Resumed", "a", "Skipped", "c"}));
    EXPECT_NE(log.find("[00:02] b"), std::string::npos) << "the log keeps a removed line";
}

TEST_F(SessionTest, StateLinesAreSaidAheadOfTheChatAndAPauseMadeBeforeTheRunIsHeardAtItsStart) {
    save_remote_settings();
    auto session = open();
    session->command(reading::ReadingCommand::pause_resume);  // nothing runs yet
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    auto& queue = SessionTestAccess::queue(*session);
    queue.put(line("[00:01] a", "a"));
    ASSERT_TRUE(end_next_clip(*session));
    ASSERT_TRUE(end_next_clip(*session));
    // A lost connection while lines wait: its line goes ahead of them.
    queue.put(line("[00:02] b", "b"));
    queue.put({WorkerEventKind::state, "Chat connection lost. Reconnecting in 10 seconds...", true,
               "Chat connection lost, reconnecting"});
    ASSERT_TRUE(end_next_clip(*session));
    for (int i = 0; i < 20; ++i) {
        posted.run_all();
        session->tick();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(requests(), (Lines{"Reading the chat of the stream", "Reading is paused",
                                 "Chat connection lost, reconnecting"}))
        << "answers are said while paused, chat is not";
    EXPECT_NE(log.find("[System] Reading is paused\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[System] Chat connection lost. Reconnecting in 10 seconds...\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[00:02] b"), std::string::npos) << log;

    session->stop();
    EXPECT_NE(log.find("[System] Stopped\r\n"), std::string::npos) << log;
    ASSERT_TRUE(run_until(*session, [&] { return session->can_open_options(); }));
    EXPECT_EQ(testing::count_of(log, "Stopped"), 1u) << log;
    // Stop ended the pause: the next run starts reading, and says nothing of it.
    log.clear();
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    ASSERT_TRUE(run_until(*session, [&] { return log.find(READING_LINE) != std::string::npos; }));
    EXPECT_EQ(log.find("paused"), std::string::npos) << log;
}

TEST_F(SessionTest, ARemoteLineWhoseClipNeverComesHoldsReadingOnlyUntilTheTimeOut) {
    save_remote_settings();
    testing::SilentZavroService silent;
    connector = silent.connector();
    remote_line_timeout = 300ms;
    auto session = open();
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    // The run's first line goes out first, and waits for its time-out too.
    ASSERT_TRUE(run_until(*session, [&] { return silent.requests() == 1; }));
    auto& queue = SessionTestAccess::queue(*session);
    const auto before = std::chrono::steady_clock::now();  // "a" goes out after this
    queue.put(line("[00:01] a", "a"));
    queue.put(line("[00:02] b", "b"));
    const auto& reading = SessionTestAccess::reading(*session);
    // "a" is handed once the first line has timed out, "b" once "a" has.
    ASSERT_TRUE(run_until(*session, [&] { return reading.waiting() == 1; }));
    const auto a_handed = std::chrono::steady_clock::now();
    ASSERT_TRUE(run_until(*session, [&] { return reading.waiting() == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - a_handed, remote_line_timeout - 20ms)
        << "not before the time-out";
    EXPECT_GE(std::chrono::steady_clock::now() - before, remote_line_timeout)
        << "not before the time-out";
}

TEST_F(SessionTest, LinesAreNotHeldForARemoteServiceThatCannotBeReached) {
    save_remote_settings();
    // Atomic, as the connector may be called on a thread other than the test's. It is declared
    // before the session, which has to be gone before the counter is.
    std::atomic<int> attempts{0};
    connector = [&attempts](const std::string&, const zavro_client::WebSocketOptions&)
        -> std::shared_ptr<zavro_client::WebSocketConnection> {
        ++attempts;
        throw std::runtime_error("connection refused");
    };
    auto session = open();  // a line's clip is waited for 15 s at most
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    // The lines are put in after a first failed attempt, so they meet a client that is known to
    // have no connection.
    ASSERT_TRUE(run_until(*session, [&] { return attempts > 0; }));
    auto& queue = SessionTestAccess::queue(*session);
    queue.put(line("[00:01] a", "a"));
    queue.put(line("[00:02] b", "b"));
    const auto& reading = SessionTestAccess::reading(*session);
    // A request the client cannot send is dropped at once, as while it
    // reconnects; reading does not wait out a clip for each line.
    EXPECT_TRUE(run_until(*session, [&] {
        // The log is asked first because the reading queue is also empty before the events are
        // drained. The last condition rules out that "b" has left the queue but is still being
        // waited for. All must hold within five seconds, so even one wait of 15 seconds for a clip
        // would fail here.
        return log.find("[00:02] b") != std::string::npos && reading.waiting() == 0 &&
               !ReadingQueueTestAccess::turn_out(reading);
    }));
}

TEST_F(SessionTest, TheClipOfARemoteLineCutBeforeItCameIsNotPlayedAndReadingGoesOn) {
    save_remote_settings();
    testing::HeldZavroService held;
    connector = held.connector();
    auto session = open();
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    ASSERT_TRUE(run_until(*session, [&] { return log.find("Connected") != std::string::npos; }));
    auto& queue = SessionTestAccess::queue(*session);
    queue.put(line("[00:01] a", "a"));
    queue.put(line("[00:02] b", "b"));
    // The request for "a" must be out before the skip; otherwise the line would be cut while no
    // clip was on its way.
    ASSERT_TRUE(run_until(*session, [&] { return held.requests() == 1; }));
    session->command(reading::ReadingCommand::skip);  // before the clip of "a" came
    for (int i = 0; i < 20; ++i) {
        posted.run_all();
        session->tick();
        std::this_thread::sleep_for(1ms);
    }
    // Skipping does not free the turn by itself: "Skipped" is not asked for while the clip of "a"
    // is still owed.
    EXPECT_EQ(held.requests(), 1u) << "the answer waits for the line's clip";
    held.answer_next();                                                      // the clip of "a"
    // The late clip is taken in and thrown away, and that frees the turn for the answer.
    ASSERT_TRUE(run_until(*session, [&] { return held.requests() == 2; }));  // "Skipped"
    held.answer_next();
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 1; }));
    // The first clip played is "Skipped", not "a", so ending clip 0 is what lets "b" go out.
    ASSERT_TRUE(end_next_clip(*session));
    ASSERT_TRUE(run_until(*session, [&] { return held.requests() == 3; }));  // "b"
    held.answer_next();
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 2; }));
    // The ids follow the requests: 1 for "a", 2 for "Skipped" and 3 for "b".
    EXPECT_EQ(sound->played(), (Lines{"RIFF-clip-2", "RIFF-clip-3"})) << "clip 1 was dropped";
}

TEST_F(SessionTest, ReadingSettingsAreLoadedAndSavedOffTheUiThreadAndLinesWaitForThem) {
    const auto ui_thread = std::this_thread::get_id();
    reading_store = std::make_shared<testing::ScriptedReadingStore>();
    reading_store->loaded.settings.filter.ignored_authors = {"spam"};
    reading_store->save_error = "disk full";
    // The filter stands in for the real one: an ignored author is not read.
    Lines handed;
    reading::ReadFilter chosen_filter;
    int filters_chosen = 0;
    selection.filter_chosen = [&](const reading::ReadFilter& f) {
        chosen_filter = f;
        ++filters_chosen;
    };
    selection.is_read = [&](const chat_client::ChatMessage& m) {
        const auto& ignored = chosen_filter.ignored_authors;
        return std::find(ignored.begin(), ignored.end(), m.author) == ignored.end();
    };
    selection.line_for = [&](const chat_client::ChatMessage& m, const reading::CleanSpeech&) {
        handed.push_back(m.author + ": " + m.text);
        return handed.back();
    };
    auto session = open();  // returns while the load still waits
    EXPECT_EQ(session->reading_settings(), reading::ReadingSettings{});
    auto& queue = SessionTestAccess::queue(*session);
    for (const char* author : {"spam", "ann"}) {
        WorkerEvent event = line(std::string("[00:01] ") + author + ": hi", "");
        event.chat_message = chat_client::ChatMessage{.author = author, .text = "hi"};
        queue.put(event);
    }
    for (int i = 0; i < 10; ++i) {
        posted.run_all();
        session->tick();
    }
    EXPECT_TRUE(handed.empty()) << "no line is read before the settings are known";

    reading_store->release();
    ASSERT_TRUE(run_until(*session, [&] { return !handed.empty(); }));
    EXPECT_EQ(handed, Lines{"ann: hi"});
    EXPECT_EQ(filters_chosen, 1) << "told once, before the held lines were asked about";
    EXPECT_EQ(session->reading_settings(),
              reading_store->read([](auto& s) { return s.loaded.settings; }));

    reading::ReadingSettings chosen;
    chosen.catch_up.enabled = true;
    session->apply_reading_settings(chosen);
    EXPECT_EQ(session->reading_settings(), chosen) << "in effect at once";
    EXPECT_EQ(filters_chosen, 2);
    EXPECT_EQ(chosen_filter, chosen.filter);
    ASSERT_TRUE(run_until(*session, [&] { return !save_failures.empty(); }));
    const std::string failure =
        "The reading settings could not be saved: disk full. They stay in effect until Orlune "
        "is closed.";
    EXPECT_EQ(save_failures, Lines{failure});
    EXPECT_NE(log.find("[System] " + failure + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(session->reading_settings(), chosen);

    reading_store->read([](auto& s) { return s.save_error = ""; });
    session->apply_reading_settings(reading::ReadingSettings{});
    session.reset();  // a save still waiting is done before the session is gone
    reading_store->read([&](auto& s) {
        EXPECT_EQ(s.saved, std::vector<reading::ReadingSettings>{reading::ReadingSettings{}});
        EXPECT_EQ(s.threads.size(), 3u);
        for (const auto thread : s.threads) {
            EXPECT_NE(thread, ui_thread);
        }
        return 0;
    });
}

TEST_F(SessionTest, ReadingSettingsThatCannotBeReadGiveTheDefaultsAndOneSystemLine) {
    reading_store = std::make_shared<testing::ScriptedReadingStore>();
    reading_store->loaded.problem = "reading.json is not valid JSON";
    // Released before open(), so the load does not wait and its problem can arrive in the first
    // turns.
    reading_store->release();
    auto session = open();
    ASSERT_TRUE(run_until(*session, [&] { return !log.empty(); }));
    // The whole log is compared, so a second line or a repeat would fail as well.
    EXPECT_EQ(log,
              "[System] The reading settings could not be read: reading.json is not valid JSON. "
              "The default settings are in use.\r\n");
}

TEST_F(SessionTest, TheLocalVoicesAreListedWhileTheSpeechThreadIsBusy) {
    auto fake = std::make_shared<speech::testing::FakeSpeechOutputLibrary>();
    fake->script.catalogue.modules = {{"espeak-ng", {{"en-GB", "en-GB", "none"}}}};
    std::promise<void> speaking;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the speech thread inside the library: it first reports that it is speaking, then waits
    // until the test lets it go. Other texts pass freely, as a promise can be kept only once.
    fake->script.on_speak = [&](const std::string& text) {
        if (text == "A sample") {
            speaking.set_value();
            released.wait();
        }
    };
    library = fake;
    auto session = open();

    session->test_local_voice({}, "A sample");
    // The list is asked for only once the speech thread is known to be stuck, or a quick answer
    // would prove nothing.
    ASSERT_EQ(speaking.get_future().wait_for(5s), std::future_status::ready);
    std::promise<speech::OutputResult<speech::LocalVoiceCatalogue>> answer;
    std::future<speech::OutputResult<speech::LocalVoiceCatalogue>> answered = answer.get_future();
    session->list_local_voices([&](speech::OutputResult<speech::LocalVoiceCatalogue> catalogue) {
        answer.set_value(std::move(catalogue));
    });
    // The result is kept and the speech thread let go before the ASSERT. Returning early would
    // destroy the session, which is declared last, while its speech thread still waited for the
    // release.
    const bool in_time = answered.wait_for(5s) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(in_time) << "the question waited for the speech thread";
    // The answer is known to have come, so this does not wait.
    const auto catalogue = answered.get();
    ASSERT_TRUE(catalogue) << catalogue.error().message;
    EXPECT_EQ(catalogue.value(), fake->script.catalogue);

    session->close();
    std::optional<std::string> refused;
    // The callback must run within the call itself: nothing is turned or waited for before its
    // answer is compared, and it writes to a local variable.
    session->list_local_voices([&](speech::OutputResult<speech::LocalVoiceCatalogue> closed) {
        refused = closed ? "answered" : closed.error().message;
    });
    EXPECT_EQ(refused, "speech is not available") << "told at once after close";
}

}  // namespace
}  // namespace orlune::session

namespace orlune::session {
namespace {

// A stream far busier than speech, catch-up off (the default): the lines
// waiting stop at ReadingQueue::MAX_WAITING, and the lines dropped are told
// ("Skipped N messages"); the rest of those dropped is told before the next
// line read (see the reading queue's own tests).
TEST_F(SessionTest, ASustainedFloodKeepsTheWaitingLinesBoundedAndTellsWhatWasDropped) {
    auto fake = std::make_shared<speech::testing::FakeSpeechOutputLibrary>();
    std::mutex spoken_mutex;
    std::vector<std::string> spoken;
    fake->script.on_speak = [&](const std::string& text) {
        std::this_thread::sleep_for(5ms);  // a voice some hundred times slower than the stream
        std::lock_guard lock(spoken_mutex);
        spoken.push_back(text);
    };
    library = fake;
    auto session = open();
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    auto& queue = SessionTestAccess::queue(*session);
    constexpr int LINES = 20'000;
    const long before_kib = orlune::testing::resident_kib();
    for (int i = 0; i < LINES; ++i) {
        queue.put(line("[00:00] msg " + std::to_string(i), "msg " + std::to_string(i)));
        if (i % 200 == 199) {
            posted.run_all();
            session->tick();
        }
    }
    ASSERT_TRUE(
        run_until(*session, [&] { return log.find("msg 19999\r\n") != std::string::npos; }));
    const long added_kib = orlune::testing::resident_kib() - before_kib;
    (void)session->command(reading::ReadingCommand::say_waiting);
    // The count of the lines dropped is said before the next line read, which
    // may come after the answer.
    const auto said_waiting = [&] {
        std::lock_guard lock(spoken_mutex);
        const auto said = [&](std::string_view part) {
            return std::any_of(spoken.begin(), spoken.end(), [&](const std::string& text) {
                return text.find(part) != std::string::npos;
            });
        };
        return said(" waiting") && said("Skipped ");
    };
    ASSERT_TRUE(run_until(*session, said_waiting));
    session->close();

    std::size_t read = 0;
    std::size_t dropped = 0;
    std::size_t waiting = 0;
    static const std::regex skipped(R"(Skipped ([0-9]+) messages?)");
    static const std::regex still(R"(([0-9]+) waiting)");
    std::lock_guard lock(spoken_mutex);
    bool answered = false;  // lines read after the answer are among those it counted
    for (const std::string& text : spoken) {
        std::smatch match;
        if (text.find("msg ") != std::string::npos) {
            read += answered ? 0 : 1;
        } else if (std::regex_match(text, match, skipped)) {
            dropped += std::stoul(match[1].str());
        } else if (!answered && std::regex_match(text, match, still)) {
            waiting = std::stoul(match[1].str());
            answered = true;
        }
    }
    EXPECT_GT(dropped, 0u);
    // The limit, and the line the count cut when one was being said: it is
    // put back, to be heard (whether one was depends on the machine's pace).
    EXPECT_GE(waiting, ReadingQueue::MAX_WAITING);
    EXPECT_LE(waiting, ReadingQueue::MAX_WAITING + 1);
    // No line is told twice, but the one the answer cut: begun, and waiting again.
    EXPECT_LE(read + dropped + waiting, static_cast<std::size_t>(LINES) + 1)
        << read << " read, " << dropped << " dropped, " << waiting << " waiting";
    std::printf(
        "[ figure ] %d lines at once, catch-up off: %zu read, %zu dropped, %zu waiting; "
        "resident +%ld KiB with the log (%zu KiB of text)\n",
        LINES, read, dropped, waiting, added_kib, log.size() / 1024);
}

}  // namespace
}  // namespace orlune::session
