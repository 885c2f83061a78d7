// The grid's co-ordinates: a cell id (row, column) and an inclusive range of cells. Plain values,
// exported with the grid; (-1, -1) is no cell and all four -1 is the empty range.
#pragma once

#include "controls/controls_export.h"

class QV_CONTROLS_API CCellID {
public:
    int row;
    int col;

    explicit CCellID(int r = -1, int c = -1) : row(r), col(c) {}
    // Says nothing about a particular grid: only that both indexes are 0 or more.
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const CCellID& o) const { return row == o.row && col == o.col; }
    bool operator!=(const CCellID& o) const { return !(*this == o); }
};

class QV_CONTROLS_API CCellRange {
public:
    explicit CCellRange(int min_row = -1, int min_col = -1, int max_row = -1, int max_col = -1)
        : m_nMinRow(min_row), m_nMinCol(min_col), m_nMaxRow(max_row), m_nMaxCol(max_col) {}

    void Set(int min_row = -1, int min_col = -1, int max_row = -1, int max_col = -1) {
        m_nMinRow = min_row, m_nMinCol = min_col, m_nMaxRow = max_row, m_nMaxCol = max_col;
    }
    // All four 0 or more and each maximum at or beyond its minimum (the grid's counts aside).
    bool IsValid() const {
        return m_nMinRow >= 0 && m_nMinCol >= 0 && m_nMaxRow >= 0 && m_nMaxCol >= 0 && m_nMinRow <= m_nMaxRow &&
               m_nMinCol <= m_nMaxCol;
    }
    bool InRange(int row, int col) const {
        return row >= m_nMinRow && row <= m_nMaxRow && col >= m_nMinCol && col <= m_nMaxCol;
    }
    bool InRange(const CCellID& cell) const { return InRange(cell.row, cell.col); }
    CCellID GetTopLeft() const { return CCellID(m_nMinRow, m_nMinCol); }
    int GetMinRow() const { return m_nMinRow; }
    int GetMinCol() const { return m_nMinCol; }
    int GetMaxRow() const { return m_nMaxRow; }
    int GetMaxCol() const { return m_nMaxCol; }
    void SetMinRow(int v) { m_nMinRow = v; }
    void SetMinCol(int v) { m_nMinCol = v; }
    void SetMaxRow(int v) { m_nMaxRow = v; }
    void SetMaxCol(int v) { m_nMaxCol = v; }
    int Count() const { return (m_nMaxRow - m_nMinRow + 1) * (m_nMaxCol - m_nMinCol + 1); }
    bool operator==(const CCellRange& o) const {
        return m_nMinRow == o.m_nMinRow && m_nMinCol == o.m_nMinCol && m_nMaxRow == o.m_nMaxRow &&
               m_nMaxCol == o.m_nMaxCol;
    }
    bool operator!=(const CCellRange& o) const { return !(*this == o); }

protected:
    int m_nMinRow;
    int m_nMinCol;
    int m_nMaxRow;
    int m_nMaxCol;
};
