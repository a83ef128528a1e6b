// The audio output devices the options dialog offers.

#include <string>
#include <vector>

#include "orlune/common/device_names.h"
#include "orlune/common/text.h"
#include "orlune/gui/options_dialog/options_dialog.h"
#include "orlune/speech/speech_outputs.h"

namespace orlune::gui {

namespace {

using speech::OutputOperation;

// The trimmed, non-empty descriptions of the voice's audio outputs, in order,
// up to the first step that fails; a failing token is skipped.
void collect_descriptions(speech::SpeechOutput& output, std::vector<std::string>& descriptions) {
    auto* sapi5 = dynamic_cast<speech::Sapi5Output*>(&output);
    if (sapi5 == nullptr || !sapi5->offers(OutputOperation::object)) {
        return;
    }
    const auto voice = sapi5->object();
    if (!voice || !voice->offers(OutputOperation::GetAudioOutputs)) {
        return;
    }
    const auto tokens = voice->GetAudioOutputs();
    if (!tokens || !tokens->offers(OutputOperation::Count)) {
        return;
    }
    const long count = tokens->Count();
    for (long position = 0; position < count; ++position) {
        try {
            const auto token = tokens->Item(position);
            if (!token) {
                continue;
            }
            std::string description = common::trim(token->GetDescription());
            if (!description.empty()) {
                descriptions.push_back(std::move(description));
            }
        } catch (...) {
            // This token is unreadable; the next one may still be fine.
        }
    }
}

}  // namespace

std::vector<std::string> _list_sapi5_output_devices(const SpeechOptionsServices& services) {
    speech::SpeechSettings settings;
    settings.engine = speech::Engine::sapi5;
    std::unique_ptr<speech::SpeechOutput> output;
    try {
        output = services.create_output(settings);
    } catch (...) {
        return {};
    }
    if (!output) {
        return {};
    }
    std::vector<std::string> descriptions;
    try {
        collect_descriptions(*output, descriptions);
    } catch (...) {
        // What was collected so far still counts.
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
    names = common::normalize_device_names(names);
    if (names.empty()) {
        names.emplace_back(speech::DEFAULT_OUTPUT_DEVICE);
    }
    return names;
}

}  // namespace orlune::gui
