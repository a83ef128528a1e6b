// SPDX-License-Identifier: MIT
#pragma once

// Watches the whole desktop for the screen reader's stop-speech key, a lone
// tap of Control, so that chat speech (which runs on its own connection to the
// speech server, out of the screen reader's reach) stops with the screen
// reader's own. The watcher only listens: it takes no grab and holds no key
// back, so every program still gets every key at once.
//
// Linux: XInput 2 raw key events of the X display, read on a connection and a
// thread of the watcher's own. On Wayland no program may see the keys pressed
// in another, so nothing is watched there. Windows: low-level keyboard and
// mouse hooks on a thread of the watcher's own, which hand on every event.
//
// Threads: make_stop_key_watcher, close and the destructor on the UI thread.
// The callbacks reach the UI thread through post_to_ui and are dropped once
// the watcher is gone.

#include <functional>
#include <memory>
#include <string>

#include "orlune/reading/stop_key_watcher.h"

namespace orlune::adapters::screen_reader_keys {

using PostToUi = std::function<void(std::function<void()>)>;

using reading::StopKeyCallbacks;
using reading::StopKeyWatcher;

// Starts watching. Never fails: where the keys cannot be watched, the watcher
// says so through `unavailable`. Opens no connection on the calling thread.
std::unique_ptr<StopKeyWatcher> make_stop_key_watcher(StopKeyCallbacks callbacks,
                                                      PostToUi post_to_ui);

}  // namespace orlune::adapters::screen_reader_keys
