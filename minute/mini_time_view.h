// CQVMiniTimeView: the compact intraday chart of one symbol (today only, the compact painter
// layout with the "none" and the study lower panes); a double click opens the system intraday
// layout for its symbol. CQVMulTimeView: a grid of them, one symbol per cell, cells made through
// the view manager as "CQVMiniTimeView.Mul". UI thread only.
#pragma once

#include "minute/minute_export.h"
#include "minute/tv_chart_view.h"
#include "pane/mul_base_view.h"

class QV_MINUTE_API CQVMiniTimeView : public CTVChartView {
    DECLARE_DYNCREATE(CQVMiniTimeView)
public:
    CQVMiniTimeView();
    ~CQVMiniTimeView() override;

    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;

    void vRecvNewMarketStatus(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;
    void vRecvNewMin(const CSymbolInfo& symbol) override;
    void vRecvMinRecovery(const CSymbolInfo& symbol, const qvb::xdate& date) override;

    void OnDestroy() override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

    void BuildStudyBars();

private:
    void Refill();
};

class QV_MINUTE_API CQVMulTimeView : public CQVMulBaseView {
    DECLARE_DYNCREATE(CQVMulTimeView)
public:
    CQVMulTimeView();

    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    CQVBaseView* InitView(int column, int row) override;

protected:
    void OnDraw(CDC* dc) override;
};
