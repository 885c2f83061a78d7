// The grid's selection and focus: the focus cell, selecting ranges, rows, columns and cells by
// mouse mode, and the list of selected rows a list-mode grid keeps in selection order.
#include <algorithm>
#include <memory>
#include <set>

#include "controls/grid/grid_ctrl.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/afx_common_controls.h"

// ---- Focus ----

void CGridCtrl::RedrawFocusHeadings(const CCellID& cell, bool row_changed, bool col_changed) {
    // Only the headings on the axis that moved are redrawn: a step along one row leaves that row's
    // own headings alone and redraws the fixed rows in the column left and the column entered.
    if (!m_bTrackFocusCell)
        return;
    if (col_changed && cell.col >= 0 && cell.col < m_nCols)
        for (int row = 0; row < m_nFixedRows; ++row)
            RedrawCell(row, cell.col);
    if (row_changed && cell.row >= 0 && cell.row < m_nRows)
        for (int col = 0; col < m_nFixedCols; ++col)
            RedrawCell(cell.row, col);
}

// Moves the focus and returns the cell that had it. The argument is a copy, so it can be adjusted
// here. A cell of (-1, -1) takes the focus away: -1 passes both heading tests, IsValid then
// refuses it, and just the old cell loses its flag.
CCellID CGridCtrl::SetFocusCell(CCellID cell) {
    if (cell == m_idCurrentCell)
        return m_idCurrentCell;
    // Focus never rests on a heading: a fixed row or column moves to the first scrolling one.
    if (cell.row != -1 && cell.row < m_nFixedRows)
        cell.row = m_nFixedRows;
    if (cell.col != -1 && cell.col < m_nFixedCols)
        cell.col = m_nFixedCols;
    const CCellID previous = m_idCurrentCell;
    m_idCurrentCell = cell;
    const bool row_changed = previous.row != cell.row, col_changed = previous.col != cell.col;
    if (IsValid(previous)) {
        // The other state bits must be passed along, because SetItemState takes a whole state: one
        // without GVIS_SELECTED would also drop a selected cell from m_SelectedCellMap.
        SetItemState(previous.row, previous.col, GetItemState(previous.row, previous.col) & ~GVIS_FOCUSED);
        RedrawCell(previous);
        RedrawFocusHeadings(previous, row_changed, col_changed);
    }
    if (IsValid(cell)) {
        SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_FOCUSED);
        RedrawCell(cell);
        RedrawFocusHeadings(cell, row_changed, col_changed);
    }
    return previous;
}

// ---- The selected cells ----

CCellRange CGridCtrl::GetSelectedCellRange() const {
    // The range starts inside out so that the first cell replaces all four limits. Cells (2,1) and
    // (4,3) give rows 2 to 4 and columns 1 to 3, unselected cells between them included. An empty
    // selection leaves both maximums at -1, which IsValid refuses.
    CCellRange range(m_nRows, m_nCols, -1, -1);
    for (const auto& [key, cell] : m_SelectedCellMap) {
        range.SetMinRow(std::min(range.GetMinRow(), cell.row));
        range.SetMinCol(std::min(range.GetMinCol(), cell.col));
        range.SetMaxRow(std::max(range.GetMaxRow(), cell.row));
        range.SetMaxCol(std::max(range.GetMaxCol(), cell.col));
    }
    return range;
}

void CGridCtrl::ResetSelectedRange() {
    // The kept cells go as well, or the next range selected would bring them back.
    m_PrevSelectedCellMap.clear();
    SetSelectedRange(-1, -1, -1, -1);
    // A disabled selection skips SetSelectedRange; its cells still have to go.
    ClearSelectionState();
}

void CGridCtrl::SetSelectedRange(const CCellRange& range, BOOL force_repaint, BOOL select) {
    SetSelectedRange(range.GetMinRow(), range.GetMinCol(), range.GetMaxRow(), range.GetMaxCol(), force_repaint,
                     select);
}

