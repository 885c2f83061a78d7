// GTK smoke test (run under Xvfb in CI): a window appears on the display, takes a click that
// GTK delivers, repaints, and the display shows the new pixels.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/ui/headless_driver.h"
#include "platform/ui/input.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/tests/gtk_test_util.h"
#include "platform/ui/tests/ui_test_util.h"
#include "platform/ui/window.h"

namespace {

using uitest::PutButton;
using uitest::ScreenPixel;

bool g_clicked = false;
bool g_dialog_clicked = false;
int g_activations = 0;  // WM_ACTIVATE messages either window of the modeless test received

// Paints its whole store green: a dialog over a red window.
LRESULT GreenProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_LBUTTONDOWN) {
        g_dialog_clicked = true;
        return 0;
    }
    if (m == WM_PAINT) {
        uitest::PaintSolid(h, 0.0, 1.0, 0.0);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

LRESULT SmokeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_ACTIVATE)
        ++g_activations;
    if (m == WM_LBUTTONDOWN) {
        g_clicked = true;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    }
    if (m == WM_PAINT) {
        uitest::PaintSolid(h, g_clicked ? 0.0 : 1.0, 0.0, g_clicked ? 1.0 : 0.0);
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

// A bound for a lost paint, not a timing: the first window of a process under the thread checker on
// a loaded machine takes many seconds to reach the display.
constexpr uint32_t kShowWaitMs = 30000;

TEST(GtkSmoke, WindowAppearsTakesAClickAndRepaints) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!qvp::UseBackend("gtk"))
        GTEST_SKIP() << "the GTK backend is not available in this process";
    WNDCLASS wc;
    wc.lpszClassName = "GtkSmoke";
    wc.lpfnWndProc = SmokeProc;
    ASSERT_TRUE(RegisterClass(&wc));
    g_clicked = false;
    HWND h = CreateWindowEx(0, "GtkSmoke", "smoke", WS_POPUP | WS_VISIBLE, 40, 40, 120, 80, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    auto* widget = static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(h));
    ASSERT_NE(widget, nullptr);

    EXPECT_TRUE(qvp::PumpingWait([&] { return DisplayPixel(widget, 60, 40) == 0xFF0000; }, kShowWaitMs))
        << "the window never showed red";

    GdkWindow* gw = gtk_widget_get_window(widget);
    PutButton(gw, GDK_BUTTON_PRESS, 60, 40);
    PutButton(gw, GDK_BUTTON_RELEASE, 60, 40);
    EXPECT_TRUE(
        qvp::PumpingWait([&] { return g_clicked && DisplayPixel(widget, 60, 40) == 0x0000FF; }, kShowWaitMs))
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
    wc.lpfnWndProc = SmokeProc;
    ASSERT_TRUE(RegisterClass(&wc));
    g_clicked = false;
    HWND h = CreateWindowEx(0, "GtkSmokeFrame", "frame", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_MAXIMIZE);
    EXPECT_TRUE(qvp::PumpingWait(
        [&] { return ScreenPixel(screen.width / 2, screen.height / 2) == 0xFF0000; }, kShowWaitMs))
        << "the screen shows " << std::hex << ScreenPixel(screen.width / 2, screen.height / 2);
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

