// SPDX-License-Identifier: MIT
#include "orlune/speech/speech_output_library.h"

#include <exception>
#include <stdexcept>
#include <type_traits>

namespace orlune::speech {

namespace {

// The one place where failures of the library are caught: the result of the
// call, or what its failure said.
template <typename Call>
auto attempt(Call call) noexcept {
    using Value = std::invoke_result_t<Call>;
    using Result = std::conditional_t<std::is_void_v<Value>, OutputResult<>, OutputResult<Value>>;
    // Building the result stays inside the try as well, so a throw while the value is moved into
    // it also becomes an error instead of leaving this noexcept function and ending the program.
    try {
        // A void call has no value to pass to a constructor, so the other branch would not compile
        // for it; the constant condition drops that branch.
        if constexpr (std::is_void_v<Value>) {
            call();
            // The variant starts at its first alternative, std::monostate, so an empty result
            // counts as ok().
            return Result();
        } else {
            return Result(call());
        }
    } catch (const std::exception& error) {
        // The text is copied because the exception, and what() with it, is gone once the handler
        // ends.
        return Result(OutputError{error.what()});
    } catch (...) {
        return Result(OutputError{"unknown error"});
    }
}

}  // namespace

// Capturing by reference works here and below because attempt runs the lambda before it returns.
OutputResult<> SpeechOutput::speak(const std::string& text, bool interrupt) noexcept {
    return attempt([&] { do_speak(text, interrupt); });
}

// Unless do_speak_after is overridden, `quiet` is dropped and the text goes to do_speak without
// interrupting.
OutputResult<> SpeechOutput::speak_after(const std::string& text,
                                         std::chrono::milliseconds quiet) noexcept {
    return attempt([&] { do_speak_after(text, quiet); });
}

OutputResult<> SpeechOutput::stop() noexcept {
    return attempt([&] { do_stop(); });
}

OutputResult<> SpeechOutput::close() noexcept {
    return attempt([&] { do_close(); });
}

// Check the result before the optional inside it: an error means the wait failed, an empty
// optional that the text is still being spoken.
OutputResult<std::optional<SpeechEnd>> SpeechOutput::await_end(
    std::chrono::milliseconds wait) noexcept {
    return attempt([&] { return do_await_end(wait); });
}

OutputResult<std::optional<std::string>> SpeechOutput::first_available_output() noexcept {
    return attempt([&] { return do_first_available_output(); });
}

// A failed query stays distinct from false here; _output_signature keeps the difference, while
// _create_auto_output takes both as false.
OutputResult<bool> SpeechOutput::is_system_output() noexcept {
    return attempt([&] { return do_is_system_output(); });
}

OutputResult<> SpeechOutput::set_local_voice(const LocalVoice& voice) noexcept {
    return attempt([&] { do_set_local_voice(voice); });
}

OutputResult<std::vector<std::string>> Sapi5Output::list_voices() noexcept {
    return attempt([&] { return do_list_voices(); });
}

OutputResult<std::optional<std::string>> Sapi5Output::get_voice() noexcept {
    return attempt([&] { return do_get_voice(); });
}

OutputResult<> Sapi5Output::set_voice(const std::string& name) noexcept {
    return attempt([&] { do_set_voice(name); });
}

OutputResult<int> Sapi5Output::get_rate() noexcept {
    return attempt([&] { return do_get_rate(); });
}

// The rate is handed on with no range check; create_output normalizes its settings against the
// declared bounds beforehand.
OutputResult<> Sapi5Output::set_rate(int rate) noexcept {
    return attempt([&] { do_set_rate(rate); });
}

OutputResult<int> Sapi5Output::get_pitch() noexcept {
    return attempt([&] { return do_get_pitch(); });
}

OutputResult<> Sapi5Output::set_pitch(int pitch) noexcept {
    return attempt([&] { do_set_pitch(pitch); });
}

OutputResult<int> Sapi5Output::get_volume() noexcept {
    return attempt([&] { return do_get_volume(); });
}

OutputResult<> Sapi5Output::set_volume(int volume) noexcept {
    return attempt([&] { do_set_volume(volume); });
}

OutputResult<std::vector<std::string>> Sapi5Output::list_audio_devices() noexcept {
    return attempt([&] { return do_list_audio_devices(); });
}

// Pass the description exactly as listed: _apply_sapi5_output_device compares trimmed text but
// hands over the untrimmed original.
OutputResult<> Sapi5Output::select_audio_device(const std::string& description) noexcept {
    return attempt([&] { do_select_audio_device(description); });
}

bool SpeechOutputLibrary::available(OutputType type) noexcept {
    // A library that cannot tell has nothing to offer.
    const OutputResult<bool> answer = attempt([&] {
        // Every type other than sapi5 is asked as the auto type, so a new enumerator needs its own
        // case here.
        return type == OutputType::sapi5 ? do_sapi5_output_available() : do_auto_output_available();
    });
    if (!answer) {
        try {
            // Only the copy is made under the lock, not the check itself, so readers of the reason
            // never wait on a slow speech server.
            std::lock_guard lock(_reason_mutex);
            _unavailable_reason = answer.error().message;
        } catch (...) {
            // No reason kept; the answer stands.
        }
    }
    return answer.value_or(false);
}

std::string SpeechOutputLibrary::last_unavailable_reason() const {
    std::lock_guard lock(_reason_mutex);
    // The copy is made before the lock is released; a reference would let callers read the string
    // while available() writes it.
    return _unavailable_reason;
}

OutputResult<std::unique_ptr<SpeechOutput>> SpeechOutputLibrary::make_auto_output() noexcept {
    auto made = attempt([&] { return do_make_auto_output(); });
    // A null pointer returned without a throw becomes an error, so ok() guarantees an object,
    // which _create_auto_output relies on when it dereferences. Test `made` first: value() on a
    // failed result throws, which would end the program here.
    if (made && !made.value()) {
        return OutputError{"the library made no auto output"};
    }
    return made;
}

OutputResult<std::unique_ptr<Sapi5Output>> SpeechOutputLibrary::make_sapi5_output() noexcept {
    auto made = attempt([&] { return do_make_sapi5_output(); });
    if (made && !made.value()) {
        return OutputError{"the library made no SAPI5 output"};
    }
    return made;
}

SettingBounds SpeechOutputLibrary::declared_bounds() noexcept {
    // Asking first keeps do_sapi5_bounds from being called on a library whose SAPI5 type cannot be
    // used.
    if (!available(OutputType::sapi5)) {
        return {};
    }
    // Bounds that cannot be read count as none declared.
    return attempt([&] { return do_sapi5_bounds(); }).value_or({});
}

void SpeechOutputLibrary::set_local_voice(const LocalVoice& voice,
                                          LocalVoiceReport report) noexcept {
    // Nothing to hand back: a failure shows at the next text, as any other.
    (void)attempt([&] { do_set_local_voice(voice, std::move(report)); });
}

OutputResult<LocalVoiceCatalogue> SpeechOutputLibrary::local_voice_catalogue(
    std::stop_token stop) noexcept {
    return attempt([&] { return do_local_voice_catalogue(std::move(stop)); });
}

// Throwing rather than returning an empty catalogue lets callers of local_voice_catalogue tell a
// system without a server from a server that offers no voices.
LocalVoiceCatalogue SpeechOutputLibrary::do_local_voice_catalogue(std::stop_token) {
    throw std::runtime_error("this system has no local speech server to choose a voice of");
}

}  // namespace orlune::speech
