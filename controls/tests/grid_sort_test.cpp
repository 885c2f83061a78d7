// The grid's sorting: float keys with unset keys last, text keys, whole rows moving with their
// heights, heading clicks that toggle and renumber the "序号" column, and virtual grids.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/tests/grid_fixture.h"

namespace {

using qvgridtest::CTestGrid;
using qvgridtest::GridHostFixture;

// Rows 1.. hold "name" in column 0 and a text and a compare float in column 1; FLT_MAX leaves
// the float unset.
void GridSortFill(CTestGrid& grid, const std::vector<std::pair<std::string, float>>& rows) {
    grid.SetItemText(0, 0, "名称");
    grid.SetItemText(0, 1, "价格");
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        grid.SetItemText(row, 0, rows[i].first.c_str());
        // The text repeats the name with a "t" in front, so a test can tell whether both cells of
        // a row moved together.
        grid.SetItemText(row, 1, ("t" + rows[i].first).c_str());
        if (rows[i].second != FLT_MAX)
            grid.GetCell(row, 1)->SetCompareFloat(rows[i].second);
        // Every row gets a different height, which marks where it came from: row 3 is 23 high and
        // must still be so wherever it lands.
        grid.SetRowHeight(row, 20 + row);
    }
}

// Returns the names in their present order without the heading. It drops exactly one entry, so it
// suits grids with one fixed row.
std::vector<std::string> GridSortNames(const CTestGrid& grid) {
    std::vector<std::string> out = grid.Column(0);
    out.erase(out.begin());
    return out;
}

TEST(GridSort, FloatKeysSortWholeRowsWithUnsetKeysAsTheLargest) {
    // Ascending by key: c is -3, a and d are 2.5, b is 1e30, and e has no key, so it comes even
    // after 1e30. Descending is the exact reverse, with e first.
    struct Case {
        BOOL ascending;
        std::vector<std::string> names;
    } cases[] = {{TRUE, {"c", "a", "d", "b", "e"}}, {FALSE, {"e", "b", "d", "a", "c"}}};
    for (const Case& c : cases) {
        GridHostFixture f(6, 3, 1, 0);
        // Row 1 has a float, so the column sorts by floats; "e" has none.
        GridSortFill(f.grid, {{"a", 2.5f}, {"b", 1e30f}, {"e", FLT_MAX}, {"c", -3.0f}, {"d", 2.5f}});
        // A float compare is chosen even with a text compare set beforehand.
        f.grid.SetCompareFunction(CGridCtrl::pfnCellTextCompare);
        ASSERT_TRUE(f.grid.SortItems(1, c.ascending, 0));
        std::vector<std::string> names = GridSortNames(f.grid);
        // "a" and "d" tie on 2.5: either order.
        for (std::string& n : names)
            if (n == "d")
                n = "a";
        // The expected list gets the same d-to-a replacement as the result, so either order of the
        // tied rows compares equal.
        std::vector<std::string> want = c.names;
        for (std::string& n : want)
            if (n == "d")
                n = "a";
        EXPECT_EQ(names, want) << c.ascending;
        for (int row = 1; row < 6; ++row) {
            const std::string name = f.grid.GetItemText(row, 0);
            EXPECT_EQ(f.grid.GetItemText(row, 1), "t" + name) << "cells of a row stay together";
            // The string lists the names in the order they were filled in, so the position plus
            // one is the original row: "e" is at index 2, came from row 3 and must be 23 high.
            const int original = static_cast<int>(std::string("abecd").find(name[0])) + 1;
            EXPECT_EQ(f.grid.GetRowHeight(row), 20 + original) << name;
        }
        EXPECT_EQ(f.grid.GetItemText(0, 1), "价格") << "the heading row stays";
        EXPECT_EQ(f.grid.GetSortColumn(), 1);
        EXPECT_EQ(f.grid.GetSortAscending(), c.ascending);
    }
}

