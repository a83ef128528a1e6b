// SPDX-License-Identifier: MIT
#pragma once

// The port to the platform's speech output library: an auto output type (the
// running screen reader, or the system voice when none runs) and a SAPI5 output
// type, either of which may be unavailable. The adapters in
// orlune/adapters/speech_output implement it; tests pass fakes.
//
// The port is shaped by what the speaker and the options dialog need. An
// implementation overrides the protected do_… functions and may fail in them
// by throwing; the public functions catch every failure there, once, and hand
// it on as an OutputError value, so that no caller needs a try block.
//
// Threads: the speaker calls its outputs on its speech thread, never on the UI
// thread, since any call may wait on a speech server; the options dialog calls
// the SAPI5 probe it makes. An output is used by one thread at a time; the
// library's functions may be called from any thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "orlune/speech/local_voice.h"
#include "orlune/speech/setting_bounds.h"

namespace orlune::speech {

// What a failed operation of the library said.
struct OutputError {
    std::string message;
};

// The value of an operation, or the failure that took its place. `T` is
// std::monostate for an operation with no value.
template <typename T = std::monostate>
class [[nodiscard]] OutputResult {
public:
    OutputResult() requires std::is_same_v<T, std::monostate>
    = default;
    OutputResult(T value) : _state(std::move(value)) {}
    OutputResult(OutputError error) : _state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(_state); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const { return std::get<T>(_state); }
    T& value() { return std::get<T>(_state); }
    T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }
    // Only when not ok().
    const OutputError& error() const { return std::get<OutputError>(_state); }

private:
    std::variant<T, OutputError> _state;
};

// How a text handed to an output ended.
enum class SpeechEnd {
    finished,  // spoken to its end
    cut_off,   // cancelled by someone else (a screen reader speaking), not by this output
};

// The two output types of the library.
enum class OutputType { automatic, sapi5 };

// Any output of the library.
class SpeechOutput {
public:
    // The questions an output answers about where its speech goes now; auto
    // outputs answer them, SAPI5 outputs do not.
    struct RouteQuestions {
        bool first_available_output = false;
        bool is_system_output = false;
    };

    virtual ~SpeechOutput() = default;

    virtual OutputType type() const = 0;
    virtual RouteQuestions route_questions() const { return {}; }
    // True when the output tells, through await_end, when each text has
    // ended; the speaker then hands it one text at a time. Other outputs are
    // handed each text as it comes and queue it themselves.
    virtual bool reports_ends() const { return false; }

    // Speaks the text, queued after speech already under way; `interrupt`
    // first cuts off what this output is saying.
    OutputResult<> speak(const std::string& text, bool interrupt = false) noexcept;
    // Speaks the text as speak does, after a pause of `quiet` that begins
    // once the text's turn comes (after any speech of other clients that
    // holds it back), so that a text put back after a screen reader spoke
    // waits for the reader to be quiet a moment. An output that cannot pause
    // speaks at once.
    OutputResult<> speak_after(const std::string& text, std::chrono::milliseconds quiet) noexcept;
    // Stops the speech that this output started, leaving speech of other
    // outputs alone.
    OutputResult<> stop() noexcept;
    // Lets go of what the output holds.
    OutputResult<> close() noexcept;
    // Only when reports_ends(): waits at most `wait` for the end of the last
    // text spoken; nothing while it still speaks. A failure means the output
    // lost its speech server.
    OutputResult<std::optional<SpeechEnd>> await_end(std::chrono::milliseconds wait) noexcept;
    // Only when reports_ends(): true once the last text spoken has audibly
    // begun, as far as the output heard from its server while it waited in
    // await_end (a text the server holds back behind a screen reader has
    // not); an output that cannot tell says true. Asks nothing of the server.
    virtual bool last_text_begun() const { return true; }
    // Only when reports_ends(): how many bytes of the last text were heard,
    // up to the start of the word speech was in when it ended or was cut (its
    // server reports how far it got); 0 when it cannot tell. Asks nothing of
    // the server.
    virtual std::size_t last_text_heard() const { return 0; }

    // Only when route_questions() says so: the kind of the output that this one
    // would speak through now (a screen reader's or the system voice's), or
    // nothing when it has none.
    OutputResult<std::optional<std::string>> first_available_output() noexcept;
    // Only when route_questions() says so: true when this output would speak
    // with the system voice rather than a screen reader.
    OutputResult<bool> is_system_output() noexcept;
    // Speaks from its next text on with this voice of the local speech server
    // instead of the one the library gives its auto outputs (a sample of a
    // voice not yet chosen). Outputs of other kinds ignore it: SAPI5 has its
    // own settings.
    OutputResult<> set_local_voice(const LocalVoice& voice) noexcept;

protected:
    virtual void do_speak(const std::string& text, bool interrupt) = 0;
    virtual void do_speak_after(const std::string& text, std::chrono::milliseconds) {
        do_speak(text, false);
    }
    // An output with nothing to stop or let go of keeps these.
    virtual void do_stop() {}
    virtual void do_close() {}
    virtual std::optional<SpeechEnd> do_await_end(std::chrono::milliseconds) {
        return SpeechEnd::finished;
    }
    virtual std::optional<std::string> do_first_available_output() { return std::nullopt; }
    virtual bool do_is_system_output() { return false; }
    virtual void do_set_local_voice(const LocalVoice&) {}
};

