// The captioned docking bar: its caption while docked, the close and pin buttons with their
// tips, the focus-dependent caption colour, and the pages it hands the auto-hide strips.
#include "controls/layout/stud_bar.h"

#include <algorithm>

#include "controls/layout/library_module_internal.h"
#include "controls/layout/stud_bar_internal.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/tooltip.h"

// Keeps a caption above the client area of a docked control bar and runs its close and pin
// buttons. NcCalcClient reserves the strip, NcPaintGripper paints it and so sets the button
// rectangles, and the mouse handlers test those rectangles after converting to window
// co-ordinates. OnCreate makes the font, buttons and tooltip and OnDestroy releases them, so the
// mouse handlers check the pointers first. OnUpdateCmdUI refreshes the active flag, which picks
// the caption colours.
IMPLEMENT_DYNAMIC(CSStudBar, CSSizingControlBar)

CSStudBar::CSStudBar() = default;
CSStudBar::~CSStudBar() = default;

int CSStudBar::OnCreate(CREATESTRUCT* cs) {
    if (CSSizingControlBar::OnCreate(cs) == -1)
        return -1;
    const LOGFONTA lf = QvControlsSmallSongFont();
    m_font.CreateFontIndirect(&lf);

    m_pCloseBtn = std::make_unique<CSIconCloseDrawButton>();
    m_pStudBtn = std::make_unique<CSIconVStudDrawButton>();
    // The buttons must exist by now, since they are passed by reference and given this tooltip's
    // handle.
    m_hToolTip = MakeCaptionButtonTips(this, *m_pCloseBtn, *m_pStudBtn);
    return 0;
}

void CSStudBar::OnDestroy() {
    if (m_hToolTip && ::IsWindow(m_hToolTip))
        ::DestroyWindow(m_hToolTip);
    m_hToolTip = nullptr;
    m_pCloseBtn.reset();
    m_pStudBtn.reset();
    m_font.DeleteObject();
    CSSizingControlBar::OnDestroy();
}

// Only the four docked sides lose the strip; other ids, such as the floating dock bar's, keep the
// base result. The clamp stops the client height going negative: top 4, bottom 15 and gripper 18
// give top 15.
void CSStudBar::NcCalcClient(RECT* rect, UINT dock_bar_id) {
    CSSizingControlBar::NcCalcClient(rect, dock_bar_id);
    if (dock_bar_id >= AFX_IDW_DOCKBAR_TOP && dock_bar_id <= AFX_IDW_DOCKBAR_BOTTOM)
        rect->top = std::min<LONG>(rect->top + m_cyGripper, rect->bottom);
}

void CSStudBar::NcPaintGripper(CDC* dc, CRect client) {
    if (IsFloating())
        return;
    CRect caption(client.left, client.top - m_cyGripper, client.right, client.top);
    // Two extra pixels above and below: an 18-pixel gripper gives a 22-pixel caption.
    caption.InflateRect(0, 2);
    DrawBarCaption(dc, GetWindowText(), &m_font, m_pStudBtn.get(), m_pCloseBtn.get(), m_bActive, TRUE, caption);
}

void CSStudBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {
    if (IsFloating())
        return;
    HWND focus = ::GetFocus();
    const BYTE active = focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus)) ? 1 : 0;
    // Repainting only on a change keeps repeated calls from redrawing a steady caption.
    if (active != m_bActive) {
        m_bActive = active;
        SendMessage(WM_NCPAINT);
    }
}

BOOL CSStudBar::PreTranslateMessage(MSG* msg) {
    // The tool is added without TTF_SUBCLASS, so the tooltip sees the mouse only through this
    // relay.
    if (m_hToolTip && ::IsWindow(m_hToolTip))
        ::SendMessage(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    return CSSizingControlBar::PreTranslateMessage(msg);
}

void CSStudBar::GetAutoHideInfo(int& current, CSAutoHidePages& pages) {
    current = 0;
    auto page = std::make_unique<CSAutoHidePageItem>();
    page->m_strText = GetWindowText();
    pages.push_back(std::move(page));
}

void CSStudBar::RecalcLayout() {
    CRect client;
    GetClientRect(&client);
    // Resends the unchanged size so the WM_SIZE handling runs again.
    SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

void CSStudBar::OnLButtonDown(UINT flags, CPoint pt) {
    SetFocus();
    // The caption and its buttons are there only while the bar is docked.
    if (!IsFloating() && m_pCloseBtn && m_pStudBtn) {
        const CPoint at = BarClientToWindow(this, pt);
        if (m_pCloseBtn->m_rect.PtInRect(at)) {
            m_pCloseBtn->m_nState = CSDrawButton::kPressed;
            m_pCloseBtn->Redraw(nullptr);
            if (m_pDockSite)
                m_pDockSite->ShowControlBar(this, FALSE, FALSE);
            return;
        }
        if (m_pStudBtn->m_rect.PtInRect(at)) {
            m_pStudBtn->m_nState = CSDrawButton::kPressed;
            m_pStudBtn->Redraw(nullptr);
            // Posted, so the frame acts on the bar only after this handler has returned.
            if (m_pDockSite && m_pDockSite->m_hWnd)
                m_pDockSite->PostMessage(SWM_AUTOHIDEON, m_nDockBarID, reinterpret_cast<LPARAM>(this));
            return;
        }
    }
    CSSizingControlBar::OnLButtonDown(flags, pt);
}

void CSStudBar::OnMouseMove(UINT flags, CPoint pt) {
    // A leave request is spent once it fires, so it is renewed after OnMouseLeave clears the flag;
    // a failed request is retried on the next move.
    if (!m_bTrackingLeave)
        m_bTrackingLeave = QvControlsTrackMouseLeave(m_hWnd) ? 1 : 0;
    if (m_pCloseBtn && m_pStudBtn) {
        const CPoint at = BarClientToWindow(this, pt);
        m_pCloseBtn->UpdateHover(at.x, at.y);
        m_pStudBtn->UpdateHover(at.x, at.y);
    }
    CSSizingControlBar::OnMouseMove(flags, pt);  // the edge tracking
}

void CSStudBar::OnMouseLeave() {
    m_bTrackingLeave = 0;
    if (m_pCloseBtn && m_pStudBtn) {
        m_pCloseBtn->UpdateHover(-100, -100);
        m_pStudBtn->UpdateHover(-100, -100);
    }
    CSSizingControlBar::OnMouseLeave();
}

BOOL CSStudBar::OnEraseBkgnd(CDC* dc) {
    return CWnd::OnEraseBkgnd(dc);
}
