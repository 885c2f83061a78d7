// The grid's drop target: registration once per grid window and the hand-over of drag events.
#include "controls/grid/grid_drop_target.h"

#include "controls/grid/grid_ctrl.h"

namespace {

// Process-wide: registering may run the platform's drop plumbing, which must not register
// another grid meanwhile.
bool g_gridDropTargetRegistering = false;

}  // namespace

// A refused call leaves the stored grid and the flag as they were, so a target already registered
// keeps serving its first grid.
BOOL CGridDropTarget::Register(CGridCtrl* grid) {
    if (m_bRegistered || g_gridDropTargetRegistering)
        return FALSE;
    if (!grid || !grid->IsKindOf(RUNTIME_CLASS(CGridCtrl)))
        return FALSE;
    g_gridDropTargetRegistering = true;
    // The grid is stored before the platform call, so a drag event arriving while that runs can
    // already be matched. It stays stored when registration fails, so a non-null GetGrid does not
    // mean registered; ask IsRegistered.
    m_pGridCtrl = grid;
    m_bRegistered = COleDropTarget::Register(grid);
    g_gridDropTargetRegistering = false;
    return m_bRegistered;
}

// Clearing the flag lets Register be called again. The grid pointer is kept, so GetGrid still
// returns the last grid afterwards.
void CGridDropTarget::Revoke() {
    m_bRegistered = FALSE;
    COleDropTarget::Revoke();
}

CGridCtrl* CGridDropTarget::GridFor(CWnd* wnd) const {
    // Window handles are compared, not CWnd pointers, because the framework may pass a temporary
    // wrapper for the same window. The null-handle test keeps two windowless objects from
    // matching.
    if (!wnd || !m_pGridCtrl || !wnd->m_hWnd || wnd->m_hWnd != m_pGridCtrl->m_hWnd)
        return nullptr;
    return m_pGridCtrl;
}

DROPEFFECT CGridDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) {
    CGridCtrl* grid = GridFor(wnd);
    return grid ? grid->OnDragEnter(data, keys, point) : DROPEFFECT_NONE;
}

DROPEFFECT CGridDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) {
    CGridCtrl* grid = GridFor(wnd);
    return grid ? grid->OnDragOver(data, keys, point) : DROPEFFECT_NONE;
}

BOOL CGridDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) {
    CGridCtrl* grid = GridFor(wnd);
    return grid ? grid->OnDrop(data, effect, point) : FALSE;
}

void CGridDropTarget::OnDragLeave(CWnd* wnd) {
    if (CGridCtrl* grid = GridFor(wnd))
        grid->OnDragLeave();
}

DROPEFFECT CGridDropTarget::OnDragScroll(CWnd* wnd, DWORD keys, CPoint) {
    if (!GridFor(wnd))
        return DROPEFFECT_NONE;
    return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}
