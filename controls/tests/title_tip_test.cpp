// The grid's title tip: its window, hiding, and the mouse moves, clicks and keys that reach it
// passed on to the window beneath or to its parent as that window would have had them.
#include <gtest/gtest.h>

#include "controls/grid/title_tip.h"
#include "controls/tests/widget_host.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Fixture with a recording host and a title tip whose parent is that host. Most tests show the tip
// over the host, hand a message to the tip and then read the host's log to see what was passed on,
// and in which co-ordinates.
class TitleTipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A message missing from this list leaves no trace in the log, so a new test that expects
        // another message must add it here first.
        host.watched = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_MBUTTONDOWN,
                        WM_NCLBUTTONDOWN, WM_NCMOUSEMOVE, WM_KEYDOWN, WM_SYSKEYDOWN};
        ASSERT_TRUE(host.CreateHost(400, 300));
        host.SetFocus();
        ASSERT_TRUE(tip.Create(&host));
        driver.RunUntilIdle();
        // Drops what creation and focusing recorded, so the tests count from an empty log.
        host.log.clear();
    }
    void TearDown() override {
        // The tip goes before the host, because it holds the host as its parent window.
        tip.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Shows the tip over the host's client area at (x, y) in host co-ordinates.
    void ShowOverHost(int x, int y, int w = 80, int h = 20) {
        CPoint at(x, y);
        host.ClientToScreen(&at);
        // The window is placed directly, with no hover area given to the tip. SWP_NOACTIVATE
        // leaves the focus on the host, which the result for other messages depends on.
        tip.SetWindowPos(nullptr, at.x, at.y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        driver.RunUntilIdle();
        // Clearing here lets the looped tests expect exactly one message per round.
        host.log.clear();
    }
    // Builds the message as the queue would deliver it, with the tip's client point packed into
    // lParam. For keys that point is mere filler, and the tests do not check it.
    MSG ToTip(UINT message, WPARAM wparam, CPoint client) {
        MSG m{};
        m.hwnd = tip.m_hWnd;
        m.message = message;
        m.wParam = wparam;
        m.lParam = MAKELPARAM(client.x, client.y);
        return m;
    }

    qvctest::CRecordingHost host;  // at (100, 100) on the screen
    CTitleTip tip;
    qvp::HeadlessDriver driver;
};

TEST_F(TitleTipTest, IsATopMostToolPopupWithoutParentAndCreatesOnce) {
    EXPECT_TRUE(tip.GetExStyle() & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(tip.GetExStyle() & WS_EX_TOPMOST);
    EXPECT_TRUE(tip.GetStyle() & WS_POPUP);
    EXPECT_TRUE(tip.GetStyle() & WS_BORDER);
    // For a popup GetParent returns the owner, so null means the tip has no owner window either.
    // The host is reachable through GetParentWnd, checked below.
    EXPECT_EQ(::GetParent(tip.m_hWnd), nullptr);
    EXPECT_FALSE(tip.IsWindowVisible());
    char name[32] = {};
    ::GetClassName(tip.m_hWnd, name, sizeof(name));
    EXPECT_STREQ(name, "ZTitleTip");
    const HWND first = tip.m_hWnd;
    EXPECT_TRUE(tip.Create(&host));
    EXPECT_EQ(tip.m_hWnd, first) << "a second Create makes no second window";
    EXPECT_EQ(tip.GetParentWnd(), &host);
}

TEST_F(TitleTipTest, DestroyThenCreateMakesANewWindow) {
    EXPECT_TRUE(tip.DestroyWindow());
    EXPECT_EQ(tip.m_hWnd, nullptr);
    EXPECT_TRUE(tip.Create(&host));
    EXPECT_NE(tip.m_hWnd, nullptr);
}

TEST_F(TitleTipTest, HideReleasesTheMouseAndIsHarmlessWithoutAWindow) {
    ShowOverHost(10, 10);
    // A hidden window that kept the capture would go on drawing the mouse input to itself, so Hide
    // has to give it up.
    tip.SetCapture();
    ASSERT_EQ(::GetCapture(), tip.m_hWnd);
    tip.Hide();
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(::GetCapture(), nullptr);

    CTitleTip windowless;
    windowless.Hide();
    EXPECT_EQ(windowless.m_hWnd, nullptr);
}

TEST_F(TitleTipTest, KeysHideTheTipAndGoToTheParent) {
    // The casts make this a list of UINT, the type that ToTip and Of take.
    for (UINT message : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_SYSKEYDOWN)}) {
        ShowOverHost(10, 10);
        MSG m = ToTip(message, VK_DOWN, CPoint(1, 1));
        EXPECT_TRUE(tip.PreTranslateMessage(&m));
        EXPECT_FALSE(tip.IsWindowVisible());
        // The log is read after pumping, so a key that was posted rather than sent has also
        // arrived.
        driver.RunUntilIdle();
        auto got = host.Of(message);
        ASSERT_EQ(got.size(), 1u) << message;
        EXPECT_EQ(got[0].wparam, static_cast<WPARAM>(VK_DOWN));
    }
}

