// The prepared grids: the program's defaults, equal-size expansion, the reusable virtual cell and
// its class, and the plain normal cell's sort mark and measure.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/grid/grid_cell_normal.h"
#include "controls/grid/grid_cell_normal_sys.h"
#include "controls/grid/grid_cell_theme.h"
#include "controls/grid/grid_ctrl_sys.h"
#include "controls/layout/xscroll_bar.h"
#include "controls/tests/widget_host.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/scroll_bar.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"

namespace {

// A grid of type G in a host, its client `width` x `height`.
template <class G>
class DerivedGridHost {
public:
    // The grid's constructor sets the counts and Create makes the window, after the host exists as
    // its parent. Running the driver until idle works off the messages this causes, so a test
    // starts from a settled grid.
    DerivedGridHost(int rows, int cols, int fixed_rows, int fixed_cols, int width, int height)
        : grid(rows, cols, fixed_rows, fixed_cols) {
        host.CreateHost(width + 20, height + 20);
        grid.Create(CRect(0, 0, width, height), &host, 77, WS_CHILD | WS_VISIBLE);
        driver.RunUntilIdle();
    }
    // The grid's window goes before its parent's, and the messages left over are worked off while
    // the driver member is still alive.
    ~DerivedGridHost() {
        grid.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    std::vector<int> Widths() const {
        std::vector<int> out;
        for (int col = 0; col < grid.GetColumnCount(); ++col)
            out.push_back(grid.GetColumnWidth(col));
        return out;
    }
    std::vector<int> Heights() const {
        std::vector<int> out;
        for (int row = 0; row < grid.GetRowCount(); ++row)
            out.push_back(grid.GetRowHeight(row));
        return out;
    }

    qvctest::CRecordingHost host;
    G grid;
    qvp::HeadlessDriver driver;
};


// Writes a list as runs of {count, value}: {{10, 3}, {10, 2}} becomes ten 3s followed by ten 2s.
std::vector<int> Repeat(std::vector<std::pair<int, int>> runs) {
    std::vector<int> out;
    for (auto [count, value] : runs)
        out.insert(out.end(), static_cast<size_t>(count), value);
    return out;
}

// No window is created here, so these values come from the constructor alone and not from some
// later set-up step.
TEST(GridCtrlSys, ConstructorSetsTheProgramDefaults) {
    CGridCtrlSys grid(4, 3, 1, 1);
    EXPECT_TRUE(grid.GetListMode());
    EXPECT_TRUE(grid.GetSingleRowSelection());
    EXPECT_TRUE(grid.GetSingleColSelection());
    EXPECT_TRUE(grid.GetColumnResize());
    EXPECT_FALSE(grid.GetRowResize());
    EXPECT_FALSE(grid.GetColumnHide());
    EXPECT_FALSE(grid.GetRowHide());
    EXPECT_TRUE(grid.GetHiddenColUnhide());
    EXPECT_TRUE(grid.GetHandleTabKey());
    EXPECT_TRUE(grid.GetDoubleBuffering());
    EXPECT_EQ(grid.GetGridLines(), GVL_NONE);
    EXPECT_FALSE(grid.IsEditable());
    EXPECT_FALSE(grid.GetHeaderSort());
    EXPECT_FALSE(grid.GetTitleTips());
    EXPECT_FALSE(grid.GetDragAndDrop());
    EXPECT_EQ(grid.GetSortColumn(), -1);
    EXPECT_TRUE(grid.GetSortAscending());
    EXPECT_EQ(grid.GetAutoSizeStyle(), GVS_BOTH);
    EXPECT_EQ(grid.GetDefaultCellType(), RUNTIME_CLASS(CGridCellSys));
    // The cells made while constructing are themed too, fixed ones keeping their state.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            CGridCellBase* cell = grid.GetCell(row, col);
            ASSERT_NE(cell, nullptr);
            EXPECT_NE(dynamic_cast<CGridCellSys*>(cell), nullptr) << row << "," << col;
            EXPECT_EQ(grid.IsCellFixed(row, col), row == 0 || col == 0) << row << "," << col;
        }
    // InsertRow returns the index of the new row, so this looks at a cell made after construction:
    // it must have the themed class as well.
    EXPECT_NE(dynamic_cast<CGridCellSys*>(grid.GetCell(grid.InsertRow("new"), 1)), nullptr);
}

// The client size is divided by the count, and the remainder goes out one pixel at a time from the
// front. 100 over 3 columns is 33 with 1 left, so 34, 33, 33; 50 over 20 is 2 with 10 left, so ten
// 3s and ten 2s. With 3 pixels for 5 columns the share is 0 and the remainder is not handed out
// either.
TEST(GridCtrlSys, ExpandGivesEveryColumnAndRowTheSameSize) {
    struct ExpandCase {
        int count, client;
        std::vector<int> sizes;
    };
    const ExpandCase cases[] = {
        {3, 100, {34, 33, 33}},
        {20, 50, Repeat({{10, 3}, {10, 2}})},
        {4, 40, {10, 10, 10, 10}},
        {5, 3, {0, 0, 0, 0, 0}},  // below one pixel each: nothing handed out
    };
    for (const ExpandCase& c : cases) {
        DerivedGridHost<CGridCtrlSys> columns(2, c.count, 1, 1, c.client, 200);
        // Makes one column stand out first, so that equal sizes have to come from the expansion.
        columns.grid.SetColumnWidth(2 % c.count, 70);
        columns.grid.ExpandColumnsToFit(FALSE);  // the argument is ignored: fixed columns too
        EXPECT_EQ(columns.Widths(), c.sizes) << c.count << " columns in " << c.client;

        // The same case turned by 90 degrees: the count becomes rows, and the client size that
        // matters is the height.
        DerivedGridHost<CGridCtrlSys> rows(c.count, 2, 1, 1, 200, c.client);
        rows.grid.ExpandRowsToFit(FALSE);
        EXPECT_EQ(rows.Heights(), c.sizes) << c.count << " rows in " << c.client;
    }
}

// A share computed by dividing by the count would divide by zero here, so both calls have to
// return before that.
TEST(GridCtrlSys, ExpandWithoutColumnsOrRowsChangesNothing) {
    DerivedGridHost<CGridCtrlSys> f(0, 0, 0, 0, 100, 100);
    f.grid.ExpandColumnsToFit();
    f.grid.ExpandRowsToFit();
    EXPECT_EQ(f.grid.GetColumnCount(), 0);
    EXPECT_EQ(f.grid.GetRowCount(), 0);
}

// The two grids are siblings and not base and derived: one hangs directly below the plain grid,
// the other below the themed one. A cast or IsKindOf test from one to the other therefore fails,
// although the names suggest a relation.
TEST(GridCtrlNormal, RunTimeClassesKeepTheirBases) {
    CGridCtrlNormal normal;
    CGridCtrlNormalSys normal_sys;
    EXPECT_EQ(normal.GetRuntimeClass(), RUNTIME_CLASS(CGridCtrlNormal));
    EXPECT_EQ(normal_sys.GetRuntimeClass(), RUNTIME_CLASS(CGridCtrlNormalSys));
    EXPECT_TRUE(normal.IsKindOf(RUNTIME_CLASS(CGridCtrl)));
    EXPECT_FALSE(normal.IsKindOf(RUNTIME_CLASS(CGridCtrlSys)));
    EXPECT_TRUE(normal_sys.IsKindOf(RUNTIME_CLASS(CGridCtrlSys)));
    EXPECT_FALSE(normal_sys.IsKindOf(RUNTIME_CLASS(CGridCtrlNormal)));
    // Made by name.
    for (const char* name : {"CGridCtrlNormal", "CGridCtrlNormalSys"}) {
        // CreateObject looks the class up by its name string and hands over a new object that the
        // caller must delete.
        std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(name));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, name);
        EXPECT_NE(dynamic_cast<CGridCtrl*>(made.get()), nullptr) << name;
    }
}

