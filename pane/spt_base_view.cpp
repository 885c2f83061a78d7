// The split view: pane outlines, the relayout on sizing and the drag of the bars between panes.
#include "pane/spt_base_view.h"

#include <algorithm>
#include <utility>

#include "platform/afx/halftone_brush.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"

namespace {

constexpr COLORREF kSelectedPane = RGB(255, 0, 0);
constexpr COLORREF kPlainPane = RGB(0, 255, 0);

}  // namespace

IMPLEMENT_DYNCREATE(CQVSptBaseView, CQVBaseView)

CQVSptBaseView::CQVSptBaseView() = default;

CQVSptBaseView::~CQVSptBaseView() = default;

// ---- the root table ----------------------------------------------------------------------------

CQVPaneSplitter* CQVSptBaseView::CreateRootTable() {
    // The view is the table's owner and there is no parent table, which makes this the root. The
    // rectangle is the pane area of the last layout; OnSize sets it again once the window has a
    // real size.
    auto table = std::make_unique<CQVPaneSplitter>(this, nullptr);
    table->SetRect(m_rcPane);
    SetRootTable(std::move(table));
    return m_pRootTable.get();
}

void CQVSptBaseView::SetRootTable(std::unique_ptr<CQVPaneSplitter> table) {
    // Has to come before the exchange: StopTracking does nothing without a root table, and it must
    // erase the band while the drag's state still describes the old tree.
    StopTracking(0);
    m_pTrackTable = nullptr;  // it belonged to the old tree
    m_pRootTable = std::move(table);
}

// ---- drawing -----------------------------------------------------------------------------------

void CQVSptBaseView::DrawSplitter(CDC* dc, CQVPaneSplitter* table) {
    if (!table)
        return;
    // Cell rectangles are not stored but summed up on the way: in an area starting at x = 10,
    // columns of 100 and 50 give cells from 10 to 110 and from 110 to 160.
    const CRect area = table->GetRect();
    int top = area.top;
    for (int i = 0; i < table->GetRows(); ++i) {
        const int height = table->GetRowHeight(i);
        int left = area.left;
        for (int j = 0; j < table->GetColumns(); ++j) {
            const int width = table->GetColumnWidth(j);
            DrawSplitterGrid(dc, dynamic_cast<CQVPaneSplitterGrid*>(table->GetGrid(i, j)),
                             CRect(left, top, left + width, top + height));
            left += width;
        }
        top += height;
    }
}

