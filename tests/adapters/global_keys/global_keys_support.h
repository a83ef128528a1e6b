// SPDX-License-Identifier: MIT
#pragma once

// What the global-key tests share: a stand-in for the UI thread (posted work
// waits in a queue that the test's own thread runs), and the reports a
// listener made, as heard there.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "orlune/reading/global_key_listener.h"

namespace orlune::adapters::global_keys::testing {

using Clock = std::chrono::steady_clock;

// The test's thread is the UI thread: posted work runs only inside run_until.
class UiQueue {
public:
    reading::PostToUi poster() {
        return [this](std::function<void()> work) {
            {
                const std::lock_guard lock(_mutex);
                _work.push_back(std::move(work));
            }
            _ready.notify_one();
        };
    }

    // Runs posted work until `done` holds or `limit` has passed; true when it held.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            std::unique_lock lock(_mutex);
            if (!_ready.wait_until(lock, deadline, [this] { return !_work.empty(); })) {
                return done();
            }
            std::function<void()> work = std::move(_work.front());
            _work.pop_front();
            lock.unlock();
            work();
        }
        return true;
    }

    // Runs whatever was posted up to now.
    void run_pending() {
        std::deque<std::function<void()>> work;
        {
            const std::lock_guard lock(_mutex);
            work.swap(_work);
        }
        for (auto& item : work) {
            item();
        }
    }

private:
    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<std::function<void()>> _work;
};

struct Heard {
    std::vector<reading::ReadingCommand> pressed;
    std::vector<Clock::time_point> pressed_at;
    std::vector<std::string> refused;
    std::vector<std::string> unavailable;
    int bound = 0;

    reading::GlobalKeyHandlers handlers() {
        return {
            [this](reading::ReadingCommand command) {
                pressed.push_back(command);
                pressed_at.push_back(Clock::now());
            },
            [this](std::string text) { refused.push_back(std::move(text)); },
            [this](std::string text) { unavailable.push_back(std::move(text)); },
            [this] { ++bound; },
        };
    }
};

// Binds and waits until the listener says the keys are in place.
inline void bind_and_wait(reading::GlobalKeyListener& listener, UiQueue& ui, Heard& heard,
                          std::vector<reading::GlobalKeyBinding> keys) {
    const int before = heard.bound;
    listener.bind(std::move(keys));
    ASSERT_TRUE(ui.run_until([&] { return heard.bound > before; })) << "bind() never finished";
}

inline reading::GlobalKeyBinding binding(const char* chord, reading::ReadingCommand command) {
    return {reading::parse_key_chord(chord), command};
}

}  // namespace orlune::adapters::global_keys::testing
