// CQVMulCycleTAView: a 2 x 2 chart grid showing one symbol in four consecutive cycles, paged
// through the twelve cycles with F8 and Shift+F8. UI thread only.
#pragma once

#include "chart/mul_ta_view.h"

class QV_CHART_API CQVMulCycleTAView : public CQVMulTAView {
    DECLARE_DYNCREATE(CQVMulCycleTAView)
public:
    static constexpr int kFirstPage = 9;
    static constexpr int kPagedCells = 11;

    CQVMulCycleTAView();

    BOOL PreTranslateMessage(MSG* msg) override;
    void InitialViewInfo(const tagViewInfo& info) override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    // The grid's parameters go to no cell.
    void ChangeParam(const CView*, const CQVParamSet&) override {}
    CQVBaseView* InitView(int column, int row) override;
    void ToPage(int page) override;
};
