// SPDX-License-Identifier: MIT
#pragma once

// Builds a short MP3 clip in memory: MPEG-1 Layer III frames whose side
// information and main data are all zero, which decoders play as silence.

#include <cstdint>
#include <vector>

namespace orlune::test {

// About 26 ms per frame (1152 samples at 44.1 kHz, mono, 128 kbit/s).
inline std::vector<std::uint8_t> make_silent_mp3(int frames) {
    constexpr std::size_t FRAME_BYTES = 144 * 128000 / 44100;  // 417, no padding
    std::vector<std::uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        const std::uint8_t header[4] = {0xFF, 0xFB, 0x90, 0xC0};
        out.insert(out.end(), header, header + 4);
        out.resize(out.size() + FRAME_BYTES - 4, 0);
    }
    return out;
}

}  // namespace orlune::test
