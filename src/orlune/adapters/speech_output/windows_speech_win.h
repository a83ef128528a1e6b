// SPDX-License-Identifier: MIT
#pragma once

// Shared pieces of the Windows speech outputs: COM set-up, text conversion
// and the constructors of the two output kinds. Windows only.

#include <windows.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "orlune/speech/speech_output_library.h"

namespace orlune::adapters::windows {

// Keeps COM initialized on this thread for the life of an output object; the
// object must be destroyed on the thread that made it.
class ComScope {
public:
    ComScope() {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // RPC_E_CHANGED_MODE: the thread already lives in another apartment,
        // which serves as well, but is not ours to end.
        _owned = SUCCEEDED(result);
        if (FAILED(result) && result != RPC_E_CHANGED_MODE) {
            throw std::runtime_error("COM could not be initialized");
        }
    }
    ~ComScope() {
        if (_owned) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool _owned = false;
};

inline std::wstring widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

inline void check(HRESULT result, const char* what) {
    if (FAILED(result)) {
        throw std::runtime_error(std::string("SAPI5 failed to ") + what);
    }
}

// A SAPI5 voice with its own default voice, device and values. Throws when
// SAPI5 is missing. Call on the thread that will use it.
std::unique_ptr<speech::Sapi5Output> make_sapi5_output();

// Whether the SAPI5 voice class is registered on this system.
bool sapi5_registered();

// The auto output: the running screen reader (NVDA, JAWS, or any that sets
// the screen-reader flag), else the system voice. Throws when none exists.
std::unique_ptr<speech::SpeechOutput> make_screen_reader_output();

// How long a screen reader that tells no end is taken to speak a text: half a
// second, and 60 ms for each UTF-16 unit (about 200 words a minute).
std::chrono::milliseconds estimated_speaking_time(std::wstring_view text);

}  // namespace orlune::adapters::windows
