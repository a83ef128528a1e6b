// SPDX-License-Identifier: MIT
#pragma once

// The toolkit's implementations of the audio player's ports: wxMediaCtrl for
// the media path, wxTimer for one-shot timers and CallAfter for the hop to
// the UI thread.
//
// Threads: UI thread, except post_with_call_after (any thread).

#include <functional>
#include <memory>

#include "orlune/audio/playback_ports.h"
#include "orlune/audio/zavro_audio_player.h"

class wxWindow;

namespace orlune::gui {

// Makes hidden wxMediaCtrl children of `parent`; none when the toolkit has no
// media control or `parent` is null.
audio::MediaControlFactory wx_media_control_factory(wxWindow* parent);

// A wxTimer; destroying it also drops a handler call that is already due.
std::unique_ptr<audio::OneShotTimer> make_wx_timer(std::function<void()> handler);

// wxTheApp's CallAfter (dropped when there is no application any more).
void post_with_call_after(std::function<void()> work);

// The player's toolkit parts: the media control under `parent` (none when it
// is null, and none on Windows), wx timers and CallAfter. The sound outputs are left for the
// caller to add.
audio::AudioPlayerComponents wx_audio_player_components(wxWindow* parent);

}  // namespace orlune::gui
