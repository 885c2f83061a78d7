// Grid input through the test driver, the owner logging notifications: selection ranges and the
// selected-rows list, keys (arrows at the ends, Tab wrap, page and end keys, the blind key),
// clicks, divider drags, right and double clicks, the external bars, the wheel, EnsureVisible,
// auto-scroll, the window-drag mode, check cells in the headings, fixed-column clicks, the title
// tip the grid keeps hidden and keyboard edits of cells out of view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/grid/grid_cell_check.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/layout/tip_wnd.h"
#include "controls/layout/xscroll_bar.h"
#include "controls/tests/grid_fixture.h"
#include "platform/controls/controls.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/system_parameters.h"
#include "platform/sys/tick.h"

namespace {

using qvgridtest::GridHostFixture;
using qvgridtest::GridNote;

// Records what the call-back interface is told.
class GridInputCallbacks : public CGridCtrlCB {
public:
    // The cell arrives by reference, so a copy is stored and stays valid after the call.
    void OnGridFixedRowClick(CCellID& cell) override { fixed_row_clicks.push_back(cell); }
    void OnGridFixedColumnClick(CCellID& cell) override { fixed_col_clicks.push_back(cell); }
    void OnGridHScroll() override { ++hscrolls; }
    void OnGridVScroll() override { ++vscrolls; }
    // Required by the interface but not recorded, as no test here looks at moves.
    void OnGridMove(int, int) override {}
    bool OnGridEndEdit(int, int, std::string, std::string) override { return true; }
    std::vector<CCellID> fixed_row_clicks, fixed_col_clicks;
    int hscrolls = 0, vscrolls = 0;
};

// 10 x 6 cells, one fixed row and column, columns 40 wide and rows 20 high, in a 200 x 100
// window: columns 1-4 and rows 1-4 show at position 0.
class GridInputTest : public ::testing::Test {
protected:
    // Each test's pixel numbers rest on these sizes: column c starts at x = 40c and row r at y =
    // 20r while nothing is scrolled, so column 5 starts at x 200, just outside the window.
    static constexpr int kRows = 10, kCols = 6, kWidth = 40, kHeight = 20;

    GridInputTest() : clock(50000), f(kRows, kCols, 1, 1, 200, 100) {
        for (int col = 0; col < kCols; ++col)
            grid().SetColumnWidth(col, kWidth);
        for (int row = 0; row < kRows; ++row)
            grid().SetRowHeight(row, kHeight);
        grid().FillCoordinates();
        // Replaces the fixture's shorter list, so that posted commands and requests to leave the
        // control are logged as well.
        f.host.watched = {WM_NOTIFY, WM_COMMAND, WM_NEXTDLGCTL};
    }
    qvgridtest::CTestGrid& grid() { return f.grid; }

    // Tests that need scrolling call this first; without it the grid refuses to move to cells
    // outside the window. The bars are siblings of the grid, and making it their owner sends their
    // scrolling to it. An ASSERT failing here ends this helper only, not the calling test.
    void GiveBars() {
        CRect h(100, 400, 300, 412), v(400, 100, 412, 300);
        ASSERT_TRUE(hbar.Create(WS_CHILD | WS_VISIBLE, &f.host, &h, 301));
        ASSERT_TRUE(vbar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, &f.host, &v, 302));
        hbar.SetOwner(&f.grid);
        vbar.SetOwner(&f.grid);
        grid().SetScrollBar(&hbar, &vbar);
    }
    // The centre of a cell at the current scroll position.
    POINT Centre(int row, int col) {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        CRect rect;
        EXPECT_TRUE(grid().GetCellRect(row, col, &rect)) << row << "," << col;
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    // The modifier goes down and is processed before the click, and is released afterwards, so it
    // cannot affect the next input. A modifier of 0 means none.
    void Click(POINT p, int modifier = 0) {
        clock.advance(2000);  // never a double click
        if (modifier)
            f.driver.KeyDown(modifier);
        f.driver.RunUntilIdle();
        f.driver.Click(grid().GetSafeHwnd(), p);
        if (modifier)
            f.driver.KeyUp(modifier);
        f.driver.RunUntilIdle();
    }
    void Key(int vk, int modifier = 0) {
        // Keys go to the window with the focus, so the grid takes it before anything is pressed.
        grid().SetFocus();
        if (modifier)
            f.driver.KeyDown(modifier);
        f.driver.RunUntilIdle();
        f.driver.Key(vk);
        if (modifier)
            f.driver.KeyUp(modifier);
        f.driver.RunUntilIdle();
    }
    // The grid's own notes, without display requests.
    std::vector<GridNote> GridNotes() const {
        std::vector<GridNote> out;
        for (const GridNote& n : f.notes)
            if (n.code != GVN_GETDISPINFO)
                out.push_back(n);
        return out;
    }
    // The position is passed by reference and moved on by each call, becoming null after the last
    // row. The result keeps the order of the grid's own list, which need not be ascending.
    std::vector<int> SelectedRows() {
        std::vector<int> rows;
        POSITION pos = grid().GetFirstSelectedRowPosition();
        while (pos)
            rows.push_back(grid().GetNextSelectedRow(pos));
        return rows;
    }

    // Must stay above f: members are built in this order, so the test clock is already running
    // when the grid and the driver are made.
    qvp::TestClock clock;
    GridHostFixture f;
    CXScrollBar hbar, vbar;
};

// ---- Selection ----

TEST_F(GridInputTest, SelectedRangeAndStateBits) {
    struct Case {
        const char* what;
        CCellRange set;
        // An empty selection is reported as (10, 6, -1, -1), with the minimum above the maximum.
        // No cell is in range of that, so the loop over the state bits works for empty cases
        // without a special branch.
        CCellRange expected;  // of GetSelectedCellRange
        int count;
    } cases[] = {
        {"a block", CCellRange(2, 2, 3, 4), CCellRange(2, 2, 3, 4), 6},
        {"fixed cells are selected too", CCellRange(0, 0, 1, 1), CCellRange(0, 0, 1, 1), 4},
        {"the last cell", CCellRange(9, 5, 9, 5), CCellRange(9, 5, 9, 5), 1},
        {"beyond the rows selects nothing", CCellRange(8, 1, 10, 2), CCellRange(kRows, kCols, -1, -1), 0},
        {"minimum above maximum selects nothing", CCellRange(3, 3, 2, 3), CCellRange(kRows, kCols, -1, -1), 0},
        {"all -1 clears", CCellRange(), CCellRange(kRows, kCols, -1, -1), 0},
    };
    grid().SetSelectedRange(1, 1, 1, 5);  // replaced by each case
    for (const Case& c : cases) {
        // Five cells are selected anew before each case, so a case that ends with a count of 0
        // shows the old selection was cleared, not merely that nothing was added.
        grid().SetSelectedRange(1, 1, 1, 5);
        grid().SetSelectedRange(c.set);
        EXPECT_EQ(grid().GetSelectedCellRange(), c.expected) << c.what;
        EXPECT_EQ(grid().GetSelectedCount(), c.count) << c.what;
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kCols; ++col)
                EXPECT_EQ((grid().GetItemState(row, col) & GVIS_SELECTED) != 0, c.expected.InRange(row, col))
                    << c.what << " " << row << "," << col;
    }
    // Runs after the last case, which cleared the selection, so it checks that the inverted range
    // counts as invalid.
    EXPECT_FALSE(grid().GetSelectedCellRange().IsValid());
}

