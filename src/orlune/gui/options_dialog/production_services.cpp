// SPDX-License-Identifier: MIT
// The options dialog's services in the running program.

#include "orlune/gui/options_dialog/options_services.h"
#include "orlune/zavro_client/zavro_protocol.h"

namespace orlune::gui {

// The closures that use the library capture the shared pointer by value, so it stays alive for as
// long as a copy of the services does, even after the caller has dropped its own reference.
SpeechOptionsServices make_speech_options_services(
    std::shared_ptr<speech::SpeechOutputLibrary> library,
    std::shared_ptr<audio::SoundOutput> sound_output) {
    SpeechOptionsServices services;
    services.engine_choices = [library] { return speech::available_engine_choices(library.get()); };
    services.create_output = [library](const speech::SpeechSettings& settings) {
        return speech::create_output(library.get(), settings, true);
    };
    services.load_sapi5_state = [library](const speech::SpeechSettings& settings) {
        return speech::load_sapi5_state(library.get(), settings);
    };
    services.setting_bounds = [library] { return speech::declared_bounds(library.get()); };
    // The output is moved into the closure, which then holds this function's share of it. A null
    // output gives nullopt, which keeps having no sound output apart from an output that lists no
    // devices.
    services.sound_output_device_names =
        [output = std::move(sound_output)]() -> std::optional<std::vector<std::string>> {
        if (!output) {
            return std::nullopt;
        }
        return output->device_names();
    };
    services.validate_zavro_uri = [](std::string_view uri) {
        return zavro_client::validate_zavro_uri(uri);
    };
    return services;
}

}  // namespace orlune::gui
