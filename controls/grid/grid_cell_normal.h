// CGridCellNormal: the plain cell whose sort arrow sits on the side away from its text and whose
// measured extent respects the default cell width. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "controls/grid/grid_cell.h"

class QV_CONTROLS_API CGridCellNormal : public CGridCell {
    DECLARE_DYNCREATE(CGridCellNormal)
public:
    CGridCellNormal() = default;
    ~CGridCellNormal() override = default;
    using CGridCell::operator=;
    CGridCellNormal& operator=(const CGridCellNormal& source);
    CGridCellNormal(const CGridCellNormal&) = delete;

    BOOL Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background = TRUE) override;
    // A one-paragraph word-wrapped text wraps at the default cell width, and horizontal text is
    // never measured narrower than that width.
    CSize GetTextExtent(const char* text, CDC* dc = nullptr) override;

private:
    // The sort triangle of a heading cell; TRUE when drawn (the text rectangle then loses its side).
    BOOL DrawNormalSortMark(CDC* dc, CRect& rect, int col);
};
