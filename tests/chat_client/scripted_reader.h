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
};

class ScriptedReader : public LiveChatReader {
public:
    ScriptedReader(std::vector<ReaderStep> steps, bool terminate_throws,
                   std::function<void()> stop_worker)
        : steps_(std::move(steps)),
          terminate_throws_(terminate_throws),
          stop_worker_(std::move(stop_worker)) {}

    bool is_alive() override {
        const std::lock_guard lock(mutex_);
        return !terminated_ && next_ < steps_.size();
    }

    ChatBatch get() override {
        std::unique_lock lock(mutex_);
        get_times_.push_back(std::chrono::steady_clock::now());
        if (next_ >= steps_.size()) {
            throw std::runtime_error("get after the end of the script");
        }
        const ReaderStep step = steps_[next_++];
        switch (step.kind) {
            case ReaderStep::Kind::fail:
                throw std::runtime_error(step.error);
            case ReaderStep::Kind::wait_for_terminate:
                changed_.wait(lock, [this] { return terminated_; });
                throw std::runtime_error("reader terminated");
            case ReaderStep::Kind::batch:
                break;
        }
        lock.unlock();
        if (step.stop_worker_first) {
            stop_worker_();
        }
        return step.batch;
    }

    void terminate() override {
        {
            const std::lock_guard lock(mutex_);
            terminated_ = true;
            ++terminate_calls_;
        }
        changed_.notify_all();
        if (terminate_throws_) {
            throw std::runtime_error("terminate failed");
        }
    }

    int terminate_calls() {
        const std::lock_guard lock(mutex_);
        return terminate_calls_;
    }

    std::vector<std::chrono::steady_clock::time_point> get_times() {
        const std::lock_guard lock(mutex_);
        return get_times_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::vector<ReaderStep> steps_;
    const bool terminate_throws_;
    const std::function<void()> stop_worker_;
    std::size_t next_ = 0;
    bool terminated_ = false;
    int terminate_calls_ = 0;
    std::vector<std::chrono::steady_clock::time_point> get_times_;
};

// Plays one attempt per creation; once the script is used up, every further
// reader waits in get() until it is terminated.
class ScriptedReaderFactory : public std::enable_shared_from_this<ScriptedReaderFactory> {
public:
    explicit ScriptedReaderFactory(std::vector<ReaderAttempt> attempts)
        : attempts_(std::move(attempts)) {}

    // Must be set before the worker starts when a step stops the worker.
    void set_stop_worker(std::function<void()> stop_worker) {
        stop_worker_ = std::move(stop_worker);
    }

    LiveChatReaderFactory factory() {
        return [self = shared_from_this()](const std::string& video_id) {
            return self->create(video_id);
        };
    }

    std::vector<std::string> video_ids() {
        const std::lock_guard lock(mutex_);
        return video_ids_;
    }

    std::vector<std::shared_ptr<ScriptedReader>> readers() {
        const std::lock_guard lock(mutex_);
        return readers_;
    }

private:
    std::shared_ptr<LiveChatReader> create(const std::string& video_id) {
        ReaderAttempt attempt;
        {
            const std::lock_guard lock(mutex_);
            video_ids_.push_back(video_id);
            if (next_ < attempts_.size()) {
                attempt = attempts_[next_++];
            } else {
                attempt.steps = {ReaderStep{ReaderStep::Kind::wait_for_terminate, {}, {}, false}};
            }
        }
        if (attempt.create_error) {
            throw std::runtime_error(*attempt.create_error);
        }
        auto reader =
            std::make_shared<ScriptedReader>(attempt.steps, attempt.terminate_throws, stop_worker_);
        {
            const std::lock_guard lock(mutex_);
            readers_.push_back(reader);
        }
        if (attempt.stop_worker_on_create) {
            stop_worker_();
        }
        return reader;
    }

    std::mutex mutex_;
    const std::vector<ReaderAttempt> attempts_;
    std::function<void()> stop_worker_;
    std::size_t next_ = 0;
    std::vector<std::string> video_ids_;
    std::vector<std::shared_ptr<ScriptedReader>> readers_;
};

}  // namespace orlune::chat_client::testing