template <class G>
void CheckDefaultCellType(CRuntimeClass* first_class) {
    // Checks the default cell class together with the reusable cell built from it. `first_class`
    // is what the grid type starts with, before any call changes it.
    G grid(3, 3, 1, 1);
    CGridCellBase* first = grid.GetDefaultVirtualCell();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRuntimeClass(), first_class);
    EXPECT_EQ(first->GetGrid(), &grid);

    // Not a cell class: refused, nothing changes.
    EXPECT_FALSE(grid.SetDefaultCellType(RUNTIME_CLASS(CGridCtrl)));
    EXPECT_FALSE(grid.SetDefaultCellType(nullptr));
    // The same pointer as before: a refused class must not cost the grid the reusable cell it
    // already has.
    EXPECT_EQ(grid.GetDefaultVirtualCell(), first);
    EXPECT_EQ(grid.GetDefaultCellType(), first_class);

    ASSERT_TRUE(grid.SetDefaultCellType(RUNTIME_CLASS(CGridCellNormalSys)));
    // The pointer is fetched anew because the accepted class replaces the reusable cell; `first`
    // is not used from here on.
    CGridCellBase* second = grid.GetDefaultVirtualCell();
    EXPECT_EQ(second->GetRuntimeClass(), RUNTIME_CLASS(CGridCellNormalSys));
    EXPECT_EQ(second->GetGrid(), &grid);
    EXPECT_EQ(grid.GetDefaultCellType(), RUNTIME_CLASS(CGridCellNormalSys));
    // Outside virtual mode the grid's own cells are handed out, later ones of the new class.
    const int row = grid.InsertRow("600000");
    EXPECT_EQ(grid.GetCell(row, 1)->GetRuntimeClass(), RUNTIME_CLASS(CGridCellNormalSys));
    EXPECT_NE(grid.GetCell(row, 1), grid.GetCell(row, 2));
    // In a grid that stores its cells, a lookup must return the stored cell and not the reusable
    // one, even now that both are of the same class.
    EXPECT_NE(grid.GetCell(row, 1), second);
}

TEST(GridCtrlNormal, SetDefaultCellTypeReplacesTheReusableCellOrRefuses) {
    CheckDefaultCellType<CGridCtrlNormal>(RUNTIME_CLASS(CGridCell));
    CheckDefaultCellType<CGridCtrlNormalSys>(RUNTIME_CLASS(CGridCellSys));
}

