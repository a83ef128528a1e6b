#include "orlune/speech/speech_outputs.h"

#include "orlune/common/device_names.h"
#include "orlune/common/text.h"

namespace orlune::speech {

namespace {

// Runs an optional operation when offered; a failure is ignored.
template <typename Call>
void call_if_offered(SpeechOutput& output, OutputOperation op, Call call) noexcept {
    if (!output.offers(op)) {
        return;
    }
    try {
        call();
    } catch (...) {
    }
}

}  // namespace

SettingBounds declared_bounds(SpeechOutputLibrary* library) {
    if (library == nullptr || !library->sapi5_output_available()) {
        return {};
    }
    // The library is a platform component: bounds it cannot read count as
    // none declared.
    try {
        return library->sapi5_bounds();
    } catch (...) {
        return {};
    }
}

std::vector<EngineName> available_engine_choices() {
    std::vector<EngineName> choices;
    const bool sapi5 = speech_output_library()->sapi5_output_available();
    for (const EngineName& name : ENGINE_LABELS) {
        if (name.engine != Engine::sapi5 || sapi5) {
            choices.push_back(name);
        }
    }
    return choices;
}

std::unique_ptr<SpeechOutput> create_output(const SpeechSettings& settings, bool strict) {
    const SpeechSettings normal =
        normalize_speech_settings(settings, declared_bounds(speech_output_library().get()));
    if (normal.engine == Engine::sapi5) {
        if (auto output = _create_sapi5_output(normal, strict)) {
            return output;
        }
    } else if (normal.engine == Engine::automatic &&
               normal.output_device != DEFAULT_OUTPUT_DEVICE) {
        if (auto output = _create_sapi5_output(normal, false)) {
            return output;
        }
    }
    // The auto type's availability is checked first thing in there, with the
    // same message in strict mode.
    return _create_auto_output(normal, strict);
}

std::unique_ptr<Sapi5Output> _create_sapi5_output(const SpeechSettings& settings, bool strict) {
    auto library = speech_output_library();
    if (!library->sapi5_output_available()) {
        if (strict) {
            throw SpeechOutputError(SAPI5_NOT_AVAILABLE);
        }
        return nullptr;
    }
    std::unique_ptr<Sapi5Output> output;
    try {
        output = library->make_sapi5_output();
        if (!output) {
            throw std::runtime_error("no SAPI5 output");
        }
        _apply_sapi5_settings(*output, settings);
    } catch (...) {
        _dispose_output(output.get());
        if (strict) {
            throw SpeechOutputError(SAPI5_NOT_INITIALIZED);
        }
        return nullptr;
    }
    return output;
}

std::unique_ptr<SpeechOutput> _create_auto_output(const SpeechSettings& settings, bool strict) {
    auto library = speech_output_library();
    if (!library->auto_output_available()) {
        if (strict) {
            throw SpeechOutputError(SPEECH_LIBRARY_MISSING);
        }
        return nullptr;
    }
    std::unique_ptr<SpeechOutput> output;
    try {
        output = library->make_auto_output();
    } catch (...) {
    }
    if (!output) {
        if (strict) {
            throw SpeechOutputError(AUTO_NOT_INITIALIZED);
        }
        return nullptr;
    }
    std::optional<std::string> first;
    if (output->offers(OutputOperation::get_first_available_output)) {
        try {
            first = output->get_first_available_output();
        } catch (...) {
        }
    }
    bool system = false;
    if (output->offers(OutputOperation::is_system_output)) {
        try {
            system = output->is_system_output();
        } catch (...) {
        }
    }
    if (first && system) {
        // A SAPI5 voice with the user's settings is preferred to the system voice.
        if (auto sapi5 = _create_sapi5_output(settings, false)) {
            _dispose_output(output.get());
            return sapi5;
        }
    }
    return output;
}

void _apply_sapi5_settings(Sapi5Output& output, const SpeechSettings& settings) {
    if (!settings.voice.empty()) {
        const auto voices = output.list_voices();
        for (const auto& name : voices) {
            if (name == settings.voice) {
                output.set_voice(name);
                break;
            }
        }
    }
    _apply_sapi5_output_device(output, settings.output_device);
    output.set_rate(settings.rate);
    output.set_pitch(settings.pitch);
    output.set_volume(settings.volume);
}

void _apply_sapi5_output_device(Sapi5Output& output, const std::string& device_name) {
    const std::string wanted = common::trim(device_name);
    if (wanted.empty()) {
        return;
    }
    try {
        if (!output.offers(OutputOperation::object)) {
            return;
        }
        auto voice = output.object();
        if (!voice || !voice->offers(OutputOperation::GetAudioOutputs)) {
            return;
        }
        auto tokens = voice->GetAudioOutputs();
        if (!tokens) {
            return;
        }
        long count = 0;
        if (tokens->offers(OutputOperation::Count)) {
            try {
                count = tokens->Count();
            } catch (...) {
                count = 0;
            }
        }
        for (long index = 0; index < count; ++index) {
            std::shared_ptr<AudioOutputToken> token;
            std::string description;
            try {
                token = tokens->Item(index);
                if (!token) {
                    continue;
                }
                description = common::trim(token->GetDescription());
            } catch (...) {
                continue;
            }
            if (description.empty() ||
                !common::match_device_name({description}, wanted).has_value()) {
                continue;
            }
            try {
                voice->set_AudioOutput(token);
            } catch (...) {
            }
            return;
        }
    } catch (...) {
        // The device stays as it was.
    }
}

void _dispose_output(SpeechOutput* output) noexcept {
    if (output == nullptr) {
        return;
    }
    call_if_offered(*output, OutputOperation::stop, [&] { output->stop(); });
    call_if_offered(*output, OutputOperation::close, [&] { output->close(); });
}

OutputSignature _output_signature(SpeechOutput* output) {
    if (output == nullptr) {
        return std::nullopt;
    }
    std::vector<SignatureValue> values{output->kind()};
    if (output->offers(OutputOperation::get_first_available_output)) {
        SignatureValue first = NoOutput{};
        try {
            if (auto kind = output->get_first_available_output()) {
                first = *kind;
            }
        } catch (...) {
        }
        values.push_back(std::move(first));
    }
    if (output->offers(OutputOperation::is_system_output)) {
        SignatureValue answer = NoAnswer{};
        try {
            answer = output->is_system_output();
        } catch (...) {
        }
        values.push_back(std::move(answer));
    }
    return values;
}

std::string _normalize_device_name(std::string_view device_name) {
    return common::device_name_key(device_name);
}

Sapi5SettingsState load_sapi5_state(const std::optional<SpeechSettings>& settings) {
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
    } probe{create_output(wanted, true)};
    if (!probe.output) {
        throw SpeechOutputError(SAPI5_NOT_AVAILABLE);
    }
    auto* sapi5 = dynamic_cast<Sapi5Output*>(probe.output.get());
    if (sapi5 == nullptr) {
        throw SpeechOutputError(SAPI5_NOT_AVAILABLE);
    }
    Sapi5SettingsState state;
    state.voices = sapi5->list_voices();
    state.voice = sapi5->get_voice().value_or("");
    state.rate = sapi5->get_rate();
    state.pitch = sapi5->get_pitch();
    state.volume = sapi5->get_volume();
    state.bounds = declared_bounds(speech_output_library().get());
    return state;
}

}  // namespace orlune::speech
