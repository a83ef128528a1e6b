// SPDX-License-Identifier: MIT
#include "orlune/adapters/global_keys/x11_key_listener.h"

// The grabs are made with XCB's checked requests rather than Xlib's XGrabKey
// and an error handler: the answer to each grab (BadAccess when another client
// holds the key) comes back on our own connection, while an Xlib error handler
// is one per process and would compete with the toolkit's own error traps on
// the UI thread.

#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "orlune/adapters/global_keys/binding_inbox.h"
#include "orlune/adapters/global_keys/held_keys.h"
#include "orlune/adapters/global_keys/key_reports.h"

namespace orlune::adapters::global_keys {

namespace {

using reading::GlobalKeyBinding;
using reading::KeyChord;

// Frees what XCB allocated for a reply or an event.
struct FreeXcb {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, FreeXcb>;

xcb_keysym_t keysym_of(const reading::Key& key) {
    struct Keysym {
        xcb_keysym_t operator()(reading::LetterKey letter) const {
            // The keyboard map lists a letter under its lower-case keysym first.
            return XK_a + static_cast<xcb_keysym_t>(letter.letter - 'A');
        }
        xcb_keysym_t operator()(reading::DigitKey digit) const {
            return XK_0 + static_cast<xcb_keysym_t>(digit.digit - '0');
        }
        xcb_keysym_t operator()(reading::FunctionKey function) const {
            return XK_F1 + static_cast<xcb_keysym_t>(function.number - 1);
        }
        xcb_keysym_t operator()(reading::NamedKey named) const {
            using reading::NamedKey;
            switch (named) {
                case NamedKey::space:
                    return XK_space;
                case NamedKey::tab:
                    return XK_Tab;
                case NamedKey::enter:
                    return XK_Return;
                case NamedKey::escape:
                    return XK_Escape;
                case NamedKey::backspace:
                    return XK_BackSpace;
                case NamedKey::insert:
                    return XK_Insert;
                case NamedKey::delete_key:
                    return XK_Delete;
                case NamedKey::home:
                    return XK_Home;
                case NamedKey::end:
                    return XK_End;
                case NamedKey::page_up:
                    return XK_Prior;
                case NamedKey::page_down:
                    return XK_Next;
                case NamedKey::up:
                    return XK_Up;
                case NamedKey::down:
                    return XK_Down;
                case NamedKey::left:
                    return XK_Left;
                case NamedKey::right:
                    return XK_Right;
                case NamedKey::pause:
                    return XK_Pause;
                case NamedKey::print_screen:
                    return XK_Print;
            }
            return XK_VoidSymbol;
        }
    };
    return std::visit(Keysym{}, key);
}

// The keyboard as the server maps it now: the keysyms on each keycode, and the
// modifier bits that stand for Alt, Super and the lock keys (they differ
// between keyboard maps; Mod1 and Mod4 are only the usual ones).
struct Keyboard {
    xcb_keycode_t min_keycode = 0;
    int per_keycode = 0;
    std::vector<xcb_keysym_t> keysyms;
    std::uint16_t alt = XCB_MOD_MASK_1;
    std::uint16_t super = XCB_MOD_MASK_4;
    std::uint16_t num_lock = 0;
    std::uint16_t scroll_lock = 0;

    std::vector<xcb_keysym_t> keysyms_of(xcb_keycode_t keycode) const {
        const std::size_t first = static_cast<std::size_t>(keycode - min_keycode) * per_keycode;
        if (keycode < min_keycode || first + per_keycode > keysyms.size()) {
            return {};
        }
        return {keysyms.begin() + static_cast<std::ptrdiff_t>(first),
                keysyms.begin() + static_cast<std::ptrdiff_t>(first + per_keycode)};
    }

    // The keycode that carries `keysym`, preferring one where it is the plain
    // (unshifted) symbol.
    std::optional<xcb_keycode_t> keycode_of(xcb_keysym_t keysym) const {
        const std::size_t count = per_keycode > 0 ? keysyms.size() / per_keycode : 0;
        for (int column = 0; column < per_keycode; ++column) {
            for (std::size_t row = 0; row < count; ++row) {
                if (keysyms[row * per_keycode + column] == keysym) {
                    return static_cast<xcb_keycode_t>(min_keycode + row);
                }
            }
        }
        return std::nullopt;
    }