template <class G>
void CheckReusableVirtualCell() {
    // Runs a virtual grid whose contents come from the host's answers to GVN_GETDISPINFO, and
    // checks that one cell object is refilled for each lookup.
    qvctest::CRecordingHost host;
    host.watched = {WM_NOTIFY};
    host.on_notify = [](NMHDR* nm) {
        if (static_cast<int>(nm->code) != GVN_GETDISPINFO)
            return;
        // The cast relies on GV_DISPINFO starting with the NMHDR that the notification points to.
        auto* info = reinterpret_cast<GV_DISPINFO*>(nm);
        info->item.strText = std::to_string(info->item.row) + "," + std::to_string(info->item.col);
        // Row 2 alone is red; the other rows answer with the default colour, so a red left in the
        // reusable cell from an earlier lookup would show.
        info->item.crFgClr = info->item.row == 2 ? RGB(255, 0, 0) : CLR_DEFAULT;
    };
    host.CreateHost(300, 200);
    G grid;
    grid.Create(CRect(0, 0, 280, 180), &host, 77, WS_CHILD | WS_VISIBLE);
    grid.SetVirtualMode(TRUE);
    grid.SetRowCount(50);
    grid.SetColumnCount(4);
    grid.SetFixedRowCount(1);
    ASSERT_TRUE(grid.SetDefaultCellType(RUNTIME_CLASS(CGridCellNormalSys)));

    CGridCellBase* first = grid.GetCell(2, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, grid.GetDefaultVirtualCell());
    EXPECT_EQ(first->GetRuntimeClass(), RUNTIME_CLASS(CGridCellNormalSys));
    EXPECT_STREQ(first->GetText(), "2,1");
    EXPECT_EQ(first->GetTextClr(), RGB(255, 0, 0));
    // Fetching a second cell overwrites the first one's contents, as both are the same object.
    // Code that needs two cells of a virtual grid at once has to copy what it wants from the first
    // before asking for the second.
    CGridCellBase* second = grid.GetCell(40, 3);
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first->GetText(), "40,3");
    EXPECT_EQ(first->GetTextClr(), CLR_DEFAULT);
    EXPECT_FALSE(first->IsFixed());
    // The fixed state belongs to the refill too: the object that was just an ordinary cell for
    // (40,3) now reports itself fixed for the heading row.
    EXPECT_TRUE(grid.GetCell(0, 3)->IsFixed());
    EXPECT_EQ(grid.GetCell(50, 0), nullptr);  // outside: no cell, not the reusable one

    // The virtual order resets to the identity, one entry per row.
    grid.SetRowCount(7);
    // The row count has just dropped from 50 to 7, so an order kept at its old length would still
    // hold rows that are gone.
    grid.ResetVirtualOrder();
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    // A paint draws every visible cell through the reusable cell without failing.
    grid.Invalidate();
    // Paints at once instead of waiting for the message loop, while the grid and its host still
    // exist.
    grid.UpdateWindow();
    grid.DestroyWindow();
    host.DestroyWindow();
}

TEST(GridCtrlNormal, VirtualModeHandsOutOneReusableCell) {
    // Declared ahead of the two runs so that it outlives the windows they create and can work off
    // what they leave behind.
    qvp::HeadlessDriver driver;
    CheckReusableVirtualCell<CGridCtrlNormal>();
    CheckReusableVirtualCell<CGridCtrlNormalSys>();
    driver.RunUntilIdle();
}

TEST(GridCtrlNormal, DeleteNonFixedRowsKeepsTheHeadings) {
    DerivedGridHost<CGridCtrlNormalSys> f(30, 3, 1, 1, 200, 100);
    f.grid.SetItemText(0, 1, "price");
    EXPECT_TRUE(f.grid.DeleteNonFixedRows());
    EXPECT_EQ(f.grid.GetRowCount(), 1);
    EXPECT_EQ(f.grid.GetItemText(0, 1), "price");
    // Asking for the visible range with no scrolling row left must not name a data row: the
    // largest row may be 0 at most.
    const CCellRange visible = f.grid.GetVisibleNonFixedCellRange(nullptr, TRUE, TRUE);
    EXPECT_LE(visible.GetMaxRow(), 0);
}

// ---- Bringing a cell to a corner ----

// 12 x 12 cells of 40 x 20 pixels, one fixed row and column, both external bars, in a
// `width` x `height` window: 200 x 100 shows exactly 4 x 4 scrolling cells, 190 x 90 shows 3 x 3
// and part of a fourth.
template <class G>
class EnsureFixture {
public:
    // With 40 x 20 cells the headings take 40 pixels of the width and 20 of the height. 200 x 100
    // leaves 160 x 80, four whole cells each way; 190 x 90 leaves 150 x 70, three whole cells with
    // 30 and 10 pixels of the fourth.
    static constexpr int kCount = 12, kWidth = 40, kHeight = 20;

