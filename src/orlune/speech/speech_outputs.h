// SPDX-License-Identifier: MIT
#pragma once

// The speech output factory: turns a settings record into an output of the
// given speech output library (an auto output, or a SAPI5 output with the
// user's voice, device, rate, pitch and volume), lists the engines that can be
// offered, reads SAPI5's state for the options dialog, releases outputs and
// computes output signatures.
//
// Every creation has two modes: strict, where a failure throws
// SpeechOutputError with a message for the user, and non-strict, where a
// failure gives no output and no message.
//
// Threads: the speaker's speech thread, and the UI thread for the options
// dialog's SAPI5 probe. Every function takes the library to make outputs with;
// null stands for none, with no output type available.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "orlune/speech/speech_output_library.h"
#include "orlune/speech/speech_settings.h"

namespace orlune::speech {

// A creation failed in strict mode; what() is shown to the user unchanged.
class SpeechOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* SAPI5_NOT_AVAILABLE = "The SAPI5 speech engine is not available.";
inline constexpr const char* SAPI5_NOT_INITIALIZED =
    "The SAPI5 speech engine could not be initialized.";
inline constexpr const char* AUTO_NOT_INITIALIZED =
    "The Auto speech engine could not be initialized.";
inline constexpr const char* SPEECH_LIBRARY_MISSING =
    "The speech output library is not installed. Install Orlune's dependencies first.";

// The SAPI5 voices, the values in use and the range bounds, for the options
// dialog. An immutable value.
struct Sapi5SettingsState {
    std::vector<std::string> voices;
    std::string voice;
    int rate = 0;
    int pitch = 0;
    int volume = 0;
    SettingBounds bounds;

    friend bool operator==(const Sapi5SettingsState&, const Sapi5SettingsState&) = default;
};

// What the speaker compares to tell a freshly made output from the one it
// holds. Compared by value.
struct OutputSignature {
    OutputType type = OutputType::automatic;
    // Only when the output answers the question: the kind of the output it
    // would speak through, or nothing for none (a failed query included).
    std::optional<std::optional<std::string>> first_output;
    // Only when the output answers the question: its system output answer, or
    // nothing when the query failed.
    std::optional<std::optional<bool>> system_output;

    friend bool operator==(const OutputSignature&, const OutputSignature&) = default;
};

// The ranges the library's SAPI5 type declares; the fallbacks when there is no
// library, its SAPI5 type is unavailable or reading the bounds fails.
SettingBounds declared_bounds(SpeechOutputLibrary* library);

// Auto, SAPI5 when the SAPI5 type is available, and ZAVRO, each with its
// identifier and label.
std::vector<EngineName> available_engine_choices(SpeechOutputLibrary* library);

// An output for the normalized settings: SAPI5 for the SAPI5 engine and for
// Auto with a chosen device, else the auto output (itself replaced by SAPI5
// when it would speak with the system voice). Non-strict: nullptr on failure,
// with the library's words for it in `failure` when given ("The speech server
// (Speech Dispatcher) is not running.").
std::unique_ptr<SpeechOutput> create_output(SpeechOutputLibrary* library,
                                            const SpeechSettings& settings, bool strict = false,
                                            std::string* failure = nullptr);

// The state of a SAPI5 probe made in strict mode from the settings (or the
// default record with the SAPI5 engine), with the settings applied. Throws
// SpeechOutputError, or the library's own error while reading back. The probe
// is released before returning.
Sapi5SettingsState load_sapi5_state(SpeechOutputLibrary* library,
                                    const std::optional<SpeechSettings>& settings = std::nullopt);

// Points the output at the first audio output device whose trimmed, non-blank
// description matches the device name (common::match_device_name); never fails.
void _apply_sapi5_output_device(Sapi5Output& output, const std::string& device_name);

// Stops, then closes the output, ignoring failures.
void _dispose_output(SpeechOutput* output) noexcept;

// The signature of the output, querying it afresh; nothing for no output.
std::optional<OutputSignature> _output_signature(SpeechOutput* output);

// The device-name key.
std::string _normalize_device_name(std::string_view device_name);

}  // namespace orlune::speech
