// Auto-hide bars: no room for strips without a pinned bar, pinning to a 22-pixel strip with the
// bar's tab, the floating window opened from the tab and hidden a second after the pointer left
// it, its close and pin buttons, docking back, and pin requests the frame must refuse. Pictures:
// autohide_strip.png (the frame) and autohide_float.png (the floating window).
#include <gtest/gtest.h>

#include <string>

#include "controls/layout/autohide_bar.h"
#include "controls/layout/dock_bar.h"
#include "controls/layout/widget_bar.h"
#include "controls/tests/docking_fixture.h"
#include "platform/controls/controls.h"
#include "platform/sys/tick.h"
#include "tests/support/kept_memory.h"

namespace {

using qvdock::CaptionOf;
using qvdock::WindowPixel;
using qvdock::WindowPointToScreen;

// Each test drives a real frame through the message loop: the fixture docks one bar at the top and
// one at the left, then clicks, hovers and posts messages as a user or the bars would. PinWidget
// sends the left bar to its strip and OpenFloat hovers over its tab, so OpenFloat needs PinWidget
// first. Results are read back as window rectangles, parents, visibility and pixels. Input and
// posted requests take effect only once the loop has run, so a run to idle or Settle stands
// between an action and its checks.
constexpr COLORREF kAutoHideActiveCaption = RGB(53, 116, 215), kAutoHideInactiveCaption = RGB(205, 200, 185);
constexpr UINT kHideTopBar = 0xE860, kHideWidget = 0xE861, kHideOther = 0xE862;

// Gives the tests a way in to the frame's docking call and to the two strip colour members, which
// are set directly and do not ask for a repaint.
class CTestAutoHideFrame : public CSAutoHideBarFrameWnd {
public:
    void Dock(DWORD style) { EnableDocking(style); }
    void SetStripColours(COLORREF strip, COLORREF tab) {
        m_crHideBarBack = strip;
        m_crHideItem = tab;
    }
};

// The floating window's caption buttons in its window co-ordinates.
CRect AutoHideFloatButton(CWnd& wnd, bool close) {
    // Measured from the right edge, so it holds for any width: at 150 pixels the close button
    // spans x 134 to 148 and the pin button 118 to 132, with a 2-pixel gap.
    CRect window;
    wnd.GetWindowRect(&window);
    const int w = window.Width();
    return close ? CRect(w - 16, 2, w - 2, 16) : CRect(w - 32, 2, w - 18, 16);
}

class AutoHideBarTest : public qvdock::DockingTest {
protected:
    void SetUp() override {
        InitCommonControls();
        hide_frame = new CTestAutoHideFrame;
        StartFrame(hide_frame, CRect(100, 100, 599, 449));
        hide_frame->SetStripColours(RGB(200, 210, 225), RGB(250, 250, 240));
        // Docking has to be enabled on the frame first, as this creates the dock bars that
        // DockControlBar looks up by id below.
        hide_frame->Dock(CBRS_ALIGN_ANY);
        // The sizes of the two bars decide the expected layouts: 80 pixels of height here and 150
        // of width for the widget put the pane at (150, 80) in a frame of 499 x 349.
        ASSERT_TRUE(top.Create("行情报价", frame, CSize(200, 80), TRUE, kHideTopBar));
        ASSERT_TRUE(widget.Create("自选股", frame, CSize(150, 150), TRUE, kHideWidget));
        top.EnableDocking(CBRS_ALIGN_ANY);
        widget.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&top, AFX_IDW_DOCKBAR_TOP);
        frame->DockControlBar(&widget, AFX_IDW_DOCKBAR_LEFT);
        // Created under the pane and then handed over by AppendWnd. Tests follow its parent from
        // there: the floating window while that is open, the widget again after docking back.
        list.CreateEx(WS_EX_CLIENTEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &pane, 7);
        for (const char* s : {"600000 浦发银行", "600036 招商银行", "000001 平安银行"})
            list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        widget.AppendWnd(&list);
        Settle();
    }
    void TearDown() override {
        qvdock::DockingTest::TearDown();
        widget_width = 0;
    }
    // Answers nullptr both for an unknown id and for a control bar of another class; the runtime
    // class check is what makes the downcast valid.
    CSAutoHideBar* Strip(UINT id) {
        CControlBar* bar = frame->GetControlBar(id);
        return bar && bar->IsKindOf(RUNTIME_CLASS(CSAutoHideBar)) ? static_cast<CSAutoHideBar*>(bar) : nullptr;
    }
    // Takes screen co-ordinates. The final run to idle lets messages posted by the click be
    // handled before the caller looks at the result.
    void Click(POINT p) {
        driver.MoveToScreen(p);
        driver.PressScreen(p);
        driver.ReleaseScreen(p);
        driver.RunUntilIdle();
    }
    // Pins the widget bar away with its pin button.
    void PinWidget() {
        // Measured before the click, because pinning hides the bar; the floating window is later
        // expected to have this width.
        widget_width = ScreenRect(widget).Width();
        Click(WindowPointToScreen(widget, CaptionOf(widget).pin.CenterPoint()));
    }
    // Rests the pointer on the widget's tab; the floating window it opens.
    CWnd* OpenFloat() {
        CSAutoHideBar* strip = Strip(AFX_IDW_AUTOHIDEBAR_LEFT);
        CRect tab = strip->GetTabRect(&widget);
        // The tab rectangle is in the strip's client co-ordinates, while the driver wants screen
        // ones.
        CPoint p = tab.CenterPoint();
        strip->ClientToScreen(&p);
        driver.MoveToScreen(p);
        driver.RunUntilIdle();
        // A non-null answer does not mean the window is shown, since a closed floating window
        // keeps its object. Callers therefore check IsWindowVisible as well. Once the bar is
        // docked back the answer is nullptr.
        return strip->GetFloatWnd(&widget);
    }

