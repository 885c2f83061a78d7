// The quote panel's drawing object base.
#include "views/tape/base_td_obj.h"

#include "pane/base_view.h"
#include "platform/gfx/gdi.h"

// Lets a drawing object either paint itself or, without a device context, ask the owner window to
// repaint its rectangle. StackTdObjects places a vector of such objects from top to bottom and has
// each placed one redo its layout.
void CQVBaseTdObj::Draw(CDC* dc) {
    if (dc) {
        DrawContent(dc);
        return;
    }
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->InvalidateRect(&m_rect, FALSE);
}

bool CQVBaseTdObj::HitTest(const POINT& point) const {
    return point.x >= m_rect.left && point.x < m_rect.right && point.y >= m_rect.top && point.y < m_rect.bottom;
}

void CQVBaseTdObj::FillBackground(CDC& dc) const {
    dc.FillSolidRect(&m_rect, m_clrBk);
}

void StackTdObjects(const std::vector<std::unique_ptr<CQVBaseTdObj>>& objects, const RECT& area) {
    int y = area.top;
    for (size_t i = 0; i < objects.size(); ++i) {
        const int h = objects[i]->GetHeight();
        if (h <= 0)
            continue;
        // Last means last in the vector: in an area from 0 to 100, heights 20, -1 and 30 give 0 to
        // 20 and 20 to 100.
        const int bottom = i + 1 == objects.size() ? area.bottom : y + h;
        objects[i]->SetRect(RECT{area.left, y, area.right, bottom});
        objects[i]->RecalcLayout();
        y = bottom;
    }
}