// With select set, the old selection is cleared, the cells in m_PrevSelectedCellMap are marked
// again and the range is added to them. Without it, only the range's own cells are cleared. A
// negative corner marks nothing but still clears the old selection, which is how
// ResetSelectedRange uses it.
void CGridCtrl::SetSelectedRange(int min_row, int min_col, int max_row, int max_col, BOOL force_repaint,
                                 BOOL select) {
    if (!m_bEnableSelection)
        return;
    const bool have_window = ::IsWindow(GetSafeHwnd()) != 0;
    std::unique_ptr<CClientDC> dc;
    // With a DC the cells are drawn at once; without one they are invalidated and wait for the
    // next paint.
    if (force_repaint && have_window)
        dc = std::make_unique<CClientDC>(this);
    CCellRange visible, visible_fixed;
    if (have_window) {
        visible = GetVisibleNonFixedCellRange(nullptr, FALSE, TRUE);
        visible_fixed = GetVisibleFixedCellRange();
    }
    auto shown = [&](int row, int col) {
        return have_window && (visible.InRange(row, col) || visible_fixed.InRange(row, col));
    };
    auto repaint = [&](int row, int col) {
        if (dc)
            RedrawCell(row, col, dc.get());
        else
            InvalidateCellRect(row, col);
    };
    const CCellRange target(min_row, min_col, max_row, max_col);

    if (select) {
        // The loop runs over a copy because SetItemState and the erase calls below remove entries
        // from the live map.
        const std::map<DWORD, CCellID> selected = m_SelectedCellMap;
        for (const auto& [key, cell] : selected) {
            if (!IsValid(cell)) {
                m_SelectedCellMap.erase(key);
                continue;
            }
            SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~GVIS_SELECTED);
            // SetItemState removes the entry only when IsCellSelected agrees that the cell was
            // selected; this erase also removes one whose cell had already lost its flag.
            m_SelectedCellMap.erase(key);
            // A cell inside the new range is left to the marking loop below, which repaints it
            // when it is selected again, so it isn't drawn twice.
            if (!target.InRange(cell) && shown(cell.row, cell.col))
                repaint(cell.row, cell.col);
        }
        if (!GetSingleRowSelection() && min_row >= 0 && min_col >= 0 && max_row >= 0 && max_col >= 0) {
            for (const auto& [key, cell] : m_PrevSelectedCellMap) {
                if (!IsValid(cell))
                    continue;
                SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_SELECTED);
                if (shown(cell.row, cell.col))
                    repaint(cell.row, cell.col);
            }
        }
    }

    // A range that reaches outside the grid is refused whole, not clipped: with 10 rows, a max_row
    // of 10 marks nothing.
    if (min_row >= 0 && min_col >= 0 && max_row >= 0 && max_col >= 0 && max_row < m_nRows && max_col < m_nCols &&
        min_row <= max_row && min_col <= max_col) {
        for (int row = min_row; row <= max_row; ++row) {
            for (int col = min_col; col <= max_col; ++col) {
                const bool is_selected = IsCellSelected(row, col);
                // Cells already in the wanted state are skipped, which saves their repaint.
                if (is_selected == static_cast<bool>(select))
                    continue;
                const UINT state = GetItemState(row, col);
                SetItemState(row, col, select ? (state | GVIS_SELECTED) : (state & ~GVIS_SELECTED));
                // A deselected cell must leave the kept cells too, or the next call with select
                // set would mark it again.
                if (!select)
                    m_PrevSelectedCellMap.erase(static_cast<DWORD>(MAKELONG(row, col)));
                if (shown(row, col))
                    repaint(row, col);
            }
        }
    }
    dc.reset();
    // The row list is brought up to date once, after all marking. Rows that were cleared and
    // marked again in this call are still in the list and so keep their place in it.
    UpdateSelectedRows();
}

void CGridCtrl::SelectAllCells() {
    if (!m_bEnableSelection || GetSingleRowSelection())
        return;
    // In list mode the selection starts at column 0, so fixed columns count as part of their rows.
    SetSelectedRange(m_nFixedRows, m_bListMode ? 0 : m_nFixedCols, m_nRows - 1, m_nCols - 1, FALSE, TRUE);
}

void CGridCtrl::SelectColumns(CCellID cell, BOOL force_repaint, BOOL select) {
    if (!m_bEnableSelection || !IsValid(cell) || cell.col < m_nFixedCols)
        return;
    int first = cell.col, last = cell.col;
    if (!m_bSingleColSelection) {
        // The span runs from the start cell in either direction: a start at column 5 and a cell in
        // column 2 select columns 2 to 5.
        first = std::min(m_SelectionStartCell.col, cell.col);
        last = std::max(m_SelectionStartCell.col, cell.col);
    }
    SetSelectedRange(m_nFixedRows, first, m_nRows - 1, last, force_repaint, select);
}

