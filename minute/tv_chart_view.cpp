// The shared part of the compact and past-day intraday views.
#include "minute/tv_chart_view.h"

#include "study/study_info.h"
#include "util/install_paths.h"

// Keeps the painted chart in a memory surface and copies it to the window, so a repaint with
// nothing changed costs one copy. Layout runs from the client rectangle through the painter's
// layout to Redraw, which sets dirty and invalidates. OnDraw repaints the surface when dirty is
// set; with no surface it returns early and dirty stays set for a later paint.
IMPLEMENT_DYNAMIC(CTVChartView, CQVBaseView)

CTVChartView::CTVChartView() : CQVSession(0), model(std::make_unique<CTVData>()), studyData(true) {
    // The study pane finds its studies in the system table, read once per process.
    TAF_InitTAStudyInfo(QV_GetSysPath(0) + "/TA/", false);
    painter.Init();
    painter.view = this;
    // A raw pointer: replacing the model means setting this again.
    painter.model = model.get();
}

CTVChartView::~CTVChartView() {
    // Released here because studyData and model are destroyed before painter.
    painter.Release();
}

void CTVChartView::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    painter.AttachData(&studyData);
    RecalcLayout();
}

void CTVChartView::RecalcLayout() {
    if (!GetSafeHwnd())
        return;
    GetClientRect(&m_rcClient);
    m_rcCaption = CRect();
    if (m_rcClient.Width() > 0 && m_rcClient.Height() > 0)
        InitMemDC(m_rcClient);
    RecalcClient();
}

void CTVChartView::RecalcClient() {
    painter.Layout(m_rcClient);
    Redraw();
}

void CTVChartView::Redraw() {
    dirty = 1;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CTVChartView::OnDraw(CDC* dc) {
    CDC* surface = GetMemDC();
    if (!surface)
        return;
    if (dirty) {
        painter.Draw(*surface);
        dirty = 0;
    }
    dc->BitBlt(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcClient.Height(), surface, m_rcClient.left,
               m_rcClient.top, SRCCOPY);
}
