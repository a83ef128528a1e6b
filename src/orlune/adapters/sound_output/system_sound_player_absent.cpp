// SPDX-License-Identifier: MIT
#include "orlune/adapters/sound_output/system_sound_player.h"

namespace orlune::adapters::sound_output {

// This system has no file player of its own: WAV clips go to the media path.
std::shared_ptr<audio::SystemSoundPlayer> make_system_sound_player() {
    return nullptr;
}

}  // namespace orlune::adapters::sound_output
