// GTK smoke test of the controls (run under Xvfb in CI): a popup menu and a file dialog appear on
// the display while their loops run, and the screen is saved as a picture of each; a modal
// dialog ended while it is made never maps, one ended once it shows returns; a question stays
// above a modeless window that comes forward while it waits; the display's keys reach a combo box;
// the frame's view has the keys back after a box of a hidden window and a click on a palette.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/frame_wnd.h"
#include "platform/afx/view.h"
#include "platform/controls/control_bar.h"
#include "platform/controls/dialog.h"
#include "platform/controls/menu.h"
#include "platform/controls/tests/gtk_smoke.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/tests/gtk_test_util.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

// A bound for a lost paint or raise, not a timing.
constexpr uint32_t kShowWaitMs = 30000;

// What the timer checks while a menu or a dialog runs; the dialog's ticks run out after a few seconds.
struct SmokeProbe {
    int ticks = 0;
    int mapped_ticks = 0;  // the server draws a little after mapping
    uint32_t start = GetTickCount();
    bool menu_seen = false;
    bool dialog_seen = false;
    long menu_pixel = -1;
};

// The menus' face as the display shows it, 0xRRGGBB.
long MenuFace() {
    const COLORREF face = GetSysColor(COLOR_MENU);
    return (static_cast<long>(GetRValue(face)) << 16) | (GetGValue(face) << 8) | GetBValue(face);
}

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
        HWND popup = qvp::TrackedPopupWindow();
        auto* widget = popup ? static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(popup)) : nullptr;
        g_probe.menu_seen = GtkSmokeWidgetMapped(widget);
        g_probe.menu_pixel = g_probe.menu_seen ? WidgetPixel(widget, 10, 10) : -1;
        // The server draws a while after mapping, longer on a loaded machine: until the display
        // shows the menu's face.
        if (g_probe.menu_pixel == MenuFace() || GetTickCount() - g_probe.start > kShowWaitMs) {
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
    EXPECT_EQ(g_probe.menu_pixel, MenuFace()) << "the popup's face on the display";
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

// Paints its whole store blue: the modeless window that comes forward.
// A dialog with nothing of its own: the controls and the dialog's keys do the rest.
INT_PTR PlainProc(HWND, UINT m, WPARAM, LPARAM) {
    return m == WM_INITDIALOG;
}

LRESULT BlueProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        uitest::PaintSolid(h, 0.0, 0.0, 1.0);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// The colour a window's backing store holds at a point of the window, 0xRRGGBB, or -1.
long StorePixel(HWND h, int x, int y) {
    cairo_surface_t* store = qvp::GetBackingStore(h);
    if (!store || x < 0 || y < 0 || x >= cairo_image_surface_get_width(store) ||
        y >= cairo_image_surface_get_height(store))
        return -1;
    cairo_surface_flush(store);
    const unsigned char* row =
        cairo_image_surface_get_data(store) + y * cairo_image_surface_get_stride(store);
    uint32_t argb;
    std::memcpy(&argb, row + 4 * x, sizeof argb);
    return static_cast<long>(argb & 0xFFFFFF);
}

// A question over a maximised frame stays above a modeless window of the frame that comes forward
// over it while it waits for its answer (as an alert window does on every alert), on a display
// without a window manager and under one: the screen shows the question where the two overlap.
// Asked by a dialog that waits under it, the question, not the dialog, keeps the activation and
// the keys.
TEST(GtkSmoke, AQuestionStaysAboveAModelessWindowThatComesForward) {
    if (const char* why = GtkSmokeUnavailable())
        GTEST_SKIP() << why;
    WNDCLASS blue{};
    blue.lpszClassName = "GtkSmokeBlueModeless";
    blue.lpfnWndProc = BlueProc;
    RegisterClass(&blue);
    WNDCLASS plain{};
    plain.lpszClassName = "GtkSmokeQuestionFrame";
    plain.lpfnWndProc = DefWindowProc;
    RegisterClass(&plain);
    HWND frame = CreateWindowEx(0, "GtkSmokeQuestionFrame", "frame", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame, SW_MAXIMIZE);
    const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    HWND modeless = CreateWindowEx(0, "GtkSmokeBlueModeless", "modeless", WS_POPUP | WS_CAPTION, cx - 300,
                                   cy - 200, 600, 400, frame, nullptr, nullptr, nullptr);
    ASSERT_NE(modeless, nullptr);
    const POINT beside{cx - 280, cy - 150};  // the modeless window's, left of the question
    // The dialog that asks in the second round, centred over the frame and narrower than the
    // modeless window.
    qvp::DialogTemplate asking;
    asking.caption = "条件选股";
    asking.cx = 160;
    asking.cy = 100;
    asking.items = {{WC_EDIT, "", 100, WS_TABSTOP | WS_BORDER, 0, 7, 7, 100, 13},
                    {WC_BUTTON, "关闭", IDOK, WS_TABSTOP | BS_PUSHBUTTON, 0, 100, 80, 50, 14}};
    for (bool from_dialog : {false, true}) {
        SCOPED_TRACE(from_dialog ? "asked by a dialog" : "asked by the frame");
        ShowWindow(modeless, SW_HIDE);
        bool shown = false, clicks_are_the_question_s = false, active = false, keys = false;
        long on_screen = -1, its_own = -1, beside_pixel = -1;
        int answer = 0;
        qvp::HeadlessDriver driver;
        if (from_dialog)
            driver.Script([&] {
                HWND asker = qvp::ActiveModalDialog();
                answer = MessageBox(asker, "公式列表中已经存在该公式！", "提示", MB_OKCANCEL | MB_ICONQUESTION);
                EndDialog(asker, IDOK);
            });
        driver.Script([&] {
            HWND box = qvp::ActiveModalDialog();
            RECT br;
            GetWindowRect(box, &br);
            // A point of the question's own face, near its lower left corner.
            const POINT face{br.left + 6, br.bottom - 6};
            shown = qvp::PumpingWait(
                [&] { return uitest::ScreenPixel(face.x, face.y) == StorePixel(box, 6, br.bottom - br.top - 6); },
                kShowWaitMs);
            ShowWindow(modeless, SW_SHOW);
            ShowWindow(frame, SW_SHOWMAXIMIZED);
            SetForegroundWindow(frame);
            ShowWindow(modeless, SW_SHOW);
            qvp::PumpingWait([&] { return uitest::ScreenPixel(beside.x, beside.y) == 0x0000FF; }, kShowWaitMs);
            // Long enough for a raise of the modeless window to reach the screen.
            qvp::PumpingWait([] { return false; }, 500);
            on_screen = uitest::ScreenPixel(face.x, face.y);
            its_own = StorePixel(box, 6, br.bottom - br.top - 6);
            beside_pixel = uitest::ScreenPixel(beside.x, beside.y);
            GtkSmokeSaveScreen(from_dialog ? "gtk_smoke_dialog_question_over_modeless.png"
                                           : "gtk_smoke_question_over_modeless.png");
            // The user clicks the modeless window beside the question (a window manager raises it
            // on the display): a click at the question's place is still the question's.
            RECT mr;
            GetWindowRect(modeless, &mr);
            GdkWindow* gw =
                gtk_widget_get_window(static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(modeless)));
            uitest::PutButton(gw, GDK_BUTTON_PRESS, beside.x - mr.left, beside.y - mr.top);
            uitest::PutButton(gw, GDK_BUTTON_RELEASE, beside.x - mr.left, beside.y - mr.top);
            qvp::PumpingWait([] { return false; }, 300);
            const HWND at = WindowFromPoint(face);
            clicks_are_the_question_s = at == box || IsChild(box, at);
            active = GetActiveWindow() == box;
            keys = GetFocus() && (GetFocus() == box || IsChild(box, GetFocus()));
            qvp::AnswerDialog(box, IDCANCEL);
        });
        if (from_dialog)
            EXPECT_EQ(DialogBoxIndirectParam(nullptr, &asking, frame, PlainProc, 0), IDOK);
        else
            answer = MessageBox(frame, "确认要退出系统?", "退出提示", MB_OKCANCEL | MB_ICONQUESTION);
        driver.ClearScript();
        EXPECT_EQ(answer, IDCANCEL);
        EXPECT_TRUE(shown) << "the question never showed on the display";
        EXPECT_EQ(beside_pixel, 0x0000FF) << "the modeless window never came forward";
        EXPECT_TRUE(clicks_are_the_question_s) << "a click on the modeless window gave it the question's place";
        EXPECT_TRUE(active) << "the question lost the activation";
        EXPECT_TRUE(keys) << "the keys are not the question's";
        EXPECT_EQ(on_screen, its_own) << "the modeless window covers the question: the screen shows " << std::hex
                                      << on_screen;
    }
    DestroyWindow(modeless);
    DestroyWindow(frame);
}