TEST(GridSort, ManyRowsEndInKeyOrderWithTheirOwnCellsAndHeights) {
    for (BOOL ascending : {TRUE, FALSE}) {
        CTestGrid grid(301, 3, 1, 0);
        // A fixed seed gives the same keys on each run, so a failure can be repeated. The unsigned
        // arithmetic wraps by definition.
        uint32_t seed = 12345;
        for (int row = 1; row < 301; ++row) {
            seed = seed * 1103515245u + 12345u;
            // 300 rows share 50 possible keys, so ties are certain.
            const int key = static_cast<int>((seed >> 16) % 50);  // many ties
            grid.SetItemText(row, 0, std::to_string(key).c_str());
            // Column 2 keeps the original row number, which ties in the keys can't blur. The
            // height, 10 plus that number, is checked against it after the sort.
            grid.SetItemText(row, 2, std::to_string(row).c_str());
            grid.GetCell(row, 1)->SetCompareFloat(static_cast<float>(key));
            grid.SetRowHeight(row, 10 + row);
        }
        ASSERT_TRUE(grid.SortItems(1, ascending, 0));
        // Indexed by original row number. 300 rows without a repeat mean that none was lost or
        // doubled.
        std::vector<bool> seen(301, false);
        for (int row = 1; row < 301; ++row) {
            const int key = std::stoi(grid.GetItemText(row, 0));
            EXPECT_EQ(grid.GetCell(row, 1)->GetCompareFloat(), static_cast<float>(key)) << row;
            const int original = std::stoi(grid.GetItemText(row, 2));
            EXPECT_FALSE(seen[static_cast<size_t>(original)]) << "each row once";
            seen[static_cast<size_t>(original)] = true;
            EXPECT_EQ(grid.GetRowHeight(row), 10 + original) << row;
            // Comparing neighbours is enough to prove the whole order; equal keys pass in both
            // directions.
            if (row > 1) {
                const int previous = std::stoi(grid.GetItemText(row - 1, 0));
                EXPECT_TRUE(ascending ? previous <= key : previous >= key) << row;
            }
        }
    }
}

TEST(GridSort, TextKeysSortByBytesWhenRowOneHasNoFloat) {
    GridHostFixture f(5, 2, 1, 0);
    // Row 1 ("b") has no float, and that alone decides for text. By floats, "d" with 1 would come
    // before "a" with 9, so the order a, b, c, d shows that the floats were ignored.
    GridSortFill(f.grid, {{"b", FLT_MAX}, {"a", 9.0f}, {"d", 1.0f}, {"c", FLT_MAX}});
    ASSERT_TRUE(f.grid.SortItems(1, TRUE, 0));
    EXPECT_EQ(GridSortNames(f.grid), (std::vector<std::string>{"a", "b", "c", "d"}));
    ASSERT_TRUE(f.grid.SortTextItems(0, FALSE, 0));
    EXPECT_EQ(GridSortNames(f.grid), (std::vector<std::string>{"d", "c", "b", "a"}));
}

TEST(GridSort, SortingClearsSelectionAndFocusAndRefusesBadColumns) {
    GridHostFixture f(5, 2, 1, 0);
    GridSortFill(f.grid, {{"b", 2}, {"a", 1}, {"d", 4}, {"c", 3}});
    f.grid.SetFocusCell(2, 1);
    // The selected bit is added to the present state, so other flags of the cell are kept.
    f.grid.SetItemState(3, 1, f.grid.GetItemState(3, 1) | GVIS_SELECTED);
    ASSERT_TRUE(f.grid.SortItems(1, TRUE, 0));
    EXPECT_EQ(f.grid.GetSelectedCount(), 0);
    // The cell (-1, -1) stands for no focus.
    EXPECT_EQ(f.grid.GetFocusCell(), CCellID(-1, -1));
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(f.grid.GetItemState(row, 1) & (GVIS_SELECTED | GVIS_FOCUSED), 0u) << row;
    // The grid has columns 0 and 1, so 2 is the first index past the end. The overload that takes
    // a compare function must refuse a bad column too.
    EXPECT_FALSE(f.grid.SortItems(2, TRUE, 0));
    EXPECT_FALSE(f.grid.SortItems(CGridCtrl::pfnCellTextCompare, 5, TRUE, 0));
    GridHostFixture one(2, 2, 1, 0);
    EXPECT_FALSE(one.grid.SortItems(1, TRUE, 0)) << "a single data row is not a range";
}

