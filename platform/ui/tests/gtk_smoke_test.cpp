// GTK smoke test (run under Xvfb in CI): a window appears on the display, takes a click that
// GTK delivers, repaints, and the display shows the new pixels.
#include <gtest/gtest.h>

#include <cairo.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/ui/internal/backend.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"

namespace {

bool g_clicked = false;

LRESULT SmokeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) {
        g_clicked = true;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        cairo_t* cr = cairo_create(qvp::GetBackingStore(h));
        cairo_set_source_rgb(cr, g_clicked ? 0.0 : 1.0, 0.0, g_clicked ? 1.0 : 0.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// The colour the display shows at a point of the GTK window, 0xRRGGBB, or -1.
long DisplayPixel(GtkWidget* widget, int x, int y) {
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (!gw || !gtk_widget_get_mapped(widget))
        return -1;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, x, y, 1, 1);
    if (!pb)
        return -1;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    long rgb = (static_cast<long>(p[0]) << 16) | (p[1] << 8) | p[2];
    g_object_unref(pb);
    return rgb;
}

// A click queued into GDK's event queue: GTK dispatches it to the window's handlers.
void PutButton(GdkWindow* gw, GdkEventType type, double x, double y) {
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

TEST(GtkSmoke, WindowAppearsTakesAClickAndRepaints) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!qvp::UseBackend("gtk"))
        GTEST_SKIP() << "the GTK backend is not available in this process";
    WNDCLASS wc;
    wc.lpszClassName = "GtkSmoke";
    wc.lpfnWndProc = SmokeProc;
    ASSERT_TRUE(RegisterClass(&wc));
    HWND h = CreateWindowEx(0, "GtkSmoke", "smoke", WS_POPUP | WS_VISIBLE, 40, 40, 120, 80, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    auto* widget = static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(h));
    ASSERT_NE(widget, nullptr);

    EXPECT_TRUE(qvp::PumpingWait([&] { return DisplayPixel(widget, 60, 40) == 0xFF0000; }, 5000))
        << "the window never showed red";

    GdkWindow* gw = gtk_widget_get_window(widget);
    PutButton(gw, GDK_BUTTON_PRESS, 60, 40);
    PutButton(gw, GDK_BUTTON_RELEASE, 60, 40);
    EXPECT_TRUE(qvp::PumpingWait([&] { return g_clicked && DisplayPixel(widget, 60, 40) == 0x0000FF; }, 5000))
        << "clicked " << g_clicked << ", pixel " << std::hex << DisplayPixel(widget, 60, 40);
    qvp::HeadlessDriver::SavePng(h, "gtk_smoke.png");
    DestroyWindow(h);
}

// A maximised frame fills the display it is on, whatever its size, as the screen's metrics and
// the monitor's work area say; the fixed size of windows without a display is not used.
TEST(GtkSmoke, MaximisedWindowFillsTheDisplaysWorkArea) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!qvp::UseBackend("gtk"))
        GTEST_SKIP() << "the GTK backend is not available in this process";
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    if (!monitor)
        monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    ASSERT_NE(monitor, nullptr);
    GdkRectangle screen, work;
    gdk_monitor_get_geometry(monitor, &screen);
    gdk_monitor_get_workarea(monitor, &work);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.width);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screen.height);
    MONITORINFO mi{};
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &mi));
    EXPECT_EQ(CRect(mi.rcWork), CRect(work.x, work.y, work.x + work.width, work.y + work.height));

    WNDCLASS wc{};
    wc.lpszClassName = "GtkSmokeFrame";
    wc.lpfnWndProc = DefWindowProc;
    ASSERT_TRUE(RegisterClass(&wc));
    HWND h = CreateWindowEx(0, "GtkSmokeFrame", "frame", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_MAXIMIZE);
    CRect client;
    GetClientRect(h, &client);
    ClientToScreen(h, reinterpret_cast<POINT*>(&client.left));
    ClientToScreen(h, reinterpret_cast<POINT*>(&client.right));
    CRect frame;
    GetWindowRect(h, &frame);
    EXPECT_LE(client.Width(), work.width);
    EXPECT_LE(client.Height(), work.height);
    EXPECT_GE(client.Width(), work.width - 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(frame.left, work.x - GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(frame.Width(), work.width + 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(frame.Height(), work.height + 2 * GetSystemMetrics(SM_CYFRAME));
    DestroyWindow(h);
}

}  // namespace