// The keys of a combo box come from the display's key events as they come from the test driver:
// Down selects the next item, F4 drops the list, Down moves its highlight and Return takes it,
// Alt+Down drops the list and Alt+Up closes it, in the drop list and the editable kind alike, and
// none of them ends the dialog.
TEST(GtkSmoke, ComboKeysFromTheDisplayReachTheCombo) {
    if (const char* why = GtkSmokeUnavailable())
        GTEST_SKIP() << why;
    InitCommonControls();
    struct Step {
        const char* what;
        guint keyval;
        bool alt;
        int selected;
        bool dropped;
    };
    const Step steps[] = {
        {"Down", GDK_KEY_Down, false, 1, false},         {"F4", GDK_KEY_F4, false, 1, true},
        {"Down, dropped", GDK_KEY_Down, false, 2, true}, {"Return", GDK_KEY_Return, false, 2, false},
        {"Alt+Down", GDK_KEY_Down, true, 2, true},       {"Alt+Up", GDK_KEY_Up, true, 2, false},
    };
    for (DWORD kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        SCOPED_TRACE(kind == CBS_DROPDOWN ? "editable" : "drop list");
        qvp::DialogTemplate t;
        t.caption = "条件选股";
        t.cx = 160;
        t.cy = 80;
        t.items = {{WC_COMBOBOX, "", 200, WS_TABSTOP | WS_VSCROLL | kind, 0, 7, 7, 100, 60},
                   {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 50, 60, 50, 14}};
        std::vector<std::string> missed;
        bool up = false;
        qvp::HeadlessDriver driver;
        driver.Script([&] {
            HWND dialog = qvp::ActiveModalDialog();
            HWND combo = GetDlgItem(dialog, 200);
            for (const char* item : {"日线", "周线", "月线"})
                SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            SendMessage(combo, CB_SETCURSEL, 0, 0);
            SetFocus(combo);
            GdkWindow* gw =
                gtk_widget_get_window(static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(dialog)));
            for (const Step& step : steps) {
                const guint state = step.alt ? GDK_MOD1_MASK : 0;
                if (step.alt)
                    uitest::PutKey(gw, GDK_KEY_PRESS, GDK_KEY_Alt_L);
                uitest::PutKey(gw, GDK_KEY_PRESS, step.keyval, state);
                uitest::PutKey(gw, GDK_KEY_RELEASE, step.keyval, state);
                if (step.alt)
                    uitest::PutKey(gw, GDK_KEY_RELEASE, GDK_KEY_Alt_L, state);
                // Until Alt and the arrows are let go too: a release left in the queue when the
                // dialog ends would leave its key held for what follows.
                const bool reached = qvp::PumpingWait(
                    [&] {
                        return SendMessage(combo, CB_GETCURSEL, 0, 0) == step.selected &&
                               (SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE) == step.dropped &&
                               GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_DOWN) >= 0 &&
                               GetKeyState(VK_UP) >= 0;
                    },
                    5000);
                if (!reached)
                    missed.push_back(step.what);
            }
            up = qvp::ActiveModalDialog() == dialog;
            qvp::AnswerDialog(dialog, IDCANCEL);
        });
        EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t, nullptr, PlainProc, 0), IDCANCEL);
        driver.ClearScript();
        EXPECT_EQ(missed, std::vector<std::string>{}) << "keys whose effect never showed";
        EXPECT_TRUE(up) << "a key ended the dialog";
    }
}

