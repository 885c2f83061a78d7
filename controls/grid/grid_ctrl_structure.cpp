// The grid's shape and content: counts, fixed rows and columns, insertion and deletion (also in
// batches), cell classes, item access, sizes with auto-sizing and fitting, the virtual-mode
// switch and orders, and the modified flags. Repainting after inserts and deletes is the
// caller's (Refresh).
#include "controls/grid/grid_ctrl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <numeric>

#include "controls/layout/library_module.h"
#include "controls/layout/xscroll_bar.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/controls.h"
#include "platform/controls/resources.h"

namespace {

// Runs `change` on the grid's own cell: FALSE, changing nothing, in virtual mode (the owner keeps
// the cells) or where there is no cell.
template <class Change>
BOOL GridChangeOwnCell(const CGridCtrl& grid, int row, int col, Change&& change) {
    // Virtual mode is treated like a missing cell, so both cases leave by the same test.
    CGridCellBase* cell = grid.GetVirtualMode() ? nullptr : grid.GetCell(row, col);
    if (!cell)
        return FALSE;
    change(*cell);
    return TRUE;
}

// A DC of the grid window for a batch of measures; null without a window (cells then fall back
// to their default sizes).
class GridStructureDC {
public:
    explicit GridStructureDC(CWnd* wnd) {
        if (::IsWindow(wnd->GetSafeHwnd()))
            dc_ = std::make_unique<CClientDC>(wnd);
    }
    // The DC belongs to this object and is released with it, so the pointer must not outlive the
    // measuring method's scope.
    CDC* get() const { return dc_.get(); }

private:
    std::unique_ptr<CClientDC> dc_;
};

// Tests that the values are 0 to n-1, each once. With n values, all in range and none repeated,
// none can be missing: 2, 0, 1 passes, and 0, 0, 1 fails at the second 0.
bool GridIsPermutation(const int* values, int n) {
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i) {
        // The range tests come first because the value is then used as an index into seen.
        if (values[i] < 0 || values[i] >= n || seen[static_cast<size_t>(values[i])])
            return false;
        seen[static_cast<size_t>(values[i])] = true;
    }
    return true;
}

// Shares `difference` out over the sizes that are not 0 (hidden ones stay hidden): the quotient
// to each, then the remainder one pixel each to the first of the range. A shrinking share leaves
// a size at one pixel at least: 0 would hide the column or row, and below 0 breaks every sum of
// the geometry. False when every size is 0.
bool GridShareDifference(const std::vector<int*>& sizes, long difference) {
    const long affected = std::count_if(sizes.begin(), sizes.end(), [](const int* size) { return *size != 0; });
    if (affected == 0)
        return false;
    // Division drops the fraction towards zero in both directions. With four visible sizes, 11
    // gives each 2 and leaves 3, so the first three get one more; -11 takes 2 from each and one
    // more from the first three.
    const long share = difference / affected;
    for (int* size : sizes)
        if (*size != 0)
            *size = static_cast<int>(std::max(1L, *size + share));
    // The remainder is taken of the absolute value, so it counts pixels in both directions; the
    // sign of difference decides below whether they are added or removed.
    const long rest = (difference > 0 ? difference : -difference) % affected;
    for (long i = 0; i < rest && i < static_cast<long>(sizes.size()); ++i) {
        int& size = *sizes[static_cast<size_t>(i)];
        if (difference > 0 && size != 0)
            size++;
        else if (difference < 0 && size > 1)
            size--;
    }
    return true;
}

}  // namespace

// ---- Counts ----

BOOL CGridCtrl::ChangeCount(bool rows, int count, const std::function<void()>& resize) {
    // The common frame for changing the row or column count. The callback does the storing and
    // must itself bring m_nRows or m_nCols to the new value. A negative count is refused, and an
    // unchanged one succeeds without touching anything, so selection, order and the modified flag
    // stay as they are.
    if (count < 0)
        return FALSE;
    if (count == (rows ? m_nRows : m_nCols))
        return TRUE;
    ClearTopLeftColumn();
    int& fixed = rows ? m_nFixedRows : m_nFixedCols;
    // The fixed count is lowered before the cells change, so it doesn't exceed the new total while
    // resize runs.
    if (count < fixed)
        fixed = count;
    // Done while the old cells still exist, so that SetFocusCell can take the flag off the cell
    // and redraw it.
    if ((rows ? m_idCurrentCell.row : m_idCurrentCell.col) >= count)
        SetFocusCell(-1, -1);
    BOOL ok = TRUE;
    try {
        resize();
    } catch (const std::bad_alloc&) {
        // After a failed allocation the steps below still run, so the scroll bars and the display
        // match whatever resize had finished; the caller learns of it from FALSE.
        ok = FALSE;
    }
    SetModified(TRUE, -1, -1);
    ResetScrollBars();
    Refresh();
    return ok;
}

BOOL CGridCtrl::SetRowCount(int rows) {
    return ChangeCount(true, rows, [this, rows] {
        // Shrinking destroys the cells while m_nRows and the row vectors still cover them, since
        // the vectors hold plain pointers and would not delete them. Once m_nRows is lowered, the
        // growing loop below has nothing to do.
        if (rows < m_nRows && !m_bVirtualMode) {
            for (int row = rows; row < m_nRows; ++row)
                for (int col = 0; col < m_nCols; ++col)
                    DestroyCell(row, col);
            m_RowData.resize(static_cast<size_t>(rows));
            m_nRows = rows;
        }
        m_arRowHeights.resize(static_cast<size_t>(rows), m_cellDefault.GetHeight());
        if (m_bVirtualMode) {
            m_nRows = rows;
            // The row order starts again at 0, 1, 2 and so on, so a sorted virtual grid loses its
            // sorting when its row count changes.
            ResetVirtualOrder();
        } else {
            m_RowData.resize(static_cast<size_t>(rows));
            for (int row = m_nRows; row < rows; ++row) {
                m_arRowHeights[static_cast<size_t>(row)] = m_cellDefault.GetHeight();
                std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
                cells.assign(static_cast<size_t>(m_nCols), nullptr);
                for (int col = 0; col < m_nCols; ++col)
                    cells[static_cast<size_t>(col)] = CreateCell(row, col);
                // The count goes up row by row, after the row's cells are made. If memory runs
                // out, m_nRows covers just the finished rows.
                m_nRows++;
            }
        }
    });
}

BOOL CGridCtrl::SetColumnCount(int cols) {
    return ChangeCount(false, cols, [this, cols] {
        // These are stored column numbers. In a grid with moved columns, the columns that go are
        // the last ones stored, which need not be the last ones shown.
        if (cols < m_nCols && !m_bVirtualMode)
            for (int row = 0; row < m_nRows; ++row)
                for (int col = cols; col < m_nCols; ++col)
                    DestroyCell(row, col);
        m_arColWidths.resize(static_cast<size_t>(cols), m_cellFixedColDef.GetWidth());
        if (!m_bVirtualMode) {
            for (int row = 0; row < m_nRows; ++row) {
                std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
                cells.resize(static_cast<size_t>(cols), nullptr);
                for (int col = m_nCols; col < cols; ++col)
                    cells[static_cast<size_t>(col)] = CreateCell(row, col);
            }
        }
        m_arColOrder.resize(static_cast<size_t>(cols));
        // The column order goes back to the stored order, and any arrangement is lost. This has to
        // follow the destroying loop, because DestroyCell looks in the old order for the position
        // a cell was selected under.
        std::iota(m_arColOrder.begin(), m_arColOrder.end(), 0);
        // Set last, since the loops above need the old count to know which columns go and which
        // are new.
        m_nCols = cols;
    });
}