// A modal dialog over a maximised frame stays in sight: the frame coming back to the front (the
// display giving it the focus, or the program activating it) leaves the dialog above it, whether
// the dialog names the frame as its owner, is owned by a hidden pop-up of the frame (as a box of
// a window that shows only when it has news) or has none; focus given to the frame the dialog
// disables goes to the dialog, and the display is told to keep the dialog above the frame.
TEST(GtkSmoke, ADialogStaysAboveTheMaximisedFrameItDisables) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!qvp::UseBackend("gtk"))
        GTEST_SKIP() << "the GTK backend is not available in this process";
    WNDCLASS frame_class{};
    frame_class.lpszClassName = "GtkSmokeRedFrame";
    frame_class.lpfnWndProc = SmokeProc;
    ASSERT_TRUE(RegisterClass(&frame_class));
    WNDCLASS dialog_class{};
    dialog_class.lpszClassName = "GtkSmokeGreenDialog";
    dialog_class.lpfnWndProc = GreenProc;
    ASSERT_TRUE(RegisterClass(&dialog_class));
    g_clicked = false;
    const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    enum class Owner { Frame, HiddenPopup, None };
    for (Owner owner : {Owner::Frame, Owner::HiddenPopup, Owner::None}) {
        SCOPED_TRACE(owner == Owner::Frame         ? "owned dialog"
                     : owner == Owner::HiddenPopup ? "dialog of a hidden pop-up of the frame"
                                                   : "ownerless dialog");
        HWND frame = CreateWindowEx(0, "GtkSmokeRedFrame", "frame", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                    nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        ShowWindow(frame, SW_MAXIMIZE);
        SetActiveWindow(frame);
        ASSERT_TRUE(qvp::PumpingWait([&] { return ScreenPixel(cx, cy) == 0xFF0000; }, kShowWaitMs))
            << "the frame never showed, the screen shows " << std::hex << ScreenPixel(cx, cy);
        HWND popup = owner == Owner::HiddenPopup
                         ? CreateWindowEx(0, "GtkSmokeGreenDialog", "hidden", WS_POPUP | WS_CAPTION, 20, 20, 80, 60,
                                          frame, nullptr, nullptr, nullptr)
                         : nullptr;
        HWND dialog = CreateWindowEx(0, "GtkSmokeGreenDialog", "box", WS_POPUP | WS_CAPTION, cx - 60, cy - 40, 120,
                                     80, owner == Owner::None ? nullptr : popup ? popup : frame, nullptr, nullptr,
                                     nullptr);
        ASSERT_NE(dialog, nullptr);
        if (owner != Owner::None)
            EnableWindow(frame, FALSE);
        ShowWindow(dialog, SW_SHOW);
        SetActiveWindow(dialog);
        EXPECT_TRUE(qvp::PumpingWait([&] { return ScreenPixel(cx, cy) == 0x00FF00; }, kShowWaitMs))
            << "the dialog never showed, the screen shows " << std::hex << ScreenPixel(cx, cy);
        if (owner != Owner::None) {
            // What a window manager keeps above the frame when the user clicks it.
            auto* shown = GTK_WINDOW(qvp::CurrentBackend().NativeHandle(dialog));
            EXPECT_EQ(gtk_window_get_transient_for(shown),
                      GTK_WINDOW(qvp::CurrentBackend().NativeHandle(frame)))
                << "the display keeps the dialog above another window than the frame";
            // The focus went elsewhere (another program's window) and comes back to the frame.
            qvp::InjectActivate(dialog, false);
        }

        // The display hands the focus to the frame, as it does when the pointer rests on it.
        qvp::InjectActivate(frame, true);
        if (owner != Owner::None) {
            EXPECT_EQ(GetActiveWindow(), dialog) << "the disabled frame did not hand the activation to the dialog";
        } else {
            SetActiveWindow(frame);
            EXPECT_EQ(GetActiveWindow(), frame);
        }
        // Long enough for a raise of the frame to reach the screen.
        qvp::PumpingWait([] { return false; }, 300);
        EXPECT_EQ(ScreenPixel(cx, cy), 0x00FF00) << "the frame covers the dialog";
        DestroyWindow(dialog);
        if (popup)
            DestroyWindow(popup);
        DestroyWindow(frame);
    }
}

