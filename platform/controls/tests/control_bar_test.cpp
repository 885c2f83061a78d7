// Control bars in a frame: the layout by WM_SIZEPARENT, commands and update-UI through the bars,
// docking rows, dragging a bar to float and back, showing and hiding, and the bar state kept in
// the profile.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/resource_scope.h"
#include "platform/afx/win_app.h"
#include "platform/controls/control_bar.h"
#include "platform/controls/dialog.h"
#include "platform/controls/tooltip.h"
#include "platform/controls/resources.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Runs a frame with two tool bars, a status bar, a dialog bar and a central pane through layout,
// commands, tips, dragging and saved state. The fixture creates the application first and then the
// frame, whose OnCreate builds and docks the bars; a headless driver supplies the mouse input and
// pumps messages. Command handlers append to a shared log that the fixture clears after setup,
// while update handlers push states back into the bars. Positions are mostly compared in the
// frame's client coordinates.
constexpr UINT kCmdQuote = 101, kCmdChart = 102, kCmdOrphan = 103, kCmdBarButton = 301, kPaneCode = 201;
// Global because the frame's handlers write it and the test bodies read it; SetUp empties it so
// that each test sees its own commands.
std::vector<std::string> g_bar_log;

// A strip of 16 x 15 button pictures: a filled square, a rising line and a cross, in turn.
HBITMAP ToolStrip(int images) {
    HDC mem = CreateCompatibleDC(nullptr);
    // One bitmap holds all pictures side by side, so picture i covers x from 16 * i up to 16 * i +
    // 15.
    HBITMAP strip = CreateBitmap(16 * images, 15, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem, strip);
    RECT all = {0, 0, 16 * images, 15};
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));  // the strips' transparent colour
    FillRect(mem, &all, grey);
    DeleteObject(grey);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 160));
    HGDIOBJ old_pen = SelectObject(mem, pen);
    for (int i = 0; i < images; ++i) {
        const int x = 16 * i;
        // The remainder picks the shape: a strip of three holds one of each, a strip of two the
        // square and the line.
        if (i % 3 == 0) {
            RECT r = {x + 3, 3, x + 13, 12};
            HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
            FillRect(mem, &r, red);
            DeleteObject(red);
        } else if (i % 3 == 1) {
            MoveToEx(mem, x + 2, 12, nullptr);
            LineTo(mem, x + 7, 6);
            LineTo(mem, x + 10, 9);
            LineTo(mem, x + 14, 3);
        } else {
            MoveToEx(mem, x + 3, 3, nullptr);
            LineTo(mem, x + 13, 12);
            MoveToEx(mem, x + 13, 3, nullptr);
            LineTo(mem, x + 3, 12);
        }
    }
    // The old pen and bitmap go back into the DC before anything is deleted, since a GDI object
    // should not be deleted while selected. The strip then belongs to the caller, who must delete
    // it.
    SelectObject(mem, old_pen);
    DeleteObject(pen);
    SelectObject(mem, old);
    DeleteDC(mem);
    return strip;
}

