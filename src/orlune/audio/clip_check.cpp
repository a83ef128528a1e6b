// SPDX-License-Identifier: MIT
#include "orlune/audio/clip_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "orlune/audio/clip_length.h"
#include "orlune/audio/wav_header.h"

namespace orlune::audio {

namespace {

bool has_at(std::span<const std::uint8_t> clip, std::size_t offset, std::string_view tag) {
    return clip.size() >= offset + tag.size() &&
           std::memcmp(clip.data() + offset, tag.data(), tag.size()) == 0;
}

bool is_wav(std::span<const std::uint8_t> clip) {
    return has_at(clip, 0, "RIFF") && has_at(clip, 8, "WAVE");
}

// The signatures of the formats a speech service sends, and the media
// control and the decoders read.
bool looks_like_audio(std::span<const std::uint8_t> clip) {
    if (is_wav(clip) || has_at(clip, 0, "ID3") || has_at(clip, 0, "OggS") ||
        has_at(clip, 0, "fLaC") || (has_at(clip, 0, "FORM") && has_at(clip, 8, "AIF")) ||
        has_at(clip, 4, "ftyp") || has_at(clip, 0, "#!AMR") || has_at(clip, 0, "MThd")) {
        return true;
    }
    // An MPEG audio frame without a tag: eleven set sync bits, a layer.
    return clip.size() >= 4 && clip[0] == 0xFF && (clip[1] & 0xE0) == 0xE0 && (clip[1] & 0x06);
}

// The length of an MPEG audio stream, frame by frame (a leading ID3v2 tag
// skipped): decoders turn every frame into sound, whatever the first frame's
// rate says, so a stream of tiny low-rate frames lasts hours. None when no
// frame is found.
std::optional<double> mpeg_duration_seconds(std::span<const std::uint8_t> clip) {
    static constexpr int KBPS[2][3][16] = {
        // MPEG-1: layer I, II, III
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        // MPEG-2 and 2.5: layer I, then II and III alike
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    static constexpr long RATES[3] = {44100, 48000, 32000};
    std::size_t pos = 0;
    if (has_at(clip, 0, "ID3") && clip.size() >= 10) {
        pos = 10 + (std::size_t{clip[6]} << 21 | std::size_t{clip[7]} << 14 |
                    std::size_t{clip[8]} << 7 | std::size_t{clip[9]});
    }
    double seconds = 0;
    bool found = false;
    while (pos + 4 <= clip.size()) {
        const std::uint8_t* h = clip.data() + pos;
        const int version = (h[1] >> 3) & 3;      // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const int layer = 3 - ((h[1] >> 1) & 3);  // 0: I, 1: II, 2: III
        const int bitrate_index = h[2] >> 4;
        const int rate_index = (h[2] >> 2) & 3;
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer == 3 ||
            bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) {
            ++pos;  // no frame here: look for the next sync
            continue;
        }
        const bool mpeg1 = version == 3;
        const long rate = RATES[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const long bits = KBPS[mpeg1 ? 0 : 1][layer][bitrate_index] * 1000L;
        const long padding = (h[2] >> 1) & 1;
        const long samples = layer == 0 ? 384 : (layer == 2 && !mpeg1) ? 576 : 1152;
        const long length =
            layer == 0 ? (12 * bits / rate + padding) * 4 : samples / 8 * bits / rate + padding;
        seconds += static_cast<double>(samples) / static_cast<double>(rate);
        found = true;
        pos += static_cast<std::size_t>(std::max(length, 4L));
    }
    return found ? std::optional<double>(seconds) : std::nullopt;
}

struct ClipLength {
    const char* format;
    std::optional<double> seconds;
};

ClipLength clip_length(std::span<const std::uint8_t> clip) {
    if (is_wav(clip)) {
        return {"WAV", wav_duration_seconds(clip)};
    }
    if (has_at(clip, 0, "fLaC")) {
        return {"FLAC", flac_duration_seconds(clip)};
    }
    if (has_at(clip, 0, "OggS")) {
        return {"Ogg", ogg_duration_seconds(clip)};
    }
    if (has_at(clip, 0, "MThd")) {
        return {"MIDI", midi_duration_seconds(clip)};
    }
    if (has_at(clip, 0, "FORM")) {
        return {"AIFF", aiff_duration_seconds(clip)};
    }
    if (has_at(clip, 4, "ftyp")) {
        return {"MP4", std::nullopt};
    }
    if (has_at(clip, 0, "#!AMR")) {
        return {"AMR", std::nullopt};
    }
    return {"MP3", mpeg_duration_seconds(clip)};
}

std::string mebibytes(std::size_t bytes) {
    return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MiB";
}

}  // namespace

std::optional<std::string> clip_problem(std::span<const std::uint8_t> clip) {
    if (clip.size() > MAX_CLIP_BYTES) {
        return "the clip is " + mebibytes(clip.size()) + ", larger than the " +
               mebibytes(MAX_CLIP_BYTES) + " a spoken line can take.";
    }
    // The decoders turn the whole clip into 44.1 kHz stereo samples in memory
    // at once: its length, not its size, says how much that takes. A clip
    // whose length cannot be told is not played at all: any decoder might
    // make hours of it, and the media control plays it for as long as it lasts.
    if (std::optional<std::string> problem = format_problem(clip)) {
        return problem;
    }
    const ClipLength length = clip_length(clip);
    if (!length.seconds) {
        return "the length of the " + std::string(length.format) + " clip cannot be read from it.";
    }
    const std::optional<double> seconds = length.seconds;
    if (seconds && *seconds > MAX_CLIP_SECONDS) {
        return "the clip lasts " + std::to_string(std::lround(*seconds)) +
               " seconds, longer than the " + std::to_string(std::lround(MAX_CLIP_SECONDS)) +
               " a spoken line can take.";
    }
    return std::nullopt;
}

std::optional<std::string> format_problem(std::span<const std::uint8_t> clip) {
    if (clip.empty()) {
        return "the clip is empty.";
    }
    if (!looks_like_audio(clip)) {
        return "the clip is not audio (" + std::to_string(clip.size()) + " bytes).";
    }
    return std::nullopt;
}

}  // namespace orlune::audio
