// Opening and closing the in-place editor of a plain cell.
#include "controls/grid/grid_cell.h"

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/in_place_edit.h"
#include "platform/controls/controls.h"

BOOL CGridCell::Edit(int row, int col, CRect rect, CPoint point, UINT control_id, UINT first_char) {
    (void)point;
    if (m_bEditing && CInPlaceEdit::IsOpen(m_pEditWnd)) {
        m_pEditWnd->SendMessage(WM_CHAR, first_char, 0);
        return TRUE;
    }
    const DWORD format = GetFormat();
    const DWORD style = (format & DT_RIGHT) ? ES_RIGHT : (format & DT_CENTER) ? ES_CENTER : ES_LEFT;
    m_pEditWnd = CInPlaceEdit::Open(m_pGrid, rect, style, control_id, row, col, GetText(), first_char);
    // No editor window could be made: the cell must not stay marked as editing.
    m_bEditing = m_pEditWnd != nullptr;
    return m_bEditing;
}

void CGridCell::EndEdit() {
    if (CInPlaceEdit::IsOpen(m_pEditWnd))
        static_cast<CInPlaceEdit*>(m_pEditWnd)->EndEdit();
}
