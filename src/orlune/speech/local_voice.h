#pragma once

// LocalVoice: the voice of Orlune's own connection to the local speech
// server (output module, voice, rate, pitch and volume), apart from the
// screen reader's. A plain value; empty or none means the server's default.

#include <optional>
#include <string>

namespace orlune::speech {

struct LocalVoice {
    std::string output_module{};
    std::string voice{};
    std::optional<int> rate{};    // -100 to 100
    std::optional<int> pitch{};   // -100 to 100
    std::optional<int> volume{};  // -100 to 100

    bool operator==(const LocalVoice&) const = default;
};

}  // namespace orlune::speech
