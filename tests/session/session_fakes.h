// SPDX-License-Identifier: MIT
#pragma once

// Fakes for tests of the session: a stand-in for the UI thread, a sound
// output that records the clips it is asked to play, a reader that delivers
// nothing, and the test access to the session's chat queue.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav_builder.h"
#include "orlune/audio/playback_ports.h"
#include "orlune/audio/sound_output.h"
#include "orlune/session/session.h"
#include "orlune/zavro_client/websocket_connection.h"

namespace orlune::session {

// Lets the tests put chat events in the session's queue and look at its
// reading queue. UI thread.
struct SessionTestAccess {
    static chat_client::ChatEventQueue& queue(Session& s) { return *s._event_queue; }
    static const ReadingQueue& reading(const Session& s) { return s._reading_queue; }
};

}  // namespace orlune::session

namespace orlune::session::testing {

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
        if (refuse) {
            return nullptr;  // as a decoder does with bytes that are no sound
        }
        clips.push_back(test::clip_label(std::string(reinterpret_cast<const char*>(data), size)));
        endings.push_back(ended);
        return std::make_unique<Stream>(ended);
    }
    void suspend() noexcept override {}

    Lines played() {
        std::lock_guard lock(mutex);
        return clips;
    }
    void refuse_clips() {
        std::lock_guard lock(mutex);
        refuse = true;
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
    bool refuse = false;  // guarded by mutex
    Lines clips;
    std::vector<std::shared_ptr<std::atomic<bool>>> endings;
};

// Clips play on `output` without timers; the player's and the session's
// posts go to `posted`.
inline void use_test_audio(SessionSetup& setup, PostedWork& posted,
                           std::shared_ptr<audio::SoundOutput> output) {
    setup.audio_player.sound_output = std::move(output);
    setup.audio_player.make_timer = [](std::function<void()>) {
        return std::unique_ptr<audio::OneShotTimer>();
    };
    setup.audio_player.post_to_ui = posted.poster();
    setup.post_to_ui = posted.poster();
}

// A reader that delivers nothing until it is terminated.
class IdleReader : public chat_client::LiveChatReader {
public:
    bool is_alive() override {
        std::lock_guard lock(_mutex);
        return !_terminated;
    }
    chat_client::ChatBatch get() override {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return _terminated; });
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

// A reading settings store whose load waits until the test lets it go, and
// whose saves fail while `save_error` is set; it records the threads it ran on.
class ScriptedReadingStore : public ReadingSettingsStore {
public:
    LoadedReadingSettings load() override {
        std::unique_lock lock(_mutex);
        threads.push_back(std::this_thread::get_id());
        _changed.wait(lock, [this] { return _released; });
        return loaded;
    }
    void save(const reading::ReadingSettings& settings) override {
        std::lock_guard lock(_mutex);
        threads.push_back(std::this_thread::get_id());
        if (!save_error.empty()) {
            throw std::runtime_error(save_error);
        }
        saved.push_back(settings);
    }
    void release() {
        std::lock_guard lock(_mutex);
        _released = true;
        _changed.notify_all();
    }
    template <typename Read>
    auto read(Read reader) {
        std::lock_guard lock(_mutex);
        return reader(*this);
    }

    // Set before the session is made, or read through read().
    LoadedReadingSettings loaded;
    std::string save_error;
    std::vector<reading::ReadingSettings> saved;
    std::vector<std::thread::id> threads;

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _released = false;
};

// A remote service that takes every request and never answers one.
class SilentZavroService {
public:
    zavro_client::WebSocketConnector connector() {
        return [sent = _sent](const std::string&, const zavro_client::WebSocketOptions&) {
            return std::make_shared<Connection>(sent);
        };
    }
    std::size_t requests() {
        std::lock_guard lock(_sent->mutex);
        return _sent->requests;
    }

private:
    struct Sent {
        std::mutex mutex;
        std::size_t requests = 0;
    };
    class Connection final : public zavro_client::WebSocketConnection {
    public:
        explicit Connection(std::shared_ptr<Sent> sent) : _sent(std::move(sent)) {}
        void send_text(std::string_view text) override {
            std::lock_guard lock(_sent->mutex);
            if (text.find("\"request\"") != std::string_view::npos) {
                ++_sent->requests;
            }
        }
        std::optional<zavro_client::WebSocketMessage> receive(
            std::chrono::milliseconds timeout) override {
            std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(5)));
            return std::nullopt;
        }
        void ping() override {}
        void close() noexcept override {}

    private:
        std::shared_ptr<Sent> _sent;
    };
    std::shared_ptr<Sent> _sent = std::make_shared<Sent>();
};

// A remote service that answers each request only when the test says so,
// with the clip "RIFF-clip-<id>".
class HeldZavroService {
public:
    zavro_client::WebSocketConnector connector() {
        return [state = _state](const std::string&, const zavro_client::WebSocketOptions&) {
            return std::make_shared<Connection>(state);
        };
    }
    std::size_t requests() {
        std::lock_guard lock(_state->mutex);
        return _state->ids.size();
    }
    // Answers the oldest request not answered yet.
    void answer_next() {
        std::lock_guard lock(_state->mutex);
        const std::string id = _state->ids.at(_state->answered++);
        const std::string metadata = "q_" + id + "_x";
        std::string frame;
        frame.push_back(static_cast<char>(metadata.size()));
        frame.push_back('\0');
        frame += metadata + test::labelled_wav("RIFF-clip-" + id);
        _state->inbox.push_back({true, frame});
        _state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> ids;  // of the requests, in order
        std::size_t answered = 0;
        std::deque<zavro_client::WebSocketMessage> inbox;
    };
    class Connection final : public zavro_client::WebSocketConnection {
    public:
        explicit Connection(std::shared_ptr<State> state) : _state(std::move(state)) {}
        void send_text(std::string_view text) override {
            const std::string_view key = "\"id\": \"";
            const auto at = text.find(key);
            if (at == std::string_view::npos) {
                return;
            }
            const auto begin = at + key.size();
            std::lock_guard lock(_state->mutex);
            _state->ids.emplace_back(text.substr(begin, text.find('"', begin) - begin));
        }
        std::optional<zavro_client::WebSocketMessage> receive(
            std::chrono::milliseconds timeout) override {
            std::unique_lock lock(_state->mutex);
            _state->changed.wait_for(lock, timeout, [&] { return !_state->inbox.empty(); });
            if (_state->inbox.empty()) {
                return std::nullopt;
            }
            auto message = std::move(_state->inbox.front());
            _state->inbox.pop_front();
            return message;
        }
        void ping() override {}
        void close() noexcept override {}

    private:
        std::shared_ptr<State> _state;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

// How often `part` stands in `text`.
inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace orlune::session::testing