void CGridCtrl::SelectRows(CCellID cell, BOOL force_repaint, BOOL select) {
    if (!m_bEnableSelection || !IsValid(cell) || cell.row < m_nFixedRows)
        return;
    int first = cell.row, last = cell.row;
    if (!GetSingleRowSelection()) {
        first = std::min(m_SelectionStartCell.row, cell.row);
        last = std::max(m_SelectionStartCell.row, cell.row);
    }
    // Unlike SelectColumns, which leaves the fixed rows out, this starts at column 0 and takes in
    // the fixed columns.
    SetSelectedRange(first, 0, last, m_nCols - 1, force_repaint, select);
}

void CGridCtrl::SelectCells(CCellID cell, BOOL force_repaint, BOOL select) {
    if (!m_bEnableSelection || !IsValid(cell) || IsCellFixed(cell.row, cell.col))
        return;
    const CCellID start = m_SelectionStartCell;
    // The rectangle between the two corners, whichever way the mouse went: start (5,4) and cell
    // (2,6) give rows 2 to 5 and columns 4 to 6.
    SetSelectedRange(std::min(start.row, cell.row), std::min(start.col, cell.col), std::max(start.row, cell.row),
                     std::max(start.col, cell.col), force_repaint, select);
}

void CGridCtrl::OnSelecting(const CCellID& cell) {
    if (!m_bEnableSelection)
        return;
    switch (m_MouseMode) {
        case MOUSE_SELECT_ALL:
            SelectAllCells();
            break;
        case MOUSE_SELECT_COL:
            SelectColumns(cell, FALSE, TRUE);
            break;
        case MOUSE_SELECT_ROW:
            // Row selection is the one mode here that draws at once instead of invalidating.
            SelectRows(cell, TRUE, TRUE);
            break;
        case MOUSE_SELECT_CELLS:
            SelectCells(cell, FALSE, TRUE);
            break;
        default:
            break;
    }
}

void CGridCtrl::SetSelectedSingleRow(int row) {
    if (!GetSingleRowSelection()) {
        // SelectRows spans from the start cell, so that has to be moved to this row first or every
        // row in between would be selected. In single-row selection the start cell isn't used.
        m_SelectionStartCell = CCellID(row, row == m_idCurrentCell.row ? m_idCurrentCell.col : 0);
        ResetSelectedRange();
    }
    SelectRows(CCellID(row, 0), FALSE, TRUE);
}

// ---- Selected rows (list mode) ----

void CGridCtrl::UpdateSelectedRows() const {
    auto& rows = const_cast<std::list<int>&>(m_listSelectedRows);
    if (!m_bListMode) {
        rows.clear();
        return;
    }
    std::set<int> now;
    for (const auto& [key, cell] : m_SelectedCellMap)
        now.insert(cell.row);
    rows.remove_if([&now](int row) { return now.count(row) == 0; });
    for (int row : rows)
        now.erase(row);
    rows.insert(rows.end(), now.begin(), now.end());
}

POSITION CGridCtrl::GetFirstSelectedRowPosition() const {
    UpdateSelectedRows();
    if (m_listSelectedRows.empty())
        return nullptr;
    // A position here is a one-based index into the list, not a pointer, so that null can stand
    // for the end.
    return reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

int CGridCtrl::GetNextSelectedRow(POSITION& pos) const {
    const auto index = reinterpret_cast<uintptr_t>(pos);
    if (index == 0 || index > m_listSelectedRows.size()) {
        pos = nullptr;
        return -1;
    }
    // The index is turned back to zero-based here, and pos moves on before the row is judged. A
    // row that is a heading or past the end gives -1 while pos may still be set, so a loop must
    // end on a null pos, not on -1.
    const int row = *std::next(m_listSelectedRows.begin(), static_cast<long>(index - 1));
    pos = index < m_listSelectedRows.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return row < m_nFixedRows || row >= m_nRows ? -1 : row;
}
