// CDMTradeSignal: one market's set of trade signals under one signal id, in memory only. The
// server's broadcasts and responses are merged in; the views read them by kind, or by kind and
// symbol. One lock serialises every trade-signal store of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "qv_dm_result.h"
#include "qv_feed_records.h"

class CDMMarket;
class CTradeSignalResponse;

// Two trade signals are the same signal when market, symbol text, kind and signal date agree.
QV_FEED_API bool DMTradeSignalEqual(const _tag_TradeSignal& a, const _tag_TradeSignal& b);

class QV_FEED_API CDMTradeSignal {
public:
    // market: the owner, which outlives the store.
    CDMTradeSignal(CDMMarket* market, const std::string& signal_id);
    ~CDMTradeSignal();
    CDMTradeSignal(const CDMTradeSignal&) = delete;
    CDMTradeSignal& operator=(const CDMTradeSignal&) = delete;

    // 110 before the list was asked for while online; 100 for an empty message; else each
    // signal replaces its equal (moving to the end) or is appended: 0.
    DMRESULT dmRecvTradeSignalBroadcast(const std::vector<_tag_TradeSignal>& signals);
    DMRESULT dmRecvTradeSignalResponse(const CTradeSignalResponse& message);
    // out is emptied, then the signals of the kind (every kind for kSignalAllKinds) in store
    // order; request first asks the server once between resets. 0.
    DMRESULT dmGetTradeSignal(std::vector<_tag_TradeSignal>& out, signal_t kind, bool request);
    // As above, only the symbol's signals; nothing for a symbol of another market.
    DMRESULT dmGetTradeSignalBySymbolInfo(std::vector<_tag_TradeSignal>& out, signal_t kind,
                                          const CSymbolInfo& symbol, bool request);

    // A new trading day asks again (the signals stay); forgetting requests and connection
    // changes do the same.
    void vOnMarketStatusChanged(uint8_t status, const qvb::xdate& market_date, bool new_day);
    void vDisableRequestedFlag();
    void vOnConnectChanged();

    const std::string& GetSignalID() const { return m_id; }
    // The request state (0 not asked, 1 asked, 2 offline); tests.
    int GetState() const;

    static qvb::CriticalSection& Lock();

private:
    DMRESULT dmMerge(const std::vector<_tag_TradeSignal>& signals);
    DMRESULT dmRequest();
    void vResetState();

    CDMMarket* m_market;  // not owned
    std::string m_id;
    qvb::xdate m_date;
    // Guarded by Lock():
    int m_state = 0;
    std::vector<_tag_TradeSignal> m_records;
};
