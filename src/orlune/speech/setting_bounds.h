// SPDX-License-Identifier: MIT
#pragma once

// The ranges of rate, pitch and volume: declared by the SAPI5 output type, with
// fallbacks. A header of its own, free of the settings' other names, so that
// the platform adapters can take it in beside the system headers.

namespace orlune::speech {

// The range bounds used when the SAPI5 output type declares none.
inline constexpr int FALLBACK_MIN_RATE = -10;
inline constexpr int FALLBACK_MAX_RATE = 10;
inline constexpr int FALLBACK_MIN_PITCH = -10;
inline constexpr int FALLBACK_MAX_PITCH = 10;
inline constexpr int FALLBACK_MIN_VOLUME = 0;
inline constexpr int FALLBACK_MAX_VOLUME = 100;

// The ranges that rate, pitch and volume are limited to; the defaults are the
// fallbacks.
struct SettingBounds {
    int min_rate = FALLBACK_MIN_RATE;
    int max_rate = FALLBACK_MAX_RATE;
    int min_pitch = FALLBACK_MIN_PITCH;
    int max_pitch = FALLBACK_MAX_PITCH;
    int min_volume = FALLBACK_MIN_VOLUME;
    int max_volume = FALLBACK_MAX_VOLUME;

    friend bool operator==(const SettingBounds&, const SettingBounds&) = default;
};

}  // namespace orlune::speech
