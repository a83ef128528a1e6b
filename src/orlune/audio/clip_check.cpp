#include "orlune/audio/clip_check.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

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
        has_at(clip, 4, "ftyp") || has_at(clip, 0, "#!AMR")) {
        return true;
    }
    // An MPEG audio frame without a tag: eleven set sync bits, a layer.
    return clip.size() >= 4 && clip[0] == 0xFF && (clip[1] & 0xE0) == 0xE0 && (clip[1] & 0x06);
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
    if (is_wav(clip)) {
        if (const std::optional<double> seconds = wav_duration_seconds(clip);
            seconds && *seconds > MAX_CLIP_SECONDS) {
            return "the clip lasts " + std::to_string(std::lround(*seconds)) +
                   " seconds, longer than the " + std::to_string(std::lround(MAX_CLIP_SECONDS)) +
                   " a spoken line can take.";
        }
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
