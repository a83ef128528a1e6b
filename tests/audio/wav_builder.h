// SPDX-License-Identifier: MIT
#pragma once

// Builds WAV clips in memory for the audio tests.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace orlune::test {

// Low byte first, as WAV demands: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
inline void put_u16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// Reads exactly four characters, so a shorter tag needs padding, as in "fmt " with its blank.
inline void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(tag[i]));
    }
}

// Tests fill this by position, as in {1, 2, 48000, 24}, so the order of the fields matters to
// them.
struct WavSpec {
    unsigned format_tag = 1;  // 1 PCM, 3 float
    unsigned channels = 1;
    std::uint32_t frame_rate = 8000;
    unsigned bits = 16;
    bool extensible = false;
};

// A RIFF WAVE file of the given format chunk and sample bytes, optionally with
// an odd-sized chunk (padded to even length) before the data chunk.
inline std::vector<std::uint8_t> make_wav(const WavSpec& spec,
                                          const std::vector<std::uint8_t>& samples,
                                          const std::string& odd_chunk = {}) {
    std::vector<std::uint8_t> body;
    put_tag(body, "WAVE");
    put_tag(body, "fmt ");
    // Bytes per frame, with the bits rounded up to whole bytes: 24-bit stereo gives 2 * 3 = 6.
    const unsigned block = spec.channels * ((spec.bits + 7) / 8);
    // The extension adds 24 bytes to the 16: two fields of 2 bytes, one of 4 and a GUID of 16.
    // With it, 0xFFFE stands in the tag field and the real tag moves into the GUID.
    put_u32(body, spec.extensible ? 40 : 16);
    put_u16(body, spec.extensible ? 0xFFFE : spec.format_tag);
    put_u16(body, spec.channels);
    put_u32(body, spec.frame_rate);
    put_u32(body, spec.frame_rate * block);
    put_u16(body, block);
    put_u16(body, spec.bits);
    if (spec.extensible) {
        // The number of extension bytes after this field: 2 for the valid bits, 4 for the channel
        // mask and 16 for the GUID.
        put_u16(body, 22);
        put_u16(body, spec.bits);
        put_u32(body, 0);
        // Sub-format GUID: the format tag followed by the standard tail.
        static const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        put_u16(body, spec.format_tag);
        body.insert(body.end(), tail, tail + 14);
    }
    if (!odd_chunk.empty()) {
        put_tag(body, "LIST");
        // The size excludes the padding byte: "abc" is stored as 3 although it takes 4 bytes, and
        // a reader has to skip the fourth.
        put_u32(body, static_cast<std::uint32_t>(odd_chunk.size()));
        body.insert(body.end(), odd_chunk.begin(), odd_chunk.end());
        if (odd_chunk.size() % 2 != 0) {
            body.push_back(0);
        }
    }
    put_tag(body, "data");
    put_u32(body, static_cast<std::uint32_t>(samples.size()));
    body.insert(body.end(), samples.begin(), samples.end());

    std::vector<std::uint8_t> out;
    put_tag(out, "RIFF");
    // Counts from "WAVE" on, without the 8 bytes of the tag and this field.
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A mono 16-bit PCM sine tone.
inline std::vector<std::uint8_t> make_tone_wav(double frequency, double seconds,
                                               std::uint32_t frame_rate = 44100,
                                               double amplitude = 8000) {
    std::vector<std::uint8_t> samples;
    // A fraction of a frame is cut off.
    const auto frames = static_cast<std::size_t>(seconds * frame_rate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double value =
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) /
                                 static_cast<double>(frame_rate));
        // The signed sample is stored as its two's complement bits: -1 becomes FF FF. The
        // amplitude must stay within 32767 or the value no longer fits.
        put_u16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value))));
    }
    return make_wav({1, 1, frame_rate, 16, false}, samples);
}

// A real clip of a few milliseconds (8-bit mono at 8 kHz) whose samples are
// the bytes of `label`: fakes of the remote service send it, so that the
// player's checks take it as the WAV it is, and fakes of the output tell the
// clips apart by clip_label.
inline std::string labelled_wav(const std::string& label) {
    const std::vector<std::uint8_t> wav =
        make_wav({1, 1, 8000, 8, false}, std::vector<std::uint8_t>(label.begin(), label.end()));
    return std::string(wav.begin(), wav.end());
}

// The label of a clip labelled_wav made; any other clip as it is.
inline std::string clip_label(const std::string& clip) {
    constexpr std::size_t HEADER = 44;
    return clip.rfind("RIFF", 0) == 0 && clip.size() >= HEADER ? clip.substr(HEADER) : clip;
}

}  // namespace orlune::test
