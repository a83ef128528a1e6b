// SPDX-License-Identifier: MIT
#pragma once

// The toolkit parts the audio player plays through, as ports: the hidden
// media control, one-shot timers and the hop to the UI thread. The window
// layer implements them with wxWidgets and hands them in; tests may pass
// their own.
//
// Threads: UI thread only, and every callback runs on the UI thread, after
// the toolkit's own handler has returned.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace orlune::audio {

// The hidden media control: plays one file and reports its end.
class MediaControl {
public:
    virtual ~MediaControl() = default;
    // Loads the file; false when the control refuses it. UI thread.
    virtual bool load(const std::filesystem::path& path) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    // The loaded clip's length once the control knows it. UI thread.
    virtual std::optional<std::chrono::milliseconds> length() = 0;
};

// Makes the hidden media control, calling `on_finished` each time it reports
// the end of its clip; none when the toolkit has no media control or it cannot
// be made.
using MediaControlFactory =
    std::function<std::unique_ptr<MediaControl>(std::function<void()> on_finished)>;

// A one-shot timer: runs its handler once, a given time after start.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual bool is_running() = 0;
    // After stop the handler does not run (unless started again).
    virtual void stop() = 0;
};

// Destroying a timer also drops a handler call that is already due.
using TimerFactory = std::function<std::unique_ptr<OneShotTimer>(std::function<void()> handler)>;

// Runs a function later on the UI thread, in the order posted; callable from
// any thread. Work posted after the toolkit has shut down is dropped.
using PostToUi = std::function<void(std::function<void()>)>;

}  // namespace orlune::audio
