// SPDX-License-Identifier: MIT
#include "orlune/adapters/global_keys/portal_key_listener.h"

// On Wayland no client may grab keys; the desktop portal's GlobalShortcuts
// interface asks the desktop for them instead. The desktop may ask the user and
// may give other keys than the ones preferred; keys it does not give are
// reported. The portal is reached over a private connection to the session bus
// (GLib's shared one ends the process when the bus goes away), on the
// listener's own thread and main context.

#include <gio/gio.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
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
using reading::ReadingCommand;

constexpr char PORTAL_NAME[] = "org.freedesktop.portal.Desktop";
constexpr char PORTAL_PATH[] = "/org/freedesktop/portal/desktop";
constexpr char SHORTCUTS_INTERFACE[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char REQUEST_INTERFACE[] = "org.freedesktop.portal.Request";
constexpr char SESSION_INTERFACE[] = "org.freedesktop.portal.Session";
constexpr int CALL_TIMEOUT_MS = 5000;
// Closing the session as the listener stops may keep the UI thread (which
// waits for the listener's thread) only briefly; the portal also closes the
// sessions of a connection that goes away.
constexpr int CLOSE_TIMEOUT_MS = 250;

// The keysym name the shortcut's trigger is written with.
std::string keysym_name(const reading::Key& key) {
    struct Name {
        std::string operator()(reading::LetterKey letter) const {
            return std::string(1, static_cast<char>(letter.letter - 'A' + 'a'));
        }
        std::string operator()(reading::DigitKey digit) const {
            return std::string(1, digit.digit);
        }
        std::string operator()(reading::FunctionKey function) const {
            return "F" + std::to_string(function.number);
        }
        std::string operator()(reading::NamedKey named) const {
            using reading::NamedKey;
            switch (named) {
                case NamedKey::space:
                    return "space";
                case NamedKey::tab:
                    return "Tab";
                case NamedKey::enter:
                    return "Return";
                case NamedKey::escape:
                    return "Escape";
                case NamedKey::backspace:
                    return "BackSpace";
                case NamedKey::insert:
                    return "Insert";
                case NamedKey::delete_key:
                    return "Delete";
                case NamedKey::home:
                    return "Home";
                case NamedKey::end:
                    return "End";
                case NamedKey::page_up:
                    return "Page_Up";
                case NamedKey::page_down:
                    return "Page_Down";
                case NamedKey::up:
                    return "Up";
                case NamedKey::down:
                    return "Down";
                case NamedKey::left:
                    return "Left";
                case NamedKey::right:
                    return "Right";
                case NamedKey::pause:
                    return "Pause";
                case NamedKey::print_screen:
                    return "Print";
            }
            return "";
        }
    };
    return std::visit(Name{}, key);
}

}  // namespace

std::string portal_trigger(const KeyChord& chord) {
    std::string trigger;
    trigger += chord.ctrl ? "CTRL+" : "";
    trigger += chord.alt ? "ALT+" : "";
    trigger += chord.shift ? "SHIFT+" : "";
    trigger += chord.super ? "LOGO+" : "";
    return trigger + keysym_name(chord.key);
}

namespace {

// The portal's answer to one request: its response code (0: granted) and results.
struct Response {
    guint32 code = 2;
    GVariant* results = nullptr;  // owned; a{sv}
};

class PortalKeyListener final : public reading::GlobalKeyListener {
public:
    PortalKeyListener(reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers)
        : _reports(std::move(post_to_ui), std::move(handlers)) {
        _thread = std::thread([this] { run(); });
    }

    ~PortalKeyListener() override {
        _inbox.stop();
        // A call under way (the portal may be slow to answer) ends at once.
        g_cancellable_cancel(_cancellable);
        g_main_context_wakeup(_context);
        _thread.join();
        g_object_unref(_cancellable);
        g_main_context_unref(_context);
    }

