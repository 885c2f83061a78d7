// CGridCellSymbol: a themed price cell coloured by the sign of its text ("+" the theme's "Up",
// "-" "Down", anything else "Equal"), with the sign or a leading blank hidden while drawing as
// its sign mask says. The quote board sets it on its price columns. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "controls/grid/grid_cell_theme.h"

// Sign mask bits: a set bit shows that leading character.
constexpr int GVSS_SHOW_PLUS = 0x1, GVSS_SHOW_BLANK = 0x2, GVSS_SHOW_MINUS = 0x4;

class QV_CONTROLS_API CGridCellSymbol : public CGridCellSys {
    DECLARE_DYNCREATE(CGridCellSymbol)
public:
    CGridCellSymbol() = default;
    ~CGridCellSymbol() override = default;

    using CGridCellSys::operator=;
    CGridCellSymbol& operator=(const CGridCellSymbol& source);
    CGridCellSymbol(const CGridCellSymbol&) = delete;

    // A new cell shows "-" only, so a negative value never loses its sign.
    void SetShowSymbol(int mask) { m_nShowSymbol = mask; }
    int GetShowSymbol() const { return m_nShowSymbol; }

    BOOL Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background = TRUE) override;

    // The theme colour key of a text's sign, and whether drawing hides its first character.
    static const char* SignColorKey(const char* text, int mask, bool& hide_first);

protected:
    int m_nShowSymbol = GVSS_SHOW_MINUS;
};
