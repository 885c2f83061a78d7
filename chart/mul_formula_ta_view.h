// CQVMulFormulaTAView: a chart grid of one symbol whose size, and whose cycle and studies per
// cell, come from a "TAMulFormula:" view parameter. UI thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "chart/mul_cycle_ta_view.h"

class QV_CHART_API CQVMulFormulaTAView : public CQVMulCycleTAView {
    DECLARE_DYNCREATE(CQVMulFormulaTAView)
public:
    // A cell's entry: its cycle key and the studies of its panes in order.
    struct CellEntry {
        int cycle = 0;
        std::vector<std::string> studies;
    };
    static int CellKey(int column, int row) { return (column + 1) + 10 * (row + 1); }

    CQVMulFormulaTAView();

    BOOL PreTranslateMessage(MSG* msg) override { return CWnd::PreTranslateMessage(msg); }
    void InitialViewInfo(const tagViewInfo& info) override { CQVMulBaseView::InitialViewInfo(info); }
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    CQVBaseView* InitView(int column, int row) override;
    // The cycle paging, then every cell with an entry takes its entry's cycle and studies.
    void ToPage(int page) override;

    const std::map<int, CellEntry>& Entries() const { return m_entries; }
    const CSymbolInfo& Symbol() const { return m_symbol; }

private:
    void ApplyFormula(const std::string& text);
    void GiveSymbolToCells();
    void ApplyEntry(CView* view, int column, int row);

    CSymbolInfo m_symbol{0, ""};
    std::map<int, CellEntry> m_entries;
};
