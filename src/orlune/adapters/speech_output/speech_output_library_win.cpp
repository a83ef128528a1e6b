// Windows: the SAPI5 type over SAPI automation, and the auto output that
// prefers the running screen reader.

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/speech_output/windows_speech_win.h"

namespace orlune::adapters {

namespace {

class WindowsSpeechOutputLibrary final : public speech::SpeechOutputLibrary {
public:
    bool auto_output_available() override { return true; }
    bool sapi5_output_available() override { return windows::sapi5_registered(); }
    std::unique_ptr<speech::SpeechOutput> make_auto_output() override {
        return windows::make_screen_reader_output();
    }
    std::unique_ptr<speech::Sapi5Output> make_sapi5_output() override {
        return windows::make_sapi5_output();
    }
    // SAPI's own ranges; the pitch is that of its XML markup.
    std::optional<int> sapi5_bound(std::string_view name) override {
        if (name == "min_rate" || name == "min_pitch") {
            return -10;
        }
        if (name == "max_rate" || name == "max_pitch") {
            return 10;
        }
        if (name == "min_volume") {
            return 0;
        }
        if (name == "max_volume") {
            return 100;
        }
        return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<speech::SpeechOutputLibrary> make_platform_speech_output_library() {
    return std::make_shared<WindowsSpeechOutputLibrary>();
}

}  // namespace orlune::adapters
