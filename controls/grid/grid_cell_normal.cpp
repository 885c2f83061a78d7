// The plain normal cell: its sort triangle sits away from the text, which then ellipsises.
#include "controls/grid/grid_cell_normal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "controls/grid/grid_cell_draw_internal.h"
#include "controls/grid/grid_ctrl.h"
#include "platform/afx/wnd_dc.h"

// Draws a plain cell's text, with a sort triangle in the top row, and measures text against the
// default cell width. Draw passes one rectangle through DrawOpening, the sort mark and GetTextRect
// in that order, so the text gets only the room they leave.
IMPLEMENT_DYNCREATE(CGridCellNormal, CGridCell)

namespace {

// The width of the normal (non-fixed) default cell; 0 without a grid.
int GridNormalDefaultWidth(CGridCtrl* grid) {
    // A result of 0 turns off both the wrapping and the minimum width in GetTextExtent.
    auto* def = grid ? dynamic_cast<CGridDefaultCell*>(grid->GetDefaultCell(FALSE, FALSE)) : nullptr;
    return def ? def->GetWidth() : 0;
}

}  // namespace

CGridCellNormal& CGridCellNormal::operator=(const CGridCellNormal& source) {
    CGridCellBase::operator=(source);
    return *this;
}

// The caller must already have ruled out a null grid and DC, as Draw does. The font selected in
// the DC sets the triangle's size, so this runs after DrawOpening.
BOOL CGridCellNormal::DrawNormalSortMark(CDC* dc, CRect& rect, int col) {
    CGridCtrl* grid = GetGrid();
    if (col != grid->GetSortColumn())
        return FALSE;
    // A text height of 16 in a rectangle 20 high gives min(12, 16) = 12; a rectangle 12 wide or
    // less then gets no mark.
    const int s = std::min(static_cast<int>(dc->GetTextExtent("M").cy) - 4, rect.Height() - 4);
    if (s <= 0 || s + rect.left >= rect.right)
        return FALSE;
    const LOGFONT* lf = GetFont();
    const bool vertical = lf && lf->lfEscapement == 900;
    const DWORD format = GetFormat();
    const bool text_right = (format & (DT_RIGHT | DT_CENTER)) != 0;
    int left = rect.right - s;
    if (vertical)
        left = (rect.left + rect.right - s) / 2;
    else if (text_right)
        left = rect.left;
    const int top = rect.bottom - s - 2;
    auto outline = [&](int dx, COLORREF color) {
        const int l = left + dx, t = top + dx;
        if (grid->GetSortAscending())
            GridCellLine(dc, color,
                               {POINT{l + s / 2, t}, POINT{l + s, t + s}, POINT{l, t + s}, POINT{l + s / 2, t}});
        else
            GridCellLine(dc, color, {POINT{l, t}, POINT{l + s, t}, POINT{l + s / 2, t + s}, POINT{l, t}});
    };
    // The highlight goes first, one pixel right and down, so that the shadow outline wins where
    // the two overlap.
    outline(1, GetSysColor(COLOR_3DHIGHLIGHT));
    outline(0, GetSysColor(COLOR_3DSHADOW));
    // Vertical text keeps its full rectangle, since its triangle is centred rather than set to one
    // side.
    if (!vertical) {
        if (text_right)
            rect.left += s;
        else
            rect.right -= s;
    }
    return TRUE;
}

BOOL CGridCellNormal::Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background) {
    CGridCtrl* grid = GetGrid();
    if (!grid || !dc || rect.Width() <= 0 || rect.Height() <= 0)
        return FALSE;
    // Restores the DC's font, colours and background mode on every return below.
    ScopedSaveDC saved(*dc);
    dc->SetBkMode(TRANSPARENT);

    COLORREF text = 0;
    if (!DrawOpening(dc, row, col, rect, erase_background, text))
        return FALSE;

    DWORD format = GetFormat() | DT_NOPREFIX;
    if (row == 0 && DrawNormalSortMark(dc, rect, col))
        format |= DT_WORD_ELLIPSIS;

    GetTextRect(&rect);
    rect.right++;
    rect.bottom++;
    dc->DrawText(GetText(), -1, &rect, format);
    return TRUE;
}

CSize CGridCellNormal::GetTextExtent(const char* text, CDC* dc) {
    CGridCtrl* grid = GetGrid();
    if (!text || !*text)
        return CGridCellBase::GetTextExtent(text, dc);
    // Declared out here so that a borrowed window DC lives until the measuring is done.
    std::optional<CClientDC> window_dc;
    if (!dc && grid && ::IsWindow(grid->GetSafeHwnd()))
        dc = &window_dc.emplace(grid);
    if (!dc)
        return CGridCellBase::GetTextExtent(text, dc);

    const int default_width = GridNormalDefaultWidth(grid);
    const DWORD format = GetFormat();
    const LOGFONT* lf = GetFont();
    const bool vertical = lf && (lf->lfEscapement == 900 || lf->lfEscapement == -900);
    CSize size;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE) && !std::strchr(text, '\n') && default_width > 0) {
        CFont* font = GetFontObject();
        ScopedSelectObject keep(dc->GetSafeHdc(), font ? font->GetSafeHandle() : nullptr);
        // DT_CALCRECT draws nothing and extends the height from 0: a result of 80 by 48 with
        // margin 3 gives 86 by 54.
        CRect calc(0, 0, default_width, 0);
        dc->DrawText(text, -1, &calc, format | DT_CALCRECT);
        const int margin = static_cast<int>(GetMargin());
        size = CSize(calc.Width() + 2 * margin, calc.Height() + 2 * margin);
        if (vertical) {
            // Rotated text runs along the height: 86 by 54 becomes 54 by 86, then 98 high with the
            // extra margins.
            std::swap(size.cx, size.cy);
            size.cy += 4 * margin;
        }
    } else {
        size = CGridCellBase::GetTextExtent(text, dc);
    }
    if (!vertical)
        size.cx = std::max(static_cast<int>(size.cx), default_width);
    return size;
}
