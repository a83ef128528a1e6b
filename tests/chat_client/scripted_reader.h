// SPDX-License-Identifier: MIT
#pragma once

// A live-chat reader that plays a script, for driving the chat worker through
// every sequence of events. Thread-safe: the worker calls get() and
// terminate() on its thread while the test calls stop() on its own.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "orlune/chat_client/live_chat_reader.h"

namespace orlune::chat_client::testing {

// One call of get(): it returns a batch, throws, or waits until the reader is
// terminated and then throws.
struct ReaderStep {
    enum class Kind { batch, fail, wait_for_terminate } kind = Kind::batch;
    ChatBatch batch;
    std::string error;
    bool stop_worker_first = false;  // calls the worker's stop() before returning
};

// One connection attempt: the creation fails with `create_error`, or gives a
// reader that is alive while steps remain and it is not terminated.
struct ReaderAttempt {
    std::optional<std::string> create_error;
    std::vector<ReaderStep> steps;
    bool stop_worker_on_create = false;  // calls stop() before handing the reader back
    bool terminate_throws = false;
    // How the creation fails: a plain error, no live stream, an ended one.
    enum class Failure { error, not_live, ended } failure = Failure::error;
    FollowedStream followed{};
    // Once its steps are used up the reader says its stream ended.
    bool stream_ends = false;
};

class ScriptedReader : public LiveChatReader {
public:
    ScriptedReader(std::vector<ReaderStep> steps, bool terminate_throws,
                   std::function<void()> stop_worker, FollowedStream followed = {},
                   bool stream_ends = false)
        : _steps(std::move(steps)),
          _terminate_throws(terminate_throws),
          _stop_worker(std::move(stop_worker)),
          _followed(std::move(followed)),
          _stream_ends(stream_ends) {}

    FollowedStream followed() const override { return _followed; }

    bool stream_ended() const override {
        const std::lock_guard lock(_mutex);
        return _stream_ends && !_terminated && _next >= _steps.size();
    }

    bool is_alive() override {
        const std::lock_guard lock(_mutex);
        return !_terminated && _next < _steps.size();
    }

    ChatBatch get() override {
        std::unique_lock lock(_mutex);
        _get_times.push_back(std::chrono::steady_clock::now());
        if (_next >= _steps.size()) {
            throw std::runtime_error("get after the end of the script");
        }
        const ReaderStep step = _steps[_next++];
        switch (step.kind) {
            case ReaderStep::Kind::fail:
                throw std::runtime_error(step.error);
            case ReaderStep::Kind::wait_for_terminate:
                _changed.wait(lock, [this] { return _terminated; });
                throw std::runtime_error("reader terminated");
            case ReaderStep::Kind::batch:
                break;
        }
        lock.unlock();
        if (step.stop_worker_first) {
            _stop_worker();
        }
        return step.batch;
    }

    void terminate() override {
        {
            const std::lock_guard lock(_mutex);
            _terminated = true;
            ++_terminate_calls;
        }
        _changed.notify_all();
        if (_terminate_throws) {
            throw std::runtime_error("terminate failed");
        }
    }

    int terminate_calls() {
        const std::lock_guard lock(_mutex);
        return _terminate_calls;
    }

    std::vector<std::chrono::steady_clock::time_point> get_times() {
        const std::lock_guard lock(_mutex);
        return _get_times;
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    const std::vector<ReaderStep> _steps;
    const bool _terminate_throws;
    const std::function<void()> _stop_worker;
    const FollowedStream _followed;
    const bool _stream_ends;
    std::size_t _next = 0;
    bool _terminated = false;
    int _terminate_calls = 0;
    std::vector<std::chrono::steady_clock::time_point> _get_times;
};

// Plays one attempt per creation; once the script is used up, every further
// reader waits in get() until it is terminated.
class ScriptedReaderFactory : public std::enable_shared_from_this<ScriptedReaderFactory> {
public:
    explicit ScriptedReaderFactory(std::vector<ReaderAttempt> attempts)
        : _attempts(std::move(attempts)) {}

    // Must be set before the worker starts when a step stops the worker.
    void set_stop_worker(std::function<void()> stop_worker) {
        _stop_worker = std::move(stop_worker);
    }

    LiveChatReaderFactory factory() {
        return
            [self = shared_from_this()](const StreamLink& stream) { return self->create(stream); };
    }

    // The streams the readers were created for, in order.
    std::vector<StreamLink> streams() {
        const std::lock_guard lock(_mutex);
        return _streams;
    }

    std::vector<std::shared_ptr<ScriptedReader>> readers() {
        const std::lock_guard lock(_mutex);
        return _readers;
    }

private:
    std::shared_ptr<LiveChatReader> create(const StreamLink& stream) {
        ReaderAttempt attempt;
        {
            const std::lock_guard lock(_mutex);
            _streams.push_back(stream);
            if (_next < _attempts.size()) {
                attempt = _attempts[_next++];
            } else {
                attempt.steps = {ReaderStep{ReaderStep::Kind::wait_for_terminate, {}, {}, false}};
            }
        }
        if (attempt.create_error) {
            switch (attempt.failure) {
                case ReaderAttempt::Failure::not_live:
                    throw StreamNotLive(*attempt.create_error);
                case ReaderAttempt::Failure::ended:
                    throw StreamEnded(*attempt.create_error);
                case ReaderAttempt::Failure::error:
                    break;
            }
            throw std::runtime_error(*attempt.create_error);
        }
        auto reader =
            std::make_shared<ScriptedReader>(attempt.steps, attempt.terminate_throws, _stop_worker,
                                             attempt.followed, attempt.stream_ends);
        {
            const std::lock_guard lock(_mutex);
            _readers.push_back(reader);
        }
        if (attempt.stop_worker_on_create) {
            _stop_worker();
        }
        return reader;
    }

    std::mutex _mutex;
    const std::vector<ReaderAttempt> _attempts;
    std::function<void()> _stop_worker;
    std::size_t _next = 0;
    std::vector<StreamLink> _streams;
    std::vector<std::shared_ptr<ScriptedReader>> _readers;
};

}  // namespace orlune::chat_client::testing