    std::uint16_t modifiers_of(const KeyChord& chord) const {
        std::uint16_t mask = 0;
        mask |= chord.ctrl ? XCB_MOD_MASK_CONTROL : 0;
        mask |= chord.shift ? XCB_MOD_MASK_SHIFT : 0;
        mask |= chord.alt ? alt : 0;
        mask |= chord.super ? super : 0;
        return mask;
    }

    std::uint16_t chord_modifiers() const {
        return static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | alt | super);
    }

    // A grab matches the exact modifier state, so each chord is grabbed once
    // for every combination of Caps Lock, Num Lock and Scroll Lock: the key
    // then works whichever of them is on.
    std::vector<std::uint16_t> lock_variants() const {
        std::set<std::uint16_t> variants;
        for (const std::uint16_t caps : {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}}) {
            for (const std::uint16_t num : {std::uint16_t{0}, num_lock}) {
                for (const std::uint16_t scroll : {std::uint16_t{0}, scroll_lock}) {
                    variants.insert(static_cast<std::uint16_t>(caps | num | scroll));
                }
            }
        }
        return {variants.begin(), variants.end()};
    }
};

std::optional<Keyboard> read_keyboard(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    Keyboard keyboard;
    keyboard.min_keycode = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const XcbPointer<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    const XcbPointer<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping || !modifiers) {
        return std::nullopt;
    }
    keyboard.per_keycode = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keyboard.keysyms.assign(keysyms,
                            keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));

    // Modifier rows 0 to 2 are Shift, Lock and Control; rows 3 to 7 are Mod1
    // to Mod5, whose meaning the keysyms on their keys tell.
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int per_modifier = modifiers->keycodes_per_modifier;
    bool alt_found = false;
    bool super_found = false;
    for (int row = 3; row < 8; ++row) {
        const auto mask = static_cast<std::uint16_t>(1u << row);
        for (int i = 0; i < per_modifier; ++i) {
            const xcb_keycode_t keycode = keycodes[row * per_modifier + i];
            for (const xcb_keysym_t keysym : keyboard.keysyms_of(keycode)) {
                if ((keysym == XK_Alt_L || keysym == XK_Alt_R) && !alt_found) {
                    keyboard.alt = mask;
                    alt_found = true;
                } else if ((keysym == XK_Super_L || keysym == XK_Super_R) && !super_found) {
                    keyboard.super = mask;
                    super_found = true;
                } else if (keysym == XK_Num_Lock) {
                    keyboard.num_lock = mask;
                } else if (keysym == XK_Scroll_Lock) {
                    keyboard.scroll_lock = mask;
                }
            }
        }
    }
    return keyboard;
}

xcb_window_t root_window(xcb_connection_t* connection, int screen_number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    return screens.data->root;
}

struct Grab {
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
};

// How often a key another program holds is tried again: X11 says nothing when
// a grab ends, and the user expects the key to work once the other program
// has let go of it.
constexpr int RETRY_PERIOD_MS = 1000;

class X11KeyListener final : public reading::GlobalKeyListener {
public:
    X11KeyListener(reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers)
        : _reports(std::move(post_to_ui), std::move(handlers)) {
        if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::system_error(errno, std::generic_category(), "global keys: pipe");
        }
        _thread = std::thread([this] { run(); });
    }

    ~X11KeyListener() override {
        _inbox.stop();
        wake();
        _thread.join();
        ::close(_wake[0]);
        ::close(_wake[1]);
    }

    void bind(std::vector<GlobalKeyBinding> keys) override {
        _inbox.put(std::move(keys));
        wake();
    }

