// SPDX-License-Identifier: MIT
// The audio output devices the options dialog offers.

#include <string>
#include <vector>

#include "orlune/common/device_names.h"
#include "orlune/common/text.h"
#include "orlune/gui/options_dialog/options_dialog.h"
#include "orlune/speech/speech_outputs.h"

namespace orlune::gui {

// Gathers the device names for the options dialog from two sources: the sound output service, and
// a SAPI5 speech output made just to be asked and then disposed of. The combined list puts the
// sound output's names first and appends the SAPI5 ones. A sound service that throws or a SAPI5
// output that cannot be created adds nothing, so the other source still counts, and an empty
// result becomes the default device's name.
std::vector<std::string> _list_sapi5_output_devices(const SpeechOptionsServices& services) {
    speech::SpeechSettings settings;
    settings.engine = speech::Engine::sapi5;
    std::unique_ptr<speech::SpeechOutput> output;
    try {
        output = services.create_output(settings);
    } catch (...) {
        return {};
    }
    std::vector<std::string> descriptions;
    if (auto* sapi5 = dynamic_cast<speech::Sapi5Output*>(output.get())) {
        // A device list that cannot be read offers nothing.
        if (const auto listed = sapi5->list_audio_devices()) {
            for (const std::string& description : listed.value()) {
                std::string trimmed = common::trim(description);
                if (!trimmed.empty()) {
                    descriptions.push_back(std::move(trimmed));
                }
            }
        }
    }
    speech::_dispose_output(output.get());
    return common::normalize_device_names(descriptions);
}

std::vector<std::string> _list_audio_output_devices(const SpeechOptionsServices& services) {
    std::vector<std::string> names;
    try {
        if (const auto listed = services.sound_output_device_names()) {
            names = common::normalize_device_names(*listed);
        }
    } catch (...) {
        names.clear();
    }
    for (std::string& description : _list_sapi5_output_devices(services)) {
        names.push_back(std::move(description));
    }
    // Normalised once more after joining, since each source was normalised only by itself and both
    // may name the same device.
    names = common::normalize_device_names(names);
    if (names.empty()) {
        names.emplace_back(speech::DEFAULT_OUTPUT_DEVICE);
    }
    return names;
}

}  // namespace orlune::gui
