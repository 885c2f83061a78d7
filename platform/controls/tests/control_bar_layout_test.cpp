// The frame's layout calls the sizing bars rely on: a show or hide delayed to the idle layout,
// a query layout that measures without moving anything, and bars that keep their own place
// along their dock row.
#include <gtest/gtest.h>

#include <memory>

#include "platform/afx/win_app.h"
#include "platform/controls/control_bar.h"
#include "platform/ui/headless_driver.h"

namespace {

// A bar of a fixed size; `keeps_place` makes it one that arranges itself along its row.
class CFixedLayoutBar : public CControlBar {
public:
    // The size is read at every layout, so a test can change it and see the effect only once bars
    // are measured again.
    CSize size{100, 30};
    bool keeps_place = false;

    BOOL CreateFixed(CWnd* parent, UINT id) {
        return CreateBarWindow(AfxRegisterWndClass(0), WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), parent, id);
    }
    // The two extents are swapped for a vertical row, so the default 100 x 30 bar measures 30 x
    // 100 there. The stretch flag is ignored.
    CSize CalcFixedLayout(BOOL, BOOL horz) override { return horz ? size : CSize(size.cy, size.cx); }
    BOOL KeepsPlaceInRow() const override { return keeps_place; }
};

// Creates the bars and the pane before docking, because docking works on existing windows; a bar
// that fails to create makes the whole frame's creation fail through -1.
class CLayoutFrame : public CFrameWnd {
public:
    CFixedLayoutBar first, second;
    CWnd pane;

protected:
    int OnCreate(CREATESTRUCT* cs) override {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        if (!first.CreateFixed(this, 0xE810) || !second.CreateFixed(this, 0xE811))
            return -1;
        pane.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST);
        first.EnableDocking(CBRS_ALIGN_ANY);
        second.EnableDocking(CBRS_ALIGN_ANY);
        EnableDocking(CBRS_ALIGN_ANY);
        // The tests depend on this order: the first bar takes the left end of the row that SetUp
        // forms.
        DockControlBar(&first, AFX_IDW_DOCKBAR_TOP);
        DockControlBar(&second, AFX_IDW_DOCKBAR_TOP);
        return 0;
    }
};

class ControlBarLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<CWinApp>("BarLayoutTest");
        frame = new CLayoutFrame;
        ASSERT_TRUE(frame->Create(nullptr, "layout", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 400)));
        // Kept apart from the frame pointer so that TearDown can ask whether the window still
        // exists without touching the frame object.
        hwnd = frame->m_hWnd;
        app->m_pMainWnd = frame;
        // Both bars in one row.
        CDockBar* top = static_cast<CDockBar*>(CWnd::FromHandlePermanent(::GetDlgItem(hwnd, AFX_IDW_DOCKBAR_TOP)));
        // Docking left the bars in separate rows; putting the second at position 0 of the dock bar
        // joins them. The row then reads 0 to 100 for the first bar and 100 to 200 for the second.
        top->ReDockControlBar(&frame->second, 0);
        frame->RecalcLayout();
        driver.RunUntilIdle();
    }
    void TearDown() override {
        app->m_pMainWnd = nullptr;
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        driver.RunUntilIdle();
        app.reset();
    }
    CRect InFrame(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }
    std::unique_ptr<CWinApp> app;
    CLayoutFrame* frame = nullptr;
    HWND hwnd = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(ControlBarLayoutTest, DelayedHideWaitsForTheIdleLayout) {
    ASSERT_EQ(InFrame(frame->pane).top, 30);
    // The last argument asks for the delay, the one before it for showing or hiding.
    frame->ShowControlBar(&frame->first, FALSE, TRUE);
    EXPECT_FALSE(frame->first.IsVisible()) << "the bar answers what it will be";
    EXPECT_TRUE(frame->first.IsWindowVisible()) << "nothing changes before the layout";
    EXPECT_EQ(InFrame(frame->second).left, 100);

    app->OnIdle(0);
    EXPECT_FALSE(frame->first.IsWindowVisible());
    EXPECT_EQ(InFrame(frame->second).left, 0) << "the row closed up at the idle layout";

    frame->ShowControlBar(&frame->first, TRUE, FALSE);
    EXPECT_TRUE(frame->first.IsWindowVisible()) << "without delay the bar shows at once";
    EXPECT_EQ(InFrame(frame->second).left, 100);
}

TEST_F(ControlBarLayoutTest, DelayedShowOfAHiddenBarAndShowHideCancelling) {
    frame->ShowControlBar(&frame->second, FALSE, FALSE);
    frame->ShowControlBar(&frame->second, TRUE, TRUE);
    // Two opposite requests are pending before a single idle pass, so only the later one may
    // decide the outcome.
    frame->ShowControlBar(&frame->second, FALSE, TRUE);
    app->OnIdle(0);
    EXPECT_FALSE(frame->second.IsWindowVisible()) << "the last request holds";
    frame->ShowControlBar(&frame->second, TRUE, TRUE);
    EXPECT_FALSE(frame->second.IsWindowVisible());
    app->OnIdle(0);
    EXPECT_TRUE(frame->second.IsWindowVisible());
    EXPECT_EQ(InFrame(frame->second), CRect(100, 0, 200, 30));
}

TEST_F(ControlBarLayoutTest, QueryLayoutMeasuresWithoutMoving) {
    // Only the answer to the next measurement changes here. No layout follows, so the window stays
    // 30 high while the query counts 50, leaving 50 to 300 of the frame's height.
    frame->first.size = CSize(100, 50);
    CRect left;
    frame->RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &left);
    EXPECT_EQ(left, CRect(0, 50, 400, 300)) << "the bars' room is taken off";
    EXPECT_EQ(InFrame(frame->first).Height(), 30) << "a query moves no bar";
    EXPECT_EQ(InFrame(frame->pane).top, 30) << "nor the pane";
}

TEST_F(ControlBarLayoutTest, BarKeepingItsPlaceInTheRow) {
    frame->second.keeps_place = true;
    // The width of 80 differs from the 100 that CalcFixedLayout gives, so a right edge at 150 + 80
    // = 230 shows that the layout took the bar's length from its window.
    frame->second.MoveWindow(150, 0, 80, 30);
    frame->RecalcLayout();
    EXPECT_EQ(InFrame(frame->second), CRect(150, 0, 230, 30)) << "its own place and length along the row";
    EXPECT_EQ(InFrame(frame->first), CRect(0, 0, 100, 30)) << "the other bar is placed by the dock bar";
}

}  // namespace