// Asking for more fixed rows than there are rows first makes the grid larger. Rows added that way
// are created under the old fixed count, and RefixCells then turns them into headings.
BOOL CGridCtrl::SetFixedRowCount(int fixed_rows) {
    if (fixed_rows == m_nFixedRows)
        return TRUE;
    if (fixed_rows < 0)
        return FALSE;
    ResetSelectedRange();
    ClearTopLeftColumn();
    if (fixed_rows > m_nRows && !SetRowCount(fixed_rows))
        return FALSE;
    // The focus can't stay on a row that becomes a heading.
    if (m_idCurrentCell.row < fixed_rows)
        SetFocusCell(-1, -1);
    if (!m_bVirtualMode)
        RefixCells(true, m_nFixedRows, fixed_rows);
    // Stored after RefixCells, which is given the old and the new count.
    m_nFixedRows = fixed_rows;
    Refresh();
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int fixed_cols) {
    if (fixed_cols == m_nFixedCols)
        return TRUE;
    if (fixed_cols < 0)
        return FALSE;
    // As with rows, the grid grows first if it has too few columns; when that fails, the fixed
    // count stays as it was.
    if (fixed_cols > m_nCols && !SetColumnCount(fixed_cols))
        return FALSE;
    if (m_idCurrentCell.col < fixed_cols)
        SetFocusCell(-1, -1);
    ResetSelectedRange();
    ClearTopLeftColumn();
    if (!m_bVirtualMode)
        RefixCells(false, m_nFixedCols, fixed_cols);
    m_nFixedCols = fixed_cols;
    Refresh();
    return TRUE;
}

// Updates the flags of the cells between the old and the new fixed count. Going from 1 to 3 fixed
// rows gives rows 1 and 2 GVIS_FIXED and GVIS_FIXEDROW; going back from 3 to 1 takes them away
// again, except where a cell is also in a fixed column.
void CGridCtrl::RefixCells(bool rows, int old_count, int new_count) {
    const bool fixing = new_count > old_count;
    const int low = std::min(old_count, new_count), high = std::max(old_count, new_count);
    const UINT band = rows ? GVIS_FIXEDROW : GVIS_FIXEDCOL;
    // The number of fixed lines on the other axis, which tells whether a cell that is let go is
    // still a heading.
    const int fixed_across = rows ? m_nFixedCols : m_nFixedRows;
    // Along rows only the rows that change are visited; along columns every row's changing cells.
    const int first_row = rows ? low : 0, end_row = rows ? high : m_nRows;
    for (int row = first_row; row < end_row; ++row) {
        const std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
        const int size = static_cast<int>(cells.size());
        const int first_col = rows ? 0 : low, end_col = rows ? size : std::min(high, size);
        for (int col = first_col; col < end_col; ++col) {
            CGridCellBase* cell = cells[static_cast<size_t>(col)];
            if (!cell)
                continue;
            if (fixing) {
                cell->SetState(cell->GetState() | GVIS_FIXED | band);
            } else if ((rows ? col : row) < fixed_across) {
                // A corner cell remains a heading of the other axis: it loses just this band's
                // flag and keeps GVIS_FIXED and its colours.
                cell->SetState(cell->GetState() & ~band);
                continue;
            } else {
                cell->SetState(cell->GetState() & ~(GVIS_FIXED | band));
            }
            // A cell that becomes a heading or stops being one gives up its own colours, so a data
            // colour isn't carried into a heading or the other way round.
            cell->SetBackClr(CLR_DEFAULT);
            cell->SetTextClr(CLR_DEFAULT);
        }
    }
}

// ---- Insertion and deletion ----

