#pragma once

// The toolkit parts the audio player plays through, as seams: the hidden
// media control and one-shot timers. The wx versions are the production ones;
// tests may pass their own.
//
// Threads: UI thread only, and every callback runs on the UI thread, after
// the toolkit's own handler has returned.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class wxWindow;

namespace orlune::gui {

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

// Makes the media control as a hidden child of `parent`, calling `on_finished`
// for each wxEVT_MEDIA_FINISHED of this control; none when the toolkit has no
// media control or it cannot be made.
using MediaControlFactory = std::function<std::unique_ptr<MediaControl>(
    wxWindow* parent, std::function<void()> on_finished)>;

// The toolkit's wxMediaCtrl.
std::unique_ptr<MediaControl> make_wx_media_control(wxWindow* parent,
                                                    std::function<void()> on_finished);

// A one-shot timer: runs its handler once, a given time after start.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual bool is_running() = 0;
    // After stop the handler does not run (unless started again).
    virtual void stop() = 0;
};

using TimerFactory = std::function<std::unique_ptr<OneShotTimer>(std::function<void()> handler)>;

// A wxTimer; destroying it also drops a handler call that is already due.
std::unique_ptr<OneShotTimer> make_wx_timer(std::function<void()> handler);

// Runs a function later on the UI thread; callable from any thread.
using PostToUi = std::function<void(std::function<void()>)>;

// wxTheApp's CallAfter (dropped when there is no application any more).
void post_with_call_after(std::function<void()> work);

}  // namespace orlune::gui
