// The coloured dock bar.
#include "controls/layout/dock_bar.h"

IMPLEMENT_DYNAMIC(CSDockBar, CDockBar)

namespace {
constexpr COLORREF kDockBarNoColour = 0xFF000000;
}  // namespace

BOOL CSDockBar::PreCreateWindow(CREATESTRUCT& cs) {
    if (m_crBack == kDockBarNoColour)
        return CDockBar::PreCreateWindow(cs);
    // A coloured bar draws no border of its own: the creation must not make room for one.
    m_dwStyle |= CBRS_BORDER_3D;
    BOOL result = CDockBar::PreCreateWindow(cs);
    m_dwStyle &= ~CBRS_BORDER_3D;
    return result;
}

BOOL CSDockBar::OnEraseBkgnd(CDC* dc) {
    if (m_crBack == kDockBarNoColour)
        return CDockBar::OnEraseBkgnd(dc);
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_crBack);
    return TRUE;
}
