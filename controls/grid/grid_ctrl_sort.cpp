// The grid's sorting: by a column's compare floats or texts, by a caller's compare function, by a
// virtual grid's row compare, and the sort started by a click on a heading (with the
// sequence-number column renumbered afterwards).
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>

#include "controls/grid/grid_ctrl.h"
#include "platform/controls/dialog.h"

namespace {

// The heading text that marks the sequence-number column.
constexpr const char* kGridSortSequenceHeading = "序号";

}  // namespace

CGridCtrl* CGridCtrl::m_pSortingGrid = nullptr;

int CGridCtrl::pfnCellTextCompare(LPARAM cell1, LPARAM cell2, LPARAM) {
    auto* a = reinterpret_cast<CGridCellBase*>(cell1);
    auto* b = reinterpret_cast<CGridCellBase*>(cell2);
    if (!a || !b)
        return 0;
    // Byte order of the GBK texts: the same order the system's default compare gives them.
    const int result = std::strcmp(a->GetText(), b->GetText());
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

int CGridCtrl::pfnCellNumericCompare(LPARAM cell1, LPARAM cell2, LPARAM) {
    auto* a = reinterpret_cast<CGridCellBase*>(cell1);
    auto* b = reinterpret_cast<CGridCellBase*>(cell2);
    if (!a || !b)
        return 0;
    const float fa = a->GetCompareFloat(), fb = b->GetCompareFloat();
    if (fa < fb)
        return -1;
    return fa == fb ? 0 : 1;
}

// Descending order as "row 2 sorts before row 1": a plain negation would answer true for equal
// rows, which no sort may be given.
bool CGridCtrl::NotVirtualCompare(int row1, int row2) {
    return m_pSortingGrid->m_pfnVirtualCompare(row2, row1);
}

BOOL CGridCtrl::SortTextItems(int col, BOOL ascending, LPARAM data) {
    return SortItems(pfnCellTextCompare, col, ascending, data);
}

BOOL CGridCtrl::SortItems(int col, BOOL ascending, LPARAM data) {
    const CGridCellBase* first = GetCell(1, col);
    SetCompareFunction(first && first->GetCompareFloat() != FLT_MAX ? pfnCellNumericCompare : pfnCellTextCompare);
    return SortItems(m_pfnCompare, col, ascending, data);
}

BOOL CGridCtrl::SortItems(GRIDCOMPARE fn, int col, BOOL ascending, LPARAM data) {
    SetSortColumn(col);
    m_bAscending = ascending;
    ResetSelectedRange();
    SetFocusCell(-1, -1);
    return SortItems(fn, col, ascending, data, GetFixedRowCount(), -1);
}

BOOL CGridCtrl::SortItems(GRIDCOMPARE fn, int col, BOOL ascending, LPARAM data, int low, int high) {
    if (col >= GetColumnCount())
        return FALSE;
    if (high == -1)
        high = GetRowCount() - 1;
    if (low >= high)
        return FALSE;

    if (m_bVirtualMode) {
        // Without a row compare there is nothing to sort by: refuse instead of calling null.
        if (!m_pfnVirtualCompare)
            return FALSE;
        m_CurCol = StoredColumn(col);
        m_pSortingGrid = this;
        const auto begin = m_arRowOrder.begin() + std::min<size_t>(static_cast<size_t>(m_nFixedRows), m_arRowOrder.size());
        if (ascending)
            std::stable_sort(begin, m_arRowOrder.end(), m_pfnVirtualCompare);
        else
            std::stable_sort(begin, m_arRowOrder.end(), NotVirtualCompare);
        return TRUE;
    }
    if (!fn || col < 0)
        return FALSE;
    SortRowRange(fn, col, ascending, data, low, high);
    return TRUE;
}

// Rows are exchanged by their cell pointers and heights, never by copying cells.
void CGridCtrl::SortRowRange(GRIDCOMPARE fn, int col, BOOL ascending, LPARAM data, int low, int high) {
    auto cell_at = [this, col](int row) { return reinterpret_cast<LPARAM>(GetCell(row, col)); };
    const LPARAM pivot = cell_at((low + high) / 2);
    int lo = low, hi = high;
    while (lo <= hi) {
        if (ascending) {
            while (lo < high && fn(cell_at(lo), pivot, data) < 0)
                ++lo;
            while (hi > low && fn(cell_at(hi), pivot, data) > 0)
                --hi;
        } else {
            while (lo < high && fn(cell_at(lo), pivot, data) > 0)
                ++lo;
            while (hi > low && fn(cell_at(hi), pivot, data) < 0)
                --hi;
        }
        if (lo <= hi) {
            if (fn(cell_at(lo), cell_at(hi), data) != 0) {
                for (int c = 0; c < m_nCols; ++c) {
                    CGridCellBase* upper = GetCell(lo, c);
                    CGridCellBase* lower = GetCell(hi, c);
                    SetCell(lo, c, lower);
                    SetCell(hi, c, upper);
                }
                std::swap(m_arRowHeights[static_cast<size_t>(lo)], m_arRowHeights[static_cast<size_t>(hi)]);
            }
            ++lo;
            --hi;
        }
    }
    if (low < hi)
        SortRowRange(fn, col, ascending, data, low, hi);
    if (lo < high)
        SortRowRange(fn, col, ascending, data, lo, high);
}

int CGridCtrl::FindSequenceColumn() const {
    if (m_nRows <= 0)
        return -1;
    for (int col = 0; col < m_nCols; ++col)
        if (GetItemText(0, col) == kGridSortSequenceHeading)
            return col;
    return -1;
}

void CGridCtrl::OnFixedRowClick(CCellID& cell, CPoint) {
    if (!IsValid(cell))
        return;
    const int sequence = FindSequenceColumn();
    if (cell.col != sequence && GetHeaderSort()) {
        CWaitCursor wait;
        const BOOL ascending = cell.col == GetSortColumn() ? !GetSortAscending() : GetInitSortAscending();
        m_bHeadingClicked = TRUE;
        SortItems(cell.col, ascending, 0);
        Invalidate();
    }
    // Numbers start at the first data row, so a second heading row keeps its text.
    if (sequence >= 0 && !m_bVirtualMode) {
        for (int row = m_nFixedRows; row < m_nRows; ++row)
            if (CGridCellBase* seq = GetCell(row, sequence))
                seq->SetText(std::to_string(row - m_nFixedRows + 1).c_str());
    }
}
