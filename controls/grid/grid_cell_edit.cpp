// Opening and closing the in-place editor of a plain cell.
#include "controls/grid/grid_cell.h"

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/in_place_edit.h"

BOOL CGridCell::Edit(int row, int col, CRect rect, CPoint point, UINT control_id, UINT first_char) {
    (void)point;
    m_pEditWnd = CInPlaceEdit::OpenOrForward(m_pGrid, m_bEditing ? m_pEditWnd : nullptr, GetFormat(), rect,
                                             control_id, row, col, GetText(), first_char);
    // No editor window could be made: the cell must not stay marked as editing.
    m_bEditing = m_pEditWnd != nullptr;
    return m_bEditing;
}

void CGridCell::EndEdit() {
    if (CInPlaceEdit::IsOpen(m_pEditWnd))
        static_cast<CInPlaceEdit*>(m_pEditWnd)->EndEdit();
}
