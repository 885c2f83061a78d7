// The store operations behind the data module's receive handlers. A handler finds its target
// (a market, or a symbol of a market), makes one call through this table and, when the call
// answers below 100, posts one event built from the message. An entry left empty answers 103,
// as for an unknown symbol, and nothing is posted.
//
// Each store kind fills its entries in DMInstallReceiveStores (dm_receive_stores.cpp), which the
// data module runs when it is created. The operations run on the client-data thread and the
// monitor thread, possibly at once; each store takes its own lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/market_status.h"
#include "base/recordset.h"
#include "qv_dm_result.h"
#include "qv_feed_records.h"

class CDMMarket;
class CDMSymbol;
class CSignalResponse;
class CTradeSignalResponse;
class CRankDataResponse;
class CMinFileResponse;
class CTmkFileResponse;
class CHistoryResponse;
class CTickFileResponse;

struct DMReceiveStores {
    // 0x2000: the symbol's quote memory takes a real-time record; items: what it changed.
    DMRESULT (*new_memory)(CDMSymbol& symbol, const qvb::recordset& record, std::vector<uint16_t>& items) = nullptr;
    // 0x2041 and 0x2043: the symbol's quote memory takes a recovered record.
    DMRESULT (*memory_recovery)(CDMSymbol& symbol, const qvb::recordset& record) = nullptr;

    // Market-wide stores, found in the market by the message's symbol id (a signal or rank id).
    DMRESULT (*signal_broadcast)(CDMMarket& market, const std::string& signal_id,
                                 const qvb::recordset& records) = nullptr;
    DMRESULT (*signal_response)(CDMMarket& market, const CSignalResponse& message) = nullptr;
    DMRESULT (*trade_signal_broadcast)(CDMMarket& market, const std::string& signal_id,
                                       const std::vector<_tag_TradeSignal>& signals) = nullptr;
    DMRESULT (*trade_signal_response)(CDMMarket& market, const CTradeSignalResponse& message) = nullptr;
    DMRESULT (*rank_broadcast)(CDMMarket& market, const std::string& rank_id,
                               const std::vector<_tag_RankData>& rows) = nullptr;
    DMRESULT (*rank_response)(CDMMarket& market, const CRankDataResponse& message) = nullptr;

    // Per-symbol file stores.
    DMRESULT (*min_file_response)(CDMSymbol& symbol, const CMinFileResponse& message) = nullptr;
    // count: the bars the store reports for the event.
    DMRESULT (*tmk_file_response)(CDMSymbol& symbol, const CTmkFileResponse& message, uint32_t& count) = nullptr;
    DMRESULT (*history_response)(CDMSymbol& symbol, const CHistoryResponse& message) = nullptr;
    DMRESULT (*tick_file_response)(CDMSymbol& symbol, const CTickFileResponse& message) = nullptr;

    // 0x2F08 and each status of 0x2F41: the market takes a status (a copy of the message's).
    DMRESULT (*market_status)(CDMMarket& market, const CMarketStatus& status) = nullptr;
};

// Fills the entries of every store kind that exists.
void DMInstallReceiveStores(DMReceiveStores& stores);
// The quote memory's entries; it also gives the stores the module's answers (dm_memory_link.cpp).
void DMInstallMemoryStores(DMReceiveStores& stores);
// The minute, TMK and tick stores' entries (dm_intraday_link.cpp).
void DMInstallIntradayStores(DMReceiveStores& stores);
// The history's answer entry (dm_history_link.cpp).
void DMInstallHistoryStores(DMReceiveStores& stores);
// The signal, trade-signal and rank stores' entries (dm_signal_link.cpp).
void DMInstallSignalStores(DMReceiveStores& stores);
// The markets' status entry (dm_market_status_link.cpp).
void DMInstallMarketStatusStores(DMReceiveStores& stores);