    void bind(std::vector<GlobalKeyBinding> keys) override {
        _inbox.put(std::move(keys));
        g_main_context_wakeup(_context);
    }

private:
    void run() {
        g_main_context_push_thread_default(_context);
        _connection = connect();
        if (_connection == nullptr || !offered()) {
            _reports.unavailable();
        } else {
            _activated = g_dbus_connection_signal_subscribe(
                _connection, PORTAL_NAME, SHORTCUTS_INTERFACE, "Activated", PORTAL_PATH, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &PortalKeyListener::on_activated, this, nullptr);
        }
        // Without the portal each bind() is still answered, so that nobody
        // waits for it.
        const auto apply = [this](std::vector<GlobalKeyBinding> keys) {
            if (_activated != 0) {
                rebind(std::move(keys));
            }
        };
        // The inbox is read before each wait: a wake-up may have been used up
        // by the wait for a request's answer.
        while (true) {
            const BindingInbox::Found found = _inbox.take_into(_reports, apply);
            if (found == BindingInbox::Found::stop) {
                break;
            }
            if (found == BindingInbox::Found::nothing) {
                g_main_context_iteration(_context, TRUE);
            }
        }
        if (_connection != nullptr) {
            close_session();
            if (_activated != 0) {
                g_dbus_connection_signal_unsubscribe(_connection, _activated);
            }
            g_object_unref(_connection);
        }
        // Signals already queued for the connection are dropped.
        while (g_main_context_iteration(_context, FALSE)) {
        }
        g_main_context_pop_thread_default(_context);
    }

