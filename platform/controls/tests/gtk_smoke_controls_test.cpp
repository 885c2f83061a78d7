// GTK smoke test of the controls (run under Xvfb in CI): a popup menu and a file dialog appear on
// the display while their loops run, and the screen is saved as a picture of each; a modal
// dialog ended while it is made never maps, one ended once it shows returns.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/dialog.h"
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

// A modal dialog on the display: ends in WM_INITDIALOG, or from a timer once it is mapped.
struct GtkEnding {
    bool in_init = false;
    bool shown = false;
    bool mapped = false;
    int ticks = 0;
};
GtkEnding g_gtk_ending;

INT_PTR GtkEndingProc(HWND d, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG) {
        // The timer also frees the loop should it outlive an ending in here.
        SetTimer(d, 1, 50, nullptr);
        if (g_gtk_ending.in_init)
            EndDialog(d, 21);
        return TRUE;
    }
    if (m == WM_SHOWWINDOW && w)
        g_gtk_ending.shown = true;
    if (m == WM_TIMER) {
        auto* widget = static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(d));
        g_gtk_ending.mapped = GtkSmokeWidgetMapped(widget);
        if (g_gtk_ending.mapped || ++g_gtk_ending.ticks > 60) {
            KillTimer(d, 1);
            EndDialog(d, 22);
            EndDialog(d, 23);
        }
        return TRUE;
    }
    return FALSE;
}

TEST(GtkSmoke, ModalDialogEndedWhileMadeNeverMapsAndOneEndedLaterReturns) {
    if (const char* why = GtkSmokeUnavailable())
        GTEST_SKIP() << why;
    HWND owner = GtkSmokeTopLevel("GtkSmokeEndingOwner", "owner", 40, 40, 300, 200);
    ASSERT_NE(owner, nullptr);
    qvp::DialogTemplate t;
    t.caption = "结束";
    t.cx = 120;
    t.cy = 60;
    t.items = {{WC_BUTTON, "取消", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 0, 64, 30, 50, 14}};

    g_gtk_ending = GtkEnding{};
    g_gtk_ending.in_init = true;
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t, owner, GtkEndingProc, 0), 21);
    EXPECT_FALSE(g_gtk_ending.shown);

    g_gtk_ending = GtkEnding{};
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t, owner, GtkEndingProc, 0), 22);
    EXPECT_TRUE(g_gtk_ending.shown);
    EXPECT_TRUE(g_gtk_ending.mapped) << "the dialog never showed on the display";
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

}  // namespace