int CGridCtrl::InsertRowCore(const char* heading, int row) {
    // A negative row means append. A given position must be that of an existing scrolling row, so
    // m_nRows itself is refused: with one fixed row and 5 rows, positions 1 to 4 are accepted.
    if (row >= 0 && (row < m_nFixedRows || row >= m_nRows))
        return -1;
    // A grid without columns gets one first, so that the heading text has a cell to go into.
    if (m_nCols == 0 && !SetColumnCount(1))
        return -1;
    try {
        if (row < 0) {
            row = m_nRows;
            // The height is a placeholder until the row has its cells and can be measured at the
            // end.
            m_arRowHeights.push_back(0);
            // The new entry is the old m_nRows, the first row number not yet in the order, so an
            // existing sorting stays as it is.
            if (m_bVirtualMode)
                m_arRowOrder.push_back(m_nRows);
            else
                m_RowData.emplace_back();
        } else {
            m_arRowHeights.insert(m_arRowHeights.begin() + row, 0);
            if (m_bVirtualMode) {
                m_arRowOrder.resize(static_cast<size_t>(m_nRows) + 1);
                // Inserting in the middle renumbers the whole virtual order from 0, which gives up
                // any sorting.
                std::iota(m_arRowOrder.begin(), m_arRowOrder.end(), 0);
            } else {
                m_RowData.emplace(m_RowData.begin() + row);
            }
        }
        m_nRows++;
        if (!m_bVirtualMode) {
            std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
            cells.assign(static_cast<size_t>(m_nCols), nullptr);
            for (int col = 0; col < m_nCols; ++col)
                cells[static_cast<size_t>(col)] = CreateCell(row, col);
            if (CGridCellBase* first = cells.empty() ? nullptr : cells[0]) {
                first->SetText(heading);
                first->SetState(first->GetState() | GVIS_MODIFIED);
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The height comes from one of three sources: the fixed-row default when there is no heading
    // text, the default cell when row heights are fixed, or the measured heading text.
    int height = m_cellFixedRowDef.GetHeight();
    if (m_bRowHeightFixed) {
        height = m_cellDefault.GetHeight();
    } else if (heading && *heading) {
        if (CGridCellBase* cell = GetCell(row, 0))
            height = cell->GetTextExtent(heading).cy;
    }
    m_arRowHeights[static_cast<size_t>(row)] = height;
    // The focus stays with its cell when a row goes in above it: focus on row 5 and an insert at 3
    // make it 6. The flag moves with the cell, so the number alone is changed.
    if (m_idCurrentCell.row != -1 && row < m_idCurrentCell.row)
        m_idCurrentCell.row++;
    return row;
}

// Puts the common steps around an insert. The selection is cleared first because it is stored by
// row and column, and those numbers shift. A failed insert returns -1 and leaves the scroll bars
// and the modified flag alone.
int CGridCtrl::InsertWith(const std::function<int()>& insert) {
    ClearTopLeftColumn();
    ResetSelectedRange();
    const int index = insert();
    if (index < 0)
        return -1;
    ResetScrollBars();
    SetModified(TRUE, -1, -1);
    return index;
}

int CGridCtrl::InsertRow(const char* heading, int row) {
    // InsertRowCore makes the same test, but here it comes before InsertWith, so a refused
    // position doesn't cost the user the selection.
    if (row >= 0 && (row < m_nFixedRows || row >= m_nRows))
        return -1;
    return InsertWith([&] { return InsertRowCore(heading, row); });
}

// Starts a batch: InsertRowBatchForOne follows for each row, then InsertRowBatchEnd. Together they
// do what InsertRow does, but clear the selection and set the scroll bars once for the whole
// batch.
void CGridCtrl::InsertRowBatchBegin() {
    ClearTopLeftColumn();
    ResetSelectedRange();
}

int CGridCtrl::InsertRowBatchForOne(const char* heading, int row) {
    // Returns the new row's index or -1. Until InsertRowBatchEnd runs, the scroll bars don't
    // reflect the row.
    return InsertRowCore(heading, row);
}

void CGridCtrl::InsertRowBatchEnd() {
    ResetScrollBars();
    // This also drops the sort column, as the new rows were not placed by it.
    SetModified(TRUE, -1, -1);
}

void CGridCtrl::KeepColumnOrderAfterInsert(int col) {
    // A column added after the last moves no other: no walk, so a load of many columns stays linear.
    if (col >= static_cast<int>(m_arColOrder.size())) {
        m_arColOrder.push_back(col);
        return;
    }
    // The order lists stored column numbers by shown position. Stored numbers from col on move up
    // by one, then the new column takes shown position col. Order 2, 0, 1 with an insert at 1
    // becomes 3, 0, 2 and then 3, 1, 0, 2, which is again a permutation.
    for (int& stored : m_arColOrder)
        if (stored >= col)
            stored++;
    m_arColOrder.insert(m_arColOrder.begin() + std::min(col, static_cast<int>(m_arColOrder.size())), col);
}

void CGridCtrl::KeepColumnOrderAfterDelete(int col) {
    // Here col is a stored number, so the entry is found by value and not by position. The higher
    // numbers then close the gap: order 2, 0, 1 without column 0 is 2, 1 and becomes 1, 0.
    m_arColOrder.erase(std::remove(m_arColOrder.begin(), m_arColOrder.end(), col), m_arColOrder.end());
    for (int& stored : m_arColOrder)
        if (stored > col)
            stored--;
}

int CGridCtrl::InsertColumn(const char* heading, UINT format, int col) {
    // Unlike InsertRow, this accepts a position equal to the count, which appends just as a
    // negative one does.
    if (col >= 0 && (col < m_nFixedCols || col > m_nCols))
        return -1;
    return InsertWith([&] { return InsertColumnCore(heading, format, col); });
}

void CGridCtrl::InsertColumnBatch(const std::vector<std::string>& headings, UINT format) {
    ClearTopLeftColumn();
    ResetSelectedRange();
    // The first failure ends the batch; the columns inserted before it stay, and the steps below
    // still run for them.
    for (const std::string& heading : headings)
        if (InsertColumnCore(heading.c_str(), format, -1) < 0)
            break;
    ResetScrollBars();
    SetModified(TRUE, -1, -1);
}

int CGridCtrl::InsertColumnCore(const char* heading, UINT format, int col) {
    // A grid without rows gets one first, so that the heading has a cell in row 0.
    if (m_nRows == 0 && !SetRowCount(1))
        return -1;
    if (col < 0 || col == m_nCols)
        col = m_nCols;
    try {
        // A placeholder width until the heading has been measured below.
        m_arColWidths.insert(m_arColWidths.begin() + col, 0);
        if (!m_bVirtualMode)
            for (int row = 0; row < m_nRows; ++row) {
                std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
                cells.insert(cells.begin() + std::min(col, static_cast<int>(cells.size())), nullptr);
                cells[static_cast<size_t>(col)] = CreateCell(row, col);
            }
        KeepColumnOrderAfterInsert(col);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The count goes up only after the cells and the order entry are in place, so a failed
    // allocation above leaves m_nCols as it was.
    m_nCols++;
    if (!m_bVirtualMode) {
        // CreateCell can return null, so each slot is tested. Row 0 takes the heading text, and
        // every row takes the format.
        for (int row = 0; row < m_nRows; ++row)
            if (CGridCellBase* cell = m_RowData[static_cast<size_t>(row)][static_cast<size_t>(col)]) {
                if (row == 0) {
                    cell->SetText(heading);
                    cell->SetState(cell->GetState() | GVIS_MODIFIED);
                }
                cell->SetFormat(format);
            }
    }
    // In a normal grid the new cell is read straight from storage, since col is its stored number;
    // a virtual grid stores no cells, so GetCell has to supply one.
    CGridCellBase* first = m_bVirtualMode ? GetCell(0, col)
                                          : m_RowData[0][static_cast<size_t>(col)];
    // The width fits the heading text alone; fitting it to the data is left to the auto-size
    // methods.
    m_arColWidths[static_cast<size_t>(col)] = first ? static_cast<int>(first->GetTextExtent(heading).cx) : 0;
    if (m_idCurrentCell.col != -1 && col < m_idCurrentCell.col)
        m_idCurrentCell.col++;
    return col;
}

BOOL CGridCtrl::DeleteRow(int row) {
    if (row < 0 || row >= m_nRows)
        return FALSE;
    ResetSelectedRange();
    ClearTopLeftColumn();
    if (m_bVirtualMode) {
        AddSubVirtualRow(row, -1);
    } else {
        // The cells are deleted before their vector is erased, because it holds plain pointers and
        // erasing it would leave them allocated.
        for (int col = 0; col < m_nCols; ++col)
            DestroyCell(row, col);
        m_RowData.erase(m_RowData.begin() + row);
    }
    m_arRowHeights.erase(m_arRowHeights.begin() + row);
    // The counts change last: the loop above still needs the old m_nCols, and CountDeleted sets
    // the scroll bars from the heights that remain.
    CountDeleted(true, row);
    return TRUE;
}

BOOL CGridCtrl::DeleteColumn(int col) {
    if (col < 0 || col >= m_nCols)
        return FALSE;
    ResetSelectedRange();
    ClearTopLeftColumn();
    if (!m_bVirtualMode)
        for (int row = 0; row < m_nRows; ++row) {
            // Cell, width and order entry all go by the stored column number. The order is updated
            // after this loop, since DestroyCell needs it to take selected cells out of the
            // selection.
            DestroyCell(row, col);
            std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
            cells.erase(cells.begin() + col);
        }
    m_arColWidths.erase(m_arColWidths.begin() + col);
    KeepColumnOrderAfterDelete(col);
    CountDeleted(false, col);
    return TRUE;
}

// The bookkeeping after one row or column has gone. Deleting a heading lowers the fixed count too.
// A focus on the deleted line is cleared, and one further on moves back with its cell: deleting
// row 2 turns focus row 5 into 4.
void CGridCtrl::CountDeleted(bool rows, int index) {
    (rows ? m_nRows : m_nCols)--;
    int& fixed = rows ? m_nFixedRows : m_nFixedCols;
    if (index < fixed)
        fixed--;
    int& focus = rows ? m_idCurrentCell.row : m_idCurrentCell.col;
    if (focus == index)
        m_idCurrentCell = CCellID();
    else if (focus > index)
        focus--;
    ResetScrollBars();
    SetModified(TRUE, -1, -1);
}

BOOL CGridCtrl::DeleteNonFixedRows() {
    ResetSelectedRange();
    if (!m_bVirtualMode) {
        // Going from the last row up keeps the numbers of the rows still to be deleted valid, and
        // no later row has to be moved.
        for (int row = m_nRows - 1; row >= m_nFixedRows; --row)
            DeleteRow(row);
        return TRUE;
    }
    if (m_nRows > m_nFixedRows) {
        // A virtual grid has no cells to destroy, so its rows go in one step instead of one
        // DeleteRow for each.
        SetRowCount(m_nFixedRows);
        m_arRowOrder.resize(static_cast<size_t>(m_nFixedRows));
        m_arRowHeights.resize(static_cast<size_t>(m_nFixedRows));
        m_idCurrentCell = CCellID();
        ResetScrollBars();
        SetModified(TRUE, -1, -1);
    }
    return TRUE;
}

// Empties the grid completely, headings included, and sets all four counts to 0. The selection
// goes first, while its cells still exist.
BOOL CGridCtrl::DeleteAllItems() {
    ResetSelectedRange();
    m_arColWidths.clear();
    m_arRowHeights.clear();
    if (m_bVirtualMode) {
        m_arRowOrder.clear();
    } else {
        // The loops go by the stored sizes rather than m_nRows and m_nCols, so rows left uncounted
        // by a failed allocation are freed as well.
        for (int row = 0; row < static_cast<int>(m_RowData.size()); ++row)
            for (int col = 0; col < static_cast<int>(m_RowData[static_cast<size_t>(row)].size()); ++col)
                DestroyCell(row, col);
        m_RowData.clear();
    }
    // No columns left: the order is the empty permutation.
    m_arColOrder.clear();
    // The focus is reset directly: the cell that carried the flag is gone, so SetFocusCell would
    // have nothing to clear or redraw.
    m_idCurrentCell = CCellID();
    m_nRows = m_nFixedRows = m_nCols = m_nFixedCols = 0;
    ClearTopLeftColumn();
    ResetScrollBars();
    SetModified(TRUE, -1, -1);
    return TRUE;
}

void CGridCtrl::AutoFill() {
    if (!::IsWindow(GetSafeHwnd()))
        return;
    CRect client;
    GetClientRect(&client);
    // One column more than fits whole: a client width of 400 with cells of 100 gives 5. The sizes
    // are shared out below to fill the window. The lower limit of 1 avoids a division by zero.
    SetColumnCount(client.Width() / std::max(1, m_cellDefault.GetWidth()) + 1);
    SetRowCount(client.Height() / std::max(1, m_cellDefault.GetHeight()) + 1);
    SetFixedRowCount(1);
    SetFixedColumnCount(1);
    ExpandColumnsToFit(TRUE);
    ExpandRowsToFit(TRUE);
    Refresh();
}

// ---- Cells ----

CGridCellBase* CGridCtrl::CreateCell(int row, int col) {
    // Makes a cell of the grid's default class for a place, with its heading flags, but doesn't
    // store it: the caller puts it in m_RowData, from which DestroyCell deletes it. The result is
    // null when no usable class is set.
    CRuntimeClass* cls = m_pRtcDefault;
    if (!cls || !cls->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase)))
        return nullptr;
    CObject* object = cls->CreateObject();
    auto* cell = dynamic_cast<CGridCellBase*>(object);
    if (!cell) {
        // The object isn't a grid cell, so it is deleted here; nobody else has the pointer.
        delete object;
        return nullptr;
    }
    cell->SetGrid(this);
    cell->SetCoords(row, col);
    DWORD state = cell->GetState();
    if (col < m_nFixedCols)
        state |= GVIS_FIXED | GVIS_FIXEDCOL;
    if (row < m_nFixedRows)
        state |= GVIS_FIXED | GVIS_FIXEDROW;
    cell->SetState(state);
    // The default cell is asked for after the grid, the position and the heading flags are set on
    // the new cell.
    if (CGridCellBase* def = cell->GetDefaultCell())
        cell->SetFormat(def->GetFormat());
    return cell;
}

// Deletes one cell, where col is the stored column. The slot is set to null, so a second call for
// the same place does nothing.
void CGridCtrl::DestroyCell(int row, int col) {
    if (row < 0 || static_cast<size_t>(row) >= m_RowData.size())
        return;
    std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
    if (col < 0 || static_cast<size_t>(col) >= cells.size())
        return;
    CGridCellBase* cell = cells[static_cast<size_t>(col)];
    if (!cell)
        return;
    // Leaves the selection under the position the stored column is shown at.
    auto shown = std::find(m_arColOrder.begin(), m_arColOrder.end(), col);
    // The selection is stored by shown position: with order 2, 0, 1, stored column 2 is removed
    // under column 0. A column missing from the order is taken at its own number.
    const int display = shown == m_arColOrder.end() ? col : static_cast<int>(shown - m_arColOrder.begin());
    if (cell->IsSelected())
        RemoveFromSelection(row, display);
    cell->SetState(0);
    delete cell;
    cells[static_cast<size_t>(col)] = nullptr;
}

// Puts a cell into its slot without deleting the one that was there, so the caller must take care
// of the old cell, as SetCellType does. A null cell empties the slot. Once stored, the new cell is
// deleted by DestroyCell.
BOOL CGridCtrl::SetCell(int row, int col, CGridCellBase* cell) {
    if (m_bVirtualMode || !IsValid(row, col))
        return FALSE;
    const int stored = StoredColumn(col);
    std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
    if (stored < 0 || static_cast<size_t>(stored) >= cells.size())
        return FALSE;
    if (cell)
        cell->SetCoords(row, col);
    cells[static_cast<size_t>(stored)] = cell;
    return TRUE;
}

BOOL CGridCtrl::SetCellType(int row, int col, CRuntimeClass* cell_class) {
    if (m_bVirtualMode || !IsValid(row, col) || !cell_class ||
        !cell_class->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase)))
        return FALSE;
    CObject* object = cell_class->CreateObject();
    auto* cell = dynamic_cast<CGridCellBase*>(object);
    if (!cell) {
        delete object;
        return FALSE;
    }
    CGridCellBase* old = GetCell(row, col);
    // The new cell takes over the old one's content by assignment before it replaces it.
    if (old)
        *cell = *old;
    SetCell(row, col, cell);
    // Deleted after the slot has the new pointer, so the slot doesn't refer to a deleted cell in
    // between.
    delete old;
    return TRUE;
}

