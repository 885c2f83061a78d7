// CGridDropTarget: a grid's drop target. It hands drag-enter, drag-over, drag-leave and drop on
// to the grid it is registered for and answers the auto-scroll query. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "platform/controls/clipboard.h"

class CGridCtrl;

class QV_CONTROLS_API CGridDropTarget : public COleDropTarget {
public:
    CGridDropTarget() = default;
    ~CGridDropTarget() override = default;

    // FALSE when already registered, when called from inside another Register, or for a null
    // window or one that is not a grid; otherwise the platform's registration result.
    BOOL Register(CGridCtrl* grid);
    void Revoke() override;

    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
    // Copy with Ctrl held, else move; nothing for a window other than the grid.
    DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keys, CPoint point) override;

    CGridCtrl* GetGrid() const { return m_pGridCtrl; }
    BOOL IsRegistered() const { return m_bRegistered; }

protected:
    // The grid when `wnd` is its window, else null.
    CGridCtrl* GridFor(CWnd* wnd) const;

    CGridCtrl* m_pGridCtrl = nullptr;  // borrowed: the grid owns this target
    BOOL m_bRegistered = FALSE;
};
