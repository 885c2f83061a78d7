// The information bar's object bases: frame, background and invalidation of a cell.
#include "views/ticker/base_ib_obj.h"

#include "platform/gfx/gdi.h"
#include "views/ticker/info_status_bar.h"
#include "views/ticker/ticker_splitter.h"

// Draws one cell of the information bar and keeps its area up to date. The bar calls Draw with its
// memory surface when it paints. Objects call Draw with null when something changed, which only
// invalidates, so the new picture appears at the bar's next paint. CQVBaseIBObj paints frame and
// inside; CQVBaseWndIBObj paints the frame alone and keeps a child window placed over the inside.
IMPLEMENT_DYNAMIC(CQVBaseIBObj, CObject)
IMPLEMENT_DYNAMIC(CQVBaseWndIBObj, CQVBaseIBObj)

CQVBaseIBObj::CQVBaseIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVSession(1), m_pNode(node), m_pCell(cell), m_pBar(bar) {}

// CSConnectFlagIBObj, CQVIndexIBObj and CQVLayoutIBObj make the same call in their own
// destructors, while their event overrides still exist.
CQVBaseIBObj::~CQVBaseIBObj() {
    DelClientData(this);
}

CRect CQVBaseIBObj::GetCellRect() const {
    return m_pCell ? m_pCell->GetCellRect() : CRect(0, 0, 0, 0);
}

// Goes through the virtual GetRect, so an override there moves both the drawn inside and the child
// window.
CRect CQVBaseIBObj::InnerRect() const {
    CRect rect;
    GetRect(&rect);
    return rect;
}

void CQVBaseIBObj::Draw(CDC* dc) {
    if (!m_pCell)
        return;
    const CRect cell = m_pCell->GetCellRect();
    if (!dc) {
        if (m_pBar && m_pBar->GetSafeHwnd())
            m_pBar->InvalidateRect(&cell, FALSE);
        return;
    }
    DrawBorder(dc, cell);
    DrawContent(dc, InnerRect());
}

void CQVBaseIBObj::OnSize() {
    Draw(nullptr);
}

void CQVBaseIBObj::OnRButtonDown(CPoint) {}

void CQVBaseIBObj::OnLButtonDblClk(CPoint) {}

void CQVBaseIBObj::GetRect(RECT* out) const {
    if (!out)
        return;
    CRect rect(0, 0, 0, 0);
    if (m_pCell) {
        rect = m_pCell->GetCellRect();
        const int border = m_pBar ? m_pBar->Border() : 0;
        rect.DeflateRect(border, border);
    }
    *out = rect;
}

// Without a bar the border counts as 0, so the return below also guards the use of m_pBar for the
// colour.
void CQVBaseIBObj::DrawBorder(CDC* dc, const CRect& rect) {
    const int border = m_pBar ? m_pBar->Border() : 0;
    if (border <= 0)
        return;
    CPen pen(PS_SOLID, border, m_pBar->BorderColor());
    ScopedSelectObject selected(*dc, pen);
    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.right, rect.top);
    dc->LineTo(rect.right, rect.bottom);
    dc->LineTo(rect.left, rect.bottom);
    dc->LineTo(rect.left, rect.top);
}

void CQVBaseIBObj::DrawContent(CDC* dc, const CRect& rect) {
    dc->FillSolidRect(&rect, m_pBar ? m_pBar->BkColor() : 0);
}

void CQVBaseIBObj::OnTimer(UINT_PTR) {}

CQVBaseWndIBObj::CQVBaseWndIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVBaseIBObj(bar, node, cell) {}

// The window is destroyed here, while its CWnd object is still whole; the pointer frees that
// object afterwards.
CQVBaseWndIBObj::~CQVBaseWndIBObj() {
    if (m_pWindow && m_pWindow->GetSafeHwnd())
        m_pWindow->DestroyWindow();
}

CRect CQVBaseWndIBObj::WindowRect() const {
    return InnerRect();
}

void CQVBaseWndIBObj::Draw(CDC* dc) {
    if (!m_pCell)
        return;
    const CRect cell = m_pCell->GetCellRect();
    if (dc) {
        DrawBorder(dc, cell);
        return;
    }
    if (!m_pBar || !m_pBar->GetSafeHwnd())
        return;
    const int b = m_pBar->Border();
    // The side strips run the full height and own the corners. For a cell of (0, 0, 100, 20) and a
    // border of 1 the top strip is (1, 0, 99, 1) and the left one (0, 0, 1, 20).
    const CRect strips[] = {
        {cell.left + b, cell.top, cell.right - b, cell.top + b},
        {cell.left + b, cell.bottom - b, cell.right - b, cell.bottom},
        {cell.left, cell.top, cell.left + b, cell.bottom},
        {cell.right - b, cell.top, cell.right, cell.bottom},
    };
    for (const CRect& strip : strips)
        m_pBar->InvalidateRect(&strip, FALSE);
}

void CQVBaseWndIBObj::OnSize() {
    Draw(nullptr);
    if (m_pWindow && m_pWindow->GetSafeHwnd()) {
        const CRect rect = WindowRect();
        m_pWindow->MoveWindow(rect, TRUE);
    }
}