// Owns the bars and the pane as plain members, so they live as long as the frame object. Tests
// reach them directly, while the handlers stay protected and are entered through the message map.
class CDockTestFrame : public CFrameWnd {
public:
    CToolBar tool_bar;
    CToolBar second_bar;
    CStatusBar status_bar;
    CDialogBar dialog_bar;
    CWnd pane;

protected:
    // Works in three stages: create every bar and the pane, allow docking on the bars and on the
    // frame, then dock. Each failure of a bar returns -1, which ends the frame's creation and
    // shows up in SetUp as a failed assertion.
    int OnCreate(CREATESTRUCT* cs) override {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        // The separator takes an index of its own: quote is 0, chart 1 and orphan 3. It needs no
        // picture, so the strip of three serves the three real buttons.
        const UINT buttons[] = {kCmdQuote, kCmdChart, ID_SEPARATOR, kCmdOrphan};
        if (!tool_bar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC) ||
            !tool_bar.SetButtons(buttons, 4))
            return -1;
        // Without a picture strip the flat buttons have nothing to draw until the pointer is over one.
        HBITMAP strip = ToolStrip(3);
        tool_bar.SetBitmap(strip);  // copied into the bar's images
        DeleteObject(strip);
        tool_bar.SetWindowText("tools");
        const UINT more[] = {kCmdQuote, kCmdChart};
        if (!second_bar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, CRect(0, 0, 0, 0),
                                 0xE802) ||
            !second_bar.SetButtons(more, 2))
            return -1;
        strip = ToolStrip(2);
        second_bar.SetBitmap(strip);
        DeleteObject(strip);
        // The first pane is a separator and the second, index 1, takes its first text from the
        // string registered under its id. That string must be in scope while this runs.
        const UINT panes[] = {ID_SEPARATOR, kPaneCode};
        if (!status_bar.Create(this) || !status_bar.SetIndicators(panes, 2))
            return -1;
        qvp::DialogTemplate bar;
        // The template's size becomes the bar's default size, which the layout test compares with
        // the docked height.
        bar.cx = 60, bar.cy = 80;
        bar.caption = "dialog bar";
        bar.items.push_back({WC_BUTTON, "按钮", static_cast<int>(kCmdBarButton), BS_PUSHBUTTON, 0, 4, 4, 50, 14});
        bar.items.push_back({WC_EDIT, "", 302, WS_BORDER, 0, 4, 24, 50, 12});
        if (!dialog_bar.Create(this, &bar, WS_CHILD | WS_VISIBLE | CBRS_LEFT, AFX_IDW_DIALOGBAR))
            return -1;
        // The pane starts empty; its id makes it the window that receives whatever room the bars
        // leave over.
        pane.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST);
        tool_bar.EnableDocking(CBRS_ALIGN_ANY);
        second_bar.EnableDocking(CBRS_ALIGN_ANY);
        // The dialog bar may dock only at the sides, unlike the tool bars, so it goes into the
        // left dock bar below.
        dialog_bar.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
        EnableDocking(CBRS_ALIGN_ANY);
        // No dock bar is named, so the bar's own CBRS_TOP alignment decides. The order of these
        // calls is the order of the rows.
        DockControlBar(&tool_bar);
        DockControlBar(&second_bar);
        DockControlBar(&dialog_bar, AFX_IDW_DOCKBAR_LEFT);
        return 0;
    }
    void OnQuote() { g_bar_log.push_back("quote"); }
    void OnChart() { g_bar_log.push_back("chart"); }
    void OnBarButton() { g_bar_log.push_back("bar button"); }
    // Sets the check on every update, so a test can clear it by hand and see whether another
    // update reached the button.
    void OnUpdateChart(CCmdUI* ui) { ui->SetCheck(1); }
    void OnUpdateCode(CCmdUI* ui) { ui->SetText("600000"); }
    void OnQuoteTip(NMHDR* nm, LRESULT* result) {
        auto* di = reinterpret_cast<NMTTDISPINFO*>(nm);
        // The text goes into the buffer inside the notification itself, so it stays valid after
        // this handler returns; the size limit cuts a longer text short.
        std::snprintf(di->szText, sizeof di->szText, "%s", "行情报价");
        di->lpszText = di->szText;
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};
// kCmdOrphan has no entry here, which is why the idle update disables its button.
BEGIN_MESSAGE_MAP(CDockTestFrame, CFrameWnd)
ON_COMMAND(kCmdQuote, OnQuote)
ON_COMMAND(kCmdChart, OnChart)
ON_COMMAND(kCmdBarButton, OnBarButton)
ON_UPDATE_COMMAND_UI(kCmdChart, OnUpdateChart)
ON_UPDATE_COMMAND_UI(kPaneCode, OnUpdateCode)
ON_NOTIFY(TTN_GETDISPINFO, kCmdQuote, OnQuoteTip)
END_MESSAGE_MAP()

class ControlBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handle is just a number that ties the registered string to the scope. The scope
        // lasts to the end of SetUp and so covers the creation of the status bar.
        auto strings = reinterpret_cast<HINSTANCE>(uintptr_t{0x7171});
        qvp::RegisterResourceString(strings, kPaneCode, "代码代码");
        qvp::ResourceScope scope(strings);
        profile = ::testing::TempDir() + "/bar_state_test.ini";
        // Removes the file a former run may have left, so that stale bar positions cannot be read
        // back.
        std::remove(profile.c_str());
        // The bar state lives in the application's profile.
        app = std::make_unique<CWinApp>("BarStateTest");
        // The application is handed a pointer into this string's buffer. The string must not
        // change while the application is in use, and it is declared before the application so
        // that it is destroyed after it.
        app->m_pszProfileName = profile.c_str();
        frame = new CDockTestFrame;
        ASSERT_TRUE(frame->Create(nullptr, "docking", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 700, 500)));
        hwnd = frame->m_hWnd;
        driver.RunUntilIdle();
        // Drops whatever creation logged, so that the tests can compare the whole log.
        g_bar_log.clear();
    }
    void TearDown() override {
        // A test that stopped halfway may leave scripted steps behind; they must not run while the
        // windows are destroyed.
        driver.ClearScript();
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        driver.RunUntilIdle();
        app.reset();
        MSG m;
        // Takes any remaining WM_QUIT off the thread's queue, where it would otherwise end a
        // message loop in the next test.
        while (PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    // A window's rectangle in the frame's client coordinates.
    CRect InFrame(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
    POINT FrameClientToScreen(POINT p) {
        ::ClientToScreen(hwnd, &p);
        return p;
    }
    // Drags from `from` to `to` (screen) with the left button, through the modal drag loop.
    void Drag(POINT from, POINT to) {
        // The moves and the release are queued before the press because the press enters a loop
        // that returns only after the release; the steps run from inside it. The first goes
        // halfway: a drag from 100 to 300 passes through 200. They refer to this call's arguments,
        // so none may outlive it.
        driver.Script([&, to] { driver.MoveToScreen(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}); });
        driver.Script([&, to] { driver.MoveToScreen(to); });
        driver.Script([&, to] { driver.ReleaseScreen(to); });
        driver.MoveToScreen(from);
        driver.PressScreen(from);
        driver.RunUntilIdle();
        // Nothing left over means the drag loop used all the steps up to the release.
        EXPECT_EQ(driver.PendingSteps(), 0u);
        driver.ClearScript();
    }
    // A point on the gripper, 3 right and 5 down from the bar's corner. The floating test relies
    // on the 3 when it works out where the mini frame should land.
    POINT ToolGripper() {
        CRect r;
        frame->tool_bar.GetWindowRect(&r);
        return POINT{r.left + 3, r.top + 5};
    }
    CDockTestFrame* frame = nullptr;
    HWND hwnd = nullptr;
    std::string profile;
    std::unique_ptr<CWinApp> app;
    qvp::HeadlessDriver driver;
};

// Checks the edges against one another instead of against fixed numbers, so that each bar must
// begin exactly where its neighbour ends.
TEST_F(ControlBarTest, FrameLaysBarsOutAroundThePane) {
    CRect client;
    frame->GetClientRect(&client);
    CRect tools = InFrame(frame->tool_bar), second = InFrame(frame->second_bar), status = InFrame(frame->status_bar),
          dialog = InFrame(frame->dialog_bar), pane = InFrame(frame->pane);
    EXPECT_EQ(tools.top, 0);
    EXPECT_EQ(tools.Height(), 22);
    EXPECT_EQ(second.top, tools.bottom) << "each docked tool bar starts its own row";
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.Width(), client.Width()) << "the status bar stretches";
    EXPECT_EQ(dialog.left, 0);
    // The side dock starts below both tool bar rows because the top dock takes the full width
    // first.
    EXPECT_EQ(dialog.top, second.bottom);
    EXPECT_EQ(InFrame(*frame->GetControlBar(AFX_IDW_DOCKBAR_LEFT)).bottom, status.top) << "the left dock runs down to the status bar";
    EXPECT_EQ(dialog.Height(), frame->dialog_bar.m_sizeDefault.cy);
    // The pane gets exactly the remainder: right of the dialog bar, below the second row and above
    // the status bar.
    EXPECT_EQ(pane, CRect(dialog.right, second.bottom, client.right, status.top));
    EXPECT_FALSE(frame->tool_bar.IsFloating());
    EXPECT_EQ(frame->GetControlBar(AFX_IDW_STATUS_BAR), &frame->status_bar);
    EXPECT_NE(frame->GetControlBar(AFX_IDW_DOCKBAR_TOP), nullptr);

    // Resizing the frame lays the bars out again.
    ::SetWindowPos(hwnd, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    // Lets the messages caused by the new size finish before anything is measured.
    driver.RunUntilIdle();
    frame->GetClientRect(&client);
    EXPECT_EQ(InFrame(frame->status_bar).bottom, client.bottom);
    EXPECT_EQ(InFrame(frame->pane).right, client.right);
    EXPECT_EQ(frame->status_bar.GetPaneText(1), "代码代码") << "a pane starts with its id's string";
    RECT code;
    frame->status_bar.GetItemRect(1, &code);
    EXPECT_GT(code.right - code.left, 40) << "and is as wide as it";
    // The picture after the idle update: the chart button checked, the orphan greyed.
    frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(hwnd, "controls_frame_bars.png");
}

TEST_F(ControlBarTest, BarsSendCommandsToTheFrameAndTakeTheirStatesFromIt) {
    RECT r;
    frame->tool_bar.GetItemRect(0, &r);
    // Clicks the middle of the button as the bar itself reports it, so the test does not depend on
    // button sizes.
    driver.Click(frame->tool_bar.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    driver.RunUntilIdle();
    HWND button = ::GetDlgItem(frame->dialog_bar.m_hWnd, static_cast<int>(kCmdBarButton));
    driver.Click(button, POINT{5, 5});
    driver.RunUntilIdle();
    // The order also shows that each click produced its command once, and that the dialog bar
    // passed its button's command on to the frame.
    EXPECT_EQ(g_bar_log, (std::vector<std::string>{"quote", "bar button"}));

    // Sends the update directly, without waiting for an idle pass; the bars then ask the frame for
    // each command's state.
    frame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
    CToolBarCtrl& ctrl = frame->tool_bar.GetToolBarCtrl();
    EXPECT_TRUE(ctrl.IsButtonChecked(kCmdChart));
    EXPECT_TRUE(ctrl.IsButtonEnabled(kCmdQuote));
    EXPECT_FALSE(ctrl.IsButtonEnabled(kCmdOrphan)) << "no handler, no button";
    EXPECT_EQ(frame->status_bar.GetPaneText(1), "600000");
    // These are button positions, not command ids, and the separator counts: 1 is the chart button
    // and 3 the orphan.
    EXPECT_EQ(frame->tool_bar.GetButtonStyle(1) & TBBS_CHECKED, TBBS_CHECKED);
    EXPECT_EQ(frame->tool_bar.GetButtonStyle(3) & TBBS_DISABLED, TBBS_DISABLED);
    EXPECT_TRUE(::IsWindowEnabled(button));
}

TEST_F(ControlBarTest, ToolBarTipsComeFromTheFrameThroughTheTooltipControl) {
    // Replaces real time, so the tip's delay passes when the test advances the clock and nothing
    // has to sleep.
    qvp::TestClock clock(5000);
    RECT r;
    frame->tool_bar.GetItemRect(0, &r);
    driver.MoveTo(frame->tool_bar.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    driver.RunUntilIdle();
    EXPECT_EQ(qvp::ToolBarTipText(frame->tool_bar.m_hWnd), "") << "not before the delay";
    // The pointer has not moved since, so the tip can only come from the elapsed time, once
    // messages are pumped again.
    clock.advance(1000);
    driver.RunUntilIdle();
    HWND tip = reinterpret_cast<HWND>(frame->tool_bar.SendMessage(TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(IsWindowVisible(tip));
    // The bar holds no text for this button; the words come from the frame's OnQuoteTip.
    EXPECT_EQ(qvp::ToolBarTipText(frame->tool_bar.m_hWnd), "行情报价");
    qvp::HeadlessDriver::SavePng(tip, "controls_tool_bar_tip.png");
    // A press takes the tip away.
    driver.Press(frame->tool_bar.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(tip));
    driver.Release(frame->tool_bar.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    driver.RunUntilIdle();
}

TEST_F(ControlBarTest, FloatingBarsTakeTheIdleUpdateWithTheFrame) {
    frame->FloatControlBar(&frame->tool_bar, CPoint(420, 300));
    driver.RunUntilIdle();
    ASSERT_TRUE(frame->tool_bar.IsFloating());
    CToolBarCtrl& ctrl = frame->tool_bar.GetToolBarCtrl();
    // Shows that floating alone did not set the check, so the later one must come from the idle
    // pass.
    EXPECT_FALSE(ctrl.IsButtonChecked(kCmdChart));
    // The idle pass finds the windows to update through the main window, so it has to be set
    // before OnIdle.
    app->m_pMainWnd = frame;
    app->OnIdle(0);
    EXPECT_TRUE(ctrl.IsButtonChecked(kCmdChart)) << "the floating bar asked the frame for its states";
    EXPECT_FALSE(ctrl.IsButtonEnabled(kCmdOrphan));
    // The bar's parent is the floating dock bar, and the parent of that is the mini frame.
    HWND mini = ::GetParent(::GetParent(frame->tool_bar.m_hWnd));
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(mini, "controls_floating_bar_updated.png");

    // Docked back and the mini frame gone, the idle update still reaches the bar through the frame.
    frame->DockControlBar(&frame->tool_bar, AFX_IDW_DOCKBAR_TOP);
    ::DestroyWindow(mini);
    driver.RunUntilIdle();
    // Clears the check that the first idle pass left, otherwise the last expectation would hold
    // even if no update arrived.
    ctrl.CheckButton(kCmdChart, FALSE);
    app->OnIdle(0);
    EXPECT_TRUE(ctrl.IsButtonChecked(kCmdChart));
    // TearDown does not reset this pointer, so the test does so before the frame goes.
    app->m_pMainWnd = nullptr;
}

// One bar makes the whole journey: from the top dock to floating, to the bottom dock, and then
// beside the second bar. Each stage starts from the position the last one reached, so the stages
// cannot be reordered.
TEST_F(ControlBarTest, DraggedToFloatInAMiniFrameAndDockedBackByItsCaption) {
    CRect client;
    frame->GetClientRect(&client);
    POINT middle = FrameClientToScreen(POINT{client.Width() / 2, client.Height() / 2});
    Drag(ToolGripper(), middle);
    ASSERT_TRUE(frame->tool_bar.IsFloating());
    HWND mini = ::GetParent(::GetParent(frame->tool_bar.m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(mini));
    // Without WS_CHILD the mini frame is a window of its own and is not confined to the frame's
    // client area.
    EXPECT_FALSE(::GetWindowLongPtr(mini, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(InFrame(frame->second_bar).top, 0) << "the row it left is gone";
    CRect mini_rect;
    ::GetWindowRect(mini, &mini_rect);
    // The bar was gripped 3 pixels from its left edge, and the mini frame keeps that offset to
    // within 2 pixels: with the middle at x = 400, its left edge may lie from 395 to 399.
    EXPECT_LE(std::abs(mini_rect.left - (middle.x - 3)), 2);
    qvp::HeadlessDriver::SavePng(mini, "controls_floating_bar.png");

    // Its caption drags it onto the bottom edge, above the status bar.
    POINT caption{mini_rect.left + 20, mini_rect.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 1};
    // Makes sure the point really lies on the caption, since a press anywhere else would not start
    // the move that follows.
    ASSERT_EQ(::SendMessage(mini, WM_NCHITTEST, 0, MAKELPARAM(caption.x, caption.y)), HTCAPTION);
    // Five pixels above the status bar is close enough to the bottom edge for the drop to dock.
    POINT bottom = FrameClientToScreen(POINT{client.Width() / 2, InFrame(frame->status_bar).top - 5});
    Drag(caption, bottom);
    EXPECT_FALSE(frame->tool_bar.IsFloating());
    EXPECT_FALSE(::IsWindow(mini)) << "an empty mini frame goes";
    CRect tools = InFrame(frame->tool_bar);
    EXPECT_EQ(tools.bottom, InFrame(frame->status_bar).top);
    EXPECT_EQ(frame->tool_bar.m_pDockBar, frame->GetControlBar(AFX_IDW_DOCKBAR_BOTTOM));
    EXPECT_EQ(InFrame(frame->pane).bottom, tools.top);
    qvp::HeadlessDriver::SavePng(hwnd, "controls_docked_bottom.png");

    // A drop on the second bar's row joins that row; a drag that never moves does nothing.
    CRect second = InFrame(frame->second_bar);
    // The point is 40 pixels past the second bar's end but still level with its row, so the drop
    // picks the row by height.
    POINT beside = FrameClientToScreen(POINT{second.right + 40, second.top + 5});
    frame->tool_bar.GetWindowRect(&tools);
    Drag(POINT{tools.left + 3, tools.top + 5}, beside);
    EXPECT_EQ(InFrame(frame->tool_bar).top, InFrame(frame->second_bar).top);
    // The bar ends up flush against its neighbour, not at the dropped position: the gap of 40 is
    // closed.
    EXPECT_EQ(InFrame(frame->tool_bar).left, InFrame(frame->second_bar).right);
    frame->tool_bar.GetWindowRect(&tools);
    // Moves by a single pixel: with left at 10 the press is at 13, the halfway point rounds back
    // to 13 and the release is at 14. That is too little to take the bar out of its row.
    Drag(POINT{tools.left + 3, tools.top + 5}, POINT{tools.left + 4, tools.top + 5});
    EXPECT_EQ(InFrame(frame->tool_bar).top, InFrame(frame->second_bar).top);
}

TEST_F(ControlBarTest, ShowControlBarGivesTheRoomBackAndStateRoundTripsThroughTheProfile) {
    CRect pane_before = InFrame(frame->pane);
    frame->ShowControlBar(&frame->dialog_bar, FALSE, FALSE);
    // The dialog bar was alone in the left dock, so hiding it lets the pane reach the frame's
    // edge.
    EXPECT_EQ(InFrame(frame->pane).left, 0);
    frame->ShowControlBar(&frame->dialog_bar, TRUE, FALSE);
    EXPECT_EQ(InFrame(frame->pane), pane_before);

    // Saved: second bar floating at a place, tool bar on the right, dialog bar hidden.
    frame->FloatControlBar(&frame->second_bar, CPoint(300, 320));
    frame->DockControlBar(&frame->tool_bar, AFX_IDW_DOCKBAR_RIGHT);
    frame->ShowControlBar(&frame->dialog_bar, FALSE, FALSE);
    driver.RunUntilIdle();
    // Taken after the messages have settled, as this exact rectangle is the one the restored bar
    // must return to.
    CRect tool_saved = InFrame(frame->tool_bar);
    frame->SaveBarState("Layout");
    // Reads the file directly, which checks the section and key names as well as the count.
    EXPECT_EQ(GetPrivateProfileInt("Layout-Summary", "Bars", 0, profile.c_str()), 4u);

    // Scrambled, then restored.
    frame->DockControlBar(&frame->second_bar, AFX_IDW_DOCKBAR_TOP);
    frame->DockControlBar(&frame->tool_bar, AFX_IDW_DOCKBAR_TOP);
    frame->ShowControlBar(&frame->dialog_bar, TRUE, FALSE);
    // The status bar was visible when saved, so hiding it here makes the load prove that it can
    // show a bar as well as hide one.
    frame->ShowControlBar(&frame->status_bar, FALSE, FALSE);
    frame->LoadBarState("Layout");
    driver.RunUntilIdle();
    EXPECT_TRUE(frame->second_bar.IsFloating());
    CRect mini;
    ::GetWindowRect(::GetParent(::GetParent(frame->second_bar.m_hWnd)), &mini);
    // The saved place is the mini frame's corner, the same point that was given to
    // FloatControlBar.
    EXPECT_EQ(mini.TopLeft(), CPoint(300, 320));
    EXPECT_EQ(frame->tool_bar.m_pDockBar, frame->GetControlBar(AFX_IDW_DOCKBAR_RIGHT));
    EXPECT_EQ(InFrame(frame->tool_bar), tool_saved);
    EXPECT_FALSE(frame->dialog_bar.IsWindowVisible());
    EXPECT_TRUE(frame->status_bar.IsWindowVisible());
    EXPECT_TRUE(frame->tool_bar.GetStyle() & WS_VISIBLE);

    // The value comes from the saved state, not from the bars; the default of -1 would reveal a
    // missing key.
    EXPECT_EQ(app->GetProfileInt("Layout-Bar0", "Visible", -1), 1u);

    // Without an application there is no profile: nothing is written or read.
    app.reset();
    frame->SaveBarState("Orphan");
    frame->LoadBarState("Layout");
    // The file is read without the application, which no longer exists; the default 0 shows that
    // the section was never written.
    EXPECT_EQ(GetPrivateProfileInt("Orphan-Summary", "Bars", 0, profile.c_str()), 0u);
    EXPECT_TRUE(frame->second_bar.IsFloating());
    // The loads below need a profile again, so a new application is pointed at the same file.
    app = std::make_unique<CWinApp>("BarStateTest");
    app->m_pszProfileName = profile.c_str();

    // A profile naming bars this frame lacks, or none at all, changes nothing.
    WritePrivateProfileString("Layout-Bar0", "BarID", "4242", profile.c_str());
    // This state now names bar 4242, which the frame does not have; the load must pass over it and
    // leave the bars where they are.
    frame->LoadBarState("Layout");
    frame->LoadBarState("Missing");
    EXPECT_TRUE(frame->second_bar.IsFloating());
}

}  // namespace
