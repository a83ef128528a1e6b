// SPDX-License-Identifier: MIT
// Whatever a clip holds, the clip checks end, and a clip they let through has
// a length they could read: none of unknown length, none over the bound. The
// length readers give no length, or a finite, non-negative one.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "orlune/audio/clip_check.h"
#include "orlune/audio/clip_length.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> clip(data, size);
    for (const auto reader :
         {orlune::audio::flac_duration_seconds, orlune::audio::ogg_duration_seconds,
          orlune::audio::midi_duration_seconds, orlune::audio::aiff_duration_seconds}) {
        const auto seconds = reader(clip);
        if (seconds && (!std::isfinite(*seconds) || *seconds < 0.0)) {
            std::abort();
        }
    }
    const bool played = !orlune::audio::clip_problem(clip).has_value();
    if (played && orlune::audio::format_problem(clip).has_value()) {
        std::abort();  // a clip that is not audio was let through
    }
    // A clip let through in one of these formats has a length within the bound.
    const struct {
        const char* magic;
        std::optional<double> (*reader)(std::span<const std::uint8_t>);
    } formats[] = {{"fLaC", orlune::audio::flac_duration_seconds},
                   {"OggS", orlune::audio::ogg_duration_seconds},
                   {"MThd", orlune::audio::midi_duration_seconds}};
    for (const auto& format : formats) {
        if (played && size >= 4 && std::memcmp(data, format.magic, 4) == 0) {
            const auto seconds = format.reader(clip);
            if (!seconds || *seconds > orlune::audio::MAX_CLIP_SECONDS) {
                std::abort();
            }
        }
    }
    return 0;
}
