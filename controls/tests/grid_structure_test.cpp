// The grid's structure and data model: counts and fixed state bits, insertion and deletion with
// the focus, batches, the column order through inserts and deletes, layers, row orders, items,
// modified flags and the sort column, sizes, fitting and auto-sizing, virtual mode.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "controls/grid/grid_cell.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/tests/grid_fixture.h"

namespace {

using qvgridtest::CTestGrid;
using qvgridtest::GridHostFixture;

// Returns 0, 1, ..., n-1, so n = 3 gives {0, 1, 2} and n = 0 an empty vector. n must not be
// negative: the cast to size_t would turn -1 into a huge length and the vector constructor would
// throw.
std::vector<int> GridIdentityOrder(int n) {
    std::vector<int> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST(GridCounts, ConstructionSetsCountsAndFixedStateBits) {
    CTestGrid grid(4, 3, 1, 1);
    EXPECT_EQ(grid.GetRowCount(), 4);
    EXPECT_EQ(grid.GetColumnCount(), 3);
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
    EXPECT_EQ(grid.GetFixedColumnCount(), 1);
    // One cell from each region of the 4 by 3 grid. The corner (0, 0) lies in the fixed row and
    // the fixed column, so it carries both specific bits beside the general GVIS_FIXED; (2, 2) is
    // in neither and has state 0.
    struct Case {
        int row, col;
        DWORD state;
    } cases[] = {{0, 0, GVIS_FIXED | GVIS_FIXEDROW | GVIS_FIXEDCOL},
                 {0, 2, GVIS_FIXED | GVIS_FIXEDROW},
                 {3, 0, GVIS_FIXED | GVIS_FIXEDCOL},
                 {2, 2, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(grid.GetItemState(c.row, c.col), c.state) << c.row << "," << c.col;
    EXPECT_EQ(grid.GetColumnOrder(), GridIdentityOrder(3));
    // Indexes are zero-based, so row 4 and column 3 are the first ones past the end. These and a
    // negative row answer a null pointer, which callers must check before they use a cell.
    EXPECT_EQ(grid.GetCell(4, 0), nullptr);
    EXPECT_EQ(grid.GetCell(0, 3), nullptr);
    EXPECT_EQ(grid.GetCell(-1, 0), nullptr);
}

// Asking for more fixed rows or columns than exist raises the total instead of failing. With 2
// rows and a request for 4, the grid ends with 4 rows, and the two old ones become fixed along
// with the two new ones.
TEST(GridCounts, FixedRowsAboveTheRowCountGrowTheGridAndAreAllFixed) {
    CTestGrid grid(2, 3, 0, 0);
    // ASSERT rather than EXPECT, because the loop below dereferences GetCell for rows 2 and 3,
    // which exist only if the grid has grown.
    ASSERT_TRUE(grid.SetFixedRowCount(4));
    EXPECT_EQ(grid.GetRowCount(), 4);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_TRUE(grid.GetCell(row, col)->IsFixedRow()) << row << "," << col;
    ASSERT_TRUE(grid.SetFixedColumnCount(5));
    EXPECT_EQ(grid.GetColumnCount(), 5);
    // Column 4 comes into being through the growth from 3 to 5 columns, so this looks at a newly
    // created cell and not at a converted one.
    EXPECT_TRUE(grid.GetCell(0, 4)->IsFixedCol());
}

TEST(GridCounts, LoweringFixedCountsGivesCellsTheirNormalLookBack) {
    // With two fixed rows and two fixed columns, (1, 3) is fixed by its row alone while (1, 1) is
    // fixed by both. Lowering one count at a time therefore frees the first cell before the
    // second.
    CTestGrid grid(4, 4, 2, 2);
    grid.SetItemBkColour(1, 3, RGB(1, 1, 1));
    grid.SetItemFgColour(1, 3, RGB(2, 2, 2));
    grid.SetItemBkColour(1, 1, RGB(3, 3, 3));
    ASSERT_TRUE(grid.SetFixedRowCount(1));
    // A normal cell again: colours unset, fixed bits gone.
    EXPECT_EQ(grid.GetItemBkColour(1, 3), CLR_DEFAULT);
    EXPECT_EQ(grid.GetItemFgColour(1, 3), CLR_DEFAULT);
    EXPECT_EQ(grid.GetItemState(1, 3), 0U);
    // Still in a fixed column: only the fixed-row bit goes.
    EXPECT_EQ(grid.GetItemState(1, 1), GVIS_FIXED | GVIS_FIXEDCOL);
    // The colour set by hand survives as long as the cell is fixed in one direction. It is reset
    // below, when the last fixed bit goes.
    EXPECT_EQ(grid.GetItemBkColour(1, 1), RGB(3, 3, 3));

    // Now (0, 1) is held by the remaining fixed row, while (1, 1) has no fixed row or column left,
    // so its state drops to 0 and its background returns to CLR_DEFAULT.
    ASSERT_TRUE(grid.SetFixedColumnCount(0));
    EXPECT_EQ(grid.GetItemState(0, 1), GVIS_FIXED | GVIS_FIXEDROW);
    EXPECT_EQ(grid.GetItemState(1, 1), 0U);
    EXPECT_EQ(grid.GetItemBkColour(1, 1), CLR_DEFAULT);
}

// A fixed count may not exceed its total, so cutting 5 rows to 2 also cuts the 3 fixed rows to 2.
// A focus on a removed row or column becomes (-1, -1) and is not moved to a neighbour.
TEST(GridCounts, ShrinkingCutsFixedCountsAndTheFocus) {
    CTestGrid grid(5, 5, 3, 3);
    grid.SetFocusCell(4, 4);
    ASSERT_TRUE(grid.SetRowCount(2));
    EXPECT_EQ(grid.GetFixedRowCount(), 2);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));
    // The focus was lost with row 4, so it is set again, this time in a surviving row and in a
    // column that the next call removes.
    grid.SetFocusCell(1, 4);
    ASSERT_TRUE(grid.SetColumnCount(2));
    EXPECT_EQ(grid.GetFixedColumnCount(), 2);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));
    EXPECT_EQ(grid.GetColumnOrder(), GridIdentityOrder(2));
    // A negative count is refused with FALSE.
    EXPECT_FALSE(grid.SetRowCount(-1));
}

TEST(GridInsertRow, PositionRulesTable) {
    // The grid has 4 rows, 2 of them fixed. -1 appends and returns the new index 4; 0 and 1 fall
    // in the fixed area; 2 and 3 insert before an existing row. Position 4, equal to the row
    // count, is refused: appending has to be asked for with -1.
    struct Case {
        int at;
        int expected;
    } cases[] = {{-1, 4}, {1, -1}, {0, -1}, {2, 2}, {3, 3}, {4, -1}, {9, -1}};
    for (const Case& c : cases) {
        CTestGrid grid(4, 2, 2, 0);
        EXPECT_EQ(grid.InsertRow("new", c.at), c.expected) << "at " << c.at;
        // A refused insertion must leave the row count at 4, so a failure cannot leave a half-made
        // row behind.
        EXPECT_EQ(grid.GetRowCount(), c.expected < 0 ? 4 : 5);
        if (c.expected >= 0) {
            // The text goes into column 0 of the new row, and that cell alone is marked modified;
            // its neighbour in column 1 stays unmarked.
            EXPECT_EQ(grid.GetItemText(c.expected, 0), "new");
            EXPECT_TRUE(grid.GetCell(c.expected, 0)->IsModified());
            EXPECT_FALSE(grid.GetCell(c.expected, 1)->IsModified());
        }
    }
}

