// SPDX-License-Identifier: MIT
// The Windows auto output: chat in the running screen reader's own voice,
// heard while any window has the focus, or the system voice when none runs.
// The screen reader is looked for in this order, once, when the output is
// made: NVDA (its controller answers), JAWS (its window and automation
// object), then any other that sets the system's screen-reader flag, reached
// by UI Automation notifications raised from our window (NVDA drops those
// while another program has the focus, hence its own path first). The speaker
// makes a trial output every half second and replaces this one when the
// trial's kind differs, so a screen reader that starts or quits is followed
// and the line it was saying is said again by the new one.
//
// One path at a time: a line goes to exactly one of them. Stop and a skip
// cancel only a line this output is still saying, so that a trial output,
// which never speaks, never silences the screen reader.
//
// The end of each line: NVDA's synchronous speakSsml returns when the line is
// spoken or cancelled (it runs on a thread of its own, so that Stop can cancel
// it meanwhile); JAWS and notifications tell nothing, so their end is
// estimated from the text's length (estimated_speaking_time).

#include "orlune/adapters/speech_output/windows_speech_win.h"
// clang-format off
#include <oleauto.h>
#include <uiautomationcore.h>
// clang-format on

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "orlune/adapters/speech_output/jaws_api_win.h"
#include "orlune/adapters/speech_output/nvda_controller_win.h"

namespace orlune::adapters::windows {

namespace {

constexpr const char* NVDA_KIND = "nvda";
constexpr const char* JAWS_KIND = "jaws";
constexpr const char* SCREEN_READER_KIND = "screen_reader";
constexpr const char* SYSTEM_VOICE_KIND = "system_voice";

// RPC statuses of an NVDA older than speakSsml: the line goes by speakText.
constexpr unsigned long RPC_UNKNOWN_INTERFACE = 1717;
constexpr unsigned long RPC_PROCEDURE_OUT_OF_RANGE = 1745;

// Values of the notification enums, which these headers do not declare.
constexpr int NOTIFICATION_KIND_OTHER = 4;
constexpr int NOTIFICATION_PROCESSING_ALL = 2;

using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);
using HostFromWindow = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);

bool screen_reader_flag() {
    BOOL running = FALSE;
    return SystemParametersInfoW(SPI_GETSCREENREADER, 0, &running, 0) != FALSE && running != FALSE;
}

// The window notifications come from: the foreground window when it is ours,
// else a visible top-level window of this process.
HWND own_window() {
    const DWORD process = GetCurrentProcessId();
    HWND foreground = GetForegroundWindow();
    DWORD owner = 0;
    if (foreground != nullptr && GetWindowThreadProcessId(foreground, &owner) != 0 &&
        owner == process) {
        return foreground;
    }
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            DWORD window_process = 0;
            GetWindowThreadProcessId(window, &window_process);
            if (window_process == wanted->process && IsWindowVisible(window) != FALSE) {
                wanted->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// COM interfaces have no virtual destructor: Release deletes the object as its
// own final type, never through the interface.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
// The element the notifications are raised on: it stands for our window.
class NotificationSource final : public IRawElementProviderSimple {
public:
    NotificationSource(HWND window, HostFromWindow host) : _window(window), _host(host) {}

    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&_references); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&_references);
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IRawElementProviderSimple)) {
            *result = static_cast<IRawElementProviderSimple*>(this);
            AddRef();
            return S_OK;
        }
        *result = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
        *options = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider |
                                                ProviderOptions_UseComThreading);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** provider) override {
        *provider = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID, VARIANT* value) override {
        VariantInit(value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_HostRawElementProvider(IRawElementProviderSimple** host) override {
        return _host(_window, host);
    }

private:
    ~NotificationSource() = default;

    LONG _references = 1;
    HWND _window;
    HostFromWindow _host;
};
#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif

enum class Route { nvda, jaws, notification, system_voice };

std::wstring ssml_of(const std::wstring& text) {
    std::wstring escaped = L"<speak>";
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
    return escaped + L"</speak>";
}

// One synchronous speakSsml, on a thread of its own; the thread is detached
// so that an NVDA that never answers holds nobody, and shares this state.
struct NvdaCall {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    unsigned long status = 0;
    bool by_text = false;  // NVDA had no speakSsml: the end is estimated
};

}  // namespace

