// SPDX-License-Identifier: MIT
#pragma once

// How long a FLAC, Ogg (Vorbis or Opus), MIDI or AIFF clip can play, read from
// its bytes before any decoder sees them. A decoder turns a whole clip into
// samples in memory, and these formats say little about their length in a way
// that binds the decoder: a FLAC frame of silence takes a dozen bytes for a
// second and a half, one MIDI note can last an hour. So each reader gives an
// upper bound on what a decoder can make of the bytes, never less: the frames
// or packets actually present, each counted at the most it can yield, and a
// header's own claim where it is larger.
//
// Each returns none when the bytes are not that format or its length cannot
// be told (no frame found, a rate of 0, a header cut short). Any thread.

#include <cstdint>
#include <optional>
#include <span>

namespace orlune::audio {

// Every frame header found (sync code, valid fields, header checksum), its
// block size over the stream's rate; at least what STREAMINFO claims.
std::optional<double> flac_duration_seconds(std::span<const std::uint8_t> clip);
// Every packet of every Vorbis or Opus stream in the file (chained or
// multiplexed): a Vorbis packet at its long block's half over the stream's
// rate, an Opus packet by its table-of-contents byte. None when no stream is
// Vorbis or Opus.
std::optional<double> ogg_duration_seconds(std::span<const std::uint8_t> clip);
// The longest track (format 0 and 1; the tracks one after another in format
// 2), every tick at the slowest tempo the file sets anywhere.
std::optional<double> midi_duration_seconds(std::span<const std::uint8_t> clip);
// The sample frames the COMM chunk claims or the bytes can hold, whichever is
// more, over its rate.
std::optional<double> aiff_duration_seconds(std::span<const std::uint8_t> clip);

}  // namespace orlune::audio
