// SPDX-License-Identifier: MIT
#include "orlune/audio/wav_header.h"

#include <cstring>

namespace orlune::audio {
namespace {

constexpr std::uint16_t FORMAT_PCM = 0x0001;
constexpr std::uint16_t FORMAT_IEEE_FLOAT = 0x0003;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

std::uint16_t read_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool tag_is(const std::uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

struct Format {
    std::uint16_t channels = 0;
    std::uint32_t frame_rate = 0;
    std::uint16_t bits_per_sample = 0;
};

// Reads a "fmt " chunk body; none for encodings the reader does not take.
std::optional<Format> read_format(const std::uint8_t* body, std::uint32_t size) {
    if (size < 16) {
        return std::nullopt;
    }
    std::uint16_t tag = read_u16(body);
    if (tag == FORMAT_EXTENSIBLE) {
        // cbSize, valid bits, channel mask, then the sub-format GUID whose first
        // two bytes carry the real format tag.
        if (size < 40 || read_u16(body + 16) < 22) {
            return std::nullopt;
        }
        tag = read_u16(body + 24);
    }
    if (tag != FORMAT_PCM && tag != FORMAT_IEEE_FLOAT) {
        return std::nullopt;
    }
    Format format{read_u16(body + 2), read_u32(body + 4), read_u16(body + 14)};
    if (format.channels == 0 || format.bits_per_sample == 0) {
        return std::nullopt;
    }
    return format;
}

}  // namespace

std::optional<double> wav_duration_seconds(std::span<const std::uint8_t> clip) {
    const std::uint8_t* bytes = clip.data();
    const std::size_t size = clip.size();
    if (size < 12 || !tag_is(bytes, "RIFF") || !tag_is(bytes + 8, "WAVE")) {
        return std::nullopt;
    }
    std::optional<Format> format;
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const std::uint8_t* header = bytes + pos;
        const std::uint32_t chunk_size = read_u32(header + 4);
        const std::size_t body = pos + 8;
        if (tag_is(header, "fmt ")) {
            if (chunk_size > size - body) {
                return std::nullopt;
            }
            format = read_format(bytes + body, chunk_size);
            if (!format) {
                return std::nullopt;
            }
        } else if (tag_is(header, "data")) {
            if (!format) {
                return std::nullopt;  // the format must come before the samples
            }
            if (format->frame_rate == 0) {
                return std::nullopt;
            }
            // Streamed writers may leave the data size at its maximum or larger
            // than what was written: count only the bytes present.
            const std::size_t data_size = std::min<std::size_t>(chunk_size, size - body);
            const std::size_t frame_size =
                std::size_t{format->channels} * ((format->bits_per_sample + 7u) / 8u);
            const std::size_t frames = data_size / frame_size;
            return static_cast<double>(frames) / static_cast<double>(format->frame_rate);
        }
        // Chunks are padded to an even length.
        const std::size_t next = body + std::size_t{chunk_size} + (chunk_size & 1u);
        if (next <= pos) {
            return std::nullopt;
        }
        pos = next;
    }
    return std::nullopt;
}

}  // namespace orlune::audio
