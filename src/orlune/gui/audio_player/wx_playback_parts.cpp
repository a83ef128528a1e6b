// SPDX-License-Identifier: MIT
#include "orlune/gui/audio_player/wx_playback_parts.h"

#include <wx/app.h>
#include <wx/mediactrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <algorithm>

namespace orlune::gui {
namespace {

using audio::MediaControl;
using audio::OneShotTimer;

// The toolkit calls the handlers below from inside its timer and media
// callbacks; the player may destroy the timer or reload the control in
// response, so the work is passed on with CallAfter. As wxEvtHandlers, both
// classes drop such pending calls when they are destroyed.

class WxOneShotTimer : public OneShotTimer, public wxEvtHandler {
public:
    explicit WxOneShotTimer(std::function<void()> handler)
        : _handler(std::move(handler)), _timer(this) {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            // The posted call remembers the count it was made under. If the timer fires at count
            // 0, the call carries 1; a stop() before it runs makes the count 2, and the call does
            // nothing.
            ++_due;
            CallAfter([this, due = _due] {
                if (due == _due) {  // not stopped or restarted meanwhile
                    _handler();
                }
            });
        });
    }
    ~WxOneShotTimer() override { _timer.Stop(); }

    void start(std::chrono::milliseconds delay) override {
        ++_due;
        // Zero and negative delays become 1 ms, since wxTimer takes -1 to mean the previous
        // interval.
        _timer.StartOnce(
            static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, delay.count())));
    }
    // Already false once the timer has fired, even if the posted handler call is still waiting.
    bool is_running() override { return _timer.IsRunning(); }
    void stop() override {
        ++_due;
        _timer.Stop();
    }

private:
    std::function<void()> _handler;
    wxTimer _timer;
    unsigned _due = 0;
};

class WxMediaControl : public MediaControl, public wxEvtHandler {
public:
    WxMediaControl(wxWindow* parent, wxMediaCtrl* control, std::function<void()> on_finished)
        : _parent(parent), _control(control), _on_finished(std::move(on_finished)) {
        _control->Hide();
        // The event propagates from the control to its parent; the id keeps out other media
        // controls under the same parent.
        _parent->Bind(wxEVT_MEDIA_FINISHED, &WxMediaControl::on_finished, this, _control->GetId());
    }
    ~WxMediaControl() override {
        if (_parent) {
            _parent->Unbind(wxEVT_MEDIA_FINISHED, &WxMediaControl::on_finished, this, _id);
        }
        // A destroyed parent takes its children with it, so the reference may be null here and
        // Destroy must be skipped.
        if (_control) {
            _control->Destroy();
        }
    }

    bool load(const std::filesystem::path& path) override {
        return _control && _control->Load(wxString(path.wstring()));
    }
    void play() override {
        if (_control) {
            _control->Play();
        }
    }
    void stop() override {
        if (_control) {
            _control->Stop();
        }
    }
    std::optional<std::chrono::milliseconds> length() override {
        if (!_control) {
            return std::nullopt;
        }
        const wxFileOffset length = _control->Length();
        if (length <= 0) {
            return std::nullopt;  // unknown until the control has started playing
        }
        return std::chrono::milliseconds(length);
    }

private:
    void on_finished(wxMediaEvent& event) {
        event.Skip(false);
        CallAfter([this] { _on_finished(); });
    }

    wxWeakRef<wxWindow> _parent;
    wxWeakRef<wxMediaCtrl> _control;
    // Kept because the destructor needs the id for Unbind when the control may be gone. Members
    // are initialized in declaration order, so this must stay below _control.
    const int _id = _control->GetId();
    std::function<void()> _on_finished;
};

}  // namespace

audio::MediaControlFactory wx_media_control_factory(wxWindow* parent) {
    // The factory can be called long after it was made; a weak reference lets it return null once
    // the parent is gone.
    return [parent = wxWeakRef<wxWindow>(parent)](
               std::function<void()> on_finished) -> std::unique_ptr<MediaControl> {
        if (!parent) {
            return nullptr;
        }
        auto* control = new wxMediaCtrl();
        // Creating in two steps lets a failure show as a false result; the unused object is then
        // deleted here.
        if (!control->Create(parent, wxID_ANY)) {
            delete control;
            return nullptr;
        }
        return std::make_unique<WxMediaControl>(parent, control, std::move(on_finished));
    };
}

std::unique_ptr<OneShotTimer> make_wx_timer(std::function<void()> handler) {
    return std::make_unique<WxOneShotTimer>(std::move(handler));
}

void post_with_call_after(std::function<void()> work) {
    if (wxTheApp != nullptr) {
        wxTheApp->CallAfter(std::move(work));
    }
}

audio::AudioPlayerComponents wx_audio_player_components(wxWindow* parent) {
    audio::AudioPlayerComponents components;
#ifdef _WIN32
    // Windows' media control is Windows Media Player, which N editions lack
    // and which takes the whole process down with it when a clip finds no
    // sound device. Clips play from memory, WAV through the system sound
    // player; any other clip is one "[ZAVRO]" line and reading goes on.
    (void)parent;
#else
    if (parent != nullptr) {
        components.make_media_control = wx_media_control_factory(parent);
    }
#endif
    components.make_timer = make_wx_timer;
    components.post_to_ui = post_with_call_after;
    return components;
}

}  // namespace orlune::gui
