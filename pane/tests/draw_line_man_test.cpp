// The line manager driven through a chart window with real mouse and key input: drawing a new
// line, picking, moving and reshaping lines, deleting them, the tool's transitions, cursors, the
// capture and the confinement of the pointer, and the redraw messages the chart receives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pane/tests/line_chart_fixture.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"

namespace {

using panetest::Bars;
using panetest::kChart;

// Fixture for tests that send mouse and key input to a chart window and then check three things:
// the line manager's state, the lines filed under the chart's key, and what the window recorded in
// redraws and handled. Input goes through the driver, and RunUntilIdle must run before a check so
// that the messages have been dealt with. GoogleTest builds a new fixture for each test, so no
// lines or tool status carry over.
class DrawLineManTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<CQVDrawLineMan>(folder.path("Dat/QVDrawLine.ln"));
        // At() gives its probe this same callback, so the dates and times of the manager's lines
        // and of the expected points come from the same bars.
        manager->SetKLineFunc(panetest::BarCallback);
        chart = std::make_unique<panetest::CLineChartWnd>(*manager);
        ASSERT_TRUE(chart->CreateChart());
        manager->vSetChartType(chart.get(), CHART_KLINE);
        // Messages left over from creating the window are worked off here, so they do not mix with
        // the input of the test.
        driver.RunUntilIdle();
    }
    void TearDown() override {
        // The window goes while the manager and the driver still exist, and its last messages are
        // drained before the members are destroyed.
        chart->DestroyWindow();
        driver.RunUntilIdle();
    }

    // A full drag with the left button: press, moves, release.
    void Drag(CPoint from, std::vector<CPoint> path) {
        // With an empty path the release comes at the press position, which makes this a plain
        // click; several tests use that to pick a line.
        driver.Press(chart->m_hWnd, from);
        for (CPoint p : path) {
            driver.MoveTo(chart->m_hWnd, p);
        }
        driver.Release(chart->m_hWnd, path.empty() ? from : path.back());
        driver.RunUntilIdle();
    }
    void DrawLine(DrawLineType type, CPoint from, CPoint to) {
        manager->ChangeDrawType(type);
        // The tool is left in ready status afterwards, so a test that wants to pick lines must
        // switch to select status first.
        manager->ChangeDrawStatus(DRAWSTATUS_READY);
        Drag(from, {to});
    }
    const CQVDrawLineMan::LineList& Lines() {
        static const CQVDrawLineMan::LineList none;
        // GetLines returns null for a key that has no list; the shared empty list lets callers
        // check size() and empty() without a null test. Call this again after an edit, since lines
        // leave the list and come back to it while they are dragged.
        const CQVDrawLineMan::LineList* lines = manager->GetLines(chart->key());
        return lines ? *lines : none;
    }
    // Converts a pixel to the data point a line should store there. A throwaway segment is laid
    // out with the fixture's scale and asked for the conversion, so expected anchors go through
    // CLineDrawer's own arithmetic and can be compared exactly.
    static tagDrawLinePoint At(int x, int y) {
        CLineDrawer probe(DRAWLINE_SEGMENT, nullptr, nullptr, nullptr);
        // The probe keeps a pointer to this local, so it is good only for the conversion inside
        // this function.
        DrawLineBarFunc callback = panetest::BarCallback;
        probe.m_pCallback = &callback;
        probe.Layout(kChart, panetest::kFirst, panetest::kTop, panetest::kLast, panetest::kBottom);
        return probe.ScreenToData(x, y);
    }
    static void ExpectPoint(const tagDrawLinePoint& got, const tagDrawLinePoint& want, const char* what) {
        EXPECT_EQ(got.date, want.date) << what;
        EXPECT_EQ(got.time, want.time) << what;
        EXPECT_DOUBLE_EQ(got.value, want.value) << what;
        EXPECT_DOUBLE_EQ(got.position, want.position) << what;
    }
    // GetClipCursor reports screen coordinates, so the corners of the chart area are converted
    // from client coordinates before the two are compared.
    RECT ChartOnScreen() const {
        const POINT tl = qvp::HeadlessDriver::ScreenPoint(chart->m_hWnd, {kChart.left, kChart.top});
        const POINT br = qvp::HeadlessDriver::ScreenPoint(chart->m_hWnd, {kChart.right, kChart.bottom});
        return {tl.x, tl.y, br.x, br.y};
    }
    static bool ClipIs(const RECT& want) {
        RECT clip{};
        GetClipCursor(&clip);
        return clip.left == want.left && clip.top == want.top && clip.right == want.right && clip.bottom == want.bottom;
    }
    static bool ClipIsFree() {
        RECT clip{};
        GetClipCursor(&clip);
        // The confined rectangle ends left of x = 620 in the client area, so a width above 1000
        // can only mean that the pointer is no longer held to the chart. This relies on the
        // headless screen being wider than that.
        return clip.right - clip.left > 1000;
    }

    // Members are destroyed in reverse order: the chart, which was built on a reference to the
    // manager, goes first, then the manager, the driver and last the folder. Keep this order when
    // adding members.
    qvtest::TempFolder folder{"qvpane"};
    qvp::HeadlessDriver driver;
    std::unique_ptr<CQVDrawLineMan> manager;
    std::unique_ptr<panetest::CLineChartWnd> chart;
};

