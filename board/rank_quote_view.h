// CQVRankQuoteView: a ranking the server computes, shown as a quote list in the server's order
// and rebuilt whenever the server sends the ranking again. The rest is the quote board's. A
// horizontal scroll bar of its own runs along a 15-pixel strip under the sheet. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/qv_board.h"
#include "controls/grid/skin_scroll_bar.h"

class QV_BOARD_API CQVRankQuoteView : public CQVBoard {
    DECLARE_DYNCREATE(CQVRankQuoteView)
public:
    static constexpr UINT kScrollBarId = 59904;
    static constexpr int kScrollStrip = 15;
    // Posted to itself once its window is made: a view that no one has given a ranking by then
    // (its layout opened from the layout manager, a cell the user set) shows one of its own.
    static constexpr UINT kOwnRankingMessage = WM_APP + 0x43;

    CQVRankQuoteView() { m_bOwnList = false; }
    ~CQVRankQuoteView() override;

    // The caption of a ranking id ("未知排名" for ids outside the table).
    static std::string RankCaption(const std::string& rank_id);

    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void vRecvNewRankData(const CSymbolInfo& symbol, const std::vector<_tag_RankData>& rows,
                          const std::vector<CSymbolInfo>& symbols) override;
    void vRecvRankDataRecovery(const CSymbolInfo& symbol, const std::vector<_tag_RankData>& rows,
                               const std::vector<CSymbolInfo>& symbols) override;

    void OnInitialUpdate() override;
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;

    const CSymbolInfo& RankSymbol() const { return m_rankSymbol; }
    CSScrollBar* ScrollBar() const { return m_scrollBar.get(); }

protected:
    LRESULT OnRankScrollBarCtrl(WPARAM wparam, LPARAM lparam);
    // 大单强势 of the market of the symbol the user is on, else of the first market.
    LRESULT OnOwnRanking(WPARAM wparam, LPARAM lparam);

private:
    void ShowRanks(const std::vector<_tag_RankData>& ranks);

    CSymbolInfo m_rankSymbol;  // market and ranking id; empty until a ranking is given
    std::unique_ptr<CSScrollBar> m_scrollBar;

    DECLARE_MESSAGE_MAP()
};
