// SPDX-License-Identifier: MIT
#pragma once

// The port to a watch of the screen reader's stop-speech key (a lone tap of
// Control), so that chat speech, which runs on its own connection to the
// speech server out of the screen reader's reach, stops with the screen
// reader's own. A watcher only listens: it takes no grab and holds no key
// back.
//
// Threads: a watcher is made, closed and destroyed on the UI thread. Its
// callbacks reach the UI thread through the post hook it was made with and
// are dropped once it is gone.

#include <functional>
#include <memory>
#include <string>

namespace orlune::reading {

// Each member may be empty. Exactly one of `watching` and `unavailable` is
// told, once, unless the watcher is closed first.
struct StopKeyCallbacks {
    // A lone Control tap happened, in whatever window had the focus.
    std::function<void()> tapped;
    // The watch is in place: taps from now on are seen.
    std::function<void()> watching;
    // The keys cannot be watched here; the reason is one sentence for the
    // activity log.
    std::function<void(const std::string& reason)> unavailable;
};

class StopKeyWatcher {
public:
    virtual ~StopKeyWatcher() = default;
    // Stops watching and waits for the watching thread to end, which is prompt:
    // the thread only ever waits for the display or for this call. Later calls
    // do nothing. The destructor closes too.
    virtual void close() = 0;
};

using StopKeyWatcherFactory = std::function<std::unique_ptr<StopKeyWatcher>(
    StopKeyCallbacks callbacks, std::function<void(std::function<void()>)> post_to_ui)>;

}  // namespace orlune::reading
