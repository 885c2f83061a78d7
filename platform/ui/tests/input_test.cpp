// Input: clicks, activation, focus, capture, keys and characters in order; double clicks;
// leave tracking; input-method text as GBK; mouse, keyboard and min/max hooks.
#include <gtest/gtest.h>

#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/tests/ui_test_util.h"

using uitest::MakeWindow;
using uitest::TheLog;

namespace {

// Gives each test a shown frame at screen (100, 100) with two children side by side in its client
// area, `left` over x 0 to 100 and `right` over x 150 to 250. The driver is a member, so it exists
// before SetUp makes the first window.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::Reset();
        frame = MakeWindow("frame", WS_OVERLAPPEDWINDOW, CRect(100, 100, 500, 400));
        left = MakeWindow("left", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), frame, 1);
        right = MakeWindow("right", WS_CHILD | WS_VISIBLE, CRect(150, 0, 250, 100), frame, 2);
        ShowWindow(frame, SW_SHOW);
        // Runs what creating and showing the windows queued, so that the log cleared next holds
        // only what the test itself causes.
        driver.RunUntilIdle();
        TheLog().lines.clear();
    }
    void TearDown() override {
        DestroyWindow(frame);
        driver.RunUntilIdle();
        uitest::Reset();
    }
    qvp::HeadlessDriver driver;
    HWND frame = nullptr, left = nullptr, right = nullptr;
};

// Checks the whole message order of a press, a captured release and a key. The filter words match
// parts of names: "FOCUS" takes both SETFOCUS and KILLFOCUS, "ACTIVATE" also MOUSEACTIVATE and
// NCACTIVATE.
TEST_F(InputTest, ClickFocusCaptureAndKeysArriveInOrder) {
    // A control takes the focus and the capture when pressed, as buttons do.
    uitest::SetHandler(right, [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        // The comma keeps both calls under the one `if`. The log shows LBUTTONDOWN before the
        // focus messages that this call sets off.
        if (m == WM_LBUTTONDOWN)
            SetFocus(h), SetCapture(h);
        if (m == WM_LBUTTONUP)
            ReleaseCapture();
        return false;
    });
    // With no active window the press has to activate the frame, which brings in the ACTIVATE and
    // SETFOCUS lines of the frame; the log is cleared again to drop what the deactivation wrote.
    SetActiveWindow(nullptr);
    TheLog().lines.clear();
    driver.MoveTo(right, {10, 10});
    driver.Press(right, {10, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(GetCapture(), right);
    // Outside the control while captured: still the control's, in its client coordinates.
    driver.MoveTo(left, {5, 5});
    driver.Release(left, {5, 5});
    driver.Key('A');
    driver.RunUntilIdle();
    std::vector<std::string> want = {"right:MOUSEMOVE",   "right:MOUSEACTIVATE", "frame:MOUSEACTIVATE",
                                     "frame:NCACTIVATE",  "frame:ACTIVATE",      "frame:SETFOCUS",
                                     "right:LBUTTONDOWN", "frame:KILLFOCUS",     "right:SETFOCUS",
                                     "right:MOUSEMOVE",   "right:LBUTTONUP",     "right:CAPTURECHANGED",
                                     "right:KEYDOWN",     "right:CHAR",          "right:KEYUP"};
    EXPECT_EQ(TheLog().only({"ACTIVATE", "FOCUS", "BUTTON", "right:MOUSEMOVE", "CAPTURE", "KEY", "CHAR"}),
              want);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), right);
}