// Follows one segment from press to release. During placing the line is reachable through
// GetCurrentLine alone; the release files it, clears the current line and gives back the capture
// and the pointer.
TEST_F(DrawLineManTest, DrawingASegmentFilesItUnderTheKey) {
    manager->ChangeDrawType(DRAWLINE_SEGMENT);
    manager->ChangeDrawStatus(DRAWSTATUS_READY);
    driver.Press(chart->m_hWnd, {100, 100});
    driver.RunUntilIdle();
    EXPECT_EQ(manager->GetDrawStatus(), DRAWSTATUS_PLACING);
    EXPECT_EQ(GetCapture(), chart->m_hWnd);
    EXPECT_TRUE(ClipIs(ChartOnScreen())) << "the pointer stays inside the chart while placing";
    ASSERT_NE(manager->GetCurrentLine(), nullptr);
    EXPECT_TRUE(Lines().empty()) << "the line being placed is not in the list yet";

    driver.MoveTo(chart->m_hWnd, {160, 130});
    driver.RunUntilIdle();
    CClientDC dc(chart.get());
    CDC saved;
    saved.CreateCompatibleDC(&dc);
    CBitmap* old = saved.SelectObject(chart->Saved());
    // (130, 115) is the midpoint of (100, 100) and (160, 130), so the segment must cross it. The
    // saved picture holds the chart without the line, and a differing pixel shows that the line
    // was drawn on the window.
    EXPECT_NE(dc.GetPixel(130, 115), saved.GetPixel(130, 115)) << "the line shows while it is placed";
    // A bitmap can be selected into one device context at a time, so the chart's saved picture is
    // released here before the chart needs it again.
    saved.SelectObject(old);

    driver.Release(chart->m_hWnd, {160, 130});
    driver.RunUntilIdle();
    ASSERT_EQ(Lines().size(), 1u);
    const CLineDrawer& line = *Lines()[0];
    EXPECT_EQ(line.m_type, DRAWLINE_SEGMENT);
    EXPECT_FALSE(line.m_bSelected);
    ExpectPoint(line.m_dpStart, At(100, 100), "start");
    ExpectPoint(line.m_dpEnd, At(160, 130), "end");
    // A bar takes 10 pixels at this scale: x = 100 falls on bar 10 and x = 160 on bar 16.
    EXPECT_EQ(line.m_dpStart.date, Bars()[10].date);
    EXPECT_EQ(line.m_dpEnd.date, Bars()[16].date);
    EXPECT_EQ(manager->GetDrawStatus(), DRAWSTATUS_READY) << "the tool stays ready for the next line";
    EXPECT_EQ(manager->GetCurrentLine(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(ClipIsFree());
    ASSERT_FALSE(chart->redraws.empty());
    // A finished new line is announced with lParam 0, whereas a change of selection sends 1.
    EXPECT_EQ(chart->redraws.back().wparam, 0u);
    EXPECT_EQ(chart->redraws.back().lparam, 0);
    ASSERT_FALSE(chart->handled.empty());
    EXPECT_TRUE(chart->handled.back()) << "button up is handled";
}

TEST_F(DrawLineManTest, PlacingALineWithLabelsLeavesNoTrail) {
    // While a golden section follows the mouse, the chart shows only its latest position: every
    // earlier one, labels included, is erased.
    manager->ChangeDrawType(DRAWLINE_GOLDEN);
    manager->ChangeDrawStatus(DRAWSTATUS_READY);
    driver.Press(chart->m_hWnd, {150, 120});
    for (CPoint p : {CPoint{300, 180}, CPoint{320, 260}, CPoint{310, 140}, CPoint{400, 200}}) {
        driver.MoveTo(chart->m_hWnd, p);
    }
    driver.RunUntilIdle();
    ASSERT_NE(manager->GetCurrentLine(), nullptr);

    CDC expected;
    expected.CreateCompatibleDC(nullptr);
    CBitmap picture;
    panetest::MakeColorBitmap(picture, kChart.Width(), kChart.Height());
    // A new memory device context holds a one-pixel monochrome bitmap, so the colour bitmap has to
    // be selected before anything is copied or drawn.
    CBitmap* old = expected.SelectObject(&picture);
    CDC saved;
    saved.CreateCompatibleDC(nullptr);
    CBitmap* oldSaved = saved.SelectObject(chart->Saved());
    // The expected picture is the saved chart with the line drawn over it a single time at the
    // last mouse position, (400, 200). Any remains of the four moves on the window would show up
    // as differing pixels.
    expected.BitBlt(0, 0, kChart.Width(), kChart.Height(), &saved, 0, 0, SRCCOPY);
    saved.SelectObject(oldSaved);
    manager->DrawAll(chart->key(), &expected, nullptr);  // the line being placed, once

    CClientDC screen(chart.get());
    size_t differing = 0;
    for (int y = 0; y < kChart.Height(); ++y) {
        for (int x = 0; x < kChart.Width(); ++x) {
            differing += screen.GetPixel(x, y) != expected.GetPixel(x, y);
        }
    }
    // The bitmap must be out of the device context before it is destroyed, and picture, declared
    // later, is destroyed before expected.
    expected.SelectObject(old);
    EXPECT_EQ(differing, 0u);
    driver.Release(chart->m_hWnd, {400, 200});
    driver.RunUntilIdle();
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(DrawLineManTest, AClickWithoutMovingLeavesNoLine) {
    DrawLine(DRAWLINE_GOLDEN, {200, 200}, {200, 200});
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(manager->GetDrawStatus(), DRAWSTATUS_READY);
    // The chart gets its redraw message even though no line was kept.
    EXPECT_EQ(chart->redraws.size(), 1u);
    // Anchors 4 pixels apart are dropped as well; 5 are kept.
    DrawLine(DRAWLINE_SEGMENT, {200, 200}, {204, 200});
    EXPECT_TRUE(Lines().empty());
    // The offset (3, 4) gives a distance of 5, since 9 + 16 = 25. It is kept although neither axis
    // differs by more than 4, so the limit applies to the straight distance and not to each axis.
    DrawLine(DRAWLINE_SEGMENT, {200, 200}, {203, 204});
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(DrawLineManTest, ANewLineOutsideTheChartIsRefused) {
    manager->ChangeDrawType(DRAWLINE_SEGMENT);
    manager->ChangeDrawStatus(DRAWSTATUS_READY);
    driver.Press(chart->m_hWnd, {620, 100});  // right of the chart area, inside the window
    driver.RunUntilIdle();
    ASSERT_FALSE(chart->handled.empty());
    EXPECT_FALSE(chart->handled.back());
    EXPECT_EQ(manager->GetCurrentLine(), nullptr);
    EXPECT_EQ(manager->GetDrawStatus(), DRAWSTATUS_READY);
    // A refused press must leave the mouse alone: no capture is taken and the tool stays ready.
    EXPECT_NE(GetCapture(), chart->m_hWnd);
    driver.Release(chart->m_hWnd, {620, 100});
    driver.RunUntilIdle();
    EXPECT_FALSE(chart->handled.back()) << "button up without a line being edited";
}

TEST_F(DrawLineManTest, PickingInSelectStatus) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {300, 200});
    manager->ChangeDrawStatus(DRAWSTATUS_SELECT);
    chart->redraws.clear();

    // Nothing selected, empty space: not handled, no message.
    driver.Click(chart->m_hWnd, {400, 50});
    driver.RunUntilIdle();
    // A click records two results, button down and then button up, so the one for the press is the
    // last but one.
    EXPECT_FALSE(chart->handled[chart->handled.size() - 2]) << "button down";
    EXPECT_TRUE(chart->redraws.empty());

    // A click on the line's middle picks it: moving status, then back to select at button up.
    driver.Press(chart->m_hWnd, {200, 150});
    driver.RunUntilIdle();
    EXPECT_EQ(manager->GetDrawStatus(), DRAWSTATUS_MOVING);
    ASSERT_EQ(chart->redraws.size(), 1u);
    EXPECT_EQ(chart->redraws[0].lparam, 1);
    EXPECT_EQ(GetCapture(), chart->m_hWnd);
    EXPECT_TRUE(ClipIs(ChartOnScreen()));
    driver.Release(chart->m_hWnd, {200, 150});
    driver.RunUntilIdle();
    EXPECT_EQ(manager->GetDrawStatus(), DRAWSTATUS_SELECT);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_TRUE(Lines()[0]->m_bSelected);
    EXPECT_TRUE(manager->IsSelectLine());
    EXPECT_TRUE(manager->IsEnableLineParallel());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(ClipIsFree());

    // Empty space with a line selected: deselected, redraw with lParam 1, handled.
    chart->redraws.clear();
    // The deselection happens on the press already; the release below just completes the click.
    driver.Press(chart->m_hWnd, {400, 50});
    driver.RunUntilIdle();
    EXPECT_TRUE(chart->handled.back());
    ASSERT_EQ(chart->redraws.size(), 1u);
    EXPECT_EQ(chart->redraws[0].wparam, 0u);
    EXPECT_EQ(chart->redraws[0].lparam, 1);
    EXPECT_FALSE(Lines()[0]->m_bSelected);
    EXPECT_FALSE(manager->IsSelectLine());
    driver.Release(chart->m_hWnd, {400, 50});
    driver.RunUntilIdle();
}

TEST_F(DrawLineManTest, AMovedLineGoesLastAndKeepsItsShape) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {300, 200});
    DrawLine(DRAWLINE_PERCENT, {100, 300}, {300, 350});
    // The address is kept to show that the same object comes back after the move, not a copy of
    // it.
    const CLineDrawer* first = Lines()[0].get();
    manager->ChangeDrawStatus(DRAWSTATUS_SELECT);
    // The pointer travels from (200, 150) to (220, 160), so both anchors shift by (+20, +10):
    // (100, 100) becomes (120, 110) and (300, 200) becomes (320, 210).
    Drag({200, 150}, {{210, 155}, {220, 160}});
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[1].get(), first) << "the moved line is filed last";
    EXPECT_EQ(Lines()[0]->m_type, DRAWLINE_PERCENT);
    ExpectPoint(first->m_dpStart, At(120, 110), "moved start");
    ExpectPoint(first->m_dpEnd, At(320, 210), "moved end");
    EXPECT_EQ(manager->GetDrawStatus(), DRAWSTATUS_SELECT);
}

