// The split view: layout on sizing, pane outlines, invalidation of changed panes only, bar drags
// through the driver with the inverted tracker, lost capture, presses off the bars, and a view
// without a root table.
#include <gtest/gtest.h>

#include <algorithm>

#include "pane/tests/view_fixture.h"

namespace viewtest {
namespace {

// Ink colours the view is expected to use: green for an ordinary pane's lines and name, red for a
// selected one's.
constexpr COLORREF kGreen = RGB(0, 255, 0), kRed = RGB(255, 0, 0);

class SptBaseViewTest : public ViewHostTest {
protected:
    // A 200 x 221 split view: panes (0,21)-(200,221). With rows, three panes "0" (100), "1"
    // and "2" (50 each); with columns, two panes "L" and "R" of 100.
    CProbeSptView* MakeSplitView(bool columns = false) {
        // MakeFrame also creates man_, so it has to come before CreateView.
        MakeFrame(200, 221);
        auto* view = static_cast<CProbeSptView*>(man_->CreateView("CProbeSptView", frame_, nullptr));
        view->MoveWindow(CRect(0, 0, 200, 221));
        CQVPaneSplitter* root = view->CreateRootTable();
        if (columns) {
            root->Split(1, 2);
            root->SetColumnWidth(0, 100);
            root->SetColumnWidth(1, 100);
            root->SetGridName(0, 0, "L");
            root->SetGridName(0, 1, "R");
        } else {
            // The three heights add up to 200, the window's 221 less the 21 of the caption, so the
            // bars lie at y = 121 and y = 171.
            root->Split(3, 1);
            const int heights[] = {100, 50, 50};
            for (int i = 0; i < 3; ++i) {
                root->SetRowHeight(i, heights[i]);
                root->SetGridName(i, 0, std::to_string(i));
            }
        }
        root->AdjustLayout();
        root->RecalcLayout();
        // The whole view is repainted and the queue drained here, so a test's first pixel snapshot
        // isn't mixed with painting left over from the setup.
        view->Invalidate();
        driver.RunUntilIdle();
        return view;
    }
    static std::vector<COLORREF> ViewPixels(CWnd& view) { return Pixels(view, CRect(0, 0, 200, 221)); }
};

TEST_F(SptBaseViewTest, SizingLaysTheRootTableOverThePaneArea) {
    CProbeSptView* view = MakeSplitView();
    CQVPaneSplitter* root = view->GetRootTable();
    EXPECT_EQ(view->GetPaneRect(), CRect(0, 21, 200, 221));
    EXPECT_EQ(root->GetRect(), CRect(0, 21, 200, 221));
    EXPECT_EQ(root->GetGridRect(0, 0), CRect(0, 21, 200, 121));
    // The pane area grows from 200 to 400, so each row doubles: 100, 50 and 50 become 200, 100 and
    // 100, and pane 2 starts at 21 + 200 + 100 = 321.
    view->MoveWindow(CRect(0, 0, 200, 421));
    driver.RunUntilIdle();
    EXPECT_EQ(root->GetRect(), CRect(0, 21, 200, 421));
    EXPECT_EQ(root->GetGridRect(0, 0), CRect(0, 21, 200, 221)) << "the panes keep their proportions";
    EXPECT_EQ(root->GetGridRect(2, 0), CRect(0, 321, 200, 421));
    view->MoveWindow(CRect(0, 0, 200, 0));
    driver.RunUntilIdle();
    EXPECT_EQ(root->GetRect(), CRect(0, 21, 200, 421)) << "an empty window keeps the last layout";
    view->ShowCaption(FALSE);
    view->MoveWindow(CRect(0, 0, 200, 400));
    driver.RunUntilIdle();
    EXPECT_EQ(root->GetRect(), CRect(0, 0, 200, 400)) << "no caption: the whole window";
}

TEST_F(SptBaseViewTest, PanesAreOutlinedAndNamedTheSelectedOneInRed) {
    CProbeSptView* view = MakeSplitView();
    auto* selected = dynamic_cast<CQVPaneSplitterGrid*>(view->GetRootTable()->GetGrid(1, 0));
    selected->Select(1);
    view->Invalidate();
    driver.RunUntilIdle();
    // The line at y = 121 is where pane 0 ends and the selected pane 1 begins. Green there means
    // that selecting a pane leaves the line above it in its neighbour's colour.
    EXPECT_EQ(PixelOf(*view, 5, 121), kGreen) << "pane 0's bottom line";
    EXPECT_EQ(PixelOf(*view, 5, 171), kRed) << "pane 1's bottom line";
    EXPECT_EQ(PixelOf(*view, 5, 60), RGB(0, 0, 0)) << "black client";
    EXPECT_GT(CountInk(*view, CRect(80, 50, 120, 90), kGreen, RGB(0, 0, 0)), 3) << "the name \"0\"";
    EXPECT_GT(CountInk(*view, CRect(80, 130, 120, 165), kRed, RGB(0, 0, 0)), 3) << "the name \"1\"";
    // A pure red pixel is nearer to black than to green, so the red name adds nothing to this
    // count, while green ink left behind would.
    EXPECT_EQ(CountInk(*view, CRect(80, 130, 120, 165), kGreen, RGB(0, 0, 0)), 0);
}

TEST_F(SptBaseViewTest, ARelayoutInvalidatesOnlyThePanesThatChanged) {
    CProbeSptView* view = MakeSplitView();
    CQVPaneSplitter* root = view->GetRootTable();
    // Empties the update region and, with the next line, the log of the setup, so what the test
    // reads later comes from this relayout alone.
    view->ValidateRect(nullptr);
    view->invalidated.clear();
    // 30 + 70 equals the old 50 + 50, so pane 0 keeps its place while the border between panes 1
    // and 2 moves from 171 to 151.
    root->SetRowHeight(1, 30);
    root->SetRowHeight(2, 70);
    root->AdjustLayout();
    root->RecalcLayout();
    const std::vector<std::pair<std::string, CRect>> expected = {{"1", CRect(0, 121, 200, 151)},
                                                                 {"2", CRect(0, 151, 200, 221)}};
    EXPECT_EQ(view->invalidated, expected);
    CRgn update;
    update.CreateRectRgn(0, 0, 0, 0);
    // The region is read before the driver runs again, because painting would validate it and
    // leave nothing to test.
    ASSERT_NE(GetUpdateRgn(view->m_hWnd, update, FALSE), NULLREGION);
    EXPECT_FALSE(update.PtInRegion(100, 60)) << "pane 0 did not change";
    EXPECT_FALSE(update.PtInRegion(100, 10)) << "nor did the caption";
    EXPECT_TRUE(update.PtInRegion(100, 130));
    EXPECT_TRUE(update.PtInRegion(100, 200));

    view->invalidated.clear();
    root->RecalcLayout();
    EXPECT_TRUE(view->invalidated.empty()) << "nothing changed";
}

struct DragCase {
    const char* name;
    bool columns;
    CPoint press;
    std::vector<CPoint> moves;
    CRect tracker;   // on the screen after the last move: its top (left) at the clamped point
    int first, second;  // the two sizes beside the bar after release
};

// A release at y = 140 gives pane 0 140 - 21 = 119 and leaves pane 1 150 - 119 = 31. A mouse at
// 400 is held at 171 - 20 = 151, giving 130 and 20. Columns may go from 20 to 180, and a release
// at x = 61 gives 61 and 139. Several presses lie one pixel beside the bar and must still grab it.
TEST_F(SptBaseViewTest, ADragMovesTheTrackerWithinItsLimitsAndTheBarOnRelease) {
    // Rows: the bar at 121 may go from 41 (pane 0 down to 20) to 151 (pane 1 down to 20).
    const DragCase cases[] = {
        {"rows", false, {50, 121}, {{50, 130}, {50, 140}}, {0, 140, 200, 142}, 119, 31},
        {"rows clamped below", false, {50, 122}, {{50, 150}, {50, 400}}, {0, 151, 200, 153}, 130, 20},
        {"rows clamped above", false, {50, 120}, {{50, 30}, {50, -50}}, {0, 41, 200, 43}, 20, 130},
        {"columns", true, {101, 50}, {{60, 50}, {61, 80}}, {61, 21, 63, 221}, 61, 139},
        {"columns clamped", true, {99, 50}, {{250, 50}}, {180, 21, 182, 221}, 180, 20},
    };
    for (const DragCase& c : cases) {
        CProbeSptView* view = MakeSplitView(c.columns);
        CQVPaneSplitter* root = view->GetRootTable();
        driver.MoveTo(view->m_hWnd, c.press);
        driver.RunUntilIdle();
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, c.columns ? IDC_SIZEWE : IDC_SIZENS)) << c.name;
        // Taken after the cursor move and before the press, this is the picture without a tracker
        // that the later comparisons go back to.
        const std::vector<COLORREF> before = ViewPixels(*view);