private:
    void wake() {
        const char byte = 1;
        // A full pipe wakes the thread just as well.
        [[maybe_unused]] const auto written = ::write(_wake[1], &byte, 1);
    }

    // Empties the wake-up pipe and takes what the UI thread left; false once
    // the listener stops.
    template <typename Apply>
    bool take_inbox(Apply&& apply) {
        char bytes[64];
        while (::read(_wake[0], bytes, sizeof bytes) > 0) {
        }
        return _inbox.take_into(_reports, std::forward<Apply>(apply)) != BindingInbox::Found::stop;
    }

    void run() {
        int screen_number = 0;
        _connection = xcb_connect(nullptr, &screen_number);
        std::optional<Keyboard> keyboard;
        if (xcb_connection_has_error(_connection) == 0) {
            keyboard = read_keyboard(_connection);
        }
        if (!keyboard) {
            _reports.unavailable();
            answer_until_stopped();
            xcb_disconnect(_connection);
            return;
        }
        _keyboard = *keyboard;
        _root = root_window(_connection, screen_number);
        serve();
        release_all();
        xcb_flush(_connection);
        xcb_disconnect(_connection);
    }

    // Without a display there is nothing to grab; each bind() is still
    // answered, so that nobody waits for it.
    void answer_until_stopped() {
        while (true) {
            pollfd wake{_wake[0], POLLIN, 0};
            if (::poll(&wake, 1, -1) < 0 && errno != EINTR) {
                return;
            }
            if (!take_inbox([](const std::vector<GlobalKeyBinding>&) {})) {
                return;
            }
        }
    }

    void serve() {
        const auto apply_all = [this](std::vector<GlobalKeyBinding> keys) {
            apply(std::move(keys));
            wait_until_server_done();
        };
        while (true) {
            // Replies read while grabbing may have queued events behind them.
            while (const XcbPointer<xcb_generic_event_t> event{xcb_poll_for_event(_connection)}) {
                handle(*event);
            }
            if (xcb_connection_has_error(_connection) != 0) {
                _reports.unavailable();
                answer_until_stopped();
                return;
            }
            pollfd fds[2] = {{xcb_get_file_descriptor(_connection), POLLIN, 0},
                             {_wake[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, all_held() ? -1 : RETRY_PERIOD_MS);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (ready == 0) {
                retry_refused();
                continue;
            }
            if ((fds[1].revents & POLLIN) != 0 && !take_inbox(apply_all)) {
                return;
            }
        }
    }

    // Ungrabs are not answered: one question answered means the server has
    // carried out every request before it, so another program can take a key
    // as soon as bound() says it was let go.
    void wait_until_server_done() {
        const XcbPointer<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    }

    void handle(const xcb_generic_event_t& event) {
        switch (event.response_type & 0x7f) {
            case XCB_KEY_PRESS:
                on_key_press(reinterpret_cast<const xcb_key_press_event_t&>(event));
                break;
            case XCB_KEY_RELEASE: {
                const auto& release = reinterpret_cast<const xcb_key_release_event_t&>(event);
                _down.erase(release.detail);
                _last_release = {release.detail, release.time};
                break;
            }
            case XCB_MAPPING_NOTIFY:
                on_mapping_changed();
                break;
            default:
                break;
        }
    }

    void on_key_press(const xcb_key_press_event_t& press) {
        // Held down, a key repeats: as press after press, or as release and
        // press pairs with the same time. Either way only the first counts.
        const bool repeated = !_down.insert(press.detail).second ||
                              (_last_release && _last_release->first == press.detail &&
                               _last_release->second == press.time);
        if (repeated) {
            return;
        }
        const auto modifiers =
            static_cast<std::uint16_t>(press.state & _keyboard.chord_modifiers());
        if (const auto command = _keys.command_where([&](const Grab& grab) {
                return grab.keycode == press.detail && grab.modifiers == modifiers;
            })) {
            _reports.pressed(*command);
        }
    }

    // Another keyboard map may put the keys on other keycodes and the
    // modifiers on other bits; then every key is grabbed anew. The server also
    // says the map changed when another keyboard (XTest's, a second one) starts
    // typing, mostly with the same map: the grabs then stay, so that no press
    // slips past in between.
    void on_mapping_changed() {
        std::optional<Keyboard> keyboard = read_keyboard(_connection);
        if (!keyboard) {
            return;  // the connection is gone; serve() notices
        }
        if (same_grabs(*keyboard)) {
            _keyboard = std::move(*keyboard);
            return;
        }
        release_all();
        _keyboard = std::move(*keyboard);
        apply(_wanted);
    }

    bool same_grabs(const Keyboard& keyboard) const {
        if (keyboard.lock_variants() != _keyboard.lock_variants()) {
            return false;
        }
        for (const auto& [chord, key] : _keys.held()) {
            if (keyboard.keycode_of(keysym_of(chord.key)) != key.hold.keycode ||
                keyboard.modifiers_of(chord) != key.hold.modifiers) {
                return false;
            }
        }
        return true;
    }

    void apply(std::vector<GlobalKeyBinding> keys) {
        _wanted = std::move(keys);
        _keys.bind(
            _wanted, [this](const KeyChord& chord) { return take(chord); },
            [this](const Grab& grab) { ungrab(grab); });
        // A key held while its grab changed may never report its release.
        _down.clear();
        xcb_flush(_connection);
    }

    // Whether every key wanted is held (none waits for another program).
    bool all_held() const { return _keys.held().size() == first_command_per_key(_wanted).size(); }

    // Tries the keys refused before once more; the keys held stay as they
    // are, and a refusal already said is not said again.
    void retry_refused() {
        _keys.bind(
            _wanted, [this](const KeyChord& chord) { return take(chord); },
            [this](const Grab& grab) { ungrab(grab); });
        xcb_flush(_connection);
    }

    // Grabs the chord in every lock variant; when one variant is refused, the
    // others are let go again and the refusal is reported.
    std::optional<Grab> take(const KeyChord& chord) {
        const std::optional<xcb_keycode_t> keycode = _keyboard.keycode_of(keysym_of(chord.key));
        if (!keycode) {
            refuse(chord, reading::key_not_on_keyboard_text(chord));
            return std::nullopt;
        }
        const Grab grab{*keycode, _keyboard.modifiers_of(chord)};
        std::vector<xcb_void_cookie_t> cookies;
        for (const std::uint16_t variant : _keyboard.lock_variants()) {
            cookies.push_back(xcb_grab_key_checked(
                _connection, 1, _root, static_cast<std::uint16_t>(grab.modifiers | variant),
                grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool refused = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (const XcbPointer<xcb_generic_error_t> error{
                    xcb_request_check(_connection, cookie)}) {
                refused = true;  // BadAccess: another client grabbed it first
            }
        }
        if (refused) {
            ungrab(grab);
            refuse(chord, reading::key_used_elsewhere_text(chord));
            return std::nullopt;
        }
        return grab;
    }

    void refuse(const KeyChord& chord, std::string text) {
        _keys.refuse(chord, std::move(text), _reports);
    }

    // Releases only our own grabs: an ungrab never touches another client's.
    void ungrab(const Grab& grab) {
        for (const std::uint16_t variant : _keyboard.lock_variants()) {
            xcb_ungrab_key(_connection, grab.keycode, _root,
                           static_cast<std::uint16_t>(grab.modifiers | variant));
        }
    }

    void release_all() {
        _keys.release_all([this](const Grab& grab) { ungrab(grab); });
    }

    KeyReports _reports;
    BindingInbox _inbox;
    int _wake[2] = {-1, -1};

    // The listener's thread alone uses these.
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
    Keyboard _keyboard;
    std::vector<GlobalKeyBinding> _wanted;
    HeldKeys<Grab> _keys;
    std::set<xcb_keycode_t> _down;
    std::optional<std::pair<xcb_keycode_t, xcb_timestamp_t>> _last_release;

    std::thread _thread;  // last: it starts once everything above exists
};

}  // namespace

std::unique_ptr<reading::GlobalKeyListener> make_x11_key_listener(
    reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers) {
    return std::make_unique<X11KeyListener>(std::move(post_to_ui), std::move(handlers));
}

}  // namespace orlune::adapters::global_keys
