// CQVTickView: the trades of the current trading day of one symbol, newest last, a page at a
// time; a name with ".TradeView" after the class name makes a compact one-column list whose
// double click opens the trade detail layout. CQVHistoryTickView: the same list for a past day,
// fed by its host. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "base/market_status.h"
#include "base/symbol_info.h"
#include "clientdata/session/qv_session.h"
#include "include/qv_display_format.h"
#include "views/tape/tick_fields.h"
#include "views/tape/tick_paging.h"
#include "views/tape/trade_table_view.h"

class CUpdateMarketStatusEvent;

class QV_TAPE_API CQVTickView : public CQVTradeTableView, public CQVSession {
    DECLARE_DYNCREATE(CQVTickView)
public:
    struct _tagTickItemStr : _tagTTItemStr {
        std::string time;
        TQVDisplayFormat<double, 5> price;
        TQVDisplayFormat<double, 5> volume;
        TQVDisplayFormat<double, 5> value;  // item 480, kept and not shown
        unsigned char direction = 0;        // 1 buy, 2 sell
    };

    CQVTickView();
    ~CQVTickView() override;

    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void DrawCaption(CDC* dc) override;
    void DrawHeader(CDC* dc, const RECT& rect) override;
    void DrawColumn(CDC* dc, int column, const RECT& rect) override;
    void DrawRow(CDC* dc, _tagTTItemStr* row, RECT& rect) override;
    void PageUp() override;
    void PageDown() override;
    void LineUp() override;
    void LineDown() override;

    void vRecvNewTick(const CSymbolInfo& symbol, const unsigned& count) override;
    void vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) override;
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;
    void vReConnectServer() override;

    // Drawn in the first row while the list has no trade.
    static constexpr const char* kNoTicksText = "暂无成交明细";
    int RowHeight() const { return m_nRowHeight; }
    COLORREF TextColour() const { return m_clrText; }

    // State the tests and hosts read.
    const CSymbolInfo& Symbol() const { return m_symbol; }
    const CMarketStatus& MarketStatus() const { return m_marketStatus; }
    float ReferencePrice() const { return m_fReferencePrice; }
    const tagTickPaging& Paging() const { return m_paging; }
    const _tagTickItemStr& Item(size_t i) const { return static_cast<const _tagTickItemStr&>(*m_items[i]); }
    // Colours of a row's price, volume and mark as DrawRow paints them.
    COLORREF PriceColour(const _tagTickItemStr& row) const;
    COLORREF VolumeColour(const _tagTickItemStr& row) const;
    std::string CaptionText() const;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

    void LoadReferencePrice();
    // A burst (a new-tick event) may take the ticks another view of the symbol read for it.
    void LoadTicks(int total, bool burst = false);
    // Ticks of the market date asked for again with a page, then loaded.
    void Reload();
    // Emptied and loaded again from the start of follow mode.
    void Refill();
    // An empty list in follow mode, nothing known of the day: a symbol's or a day's start.
    void StartDay();
    void ReadDecimals();

    CSymbolInfo m_symbol;
    CMarketStatus m_marketStatus;
    std::string m_strSymbolName;
    float m_fReferencePrice = 0;
    tagTickPaging m_paging;
    unsigned char m_nDecimals = 2;
    unsigned char m_bIndex = 0;
    CQVTickFieldReader m_reader;
    bool m_bJoined = false;  // in the registry of live data objects
};

class QV_TAPE_API CQVHistoryTickView : public CQVTickView {
    DECLARE_DYNCREATE(CQVHistoryTickView)
public:
    CQVHistoryTickView();

    void vRecvMarketStatusRecovery(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    // Only the host feeds a past day: today's events and a new day pass it by. Today shown, its
    // new ticks come in as they do to the day's list (see CDayTickWatch).
    void vRecvNewTick(const CSymbolInfo&, const unsigned&) override {}
    void vRecvTickRecovery(const CSymbolInfo&, const qvb::xdate&, const unsigned&) override {}
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent&) override {}
    void vRecvMemoryRecovery(const CSymbolInfo&) override {}
    void vReConnectServer() override {}

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    int OnMouseActivate(CWnd* top, UINT hit, UINT message) override;

private:
    // Whether the day shown is the symbol's trading day.
    bool ShowsToday() const;
    void FollowToday(const CSymbolInfo& symbol, unsigned count);

    // Hears only the answer to the day's own tick request, which the host does not pass on, and
    // the new ticks while that day is today.
    class CDayTickWatch : public CQVSession {
    public:
        explicit CDayTickWatch(CQVHistoryTickView& view) : CQVSession(0), m_view(view) {}
        ~CDayTickWatch() override { DelClientData(this); }
        void vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) override {
            m_view.CQVTickView::vRecvTickRecovery(symbol, date, count);
        }
        void vRecvNewTick(const CSymbolInfo& symbol, const unsigned& count) override {
            m_view.FollowToday(symbol, count);
        }

    private:
        CQVHistoryTickView& m_view;
    };
    CDayTickWatch m_watch{*this};
};
