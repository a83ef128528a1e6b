// SPDX-License-Identifier: MIT
// Windows: low-level keyboard and mouse hooks, installed on a thread of the
// watcher's own, which runs the message loop the system calls them through.
// They see every key and button in every window; each hook hands its event
// on at once (CallNextHookEx) and never swallows one, so no program loses or
// waits for a key. The taps reach the UI thread by post_to_ui.

#include <windows.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "orlune/adapters/screen_reader_keys/control_tap.h"
#include "orlune/adapters/screen_reader_keys/stop_key_watcher.h"

namespace orlune::adapters::screen_reader_keys {

namespace {

struct Shared {
    StopKeyCallbacks callbacks;
};

// The hook thread's own state: the system calls the hooks on that thread,
// one at a time, with no argument of ours.
thread_local ControlTapDetector* thread_detector = nullptr;
thread_local std::function<void()>* thread_tapped = nullptr;

bool is_control(DWORD key) {
    return key == VK_LCONTROL || key == VK_RCONTROL || key == VK_CONTROL;
}

void feed(const InputEvent& event) {
    if (thread_detector != nullptr && thread_detector->feed(event) && thread_tapped != nullptr) {
        (*thread_tapped)();
    }
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        const bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        feed({pressed ? InputKind::key_press : InputKind::key_release,
              static_cast<unsigned>(key->vkCode), is_control(key->vkCode)});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && message != WM_MOUSEMOVE && message != WM_LBUTTONUP &&
        message != WM_RBUTTONUP && message != WM_MBUTTONUP && message != WM_XBUTTONUP) {
        feed({InputKind::button_press, 0, false});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

class HookStopKeyWatcher final : public StopKeyWatcher {
public:
    HookStopKeyWatcher(StopKeyCallbacks callbacks, PostToUi post_to_ui)
        : _shared(std::make_shared<Shared>(Shared{std::move(callbacks)})),
          _post_to_ui(std::move(post_to_ui)) {
        std::promise<DWORD> started;
        _thread_id = started.get_future();
        _thread = std::thread([this, started = std::move(started)]() mutable { run(started); });
    }

    ~HookStopKeyWatcher() override { close(); }

    void close() override {
        if (!_thread.joinable()) {
            return;
        }
        PostThreadMessageW(_thread_id.get(), WM_QUIT, 0, 0);
        _thread.join();
        _shared.reset();
    }

private:
    void run(std::promise<DWORD>& started) {
        MSG message;
        // Makes this thread's message queue before close may post to it.
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        started.set_value(GetCurrentThreadId());

        ControlTapDetector detector;
        std::function<void()> tapped = [this] {
            post([](Shared& shared) {
                if (shared.callbacks.tapped) {
                    shared.callbacks.tapped();
                }
            });
        };
        thread_detector = &detector;
        thread_tapped = &tapped;
        HINSTANCE module = GetModuleHandleW(nullptr);
        HHOOK keys = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, module, 0);
        HHOOK buttons = SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, module, 0);
        if (keys == nullptr) {
            if (buttons != nullptr) {
                UnhookWindowsHookEx(buttons);
            }
            post([](Shared& shared) {
                if (shared.callbacks.unavailable) {
                    shared.callbacks.unavailable(
                        "Tapping Control does not stop chat speech: the keyboard cannot be "
                        "watched.");
                }
            });
        } else {
            post([](Shared& shared) {
                if (shared.callbacks.watching) {
                    shared.callbacks.watching();
                }
            });
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                DispatchMessageW(&message);
            }
            UnhookWindowsHookEx(keys);
            if (buttons != nullptr) {
                UnhookWindowsHookEx(buttons);
            }
        }
        thread_detector = nullptr;
        thread_tapped = nullptr;
        // Waits for close's WM_QUIT when the hook could not be set.
        if (keys == nullptr) {
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            }
        }
    }

    // Runs `work` on the UI thread with the shared state, unless the watcher
    // has gone by then.
    template <typename Work>
    void post(Work work) {
        if (!_post_to_ui) {
            return;
        }
        _post_to_ui([weak = std::weak_ptr<Shared>(_shared), work = std::move(work)] {
            if (const auto shared = weak.lock()) {
                work(*shared);
            }
        });
    }

    std::shared_ptr<Shared> _shared;
    PostToUi _post_to_ui;
    std::future<DWORD> _thread_id;
    std::thread _thread;
};

}  // namespace

std::unique_ptr<StopKeyWatcher> make_stop_key_watcher(StopKeyCallbacks callbacks,
                                                      PostToUi post_to_ui) {
    return std::make_unique<HookStopKeyWatcher>(std::move(callbacks), std::move(post_to_ui));
}

}  // namespace orlune::adapters::screen_reader_keys