// An output of the SAPI5 type: a voice with its own voice, device, rate, pitch
// and volume.
class Sapi5Output : public SpeechOutput {
public:
    OutputType type() const final { return OutputType::sapi5; }

    // The installed voices, in the library's order.
    OutputResult<std::vector<std::string>> list_voices() noexcept;
    // The current voice's name, or nothing.
    OutputResult<std::optional<std::string>> get_voice() noexcept;
    // Uses the voice (a name from list_voices) for later speech.
    OutputResult<> set_voice(const std::string& name) noexcept;
    OutputResult<int> get_rate() noexcept;
    OutputResult<> set_rate(int rate) noexcept;
    OutputResult<int> get_pitch() noexcept;
    OutputResult<> set_pitch(int pitch) noexcept;
    OutputResult<int> get_volume() noexcept;
    OutputResult<> set_volume(int volume) noexcept;
    // The descriptions of the audio output devices, in the library's order;
    // a device whose description cannot be read is left out.
    OutputResult<std::vector<std::string>> list_audio_devices() noexcept;
    // Sends later speech to the first device with exactly this description.
    OutputResult<> select_audio_device(const std::string& description) noexcept;

protected:
    virtual std::vector<std::string> do_list_voices() = 0;
    virtual std::optional<std::string> do_get_voice() = 0;
    virtual void do_set_voice(const std::string& name) = 0;
    virtual int do_get_rate() = 0;
    virtual void do_set_rate(int rate) = 0;
    virtual int do_get_pitch() = 0;
    virtual void do_set_pitch(int pitch) = 0;
    virtual int do_get_volume() = 0;
    virtual void do_set_volume(int volume) = 0;
    virtual std::vector<std::string> do_list_audio_devices() = 0;
    virtual void do_select_audio_device(const std::string& description) = 0;
};

// The library: which types are available, construction, and the bounds the
// SAPI5 type declares. Handed to whoever speaks (the speaker, the options
// dialog); there is no process-wide library, and a null library stands for
// none, with no type available.
class SpeechOutputLibrary {
public:
    virtual ~SpeechOutputLibrary() = default;

    // Whether an output of the type can be made now.
    bool available(OutputType type) noexcept;
    // What the last check of available() that failed said ("The speech server
    // (Speech Dispatcher) is not running."), or empty when it said nothing.
    std::string last_unavailable_reason() const;
    // A new auto output.
    OutputResult<std::unique_ptr<SpeechOutput>> make_auto_output() noexcept;
    // A new SAPI5 output with its own initial voice, device and values.
    OutputResult<std::unique_ptr<Sapi5Output>> make_sapi5_output() noexcept;
    // The ranges the SAPI5 type declares; the fallbacks when it is unavailable,
    // declares none or they cannot be read.
    SettingBounds declared_bounds() noexcept;

    // Hears a "[System] " line when a chosen local voice fell back to the
    // server's default; called on the thread that speaks, must return quickly.
    using LocalVoiceReport = std::function<void(std::string line)>;
    // The voice of the local speech server for every auto output, those made
    // before included, from each one's next text on; empty parts are the
    // server's defaults. A module or voice the server no longer offers falls
    // back to the default, reported once per call. Libraries without a local
    // speech server ignore it.
    void set_local_voice(const LocalVoice& voice, LocalVoiceReport report = {}) noexcept;
    // What the local speech server offers now, asked on a connection of its
    // own (it may wait on the server and start it on demand). A failure says
    // why the server could not be asked; libraries without a local speech
    // server always fail. Once `stop` is requested the asking ends soon and
    // fails (a program closing does not wait for a slow server).
    OutputResult<LocalVoiceCatalogue> local_voice_catalogue(std::stop_token stop = {}) noexcept;

protected:
    // False, or a throw whose message says why, when the type cannot be used.
    virtual bool do_auto_output_available() = 0;
    virtual bool do_sapi5_output_available() = 0;
    virtual std::unique_ptr<SpeechOutput> do_make_auto_output() = 0;
    virtual std::unique_ptr<Sapi5Output> do_make_sapi5_output() = 0;
    // Each range the SAPI5 type declares none for at its fallback.
    virtual SettingBounds do_sapi5_bounds() { return {}; }
    virtual void do_set_local_voice(const LocalVoice&, LocalVoiceReport) {}
    virtual LocalVoiceCatalogue do_local_voice_catalogue(std::stop_token stop);

private:
    mutable std::mutex _reason_mutex;
    std::string _unavailable_reason;  // guarded
};

}  // namespace orlune::speech