    // The same object as the fixture's frame, kept under its own type to reach the test-only
    // methods.
    CTestAutoHideFrame* hide_frame = nullptr;
    CSStudBar top;
    CSWidgetBar widget;
    CWnd list;
    int widget_width = 0;
};

TEST_F(AutoHideBarTest, NoPinnedBarReservesNoRoomForTheStrips) {
    const UINT strips[] = {AFX_IDW_AUTOHIDEBAR_TOP, AFX_IDW_AUTOHIDEBAR_BOTTOM, AFX_IDW_AUTOHIDEBAR_LEFT,
                           AFX_IDW_AUTOHIDEBAR_RIGHT};
    for (UINT id : strips) {
        // The strips exist from the start and are merely hidden, so a null here is a different
        // failure from a visible one.
        ASSERT_NE(Strip(id), nullptr) << std::hex << id;
        EXPECT_FALSE(Strip(id)->IsWindowVisible()) << std::hex << id;
    }
    for (UINT id : {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT}) {
        ASSERT_NE(DockBar(id), nullptr) << std::hex << id;
        EXPECT_TRUE(DockBar(id)->IsKindOf(RUNTIME_CLASS(CSDockBar))) << "the frame's dock bars can take a colour";
    }
    EXPECT_EQ(InFrame(top).top, 0);
    // The pane loses only the widget's 150 pixels and the top bar's 80. A strip that reserved room
    // would shift an edge by its 22 pixels, for instance the left one to 172.
    EXPECT_EQ(InFrame(pane), CRect(150, 80, 499, 349));
}

TEST_F(AutoHideBarTest, PinningAtTheLeftShowsATwentyTwoPixelStripWithTheBarsTab) {
    PinWidget();
    EXPECT_FALSE(widget.IsWindowVisible());
    CSAutoHideBar* strip = Strip(AFX_IDW_AUTOHIDEBAR_LEFT);
    ASSERT_TRUE(strip->IsWindowVisible());
    // The strip starts at y 0 although the top bar is still docked, so it is laid out ahead of the
    // dock bars and they share what is left.
    EXPECT_EQ(InFrame(*strip), CRect(0, 0, 22, 349)) << "outside the dock bars, along the whole edge";
    EXPECT_EQ(strip->GetItemCount(), 1);
    EXPECT_NE(strip->GetHideStyle() & CSAutoHideBar::kHasTabs, 0u);
    // The shown page's tab carries the title: 30 pixels plus its text.
    CRect tab = strip->GetTabRect(&widget);
    EXPECT_EQ(tab.left, 0);
    EXPECT_EQ(tab.right, 20) << "2 pixels kept on the side facing the frame";
    EXPECT_EQ(tab.top, 2);
    EXPECT_GT(tab.Height(), 30);
    // The left edge moves from 150 to 22, while the top stays at 80 because the top bar was not
    // pinned.
    EXPECT_EQ(InFrame(pane), CRect(22, 80, 499, 349)) << "the strip's room is all the left edge keeps";
    EXPECT_FALSE(Strip(AFX_IDW_AUTOHIDEBAR_TOP)->IsWindowVisible());
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(hwnd, "autohide_strip.png").empty());
}