TEST_F(DrawLineManTest, DraggingAnAnchorReshapesOnlyThatEnd) {
    struct Case {
        CPoint grab;
        DrawLineStatus during;
        CPoint start, end;  // expected anchors after dragging by (+30, -20)
    };
    // Both grabs are a pixel or two off the anchor, which checks that a near hit counts as well.
    const Case cases[] = {
        {{101, 102}, DRAWSTATUS_DRAG_START, {130, 80}, {300, 200}},
        {{299, 198}, DRAWSTATUS_DRAG_END, {100, 100}, {330, 180}},
    };
    for (const Case& c : cases) {
        // The line from the case before has to go, or the check for exactly one line would fail.
        manager->RemoveAllLine("");
        DrawLine(DRAWLINE_SEGMENT, {100, 100}, {300, 200});
        manager->ChangeDrawStatus(DRAWSTATUS_SELECT);
        driver.Press(chart->m_hWnd, c.grab);
        driver.RunUntilIdle();
        EXPECT_EQ(manager->GetDrawStatus(), c.during);
        driver.MoveTo(chart->m_hWnd, {c.grab.x + 30, c.grab.y - 20});
        driver.Release(chart->m_hWnd, {c.grab.x + 30, c.grab.y - 20});
        driver.RunUntilIdle();
        ASSERT_EQ(Lines().size(), 1u);
        // The dragged anchor takes the position of the mouse itself, without keeping the small
        // offset of the grab: (101, 102) dragged by (+30, -20) ends at (131, 82). Only the anchor
        // that stays put is taken from the table.
        const CPoint moved = c.during == DRAWSTATUS_DRAG_START ? CPoint(c.grab.x + 30, c.grab.y - 20) : c.start;
        const CPoint movedEnd = c.during == DRAWSTATUS_DRAG_END ? CPoint(c.grab.x + 30, c.grab.y - 20) : c.end;
        ExpectPoint(Lines()[0]->m_dpStart, At(moved.x, moved.y), "start");
        ExpectPoint(Lines()[0]->m_dpEnd, At(movedEnd.x, movedEnd.y), "end");
    }
    // An anchor dragged onto the other deletes the line at button up.
    manager->ChangeDrawStatus(DRAWSTATUS_SELECT);
    // Both points are copied before the drag, because the line they belong to is deleted by it.
    const CPoint end = manager->GetLines(chart->key())->at(0)->m_ptEnd;
    const CPoint start = manager->GetLines(chart->key())->at(0)->m_ptStart;
    // The end is dropped one pixel right of and below the start, about 1.4 pixels away and so
    // under the 5 pixels a line needs to be kept.
    Drag(end, {{start.x + 1, start.y + 1}});
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DrawLineManTest, DeleteKeyRemovesTheSelectedLines) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {300, 200});
    DrawLine(DRAWLINE_SEGMENT, {100, 300}, {300, 350});
    manager->ChangeDrawStatus(DRAWSTATUS_SELECT);
    Drag({200, 150}, {});
    ASSERT_TRUE(manager->IsSelectLine());
    // Key messages go to the window with the focus, so the chart must have it before the keys are
    // sent.
    SetFocus(chart->m_hWnd);
    driver.Key(VK_BACK);
    driver.RunUntilIdle();
    ASSERT_FALSE(chart->handled.empty());
    EXPECT_FALSE(chart->handled.back()) << "VK_BACK";
    EXPECT_EQ(Lines().size(), 2u);
    driver.Key(VK_DELETE);
    driver.RunUntilIdle();
    EXPECT_TRUE(chart->handled.back()) << "VK_DELETE";
    ASSERT_EQ(Lines().size(), 1u);
    // The line that was not selected, starting at y = 300, is the one left.
    EXPECT_EQ(Lines()[0]->m_ptStart.y, 300);
    EXPECT_FALSE(manager->IsSelectLine());
    // (200, 325) is the middle of the remaining line, so a double click is not handled even when
    // it hits one.
    EXPECT_FALSE(manager->OnLButtonDblClk(0, {200, 325}));
}

