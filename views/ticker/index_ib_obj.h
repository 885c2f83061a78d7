// CQVIndexIBObj: the information bar's index quote. It shows the indexes listed under its key in
// turn, one every "ScrollWait" seconds while the market-data module is connected, on a timer of
// the bar's window; a double click shows the index in the intraday layout. UI thread of the bar.
#pragma once

#include <string>

#include "views/ticker/base_ib_obj.h"
#include "views/ticker/index_quote_text.h"

class QV_TICKER_API CQVIndexIBObj : public CQVBaseIBObj {
    DECLARE_DYNAMIC(CQVIndexIBObj)
public:
    CQVIndexIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
    ~CQVIndexIBObj() override;

    void DrawContent(CDC* dc, const CRect& rect) override;
    void OnLButtonDblClk(CPoint point) override;
    // The scroll step: the next index while connected, nothing offline.
    void OnTimer(UINT_PTR id) override;

    void vRecvMarketStatusRecovery(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;

    CSymbolInfo Shown() const { return CSymbolInfo(m_nService, m_strSymbol); }
    int WaitMs() const { return m_nWaitMs; }
    bool Scrolling() const { return m_nTimer != 0; }
    // The values and decimals the cell shows now, read from the quote memory.
    qvticker::IndexQuote ReadQuote(int* decimals) const;

protected:
    // The next child key of the node, wrapping round.
    void Advance();
    void RegisterShown();

    CQVAttrTreeNode* m_pCurrent = nullptr;
    uint8_t m_nService = 0;
    std::string m_strSymbol;
    int m_nWaitMs = 0;
    UINT_PTR m_nTimer = 0;  // the bar's timer while scrolling
};
