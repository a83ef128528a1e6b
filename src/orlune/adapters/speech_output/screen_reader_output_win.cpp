// The Windows auto output. While a screen reader runs (the system's
// screen-reader flag is set), texts go to it as UI Automation notifications,
// which screen readers speak in their own voice and queue in order; the
// notification function is looked up at run time, since older systems lack
// it. Otherwise the system voice (the default SAPI voice) speaks.
//
// A notification cannot be recalled once handed over: stop and close only
// reach what the system voice was asked to say.

#include "orlune/adapters/speech_output/windows_speech_win.h"
// clang-format off
#include <oleauto.h>
#include <uiautomationcore.h>
// clang-format on

#include <chrono>
#include <optional>
#include <string>

namespace orlune::adapters::windows {

namespace {

constexpr const char* SCREEN_READER_KIND = "screen_reader";
constexpr const char* SYSTEM_VOICE_KIND = "system_voice";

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
    }

    ~ScreenReaderOutput() override { release(); }

    speech::OutputType type() const override { return speech::OutputType::automatic; }
    RouteQuestions route_questions() const override { return {true, true}; }
    // The system voice tells when a text ends; a screen reader takes each
    // notification into its own queue at once.
    bool reports_ends() const override { return true; }

protected:
    std::optional<std::string> do_first_available_output() override {
        if (_closed) {
            return std::nullopt;
        }
        if (screen_reader_reachable()) {
            return std::string(SCREEN_READER_KIND);
        }
        system_voice();
        return std::string(SYSTEM_VOICE_KIND);
    }

    bool do_is_system_output() override { return !screen_reader_reachable(); }

    void do_speak(const std::string& text, bool interrupt) override {
        if (_closed) {
            throw std::runtime_error("the speech output is closed");
        }
        HWND window = screen_reader_reachable() ? own_window() : nullptr;
        _spoken_by_voice = window == nullptr;
        if (window == nullptr) {
            succeed(system_voice().speak(text, interrupt));
            return;
        }
        auto* source = new NotificationSource(window, _host);
        const std::wstring wide = widen(text);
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

    std::optional<speech::SpeechEnd> do_await_end(std::chrono::milliseconds wait) override {
        if (!_spoken_by_voice || !_voice) {
            return speech::SpeechEnd::finished;
        }
        auto end = _voice->await_end(wait);
        if (!end) {
            throw std::runtime_error(end.error().message);
        }
        return end.value();
    }

    void do_stop() override {
        if (_voice) {
            succeed(_voice->stop());
        }
    }

    void do_close() override { release(); }

private:
    // The system voice's failure is this output's failure.
    static void succeed(const speech::OutputResult<>& result) {
        if (!result) {
            throw std::runtime_error(result.error().message);
        }
    }

    bool screen_reader_reachable() const {
        return !_closed && _raise != nullptr && _host != nullptr && screen_reader_flag();
    }

    speech::Sapi5Output& system_voice() {
        if (!_voice) {
            _voice = make_sapi5_output();
        }
        return *_voice;
    }

    void release() {
        _closed = true;
        _voice.reset();
        if (_automation != nullptr) {
            FreeLibrary(_automation);
            _automation = nullptr;
        }
        _raise = nullptr;
        _host = nullptr;
    }

    bool _closed = false;
    bool _spoken_by_voice = false;
    HMODULE _automation = nullptr;
    RaiseNotification _raise = nullptr;
    HostFromWindow _host = nullptr;
    std::unique_ptr<speech::Sapi5Output> _voice;
};

}  // namespace

std::unique_ptr<speech::SpeechOutput> make_screen_reader_output() {
    return std::make_unique<ScreenReaderOutput>();
}

}  // namespace orlune::adapters::windows
