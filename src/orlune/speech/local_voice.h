// SPDX-License-Identifier: MIT
#pragma once

// LocalVoice: the voice of Orlune's own connection to the local speech
// server (output module, voice, rate, pitch and volume), apart from the
// screen reader's. A plain value; empty or none means the server's default.

#include <optional>
#include <string>
#include <vector>

namespace orlune::speech {

struct LocalVoice {
    std::string output_module{};
    std::string voice{};
    std::optional<int> rate{};    // -100 to 100
    std::optional<int> pitch{};   // -100 to 100
    std::optional<int> volume{};  // -100 to 100

    bool operator==(const LocalVoice&) const = default;
};

// One voice the local speech server offers for an output module.
struct LocalVoiceEntry {
    std::string name;      // what LocalVoice::voice holds
    std::string language;  // a language code ("en", "de-DE"), or empty
    std::string variant;   // the server's dialect or voice type, or "none"

    bool operator==(const LocalVoiceEntry&) const = default;
};

struct LocalModuleVoices {
    std::string module;  // what LocalVoice::output_module holds
    std::vector<LocalVoiceEntry> voices;

    bool operator==(const LocalModuleVoices&) const = default;
};

// What the local speech server offers now, in its own order: the output
// modules with their voices, and the voices of the module it uses by default
// (for a LocalVoice with no module).
struct LocalVoiceCatalogue {
    std::vector<LocalModuleVoices> modules;
    std::vector<LocalVoiceEntry> default_module_voices;

    bool operator==(const LocalVoiceCatalogue&) const = default;
};

// The highest and lowest rate, pitch and volume the local server takes.
inline constexpr int LOCAL_VOICE_MIN = -100;
inline constexpr int LOCAL_VOICE_MAX = 100;

}  // namespace orlune::speech
