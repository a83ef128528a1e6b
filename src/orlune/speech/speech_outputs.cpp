// SPDX-License-Identifier: MIT
#include "orlune/speech/speech_outputs.h"

#include "orlune/common/device_names.h"
#include "orlune/common/text.h"

namespace orlune::speech {

// The steps of the factory, used only here.
// A configured SAPI5 output for a record in normal form, or nullptr / a throw.
std::unique_ptr<Sapi5Output> _create_sapi5_output(SpeechOutputLibrary* library,
                                                  const SpeechSettings& settings, bool strict);

// The auto output for a record in normal form, or the SAPI5 output that takes
// the place of the system voice; nullptr or a throw on failure.
std::unique_ptr<SpeechOutput> _create_auto_output(SpeechOutputLibrary* library,
                                                  const SpeechSettings& settings, bool strict,
                                                  std::string* failure = nullptr);

// Applies voice (when listed exactly), device, rate, pitch and volume, in that
// order; a failure of voice, rate, pitch or volume ends the steps and is the
// result.
OutputResult<> _apply_sapi5_settings(Sapi5Output& output, const SpeechSettings& settings);

namespace {

// The value of a read-back for the options dialog; its failure passes on with
// the library's own message.
template <typename T>
T value_or_throw(OutputResult<T> result) {
    if (!result) {
        throw std::runtime_error(result.error().message);
    }
    return std::move(result.value());
}

bool available(SpeechOutputLibrary* library, OutputType type) {
    return library != nullptr && library->available(type);
}

}  // namespace

SettingBounds declared_bounds(SpeechOutputLibrary* library) {
    return library != nullptr ? library->declared_bounds() : SettingBounds{};
}

std::vector<EngineName> available_engine_choices(SpeechOutputLibrary* library) {
    std::vector<EngineName> choices;
    const bool sapi5 = available(library, OutputType::sapi5);
    for (const EngineName& name : ENGINE_LABELS) {
        if (name.engine != Engine::sapi5 || sapi5) {
            choices.push_back(name);
        }
    }
    return choices;
}

std::unique_ptr<SpeechOutput> create_output(SpeechOutputLibrary* library,
                                            const SpeechSettings& settings, bool strict,
                                            std::string* failure) {
    if (failure != nullptr) {
        failure->clear();
    }
    const SpeechSettings normal = normalize_speech_settings(settings, declared_bounds(library));
    if (normal.engine == Engine::sapi5) {
        if (auto output = _create_sapi5_output(library, normal, strict)) {
            return output;
        }
    } else if (normal.engine == Engine::automatic &&
               normal.output_device != DEFAULT_OUTPUT_DEVICE) {
        if (auto output = _create_sapi5_output(library, normal, false)) {
            return output;
        }
    }
    // The auto type's availability is checked first thing in there, with the
    // same message in strict mode.
    return _create_auto_output(library, normal, strict, failure);
}

std::unique_ptr<Sapi5Output> _create_sapi5_output(SpeechOutputLibrary* library,
                                                  const SpeechSettings& settings, bool strict) {
    if (!available(library, OutputType::sapi5)) {
        if (strict) {
            throw SpeechOutputError(SAPI5_NOT_AVAILABLE);
        }
        return nullptr;
    }
    auto made = library->make_sapi5_output();
    std::unique_ptr<Sapi5Output> output = made ? std::move(made.value()) : nullptr;
    if (!output || !_apply_sapi5_settings(*output, settings)) {
        _dispose_output(output.get());
        if (strict) {
            throw SpeechOutputError(SAPI5_NOT_INITIALIZED);
        }
        return nullptr;
    }
    return output;
}

std::unique_ptr<SpeechOutput> _create_auto_output(SpeechOutputLibrary* library,
                                                  const SpeechSettings& settings, bool strict,
                                                  std::string* failure) {
    if (!available(library, OutputType::automatic)) {
        if (failure != nullptr && library != nullptr) {
            *failure = library->last_unavailable_reason();
        }
        if (strict) {
            throw SpeechOutputError(SPEECH_LIBRARY_MISSING);
        }
        return nullptr;
    }
    auto made = library->make_auto_output();
    if (!made) {
        if (failure != nullptr) {
            *failure = made.error().message;
        }
        if (strict) {
            throw SpeechOutputError(AUTO_NOT_INITIALIZED);
        }
        return nullptr;
    }
    std::unique_ptr<SpeechOutput> output = std::move(made.value());
    // A failing query counts as no output and as false.
    const SpeechOutput::RouteQuestions questions = output->route_questions();
    const bool has_first = questions.first_available_output &&
                           output->first_available_output().value_or(std::nullopt).has_value();
    const bool system = questions.is_system_output && output->is_system_output().value_or(false);
    if (has_first && system) {
        // A SAPI5 voice with the user's settings is preferred to the system voice.
        if (auto sapi5 = _create_sapi5_output(library, settings, false)) {
            _dispose_output(output.get());
            return sapi5;
        }
    }
    return output;
}

OutputResult<> _apply_sapi5_settings(Sapi5Output& output, const SpeechSettings& settings) {
    if (!settings.voice.empty()) {
        const auto voices = output.list_voices();
        if (!voices) {
            return voices.error();
        }
        for (const auto& name : voices.value()) {
            if (name == settings.voice) {
                if (auto chosen = output.set_voice(name); !chosen) {
                    return chosen;
                }
                break;
            }
        }
    }
    _apply_sapi5_output_device(output, settings.output_device);
    if (auto rate = output.set_rate(settings.rate); !rate) {
        return rate;
    }
    if (auto pitch = output.set_pitch(settings.pitch); !pitch) {
        return pitch;
    }
    return output.set_volume(settings.volume);
}

void _apply_sapi5_output_device(Sapi5Output& output, const std::string& device_name) {
    const std::string wanted = common::trim(device_name);
    if (wanted.empty()) {
        return;
    }
    // A device list that cannot be read leaves the device as it was.
    const auto devices = output.list_audio_devices();
    if (!devices) {
        return;
    }
    for (const std::string& description : devices.value()) {
        const std::string trimmed = common::trim(description);
        if (!trimmed.empty() && common::match_device_name({trimmed}, wanted).has_value()) {
            // A refused selection leaves the device as it was, too.
            (void)output.select_audio_device(description);
            return;
        }
    }
}

void _dispose_output(SpeechOutput* output) noexcept {
    if (output == nullptr) {
        return;
    }
    // Failures are ignored: close runs even when stop failed.
    (void)output->stop();
    (void)output->close();
}

std::optional<OutputSignature> _output_signature(SpeechOutput* output) {
    if (output == nullptr) {
        return std::nullopt;
    }
    OutputSignature signature;
    signature.type = output->type();
    const SpeechOutput::RouteQuestions questions = output->route_questions();
    if (questions.first_available_output) {
        signature.first_output.emplace(output->first_available_output().value_or(std::nullopt));
    }
    if (questions.is_system_output) {
        const auto answer = output->is_system_output();
        signature.system_output.emplace(answer ? std::optional<bool>(answer.value())
                                               : std::nullopt);
    }
    return signature;
}

std::string _normalize_device_name(std::string_view device_name) {
    return common::device_name_key(device_name);
}

Sapi5SettingsState load_sapi5_state(SpeechOutputLibrary* library,
                                    const std::optional<SpeechSettings>& settings) {
    SpeechSettings wanted;
    if (settings) {
        wanted = *settings;
    } else {
        wanted.engine = Engine::sapi5;
    }
    // The probe is released however this ends.
    struct Probe {
        std::unique_ptr<SpeechOutput> output;
        ~Probe() { _dispose_output(output.get()); }
    } probe{create_output(library, wanted, true)};
    auto* sapi5 = dynamic_cast<Sapi5Output*>(probe.output.get());
    if (sapi5 == nullptr) {
        throw SpeechOutputError(SAPI5_NOT_AVAILABLE);
    }
    Sapi5SettingsState state;
    state.voices = value_or_throw(sapi5->list_voices());
    state.voice = value_or_throw(sapi5->get_voice()).value_or("");
    state.rate = value_or_throw(sapi5->get_rate());
    state.pitch = value_or_throw(sapi5->get_pitch());
    state.volume = value_or_throw(sapi5->get_volume());
    state.bounds = declared_bounds(library);
    return state;
}

}  // namespace orlune::speech
