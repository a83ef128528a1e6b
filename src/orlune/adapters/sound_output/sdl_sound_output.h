// SPDX-License-Identifier: MIT
#pragma once

// The in-memory audio player of Orlune: SDL2 with SDL2_mixer, which decodes WAV,
// MP3 and Ogg Vorbis clips from memory. SDL's mixer exists once per process,
// so the program opens one output at start and shares it.
//
// Threads: open_sdl_sound_output on the UI thread; the output's streams
// follow the SoundOutput port's rules.

#include <memory>

#include "orlune/audio/sound_output.h"

namespace orlune::adapters::sound_output {

// Opens the output on the system's default device (device number 0), or
// none when it cannot be opened (the in-memory path is then off for the
// run). The output starts suspended. Call once per process. UI thread.
std::shared_ptr<audio::SoundOutput> open_sdl_sound_output();

}  // namespace orlune::adapters::sound_output