void CQVSptBaseView::DrawSplitterGrid(CDC* dc, CQVPaneSplitterGrid* cell, const CRect& rect) {
    if (!cell)
        return;
    // A cell holding a nested table is not painted itself. The recursion takes its position from
    // the child's own rectangle, so rect goes unused here.
    if (auto* child = dynamic_cast<CQVPaneSplitter*>(cell->GetChildTable())) {
        DrawSplitter(dc, child);
        return;
    }
    // Without a dc the leaf is only marked for a later WM_PAINT, and RDW_NOCHILDREN leaves child
    // windows out of it.
    if (!dc) {
        if (GetSafeHwnd())
            ::RedrawWindow(GetSafeHwnd(), &rect, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
        return;
    }
    const COLORREF colour = cell->IsSelect() ? kSelectedPane : kPlainPane;
    CPen pen(PS_SOLID, 1, colour);
    ScopedSelectObject selected(*dc, pen);
    dc->MoveTo(rect.left, rect.bottom);
    dc->LineTo(rect.right, rect.bottom);
    dc->SetTextColor(colour);
    // DrawText takes a rectangle it may write to, hence the copy. DT_VCENTER has an effect only
    // together with DT_SINGLELINE.
    CRect text = rect;
    dc->DrawText(cell->GetName(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CQVSptBaseView::OnDraw(CDC* dc) {
    ScopedSaveDC saved(*dc);
    DrawCaption(dc);
    dc->FillSolidRect(&m_rcClient, RGB(0, 0, 0));
    DrawSplitter(dc, m_pRootTable.get());
}

void CQVSptBaseView::RecalcClient() {
    m_rcPane = m_rcClient;
}

// ---- bars --------------------------------------------------------------------------------------

void CQVSptBaseView::OnInvertTracker(const CRect& rect) {
    // PATINVERT flips the pixels on the screen, so a second call with the same rectangle restores
    // them. Callers therefore pair their calls and change m_rcTracker only between an erase and a
    // redraw.
    if (!GetSafeHwnd())
        return;
    CClientDC dc(this);
    ScopedSelectObject brush(dc, *AfxGetHalftoneBrush());
    dc.PatBlt(rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
}

int CQVSptBaseView::HitTest(CPoint point) {
    return m_pRootTable ? m_pRootTable->HitTest(point) : 0;
}

void CQVSptBaseView::SetSplitCursor(int type) {
    const LPCSTR shape = type == 1 ? IDC_SIZENS : type == 2 ? IDC_SIZEWE : IDC_ARROW;
    ::SetCursor(LoadCursor(nullptr, shape));
}

CPoint CQVSptBaseView::ClampToLimit(CPoint point) const {
    // std::clamp is undefined when the upper bound is below the lower one. The std::max prevents
    // that: with left 50 and right 40 both bounds become 50, and the point is pinned there.
    return CPoint(std::clamp(point.x, m_rcTrackLimit.left, std::max(m_rcTrackLimit.left, m_rcTrackLimit.right)),
                  std::clamp(point.y, m_rcTrackLimit.top, std::max(m_rcTrackLimit.top, m_rcTrackLimit.bottom)));
}

CRect CQVSptBaseView::GetHitRect(int type, CPoint point) {
    // The band is two pixels thick and spans the whole limit: a row bar at y = 100 covers 99 to
    // 101. Type 0 gives an empty rectangle.
    const CPoint p = ClampToLimit(point);
    if (type == 1)
        return CRect(m_rcTrackLimit.left, p.y - 1, m_rcTrackLimit.right, p.y + 1);
    if (type == 2)
        return CRect(p.x - 1, m_rcTrackLimit.top, p.x + 1, m_rcTrackLimit.bottom);
    return CRect(0, 0, 0, 0);
}

void CQVSptBaseView::StartTracking(int type) {
    if (type == 0 || !m_pTrackTable || !m_pRootTable)
        return;
    SetCapture();
    SetFocus();
    // The limit comes first because GetHitRect clamps to it. The start point is the table's, not
    // the mouse's, so a press released without a move hands the table back its own point.
    m_rcTrackLimit = m_pTrackTable->GetTrackLimitRect();
    m_ptTrack = m_pTrackTable->GetTrackBegin();
    m_bTracking = TRUE;
    m_nTrackType = type;
    m_rcTracker = GetHitRect(type, m_ptTrack);
    OnInvertTracker(m_rcTracker);
}

void CQVSptBaseView::StopTracking(int accept) {
    if (!m_bTracking || !m_pRootTable)
        return;
    m_bTracking = FALSE;  // first: releasing the capture may come back through a mouse move
    ::ReleaseCapture();
    // Erases the band before the table moves anything; after a relayout the pixels below it would
    // no longer be the ones that were inverted.
    OnInvertTracker(m_rcTracker);
    // The table lays itself out again, which invalidates the panes that changed.
    if (accept && m_pTrackTable)
        m_pTrackTable->StopTracking(m_ptTrack);
}

// ---- messages ----------------------------------------------------------------------------------

int CQVSptBaseView::OnCreate(CREATESTRUCT* cs) {
    return CQVBaseView::OnCreate(cs);
}

void CQVSptBaseView::OnSize(UINT type, int cx, int cy) {
    CQVBaseView::OnSize(type, cx, cy);
    // A minimized or empty window keeps its last layout instead of having its panes squeezed to
    // nothing.
    if (type == SIZE_MINIMIZED || cx <= 0 || cy <= 0 || !m_pRootTable)
        return;
    m_pRootTable->SetRect(m_rcPane);
    m_pRootTable->RecalcLayout();
}

void CQVSptBaseView::OnMouseMove(UINT flags, CPoint point) {
    if (!m_pRootTable) {
        CQVBaseView::OnMouseMove(flags, point);
        return;
    }
    // If another window took the capture, the button-up may never arrive here, so the drag is
    // given up and the bar stays. Outside a drag the call returns at once.
    if (::GetCapture() != GetSafeHwnd())
        StopTracking(0);
    if (!m_bTracking) {
        SetSplitCursor(HitTest(point));
        CQVBaseView::OnMouseMove(flags, point);
        return;
    }
    const CPoint p = ClampToLimit(point);
    // Erase, shift, redraw. A drag begun at y = 100 has its band at 99 to 101; a move to 105
    // shifts it by 6, to 105 to 107. Moves along the bar leave the band alone.
    if (m_nTrackType == 1 && p.y != m_rcTracker.top) {
        OnInvertTracker(m_rcTracker);
        m_rcTracker.OffsetRect(0, p.y - m_rcTracker.top);
        OnInvertTracker(m_rcTracker);
    } else if (m_nTrackType == 2 && p.x != m_rcTracker.left) {
        OnInvertTracker(m_rcTracker);
        m_rcTracker.OffsetRect(p.x - m_rcTracker.left, 0);
        OnInvertTracker(m_rcTracker);
    }
    // This is the point StopTracking hands to the table; the position that comes with the
    // button-up is not used.
    m_ptTrack = p;
}

void CQVSptBaseView::OnLButtonDown(UINT flags, CPoint point) {
    if (m_bTracking)
        return;
    if (!m_pRootTable) {
        CQVBaseView::OnLButtonDown(flags, point);
        return;
    }
    // Cleared first so that a miss leaves no pointer from an earlier drag. The root table fills in
    // the table whose bar was hit, and StartTracking refuses to begin without one.
    m_pTrackTable = nullptr;
    StartTracking(m_pRootTable->StartTracking(point, &m_pTrackTable));
    if (!m_bTracking)
        CQVBaseView::OnLButtonDown(flags, point);
}

void CQVSptBaseView::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bTracking) {
        StopTracking(1);
        return;
    }
    CQVBaseView::OnLButtonUp(flags, point);
}

void CQVSptBaseView::OnDestroy() {
    CQVBaseView::OnDestroy();
    // The drag is dropped without StopTracking, as there is no band left worth erasing in a dying
    // window. The pointer into the tree is cleared before the tree goes.
    m_pTrackTable = nullptr;
    m_bTracking = FALSE;
    m_pRootTable.reset();
}
