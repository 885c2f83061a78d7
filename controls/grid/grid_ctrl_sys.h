// The prepared grids of the quote board and its lists:
// - CGridCtrlSys: the program's defaults (list mode, no grid lines, no title tips, no row
//   resizing, themed cells) and expand-to-fit that gives every column (row) the same size;
// - CGridCtrlNormal / CGridCtrlNormalSys (one body, CGridCtrlSingleCell): in virtual mode every
//   cell is handed out through one reusable cell of a chosen class, so a large virtual table is
//   drawn through a single object.
// UI thread only.
#pragma once

#include <memory>

#include "controls/controls_export.h"
#include "controls/grid/grid_ctrl.h"

class QV_CONTROLS_API CGridCtrlSys : public CGridCtrl {
    DECLARE_DYNCREATE(CGridCtrlSys)
public:
    explicit CGridCtrlSys(int rows = 0, int cols = 0, int fixed_rows = 0, int fixed_cols = 0);
    ~CGridCtrlSys() override = default;

    // Every column, fixed ones included, gets the client width / count, the rest handed out one
    // pixel each from the first; the argument is ignored.
    void ExpandColumnsToFit(BOOL expand_fixed = TRUE) override;
    void ExpandRowsToFit(BOOL expand_fixed = TRUE) override;
};

// The members CGridCtrlNormal and CGridCtrlNormalSys share, over the grid each builds on.
// Instantiated for CGridCtrl and CGridCtrlSys only (in grid_ctrl_sys.cpp).
template <class GridBase>
class QV_CONTROLS_API CGridCtrlSingleCell : public GridBase {
public:
    CGridCtrlSingleCell(int rows, int cols, int fixed_rows, int fixed_cols);
    ~CGridCtrlSingleCell() override;

    // FALSE, changing nothing, for a class not derived from CGridCellBase; otherwise the grid's
    // default class and a new reusable cell of it.
    BOOL SetDefaultCellType(CRuntimeClass* cell_class);
    CGridCellBase* GetDefaultVirtualCell() const { return m_pReusableCell.get(); }
    // In virtual mode the reusable cell, overwritten by every call: use it before the next.
    CGridCellBase* GetCell(int row, int col) const override;

    // The grid's own, then both external bars back to 0 (listeners told, no repaint).
    BOOL DeleteNonFixedRows();
    using CGridCtrl::ResetVirtualOrder;

    // The grid's own, but only while drawing is allowed and for a cell inside the grid.
    void EnsureVisible(int row, int col);
    void EnsureVisible(const CCellID& cell) { EnsureVisible(cell.row, cell.col); }
    // Scroll line by line (through the grid's own scroll messages) until the cell is the first
    // (last) one shown, then make sure it is whole; the window that had the keyboard focus gets
    // it back. False while drawing is off or for a cell outside the grid; the bottom-right form
    // also when the cell ended up scrolled out. A cell that cannot get there (too near the
    // grid's start or end) is shown as near as it goes, and true.
    bool EnsureTopLeftCell(int row, int col);
    bool EnsureTopLeftCell(const CCellID& cell) { return EnsureTopLeftCell(cell.row, cell.col); }
    bool EnsureBottomRightCell(int row, int col);
    bool EnsureBottomRightCell(const CCellID& cell) { return EnsureBottomRightCell(cell.row, cell.col); }

private:
    std::unique_ptr<CGridCellBase> m_pReusableCell;
};

extern template class CGridCtrlSingleCell<CGridCtrl>;
extern template class CGridCtrlSingleCell<CGridCtrlSys>;

class QV_CONTROLS_API CGridCtrlNormal : public CGridCtrlSingleCell<CGridCtrl> {
    DECLARE_DYNCREATE(CGridCtrlNormal)
public:
    explicit CGridCtrlNormal(int rows = 0, int cols = 0, int fixed_rows = 0, int fixed_cols = 0)
        : CGridCtrlSingleCell(rows, cols, fixed_rows, fixed_cols) {}

    // The visible non-fixed range, a partly visible last row and column counted.
    CCellRange GetVisibleNonFixedCellRange(RECT* rect = nullptr, BOOL force = FALSE) {
        return CGridCtrl::GetVisibleNonFixedCellRange(rect, force, TRUE);
    }
};

class QV_CONTROLS_API CGridCtrlNormalSys : public CGridCtrlSingleCell<CGridCtrlSys> {
    DECLARE_DYNCREATE(CGridCtrlNormalSys)
public:
    explicit CGridCtrlNormalSys(int rows = 0, int cols = 0, int fixed_rows = 0, int fixed_cols = 0)
        : CGridCtrlSingleCell(rows, cols, fixed_rows, fixed_cols) {}

    using CGridCtrl::GetVisibleNonFixedCellRange;
};