TEST(GridInsertRow, MovesTheFocusAndCreatesAColumnWhenThereIsNone) {
    CTestGrid grid(4, 2, 1, 0);
    grid.FillCoordinates();
    grid.SetFocusCell(2, 1);
    // Inserting at row 1 pushes the focused row 2 down to 3, and the focus follows its cell. The
    // later insertion at 4 lies below the focus and leaves it alone.
    EXPECT_EQ(grid.InsertRow("x", 1), 1);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));
    EXPECT_EQ(grid.Column(1), (std::vector<std::string>{"0,1", "", "1,1", "2,1", "3,1"}));
    EXPECT_EQ(grid.InsertRow("y", 4), 4);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(3, 1));

    // A grid without columns has nowhere to put the text, so the insertion first creates one
    // column.
    CTestGrid empty(0, 0, 0, 0);
    EXPECT_EQ(empty.InsertRow("only"), 0);
    EXPECT_EQ(empty.GetColumnCount(), 1);
    EXPECT_EQ(empty.GetItemText(0, 0), "only");
}

TEST(GridInsertRow, HeightComesFromTheHeadingOrTheDefaults) {
    GridHostFixture f(1, 2, 1, 0);
    CTestGrid& grid = f.grid;
    // GetHeight is reached through CGridDefaultCell, hence the cast from the general cell pointer.
    // The arguments TRUE, FALSE choose the default cell for a fixed row in a normal column.
    const int fixed_height = static_cast<CGridDefaultCell*>(grid.GetDefaultCell(TRUE, FALSE))->GetHeight();
    const int normal_height = grid.GetDefCellHeight();
    // An empty heading gives no text to measure, so the new row takes the height of the fixed-row
    // default cell, although row 1 is itself not fixed. The two-line heading below is measured
    // instead.
    grid.InsertRow("");
    EXPECT_EQ(grid.GetRowHeight(1), fixed_height);
    grid.InsertRow("两行\n标题");
    EXPECT_EQ(grid.GetRowHeight(2), grid.GetCell(2, 0)->GetTextExtent("两行\n标题").cy);

    // With the fixed height switched on, the default cell height of 23 wins over the text. The
    // three-line heading would need more, yet the inserted row gets 23, and AutoSizeRows then sets
    // all four rows to 23, including those sized before the switch.
    grid.SetRowHeightFixed(TRUE);
    grid.SetDefCellHeight(23);
    grid.GetCell(0, 0)->SetText("a much longer heading\nover\nlines");
    grid.InsertRow("a much longer heading\nover\nlines");
    EXPECT_EQ(grid.GetRowHeight(3), 23);
    grid.AutoSizeRows();
    EXPECT_EQ(grid.Heights(), std::vector<int>(4, 23));
    (void)normal_height;
}

TEST(GridInsertRow, BatchMarksModifiedAndClearsTheSortColumnOnlyAtTheEnd) {
    CTestGrid grid(1, 3, 1, 0);
    // Clear the flag before setting the sort column: SetModified for the whole grid also resets
    // the sort column to -1, so the reverse order would lose the 2.
    grid.SetModified(FALSE);
    grid.SetSortColumn(2);
    // Between Begin and End the rows are really added, but the modified flag and the sort column
    // keep their old values until InsertRowBatchEnd. A caller that leaves out the End call would
    // keep a sort column that no longer fits the rows.
    grid.InsertRowBatchBegin();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grid.InsertRowBatchForOne(std::to_string(i).c_str()), i + 1);
    EXPECT_FALSE(grid.GetModified());
    EXPECT_EQ(grid.GetSortColumn(), 2);
    grid.InsertRowBatchEnd();
    EXPECT_TRUE(grid.GetModified());
    EXPECT_EQ(grid.GetSortColumn(), -1);
    EXPECT_EQ(grid.Column(0), (std::vector<std::string>{"", "0", "1", "2", "3", "4"}));
    // Position 0 is the fixed heading row, so the batch insertion follows the same position rule
    // as InsertRow and answers -1.
    EXPECT_EQ(grid.InsertRowBatchForOne("bad", 0), -1);
}

TEST(GridInsertColumn, PositionRulesTable) {
    // The grid has 3 columns, 1 of them fixed. Unlike the row rule, a position equal to the count
    // is accepted: 3 appends just as -1 does. 0 falls in the fixed column and 4 is past the end.
    struct Case {
        int at;
        int expected;
    } cases[] = {{-1, 3}, {0, -1}, {1, 1}, {3, 3}, {4, -1}};
    for (const Case& c : cases) {
        CTestGrid grid(3, 3, 1, 1);
        EXPECT_EQ(grid.InsertColumn("H", DT_RIGHT, c.at), c.expected) << "at " << c.at;
        if (c.expected < 0)
            continue;
        EXPECT_EQ(grid.GetItemText(0, c.expected), "H");
        // The format given to InsertColumn reaches the whole column, not just the heading; row 2
        // is checked for that reason.
        EXPECT_EQ(grid.GetItemFormat(2, c.expected), static_cast<UINT>(DT_RIGHT));
        EXPECT_EQ(grid.GetColumnOrder(), GridIdentityOrder(4));
    }
    // The mirror of the row case: a grid with no rows gets one, so that the heading has a cell to
    // live in.
    CTestGrid empty(0, 0, 0, 0);
    EXPECT_EQ(empty.InsertColumn("solo"), 0);
    EXPECT_EQ(empty.GetRowCount(), 1);
}

// A record that shows columns in the order 2, 0, 1 with widths 30, 40, 50 for stored 0, 1, 2.
void GridShuffleColumns(CTestGrid& grid) {
    // The record holds 2 + 2 * 3 = 8 numbers: the mark, the column count, the stored column for
    // each display position, then the widths by stored column. Order and widths use different
    // indexes, so display position 0 gets stored column 2 and its width 50.
    int layer[] = {GRID_LAYER_MAGIC, 3, 2, 0, 1, 30, 40, 50};
    grid.SetLayer(layer);
}

// Sorts a copy and compares it with 0..size-1. A repeated entry, a gap or an entry out of range
// breaks the match: {0, 2, 2} is refused, {2, 0, 1} passes, and an empty order passes too.
bool GridOrderIsPermutation(const std::vector<int>& order) {
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    return sorted == GridIdentityOrder(static_cast<int>(order.size()));
}

