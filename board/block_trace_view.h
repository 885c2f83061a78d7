// CQVBlockTraceView: the hot sector analysis. The system's blocks ranked by their members'
// average and amount-weighted change, fund flow, amount and share of the market's amount, from
// one multi-memory request over the Shanghai and Shenzhen A shares, asked again every 30 s while
// Shanghai trades and the view is visible. A tab strip chooses a block type or all; a double
// click opens the block in the quote board. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "board/board_export.h"
#include "board/sector_stats.h"
#include "clientdata/session/qv_session.h"
#include "controls/grid/grid_ctrl_sys.h"
#include "controls/layout/gui_tab_wnd.h"
#include "controls/layout/xscroll_bar.h"
#include "pane/base_view.h"

class QV_BOARD_API CQVBlockTraceView : public CQVBaseView, public CGuiTabWndCB, public CQVSession {
    DECLARE_DYNCREATE(CQVBlockTraceView)
public:
    static constexpr UINT kTabId = 0x9999, kVertBarId = 10203, kHorzBarId = 10204, kGridId = 517;
    static constexpr UINT_PTR kRefreshTimer = 1;
    static constexpr UINT kRefreshMs = 30000;
    static constexpr COLORREF kRise = 0x3232FF, kFall = 0x00E600, kFlat = 0xD0D0D0;

    CQVBlockTraceView();
    ~CQVBlockTraceView() override;

    void OnInitialUpdate() override;
    void RecalcLayout() override;
    void vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) override;
    // Blocks from elsewhere than the store (each type with its blocks, in order): tabs and grid
    // rebuilt. The initial update takes the store's.
    void ShowBlocks(std::vector<std::pair<std::string, std::vector<BlockStat>>> types);
    // A reply known to answer this view's request: statistics, grid values, sort, refresh timer.
    // False when the reply lacks one of the three items (nothing changes).
    bool TakeReply(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records, float market);
    bool OnTabClick(int x, int y, int index) override;
    void OnTabRClick(int x, int y, int index) override;

    // The title strip's two texts: the choice, and the market date with its weekday.
    std::string TitleText() const;
    std::string DateText() const;
    static COLORREF SignColour(float value);

    // State the tests read.
    CGridCtrlNormalSys& Grid() { return m_grid; }
    CGuiTabWnd& Tabs() { return m_tabs; }
    const CSectorStats& Stats() const { return m_stats; }
    int CurrentTab() const { return m_curTab; }
    UINT_PTR RefreshTimer() const { return m_timer; }
    const CRect& TitleRect() const { return m_rcTitle; }

protected:
    void OnDraw(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void CreateControls();
    void AddTabs();
    void FillGrid(bool first);
    void SetValueCells(int row, const BlockStat& block);
    void UpdateGridValues();
    void WriteRanks();
    void FitColumns();
    void RequestBlockData();
    bool AnswersRequest(const std::vector<CSymbolInfo>& symbols) const;
    void RearmRefresh();
    float MarketAmount() const;

    CSectorStats m_stats;
    CGridCtrlNormalSys m_grid;
    CXScrollBar m_vertBar, m_horzBar;
    CGuiTabWnd m_tabs;
    CRect m_rcTitle;
    int m_curTab = 0;
    UINT_PTR m_timer = 0;
    // The symbols of the request in flight, sorted: only its reply is taken (other views ask for
    // other items and lists through the same event).
    std::vector<CSymbolInfo> m_asked;
};