TEST_F(GridInputTest, DeselectingPartOfARangeAndDisabledSelection) {
    grid().SetSelectedRange(2, 1, 4, 3);
    // The last FALSE takes cells out instead of selecting them: 3 x 3 cells less the middle one
    // leaves 8.
    grid().SetSelectedRange(3, 2, 3, 2, FALSE, FALSE);
    EXPECT_EQ(grid().GetSelectedCount(), 8);
    EXPECT_FALSE(grid().IsCellSelected(3, 2));
    // Turning selection off clears what was selected; the two calls after it must then add
    // nothing.
    grid().EnableSelection(FALSE);
    EXPECT_EQ(grid().GetSelectedCount(), 0);
    grid().SetSelectedRange(2, 1, 4, 3);
    grid().SelectAllCells();
    EXPECT_EQ(grid().GetSelectedCount(), 0);
}

TEST_F(GridInputTest, SelectAllStartsAtColumnZeroOnlyInListMode) {
    // Fixed cells stay out, so the range starts at (1, 1). In list mode whole rows are selected
    // and column 0 joins them, while heading row 0 still stays out.
    grid().SelectAllCells();
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(1, 1, 9, 5));
    grid().SetListMode(TRUE);
    grid().SelectAllCells();
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(1, 0, 9, 5));
    // Emptied first, so the 0 below means that SelectAllCells added nothing under single-row
    // selection.
    grid().ResetSelectedRange();
    grid().SetSingleRowSelection(TRUE);
    grid().SelectAllCells();
    EXPECT_EQ(grid().GetSelectedCount(), 0);
}

TEST_F(GridInputTest, SelectionByRowsColumnsAndCellsFromTheStart) {
    // This click leaves (2, 2) as the fixed end for all the cases. Rows up to (4, 3) give rows
    // 2-4, columns up to (7, 4) give columns 2-4, and cells up to (5, 1) give rows 2-5 by columns
    // 1-2, each measured from the click and not from the case before.
    Click(Centre(2, 2));  // the selection start
    struct Case {
        const char* what;
        int kind;  // 0 rows, 1 columns, 2 cells
        CCellID cell;
        CCellRange expected;
    } cases[] = {
        {"rows span all columns", 0, CCellID(4, 3), CCellRange(2, 0, 4, 5)},
        {"rows upwards", 0, CCellID(1, 5), CCellRange(1, 0, 2, 5)},
        {"columns span the scrolling rows", 1, CCellID(7, 4), CCellRange(1, 2, 9, 4)},
        {"cells make the rectangle", 2, CCellID(5, 1), CCellRange(2, 1, 5, 2)},
        {"a fixed row selects no rows", 0, CCellID(0, 3), CCellRange(2, 1, 5, 2)},
        {"a fixed column selects no columns", 1, CCellID(3, 0), CCellRange(2, 1, 5, 2)},
        {"a fixed cell selects no cells", 2, CCellID(0, 0), CCellRange(2, 1, 5, 2)},
    };
    // The order of the cases matters: the last three aim at fixed cells and expect the rectangle
    // left by the fourth to stay untouched.
    for (const Case& c : cases) {
        if (c.kind == 0)
            grid().SelectRows(c.cell);
        else if (c.kind == 1)
            grid().SelectColumns(c.cell);
        else
            grid().SelectCells(c.cell);
        EXPECT_EQ(grid().GetSelectedCellRange(), c.expected) << c.what;
    }
    // With single-column selection the start column 2 no longer counts, so column 4 is selected
    // alone.
    grid().SetSingleColSelection(TRUE);
    grid().SelectColumns(CCellID(7, 4));
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(1, 4, 9, 4));
}

TEST_F(GridInputTest, FocusSkipsHeadingsAndMovesTheFocusBit) {
    // SetFocusCell returns the cell that had the focus before, (-1, -1) when there was none. A
    // heading index is moved to the first scrolling one: (0, 0) becomes (1, 1), and (3, 0) becomes
    // (3, 1).
    EXPECT_EQ(grid().SetFocusCell(0, 0), CCellID(-1, -1));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 1));
    EXPECT_EQ(grid().GetItemState(1, 1) & GVIS_FOCUSED, GVIS_FOCUSED);
    EXPECT_EQ(grid().SetFocusCell(3, 0), CCellID(1, 1));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(3, 1));
    EXPECT_EQ(grid().SetFocusCell(4, 4), CCellID(3, 1));
    // The bit has to leave the old cell, or two cells would count as focused.
    EXPECT_EQ(grid().GetItemState(3, 1) & GVIS_FOCUSED, 0u);
    EXPECT_EQ(grid().GetItemState(4, 4) & GVIS_FOCUSED, GVIS_FOCUSED);
}

TEST_F(GridInputTest, ListModeKeepsRowsInTheOrderTheyWereSelected) {
    grid().SetListMode(TRUE);
    // Clicked as 3, 1, 4 on purpose: a list sorted by row would come back as 1, 3, 4. The count
    // covers whole rows, the fixed column included: 3 x 6 = 18 cells.
    Click(Centre(3, 2));
    Click(Centre(1, 2), VK_CONTROL);
    Click(Centre(4, 2), VK_CONTROL);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3, 1, 4}));
    EXPECT_EQ(grid().GetSelectedCount(), 3 * kCols);
    // A different column of row 1 than the one first clicked; the list works by rows, so the whole
    // row goes.
    Click(Centre(1, 3), VK_CONTROL);  // Ctrl on a selected row takes it out
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3, 4}));
    // A plain click drops rows 3 and 4 and becomes the start from which the Shift click below
    // reaches down to row 4.
    Click(Centre(2, 3));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2}));
    Click(Centre(4, 3), VK_SHIFT);
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(2, 0, 4, 5));
    // A row that went away comes back as -1.
    grid().SetSelectedRange(0, 0, 0, 5);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{-1}));
    // With nothing selected the first position is null, which is what ends the loop in
    // SelectedRows.
    grid().ResetSelectedRange();
    EXPECT_EQ(grid().GetFirstSelectedRowPosition(), nullptr);
}

// ---- Keys ----

