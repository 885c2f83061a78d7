// The grid's sorting: by a column's compare floats or texts, by a caller's compare function, by a
// virtual grid's row compare, and the sort started by a click on a heading (with the
// sequence-number column renumbered afterwards).
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>

#include "controls/grid/grid_cell_check.h"
#include "controls/grid/grid_ctrl.h"
#include "platform/controls/dialog.h"

namespace {

// The heading text that marks the sequence-number column.
constexpr const char* kGridSortSequenceHeading = "序号";

// The grid's quicksort over rows low .. high: the pivot is the middle row's key (it keeps its
// value as its row moves), rows that compare unequal are exchanged.
template <class KeyAt, class Compare, class Exchange>
void GridSortPartition(const KeyAt& key_at, const Compare& compare, const Exchange& exchange, bool ascending,
                       int low, int high) {
    const auto pivot = key_at((low + high) / 2);
    int lo = low, hi = high;
    while (lo <= hi) {
        if (ascending) {
            while (lo < high && compare(key_at(lo), pivot) < 0)
                ++lo;
            while (hi > low && compare(key_at(hi), pivot) > 0)
                --hi;
        } else {
            while (lo < high && compare(key_at(lo), pivot) > 0)
                ++lo;
            while (hi > low && compare(key_at(hi), pivot) < 0)
                --hi;
        }
        if (lo <= hi) {
            if (compare(key_at(lo), key_at(hi)) != 0)
                exchange(lo, hi);
            ++lo;
            --hi;
        }
    }
    if (low < hi)
        GridSortPartition(key_at, compare, exchange, ascending, low, hi);
    if (lo < high)
        GridSortPartition(key_at, compare, exchange, ascending, lo, high);
}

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
    if (!fn || col < 0 || m_RowData.size() <= static_cast<size_t>(high))
        return FALSE;
    SortRowRange(fn, col, ascending, data, low, high);
    return TRUE;
}

// Rows are exchanged by their cell pointers and heights, never by copying cells. A float sort
// runs the same partitioning on the keys gathered into one array and moves the rows once at the
// end: the same comparisons and exchanges, without a cell fetched per comparison.
void CGridCtrl::SortRowRange(GRIDCOMPARE fn, int col, BOOL ascending, LPARAM data, int low, int high) {
    const size_t stored = static_cast<size_t>(StoredColumn(col));
    auto cell_of = [this, stored](int row) -> CGridCellBase* {
        const std::vector<CGridCellBase*>& cells = m_RowData[static_cast<size_t>(row)];
        return stored < cells.size() ? cells[stored] : nullptr;
    };
    if (fn == pfnCellNumericCompare) {
        std::vector<float> keys;
        std::vector<int> rows;
        keys.reserve(static_cast<size_t>(high - low + 1));
        rows.reserve(keys.capacity());
        bool complete = true;
        for (int row = low; row <= high && complete; ++row) {
            const CGridCellBase* cell = cell_of(row);
            complete = cell != nullptr;
            keys.push_back(cell ? cell->GetCompareFloat() : 0.0f);
            rows.push_back(row);
        }
        if (complete) {
            auto compare = [](float a, float b) { return a < b ? -1 : a == b ? 0 : 1; };
            GridSortPartition(
                [&keys, low](int i) { return keys[static_cast<size_t>(i - low)]; }, compare,
                [&keys, &rows, low](int i, int j) {
                    std::swap(keys[static_cast<size_t>(i - low)], keys[static_cast<size_t>(j - low)]);
                    std::swap(rows[static_cast<size_t>(i - low)], rows[static_cast<size_t>(j - low)]);
                },
                ascending, low, high);
            // Rows move into place along the permutation's cycles, each once.
            for (size_t i = 0; i < rows.size(); ++i) {
                if (rows[i] == low + static_cast<int>(i))
                    continue;
                std::vector<CGridCellBase*> cells = std::move(m_RowData[static_cast<size_t>(low) + i]);
                const int height = m_arRowHeights[static_cast<size_t>(low) + i];
                size_t at = i;
                while (rows[at] != low + static_cast<int>(i)) {
                    const size_t from = static_cast<size_t>(rows[at] - low);
                    m_RowData[static_cast<size_t>(low) + at] = std::move(m_RowData[static_cast<size_t>(low) + from]);
                    m_arRowHeights[static_cast<size_t>(low) + at] = m_arRowHeights[static_cast<size_t>(low) + from];
                    rows[at] = low + static_cast<int>(at);
                    at = from;
                }
                m_RowData[static_cast<size_t>(low) + at] = std::move(cells);
                m_arRowHeights[static_cast<size_t>(low) + at] = height;
                rows[at] = low + static_cast<int>(at);
            }
            return;
        }
    }
    GridSortPartition([&cell_of](int row) { return reinterpret_cast<LPARAM>(cell_of(row)); },
                      [fn, data](LPARAM a, LPARAM b) { return fn(a, b, data); },
                      [this](int i, int j) {
                          // Every column's cell pointer of the two rows at once: the rows'
                          // pointer arrays trade places.
                          std::swap(m_RowData[static_cast<size_t>(i)], m_RowData[static_cast<size_t>(j)]);
                          std::swap(m_arRowHeights[static_cast<size_t>(i)], m_arRowHeights[static_cast<size_t>(j)]);
                      },
                      ascending, low, high);
}

int CGridCtrl::FindSequenceColumn() const {
    if (m_nRows <= 0)
        return -1;
    for (int col = 0; col < m_nCols; ++col)
        if (GetItemText(0, col) == kGridSortSequenceHeading)
            return col;
    return -1;
}

void CGridCtrl::OnFixedRowClick(CCellID& cell, CPoint point) {
    if (!IsValid(cell))
        return;
    CGridCellBase* heading = GetCell(cell.row, cell.col);
    if (heading && heading->IsKindOf(RUNTIME_CLASS(CGridCellCheck)))
        heading->OnClick(GetPointClicked(m_LeftClickDownCell.row, m_LeftClickDownCell.col, point));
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
