// SPDX-License-Identifier: MIT
#pragma once

// What a clip must be before any playback part sees it: within the size and
// length a spoken chat line can have, and audio at all. The decoders and the
// media control take whatever they are given: a clip of random bytes or a
// picture would be handed to the media control, which may never report an
// end, and a WAV file that claims hours of audio is decoded whole into memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace orlune::audio {

// The largest clip played: a spoken chat line (at most 200 characters) is
// about 1-3 MB as 16-bit 48 kHz mono WAV; this holds 87 s of it. The remote
// client takes no larger message either; decoding the largest clip for the
// output costs about ten times its size for a moment.
inline constexpr std::size_t MAX_CLIP_BYTES = 8 * 1024 * 1024;
// The longest clip played. A chat line read slowly lasts under a minute;
// five minutes decode to at most 53 MB at the output's 44.1 kHz stereo.
inline constexpr double MAX_CLIP_SECONDS = 300;

// Why the clip is not played (to follow "Unable to play ZAVRO audio: "), or
// none: larger than MAX_CLIP_BYTES, not audio (see format_problem), of a
// format whose length cannot be read (MP4, AMR, and any clip whose header
// does not tell), or longer than MAX_CLIP_SECONDS (WAV by its header; MP3,
// FLAC, Ogg, MIDI and AIFF by what their frames, packets or events can make,
// see clip_length.h). Checked before any playback part sees the clip. Any
// thread.
std::optional<std::string> clip_problem(std::span<const std::uint8_t> clip);
// Why a clip that the in-memory player did not take is not played, or none:
// it is empty or does not start like a known audio format (WAV, MP3, Ogg,
// FLAC, AIFF, MP4, AMR, MIDI). Checked before the file-based paths. Any thread.
std::optional<std::string> format_problem(std::span<const std::uint8_t> clip);

}  // namespace orlune::audio