// A click on a child of the active window asks the child and, through the default handling, its
// parents whether to activate, as a frame's view learns it became the active view; a click on
// the active window itself asks nothing.
TEST_F(InputTest, AClickOnAChildOfTheActiveWindowAsksItToActivate) {
    // The frame is active beforehand, so the click has nothing to activate; "frame:ACTIVATE" is in
    // the filter to show that it stays absent.
    SetActiveWindow(frame);
    driver.RunUntilIdle();
    TheLog().lines.clear();
    driver.Click(left, {10, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(
        TheLog().only({"left:MOUSEACTIVATE", "frame:MOUSEACTIVATE", "left:LBUTTONDOWN", "frame:ACTIVATE"}),
        (std::vector<std::string>{"left:MOUSEACTIVATE", "frame:MOUSEACTIVATE", "left:LBUTTONDOWN"}));
    TheLog().lines.clear();
    // The point (300, 200) lies below and to the right of both children, so the frame itself is
    // hit.
    driver.Click(frame, {300, 200});
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"frame:MOUSEACTIVATE", "frame:LBUTTONDOWN"}),
              std::vector<std::string>{"frame:LBUTTONDOWN"});
    EXPECT_EQ(GetActiveWindow(), frame);
}

TEST_F(InputTest, FocusHandedOnWhileLosingItStands) {
    // An editor closing on focus loss opens the next one, which takes the focus: the window
    // that asked first must not take it back.
    HWND next = MakeWindow("next", WS_CHILD | WS_VISIBLE, CRect(300, 0, 350, 50), frame, 3);
    SetFocus(left);
    driver.RunUntilIdle();
    // Runs inside SetFocus(right), while `left` is being told of its loss. The nested call gives
    // the focus to `next`, and the outer call must notice this and send `right` no SETFOCUS.
    uitest::SetHandler(left, [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_KILLFOCUS)
            SetFocus(next);
        return false;
    });
    TheLog().lines.clear();
    // The result is the window that had the focus before the call, whoever holds it afterwards.
    EXPECT_EQ(SetFocus(right), left);
    EXPECT_EQ(GetFocus(), next);
    const std::vector<std::string> want = {"left:KILLFOCUS", "next:SETFOCUS"};
    EXPECT_EQ(TheLog().only({"FOCUS"}), want);
    // The handler refers to the local `next`, which is gone by the time TearDown destroys the
    // windows, so it is taken off here.
    uitest::SetHandler(left, nullptr);
}

TEST_F(InputTest, CapturedMoveReportsClientCoordinatesOutsideTheWindow) {
    SetCapture(right);
    POINT seen{};
    uitest::SetHandler(right, [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
        if (m == WM_MOUSEMOVE)
            seen = CPoint(l);
        return false;
    });
    driver.MoveTo(left, {5, 5});
    driver.RunUntilIdle();
    // The pointer is at x 5 of the frame's client area and `right` begins at 150, so x is -145.
    // The coordinate must be unpacked from lParam as signed; as an unsigned 16-bit value it would
    // read 65391.
    EXPECT_EQ(seen.x, 5 - 150);
    EXPECT_EQ(seen.y, 5);
    ReleaseCapture();
}

TEST_F(InputTest, DoubleClicksNeedTheClassStyleTimeAndPlace) {
    qvp::TestClock clock(10000);
    struct Case {
        uint32_t gap_ms;
        int dx;
        bool dbl;
    } cases[] = {{100, 0, true}, {600, 0, false}, {100, 10, false}};
    // Of the three pairs only the first, 100 ms apart at the same point, makes a double click: 600
    // ms is too late and 10 pixels is too far.
    for (const Case& c : cases) {
        TheLog().lines.clear();
        driver.Click(left, {20, 20});
        clock.advance(c.gap_ms);
        driver.Click(left, {20 + c.dx, 20});
        driver.RunUntilIdle();
        // Five seconds part the cases, so that the last click of one does not pair with the first
        // of the next.
        clock.advance(5000);
        EXPECT_EQ(TheLog().only({"left:LBUTTONDBLCLK"}).size(), c.dbl ? 1u : 0u)
            << "gap " << c.gap_ms << " dx " << c.dx;
    }
}