TEST_F(AutoHideBarTest, RestingOnTheTabOpensTheWindowBesideTheStripWithTheBarsWidth) {
    PinWidget();
    CWnd* flyout = OpenFloat();
    ASSERT_NE(flyout, nullptr);
    ASSERT_TRUE(flyout->IsWindowVisible());
    CRect strip = ScreenRect(*Strip(AFX_IDW_AUTOHIDEBAR_LEFT));
    // The window covers the strip's full length and starts where it ends: with the strip's right
    // edge at x 122 and a bar 150 wide, it runs from 122 to 272.
    EXPECT_EQ(ScreenRect(*flyout), CRect(strip.right, strip.top, strip.right + widget_width, strip.bottom));
    EXPECT_EQ(::GetParent(list.m_hWnd), flyout->m_hWnd) << "the bar's window moves into the floating window";
    EXPECT_TRUE(list.IsWindowVisible());
    CRect client, inside;
    flyout->GetClientRect(&client);
    list.GetWindowRect(&inside);
    flyout->ScreenToClient(&inside);
    // Both rectangles are in client co-ordinates here, so equality means the list fills the whole
    // client area, whatever size it was created with.
    EXPECT_EQ(inside, client);
    CRect window = ScreenRect(*flyout);
    // Turns client into screen co-ordinates in place, so the comparison with the list has to come
    // before it.
    flyout->ClientToScreen(&client);
    EXPECT_EQ(client.top - window.top, GetSystemMetrics(SM_CYFRAME) + 18) << "an 18-pixel caption";
    EXPECT_EQ(flyout->GetWindowText(), "自选股");
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(flyout->m_hWnd, "autohide_float.png").empty());
}

// The strip keeps its pages across the message loop: a bar's window that has no window object of
// its own (a wrapper made for it goes at idle time) still moves into the floating window.
TEST_F(AutoHideBarTest, APinnedBarsWindowWithoutAnObjectShowsAfterIdleTime) {
    // Only the window goes; the fixture's list object stays behind without a handle, and the raw
    // window below takes its place.
    list.DestroyWindow();
    HWND raw = ::CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, pane.m_hWnd,
                                reinterpret_cast<HMENU>(uintptr_t{8}), nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    // The premise of the test: with a permanent object the wrapper would outlive idle time and
    // nothing would be shown.
    ASSERT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    // FromHandle makes a temporary wrapper here, so whoever keeps its pointer rather than the
    // handle is left with a dangling one after the idle handler has run.
    ASSERT_TRUE(widget.AppendWnd(CWnd::FromHandle(raw)));
    Settle();
    PinWidget();
    qvtest::RunIdleHandler();
    CWnd* flyout = OpenFloat();
    ASSERT_TRUE(flyout && flyout->IsWindowVisible());
    EXPECT_EQ(::GetParent(raw), flyout->m_hWnd) << "the bar's window moves into the floating window";
    EXPECT_TRUE(::IsWindowVisible(raw));
}

