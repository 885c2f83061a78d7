// CGridCellCheck: a themed cell with a check box at its left edge, toggled by a click on the box.
// UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "controls/grid/grid_cell_theme.h"

class QV_CONTROLS_API CGridCellCheck : public CGridCellSys {
    DECLARE_DYNCREATE(CGridCellCheck)
public:
    CGridCellCheck() = default;
    ~CGridCellCheck() override = default;
    CGridCellCheck(const CGridCellCheck&) = delete;
    using CGridCellSys::operator=;

    BOOL GetCheck() const { return m_bChecked; }
    void SetCheck(BOOL checked) { m_bChecked = checked; }

    BOOL Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background = TRUE) override;
    BOOL GetTextRect(RECT* rect) override;
    CSize GetCellExtent(CDC* dc) override;
    // `point` is relative to the cell: a click inside the box toggles it.
    void OnClick(CPoint point) override;

    // The box in the co-ordinates of the last drawing.
    CRect GetCheckPlacement() const;

protected:
    BOOL m_bChecked = FALSE;
    CRect m_Rect{0, 0, 0, 0};  // the cell rectangle of the last drawing
};
