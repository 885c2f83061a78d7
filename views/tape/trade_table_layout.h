// The arithmetic of the trade table: how many columns and rows fit, where each column and its
// header lie, and which rows of the list a column shows. No drawing; any thread.
#pragma once

#include "platform/gfx/types.h"

struct tagTradeTableLayout {
    static constexpr int kRowHeight = 18;
    static constexpr int kColumnWidth = 240;

    int columns = 0;
    int rowsPerColumn = 0;

    // columnSetting > 0 fixes the column count, else as many columnWidth-wide columns as fit.
    static tagTradeTableLayout Compute(int columnSetting, int columnWidth, bool compact, int headerHeight,
                                       const RECT& table);

    int PageSize() const { return columns * rowsPerColumn; }
    // The first row of the page that a list of rowCount rows shows in follow order (the last page).
    int LastPageFirst(int rowCount) const { return rowCount > PageSize() ? rowCount - PageSize() : 0; }
    // The rows [first, last) of a list of rowCount rows that column i shows when the page starts at
    // pageFirst.
    void ColumnRows(int pageFirst, int column, int rowCount, int& first, int& last) const;

    // Column i's header (empty in compact mode) and the rectangle its rows stack in.
    RECT HeaderRect(const RECT& table, int column, bool compact, int headerHeight) const;
    RECT ColumnRect(const RECT& table, int column, bool compact, int headerHeight) const;
};
