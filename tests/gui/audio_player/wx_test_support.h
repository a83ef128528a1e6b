// SPDX-License-Identifier: MIT
#pragma once

// Runs the toolkit's event loop inside tests.

#include <chrono>
#include <functional>
#include <memory>

#include "orlune/audio/zavro_audio_player.h"

namespace orlune::test {

// Dispatches UI events (timers, posted calls, media events) until `done`
// holds or `limit` has passed; returns whether `done` held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Dispatches UI events for a while.
void pump_for(std::chrono::milliseconds duration);

// The toolkit's timers and UI hop, nothing to play through yet.
audio::AudioPlayerComponents toolkit_parts();

// The SDL output of this test process, opened on first use (SDL's mixer
// exists once per process).
std::shared_ptr<audio::SoundOutput> shared_sound_output();

}  // namespace orlune::test
