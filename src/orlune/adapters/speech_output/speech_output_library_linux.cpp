// SPDX-License-Identifier: MIT
// Linux: the auto output speaks through Speech Dispatcher, the speech server
// that screen readers on this desktop also speak through. While a screen reader
// runs, the text is heard in its speech; otherwise the server speaks as the
// system voice. There is no SAPI5 type here.
//
// Orlune's own connection may speak with a voice of its own (LocalVoice),
// apart from the screen reader's: the output module, voice, rate, pitch and
// volume are set on that connection only, before its next text.
//
// Texts go as SSML with a mark in front of each word, so that a text the
// screen reader cut off can go on from the word it was cut in.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "orlune/adapters/speech_output/platform_speech_output_library.h"
#include "orlune/adapters/speech_output/screen_reader_status.h"
#include "orlune/adapters/speech_output/ssip_connection.h"
#include "orlune/adapters/speech_output/ssml_text.h"

namespace orlune::adapters {

namespace {

// The kind of output an auto output speaks through here.
constexpr const char* SPEECH_SERVER_KIND = "speech_dispatcher";
// The most voices one catalogue keeps over all its modules: each list alone may
// hold SsipReplyReader::MAX_REPLY_LINES.
constexpr std::size_t MAX_CATALOGUE_VOICES = 200'000;

// The connection that the next auto output takes. The speaker makes a fresh
// candidate output before every text to see whether the screen reader came or
// went; a candidate that never spoke gives its connection back, so that those
// probes cost no new connection while the server stays up.
struct ConnectionPool {
    std::mutex mutex;
    std::unique_ptr<SsipConnection> idle;  // guarded

    // A live connection: the idle one when the server has not hung up on it.
    std::unique_ptr<SsipConnection> take() {
        {
            std::lock_guard lock(mutex);
            if (idle && idle->alive()) {
                return std::move(idle);
            }
            idle.reset();
        }
        // SsipError is a std::runtime_error, which the port turns into a value.
        return std::make_unique<SsipConnection>();
    }

    void give_back(std::unique_ptr<SsipConnection> connection) {
        if (!connection || !connection->alive()) {
            return;
        }
        std::lock_guard lock(mutex);
        idle = std::move(connection);
    }
};

// A voice checked against what the server offers: the parts it lacks are
// cleared (the server's defaults), with the "[System] " line saying so.
struct CheckedVoice {
    speech::LocalVoice voice;
    std::optional<std::string> fell_back;
};

// The local voice the library's outputs speak with, shared by all of them so
// that outputs made afresh before each text keep it.
struct VoiceChoice {
    std::mutex mutex;
    speech::LocalVoice voice;                              // guarded
    std::uint64_t generation = 0;                          // guarded: grows with every choice
    std::uint64_t reported_generation = 0;                 // guarded: the choice last reported
    speech::SpeechOutputLibrary::LocalVoiceReport report;  // guarded
    // The choice as checked by the first output that spoke with it: the
    // lists may take the server a second, too long to ask before every
    // connection's first text.
    std::optional<CheckedVoice> checked;  // guarded

    struct Snapshot {
        speech::LocalVoice voice;
        std::uint64_t generation = 0;
        std::optional<CheckedVoice> checked;
    };
    Snapshot current() {
        std::lock_guard lock(mutex);
        return {voice, generation, checked};
    }
    void keep_checked(std::uint64_t for_generation, const CheckedVoice& voice_checked) {
        std::lock_guard lock(mutex);
        if (for_generation == generation) {
            checked = voice_checked;
        }
    }
};

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Checks the module and then the voice against the server's lists, on a
// connection that still has the server's defaults (listing a module's voices
// chooses that module on it).
CheckedVoice check_voice(SsipConnection& connection, const speech::LocalVoice& wanted) {
    CheckedVoice checked{wanted, std::nullopt};
    speech::LocalVoice& voice = checked.voice;
    if (!voice.output_module.empty()) {
        const std::vector<std::string> modules = connection.list_output_modules();
        if (std::find(modules.begin(), modules.end(), voice.output_module) == modules.end()) {
            checked.fell_back = "[System] The speech server no longer offers the output module " +
                                quoted(voice.output_module) +
                                "; chat is read with the server's default module and voice.";
            // The voice was one of that module's: it goes with it.
            voice.output_module.clear();
            voice.voice.clear();
        } else {
            connection.set("OUTPUT_MODULE", voice.output_module);
        }
    }
    if (!voice.voice.empty()) {
        const std::vector<SsipVoice> voices = connection.list_synthesis_voices();
        if (std::none_of(voices.begin(), voices.end(),
                         [&](const SsipVoice& v) { return v.name == voice.voice; })) {
            checked.fell_back = "[System] The speech server no longer offers the voice " +
                                quoted(voice.voice) + "; chat is read with the default voice.";
            voice.voice.clear();
        }
    }
    return checked;
}

// Sets a checked voice on a connection that still has the server's defaults.
void set_voice(SsipConnection& connection, const speech::LocalVoice& voice) {
    if (!voice.output_module.empty()) {
        connection.set("OUTPUT_MODULE", voice.output_module);
    }
    if (!voice.voice.empty()) {
        connection.set("SYNTHESIS_VOICE", voice.voice);
    }
    // A value the server refuses stays at its default, as an absent one does.
    const auto set_level = [&](const char* name, const std::optional<int>& level) {
        if (level) {
            const int bounded =
                std::clamp(*level, speech::LOCAL_VOICE_MIN, speech::LOCAL_VOICE_MAX);
            connection.set(name, std::to_string(bounded));
        }
    };
    set_level("RATE", voice.rate);
    set_level("PITCH", voice.pitch);
    set_level("VOLUME", voice.volume);
}

class SpeechDispatcherOutput final : public speech::SpeechOutput {
public:
    SpeechDispatcherOutput(std::unique_ptr<SsipConnection> connection,
                           std::shared_ptr<ConnectionPool> pool,
                           std::shared_ptr<ScreenReaderStatus> status,
                           std::shared_ptr<VoiceChoice> choice)
        : _connection(std::move(connection)),
          _pool(std::move(pool)),
          _status(std::move(status)),
          _choice(std::move(choice)) {}