// Runs the tool through a table of events, checking the status after each. The steps build on one
// another: a press needs the status left by the step before, and a release ends the edit that the
// press began.
TEST_F(DrawLineManTest, ToolTransitions) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {300, 200});
    enum Event { kSelect, kDraw, kIdle, kPressStart, kPressEnd, kPressMiddle, kPressInside, kRelease };
    struct Step {
        Event event;
        DrawLineStatus after;
    };
    const Step steps[] = {
        {kIdle, DRAWSTATUS_IDLE},          {kPressMiddle, DRAWSTATUS_IDLE},   {kSelect, DRAWSTATUS_SELECT},
        {kPressStart, DRAWSTATUS_DRAG_START}, {kRelease, DRAWSTATUS_SELECT}, {kPressEnd, DRAWSTATUS_DRAG_END},
        {kRelease, DRAWSTATUS_SELECT},     {kPressMiddle, DRAWSTATUS_MOVING}, {kRelease, DRAWSTATUS_SELECT},
        {kDraw, DRAWSTATUS_READY},         {kPressInside, DRAWSTATUS_PLACING}, {kRelease, DRAWSTATUS_READY},
        {kSelect, DRAWSTATUS_SELECT},      {kIdle, DRAWSTATUS_IDLE},
    };
    manager->ChangeDrawType(DRAWLINE_SEGMENT);
    for (const Step& step : steps) {
        // A line being moved is out of its list, so the current line stands in for it. The anchors
        // are read afresh at every step, so presses still land on the line if an earlier edit has
        // shifted it.
        const CLineDrawer* line = Lines().empty() ? manager->GetCurrentLine() : Lines()[0].get();
        const CPoint s = line ? line->m_ptStart : CPoint(0, 0), e = line ? line->m_ptEnd : CPoint(0, 0);
        switch (step.event) {
        case kSelect:
            manager->ChangeDrawStatus(DRAWSTATUS_SELECT);
            break;
        case kDraw:
            manager->ChangeDrawStatus(DRAWSTATUS_READY);
            break;
        case kIdle:
            manager->ChangeDrawStatus(DRAWSTATUS_IDLE);
            break;
        case kPressStart:
            driver.Press(chart->m_hWnd, s);
            break;
        case kPressEnd:
            driver.Press(chart->m_hWnd, e);
            break;
        case kPressMiddle:
            driver.Press(chart->m_hWnd, {(s.x + e.x) / 2, (s.y + e.y) / 2});
            break;
        case kPressInside:
            // The release comes at this same point, so the new line has no length and is dropped;
            // the table's later steps still work with the first line.
            driver.Press(chart->m_hWnd, {450, 300});
            break;
        case kRelease:
            driver.Release(chart->m_hWnd, {450, 300});
            break;
        }
        driver.RunUntilIdle();
        EXPECT_EQ(manager->GetDrawStatus(), step.after) << "step " << (&step - steps);
        // In idle status the press starts no edit and the table has no release after it, so the
        // button is let go here before the next press.
        if (step.event == kPressMiddle && step.after == DRAWSTATUS_IDLE) {
            driver.Release(chart->m_hWnd, {0, 0});
            driver.RunUntilIdle();
        }
    }
}

