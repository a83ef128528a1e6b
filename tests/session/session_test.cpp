#include "orlune/session/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "speech/scripted_zavro_service.h"
#include "speech/settings_test_support.h"

namespace orlune::session {
namespace {

using namespace std::chrono_literals;
using chat_client::WorkerEvent;
using chat_client::WorkerEventKind;
using Lines = std::vector<std::string>;

// The test's stand-in for the UI thread: posted work waits until the test
// runs it.
class PostedWork {
public:
    audio::PostToUi poster() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(_mutex);
            _work.push_back(std::move(work));
        };
    }
    // Runs the oldest posted work; false when there was none.
    bool run_one() {
        std::function<void()> work;
        {
            std::lock_guard lock(_mutex);
            if (_work.empty()) {
                return false;
            }
            work = std::move(_work.front());
            _work.pop_front();
        }
        work();
        return true;
    }
    void run_all() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(_mutex);
                if (_work.empty()) {
                    return;
                }
                work = std::move(_work.front());
                _work.pop_front();
            }
            work();
        }
    }

private:
    std::mutex _mutex;
    std::deque<std::function<void()>> _work;
};

// A sound output that records every clip it is asked to play; a clip sounds
// until the test ends it.
class RecordingOutput : public audio::SoundOutput {
public:
    std::vector<std::string> device_names() override { return {"Speakers"}; }
    void set_device(std::size_t) override {}
    std::unique_ptr<audio::SoundStream> make_stream(const std::uint8_t* data,
                                                    std::size_t size) override {
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(mutex);
        clips.emplace_back(reinterpret_cast<const char*>(data), size);
        endings.push_back(ended);
        return std::make_unique<Stream>(ended);
    }
    void suspend() noexcept override {}

    Lines played() {
        std::lock_guard lock(mutex);
        return clips;
    }
    void end_clip(std::size_t index) {
        std::lock_guard lock(mutex);
        *endings.at(index) = true;
    }

private:
    class Stream : public audio::SoundStream {
    public:
        explicit Stream(std::shared_ptr<std::atomic<bool>> ended) : _ended(std::move(ended)) {}
        void play() override {}
        bool is_playing() override { return !*_ended; }
        bool is_paused() override { return false; }

    private:
        std::shared_ptr<std::atomic<bool>> _ended;
    };

    std::mutex mutex;
    Lines clips;
    std::vector<std::shared_ptr<std::atomic<bool>>> endings;
};

// A reader that delivers nothing until it is terminated.
class IdleReader : public chat_client::LiveChatReader {
public:
    bool is_alive() override {
        std::lock_guard lock(_mutex);
        return !_terminated;
    }
    chat_client::ChatBatch get() override {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, 20ms, [this] { return _terminated; });
        return {};
    }
    void terminate() override {
        std::lock_guard lock(_mutex);
        _terminated = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _terminated = false;
};

}  // namespace

struct SessionTestAccess {
    static chat_client::ChatEventQueue& queue(Session& s) { return *s._event_queue; }
};

namespace {

class SessionTest : public ::testing::Test {
protected:
    void save(const speech::SpeechSettings& settings) {
        speech::save_speech_settings(settings, &store);
    }

    std::unique_ptr<Session> open() {
        SessionSetup setup;
        setup.reader_factory = [](const std::string&) { return std::make_shared<IdleReader>(); };
        setup.worker_timings.poll_interval = 5ms;
        setup.worker_timings.reconnect_delay = 50ms;
        setup.worker_timings.stop_wait_step = 5ms;
        setup.speaker_environment.credentials = &store;
        setup.speaker_environment.connector = service->connector();
        setup.speaker_environment.zavro_timings.receive_turn = 20ms;
        setup.speaker_environment.zavro_timings.stop_poll = 5ms;
        setup.audio_player.sound_output = sound;
        setup.audio_player.make_timer = [](std::function<void()>) {
            return std::unique_ptr<audio::OneShotTimer>();
        };
        setup.audio_player.post_to_ui = posted.poster();
        setup.post_to_ui = posted.poster();

        SessionObserver observer;
        observer.log_appended = [this](std::string_view added) {
            log += added;
            if (append_cost.count() > 0) {
                std::this_thread::sleep_for(append_cost);
            }
        };
        observer.running_changed = [this](bool running) { running_states.push_back(running); };
        observer.voices_changed = [this](const Lines& voices, std::optional<std::size_t> selected) {
            shown_voices = voices;
            selected_voice = selected;
        };
        observer.voice_chooser_changed = [this](bool shown) { chooser_shown = shown; };
        return std::make_unique<Session>(std::move(setup), std::move(observer));
    }

