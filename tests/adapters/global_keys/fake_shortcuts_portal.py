#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A stand-in for the desktop portal's GlobalShortcuts interface on a private
session bus: no desktop here offers it. It grants every shortcut asked for
except the ids named in FAKE_PORTAL_DECLINE (comma-separated), answers each
request through its Request object as the portal does, and offers the test a
small interface of its own. With FAKE_PORTAL_SILENT=1 it never answers
BindShortcuts, as a desktop waiting for the user would not. Its test interface: Activate(id) sends Activated for the open session,
Log() tells what was asked (create, bind with the preferred triggers, close)."""

import os

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
TEST = "org.orlune.test.FakePortal"

SILENT = os.environ.get("FAKE_PORTAL_SILENT") == "1"
DECLINE = {name for name in os.environ.get("FAKE_PORTAL_DECLINE", "").split(",") if name}


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path = path
        self.portal = portal

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        self.portal.log.append("close " + self.path)
        if self.portal.session == self.path:
            self.portal.session = None
        self.remove_from_connection()


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.log = []
        self.session = None

    def answer(self, sender, token, results):
        path = f"{PORTAL_PATH}/request/{sender_part(sender)}/{token}"
        request = Request(self.bus, path)

        def respond():
            request.Response(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.idle_add(respond)
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version":
            return dbus.UInt32(1, variant_level=1)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        path = f"{PORTAL_PATH}/session/{sender_part(sender)}/{options['session_handle_token']}"
        Session(self.bus, path, self)
        self.session = path
        self.log.append("create " + path)
        return self.answer(sender, options["handle_token"], {"session_handle": dbus.String(path)})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        asked = " ".join(f"{name}={details['preferred_trigger']}" for name, details in shortcuts)
        self.log.append(f"bind {session} {asked}")
        granted = dbus.Array(
            [dbus.Struct((name, dbus.Dictionary({
                "description": details["description"],
                "trigger_description": details["preferred_trigger"],
            }, signature="sv"))) for name, details in shortcuts if name not in DECLINE],
            signature="(sa{sv})")
        if SILENT:
            path = f"{PORTAL_PATH}/request/{sender_part(sender)}/{options['handle_token']}"
            return dbus.ObjectPath(path)
        return self.answer(sender, options["handle_token"], {"shortcuts": granted})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.method(TEST, in_signature="s")
    def Activate(self, shortcut):
        self.Activated(dbus.ObjectPath(self.session), shortcut, dbus.UInt64(0),
                       dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(TEST, out_signature="as")
    def Log(self):
        return dbus.Array(self.log, signature="s")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus)
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    GLib.MainLoop().run()
    del name, portal


if __name__ == "__main__":
    main()