        driver.Press(view->m_hWnd, c.press);
        driver.RunUntilIdle();
        EXPECT_TRUE(view->IsTracking()) << c.name;
        EXPECT_EQ(GetCapture(), view->m_hWnd) << c.name;
        EXPECT_EQ(view->m_pTrackTable, root) << c.name;
        EXPECT_FALSE(view->Defaulted(WM_LBUTTONDOWN)) << c.name << ": a press on a bar is the view's";
        EXPECT_NE(ViewPixels(*view), before) << c.name << ": the tracker shows";
        // Draining the queue after each move gives the view the chance to draw the intermediate
        // bands too, so one that isn't erased shows up in the comparison below.
        for (CPoint p : c.moves) {
            driver.MoveTo(view->m_hWnd, p);
            driver.RunUntilIdle();
        }
        EXPECT_EQ(view->GetTrackerRect(), c.tracker) << c.name;
        // Only the band at the last place is inverted: inverting it once more gives the old pixels.
        const std::vector<COLORREF> during = ViewPixels(*view);
        view->OnInvertTracker(c.tracker);
        EXPECT_EQ(ViewPixels(*view), before) << c.name << ": earlier bands were erased";
        // Puts the band back, so the release finds the pixels as the drag left them.
        view->OnInvertTracker(c.tracker);
        EXPECT_EQ(ViewPixels(*view), during) << c.name;