    // Runs the test's UI thread until `done` holds, at most a few seconds.
    bool run_until(Session& session, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            posted.run_all();
            session.tick();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    static WorkerEvent line(std::string text, std::string speech) {
        return {WorkerEventKind::message, std::move(text), true, std::move(speech)};
    }

    speech::testing::SettingsFolder folder;
    speech::testing::MemoryCredentialStore store;
    std::shared_ptr<speech::testing::ScriptedZavroService> service =
        std::make_shared<speech::testing::ScriptedZavroService>();
    std::shared_ptr<RecordingOutput> sound = std::make_shared<RecordingOutput>();
    PostedWork posted;

    std::string log;
    // What showing one added line costs the window.
    std::chrono::microseconds append_cost{0};
    std::vector<bool> running_states;
    Lines shown_voices;
    std::optional<std::size_t> selected_voice;
    bool chooser_shown = false;
};

TEST_F(SessionTest, RefusesABadLinkOrAnUnusableRemoteUriWithoutBeginningARun) {
    struct Case {
        speech::Engine engine;
        std::string uri;
        std::string link;
        StartRefusal refusal;
        std::string message;
    };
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
        if (c.message.empty()) {
            EXPECT_FALSE(result.message.empty());
        } else {
            EXPECT_EQ(result.message, c.message);
        }
        EXPECT_TRUE(running_states.empty());
        EXPECT_TRUE(session->can_open_options());
        EXPECT_TRUE(service->uris().empty()) << "no remote session for a refused start";
    }
}

TEST_F(SessionTest, ARemoteRunLogsEachLineSpeaksItAndPlaysTheClipsOneAfterAnother) {
    speech::SpeechSettings settings;
    settings.engine = speech::Engine::zavro;
    settings.zavro_uri = "ws://127.0.0.1:9/speak";
    settings.zavro_voice = "Ben";
    save(settings);
    auto session = open();

    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
    EXPECT_EQ(running_states, std::vector<bool>{true});
    EXPECT_TRUE(chooser_shown);
    EXPECT_FALSE(session->can_open_options());
    service->push_text(R"({"voices": ["Anna", "Ben"]})");
    ASSERT_TRUE(run_until(*session, [&] { return shown_voices.size() == 2; }));
    EXPECT_EQ(selected_voice, std::optional<std::size_t>(1));

    auto& queue = SessionTestAccess::queue(*session);
    queue.put(line("[00:01] ann: first", "ann: first"));
    queue.put({WorkerEventKind::status, "Connected.", false, {}});
    queue.put(line("[00:02] bob: second", "bob: second"));
    queue.put({WorkerEventKind::error, "network down", false, {}});
    session->tick();
    EXPECT_EQ(log,
              "[ZAVRO] Connected to ZAVRO aggregor.\r\n"
              "[00:01] ann: first\r\n[00:02] bob: second\r\nError: network down\r\n");

    // One request at a time: the second text goes out once the first clip came.
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 1; }));
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return sent.size() >= 3; }));
    const Lines sent = service->sent();
    EXPECT_EQ(sent[1], R"({"user": 4, "request": "Ben: ann: first", "id": "1"})");
    EXPECT_EQ(sent[2], R"({"user": 4, "request": "Ben: bob: second", "id": "2"})");

    // The second clip waits for the end of the first.
    for (int i = 0; i < 20; ++i) {
        posted.run_all();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(sound->played().size(), 1u);
    sound->end_clip(0);
    ASSERT_TRUE(run_until(*session, [&] { return sound->played().size() == 2; }));
    EXPECT_EQ(sound->played(), (Lines{"RIFF-clip-1", "RIFF-clip-2"}));

    // Stop: the remote session ends at once, the run when the worker has ended;
    // lines arriving meanwhile are dropped.
    session->stop();
    EXPECT_TRUE(shown_voices.empty());
    EXPECT_FALSE(chooser_shown);
    queue.put(line("[00:03] late", "late"));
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
    ASSERT_TRUE(service->wait_until([](const Lines& sent) { return !sent.empty(); }));
    session->close();
    EXPECT_FALSE(session->can_stop());
    EXPECT_FALSE(session->can_open_options());
    session.reset();
    const Lines voices_before = shown_voices;
    posted.run_all();  // reports posted before the close find no session
    EXPECT_EQ(shown_voices, voices_before);
}

TEST_F(SessionTest, ABurstOfLinesIsWorkedOffInTurnsOfLimitedLengthInOrder) {
    auto session = open();
    ASSERT_FALSE(session->start("AbCdEfGhI_-").refusal);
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

}  // namespace
}  // namespace orlune::session
