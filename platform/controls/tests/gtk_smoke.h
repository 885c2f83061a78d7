// What the GTK smoke cases share: why a case cannot run in this process, the host windows, the
// pictures of the screen saved under the build's artifacts and the watch on a common dialog.
#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/controls/common_dialogs.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/window.h"

// Null when the case can run: a display is set and the GTK backend is in use; else the reason to skip.
inline const char* GtkSmokeUnavailable() {
    if (!std::getenv("DISPLAY"))
        return "no display";
    if (!qvp::UseBackend("gtk"))
        return "the GTK backend is not available in this process";
    return nullptr;
}

// A visible top-level popup of a class registered here; the class may already exist from an
// earlier case of the same process.
inline HWND GtkSmokeTopLevel(const char* class_name, const char* title, int x, int y, int width, int height) {
    WNDCLASS wc;
    wc.lpszClassName = class_name;
    wc.lpfnWndProc = DefWindowProc;
    RegisterClass(&wc);
    return CreateWindowEx(0, class_name, title, WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr, nullptr,
                          nullptr);
}

inline std::string GtkSmokeArtifact(const std::string& name) {
    const char* build = std::getenv("QV_TEST_BUILD_DIR");
    std::string dir = std::string(build ? build : ".") + "/artifacts";
    std::string mk = "mkdir -p '" + dir + "'";
    if (std::system(mk.c_str()) != 0)
        return name;
    return dir + "/" + name;
}

inline bool GtkSmokeSaveScreen(const std::string& name) {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!pb)
        return false;
    bool ok = gdk_pixbuf_save(pb, GtkSmokeArtifact(name).c_str(), "png", nullptr, nullptr);
    g_object_unref(pb);
    return ok;
}

inline bool GtkSmokeWidgetMapped(GtkWidget* widget) {
    return widget && gtk_widget_get_mapped(widget);
}

// One timer tick of the watch on the running common dialog: counts the ticks it has been mapped
// (the server draws a little after mapping) and, once shown long enough or out of ticks, records
// whether it showed, saves the screen as `picture` and cancels the dialog.
inline void GtkSmokeWatchDialog(int& ticks, int& mapped_ticks, bool& seen, const char* picture) {
    ++ticks;
    auto* widget = static_cast<GtkWidget*>(qvp::ActiveCommonDialogWidget());
    if (GtkSmokeWidgetMapped(widget))
        ++mapped_ticks;
    if (mapped_ticks >= 10 || ticks > 80) {
        seen = GtkSmokeWidgetMapped(widget);
        gdk_display_sync(gdk_display_get_default());
        GtkSmokeSaveScreen(picture);
        qvp::CommonDialogAnswer cancel;
        cancel.ok = false;
        qvp::AnswerCommonDialog(cancel);
    }
}
