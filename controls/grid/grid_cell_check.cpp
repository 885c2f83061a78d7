// The check cell: its box beside the text, and the click that toggles it.
#include "controls/grid/grid_cell_check.h"

#include <algorithm>

#include "controls/grid/grid_ctrl.h"
#include "platform/ui/window.h"

// Puts a check box at the left edge of a themed cell and toggles it on a click. Draw records the
// cell rectangle and GetCheckPlacement derives the box from it, so painting and hit testing agree
// on the box's place. Text position and cell size both allow for the box plus a margin on either
// side.
IMPLEMENT_DYNCREATE(CGridCellCheck, CGridCellSys)

namespace {

int CheckCellBoxSide() {
    return GetSystemMetrics(SM_CXHSCROLL);
}

}  // namespace

CRect CGridCellCheck::GetCheckPlacement() const {
    const int side = CheckCellBoxSide();
    const int left = m_Rect.left + static_cast<int>(GetMargin());
    // Centres the box vertically: a cell 21 high with a side of 17 puts it 2 below the cell's top.
    const int top = m_Rect.top + (m_Rect.Height() - side) / 2;
    return CRect(left, top, left + side, top + side);
}

BOOL CGridCellCheck::Draw(CDC* dc, int row, int col, CRect rect, BOOL erase_background) {
    const BOOL drawn = CGridCellSys::Draw(dc, row, col, rect, erase_background);
    m_Rect = rect;
    if (dc) {
        CRect box = GetCheckPlacement();
        dc->DrawFrameControl(&box, DFC_BUTTON, DFCS_BUTTONCHECK | (m_bChecked ? DFCS_CHECKED : 0));
    }
    return drawn;
}

BOOL CGridCellCheck::GetTextRect(RECT* rect) {
    if (!CGridCellSys::GetTextRect(rect))
        return FALSE;
    const int shift = CheckCellBoxSide() + 2 * static_cast<int>(GetMargin());
    // The clamp leaves an empty text rectangle, not an inverted one, when the cell is narrower
    // than the shift.
    rect->left = std::min(rect->left + shift, rect->right);
    return TRUE;
}

CSize CGridCellCheck::GetCellExtent(CDC* dc) {
    const int box = CheckCellBoxSide() + 2 * static_cast<int>(GetMargin());
    CSize size = CGridCellSys::GetCellExtent(dc);
    size.cx += box;
    size.cy = std::max(static_cast<int>(size.cy), box);
    return size;
}

void CGridCellCheck::OnClick(CPoint point) {
    const CPoint at(m_Rect.left + point.x, m_Rect.top + point.y);
    if (!GetCheckPlacement().PtInRect(at))
        return;
    m_bChecked = !m_bChecked;
    if (CGridCtrl* grid = GetGrid(); grid && ::IsWindow(grid->GetSafeHwnd()))
        grid->InvalidateRect(&m_Rect, TRUE);
}