// A window disabled under a modal dialog takes no clicks, neither in its client area nor on its
// caption (where a menu bar would open), while the dialog over it still takes them.
TEST_F(InputTest, ADisabledTopLevelWindowTakesNoClicks) {
    HWND dialog = MakeWindow("dialog", WS_POPUP | WS_CAPTION, CRect(400, 120, 560, 220), frame);
    ShowWindow(dialog, SW_SHOW);
    EnableWindow(frame, FALSE);
    driver.RunUntilIdle();
    TheLog().lines.clear();
    RECT caption{};
    GetWindowRect(frame, &caption);
    const POINT onCaption{caption.left + 40, caption.top + 4};
    // Asserted, not just expected: if the point missed the caption, the press below would prove
    // nothing about it. The point is at screen (140, 104).
    ASSERT_EQ(SendMessage(frame, WM_NCHITTEST, 0, MAKELPARAM(onCaption.x, onCaption.y)), HTCAPTION);
    // A press on the caption would start moving the window: the frame keeps it for itself.
    uitest::SetHandler(frame, [](HWND, UINT m, WPARAM, LPARAM, LRESULT* result) {
        *result = 0;
        return m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONUP;
    });
    driver.Click(left, {10, 10});
    driver.Click(frame, {300, 250});
    driver.Click(frame, {300, 250}, qvp::MouseButton::Right);
    driver.Click(dialog, {10, 10});
    driver.PressScreen(onCaption);
    driver.ReleaseScreen(onCaption);
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"BUTTON"}), (std::vector<std::string>{"dialog:LBUTTONDOWN", "dialog:LBUTTONUP"}));

    uitest::SetHandler(frame, nullptr);
    // The owner is enabled before its dialog is destroyed, the usual Win32 order, so that
    // activation can go back to it.
    EnableWindow(frame, TRUE);
    DestroyWindow(dialog);
    driver.RunUntilIdle();
    TheLog().lines.clear();
    driver.Click(left, {10, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"BUTTON"}), (std::vector<std::string>{"left:LBUTTONDOWN", "left:LBUTTONUP"}));
}

TEST_F(InputTest, LeaveTrackingPostsOneLeaveWhenThePointerGoes) {
    driver.MoveTo(left, {10, 10});
    // The pointer must already be over `left` when tracking is asked for; Win32 reports a leave at
    // once for a window the pointer is not in.
    driver.RunUntilIdle();
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = left;
    TrackMouseEvent(&tme);
    driver.MoveTo(left, {20, 20});
    driver.RunUntilIdle();
    EXPECT_TRUE(TheLog().only({"MOUSELEAVE"}).empty());
    driver.MoveTo(right, {10, 10});
    // A second move over `right` shows that the request was used up by the first: there is still
    // one leave.
    driver.MoveTo(right, {11, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"MOUSELEAVE"}), std::vector<std::string>{"left:MOUSELEAVE"});
}

TEST_F(InputTest, InputMethodTextArrivesAsGbkCharacters) {
    SetFocus(left);
    std::vector<WPARAM> chars;
    uitest::SetHandler(left, [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (m == WM_CHAR)
            chars.push_back(w);
        return false;
    });
    // The cast is for C++20, where a u8 literal is made of char8_t.
    driver.Commit(reinterpret_cast<const char*>(u8"中a"));
    driver.RunUntilIdle();
    // The one IME_CHAR stands for the two-byte character, which then comes as two CHARs; the
    // letter makes the third CHAR.
    EXPECT_EQ(TheLog().only({"left:IME_CHAR", "left:CHAR"}),
              (std::vector<std::string>{"left:IME_CHAR", "left:CHAR", "left:CHAR", "left:CHAR"}));
    EXPECT_EQ(chars, (std::vector<WPARAM>{0xD6, 0xD0, 'a'}));  // 中 is D6 D0 in GBK
}