TEST_F(DrawLineManTest, CursorsFollowTheTool) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {300, 200});
    struct Case {
        DrawLineStatus status;
        CPoint at;
        LPCSTR cursor;
        bool handled;
    };
    const Case cases[] = {
        {DRAWSTATUS_IDLE, {200, 150}, IDC_ARROW, false},    {DRAWSTATUS_SELECT, {200, 150}, IDC_SIZEALL, true},
        {DRAWSTATUS_SELECT, {101, 101}, IDC_CROSS, true},   {DRAWSTATUS_SELECT, {400, 50}, IDC_ARROW, false},
        {DRAWSTATUS_READY, {400, 50}, IDC_CROSS, true},
    };
    for (const Case& c : cases) {
        manager->ChangeDrawStatus(c.status);
        // The handler is called directly, not through the driver, so that its return value can be
        // checked along with the cursor it leaves. It reports the move as handled where the tool
        // shows a cursor of its own, and not where the arrow stays.
        EXPECT_EQ(manager->OnMouseMove(0, c.at, chart->Saved()) != FALSE, c.handled) << c.at.x << "," << c.at.y;
        // The IDC_ constants are small resource numbers cast to string pointers, so casting back
        // gives the number to compare with.
        EXPECT_EQ(qvp::GetCursorStockId(GetCursor()), reinterpret_cast<uintptr_t>(c.cursor))
            << "status " << c.status << " at " << c.at.x << "," << c.at.y;
    }
}