std::chrono::milliseconds estimated_speaking_time(std::wstring_view text) {
    return std::chrono::milliseconds(500 + 60 * static_cast<long long>(text.size()));
}

namespace {

class ScreenReaderOutput final : public speech::SpeechOutput {
public:
    ScreenReaderOutput() {
        _automation = LoadLibraryW(L"uiautomationcore.dll");
        if (_automation != nullptr) {
            _raise = reinterpret_cast<RaiseNotification>(
                reinterpret_cast<void*>(GetProcAddress(_automation, "UiaRaiseNotificationEvent")));
            _host = reinterpret_cast<HostFromWindow>(
                reinterpret_cast<void*>(GetProcAddress(_automation, "UiaHostProviderFromHwnd")));
        }
        _route = find_route();
    }

    ~ScreenReaderOutput() override { release(); }

    speech::OutputType type() const override { return speech::OutputType::automatic; }
    RouteQuestions route_questions() const override { return {true, true}; }
    bool reports_ends() const override { return true; }

protected:
    // The kind this output was made for, while it lives: a trial output of
    // another kind is what tells the speaker to replace it.
    std::optional<std::string> do_first_available_output() override {
        if (_closed) {
            return std::nullopt;
        }
        switch (_route) {
            case Route::nvda:
                return std::string(NVDA_KIND);
            case Route::jaws:
                return std::string(JAWS_KIND);
            case Route::notification:
                return std::string(SCREEN_READER_KIND);
            case Route::system_voice:
                system_voice();
                return std::string(SYSTEM_VOICE_KIND);
        }
        return std::nullopt;
    }

    bool do_is_system_output() override { return _route == Route::system_voice; }

    void do_speak(const std::string& text, bool interrupt) override {
        if (_closed) {
            throw std::runtime_error("the speech output is closed");
        }
        if (interrupt) {
            do_stop();
        }
        const std::wstring wide = widen(text);
        switch (_route) {
            case Route::nvda:
                speak_through_nvda(wide);
                return;
            case Route::jaws:
                _jaws.say(wide);
                _estimated_end = std::chrono::steady_clock::now() + estimated_speaking_time(wide);
                _in_flight = true;
                return;
            case Route::notification:
                raise_notification(wide);
                _estimated_end = std::chrono::steady_clock::now() + estimated_speaking_time(wide);
                _in_flight = true;
                return;
            case Route::system_voice:
                succeed(system_voice().speak(text, interrupt));
                _in_flight = true;
                return;
        }
    }

    std::optional<speech::SpeechEnd> do_await_end(std::chrono::milliseconds wait) override {
        if (!_in_flight) {
            return speech::SpeechEnd::finished;
        }
        if (_route == Route::system_voice) {
            auto end = system_voice().await_end(wait);
            if (!end) {
                throw std::runtime_error(end.error().message);
            }
            if (end.value()) {
                _in_flight = false;
            }
            return end.value();
        }
        if (_route == Route::nvda && _call) {
            // Held here: the call may be let go of below while its lock is held.
            const std::shared_ptr<NvdaCall> call = _call;
            std::unique_lock lock(call->mutex);
            if (!call->changed.wait_for(lock, wait, [&] { return call->done; })) {
                return std::nullopt;
            }
            if (call->status != 0) {
                // NVDA quit mid-line: the line waits for the trial output
                // that replaces this one, which says it again.
                return std::nullopt;
            }
            if (!call->by_text) {
                _call.reset();
                _in_flight = false;
                return speech::SpeechEnd::finished;
            }
        }
        return await_estimated_end(wait);
    }

