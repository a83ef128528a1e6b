// The options dialog's services in the running program.

#include "orlune/adapters/sound_output/sdl_sound_output.h"
#include "orlune/gui/options_dialog/options_services.h"
#include "orlune/zavro_client/zavro_protocol.h"

namespace orlune::gui {

SpeechOptionsServices make_speech_options_services() {
    SpeechOptionsServices services;
    services.engine_choices = [] { return speech::available_engine_choices(); };
    services.create_output = [](const speech::SpeechSettings& settings) {
        return speech::create_output(settings, true);
    };
    services.load_sapi5_state = [](const speech::SpeechSettings& settings) {
        return speech::load_sapi5_state(settings);
    };
    services.setting_bounds = [] {
        return speech::declared_bounds(speech::speech_output_library().get());
    };
    services.sound_output_device_names = []() -> std::optional<std::vector<std::string>> {
        const auto& output = adapters::sound_output::internal::SHARED_SOUND_OUTPUT;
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
