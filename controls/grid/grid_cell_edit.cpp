// Opening and closing the in-place editor of a plain cell. The editor window class lives with
// the editor; until it exists a cell cannot open one and says so.
#include "controls/grid/grid_cell.h"

#include "platform/ui/window.h"

BOOL CGridCell::Edit(int row, int col, CRect rect, CPoint point, UINT control_id, UINT first_char) {
    (void)row, (void)col, (void)rect, (void)point, (void)control_id;
    if (m_bEditing && m_pEditWnd && ::IsWindow(m_pEditWnd->GetSafeHwnd())) {
        m_pEditWnd->SendMessage(WM_CHAR, first_char, 0);
        return TRUE;
    }
    // No editor window could be made: the cell must not stay marked as editing.
    m_bEditing = FALSE;
    m_pEditWnd = nullptr;
    return FALSE;
}

void CGridCell::EndEdit() {
    if (m_pEditWnd && ::IsWindow(m_pEditWnd->GetSafeHwnd()))
        m_pEditWnd->SendMessage(WM_KILLFOCUS, 0, 0);
}
