// The signal, rank and trade-signal exports.
#include "feed/dm_signal_api.h"

#include "feed/session/dm_export_guard.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_rank.h"
#include "feed/stores/dm_signal.h"
#include "feed/stores/dm_trade_signal.h"

namespace {

// Finds the market's store of the id and makes one call on it; no exception leaves.
template <class Store, class Fn>
DMRESULT dm_signal_api_call(const char* name, uint8_t service, const std::string& id,
                            DMRESULT (CDMMarket::*find)(const std::string&, qvb::ref_ptr<Store>&), Fn fn) {
    // DM_FAILED is the answer when anything in the lambda throws, so both lookups and the store's
    // own call are made inside it.
    return DMExportGuard(name, DM_FAILED, [&] {
        qvb::ref_ptr<CDMMarket> market;
        // A refused market lookup ends the call with its own code, and the caller's output is left
        // as it was.
        DMRESULT result = CDataModule::GetInstance()->dmGetMarket(service, market);
        if (result != DM_OK) {
            return result;
        }
        // Held in this frame, so the reference lasts until fn has returned.
        qvb::ref_ptr<Store> store;
        // The inner parentheses are needed: a call binds tighter than .*, so without them the
        // member pointer itself would be called.
        result = ((*market).*find)(id, store);
        // The store is dereferenced only after DM_OK; a refused id is answered with the lookup's
        // code and fn never runs.
        return result == DM_OK ? fn(*store) : result;
    });
}

}  // namespace

DMRESULT DM_GetSignalCount(unsigned int& out, const unsigned char& service, std::string signal_id,
                           const signal_t& kind, const qvb::xdate& date, bool request) {
    // Store is deduced from the member pointer, so the lambda's parameter must be of the same
    // store type. Capturing by reference is fine because the lambda is run before this function
    // returns.
    return dm_signal_api_call("DM_GetSignalCount", service, signal_id, &CDMMarket::dmGetSignalObject,
                              [&](CDMSignal& store) { return store.dmGetSignalCount(out, kind, date, request); });
}

DMRESULT DM_GetSignalByPos(qvb::recordset& out, const unsigned char& service, std::string signal_id,
                           const signal_t& kind, const qvb::xdate& date, const unsigned int& pos,
                           const unsigned int& count, bool request) {
    return dm_signal_api_call("DM_GetSignalByPos", service, signal_id, &CDMMarket::dmGetSignalObject,
                              [&](CDMSignal& store) {
                                  // The position and count go to the store unchecked, so their
                                  // range is the store's to judge.
                                  return store.dmGetSignalByPos(out, kind, date, pos, count, request);
                              });
}

DMRESULT DM_GetRankData(std::vector<_tag_RankData>& out, const unsigned char& service, std::string rank_id,
                        bool request) {
    return dm_signal_api_call("DM_GetRankData", service, rank_id, &CDMMarket::dmGetRankObject,
                              [&](CDMRank& store) { return store.dmGetRankData(out, request); });
}

DMRESULT DM_GetTradeSignal(std::vector<_tag_TradeSignal>& out, const unsigned char& service, std::string signal_id,
                           const signal_t& kind, bool request) {
    // Trade signals have their own finder and store type, apart from the plain signals above, even
    // though both are looked up by a signal_id.
    return dm_signal_api_call("DM_GetTradeSignal", service, signal_id, &CDMMarket::dmGetTradeSignalObject,
                              [&](CDMTradeSignal& store) { return store.dmGetTradeSignal(out, kind, request); });
}

DMRESULT DM_GetTradeSignalBySymbolInfo(std::vector<_tag_TradeSignal>& out, const unsigned char& service,
                                       std::string signal_id, const signal_t& kind, const CSymbolInfo& symbol,
                                       bool request) {
    return dm_signal_api_call("DM_GetTradeSignalBySymbolInfo", service, signal_id,
                              &CDMMarket::dmGetTradeSignalObject, [&](CDMTradeSignal& store) {
                                  // The id alone picks the store, the same one DM_GetTradeSignal
                                  // reads; the symbol is only an argument to the store's query.
                                  return store.dmGetTradeSignalBySymbolInfo(out, kind, symbol, request);
                              });
}
