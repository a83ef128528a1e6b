#pragma once

// The speech settings record, its normal form and the settings file.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/common/device_names.h"

namespace orlune::speech {

inline constexpr std::string_view ENGINE_AUTO = "auto";
inline constexpr std::string_view ENGINE_SAPI5 = "sapi5";
inline constexpr std::string_view ENGINE_ZAVRO = "zavro";

using common::DEFAULT_OUTPUT_DEVICE;
inline constexpr int DEFAULT_RATE = 0;
inline constexpr int DEFAULT_PITCH = 0;
inline constexpr int DEFAULT_VOLUME = 100;

// An immutable value: every change makes a new record that replaces the old
// one whole. Records cross threads by value.
struct SpeechSettings {
    std::string engine{ENGINE_AUTO};
    std::string voice;
    std::string output_device{DEFAULT_OUTPUT_DEVICE};
    int rate = DEFAULT_RATE;
    int pitch = DEFAULT_PITCH;
    int volume = DEFAULT_VOLUME;
    std::string zavro_uri;
    std::string zavro_voice;

    friend bool operator==(const SpeechSettings&, const SpeechSettings&) = default;
};

}  // namespace orlune::speech
