// SPDX-License-Identifier: MIT
#pragma once

// The speech output library of the platform Orlune was built for: on Linux an
// auto output over Speech Dispatcher and no SAPI5 type; on Windows the SAPI5
// type and an auto output that prefers the running screen reader.

#include <memory>

#include "orlune/speech/speech_output_library.h"

namespace orlune::adapters {

// A new library object, to hand to whoever speaks.
// Any thread.
std::shared_ptr<speech::SpeechOutputLibrary> make_platform_speech_output_library();

}  // namespace orlune::adapters