TEST_F(DrawLineManTest, AParallelLineTakesTheSelectedLinesDirection) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {200, 150});
    manager->ChangeDrawStatus(DRAWSTATUS_SELECT);
    // The click selects the line whose direction is to be copied; the selection has to outlast the
    // change of tool that follows.
    Drag({150, 125}, {});
    ASSERT_TRUE(manager->IsEnableLineParallel());
    manager->ChangeDrawType(DRAWLINE_PARALLEL);
    manager->ChangeDrawStatus(DRAWSTATUS_READY);
    driver.Press(chart->m_hWnd, {300, 300});
    driver.RunUntilIdle();
    ASSERT_NE(manager->GetCurrentLine(), nullptr);
    // The press alone sets both anchors. The selected line runs by (+100, +50), so a start at
    // (300, 300) puts the end at (400, 350).
    EXPECT_EQ(manager->GetCurrentLine()->m_ptEnd.x, 400);
    EXPECT_EQ(manager->GetCurrentLine()->m_ptEnd.y, 350);
    driver.MoveTo(chart->m_hWnd, {320, 310});
    driver.Release(chart->m_hWnd, {320, 310});
    driver.RunUntilIdle();
    ASSERT_EQ(Lines().size(), 2u);
    const CLineDrawer& parallel = *Lines()[1];
    EXPECT_EQ(parallel.m_type, DRAWLINE_PARALLEL);
    // Unlike a segment, whose end follows the mouse, this line is shifted as a whole: the move by
    // (+20, +10) takes the anchors to (320, 310) and (420, 360).
    ExpectPoint(parallel.m_dpStart, At(320, 310), "both anchors moved with the mouse");
    ExpectPoint(parallel.m_dpEnd, At(420, 360), "end");
}