    speech::OutputType type() const override { return speech::OutputType::automatic; }
    RouteQuestions route_questions() const override { return {true, true}; }
    bool reports_ends() const override { return true; }
    bool last_text_begun() const override {
        if (!_awaiting_end) {
            return true;
        }
        if (!_connection || !_connection->open()) {
            return false;
        }
        if (_connection->last_mark().message_id == _last_message) {
            return true;  // a word of it was reached
        }
        // Begun, but a text with a pause in front is silent until its first
        // word, whose mark tells; a server whose module reports no marks
        // (none seen on this connection) has only its begin to go by.
        return _connection->last_begun() == _last_message &&
               (_quiet.count() == 0 || _connection->last_mark().message_id == 0);
    }
    std::size_t last_text_heard() const override {
        if (!_connection || _connection->last_mark().message_id != _last_message) {
            return 0;
        }
        return mark_offset(_connection->last_mark().name).value_or(0);
    }

protected:
    std::optional<std::string> do_first_available_output() override {
        if (!_connection || !_connection->open()) {
            return std::nullopt;
        }
        return std::string(SPEECH_SERVER_KIND);
    }

    bool do_is_system_output() override { return !_status->screen_reader_running(); }

    void do_set_local_voice(const speech::LocalVoice& voice) override { _own_voice = voice; }

    void do_speak(const std::string& text, bool interrupt) override {
        speak_marked(text, interrupt, std::chrono::milliseconds(0));
    }

    void do_speak_after(const std::string& text, std::chrono::milliseconds quiet) override {
        speak_marked(text, false, quiet);
    }

    std::optional<speech::SpeechEnd> do_await_end(std::chrono::milliseconds wait) override {
        if (!_awaiting_end) {
            return speech::SpeechEnd::finished;
        }
        SsipConnection& connection = open();
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const std::optional<SsipEnd> end =
                connection.next_end(std::max(left, std::chrono::milliseconds(0)));
            if (!end) {
                return std::nullopt;
            }
            // Ends of texts this output replaced itself are old news.
            if (end->message_id != _last_message) {
                continue;
            }
            _awaiting_end = false;
            return end->cancelled ? speech::SpeechEnd::cut_off : speech::SpeechEnd::finished;
        }
    }

    // Cancels what this connection said; other clients' speech goes on. An
    // output that never spoke has nothing to cancel and asks nothing.
    void do_stop() override {
        SsipConnection& connection = open();
        if (!_spoke) {
            return;
        }
        connection.cancel();
        _awaiting_end = false;
    }

    void do_close() override {
        if (!_spoke) {
            _pool->give_back(std::move(_connection));
        }
        _connection.reset();
    }

private:
    // The text as SSML with its words marked, after a pause of `quiet`.
    void speak_marked(const std::string& text, bool interrupt, std::chrono::milliseconds quiet) {
        if (_refused && _connection && !_connection->open()) {
            // Closed on purpose after a refusal, not lost: a fresh connection.
            _connection = std::make_unique<SsipConnection>();
            _applied = speech::LocalVoice{};
            _refused = false;
        }
        if (interrupt && _spoke) {
            open().cancel();
        }
        follow_voice();
        SsipConnection& connection = open();
        _spoke = true;
        _awaiting_end = false;
        _quiet = quiet;
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
            return;  // nothing to say
        }
        // A text the server refuses (it answered, so it is no hang) is not
        // heard; the next one follows at once.
        if (const std::optional<std::uint64_t> message =
                connection.speak(marked_ssml(text, quiet))) {
            _last_message = *message;
            _awaiting_end = true;
        } else {
            _refused = true;
        }
    }

    SsipConnection& open() {
        if (!_connection || !_connection->open()) {
            throw std::runtime_error("the speech output is closed");
        }
        return *_connection;
    }