TEST_F(GridInputTest, ArrowKeysMoveSelectAndNotifyAtTheEnds) {
    GiveBars();
    struct Case {
        const char* what;
        CCellID from;
        int vk;
        CCellID to;
        // Up and Down report a blocked move with a note; Left and Right stop at the edge silently.
        int end_code;  // 0: none
    } cases[] = {
        {"down", CCellID(2, 2), VK_DOWN, CCellID(3, 2), 0},
        {"up", CCellID(2, 2), VK_UP, CCellID(1, 2), 0},
        {"right", CCellID(2, 2), VK_RIGHT, CCellID(2, 3), 0},
        {"left", CCellID(2, 2), VK_LEFT, CCellID(2, 1), 0},
        {"left stops at the first scrolling column", CCellID(2, 1), VK_LEFT, CCellID(2, 1), 0},
        {"right stops at the last column", CCellID(2, 5), VK_RIGHT, CCellID(2, 5), 0},
        {"up at the first scrolling row", CCellID(1, 3), VK_UP, CCellID(1, 3), GVN_UPATFIRST},
        {"down at the last row", CCellID(9, 3), VK_DOWN, CCellID(9, 3), GVN_DOWNATLAST},
    };
    for (const Case& c : cases) {
        // Focus and scroll position are set up before the notes are cleared, so that anything the
        // setup sends is not taken for the key's doing.
        grid().SetFocusCell(c.from);
        grid().EnsureVisible(c.from);
        f.notes.clear();
        Key(c.vk);
        EXPECT_EQ(grid().GetFocusCell(), c.to) << c.what;
        // A blocked key sends the end note with the cell it started from and no selection notes. A
        // move sends GVN_SELCHANGING and then GVN_SELCHANGED, both with the new cell.
        std::vector<GridNote> expected;
        if (c.end_code)
            expected.push_back({c.end_code, c.from.row, c.from.col});
        if (c.to != c.from) {
            expected.push_back({GVN_SELCHANGING, c.to.row, c.to.col});
            expected.push_back({GVN_SELCHANGED, c.to.row, c.to.col});
            EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(c.to.row, c.to.col, c.to.row, c.to.col)) << c.what;
        }
        EXPECT_EQ(GridNotes(), expected) << c.what;
        // Selecting by key must not leave the grid in a mouse selection mode, or the next mouse
        // move could be taken for a drag.
        EXPECT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_NOTHING) << c.what;
    }
}

TEST_F(GridInputTest, DownWithoutABarRefusesARowBelowTheWindow) {
    // Row 5 starts at y 100, below the window, and without a bar it cannot be scrolled in. The
    // grid reports GVN_DOWNATLAST although rows 5-9 exist, so the note means that Down can go no
    // further.
    grid().SetFocusCell(4, 2);  // the last row shown
    Key(VK_DOWN);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 2));
    EXPECT_EQ(GridNotes(), (std::vector<GridNote>{{GVN_DOWNATLAST, 4, 2}}));
    // Three presses from column 2: the first two reach columns 3 and 4, the third is refused
    // because column 5 starts at x 200.
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 4)) << "column 5 is outside and there is no bar";
}

TEST_F(GridInputTest, ShiftExtendsFromTheSelectionStart) {
    GiveBars();
    grid().SetFocusCell(2, 2);
    // The plain key moves the selection start along with the focus. Had the start stayed at (2,
    // 2), the final range would cover columns 2-3 instead of column 3 alone.
    Key(VK_RIGHT);  // start (2, 3)
    Key(VK_DOWN, VK_SHIFT);
    Key(VK_DOWN, VK_SHIFT);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 3));
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(2, 3, 4, 3));
}

TEST_F(GridInputTest, TabWrapsToTheNextLineAndBack) {
    GiveBars();
    grid().SetFocusCell(2, 4);
    // Column 5 lies outside the window, so the step scrolls. The next Tab wraps to (3, 1) and must
    // scroll back to 0, and Shift+Tab takes the same way in reverse.
    Key(VK_TAB);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(2, 5));
    EXPECT_GT(hbar.GetScrollPos(), 0) << "column 5 was brought in";
    Key(VK_TAB);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(3, 1));
    EXPECT_EQ(hbar.GetScrollPos(), 0);
    EXPECT_TRUE(grid().IsCellVisible(3, 1));
    Key(VK_TAB, VK_SHIFT);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(2, 5));
    EXPECT_TRUE(grid().IsCellVisible(2, 5));
    // The last cell of the grid has no next line.
    grid().SetFocusCell(9, 5);
    Key(VK_TAB);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(9, 5));
}

TEST_F(GridInputTest, TabHiddenRowsAreSkippedAndTabCanLeaveTheControl) {
    GiveBars();
    // A height of 0 hides row 3, so Tab from the end of row 2 wraps to row 4.
    grid().SetRowHeight(3, 0);
    grid().SetFocusCell(2, 5);
    Key(VK_TAB);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 1));

    // From here Tab hands the focus on: the host gets one WM_NEXTDLGCTL, while the focus cell
    // stays and the grid sends no selection notes. The logs are cleared first because the earlier
    // Tab left notes in them.
    grid().ForceQuitFocusOnTab(true);
    f.host.log.clear();
    f.notes.clear();
    Key(VK_TAB);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 1));
    EXPECT_EQ(f.host.Of(WM_NEXTDLGCTL).size(), 1u);
    EXPECT_TRUE(GridNotes().empty());
}

TEST_F(GridInputTest, PageAndEndKeysWithBars) {
    GiveBars();
    grid().SetFocusCell(1, 1);
    // A page is 100 - 20 = 80 pixels, or four rows of 20, so the focus goes from row 1 to row 5
    // along with the scroll position.
    Key(VK_NEXT);
    EXPECT_EQ(vbar.GetScrollPos(), 80);  // one page: the client height below the headings
    EXPECT_EQ(grid().GetFocusCell(), CCellID(5, 1));
    Key(VK_PRIOR);
    EXPECT_EQ(vbar.GetScrollPos(), 0);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 1));
    // Already at the top: a second Page Up must leave the focus where it is.
    Key(VK_PRIOR);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 1));
    // End and Home stay in their row and drive the horizontal bar to its two limits; with Ctrl
    // they go to the last and first scrolling cell and move both bars.
    Key(VK_END);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 5));
    EXPECT_EQ(hbar.GetScrollPos(), grid().HScrollMax());
    Key(VK_HOME);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 1));
    EXPECT_EQ(hbar.GetScrollPos(), 0);
    Key(VK_END, VK_CONTROL);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(9, 5));
    EXPECT_TRUE(grid().IsCellVisible(9, 5));
    Key(VK_HOME, VK_CONTROL);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 1));
    EXPECT_EQ(hbar.GetScrollPos(), 0);
    EXPECT_EQ(vbar.GetScrollPos(), 0);
}

TEST_F(GridInputTest, PageAndEndKeysWithoutBarsStopAtTheWindowEdge) {
    grid().SetFocusCell(1, 1);
    // Without bars the keys stop at what the window shows: rows 1-4 and columns 1-4.
    Key(VK_NEXT);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 1));
    Key(VK_END);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 4));
    Key(VK_HOME, VK_CONTROL);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 1));
}

TEST_F(GridInputTest, BlindKeySwallowsOneMove) {
    grid().SetFocusCell(2, 2);
    // The flag lasts for one key. The first Down is swallowed without a note and uses it up, so
    // the second one moves.
    grid().BlindKeyFocusCell(true);
    Key(VK_DOWN);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(2, 2));
    EXPECT_TRUE(GridNotes().empty());
    Key(VK_DOWN);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(3, 2));

    // A key that does not move clears the flag too.
    grid().BlindKeyFocusCell(true);
    Key('Q');
    Key(VK_DOWN);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(4, 2));
}

