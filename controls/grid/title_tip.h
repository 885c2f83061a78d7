// CTitleTip: the borderless tool window a grid keeps as a member to show a cell's full text.
// While visible it passes clicks and key presses on to the window beneath it (or its parent)
// and hides. No grid here shows it (cell tips use CXTipWnd); the grid only hides it when it
// scrolls or starts an edit. UI thread only.
#pragma once

#include "controls/controls_export.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"

class QV_CONTROLS_API CTitleTip : public CWnd {
public:
    // Registers the window class "ZTitleTip" when absent (a failed registration throws the
    // resource exception).
    CTitleTip();
    ~CTitleTip() override;

    // A top-most pop-up with no parent window; `parent` receives what the tip passes on. TRUE
    // at once when the window exists already.
    virtual BOOL Create(CWnd* parent);
    BOOL DestroyWindow() override;
    // Releases the mouse when the tip holds it and hides the window; nothing without a window.
    void Hide();
    BOOL PreTranslateMessage(MSG* msg) override;

    CWnd* GetParentWnd() const { return m_pParentWnd; }
    void SetParentWnd(CWnd* parent) { m_pParentWnd = parent; }

protected:
    void OnMouseMove(UINT flags, CPoint point) override;

    // The window under a screen point, the parent when that is the tip itself; may be null.
    HWND WindowBeneath(CPoint screen) const;

    CWnd* m_pParentWnd = nullptr;  // borrowed
    CRect m_rectHover{0, 0, 0, 0};  // client co-ordinates in which a mouse move keeps the tip
    DWORD m_dwLastLButtonDown = 0xFFFFFFFF;  // 0xFFFFFFFF: no left press on the tip yet
    UINT m_dwDblClickMsecs;
    BOOL m_bCreated = FALSE;
};
