// SPDX-License-Identifier: MIT
#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "orlune/adapters/speech_output/screen_reader_status.h"

namespace orlune::adapters {

namespace {

constexpr int CALL_TIMEOUT_MS = 500;

std::string take_message(GError* error) {
    std::string message = error != nullptr ? error->message : "unknown D-Bus failure";
    g_clear_error(&error);
    return message;
}

}  // namespace

// A private connection to the session bus: the shared one of GLib ends the
// process when the bus goes away, which a speech probe must never do. The
// status is read once and then followed through the accessibility bus's
// PropertiesChanged signal, delivered to a main context of our own that each
// question dispatches without waiting: a question costs no D-Bus message.
struct ScreenReaderStatus::Impl {
    std::mutex mutex;
    GDBusConnection* connection = nullptr;
    GMainContext* context = g_main_context_new();
    guint subscription = 0;
    std::optional<bool> enabled;  // nothing: not read yet

    ~Impl() {
        drop_connection();
        g_main_context_unref(context);
    }

    void drop_connection() {
        if (connection != nullptr) {
            if (subscription != 0) {
                g_dbus_connection_signal_unsubscribe(connection, subscription);
                subscription = 0;
            }
            g_object_unref(connection);
            connection = nullptr;
        }
        // Signals already queued for the old connection are dropped.
        while (g_main_context_iteration(context, FALSE)) {
        }
        enabled.reset();
    }

    GDBusConnection* session_bus() {
        if (connection != nullptr && g_dbus_connection_is_closed(connection)) {
            drop_connection();
        }
        if (connection == nullptr) {
            GError* error = nullptr;
            gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
            if (address == nullptr) {
                throw std::runtime_error("no session bus: " + take_message(error));
            }
            connection = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
            if (connection == nullptr) {
                throw std::runtime_error("cannot reach the session bus: " + take_message(error));
            }
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            // Subscribed before the first read, so no change falls between.
            // Any sender: the launcher that owns org.a11y.Bus may start later.
            g_main_context_push_thread_default(context);
            subscription = g_dbus_connection_signal_subscribe(
                connection, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                "/org/a11y/bus", "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE, &Impl::on_changed,
                this, nullptr);
            g_main_context_pop_thread_default(context);
        }
        return connection;
    }

    static void on_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self) {
        GVariant* changed = nullptr;
        g_variant_get(parameters, "(s@a{sv}@as)", nullptr, &changed, nullptr);
        gboolean value = FALSE;
        if (changed != nullptr && g_variant_lookup(changed, "ScreenReaderEnabled", "b", &value)) {
            static_cast<Impl*>(self)->enabled = value != FALSE;
        }
        if (changed != nullptr) {
            g_variant_unref(changed);
        }
    }

    bool read_status(GDBusConnection* bus) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, &error);
        if (reply == nullptr) {
            // No accessibility bus: no screen reader can be listening either.
            if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
                g_clear_error(&error);
                return false;
            }
            throw std::runtime_error("cannot read the screen reader status: " +
                                     take_message(error));
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            g_variant_unref(value);
            throw std::runtime_error("the screen reader status is not a boolean");
        }
        const bool result = g_variant_get_boolean(value) != FALSE;
        g_variant_unref(value);
        return result;
    }
};

ScreenReaderStatus::ScreenReaderStatus() : _impl(std::make_unique<Impl>()) {}

ScreenReaderStatus::~ScreenReaderStatus() = default;

bool ScreenReaderStatus::screen_reader_running() {
    std::lock_guard lock(_impl->mutex);
    GDBusConnection* bus = _impl->session_bus();
    if (!_impl->enabled) {
        _impl->enabled = _impl->read_status(bus);
    }
    // Changes that arrived since the last question, in order.
    while (g_main_context_iteration(_impl->context, FALSE)) {
    }
    return *_impl->enabled;
}

}  // namespace orlune::adapters
