// CSDockBar: a frame edge's dock bar that can paint itself in a colour of its own. UI thread.
#pragma once

#include "controls/controls_export.h"
#include "platform/controls/control_bar.h"

class QV_CONTROLS_API CSDockBar : public CDockBar {
    DECLARE_DYNAMIC(CSDockBar)
public:
    CSDockBar() : CDockBar(FALSE) {}

    // 0xFF000000: none, the bar paints as a plain dock bar. Stored only; the caller repaints.
    void SetBkColorEx(COLORREF color) { m_crBack = color; }
    COLORREF GetBkColorEx() const { return m_crBack; }

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    COLORREF m_crBack = 0xFF000000;
};