TEST_F(TitleTipTest, ClicksGoToTheWindowBeneathInItsClientCoordinates) {
    struct ClickCase {
        UINT message;
    } cases[] = {{WM_LBUTTONDOWN}, {WM_RBUTTONDOWN}, {WM_MBUTTONDOWN}};
    for (const ClickCase& c : cases) {
        // The tip lies over the host, so the window under the point is the tip itself: the click
        // belongs to the parent, at the host point under the tip's (5, 6).
        ShowOverHost(30, 40);
        // Worked out through the screen because the tip has a border: with the tip at host point
        // (30, 40), its client (5, 6) is host (35, 46) plus the border's width.
        CPoint expected(5, 6);
        tip.ClientToScreen(&expected);
        host.ScreenToClient(&expected);
        MSG m = ToTip(c.message, MK_LBUTTON, CPoint(5, 6));
        EXPECT_TRUE(tip.PreTranslateMessage(&m));
        EXPECT_FALSE(tip.IsWindowVisible());
        driver.RunUntilIdle();
        auto got = host.Of(c.message);
        ASSERT_EQ(got.size(), 1u) << c.message;
        EXPECT_EQ(LOWORD(got[0].lparam), expected.x);
        EXPECT_EQ(HIWORD(got[0].lparam), expected.y);
    }
}

TEST_F(TitleTipTest, SecondLeftPressWithinTheDoubleClickTimeIsADoubleClick) {
    // With a double-click time of 500 ms the presses fall at 1000, 1499 and 2000: the second is
    // 499 ms after the first, the third 501 ms after the second.
    qvp::TestClock clock(1000);
    ShowOverHost(30, 40);
    host.watched = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK};
    // Each press hides the tip, so it must be shown again. ShowOverHost would not do, as it clears
    // the log and the counts at the end cover all three presses.
    auto show_again = [this] {
        tip.ShowWindow(SW_SHOWNA);
        driver.RunUntilIdle();
    };
    MSG first = ToTip(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(5, 6));
    EXPECT_TRUE(tip.PreTranslateMessage(&first));
    clock.advance(GetDoubleClickTime() - 1);
    show_again();
    // This is again a plain WM_LBUTTONDOWN; turning it into WM_LBUTTONDBLCLK is left to the tip,
    // which has to remember the time of the previous press.
    MSG second = ToTip(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(5, 6));
    EXPECT_TRUE(tip.PreTranslateMessage(&second));
    clock.advance(GetDoubleClickTime() + 1);
    show_again();
    MSG late = ToTip(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(5, 6));
    EXPECT_TRUE(tip.PreTranslateMessage(&late));
    driver.RunUntilIdle();
    EXPECT_EQ(host.Of(WM_LBUTTONDOWN).size(), 2u) << "the first and the late press";
    EXPECT_EQ(host.Of(WM_LBUTTONDBLCLK).size(), 1u);
}

