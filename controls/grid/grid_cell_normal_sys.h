// CGridCellNormalSys: the sign-coloured themed cell of the quote board's normal grid, with a
// simpler drawing than CGridCellSymbol and an optional bar style that shows its numeric text
// (0 to 1) as a horizontal bar. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "controls/grid/grid_cell_symbol.h"

class QV_CONTROLS_API CGridCellNormalSys : public CGridCellSymbol {
    DECLARE_DYNCREATE(CGridCellNormalSys)
public:
    enum E_DrawTextNormalStyle : int { E_DRAW_TEXT = 0, E_DRAW_BAR = 1 };

    CGridCellNormalSys() = default;
    ~CGridCellNormalSys() override = default;
    CGridCellNormalSys(const CGridCellNormalSys&) = delete;
    using CGridCellSymbol::operator=;
    CGridCellNormalSys& operator=(const CGridCellNormalSys& source);

    void SetDrawTextNormalStyle(E_DrawTextNormalStyle style) { m_eDrawStyle = style; }
    E_DrawTextNormalStyle GetDrawTextNormalStyle() const { return m_eDrawStyle; }

    // The sign colour is drawn only while the cell has no text colour of its own, and is not
    // kept: a changed sign is coloured anew at the next paint.
    BOOL Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background = TRUE) override;

protected:
    E_DrawTextNormalStyle m_eDrawStyle = E_DRAW_TEXT;
};