// A dialog that its buttons and keys end, as a dialog of the framework's does.
INT_PTR EndedByButtonsProc(HWND h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        EndDialog(h, LOWORD(w));
        return TRUE;
    }
    return m == WM_INITDIALOG;
}

// A view that notes the keys it is given.
class CKeysView : public CView {
public:
    std::vector<UINT> keys;

protected:
    void OnDraw(CDC*) override {}
    void OnKeyDown(UINT ch, UINT, UINT) override { keys.push_back(ch); }
};

// A frame with its view and a tool bar that floats over it as a palette.
class CKeysFrame : public CFrameWnd {
public:
    CKeysView* view = new CKeysView;  // a child window: freed with it
    CToolBar palette;

protected:
    int OnCreate(CREATESTRUCT* cs) override {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        const UINT buttons[] = {0xE901, 0xE902};
        if (!palette.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), 0xE830) ||
            !palette.SetButtons(buttons, 2) ||
            !view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST))
            return -1;
        palette.SetWindowText("画线工具");
        EnableDocking(CBRS_ALIGN_ANY);
        return 0;
    }
};

// On a display without a window manager, which moves its focus only when asked: after a box whose
// owner is a window kept hidden (an alert window with no news yet) ends from the display's keys,
// with or without a palette floating over the frame, and after a click on the palette, the frame
// is active, the display's focus is the frame's, and its view takes the keys. The palette never
// takes the display's focus, nor a window manager's.
TEST(GtkSmoke, AfterABoxOfAHiddenWindowOrAClickOnAPaletteTheFramesViewHasTheKeys) {
    if (const char* why = GtkSmokeUnavailable())
        GTEST_SKIP() << why;
    auto* frame = new CKeysFrame;  // frees itself with its window
    ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(20, 20, 620, 420)));
    frame->ShowWindow(SW_SHOW);
    frame->RecalcLayout();
    frame->SetActiveView(frame->view);
    ::SetActiveWindow(frame->m_hWnd);
    WNDCLASS hidden_class{};
    hidden_class.lpszClassName = "GtkSmokeHiddenOwner";
    hidden_class.lpfnWndProc = DefWindowProc;
    RegisterClass(&hidden_class);
    HWND hidden = CreateWindowEx(0, "GtkSmokeHiddenOwner", "条件预警", WS_POPUP | WS_CAPTION, 0, 0, 200, 100,
                                 frame->m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_NE(hidden, nullptr);
    auto widget = [](HWND h) { return static_cast<GtkWidget*>(qvp::CurrentBackend().NativeHandle(h)); };
    GtkWidget* frame_widget = widget(frame->m_hWnd);
    GdkDisplay* display = gdk_display_get_default();
    // The pointer off our windows: with its focus on no window, the display gives the keys to the
    // window under the pointer, which would hide the fault.
    gdk_device_warp(gdk_seat_get_pointer(gdk_display_get_default_seat(display)),
                    gdk_display_get_default_screen(display), GetSystemMetrics(SM_CXSCREEN) - 2,
                    GetSystemMetrics(SM_CYSCREEN) - 2);
    ASSERT_TRUE(qvp::PumpingWait([&] { return gtk_window_is_active(GTK_WINDOW(frame_widget)) != FALSE; }, kShowWaitMs))
        << "the display never gave the frame its focus";

    qvp::DialogTemplate box;
    box.caption = "修改价量条件预警";
    box.cx = 160;
    box.cy = 60;
    box.items = {{WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 50, 40, 50, 14}};
    const auto end_box_by_escape = [&] {
        qvp::HeadlessDriver driver;
        driver.Script([&] {
            HWND dialog = qvp::ActiveModalDialog();
            GdkWindow* gw = gtk_widget_get_window(widget(dialog));
            uitest::PutKey(gw, GDK_KEY_PRESS, GDK_KEY_Escape);
            uitest::PutKey(gw, GDK_KEY_RELEASE, GDK_KEY_Escape);
        });
        EXPECT_EQ(DialogBoxIndirectParam(nullptr, &box, hidden, EndedByButtonsProc, 0), IDCANCEL);
        driver.ClearScript();
    };
    HWND mini = nullptr;
    const struct {
        const char* what;
        bool palette;
        std::function<void()> act;
    } cases[] = {
        {"a box of the hidden window ended", false, end_box_by_escape},
        {"the palette floating, a box of the hidden window ended", true, end_box_by_escape},
        {"a click on the palette", true,
         [&] {
             RECT button{};
             frame->palette.GetItemRect(1, &button);
             MapWindowPoints(frame->palette.m_hWnd, mini, reinterpret_cast<POINT*>(&button), 2);
             RECT client_in_window{};
             GetWindowRect(mini, &client_in_window);
             POINT at{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
             ClientToScreen(mini, &at);
             GdkWindow* gw = gtk_widget_get_window(widget(mini));
             uitest::PutButton(gw, GDK_BUTTON_PRESS, at.x - client_in_window.left, at.y - client_in_window.top);
             uitest::PutButton(gw, GDK_BUTTON_RELEASE, at.x - client_in_window.left, at.y - client_in_window.top);
             qvp::PumpingWait([] { return !gtk_events_pending(); }, kShowWaitMs);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.palette && !mini) {
            frame->FloatControlBar(&frame->palette, CPoint(300, 100), CBRS_ALIGN_TOP);
            frame->ShowControlBar(&frame->palette, TRUE, FALSE);
            mini = ::GetParent(::GetParent(frame->palette.m_hWnd));
            ASSERT_TRUE(qvp::PumpingWait([&] { return GtkSmokeWidgetMapped(widget(mini)); }, kShowWaitMs))
                << "the palette never showed";
            EXPECT_FALSE(gtk_window_get_accept_focus(GTK_WINDOW(widget(mini))))
                << "a window manager would give the palette the keys";
        }
        c.act();
        // Everything the display had to say heard: a round trip, then its events handled.
        gdk_display_sync(display);
        qvp::PumpingWait([] { return !gtk_events_pending(); }, kShowWaitMs);
        EXPECT_EQ(GetActiveWindow(), frame->m_hWnd);
        EXPECT_EQ(GetFocus(), frame->view->m_hWnd);
        EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(frame_widget))) << "the display's focus is not the frame's";
        frame->view->keys.clear();
        GdkWindow* gw = gtk_widget_get_window(frame_widget);
        uitest::PutKey(gw, GDK_KEY_PRESS, GDK_KEY_6);
        uitest::PutKey(gw, GDK_KEY_RELEASE, GDK_KEY_6);
        EXPECT_TRUE(qvp::PumpingWait([&] { return frame->view->keys == std::vector<UINT>{'6'}; }, kShowWaitMs))
            << "the view never had the key";
    }
    DestroyWindow(hidden);
    frame->DestroyWindow();
}

}  // namespace