BOOL CGridCtrl::SetDefaultCellType(CRuntimeClass* cell_class) {
    if (!cell_class || !cell_class->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase)))
        return FALSE;
    // Applies to cells created from now on; cells already in the grid keep their class.
    m_pRtcDefault = cell_class;
    return TRUE;
}

// ---- Items ----

BOOL CGridCtrl::SetItem(const GV_ITEM* item) {
    // Row, column and mask are read from the item, and the mask selects which other fields are
    // applied. Virtual grids are refused, because their cells are the owner's.
    if (!item || m_bVirtualMode)
        return FALSE;
    CGridCellBase* cell = GetCell(item->row, item->col);
    if (!cell)
        return FALSE;
    SetModified(TRUE, item->row, item->col);
    if (item->mask & GVIF_TEXT)
        cell->SetText(item->strText.c_str());
    if (item->mask & GVIF_PARAM)
        cell->SetData(item->lParam);
    if (item->mask & GVIF_IMAGE)
        cell->SetImage(item->iImage);
    // The state goes through SetItemState and not straight to the cell, so that m_SelectedCellMap
    // follows a change of GVIS_SELECTED.
    if (item->mask & GVIF_STATE)
        SetItemState(item->row, item->col, item->nState);
    if (item->mask & GVIF_FORMAT)
        cell->SetFormat(item->nFormat);
    if (item->mask & GVIF_BKCLR)
        cell->SetBackClr(item->crBkClr);
    if (item->mask & GVIF_FGCLR)
        cell->SetTextClr(item->crFgClr);
    if (item->mask & GVIF_FONT)
        cell->SetFont(&item->lfFont);
    if (item->mask & GVIF_MARGIN)
        cell->SetMargin(item->nMargin);
    return TRUE;
}