    void do_stop() override {
        if (!_in_flight) {
            return;
        }
        _in_flight = false;
        switch (_route) {
            case Route::nvda:
                nvda_cancel_speech();
                if (const std::shared_ptr<NvdaCall> call = _call) {
                    // The synchronous call returns once its speech is cancelled.
                    std::unique_lock lock(call->mutex);
                    call->changed.wait_for(lock, std::chrono::seconds(2),
                                           [&] { return call->done; });
                }
                _call.reset();
                return;
            case Route::jaws:
                _jaws.stop();
                return;
            case Route::notification:
                // A notification cannot be recalled once handed over.
                return;
            case Route::system_voice:
                if (_voice) {
                    succeed(_voice->stop());
                }
                return;
        }
    }

    void do_close() override { release(); }

private:
    Route find_route() const {
        if (nvda_running()) {
            return Route::nvda;
        }
        if (jaws_running()) {
            return Route::jaws;
        }
        if (_raise != nullptr && _host != nullptr && screen_reader_flag()) {
            return Route::notification;
        }
        return Route::system_voice;
    }

    void speak_through_nvda(const std::wstring& text) {
        auto call = std::make_shared<NvdaCall>();
        std::thread([call, ssml = ssml_of(text), text] {
            unsigned long status = nvda_speak_ssml_and_wait(ssml);
            bool by_text = false;
            if (status == RPC_UNKNOWN_INTERFACE || status == RPC_PROCEDURE_OUT_OF_RANGE) {
                status = nvda_speak_text(text);
                by_text = true;
            }
            std::lock_guard lock(call->mutex);
            call->done = true;
            call->status = status;
            call->by_text = by_text;
            call->changed.notify_all();
        }).detach();
        _call = std::move(call);
        _estimated_end = std::chrono::steady_clock::now() + estimated_speaking_time(text);
        _in_flight = true;
    }

    std::optional<speech::SpeechEnd> await_estimated_end(std::chrono::milliseconds wait) {
        const auto now = std::chrono::steady_clock::now();
        if (now < _estimated_end) {
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(wait, _estimated_end - now));
            if (std::chrono::steady_clock::now() < _estimated_end) {
                return std::nullopt;
            }
        }
        _in_flight = false;
        _call.reset();
        return speech::SpeechEnd::finished;
    }

    void raise_notification(const std::wstring& wide) {
        HWND window = own_window();
        if (window == nullptr) {
            throw std::runtime_error("no window to raise the notification from");
        }
        auto* source = new NotificationSource(window, _host);
        BSTR display = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        BSTR activity = SysAllocString(L"orlune.chat");
        const HRESULT result =
            _raise(source, NOTIFICATION_KIND_OTHER, NOTIFICATION_PROCESSING_ALL, display, activity);
        SysFreeString(activity);
        SysFreeString(display);
        source->Release();
        if (FAILED(result)) {
            throw std::runtime_error("the screen reader notification failed");
        }
    }

    // The system voice's failure is this output's failure.
    static void succeed(const speech::OutputResult<>& result) {
        if (!result) {
            throw std::runtime_error(result.error().message);
        }
    }

    speech::Sapi5Output& system_voice() {
        if (!_voice) {
            _voice = make_sapi5_output();
        }
        return *_voice;
    }

    void release() {
        if (!_closed && _in_flight) {
            try {
                do_stop();
            } catch (...) {
                // Letting go goes on: the line was the screen reader's to end.
            }
        }
        _closed = true;
        _voice.reset();
        if (_automation != nullptr) {
            FreeLibrary(_automation);
            _automation = nullptr;
        }
        _raise = nullptr;
        _host = nullptr;
    }

    ComScope _com;  // first member: COM lives longer than JAWS's object
    bool _closed = false;
    HMODULE _automation = nullptr;
    RaiseNotification _raise = nullptr;
    HostFromWindow _host = nullptr;
    Route _route = Route::system_voice;
    // True from a line's hand-over until its end or its cancel.
    bool _in_flight = false;
    std::chrono::steady_clock::time_point _estimated_end;
    std::shared_ptr<NvdaCall> _call;
    JawsApi _jaws;
    std::unique_ptr<speech::Sapi5Output> _voice;
};

}  // namespace

std::unique_ptr<speech::SpeechOutput> make_screen_reader_output() {
    return std::make_unique<ScreenReaderOutput>();
}

}  // namespace orlune::adapters::windows
