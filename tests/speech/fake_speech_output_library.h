// SPDX-License-Identifier: MIT
#pragma once

// A scriptable speech output library for tests: each knob says what the next
// outputs do, and every call on an output is written to one shared log as
// "<kind>#<n> <operation>[ <argument>]" (for example "sapi5#2 set_rate 3").

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "orlune/speech/speech_output_library.h"

namespace orlune::speech::testing {

// Stands in for the real speech output library in tests. The library object holds one script and
// one log, and the outputs it makes keep a reference to that script and share that log. An output
// reads most knobs at the moment of a call, so a test can change them after the output is made;
// the initial SAPI5 values are the exception, copied once at construction. Failures are thrown as
// ordinary exceptions from the do_ methods that the base classes declare.
struct FakeDevice {
    std::string description;
    bool unreadable = false;  // left out of the device list
};

// The operations an auto output may lack: without one, its question goes
// unanswered, or its stop or close does nothing.
enum class FakeOperation { first_available_output, is_system_output, stop, close };

// The defaults describe a library where both outputs are available, the auto output offers every
// operation and nothing fails, so a test sets only the knobs it is about.
struct FakeScript {
    bool auto_available = true;
    bool sapi5_available = true;
    bool auto_construction_fails = false;
    bool sapi5_construction_fails = false;

    // The auto output.
    std::set<FakeOperation> auto_offers{FakeOperation::first_available_output,
                                        FakeOperation::is_system_output, FakeOperation::stop,
                                        FakeOperation::close};
    // Handed back as it stands, nullopt included, but only while first_output_fails is off, since
    // that knob is checked first.
    std::optional<std::string> first_output = "screen_reader";
    bool first_output_fails = false;
    bool system_output = false;
    bool system_output_fails = false;
    bool auto_speak_fails = false;
    bool auto_stop_fails = false;
    // Called on the speech thread with each text an auto output speaks; a
    // test may hold that thread here.
    std::function<void(const std::string&)> on_speak;
    // What the local speech server offers.
    LocalVoiceCatalogue catalogue;

    // The SAPI5 output.
    std::vector<std::string> voices{"Alice", "Bob Voice"};
    // Copied into an output when it is made; a later change here reaches only outputs made
    // afterwards. The same holds for the initial rate, pitch, volume and device.
    std::optional<std::string> initial_voice = "Alice";
    int initial_rate = 0, initial_pitch = 0, initial_volume = 100;
    // Matched by exact name against what the do_set_ methods pass on, so a misspelt entry refuses
    // nothing.
    std::set<std::string> refused;  // setters that throw: "set_voice", "set_rate", ...
    bool list_voices_fails = false;
    bool list_devices_fails = false;
    bool select_device_fails = false;
    // Empty by default, so selecting a device throws std::invalid_argument until a test adds one
    // with that description.
    std::vector<FakeDevice> devices;
    // Need not be in `devices`: it is only the value an output's `device` field starts with.
    std::string initial_device = "(initial)";
    SettingBounds bounds;
    bool bounds_fail = false;
};

struct FakeLog {
    std::vector<std::string> lines;
    // Counts both kinds together and never goes down, so numbers are unique in a log: an auto
    // output followed by a SAPI5 output gives "auto#1" and "sapi5#2".
    int made = 0;
    int alive = 0;  // output objects not yet destroyed
};

class FakeAutoOutput final : public SpeechOutput {
public:
    // The name is built from _log, not from the parameter, which has been moved from by then. This
    // relies on _log being declared before _name, because members are initialised in declaration
    // order.
    FakeAutoOutput(FakeScript& script, std::shared_ptr<FakeLog> log)
        : _script(script), _log(std::move(log)), _name("auto#" + std::to_string(++_log->made)) {
        ++_log->alive;
    }
    // The shared pointer keeps the log in being until here, even when the library that made the
    // output has already gone.
    ~FakeAutoOutput() override { --_log->alive; }

    OutputType type() const override { return OutputType::automatic; }
    // Worked out from auto_offers at each call, in the order first available output, then system
    // output.
    RouteQuestions route_questions() const override {
        return {offers(FakeOperation::first_available_output),
                offers(FakeOperation::is_system_output)};
    }

protected:
    std::optional<std::string> do_first_available_output() override {
        if (_script.first_output_fails) {
            throw std::runtime_error("get_first_available_output failed");
        }
        return _script.first_output;
    }
    bool do_is_system_output() override {
        if (_script.system_output_fails) {
            throw std::runtime_error("is_system_output failed");
        }
        return _script.system_output;
    }
    // A text "hi" is logged as "speak hi", or as "speak! hi" when it interrupts. A scripted
    // failure throws before the log line, so a failed speak leaves no trace in the log.
    void do_speak(const std::string& text, bool interrupt) override {
        if (_script.auto_speak_fails) {
            throw std::runtime_error("speak failed");
        }
        log(std::string(interrupt ? "speak! " : "speak ") + text);
        // Runs after the line is logged, so a test that holds the thread here already has the text
        // in the log.
        if (_script.on_speak) {
            _script.on_speak(text);
        }
    }
    // Without the stop operation this returns silently and auto_stop_fails has no effect. With it,
    // the line is logged before the failure is thrown, so a failed stop still shows in the log,
    // unlike a failed speak.
    void do_stop() override {
        if (!offers(FakeOperation::stop)) {
            return;
        }
        log("stop");
        if (_script.auto_stop_fails) {
            throw std::runtime_error("stop failed");
        }
    }
    void do_close() override {
        if (offers(FakeOperation::close)) {
            log("close");
        }
    }

private:
    bool offers(FakeOperation op) const { return _script.auto_offers.count(op) > 0; }
    void log(const std::string& line) { _log->lines.push_back(_name + " " + line); }

