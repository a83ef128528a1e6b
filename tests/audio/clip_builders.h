// SPDX-License-Identifier: MIT
#pragma once

// Builds FLAC, Ogg, MIDI and AIFF clips in memory, short ones that play and
// tiny ones that last for hours, the way a hostile service would send them.
// The FLAC frames are real (verbatim or constant subframes with both
// checksums), so a decoder plays them; the Ogg pages carry a real Vorbis or
// Opus identification header and checksums, but packets no decoder can read.

#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <string_view>
#include <vector>

namespace orlune::test {

using ClipBytes = std::vector<std::uint8_t>;

inline void put_be(ClipBytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : std::uint8_t{0});
    }
}

inline void put_text(ClipBytes& out, std::string_view text) {
    // Byte by byte: GCC 12 at -O3 takes a range insert into an empty vector
    // for an overflow (-Wstringop-overflow).
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
}

// ---- FLAC: 16-bit mono ---------------------------------------------------------

struct FlacSpec {
    std::uint32_t rate = 8000;
    std::uint32_t block = 4096;         // samples a frame, at most 65536
    std::uint64_t claimed_samples = 0;  // what STREAMINFO says (0: unknown)
};

inline std::uint16_t flac_crc16(const std::uint8_t* p, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint16_t>(p[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
        }
    }
    return crc;
}

inline std::uint8_t flac_crc8(const std::uint8_t* p, std::size_t size) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

// The samples in frames of spec.block (verbatim), or with `constant_frames`
// set that many frames of silence (constant subframes of a dozen bytes each).
inline ClipBytes make_flac(const FlacSpec& spec, const std::vector<std::int16_t>& samples,
                           std::uint32_t constant_frames = 0) {
    ClipBytes out;
    put_text(out, "fLaC");
    out.push_back(0x80);  // the last metadata block: STREAMINFO
    put_be(out, 34, 3);
    put_be(out, spec.block > 65535 ? 65535 : spec.block, 2);
    put_be(out, spec.block > 65535 ? 65535 : spec.block, 2);
    put_be(out, 0, 3);
    put_be(out, 0, 3);
    // Rate (20 bits), channels - 1 (3), bits - 1 (5), total samples (36).
    const std::uint64_t packed = std::uint64_t{spec.rate} << 44 | std::uint64_t{0} << 41 |
                                 std::uint64_t{15} << 36 | (spec.claimed_samples & 0xFFFFFFFFFull);
    put_be(out, packed, 8);
    out.resize(out.size() + 16, 0);  // no MD5 signature
    const std::size_t frames =
        constant_frames ? constant_frames : (samples.size() + spec.block - 1) / spec.block;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const std::size_t first = frame * spec.block;
        const std::size_t count = constant_frames
                                      ? spec.block
                                      : std::min<std::size_t>(spec.block, samples.size() - first);
        const std::size_t start = out.size();
        out.push_back(0xFF);
        out.push_back(0xF8);
        out.push_back(0x70);  // block size in 16 bits after the number; STREAMINFO's rate
        out.push_back(0x08);  // mono, 16 bits
        // The frame number, coded like UTF-8.
        if (frame < 0x80) {
            out.push_back(static_cast<std::uint8_t>(frame));
        } else if (frame < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | frame >> 6));
            out.push_back(static_cast<std::uint8_t>(0x80 | (frame & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xE0 | frame >> 12));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((frame >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (frame & 0x3F)));
        }
        put_be(out, count - 1, 2);
        out.push_back(flac_crc8(out.data() + start, out.size() - start));
        if (constant_frames) {
            out.push_back(0x00);  // constant subframe
            put_be(out, 0, 2);
        } else {
            out.push_back(0x02);  // verbatim subframe
            for (std::size_t i = 0; i < count; ++i) {
                put_be(out, static_cast<std::uint16_t>(samples[first + i]), 2);
            }
        }
        put_be(out, flac_crc16(out.data() + start, out.size() - start), 2);
    }
    return out;
}

inline std::vector<std::int16_t> tone_samples(double frequency, double seconds,
                                              std::uint32_t rate) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(
            12000 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    }
    return samples;
}

// ---- Ogg -------------------------------------------------------------------------

inline std::uint32_t ogg_crc(const std::uint8_t* p, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::uint32_t{p[i]} << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

inline void put_le(ClipBytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value = i < 8 ? value >> 8 : 0) {
        out.push_back(static_cast<std::uint8_t>(value));
    }
}

