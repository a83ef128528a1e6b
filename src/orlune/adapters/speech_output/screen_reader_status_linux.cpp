#include <gio/gio.h>

#include <mutex>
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
// process when the bus goes away, which a speech probe must never do.
struct ScreenReaderStatus::Impl {
    std::mutex mutex;
    GDBusConnection* connection = nullptr;

    ~Impl() { drop_connection(); }

    void drop_connection() {
        if (connection != nullptr) {
            g_object_unref(connection);
            connection = nullptr;
        }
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
        }
        return connection;
    }
};

ScreenReaderStatus::ScreenReaderStatus() : _impl(std::make_unique<Impl>()) {}

ScreenReaderStatus::~ScreenReaderStatus() = default;

bool ScreenReaderStatus::screen_reader_running() {
    std::lock_guard lock(_impl->mutex);
    GDBusConnection* bus = _impl->session_bus();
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
        throw std::runtime_error("cannot read the screen reader status: " + take_message(error));
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        g_variant_unref(value);
        throw std::runtime_error("the screen reader status is not a boolean");
    }
    const bool enabled = g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    return enabled;
}

}  // namespace orlune::adapters
