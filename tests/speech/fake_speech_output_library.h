#pragma once

// A scriptable speech output library for tests: each knob says what the next
// outputs do, and every call on an output is written to one shared log as
// "<kind>#<n> <operation>[ <argument>]" (for example "sapi5#2 set_rate 3").

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "orlune/speech/speech_output_library.h"

namespace orlune::speech::testing {

struct FakeDevice {
    std::string description;
    bool unreadable = false;  // GetDescription throws
};

struct FakeScript {
    bool auto_available = true;
    bool sapi5_available = true;
    bool auto_construction_fails = false;
    bool sapi5_construction_fails = false;

    // The auto output.
    std::set<OutputOperation> auto_offers{OutputOperation::get_first_available_output,
                                          OutputOperation::is_system_output, OutputOperation::stop,
                                          OutputOperation::close};
    std::optional<std::string> first_output = "screen_reader";
    bool first_output_fails = false;
    bool system_output = false;
    bool system_output_fails = false;
    bool auto_speak_fails = false;
    bool auto_stop_fails = false;

    // The SAPI5 output.
    std::vector<std::string> voices{"Alice", "Bob Voice"};
    std::optional<std::string> initial_voice = "Alice";
    int initial_rate = 0, initial_pitch = 0, initial_volume = 100;
    std::set<std::string> refused;  // setters that throw: "set_voice", "set_rate", ...
    bool list_voices_fails = false;
    bool offers_object = true;
    bool offers_get_audio_outputs = true;
    bool get_audio_outputs_fails = false;
    bool offers_count = true;
    bool count_fails = false;
    bool assignment_fails = false;
    std::vector<FakeDevice> devices;
    std::string initial_device = "(initial)";
    SettingBounds bounds;
    bool bounds_fail = false;
};

struct FakeLog {
    std::vector<std::string> lines;
    int made = 0;
    int alive = 0;  // output objects not yet destroyed
};

class FakeAutoOutput final : public SpeechOutput {
public:
    FakeAutoOutput(FakeScript& script, std::shared_ptr<FakeLog> log)
        : _script(script), _log(std::move(log)), _name("auto#" + std::to_string(++_log->made)) {
        ++_log->alive;
    }
    ~FakeAutoOutput() override { --_log->alive; }

    std::string kind() const override { return std::string(OUTPUT_KIND_AUTO); }
    bool offers(OutputOperation op) const override { return _script.auto_offers.count(op) > 0; }
    std::optional<std::string> get_first_available_output() override {
        require(OutputOperation::get_first_available_output);
        if (_script.first_output_fails) {
            throw std::runtime_error("get_first_available_output failed");
        }
        return _script.first_output;
    }
    bool is_system_output() override {
        require(OutputOperation::is_system_output);
        if (_script.system_output_fails) {
            throw std::runtime_error("is_system_output failed");
        }
        return _script.system_output;
    }
    void speak(const std::string& text, bool interrupt) override {
        if (_script.auto_speak_fails) {
            throw std::runtime_error("speak failed");
        }
        log(std::string(interrupt ? "speak! " : "speak ") + text);
    }
    void stop() override {
        require(OutputOperation::stop);
        log("stop");
        if (_script.auto_stop_fails) {
            throw std::runtime_error("stop failed");
        }
    }
    void close() override {
        require(OutputOperation::close);
        log("close");
    }

private:
    void require(OutputOperation op) const {
        if (!offers(op)) {
            throw MissingOperationError("not offered");
        }
    }
    void log(const std::string& line) { _log->lines.push_back(_name + " " + line); }

