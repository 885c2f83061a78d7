// CQVMiniTAView: the compact period chart of layouts and chart grids: one symbol's bars in a main
// pane and at most one study pane, without caption, splitter, tabs or menus. The panes
// (CTAWindow in compact mode) paint, the CTAState is the model, this view turns data events,
// keys and the grids' calls into model calls. A double click opens the symbol in the full
// technical-analysis layout. UI thread only (window messages and the frame's data events).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chart/chart_export.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "clientdata/session/qv_session.h"
#include "pane/base_view.h"

class QV_CHART_API CQVMiniTAView : public CQVBaseView, public CQVSession {
    DECLARE_DYNCREATE(CQVMiniTAView)
public:
    static constexpr int kFirstVisible = 20;
    static constexpr int kMaxPanes = 2;
    static constexpr UINT kKeyF8 = 0x77;  // steps the cycle

    CQVMiniTAView();
    ~CQVMiniTAView() override;

    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;
    void InitialViewInfo(const tagViewInfo& info) override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void RecalcLayout() override;
    void RecalcClient() override;

    void vRecvNewMarketStatus(const CSymbolInfo&, const CMarketStatus&) override {}
    void vRecvMarketStatusRecovery(const CSymbolInfo&, const CMarketStatus&) override {}
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent&) override {}
    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;
    void vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type) override;
    void vRecvNewTmk(const CSymbolInfo& symbol, const unsigned& count) override;
    void vRecvTmkRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) override;

    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

    // The operations the chart grids call.
    void MiniZoomIn();
    void MiniZoomOut();
    // A key above the last cycle counts as the day cycle.
    void MiniSetCycle(int key);
    // One pane per name (at most two; none keeps a main pane without a study).
    void MiniSetStudies(const std::vector<std::string>& names);
    void HideMiniValues();
    // Studies, scales and a repaint after the grid changed what the chart shows.
    void Refresh();

    // What the tests read.
    CTAState& State() { return m_state; }
    const CTAState& State() const { return m_state; }
    CTAData& Data() { return m_data; }
    int PaneCount() const { return static_cast<int>(m_panes.size()); }
    CTAWindow* Pane(int i) const { return i >= 0 && i < PaneCount() ? m_panes[static_cast<size_t>(i)].get() : nullptr; }
    bool ShowsValues() const { return m_showValue != 0; }
    bool IsDirty() const { return m_dirty; }

protected:
    void OnDraw(CDC* dc) override;

private:
    void CreatePanes(const std::vector<std::string>& studies);
    void CalcBarWidth();
    void LoadSeries(int count);
    void Reload();
    void RecalcStudies();
    void CalcAllMaxMin();
    void Redraw();
    // A repaint after a real-time record: the newest bar's column and the title when nothing else
    // of what the cell shows changed, else the whole cell.
    void RedrawNewest();
    bool PaintKey(std::vector<double>& key, int& left) const;
    bool HasSymbol() const;
    bool IsDayFamily() const { return m_state.cycle <= 5; }
    bool InSeries(const CSymbolInfo& symbol) const;
    void RenderPanes(CDC& dc);

    int m_showValue = 1;
    std::vector<std::unique_ptr<CTAWindow>> m_panes;
    CTAData m_data;
    CTAState m_state;
    CRect m_rcDraw;
    bool m_dirty = true;
    bool m_registered = false;
    // The paint key of what the whole cell shows, when known; a newest-bar repaint is pending.
    std::vector<double> m_shownKey;
    bool m_shownKnown = false;
    bool m_newestPending = false;
};