    EnsureFixture(int width, int height) : f(kCount, kCount, 1, 1, width, height) {
        for (int i = 0; i < kCount; ++i) {
            f.grid.SetColumnWidth(i, kWidth);
            f.grid.SetRowHeight(i, kHeight);
        }
        CRect h(0, 400, 200, 412), v(400, 0, 412, 200);
        EXPECT_TRUE(hbar.Create(WS_CHILD | WS_VISIBLE, &f.host, &h, 301));
        EXPECT_TRUE(vbar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, &f.host, &v, 302));
        // The bars are children of the host and siblings of the grid, so the grid has to be named
        // as their owner.
        hbar.SetOwner(&f.grid);
        vbar.SetOwner(&f.grid);
        // Attached after the sizes are set, since the bars' ranges depend on them; tests that
        // change sizes later attach the bars again for the same reason.
        f.grid.SetScrollBar(&hbar, &vbar);
    }
    // The bars are declared after `f` and so are destroyed before the grid. Detaching them here
    // keeps the grid from holding pointers to dead bars while its window is taken down.
    ~EnsureFixture() { f.grid.SetScrollBar(nullptr, nullptr); }

    // Scrolled so that (row, col) is the first scrolling cell shown (uniform sizes assumed).
    void ScrollTo(int row, int col) {
        // Positions are in pixels and count from the first scrolling cell: (6,6) means 5 * 40 =
        // 200 across and 5 * 20 = 100 down.
        hbar.SetScrollPos((col - 1) * kWidth, FALSE);
        vbar.SetScrollPos((row - 1) * kHeight, FALSE);
        // Moving the bars by hand sends the grid no scroll message, so this call has it work out
        // its first cell from the new positions.
        f.grid.GetTopleftNonFixedCell(TRUE);
    }
    CRect Rect(int row, int col) {
        CRect rect(0, 0, 0, 0);
        EXPECT_TRUE(f.grid.GetCellRect(row, col, &rect)) << row << "," << col;
        return rect;
    }
    CRect Client() {
        CRect client;
        f.grid.GetClientRect(&client);
        return client;
    }
    // The cell starts right at the fixed headings.
    bool AtTopLeft(int row, int col) {
        const CRect rect = Rect(row, col);
        return rect.left == f.grid.GetFixedColumnWidth() && rect.top == f.grid.GetFixedRowHeight();
    }
    // The cell is whole, and the room left right of and below it holds no whole further cell.
    bool AtBottomRight(int row, int col) {
        const CRect rect = Rect(row, col), client = Client();
        // A cell's rectangle ends on its last pixel, so a cell flush with a client 200 wide has
        // its right at 199 and leaves 199 - 199 = 0. In the 190 wide window the third column ends
        // at 159 and leaves 30, less than the 40 the next one needs, so that passes too.
        const bool whole = rect.right < client.right && rect.bottom < client.bottom;
        auto width = [this](int c) { return f.grid.GetColumnWidth(c); };
        auto height = [this](int r) { return f.grid.GetRowHeight(r); };
        return whole && client.right - 1 - rect.right < NextShown(col, width) &&
               client.bottom - 1 - rect.bottom < NextShown(row, height);
    }
    // The size of the first column (row) after `index` with a size above 0; "endless" when none.
    template <class SizeOf>
    static int NextShown(int index, SizeOf size_of) {
        for (int i = index + 1; i < kCount; ++i)
            if (size_of(i) > 0)
                return size_of(i);
        // After the last column or row any room may be left over, so the size returned is larger
        // than a window's could be.
        return 1 << 20;
    }
    std::pair<int, int> Positions() const { return {hbar.GetScrollPos(), vbar.GetScrollPos()}; }

    DerivedGridHost<G> f;
    CXScrollBar hbar, vbar;
};

// One target cell for both corner calls; `what` appears in failure messages.
struct CornerCase {
    const char* what;
    int row, col;
};

// From (6, 6), where the visible range is rows and columns 6 to 9 (6 to 8 whole in the smaller
// window).
constexpr CornerCase kCornerCases[] = {
    {"left", 6, 4},
    {"right", 6, 11},
    {"above", 4, 6},
    {"below", 11, 7},
    {"inside", 7, 7},
    {"left and above", 4, 4},
    {"right and below", 10, 11},
};

template <class G>
void CheckCorners(int width, int height) {
    // Builds a new fixture for both calls of each case, so that every move starts from (6,6) and
    // not from where the last one ended. The top-left call uses the form with row and column, the
    // bottom-right call the one with a cell ID, which covers both.
    for (const CornerCase& c : kCornerCases) {
        EnsureFixture<G> top(width, height);
        top.ScrollTo(6, 6);
        EXPECT_TRUE(top.f.grid.EnsureTopLeftCell(c.row, c.col));
        // For column 11 this asks more than showing the cell: the last column must be able to
        // scroll right up to the headings, with blank space after it.
        EXPECT_TRUE(top.AtTopLeft(c.row, c.col)) << "top-left " << c.what << " in " << width << "x" << height;

        EnsureFixture<G> bottom(width, height);
        bottom.ScrollTo(6, 6);
        EXPECT_TRUE(bottom.f.grid.EnsureBottomRightCell(CCellID(c.row, c.col)));
        EXPECT_TRUE(bottom.AtBottomRight(c.row, c.col))
            << "bottom-right " << c.what << " in " << width << "x" << height;
    }
}