TEST(GridColumnOrder, StaysAPermutationThroughInsertsAndDeletes) {
    CTestGrid grid(2, 3, 0, 0);
    grid.FillCoordinates();
    GridShuffleColumns(grid);
    ASSERT_EQ(grid.GetColumnOrder(), (std::vector<int>{2, 0, 1}));
    // Row and Widths answer in display order. FillCoordinates wrote the texts before the shuffle,
    // so a text such as "1,2" names the stored column it came from, and the sequence 2, 0, 1 can
    // be read straight from the row.
    EXPECT_EQ(grid.Row(1), (std::vector<std::string>{"1,2", "1,0", "1,1"}));
    EXPECT_EQ(grid.Widths(), (std::vector<int>{50, 30, 40}));

    // Inserting into a shuffled grid must add exactly one order entry and renumber the others
    // consistently. The checks ask for a permutation of 4 and leave open where the new column is
    // shown.
    ASSERT_EQ(grid.InsertColumn("N", DT_LEFT, 1), 1);
    EXPECT_TRUE(GridOrderIsPermutation(grid.GetColumnOrder()));
    EXPECT_EQ(grid.GetColumnOrder().size(), 4U);
    // Every old cell is still shown, once.
    std::vector<std::string> row = grid.Row(1);
    for (const char* text : {"1,0", "1,1", "1,2"})
        EXPECT_EQ(std::count(row.begin(), row.end(), text), 1) << text;

    // Before the insertion "1,0" stood second on display, yet deleting column 0 is what removes
    // it. The order must then lose one entry and have its higher numbers closed up, or it would
    // point past the remaining columns.
    ASSERT_TRUE(grid.DeleteColumn(0));
    EXPECT_TRUE(GridOrderIsPermutation(grid.GetColumnOrder()));
    EXPECT_EQ(grid.GetColumnOrder().size(), 3U);
    row = grid.Row(1);
    EXPECT_EQ(std::count(row.begin(), row.end(), "1,0"), 0);
    for (int col = 0; col < grid.GetColumnCount(); ++col)
        EXPECT_NE(grid.GetCell(1, col), nullptr) << col;

    // Deleting everything must clear the order as well. An entry left over would make the next
    // insertion start from a stale order instead of {0}.
    ASSERT_TRUE(grid.DeleteAllItems());
    EXPECT_TRUE(grid.GetColumnOrder().empty());
    EXPECT_EQ(grid.InsertColumn("again"), 0);
    EXPECT_EQ(grid.GetColumnOrder(), GridIdentityOrder(1));
    EXPECT_EQ(grid.GetItemText(0, 0), "again");
}

TEST(GridLayer, RoundTripsAndRefusesBrokenRecords) {
    CTestGrid grid(2, 3, 0, 0);
    GridShuffleColumns(grid);
    int* layer = nullptr;
    // GetLayer allocates the array, returns its length through the function result, and leaves
    // ownership with the caller, who frees it with delete[]. The length is asserted first because
    // the next line reads 8 numbers.
    ASSERT_EQ(grid.GetLayer(&layer), 8);
    std::vector<int> got(layer, layer + 8);
    delete[] layer;
    EXPECT_EQ(got, (std::vector<int>{GRID_LAYER_MAGIC, 3, 2, 0, 1, 30, 40, 50}));

    // Each record breaks one rule and is otherwise plausible, with widths that differ from the
    // current 30, 40, 50. If SetLayer stored values before it had checked the whole record, a
    // partial change would show in the order or the widths.
    struct Case {
        const char* what;
        std::vector<int> record;
    } cases[] = {
        {"wrong mark", {GRID_LAYER_MAGIC + 1, 3, 0, 1, 2, 1, 1, 1}},
        {"other column count", {GRID_LAYER_MAGIC, 2, 0, 1, 1, 1}},
        {"repeated column", {GRID_LAYER_MAGIC, 3, 0, 0, 1, 1, 1, 1}},
        {"column out of range", {GRID_LAYER_MAGIC, 3, 0, 1, 3, 1, 1, 1}},
        {"negative column", {GRID_LAYER_MAGIC, 3, -1, 0, 1, 1, 1, 1}},
        {"negative width", {GRID_LAYER_MAGIC, 3, 0, 1, 2, 1, -5, 1}},
    };
    for (Case& c : cases) {
        grid.SetLayer(c.record.data());
        // The shuffled layout from the start of the test must survive each refusal, which is why
        // one grid serves all cases. An identity layout would hide a wrongly accepted order of 0,
        // 1, 2.
        EXPECT_EQ(grid.GetColumnOrder(), (std::vector<int>{2, 0, 1})) << c.what;
        EXPECT_EQ(grid.Widths(), (std::vector<int>{50, 30, 40})) << c.what;
    }
    // A null record must be tolerated; reaching the next line is the check.
    grid.SetLayer(nullptr);
    CTestGrid none(0, 0, 0, 0);
    // With no columns the record is just the mark and the count, 2 numbers. It is still an
    // allocated array that the caller has to free.
    EXPECT_EQ(none.GetLayer(&layer), 2);
    delete[] layer;
}

TEST(GridRowOrder, ReorderMovesAfterTheTargetRowAndNeverIndexesPastTheOrder) {
    // The moved entry is taken out and put back after the row that stood at "to". For 1 -> 3,
    // taking out row 1 leaves 0, 2, 3, 4, and putting it after 3 gives 0, 2, 3, 1, 4. An index
    // below 0 or past the last row on either side changes nothing.
    struct Case {
        int from, to;
        std::vector<int> expected;
    } cases[] = {
        {4, 1, {0, 1, 4, 2, 3}},
        {1, 3, {0, 2, 3, 1, 4}},
        {2, 2, {0, 1, 3, 2, 4}},  // after the row that was at 2: itself, so one down
        {4, 4, {0, 1, 2, 3, 4}},
        {0, 4, {1, 2, 3, 4, 0}},
        {5, 1, {0, 1, 2, 3, 4}},
        {1, 7, {0, 1, 2, 3, 4}},
        {-1, 0, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        CTestGrid grid(0, 2, 0, 0);
        // Virtual mode must come before the counts, because switching it on empties the grid. It
        // is also the mode that keeps a row order.
        grid.SetVirtualMode(TRUE);
        grid.SetColumnCount(2);
        grid.SetRowCount(5);
        grid.Reorder(c.from, c.to);
        EXPECT_EQ(grid.GetRowOrder(), c.expected) << c.from << " -> " << c.to;
    }
    // A normal grid keeps no row order: nothing to move, and nothing read past it.
    CTestGrid normal(5, 2, 0, 0);
    normal.Reorder(3, 1);
    normal.Reorder(0, 4);
    EXPECT_TRUE(normal.GetRowOrder().empty());
}

TEST(GridRowOrder, VirtualInsertsAndDeletesKeepOneEntryPerRow) {
    CTestGrid grid(0, 0, 0, 0);
    grid.SetVirtualMode(TRUE);
    grid.SetColumnCount(2);
    grid.SetRowCount(4);
    grid.Reorder(3, 0);
    ASSERT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 3, 1, 2}));
    // An insertion in virtual mode drops the reordering: {0, 3, 1, 2} becomes the identity over 5
    // rows. Code that needs a custom order has to apply it again after inserting.
    EXPECT_EQ(grid.InsertRow("", 2), 2);
    EXPECT_EQ(grid.GetRowOrder(), GridIdentityOrder(5));
    EXPECT_EQ(grid.InsertRow(""), 5);
    EXPECT_EQ(grid.GetRowOrder(), GridIdentityOrder(6));

    // Deleting display row 3 drops its entry (caller row 2) and closes the gap after it, so the
    // order stays a permutation even when it was reordered.
    grid.Reorder(5, 0);
    ASSERT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 5, 1, 2, 3, 4}));
    ASSERT_TRUE(grid.DeleteRow(3));
    // Display row 3 held caller row 2. Taking it out leaves 0, 5, 1, 3, 4, and lowering the
    // entries above 2 by one gives 0, 4, 1, 2, 3.
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 4, 1, 2, 3}));
    EXPECT_EQ(grid.GetRowCount(), 5);

    // Adding works the other way round: the entries from 1 upwards are raised, turning 0, 4, 1, 2,
    // 3 into 0, 5, 2, 3, 4, and the new entry 1 goes in at position 1.
    grid.AddSubVirtualRow(1, 1);
    EXPECT_EQ(grid.GetRowOrder(), (std::vector<int>{0, 1, 5, 2, 3, 4}));
    grid.AddSubVirtualRow(9, -1);  // past the order: nothing removed
    EXPECT_EQ(grid.GetRowOrder().size(), 6U);
}