    FakeScript& _script;
    std::shared_ptr<FakeLog> _log;
    std::string _name;
};

class FakeSapi5Output final : public Sapi5Output {
public:
    // The public fields are declared ahead of _script, so they are initialised from the `script`
    // parameter and not from the member.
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

    // Public so that a test can read what the setters left behind, or change a value as if
    // something other than the client had done so.
    std::optional<std::string> voice;
    int rate, pitch, volume;
    std::string device;

protected:
    void do_speak(const std::string& text, bool interrupt) override {
        log(std::string(interrupt ? "speak! " : "speak ") + text);
    }
    void do_stop() override { log("stop"); }
    void do_close() override { log("close"); }
    std::vector<std::string> do_list_voices() override {
        if (_script.list_voices_fails) {
            throw std::runtime_error("list_voices failed");
        }
        return _script.voices;
    }
    std::optional<std::string> do_get_voice() override { return voice; }
    // set() throws before the assignment happens, so a refused setter leaves the earlier value in
    // place. The other three setters work the same way.
    void do_set_voice(const std::string& name) override { voice = set("set_voice", name); }
    int do_get_rate() override { return rate; }
    void do_set_rate(int value) override { rate = set("set_rate", value); }
    int do_get_pitch() override { return pitch; }
    void do_set_pitch(int value) override { pitch = set("set_pitch", value); }
    int do_get_volume() override { return volume; }
    void do_set_volume(int value) override { volume = set("set_volume", value); }
    std::vector<std::string> do_list_audio_devices() override {
        if (_script.list_devices_fails) {
            throw std::runtime_error("the audio outputs cannot be listed");
        }
        std::vector<std::string> descriptions;
        for (const FakeDevice& listed : _script.devices) {
            // An unreadable device is skipped without an error, and the rest keep their order.
            if (!listed.unreadable) {
                descriptions.push_back(listed.description);
            }
        }
        return descriptions;
    }
    // Throws std::runtime_error when selection itself is scripted to fail, and
    // std::invalid_argument when no readable device has this exact description. `device` changes
    // only on a match.
    void do_select_audio_device(const std::string& description) override {
        if (_script.select_device_fails) {
            throw std::runtime_error("AudioOutput refused");
        }
        for (const FakeDevice& listed : _script.devices) {
            // An unreadable device cannot be selected even by its right description, in keeping
            // with its absence from the list.
            if (!listed.unreadable && listed.description == description) {
                device = description;
                return;
            }
        }
        throw std::invalid_argument("no such audio output");
    }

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
    // Outputs made directly, for tests of single steps.
    std::unique_ptr<FakeAutoOutput> auto_output() {
        return std::make_unique<FakeAutoOutput>(script, log);
    }
    std::unique_ptr<FakeSapi5Output> sapi5_output() {
        return std::make_unique<FakeSapi5Output>(script, log);
    }

    FakeScript script;
    std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>();

protected:
    // Availability and construction are separate knobs: the do_make_ methods do not look at this
    // one, so a test can have an output reported available that then fails to be made.
    bool do_auto_output_available() override { return script.auto_available; }
    bool do_sapi5_output_available() override { return script.sapi5_available; }
    std::unique_ptr<SpeechOutput> do_make_auto_output() override {
        if (script.auto_construction_fails) {
            throw std::runtime_error("no auto output");
        }
        return auto_output();
    }
    std::unique_ptr<Sapi5Output> do_make_sapi5_output() override {
        if (script.sapi5_construction_fails) {
            throw std::runtime_error("no SAPI5 output");
        }
        return sapi5_output();
    }
    SettingBounds do_sapi5_bounds() override {
        if (script.bounds_fail) {
            throw std::runtime_error("bounds unreadable");
        }
        return script.bounds;
    }
    // The stop token goes unused because the scripted catalogue is returned at once, with nothing
    // to wait for.
    LocalVoiceCatalogue do_local_voice_catalogue(std::stop_token) override {
        return script.catalogue;
    }
};

// A fresh fake library with short ways to its script and log; hand `fake` to
// whatever takes a library.
class FakeLibrary {
public:
    FakeScript& script() { return fake->script; }
    std::vector<std::string>& log() { return fake->log->lines; }
    // A borrowed pointer: `fake` keeps ownership, so the pointer is good only while some copy of
    // that shared pointer exists.
    SpeechOutputLibrary* get() const { return fake.get(); }

    // Shared, so code that is handed a copy can keep the library and its script in being after
    // this wrapper is gone.
    std::shared_ptr<FakeSpeechOutputLibrary> fake = std::make_shared<FakeSpeechOutputLibrary>();
};

}  // namespace orlune::speech::testing
