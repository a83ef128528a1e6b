// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "audio/wav_builder.h"
#include "orlune/audio/zavro_audio_player.h"

// The player's in-memory path with an output whose decoding the test holds
// up: the window's thread never waits for a decode, clips keep their order,
// and stop and close work while a decode is under way.

namespace orlune::audio {
namespace {

using namespace std::chrono_literals;
using Backend = ZavroAudioPlayer::Backend;
using Clock = std::chrono::steady_clock;

// The UI thread's queue, run by the test's own thread.
class ManualUi {
public:
    PostToUi poster() {
        return [this](std::function<void()> work) {
            std::lock_guard guard(_lock);
            _work.push_back(std::move(work));
            _posted.notify_all();
        };
    }
    // Runs what is posted until `done` holds (looked at every few ms, since
    // the threads also change what it looks at); false after `limit`.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= end) {
                return false;
            }
            std::function<void()> work;
            {
                std::unique_lock guard(_lock);
                if (!_posted.wait_for(guard, 2ms, [&] { return !_work.empty(); })) {
                    continue;
                }
                work = std::move(_work.front());
                _work.pop_front();
            }
            work();
        }
        return true;
    }
    void run_for(std::chrono::milliseconds duration) {
        const auto end = Clock::now() + duration;
        (void)run_until([&] { return Clock::now() >= end; }, duration + 1s);
    }

private:
    std::mutex _lock;
    std::condition_variable _posted;
    std::deque<std::function<void()>> _work;
};

// Timers are for the file-based paths, which these tests leave out.
class IdleTimer : public OneShotTimer {
public:
    void start(std::chrono::milliseconds) override {}
    bool is_running() override { return false; }
    void stop() override {}
};

// Decodes on whichever thread calls it, as long as the test lets it; its
// streams sound until the test ends them. Clips are told apart by their label.
class GatedOutput : public SoundOutput {
public:
    std::vector<std::string> device_names() override { return {"Speakers"}; }
    void set_device(std::size_t) override {}
    std::unique_ptr<SoundStream> make_stream(const std::uint8_t* data, std::size_t size) override {
        const std::string label = test::clip_label(std::string(data, data + size));
        std::unique_lock guard(_lock);
        _decoding.push_back(label);
        _decoder_thread = std::this_thread::get_id();
        _changed.notify_all();
        _changed.wait(guard, [&] { return _open_gates > 0; });
        --_open_gates;
        if (label == "throws") {
            throw SoundOutputError("device lost");
        }
        if (label.rfind("undecodable", 0) == 0) {
            return nullptr;
        }
        return std::make_unique<Stream>(*this, label);
    }
    void suspend() noexcept override {}

    // Lets `count` more decodes finish.
    void open_gates(int count) {
        std::lock_guard guard(_lock);
        _open_gates += count;
        _changed.notify_all();
    }
    void end_playing() {
        std::lock_guard guard(_lock);
        _ended = _played.size();
    }
    std::vector<std::string> decoding() {
        std::lock_guard guard(_lock);
        return _decoding;
    }
    std::vector<std::string> played() {
        std::lock_guard guard(_lock);
        return _played;
    }
    int live_streams() {
        std::lock_guard guard(_lock);
        return _live;
    }
    std::thread::id decoder_thread() {
        std::lock_guard guard(_lock);
        return _decoder_thread;
    }

private:
    class Stream : public SoundStream {
    public:
        Stream(GatedOutput& output, std::string label) : _output(output), _label(std::move(label)) {
            ++_output._live;  // under the output's lock, in make_stream
        }
        ~Stream() override {
            std::lock_guard guard(_output._lock);
            --_output._live;
        }
        void play() override {
            std::lock_guard guard(_output._lock);
            _index = _output._played.size();
            _output._played.push_back(_label);
        }
        bool is_playing() override {
            std::lock_guard guard(_output._lock);
            return _index >= _output._ended;
        }
        bool is_paused() override { return false; }

    private:
        GatedOutput& _output;
        const std::string _label;
        std::size_t _index = 0;
    };

    std::mutex _lock;
    std::condition_variable _changed;
    int _open_gates = 0;
    std::size_t _ended = 0;  // the streams played before this position have ended
    int _live = 0;
    std::thread::id _decoder_thread;
    std::vector<std::string> _decoding;
    std::vector<std::string> _played;
};

class PlayerDecodingTest : public ::testing::Test {
protected:
    PlayerDecodingTest() {
        output = std::make_shared<GatedOutput>();
        AudioPlayerComponents parts;
        parts.sound_output = output;
        parts.make_timer = [](std::function<void()>) { return std::make_unique<IdleTimer>(); };
        parts.post_to_ui = ui.poster();
        parts.report_failure = [this](std::string error) { reported.push_back(std::move(error)); };
        player = std::make_unique<ZavroAudioPlayer>("Default", std::move(parts));
    }
    ~PlayerDecodingTest() override {
        output->open_gates(100);  // a test that failed half-way must not hang at close
    }

    std::optional<std::string> play(const std::string& label) {
        return player->play_audio("wav", test::labelled_wav(label));
    }
    bool decode_started(std::size_t count) {
        return ui.run_until([&] { return output->decoding().size() == count; });
    }

