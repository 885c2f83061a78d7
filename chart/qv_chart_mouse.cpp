// The period chart's mouse: the cursor that follows it, pane activation, the drag that zooms to
// a range (or opens the range statistics with Ctrl), the study tabs, maximising panes by double
// click, the day detail, the context menus, and the hand-over to the line tool while it works.
#include <algorithm>
#include <cstdlib>

#include "chart/dialogs.h"
#include "chart/qv_chart.h"
#include "chart/ta_chart_math.h"
#include "chart/ta_settings.h"
#include "pane/draw_line_man.h"
#include "study/study_info.h"

// Gives -1 outside the grid and also for a splitter row that has no pane, so a result of 0 or more
// can index m_panes.
int CQVChart::GetPaneAt(CPoint point) const {
    CQVPaneSplitter* table = GetRootTable();
    int row = -1;
    int column = 0;
    if (!table || !table->PtInGrid(point, nullptr, &row, &column))
        return -1;
    return row >= 0 && row < PaneCount() ? row : -1;
}

void CQVChart::ActivatePane(int i) {
    if (i < 0 || i >= PaneCount())
        return;
    m_activePane = i;
    // Every pane is told its state, which leaves exactly one marked as active.
    for (int k = 0; k < PaneCount(); ++k)
        m_panes[static_cast<size_t>(k)]->SetActiveWindow(k == i ? 1 : 0);
}

void CQVChart::OnLButtonDown(UINT flags, CPoint point) {
    // While a line is being drawn the tool takes over the mouse. A click outside a pane's study
    // area is swallowed: it neither activates a pane nor starts a drag.
    if (g_DrawLineManager->GetDrawStatus() != DRAWSTATUS_IDLE) {
        if (CTAWindow* pane = Pane(GetPaneAt(point)); pane && pane->GetStudyRect().PtInRect(point)) {
            double max = 0;
            double min = 0;
            pane->GetMaxMin(max, min);
            g_DrawLineManager->OnLButtonDown(flags, point, DrawLineKey(pane->GetStudyName()), pane->GetStudyRect(),
                                             static_cast<float>(max), static_cast<float>(min),
                                             static_cast<float>(m_state.from), static_cast<float>(m_state.to));
        }
        return;
    }
    m_state.mouseCursorMode = true;
    const int i = GetPaneAt(point);
    if (i >= 0 && i != m_activePane) {
        ActivatePane(i);
        Redraw();
    }
    // A range can be dragged only in the first pane and with chart type 2.
    if (i == 0 && m_state.mainChartType == 2) {
        m_state.dragPane = 0;
        m_state.dragStartX = m_state.dragCurX = point.x;
        m_state.dragStartY = m_state.dragCurY = point.y;
        m_state.dragging = true;
        CRect area = m_panes[0]->GetStudyRect();
        // ClipCursor expects screen coordinates. The pointer is held inside the study area until
        // OnLButtonUp releases it.
        ClientToScreen(&area);
        ::ClipCursor(&area);
    }
    if (m_rcStrip.PtInRect(point)) {
        for (size_t t = 0; t < m_tabRects.size(); ++t) {
            if (!m_tabRects[t].PtInRect(point))
                continue;
            // The first tab opens the picker; the others name their study directly.
            if (t != 0)
                SetPaneStudy(0, m_tabNames[t].c_str());
            else
                PickStudy(0, STUDY_PLACE_SUB, false);
            m_selectedTab = static_cast<int>(t);  // the clicked tab, also when "全部" chose a study
            Redraw();
            break;
        }
    }
    CQVSptBaseView::OnLButtonDown(flags, point);
}

void CQVChart::OnLButtonUp(UINT flags, CPoint point) {
    if (g_DrawLineManager->GetDrawStatus() != DRAWSTATUS_IDLE) {
        if (CTAWindow* pane = Pane(GetPaneAt(point)); pane && pane->GetStudyRect().PtInRect(point))
            g_DrawLineManager->OnLButtonUp(flags, point, DrawLineKey(pane->GetStudyName()));
        return;
    }
    m_state.mouseCursorMode = true;
    // dragPane is -1 when no drag is running, which also equals the result for a point outside the
    // panes; the dragging flag tells these cases apart.
    if (GetPaneAt(point) == m_state.dragPane) {
        m_state.dragCurX = point.x;
        m_state.dragCurY = point.y;
        if (m_state.dragging) {
            ::ClipCursor(nullptr);
            m_state.dragging = false;  // the selection band is not drawn once the drag is over
            Redraw();
            // Must run before the drag coordinates are reset below, since it reads the range from
            // them.
            SelectRange();
        }
    }
    // Still dragging here means the button was released outside the starting pane: the selection
    // is dropped, but the pointer must be set free.
    if (m_state.dragging)
        ::ClipCursor(nullptr);
    m_state.dragStartX = m_state.dragCurX = point.x;
    m_state.dragStartY = m_state.dragCurY = point.y;
    m_state.dragPane = -1;
    m_state.dragging = false;
    CQVSptBaseView::OnLButtonUp(flags, point);
}