TEST_F(GridInputTest, DialogCodeAsksForTabOnlyWhenHandlingIt) {
    EXPECT_EQ(grid().SendMessage(WM_GETDLGCODE), DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS);
    grid().SetFocus();
    // Run to idle so that the grid sees Ctrl as held when asked. It then leaves Tab to the dialog,
    // dropping DLGC_WANTTAB.
    f.driver.KeyDown(VK_CONTROL);
    f.driver.RunUntilIdle();
    EXPECT_EQ(grid().SendMessage(WM_GETDLGCODE), DLGC_WANTARROWS | DLGC_WANTCHARS);
    // Ctrl is released first, so the flag missing below is due to the setting alone.
    f.driver.KeyUp(VK_CONTROL);
    f.driver.RunUntilIdle();
    grid().SetHandleTabKey(FALSE);
    EXPECT_EQ(grid().SendMessage(WM_GETDLGCODE), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

// ---- Mouse ----

TEST_F(GridInputTest, ClickNotifiesAndPostsTheCommand) {
    const POINT p = Centre(2, 3);
    Click(p);
    // The selection notes come before the click note, so a host that handles the click already
    // finds the new selection in place.
    EXPECT_EQ(GridNotes(), (std::vector<GridNote>{{GVN_SELCHANGING, 2, 3}, {GVN_SELCHANGED, 2, 3}, {NM_GRID_CLICK, 2, 3}}));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(2, 3));
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(2, 3, 2, 3));
    const auto commands = f.host.Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    // 77 is the control ID given to Create in GridHostFixture; the notification code in the high
    // word is 0.
    EXPECT_EQ(commands[0].wparam, MAKEWPARAM(77, 0));
    EXPECT_EQ(commands[0].lparam, reinterpret_cast<LPARAM>(grid().GetSafeHwnd()));
    EXPECT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_NOTHING);
}

TEST_F(GridInputTest, DraggingASelectionAndShiftClick) {
    // Press, move and release are each run to idle, so that the press has put the grid in its
    // selecting state before the move arrives.
    f.driver.Press(grid().GetSafeHwnd(), Centre(1, 1));
    f.driver.RunUntilIdle();
    f.driver.MoveTo(grid().GetSafeHwnd(), Centre(3, 2));
    f.driver.RunUntilIdle();
    f.driver.Release(grid().GetSafeHwnd(), Centre(3, 2));
    f.driver.RunUntilIdle();
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(1, 1, 3, 2));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(3, 2));
    // Extends from (1, 1), where the drag began, and not from (3, 2), where it ended.
    Click(Centre(4, 4), VK_SHIFT);
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(1, 1, 4, 4));
}

TEST_F(GridInputTest, OffTheCellsAClickTellsNobody) {
    // Three rows and columns cover 120 x 60 pixels, so (180, 90) is inside the window but on no
    // cell.
    grid().SetRowCount(3);
    grid().SetColumnCount(3);
    Click(POINT{180, 90});
    EXPECT_TRUE(GridNotes().empty());
    EXPECT_TRUE(f.host.Of(WM_COMMAND).empty());
}

TEST_F(GridInputTest, HeadingClickNeverSelectsAndGoesToTheCallBack) {
    GridInputCallbacks cb;
    grid().SetUserCB(&cb);
    // The click goes to the call-back without selecting anything. A heading-row click also turns
    // the sort arrow on, and the fixed-column click below turns it off.
    Click(Centre(0, 3));
    EXPECT_EQ(grid().GetSelectedCount(), 0);
    ASSERT_EQ(cb.fixed_row_clicks.size(), 1u);
    EXPECT_EQ(cb.fixed_row_clicks[0], CCellID(0, 3));
    EXPECT_TRUE(grid().BeDrawSortArrow());
    Click(Centre(2, 0));
    ASSERT_EQ(cb.fixed_col_clicks.size(), 1u);
    EXPECT_EQ(cb.fixed_col_clicks[0], CCellID(2, 0));
    EXPECT_FALSE(grid().BeDrawSortArrow());
    // The interface object is a local while the grid belongs to the fixture and outlives it, so
    // the pointer is taken back before cb is destroyed.
    grid().SetUserCB(nullptr);
}

// Column 2 spans x 80-119; its right divider is grabbed at x 119, its left one (column 1's) at 81.
TEST_F(GridInputTest, ColumnDividerDrag) {
    // The new width is the release point less the column's left edge: 139 - 80 = 59 for column 2,
    // and 101 - 40 = 61 for column 1. Releasing at the press point would give 39 by that sum, but
    // it counts as no drag, so the width stays 40. Left of the edge the width becomes 0, or 1 when
    // columns may not be hidden.
    struct Case {
        const char* what;
        int press_x, release_x;
        BOOL allow_hide;
        int col;       // the column resized
        int width;     // its width afterwards
        bool notified;
    } cases[] = {
        {"wider", 119, 139, TRUE, 2, 59, true},
        {"narrower", 119, 100, TRUE, 2, 20, true},
        {"the left border resizes the column before", 81, 101, TRUE, 1, 61, true},
        {"released where pressed", 119, 119, TRUE, 2, 40, false},
        {"past the origin hides", 119, 60, TRUE, 2, 0, true},
        {"past the origin with hiding off", 119, 60, FALSE, 2, 1, true},
    };
    for (const Case& c : cases) {
        // All widths are reset because the previous case left its own, which would shift the
        // dividers away from x 119 and 81.
        for (int col = 0; col < kCols; ++col)
            grid().SetColumnWidth(col, kWidth);
        grid().EnableColumnHide(c.allow_hide);
        f.notes.clear();
        clock.advance(2000);
        const HWND hwnd = grid().GetSafeHwnd();
        // The hover comes first, as with a real mouse: the grid recognises the divider on the
        // move, and the press then starts the sizing.
        f.driver.MoveTo(hwnd, POINT{c.press_x, 10});
        f.driver.RunUntilIdle();
        f.driver.Press(hwnd, POINT{c.press_x, 10});
        f.driver.RunUntilIdle();
        EXPECT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_SIZING_COL) << c.what;
        // While dragging, the cursor is confined to an area narrower than 300. After the release
        // the width must be back above 300, or the mouse would stay trapped.
        RECT clip;
        GetClipCursor(&clip);
        EXPECT_LT(clip.right - clip.left, 300) << c.what << ": the cursor is held to the band";
        f.driver.MoveTo(hwnd, POINT{c.release_x, 10});
        f.driver.RunUntilIdle();
        f.driver.Release(hwnd, POINT{c.release_x, 10});
        f.driver.RunUntilIdle();
        EXPECT_EQ(grid().GetColumnWidth(c.col), c.width) << c.what;
        std::vector<GridNote> expected;
        if (c.notified)
            expected.push_back({GVN_COLUMNWIDTHCHANGED, 0, c.col, c.width});
        EXPECT_EQ(f.Notes(GVN_COLUMNWIDTHCHANGED), expected) << c.what;
        EXPECT_TRUE(f.Notes(NM_GRID_CLICK).empty()) << c.what;
        GetClipCursor(&clip);
        EXPECT_GT(clip.right - clip.left, 300) << c.what << ": freed on release";
        EXPECT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_NOTHING) << c.what;
    }
}

