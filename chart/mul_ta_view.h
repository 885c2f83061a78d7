// CQVMulTAView: the chart grid of one symbol per cell, each cell a compact period chart; symbols,
// paging and the active cell are the multi-symbol grid's. UI thread only.
#pragma once

#include <functional>

#include "chart/chart_export.h"
#include "pane/mul_base_view.h"

class CQVMiniTAView;

// The compact chart of a cell's view, or null for a view of another kind.
QV_CHART_API CQVMiniTAView* MiniChartOf(CView* view);

class QV_CHART_API CQVMulTAView : public CQVMulBaseView {
    DECLARE_DYNCREATE(CQVMulTAView)
public:
    CQVMulTAView();

    BOOL PreTranslateMessage(MSG* msg) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    CQVBaseView* InitView(int column, int row) override;

    // Every cell's compact chart in order.
    void ForEachMiniChart(const std::function<void(CQVMiniTAView&)>& apply);

protected:
    void OnDraw(CDC* dc) override;
    // Up and Down zoom every cell; F8 and Shift+F8 step each cell's cycle. True when consumed.
    bool ZoomKey(UINT vk);
    bool CycleKey(UINT vk);
};
