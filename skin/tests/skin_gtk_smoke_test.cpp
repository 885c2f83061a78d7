// The desktop backend shows the frame the caption theme draws (run under Xvfb in CI): a themed
// frame appears on the display with its dark gold caption, where the default frame has its own;
// and a popup of its menu bar closed without a choice leaves the display's keys and clicks to the
// view that had them.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/controls/menu.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/tests/gtk_test_util.h"
#include "platform/ui/window.h"
#include "skin/custom_title.h"
#include "skin/internal/mx_custom_nc.h"
#include "skin/tests/skin_test_support.h"

namespace {

bool OnTheDisplay() {
    const char* backend = std::getenv("QV_BACKEND");
    return std::getenv("DISPLAY") && backend && std::strcmp(backend, "gtk") == 0;
}

TEST(SkinGtkSmoke, TheDisplayShowsTheThemedCaption) {
    if (!OnTheDisplay())
        GTEST_SKIP() << "runs on the desktop backend under a display";
    HWND w = skintest::MakeFrame(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{50, 50, 650, 350}, "Desktop - themed");
    ASSERT_TRUE(w);
    CCustomTitle title(WTitleTheme2);
    ASSERT_EQ(title.SubClassWnd(CWnd::FromHandle(w), 0, 0), 1);
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    // A point of the caption strip left of the title, well inside the window.
    const int x = 50 + 300, y = 50 + 4 + 12;
    const COLORREF drawn = skintest::WindowPixel(w, 300, 4 + 12);
    const long want = (static_cast<long>(GetRValue(drawn)) << 16) | (GetGValue(drawn) << 8) | GetBValue(drawn);
    EXPECT_LT(GetRValue(drawn) + GetGValue(drawn) + GetBValue(drawn), 3 * 128) << "the gold caption is dark";
    EXPECT_TRUE(qvp::PumpingWait([&] { return uitest::ScreenPixel(x, y) == want; }, 5000))
        << "display " << std::hex << uitest::ScreenPixel(x, y) << ", drawn " << want;
    qvp::HeadlessDriver::SavePng(w, "skin_gtk_smoke.png");
    DestroyWindow(w);
}

// A bound for a lost event, not a timing: the display answers within a second on a quiet machine.
constexpr uint32_t kStepWaitMs = 30000;

long Rgb(COLORREF c) {
    return (static_cast<long>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// One thing the user does once the display shows what it waits for.
struct Step {
    const char* waits_for;
    std::function<bool()> ready;
    std::function<void()> act;  // none for the last
};

// The steps run from a timer, which ticks in whatever loop runs (the bar's, the popup's), so
// that each acts when the one before it shows on the display.
struct StepRun {
    std::vector<Step> steps;
    size_t at = 0;
    uint32_t since = 0;
    bool timed_out = false;
    bool Done() const { return at >= steps.size() || timed_out; }
};
StepRun* g_run = nullptr;

void StepTimer(HWND, UINT, UINT_PTR, DWORD) {
    StepRun& run = *g_run;
    if (run.timed_out) {
        // Menus left open with no step to close them are closed, so that the case fails instead
        // of holding the program: a popup by EndMenu, the bar's own loop by losing the capture.
        EndMenu();
        ReleaseCapture();
        return;
    }
    if (run.Done())
        return;
    const Step& step = run.steps[run.at];
    if (!step.ready()) {
        run.timed_out = GetTickCount() - run.since > kStepWaitMs;
        return;
    }
    if (step.act)
        step.act();
    ++run.at;
    run.since = GetTickCount();
}

// Our GTK window that the display shows at the window's rectangle, mapped, or null.
GtkWidget* ShownWidgetOf(HWND hwnd) {
    RECT r{};
    if (!hwnd || !GetWindowRect(hwnd, &r))
        return nullptr;
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l && !found; l = l->next) {
        GtkWidget* widget = GTK_WIDGET(l->data);
        GdkWindow* gw = gtk_widget_get_window(widget);
        gint x = 0, y = 0;
        if (!gw || !gtk_widget_get_mapped(widget) || !gdk_window_get_origin(gw, &x, &y))
            continue;
        if (x == r.left && y == r.top && gtk_widget_get_allocated_width(widget) == r.right - r.left &&
            gtk_widget_get_allocated_height(widget) == r.bottom - r.top)
            found = widget;
    }
    g_list_free(all);
    return found;
}

// The GDK window of ours the display gives the keys to: the one with its focus, else the frame's.
GdkWindow* KeyWindow(GtkWidget* frame) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* focused = nullptr;
    for (GList* l = all; l && !focused; l = l->next) {
        if (gtk_window_has_toplevel_focus(GTK_WINDOW(l->data)) && gtk_widget_get_window(GTK_WIDGET(l->data)))
            focused = GTK_WIDGET(l->data);
    }
    g_list_free(all);
    return gtk_widget_get_window(focused ? focused : frame);
}

// On the display: a popup of the caption's menu bar closed without a choice (Escape, or a click
// on its title) leaves the keys and clicks to the view that had them; a digit typed then shows in
// the view, and so does a click on it, also one made while the popup is open.
TEST(SkinGtkSmoke, APopupClosedWithoutAChoiceLeavesTheKeysAndClicksToTheView) {
    if (!OnTheDisplay())
        GTEST_SKIP() << "runs on the desktop backend under a display";
    const RECT frame_rect{50, 50, 650, 350};
    HWND frame = skintest::MakeFrame(WS_OVERLAPPEDWINDOW | WS_VISIBLE, frame_rect, "Desktop - menus");
    ASSERT_TRUE(frame);
    CCustomTitle title(WTitleTheme2);
    ASSERT_EQ(title.SubClassWnd(CWnd::FromHandle(frame), 0, 0), 1);
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 101, "&New");
    AppendMenu(popup, MF_STRING, 102, "&Open");
    CMenu bar_menu;
    bar_menu.Attach(CreateMenu());
    AppendMenu(bar_menu.m_hMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&File");
    ASSERT_EQ(title.SetMenu(&bar_menu), 1);
    bar_menu.Detach();
    HWND view = skintest::MakeView(frame, RECT{20, 20, 300, 200});
    ASSERT_TRUE(view);
    SetActiveWindow(frame);
    SendMessage(frame, WM_NCACTIVATE, 1, 0);
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    CNCustomMenuBar& bar = title.Engine()->m_menuBar;
    GtkWidget* frame_widget = nullptr;
    ASSERT_TRUE(qvp::PumpingWait([&] { return (frame_widget = ShownWidgetOf(frame)) != nullptr; }, kStepWaitMs))
        << "the frame never showed";

    // Points of the frame's GTK window (our window rectangle's coordinates) and of the screen.
    const RECT item = bar.m_items[0]->rect;
    const POINT title_at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    const POINT view_screen = qvp::HeadlessDriver::ScreenPoint(view, POINT{140, 90});
    const POINT view_at{view_screen.x - frame_rect.left, view_screen.y - frame_rect.top};
    const auto click = [&](POINT at) {
        return [&, at] {
            GdkWindow* gw = gtk_widget_get_window(frame_widget);
            uitest::PutButton(gw, GDK_BUTTON_PRESS, at.x, at.y);
            uitest::PutButton(gw, GDK_BUTTON_RELEASE, at.x, at.y);
        };
    };
    const auto key = [&](guint keyval) {
        return [&, keyval] {
            uitest::PutKey(KeyWindow(frame_widget), GDK_KEY_PRESS, keyval);
            uitest::PutKey(KeyWindow(frame_widget), GDK_KEY_RELEASE, keyval);
        };
    };
    const auto view_shows = [&](COLORREF c) {
        return [&, c] { return uitest::ScreenPixel(view_screen.x, view_screen.y) == Rgb(c); };
    };
    const auto popup_shown = [&] {
        return ShownWidgetOf(qvp::TrackedPopupWindow()) != nullptr;
    };
    const auto popup_gone_bar_lit = [&] { return !qvp::TrackedPopupWindow() && bar.IsTracking(); };
    const auto all_gone = [&] { return !qvp::TrackedPopupWindow() && !bar.IsTracking(); };

    struct Case {
        const char* what;
        std::vector<Step> then;  // after the title opened its popup
        COLORREF shows;
    };
    const Case cases[] = {
        {"Escape, then a digit",
         {{"the popup", popup_shown, key(GDK_KEY_Escape)},
          {"the popup closed", popup_gone_bar_lit, key(GDK_KEY_6)}},
         skintest::kViewTyped},
        {"Escape, then a click on the view",
         {{"the popup", popup_shown, key(GDK_KEY_Escape)},
          {"the popup closed", popup_gone_bar_lit, click(view_at)}},
         skintest::kViewClicked},
        {"the title clicked again, then a digit",
         {{"the popup", popup_shown, click(title_at)}, {"the menus closed", all_gone, key(GDK_KEY_6)}},
         skintest::kViewTyped},
        {"a click on the view while the popup is open",
         {{"the popup", popup_shown, click(view_at)}},
         skintest::kViewClicked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocus(view);
        skintest::ResetView(view);
        // Each case presses the title a few pixels from the last, or two presses would be a
        // double click.
        const POINT opener{title_at.x + 4 * static_cast<int>(&c - cases) - 6, title_at.y};
        StepRun run;
        run.steps.push_back({"a fresh view", view_shows(skintest::kViewFresh), click(opener)});
        run.steps.insert(run.steps.end(), c.then.begin(), c.then.end());
        run.steps.push_back({"the view's answer", view_shows(c.shows), nullptr});
        run.since = GetTickCount();
        g_run = &run;
        const UINT_PTR timer = SetTimer(frame, 7, 20, StepTimer);
        qvp::PumpingWait([&] { return run.Done(); }, 2 * kStepWaitMs);
        // The bar ends its own loop after the step that closed it; one left tracking is ended.
        qvp::PumpingWait([&] { return !bar.IsTracking(); }, kStepWaitMs);
        KillTimer(frame, timer);
        g_run = nullptr;
        EXPECT_TRUE(run.at == run.steps.size() && !run.timed_out)
            << "waited in vain for " << (run.at < run.steps.size() ? run.steps[run.at].waits_for : "nothing")
            << "; the view shows " << std::hex << uitest::ScreenPixel(view_screen.x, view_screen.y);
        EXPECT_FALSE(bar.IsTracking());
        // The keys come back with the frame's activation, which the display gives again once the
        // popup's window has gone: a loaded display may take a while over it.
        qvp::PumpingWait([&] { return GetFocus() == view; }, kStepWaitMs);
        EXPECT_EQ(GetFocus(), view);
        if (&c == cases)
            qvp::HeadlessDriver::SavePng(frame, "skin_gtk_menu_escape_typed.png");
        if (::testing::Test::HasFailure()) {
            EndMenu();
            break;
        }
    }
    DestroyWindow(frame);
}

}  // namespace