TEST_F(GridInputTest, RowDividerDragSendsNothing) {
    const HWND hwnd = grid().GetSafeHwnd();
    // Row 2 spans y 40-59, so a release at 70 makes it 70 - 40 = 30 high. Unlike a column, a row
    // sends no note about its new size.
    f.driver.MoveTo(hwnd, POINT{10, 59});  // the bottom of row 2
    f.driver.Press(hwnd, POINT{10, 59});
    f.driver.RunUntilIdle();
    EXPECT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_SIZING_ROW);
    f.driver.MoveTo(hwnd, POINT{10, 70});
    f.driver.RunUntilIdle();
    f.driver.Release(hwnd, POINT{10, 70});
    f.driver.RunUntilIdle();
    EXPECT_EQ(grid().GetRowHeight(2), 30);
    EXPECT_TRUE(GridNotes().empty());
}

TEST_F(GridInputTest, RightClickInsideAListSelectionKeepsIt) {
    grid().SetListMode(TRUE);
    Click(Centre(2, 2));
    Click(Centre(4, 2), VK_SHIFT);
    ASSERT_EQ(grid().GetSelectedCellRange(), CCellRange(2, 0, 4, 5));
    // The two clicks that built the selection sent notes of their own; without them the right
    // click must leave exactly one.
    f.notes.clear();
    clock.advance(2000);
    f.driver.Click(grid().GetSafeHwnd(), Centre(3, 3), qvp::MouseButton::Right);
    f.driver.RunUntilIdle();
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(2, 0, 4, 5));
    EXPECT_EQ(GridNotes(), (std::vector<GridNote>{{NM_GRID_RCLICK, 3, 3}}));

    // Outside list mode it selects the row under the mouse and moves the focus.
    grid().SetListMode(FALSE);
    // Row 1 is outside this block. The right click replaces the block with the whole row, column 0
    // included, and still sends no selection notes.
    grid().SetSelectedRange(2, 1, 4, 5);
    f.notes.clear();
    clock.advance(2000);
    f.driver.Click(grid().GetSafeHwnd(), Centre(1, 2), qvp::MouseButton::Right);
    f.driver.RunUntilIdle();
    EXPECT_EQ(grid().GetSelectedCellRange(), CCellRange(1, 0, 1, 5));
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 2));
    EXPECT_EQ(GridNotes(), (std::vector<GridNote>{{NM_GRID_RCLICK, 1, 2}}));
}

TEST_F(GridInputTest, RightClickOffTheCells) {
    grid().SetRowCount(3);
    grid().SetColumnCount(3);
    // Unlike a left click off the cells, a right click there is reported, with -1 for both row and
    // column, so the host can tell that no cell was hit.
    f.driver.Click(grid().GetSafeHwnd(), POINT{180, 90}, qvp::MouseButton::Right);
    f.driver.RunUntilIdle();
    EXPECT_EQ(GridNotes(), (std::vector<GridNote>{{NM_GRID_RCLICK, -1, -1}}));
}

// Counts the calls of OnRButtonDown and shows the right-button flag.
class GridInputRightPressGrid : public qvgridtest::CTestGrid {
public:
    using CTestGrid::CTestGrid;
    // Counts and then passes the call on, so the base class still does its own work.
    void OnRButtonDown(UINT flags, CPoint point) override {
        ++calls;
        CTestGrid::OnRButtonDown(flags, point);
    }
    bool RightDown() const { return m_bRMouseButtonDown != FALSE; }
    int calls = 0;
};

TEST(GridInputRightPress, ARightPressReachesNoHandlerWhileACallMarksTheButtonDown) {
    // Builds its own host because the grid has to be of the derived class, while GridHostFixture
    // holds a plain CTestGrid.
    qvctest::CRecordingHost host;
    host.CreateHost(300, 200);
    GridInputRightPressGrid grid(5, 5, 1, 1);
    grid.Create(CRect(0, 0, 280, 180), &host, 6, WS_CHILD | WS_VISIBLE);
    // Sent as a message, the press leaves both the count and the flag untouched. The direct call
    // below sets the flag, and the button-up message does reach the grid and clears it.
    grid.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 40));
    EXPECT_EQ(grid.calls, 0);
    EXPECT_FALSE(grid.RightDown()) << "the press gets the default handling only";
    grid.OnRButtonDown(MK_RBUTTON, CPoint(100, 40));
    EXPECT_TRUE(grid.RightDown());
    grid.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(100, 40));
    EXPECT_FALSE(grid.RightDown());
    // The child window goes first, then its host.
    grid.DestroyWindow();
    host.DestroyWindow();
}

TEST_F(GridInputTest, DoubleClickNotifies) {
    const POINT p = Centre(2, 2);
    // Sent directly, so the single clicks of a real double click do not add notes of their own.
    grid().SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(GridNotes(), (std::vector<GridNote>{{NM_GRID_DBLCLK, 2, 2}}));
    f.notes.clear();
    // Three rows end at y 60, so the point at y 90 is on no cell and nothing is reported.
    grid().SetRowCount(3);
    grid().SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(150, 90));
    EXPECT_TRUE(GridNotes().empty());
}

TEST_F(GridInputTest, DoubleClickOnADividerAutoSizes) {
    grid().SetItemText(3, 2, "a much longer text than forty pixels");
    const HWND hwnd = grid().GetSafeHwnd();
    // The double click relies on the mode set by this hover, so the move has to be processed
    // before it. At x 119 the pointer is on the right divider of column 2, whose width grows from
    // 40 to fit the text.
    f.driver.MoveTo(hwnd, POINT{119, 10});
    f.driver.RunUntilIdle();
    ASSERT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_OVER_COL_DIVIDE);
    grid().SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(119, 10));
    EXPECT_GT(grid().GetColumnWidth(2), 100);
}

// ---- The external bars ----

