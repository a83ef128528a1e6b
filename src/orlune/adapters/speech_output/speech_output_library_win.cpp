// SPDX-License-Identifier: MIT
// Windows: the SAPI5 type over SAPI automation, and the auto output that
// prefers the running screen reader.

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/speech_output/windows_speech_win.h"

namespace orlune::adapters {

namespace {

class WindowsSpeechOutputLibrary final : public speech::SpeechOutputLibrary {
protected:
    bool do_auto_output_available() override { return true; }
    bool do_sapi5_output_available() override { return windows::sapi5_registered(); }
    std::unique_ptr<speech::SpeechOutput> do_make_auto_output() override {
        return windows::make_screen_reader_output();
    }
    std::unique_ptr<speech::Sapi5Output> do_make_sapi5_output() override {
        return windows::make_sapi5_output();
    }
    // SAPI's own ranges; the pitch is that of its XML markup.
    speech::SettingBounds do_sapi5_bounds() override {
        return {.min_rate = -10,
                .max_rate = 10,
                .min_pitch = -10,
                .max_pitch = 10,
                .min_volume = 0,
                .max_volume = 100};
    }
};

}  // namespace

std::shared_ptr<speech::SpeechOutputLibrary> make_platform_speech_output_library() {
    return std::make_shared<WindowsSpeechOutputLibrary>();
}

}  // namespace orlune::adapters
