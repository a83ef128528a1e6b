// SPDX-License-Identifier: MIT
#include "orlune/session/background_worker.h"

#include <utility>

namespace orlune::session {

// Runs posted jobs one after another on a thread that starts with the object. post and the
// destructor change the queue and the stop flag under the mutex and wake _run, which returns only
// once stopping is set and the queue is empty. _thread is the last member, so the rest exists
// before _run uses it.
BackgroundWorker::BackgroundWorker() : _thread([this] { _run(); }) {}

BackgroundWorker::~BackgroundWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _changed.notify_all();
    }
    _thread.join();
}

void BackgroundWorker::post(Job job) {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
    _changed.notify_all();
}

void BackgroundWorker::_run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _changed.wait(lock, [this] { return _stopping || !_jobs.empty(); });
        if (_jobs.empty()) {
            return;  // stopping, and nothing left
        }
        Job job = std::move(_jobs.front());
        _jobs.pop_front();
        // Unlocked while the job runs, so that others, and the job itself, can post.
        lock.unlock();
        job();
        // Destroys what the job captured before the lock is taken again, as a destructor there
        // might post.
        job = nullptr;
        lock.lock();
    }
}

}  // namespace orlune::session
