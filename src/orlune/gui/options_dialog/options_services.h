// SPDX-License-Identifier: MIT
#pragma once

// What the options dialog needs from the rest of the program, injected as one
// record so that the dialog depends on neither the concrete speech output
// library nor the platform: production passes the real functions, tests pass
// fakes. Every function is called on the UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orlune/audio/sound_output.h"
#include "orlune/speech/speech_output_library.h"
#include "orlune/speech/speech_outputs.h"
#include "orlune/speech/speech_settings.h"

namespace orlune::gui {

// One engine the dialog offers, with its identifier and its label.
using EngineChoice = speech::EngineName;

struct SpeechOptionsServices {
    // The engines on offer, in order: Auto, SAPI5 when available, ZAVRO.
    std::function<std::vector<EngineChoice>()> engine_choices;
    // A speech output made strictly from the settings: an output, or nullptr;
    // a failure throws with a text for the user.
    std::function<std::unique_ptr<speech::SpeechOutput>(const speech::SpeechSettings&)>
        create_output;
    // The SAPI5 voices, values and bounds after applying the settings to a
    // probe; a failure throws with a text for the user.
    std::function<speech::Sapi5SettingsState(const speech::SpeechSettings&)> load_sapi5_state;
    // The device names of the in-memory audio player's shared output as it
    // lists them, or nothing when that output does not exist; may throw.
    std::function<std::optional<std::vector<std::string>>()> sound_output_device_names;
    // The ranges of rate, pitch and volume the settings are normalised to;
    // empty: the fallbacks.
    std::function<speech::SettingBounds()> setting_bounds;
    // The error text for an unusable remote URI, or nothing.
    std::function<std::optional<std::string>(std::string_view)> validate_zavro_uri;
};

// The real functions: the speech output factory over `library` (null: none),
// the devices of the in-memory audio player's output (null: no such output)
// and the remote URI check.
SpeechOptionsServices make_speech_options_services(
    std::shared_ptr<speech::SpeechOutputLibrary> library,
    std::shared_ptr<audio::SoundOutput> sound_output);

}  // namespace orlune::gui