TEST_F(GridInputTest, BarRangesFollowTheContent) {
    GiveBars();
    EXPECT_EQ(grid().BarState(), 0x3);
    // The headings do not scroll, so they are taken off: 240 - 40 - 1 = 199 across and 200 - 20 -
    // 1 = 179 down.
    EXPECT_EQ(grid().HScrollMax(), 6 * kWidth - kWidth - 1);
    EXPECT_EQ(grid().VScrollMax(), 10 * kHeight - kHeight - 1);
    int lo = -1, hi = -1;
    hbar.GetScrollRange(&lo, &hi);
    EXPECT_EQ(hi, grid().HScrollMax());

    // Stopping at the last cell: the last column (row) ends at the window's edge.
    grid().SetDonotScrollToNonExistCell(0x3);
    grid().SetRedraw(TRUE, TRUE);
    EXPECT_EQ(grid().HScrollMax(), 6 * kWidth - 200 - 1);
    EXPECT_EQ(grid().VScrollMax(), 10 * kHeight - 100 - 1);
    // The position is set on the bar behind the grid's back, so the top-left cell must be
    // recalculated by force before GetCellRect can give the new place.
    hbar.SetScrollPos(grid().HScrollMax());
    grid().GetTopleftNonFixedCell(TRUE);
    CRect last;
    ASSERT_TRUE(grid().GetCellRect(1, 5, &last));
    EXPECT_EQ(last.right, 199);
    grid().SetDonotScrollToNonExistCell(0);

    // A content that fits turns the bar off.
    grid().SetColumnCount(4);
    EXPECT_EQ(grid().BarState(), 0x2);
    EXPECT_EQ(grid().HScrollMax(), 0);
    EXPECT_FALSE(hbar.IsWindowEnabled());

    // No horizontal bar: its bit is cleared at once.
    grid().SetColumnCount(kCols);
    grid().SetScrollBar(nullptr, &vbar);
    EXPECT_EQ(grid().BarState(), 0x2);
    // Column 5 is out of view again and there is no bar to bring it in, so Right is refused and
    // the position of the absent bar reads as 0.
    grid().SetFocusCell(1, 4);
    Key(VK_RIGHT);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(1, 4));
    EXPECT_EQ(grid().GetScrollPos32(SB_HORZ), 0);
}

TEST_F(GridInputTest, ScrollCodesMoveByColumnsPagesAndEnds) {
    GiveBars();
    GridInputCallbacks cb;
    grid().SetUserCB(&cb);
    // This is 199. A line is one column width of 40 and a page is 200 - 40 = 160, so a page from
    // 100 would reach 260 and is held at 199, while a page back from 170 gives 10.
    const int max = grid().HScrollMax();
    struct Case {
        const char* what;
        int from;
        UINT code;
        int to;
    } cases[] = {
        {"line right", 0, SB_LINERIGHT, 40},
        {"line right from the middle of a column", 20, SB_LINERIGHT, 60},
        {"line left", 80, SB_LINELEFT, 40},
        {"line left at 0", 0, SB_LINELEFT, 0},
        {"page right", 0, SB_PAGERIGHT, 160},
        {"page right stops at the maximum", 100, SB_PAGERIGHT, max},
        {"page left", 170, SB_PAGELEFT, 10},
        {"to the right end", 0, SB_RIGHT, max},
        {"to the left end", 90, SB_LEFT, 0},
        {"line right at the maximum", max, SB_LINERIGHT, max},
        {"line right near the end stops at the maximum", max - 10, SB_LINERIGHT, max},
        {"end of scroll", 50, SB_ENDSCROLL, 50},
        {"an unknown code", 50, 99, 50},
    };
    for (const Case& c : cases) {
        // Set on the bar itself, so the grid has to start from the bar's own position and not from
        // one it remembers.
        hbar.SetScrollPos(c.from);
        const int before = cb.hscrolls;
        grid().SendMessage(WM_HSCROLL, c.code, 0);
        EXPECT_EQ(hbar.GetScrollPos(), c.to) << c.what;
        // The call-back is told once per message, even when nothing moved, as for a line left at 0
        // or an unknown code.
        EXPECT_EQ(cb.hscrolls, before + 1) << c.what;
    }
    // The last case left the bar at 50; column 1 must be the first one shown again for the
    // top-left check below.
    hbar.SetScrollPos(0);
    vbar.SetScrollPos(0);
    grid().SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(vbar.GetScrollPos(), 20);
    EXPECT_EQ(grid().GetTopleftNonFixedCell(), CCellID(2, 1));
    EXPECT_EQ(cb.vscrolls, 1);
    grid().SetUserCB(nullptr);
}

TEST_F(GridInputTest, ThumbTrackShowsTheBarsPosition) {
    GiveBars();
    // Works out the top-left cell at position 0 first, so the later reading proves that the
    // message refreshed it. At 80, two columns of 40 are scrolled away and column 3 comes first.
    grid().GetTopleftNonFixedCell(TRUE);
    hbar.SetScrollPos(80);
    grid().SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 80), 0);
    EXPECT_EQ(grid().GetTopleftNonFixedCell(), CCellID(1, 3));
}

TEST_F(GridInputTest, AnArrowClickOnABarMovesExactlyOneColumnOrRow) {
    GiveBars();
    // Both the bar and the grid have a part in this step. If each applied it, the position would
    // be 80; 40 shows it counted once.
    hbar.ScrollRight();
    f.driver.RunUntilIdle();
    EXPECT_EQ(hbar.GetScrollPos(), 40);
    EXPECT_EQ(grid().GetTopleftNonFixedCell(), CCellID(1, 2));
    hbar.ScrollRight();
    f.driver.RunUntilIdle();
    EXPECT_EQ(hbar.GetScrollPos(), 80);
    hbar.ScrollLeft();
    f.driver.RunUntilIdle();
    EXPECT_EQ(hbar.GetScrollPos(), 40);
    EXPECT_EQ(grid().GetTopleftNonFixedCell(), CCellID(1, 2));
    // Two clicks before the queue runs must both count: 2 x 20 = 40, which puts row 3 on top. The
    // column stays at 2, so the two bars do not disturb each other.
    vbar.ScrollDown();
    vbar.ScrollDown();
    f.driver.RunUntilIdle();
    EXPECT_EQ(vbar.GetScrollPos(), 40);
    EXPECT_EQ(grid().GetTopleftNonFixedCell(), CCellID(3, 2));
    vbar.ScrollUp();
    f.driver.RunUntilIdle();
    EXPECT_EQ(vbar.GetScrollPos(), 20);
    // The second click would go below 0 and is held there.
    hbar.ScrollLeft();
    hbar.ScrollLeft();
    f.driver.RunUntilIdle();
    EXPECT_EQ(hbar.GetScrollPos(), 0);
}

TEST_F(GridInputTest, EnsureVisibleBringsACellIn) {
    GiveBars();
    struct Case {
        int row, col;
    } cases[] = {{9, 5}, {5, 3}, {1, 1}, {9, 1}, {2, 5}};
    // Positions carry over from one case to the next, so the cells are approached from below,
    // above, left and right.
    for (const Case& c : cases) {
        grid().EnsureVisible(c.row, c.col);
        EXPECT_TRUE(grid().IsCellVisible(c.row, c.col)) << c.row << "," << c.col;
    }
    grid().EnsureVisible(9, 5);
    // A heading cell is always in view, yet asking for it takes both bars back to 0.
    grid().EnsureVisible(0, 0);
    EXPECT_EQ(hbar.GetScrollPos(), 0);
    EXPECT_EQ(vbar.GetScrollPos(), 0);
    // A cell beyond the grid scrolls as far as the last one and stops.
    grid().EnsureVisible(1000000, 1000000);
    EXPECT_TRUE(grid().IsCellVisible(9, 5));
}