BOOL CGridCtrl::GetItem(GV_ITEM* item) {
    // The counterpart of SetItem: row, column and mask are input, and just the fields named by the
    // mask are written. It also works in virtual mode, wherever GetCell supplies a cell.
    if (!item)
        return FALSE;
    CGridCellBase* cell = GetCell(item->row, item->col);
    if (!cell)
        return FALSE;
    if (item->mask & GVIF_TEXT)
        item->strText = cell->GetText();
    if (item->mask & GVIF_PARAM)
        item->lParam = cell->GetData();
    if (item->mask & GVIF_IMAGE)
        item->iImage = cell->GetImage();
    if (item->mask & GVIF_STATE)
        item->nState = cell->GetState();
    if (item->mask & GVIF_FORMAT)
        item->nFormat = cell->GetFormat();
    if (item->mask & GVIF_BKCLR)
        item->crBkClr = cell->GetBackClr();
    if (item->mask & GVIF_FGCLR)
        item->crFgClr = cell->GetTextClr();
    // Without a font on the cell, the caller's lfFont is left as it was.
    if (item->mask & GVIF_FONT)
        if (const LOGFONT* lf = cell->GetFont())
            item->lfFont = *lf;
    if (item->mask & GVIF_MARGIN)
        item->nMargin = cell->GetMargin();
    return TRUE;
}

BOOL CGridCtrl::SetItemText(int row, int col, const char* text) {
    if (m_bVirtualMode)
        return FALSE;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetText(text);
    SetModified(TRUE, row, col);
    return TRUE;
}

BOOL CGridCtrl::SetItemTextFmt(int row, int col, const char* format, ...) {
    // Checked before formatting, so no text is built for a place that can't take it.
    if (m_bVirtualMode || !GetCell(row, col) || !format)
        return FALSE;
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up an argument list, so it runs on a copy and the original is left for the
    // real formatting.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One character extra for the closing zero, which the resize below removes: "Row 12" has
    // length 6, uses a buffer of 7 and ends up at 6. A negative length, meaning a formatting
    // error, is treated as 0 and gives an empty text.
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return SetItemText(row, col, text.c_str());
}

BOOL CGridCtrl::SetItemTextFmtID(int row, int col, UINT string_id, ...) {
    // Works like SetItemTextFmt, with the format taken from the string table. The loaded string is
    // held in a local, so its pointer stays valid through both formatting passes.
    if (m_bVirtualMode || !GetCell(row, col))
        return FALSE;
    const std::string format = AfxLoadString(string_id);
    va_list args;
    va_start(args, string_id);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format.c_str(), args);
    va_end(args);
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return SetItemText(row, col, text.c_str());
}

std::string CGridCtrl::GetItemText(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? std::string(cell->GetText()) : std::string();
}

BOOL CGridCtrl::SetItemData(int row, int col, LPARAM data) {
    if (!GridChangeOwnCell(*this, row, col, [&](CGridCellBase& cell) { cell.SetData(data); }))
        return FALSE;
    // Text, data and image changes mark the cell as modified; the format, colour and font setters
    // further down don't.
    SetModified(TRUE, row, col);
    return TRUE;
}

LPARAM CGridCtrl::GetItemData(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetData() : 0;
}

BOOL CGridCtrl::SetItemImage(int row, int col, int image) {
    if (!GridChangeOwnCell(*this, row, col, [&](CGridCellBase& cell) { cell.SetImage(image); }))
        return FALSE;
    SetModified(TRUE, row, col);
    return TRUE;
}

int CGridCtrl::GetItemImage(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    // -1 means that there is no cell.
    return cell ? cell->GetImage() : -1;
}

BOOL CGridCtrl::IsCellSelected(int row, int col) const {
    if (!m_bEnableSelection)
        return FALSE;
    // A virtual grid stores no cells, so the map is its record of the selection. The key has the
    // row in the low word and the column in the high word: row 3, column 2 gives 0x00020003. A
    // normal grid goes by the cell's own flag.
    if (m_bVirtualMode)
        return m_SelectedCellMap.count(static_cast<DWORD>(MAKELONG(row, col))) != 0;
    CGridCellBase* cell = GetCell(row, col);
    return cell && cell->IsSelected();
}

BOOL CGridCtrl::SetItemState(int row, int col, UINT state) {
    // The old state has to be read before the cell is changed. Comparing it with the new one tells
    // whether the cell enters or leaves m_SelectedCellMap, which keeps the map in step with the
    // cell flags.
    const bool selected = IsCellSelected(row, col);
    const DWORD key = static_cast<DWORD>(MAKELONG(row, col));
    if (selected && !(state & GVIS_SELECTED))
        m_SelectedCellMap.erase(key);
    else if (!selected && (state & GVIS_SELECTED))
        m_SelectedCellMap[key] = CCellID(row, col);
    // In virtual mode the selection has been recorded by now, and FALSE just says that there was
    // no stored cell to change; callers that want the selection alone can ignore it.
    if (m_bVirtualMode)
        return FALSE;
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return FALSE;
    cell->SetState(state);
    return TRUE;
}

UINT CGridCtrl::GetItemState(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? static_cast<UINT>(cell->GetState()) : 0;
}

BOOL CGridCtrl::SetItemFormat(int row, int col, UINT format) {
    return GridChangeOwnCell(*this, row, col, [&](CGridCellBase& cell) { cell.SetFormat(format); });
}

UINT CGridCtrl::GetItemFormat(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? static_cast<UINT>(cell->GetFormat()) : 0;
}

BOOL CGridCtrl::SetItemBkColour(int row, int col, COLORREF color) {
    return GridChangeOwnCell(*this, row, col, [&](CGridCellBase& cell) { cell.SetBackClr(color); });
}

COLORREF CGridCtrl::GetItemBkColour(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetBackClr() : CLR_DEFAULT;
}

BOOL CGridCtrl::SetItemFgColour(int row, int col, COLORREF color) {
    return GridChangeOwnCell(*this, row, col, [&](CGridCellBase& cell) { cell.SetTextClr(color); });
}

COLORREF CGridCtrl::GetItemFgColour(int row, int col) const {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetTextClr() : CLR_DEFAULT;
}

BOOL CGridCtrl::SetItemFont(int row, int col, const LOGFONT* font) {
    return GridChangeOwnCell(*this, row, col, [&](CGridCellBase& cell) { cell.SetFont(font); });
}

const LOGFONT* CGridCtrl::GetItemFont(int row, int col) {
    if (CGridCellBase* cell = GetCell(row, col))
        return cell->GetFont();
    // Where there is no cell, the default cell for that kind of place answers: corner, heading
    // row, heading column or data.
    return GetDefaultCell(row < m_nFixedRows, col < m_nFixedCols)->GetFont();
}

BOOL CGridCtrl::IsItemEditing(int row, int col) {
    CGridCellBase* cell = GetCell(row, col);
    return cell && cell->IsEditing();
}

BOOL CGridCtrl::IsCellFixed(int row, int col) const {
    // Either axis is enough to make a cell a heading. Negative positions count as fixed too, so a
    // caller that needs a real cell must also ask IsValid.
    return row < m_nFixedRows || col < m_nFixedCols;
}