TEST(GridDelete, RowsAndColumnsMoveTheFocusAndFixedCounts) {
    CTestGrid grid(5, 4, 2, 1);
    grid.FillCoordinates();
    grid.SetFocusCell(3, 2);
    // Row 2 lies above the focused row 3, so the focus moves up with its cell. The texts still
    // carry their original coordinates, which shows which row has gone.
    ASSERT_TRUE(grid.DeleteRow(2));
    EXPECT_EQ(grid.GetFocusCell(), CCellID(2, 2));
    EXPECT_EQ(grid.Column(0), (std::vector<std::string>{"0,0", "1,0", "3,0", "4,0"}));
    // Row 1 is one of the two fixed rows, so the fixed count drops to 1. The focus moves up again,
    // to row 1, which makes the next DeleteRow(1) hit the focused row.
    ASSERT_TRUE(grid.DeleteRow(1));
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
    ASSERT_TRUE(grid.DeleteRow(1));  // the focus row
    EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));

    grid.SetFocusCell(1, 3);
    // Deleting the only fixed column lowers that count to 0 and shifts the focus from column 3 to
    // column 2, the same rules as for rows.
    ASSERT_TRUE(grid.DeleteColumn(0));
    EXPECT_EQ(grid.GetFixedColumnCount(), 0);
    EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 2));
    EXPECT_EQ(grid.Row(0), (std::vector<std::string>{"0,1", "0,2", "0,3"}));
    EXPECT_FALSE(grid.DeleteRow(9));
    EXPECT_FALSE(grid.DeleteColumn(-1));
}

TEST(GridDelete, NonFixedRowsInBothModes) {
    CTestGrid grid(6, 2, 2, 0);
    grid.FillCoordinates();
    ASSERT_TRUE(grid.DeleteNonFixedRows());
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.Column(0), (std::vector<std::string>{"0,0", "1,0"}));

    // The virtual grid stores no cells, but its row order and row heights have one entry per row,
    // and both must shrink to the single fixed row that remains.
    CTestGrid virt(0, 0, 0, 0);
    virt.SetVirtualMode(TRUE);
    virt.SetColumnCount(2);
    virt.SetRowCount(6);
    virt.SetFixedRowCount(1);
    ASSERT_TRUE(virt.DeleteNonFixedRows());
    EXPECT_EQ(virt.GetRowCount(), 1);
    EXPECT_EQ(virt.GetRowOrder(), GridIdentityOrder(1));
    EXPECT_EQ(virt.Heights().size(), 1U);
}

TEST(GridItems, SetAndGetFollowTheMask) {
    CTestGrid grid(3, 3, 1, 1);
    GV_ITEM item;
    item.row = 2;
    item.col = 2;
    // The mask decides which fields SetItem copies. The foreground colour is filled in below
    // without its bit here, so it must have no effect on the cell.
    item.mask = GVIF_TEXT | GVIF_PARAM | GVIF_IMAGE | GVIF_FORMAT | GVIF_BKCLR | GVIF_MARGIN;
    item.strText = "9.87";
    item.lParam = 77;
    item.iImage = 3;
    item.nFormat = DT_RIGHT;
    item.crBkClr = RGB(5, 6, 7);
    item.crFgClr = RGB(8, 8, 8);  // not in the mask
    item.nMargin = 4;
    ASSERT_TRUE(grid.SetItem(&item));
    EXPECT_TRUE(grid.GetModified(2, 2));

    // The read uses a wider mask than the write, so it also brings back what was not set: the
    // foreground is still CLR_DEFAULT, and the state holds just the modified mark that SetItem
    // left.
    GV_ITEM back;
    back.row = 2;
    back.col = 2;
    back.mask = 0x1FF;
    ASSERT_TRUE(grid.GetItem(&back));
    EXPECT_EQ(back.strText, "9.87");
    EXPECT_EQ(back.lParam, 77);
    EXPECT_EQ(back.iImage, 3);
    EXPECT_EQ(back.nFormat, static_cast<DWORD>(DT_RIGHT));
    EXPECT_EQ(back.crBkClr, RGB(5, 6, 7));
    EXPECT_EQ(back.crFgClr, CLR_DEFAULT);
    EXPECT_EQ(back.nMargin, 4U);
    EXPECT_EQ(back.nState, GVIS_MODIFIED);

    GV_ITEM only_text;
    only_text.row = 1;
    only_text.col = 1;
    only_text.mask = GVIF_TEXT;
    // A field outside the mask is left as the caller filled it, so 42 survives the read. Callers
    // cannot take such a field for the cell's value.
    only_text.iImage = 42;
    ASSERT_TRUE(grid.GetItem(&only_text));
    EXPECT_EQ(only_text.iImage, 42);

    item.row = 5;
    EXPECT_FALSE(grid.SetItem(&item));
    EXPECT_FALSE(grid.GetItem(&item));
}

TEST(GridItems, AccessorsOutsideTheGridAnswerTheirDefaults) {
    CTestGrid grid(2, 2, 1, 1);
    EXPECT_EQ(grid.GetItemText(5, 5), "");
    EXPECT_EQ(grid.GetItemData(5, 5), 0);
    EXPECT_EQ(grid.GetItemImage(5, 5), -1);
    EXPECT_EQ(grid.GetItemState(5, 5), 0U);
    EXPECT_FALSE(grid.SetItemText(5, 5, "x"));
    EXPECT_FALSE(grid.IsItemEditing(5, 5));
    // Even outside the grid a usable font comes back. The negative row selects the default cell
    // for a fixed row, so the answer is that cell's font and not null.
    EXPECT_EQ(grid.GetItemFont(-1, 5), grid.GetDefaultCell(TRUE, FALSE)->GetFont());
    EXPECT_EQ(grid.GetRowHeight(2), -1);
    EXPECT_EQ(grid.GetColumnWidth(-1), -1);
    // Row 0 exists here; it is the negative height that is refused. In the next call the width is
    // fine and column 2 is one past the end.
    EXPECT_FALSE(grid.SetRowHeight(0, -1));
    EXPECT_FALSE(grid.SetColumnWidth(2, 10));
    EXPECT_EQ(grid.GetTextExtent(5, 5, "x"), CSize(0, 0));
    // A cell range includes both corners, so a 2 by 2 grid spans (0, 0) to (1, 1). A range is
    // invalid when it reaches outside the grid, when its first row lies below its last, or when it
    // is default-constructed.
    EXPECT_EQ(grid.GetCellRange(), CCellRange(0, 0, 1, 1));
    EXPECT_TRUE(grid.IsValid(CCellRange(0, 0, 1, 1)));
    EXPECT_FALSE(grid.IsValid(CCellRange(0, 0, 2, 1)));
    EXPECT_FALSE(grid.IsValid(CCellRange(1, 0, 0, 1)));
    EXPECT_FALSE(grid.IsValid(CCellRange()));
}

TEST(GridItems, FormattedTextAndData) {
    CTestGrid grid(2, 2, 0, 0);
    ASSERT_TRUE(grid.SetItemTextFmt(1, 1, "%d.%02d%s", 12, 5, "元"));
    EXPECT_EQ(grid.GetItemText(1, 1), "12.05元");
    // A text of 3000 characters must come back whole, so the formatting may not cut it at a small
    // fixed buffer.
    const std::string long_text(3000, 'x');
    ASSERT_TRUE(grid.SetItemTextFmt(0, 0, "%s", long_text.c_str()));
    EXPECT_EQ(grid.GetItemText(0, 0), long_text);
    ASSERT_TRUE(grid.SetItemData(0, 1, 1234));
    EXPECT_EQ(grid.GetItemData(0, 1), 1234);
    ASSERT_TRUE(grid.SetItemImage(0, 1, 2));
    EXPECT_EQ(grid.GetItemImage(0, 1), 2);
    // This cell received just data and an image, no text, and that is enough to mark it modified.
    EXPECT_TRUE(grid.GetModified(0, 1));
}