// One logical stream: each packet under 255 bytes, up to 255 packets a page.
inline void put_ogg_stream(ClipBytes& out, std::uint32_t serial,
                           const std::vector<ClipBytes>& packets) {
    std::uint32_t sequence = 0;
    for (std::size_t first = 0; first < packets.size(); first += 255) {
        const std::size_t last = std::min(packets.size(), first + 255);
        const std::size_t start = out.size();
        put_text(out, "OggS");
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>((first == 0 ? 0x02 : 0) |
                                                (last == packets.size() ? 0x04 : 0)));
        put_le(out, last, 8);  // granule position: not what a length is read from
        put_le(out, serial, 4);
        put_le(out, sequence++, 4);
        put_le(out, 0, 4);
        out.push_back(static_cast<std::uint8_t>(last - first));
        for (std::size_t i = first; i < last; ++i) {
            out.push_back(static_cast<std::uint8_t>(packets[i].size()));
        }
        for (std::size_t i = first; i < last; ++i) {
            out.insert(out.end(), packets[i].begin(), packets[i].end());
        }
        const std::uint32_t crc = ogg_crc(out.data() + start, out.size() - start);
        for (int i = 0; i < 4; ++i) {
            out[start + 22 + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(crc >> (8 * i));
        }
    }
}

// A Vorbis stream at `rate` (long blocks of 2048) with `audio_packets` one-byte
// audio packets after its three headers.
inline ClipBytes make_vorbis_ogg(std::uint32_t rate, std::size_t audio_packets) {
    ClipBytes id;
    put_text(id, "\x01vorbis");
    put_le(id, 0, 4);
    id.push_back(1);
    put_le(id, rate, 4);
    put_le(id, 0, 12);
    id.push_back(0xB8);  // blocks of 256 and 2048
    id.push_back(1);
    ClipBytes comment;
    put_text(comment, "\x03vorbis");
    put_le(comment, 0, 8);
    comment.push_back(1);
    std::vector<ClipBytes> packets = {id, comment, ClipBytes{0x05, 'v', 'o', 'r', 'b', 'i', 's'}};
    packets.resize(3 + audio_packets, ClipBytes{0x00});
    ClipBytes out;
    put_ogg_stream(out, 0x4F524C55, packets);
    return out;
}

// An Opus stream of `audio_packets` packets of 120 ms (two SILK frames of 60 ms).
inline ClipBytes make_opus_ogg(std::size_t audio_packets) {
    ClipBytes head;
    put_text(head, "OpusHead");
    head.push_back(1);
    head.push_back(1);
    put_le(head, 312, 2);
    put_le(head, 48000, 4);
    put_le(head, 0, 3);
    ClipBytes tags;
    put_text(tags, "OpusTags");
    put_le(tags, 0, 8);
    std::vector<ClipBytes> packets = {head, tags};
    packets.resize(2 + audio_packets, ClipBytes{0x19, 0x00});
    ClipBytes out;
    put_ogg_stream(out, 0x4F505553, packets);
    return out;
}

// ---- MIDI: one note held for `seconds` at 120 beats a minute ----------------------

inline ClipBytes make_midi_note(double seconds) {
    const auto ticks = static_cast<std::uint32_t>(seconds * 192);  // 96 a quarter note
    ClipBytes track = {0x00, 0x90, 0x3C, 0x40};
    ClipBytes delta;
    delta.push_back(static_cast<std::uint8_t>(ticks & 0x7F));
    for (std::uint32_t rest = ticks >> 7; rest != 0; rest >>= 7) {
        delta.insert(delta.begin(), static_cast<std::uint8_t>(0x80 | (rest & 0x7F)));
    }
    track.insert(track.end(), delta.begin(), delta.end());
    const std::uint8_t end[] = {0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), std::begin(end), std::end(end));
    ClipBytes out;
    put_text(out, "MThd");
    put_be(out, 6, 4);
    put_be(out, 0, 2);
    put_be(out, 1, 2);
    put_be(out, 96, 2);
    put_text(out, "MTrk");
    put_be(out, track.size(), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// ---- AIFF: 16-bit mono whose COMM chunk claims `frames` -------------------------------

inline ClipBytes make_aiff(std::uint32_t rate, std::uint32_t frames, std::size_t data_bytes) {
    ClipBytes comm;
    put_be(comm, 1, 2);
    put_be(comm, frames, 4);
    put_be(comm, 16, 2);
    int exponent = 0;
    while ((std::uint64_t{rate} >> (exponent + 1)) != 0) {
        ++exponent;
    }
    put_be(comm, 16383 + exponent, 2);
    put_be(comm, std::uint64_t{rate} << (63 - exponent), 8);
    ClipBytes out;
    put_text(out, "FORM");
    put_be(out, 4 + 8 + comm.size() + 8 + 8 + data_bytes, 4);
    put_text(out, "AIFF");
    put_text(out, "COMM");
    put_be(out, comm.size(), 4);
    out.insert(out.end(), comm.begin(), comm.end());
    put_text(out, "SSND");
    put_be(out, 8 + data_bytes, 4);
    put_be(out, 0, 8);
    out.resize(out.size() + data_bytes, 0);
    return out;
}

}  // namespace orlune::test