TEST(GridSort, HeadingClicksToggleTheCurrentColumnAndStartOthersInTheInitialDirection) {
    struct Case {
        BOOL init_ascending;
    } cases[] = {{TRUE}, {FALSE}};
    for (const Case& c : cases) {
        GridHostFixture f(5, 2, 1, 0);
        f.grid.SetHeaderSort(TRUE);
        f.grid.SetInitSortAscending(c.init_ascending);
        GridSortFill(f.grid, {{"b", 2}, {"a", 1}, {"d", 4}, {"c", 3}});
        const std::vector<std::string> up{"a", "b", "c", "d"}, down{"d", "c", "b", "a"};
        // The clicks build on each other: the first sorts column 1 in the initial direction, the
        // second reverses it. The third goes to column 0 while the direction is reversed, so it
        // would show if the old direction were carried over.
        CCellID heading(0, 1);
        f.grid.OnFixedRowClick(heading, CPoint(5, 5));
        EXPECT_EQ(GridSortNames(f.grid), c.init_ascending ? up : down);
        f.grid.OnFixedRowClick(heading, CPoint(5, 5));
        EXPECT_EQ(GridSortNames(f.grid), c.init_ascending ? down : up) << "the same heading reverses";
        EXPECT_TRUE(f.grid.BeDrawSortArrow());
        CCellID other(0, 0);
        f.grid.OnFixedRowClick(other, CPoint(5, 5));
        EXPECT_EQ(f.grid.GetSortColumn(), 0);
        EXPECT_EQ(f.grid.GetSortAscending(), c.init_ascending) << "another heading starts afresh";
    }
    GridHostFixture off(5, 2, 1, 0);
    GridSortFill(off.grid, {{"b", 2}, {"a", 1}, {"d", 4}, {"c", 3}});
    CCellID heading(0, 1);
    off.grid.OnFixedRowClick(heading, CPoint(5, 5));
    EXPECT_EQ(GridSortNames(off.grid), (std::vector<std::string>{"b", "a", "d", "c"})) << "header sort off";
    // Column 7 does not exist. The sort column is still -1 afterwards, which also shows that the
    // earlier click with header sort off left no trace.
    CCellID outside(0, 7);
    off.grid.SetHeaderSort(TRUE);
    off.grid.OnFixedRowClick(outside, CPoint(5, 5));
    EXPECT_EQ(off.grid.GetSortColumn(), -1);
}