BOOL CGridCtrl::IsValid(int row, int col) const {
    return row >= 0 && row < m_nRows && col >= 0 && col < m_nCols;
}

BOOL CGridCtrl::IsValid(const CCellRange& range) const {
    return range.GetMinRow() >= 0 && range.GetMinCol() >= 0 && range.GetMaxRow() >= 0 && range.GetMaxCol() >= 0 &&
           range.GetMaxRow() < m_nRows && range.GetMaxCol() < m_nCols && range.GetMinRow() <= range.GetMaxRow() &&
           range.GetMinCol() <= range.GetMaxCol();
}

CCellRange CGridCtrl::GetCellRange() const {
    // An empty grid gives maximums of -1, which the IsValid test for ranges refuses.
    return CCellRange(0, 0, m_nRows - 1, m_nCols - 1);
}

// Finds the next cell after start that has all the requested states; with no state requested, any
// existing cell matches. The direction bits choose the path, and (-1, -1) means that nothing was
// found. To go through all matches, pass the result in again as start.
CCellID CGridCtrl::GetNextItem(CCellID& start, int flags) const {
    DWORD wanted = 0;
    if (flags & GVNI_FOCUSED)
        wanted |= GVIS_FOCUSED;
    if (flags & GVNI_SELECTED)
        wanted |= GVIS_SELECTED;
    if (flags & GVNI_DROPHILITED)
        wanted |= GVIS_DROPHILITED;
    if (flags & GVNI_READONLY)
        wanted |= GVIS_READONLY;
    if (flags & GVNI_FIXED)
        wanted |= GVIS_FIXED;
    if (flags & GVNI_MODIFIED)
        wanted |= GVIS_MODIFIED;
    auto matches = [&](int row, int col) {
        CGridCellBase* cell = GetCell(row, col);
        return cell && (cell->GetState() & wanted) == wanted;
    };
    const int direction = flags & (GVNI_ABOVE | GVNI_BELOW | GVNI_TOLEFT | GVNI_TORIGHT);
    if (direction == GVNI_ALL) {
        // Without a usable start row, the search begins at the first scrolling row.
        const int first_row = start.row < 1 ? m_nFixedRows : start.row;
        for (int row = first_row; row < m_nRows; ++row) {
            // Only the first row resumes behind the start cell; later rows begin at the first
            // scrolling column. From (4,2) the search goes on at (4,3) and then through the whole
            // of row 5.
            int first = m_nFixedCols;
            if (row == first_row && start.col >= 1)
                first = start.col + 1;
            for (int col = first; col < m_nCols; ++col)
                if (matches(row, col))
                    return CCellID(row, col);
        }
    } else if (direction == GVNI_AREA) {
        // Every row begins to the right of the start column, so the search stays in the block from
        // the start row down and to the right of the start cell.
        for (int row = start.row < 1 ? m_nFixedRows : start.row; row < m_nRows; ++row)
            for (int col = start.col < 0 ? m_nFixedCols : start.col + 1; col < m_nCols; ++col)
                if (matches(row, col))
                    return CCellID(row, col);
    } else if (direction == GVNI_ABOVE) {
        // The searches up and to the left stop before the headings.
        for (int row = start.row - 1; row >= m_nFixedRows; --row)
            if (matches(row, start.col))
                return CCellID(row, start.col);
    } else if (direction == GVNI_BELOW) {
        // The lower limit of 0 keeps the first position inside the grid when the start is far
        // negative; a start of -1 already begins at 0.
        for (int row = std::max(start.row + 1, 0); row < m_nRows; ++row)
            if (matches(row, start.col))
                return CCellID(row, start.col);
    } else if (direction == GVNI_TOLEFT) {
        for (int col = start.col - 1; col >= m_nFixedCols; --col)
            if (matches(start.row, col))
                return CCellID(start.row, col);
    } else if (direction == GVNI_TORIGHT) {
        for (int col = std::max(start.col + 1, 0); col < m_nCols; ++col)
            if (matches(start.row, col))
                return CCellID(start.row, col);
    }
    return CCellID(-1, -1);
}

// ---- Sizes ----

int CGridCtrl::GetRowHeight(int row) const {
    // -1 marks an invalid row, which sets it apart from 0, the height of a hidden one.
    if (row < 0 || row >= m_nRows || static_cast<size_t>(row) >= m_arRowHeights.size())
        return -1;
    return m_arRowHeights[static_cast<size_t>(row)];
}

int CGridCtrl::GetColumnWidth(int col) const {
    if (col < 0 || col >= m_nCols)
        return -1;
    // Widths are kept by stored column, so a column takes its width along when the order changes.
    const int stored = StoredColumn(col);
    if (stored < 0 || static_cast<size_t>(stored) >= m_arColWidths.size())
        return -1;
    return m_arColWidths[static_cast<size_t>(stored)];
}

