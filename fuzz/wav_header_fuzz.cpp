// SPDX-License-Identifier: MIT
// Whatever a clip holds, the WAV header reader either gives no duration or a
// finite, non-negative one that the bytes present can account for: every
// sample frame takes at least one byte and the frame rate is at least 1.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "orlune/audio/wav_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto duration = orlune::audio::wav_duration_seconds(std::span(data, size));
    if (!duration) {
        return 0;
    }
    if (!std::isfinite(*duration) || *duration < 0.0) {
        std::abort();
    }
    if (*duration > static_cast<double>(size)) {
        std::abort();
    }
    return 0;
}
