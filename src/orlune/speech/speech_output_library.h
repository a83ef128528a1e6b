#pragma once

// The port to the platform's speech output library: an auto output type (the
// running screen reader, or the system voice when none runs) and a SAPI5 output
// type, either of which may be unavailable. The adapters in
// orlune/adapters/speech_output implement it; tests pass fakes.
//
// Output objects are opaque to the program. Some of their operations are
// optional: `offers` tells whether an object has one, and calling an optional
// operation that the object does not offer throws MissingOperationError. Every
// operation may fail by throwing; the callers decide which failures matter.
//
// Threads: the speaker calls these objects on the UI thread; the options
// dialog too. An object is used by one thread at a time; the library's
// functions may be called from any thread.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "orlune/speech/speech_settings.h"

namespace orlune::speech {

// Thrown by an optional operation that the object does not offer.
class MissingOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The optional operations of output objects and automation objects.
enum class OutputOperation {
    get_first_available_output,
    is_system_output,
    stop,
    close,
    object,           // SAPI5 outputs: the automation voice object
    GetAudioOutputs,  // automation voice object
    Count,            // audio output token collection
};

// The concrete kinds the program tells apart in output signatures. Adapters
// may use other kind names for the outputs behind an auto output.
inline constexpr std::string_view OUTPUT_KIND_AUTO = "auto";
inline constexpr std::string_view OUTPUT_KIND_SAPI5 = "sapi5";

// An automation audio output token: one audio device.
class AudioOutputToken {
public:
    virtual ~AudioOutputToken() = default;
    // The device's description. May throw.
    virtual std::string GetDescription() = 0;
};

// A collection of audio output tokens, positions 0 to Count - 1.
class AudioOutputTokens {
public:
    virtual ~AudioOutputTokens() = default;
    virtual bool offers(OutputOperation op) const = 0;
    // Optional: the number of tokens. May throw.
    virtual long Count();
    // The token at a position. May throw.
    virtual std::shared_ptr<AudioOutputToken> Item(long index) = 0;
};

// The automation voice object a SAPI5 output speaks through.
class AutomationVoice {
public:
    virtual ~AutomationVoice() = default;
    virtual bool offers(OutputOperation op) const = 0;
    // Optional: the audio output tokens. May throw.
    virtual std::shared_ptr<AudioOutputTokens> GetAudioOutputs();
    // Assigns the AudioOutput property: later speech goes to that device. May throw.
    virtual void set_AudioOutput(const std::shared_ptr<AudioOutputToken>& token) = 0;
};

// Any output object of the library.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;

    // The concrete kind of this object (OUTPUT_KIND_AUTO, OUTPUT_KIND_SAPI5).
    virtual std::string kind() const = 0;
    virtual bool offers(OutputOperation op) const = 0;

    // Optional: the kind of the output that this auto output would speak
    // through now (a screen reader's or the system voice's), or nothing when it
    // has none. May throw.
    virtual std::optional<std::string> get_first_available_output();
    // Optional: true when this auto output would speak with the system voice
    // rather than a screen reader. May throw.
    virtual bool is_system_output();

    // Speaks the text, queued after speech already under way. May throw.
    void speak(const std::string& text) { speak(text, false); }
    // Speaks the text; `interrupt` first cuts off what this output is saying. May throw.
    virtual void speak(const std::string& text, bool interrupt) = 0;

    // Optional: stops the speech that this object started, leaving speech of
    // other objects alone. May throw.
    virtual void stop();
    // Optional: lets go of what the object holds. May throw.
    virtual void close();
};

// An output of the SAPI5 type.
class Sapi5Output : public SpeechOutput {
public:
    // The installed voices, in the library's order. May throw.
    virtual std::vector<std::string> list_voices() = 0;
    // The current voice's name, or nothing. May throw.
    virtual std::optional<std::string> get_voice() = 0;
    // Uses the voice (a name from list_voices) for later speech. May throw.
    virtual void set_voice(const std::string& name) = 0;
    virtual int get_rate() = 0;
    virtual void set_rate(int rate) = 0;
    virtual int get_pitch() = 0;
    virtual void set_pitch(int pitch) = 0;
    virtual int get_volume() = 0;
    virtual void set_volume(int volume) = 0;
    // Optional: the automation voice object this output speaks through. May throw.
    virtual std::shared_ptr<AutomationVoice> object();
};

// The library: which types are available, construction, and the bounds the
// SAPI5 type declares.
class SpeechOutputLibrary {
public:
    virtual ~SpeechOutputLibrary() = default;

    // Whether an auto output can be made now.
    virtual bool auto_output_available() = 0;
    // Whether the SAPI5 output type exists.
    virtual bool sapi5_output_available() = 0;
    // A new auto output. Throws on failure.
    virtual std::unique_ptr<SpeechOutput> make_auto_output() = 0;
    // A new SAPI5 output with its own initial voice, device and values. Throws on failure.
    virtual std::unique_ptr<Sapi5Output> make_sapi5_output() = 0;
    // The ranges the SAPI5 type declares, each one it declares none for at its
    // fallback. May throw.
    virtual SettingBounds sapi5_bounds() = 0;
};

// The library the program speaks through; a library with no available type
// until one is installed. Any thread.
std::shared_ptr<SpeechOutputLibrary> speech_output_library();

// Makes `library` the one the program speaks through (nullptr: none) and
// returns the one it replaces. Call at start-up, before speech; tests call it to inject fakes.
std::shared_ptr<SpeechOutputLibrary> install_speech_output_library(
    std::shared_ptr<SpeechOutputLibrary> library);

}  // namespace orlune::speech
