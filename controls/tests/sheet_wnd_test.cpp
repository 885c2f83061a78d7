// The sheet list window: visible counts and scroll maxima, the fixed run, narrow columns, column
// and row operations keeping cells aligned, repaint ranges, sorting, scrolling through borrowed
// bars, the off-screen bitmap following the window, and the picture of a filled sheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/tests/sheet_fixture.h"

namespace {

using qvtest::SheetFixture;

// The expected numbers follow from the heights. 95 / 20 gives 4 whole rows and a fifth in part,
// and the maximum is 10 - 4 = 6. Two fixed rows take 40 pixels, leaving 55 for 2 whole and 3
// partial rows, so 8 - 2 = 6. With SSS_VSCROLLALL the last row can reach the top, which gives 10 -
// 1 = 9, or 8 - 1 = 7 with two fixed.
TEST(SheetWndTest, VisibleCountsAndScrollMaxima) {
    struct Case {
        const char* what;
        int rows, fixed;
        DWORD extra_style;
        int whole, partial, maximum;
    };
    // Ten 20-pixel rows under a 95-pixel item area.
    const Case cases[] = {
        {"no rows", 0, 0, 0, 0, 0, 0},
        {"ten rows", 10, 0, 0, 4, 5, 6},
        {"ten rows, every row scrollable", 10, 0, SSS_VSCROLLALL, 4, 5, 9},
        {"two of them fixed", 10, 2, 0, 2, 3, 6},
        {"two fixed, every row scrollable", 10, 2, SSS_VSCROLLALL, 2, 3, 7},
        {"three rows fit", 3, 0, 0, 3, 3, 0},
    };
    // Rows are marked fixed from the top down, so each one joins the end of the run at the index
    // it already has and the order does not change.
    for (const Case& c : cases) {
        SheetFixture f(300, 95, SSS_PARENTSCROLLBAR | c.extra_style);
        f.Fill(c.rows, 2);
        for (int r = 0; r < c.fixed; ++r)
            f.sheet.SetItemStyle(r, 1);
        EXPECT_EQ(f.sheet.GetFixedItemCount(), c.fixed) << c.what;
        EXPECT_EQ(f.sheet.GetVisibleItemCount(0, true, false, false), c.whole) << c.what;
        EXPECT_EQ(f.sheet.GetVisibleItemCount(0, false, false, false), c.partial) << c.what;
        // The third argument adds the fixed rows to the count: with two fixed and two whole
        // scrolled rows the result is 4.
        EXPECT_EQ(f.sheet.GetVisibleItemCount(0, true, true, false), c.rows ? c.whole + c.fixed : 0)
            << c.what;
        EXPECT_EQ(f.sheet.VScrollMax(), c.maximum) << c.what;
        EXPECT_EQ(f.vbar_.GetInfo().nMax, c.maximum) << c.what << ": the borrowed bar's range";
        EXPECT_EQ(f.vbar_.IsWindowVisible() != 0, c.maximum > 0)
            << c.what << ": the bar shown only with a range";
        // Fixed rows are not part of this range. Unscrolled, it starts just after them and ends at
        // the last partly visible row, 2 + 3 - 1 = 4 with two fixed rows. An empty sheet gives 0
        // for the last row, not -1.
        int first = -1, last = -1;
        f.sheet.GetVisibleItems(first, last);
        EXPECT_EQ(first, c.fixed) << c.what;
        EXPECT_EQ(last, c.rows ? c.fixed + c.partial - 1 : 0) << c.what;
    }
}

TEST(SheetWndTest, BackwardCountsFromTheEnd) {
    SheetFixture f;
    f.Fill(10, 1);
    // With the last argument true the count runs upwards from the given row, and -1 stands for the
    // last row. From row 2 there are just rows 2, 1 and 0 to count, so the result is 3 although
    // more would fit.
    EXPECT_EQ(f.sheet.GetVisibleItemCount(-1, true, false, true), 4);
    EXPECT_EQ(f.sheet.GetVisibleItemCount(-1, false, false, true), 5);
    EXPECT_EQ(f.sheet.GetVisibleItemCount(2, false, false, true), 3);
}

TEST(SheetWndTest, OnlyTheLeadingRunIsFixed) {
    SheetFixture f;
    f.sheet.InsertColumn(0, "A", 0, 0, 60);
    // Row 3 carries the fixed style behind the plain row 2, so the leading run is two rows long.
    for (WORD style : {1, 1, 0, 1, 0, 0, 0, 0})
        f.sheet.InsertItem(-1, "x", style);
    EXPECT_EQ(f.sheet.GetFixedItemCount(), 0) << "inserting does not recompute the fixed rows";
    // Changing the default height makes the sheet count the fixed run again. The two fixed rows
    // then take 2 * 21 = 42 pixels.
    f.sheet.SetItemDefaultHeight(21);
    EXPECT_EQ(f.sheet.GetFixedItemCount(), 2);
    EXPECT_EQ(f.sheet.FixedItemsHeight(), 42);
    // One line down puts the first scrolled row at 2 fixed rows + position 1 = 3.
    f.sheet.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    int first = -1, last = -1;
    f.sheet.GetVisibleItems(first, last);
    EXPECT_EQ(first, 3) << "row 3 is marked fixed yet scrolls";
}

TEST(SheetWndTest, SetItemStyleMovesRowsToTheEndOfTheFixedRun) {
    SheetFixture f;
    f.Fill(5, 1);
    struct Step {
        int row;
        WORD style;
        std::vector<std::string> order;
        int fixed;
    };
    // The steps build on one another, so each row index refers to the order the step before it
    // left. In the third step the run is two long: r3c0 is taken out and inserted at index 2 of
    // the remaining four. Style 2 in the last step lacks the fixed bit, so the row stays where it
    // is.
    const Step steps[] = {
        {3, 1, {"r3c0", "r0c0", "r1c0", "r2c0", "r4c0"}, 1},
        {4, 1, {"r3c0", "r4c0", "r0c0", "r1c0", "r2c0"}, 2},
        // Leaving the run, the row goes to the old run length as an index of the shortened list.
        {0, 0, {"r4c0", "r0c0", "r3c0", "r1c0", "r2c0"}, 1},
        {2, 2, {"r4c0", "r0c0", "r3c0", "r1c0", "r2c0"}, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(f.sheet.SetItemStyle(s.row, s.style), 1);
        EXPECT_EQ(f.sheet.Column(0), s.order) << "row " << s.row;
        EXPECT_EQ(f.sheet.GetFixedItemCount(), s.fixed) << "row " << s.row;
    }
    EXPECT_EQ(f.sheet.SetItemStyle(9, 1), 0);
}

TEST(SheetWndTest, NarrowColumnsCountAsFourPixels) {
    SheetFixture f;
    f.Fill(2, 3);
    // The stored width and the drawn width differ: the getter still returns 2, while layout uses
    // at least 4 pixels. Column 2 therefore starts at 60 + 4 = 64.
    f.sheet.SetColumnWidth(1, 2);
    EXPECT_EQ(f.sheet.GetColumnWidth(1), 2);
    CRect r;
    ASSERT_TRUE(f.sheet.GetColumnVisibleRect(1, r));
    EXPECT_EQ(r.Width(), 4);
    ASSERT_TRUE(f.sheet.GetColumnVisibleRect(2, r));
    EXPECT_EQ(r.left, 64);
    // A width of -1 is stored as given and gets the same minimum when the column is laid out.
    f.sheet.InsertColumn(3, "new", 0, 0, -1);
    ASSERT_TRUE(f.sheet.GetColumnVisibleRect(3, r));
    EXPECT_EQ(r.Width(), 4) << "a new column without a width";
    EXPECT_EQ(f.sheet.GetColumnWidth(3), -1);
}

TEST(SheetWndTest, HeaderHitTests) {
    struct Case {
        const char* what;
        bool fixed_first;
        int x, y;
        int hit, index;
    };
    // Columns are 60 pixels wide, and a divider reaches 2 pixels to both sides of an edge: 58 and
    // 62 hit the edge at 60, while 57 and 63 fall in the headings beside it. A divider reports the
    // column on its left. For rows, y = 45 is 25 pixels below the 20-pixel header, which is row 1.
    const Case cases[] = {
        {"inside the first heading", false, 57, 10, SHT_HEADING, 0},
        {"2 px left of its edge", false, 58, 10, SHT_DIVIDER, 0},
        {"2 px right of its edge", false, 62, 10, SHT_DIVIDER, 0},
        {"3 px right of its edge", false, 63, 10, SHT_HEADING, 1},
        {"second edge", false, 122, 10, SHT_DIVIDER, 1},
        {"beyond the columns", false, 250, 10, SHT_NOWHERE, -1},
        {"a row", false, 90, 45, SHT_ITEM, 1},
        {"below the rows", false, 90, 100, SHT_NOWHERE, -1},
        {"fixed column edge, right", true, 62, 10, SHT_DIVIDER, 0},
        {"first scrolled heading", true, 63, 10, SHT_HEADING, 1},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        f.Fill(3, 3);
        if (c.fixed_first)
            f.sheet.SetColumnStyle(0, 1);
        // The start value is one that no case expects, so a hit test that leaves the index
        // unwritten fails, even where -1 is the right answer.
        int index = -7;
        EXPECT_EQ(f.sheet.HitTest(CPoint(c.x, c.y), index), c.hit) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }
}

TEST(SheetWndTest, ColumnOperationsKeepCellsAligned) {
    struct Case {
        const char* what;
        int (*op)(qvtest::CTestSheet&);
        int result;
        std::vector<std::string> headings;
        std::vector<std::string> row1;
        // Of these operations only a successful MoveColumn notifies the parent, with the old and
        // the new index. Deleting and swapping leave the log empty.
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"delete 1",
         [](qvtest::CTestSheet& s) { return s.DeleteColumn(1); },
         1,
         {"col0", "col2", "col3"},
         {"r1c0", "r1c2", "r1c3"},
         {}},
        {"delete a missing column",
         [](qvtest::CTestSheet& s) { return s.DeleteColumn(4); },
         0,
         {"col0", "col1", "col2", "col3"},
         {"r1c0", "r1c1", "r1c2", "r1c3"},
         {}},
        {"move 1 to 3",
         [](qvtest::CTestSheet& s) { return s.MoveColumn(1, 3); },
         1,
         {"col0", "col2", "col3", "col1"},
         {"r1c0", "r1c2", "r1c3", "r1c1"},
         {"COLUMNMOVED 1 3"}},
        {"move 3 to 0",
         [](qvtest::CTestSheet& s) { return s.MoveColumn(3, 0); },
         1,
         {"col3", "col0", "col1", "col2"},
         {"r1c3", "r1c0", "r1c1", "r1c2"},
         {"COLUMNMOVED 3 0"}},
        {"swap 0 and 2",
         [](qvtest::CTestSheet& s) { return s.SwapColumn(0, 2); },
         1,
         {"col2", "col1", "col0", "col3"},
         {"r1c2", "r1c1", "r1c0", "r1c3"},
         {}},
        {"swap with itself",
         [](qvtest::CTestSheet& s) { return s.SwapColumn(2, 2); },
         1,
         {"col0", "col1", "col2", "col3"},
         {"r1c0", "r1c1", "r1c2", "r1c3"},
         {}},
        {"move onto no column",
         [](qvtest::CTestSheet& s) { return s.MoveColumn(1, -1); },
         0,
         {"col0", "col1", "col2", "col3"},
         {"r1c0", "r1c1", "r1c2", "r1c3"},
         {}},
    };
    // The headings and the cells of a row are separate lists, so both are read back after the
    // operation. If only one of them were reordered, texts would appear under the wrong heading.
    for (const Case& c : cases) {
        SheetFixture f;
        f.Fill(3, 4);
        EXPECT_EQ(c.op(f.sheet), c.result) << c.what;
        std::vector<std::string> headings, row1;
        for (int col = 0; col < f.sheet.GetColumnCount(); ++col) {
            headings.push_back(f.sheet.GetColumnText(col));
            row1.push_back(f.sheet.GetItemText(1, col));
        }
        EXPECT_EQ(headings, c.headings) << c.what;
        EXPECT_EQ(row1, c.row1) << c.what;
        EXPECT_EQ(f.Log(), c.log) << c.what;
    }
}

TEST(SheetWndTest, FixedAndHiddenColumnsRefuseToMove) {
    SheetFixture f;
    // Eight columns of 60 pixels need 480, and the window shows 300, so the first five fill it and
    // columns 6 and 7 lie beyond the right edge.
    f.Fill(2, 8);
    f.sheet.SetColumnStyle(0, 1);
    EXPECT_EQ(f.sheet.GetFixedColumnCount(), 1);
    // A fixed column is refused at either end of the operation, as the source of a swap here and
    // as the target of a move on the next line.
    EXPECT_EQ(f.sheet.SwapColumn(0, 2), 0);
    EXPECT_EQ(f.sheet.MoveColumn(2, 0), 0);
    EXPECT_EQ(f.sheet.SwapColumn(6, 7), 0) << "column 6 is out of sight";
    EXPECT_EQ(f.sheet.MoveColumn(7, 6), 0);
    EXPECT_EQ(f.sheet.GetColumnText(0), "col0");
    EXPECT_TRUE(f.Log().empty());
    f.sheet.DeleteColumn(0);
    EXPECT_EQ(f.sheet.GetFixedColumnCount(), 0) << "deleting the fixed column recomputes the fixed run";
}

TEST(SheetWndTest, MoveItemRefusals) {
    struct Case {
        int from, to;
        int result;
    };
    // Row 0 is fixed in each case, so the first two entries are refused for touching it. The
    // others fail on equal rows, a target past the end and a negative source; the last two are
    // valid moves in both directions.
    const Case cases[] = {{0, 3, 0}, {3, 0, 0}, {3, 3, 0}, {1, 9, 0}, {-1, 2, 0}, {1, 3, 1}, {4, 2, 1}};
    for (const Case& c : cases) {
        SheetFixture f;
        f.Fill(5, 1);
        f.sheet.SetItemStyle(0, 1);
        // The log is emptied after the setup, so whatever it holds later comes from MoveItem.
        f.Clear();
        EXPECT_EQ(f.sheet.MoveItem(c.from, c.to), c.result) << c.from << " -> " << c.to;
        if (c.result)
            EXPECT_EQ(f.Log(), std::vector<std::string>{"ITEMMOVED " + std::to_string(c.from) + " " +
                                                        std::to_string(c.to)});
        else
            EXPECT_TRUE(f.Log().empty());
    }
    SheetFixture f;
    f.Fill(5, 1);
    // The target is an index in the list after the row was taken out: without r1c0 the list is r0,
    // r2, r3, r4, and index 3 puts it back just before r4c0.
    f.sheet.MoveItem(1, 3);
    EXPECT_EQ(f.sheet.Column(0), (std::vector<std::string>{"r0c0", "r2c0", "r3c0", "r1c0", "r4c0"}));
}

TEST(SheetWndTest, InsertAndDeleteRows) {
    SheetFixture f;
    // A row needs at least one column to exist, so the insertion fails with -1 and the row count
    // stays 0. Fill below supplies the columns.
    EXPECT_EQ(f.sheet.InsertItem(0, "x"), -1) << "no columns";
    EXPECT_EQ(f.sheet.GetItemCount(), 0);
    EXPECT_EQ(f.sheet.InsertItem(0, static_cast<CSItem*>(nullptr)), -1);
    f.Fill(3, 2);
    EXPECT_EQ(f.sheet.InsertItem(1, "mid"), 1);
    // An index past the end is not an error: the row is appended, and the result is its real
    // index, 4, not the 99 asked for.
    EXPECT_EQ(f.sheet.InsertItem(99, "end"), 4);
    EXPECT_EQ(f.sheet.Column(0), (std::vector<std::string>{"r0c0", "mid", "r1c0", "r2c0", "end"}));
    f.sheet.SelectItem(2);
    EXPECT_EQ(f.sheet.DeleteItem(2), 1);
    EXPECT_EQ(f.sheet.GetSelectedItemCount(), 0) << "a deleted row leaves the selection";
    // Row 7 does not exist, so setters and deletion return 0 and the getters give the same
    // defaults that a fresh row has.
    EXPECT_EQ(f.sheet.DeleteItem(7), 0);
    EXPECT_EQ(f.sheet.GetItemText(7, 0), "");
    EXPECT_EQ(f.sheet.GetItemHeight(7), -1);
    EXPECT_EQ(f.sheet.GetItemTextColor(7), SHEET_NO_COLOR);
    EXPECT_EQ(f.sheet.SetItemText(7, 0, "x"), 0);
}

TEST(SheetWndTest, CellAndRowSettersThroughTheSheet) {
    SheetFixture f;
    f.Fill(3, 3);
    struct Case {
        const char* what;
        int (*set)(qvtest::CTestSheet&, int row);
        bool (*check)(const qvtest::CTestSheet&);
    };
    // The colour case joins its two results with &, so it passes only if both setters report 1.
    // The whole-cell case writes column 4 of a sheet with three columns: a row may hold cells that
    // no heading covers.
    const Case cases[] = {
        {"row high-light", [](qvtest::CTestSheet& s, int r) { return s.SetItemHighLight(r, true); },
         [](const qvtest::CTestSheet& s) { return s.GetItemState(1) == 0x10; }},
        {"cell high-light", [](qvtest::CTestSheet& s, int r) { return s.SetItemHighLight(r, 2, true); },
         [](const qvtest::CTestSheet& s) { return s.GetItemState(1, 2) == 0x10; }},
        {"cell colours",
         [](qvtest::CTestSheet& s, int r) { return s.SetItemTextColor(r, 2, 5) & s.SetItemBkColor(r, 2, 6); },
         [](const qvtest::CTestSheet& s) {
             return s.GetItemTextColor(1, 2) == 5 && s.GetItemBkColor(1, 2) == 6;
         }},
        {"cell image", [](qvtest::CTestSheet& s, int r) { return s.SetItemImage(r, 1, 3); },
         [](const qvtest::CTestSheet& s) { return s.GetItemImage(1, 1) == 3; }},
        {"whole cell", [](qvtest::CTestSheet& s, int r) { return s.SetItem(r, 4, "new", 1, 2, 3, 4); },
         [](const qvtest::CTestSheet& s) {
             return s.GetItemText(1, 4) == "new" && s.GetItemState(1, 4) == 1;
         }},
        {"row data", [](qvtest::CTestSheet& s, int r) { return s.SetItemData(r, &s); },
         [](const qvtest::CTestSheet& s) { return s.GetItemData(1) == &s; }},
        {"row height", [](qvtest::CTestSheet& s, int r) { return s.SetItemHeight(r, 30); },
         [](const qvtest::CTestSheet& s) { return s.GetItemHeight(1) == 30; }},
    };
    // The cases share one sheet and each is tried on missing row 9 first. They leave their values
    // behind, and the checks after the loop rely on that: row 1 is still high-lighted and still 30
    // pixels high.
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(f.sheet, 9), 0) << c.what << " on a missing row";
        EXPECT_EQ(c.set(f.sheet, 1), 1) << c.what;
        EXPECT_TRUE(c.check(f.sheet)) << c.what;
    }
    f.sheet.SetItemHighLight(1, false);
    EXPECT_EQ(f.sheet.GetItemState(1), 0);
    CRect row2;
    ASSERT_TRUE(f.sheet.GetItemVisibleRect(2, row2));
    EXPECT_EQ(row2.top, 20 + 20 + 30) << "the taller row pushes the next one down";
}