TEST(GridItems, StateKeepsTheSelectionMapInStep) {
    CTestGrid grid(3, 3, 0, 0);
    // The selection is kept in a map beside the cell states, and the count and the selected range
    // are checked along with the cell itself. SetItemState has to update the map when the bit
    // comes or goes.
    ASSERT_TRUE(grid.SetItemState(1, 2, GVIS_SELECTED | GVIS_READONLY));
    EXPECT_TRUE(grid.IsCellSelected(1, 2));
    EXPECT_EQ(grid.GetSelectedCount(), 1);
    EXPECT_EQ(grid.GetSelectedCellRange(), CCellRange(1, 2, 1, 2));
    // SetItemState replaces the whole state instead of adding bits, so leaving out GVIS_SELECTED
    // deselects the cell. To change one bit, pass the others along.
    ASSERT_TRUE(grid.SetItemState(1, 2, GVIS_READONLY));
    EXPECT_FALSE(grid.IsCellSelected(1, 2));
    EXPECT_EQ(grid.GetSelectedCount(), 0);

    grid.SetItemState(0, 0, GVIS_SELECTED);
    ASSERT_TRUE(grid.DeleteRow(0));  // a destroyed cell leaves the selection
    EXPECT_EQ(grid.GetSelectedCount(), 0);
    grid.EnableSelection(FALSE);
    EXPECT_FALSE(grid.IsCellSelected(0, 0));
}

TEST(GridItems, NextItemSearchesByStateAndDirection) {
    CTestGrid grid(5, 5, 1, 1);
    grid.SetItemState(2, 3, GVIS_SELECTED);
    grid.SetItemState(4, 1, GVIS_SELECTED);
    grid.SetItemState(3, 3, GVIS_READONLY);
    // A search starts next to the start cell, which is not a match itself: from the selected (2,
    // 3), GVNI_ALL goes on to (4, 1). It runs row by row, since (2, 3) is found before (4, 1)
    // although its column is higher. Without a state flag the next cell in the direction matches,
    // and (-1, -1) means nothing was found.
    struct Case {
        CCellID start;
        int flags;
        CCellID expected;
    } cases[] = {
        {CCellID(4, 3), GVNI_ABOVE | GVNI_SELECTED, CCellID(2, 3)},
        {CCellID(1, 3), GVNI_BELOW | GVNI_READONLY, CCellID(3, 3)},
        {CCellID(2, 4), GVNI_TOLEFT | GVNI_SELECTED, CCellID(2, 3)},
        {CCellID(4, 0), GVNI_TORIGHT | GVNI_SELECTED, CCellID(4, 1)},
        {CCellID(-1, -1), GVNI_AREA | GVNI_SELECTED, CCellID(2, 3)},
        {CCellID(2, 3), GVNI_ALL | GVNI_SELECTED, CCellID(4, 1)},
        {CCellID(-1, -1), GVNI_ALL | GVNI_SELECTED, CCellID(2, 3)},
        {CCellID(2, 3), GVNI_BELOW, CCellID(3, 3)},
        {CCellID(1, 1), GVNI_ABOVE | GVNI_SELECTED, CCellID(-1, -1)},
        {CCellID(1, 1), GVNI_ALL | GVNI_DROPHILITED, CCellID(-1, -1)},
    };
    for (Case& c : cases)
        EXPECT_EQ(grid.GetNextItem(c.start, c.flags), c.expected)
            << c.start.row << "," << c.start.col << " flags " << std::hex << c.flags;
}

TEST(GridModified, CellsOfTheSortColumnAndStructureClearTheSortColumn) {
    CTestGrid grid(3, 3, 1, 0);
    grid.SetSortColumn(1);
    // A change in column 2 cannot disturb the order by column 1, so the sort column stays. The
    // text change in column 1 below can, and resets it.
    grid.SetModified(TRUE, 2, 2);
    EXPECT_EQ(grid.GetSortColumn(), 1);
    grid.SetItemText(2, 1, "changed");
    EXPECT_EQ(grid.GetSortColumn(), -1);

    // The lambdas capture nothing, so they convert to plain function pointers. The last entry
    // shows that even clearing the modified flag of the whole grid resets the sort column.
    struct Case {
        const char* what;
        void (*change)(CTestGrid&);
    } cases[] = {
        {"row count", [](CTestGrid& g) { g.SetRowCount(5); }},
        {"column count", [](CTestGrid& g) { g.SetColumnCount(4); }},
        {"insert row", [](CTestGrid& g) { g.InsertRow("r"); }},
        {"insert column", [](CTestGrid& g) { g.InsertColumn("c"); }},
        {"delete row", [](CTestGrid& g) { g.DeleteRow(1); }},
        {"delete column", [](CTestGrid& g) { g.DeleteColumn(0); }},
        {"grid modified", [](CTestGrid& g) { g.SetModified(FALSE); }},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case, because a change alters the structure and leaves the sort
        // column at -1.
        CTestGrid g(3, 3, 1, 0);
        g.SetSortColumn(2);
        c.change(g);
        EXPECT_EQ(g.GetSortColumn(), -1) << c.what;
    }
}

TEST(GridModified, ClearingTheGridFlagClearsEveryCell) {
    CTestGrid grid(3, 3, 0, 0);
    grid.SetItemText(0, 0, "a");
    grid.SetItemText(2, 1, "b");
    EXPECT_TRUE(grid.GetModified());
    EXPECT_TRUE(grid.GetModified(2, 1));
    // Clearing one cell leaves the marks of the others. (0, 0) is therefore still marked when the
    // grid-wide call follows, and that call has to reach it.
    grid.SetModified(FALSE, 2, 1);
    EXPECT_FALSE(grid.GetModified(2, 1));
    EXPECT_TRUE(grid.GetModified(0, 0));
    grid.SetModified(FALSE);
    EXPECT_FALSE(grid.GetModified(0, 0));
}

TEST(GridModified, AVirtualGridsCellChangeMarksTheGrid) {
    // A virtual grid has no stored cells to carry a mark, so a change to a cell sets the flag of
    // the grid itself. Row 3 is one past the last of the 3 rows and must not set it.
    struct Case {
        const char* what;
        BOOL modified;
        int row, col;
        BOOL grid_flag;
    } cases[] = {
        {"a cell changed", TRUE, 1, 2, TRUE},
        {"a fixed cell changed", TRUE, 0, 0, TRUE},
        {"a cell outside", TRUE, 3, 1, FALSE},
        {"a cell's mark cleared", FALSE, 1, 2, FALSE},
    };
    for (const Case& c : cases) {
        CTestGrid grid;
        grid.SetVirtualMode(TRUE);
        grid.SetRowCount(3);
        grid.SetColumnCount(3);
        grid.SetFixedRowCount(1);
        // The flag is cleared first and the sort column set afterwards, since the grid-wide call
        // resets the sort column.
        grid.SetModified(FALSE);
        grid.SetSortColumn(2);
        grid.SetModified(c.modified, c.row, c.col);
        EXPECT_EQ(grid.GetModified(), c.grid_flag) << c.what;
        // Here the column alone decides. Clearing the mark of a cell in column 2 resets the sort
        // column too, although the grid flag stays FALSE, while changes in columns 0 and 1 leave
        // it at 2.
        EXPECT_EQ(grid.GetSortColumn(), c.col == 2 ? -1 : 2) << c.what;
    }
}

