// CSTimeWnd: the clock, a child window that shows the local time and repaints itself once a
// second. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "platform/afx/runtime_class.h"
#include "platform/controls/afx_controls.h"
#include "platform/gfx/gdi.h"

// A child window showing the local time "hh:mm:ss", centred; it repaints (without erasing) on
// timer 1 every second from WM_CREATE to WM_DESTROY.
class QV_CONTROLS_API CSTimeWnd : public CWnd {
    DECLARE_DYNCREATE(CSTimeWnd)
public:
    CSTimeWnd();
    ~CSTimeWnd() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Stored only; the caller repaints. The font is not owned (null: the DC's font).
    void SetBkColor(COLORREF color) { m_crBack = color; }
    void SetTextColor(COLORREF color) { m_crText = color; }
    void SetFont(CFont* font) { m_pFont = font; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

    COLORREF m_crBack;
    COLORREF m_crText;
    CFont* m_pFont = nullptr;
};