TEST(SheetWndTest, RedrawRanges) {
    struct Case {
        const char* what;
        int first, last;
        CRect update;  // empty: nothing invalidated
    };
    // The header is 20 pixels high, so row 2 starts at 20 + 2 * 20 = 60 and the window ends at 20
    // + 95 = 115. Only rows 0 to 4 are in view: a first row out of view invalidates nothing, while
    // a last row out of view extends the range to the bottom, as -1 does.
    const Case cases[] = {
        {"row 2 to the bottom", 2, -1, {0, 60, 300, 115}},
        {"rows 1 to 2", 1, 2, {0, 40, 300, 80}},
        {"last above first", 5, 2, {}},
        {"an invisible first row", 8, -1, {}},
        {"an invisible last row", 2, 8, {0, 60, 300, 115}},
    };
    for (const Case& c : cases) {
        SheetFixture f;
        f.Fill(10, 2);
        // Pending paints must be finished first, otherwise the update rectangle would still
        // contain the area left over from filling the sheet.
        f.driver.RunUntilIdle();
        f.sheet.RedrawItems(c.first, c.last);
        CRect update;
        GetUpdateRect(f.sheet, &update, FALSE);
        EXPECT_EQ(update, c.update) << c.what;
    }
}

TEST(SheetWndTest, SortByColumnText) {
    SheetFixture f;
    f.sheet.InsertColumn(0, "code", 0, 0, 60);
    f.sheet.InsertColumn(1, "name", 0, 0, 60);
    for (const char* t : {"z", "B", "a", "A", "10", "9"}) {
        const int row = f.sheet.InsertItem(-1, t);
        f.sheet.SetItemText(row, 1, t);
    }
    f.sheet.SetItemStyle(0, 1);
    // The selected row starts at index 1 and must be found at index 4 after sorting, so a
    // selection kept by index instead of by row would fail.
    f.sheet.SelectItem(1);  // "B"
    // The second argument decides whether fixed rows take part. With 0, "z" stays on top and the
    // other five are ordered by bytes: digits, then capitals, then small letters.
    EXPECT_EQ(f.sheet.SortItems(1, 0), 1);
    EXPECT_EQ(f.sheet.Column(1), (std::vector<std::string>{"z", "10", "9", "A", "B", "a"}))
        << "the fixed row stays in front";
    EXPECT_EQ(f.sheet.SelectedRows(), std::vector<int>{4}) << "the selection follows its row";
    // Painting the first sort now leaves the update rectangle empty, so anything found in it later
    // would come from the second call.
    f.driver.RunUntilIdle();
    EXPECT_EQ(f.sheet.SortItems(1, 0), 0) << "already in order";
    CRect update;
    GetUpdateRect(f.sheet, &update, FALSE);
    EXPECT_TRUE(update.IsRectEmpty()) << "no repaint when nothing moved";
    // With 1 the fixed row is sorted along and "z" goes last. The leading run is then counted
    // again and finds no fixed row at the top.
    EXPECT_EQ(f.sheet.SortItems(1, 1), 1);
    EXPECT_EQ(f.sheet.Column(1), (std::vector<std::string>{"10", "9", "A", "B", "a", "z"}));
    EXPECT_EQ(f.sheet.GetFixedItemCount(), 0) << "the fixed row left the top";
}

