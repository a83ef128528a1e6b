// SPDX-License-Identifier: MIT
// The SAPI5 output: a SAPI automation voice (SpVoice through ISpeechVoice)
// with its voices, rate, volume and audio outputs. SAPI has no pitch
// property, so the pitch is given to every text as XML markup. The automation
// model (token collections, Count, Item, GetDescription, AudioOutput) stays in
// here: the program sees voices and devices by their descriptions.

// windows.h (through this header) must come before the COM headers.
#include "orlune/adapters/speech_output/windows_speech_win.h"
// clang-format off
#include <oleauto.h>
#include <sapi.h>
// clang-format on

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orlune::adapters::windows {

namespace {

// Owns one COM interface pointer.
template <typename T>
class Com {
public:
    Com() = default;
    explicit Com(T* pointer) : _pointer(pointer) {}
    Com(const Com& other) : _pointer(other._pointer) {
        if (_pointer != nullptr) {
            _pointer->AddRef();
        }
    }
    Com& operator=(Com other) {
        std::swap(_pointer, other._pointer);
        return *this;
    }
    ~Com() {
        if (_pointer != nullptr) {
            _pointer->Release();
        }
    }
    T* get() const { return _pointer; }
    T* operator->() const { return _pointer; }
    T** out() {
        *this = Com();
        return &_pointer;
    }
    explicit operator bool() const { return _pointer != nullptr; }

private:
    T* _pointer = nullptr;
};

// Owns one BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text)
        : _value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(_value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return _value; }
    BSTR* out() {
        SysFreeString(_value);
        _value = nullptr;
        return &_value;
    }
    std::string utf8() const {
        return narrow(_value, _value != nullptr ? SysStringLen(_value) : 0);
    }

private:
    BSTR _value = nullptr;
};

std::string description_of(ISpeechObjectToken* token) {
    Bstr description;
    check(token->GetDescription(0, description.out()), "read a description");
    return description.utf8();
}

std::vector<Com<ISpeechObjectToken>> tokens_of(ISpeechObjectTokens* tokens) {
    long count = 0;
    check(tokens->get_Count(&count), "count the tokens");
    std::vector<Com<ISpeechObjectToken>> items;
    for (long index = 0; index < count; ++index) {
        Com<ISpeechObjectToken> token;
        check(tokens->Item(index, token.out()), "read a token");
        items.push_back(token);
    }
    return items;
}

std::wstring escape_xml(const std::wstring& text) {
    std::wstring escaped;
    escaped.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                escaped += L"&amp;";
                break;
            case L'<':
                escaped += L"&lt;";
                break;
            case L'>':
                escaped += L"&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

class Sapi5Voice final : public speech::Sapi5Output {
public:
    Sapi5Voice() {
        check(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpeechVoice,
                               reinterpret_cast<void**>(_voice.out())),
              "create a voice");
    }

    // The end of each text's stream is known, so the speaker hands the voice
    // one text at a time and Stop has nothing queued in SAPI5 to purge.
    bool reports_ends() const override { return true; }

protected:
    void do_speak(const std::string& text, bool interrupt) override {
        const std::wstring markup = L"<pitch absmiddle=\"" + std::to_wstring(_pitch) + L"\">" +
                                    escape_xml(widen(text)) + L"</pitch>";
        Bstr words(markup);
        long flags = SVSFlagsAsync | SVSFIsXML;
        if (interrupt) {
            flags |= SVSFPurgeBeforeSpeak;
        }
        long stream = 0;
        check(voice()->Speak(words.get(), static_cast<SpeechVoiceSpeakFlags>(flags), &stream),
              "speak");
    }

    // SAPI5 voices are never cut off by another program: a text always ends
    // by being spoken (or purged by this voice's own stop).
    std::optional<speech::SpeechEnd> do_await_end(std::chrono::milliseconds wait) override {
        VARIANT_BOOL done = VARIANT_FALSE;
        check(voice()->WaitUntilDone(static_cast<LONG>(wait.count()), &done), "wait");
        if (done == VARIANT_FALSE) {
            return std::nullopt;
        }
        return speech::SpeechEnd::finished;
    }

    // Purges only this voice's queue; other voices keep speaking.
    void do_stop() override {
        Bstr nothing(L"");
        long stream = 0;
        check(voice()->Speak(nothing.get(), SVSFPurgeBeforeSpeak, &stream), "stop");
    }

    void do_close() override { _voice = Com<ISpeechVoice>(); }

    std::vector<std::string> do_list_voices() override {
        std::vector<std::string> names;
        for (const auto& token : voice_tokens()) {
            names.push_back(description_of(token.get()));
        }
        return names;
    }

    std::optional<std::string> do_get_voice() override {
        Com<ISpeechObjectToken> token;
        check(voice()->get_Voice(token.out()), "read the voice");
        if (!token) {
            return std::nullopt;
        }
        return description_of(token.get());
    }

    void do_set_voice(const std::string& name) override {
        for (const auto& token : voice_tokens()) {
            if (description_of(token.get()) == name) {
                check(voice()->putref_Voice(token.get()), "choose the voice");
                return;
            }
        }
        throw std::invalid_argument("no such SAPI5 voice");
    }

    int do_get_rate() override {
        long rate = 0;
        check(voice()->get_Rate(&rate), "read the rate");
        return static_cast<int>(rate);
    }
    void do_set_rate(int rate) override { check(voice()->put_Rate(rate), "set the rate"); }

    int do_get_pitch() override { return _pitch; }
    void do_set_pitch(int pitch) override {
        if (pitch < -10 || pitch > 10) {
            throw std::out_of_range("the SAPI5 pitch lies between -10 and 10");
        }
        _pitch = pitch;
    }

    int do_get_volume() override {
        long volume = 0;
        check(voice()->get_Volume(&volume), "read the volume");
        return static_cast<int>(volume);
    }
    void do_set_volume(int volume) override {
        check(voice()->put_Volume(volume), "set the volume");
    }

    // A token that cannot be read, or whose description cannot be, is left out.
    std::vector<std::string> do_list_audio_devices() override {
        std::vector<std::string> descriptions;
        for (const auto& token : audio_output_tokens()) {
            if (auto description = readable_description(token.get())) {
                descriptions.push_back(std::move(*description));
            }
        }
        return descriptions;
    }

    void do_select_audio_device(const std::string& description) override {
        for (const auto& token : audio_output_tokens()) {
            if (readable_description(token.get()) == description) {
                check(voice()->putref_AudioOutput(token.get()), "choose the audio output");
                return;
            }
        }
        throw std::invalid_argument("no such audio output");
    }

private:
    ISpeechVoice* voice() const {
        if (!_voice) {
            throw std::runtime_error("the SAPI5 voice is closed");
        }
        return _voice.get();
    }

    std::vector<Com<ISpeechObjectToken>> voice_tokens() {
        Bstr required(L"");
        Bstr optional(L"");
        Com<ISpeechObjectTokens> tokens;
        check(voice()->GetVoices(required.get(), optional.get(), tokens.out()), "list the voices");
        return tokens_of(tokens.get());
    }

    // The audio outputs by position; a position whose token cannot be read is
    // skipped, and a count that cannot be read counts as none.
    std::vector<Com<ISpeechObjectToken>> audio_output_tokens() {
        Bstr required(L"");
        Bstr optional(L"");
        Com<ISpeechObjectTokens> tokens;
        check(voice()->GetAudioOutputs(required.get(), optional.get(), tokens.out()),
              "list the audio outputs");
        long count = 0;
        if (!tokens || FAILED(tokens->get_Count(&count))) {
            return {};
        }
        std::vector<Com<ISpeechObjectToken>> items;
        for (long index = 0; index < count; ++index) {
            Com<ISpeechObjectToken> token;
            if (SUCCEEDED(tokens->Item(index, token.out())) && token) {
                items.push_back(token);
            }
        }
        return items;
    }

    static std::optional<std::string> readable_description(ISpeechObjectToken* token) {
        Bstr description;
        if (FAILED(token->GetDescription(0, description.out()))) {
            return std::nullopt;
        }
        return description.utf8();
    }

    ComScope _com;  // first member: COM lives longer than the voice
    Com<ISpeechVoice> _voice;
    int _pitch = 0;
};

}  // namespace

std::unique_ptr<speech::Sapi5Output> make_sapi5_output() {
    return std::make_unique<Sapi5Voice>();
}

bool sapi5_registered() {
    CLSID clsid;
    return SUCCEEDED(CLSIDFromProgID(L"SAPI.SpVoice", &clsid));
}

}  // namespace orlune::adapters::windows
