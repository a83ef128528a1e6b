// SPDX-License-Identifier: MIT
// Whatever the settings file holds, reading it either refuses it or gives a
// record in normal form, and that record written out reads back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orlune/speech/speech_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune::speech;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto object = orlune::common::parse_json_object(bytes);
    if (!object) {
        return 0;
    }
    const SpeechSettings settings = speech_settings_from_dict(*object);
    if (normalize_speech_settings(settings) != settings) {
        std::abort();
    }
    const auto reread = orlune::common::parse_json_object(format_settings_file(settings));
    if (!reread || speech_settings_from_dict(*reread) != settings) {
        std::abort();
    }
    return 0;
}