void CQVChart::SelectRange() {
    // A movement shorter than half a bar counts as a click; with bars 8 pixels wide, that is less
    // than 4 pixels.
    if (m_panes.empty() || std::abs(m_state.dragStartX - m_state.dragCurX) < m_state.barWidth * 0.5)
        return;
    const CRect area = m_panes[0]->GetStudyRect();
    const int s = tachart::BarOffsetAt(m_state.dragStartX, area.left, area.Width(), m_state.barWidth);
    const int e = tachart::BarOffsetAt(m_state.dragCurX, area.left, area.Width(), m_state.barWidth);
    if (::GetKeyState(VK_CONTROL) < 0) {
        // The drag may run either way, so the ends are put in order: with from = 100 and offsets
        // 30 and 10, the statistics cover bars 110 to 130.
        chartdlg::RunRegionDialog(*this, m_state.from + std::min(s, e), m_state.from + std::max(s, e));
        return;
    }
    // Dragging to the right zooms to the chosen bars, dragging to the left zooms out one step as
    // the Down key does. Start and end on the same bar change nothing.
    if (s < e) {
        const tachart::DragZoom z = tachart::DragZoomOf(s, e, m_state.from, m_state.visibleCount, m_state.recordCount);
        if (!z.changed)
            return;
        m_state.visibleCount = z.visible;
        CalcBarWidth();
        m_state.to = z.to;
        m_state.from = z.from;
        CalcAllMaxMin();
        Redraw();
    } else if (e < s) {
        RunKey(VK_DOWN, 0);
    }
}

void CQVChart::OnMouseMove(UINT flags, CPoint point) {
    if (g_DrawLineManager->GetDrawStatus() != DRAWSTATUS_IDLE) {
        g_DrawLineManager->OnMouseMove(flags, point, nullptr);
        return;
    }
    // Windows can send a move message although the pointer stayed in place; comparing positions
    // avoids a needless redraw.
    if ((point.x != m_state.mouseX || point.y != m_state.mouseY)) {
        if (CTAWindow* pane = Pane(GetPaneAt(point))) {
            if (m_state.dragging) {
                m_state.dragCurX = point.x;
                m_state.dragCurY = point.y;
            }
            int index = 0;
            double value = 0;
            pane->GetCursorValue(point, index, value);
            // The bar and value are recorded even while no cursor is shown, and the double click
            // relies on them. Outside the panes the last ones are kept.
            m_state.cursor = index;
            m_state.cursorValue = value;
            m_state.mouseX = point.x;
            m_state.mouseY = point.y;
            m_state.mouseCursorMode = true;
            Redraw();
        }
    }
    CQVSptBaseView::OnMouseMove(flags, point);
}

BOOL CQVChart::OnMouseWheel(UINT flags, short delta, CPoint point) {
    m_state.mouseCursorMode = true;
    return CQVSptBaseView::OnMouseWheel(flags, delta, point);
}

void CQVChart::OnLButtonDblClk(UINT flags, CPoint point) {
    m_state.mouseCursorMode = true;
    m_state.mouseX = point.x;
    m_state.mouseY = point.y;
    const int i = GetPaneAt(point);
    if (i == 0) {
        const std::vector<TABaseData>& bars = m_data.GetBaseDataVec();
        const int cursor = m_state.cursor;
        if (m_state.mainChartType == 2 && m_state.cycle == 0 && cursor > 0 &&
            static_cast<size_t>(cursor) < bars.size()) {
            const TABaseData& bar = bars[static_cast<size_t>(cursor)];
            const double centre = CursorX();
            // The click must hit the bar itself: its value between low and high, and its x close
            // to the centre. With a bar width of 10 that allows 4 pixels on either side.
            if (bar.high >= m_state.cursorValue && m_state.cursorValue >= bar.low &&
                std::abs(point.x - centre) <= m_state.barWidth / 2.5) {
                m_state.cursorShown = true;
                ShowBaseDataBox(false);
                Redraw();
                chartdlg::RunDayDetail(*this);
                SetFocus();
                return;
            }
        }
        // A double click elsewhere in the first pane turns the cursor on or off, together with its
        // data box.
        if (m_state.cursorShown) {
            m_state.cursorShown = false;
            m_state.cursor = -1;
            ShowBaseDataBox(false);
        } else {
            m_state.cursorShown = true;
            int index = 0;
            double value = 0;
            m_panes[0]->GetCursorValue(point, index, value);
            m_state.cursor = index;
            m_state.cursorValue = value;
            ShowBaseDataBox(true);
        }
        Redraw();
    } else if (i > 0) {
        // A double click on a lower pane restores the layout if a pane is maximised; otherwise it
        // maximises the clicked one, provided there are more than two panes.
        if (m_maxPane >= 0)
            RestorePanes();
        else if (PaneCount() > 2)
            MaximisePane(i);
    }
    CQVSptBaseView::OnLButtonDblClk(flags, point);
}

void CQVChart::OnRButtonUp(UINT flags, CPoint point) {
    const int i = GetPaneAt(point);
    // A click outside the panes still opens the menu, for whichever pane was active before.
    if (i >= 0) {
        ActivatePane(i);
        Redraw();
    }
    TrackMenu(point);
    CQVSptBaseView::OnRButtonUp(flags, point);
}

void CQVChart::StopTracking(int accept) {
    // While a pane is maximised, the splitter drag is ended with 0 in place of the caller's value,
    // so it is not accepted and the layout stays.
    if (m_maxPane >= 0) {
        CQVSptBaseView::StopTracking(0);
        return;
    }
    // Tested before the base call, which ends the tracking. The panes are laid out again only when
    // a splitter was really being moved.
    if (!IsTracking() || !GetRootTable()) {
        CQVSptBaseView::StopTracking(accept);
        return;
    }
    CQVSptBaseView::StopTracking(accept);
    LayoutPanes();
    Redraw();
}

BOOL CQVChart::PreTranslateMessage(MSG* msg) {
    // Calls CWnd directly, so any message translation in CQVSptBaseView is passed over.
    return CWnd::PreTranslateMessage(msg);
}
