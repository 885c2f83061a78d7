// The period chart's painting: the memory surface rendered when dirty and copied to the screen,
// the panes with their drawn lines, the pane separators and the study tabs of the bottom strip.
#include <string>

#include "chart/base_data_dlg.h"
#include "chart/qv_chart.h"
#include "chart/ta_settings.h"
#include "pane/draw_line_man.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

constexpr COLORREF kStripBack = RGB(28, 28, 28);
constexpr COLORREF kSelectedTabText = RGB(0, 224, 224);

}  // namespace

// Redrawing and copying are separate: the chart is rendered to the memory surface only when
// m_dirty is set, so an ordinary repaint just copies the finished picture.
void CQVChart::OnDraw(CDC* dc) {
    DrawCaption(dc);
    CDC* surface = GetMemDC();
    // Without a surface the area is filled with the background colour, and m_dirty stays set so
    // the chart is rendered once a surface exists.
    if (!surface) {
        dc->FillSolidRect(&m_rcClient, g_TASettings.Color(TACLR_BK));
        return;
    }
    if (m_dirty) {
        RenderChart(surface);
        m_dirty = false;
    }
    dc->BitBlt(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcClient.Height(), surface, m_rcClient.left,
               m_rcClient.top, SRCCOPY);
}

void CQVChart::RenderChart(CDC* dc) {
    ScopedSaveDC saved(*dc);
    DrawTabs(dc);
    // This chart's lines convert against its own bars, whichever chart owns line drawing.
    const DrawLineBarFunc bound = g_DrawLineManager->GetKLineFunc();
    // The manager is shared, so the previous callback is kept and put back after the loop;
    // otherwise another chart's lines would be converted against this chart's bars.
    g_DrawLineManager->SetKLineFunc(BarCallback());
    for (const auto& pane : m_panes) {
        pane->Draw(dc);
        double max = 0;
        double min = 0;
        pane->GetMaxMin(max, min);
        const std::string key = DrawLineKey(pane->GetStudyName());
        const CRect area = pane->GetStudyRect();
        // The manager needs this pane's rectangle, value range and bar range before DrawAll can
        // place the lines. The key comes from the study name, so lines belong to a study, not to a
        // pane position.
        g_DrawLineManager->Reset(key, area, static_cast<float>(max), static_cast<float>(min),
                                 static_cast<float>(m_state.from), static_cast<float>(m_state.to));
        g_DrawLineManager->DrawAll(key, dc, nullptr);
    }
    g_DrawLineManager->SetKLineFunc(bound);
    DrawSeparators(dc);
    // The data box is a window of its own and is not part of the surface, so it has to be
    // repainted separately.
    if (m_baseBox && m_baseBox->GetSafeHwnd())
        m_baseBox->Invalidate(TRUE);
}

void CQVChart::DrawSeparators(CDC* dc) {
    CQVPaneSplitter* table = GetRootTable();
    if (!table)
        return;
    CPen pen(PS_SOLID, 0, g_TASettings.Color(TACLR_COORD_PEN));
    // Declared after the pen, so it is destroyed first and the pen is deselected before it is
    // deleted.
    ScopedSelectObject use(*dc, pen);
    for (int i = 0; i < table->GetRows(); ++i) {
        const CRect cell = table->GetGridRect(i, 0);
        dc->MoveTo(cell.left, cell.bottom);
        dc->LineTo(cell.right, cell.bottom);
    }
}

void CQVChart::DrawTabs(CDC* dc) {
    ScopedSaveDC saved(*dc);
    if (CFont* font = QV_GetSysFont("TACOORD"))
        dc->SelectObject(font);
    dc->FillSolidRect(&m_rcStrip, kStripBack);
    CPen pen(PS_SOLID, 1, g_TASettings.Color(TACLR_GRID));
    CBrush brush(g_TASettings.Color(TACLR_BOX_FILL));
    ScopedSelectObject usePen(*dc, pen);
    ScopedSelectObject useBrush(*dc, brush);
    dc->SetBkColor(kStripBack);
    // OnLButtonDown tests clicks against these rectangles and uses the same index for m_tabNames,
    // so both must keep the same order.
    m_tabRects.clear();
    int left = m_rcStrip.left;
    for (size_t i = 0; i < m_tabNames.size(); ++i) {
        const CSize size = dc->GetTextExtent(m_tabNames[i]);
        // A text 30 pixels wide gives a tab of 34, and the next tab starts at its right edge.
        const CRect tab(left, m_rcStrip.top, left + size.cx + 4, m_rcStrip.bottom + 1);
        // Tabs that do not fit are neither drawn nor recorded, so they cannot be clicked.
        if (tab.right > m_rcStrip.right)
            break;
        dc->Rectangle(&tab);
        dc->SetTextColor(static_cast<int>(i) == m_selectedTab ? kSelectedTabText
                                                               : g_TASettings.Color(TACLR_BOX_TEXT));
        CRect text = tab;
        dc->DrawText(m_tabNames[i], &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        m_tabRects.push_back(tab);
        left = tab.right;
    }
}

LRESULT CQVChart::OnRedrawView(WPARAM, LPARAM) {
    Redraw();
    return 1;
}