TEST(GridCtrlNormalEnsure, CellEndsAtTheCornerAskedFor) {
    // The larger window ends on a cell border and the smaller one cuts through a cell, where
    // counting a part cell as whole would leave the target clipped.
    for (auto [width, height] : {std::pair{200, 100}, std::pair{190, 90}}) {
        CheckCorners<CGridCtrlNormal>(width, height);
        CheckCorners<CGridCtrlNormalSys>(width, height);
    }
}

template <class G>
void CheckRefusals() {
    // The cells tried lie just outside on either side, -1 and 12 where 0 to 11 are valid. Both
    // forms of each method must refuse them and leave the bars alone.
    EnsureFixture<G> e(200, 100);
    e.ScrollTo(3, 3);
    const auto before = e.Positions();
    for (const CCellID& cell :
         {CCellID(-1, 5), CCellID(5, -1), CCellID(12, 5), CCellID(5, 12), CCellID(-1, -1)}) {
        EXPECT_FALSE(e.f.grid.EnsureTopLeftCell(cell)) << cell.row << "," << cell.col;
        EXPECT_FALSE(e.f.grid.EnsureTopLeftCell(cell.row, cell.col)) << cell.row << "," << cell.col;
        EXPECT_FALSE(e.f.grid.EnsureBottomRightCell(cell)) << cell.row << "," << cell.col;
        EXPECT_FALSE(e.f.grid.EnsureBottomRightCell(cell.row, cell.col)) << cell.row << "," << cell.col;
        // EnsureVisible is called without a result to check, so the unchanged positions are the
        // proof that it did nothing.
        e.f.grid.EnsureVisible(cell);
        e.f.grid.EnsureVisible(cell.row, cell.col);
        EXPECT_EQ(e.Positions(), before) << cell.row << "," << cell.col;
    }
    // Drawing off: nothing moves even for a cell far away.
    e.f.grid.SetRedraw(FALSE);
    EXPECT_FALSE(e.f.grid.EnsureTopLeftCell(10, 10));
    EXPECT_FALSE(e.f.grid.EnsureBottomRightCell(CCellID(10, 10)));
    e.f.grid.EnsureVisible(10, 10);
    EXPECT_EQ(e.Positions(), before);
    e.f.grid.SetRedraw(TRUE);
    // The same cell as before, now with drawing on again: it does scroll into view, which shows
    // that the refusals above were due to the drawing state and not to the cell.
    e.f.grid.EnsureVisible(CCellID(10, 10));
    EXPECT_TRUE(e.f.grid.IsCellVisible(10, 10));
}

TEST(GridCtrlNormalEnsure, RefusesCellsOutsideTheGridAndWhileDrawingIsOff) {
    CheckRefusals<CGridCtrlNormal>();
    CheckRefusals<CGridCtrlNormalSys>();
}

// A grid whose scrolling takes the keyboard focus, as ending an edit on the way may.
template <class G>
class GridTakingFocus : public G {
public:
    using G::G;
    // Counts the scroll messages handled, so a test can tell that focus was really taken and that
    // its return is not there by chance.
    int taken = 0;

protected:
    // Takes the focus before the real scrolling runs, so the base handler already works with the
    // focus moved.
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override {
        Take();
        G::OnHScroll(code, pos, bar);
    }
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override {
        Take();
        G::OnVScroll(code, pos, bar);
    }

private:
    void Take() {
        ++taken;
        // `this->` is needed because the base class depends on the template parameter, and a bare
        // name could resolve to the global SetFocus instead.
        this->SetFocus();
    }
};

template <class G>
void CheckFocusGoesBack() {
    EnsureFixture<GridTakingFocus<G>> e(200, 100);
    e.ScrollTo(6, 6);
    e.f.host.SetFocus();
    // An ASSERT, because the checks below mean nothing unless the host really has the focus to
    // begin with.
    ASSERT_EQ(::GetFocus(), e.f.host.GetSafeHwnd());
    // From (6,6) this target lies above and to the right, so both axes have to scroll.
    EXPECT_TRUE(e.f.grid.EnsureTopLeftCell(2, 10));
    EXPECT_GT(e.f.grid.taken, 0);
    EXPECT_EQ(::GetFocus(), e.f.host.GetSafeHwnd());

    // Reset, so that the second count comes from the bottom-right call alone.
    e.f.grid.taken = 0;
    EXPECT_TRUE(e.f.grid.EnsureBottomRightCell(11, 5));
    EXPECT_GT(e.f.grid.taken, 0);
    EXPECT_EQ(::GetFocus(), e.f.host.GetSafeHwnd());
}

TEST(GridCtrlNormalEnsure, KeyboardFocusReturnsToTheWindowThatHadIt) {
    CheckFocusGoesBack<CGridCtrlNormal>();
    CheckFocusGoesBack<CGridCtrlNormalSys>();
}