TEST(GridSort, TheSequenceColumnIsRenumberedFromTheFirstDataRowAndNeverSorted) {
    struct Case {
        int fixed_rows;
        int clicked;
    } cases[] = {{1, 1}, {1, 0}, {2, 1}, {2, 0}};
    for (const Case& c : cases) {
        GridHostFixture f(6, 2, c.fixed_rows, 0);
        f.grid.SetHeaderSort(TRUE);
        f.grid.SetItemText(0, 0, "序号");
        f.grid.SetItemText(0, 1, "价格");
        if (c.fixed_rows == 2) {
            f.grid.SetItemText(1, 0, "第二行");
            f.grid.SetItemText(1, 1, "元");
        }
        // Indexed by grid row, so the entries for heading rows go unused. With two fixed rows, the
        // data rows 2 to 5 have the keys 9, 1, 7 and 2.
        const float keys[] = {5, 3, 9, 1, 7, 2};
        for (int row = c.fixed_rows; row < 6; ++row) {
            // A placeholder that is no number, so any number found later was written by the click.
            f.grid.SetItemText(row, 0, "x");
            f.grid.SetItemText(row, 1, std::to_string(static_cast<int>(keys[row])).c_str());
            f.grid.GetCell(row, 1)->SetCompareFloat(keys[row]);
        }
        EXPECT_EQ(f.grid.FindSequenceColumn(), 0);
        CCellID heading(0, c.clicked);
        f.grid.OnFixedRowClick(heading, CPoint(5, 5));
        for (int row = c.fixed_rows; row < 6; ++row) {
            // Numbering starts at 1 below the headings: with two fixed rows, row 2 reads "1" and
            // row 5 reads "4". This holds for a click on the sequence column as well, although
            // that click sorts nothing.
            EXPECT_EQ(f.grid.GetItemText(row, 0), std::to_string(row - c.fixed_rows + 1)) << row;
        }
        if (c.fixed_rows == 2) {
            EXPECT_EQ(f.grid.GetItemText(1, 0), "第二行") << "a heading row keeps its text";
        }
        EXPECT_EQ(f.grid.GetSortColumn(), c.clicked == 0 ? -1 : 1) << "the sequence column is never sorted";
    }
}

// Caller rows 0..5 with keys; row 0 is the heading.
const int kGridSortVirtualKeys[] = {0, 40, 10, 30, 50, 20};
// A strict "less" on caller rows, not on positions in the grid. It is a plain function without a
// grid argument, so it reaches the grid being sorted through GetSortingGrid, and it checks the
// sort column on every compare.
bool GridSortVirtualLess(int a, int b) {
    EXPECT_EQ(CGridCtrl::GetSortingGrid()->GetVirtualSortColumn(), 1);
    return kGridSortVirtualKeys[a] < kGridSortVirtualKeys[b];
}

TEST(GridSort, AVirtualGridSortsItsRowOrderOnlyWithARowCompare) {
    GridHostFixture f(6, 2, 1, 0);
    f.grid.SetVirtualMode(TRUE);
    f.grid.SetRowCount(6);
    f.grid.SetColumnCount(2);
    f.grid.SetFixedRowCount(1);
    // The row order maps each position in the grid to a caller row. Sorting a virtual grid
    // rearranges this list, and the heading stays at position 0.
    const std::vector<int> identity{0, 1, 2, 3, 4, 5};
    ASSERT_EQ(f.grid.GetRowOrder(), identity);
    EXPECT_FALSE(f.grid.SortItems(1, TRUE, 0)) << "no compare: refused, order unchanged";
    EXPECT_EQ(f.grid.GetRowOrder(), identity);
    f.grid.SetVirtualCompare(GridSortVirtualLess);
    ASSERT_TRUE(f.grid.SortItems(1, TRUE, 0));
    // By key: row 2 has 10, row 5 has 20, row 3 has 30, row 1 has 40 and row 4 has 50. Descending
    // gives the same rows backwards, after the heading.
    EXPECT_EQ(f.grid.GetRowOrder(), (std::vector<int>{0, 2, 5, 3, 1, 4}));
    ASSERT_TRUE(f.grid.SortItems(1, FALSE, 0));
    EXPECT_EQ(f.grid.GetRowOrder(), (std::vector<int>{0, 4, 1, 3, 5, 2}));
    // Equal keys keep their order in both directions.
    f.grid.SetVirtualCompare([](int, int) { return false; });
    // With this compare every pair is a tie, so the order from the previous sort must survive. A
    // descending sort that simply reversed an ascending result would turn it round.
    ASSERT_TRUE(f.grid.SortItems(1, FALSE, 0));
    EXPECT_EQ(f.grid.GetRowOrder(), (std::vector<int>{0, 4, 1, 3, 5, 2}));
}

}  // namespace
