// CQVPriceVolumeView: the day's trades of one symbol folded by price, highest price first, with
// the volume at each price, a bar against the largest and the share bought actively. Embedded in
// a quote panel it is compact and leaves out the ratio column. UI thread only.
#pragma once

#include <string>

#include "base/market_status.h"
#include "base/symbol_info.h"
#include "clientdata/session/qv_session.h"
#include "views/tape/price_volume_rows.h"
#include "views/tape/tick_fields.h"
#include "views/tape/trade_table_view.h"

class CUpdateMarketStatusEvent;

class QV_TAPE_API CQVPriceVolumeView : public CQVTradeTableView, public CQVSession {
    DECLARE_DYNCREATE(CQVPriceVolumeView)
public:
    CQVPriceVolumeView();
    ~CQVPriceVolumeView() override;

    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void DrawCaption(CDC* dc) override;
    void DrawHeader(CDC* dc, const RECT& rect) override;
    void DrawColumn(CDC* dc, int column, const RECT& rect) override;
    void ClearItems() override;
    void PageUp() override;
    void PageDown() override;

    void vRecvNewTick(const CSymbolInfo& symbol, const unsigned& count) override;
    void vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) override;
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;

    // Folds the day's ticks from the processed count up to total.
    void AccumulateTicks(int total, bool burst = false);

    // State the tests read.
    const CQVPriceVolumeRows& Rows() const { return m_rows; }
    float ReferencePrice() const { return m_fReferencePrice; }
    const CMarketStatus& MarketStatus() const { return m_marketStatus; }
    std::string CaptionText() const;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;

    void DrawPriceRow(CDC& dc, const CQVPriceVolumeRows::tagRow& row, const RECT& rect, int textWidth);
    void LoadReferencePrice();
    // Everything folded again from the first tick of the market date.
    void Restart();

    CSymbolInfo m_symbol;
    CMarketStatus m_marketStatus;
    std::string m_strSymbolName;
    float m_fReferencePrice = 0;
    int m_nDecimals = 2;
    CQVPriceVolumeRows m_rows;
    CQVTickFieldReader m_reader;
    bool m_bJoined = false;
};
