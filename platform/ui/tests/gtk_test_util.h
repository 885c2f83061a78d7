// What the display tests of the platform share: the colour the screen shows at a point, and a
// click or a key put into GDK's event queue, which GTK hands to the window's handlers as the
// display would.
#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>

namespace uitest {

// The colour the whole screen shows at a point, as a screenshot of the root window sees it,
// 0xRRGGBB, or -1.
inline long ScreenPixel(int x, int y) {
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!pb)
        return -1;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    const long rgb = (static_cast<long>(p[0]) << 16) | (p[1] << 8) | p[2];
    g_object_unref(pb);
    return rgb;
}

// A button press or release of the first button at a point of a GDK window.
inline void PutButton(GdkWindow* gw, GdkEventType type, double x, double y) {
    GdkEvent* ev = gdk_event_new(type);
    ev->button.window = GDK_WINDOW(g_object_ref(gw));
    ev->button.x = x;
    ev->button.y = y;
    ev->button.button = 1;
    ev->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw))));
    gdk_event_put(ev);
    gdk_event_free(ev);
}

// A key press or release put into GDK's queue for a GDK window, as the display sends it: the
// key's code from the keymap, and `state` the modifiers held (GDK_MOD1_MASK for Alt).
inline void PutKey(GdkWindow* gw, GdkEventType type, guint keyval, guint state = 0) {
    GdkDisplay* display = gdk_window_get_display(gw);
    GdkEvent* ev = gdk_event_new(type);
    ev->key.window = GDK_WINDOW(g_object_ref(gw));
    ev->key.keyval = keyval;
    ev->key.state = state;
    ev->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) &&
        count > 0) {
        ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        ev->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    ev->key.is_modifier = keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Shift_L || keyval == GDK_KEY_Control_L;
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gdk_event_put(ev);
    gdk_event_free(ev);
}

}  // namespace uitest
