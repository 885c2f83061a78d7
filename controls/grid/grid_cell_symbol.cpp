// The symbol cell: the sign colour and the hidden sign of a price text.
#include "controls/grid/grid_cell_symbol.h"

#include <string>
#include <utility>

#include "util/settings_functions.h"

// Chooses a theme colour from the first character of a price text and can take that character out
// while the cell paints. Draw gets both answers from SignColorKey, stores the colour and hands
// over to CGridCellSys::Draw.
IMPLEMENT_DYNCREATE(CGridCellSymbol, CGridCellSys)

CGridCellSymbol& CGridCellSymbol::operator=(const CGridCellSymbol& source) {
    if (this != &source) {
        CGridCellSys::operator=(source);
        m_nShowSymbol = source.m_nShowSymbol;
    }
    return *this;
}

const char* CGridCellSymbol::SignColorKey(const char* text, int mask, bool& hide_first) {
    hide_first = false;
    if (!text || !*text)
        return "Equal";
    // With mask 0x4, "+1.5" gives "Up" and is drawn as "1.5", while "-2" gives "Down" and keeps
    // its sign.
    switch (text[0]) {
        case '+':
            hide_first = !CheckFlag(mask, GVSS_SHOW_PLUS);
            return "Up";
        case '-':
            hide_first = !CheckFlag(mask, GVSS_SHOW_MINUS);
            return "Down";
        case ' ':
            hide_first = !CheckFlag(mask, GVSS_SHOW_BLANK);
            return "Equal";
        default:
            return "Equal";
    }
}

BOOL CGridCellSymbol::Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background) {
    bool hide_first = false;
    const char* key = SignColorKey(m_strText.c_str(), m_nShowSymbol, hide_first);
    // The hidden character leaves the text only for this paint, not through SetText.
    std::string kept;
    if (hide_first) {
        kept = m_strText;
        m_strText.erase(0, 1);
    }
    // The colour is stored anew at every paint, so one set from outside lasts only until the next
    // Draw.
    SetTextClr(QV_GetSysColor(key, 0xFFFFFF));
    const BOOL drawn = CGridCellSys::Draw(dc, row, col, rect, erase_background);
    if (hide_first)
        m_strText = std::move(kept);
    return drawn;
}