TEST(GridCellType, SwappingTheClassKeepsTheValues) {
    CTestGrid grid(3, 3, 1, 0);
    grid.SetItemText(1, 1, "kept");
    grid.SetItemData(1, 1, 8);
    EXPECT_TRUE(grid.SetCellType(1, 1, RUNTIME_CLASS(CGridDefaultCell)));
    // The pointer is fetched after the swap: an object cannot change its class, so SetCellType
    // puts a new cell in place of the old one, and a pointer taken earlier would no longer name
    // the cell in the grid.
    CGridCellBase* cell = grid.GetCell(1, 1);
    EXPECT_TRUE(cell->IsKindOf(RUNTIME_CLASS(CGridDefaultCell)));
    EXPECT_STREQ(cell->GetText(), "kept");
    EXPECT_EQ(cell->GetGrid(), &grid);
    // CWnd has runtime class information but is not a grid cell, so both the single cell and the
    // default type refuse it.
    EXPECT_FALSE(grid.SetCellType(1, 1, RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(grid.SetCellType(7, 1, RUNTIME_CLASS(CGridCell)));
    EXPECT_FALSE(grid.SetDefaultCellType(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(grid.SetDefaultCellType(RUNTIME_CLASS(CGridDefaultCell)));
    // The default type applies to cells created from now on. The row is appended as row 3, and
    // column 2 is looked at because the inserted text does not go there.
    grid.InsertRow("x");
    EXPECT_TRUE(grid.GetCell(3, 2)->IsKindOf(RUNTIME_CLASS(CGridDefaultCell)));
    // The new cell's format is its default cell's.
    EXPECT_EQ(grid.GetCell(3, 2)->GetFormat(), grid.GetDefaultCell(FALSE, FALSE)->GetFormat());
}

TEST(GridSizes, SumsAndAutoSizing) {
    GridHostFixture f(4, 3, 1, 1);
    CTestGrid& grid = f.grid;
    grid.SetColumnWidth(0, 10);
    grid.SetColumnWidth(1, 20);
    grid.SetColumnWidth(2, 30);
    grid.SetRowHeight(0, 5);
    EXPECT_EQ(grid.GetFixedColumnWidth(), 10);
    EXPECT_EQ(grid.GetFixedRowHeight(), 5);
    EXPECT_EQ(grid.GetVirtualWidth(), 60);

    grid.SetItemText(2, 1, "a rather long text for this column");
    ASSERT_TRUE(grid.AutoSizeColumn(1));
    // The long text in (2, 1) is the widest content of the column, so its extent is the expected
    // width.
    EXPECT_EQ(grid.GetColumnWidth(1), grid.GetCell(2, 1)->GetCellExtent(nullptr).cx);
    // Header-only style measures the fixed rows only.
    ASSERT_TRUE(grid.AutoSizeColumn(1, GVS_HEADER));
    EXPECT_EQ(grid.GetColumnWidth(1), grid.GetCell(0, 1)->GetCellExtent(nullptr).cx);

    // A width or height of 0 means hidden. Auto-sizing one such column or row returns FALSE and
    // leaves it at 0, so that sizing to the contents does not bring it back.
    grid.SetColumnWidth(2, 0);
    EXPECT_FALSE(grid.AutoSizeColumn(2));
    EXPECT_EQ(grid.GetColumnWidth(2), 0);
    grid.SetRowHeight(3, 0);
    EXPECT_FALSE(grid.AutoSizeRow(3));
    EXPECT_EQ(grid.GetRowHeight(3), 0);

    grid.AutoSize();
    EXPECT_EQ(grid.GetColumnWidth(2), 0);  // hidden columns stay hidden
    EXPECT_EQ(grid.GetRowHeight(3), 0);
    // GVS_HEADER was passed for that one call. AutoSize without it measures the long text again
    // and gives the column its full width back.
    EXPECT_EQ(grid.GetColumnWidth(1), grid.GetCell(2, 1)->GetCellExtent(nullptr).cx);
}

TEST(GridFit, ExpandColumnsSharesTheDifferenceAndItsRemainder) {
    GridHostFixture f(2, 4, 0, 1, 103, 50);
    CTestGrid& grid = f.grid;
    for (int col = 0; col < 4; ++col)
        grid.SetColumnWidth(col, 10);
    // The hidden column takes no part: it gets no share and is not counted in the division, so the
    // 73 pixels go to columns 1 and 3.
    grid.SetColumnWidth(2, 0);
    grid.ExpandColumnsToFit(FALSE);
    // 103 - 30 = 73 over the two visible non-fixed columns: 36 each, the first one more.
    EXPECT_EQ(grid.Widths(), (std::vector<int>{10, 47, 0, 46}));
    EXPECT_EQ(grid.BarState() & 0x1, 0);

    grid.ExpandColumnsToFit(TRUE);
    EXPECT_EQ(grid.GetVirtualWidth(), 103);

    // Shrinking: the remainder comes off the first columns of the range.
    for (int col = 0; col < 4; ++col)
        grid.SetColumnWidth(col, 40);
    grid.ExpandColumnsToFit(TRUE);
    // 103 - 160 = -57 over four columns is -14 each with -1 left over, so the first column loses
    // 15 and ends at 25 while the others end at 26.
    EXPECT_EQ(grid.Widths(), (std::vector<int>{25, 26, 26, 26}));
    EXPECT_EQ(grid.GetVirtualWidth(), 103);
}

TEST(GridFit, ShrinkingLeavesEveryShownColumnAndRowAtLeastOnePixel) {
    GridHostFixture f(3, 4, 0, 0, 100, 60);
    CTestGrid& grid = f.grid;
    const int widths[] = {10, 290, 0, 30};
    for (int col = 0; col < 4; ++col)
        grid.SetColumnWidth(col, widths[col]);
    // The limit of one pixel goes before the fit: the widths add up to 215, more than the 100
    // available. Code that calls this cannot assume that the columns fit the window afterwards.
    grid.ExpandColumnsToFit(TRUE);
    // 100 - 330 = -230 over three shown columns: -76 each, and -1 more for the first two where
    // a pixel is left to take; the narrow ones stop at one pixel, the hidden one stays hidden.
    EXPECT_EQ(grid.Widths(), (std::vector<int>{1, 213, 0, 1}));

    const int heights[] = {5, 200, 20};
    for (int row = 0; row < 3; ++row)
        grid.SetRowHeight(row, heights[row]);
    grid.ExpandRowsToFit(TRUE);
    // 60 - 225 = -165 over three rows is exactly -55 each: 200 becomes 145, and the rows of 5 and
    // 20 stop at one pixel.
    EXPECT_EQ(grid.Heights(), (std::vector<int>{1, 145, 1}));
}

TEST(GridFit, NothingToExpandLeavesTheSizes) {
    GridHostFixture f(2, 2, 0, 2, 200, 100);
    CTestGrid& grid = f.grid;
    const std::vector<int> before = grid.Widths();
    grid.ExpandColumnsToFit(FALSE);  // every column is fixed
    EXPECT_EQ(grid.Widths(), before);

    grid.SetFixedColumnCount(0);
    grid.SetColumnWidth(1, 0);
    grid.ExpandLastColumn();  // the only visible column is column 0
    EXPECT_EQ(grid.Widths(), (std::vector<int>{before[0], 0}));
    // With both columns hidden there is no last visible column, and the call must leave both at 0.
    grid.SetColumnWidth(0, 0);
    grid.ExpandLastColumn();
    EXPECT_EQ(grid.Widths(), (std::vector<int>{0, 0}));

    grid.SetColumnWidth(0, 30);
    grid.SetColumnWidth(1, 40);
    grid.ExpandLastColumn();
    // The last column gets what the others leave: 200 - 30 = 170. It is only ever widened, as the
    // case of 400 below shows.
    EXPECT_EQ(grid.Widths(), (std::vector<int>{30, 170}));
    grid.SetColumnWidth(1, 400);
    grid.ExpandLastColumn();  // already wider than the window
    EXPECT_EQ(grid.GetColumnWidth(1), 400);
}

TEST(GridFit, ExpandRowsAndAutoFill) {
    GridHostFixture f(3, 2, 1, 0, 120, 91);
    CTestGrid& grid = f.grid;
    grid.ExpandRowsToFit(TRUE);
    EXPECT_EQ(grid.GetVirtualHeight(), 91);
    EXPECT_EQ(grid.BarState() & 0x2, 0);

    // AutoFill works out how many default cells fit, adds one so that they cover the window, and
    // then fits the sizes. The totals therefore come out at exactly 120 by 91, and the grid ends
    // with one fixed row and one fixed column.
    grid.AutoFill();
    EXPECT_EQ(grid.GetColumnCount(), 120 / grid.GetDefCellWidth() + 1);
    EXPECT_EQ(grid.GetRowCount(), 91 / grid.GetDefCellHeight() + 1);
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
    EXPECT_EQ(grid.GetFixedColumnCount(), 1);
    EXPECT_EQ(grid.GetVirtualWidth(), 120);
    EXPECT_EQ(grid.GetVirtualHeight(), 91);
}

TEST(GridVirtual, SwitchEmptiesAndTurnsEditingOffButKeepsHeaderSort) {
    CTestGrid grid(3, 3, 1, 1);
    // Set before the switch on purpose: header sorting has to survive it, while the rows, the
    // columns, editing and the selection through fixed cells do not.
    grid.SetHeaderSort(TRUE);
    grid.SetVirtualMode(TRUE);
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_TRUE(grid.GetVirtualMode());
    EXPECT_TRUE(grid.GetHeaderSort());
    EXPECT_FALSE(grid.IsEditable());
    EXPECT_FALSE(grid.GetFixedRowSelection());
    EXPECT_FALSE(grid.GetFixedColumnSelection());
    EXPECT_EQ(grid.GetAutoSizeStyle(), GVS_HEADER);

    grid.SetRowCount(3);
    grid.SetColumnCount(2);
    // The setters run while this array is being filled, and the loop below just looks at their
    // results. They answer FALSE because a virtual grid has no stored cell to write to, even
    // though (1, 1) is within the counts.
    struct Case {
        const char* what;
        BOOL result;
    } cases[] = {
        {"SetItemText", grid.SetItemText(1, 1, "x")},
        {"SetItemData", grid.SetItemData(1, 1, 1)},
        {"SetItemImage", grid.SetItemImage(1, 1, 1)},
        {"SetItemFormat", grid.SetItemFormat(1, 1, 1)},
        {"SetItemBkColour", grid.SetItemBkColour(1, 1, 1)},
        {"SetItemFgColour", grid.SetItemFgColour(1, 1, 1)},
        {"SetItemFont", grid.SetItemFont(1, 1, nullptr)},
        {"SetCellType", grid.SetCellType(1, 1, RUNTIME_CLASS(CGridCell))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.result) << c.what;
}

TEST(GridVirtual, CellsComeFromTheOwnerThroughTheOrders) {
    GridHostFixture f(0, 0, 0, 0);
    CTestGrid& grid = f.grid;
    grid.SetVirtualMode(TRUE);
    grid.SetColumnCount(3);
    grid.SetRowCount(4);
    grid.SetFixedRowCount(1);
    // The owner writes the row and column it was asked for into the text, so the cell text reveals
    // how display coordinates were translated.
    f.on_display = [](GV_DISPINFO* info) {
        info->item.strText = std::to_string(info->item.row) + ":" + std::to_string(info->item.col);
        info->item.crFgClr = RGB(9, 9, 9);
        info->item.strTipText = "tip";
    };
    grid.Reorder(3, 0);  // display rows show caller rows 0, 3, 1, 2
    int layer[] = {GRID_LAYER_MAGIC, 3, 2, 1, 0, 10, 10, 10};
    grid.SetLayer(layer);

    // Display row 1 is caller row 3 and display column 0 is stored column 2, hence the text "3:2".
    CGridCellBase* a = grid.GetCell(1, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetText(), "3:2");
    EXPECT_EQ(a->GetTextClr(), RGB(9, 9, 9));
    EXPECT_EQ(a->GetGrid(), &grid);
    ASSERT_FALSE(f.notes.empty());
    // The owner sees the caller's row and stored column; the grid keeps its display ones.
    EXPECT_EQ(f.notes.back().row, 3);
    EXPECT_EQ(f.notes.back().col, 2);

    CGridCellBase* b = grid.GetCell(0, 1);
    EXPECT_EQ(a, b);  // one transient cell, overwritten by every call
    EXPECT_STREQ(a->GetText(), "0:1");
    EXPECT_NE(b->GetState() & GVIS_FIXEDROW, 0U);

    // A selected or focused cell says so in the request's state.
    grid.SetItemState(2, 2, GVIS_SELECTED);
    grid.SetFocusCell(2, 2);
    EXPECT_EQ(grid.GetCell(2, 2)->GetState() & (GVIS_SELECTED | GVIS_FOCUSED), GVIS_SELECTED | GVIS_FOCUSED);

    // A display call-back replaces the request to the owner.
    const size_t before = f.notes.size();
    // The lambda captures nothing and gets its context through the LPARAM given at registration,
    // here 5, which gives "cb5". The owner's handler is still set, so an unchanged number of notes
    // proves that it was not asked.
    grid.SetCallbackFunc(
        [](GV_DISPINFO* info, LPARAM data) {
            info->item.strText = "cb" + std::to_string(data);
            return 1;
        },
        5);
    EXPECT_STREQ(grid.GetCell(3, 1)->GetText(), "cb5");
    EXPECT_EQ(f.notes.size(), before);
}

TEST(GridVirtual, TwoGridsNeverShareTheTransientCell) {
    CTestGrid one(0, 0, 0, 0), two(0, 0, 0, 0);
    for (CTestGrid* g : {&one, &two}) {
        g->SetVirtualMode(TRUE);
        g->SetColumnCount(1);
        g->SetRowCount(1);
    }
    one.SetCallbackFunc([](GV_DISPINFO* info, LPARAM) { info->item.strText = "one"; return 1; }, 0);
    two.SetCallbackFunc([](GV_DISPINFO* info, LPARAM) { info->item.strText = "two"; return 1; }, 0);
    // Both pointers are fetched before either text is read. If the two grids shared one transient
    // cell, the second call would have overwritten the first text with "two".
    CGridCellBase* a = one.GetCell(0, 0);
    CGridCellBase* b = two.GetCell(0, 0);
    EXPECT_STREQ(a->GetText(), "one");
    EXPECT_STREQ(b->GetText(), "two");
}

// Marks itself as being destroyed, as its destructor does first.
class CDestroyingGrid : public CTestGrid {
public:
    using CTestGrid::CTestGrid;
    // Sets the flag on a grid that is still alive, so GetCell can be called in that state without
    // running the destructor.
    void MarkDestroying() { m_InDestructor = true; }
};

TEST(GridVirtual, NoDisplayRequestWhileTheGridIsDestroyed) {
    // Declared before the grid so that it outlives it: the callback writes through a pointer to
    // this counter, and locals are destroyed in reverse order.
    int requests = 0;
    CDestroyingGrid grid(0, 0, 0, 0);
    grid.SetVirtualMode(TRUE);
    grid.SetColumnCount(1);
    grid.SetRowCount(1);
    grid.SetCallbackFunc(
        [](GV_DISPINFO* info, LPARAM counter) {
            ++*reinterpret_cast<int*>(counter);
            info->item.strText = "asked";
            info->item.crFgClr = RGB(1, 1, 1);
            return 1;
        },
        reinterpret_cast<LPARAM>(&requests));
    EXPECT_STREQ(grid.GetCell(0, 0)->GetText(), "asked");
    EXPECT_EQ(requests, 1);
    grid.MarkDestroying();
    // GetCell still hands out a cell, so callers get no null pointer, but it must be reset: the
    // text "asked" and the colour from the earlier request have to give way to an empty text and
    // the default colour.
    CGridCellBase* cell = grid.GetCell(0, 0);
    EXPECT_EQ(requests, 1);
    EXPECT_STREQ(cell->GetText(), "");
    EXPECT_EQ(cell->GetTextClr(), grid.GetDefaultCell(FALSE, FALSE)->GetTextClr());
}

TEST(GridColours, DefaultCellsFollowASystemColourChangeUnlessGivenTheirOwn) {
    GridHostFixture f(2, 2, 1, 1);
    CTestGrid& grid = f.grid;
    EXPECT_EQ(grid.GetTextBkColor(), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(grid.GetFixedBkColor(), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(grid.GetGridBkColor(), GetSysColor(COLOR_3DSHADOW));
    // As if the face colour had been another one when the grid was set up.
    grid.m_cr3DFace = RGB(7, 7, 7);
    // The fixed background equals the remembered face colour, so it counts as following the
    // system. The text background differs from the window colour, so it counts as the user's own
    // and must be kept.
    grid.SetFixedBkColor(RGB(7, 7, 7));
    grid.SetTextBkColor(RGB(1, 2, 3));
    grid.SetGridBkColor(RGB(4, 4, 4));
    grid.SendMessage(WM_SYSCOLORCHANGE);
    EXPECT_EQ(grid.GetFixedBkColor(), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(grid.GetDefaultCell(TRUE, TRUE)->GetBackClr(), GetSysColor(COLOR_3DFACE));
    EXPECT_EQ(grid.GetTextBkColor(), RGB(1, 2, 3));
    // On this message the grid background goes to the system shadow colour even though (4, 4, 4)
    // was set by hand, unlike the default cells, which keep a colour of their own.
    EXPECT_EQ(grid.GetGridBkColor(), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(grid.m_cr3DFace, GetSysColor(COLOR_3DFACE));

    // A setting change moves the background only when it still is the stored shadow colour.
    grid.SetGridBkColor(RGB(4, 4, 4));
    grid.OnSettingChange(0, nullptr);
    EXPECT_EQ(grid.GetGridBkColor(), RGB(4, 4, 4));
}

TEST(GridColours, ASettingChangeMessageLeavesTheColoursOnlyADirectCallFollowsIt) {
    GridHostFixture f(2, 2, 1, 1);
    CTestGrid& grid = f.grid;
    // As if the shadow and face colours had been these when the grid was set up.
    grid.m_crShadow = RGB(4, 4, 4);
    grid.SetGridBkColor(RGB(4, 4, 4));
    grid.m_cr3DFace = RGB(7, 7, 7);
    grid.SetFixedBkColor(RGB(7, 7, 7));
    grid.SendMessage(WM_SETTINGCHANGE, 0, 0);
    EXPECT_EQ(grid.GetGridBkColor(), RGB(4, 4, 4));
    EXPECT_EQ(grid.GetFixedBkColor(), RGB(7, 7, 7));
    grid.OnSettingChange(0, nullptr);
    EXPECT_EQ(grid.GetGridBkColor(), GetSysColor(COLOR_3DSHADOW));
    EXPECT_EQ(grid.GetFixedBkColor(), GetSysColor(COLOR_3DFACE));
}

TEST(GridSetFont, RepaintsWhateverTheRedrawFlag) {
    GridHostFixture f(3, 3, 1, 1);
    CTestGrid& grid = f.grid;
    CFont font;
    ASSERT_TRUE(font.CreateFont(-19, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"));
    // The flag in LPARAM asks for an immediate redraw. The grid has to invalidate itself with 0 as
    // well, and also on the second pass, where the font is the one it already has.
    for (LPARAM redraw : {LPARAM(0), LPARAM(1)}) {
        // Let pending paints finish first. Without an empty update region at this point, a
        // leftover one would make the check after WM_SETFONT pass for the wrong reason.
        f.driver.RunUntilIdle();
        CRect update;
        ASSERT_FALSE(GetUpdateRect(grid.GetSafeHwnd(), &update, FALSE));
        grid.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), redraw);
        EXPECT_TRUE(GetUpdateRect(grid.GetSafeHwnd(), &update, FALSE)) << "redraw flag " << redraw;
        EXPECT_EQ(grid.GetDefaultCell(TRUE, FALSE)->GetFont()->lfWeight, FW_BOLD);
    }
}

TEST(GridOptions, SettersStoreAndGettersAnswer) {
    CTestGrid grid(2, 2, 1, 1);
    // The setting is stored but reported only in list mode, so it shows up once list mode is on,
    // without being set again.
    grid.SetSingleRowSelection(TRUE);
    EXPECT_FALSE(grid.GetSingleRowSelection());  // only with list mode
    grid.SetListMode(TRUE);
    EXPECT_TRUE(grid.GetSingleRowSelection());
    EXPECT_FALSE(grid.GetFixedRowSelection());
    // -1 means leave this value as it is, so the defaults 2, 4, 1 and 1 come back in those places,
    // between the new 5, 6 and 7.
    grid.SetPrintMarginInfo(5, -1, 6, -1, -1, 7, -1);
    int h, ft, l, r, t, b, g;
    grid.GetPrintMarginInfo(h, ft, l, r, t, b, g);
    EXPECT_EQ((std::vector<int>{h, ft, l, r, t, b, g}), (std::vector<int>{5, 2, 6, 4, 1, 7, 1}));
    // Dragging rows depends on drag and drop, so switching the row mode on switches that on as
    // well.
    grid.EnableDragRowMode(true);
    EXPECT_TRUE(grid.GetDragAndDrop());
    grid.ShowGridLine(FALSE);
    EXPECT_EQ(grid.GetGridLines(), GVL_NONE);
    grid.ShowGridLine(TRUE);
    EXPECT_EQ(grid.GetGridLines(), GVL_BOTH);
    // The margin and the fixed text colour must reach the default cells as well as the grid's own
    // getters, because cells without a value of their own take it from there.
    grid.SetDefCellMargin(3);
    EXPECT_EQ(grid.GetDefCellMargin(), 3);
    EXPECT_EQ(grid.GetDefaultCell(TRUE, TRUE)->GetMargin(), 3U);
    grid.SetFixedTextColor(RGB(1, 1, 1));
    EXPECT_EQ(grid.GetDefaultCell(FALSE, TRUE)->GetTextClr(), RGB(1, 1, 1));
    EXPECT_EQ(grid.GetFixedTextColor(), RGB(1, 1, 1));
}

}  // namespace
