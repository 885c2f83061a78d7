// The grid's drag and drop on the platform's drag objects: starting a drag of the selected text
// or of a heading, the highlight of the cell under a drag, drops of text (pasted), of rows
// (reordered) and of headings (the column order changes), and the focus cell's drag image.
#include <algorithm>
#include <memory>

#include "controls/grid/grid_ctrl.h"

namespace {

// The effect is worked out again from the keys given to OnDragEnter and OnDragOver, so pressing
// Ctrl in mid-drag turns a move into a copy.
DROPEFFECT GridDragEffect(DWORD keys) {
    return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

}  // namespace

void CGridCtrl::SetDropHighlight(const CCellID& cell, bool on) {
    // The remembered cell is (-1, -1) after OnDragOver refuses a target, so callers may clear the
    // highlight without checking it first.
    if (!IsValid(cell))
        return;
    const UINT state = GetItemState(cell.row, cell.col);
    SetItemState(cell.row, cell.col, on ? state | GVIS_DROPHILITED : state & ~GVIS_DROPHILITED);
    RedrawCell(cell);
}

void CGridCtrl::OnBeginDrag() {
    // Read once, before the drag: a drop on this same grid sets m_CurCol to -1 inside DoDragDrop,
    // and a later test would take the heading for text and cut the selected cells.
    const bool heading = m_CurCol >= 0;
    if (!m_bAllowDragAndDrop && !heading)
        return;
    COleDataSource* source = heading ? new COleDataSource : CopyTextFromGrid();
    if (!source)
        return;
    const CCellID top_left = GetSelectedCellRange().GetTopLeft();
    SendMessageToParent(top_left.row, top_left.col, GVN_BEGINDRAG);
    SetMouseMode(MOUSE_DRAGGING);
    // DoDragDrop runs its own modal loop and takes the button's release, so the grid would
    // otherwise go on believing the button is down.
    m_bLMouseButtonDown = FALSE;
    const DROPEFFECT effect = source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
    // A moved heading carries no text: only a text move empties the cells it came from.
    if ((effect & DROPEFFECT_MOVE) && !heading)
        CutSelectedText();
    delete source;
}

DROPEFFECT CGridCtrl::OnDragEnter(COleDataObject* data, DWORD keys, CPoint point) {
    const bool heading = m_CurCol >= 0;
    m_LastDragOverCell = GetCellFromPt(point, heading ? TRUE : FALSE);
    const CCellID cell = m_LastDragOverCell;
    if (heading) {
        // A heading drag is answered anywhere; only a heading of a scrolling column lights up.
        if (IsValid(cell) && cell.row < m_nFixedRows && cell.col >= m_nFixedCols)
            SetDropHighlight(cell, true);
        return GridDragEffect(keys);
    }
    if (!m_bAllowDragAndDrop || !data || !data->IsDataAvailable(CF_TEXT) || !IsValid(cell) || !IsCellEditable(cell))
        return DROPEFFECT_NONE;
    SetDropHighlight(cell, true);
    return GridDragEffect(keys);
}

DROPEFFECT CGridCtrl::OnDragOver(COleDataObject* data, DWORD keys, CPoint point) {
    CCellID cell = GetCellFromPt(point, FALSE);
    bool acceptable;
    if (m_CurCol >= 0) {
        // Over the headings the row is -1: the heading cell of that column is the target.
        acceptable = cell.row < 0 && cell.col >= m_nFixedCols && cell.col < m_nCols && m_nFixedRows > 0;
        if (acceptable)
            cell.row = 0;
    } else if (m_bDragRowMode) {
        acceptable = IsValid(cell) && !IsCellFixed(cell.row, cell.col);
    } else {
        acceptable = m_bAllowDragAndDrop && IsEditable() && data && data->IsDataAvailable(CF_TEXT) && IsValid(cell) &&
                     IsCellEditable(cell);
    }
    if (!acceptable) {
        OnDragLeave();
        // Forgetting the cell matters: when the drag comes back to it, the comparison below must
        // see a change, or the cell would stay unlit.
        m_LastDragOverCell = CCellID(-1, -1);
        return DROPEFFECT_NONE;
    }
    // Redraws happen only when the target changes, not on each mouse move within one cell; the old
    // cell is cleared before the new one is remembered.
    if (cell != m_LastDragOverCell) {
        SetDropHighlight(m_LastDragOverCell, false);
        m_LastDragOverCell = cell;
        SetDropHighlight(cell, true);
    }
    return GridDragEffect(keys);
}

void CGridCtrl::OnDragLeave() {
    SetDropHighlight(m_LastDragOverCell, false);
}

BOOL CGridCtrl::OnDrop(COleDataObject* data, DROPEFFECT, CPoint point) {
    SetMouseMode(MOUSE_NOTHING);
    if (m_CurCol >= 0) {
        OnDragLeave();
        const CCellID cell = GetCellFromPt(point, TRUE);
        if (!IsValid(cell) || cell.col == m_CurCol || cell.row >= m_nFixedRows || cell.col < m_nFixedCols ||
            static_cast<size_t>(m_CurCol) >= m_arColOrder.size())
            return FALSE;
        // The heading ends up at the target's index in either direction. With the order 0,1,2,3,
        // dragging column 1 onto 3 gives 0,2,3,1, and dragging 3 onto 1 gives 0,3,1,2. The min
        // keeps the insert position within the list, which is one shorter after the erase.
        const int moved = m_arColOrder[static_cast<size_t>(m_CurCol)];
        m_arColOrder.erase(m_arColOrder.begin() + m_CurCol);
        m_arColOrder.insert(m_arColOrder.begin() + std::min<size_t>(static_cast<size_t>(cell.col), m_arColOrder.size()),
                            moved);
        m_CurCol = -1;
        Invalidate();
        return TRUE;
    }
    const CCellID cell = GetCellFromPt(point, FALSE);
    if (!m_bAllowDragAndDrop || (!IsCellEditable(cell) && !m_bDragRowMode))
        return FALSE;
    OnDragLeave();
    if (m_bDragRowMode) {
        Reorder(m_CurRow, cell.row);
        Invalidate();
        return TRUE;
    }
    const BOOL pasted = PasteTextToGrid(cell, data, FALSE);
    Invalidate();
    return pasted;
}

// Draws the focus cell into a bitmap of its own size and wraps it in an image list that the caller
// must delete. Returns null when the cell is scrolled out or a drawing object can't be made.
CImageList* CGridCtrl::CreateDragImage(CPoint* hot_spot) {
    CRect rect;
    if (!GetCellRect(m_idCurrentCell, &rect))
        return nullptr;
    CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col);
    CDC* window_dc = GetDC();
    if (!window_dc)
        return nullptr;
    const int cx = rect.Width(), cy = rect.Height();
    // The cell is drawn at the bitmap's origin, not at its place in the window.
    rect = CRect(0, 0, cx, cy);
    if (hot_spot)
        *hot_spot = CPoint(cx, cy);
    auto list = std::make_unique<CImageList>();
    CDC mem_dc;
    CBitmap bitmap;
    bool ok = list->Create(cx, cy, ILC_MASK, 1, 1) && mem_dc.CreateCompatibleDC(window_dc) &&
              bitmap.CreateCompatibleBitmap(window_dc, cx, cy);
    if (ok) {
        CBitmap* old = mem_dc.SelectObject(&bitmap);
        mem_dc.SetWindowOrg(0, 0);
        mem_dc.IntersectClipRect(&rect);
        if (cell)
            cell->Draw(&mem_dc, m_idCurrentCell.row, m_idCurrentCell.col, rect, FALSE);
        // The bitmap has to leave the DC before Add, since an image list can't take a bitmap that
        // is still selected.
        mem_dc.SelectObject(old);
        // Pixels in the default cell's background colour become the mask, so the drag image is
        // transparent there.
        ok = list->Add(&bitmap, GetDefaultCell(FALSE, FALSE)->GetBackClr()) >= 0;
    }
    ReleaseDC(window_dc);
    return ok ? list.release() : nullptr;
}