    // Work left in the queue may hold a stream, which the output outlives.
    std::shared_ptr<GatedOutput> output;
    ManualUi ui;
    std::vector<std::string> reported;
    std::unique_ptr<ZavroAudioPlayer> player;
};

TEST_F(PlayerDecodingTest, ClipsAreDecodedOffTheUiThreadOneAheadAndPlayInOrder) {
    EXPECT_EQ(play("one"), std::nullopt);
    EXPECT_EQ(play("two"), std::nullopt);
    EXPECT_EQ(play("three"), std::nullopt);
    // play_audio returned while the first decode is held up.
    ASSERT_TRUE(decode_started(1));
    EXPECT_NE(output->decoder_thread(), std::this_thread::get_id());
    EXPECT_EQ(player->current_backend(), Backend::decoding);
    EXPECT_TRUE(output->played().empty());

    output->open_gates(1);
    ASSERT_TRUE(ui.run_until([&] { return player->current_backend() == Backend::in_memory; }));
    EXPECT_EQ(output->played(), std::vector<std::string>{"one"});
    // The next clip is decoded while the first plays, and only the next.
    ASSERT_TRUE(decode_started(2));
    output->open_gates(1);
    ui.run_for(50ms);
    EXPECT_EQ(output->decoding(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(output->live_streams(), 2) << "the playing clip and the one decoded ahead";

    // The end of the first starts the decoded second at once; the third's
    // decode begins behind it.
    output->end_playing();
    ASSERT_TRUE(ui.run_until([&] { return output->played().size() == 2; }));
    ASSERT_TRUE(decode_started(3));
    output->end_playing();
    // The third is still being decoded: the player waits for it, busy.
    ASSERT_TRUE(ui.run_until([&] { return player->current_backend() == Backend::decoding; }));
    output->open_gates(1);
    ASSERT_TRUE(ui.run_until([&] { return output->played().size() == 3; }));
    output->end_playing();
    ASSERT_TRUE(ui.run_until([&] { return player->current_backend() == Backend::none; }));
    EXPECT_EQ(output->played(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(reported.empty());
}

TEST_F(PlayerDecodingTest, StopOrCloseDuringADecodeDiscardsItsClip) {
    EXPECT_EQ(play("dropped"), std::nullopt);
    EXPECT_EQ(play("queued"), std::nullopt);
    ASSERT_TRUE(decode_started(1));
    // Stop does not wait for the decode under way.
    player->stop();
    EXPECT_EQ(player->current_backend(), Backend::none);
    EXPECT_EQ(play("after stop"), std::nullopt);
    EXPECT_EQ(player->current_backend(), Backend::decoding);
    output->open_gates(1);  // the dropped clip's decode ends: its result is discarded
    ASSERT_TRUE(decode_started(2));
    EXPECT_EQ(output->decoding()[1], "after stop") << "the queued clip went with stop";
    output->open_gates(1);
    ASSERT_TRUE(ui.run_until([&] { return player->current_backend() == Backend::in_memory; }));
    EXPECT_EQ(output->played(), std::vector<std::string>{"after stop"});
    ui.run_for(20ms);
    EXPECT_EQ(output->live_streams(), 1) << "the discarded clip's stream is freed";

    // Close with a decode under way waits for that decode only, then nothing
    // more is delivered.
    EXPECT_EQ(play("at close"), std::nullopt);
    ASSERT_TRUE(decode_started(3));
    const auto started = Clock::now();
    std::thread late_gate([&] {
        std::this_thread::sleep_for(100ms);
        output->open_gates(1);
    });
    player->close();
    const auto closing = Clock::now() - started;
    late_gate.join();
    EXPECT_GE(closing, 100ms) << "close joins the worker";
    EXPECT_LT(closing, 2s);
    EXPECT_EQ(player->current_backend(), Backend::none);
    ui.run_for(50ms);
    EXPECT_EQ(output->played(), std::vector<std::string>{"after stop"});
    EXPECT_EQ(output->live_streams(), 0);
    EXPECT_TRUE(reported.empty());
}

TEST_F(PlayerDecodingTest, AClipTheOutputCannotDecodeIsToldOnceAndTheNextPlays) {
    // Nothing plays from memory, and there is no other path.
    const std::string no_path =
        "Unable to play ZAVRO audio format .wav; no media backend is "
        "available.";
    EXPECT_EQ(play("undecodable"), std::nullopt);
    EXPECT_EQ(play("throws"), std::nullopt);
    EXPECT_EQ(play("fine"), std::nullopt);
    output->open_gates(3);
    ASSERT_TRUE(ui.run_until([&] { return player->current_backend() == Backend::in_memory; }));
    EXPECT_EQ(output->played(), std::vector<std::string>{"fine"});
    EXPECT_EQ(reported, (std::vector<std::string>{no_path, no_path}));

    // Failing while it plays, too; then a clip after it.
    EXPECT_EQ(play("undecodable again"), std::nullopt);
    EXPECT_EQ(play("last"), std::nullopt);
    output->open_gates(2);
    output->end_playing();
    ASSERT_TRUE(ui.run_until([&] { return output->played().size() == 2; }));
    EXPECT_EQ(output->played()[1], "last");
    EXPECT_EQ(reported.size(), 3u);
    output->end_playing();
    ASSERT_TRUE(ui.run_until([&] { return player->current_backend() == Backend::none; }));
}

}  // namespace
}  // namespace orlune::audio
