// The clock window.
#include "controls/layout/time_wnd.h"

#include <cstdio>

#include "platform/afx/wnd_dc.h"
#include "platform/sys/wall_time.h"

// Shows a clock without storing the time: creation starts a timer, each tick of it just
// invalidates the client area, and the paint that follows reads the local time afresh, so a late
// tick delays the display but adds no drift.
IMPLEMENT_DYNCREATE(CSTimeWnd, CWnd)

namespace {
constexpr UINT_PTR kTimeWndTimer = 1;
}  // namespace

CSTimeWnd::CSTimeWnd() : m_crBack(GetSysColor(COLOR_BTNFACE)), m_crText(GetSysColor(COLOR_BTNTEXT)) {}

CSTimeWnd::~CSTimeWnd() {
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSTimeWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(AfxRegisterWndClass(0), nullptr, style, rect, parent, id);
}

int CSTimeWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    SetTimer(kTimeWndTimer, 1000);
    return 0;
}

void CSTimeWnd::OnDestroy() {
    CWnd::OnDestroy();
    KillTimer(kTimeWndTimer);
}

void CSTimeWnd::OnTimer(UINT_PTR id) {
    if (id == kTimeWndTimer)
        Invalidate(FALSE);
    else
        CWnd::OnTimer(id);
}

BOOL CSTimeWnd::OnEraseBkgnd(CDC*) {
    // OnPaint fills the whole client area itself, so erasing first would only add a flicker every
    // second.
    return TRUE;
}

void CSTimeWnd::OnPaint() {
    CPaintDC dc(this);
    // old_font stays null when no font was set, and the restore at the end is then skipped.
    CFont* old_font = m_pFont ? dc.SelectObject(m_pFont) : nullptr;
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_crBack);
    const std::tm now = qvp::LocalNow();
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    const COLORREF old_text = dc.SetTextColor(m_crText);
    dc.DrawText(text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetTextColor(old_text);
    if (old_font)
        dc.SelectObject(old_font);
}