TEST_F(AutoHideBarTest, FloatingWindowHidesASecondAfterThePointerLeftIt) {
    // Set up before the bar is pinned, so that the timers started afterwards run on this clock and
    // time passes only through advance.
    qvp::TestClock clock(5000);
    PinWidget();
    CWnd* flyout = OpenFloat();
    ASSERT_TRUE(flyout && flyout->IsWindowVisible());
    const CRect pane_rect = ScreenRect(pane);
    // A point 20 pixels inside the pane's bottom right corner, far to the right of the floating
    // window at the left edge. It is taken after pinning, when the pane already has its wider
    // rectangle.
    const POINT away{pane_rect.right - 20, pane_rect.bottom - 20};
    const POINT inside = ScreenRect(*flyout).CenterPoint();

    // Out, and back within the second: the check finds the pointer inside and keeps it open.
    driver.MoveToScreen(away);
    driver.RunUntilIdle();
    // The pointer is away for 500 ms and back for 600, which is 1100 in all: the check due at 1000
    // has run by then and must have found the pointer inside.
    clock.advance(500);
    driver.RunUntilIdle();
    driver.MoveToScreen(inside);
    driver.RunUntilIdle();
    clock.advance(600);
    driver.RunUntilIdle();
    EXPECT_TRUE(flyout->IsWindowVisible());

    // Out for good: still open at 999 ms, hidden at 1000.
    driver.MoveToScreen(away);
    driver.RunUntilIdle();
    clock.advance(999);
    driver.RunUntilIdle();
    EXPECT_TRUE(flyout->IsWindowVisible());
    clock.advance(1);
    driver.RunUntilIdle();
    EXPECT_FALSE(flyout->IsWindowVisible());

    // Every move outside starts the second again.
    OpenFloat();
    ASSERT_TRUE(flyout->IsWindowVisible());
    driver.MoveToScreen(away);
    driver.RunUntilIdle();
    clock.advance(800);
    driver.RunUntilIdle();
    // The pointer stays outside, moved by 5 pixels. At the next check 1600 ms have passed since it
    // first left but only 800 since this move, so the window is still open; 200 more complete the
    // second.
    driver.MoveToScreen(POINT{away.x - 5, away.y});
    driver.RunUntilIdle();
    clock.advance(800);
    driver.RunUntilIdle();
    EXPECT_TRUE(flyout->IsWindowVisible());
    clock.advance(200);
    driver.RunUntilIdle();
    EXPECT_FALSE(flyout->IsWindowVisible());
}

TEST_F(AutoHideBarTest, FloatingWindowButtonsAnswerTheirHitCodes) {
    PinWidget();
    CWnd* flyout = OpenFloat();
    ASSERT_TRUE(flyout && flyout->IsWindowVisible());
    driver.RunUntilIdle();  // the caption is painted, its buttons placed
    struct Case {
        CPoint at;
        LRESULT hit;
    };
    CRect window = ScreenRect(*flyout);
    const Case cases[] = {
        {AutoHideFloatButton(*flyout, true).CenterPoint(), 23},
        {AutoHideFloatButton(*flyout, false).CenterPoint(), 22},
        {CPoint(20, 8), 24},
        {CPoint(window.Width() / 2, window.Height() / 2), 24},
    };
    // The points are in window co-ordinates and WM_NCHITTEST carries screen ones. Close answers 23
    // and pin 22, while the caption's left part and the middle of the window share 24.
    for (const Case& c : cases) {
        POINT screen = WindowPointToScreen(*flyout, c.at);
        EXPECT_EQ(flyout->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), c.hit)
            << c.at.x << "," << c.at.y;
    }
}

TEST_F(AutoHideBarTest, CloseButtonHidesOnlyTheFloatingWindow) {
    PinWidget();
    CWnd* flyout = OpenFloat();
    ASSERT_TRUE(flyout && flyout->IsWindowVisible());
    driver.RunUntilIdle();
    Click(WindowPointToScreen(*flyout, AutoHideFloatButton(*flyout, true).CenterPoint()));
    EXPECT_FALSE(flyout->IsWindowVisible());
    // The bar is still pinned, so its strip and tab remain and it does not return to the dock.
    EXPECT_TRUE(Strip(AFX_IDW_AUTOHIDEBAR_LEFT)->IsWindowVisible());
    EXPECT_FALSE(widget.IsWindowVisible());
    // The same pointer shows that closing hides the window and does not destroy it.
    EXPECT_EQ(OpenFloat(), flyout) << "the tab opens the same window again";
    EXPECT_TRUE(flyout->IsWindowVisible());
}