    FakeScript& _script;
    std::shared_ptr<FakeLog> _log;
    std::string _name;
};

class FakeToken final : public AudioOutputToken {
public:
    explicit FakeToken(FakeDevice described) : device(std::move(described)) {}
    std::string GetDescription() override {
        if (device.unreadable) {
            throw std::runtime_error("unreadable description");
        }
        return device.description;
    }
    FakeDevice device;
};

class FakeTokens final : public AudioOutputTokens {
public:
    explicit FakeTokens(const FakeScript& script) : _script(script) {}
    bool offers(OutputOperation op) const override {
        return op == OutputOperation::Count && _script.offers_count;
    }
    long Count() override {
        if (_script.count_fails) {
            throw std::runtime_error("Count failed");
        }
        return static_cast<long>(_script.devices.size());
    }
    std::shared_ptr<AudioOutputToken> Item(long index) override {
        return std::make_shared<FakeToken>(_script.devices.at(static_cast<std::size_t>(index)));
    }

private:
    const FakeScript& _script;
};

class FakeVoice final : public AutomationVoice {
public:
    FakeVoice(const FakeScript& script, std::string& device) : _script(script), _device(device) {}
    bool offers(OutputOperation op) const override {
        return op == OutputOperation::GetAudioOutputs && _script.offers_get_audio_outputs;
    }
    std::shared_ptr<AudioOutputTokens> GetAudioOutputs() override {
        if (_script.get_audio_outputs_fails) {
            throw std::runtime_error("GetAudioOutputs failed");
        }
        return std::make_shared<FakeTokens>(_script);
    }
    void set_AudioOutput(const std::shared_ptr<AudioOutputToken>& token) override {
        if (_script.assignment_fails) {
            throw std::runtime_error("AudioOutput refused");
        }
        _device = dynamic_cast<FakeToken&>(*token).device.description;
    }

private:
    const FakeScript& _script;
    std::string& _device;
};

class FakeSapi5Output final : public Sapi5Output {
public:
    FakeSapi5Output(FakeScript& script, std::shared_ptr<FakeLog> log)
        : voice(script.initial_voice),
          rate(script.initial_rate),
          pitch(script.initial_pitch),
          volume(script.initial_volume),
          device(script.initial_device),
          _script(script),
          _log(std::move(log)),
          _name("sapi5#" + std::to_string(++_log->made)) {
        ++_log->alive;
    }
    ~FakeSapi5Output() override { --_log->alive; }

    std::string kind() const override { return std::string(OUTPUT_KIND_SAPI5); }
    bool offers(OutputOperation op) const override {
        return op == OutputOperation::stop || op == OutputOperation::close ||
               (op == OutputOperation::object && _script.offers_object);
    }
    void speak(const std::string& text, bool interrupt) override {
        log(std::string(interrupt ? "speak! " : "speak ") + text);
    }
    void stop() override { log("stop"); }
    void close() override { log("close"); }
    std::vector<std::string> list_voices() override {
        if (_script.list_voices_fails) {
            throw std::runtime_error("list_voices failed");
        }
        return _script.voices;
    }
    std::optional<std::string> get_voice() override { return voice; }
    void set_voice(const std::string& name) override { voice = set("set_voice", name); }
    int get_rate() override { return rate; }
    void set_rate(int value) override { rate = set("set_rate", value); }
    int get_pitch() override { return pitch; }
    void set_pitch(int value) override { pitch = set("set_pitch", value); }
    int get_volume() override { return volume; }
    void set_volume(int value) override { volume = set("set_volume", value); }
    std::shared_ptr<AutomationVoice> object() override {
        return std::make_shared<FakeVoice>(_script, device);
    }

    std::optional<std::string> voice;
    int rate, pitch, volume;
    std::string device;

private:
    template <typename T>
    T set(const std::string& what, T value) {
        if (_script.refused.count(what) > 0) {
            throw std::runtime_error(what + " refused");
        }
        return value;
    }
    void log(const std::string& line) { _log->lines.push_back(_name + " " + line); }

    FakeScript& _script;
    std::shared_ptr<FakeLog> _log;
    std::string _name;
};

class FakeSpeechOutputLibrary final : public SpeechOutputLibrary {
public:
    bool auto_output_available() override { return script.auto_available; }
    bool sapi5_output_available() override { return script.sapi5_available; }
    std::unique_ptr<SpeechOutput> make_auto_output() override {
        if (script.auto_construction_fails) {
            throw std::runtime_error("no auto output");
        }
        return std::make_unique<FakeAutoOutput>(script, log);
    }
    std::unique_ptr<Sapi5Output> make_sapi5_output() override {
        if (script.sapi5_construction_fails) {
            throw std::runtime_error("no SAPI5 output");
        }
        return std::make_unique<FakeSapi5Output>(script, log);
    }
    SettingBounds sapi5_bounds() override {
        if (script.bounds_fail) {
            throw std::runtime_error("bounds unreadable");
        }
        return script.bounds;
    }

    FakeScript script;
    std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>();
};

// Installs a fresh fake library for the life of the object.
class InstalledFakeLibrary {
public:
    InstalledFakeLibrary()
        : fake(std::make_shared<FakeSpeechOutputLibrary>()),
          _previous(install_speech_output_library(fake)) {}
    ~InstalledFakeLibrary() { install_speech_output_library(_previous); }
    InstalledFakeLibrary(const InstalledFakeLibrary&) = delete;
    InstalledFakeLibrary& operator=(const InstalledFakeLibrary&) = delete;

    FakeScript& script() { return fake->script; }
    std::vector<std::string>& log() { return fake->log->lines; }

    std::shared_ptr<FakeSpeechOutputLibrary> fake;

private:
    std::shared_ptr<SpeechOutputLibrary> _previous;
};

}  // namespace orlune::speech::testing
