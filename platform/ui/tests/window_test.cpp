// The window tree: creation and destruction order, z-order, geometry, properties, subclassing.
#include <gtest/gtest.h>

#include "platform/ui/tests/ui_test_util.h"
#include "platform/ui/window.h"

using uitest::MakeWindow;
using uitest::TheLog;

namespace {

// Checks the window functions by calling them on recorder windows and comparing handles,
// rectangles and the logged messages. The fixture resets the recorder's log, handlers and names
// before and after each test, but destroys no windows, so the tests destroy their own. Registered
// classes and the counter used by the subclassing test are not part of that reset and last for the
// whole process.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::Reset(); }
    void TearDown() override { uitest::Reset(); }
};

TEST_F(WindowTest, CreationAndDestructionSendMessagesInTheOriginalOrder) {
    HWND frame = MakeWindow("frame", WS_OVERLAPPEDWINDOW, CRect(10, 10, 410, 310));
    HWND a = MakeWindow("a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame, 1);
    // The parent is a, not frame, which gives three levels, so the expected order can tell parent
    // first from child first.
    HWND b = MakeWindow("b", WS_CHILD | WS_VISIBLE, CRect(60, 0, 110, 50), a, 2);
    ASSERT_TRUE(frame && a && b);
    // The frame is created without WS_VISIBLE, so these come from CreateWindowEx itself, which
    // sends WM_SIZE and WM_MOVE after WM_CREATE.
    EXPECT_EQ(TheLog().only({"frame:CREATE", "frame:SIZE", "frame:MOVE"}),
              (std::vector<std::string>{"frame:CREATE", "frame:SIZE", "frame:MOVE"}));
    // Drops just the lines of the creation; Reset would also forget the names.
    TheLog().lines.clear();
    DestroyWindow(frame);
    // WM_DESTROY parent first, WM_NCDESTROY children first.
    EXPECT_EQ(TheLog().only({"DESTROY"}),
              (std::vector<std::string>{"frame:DESTROY", "a:DESTROY", "b:DESTROY", "b:NCDESTROY",
                                        "a:NCDESTROY", "frame:NCDESTROY"}));
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(b));
}

TEST_F(WindowTest, CreateFailsWhenCreateAnswersMinusOne) {
    HWND probe = MakeWindow("probe", WS_POPUP, CRect(0, 0, 10, 10));
    DestroyWindow(probe);
    // The next handle is not known in advance, so refuse in the class-wide way: a handler on
    // every new window is not possible; use a parent that fails children instead.
    HWND parent = MakeWindow("parent", WS_POPUP, CRect(0, 0, 100, 100));
    WNDCLASS wc;
    wc.lpszClassName = "FailsCreate";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // An answer of -1 makes CreateWindowEx destroy the half-made window and return null.
        return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
    };
    RegisterClass(&wc);
    EXPECT_EQ(CreateWindowEx(0, "FailsCreate", "", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr),
              nullptr);
    // The child is linked to its parent before WM_CREATE is sent, so this shows that the failed
    // creation also removed the link.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
    // An unknown class fails earlier, before a record exists.
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    DestroyWindow(parent);
}

TEST_F(WindowTest, RectanglesMapBetweenClientWindowAndScreen) {
    HWND frame = MakeWindow("frame", WS_OVERLAPPEDWINDOW, CRect(100, 50, 500, 350));
    HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(20, 30, 120, 90), frame, 7);
    CRect wr, cr;
    GetWindowRect(frame, &wr);
    GetClientRect(frame, &cr);
    int f = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(wr, CRect(100, 50, 500, 350));
    // The outer size is 400 by 300; the frame takes f on each side and the caption comes off the
    // height only.
    EXPECT_EQ(cr, CRect(0, 0, 400 - 2 * f, 300 - 2 * f - cap));
    POINT p{0, 0};
    ClientToScreen(child, &p);
    // Frame's left edge, its border, the child's left inside the client area, and one pixel for
    // WS_BORDER.
    EXPECT_EQ(p.x, 100 + f + 20 + 1);
    EXPECT_EQ(p.y, 50 + f + cap + 30 + 1);
    ScreenToClient(frame, &p);
    // Relative to the frame's client area the frame border and caption cancel out, leaving 20 + 1
    // and 30 + 1.
    EXPECT_EQ(p.x, 21);
    EXPECT_EQ(p.y, 31);
    EXPECT_EQ(GetDlgItem(frame, 7), child);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_EQ(GetParent(child), frame);
    EXPECT_TRUE(IsChild(frame, child));
    // Takes a width and height where CRect takes edges, hence the width of 60 below.
    MoveWindow(child, 40, 40, 60, 60, TRUE);
    GetWindowRect(child, &wr);
    EXPECT_EQ(wr.Width(), 60);
    DestroyWindow(frame);
}