// Zero-width columns and zero-height rows are passed by their neighbours' line steps: the steps
// are counted over the shown ones only.
TEST(GridCtrlNormalEnsure, StepsCountOnlyShownColumnsAndRows) {
    // Columns and rows 3 and 7 are hidden in each case. Going from 1 to 5 passes 2, 4 and 5, three
    // steps where the indexes differ by four; going from 10 back to 2 takes six steps and not
    // eight. Counting hidden ones would scroll too far.
    struct HiddenCase {
        const char* what;
        bool top_left;
        int start, target;  // the same row and column: both axes at once
    };
    const HiddenCase cases[] = {
        {"top-left right across a hidden one", true, 1, 5},
        {"top-left right, the one before hidden", true, 1, 8},
        {"top-left left across two hidden", true, 10, 2},
        {"top-left left onto the one after a hidden", true, 9, 4},
        {"bottom-right right across a hidden one", false, 1, 10},
        {"bottom-right left across a hidden one", false, 8, 6},
    };
    for (const HiddenCase& c : cases) {
        EnsureFixture<CGridCtrlNormalSys> e(200, 100);
        e.f.grid.SetColumnWidth(3, 0);
        e.f.grid.SetColumnWidth(7, 0);
        e.f.grid.SetRowHeight(3, 0);
        e.f.grid.SetRowHeight(7, 0);
        e.f.grid.SetScrollBar(&e.hbar, &e.vbar);  // the bars' ranges for the new sizes
        // ScrollTo assumes uniform sizes and can't be used here, so the start is reached with the
        // method under test and asserted before the real move.
        e.f.grid.EnsureTopLeftCell(c.start, c.start);
        ASSERT_TRUE(e.AtTopLeft(c.start, c.start)) << c.what;
        if (c.top_left) {
            EXPECT_TRUE(e.f.grid.EnsureTopLeftCell(c.target, c.target));
            EXPECT_TRUE(e.AtTopLeft(c.target, c.target)) << c.what;
        } else {
            EXPECT_TRUE(e.f.grid.EnsureBottomRightCell(c.target, c.target));
            EXPECT_TRUE(e.AtBottomRight(c.target, c.target)) << c.what;
        }
    }
}

// Rows of 10 pixels, then rows of 40: stepping back as many rows as lie between leaves room
// below the cell, which further line steps take up.
TEST(GridCtrlNormalEnsure, BottomRightTakesUpRoomLeftBelowTheCell) {
    // The headings leave 80 pixels of height. With row 10 on top, rows 10 and 11 fill them with 40
    // each; at the end rows 2 to 9 fill them with 8 * 10. One step back brings row 9 into view at
    // the top, and seven more are needed to bring it down to the bottom edge.
    EnsureFixture<CGridCtrlNormal> e(200, 100);
    for (int row = 1; row < 10; ++row)
        e.f.grid.SetRowHeight(row, 10);
    for (int row = 10; row < EnsureFixture<CGridCtrlNormal>::kCount; ++row)
        e.f.grid.SetRowHeight(row, 40);
    e.f.grid.SetScrollBar(&e.hbar, &e.vbar);  // the bars' ranges for the new sizes
    ASSERT_TRUE(e.f.grid.EnsureTopLeftCell(10, 1));
    ASSERT_TRUE(e.AtTopLeft(10, 1));
    EXPECT_TRUE(e.f.grid.EnsureBottomRightCell(9, 4));
    // Flush with the client: 20 + 80 - 1 = 99, the last pixel row of a client 100 high.
    EXPECT_EQ(e.Rect(9, 4).bottom, e.Client().bottom - 1);
    // Row 2 on top also shows that the steps stop in time: one more would push row 9 partly out of
    // view.
    EXPECT_EQ(e.f.grid.GetTopleftNonFixedCell(TRUE).row, 2);
}

// A cell that cannot reach the bottom (too few rows above it, or a fixed row that never moves)
// stops once a line step changes nothing: it ends shown, as low as it goes.
TEST(GridCtrlNormalEnsure, BottomRightStopsWhereTheCellCannotGoLower) {
    // All the targets lie above the starting row 8, and at position 0 none reaches the bottom
    // edge: row 2 ends 60 pixels down in a window of 100. The call still returns TRUE, so the
    // result says that the cell was handled and not that it sits in the corner.
    struct StuckCase {
        const char* what;
        int row, col;
    };
    for (const StuckCase& c :
         {StuckCase{"near the start", 2, 6}, StuckCase{"first row", 1, 1}, StuckCase{"fixed row", 0, 6}}) {
        EnsureFixture<CGridCtrlNormalSys> e(200, 100);
        e.ScrollTo(8, 2);
        EXPECT_TRUE(e.f.grid.EnsureBottomRightCell(c.row, c.col)) << c.what;
        EXPECT_EQ(e.vbar.GetScrollPos(), 0) << c.what;
        EXPECT_TRUE(e.f.grid.IsCellVisible(c.row, c.col)) << c.what;
    }
}

