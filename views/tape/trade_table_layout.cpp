// Trade table arithmetic.
#include "views/tape/trade_table_layout.h"

#include <algorithm>

// Splits the table into columns and rows by integer division, so partial ones are dropped: 500
// wide at 240 per column gives 2 columns.
tagTradeTableLayout tagTradeTableLayout::Compute(int columnSetting, int columnWidth, bool compact, int headerHeight,
                                                 const RECT& table) {
    tagTradeTableLayout layout;
    const int width = table.right - table.left;
    const int height = table.bottom - table.top;
    layout.columns = columnSetting > 0 ? columnSetting : (columnWidth > 0 ? std::max(0, width / columnWidth) : 0);
    // The 4 pixels cover the insets of ColumnRect. Height 400 with a header of 20 leaves 376, or
    // 20 rows.
    layout.rowsPerColumn = std::max(0, (height - 4 - (compact ? 0 : headerHeight)) / kRowHeight);
    return layout;
}

// Both ends are clamped to rowCount: with 45 rows, 20 per column and page start 0, column 2 gets
// [40, 45) and column 3 the empty [45, 45).
void tagTradeTableLayout::ColumnRows(int pageFirst, int column, int rowCount, int& first, int& last) const {
    first = std::min(rowCount, pageFirst + column * rowsPerColumn);
    last = std::min(rowCount, first + rowsPerColumn);
}

RECT tagTradeTableLayout::HeaderRect(const RECT& table, int column, bool compact, int headerHeight) const {
    if (compact || columns <= 0)
        return RECT{0, 0, 0, 0};
    const int w = (table.right - table.left) / columns;
    // The last column takes the division's remainder: at width 500 with 3 columns it ends at 500,
    // not 498.
    RECT r{table.left + column * w, table.top, column == columns - 1 ? table.right : table.left + (column + 1) * w,
           table.top + headerHeight};
    return RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

RECT tagTradeTableLayout::ColumnRect(const RECT& table, int column, bool compact, int headerHeight) const {
    if (compact)
        return RECT{table.left + 1, table.top + 1, table.right - 1, table.bottom - 1};
    const RECT header = HeaderRect(table, column, compact, headerHeight);
    return RECT{header.left, header.bottom + 2, header.right, table.bottom - 2};
}