TEST_F(InputTest, KeyStateAndCharactersFollowShiftAndControl) {
    SetFocus(left);
    std::vector<WPARAM> chars;
    uitest::SetHandler(left, [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
        if (m == WM_CHAR)
            chars.push_back(w);
        return false;
    });
    driver.KeyDown(VK_SHIFT);
    // The asynchronous state changes with the key itself, while GetKeyState follows the messages
    // the thread has taken.
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);  // not before its message is taken
    driver.Key('1');
    driver.Key('B');
    driver.KeyUp(VK_SHIFT);
    driver.KeyDown(VK_CONTROL);
    driver.Key('C');
    driver.KeyUp(VK_CONTROL);
    driver.RunUntilIdle();
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
    // Shift turns '1' into '!' and keeps 'B' a capital; Control with 'C' (0x43) gives the control
    // character 0x43 - 0x40 = 3.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'!', 'B', 3}));
}

// Hook procedures are plain functions and capture nothing, so their handles and counts live in
// globals that each test sets anew.
HHOOK g_mouse_hook = nullptr;
HHOOK g_key_hook = nullptr;
int g_eaten = 0;
// Drops right presses by returning nonzero, counting each, and hands everything else to the next
// hook. The release is not dropped.
LRESULT EatRightClicks(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && w == WM_RBUTTONDOWN)
        return ++g_eaten, 1;
    return CallNextHookEx(g_mouse_hook, code, w, l);
}
// For a keyboard hook `w` is the virtual key, so this drops both the press and the release of
// Escape.
LRESULT EatEscape(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && w == static_cast<WPARAM>(VK_ESCAPE))
        return 1;
    return CallNextHookEx(g_key_hook, code, w, l);
}

TEST_F(InputTest, MouseAndKeyboardHooksSeeInputFirstAndCanDropIt) {
    g_eaten = 0;
    g_mouse_hook = SetWindowsHookEx(WH_MOUSE, EatRightClicks, nullptr, 0);
    g_key_hook = SetWindowsHookEx(WH_KEYBOARD, EatEscape, nullptr, 0);
    SetFocus(left);
    driver.Click(left, {5, 5}, qvp::MouseButton::Right);
    driver.Click(left, {5, 5});
    driver.Key(VK_ESCAPE);
    driver.Key(VK_RETURN);
    driver.RunUntilIdle();
    // Exactly one: the hook must be called once for the press, however many steps the queue takes
    // to deliver it.
    EXPECT_EQ(g_eaten, 1);
    EXPECT_TRUE(TheLog().only({"RBUTTONDOWN"}).empty());
    EXPECT_EQ(TheLog().only({"left:LBUTTONDOWN"}).size(), 1u);
    EXPECT_EQ(TheLog().only({"left:KEYDOWN"}).size(), 1u);
    UnhookWindowsHookEx(g_mouse_hook);
    UnhookWindowsHookEx(g_key_hook);
    // The same click with the hooks gone now reaches the window, so it was the hook that dropped
    // the first one.
    driver.Click(left, {5, 5}, qvp::MouseButton::Right);
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"RBUTTONDOWN"}).size(), 1u);
}

HHOOK g_cbt_hook = nullptr;
std::vector<int> g_minmax;
// Records the command before deciding, so a refused minimize is in the list too; returning 1
// refuses it.
LRESULT RefuseMinimize(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_MINMAX) {
        g_minmax.push_back(static_cast<int>(l));
        if (l == SW_MINIMIZE)
            return 1;
    }
    return CallNextHookEx(g_cbt_hook, code, w, l);
}

// The minimize is refused and leaves the frame as it was, the maximize goes through, and the
// restore from it is seen as well, which makes three entries.
TEST_F(InputTest, MinMaxHookSeesSizeCommandsAndCanRefuseThem) {
    g_minmax.clear();
    g_cbt_hook = SetWindowsHookEx(WH_CBT, RefuseMinimize, nullptr, 0);
    ShowWindow(frame, SW_MINIMIZE);
    EXPECT_FALSE(IsIconic(frame));
    ShowWindow(frame, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(frame));
    ShowWindow(frame, SW_RESTORE);
    ShowWindow(frame, SW_SHOW);  // not a size command
    UnhookWindowsHookEx(g_cbt_hook);
    EXPECT_EQ(g_minmax, (std::vector<int>{SW_MINIMIZE, SW_MAXIMIZE, SW_RESTORE}));
}

}  // namespace
