// The chart grid of one symbol per cell: its cells' compact charts, their parameters and keys.
#include "chart/mul_ta_view.h"

#include "chart/mini_ta_view.h"
#include "chart/ta_settings.h"
#include "platform/gfx/gdi.h"

// Fills a grid with compact charts and passes parameters and keys on to them. Grid code reaches a
// cell's chart through this cast, which gives null for an empty cell or another kind of view, and
// such cells are skipped. Zoom and cycle keys are caught before dispatch and applied to every
// chart at once.
CQVMiniTAView* MiniChartOf(CView* view) {
    return dynamic_cast<CQVMiniTAView*>(view);
}

IMPLEMENT_DYNCREATE(CQVMulTAView, CQVMulBaseView)

CQVMulTAView::CQVMulTAView() {
    m_strClassName = "CQVMulTAView";
}

void CQVMulTAView::OnDraw(CDC* dc) {
    ScopedSaveDC saved(*dc);
    Draw(dc);
}

// Null when no view was created or it is not a CQVBaseView.
CQVBaseView* CQVMulTAView::InitView(int, int) {
    return dynamic_cast<CQVBaseView*>(CreateView("CQVMiniTAView.Mul", nullptr));
}

void CQVMulTAView::ForEachMiniChart(const std::function<void(CQVMiniTAView&)>& apply) {
    for (const _CViewGrid& cell : m_cells) {
        if (CQVMiniTAView* chart = MiniChartOf(cell.GetView()))
            apply(*chart);
    }
}

void CQVMulTAView::ChangeParam(const CView* sender, const CQVParamSet& params) {
    for (const _CViewGrid& cell : m_cells) {
        if (CQVBaseView* view = cell.GetView())
            view->ChangeParam(sender, params);
    }
}

// True means the key was a zoom key, even if no chart could zoom further.
bool CQVMulTAView::ZoomKey(UINT vk) {
    if (vk == VK_UP)
        ForEachMiniChart([](CQVMiniTAView& chart) { chart.MiniZoomIn(); });
    else if (vk == VK_DOWN)
        ForEachMiniChart([](CQVMiniTAView& chart) { chart.MiniZoomOut(); });
    else
        return false;
    return true;
}

bool CQVMulTAView::CycleKey(UINT vk) {
    if (vk != CQVMiniTAView::kKeyF8)
        return false;
    // A step of kTAMaxCycle is one back after the modulo: with twelve cycles, (5 + 11) % 12 = 4.
    // Each chart steps from its own cycle, so differing charts stay apart.
    const int step = ::GetKeyState(VK_SHIFT) < 0 ? kTAMaxCycle : 1;
    ForEachMiniChart([step](CQVMiniTAView& chart) {
        chart.MiniSetCycle((chart.State().cycle + step) % (kTAMaxCycle + 1));
    });
    return true;
}

BOOL CQVMulTAView::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const UINT vk = static_cast<UINT>(msg->wParam);
        // TRUE ends the message here. Otherwise a focused chart would handle the same key again in
        // its OnKeyDown and step twice.
        if (ZoomKey(vk) || CycleKey(vk))
            return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}
