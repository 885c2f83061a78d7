// The quote panel's page tabs.
#include "views/tape/page_tab_chart.h"

#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

// Builds a row of tabs from the children of a settings key, then draws it and finds the tab under
// a point. Drawing and hit testing both divide the current rectangle into equal whole-pixel
// widths, so SetRect has to come before either. Selection is a flag on each page; changing it asks
// the owner window to repaint the bar.
CQVPageTabChart::CQVPageTabChart(CWnd* owner, CQVAttrTreeNode* node) : m_pOwner(owner), m_pNode(node) {
    m_clrLine = QVS_HasAttr(node, "LineColor") ? QVS_GetColorAttr(node, "LineColor", 0xFFFFFF)
                                               : QV_GetSysColor("Border", 150);
    for (CQVAttrTreeNode* key = QVS_GetKeyFirstChild(node); key; key = QVS_GetKeySibling(key)) {
        auto page = std::make_unique<_tagPageStr>();
        page->Name = QVS_GetStringAttr(key, "Name", "");
        // A child without a name makes no tab, so tab positions can differ from the positions of
        // the children.
        if (page->Name.empty())
            continue;
        page->CmdID = QVS_GetIntAttr(key, "CmdID", 0);
        m_pages.push_back(std::move(page));
    }
    if (!m_pages.empty())
        m_pages.front()->selected = 1;
    Invalidate();
}

void CQVPageTabChart::Invalidate() const {
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->InvalidateRect(&m_rect, FALSE);
}

CQVPageTabChart::_tagPageStr* CQVPageTabChart::Selected() const {
    for (const auto& page : m_pages)
        if (page->selected)
            return page.get();
    return nullptr;
}

// Null, or a pointer to no page of this bar, leaves nothing selected.
void CQVPageTabChart::Select(_tagPageStr* chosen) {
    for (const auto& page : m_pages)
        page->selected = page.get() == chosen ? 1 : 0;
    Invalidate();
}

CQVPageTabChart::_tagPageStr* CQVPageTabChart::HitTest(const POINT& point) const {
    // The empty test also protects the division by the page count below.
    if (m_pages.empty() || point.x < m_rect.left || point.x >= m_rect.right || point.y < m_rect.top ||
        point.y >= m_rect.bottom)
        return nullptr;
    const int w = (m_rect.right - m_rect.left) / static_cast<int>(m_pages.size());
    // With the bar at 0 to 101 and three pages, w is 33: x = 33 still gives the first page, 34 the
    // second, and 100 lies past the last boundary at 99, so it gives null.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_rect.left + static_cast<int>(i + 1) * w >= point.x)
            return m_pages[i].get();
    return nullptr;
}

void CQVPageTabChart::Draw(CDC& dc) const {
    ScopedSaveDC saved(dc);
    // Painted before the empty test, so a bar without pages still covers its rectangle.
    dc.FillSolidRect(&m_rect, m_clrBk);
    if (m_pages.empty())
        return;
    const int w = (m_rect.right - m_rect.left) / static_cast<int>(m_pages.size());
    CPen pen(PS_SOLID, 1, m_clrLine);
    ScopedSelectObject selected(dc, pen);
    if (m_pFont)
        dc.SelectObject(m_pFont);
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(m_rect.left, m_rect.top);
    dc.LineTo(m_rect.right, m_rect.top);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const int left = m_rect.left + static_cast<int>(i) * w;
        RECT text{left, m_rect.top, left + w, m_rect.bottom};
        dc.SetTextColor(m_pages[i]->selected ? m_clrSelectedText : m_clrText);
        dc.DrawText(m_pages[i]->Name, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (i > 0) {
            dc.MoveTo(left, m_rect.top);
            dc.LineTo(left, m_rect.bottom);
        }
    }
}