TEST_F(TitleTipTest, FirstPressIsNeverADoubleClickEvenAtTickZero) {
    // At tick 0 a remembered press time of zero would look like a press 0 ms ago, so "no press
    // yet" has to be told apart from "pressed at 0".
    qvp::TestClock clock(0);
    ShowOverHost(30, 40);
    MSG m = ToTip(WM_LBUTTONDOWN, MK_LBUTTON, CPoint(5, 6));
    EXPECT_TRUE(tip.PreTranslateMessage(&m));
    driver.RunUntilIdle();
    EXPECT_EQ(host.Of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(host.Of(WM_LBUTTONDBLCLK).empty());
}

TEST_F(TitleTipTest, ClickOverTheParentsCaptionBecomesTheNonClientMessage) {
    // Records the non-client press instead of starting the caption's move loop.
    struct CaptionHost : qvctest::CRecordingHost {
        // The watched list stays empty here, so the base class records nothing, and other
        // messages, WM_NCHITTEST among them, keep their normal handling.
        LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
            if (message == WM_NCLBUTTONDOWN || message == WM_LBUTTONDOWN) {
                log.push_back({message, wparam, lparam});
                return 0;
            }
            return CRecordingHost::WindowProc(message, wparam, lparam);
        }
    } framed;
    ASSERT_TRUE(framed.CreateEx(0, AfxRegisterWndClass(0), "framed", WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                CRect(600, 100, 800, 300), nullptr, 0));
    CTitleTip over_caption;
    ASSERT_TRUE(over_caption.Create(&framed));
    CRect window;
    framed.GetWindowRect(&window);
    over_caption.SetWindowPos(nullptr, window.left + 20, window.top + 2, 60, 10, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    driver.RunUntilIdle();
    CPoint screen(3, 3);
    over_caption.ClientToScreen(&screen);
    // Makes sure that the point really lies on the caption; otherwise the checks below would say
    // nothing about non-client clicks.
    const LRESULT hit = ::SendMessage(framed.m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    ASSERT_EQ(hit, HTCAPTION);
    // Filled in by hand because ToTip addresses the fixture's own tip.
    MSG m{};
    m.hwnd = over_caption.m_hWnd;
    m.message = WM_LBUTTONDOWN;
    m.wParam = MK_LBUTTON;
    m.lParam = MAKELPARAM(3, 3);
    EXPECT_TRUE(over_caption.PreTranslateMessage(&m));
    driver.RunUntilIdle();
    EXPECT_TRUE(framed.Of(WM_LBUTTONDOWN).empty());
    auto got = framed.Of(WM_NCLBUTTONDOWN);
    ASSERT_EQ(got.size(), 1u);
    // A non-client message carries the hit-test code in wParam instead of the button flags, and
    // screen instead of client co-ordinates in lParam.
    EXPECT_EQ(got[0].wparam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(LOWORD(got[0].lparam), screen.x);
    EXPECT_EQ(HIWORD(got[0].lparam), screen.y);
    over_caption.DestroyWindow();
    framed.DestroyWindow();
}

TEST_F(TitleTipTest, MouseMoveOutsideTheHoverAreaHidesAndPassesTheMoveOn) {
    ShowOverHost(30, 40);
    CPoint expected(4, 5);
    tip.ClientToScreen(&expected);
    host.ScreenToClient(&expected);
    // Unlike the clicks and keys, the move comes from the driver and is not handed straight to
    // PreTranslateMessage. The expected point is taken beforehand, while the tip is still in
    // place.
    driver.MoveTo(tip.m_hWnd, CPoint(4, 5));
    driver.RunUntilIdle();
    EXPECT_FALSE(tip.IsWindowVisible());
    // Looks for one move at the right point instead of counting, so further moves reaching the
    // host do no harm.
    bool passed = false;
    for (const qvctest::Logged& l : host.Of(WM_MOUSEMOVE))
        passed = passed || (LOWORD(l.lparam) == expected.x && HIWORD(l.lparam) == expected.y);
    EXPECT_TRUE(passed) << "the host gets the move at the point under the tip";
}

TEST_F(TitleTipTest, OtherMessagesWithoutAFocusWindowHideTheTipAndAreConsumed) {
    ShowOverHost(30, 40);
    // The wheel stands for a message that is neither key, press nor move. The same message is
    // offered twice, and the focus alone decides the outcome: SetUp gave it to the host, and it is
    // taken away before the second try.
    MSG m = ToTip(WM_MOUSEWHEEL, 0, CPoint(1, 1));
    EXPECT_FALSE(tip.PreTranslateMessage(&m)) << "with a focus window the message goes on";
    EXPECT_TRUE(tip.IsWindowVisible());
    ::SetFocus(nullptr);
    EXPECT_TRUE(tip.PreTranslateMessage(&m));
    EXPECT_FALSE(tip.IsWindowVisible());
}

}  // namespace