TEST_F(WindowTest, ZOrderFollowsCreationAndSetWindowPos) {
    HWND frame = MakeWindow("frame", WS_POPUP, CRect(0, 0, 200, 200));
    HWND a = MakeWindow("a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), frame);
    HWND b = MakeWindow("b", WS_CHILD | WS_VISIBLE, CRect(50, 50, 150, 150), frame);
    // New children go below their older siblings, as dialog controls keep creation order.
    EXPECT_EQ(GetWindow(frame, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    ShowWindow(frame, SW_SHOW);
    // (75, 75) lies in both children, a reaching to 100 and b starting at 50, so the answer tells
    // which one is on top.
    EXPECT_EQ(WindowFromPoint(HeadlessPoint(frame, 75, 75)), a);
    // The zeros for position and size are ignored because of the two flags; only the order
    // changes.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(frame, GW_CHILD), b);
    EXPECT_EQ(WindowFromPoint(HeadlessPoint(frame, 75, 75)), b);
    DestroyWindow(frame);
}

TEST_F(WindowTest, PropertiesTextAndLongs) {
    HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 10, 10));
    int value = 5;
    EXPECT_TRUE(SetProp(w, "Engine", &value));
    EXPECT_EQ(GetProp(w, "ENGINE"), &value);  // names compare without case
    EXPECT_EQ(RemoveProp(w, "engine"), &value);
    EXPECT_EQ(GetProp(w, "Engine"), nullptr);
    SetWindowText(w, "标题");
    char buf[8];
    EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 4);  // GBK: two bytes per character
    // Three bytes hold one two-byte character and the terminator.
    EXPECT_EQ(GetWindowText(w, buf, 3), 2);           // cut to the buffer
    SetWindowLongPtr(w, GWLP_USERDATA, 42);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 42);
    // The call replaces the whole style, so the old bits have to be read and passed back.
    SetWindowLong(w, GWL_STYLE, GetWindowLong(w, GWL_STYLE) | WS_CAPTION);
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_CAPTION);
    DestroyWindow(w);
}

// Counts the WM_USER messages that reach the handler; the expected 101 and 2 both come from it.
LRESULT g_previous_count = 0;
// Holds the procedure that Subclass replaced and passes every message on to.
WNDPROC g_previous = nullptr;
LRESULT Subclass(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER)
        return 100 + CallWindowProc(g_previous, h, m, w, l);
    return CallWindowProc(g_previous, h, m, w, l);
}

TEST_F(WindowTest, WindowProceduresCanBeReplacedAndChained) {
    HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 10, 10));
    uitest::SetHandler(w, [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_USER)
            return false;
        *r = ++g_previous_count;
        return true;
    });
    g_previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    ASSERT_NE(g_previous, nullptr);
    // The handler answers 1 and Subclass adds 100, so 101 proves that both ran.
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 101);
    SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
    // With the old procedure back, the handler's second count arrives without the 100.
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 2);
    DestroyWindow(w);
}

TEST_F(WindowTest, RegisteredMessagesAreStableAndInTheirRange) {
    UINT a = RegisterWindowMessage("QVRWM_CHANGE_SYMBOL");
    UINT b = RegisterWindowMessage("qvrwm_change_symbol");
    UINT c = RegisterWindowMessage("UMESS_WM_QUICKBARNOTIFY");
    // Names that differ only in case give the same message.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Registered messages lie from 0xC000 to 0xFFFF, clear of the WM_USER range.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(c, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(WindowTest, MaximizeFillsTheWorkAreaPlusFrameAndRestoreReturns) {
    HWND w = MakeWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 10, 310, 210));
    ShowWindow(w, SW_MAXIMIZE);
    CRect r;
    GetWindowRect(w, &r);
    int f = GetSystemMetrics(SM_CXFRAME);
    // The frame hangs over each screen edge: with f = 4, the left edge is at -4 and the right edge
    // 4 beyond the screen width.
    EXPECT_EQ(r, CRect(-f, -f, GetSystemMetrics(SM_CXSCREEN) + f, GetSystemMetrics(SM_CYSCREEN) + f));
    EXPECT_TRUE(IsZoomed(w));
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    WINDOWPLACEMENT wp;
    GetWindowPlacement(w, &wp);
    // This flag records that the window was maximized before it was minimized, so two restores are
    // needed to get back to the first rectangle.
    EXPECT_TRUE(wp.flags & WPF_RESTORETOMAXIMIZED);
    ShowWindow(w, SW_RESTORE);  // back to maximized, as it was before minimizing
    EXPECT_TRUE(IsZoomed(w));
    ShowWindow(w, SW_RESTORE);
    GetWindowRect(w, &r);
    EXPECT_EQ(r, CRect(10, 10, 310, 210));
    DestroyWindow(w);
}

}  // namespace
