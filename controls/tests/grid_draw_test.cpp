// Grid drawing: which cell is where for a scroll position, visibility with and without partial
// cells, the background zones, theme grid lines and the border, the blink tick and its timer,
// cell tips inside the margins, virtual cache hints. Pictures go to <build>/artifacts/.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/grid/grid_cell.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/layout/tip_wnd.h"
#include "controls/layout/xscroll_bar.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/scroll_bar.h"
#include "platform/sys/tick.h"
#include "util/settings_functions.h"

namespace {

using qvgridtest::CTestGrid;
using qvgridtest::GridHostFixture;

// A 6 x 6 grid with one fixed row and column, columns 30 wide and rows 20 high.
class GridGeometryTest : public ::testing::Test {
protected:
    // The cells take 180 x 120 pixels in a client area of 200 x 100, so every column fits while
    // row 5, from 100 to 119, lies just below the client area. The top-left cell is asked for with
    // TRUE once all sizes are set, and the expected numbers in the tests are worked out from these
    // sizes.
    GridGeometryTest() : f(6, 6, 1, 1, 200, 100) {
        for (int col = 0; col < 6; ++col)
            f.grid.SetColumnWidth(col, 30);
        for (int row = 0; row < 6; ++row)
            f.grid.SetRowHeight(row, 20);
        f.grid.GetTopleftNonFixedCell(TRUE);
    }
    // Tests that change the client area go through here, so that the top-left cell is asked for
    // again before they read a visibility or a range.
    void Resize(int width, int height) {
        f.grid.MoveWindow(0, 0, width, height);
        f.grid.GetTopleftNonFixedCell(TRUE);
    }
    // Two bars of the host, given to the grid; their positions are the scroll positions.
    void GiveBars() {
        // Both bars lie clear of the grid's own area. A failing ASSERT ends this helper alone and
        // not the calling test, which would then run on without its bars.
        CRect h(100, 400, 300, 412), v(400, 100, 412, 300);
        ASSERT_TRUE(hbar.Create(WS_CHILD | WS_VISIBLE, &f.host, &h, 301));
        ASSERT_TRUE(vbar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, &f.host, &v, 302));
        f.grid.SetScrollBar(&hbar, &vbar);
    }
    GridHostFixture f;
    // Declared after f and so destroyed before it, while the host that is their parent still
    // exists.
    CXScrollBar hbar, vbar;
};

