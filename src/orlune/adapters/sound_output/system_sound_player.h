// SPDX-License-Identifier: MIT
#pragma once

// The operating system's WAV file player: PlaySound on Windows, absent elsewhere.

#include <memory>

#include "orlune/audio/system_sound_player.h"

namespace orlune::adapters::sound_output {

// The system sound player, or none where the system has none. UI thread.
std::shared_ptr<audio::SystemSoundPlayer> make_system_sound_player();

}  // namespace orlune::adapters::sound_output