TEST(GridCtrlNormalEnsure, VisibleRangeFormsCountPartCellsAsAsked) {
    // Scrolled to (2,2), the 150 x 70 pixels beside the headings hold columns and rows 2 to 4
    // whole and a part of 5. Counting part cells gives a range up to (5,5), otherwise up to (4,4).
    EnsureFixture<CGridCtrlNormal> normal(190, 90);
    normal.ScrollTo(2, 2);
    CRect rect;
    EXPECT_EQ(normal.f.grid.GetVisibleNonFixedCellRange(&rect, TRUE), CCellRange(2, 2, 5, 5));
    EXPECT_EQ(rect, CRect(0, 0, 190, 90));

    EnsureFixture<CGridCtrlNormalSys> sys(190, 90);
    sys.ScrollTo(2, 2);
    EXPECT_EQ(sys.f.grid.GetVisibleNonFixedCellRange(nullptr, TRUE, TRUE), CCellRange(2, 2, 5, 5));
    EXPECT_EQ(sys.f.grid.GetVisibleNonFixedCellRange(&rect, TRUE, FALSE), CCellRange(2, 2, 4, 4));
    // Without part cells the rectangle ends at the last whole one, headings included: 40 + 3 * 40
    // = 160 and 20 + 3 * 20 = 80.
    EXPECT_EQ(rect, CRect(0, 0, 160, 80));
}

// The plain normal cell drawn by hand into a memory DC of the grid's size.
class NormalCellTest : public ::testing::Test {
protected:
    // The cell is not stored in the grid; SetGrid merely lets it read the grid's sort column and
    // default cells. It gets a heading's state, since the sort mark belongs to headings, and plain
    // black on white, so that pixels can be compared exactly.
    NormalCellTest() : f(4, 3, 1, 1, 300, 200) {
        CClientDC screen(&f.grid);
        mem.CreateCompatibleDC(&screen);
        // Made compatible with the window's DC and not with `mem`, which starts out with a
        // monochrome bitmap and would lose the colours the tests look for.
        bitmap.CreateCompatibleBitmap(&screen, 300, 200);
        mem.SelectObject(&bitmap);
        mem.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
        cell.SetGrid(&f.grid);
        cell.SetState(GVIS_FIXED | GVIS_FIXEDROW);
        cell.SetBackClr(RGB(255, 255, 255));
        cell.SetTextClr(RGB(0, 0, 0));
    }
    // Pixels of the sort mark's shadow colour in columns [from, to) of the cell's rectangle.
    int Shadow(int from, int to) {
        int n = 0;
        for (int y = kCell.top; y < kCell.bottom; ++y)
            for (int x = from; x < to; ++x)
                n += mem.GetPixel(x, y) == GetSysColor(COLOR_3DSHADOW);
        return n;
    }
    // The rightmost column holding text-coloured pixels; -1 when none.
    int RightmostText() {
        // Scans from the right edge inwards, so the first hit is the answer.
        for (int x = kCell.right - 1; x >= kCell.left; --x)
            for (int y = kCell.top; y < kCell.bottom; ++y)
                if (mem.GetPixel(x, y) == RGB(0, 0, 0))
                    return x;
        return -1;
    }

    // Columns 10 to 129 and rows 10 to 39 as the loops read it: right and bottom are not included.
    const CRect kCell{10, 10, 130, 40};
    DerivedGridHost<CGridCtrl> f;
    CDC mem;
    CBitmap bitmap;
    CGridCellNormal cell;
};