    // Brings the connection to the voice wanted now. SSIP cannot set a value
    // back to the server's default, so a connection that carries another
    // choice is replaced by a fresh one first.
    void follow_voice() {
        VoiceChoice::Snapshot wanted =
            _own_voice ? VoiceChoice::Snapshot{*_own_voice, 0, std::nullopt} : _choice->current();
        if (wanted.voice == _applied) {
            return;
        }
        open();
        if (_applied != speech::LocalVoice{}) {
            _connection = std::make_unique<SsipConnection>();
            _awaiting_end = false;
        }
        _applied = speech::LocalVoice{};
        if (wanted.voice != speech::LocalVoice{}) {
            if (!wanted.checked) {
                wanted.checked = check_voice(*_connection, wanted.voice);
                if (wanted.generation != 0) {
                    _choice->keep_checked(wanted.generation, *wanted.checked);
                }
            }
            set_voice(*_connection, wanted.checked->voice);
        }
        _applied = wanted.voice;
        if (wanted.checked && wanted.checked->fell_back) {
            report(*wanted.checked->fell_back, wanted.generation);
        }
    }

    // Once per choice of the library, and once for this output's own voice.
    void report(const std::string& line, std::uint64_t generation) {
        speech::SpeechOutputLibrary::LocalVoiceReport report;
        {
            std::lock_guard lock(_choice->mutex);
            if (generation == 0 ? _reported_own : _choice->reported_generation == generation) {
                return;
            }
            if (generation == 0) {
                _reported_own = true;
            } else {
                _choice->reported_generation = generation;
            }
            report = _choice->report;
        }
        if (report) {
            report(line);
        }
    }

    std::unique_ptr<SsipConnection> _connection;
    std::shared_ptr<ConnectionPool> _pool;
    std::shared_ptr<ScreenReaderStatus> _status;
    std::shared_ptr<VoiceChoice> _choice;
    std::optional<speech::LocalVoice> _own_voice;  // in place of the library's
    speech::LocalVoice _applied;  // what the connection carries; empty: the server's defaults
    bool _reported_own = false;
    bool _spoke = false;
    bool _awaiting_end = false;
    bool _refused = false;  // the server refused a text; its connection was closed
    std::uint64_t _last_message = 0;
    std::chrono::milliseconds _quiet{0};  // the pause in front of the last text
};

class LinuxSpeechOutputLibrary final : public speech::SpeechOutputLibrary {
protected:
    // Reaching the server is the availability check; the connection made for
    // it is kept for the auto output that usually follows at once. A failure
    // throws with its reason, which the port keeps.
    bool do_auto_output_available() override {
        _pool->give_back(_pool->take());
        return true;
    }

    bool do_sapi5_output_available() override { return false; }

    std::unique_ptr<speech::SpeechOutput> do_make_auto_output() override {
        return std::make_unique<SpeechDispatcherOutput>(_pool->take(), _pool, _status, _choice);
    }

    void do_set_local_voice(const speech::LocalVoice& voice, LocalVoiceReport report) override {
        std::lock_guard lock(_choice->mutex);
        _choice->voice = voice;
        ++_choice->generation;
        _choice->report = std::move(report);
        _choice->checked.reset();
    }

    speech::LocalVoiceCatalogue do_local_voice_catalogue(std::stop_token stop) override {
        // Its own connection: choosing each module in turn must not touch
        // the voice of any connection that speaks.
        SsipConnection connection(stop);
        // Each list is bounded by the connection; so is their sum, so that a
        // server with thousands of modules of thousands of voices each cannot
        // fill the memory. The modules past it are listed without voices.
        std::size_t budget = MAX_CATALOGUE_VOICES;
        const auto entries = [&budget](std::vector<SsipVoice> voices) {
            std::vector<speech::LocalVoiceEntry> listed;
            for (SsipVoice& voice : voices) {
                if (budget == 0) {
                    break;
                }
                --budget;
                listed.push_back(
                    {std::move(voice.name), std::move(voice.language), std::move(voice.variant)});
            }
            return listed;
        };
        speech::LocalVoiceCatalogue catalogue;
        catalogue.default_module_voices = entries(connection.list_synthesis_voices());
        for (std::string& module : connection.list_output_modules()) {
            std::vector<speech::LocalVoiceEntry> voices;
            if (budget > 0 && connection.set("OUTPUT_MODULE", module)) {
                voices = entries(connection.list_synthesis_voices());
            }
            catalogue.modules.push_back({std::move(module), std::move(voices)});
        }
        return catalogue;
    }

    std::unique_ptr<speech::Sapi5Output> do_make_sapi5_output() override {
        throw std::runtime_error("SAPI5 is not available on this system");
    }

private:
    std::shared_ptr<ConnectionPool> _pool = std::make_shared<ConnectionPool>();
    std::shared_ptr<ScreenReaderStatus> _status = std::make_shared<ScreenReaderStatus>();
    std::shared_ptr<VoiceChoice> _choice = std::make_shared<VoiceChoice>();
};

}  // namespace

std::shared_ptr<speech::SpeechOutputLibrary> make_platform_speech_output_library() {
    return std::make_shared<LinuxSpeechOutputLibrary>();
}

}  // namespace orlune::adapters
