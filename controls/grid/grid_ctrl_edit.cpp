// The grid's in-place edit chain: opening a cell's editor, taking the editor's end-of-edit
// notice through the owner's and the call-back's vetoes and the cell's validation, and going on
// to the next cell when the edit was left with Tab or a navigation key.
#include <algorithm>
#include <string>

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/in_place_edit.h"

void CGridCtrl::OnEditCell(int row, int col, CPoint point, UINT first_char) {
    m_TitleTip.Hide();
    HideTipOnInput();
    if (!IsValid(row, col) || !IsEditable() || (GetItemState(row, col) & GVIS_READONLY))
        return;
    // A keyboard edit may start on a cell scrolled out of view.
    EnsureVisible(row, col);
    CRect rect;
    if (!IsCellVisible(row, col) || !GetCellRect(row, col, &rect))
        return;
    if (SendMessageToParent(row, col, GVN_BEGINLABELEDIT) < 0)
        return;
    if (m_bColsEditableFlag && std::find(m_arEditableCols.begin(), m_arEditableCols.end(), col) == m_arEditableCols.end())
        return;
    // The owner's answer may have changed the grid: take the cell afresh.
    if (!IsValid(row, col))
        return;
    if (CGridCellBase* cell = GetCell(row, col))
        cell->Edit(row, col, rect, point, CInPlaceEdit::kControlId, first_char);
}

void CGridCtrl::OnEndEditCell(int row, int col, std::string text) {
    CGridCellBase* cell = GetCell(row, col);
    if (!cell)
        return;
    const std::string old = cell->GetText();
    if (m_pUserCB && !m_pUserCB->OnGridEndEdit(row, col, old, text))
        text = old;
    if (text != old) {
        // Through the cell itself: a refused edit must not leave the cell marked modified.
        cell->SetText(text.c_str());
        if (ValidateEdit(row, col, text.c_str()) && SendMessageToParent(row, col, GVN_ENDLABELEDIT) >= 0) {
            SetModified(TRUE, row, col);
            RedrawCell(row, col);
        } else if (CGridCellBase* kept = GetCell(row, col)) {
            kept->SetText(old.c_str());
        }
    }
    // A handler above may have removed the cell.
    if (CGridCellBase* ended = GetCell(row, col))
        ended->OnEndEdit();
}

BOOL CGridCtrl::ValidateEdit(int row, int col, const char* text) {
    CGridCellBase* cell = GetCell(row, col);
    return cell ? cell->ValidateEdit(text) : TRUE;
}

void CGridCtrl::OnEndInPlaceEdit(const GV_DISPINFO& info) {
    // Being destroyed: the editor's last notice finds no grid to write to.
    if (m_InDestructor || !::IsWindow(GetSafeHwnd()))
        return;
    OnEndEditCell(info.item.row, info.item.col, info.item.strText);
    const UINT key = static_cast<UINT>(info.item.lParam);
    if (key != VK_TAB && (key < VK_PRIOR || key > VK_DOWN))
        return;
    SendMessage(WM_KEYDOWN, key, 0);
    if (IsValid(m_idCurrentCell))
        OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, CPoint(-1, -1), key);
}

BOOL CGridCtrl::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    if (nm && nm->idFrom == CInPlaceEdit::kControlId && static_cast<int>(nm->code) == GVN_ENDLABELEDIT) {
        OnEndInPlaceEdit(*reinterpret_cast<const GV_DISPINFO*>(nm));
        if (result)
            *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wparam, lparam, result);
}