// A modeless window over the frame on a display without a window manager: activations the
// program makes while the display is still answering earlier ones settle instead of handing the
// focus back and forth for ever, and both windows keep painting and taking clicks.
TEST(GtkSmoke, AModelessWindowOverTheFrameSettlesAndBothTakeClicks) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!qvp::UseBackend("gtk"))
        GTEST_SKIP() << "the GTK backend is not available in this process";
    WNDCLASS frame_class{};
    frame_class.lpszClassName = "GtkSmokeModelessFrame";
    frame_class.lpfnWndProc = SmokeProc;
    ASSERT_TRUE(RegisterClass(&frame_class));
    WNDCLASS dialog_class{};
    dialog_class.lpszClassName = "GtkSmokeModeless";
    dialog_class.lpfnWndProc = GreenProc;
    ASSERT_TRUE(RegisterClass(&dialog_class));
    g_clicked = false;
    g_dialog_clicked = false;
    const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    HWND frame = CreateWindowEx(0, "GtkSmokeModelessFrame", "frame", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame, SW_MAXIMIZE);
    SetActiveWindow(frame);
    ASSERT_TRUE(qvp::PumpingWait([&] { return ScreenPixel(cx / 2, cy / 2) == 0xFF0000; }, kShowWaitMs))
        << "the frame never showed, the screen shows " << std::hex << ScreenPixel(cx / 2, cy / 2);
    HWND dialog = CreateWindowEx(0, "GtkSmokeModeless", "modeless", WS_POPUP | WS_CAPTION, cx - 60, cy - 40, 120, 80,
                                 frame, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    // A window that held the focus (a menu's) goes, handing the activation back to the frame, and
    // the command it gave shows the modeless window before the display has told of the frame.
    HWND menu = CreateWindowEx(0, "GtkSmokeModeless", "menu", WS_POPUP | WS_CAPTION, 20, 20, 80, 80, frame, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(menu, nullptr);
    ShowWindow(menu, SW_SHOW);
    auto* menu_widget = static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(menu));
    ASSERT_TRUE(qvp::PumpingWait([&] { return gtk_window_is_active(GTK_WINDOW(menu_widget)) != FALSE; }, kShowWaitMs))
        << "the display never gave the focus to the menu";
    DestroyWindow(menu);
    ShowWindow(dialog, SW_SHOW);
    EXPECT_TRUE(qvp::PumpingWait([&] { return ScreenPixel(cx, cy) == 0x00FF00; }, kShowWaitMs))
        << "the modeless window never showed, the screen shows " << std::hex << ScreenPixel(cx, cy);

    // Settled: a quiet stretch passes without the two handing the activation to each other.
    qvp::PumpingWait([] { return false; }, 500);
    g_activations = 0;
    qvp::PumpingWait([] { return false; }, 500);
    EXPECT_EQ(g_activations, 0) << "the activation still moves between the windows";

    auto click = [](HWND h, int x, int y) {
        GdkWindow* gw = gtk_widget_get_window(static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(h)));
        PutButton(gw, GDK_BUTTON_PRESS, x, y);
        PutButton(gw, GDK_BUTTON_RELEASE, x, y);
    };
    // The frame active again: the display keeps its owned window above it, and a click there is
    // the owned window's.
    SetActiveWindow(frame);
    qvp::PumpingWait([] { return false; }, 300);
    ASSERT_EQ(ScreenPixel(cx, cy), 0x00FF00) << "the frame covers the modeless window";
    click(dialog, 60, 40);
    EXPECT_TRUE(qvp::PumpingWait([] { return g_dialog_clicked; }, kShowWaitMs)) << "the modeless window took no click";
    EXPECT_FALSE(g_clicked) << "the click went through to the frame";
    RECT fr{};
    GetWindowRect(frame, &fr);
    click(frame, cx / 2 - fr.left, cy / 2 - fr.top);
    EXPECT_TRUE(qvp::PumpingWait([&] { return g_clicked && ScreenPixel(cx / 2, cy / 2) == 0x0000FF; }, kShowWaitMs))
        << "clicked " << g_clicked << ", the frame shows " << std::hex << ScreenPixel(cx / 2, cy / 2);
    // The owned window stays above the frame that took the click.
    qvp::PumpingWait([] { return false; }, 300);
    EXPECT_EQ(ScreenPixel(cx, cy), 0x00FF00) << "the frame covers the modeless window";
    DestroyWindow(dialog);
    DestroyWindow(frame);
}

// A window of ours activated and gone before the display answered (a menu's host, a box ended at
// once on a loaded display): the frame has the activation back and, once the display has said
// all it had to say, the display's focus too. Without a window manager nothing gives it back
// later: the keys typed next went nowhere until a click.
TEST(GtkSmoke, AWindowActivatedAndGoneBeforeTheDisplayAnsweredLeavesTheFrameActive) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!qvp::UseBackend("gtk"))
        GTEST_SKIP() << "the GTK backend is not available in this process";
    WNDCLASS frame_class{};
    frame_class.lpszClassName = "GtkSmokeGoneFrame";
    frame_class.lpfnWndProc = SmokeProc;
    ASSERT_TRUE(RegisterClass(&frame_class));
    WNDCLASS gone_class{};
    gone_class.lpszClassName = "GtkSmokeGone";
    gone_class.lpfnWndProc = GreenProc;
    ASSERT_TRUE(RegisterClass(&gone_class));
    HWND frame = CreateWindowEx(0, "GtkSmokeGoneFrame", "frame", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame, SW_SHOW);
    SetActiveWindow(frame);
    auto* frame_widget = static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(frame));
    GdkDisplay* display = gdk_display_get_default();
    // The pointer off the frame: with its focus on no window, the display gives the keys to the
    // window under the pointer, which would hide the fault.
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), gdk_display_get_default_screen(display),
                    GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2);
    ASSERT_TRUE(qvp::PumpingWait([&] { return gtk_window_is_active(GTK_WINDOW(frame_widget)) != FALSE; }, kShowWaitMs))
        << "the display never gave the frame its focus";
    const struct {
        const char* what;
        DWORD style;
    } cases[] = {{"a popup", WS_POPUP}, {"a window with a caption", WS_POPUP | WS_CAPTION}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND gone = CreateWindowEx(0, "GtkSmokeGone", "gone", c.style, 20, 20, 80, 60, frame, nullptr, nullptr, nullptr);
        ASSERT_NE(gone, nullptr);
        ShowWindow(gone, SW_SHOWNA);
        SetFocus(gone);
        EXPECT_EQ(GetActiveWindow(), gone);
        DestroyWindow(gone);
        EXPECT_EQ(GetActiveWindow(), frame);
        // Everything the display had to say of it heard: a round trip, then its events handled.
        gdk_display_sync(display);
        qvp::PumpingWait([] { return !gtk_events_pending(); }, kShowWaitMs);
        EXPECT_EQ(GetActiveWindow(), frame) << "the display's late word took the frame's activation";
        EXPECT_TRUE(
            qvp::PumpingWait([&] { return gtk_window_is_active(GTK_WINDOW(frame_widget)) != FALSE; }, kShowWaitMs))
            << "the display's focus is not the frame's";
    }
    DestroyWindow(frame);
}

