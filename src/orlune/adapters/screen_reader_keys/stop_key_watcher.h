#pragma once

// Watches the whole desktop for the screen reader's stop-speech key, a lone
// tap of Control, so that chat speech (which runs on its own connection to the
// speech server, out of the screen reader's reach) stops with the screen
// reader's own. The watcher only listens: it takes no grab and holds no key
// back, so every program still gets every key at once.
//
// Linux: XInput 2 raw key events of the X display, read on a connection and a
// thread of the watcher's own. On Wayland no program may see the keys pressed
// in another, so nothing is watched there. Windows: not watched yet (a
// low-level keyboard hook would do it).
//
// Threads: make_stop_key_watcher, close and the destructor on the UI thread.
// The callbacks reach the UI thread through post_to_ui and are dropped once
// the watcher is gone.

#include <functional>
#include <memory>
#include <string>

namespace orlune::adapters::screen_reader_keys {

using PostToUi = std::function<void(std::function<void()>)>;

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

// Starts watching. Never fails: where the keys cannot be watched, the watcher
// says so through `unavailable`. Opens no connection on the calling thread.
std::unique_ptr<StopKeyWatcher> make_stop_key_watcher(StopKeyCallbacks callbacks,
                                                      PostToUi post_to_ui);

}  // namespace orlune::adapters::screen_reader_keys
