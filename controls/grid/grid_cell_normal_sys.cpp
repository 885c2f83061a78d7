// The themed normal cell: the sign colour of a symbol cell over the simpler themed drawing.
#include "controls/grid/grid_cell_normal_sys.h"

#include <string>
#include <utility>

#include "util/settings_functions.h"

// Picks a sign colour and a bar or text style for the cell, then leaves the painting to
// DrawThemed; the sign colour travels in the ThemedDrawStyle, so the stored text colour stays
// unset.
IMPLEMENT_DYNCREATE(CGridCellNormalSys, CGridCellSymbol)

CGridCellNormalSys& CGridCellNormalSys::operator=(const CGridCellNormalSys& source) {
    if (this != &source) {
        CGridCellBase::operator=(source);
        m_nShowSymbol = source.m_nShowSymbol;
        m_eDrawStyle = source.m_eDrawStyle;
    }
    return *this;
}

BOOL CGridCellNormalSys::Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background) {
    bool hide_first = false;
    const char* key = SignColorKey(m_strText.c_str(), m_nShowSymbol, hide_first);
    ThemedDrawStyle style;
    style.normal = true;
    style.bar = m_eDrawStyle == E_DRAW_BAR;
    if (m_crFgClr == CLR_DEFAULT)
        style.text_color = QV_GetSysColor(key, 0xFFFFFF);
    std::string kept;
    if (hide_first) {
        // DrawThemed draws and measures the stored text, so the sign has to leave m_strText itself
        // and be put back afterwards.
        kept = m_strText;
        m_strText.erase(0, 1);
    }
    const BOOL drawn = DrawThemed(dc, row, col, rect, erase_background, style);
    if (hide_first)
        m_strText = std::move(kept);
    return drawn;
}
