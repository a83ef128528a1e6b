// The SAPI5 output: a SAPI automation voice (SpVoice through ISpeechVoice)
// with its voices, rate, volume and audio outputs. SAPI has no pitch
// property, so the pitch is given to every text as XML markup.

// windows.h (through this header) must come before the COM headers.
#include "orlune/adapters/speech_output/windows_speech_win.h"
// clang-format off
#include <oleauto.h>
#include <sapi.h>
// clang-format on

#include <string>
#include <vector>

namespace orlune::adapters::windows {

namespace {

using speech::OutputOperation;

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

class Token final : public speech::AudioOutputToken {
public:
    explicit Token(Com<ISpeechObjectToken> token) : _token(std::move(token)) {}
    std::string GetDescription() override { return description_of(_token.get()); }
    ISpeechObjectToken* get() const { return _token.get(); }

private:
    Com<ISpeechObjectToken> _token;
};

class Tokens final : public speech::AudioOutputTokens {
public:
    explicit Tokens(Com<ISpeechObjectTokens> tokens) : _tokens(std::move(tokens)) {}
    bool offers(OutputOperation op) const override { return op == OutputOperation::Count; }
    long Count() override {
        long count = 0;
        check(_tokens->get_Count(&count), "count the audio outputs");
        return count;
    }
    std::shared_ptr<speech::AudioOutputToken> Item(long index) override {
        Com<ISpeechObjectToken> token;
        check(_tokens->Item(index, token.out()), "read an audio output");
        return std::make_shared<Token>(token);
    }

private:
    Com<ISpeechObjectTokens> _tokens;
};

class Voice final : public speech::AutomationVoice {
public:
    explicit Voice(Com<ISpeechVoice> voice) : _voice(std::move(voice)) {}
    bool offers(OutputOperation op) const override {
        return op == OutputOperation::GetAudioOutputs;
    }
    std::shared_ptr<speech::AudioOutputTokens> GetAudioOutputs() override {
        Bstr required(L"");
        Bstr optional(L"");
        Com<ISpeechObjectTokens> tokens;
        check(_voice->GetAudioOutputs(required.get(), optional.get(), tokens.out()),
              "list the audio outputs");
        return std::make_shared<Tokens>(tokens);
    }
    void set_AudioOutput(const std::shared_ptr<speech::AudioOutputToken>& token) override {
        auto* ours = dynamic_cast<Token*>(token.get());
        if (ours == nullptr) {
            throw std::invalid_argument("not an audio output of this voice");
        }
        check(_voice->putref_AudioOutput(ours->get()), "choose the audio output");
    }

private:
    Com<ISpeechVoice> _voice;
};

class Sapi5Voice final : public speech::Sapi5Output {
public:
    Sapi5Voice() {
        check(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpeechVoice,
                               reinterpret_cast<void**>(_voice.out())),
              "create a voice");
    }

    std::string kind() const override { return std::string(speech::OUTPUT_KIND_SAPI5); }

    bool offers(OutputOperation op) const override {
        return op == OutputOperation::stop || op == OutputOperation::close ||
               op == OutputOperation::object;
    }

    void speak(const std::string& text, bool interrupt) override {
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

    // Purges only this voice's queue; other voices keep speaking.
    void stop() override {
        Bstr nothing(L"");
        long stream = 0;
        check(voice()->Speak(nothing.get(), SVSFPurgeBeforeSpeak, &stream), "stop");
    }

    void close() override { _voice = Com<ISpeechVoice>(); }

    std::vector<std::string> list_voices() override {
        std::vector<std::string> names;
        for (const auto& token : voice_tokens()) {
            names.push_back(description_of(token.get()));
        }
        return names;
    }

    std::optional<std::string> get_voice() override {
        Com<ISpeechObjectToken> token;
        check(voice()->get_Voice(token.out()), "read the voice");
        if (!token) {
            return std::nullopt;
        }
        return description_of(token.get());
    }

    void set_voice(const std::string& name) override {
        for (const auto& token : voice_tokens()) {
            if (description_of(token.get()) == name) {
                check(voice()->putref_Voice(token.get()), "choose the voice");
                return;
            }
        }
        throw std::invalid_argument("no such SAPI5 voice");
    }

    int get_rate() override {
        long rate = 0;
        check(voice()->get_Rate(&rate), "read the rate");
        return static_cast<int>(rate);
    }
    void set_rate(int rate) override { check(voice()->put_Rate(rate), "set the rate"); }

    int get_pitch() override { return _pitch; }
    void set_pitch(int pitch) override {
        if (pitch < -10 || pitch > 10) {
            throw std::out_of_range("the SAPI5 pitch lies between -10 and 10");
        }
        _pitch = pitch;
    }

    int get_volume() override {
        long volume = 0;
        check(voice()->get_Volume(&volume), "read the volume");
        return static_cast<int>(volume);
    }
    void set_volume(int volume) override { check(voice()->put_Volume(volume), "set the volume"); }

    std::shared_ptr<speech::AutomationVoice> object() override {
        return std::make_shared<Voice>(_voice);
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
