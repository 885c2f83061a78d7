// A market's signal, trade-signal and rank stores by id. The maps are reached from the
// client-data thread, the monitor thread and the UI thread, so one lock guards them; it is never
// held while a store works, and stores are destroyed outside it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/ref_ptr.h"
#include "base/xdate.h"
#include "feed/stores/dm_rank.h"
#include "feed/stores/dm_signal.h"
#include "feed/stores/dm_trade_signal.h"
#include "qv_dm_result.h"

class CDMMarket;

class CDMSignalMaps {
public:
    explicit CDMSignalMaps(CDMMarket* market) : m_market(market) {}
    ~CDMSignalMaps();
    CDMSignalMaps(const CDMSignalMaps&) = delete;
    CDMSignalMaps& operator=(const CDMSignalMaps&) = delete;

    // The store of the id, made on first use: 0; 100 (out empty) for an id that may not name a
    // file or when the market already holds the most stores of that kind.
    DMRESULT dmGetSignal(const std::string& id, qvb::ref_ptr<CDMSignal>& out);
    DMRESULT dmGetTradeSignal(const std::string& id, qvb::ref_ptr<CDMTradeSignal>& out);
    DMRESULT dmGetRank(const std::string& id, qvb::ref_ptr<CDMRank>& out);

    // Walks over the stores that exist.
    void vOnConnectChanged();
    void vDisableRequestedFlag();
    void vOnMarketStatusChanged(uint8_t status, const qvb::xdate& market_date, bool new_day);

private:
    template <class Store>
    DMRESULT dmGetStore(std::map<std::string, qvb::ref_ptr<Store>>& map, const char* kind, const std::string& id,
                        qvb::ref_ptr<Store>& out);
    template <class Fn>
    void vWalk(Fn fn);

    CDMMarket* m_market;  // the owner
    qvb::CriticalSection m_lock{1024};
    // Guarded by m_lock:
    std::map<std::string, qvb::ref_ptr<CDMSignal>> m_signals;
    std::map<std::string, qvb::ref_ptr<CDMTradeSignal>> m_tradeSignals;
    std::map<std::string, qvb::ref_ptr<CDMRank>> m_ranks;
};