TEST_F(NormalCellTest, SortMarkSitsAwayFromTheText) {
    f.grid.SetSortColumn(1);
    // (10 + 130) / 2 = 70. A mark counts as left or right by the half in which its shadow pixels
    // lie, whatever its exact place.
    const int mid = (kCell.left + kCell.right) / 2;
    struct MarkCase {
        DWORD format;
        bool mark_left;
    };
    for (const MarkCase& c : {MarkCase{DT_RIGHT | DT_VCENTER | DT_SINGLELINE, true},
                              MarkCase{DT_CENTER | DT_VCENTER | DT_SINGLELINE, true},
                              MarkCase{DT_LEFT | DT_VCENTER | DT_SINGLELINE, false}}) {
        // Wipes the last case's picture, whose mark could otherwise be counted again in the other
        // half.
        mem.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
        cell.SetFormat(c.format);
        cell.SetText("x");
        ASSERT_TRUE(cell.Draw(&mem, 0, 1, kCell));
        EXPECT_EQ(Shadow(kCell.left, mid) > 0, c.mark_left) << c.format;
        EXPECT_EQ(Shadow(mid, kCell.right) > 0, !c.mark_left) << c.format;
    }
    // Another column, or a row below the headings: no mark.
    mem.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
    cell.SetFormat(DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    ASSERT_TRUE(cell.Draw(&mem, 0, 2, kCell));
    ASSERT_TRUE(cell.Draw(&mem, 1, 1, CRect(kCell.left, kCell.top + 50, kCell.right, kCell.bottom + 50)));
    EXPECT_EQ(Shadow(kCell.left, kCell.right), 0);
}

TEST_F(NormalCellTest, MarkedTextEllipsisesInsteadOfRunningOver) {
    cell.SetFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    cell.SetText("a long heading text that cannot fit the cell at all");
    // Sorting by another column first draws the same text without a mark, which shows that it does
    // paint black pixels.
    f.grid.SetSortColumn(2);
    ASSERT_TRUE(cell.Draw(&mem, 0, 1, kCell));
    const int unmarked = RightmostText();
    mem.FillSolidRect(0, 0, 300, 200, RGB(255, 255, 255));
    f.grid.SetSortColumn(1);
    ASSERT_TRUE(cell.Draw(&mem, 0, 1, kCell));
    // The text stops short of the mark at the right.
    int text_right = -1;
    // Columns are visited from left to right and a later hit overwrites an earlier one, so the
    // rightmost text column remains.
    for (int x = kCell.left; x < kCell.right; ++x)
        for (int y = kCell.top + 2; y < kCell.top + 12; ++y)
            if (mem.GetPixel(x, y) == RGB(0, 0, 0))
                text_right = x;
    EXPECT_GT(unmarked, 0);
    // The limit is 130 - 8 = 122, which keeps the text out of the strip at the right where the
    // mark is drawn.
    EXPECT_LT(text_right, kCell.right - 8);
}

TEST_F(NormalCellTest, ExtentRespectsTheDefaultWidth) {
    // The width goes into the default cell for ordinary cells, so the measured cell's fixed state
    // must be cleared below for it to use this default.
    CGridDefaultCell* def = static_cast<CGridDefaultCell*>(f.grid.GetDefaultCell(FALSE, FALSE));
    def->SetWidth(80);
    cell.SetState(0);
    CClientDC dc(&f.grid);
    cell.SetFormat(DT_LEFT | DT_SINGLELINE);
    // The default width is a lower limit for single-line text: "1" is far narrower and still
    // measures 80, while the longer text may go beyond it.
    EXPECT_EQ(cell.GetTextExtent("1", &dc).cx, 80);
    const CSize wide = cell.GetTextExtent("a text far wider than eighty pixels", &dc);
    EXPECT_GT(wide.cx, 80);

    // One wrapped paragraph wraps at the default width: taller, and no wider than it plus margins.
    cell.SetFormat(DT_LEFT | DT_WORDBREAK);
    const CSize wrapped = cell.GetTextExtent("one two three four five six seven eight", &dc);
    const int margin = static_cast<int>(cell.GetMargin());
    // With word breaks the default width acts as the upper limit instead, apart from one margin on
    // either side, and the text grows downwards.
    EXPECT_LE(wrapped.cx, 80 + 2 * margin);
    EXPECT_GT(wrapped.cy, cell.GetTextExtent("one", &dc).cy);
    // Without a text: the base measure (the default cell's size).
    EXPECT_EQ(cell.GetTextExtent("", &dc).cx, 80);
}


TEST(NormalCellCopy, CopiesLikeEveryCellAndTheThemedOneKeepsMaskAndStyle) {
    CGridCtrl grid(3, 3, 1, 1);
    LOGFONT lf{};
    lf.lfHeight = -17;
    std::strcpy(lf.lfFaceName, "SimSun");

    CGridCellNormal source;
    source.SetGrid(&grid);
    source.SetText("600000");
    source.SetFormat(DT_RIGHT | DT_SINGLELINE);
    source.SetTextClr(RGB(1, 2, 3));
    source.SetFont(&lf);
    source.SetMargin(4);
    CGridCellNormal copy;
    copy = source;
    EXPECT_EQ(copy.GetGrid(), &grid);
    EXPECT_STREQ(copy.GetText(), "600000");
    EXPECT_EQ(copy.GetFormat(), static_cast<DWORD>(DT_RIGHT | DT_SINGLELINE));
    EXPECT_EQ(copy.GetTextClr(), RGB(1, 2, 3));
    ASSERT_FALSE(copy.IsDefaultFont());
    // The copy holds its own LOGFONT with the same contents. Were the pointer shared, changing or
    // destroying one cell would affect the font of the other.
    EXPECT_NE(copy.GetFont(), source.GetFont());
    EXPECT_EQ(copy.GetFont()->lfHeight, -17);
    EXPECT_EQ(copy.GetMargin(), 4U);
    // Self-assignment must keep the contents; an operator that clears its target before copying
    // would lose the text here.
    copy = copy;
    EXPECT_STREQ(copy.GetText(), "600000");

    // The themed cell adds a symbol mask and a drawing style to what the plain cell holds, and its
    // assignment has to carry both over along with the text.
    CGridCellNormalSys themed;
    themed.SetGrid(&grid);
    themed.SetText("0.25");
    themed.SetShowSymbol(GVSS_SHOW_PLUS);
    themed.SetDrawTextNormalStyle(CGridCellNormalSys::E_DRAW_BAR);
    CGridCellNormalSys themed_copy;
    themed_copy = themed;
    EXPECT_STREQ(themed_copy.GetText(), "0.25");
    EXPECT_EQ(themed_copy.GetShowSymbol(), GVSS_SHOW_PLUS);
    EXPECT_EQ(themed_copy.GetDrawTextNormalStyle(), CGridCellNormalSys::E_DRAW_BAR);
}

}  // namespace