TEST_F(AutoHideBarTest, LosingActivationClearsTheActiveCaptionAlsoWhenAlreadyHidden) {
    PinWidget();
    CWnd* flyout = OpenFloat();
    ASSERT_TRUE(flyout && flyout->IsWindowVisible());
    // A caption pixel between the title and the pin button.
    const CPoint caption(ScreenRect(*flyout).Width() - 60, 9);
    // The first round loses activation while the window is shown, the second after it was hidden.
    // In the second there is nothing left to hide, yet the active state must still be dropped.
    for (const bool shown : {true, false}) {
        // Stands in for a press on the caption, which turns it to the active colour; the assertion
        // below makes sure there is an active state to lose.
        flyout->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd),
                            MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN));
        driver.RunUntilIdle();
        ASSERT_EQ(WindowPixel(*flyout, caption.x, caption.y), kAutoHideActiveCaption);
        if (!shown)
            flyout->ShowWindow(SW_HIDE);  // closed, or hidden after the pointer left it
        flyout->SendMessage(WM_NCACTIVATE, FALSE, 0);
        EXPECT_FALSE(flyout->IsWindowVisible()) << shown;
        // The caption can be read only while the window is shown, so it is opened again and
        // painted before the pixel is compared.
        ASSERT_EQ(OpenFloat(), flyout);
        ASSERT_TRUE(flyout->IsWindowVisible());
        driver.RunUntilIdle();
        EXPECT_EQ(WindowPixel(*flyout, caption.x, caption.y), kAutoHideInactiveCaption)
            << "opened again after losing activation, shown " << shown;
    }
}

TEST_F(AutoHideBarTest, PinButtonDocksTheBarBackAndTheEmptyStripGoes) {
    PinWidget();
    CWnd* flyout = OpenFloat();
    ASSERT_TRUE(flyout && flyout->IsWindowVisible());
    driver.RunUntilIdle();
    Click(WindowPointToScreen(*flyout, AutoHideFloatButton(*flyout, false).CenterPoint()));
    Settle();
    // The strip itself outlives its last tab and is only hidden, so this pointer is used again
    // when the bar is pinned a second time.
    CSAutoHideBar* strip = Strip(AFX_IDW_AUTOHIDEBAR_LEFT);
    EXPECT_EQ(strip->GetItemCount(), 0);
    // The floating window belongs to the pinned state and is gone now; flyout must not be used
    // from here on.
    EXPECT_EQ(strip->GetFloatWnd(&widget), nullptr);
    EXPECT_FALSE(strip->IsWindowVisible());
    EXPECT_EQ(strip->GetHideStyle() & CSAutoHideBar::kHasTabs, 0u);
    EXPECT_TRUE(widget.IsWindowVisible());
    EXPECT_EQ(::GetParent(list.m_hWnd), widget.m_hWnd) << "the window is the bar's again";
    EXPECT_EQ(InFrame(widget).left, 0);
    EXPECT_EQ(InFrame(pane), CRect(150, 80, 499, 349));

    // Pinned again, a fresh tab and window.
    PinWidget();
    EXPECT_EQ(strip->GetItemCount(), 1);
    EXPECT_NE(OpenFloat(), nullptr);
}

TEST_F(AutoHideBarTest, TwoBarsOnOneStripLieEightPixelsApart) {
    // A local bar, unlike the fixture's own, so its window is destroyed at the end of the test
    // while the frame still exists.
    CSStudBar second;
    ASSERT_TRUE(second.Create("成交", frame, CSize(200, 80), TRUE, kHideOther));
    second.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&second, AFX_IDW_DOCKBAR_TOP);
    DockBar(AFX_IDW_DOCKBAR_TOP)->ReDockControlBar(&second, 0);
    Settle();
    // The order of pinning decides the order of the tabs: top goes first and so gets the tab at x
    // 2.
    Click(WindowPointToScreen(top, CaptionOf(top).pin.CenterPoint()));
    Click(WindowPointToScreen(second, CaptionOf(second).pin.CenterPoint()));
    CSAutoHideBar* strip = Strip(AFX_IDW_AUTOHIDEBAR_TOP);
    ASSERT_EQ(strip->GetItemCount(), 2);
    EXPECT_EQ(InFrame(*strip), CRect(0, 0, 499, 22));
    // Carries out any pending paint before the tab rectangles are read.
    strip->UpdateWindow();
    CRect first_tab = strip->GetTabRect(&top), second_tab = strip->GetTabRect(&second);
    EXPECT_EQ(first_tab.left, 2);
    // The mirror of the left strip: the 2 pixels towards the frame are now at the bottom, leaving
    // 20 of 22, and the tabs run along x.
    EXPECT_EQ(first_tab.top, 0);
    EXPECT_EQ(first_tab.bottom, 20);
    // If the first tab ended at 92, the second would start at 100.
    EXPECT_EQ(second_tab.left, first_tab.right + 8);
    EXPECT_EQ(InFrame(pane).top, 22) << "both bars gone from the top dock bar";
    second.DestroyWindow();
}

