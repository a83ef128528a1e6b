// SPDX-License-Identifier: MIT
// Windows: hot keys registered with the system for a thread of the listener's
// own, which runs a message loop of its own. WM_HOTKEY arrives in that thread's
// queue; the UI thread wakes it with a thread message to rebind or to stop.

#include <windows.h>

#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "orlune/adapters/global_keys/binding_inbox.h"
#include "orlune/adapters/global_keys/global_keys.h"
#include "orlune/adapters/global_keys/held_keys.h"
#include "orlune/adapters/global_keys/key_reports.h"

namespace orlune::adapters {

namespace {

using global_keys::BindingInbox;
using global_keys::HeldKeys;
using global_keys::KeyReports;
using reading::GlobalKeyBinding;
using reading::KeyChord;

constexpr UINT WAKE_MESSAGE = WM_APP + 1;

UINT virtual_key_of(const reading::Key& key) {
    struct VirtualKey {
        UINT operator()(reading::LetterKey letter) const {
            return static_cast<UINT>(letter.letter);
        }
        UINT operator()(reading::DigitKey digit) const { return static_cast<UINT>(digit.digit); }
        UINT operator()(reading::FunctionKey function) const {
            return static_cast<UINT>(VK_F1 + function.number - 1);
        }
        UINT operator()(reading::NamedKey named) const {
            using reading::NamedKey;
            switch (named) {
                case NamedKey::space:
                    return VK_SPACE;
                case NamedKey::tab:
                    return VK_TAB;
                case NamedKey::enter:
                    return VK_RETURN;
                case NamedKey::escape:
                    return VK_ESCAPE;
                case NamedKey::backspace:
                    return VK_BACK;
                case NamedKey::insert:
                    return VK_INSERT;
                case NamedKey::delete_key:
                    return VK_DELETE;
                case NamedKey::home:
                    return VK_HOME;
                case NamedKey::end:
                    return VK_END;
                case NamedKey::page_up:
                    return VK_PRIOR;
                case NamedKey::page_down:
                    return VK_NEXT;
                case NamedKey::up:
                    return VK_UP;
                case NamedKey::down:
                    return VK_DOWN;
                case NamedKey::left:
                    return VK_LEFT;
                case NamedKey::right:
                    return VK_RIGHT;
                case NamedKey::pause:
                    return VK_PAUSE;
                case NamedKey::print_screen:
                    return VK_SNAPSHOT;
            }
            return 0;
        }
    };
    return std::visit(VirtualKey{}, key);
}

UINT modifiers_of(const KeyChord& chord) {
    // MOD_NOREPEAT: a key held down is one press.
    UINT modifiers = MOD_NOREPEAT;
    modifiers |= chord.ctrl ? MOD_CONTROL : 0;
    modifiers |= chord.alt ? MOD_ALT : 0;
    modifiers |= chord.shift ? MOD_SHIFT : 0;
    modifiers |= chord.super ? MOD_WIN : 0;
    return modifiers;
}

void unregister_hot_key(int id) {
    UnregisterHotKey(nullptr, id);
}

class WindowsKeyListener final : public reading::GlobalKeyListener {
public:
    WindowsKeyListener(reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers)
        : _reports(std::move(post_to_ui), std::move(handlers)) {
        _thread = std::thread([this] { run(); });
    }

    ~WindowsKeyListener() override {
        _inbox.stop();
        wake();
        _thread.join();
    }

    void bind(std::vector<GlobalKeyBinding> keys) override {
        _inbox.put(std::move(keys));
        wake();
    }

private:
    // Before the thread has its queue it reads the inbox anyway (see run()).
    void wake() {
        const DWORD thread = _thread_id.load();
        if (thread != 0) {
            PostThreadMessageW(thread, WAKE_MESSAGE, 0, 0);
        }
    }

    void run() {
        // A thread has a message queue once it asks for a message; only then
        // may others post to it, so its id is published after that.
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        _thread_id.store(GetCurrentThreadId());
        bool running = take_inbox();
        while (running) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got <= 0) {
                break;
            }
            if (message.message == WM_HOTKEY) {
                on_hot_key(static_cast<int>(message.wParam));
            } else if (message.message == WAKE_MESSAGE) {
                running = take_inbox();
            }
        }
        _keys.release_all(unregister_hot_key);
    }

    // False once the listener stops.
    bool take_inbox() {
        const auto apply = [this](const std::vector<GlobalKeyBinding>& keys) {
            _keys.bind(
                keys, [this](const KeyChord& chord) { return register_hot_key(chord); },
                unregister_hot_key);
        };
        return _inbox.take_into(_reports, apply) != BindingInbox::Found::stop;
    }

    void on_hot_key(int id) {
        if (const auto command = _keys.command_where([id](int held) { return held == id; })) {
            _reports.pressed(*command);
        }
    }

    // The hot key's id; nothing when the system refused it.
    std::optional<int> register_hot_key(const KeyChord& chord) {
        const int id = ++_last_id;
        if (RegisterHotKey(nullptr, id, modifiers_of(chord), virtual_key_of(chord.key))) {
            return id;
        }
        // ERROR_HOTKEY_ALREADY_REGISTERED: another program has it.
        _keys.refuse(chord, reading::key_used_elsewhere_text(chord), _reports);
        return std::nullopt;
    }

    KeyReports _reports;
    BindingInbox _inbox;
    std::atomic<DWORD> _thread_id{0};

    // The listener's thread alone uses these.
    HeldKeys<int> _keys;  // by hot key id
    int _last_id = 0;

    std::thread _thread;  // last: it starts once everything above exists
};

}  // namespace

std::unique_ptr<reading::GlobalKeyListener> make_global_key_listener(
    reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers) {
    return std::make_unique<WindowsKeyListener>(std::move(post_to_ui), std::move(handlers));
}

}  // namespace orlune::adapters