BOOL CGridCtrl::SetRowHeight(int row, int height) {
    // 0 is allowed and hides the row; the auto-size methods then pass over it.
    if (row < 0 || row >= m_nRows || height < 0)
        return FALSE;
    m_arRowHeights[static_cast<size_t>(row)] = height;
    ResetScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetColumnWidth(int col, int width) {
    if (col < 0 || col >= m_nCols || width < 0)
        return FALSE;
    m_arColWidths[static_cast<size_t>(StoredColumn(col))] = width;
    ResetScrollBars();
    return TRUE;
}

int CGridCtrl::GetFixedRowHeight() const {
    int height = 0;
    for (int row = 0; row < m_nFixedRows; ++row)
        height += GetRowHeight(row);
    return height;
}

int CGridCtrl::GetFixedColumnWidth() const {
    int width = 0;
    for (int col = 0; col < m_nFixedCols; ++col)
        width += GetColumnWidth(col);
    return width;
}

long CGridCtrl::GetVirtualHeight() const {
    // Includes the fixed rows; hidden ones add 0. The 0L start makes the sum a long.
    return std::accumulate(m_arRowHeights.begin(), m_arRowHeights.end(), 0L);
}

long CGridCtrl::GetVirtualWidth() const {
    return std::accumulate(m_arColWidths.begin(), m_arColWidths.end(), 0L);
}

CSize CGridCtrl::GetTextExtent(int row, int col, const char* text) {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->GetTextExtent(text, nullptr) : CSize(0, 0);
}

CSize CGridCtrl::GetCellTextExtent(int row, int col) {
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return CSize(0, 0);
    const std::string text = cell->GetText();
    return GetTextExtent(row, col, text.c_str());
}

void CGridCtrl::AutoSizeCacheHint(int min_row, int min_col, int max_row, int max_col) {
    // In virtual mode this tells the parent which cells are about to be asked for. The auto-size
    // methods send the range before measuring and a range of -1 values when they have finished.
    if (m_bVirtualMode)
        SendCacheHintToParent(CCellRange(min_row, min_col, max_row, max_col));
}

BOOL CGridCtrl::AutoSizeColumn(int col, UINT style, BOOL reset_scroll_bars) {
    // A hidden column is refused, since measuring it would make it visible again.
    if (col < 0 || col >= m_nCols || GetColumnWidth(col) <= 0)
        return FALSE;
    if (style == 0)
        style = m_nAutoSizeColumnStyle;
    // The style chooses the rows to measure. With one fixed row and 10 rows, GVS_HEADER gives 0 to
    // 0, GVS_DATA 1 to 9, and both together 0 to 9. With neither, the range is empty and the
    // default width is used.
    const int first = (style & GVS_HEADER) ? 0 : m_nFixedRows;
    const int last = (style & GVS_DATA) ? m_nRows - 1 : m_nFixedRows - 1;
    AutoSizeCacheHint(first, col, last, col);
    GridStructureDC dc(this);
    int width = 0;
    CSize measure(0, 0);
    for (int row = first; row <= last; ++row) {
        if (CGridCellBase* cell = GetCell(row, col))
            measure = cell->GetCellExtent(dc.get());
        width = std::max(width, static_cast<int>(measure.cx));
    }
    // Nothing measurable was found; a width of 0 would hide the column.
    if (width < 1)
        width = m_cellDefault.GetWidth();
    m_arColWidths[static_cast<size_t>(StoredColumn(col))] = width;
    AutoSizeCacheHint(-1, -1, -1, -1);
    // Callers that size many columns pass FALSE and set the scroll bars once themselves, as
    // AutoSizeColumns does.
    if (reset_scroll_bars)
        ResetScrollBars();
    return TRUE;
}

BOOL CGridCtrl::AutoSizeRow(int row, BOOL reset_scroll_bars) {
    if (row < 0 || row >= m_nRows || GetRowHeight(row) <= 0)
        return FALSE;
    int height = m_cellDefault.GetHeight();
    // With a fixed row height nothing is measured: the row takes the default cell's height.
    if (!m_bRowHeightFixed) {
        AutoSizeCacheHint(row, 0, row, m_nCols - 1);
        GridStructureDC dc(this);
        height = 0;
        for (int col = 0; col < m_nCols; ++col)
            if (CGridCellBase* cell = GetCell(row, col))
                height = std::max(height, static_cast<int>(cell->GetCellExtent(dc.get()).cy));
        if (height < 1)
            height = m_cellDefault.GetHeight();
        AutoSizeCacheHint(-1, -1, -1, -1);
    }
    m_arRowHeights[static_cast<size_t>(row)] = height;
    if (reset_scroll_bars)
        ResetScrollBars();
    return TRUE;
}

void CGridCtrl::AutoSizeColumns(UINT style) {
    // Hidden columns are skipped, and the scroll bars are set once after the loop.
    for (int col = 0; col < m_nCols; ++col)
        if (GetColumnWidth(col) > 0)
            AutoSizeColumn(col, style, FALSE);
    ResetScrollBars();
}

void CGridCtrl::AutoSizeRows() {
    for (int row = 0; row < m_nRows; ++row)
        if (GetRowHeight(row) > 0)
            AutoSizeRow(row, FALSE);
    ResetScrollBars();
}

void CGridCtrl::AutoSize(UINT style) {
    if (style == 0)
        style = m_nAutoSizeColumnStyle;
    const int first = (style & GVS_HEADER) ? 0 : m_nFixedRows;
    const int last = (style & GVS_DATA) ? m_nRows - 1 : m_nFixedRows - 1;
    AutoSizeCacheHint(first, 0, last, m_nCols - 1);
    GridStructureDC dc(this);
    // With fixed row heights the visible rows take the default height and the cells are measured
    // for their widths alone.
    if (m_bRowHeightFixed) {
        for (int row = first; row <= last; ++row)
            if (GetRowHeight(row) > 0)
                m_arRowHeights[static_cast<size_t>(row)] = m_cellDefault.GetHeight();
        for (int col = 0; col < m_nCols; ++col) {
            if (GetColumnWidth(col) <= 0)
                continue;
            int width = 0;
            for (int row = first; row <= last; ++row)
                if (GetRowHeight(row) > 0)
                    if (CGridCellBase* cell = GetCell(row, col))
                        width = std::max(width, static_cast<int>(cell->GetCellExtent(dc.get()).cx));
            m_arColWidths[static_cast<size_t>(StoredColumn(col))] = width;
        }
    } else {
        // The heights restart at 1 and not 0, because 0 means hidden and the measuring loop below
        // would then skip every row.
        for (int row = first; row <= last; ++row)
            if (GetRowHeight(row) > 0)
                m_arRowHeights[static_cast<size_t>(row)] = 1;
        for (int col = 0; col < m_nCols; ++col) {
            if (GetColumnWidth(col) <= 0)
                continue;
            // Held by reference, so one measure of a cell serves both the column's width and the
            // row's height. The visibility test comes before the width is set to 0.
            int& width = m_arColWidths[static_cast<size_t>(StoredColumn(col))];
            width = 0;
            for (int row = first; row <= last; ++row) {
                if (GetRowHeight(row) <= 0)
                    continue;
                CGridCellBase* cell = GetCell(row, col);
                if (!cell)
                    continue;
                const CSize extent = cell->GetCellExtent(dc.get());
                width = std::max(width, static_cast<int>(extent.cx));
                int& height = m_arRowHeights[static_cast<size_t>(row)];
                height = std::max(height, static_cast<int>(extent.cy));
            }
        }
    }
    AutoSizeCacheHint(-1, -1, -1, -1);
    ResetScrollBars();
    Refresh();
}

void CGridCtrl::ExpandColumnsToFit(BOOL expand_fixed) {
    ExpandToFit(false, expand_fixed);
}

void CGridCtrl::ExpandRowsToFit(BOOL expand_fixed) {
    ExpandToFit(true, expand_fixed);
}

// Makes the rows or columns fill the client area exactly where their sizes allow it, growing or
// shrinking them. Without expand_fixed the headings keep their sizes, and a grid that has nothing
// but headings is left alone.
void CGridCtrl::ExpandToFit(bool rows, BOOL expand_fixed) {
    const int count = rows ? m_nRows : m_nCols, fixed = rows ? m_nFixedRows : m_nFixedCols;
    if (count == 0 || (!expand_fixed && count <= fixed))
        return;
    // Bit 0x2 goes with the vertical bar and bit 0x1 with the horizontal one. The bar is switched
    // off because the lines are about to be fitted; ResetScrollBars at the end looks at the new
    // sizes.
    m_nBarState &= rows ? ~0x2 : ~0x1;
    CXScrollBar* bar = rows ? m_pVScrollBar : m_pHScrollBar;
    if (bar && bar->GetSafeHwnd())
        bar->EnableWindow(FALSE);
    // These pointers lead into the size vectors, so neither vector may be resized until the
    // difference has been shared out.
    std::vector<int*> sizes;
    for (int line = expand_fixed ? 0 : fixed; line < count; ++line)
        sizes.push_back(rows ? &m_arRowHeights[static_cast<size_t>(line)]
                             : &m_arColWidths[static_cast<size_t>(StoredColumn(line))]);
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    // Measured against every line, fixed ones included, even when just the scrolling ones change:
    // a client width of 500 and widths adding up to 460 leave 40 to share.
    const long difference = rows ? client.Height() - GetVirtualHeight() : client.Width() - GetVirtualWidth();
    if (!GridShareDifference(sizes, difference))
        return;
    Refresh();
    ResetScrollBars();
}

void CGridCtrl::ExpandLastColumn() {
    int last = m_nCols - 1;
    // Hidden columns at the end are passed over, so the last visible one gets the space.
    while (last >= 0 && GetColumnWidth(last) == 0)
        last--;
    if (last <= 0)
        return;
    m_nBarState &= ~0x1;
    if (m_pHScrollBar && m_pHScrollBar->GetSafeHwnd())
        m_pHScrollBar->EnableWindow(FALSE);
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    const long difference = client.Width() - GetVirtualWidth();
    // The column is only widened; when the columns are already wider than the window, the widths
    // stay as they are.
    if (difference > 0)
        m_arColWidths[static_cast<size_t>(StoredColumn(last))] += static_cast<int>(difference);
    Refresh();
    ResetScrollBars();
}

void CGridCtrl::ExpandToFit(BOOL expand_fixed) {
    ExpandColumnsToFit(expand_fixed);
    ExpandRowsToFit(expand_fixed);
    Refresh();
}

// ---- Virtual mode and orders ----

void CGridCtrl::SetVirtualMode(BOOL virtual_mode) {
    // The content must go before the flag changes: DeleteAllItems decides by the old mode whether
    // there are cells to destroy or a row order to clear.
    DeleteAllItems();
    m_bVirtualMode = virtual_mode;
    if (virtual_mode) {
        // Switching virtual mode off again doesn't bring these settings back; the caller has to
        // set them.
        m_bEditable = FALSE;
        m_bFixedRowSelection = FALSE;
        m_bFixedColumnSelection = FALSE;
        // Auto-sizing then measures the headings by default and doesn't ask the owner for every
        // data row.
        m_nAutoSizeColumnStyle = GVS_HEADER;
        ResetVirtualOrder();
    }
}

void CGridCtrl::ResetVirtualOrder() {
    m_arRowOrder.resize(static_cast<size_t>(std::max(m_nRows, 0)));
    // Each position shows the owner's row of the same number.
    std::iota(m_arRowOrder.begin(), m_arRowOrder.end(), 0);
}

void CGridCtrl::Reorder(int from, int to) {
    const int size = static_cast<int>(m_arRowOrder.size());
    // A normal grid keeps no row order: positions past it are ignored, never indexed.
    if (from < 0 || to < 0 || from >= size || to >= size)
        return;
    const int value = m_arRowOrder[static_cast<size_t>(from)];
    m_arRowOrder.erase(m_arRowOrder.begin() + from);
    // Between different positions, the entry lands right behind the one that was at to. From 0, 1,
    // 2, 3, 4, a move from 3 to 1 gives 0, 1, 3, 2, 4. A move from 1 to 3 gives 0, 2, 3, 1, 4: the
    // erase has already shifted the target down, so nothing is added. The limit keeps the insert
    // within the shortened vector.
    const int at = std::min(from >= to ? to + 1 : to, size - 1);
    m_arRowOrder.insert(m_arRowOrder.begin() + at, value);
}

void CGridCtrl::AddSubVirtualRow(int row, int delta) {
    if (!m_bVirtualMode)
        return;
    const int size = static_cast<int>(m_arRowOrder.size());
    // Entries are compared with the caller's row that goes or comes, so a reordered grid keeps
    // one entry per caller row.
    if (delta <= 0) {
        if (row < 0 || row >= size)
            return;
        // When deleting, row is a shown position, and the owner's row found there is what goes.
        // From order 1, 2, 0 with delta -1, position 0 removes 1, and the remaining 2, 0 become 1,
        // 0.
        const int gone = m_arRowOrder[static_cast<size_t>(row)];
        m_arRowOrder.erase(m_arRowOrder.begin() + row);
        for (int& entry : m_arRowOrder)
            if (entry > gone)
                entry += delta;
    } else if (row >= 0 && row <= size) {
        // When inserting, row is both the new owner's row and its shown position. Order 1, 2, 0
        // with a row inserted at 1 and delta 1 becomes 2, 3, 0 and then 2, 1, 3, 0.
        for (int& entry : m_arRowOrder)
            if (entry >= row)
                entry += delta;
        m_arRowOrder.insert(m_arRowOrder.begin() + row, row);
    }
}

int CGridCtrl::GetLayer(int** out) {
    const int n = m_nCols;
    // The array holds the marker, the column count, the order and then the widths by stored
    // column. Three columns take 8 values, with the order from index 2 and the widths from index
    // 5.
    const int length = 2 * n + 2;
    int* layer = new int[static_cast<size_t>(length)];
    layer[0] = GRID_LAYER_MAGIC;
    layer[1] = n;
    for (int i = 0; i < n; ++i) {
        layer[2 + i] = static_cast<size_t>(i) < m_arColOrder.size() ? m_arColOrder[static_cast<size_t>(i)] : i;
        layer[2 + n + i] = static_cast<size_t>(i) < m_arColWidths.size() ? m_arColWidths[static_cast<size_t>(i)] : 0;
    }
    // The caller takes over the array and must free it with delete[]. Passing null just returns
    // the length.
    if (out)
        *out = layer;
    else
        delete[] layer;
    return length;
}

void CGridCtrl::SetLayer(int* layer) {
    // The stored count has to equal m_nCols before the rest is read, as the array is taken to hold
    // 2 * n + 2 values. The array is copied from and remains the caller's.
    if (!layer || layer[0] != GRID_LAYER_MAGIC || layer[1] != m_nCols)
        return;
    const int n = m_nCols;
    // A stored layer from another grid shape or a damaged profile must not break the order.
    if (!GridIsPermutation(layer + 2, n) || std::any_of(layer + 2 + n, layer + 2 + 2 * n, [](int w) { return w < 0; }))
        return;
    // Order and widths are replaced together, after both have passed the tests, so a refused layer
    // leaves the grid as it was. Repainting and scroll bars are up to the caller.
    m_arColOrder.assign(layer + 2, layer + 2 + n);
    m_arColWidths.assign(layer + 2 + n, layer + 2 + 2 * n);
    ClearTopLeftColumn();
}

// ---- Modified flags ----

void CGridCtrl::SetModified(BOOL modified, int row, int col) {
    // A change in the sorted column, or one without a column, means the rows may no longer be in
    // sorted order, so the grid forgets its sort column.
    if (col < 0 || col == m_nSortColumn)
        SetSortColumn(-1);
    if (row < 0 || col < 0) {
        m_bModified = modified;
    } else if (m_bVirtualMode) {
        // The owner keeps the cell; the grid flag still records that one of its cells changed.
        if (modified && IsValid(row, col))
            m_bModified = TRUE;
    } else if (CGridCellBase* cell = GetCell(row, col)) {
        // Marking a cell marks the grid as well. Unmarking one leaves the grid's flag alone, since
        // other cells may still be modified.
        if (modified) {
            cell->SetState(cell->GetState() | GVIS_MODIFIED);
            m_bModified = TRUE;
        } else {
            cell->SetState(cell->GetState() & ~GVIS_MODIFIED);
        }
    }
    // Once the grid counts as unmodified, no cell may say otherwise: SetModified(FALSE, -1, -1)
    // clears the flag on every stored cell.
    if (!m_bModified && !m_bVirtualMode)
        for (const std::vector<CGridCellBase*>& cells : m_RowData)
            for (CGridCellBase* cell : cells)
                if (cell)
                    cell->SetState(cell->GetState() & ~GVIS_MODIFIED);
}

BOOL CGridCtrl::GetModified(int row, int col) {
    // A negative row or column asks about the grid as a whole.
    if (row < 0 || col < 0)
        return m_bModified;
    CGridCellBase* cell = GetCell(row, col);
    return cell && cell->IsModified();
}