        driver.Release(view->m_hWnd, c.moves.back());
        driver.RunUntilIdle();
        EXPECT_FALSE(view->IsTracking()) << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
        // Rows start below the caption, hence the 21 added to the top; columns start at x = 0, so
        // the width alone gives the second column's left edge.
        if (c.columns) {
            EXPECT_EQ(root->GetColumnWidth(0), c.first) << c.name;
            EXPECT_EQ(root->GetColumnWidth(1), c.second) << c.name;
            EXPECT_EQ(root->GetGridRect(0, 1).left, c.first) << c.name;
        } else {
            EXPECT_EQ(root->GetRowHeight(0), c.first) << c.name;
            EXPECT_EQ(root->GetRowHeight(1), c.second) << c.name;
            EXPECT_EQ(root->GetRowHeight(2), 50) << c.name;
            EXPECT_EQ(root->GetGridRect(1, 0).top, 21 + c.first) << c.name;
        }
        // The frame deletes itself with its window, so frame_ must not be used until MakeFrame
        // sets it for the next case. After the last case TearDown checks the saved window handle
        // before it touches the object.
        frame_->DestroyWindow();
        driver.RunUntilIdle();
    }
}

TEST_F(SptBaseViewTest, ABarOfANestedTableIsDraggedInThatTable) {
    CProbeSptView* view = MakeSplitView();
    CQVPaneSplitter* root = view->GetRootTable();
    ASSERT_TRUE(root->Split(2, 0, 1, 2));  // pane 2 becomes two columns of 20 each
    auto* child = dynamic_cast<CQVPaneSplitter*>(root->GetGrid(2, 0)->GetChildTable());
    child->SetColumnWidth(0, 100);
    child->SetColumnWidth(1, 100);
    child->AdjustLayout();
    root->RecalcLayout();
    // x = 100 is the border between the two new columns. y = 200 lies inside pane 2 (171 to 221),
    // away from the root's bars at 121 and 171, so only the nested bar can be hit.
    driver.Press(view->m_hWnd, CPoint(100, 200));
    driver.RunUntilIdle();
    ASSERT_TRUE(view->IsTracking());
    EXPECT_EQ(view->m_pTrackTable, child);
    driver.MoveTo(view->m_hWnd, CPoint(150, 200));
    driver.Release(view->m_hWnd, CPoint(150, 200));
    driver.RunUntilIdle();
    EXPECT_EQ(child->GetColumnWidth(0), 150);
    EXPECT_EQ(child->GetColumnWidth(1), 50);
    EXPECT_EQ(root->GetRowHeight(2), 50) << "the root's rows stay";
}

TEST_F(SptBaseViewTest, LosingTheCaptureEndsTheDragWithoutMovingTheBar) {
    CProbeSptView* view = MakeSplitView();
    const std::vector<COLORREF> before = ViewPixels(*view);
    driver.Press(view->m_hWnd, CPoint(50, 121));
    driver.MoveTo(view->m_hWnd, CPoint(50, 140));
    driver.RunUntilIdle();
    ASSERT_TRUE(view->IsTracking());
    ::SetCapture(frame_->m_hWnd);  // another window takes the mouse
    ::ReleaseCapture();
    driver.MoveTo(view->m_hWnd, CPoint(50, 145));
    driver.RunUntilIdle();
    EXPECT_FALSE(view->IsTracking());
    EXPECT_EQ(ViewPixels(*view), before) << "the tracker is erased";
    driver.Release(view->m_hWnd, CPoint(50, 145));
    driver.RunUntilIdle();
    // The mouse ended at y = 145, where a completed drag would have given rows of 124 and 26.
    EXPECT_EQ(view->GetRootTable()->GetRowHeight(0), 100);
    EXPECT_EQ(view->GetRootTable()->GetRowHeight(1), 50);
}

