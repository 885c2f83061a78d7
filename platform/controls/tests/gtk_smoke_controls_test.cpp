// GTK smoke test of the controls (run under Xvfb in CI): a popup menu and a file dialog appear on
// the display while their loops run, and the screen is saved as a picture of each.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/menu.h"
#include "platform/controls/tests/gtk_smoke.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace {

// What the timer checks while a menu or a dialog runs; ticks run out after a few seconds.
struct SmokeProbe {
    int ticks = 0;
    int mapped_ticks = 0;  // the server draws a little after mapping
    bool menu_seen = false;
    bool dialog_seen = false;
    long menu_pixel = -1;
};

// The colour the display shows at a point of a GTK window, 0xRRGGBB, or -1.
long WidgetPixel(GtkWidget* widget, int x, int y) {
    GdkWindow* gw = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gw)
        return -1;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, x, y, 1, 1);
    if (!pb)
        return -1;
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    long rgb = (static_cast<long>(px[0]) << 16) | (px[1] << 8) | px[2];
    g_object_unref(pb);
    return rgb;
}
SmokeProbe g_probe;

LRESULT SmokeControlsProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TIMER && w == 1) {
        ++g_probe.ticks;
        HWND popup = qvp::TrackedPopupWindow();
        auto* widget = popup ? static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(popup)) : nullptr;
        if (GtkSmokeWidgetMapped(widget))
            ++g_probe.mapped_ticks;
        if (g_probe.mapped_ticks >= 5 || g_probe.ticks > 50) {
            g_probe.menu_seen = GtkSmokeWidgetMapped(widget);
            g_probe.menu_pixel = WidgetPixel(widget, 10, 10);
            // A moment for the server to show the pixels before the picture.
            gdk_display_sync(gdk_display_get_default());
            GtkSmokeSaveScreen("gtk_smoke_menu.png");
            EndMenu();
        }
        return 0;
    }
    if (m == WM_TIMER && w == 2) {
        GtkSmokeWatchDialog(g_probe.ticks, g_probe.mapped_ticks, g_probe.dialog_seen, "gtk_smoke_file_dialog.png");
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

TEST(GtkSmoke, MenuAndFileDialogShowOnTheDisplay) {
    if (const char* why = GtkSmokeUnavailable())
        GTEST_SKIP() << why;
    WNDCLASS wc;
    wc.lpszClassName = "GtkSmokeControls";
    wc.lpfnWndProc = SmokeControlsProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    ASSERT_TRUE(RegisterClass(&wc));
    HWND h = CreateWindowEx(0, "GtkSmokeControls", "smoke", WS_POPUP | WS_VISIBLE, 60, 60, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    SetFocus(h);

    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING | MF_CHECKED, 1, "行情(&Q)");
    AppendMenu(menu, MF_STRING, 2, "K线图(&K)");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING | MF_GRAYED, 3, "退出(&X)");
    g_probe = SmokeProbe();
    SetTimer(h, 1, 100, nullptr);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, h, nullptr), 0);
    KillTimer(h, 1);
    EXPECT_TRUE(g_probe.menu_seen) << "the popup never showed on the display";
    EXPECT_EQ(g_probe.menu_pixel, static_cast<long>(((GetSysColor(COLOR_MENU) & 0xFF) << 16) |
                                                    (GetSysColor(COLOR_MENU) & 0xFF00) |
                                                    ((GetSysColor(COLOR_MENU) >> 16) & 0xFF)))
        << "the popup's face on the display";
    DestroyMenu(menu);

    g_probe = SmokeProbe();
    SetTimer(h, 2, 100, nullptr);
    char file[260] = "";
    OPENFILENAME ofn;
    ofn.hwndOwner = h;
    ofn.lpstrFilter = "文本\0*.txt\0全部\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    EXPECT_FALSE(GetOpenFileName(&ofn));
    KillTimer(h, 2);
    EXPECT_TRUE(g_probe.dialog_seen) << "the file dialog never showed on the display";
    DestroyWindow(h);
}

}  // namespace