// A row moves only when the order changes: rows with equal texts (a column of suspended
// symbols' "0.00", say) stay where they are, and a sheet in order is not repainted.
TEST(SheetWndTest, SortMovesRowsOnlyWhenTheOrderChanges) {
    struct SortCase {
        const char* what;
        std::vector<std::string> texts;
        int moved;
    };
    // Forty rows are used, many with the same text, because std::sort gives no promise about the
    // order of equal elements and could shuffle them. The first two lists are already in order and
    // must count as unmoved.
    std::vector<std::string> equal(40, "0.00"), runs;
    for (int i = 0; i < 40; ++i)
        runs.push_back(i < 20 ? "1.00" : "2.00");
    std::vector<std::string> one_out = runs;
    // Only the last row is out of order; its "0.50" belongs before the "1.00" rows.
    one_out.back() = "0.50";
    const SortCase cases[] = {{"forty equal texts", equal, 0}, {"two runs in order", runs, 0}, {"one out of place", one_out, 1}};
    for (const SortCase& c : cases) {
        SheetFixture f;
        f.sheet.InsertColumn(0, "id", 0, 0, 60);
        f.sheet.InsertColumn(1, "change", 0, 0, 60);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            // Column 0 holds the insertion number, different for each row, so a swap of two rows
            // with equal texts in column 1 still shows.
            const int row = f.sheet.InsertItem(-1, std::to_string(i));
            f.sheet.SetItemText(row, 1, c.texts[i]);
        }
        f.driver.RunUntilIdle();
        const std::vector<std::string> ids = f.sheet.Column(0);
        EXPECT_EQ(f.sheet.SortItems(1, 1), c.moved) << c.what;
        CRect update;
        GetUpdateRect(f.sheet, &update, FALSE);
        EXPECT_EQ(update.IsRectEmpty(), c.moved == 0) << c.what << ": repainted only when a row moved";
        if (c.moved == 0) {
            EXPECT_EQ(f.sheet.Column(0), ids) << c.what << ": equal rows keep their order";
        }
    }
}

