// SPDX-License-Identifier: MIT
#pragma once

// BackgroundWorker: one thread that runs jobs in the order they were posted,
// for the session's work that may wait on the disk. Results go back to the UI
// thread through whatever the jobs post there.
//
// Threads: post may be called from any thread; the owner's thread destroys it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orlune::session {

class BackgroundWorker {
public:
    using Job = std::function<void()>;

    BackgroundWorker();
    // Runs the jobs still waiting (a save the user asked for is not lost),
    // then ends the thread and joins it.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    void post(Job job);

private:
    void _run();

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _jobs;   // guarded
    bool _stopping = false;  // guarded
    std::thread _thread;
};

}  // namespace orlune::session