TEST_F(GridInputTest, WheelScrollsLinesOrPages) {
    GiveBars();
    grid().SetFocus();
    // One notch down scrolls three lines of 20, so the bar goes to 60; one notch up undoes it.
    f.driver.Wheel(grid().GetSafeHwnd(), POINT{100, 50}, -120);
    f.driver.RunUntilIdle();
    EXPECT_EQ(vbar.GetScrollPos(), 3 * kHeight);
    f.driver.Wheel(grid().GetSafeHwnd(), POINT{100, 50}, 120);
    f.driver.RunUntilIdle();
    EXPECT_EQ(vbar.GetScrollPos(), 0);

    ASSERT_TRUE(SystemParametersInfo(SPI_SETWHEELSCROLLLINES, WHEEL_PAGESCROLL, nullptr, 0));
    // The grid learns of the changed setting through this call. Two notches then scroll two pages
    // of 80, which makes 160.
    grid().OnSettingChange(0, nullptr);
    f.driver.Wheel(grid().GetSafeHwnd(), POINT{100, 50}, -240);
    f.driver.RunUntilIdle();
    EXPECT_EQ(vbar.GetScrollPos(), 160);
    // The setting is not the grid's own and would outlast this test, so three lines per notch are
    // put back.
    SystemParametersInfo(SPI_SETWHEELSCROLLLINES, 3, nullptr, 0);
    grid().OnSettingChange(0, nullptr);
}

TEST_F(GridInputTest, AutoScrollWhileDraggingBelowTheWindow) {
    GiveBars();
    const HWND hwnd = grid().GetSafeHwnd();
    f.driver.Press(hwnd, Centre(2, 2));
    f.driver.RunUntilIdle();
    f.driver.MoveTo(hwnd, Centre(4, 2));
    f.driver.RunUntilIdle();
    f.driver.MoveTo(hwnd, POINT{100, 130});  // below the window, the mouse captured
    // The timer handler is called by hand, so the test does not depend on real time. Each call
    // takes the focus one row further down, from 4 to 5 and then to 6, scrolling as needed.
    grid().OnTimer(GRID_TIMER_AUTOSCROLL);
    grid().OnTimer(GRID_TIMER_AUTOSCROLL);
    EXPECT_GT(vbar.GetScrollPos(), 0);
    EXPECT_EQ(grid().GetFocusCell(), CCellID(6, 2));
    f.driver.Release(hwnd, POINT{100, 130});
    f.driver.RunUntilIdle();
    // Row 2, where the press was made, remains the start of the selection however far the grid has
    // scrolled.
    EXPECT_EQ(grid().GetSelectedCellRange().GetMinRow(), 2);
    EXPECT_GE(grid().GetSelectedCellRange().GetMaxRow(), 5);
    EXPECT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_NOTHING);
}

TEST_F(GridInputTest, TipHidesOnKeyClickAndScroll) {
    GiveBars();
    CXTipWnd* tip = grid().GetTipWnd();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->GetSafeHwnd());
    // Used before each event, so each one is shown to hide the tip by itself. An ASSERT failing in
    // here leaves the lambda only.
    auto show = [&] {
        tip->Show(CPoint(50, 50), "tip", "");
        ASSERT_TRUE(tip->IsWindowVisible());
    };
    show();
    grid().SetFocusCell(2, 2);
    Key(VK_DOWN);
    EXPECT_FALSE(tip->IsWindowVisible()) << "key";
    show();
    grid().SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_FALSE(tip->IsWindowVisible()) << "scroll";
    show();
    // The press is followed by its release, so the grid is not left in a selecting state.
    grid().SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(60, 50));
    grid().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 50));
    EXPECT_FALSE(tip->IsWindowVisible()) << "click";
}

TEST_F(GridInputTest, WindowDragMode) {
    // WM_NCHITTEST takes screen coordinates. The host stands at (100, 100), so (150, 150) lies on
    // the grid.
    EXPECT_EQ(grid().SendMessage(WM_NCHITTEST, 0, MAKELPARAM(150, 150)), HTCLIENT);
    grid().SetFullDragAble(TRUE);
    POINT screen = qvp::HeadlessDriver::ScreenPoint(grid().GetSafeHwnd(), POINT{50, 50});
    // Answering HTCAPTION makes Windows treat the grid like a title bar, so dragging it moves the
    // window.
    EXPECT_EQ(grid().SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCAPTION);
    MSG dbl{grid().GetSafeHwnd(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(50, 50), 0, POINT{0, 0}};
    // TRUE means the double click is swallowed; a mouse move must pass on as usual.
    EXPECT_TRUE(grid().PreTranslateMessage(&dbl));
    MSG move{grid().GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(50, 50), 0, POINT{0, 0}};
    EXPECT_FALSE(grid().PreTranslateMessage(&move));
}

// ---- Fixed-column clicks and check cells in the headings ----

TEST_F(GridInputTest, FixedColumnClickSelectsRowsWhenFixedRowSelectionIsOn) {
    struct Case {
        const char* what;
        BOOL fixed_row_selection;
        int from_row, to_row;  // pressed on column 0 of from_row, released on column 0 of to_row
        CCellRange selected;
    } cases[] = {
        {"one row", TRUE, 3, 3, CCellRange(3, 0, 3, kCols - 1)},
        {"dragged down", TRUE, 2, 4, CCellRange(2, 0, 4, kCols - 1)},
        {"dragged up", TRUE, 4, 1, CCellRange(1, 0, 4, kCols - 1)},
        {"selection off", FALSE, 3, 3, CCellRange()},
    };
    const HWND hwnd = grid().GetSafeHwnd();
    for (const Case& c : cases) {
        grid().ResetSelectedRange();
        grid().SetFixedRowSelection(c.fixed_row_selection);
        // Press is used directly here instead of Click, so the clock has to be moved on by hand to
        // keep two cases from forming a double click.
        clock.advance(2000);
        f.driver.Press(hwnd, Centre(c.from_row, 0));
        f.driver.RunUntilIdle();
        EXPECT_EQ(grid().GetMouseMode(),
                  c.fixed_row_selection ? CGridCtrl::MOUSE_SELECT_ROW : CGridCtrl::MOUSE_NOTHING)
            << c.what;
        // For a single row this moves to the point already pressed, so the same steps serve both
        // clicks and drags. When dragged up from 4 to 1, the range is still given as rows 1 to 4.
        f.driver.MoveTo(hwnd, Centre(c.to_row, 0));
        f.driver.RunUntilIdle();
        f.driver.Release(hwnd, Centre(c.to_row, 0));
        f.driver.RunUntilIdle();
        const CCellRange& want = c.selected;
        // The default range has a minimum row of -1 and stands for nothing selected, giving 0
        // rows. For rows 2-4 it is 3, so 3 x 6 = 18 cells are expected.
        const int rows = want.GetMinRow() < 0 ? 0 : want.GetMaxRow() - want.GetMinRow() + 1;
        EXPECT_EQ(grid().GetSelectedCount(), rows * kCols) << c.what;
        if (rows > 0) {
            const CCellRange got = grid().GetSelectedCellRange();
            EXPECT_EQ(got.GetMinRow(), want.GetMinRow()) << c.what;
            EXPECT_EQ(got.GetMaxRow(), want.GetMaxRow()) << c.what;
            EXPECT_EQ(got.GetMinCol(), want.GetMinCol()) << c.what;
            EXPECT_EQ(got.GetMaxCol(), want.GetMaxCol()) << c.what;
        }
        EXPECT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_NOTHING) << c.what;
    }
}

