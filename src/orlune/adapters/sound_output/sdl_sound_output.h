#pragma once

// The in-memory audio player of Orlune: SDL2 with SDL2_mixer, which decodes WAV,
// MP3 and Ogg Vorbis clips from memory. The process has one output, opened at
// program start and never closed.
//
// Threads: open_shared_sound_output and SHARED_SOUND_OUTPUT on the UI thread;
// the output's streams follow the SoundOutput port's rules.

#include <memory>

#include "orlune/audio/sound_output.h"

namespace orlune::adapters::sound_output {

namespace internal {
// The process-wide output, or none when it could not be opened. Set by
// open_shared_sound_output; read on the UI thread.
extern std::shared_ptr<audio::SoundOutput> SHARED_SOUND_OUTPUT;
}  // namespace internal

// Opens SHARED_SOUND_OUTPUT on the system's default device (device number 0)
// the first time it is called and returns it; later calls return the same
// output, or none when opening failed (the in-memory path is then off for the
// run). The output starts suspended. UI thread.
std::shared_ptr<audio::SoundOutput> open_shared_sound_output();

}  // namespace orlune::adapters::sound_output