TEST_F(DrawLineManTest, AToolChangeDuringAnEditKeepsTheLineAndFreesTheMouse) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {300, 200});
    manager->ChangeDrawStatus(DRAWSTATUS_SELECT);
    driver.Press(chart->m_hWnd, {200, 150});
    driver.MoveTo(chart->m_hWnd, {230, 170});
    driver.RunUntilIdle();
    ASSERT_EQ(manager->GetDrawStatus(), DRAWSTATUS_MOVING);
    ASSERT_TRUE(Lines().empty()) << "the line being moved is out of its list";
    // Leaving the moving status has to finish the edit at once: the line is filed, the current
    // line cleared, and the capture and the pointer released, all without waiting for the button
    // up.
    manager->ChangeDrawStatus(DRAWSTATUS_IDLE);  // a chart view shown while the button is held
    EXPECT_EQ(manager->GetDrawStatus(), DRAWSTATUS_IDLE);
    EXPECT_EQ(manager->GetCurrentLine(), nullptr);
    ASSERT_EQ(Lines().size(), 1u) << "the line is filed again where it was dropped";
    // The move from (200, 150) to (230, 170) shifts the start by (+30, +20), from (100, 100) to
    // (130, 120).
    ExpectPoint(Lines()[0]->m_dpStart, At(130, 120), "start");
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(ClipIsFree());
    driver.Release(chart->m_hWnd, {230, 170});
    driver.RunUntilIdle();
    EXPECT_FALSE(chart->handled.back()) << "the button up finds no edit";
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(DrawLineManTest, ResetLaysLinesOutForANewScale) {
    DrawLine(DRAWLINE_SEGMENT, {100, 100}, {300, 200});
    // Twice the bars across the same width, values 40..0: half the distances.
    manager->Reset(chart->key(), kChart, 40, 0, 0, 120);
    const CLineDrawer& line = *Lines()[0];
    EXPECT_EQ(line.m_ptStart.x, 50);
    EXPECT_EQ(line.m_ptStart.y, 250);
    EXPECT_EQ(line.m_ptEnd.x, 150);
    EXPECT_EQ(line.m_ptEnd.y, 300);
    // Negative and fractional edge bars are taken as whole bars from 0.
    manager->Reset(chart->key(), kChart, 20, 0, -5.5f, 60.7f);
    EXPECT_EQ(line.m_fFirstBar, 0);
    EXPECT_EQ(line.m_fLastBar, 60);
    // The line reference taken above must not be used after this call. The key loses its list
    // altogether, so GetLines returns null and not an empty list.
    manager->RemoveAllLine(chart->key());
    EXPECT_EQ(manager->GetLines(chart->key()), nullptr);
}

}  // namespace
