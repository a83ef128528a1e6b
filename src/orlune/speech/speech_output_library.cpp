#include "orlune/speech/speech_output_library.h"

#include <mutex>

#include "orlune/speech/speech_settings.h"

namespace orlune::speech {

namespace {

[[noreturn]] void missing(std::string_view operation) {
    throw MissingOperationError("the object does not offer " + std::string(operation));
}

// What the program has before a library is installed: nothing to speak with.
class NoSpeechOutputLibrary final : public SpeechOutputLibrary {
public:
    bool auto_output_available() override { return false; }
    bool sapi5_output_available() override { return false; }
    std::unique_ptr<SpeechOutput> make_auto_output() override {
        throw std::runtime_error("no speech output library is installed");
    }
    std::unique_ptr<Sapi5Output> make_sapi5_output() override {
        throw std::runtime_error("no speech output library is installed");
    }
    SettingBounds sapi5_bounds() override { return {}; }
};

std::mutex library_mutex;

std::shared_ptr<SpeechOutputLibrary>& installed_library() {
    static std::shared_ptr<SpeechOutputLibrary> library = std::make_shared<NoSpeechOutputLibrary>();
    return library;
}

}  // namespace

long AudioOutputTokens::Count() {
    missing("Count");
}

std::shared_ptr<AudioOutputTokens> AutomationVoice::GetAudioOutputs() {
    missing("GetAudioOutputs");
}

std::optional<std::string> SpeechOutput::get_first_available_output() {
    missing("get_first_available_output");
}

bool SpeechOutput::is_system_output() {
    missing("is_system_output");
}

void SpeechOutput::stop() {
    missing("stop");
}

void SpeechOutput::close() {
    missing("close");
}

std::shared_ptr<AutomationVoice> Sapi5Output::object() {
    missing("object");
}

std::shared_ptr<SpeechOutputLibrary> speech_output_library() {
    std::lock_guard lock(library_mutex);
    return installed_library();
}

std::shared_ptr<SpeechOutputLibrary> install_speech_output_library(
    std::shared_ptr<SpeechOutputLibrary> library) {
    if (!library) {
        library = std::make_shared<NoSpeechOutputLibrary>();
    }
    std::lock_guard lock(library_mutex);
    std::swap(installed_library(), library);
    return library;
}

}  // namespace orlune::speech