TEST(SheetWndTest, HorizontalScrolling) {
    SheetFixture f;
    f.Fill(3, 8);  // 480 pixels of columns in 300
    // At position 3, columns 3 to 7 take 5 * 60 = 300 pixels and end exactly at the right edge, so
    // there is nothing further to scroll to.
    EXPECT_EQ(f.sheet.HScrollMax(), 3);
    f.sheet.SendMessage(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(f.sheet.GetHScrollPos(), 1);
    EXPECT_EQ(f.Log(), std::vector<std::string>{"HSCROLL"});
    f.sheet.SendMessage(WM_HSCROLL, SB_RIGHT);
    EXPECT_EQ(f.sheet.GetHScrollPos(), 3);
    // The log is cleared before each call that should do nothing, because the parent is told only
    // when the position really changes.
    f.Clear();
    f.sheet.SendMessage(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(f.sheet.GetHScrollPos(), 3) << "the last column already ends inside";
    EXPECT_TRUE(f.Log().empty());
    f.sheet.SendMessage(WM_HSCROLL, SB_LEFT);
    EXPECT_EQ(f.sheet.GetHScrollPos(), 0);
    f.Clear();
    f.sheet.SendMessage(WM_HSCROLL, SB_LINELEFT);
    EXPECT_TRUE(f.Log().empty()) << "nothing left of position 0";
    EXPECT_EQ(f.hbar_.GetInfo().nMax, 3);
}

TEST(SheetWndTest, LineRightWithOnlyFixedColumnsThatFitDoesNothing) {
    SheetFixture f;
    // The columns get the fixed style as they are inserted. Together they take 180 of the 300
    // pixels, so no scrollable column remains and nothing is hidden.
    for (int c = 0; c < 3; ++c)
        f.sheet.InsertColumn(c, "fixed", 0x0001, 0, 60);
    f.sheet.InsertItem(0, "r0");
    f.driver.RunUntilIdle();
    f.Clear();
    f.sheet.SendMessage(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_TRUE(f.Log().empty()) << "the last column is fixed and ends inside the item area";
    EXPECT_EQ(f.sheet.GetHScrollPos(), 0);
}

TEST(SheetWndTest, BorrowedBarsDriveTheSheet) {
    SheetFixture f;
    f.Fill(10, 2);
    EXPECT_EQ(f.vbar_.GetInfo().nPos, 0);
    // The click goes to the bar, not the sheet, so the whole round trip is tested: the bar
    // notifies, the sheet scrolls, and the sheet writes the new position back to the bar.
    f.driver.Click(f.vbar_, POINT{8, 105});  // the down arrow
    f.driver.RunUntilIdle();
    EXPECT_EQ(f.sheet.GetVScrollPos(), 1);
    EXPECT_EQ(f.vbar_.GetInfo().nPos, 1);
    EXPECT_EQ(f.BarOps(), (std::vector<std::string>{"2/1 1", "3/1 0",
                                                    "4/1 " + std::to_string(MAKELONG(SB_LINEDOWN, 0))}));
    // The thumb: the sheet follows the track position it asks the bar for.
    f.Clear();
    // The thumb starts below the 16-pixel arrow and the part of the track above it, whose length
    // depends on the position. It is therefore asked for here, after the click has moved the
    // thumb; the press lands 2 pixels inside it.
    const int thumb_top = 16 + f.vbar_.GetPartLength(1);
    f.driver.Press(f.vbar_, POINT{8, thumb_top + 2});
    f.driver.RunUntilIdle();
    // Dragging to the end of the bar must stop at the maximum, 10 - 4 = 6, and releasing there
    // must not move the sheet again.
    f.driver.MoveTo(f.vbar_, POINT{8, 115});
    f.driver.RunUntilIdle();
    EXPECT_EQ(f.sheet.GetVScrollPos(), 6);
    f.driver.Release(f.vbar_, POINT{8, 115});
    f.driver.RunUntilIdle();
    EXPECT_EQ(f.sheet.GetVScrollPos(), 6);
    EXPECT_EQ(f.vbar_.GetInfo().nPos, 6);
    // Removing rows until nothing scrolls hides the bar through the parent.
    f.Clear();
    // Three rows take 60 of the 95 pixels, so the scroll range is gone and the position has to
    // fall back to 0.
    while (f.sheet.GetItemCount() > 3)
        f.sheet.DeleteItem(0);
    EXPECT_FALSE(f.vbar_.IsWindowVisible());
    EXPECT_EQ(f.sheet.GetVScrollPos(), 0);
    EXPECT_NE(std::find(f.BarOps().begin(), f.BarOps().end(), "2/1 0"), f.BarOps().end());
}

TEST(SheetWndTest, DeletingRowsBelowAScrolledViewBringsItBack) {
    SheetFixture f;
    f.Fill(10, 2);
    f.sheet.SendMessage(WM_VSCROLL, SB_BOTTOM);
    ASSERT_EQ(f.sheet.GetVScrollPos(), 6);
    struct Step {
        int remaining;
        int position, first, last;
    };
    // Four whole rows fit, so the position is limited to the remaining rows minus 4, and never
    // below 0. With 9 rows that gives 5 and a view of rows 5 to 8; with 4 or 2 rows everything
    // fits and the view starts at row 0.
    const Step steps[] = {{9, 5, 5, 8}, {8, 4, 4, 7}, {5, 1, 1, 4}, {4, 0, 0, 3}, {2, 0, 0, 1}};
    for (const Step& s : steps) {
        while (f.sheet.GetItemCount() > s.remaining)
            f.sheet.DeleteItem(0);
        int first = -1, last = -1;
        f.sheet.GetVisibleItems(first, last);
        EXPECT_EQ(f.sheet.GetVScrollPos(), s.position) << s.remaining << " rows";
        EXPECT_EQ(first, s.first) << s.remaining << " rows";
        EXPECT_EQ(last, s.last) << s.remaining << " rows";
    }
}

TEST(SheetWndTest, OwnBarsWithoutTheParentStyle) {
    // A style of 0 leaves out SSS_PARENTSCROLLBAR, so the sheet scrolls with the bars of its own
    // window and sends the parent no bar requests.
    SheetFixture f(300, 95, 0);
    f.Fill(10, 2);
    EXPECT_TRUE(f.BarOps().empty());
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_POS;
    ASSERT_TRUE(GetScrollInfo(f.sheet, SB_VERT, &si));
    EXPECT_EQ(si.nMax, f.sheet.VScrollMax());
    // A page is the number of whole rows in view. That is 4 here, which is below the maximum of 6,
    // so the position is not cut short.
    f.sheet.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(f.sheet.GetVScrollPos(), f.sheet.GetVisibleItemCount(0, true, false, false));
    ASSERT_TRUE(GetScrollInfo(f.sheet, SB_VERT, &si));
    EXPECT_EQ(si.nPos, f.sheet.GetVScrollPos());
}

TEST(SheetWndTest, DisableNoScrollKeepsTheBarDisabled) {
    SheetFixture f(300, 95, SSS_PARENTSCROLLBAR | SSS_DISABLENOSCROLL);
    // Two rows need no scrolling. With SSS_DISABLENOSCROLL the bar is then disabled instead of
    // hidden, and the eight rows added below make it usable again.
    f.Fill(2, 2);
    EXPECT_FALSE(f.vbar_.IsWindowEnabled());
    for (int r = 0; r < 8; ++r)
        f.sheet.InsertItem(-1, "more");
    EXPECT_TRUE(f.vbar_.IsWindowEnabled());
    for (const std::string& op : f.BarOps())
        EXPECT_NE(op.substr(0, 2), "2/") << "no show or hide requests";
}

TEST(SheetWndTest, OffScreenBitmapFollowsTheWindow) {
    SheetFixture f;
    f.Fill(3, 2);
    CSize size = f.sheet.MemBitmapSize();
    // The bitmap has to cover the whole client area, which is the 95-pixel item area plus the
    // 20-pixel header. It may be larger, so only lower bounds are checked here.
    EXPECT_GE(size.cx, 300);
    EXPECT_GE(size.cy, 115);
    EXPECT_LT(size.cx, 2 * GetSystemMetrics(SM_CXSCREEN)) << "not twice the screen";
    f.sheet.MoveWindow(0, 0, 600, 300);
    // The new size is read after the queue has run, so that the messages caused by the move have
    // been handled.
    f.driver.RunUntilIdle();
    size = f.sheet.MemBitmapSize();
    EXPECT_GE(size.cx, 600);
    EXPECT_GE(size.cy, 300);
}

TEST(SheetWndTest, PaintsBeyondTwiceTheScreen) {
    const int width = 2 * GetSystemMetrics(SM_CXSCREEN) + 120;
    SheetFixture f(width, 60, SSS_PARENTSCROLLBAR, width, 100);
    // The first column ends 100 pixels before the right edge, so the second one covers exactly the
    // last 100 pixels, and the pixel read at width - 20 falls inside it.
    f.sheet.InsertColumn(0, "wide", 0, 0, width - 100);
    f.sheet.InsertColumn(1, "far", 0, 0, 100);
    f.sheet.InsertItem(0, "left");
    f.sheet.SetItemBkColor(0, 1, RGB(0, 128, 0));
    f.sheet.SetItemText(0, 1, "far");
    f.driver.RunUntilIdle();
    CRect client;
    f.sheet.GetClientRect(&client);
    // If the window had been made narrower than asked, the pixel below would lie outside it and
    // say nothing about painting, so the test stops here.
    ASSERT_EQ(client.Width(), width);
    CClientDC dc(&f.sheet);
    EXPECT_EQ(dc.GetPixel(width - 20, 37), RGB(0, 128, 0)) << "the far cell is painted";
}

// Records the DC as the header painting hands it to the drag-ghost painting.
class CGhostDcSheet : public qvtest::CTestSheet {
public:
    using CSSheetWnd::DrawHeader;
    // None of the start values matches what the test expects, so the checks fail if the header
    // painting never reaches the override.
    COLORREF seen_text = CLR_INVALID;
    int seen_mode = 0;
    HGDIOBJ seen_font = nullptr;

protected:
    void DrawColumnInvertTrack(CDC* dc) override {
        // The state is recorded before the base class paints, since that painting may change the
        // DC.
        seen_text = dc->GetTextColor();
        seen_mode = dc->GetBkMode();
        seen_font = ::GetCurrentObject(dc->GetSafeHdc(), OBJ_FONT);
        CSSheetWnd::DrawColumnInvertTrack(dc);
    }
};

TEST(SheetWndTest, HeaderPaintingRestoresTheDcBeforeTheGhost) {
    // A derived ghost painting finds the DC as the header painting was handed it.
    SheetFixture f;
    CGhostDcSheet sheet;
    ASSERT_TRUE(sheet.Create(WS_CHILD | WS_VISIBLE, CRect(0, 200, 300, 300), CWnd::FromHandle(f.host()), 78));
    sheet.InsertColumn(0, "code", 0, 0, 60);
    // The bitmap is made from the window's DC, because one made compatible with a fresh memory DC
    // would be monochrome. The selection guard is declared last and so is destroyed before the
    // bitmap and the DC it refers to.
    CClientDC window_dc(&sheet);
    CDC dc;
    dc.CreateCompatibleDC(&window_dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&window_dc, 300, 100);
    ScopedSelectObject keep_bitmap(dc, bitmap);
    // The text colour differs from the header's default of 0x00FFFF, so a colour left behind by
    // the header painting would be noticed. The font is only read, to compare with what the
    // override sees.
    dc.SetTextColor(RGB(1, 2, 3));
    dc.SetBkMode(OPAQUE);
    const HGDIOBJ font = ::GetCurrentObject(dc.GetSafeHdc(), OBJ_FONT);
    sheet.DrawHeader(&dc, CRect(0, 0, 300, 100));
    EXPECT_EQ(sheet.seen_text, RGB(1, 2, 3));
    EXPECT_EQ(sheet.seen_mode, OPAQUE);
    EXPECT_EQ(sheet.seen_font, font);
    sheet.DestroyWindow();
}

TEST(SheetWndTest, PictureOfAFilledSheet) {
    SheetFixture f(420, 200);
    // The bars wear the skins the install tree ships.
    f.vbar_.SetCtrlBitmap("..\\Sys\\res\\vscroll.bmp", TRUE);
    f.hbar_.SetCtrlBitmap("..\\Sys\\res\\hscroll.bmp", TRUE);
    f.sheet.SetBkColor(RGB(0, 0, 0));
    f.sheet.SetTextColor(RGB(192, 192, 192));
    f.sheet.SetStyleEx(SSS_PARENTSCROLLBAR | SSS_HGRIDLINE | SSS_VGRIDLINE);
    f.sheet.SetGridLine(PS_SOLID, 1, RGB(60, 60, 60));
    const char* headings[] = {"代码", "名称", "最新", "涨跌", "涨幅", "成交量", "金额", "换手"};
    // The first two columns are fixed and take 60 + 70 = 130 pixels. All eight need 490 of the 420
    // available, and twelve rows need 240 of 200, so the sheet can scroll both ways.
    for (int c = 0; c < 8; ++c)
        f.sheet.InsertColumn(c, headings[c], c < 2 ? 1 : 0, c < 2 ? 0 : 1, c == 1 ? 70 : 60);
    const char* names[] = {"上证指数", "深证成指", "浦发银行", "白云机场", "武钢股份", "东风汽车",
                           "中国国贸", "首创股份", "上海机场", "包钢股份", "华能国际", "华夏银行"};
    for (int r = 0; r < 12; ++r) {
        const int row = f.sheet.InsertItem(-1, std::to_string(600000 + r * 4));
        f.sheet.SetItemText(row, 1, names[r]);
        // Rows 0, 3, 6 and 9 are falling and the others rising, so both colours appear in the
        // change columns.
        const bool up = r % 3 != 0;
        f.sheet.SetItemText(row, 2, std::to_string(10 + r) + ".25");
        f.sheet.SetItemText(row, 3, up ? "+0.31" : "-0.12");
        f.sheet.SetItemTextColor(row, 3, up ? RGB(255, 60, 60) : RGB(0, 200, 0));
        f.sheet.SetItemText(row, 4, up ? "+2.10%" : "-0.85%");
        f.sheet.SetItemTextColor(row, 4, up ? RGB(255, 60, 60) : RGB(0, 200, 0));
        f.sheet.SetItemText(row, 5, std::to_string(12345 * (r + 1)));
        f.sheet.SetItemText(row, 6, std::to_string(r + 3) + "亿");
        f.sheet.SetItemText(row, 7, "1.2%");
        f.sheet.SetItemTextColor(row, 1, RGB(255, 255, 0));
    }
    // Rows 0 and 1 are marked in order, each joining the run at its own index, so the colours set
    // below by index go to the same two rows.
    f.sheet.SetItemStyle(0, 1);
    f.sheet.SetItemStyle(1, 1);
    f.sheet.SetItemBkColor(0, RGB(40, 40, 80));
    f.sheet.SetItemBkColor(1, RGB(40, 40, 80));
    f.sheet.SetItemBkColor(5, 2, RGB(128, 0, 0));
    f.sheet.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    f.sheet.SendMessage(WM_HSCROLL, SB_LINERIGHT);
    // The y value adds the header, two fixed rows, two scrolled rows and half a row. After one
    // line down the scrolled rows start at 3, so the click selects row 5.
    f.driver.Click(f.sheet, POINT{100, 20 + 40 + 20 * 2 + 10});
    f.driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(f.host(), "sheet_list.png");
    CClientDC dc(&f.sheet);
    // The point lies 2 pixels past the fixed columns and 3 pixels into row 5. After scrolling one
    // column right it belongs to column 3, so the red cell of row 5 in column 2 is out of view and
    // cannot affect the colour.
    EXPECT_EQ(dc.GetPixel(60 + 70 + 2, 20 + 40 + 20 * 2 + 3), RGB(0x64, 0x64, 0x64)) << "the selected row";
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 255)) << "the 3-D frame of the first heading";
    EXPECT_EQ(dc.GetPixel(5, 20 + 1), RGB(40, 40, 80)) << "a fixed row's own background";
    // Where the two bars meet, the host that lends them shows the sheet's background.
    CRect v, h;
    f.vbar_.GetWindowRect(&v);
    f.hbar_.GetWindowRect(&h);
    CClientDC host_dc(CWnd::FromHandle(f.host()));
    // The bars' rectangles are in screen coordinates, so the host's origin is subtracted. The x
    // comes from the middle of the vertical bar and the y from the middle of the horizontal one,
    // which together give a point that neither bar covers.
    const CPoint corner = qvp::HeadlessDriver::ScreenPoint(f.host(), POINT{0, 0});
    EXPECT_EQ(host_dc.GetPixel((v.left + v.right) / 2 - corner.x, (h.top + h.bottom) / 2 - corner.y), RGB(0, 0, 0))
        << "the corner between the bars";
}

}  // namespace