// The user time a window manager reads of a window it maps, or -1 when it has none: a window
// mapped with 0 is one the user did not ask for, which the manager must not give the focus.
long MappedUserTime(GtkWidget* widget) {
    GdkWindow* gw = gtk_widget_get_window(widget);
    if (!gw)
        return -1;
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    long time = -1;
    if (gdk_property_get(gw, gdk_atom_intern_static_string("_NET_WM_USER_TIME"), GDK_NONE, 0, 1, FALSE, &type,
                         &format, &length, &data) &&
        data && format == 32 && length >= static_cast<gint>(sizeof(long)))
        time = *reinterpret_cast<const long*>(data);
    g_free(data);
    return time;
}

// A window shown without activation (a chart's data box shown beside its cursor) tells the display
// not to give it the focus as it maps it, which a window manager does unless told: the box took
// the keys the user typed on the chart next. The frame keeps the activation; the same window shown
// with activation takes it and asks for the focus, and a window that takes no activation never
// asks.
TEST(GtkSmoke, AWindowShownWithoutActivationTakesNoFocusFromTheDisplay) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    if (!qvp::UseBackend("gtk"))
        GTEST_SKIP() << "the GTK backend is not available in this process";
    WNDCLASS frame_class{};
    frame_class.lpszClassName = "GtkSmokeBoxFrame";
    frame_class.lpfnWndProc = SmokeProc;
    ASSERT_TRUE(RegisterClass(&frame_class));
    WNDCLASS box_class{};
    box_class.lpszClassName = "GtkSmokeBox";
    box_class.lpfnWndProc = GreenProc;
    ASSERT_TRUE(RegisterClass(&box_class));
    HWND frame = CreateWindowEx(0, "GtkSmokeBoxFrame", "frame", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame, SW_SHOW);
    SetActiveWindow(frame);
    auto widget = [](HWND h) { return static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(h)); };
    const struct {
        const char* what;
        DWORD ex_style;
        int show;
        bool activates;
    } cases[] = {
        {"shown without activation", 0, SW_SHOWNOACTIVATE, false},
        {"shown as it was, without activation", 0, SW_SHOWNA, false},
        {"shown with activation", 0, SW_SHOW, true},
        {"a window that takes no activation, shown", WS_EX_NOACTIVATE, SW_SHOW, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetActiveWindow(frame);
        HWND box = CreateWindowEx(c.ex_style, "GtkSmokeBox", "box", WS_POPUP | WS_CAPTION, 20, 20, 120, 160,
                                  frame, nullptr, nullptr, nullptr);
        ASSERT_NE(box, nullptr);
        ShowWindow(box, c.show);
        ASSERT_TRUE(
            qvp::PumpingWait([&] { return gtk_widget_get_mapped(widget(box)) != FALSE; }, kShowWaitMs))
            << "the box never showed";
        EXPECT_EQ(gtk_window_get_focus_on_map(GTK_WINDOW(widget(box))) != FALSE, c.activates);
        if (!c.activates) {
            EXPECT_EQ(MappedUserTime(widget(box)), 0) << "a window manager would give the box the focus";
        }
        if (c.show != SW_SHOW) {
            EXPECT_EQ(GetActiveWindow(), frame);
        } else if (!c.ex_style) {
            EXPECT_EQ(GetActiveWindow(), box);
        }
        DestroyWindow(box);
    }
    // Hidden and shown again with activation, a box first shown without asks for the focus.
    HWND box = CreateWindowEx(0, "GtkSmokeBox", "box", WS_POPUP | WS_CAPTION, 20, 20, 120, 160, frame,
                              nullptr, nullptr, nullptr);
    ShowWindow(box, SW_SHOWNOACTIVATE);
    ShowWindow(box, SW_HIDE);
    ShowWindow(box, SW_SHOW);
    EXPECT_TRUE(gtk_window_get_focus_on_map(GTK_WINDOW(widget(box))));
    EXPECT_EQ(GetActiveWindow(), box);
    DestroyWindow(box);
    DestroyWindow(frame);
}

}  // namespace
