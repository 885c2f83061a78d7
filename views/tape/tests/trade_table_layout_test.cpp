// The trade table's arithmetic: columns and rows that fit, the rows each column shows, and where
// columns and headers lie.
#include <gtest/gtest.h>

#include "views/tape/trade_table_layout.h"

namespace {

TEST(TradeTableLayout, ColumnsAndRowsFitTheTable) {
    struct Case {
        const char* what;
        int setting;
        bool compact;
        RECT table;
        int columns, rows;
    } cases[] = {
        {"fixed two columns", 2, false, {0, 0, 500, 352}, 2, 18},           // (352 - 4 - 24) / 18
        {"as many 240-pixel columns as fit", 0, false, {0, 0, 725, 400}, 3, 20},
        {"narrower than a column", 0, false, {0, 0, 239, 400}, 0, 20},
        {"compact has no header row", 1, true, {0, 0, 200, 652}, 1, 36},
        {"too low for a row", 1, false, {0, 0, 200, 20}, 1, 0},
    };
    // Rows are what is left of the height after 4 pixels and the 24-pixel header, divided by 18:
    // 400 gives 372 / 18 = 20. Without a header, 652 gives 648 / 18 = 36. Columns are whole
    // multiples of 240, so 725 holds 3 and 239 none.
    for (const Case& c : cases) {
        const tagTradeTableLayout l = tagTradeTableLayout::Compute(c.setting, 240, c.compact, 24, c.table);
        EXPECT_EQ(l.columns, c.columns) << c.what;
        EXPECT_EQ(l.rowsPerColumn, c.rows) << c.what;
    }
}

TEST(TradeTableLayout, ColumnsShowTheLastPageInOrder) {
    tagTradeTableLayout l;
    l.columns = 2;
    l.rowsPerColumn = 18;
    int first = 0, last = 0;
    // The page is 2 * 18 = 36 rows, more than the 30 held, so it starts at 0. The end of a range
    // is exclusive: the second column stops at 30, not at 36.
    l.ColumnRows(l.LastPageFirst(30), 0, 30, first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 18);
    l.ColumnRows(l.LastPageFirst(30), 1, 30, first, last);
    EXPECT_EQ(first, 18);
    EXPECT_EQ(last, 30);

    l.columns = 1;
    l.rowsPerColumn = 36;
    EXPECT_EQ(l.LastPageFirst(100), 64);
    l.ColumnRows(l.LastPageFirst(100), 0, 100, first, last);
    EXPECT_EQ(first, 64);
    EXPECT_EQ(last, 100);
}

TEST(TradeTableLayout, HeadersAndColumnsSplitTheWidthAndTheLastTakesTheRest) {
    tagTradeTableLayout l;
    l.columns = 3;
    l.rowsPerColumn = 10;
    // 725 / 3 gives columns of 241 pixels with 2 left over. The third starts at 2 * 241 + 1 = 483
    // and ends at 725 - 1 = 724, where an even split would end at 722.
    const RECT table{0, 21, 725, 400};
    const RECT h0 = l.HeaderRect(table, 0, false, 24), h2 = l.HeaderRect(table, 2, false, 24);
    EXPECT_EQ(h0.left, 1);
    EXPECT_EQ(h0.right, 240);
    EXPECT_EQ(h0.top, 22);
    EXPECT_EQ(h0.bottom, 44);
    EXPECT_EQ(h2.left, 483);
    EXPECT_EQ(h2.right, 724) << "the last column reaches the table's right";
    // The rows start below the header, at 21 + 24 + 1 = 46.
    const RECT c1 = l.ColumnRect(table, 1, false, 24);
    EXPECT_EQ(c1.top, 46);
    EXPECT_EQ(c1.bottom, 398);
    // Compact leaves no room for a header, so the top is 21 + 1, and column 0 takes the full width
    // although columns is still 3.
    const RECT compact = l.ColumnRect(table, 0, true, 24);
    EXPECT_EQ(compact.top, 22);
    EXPECT_EQ(compact.left, 1);
    EXPECT_EQ(compact.right, 724);
}

}  // namespace