    GDBusConnection* connect() {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, _cancellable, nullptr);
        if (address == nullptr) {
            return nullptr;
        }
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, _cancellable, nullptr);
        g_free(address);
        return connection;
    }

    // Whether the session bus has a portal that offers global shortcuts: it
    // answers the interface's version.
    bool offered() {
        GVariant* reply = g_dbus_connection_call_sync(
            _connection, PORTAL_NAME, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", SHORTCUTS_INTERFACE, "version"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, _cancellable, nullptr);
        if (reply == nullptr) {
            return false;
        }
        g_variant_unref(reply);
        return true;
    }

    void rebind(std::vector<GlobalKeyBinding> keys) {
        close_session();
        const std::vector<GlobalKeyBinding> wanted = first_command_per_key(std::move(keys));
        _refused.keep_only(wanted);
        if (wanted.empty()) {
            return;
        }
        const std::optional<std::string> session = create_session();
        if (_inbox.stopping()) {
            return;  // nothing was refused: the listener goes
        }
        if (!session) {
            refuse_all(wanted);
            return;
        }
        _session = *session;

        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        for (const auto& [chord, command] : wanted) {
            GVariantBuilder details;
            g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(
                &details, "{sv}", "description",
                g_variant_new_string(std::string(reading::reading_command_label(command)).c_str()));
            g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                                  g_variant_new_string(portal_trigger(chord).c_str()));
            g_variant_builder_add(&shortcuts, "(sa{sv})",
                                  std::string(reading::reading_command_identifier(command)).c_str(),
                                  &details);
        }
        const std::string token = next_token();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        const std::optional<Response> response = request(
            "BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", _session.c_str(), &shortcuts, "", &options), token);

        std::set<std::string> granted;
        if (response && response->code == 0) {
            GVariant* list =
                g_variant_lookup_value(response->results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
            if (list != nullptr) {
                GVariantIter iter;
                g_variant_iter_init(&iter, list);
                const gchar* id = nullptr;
                GVariant* details = nullptr;
                while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &details)) {
                    granted.insert(id);
                    g_variant_unref(details);
                }
                g_variant_unref(list);
            }
        }
        if (response) {
            g_variant_unref(response->results);
        }
        if (_inbox.stopping()) {
            return;  // nothing was refused: the listener goes
        }
        _commands.clear();
        for (const auto& [chord, command] : wanted) {
            const std::string id(reading::reading_command_identifier(command));
            if (granted.contains(id)) {
                _commands.emplace(id, command);
                _refused.taken(chord);
            } else {
                _refused.refuse(chord, reading::key_not_granted_text(chord), _reports);
            }
        }
    }

    void refuse_all(const std::vector<GlobalKeyBinding>& wanted) {
        for (const auto& [chord, command] : wanted) {
            _refused.refuse(chord, reading::key_not_granted_text(chord), _reports);
        }
    }

    std::optional<std::string> create_session() {
        const std::string token = next_token();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(token.c_str()));
        const std::optional<Response> response =
            request("CreateSession", g_variant_new("(a{sv})", &options), token);
        if (!response) {
            return std::nullopt;
        }
        std::optional<std::string> handle;
        if (response->code == 0) {
            // Written as a string by the portal, as an object path by some.
            GVariant* value = g_variant_lookup_value(response->results, "session_handle", nullptr);
            if (value != nullptr) {
                if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                    g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
                    handle = g_variant_get_string(value, nullptr);
                }
                g_variant_unref(value);
            }
        }
        g_variant_unref(response->results);
        return handle;
    }

    void close_session() {
        if (_session.empty()) {
            return;
        }
        GVariant* reply = g_dbus_connection_call_sync(
            _connection, PORTAL_NAME, _session.c_str(), SESSION_INTERFACE, "Close", nullptr,
            nullptr, G_DBUS_CALL_FLAGS_NONE, _inbox.stopping() ? CLOSE_TIMEOUT_MS : CALL_TIMEOUT_MS,
            nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        _session.clear();
        _commands.clear();
    }

    std::string next_token() { return "orlune" + std::to_string(++_tokens); }

    // The request object the portal answers on: named after our unique bus
    // name and the token, so that the answer is listened for before it can come.
    std::string request_path(const std::string& token) const {
        std::string sender = g_dbus_connection_get_unique_name(_connection) + 1;  // no ':'
        for (char& c : sender) {
            c = c == '.' ? '_' : c;
        }
        return std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
    }

    // Calls a method that answers through a Request object and waits for the
    // answer; the desktop may first ask the user, so only stop() ends the wait.
    // Nothing when the call failed or the listener stops.
    std::optional<Response> request(const char* method, GVariant* parameters,
                                    const std::string& token) {
        std::optional<Response> answer;
        const std::string path = request_path(token);
        const guint subscription = g_dbus_connection_signal_subscribe(
            _connection, PORTAL_NAME, REQUEST_INTERFACE, "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &PortalKeyListener::on_response, &answer, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            _connection, PORTAL_NAME, PORTAL_PATH, SHORTCUTS_INTERFACE, method, parameters,
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, _cancellable, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
            while (!answer && !_inbox.stopping()) {
                g_main_context_iteration(_context, TRUE);
            }
        }
        g_dbus_connection_signal_unsubscribe(_connection, subscription);
        return answer;
    }

    static void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data) {
        auto& answer = *static_cast<std::optional<Response>*>(data);
        if (answer || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
            return;
        }
        Response response;
        g_variant_get(parameters, "(u@a{sv})", &response.code, &response.results);
        answer = response;
    }

    static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer data) {
        auto& self = *static_cast<PortalKeyListener*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
            return;
        }
        const gchar* session = nullptr;
        const gchar* id = nullptr;
        g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
        if (self._session != session) {
            return;  // a session closed since
        }
        if (const auto found = self._commands.find(id); found != self._commands.end()) {
            self._reports.pressed(found->second);
        }
    }

    KeyReports _reports;
    BindingInbox _inbox;
    GMainContext* _context = g_main_context_new();
    GCancellable* _cancellable = g_cancellable_new();

    // The listener's thread alone uses these.
    GDBusConnection* _connection = nullptr;
    guint _activated = 0;
    std::string _session;                             // empty: none open
    std::map<std::string, ReadingCommand> _commands;  // by shortcut id, as granted
    RefusedKeys _refused;
    unsigned _tokens = 0;

    std::thread _thread;  // last: it starts once everything above exists
};

}  // namespace

std::unique_ptr<reading::GlobalKeyListener> make_portal_key_listener(
    reading::PostToUi post_to_ui, reading::GlobalKeyHandlers handlers) {
    return std::make_unique<PortalKeyListener>(std::move(post_to_ui), std::move(handlers));
}

}  // namespace orlune::adapters::global_keys