TEST_F(SptBaseViewTest, PressesOffTheBarsAndViewsWithoutATableGetDefaultProcessing) {
    CProbeSptView* view = MakeSplitView();
    driver.Press(view->m_hWnd, CPoint(50, 60));
    driver.Release(view->m_hWnd, CPoint(50, 60));
    driver.RunUntilIdle();
    EXPECT_FALSE(view->IsTracking());
    EXPECT_TRUE(view->Defaulted(WM_LBUTTONDOWN));
    EXPECT_TRUE(view->Defaulted(WM_LBUTTONUP));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));

    // Without a root table: only the caption and a black client, no bars, default processing.
    view->SetRootTable(nullptr);
    // The presses above already logged the same messages; without this the checks at the end would
    // pass on old entries.
    view->defaults.clear();
    view->Invalidate();
    driver.RunUntilIdle();
    EXPECT_EQ(view->HitTest(CPoint(50, 121)), 0);
    // The 200 x 200 pixels below the caption must all be black, which also rules out outlines and
    // pane names.
    EXPECT_EQ(CountPixels(*view, CRect(0, 21, 200, 221), RGB(0, 0, 0)), 200 * 200);
    driver.MoveTo(view->m_hWnd, CPoint(50, 121));
    driver.Press(view->m_hWnd, CPoint(50, 121));
    driver.Release(view->m_hWnd, CPoint(50, 121));
    driver.RunUntilIdle();
    EXPECT_FALSE(view->IsTracking());
    EXPECT_EQ(GetCapture(), nullptr);
    for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
        EXPECT_TRUE(view->Defaulted(m)) << m;
}

TEST_F(SptBaseViewTest, ReplacingTheTableDuringADragEndsItAndTheWindowFreesTheTable) {
    CProbeSptView* view = MakeSplitView();
    driver.Press(view->m_hWnd, CPoint(50, 121));
    driver.RunUntilIdle();
    ASSERT_TRUE(view->IsTracking());
    // m_pTrackTable points at the table being replaced. The view has to end the drag as part of
    // the replacement, or the release further down could act on a table it no longer holds.
    CQVPaneSplitter* fresh = view->CreateRootTable();
    EXPECT_FALSE(view->IsTracking());
    EXPECT_EQ(view->m_pTrackTable, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    // The new table must have its rectangle and owner straight from creation, without waiting for
    // another sizing.
    EXPECT_EQ(fresh->GetRect(), view->GetPaneRect());
    EXPECT_EQ(fresh->GetOwner(), view);
    driver.Release(view->m_hWnd, CPoint(50, 121));
    driver.RunUntilIdle();
    frame_->DestroyWindow();  // WM_DESTROY frees the table; the leak checker sees the rest
    driver.RunUntilIdle();
}

TEST_F(SptBaseViewTest, PictureOfThreePanesOneSelectedWithTheTrackerMidDrag) {
    CProbeSptView* view = MakeSplitView();
    view->SetCaption("日线 三个窗格");
    dynamic_cast<CQVPaneSplitterGrid*>(view->GetRootTable()->GetGrid(0, 0))->Select(1);
    view->Invalidate();
    driver.RunUntilIdle();
    // The strip lies in pane 2 and covers the place the tracker will take at y = 190, so its
    // pixels before the press serve as the reference.
    const std::vector<COLORREF> band = Pixels(*view, CRect(0, 188, 200, 192));
    driver.Press(view->m_hWnd, CPoint(50, 171));
    driver.MoveTo(view->m_hWnd, CPoint(50, 190));
    driver.RunUntilIdle();
    ASSERT_TRUE(view->IsTracking());
    // The selected top pane underlined in red, the middle one in green, and the tracker's band
    // where the mouse dragged the border.
    EXPECT_EQ(PixelOf(*view, 5, 121), kRed);
    EXPECT_EQ(PixelOf(*view, 5, 171), kGreen);
    EXPECT_NE(Pixels(*view, CRect(0, 188, 200, 192)), band) << "no tracker at the mouse";
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "split_view_panes.png").empty());
    driver.Release(view->m_hWnd, CPoint(50, 190));
    driver.RunUntilIdle();
    // Pane 1 starts at 121, so a release at 190 makes it 190 - 121 = 69.
    EXPECT_EQ(view->GetRootTable()->GetRowHeight(1), 69);
}

}  // namespace
}  // namespace viewtest
