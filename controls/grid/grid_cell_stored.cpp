// The values a cell keeps of its own, its blinking text and its in-place editor.
#include "controls/grid/grid_cell_stored.h"

#include "controls/grid/grid_cell_draw_internal.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/grid/in_place_edit.h"

// Keeps a cell's text, blink state and editor pointer in step. Edit opens an editor or forwards to
// the open one, EndEdit asks that editor to finish, and OnEndEdit clears the flag and the pointer,
// after which the next Edit starts afresh.
CGridCellStored::CGridCellStored() = default;

CGridCellStored::~CGridCellStored() = default;

void CGridCellStored::SetBlinkText(const char* text, bool only_if_changed) {
    const char* value = text ? text : "";
    // With only_if_changed set, an equal text returns before the blink is armed, so repeating a
    // value does not restart its blinking.
    if (only_if_changed && m_strText == value)
        return;
    m_nState |= GVIS_BLINK;
    m_nBlinkStep = GV_BLINK_STEPS;
    m_strText = value;
}

void CGridCellStored::SetFont(const LOGFONT* font) {
    GridCellKeepFont(m_plfFont, font);
}

void CGridCellStored::ResetStored(DWORD format, UINT margin) {
    CGridCellBase::Reset();
    m_strText.clear();
    m_nImage = -1;
    m_lParam = 0;
    // DrawThemed returns FALSE without a grid, so a cell that was reset needs SetGrid before it
    // paints again.
    m_pGrid = nullptr;
    m_bEditing = FALSE;
    m_pEditWnd = nullptr;
    m_nFormat = format;
    m_nMargin = margin;
    m_crFgClr = CLR_DEFAULT;
    m_crBkClr = CLR_DEFAULT;
}

BOOL CGridCellStored::Edit(int row, int col, CRect rect, CPoint point, UINT control_id, UINT first_char) {
    (void)point;
    m_pEditWnd = CInPlaceEdit::OpenOrForward(m_pGrid, m_bEditing ? m_pEditWnd : nullptr, GetFormat(), rect,
                                             control_id, row, col, GetText(), first_char);
    // No editor window could be made: the cell must not stay marked as editing.
    m_bEditing = m_pEditWnd != nullptr;
    return m_bEditing;
}

void CGridCellStored::EndEdit() {
    if (CInPlaceEdit::IsOpen(m_pEditWnd))
        static_cast<CInPlaceEdit*>(m_pEditWnd)->EndEdit();
}

void CGridCellStored::OnEndEdit() {
    m_bEditing = FALSE;
    m_pEditWnd = nullptr;
}
