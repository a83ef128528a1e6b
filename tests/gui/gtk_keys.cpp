// SPDX-License-Identifier: MIT
#include "gtk_keys.h"

#include <gtk/gtk.h>

namespace orlune::gui::testing {

void press_key(wxTopLevelWindow& window, unsigned keyval, Modifier modifier) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(static_cast<GtkWidget*>(window.GetHandle()));
    GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
    GdkDisplay* display = gdk_window_get_display(gdk_window);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // The event owns a reference to its window, which gdk_event_free drops at the end, so one is
    // taken here.
    event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = modifier == Modifier::control ? GDK_CONTROL_MASK
                       : modifier == Modifier::shift ? GDK_SHIFT_MASK
                                                     : 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first key the layout has for the value supplies the keycode and group. With no such key
    // both stay at zero and only keyval names the key.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    // GTK expects a key event to carry its device, so the default seat's keyboard is set before
    // dispatch.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    // The same event is sent again as the release, so it is freed once, after both.
    event->type = GDK_KEY_RELEASE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

}  // namespace orlune::gui::testing