// A cell owns its first pixel and not the first pixel of the next: cell (1,1) covers x 30 to 59
// and y 20 to 39, so x 60 is already column 2. Row and column are found apart, and each is -1 on
// its own: at (60,5) without fixed cells the heading row is dropped but column 2 stays. The hit
// test follows the cells and not the client area, since y 119 gives row 5 although the client ends
// at 100.
TEST_F(GridGeometryTest, CellFromPointTable) {
    struct Case {
        int x, y;
        BOOL allow_fixed;
        CCellID expected;
    } cases[] = {
        {5, 5, TRUE, CCellID(0, 0)},      {5, 5, FALSE, CCellID(-1, -1)},   {29, 19, TRUE, CCellID(0, 0)},
        {30, 20, TRUE, CCellID(1, 1)},    {30, 20, FALSE, CCellID(1, 1)},   {59, 39, TRUE, CCellID(1, 1)},
        {60, 5, TRUE, CCellID(0, 2)},     {60, 5, FALSE, CCellID(-1, 2)},   {-1, 25, TRUE, CCellID(1, -1)},
        {35, -3, TRUE, CCellID(-1, 1)},   {179, 119, TRUE, CCellID(5, 5)},  {180, 25, TRUE, CCellID(1, -1)},
        {35, 120, TRUE, CCellID(-1, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.grid.GetCellFromPt(CPoint(c.x, c.y), c.allow_fixed), c.expected)
            << c.x << "," << c.y << " fixed " << c.allow_fixed;
}

TEST_F(GridGeometryTest, ScrollingMovesOriginsAndHidesCellsBeforeTheTopLeft) {
    GiveBars();
    // Positions are pixels of scrolled-away cells: 40 is two rows of 20, so the first row after
    // the fixed one is 1 + 2 = 3, and 30 is one column of 30, so the first column is 2.
    vbar.SetScrollPos(40);
    hbar.SetScrollPos(30);
    EXPECT_EQ(f.grid.GetTopleftNonFixedCell(TRUE), CCellID(3, 2));
    CPoint origin;
    // Being before the top-left cell in one direction is enough to have no origin: (2,2) fails by
    // its row, (3,1) by its column.
    EXPECT_FALSE(f.grid.GetCellOrigin(2, 2, &origin));
    EXPECT_FALSE(f.grid.GetCellOrigin(3, 1, &origin));
    ASSERT_TRUE(f.grid.GetCellOrigin(3, 2, &origin));
    EXPECT_EQ(origin, CPoint(30, 20));
    ASSERT_TRUE(f.grid.GetCellOrigin(0, 3, &origin));  // a heading scrolls sideways with its column
    EXPECT_EQ(origin, CPoint(60, 0));
    // The counterpart of the heading: a fixed column cell scrolls vertically with its row. Row 4
    // is the second one shown, at 20 + 20 = 40, while x stays 0.
    ASSERT_TRUE(f.grid.GetCellOrigin(4, 0, &origin));
    EXPECT_EQ(origin, CPoint(0, 40));
    CRect rect;
    ASSERT_TRUE(f.grid.GetCellRect(4, 3, &rect));
    // The right and bottom of a cell rectangle are one less than the start of the next cell: the
    // cell starts at (60,40), is 30 x 20 in size and ends at 89 and 59 rather than 90 and 60.
    EXPECT_EQ(rect, CRect(60, 40, 89, 59));
    EXPECT_EQ(f.grid.GetCellFromPt(CPoint(35, 25)), CCellID(3, 2));
    EXPECT_FALSE(f.grid.IsCellVisible(2, 2));
    EXPECT_TRUE(f.grid.IsCellVisible(3, 2));
    // The answer is relative to the cell's origin: (65,47) less (60,40) is (5,7). Cell (1,1) is
    // scrolled away, has no origin, and gives (0,0).
    EXPECT_EQ(f.grid.GetPointClicked(4, 3, CPoint(65, 47)), CPoint(5, 7));
    EXPECT_EQ(f.grid.GetPointClicked(1, 1, CPoint(65, 47)), CPoint(0, 0));
    // The last column never scrolls past: the top-left stops before the last one.
    hbar.SetScrollPos(1000);
    EXPECT_EQ(f.grid.GetTopleftNonFixedCell(TRUE).col, 5);
}

// Covers a cell cut by one pixel, an exact fit, and cells that start inside or beyond the client
// area. Headings follow the same rule as other cells: (0,5) is cut on the right and still counts
// when partial cells are allowed.
TEST_F(GridGeometryTest, PartlyVisibleCellsCountOnlyWithoutHidePartial) {
    Resize(179, 119);  // column 5's right edge one pixel beyond the client area
    struct Case {
        BOOL hide_partial;
        int row, col;
        BOOL visible;
    } cases[] = {
        {TRUE, 1, 5, FALSE}, {FALSE, 1, 5, TRUE}, {TRUE, 5, 1, FALSE}, {FALSE, 5, 1, TRUE},
        {TRUE, 1, 4, TRUE},  {TRUE, 0, 4, TRUE},  {TRUE, 4, 0, TRUE},  {FALSE, 0, 5, TRUE},
    };
    for (const Case& c : cases) {
        // The setting stays on the grid from one case to the next, so each case sets it before
        // asking.
        f.grid.SetAutoHideFragmentaryCell(c.hide_partial);
        EXPECT_EQ(f.grid.IsCellVisible(c.row, c.col), c.visible)
            << c.row << "," << c.col << " hide partial " << c.hide_partial;
    }
    // At 180 x 120 the right and bottom edges of cell (5,5) coincide with those of the client
    // area, which counts as wholly visible.
    Resize(180, 120);
    f.grid.SetAutoHideFragmentaryCell(TRUE);
    EXPECT_TRUE(f.grid.IsCellVisible(5, 5));
    Resize(100, 50);
    f.grid.SetAutoHideFragmentaryCell(FALSE);
    EXPECT_FALSE(f.grid.IsCellVisible(1, 4));  // starts at 120: beyond the client right
    EXPECT_TRUE(f.grid.IsCellVisible(1, 3));  // starts at 90, inside
}

TEST_F(GridGeometryTest, VisibleRangesWithAndWithoutPartialCells) {
    Resize(140, 70);  // non-fixed columns 1..4 reach 150, rows 1..3 reach 80
    CRect rect;
    // With partial cells the range runs to column 4, cut at 140, and row 3, cut at 70, and the
    // rectangle stops at the client edge instead of at the cells' 150 and 80.
    EXPECT_EQ(f.grid.GetVisibleNonFixedCellRange(&rect, FALSE, TRUE), CCellRange(1, 1, 3, 4));
    EXPECT_EQ(rect, CRect(0, 0, 140, 70));
    // Without partial cells the range ends at the last whole cell: column 3 ends at 120 and row 2
    // at 60. The rectangle still begins at (0,0), so it takes in the headings that the cell range
    // leaves out.
    EXPECT_EQ(f.grid.GetVisibleNonFixedCellRange(&rect, FALSE, FALSE), CCellRange(1, 1, 2, 3));
    EXPECT_EQ(rect, CRect(0, 0, 120, 60));
    EXPECT_EQ(f.grid.GetUnobstructedNonFixedCellRange(), CCellRange(1, 1, 2, 3));
    Resize(150, 80);  // exact fit: the last cells count as whole
    EXPECT_EQ(f.grid.GetVisibleNonFixedCellRange(&rect, FALSE, FALSE), CCellRange(1, 1, 3, 4));
    EXPECT_EQ(rect, CRect(0, 0, 150, 80));
    Resize(400, 300);  // everything fits: the range ends at the grid
    // The client is larger than the cells, so the rectangle shrinks to the 180 x 120 they cover.
    EXPECT_EQ(f.grid.GetVisibleNonFixedCellRange(&rect, FALSE, TRUE), CCellRange(1, 1, 5, 5));
    EXPECT_EQ(rect, CRect(0, 0, 180, 120));
}

// Points close to either side of a divider count: 28 lies two pixels before the one at 30 and 31
// one pixel after it, while 45 is mid-column. The grid's left edge is no divider, so x 1 gives no.
// At (31,25) the x is right but the point is in row 1, below the heading.
TEST_F(GridGeometryTest, ResizeAreasOnlyInTheHeadings) {
    struct Case {
        int x, y;
        BOOL column_area;
    } cases[] = {{31, 5, TRUE}, {58, 5, TRUE}, {45, 5, FALSE}, {1, 5, FALSE}, {28, 5, TRUE}, {31, 25, FALSE}};
    for (const Case& c : cases) {
        CPoint p(c.x, c.y);
        EXPECT_EQ(f.grid.MouseOverColumnResizeArea(p), c.column_area) << c.x << "," << c.y;
    }
    // The row test mirrors the column test: y 21 is just past the divider at 20, y 30 is mid-row,
    // and x 40 is beyond the fixed column, which ends at 30.
    CPoint row_divider(5, 21), row_middle(5, 30), outside(40, 21);
    EXPECT_TRUE(f.grid.MouseOverRowResizeArea(row_divider));
    EXPECT_FALSE(f.grid.MouseOverRowResizeArea(row_middle));
    EXPECT_FALSE(f.grid.MouseOverRowResizeArea(outside));
}

// Paints a grid with its own colours for each zone.
class GridPaintTest : public ::testing::Test {
protected:
    // No two zones share a colour, so a sampled pixel tells by itself which zone painted it.
    static constexpr COLORREF kCorner = RGB(10, 20, 30), kFixedRow = RGB(40, 50, 60), kFixedCol = RGB(70, 80, 90),
                              kCell = RGB(250, 250, 240), kOutside = RGB(120, 0, 120);
    // The cells cover 120 x 80 pixels of a 200 x 150 client, which leaves room on the right and
    // below for the outside colour. The focus frame is off so that it can't colour a sampled
    // pixel.
    GridPaintTest() : f(4, 3, 1, 1, 200, 150) {
        CTestGrid& g = f.grid;
        g.GetDefaultCell(TRUE, TRUE)->SetBackClr(kCorner);
        g.GetDefaultCell(TRUE, FALSE)->SetBackClr(kFixedRow);
        g.GetDefaultCell(FALSE, TRUE)->SetBackClr(kFixedCol);
        g.SetTextBkColor(kCell);
        g.SetGridBkColor(kOutside);
        for (int col = 0; col < 3; ++col)
            g.SetColumnWidth(col, 40);
        for (int row = 0; row < 4; ++row)
            g.SetRowHeight(row, 20);
        g.SetFrameFocusCell(FALSE);
    }
    // Invalidating before the read makes the pixel show the grid's present settings and not what
    // an earlier paint left there.
    COLORREF At(int x, int y) {
        f.grid.Invalidate();
        return f.Pixel(x, y);
    }
    GridHostFixture f;
};

TEST_F(GridPaintTest, BackgroundZonesAndCells) {
    struct Case {
        int x, y;
        COLORREF expected;
        const char* zone;
    } cases[] = {
        {20, 10, kCorner, "corner"},       {20, 50, kFixedCol, "fixed column"}, {60, 10, kFixedRow, "heading"},
        {60, 50, kCell, "cell"},           {150, 50, kOutside, "right of the cells"},
        {60, 100, kOutside, "below the cells"}, {199, 149, kOutside, "far corner"},
    };
    // The points sit inside their zones, away from lines: the corner ends at (40,20), and the
    // cells end at x 120 and y 80.
    for (const Case& c : cases)
        EXPECT_EQ(At(c.x, c.y), c.expected) << c.zone;
}

TEST_F(GridPaintTest, GridLinesTakeTheThemeColourAtEveryPaint) {
    // A colour set by hand doesn't last: the next paint replaces it with the theme's, which is why
    // the getter is read after a paint.
    f.grid.SetGridLineColor(RGB(1, 1, 1));
    // No store bound: the built-in default.
    At(0, 0);
    EXPECT_EQ(f.grid.GetGridLineColor(), 0x606060U);
    EXPECT_EQ(At(79, 30), 0x606060U);  // the vertical line at the right edge of column 1
    EXPECT_EQ(At(60, 39), 0x606060U);  // the horizontal line at the bottom of row 1
    EXPECT_EQ(At(60, 30), kCell);

    // The store is a local that gets bound by address, so it must be unbound before the test
    // returns. The checks in between are EXPECTs, which don't leave the function early; an ASSERT
    // there could skip the unbinding.
    CQVSettings store;
    QVS_Init(&store);
    QVS_SetColorAttr(QVS_CreateKey(QVS_CreateRootKey("Sys"), "Color"), "GridLine", RGB(0, 160, 0));
    EXPECT_EQ(At(79, 30), RGB(0, 160, 0));
    EXPECT_EQ(f.grid.GetGridLineColor(), RGB(0, 160, 0));
    // Without a store the next paint falls back to the default, which the cases below rely on when
    // they expect 0x606060 again.
    QVS_Init(nullptr);

    struct Case {
        int lines;
        COLORREF vertical, horizontal;
    } cases[] = {{GVL_NONE, kCell, kCell},
                 {GVL_HORZ, kCell, 0x606060},
                 {GVL_VERT, 0x606060, kCell},
                 {GVL_BOTH, 0x606060, 0x606060}};
    // Where a kind of line is off, its pixel shows the cell's background, so cells reach to their
    // last pixel. Both pixels are read in each case to show that the two directions are switched
    // independently.
    for (const Case& c : cases) {
        f.grid.SetGridLines(c.lines);
        EXPECT_EQ(At(79, 30), c.vertical) << "lines " << c.lines;
        EXPECT_EQ(At(60, 39), c.horizontal) << "lines " << c.lines;
    }
}

// The border is one pixel thick and goes round the whole client area, not round the cells:
// (199,149) is the last pixel, and (198,148) keeps the outside colour. It is drawn over the
// headings too, as (100,0) lies in row 0 and (0,75) in the fixed column.
TEST_F(GridPaintTest, BorderOnlyForARealColour) {
    EXPECT_EQ(At(199, 149), kOutside);
    f.grid.SetBorderColor(RGB(255, 0, 0));
    EXPECT_EQ(At(199, 149), RGB(255, 0, 0));
    EXPECT_EQ(At(100, 0), RGB(255, 0, 0));
    EXPECT_EQ(At(0, 75), RGB(255, 0, 0));
    EXPECT_EQ(At(198, 148), kOutside);
    f.grid.SetBorderColor(GRID_NO_BORDER);
    EXPECT_EQ(At(199, 149), kOutside);
}

TEST_F(GridPaintTest, NoDrawingWhileRedrawIsOff) {
    // Leaves a painted picture behind, so that the later read finds kCell and not an unpainted
    // pixel.
    At(0, 0);
    f.grid.SetRedraw(FALSE);
    f.grid.SetTextBkColor(RGB(0, 0, 255));
    f.grid.Invalidate();
    EXPECT_EQ(f.Pixel(60, 50), kCell);
    EXPECT_FALSE(f.grid.RedrawCell(1, 1));
    f.grid.SetRedraw(TRUE);
    // Turning redraw on again is enough for the new colour to appear; the test doesn't invalidate
    // a second time.
    EXPECT_EQ(f.Pixel(60, 50), RGB(0, 0, 255));
}

TEST_F(GridPaintTest, SingleCellRedrawRestoresItsGridLines) {
    At(0, 0);
    f.grid.SetItemBkColour(1, 1, RGB(0, 0, 200));
    EXPECT_TRUE(f.grid.RedrawCell(1, 1));
    // The pixels are read straight from the grid's window, without the Invalidate that At() does.
    // They therefore show what RedrawCell drew by itself, including the two lines on the cell's
    // last column (79) and last row (39).
    CClientDC dc(&f.grid);
    EXPECT_EQ(dc.GetPixel(60, 30), RGB(0, 0, 200));
    EXPECT_EQ(dc.GetPixel(79, 30), f.grid.GetGridLineColor());
    EXPECT_EQ(dc.GetPixel(60, 39), f.grid.GetGridLineColor());
    // A cell outside the 4 x 3 grid is refused by its return value.
    EXPECT_FALSE(f.grid.RedrawCell(9, 9));
    EXPECT_TRUE(f.grid.RedrawRow(2));
    EXPECT_TRUE(f.grid.RedrawColumn(2));
}

// Builds a picture for the eye with alignment, text colours, sort mark, selection, focus and
// border together. The code checks no more than that a file was written and where the focus is.
TEST(GridPicture, PlainGrid) {
    GridHostFixture f(8, 5, 1, 1, 360, 180);
    CTestGrid& g = f.grid;
    const char* headings[] = {"序号", "代码", "名称", "最新", "涨跌"};
    const char* rows[][4] = {{"600000", "浦发银行", "10.25", "+0.12"}, {"600036", "招商银行", "35.80", "-0.45"},
                             {"000001", "平安银行", "12.02", "0.00"},  {"000858", "五粮液", "168.30", "+2.10"},
                             {"601318", "中国平安", "48.66", "-0.31"}, {"300750", "宁德时代", "201.50", "+5.62"},
                             {"688981", "中芯国际", "52.08", "+0.88"}};
    for (int col = 0; col < 5; ++col)
        g.SetItemText(0, col, headings[col]);
    for (int row = 1; row < 8; ++row) {
        g.SetItemText(row, 0, std::to_string(row).c_str());
        for (int col = 1; col < 5; ++col) {
            // The table holds neither the heading row nor the number column, hence the minus one
            // on both indexes.
            g.SetItemText(row, col, rows[row - 1][col - 1]);
            if (col >= 3)
                g.SetItemFormat(row, col, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
    }
    g.SetItemFgColour(1, 4, RGB(220, 0, 0));
    g.SetItemFgColour(2, 4, RGB(0, 140, 0));
    g.AutoSizeColumns();
    g.SetSortColumn(3);
    g.SetSortAscending(FALSE);
    // The new bit is added to the present state, because SetItemState with the bit alone would
    // replace the others.
    g.SetItemState(3, 2, g.GetItemState(3, 2) | GVIS_SELECTED);
    g.SetFocusCell(4, 2);
    g.SetBorderColor(RGB(0, 0, 128));
    g.Invalidate();
    g.UpdateWindow();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(f.host.m_hWnd, "grid_plain.png").empty());
    // The focus cell is framed and its heading drawn sunken; the sort mark sits in row 0.
    EXPECT_EQ(f.grid.GetFocusCell(), CCellID(4, 2));
}

// The blink timer runs on the test clock: each 500 ms is one tick.
class GridBlinkTest : public ::testing::Test {
protected:
    // The clock is declared before f, so it is in place before the grid is built and its timer
    // starts, and it outlives both.
    GridBlinkTest() : clock(1000), f(4, 4, 1, 1) {}
    // Advancing the clock only makes the timer due; running the driver until idle is what delivers
    // the tick to the grid.
    void Tick() {
        clock.advance(GRID_BLINK_INTERVAL);
        f.driver.RunUntilIdle();
    }
    qvp::TestClock clock;
    GridHostFixture f;
};

TEST_F(GridBlinkTest, StepsCountDownFromFiveAndStopAtZero) {
    CGridCellBase* cell = f.grid.GetCell(2, 2);
    CGridCellBase* quiet = f.grid.GetCell(2, 1);
    cell->SetState(cell->GetState() | GVIS_BLINK);
    // A step above the highest is brought down to 5 by the first tick instead of counting 9, 8 and
    // so on. Seven ticks are needed to see 5, 4, 3, 2, 1, 0 and then that 0 stays 0.
    cell->SetBlinkStep(10);
    quiet->SetBlinkStep(3);  // no blink bit: left alone
    ASSERT_TRUE(f.grid.IsBlinkTimerRunning());
    std::vector<int> steps;
    for (int i = 0; i < 7; ++i) {
        Tick();
        steps.push_back(cell->GetBlinkStep());
    }
    EXPECT_EQ(steps, (std::vector<int>{5, 4, 3, 2, 1, 0, 0}));
    EXPECT_EQ(quiet->GetBlinkStep(), 3);
    EXPECT_NE(cell->GetState() & GVIS_BLINK, 0U);  // the bit stays; step 0 draws as usual
}

TEST_F(GridBlinkTest, DisabledTickStopsTheTimerAndEnablingRestartsIt) {
    CGridCellBase* cell = f.grid.GetCell(1, 1);
    // Setting a blink text puts the cell at step 5 by itself, with no call to SetBlinkStep.
    cell->SetBlinkText("8.88", false);
    f.grid.EnableBlink(FALSE);
    // A live tick would bring the step to 4. This one leaves it at 5 and stops the timer, so the
    // second tick changes nothing either.
    Tick();
    EXPECT_FALSE(f.grid.IsBlinkTimerRunning());
    EXPECT_EQ(cell->GetBlinkStep(), 5);
    Tick();
    EXPECT_EQ(cell->GetBlinkStep(), 5);

    f.grid.EnableBlink(TRUE);
    EXPECT_TRUE(f.grid.IsBlinkEnable());
    EXPECT_TRUE(f.grid.IsBlinkTimerRunning());
    // The count goes on from where it stood, 5 to 4 to 3, and doesn't start over.
    Tick();
    EXPECT_EQ(cell->GetBlinkStep(), 4);
    Tick();
    EXPECT_EQ(cell->GetBlinkStep(), 3);
}

TEST_F(GridBlinkTest, PictureOfTheFadeSteps) {
    CTestGrid& g = f.grid;
    g.SetColumnCount(6);
    g.SetRowCount(3);
    g.SetItemText(0, 0, "步");
    for (int col = 1; col < 6; ++col) {
        g.SetItemText(0, col, std::to_string(6 - col).c_str());
        for (int row = 1; row < 3; ++row) {
            CGridCellBase* cell = g.GetCell(row, col);
            cell->SetBlinkText("12.34", false);
            // Column 1 gets step 5 and column 5 gets step 1, so the picture shows the fade from
            // left to right.
            cell->SetBlinkStep(6 - col);
            if (row == 2)
                cell->SetBackClr(GV_BLINK_COLOR);  // fades from grey instead
        }
    }
    g.AutoSizeColumns();
    g.Invalidate();
    g.UpdateWindow();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(f.host.m_hWnd, "grid_blink.png").empty());
    CRect rect;
    ASSERT_TRUE(g.GetCellRect(1, 1, &rect));
    // At step 5, the start of the fade, the background is the full blink colour. Two pixels in
    // from the corner keeps the read off the grid lines.
    EXPECT_EQ(f.Pixel(rect.left + 2, rect.top + 2), GV_BLINK_COLOR);
    ASSERT_TRUE(g.GetCellRect(2, 5, &rect));
    EXPECT_EQ(f.Pixel(rect.left + 2, rect.top + 2), 0x7F7F7FU);
    ASSERT_TRUE(g.GetCellRect(1, 3, &rect));
    COLORREF mid = 0;
    // The middle step is compared with GetSmoothColor for 3 of 5 and not with a fixed number, so
    // it checks that the painting agrees with that function.
    CGridCellBase::GetSmoothColor(g.GetTextBkColor(), GV_BLINK_COLOR, 3, 5, mid);
    EXPECT_EQ(f.Pixel(rect.left + 2, rect.top + 2), mid);
}

// Cell tips: the grid is 300 x 200 with column 0 100 wide and row 0 50 high, so the margins are
// 20 and 10 pixels.
class GridTipTest : public ::testing::Test {
protected:
    // Three columns of 100 and four rows of 50 fill the client exactly. The cells cover the
    // conditions for a tip: (1,1) has text and bit, (1,2) only text, (3,1) only the bit, and (2,0)
    // touches the left edge.
    GridTipTest() : f(4, 3, 1, 1, 300, 200) {
        f.grid.SetColumnWidth(0, 100);
        f.grid.SetRowHeight(0, 50);
        for (int col = 1; col < 3; ++col)
            f.grid.SetColumnWidth(col, 100);
        for (int row = 1; row < 4; ++row)
            f.grid.SetRowHeight(row, 50);
        f.grid.SetItemText(1, 1, "tip of 1,1");
        f.grid.SetItemState(1, 1, f.grid.GetItemState(1, 1) | GVIS_SHOWTIP);
        f.grid.SetItemText(1, 2, "no tip bit");
        f.grid.SetItemText(2, 0, "edge");
        f.grid.SetItemState(2, 0, f.grid.GetItemState(2, 0) | GVIS_SHOWTIP);
        f.grid.SetItemState(3, 1, f.grid.GetItemState(3, 1) | GVIS_SHOWTIP);  // empty text
    }
    // Moves from a hidden tip: while a tip shows, the grid's moves go to the tip first.
    bool TipShownAt(int x, int y) {
        f.grid.GetTipWnd()->Hide();
        f.driver.MoveTo(f.grid.m_hWnd, POINT{x, y});
        f.driver.RunUntilIdle();
        return f.grid.GetTipWnd()->IsWindowVisible();
    }
    GridHostFixture f;
};

TEST_F(GridTipTest, ShownOnlyForTipCellsInsideTheMargins) {
    EXPECT_EQ(f.grid.GetTipMargins(CPoint(150, 75)), CSize(20, 10));
    // A point outside the cells has no cell size to go by and gets 10 in both directions.
    EXPECT_EQ(f.grid.GetTipMargins(CPoint(-5, -5)), CSize(10, 10));
    ASSERT_TRUE(TipShownAt(150, 75));
    EXPECT_EQ(f.grid.GetTipWnd()->GetLines(), std::list<std::string>{"tip of 1,1"});
    EXPECT_TRUE(f.grid.GetTitleTips());
    EXPECT_FALSE(TipShownAt(250, 75));  // no tip bit hides it
    EXPECT_TRUE(TipShownAt(150, 75));
    // This point lies in cell (3,1), which has the bit but was never given a text.
    EXPECT_FALSE(TipShownAt(150, 175));  // a tip bit with an empty text shows nothing
    // The margin itself is excluded: x 21 shows the tip of (2,0) and x 20 doesn't, y 11 shows the
    // heading's and y 10 doesn't.
    struct Case {
        int x, y;
        bool shown;
    } cases[] = {{21, 125, true}, {20, 125, false}, {10, 125, false}, {150, 11, true}, {150, 10, false},
                 {279, 125, false}, {150, 189, false}};
    f.grid.SetItemText(0, 1, "heading");
    f.grid.SetItemState(0, 1, f.grid.GetItemState(0, 1) | GVIS_SHOWTIP);
    for (const Case& c : cases)
        EXPECT_EQ(TipShownAt(c.x, c.y), c.shown) << c.x << "," << c.y;
    // Outside the margins the title-tips flag is rewritten off, inside on again.
    TipShownAt(5, 5);
    EXPECT_FALSE(f.grid.GetTitleTips());
    TipShownAt(150, 75);
    EXPECT_TRUE(f.grid.GetTitleTips());
}

// Follows one tip from its showing to its hiding. The left press passes to the grid and leaves the
// tip up; the leave message is taken by the tip and hides it.
TEST_F(GridTipTest, AShownTipSeesTheGridsMessagesFirstExceptTheLeftButton) {
    auto message = [this](UINT id) {
        MSG m{};
        m.hwnd = f.grid.m_hWnd;
        m.message = id;
        m.lParam = MAKELPARAM(250, 75);
        return m;
    };
    MSG move = message(WM_MOUSEMOVE), press = message(WM_LBUTTONDOWN), leave = message(WM_MOUSELEAVE);
    EXPECT_FALSE(f.grid.PreTranslateMessage(&move));  // no tip: the grid has the move
    ASSERT_TRUE(TipShownAt(150, 75));
    EXPECT_TRUE(f.grid.PreTranslateMessage(&move));  // the tip takes it (and watches for leaving)
    EXPECT_FALSE(f.grid.PreTranslateMessage(&press));
    EXPECT_TRUE(f.grid.GetTipWnd()->IsWindowVisible());
    EXPECT_TRUE(f.grid.PreTranslateMessage(&leave));
    EXPECT_FALSE(f.grid.GetTipWnd()->IsWindowVisible());
}

TEST(GridVirtualPaint, CacheHintsFrameEveryPaint) {
    GridHostFixture f(0, 0, 0, 0, 200, 100);
    f.grid.SetVirtualMode(TRUE);
    f.grid.SetColumnCount(10);
    f.grid.SetRowCount(50);
    f.grid.SetFixedRowCount(1);
    for (int col = 0; col < 10; ++col)
        f.grid.SetColumnWidth(col, 50);
    f.on_display = [](GV_DISPINFO* info) { info->item.strText = std::to_string(info->item.row); };
    // Drops the hints sent while the grid was being set up, so that index 0 is the first hint of
    // the paint below.
    f.hints.clear();
    f.grid.Invalidate();
    f.grid.UpdateWindow();
    // An ASSERT, because the lines after it read the first and the last hint.
    ASSERT_GE(f.hints.size(), 2U);
    EXPECT_EQ(f.hints[0].GetMinRow(), 1);
    EXPECT_EQ(f.hints[0].GetMinCol(), 0);
    EXPECT_EQ(f.hints[0].GetMaxCol(), 3);  // 200 pixels: columns 0..3, the fourth cut
    // A range of all -1 comes last and marks the end of the paint; the first hint names the cells
    // about to be drawn, from row 1 because row 0 is fixed.
    EXPECT_EQ(f.hints.back(), CCellRange(-1, -1, -1, -1));
    EXPECT_FALSE(f.Notes(GVN_GETDISPINFO).empty());
}

}  // namespace