TEST_F(AutoHideBarTest, AutoHideRequestsForBarsNotOfThisFrameAreIgnored) {
    // There is no delete to match: a CFrameWnd deletes itself when its window is destroyed.
    CFrameWnd* other = new CFrameWnd;
    ASSERT_TRUE(other->Create(nullptr, "other", WS_POPUP, CRect(0, 0, 200, 200)));
    CSStudBar stranger;
    ASSERT_TRUE(stranger.Create("别处", other, kHideOther));
    CSDockBar* dock = static_cast<CSDockBar*>(DockBar(AFX_IDW_DOCKBAR_TOP));
    CControlBar* top_strip = Strip(AFX_IDW_AUTOHIDEBAR_TOP);
    struct Case {
        const char* what;
        WPARAM dock_id;
        LPARAM bar;
    };
    // Each case breaks one thing about the request, either the bar or the dock id. The made-up
    // pointer passes only if it is compared with the frame's own bars before anything is read
    // through it.
    const Case cases[] = {
        {"a bar of another frame", AFX_IDW_DOCKBAR_TOP, reinterpret_cast<LPARAM>(&stranger)},
        {"a pointer to no bar", AFX_IDW_DOCKBAR_TOP, static_cast<LPARAM>(0x1234)},
        {"no bar", AFX_IDW_DOCKBAR_TOP, 0},
        {"a dock bar of this frame", AFX_IDW_DOCKBAR_TOP, reinterpret_cast<LPARAM>(dock)},
        {"a strip of this frame", AFX_IDW_DOCKBAR_TOP, reinterpret_cast<LPARAM>(top_strip)},
        {"a dock id without a strip", AFX_IDW_DOCKBAR_FLOAT, reinterpret_cast<LPARAM>(&top)},
        {"not a dock id", 0x1234, reinterpret_cast<LPARAM>(&top)},
    };
    for (const Case& c : cases) {
        frame->PostMessage(SWM_AUTOHIDEON, c.dock_id, c.bar);
        driver.RunUntilIdle();
        // All four strips are checked, since a request taken wrongly could land on a side other
        // than the one named.
        for (UINT id : {AFX_IDW_AUTOHIDEBAR_TOP, AFX_IDW_AUTOHIDEBAR_BOTTOM, AFX_IDW_AUTOHIDEBAR_LEFT,
                        AFX_IDW_AUTOHIDEBAR_RIGHT})
            EXPECT_EQ(Strip(id)->GetItemCount(), 0) << c.what;
        EXPECT_TRUE(top.IsWindowVisible()) << c.what;
        EXPECT_TRUE(stranger.m_hWnd != nullptr) << c.what;
    }
    // A bar already pinned away is not pinned twice.
    PinWidget();
    // The count must stay at 1: a second entry would give one bar two tabs.
    frame->PostMessage(SWM_AUTOHIDEON, AFX_IDW_DOCKBAR_LEFT, reinterpret_cast<LPARAM>(&widget));
    driver.RunUntilIdle();
    EXPECT_EQ(Strip(AFX_IDW_AUTOHIDEBAR_LEFT)->GetItemCount(), 1);
    // The request itself works when it names a bar of this frame.
    frame->PostMessage(SWM_AUTOHIDEON, AFX_IDW_DOCKBAR_TOP, reinterpret_cast<LPARAM>(&top));
    driver.RunUntilIdle();
    EXPECT_EQ(Strip(AFX_IDW_AUTOHIDEBAR_TOP)->GetItemCount(), 1);
    // The bar goes before the frame that is its parent.
    stranger.DestroyWindow();
    other->DestroyWindow();
}

}  // namespace
