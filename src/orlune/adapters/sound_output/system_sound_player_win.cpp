// SPDX-License-Identifier: MIT
// clang-format off
#include <windows.h>  // must come before mmsystem.h
#include <mmsystem.h>
// clang-format on

#include "orlune/adapters/sound_output/system_sound_player.h"

namespace orlune::adapters::sound_output {
namespace {

// Starts WAV files through PlaySound and reports a refusal as UTF-8 text. play_file returns
// nothing on success; otherwise describe_last_error builds the message from the thread's last
// error code, with utf8_from_wide converting the system's wording. That code must be read before
// another system call can replace it.
std::string utf8_from_wide(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    // The size counts the terminating null: "abc" gives 4, so the string holds 3 characters.
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::string describe_last_error() {
    const DWORD code = GetLastError();
    if (code == 0) {
        return "the system could not play the file";  // PlaySound often sets no error code
    }
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text;
    if (length != 0 && message != nullptr) {
        text = utf8_from_wide(message);
        // FormatMessageW allocated this buffer, so it is released here once its text is copied.
        LocalFree(message);
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
    }
    if (text.empty()) {
        text = "PlaySound failed (error " + std::to_string(code) + ")";
    }
    return text;
}

class PlaySoundPlayer : public audio::SystemSoundPlayer {
public:
    std::optional<std::string> play_file(const std::filesystem::path& path) override {
        // Clears any older code, which would otherwise be reported when PlaySoundW fails without
        // setting one.
        SetLastError(0);
        // SND_ASYNC returns once playback starts, so success does not mean the clip has ended.
        if (PlaySoundW(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC)) {
            return std::nullopt;
        }
        return describe_last_error();
    }
    void stop() noexcept override { PlaySoundW(nullptr, nullptr, 0); }
};

}  // namespace

std::shared_ptr<audio::SystemSoundPlayer> make_system_sound_player() {
    return std::make_shared<PlaySoundPlayer>();
}

}  // namespace orlune::adapters::sound_output