TEST_F(GridInputTest, FixedColumnClickOnAHeadingSelectsAllAndOutsideDoesNothing) {
    // The grid's own clicks never pass a heading cell here; a derived grid may.
    CCellID corner(0, 0);
    // A heading row in the fixed column selects all scrolling cells, 9 x 5 = 45. The mode stays
    // MOUSE_SELECT_ALL because no button release follows this direct call.
    grid().OnFixedColumnClick(corner, CPoint(5, 5));
    EXPECT_EQ(grid().GetMouseMode(), CGridCtrl::MOUSE_SELECT_ALL);
    EXPECT_EQ(grid().GetSelectedCount(), (kRows - 1) * (kCols - 1));

    grid().ResetSelectedRange();
    // Rows run from 0 to 9, so 10 is the first index past the end and -1 the last one before the
    // start. They are named variables because the handler takes its cell by non-const reference.
    CCellID outside(kRows, 0);
    CCellID before(-1, 0);
    for (CCellID* cell : {&outside, &before}) {
        grid().OnFixedColumnClick(*cell, CPoint(5, 5));
        EXPECT_EQ(grid().GetSelectedCount(), 0) << cell->row;
    }
}

TEST_F(GridInputTest, CheckCellsInTheHeadingsToggleOnAClickOnTheirBox) {
    ASSERT_TRUE(grid().SetCellType(0, 3, RUNTIME_CLASS(CGridCellCheck)));
    ASSERT_TRUE(grid().SetCellType(4, 0, RUNTIME_CLASS(CGridCellCheck)));
    // Fetched after SetCellType, which replaces the cell object; a pointer taken earlier would
    // point to the old one.
    auto* in_row = dynamic_cast<CGridCellCheck*>(grid().GetCell(0, 3));
    auto* in_col = dynamic_cast<CGridCellCheck*>(grid().GetCell(4, 0));
    ASSERT_TRUE(in_row && in_col);
    // Drawing places the boxes.
    grid().Invalidate();
    grid().UpdateWindow();
    for (CGridCellCheck* check : {in_row, in_col}) {
        const CRect box = check->GetCheckPlacement();
        // An empty rectangle would mean the cell was not drawn, and the clicks below would then
        // test nothing.
        ASSERT_FALSE(box.IsRectEmpty());
        Click(box.CenterPoint());
        EXPECT_TRUE(check->GetCheck()) << box.left;
        Click(box.CenterPoint());
        EXPECT_FALSE(check->GetCheck()) << box.left;
        // Six pixels right of the box is still the same cell, so this shows that the box reacts
        // and not the whole cell.
        Click(CPoint(box.right + 6, box.CenterPoint().y));  // beside the box, still on the cell
        EXPECT_FALSE(check->GetCheck()) << box.left;
    }
    EXPECT_FALSE(in_row->GetCheck());
    EXPECT_FALSE(grid().IsCellSelected(0, 3)) << "a heading click never selects";

    // With a call-back interface the call-back hears of the clicks instead.
    GridInputCallbacks cb;
    grid().SetUserCB(&cb);
    // The same points that toggled the boxes before now leave them unchecked, and each click is
    // reported once to the call-back.
    Click(in_row->GetCheckPlacement().CenterPoint());
    Click(in_col->GetCheckPlacement().CenterPoint());
    EXPECT_FALSE(in_row->GetCheck());
    EXPECT_FALSE(in_col->GetCheck());
    EXPECT_EQ(cb.fixed_row_clicks.size(), 1u);
    EXPECT_EQ(cb.fixed_col_clicks.size(), 1u);
    grid().SetUserCB(nullptr);
}

// ---- The title tip ----

TEST_F(GridInputTest, TitleTipBelongsToTheGridAndHidesOnEveryScroll) {
    GiveBars();
    CTitleTip& tip = grid().GetTitleTip();
    EXPECT_EQ(tip.GetParentWnd(), &grid());
    // A click, a key and a hover are all tried before checking that no tip window came into being.
    Click(Centre(2, 2));
    Key(VK_DOWN);
    f.driver.MoveTo(grid().GetSafeHwnd(), Centre(3, 3));
    f.driver.RunUntilIdle();
    EXPECT_EQ(tip.GetSafeHwnd(), nullptr) << "the grid never makes the tip's window";

    // As the grid does not make the window, the test creates it to see what scrolling does to a
    // tip that is showing.
    ASSERT_TRUE(tip.Create(&grid()));
    struct Case {
        UINT message, code;
    } cases[] = {{WM_VSCROLL, SB_LINEDOWN}, {WM_HSCROLL, SB_LINERIGHT}, {WM_VSCROLL, SB_PAGEUP},
                 {WM_HSCROLL, SB_ENDSCROLL}, {WM_VSCROLL, SB_ENDSCROLL + 1}};
    // The codes include ones that scroll nothing, such as SB_ENDSCROLL and the number after it,
    // because the tip must hide on the message itself.
    for (const Case& c : cases) {
        tip.ShowWindow(SW_SHOWNOACTIVATE);
        // The tip holds the mouse while it shows. Hiding must also give the capture up, or the
        // grid would get no more mouse input.
        tip.SetCapture();
        ASSERT_TRUE(tip.IsWindowVisible());
        ASSERT_EQ(::GetCapture(), tip.GetSafeHwnd());
        grid().SendMessage(c.message, c.code, 0);
        EXPECT_FALSE(tip.IsWindowVisible()) << c.message << " " << c.code;
        EXPECT_NE(::GetCapture(), tip.GetSafeHwnd()) << c.message << " " << c.code;
    }
}

// ---- Editing from the keyboard ----

TEST_F(GridInputTest, F2OnACellScrolledOutOfViewScrollsItInAndOpensTheEditor) {
    GiveBars();
    struct Case {
        int row, col;
    } cases[] = {{9, 5}, {8, 1}, {1, 5}};
    for (const Case& c : cases) {
        // Scrolls back to the start, since the previous case left the grid at its own cell.
        // SetFocusCell does not scroll, so the cell still has the focus while out of view when F2
        // arrives.
        grid().EnsureVisible(1, 1);
        grid().SetFocusCell(c.row, c.col);
        f.driver.RunUntilIdle();
        ASSERT_FALSE(grid().IsCellVisible(c.row, c.col)) << c.row << "," << c.col;
        Key(VK_F2);
        EXPECT_TRUE(grid().IsCellVisible(c.row, c.col)) << c.row << "," << c.col;
        EXPECT_TRUE(grid().IsItemEditing(c.row, c.col)) << c.row << "," << c.col;
        // The editor is closed and its messages are run before the next case scrolls and moves the
        // focus.
        grid().EndEditing();
        f.driver.RunUntilIdle();
    }
}

}  // namespace
