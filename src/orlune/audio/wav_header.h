// SPDX-License-Identifier: MIT
#pragma once

// A reader of RIFF WAVE headers, enough to tell how long a clip plays.

#include <cstdint>
#include <optional>
#include <span>

namespace orlune::audio {

// The clip's duration in seconds: the data chunk's whole sample frames over the
// format chunk's frame rate. None when the header is not RIFF WAVE, is damaged
// or truncated, has a frame rate of 0, or uses an encoding other than integer
// PCM or IEEE float (plain or in WAVE_FORMAT_EXTENSIBLE). Any thread.
std::optional<double> wav_duration_seconds(std::span<const std::uint8_t> clip);

}  // namespace orlune::audio
