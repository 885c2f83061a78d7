// Joins the signal, trade-signal and rank stores to the receive handlers: each message goes to
// its market's store of the message's id, made on demand (an id that may not name a store, or one
// past the market's cap, answers 100 and nothing is posted).
#include "feed/session/dm_receive.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_rank.h"
#include "feed/stores/dm_signal.h"
#include "feed/stores/dm_trade_signal.h"

namespace {

// The id is a separate parameter here because the records come without their message; the response
// handlers take it from the message instead.
DMRESULT dm_link_signal_broadcast(CDMMarket& market, const std::string& id, const qvb::recordset& records) {
    qvb::ref_ptr<CDMSignal> store;
    const DMRESULT found = market.dmGetSignalObject(id, store);
    // A refused id returns the lookup's code before the store pointer is touched; otherwise the
    // store's own result is the answer.
    return found == DM_OK ? store->dmRecvSignalBroadcast(records) : found;
}

DMRESULT dm_link_signal_response(CDMMarket& market, const CSignalResponse& message) {
    qvb::ref_ptr<CDMSignal> store;
    // The message's symbol ID serves as the store's id, so a response reaches the same store as a
    // broadcast carrying that id.
    const DMRESULT found = market.dmGetSignalObject(message.GetSymbolID(), store);
    return found == DM_OK ? store->dmRecvSignalResponse(message) : found;
}

DMRESULT dm_link_trade_signal_broadcast(CDMMarket& market, const std::string& id,
                                        const std::vector<_tag_TradeSignal>& signals) {
    qvb::ref_ptr<CDMTradeSignal> store;
    // Trade signals and plain signals are found by different lookups, so the same id in both leads
    // to two separate stores.
    const DMRESULT found = market.dmGetTradeSignalObject(id, store);
    return found == DM_OK ? store->dmRecvTradeSignalBroadcast(signals) : found;
}

DMRESULT dm_link_trade_signal_response(CDMMarket& market, const CTradeSignalResponse& message) {
    qvb::ref_ptr<CDMTradeSignal> store;
    const DMRESULT found = market.dmGetTradeSignalObject(message.GetSymbolID(), store);
    return found == DM_OK ? store->dmRecvTradeSignalResponse(message) : found;
}

DMRESULT dm_link_rank_broadcast(CDMMarket& market, const std::string& id, const std::vector<_tag_RankData>& rows) {
    qvb::ref_ptr<CDMRank> store;
    const DMRESULT found = market.dmGetRankObject(id, store);
    return found == DM_OK ? store->dmRecvRankDataBroadcast(rows) : found;
}

DMRESULT dm_link_rank_response(CDMMarket& market, const CRankDataResponse& message) {
    qvb::ref_ptr<CDMRank> store;
    // As with signals, broadcast and response share one lookup, so both feed the same rank store
    // for an id.
    const DMRESULT found = market.dmGetRankObject(message.GetSymbolID(), store);
    return found == DM_OK ? store->dmRecvRankDataResponse(message) : found;
}

}  // namespace

// The functions above are local to this file and are reached only through these pointers, so this
// must run before a receive handler calls through them. Each signature has to match its member
// exactly. Other members of the struct are left alone.
void DMInstallSignalStores(DMReceiveStores& stores) {
    stores.signal_broadcast = &dm_link_signal_broadcast;
    stores.signal_response = &dm_link_signal_response;
    stores.trade_signal_broadcast = &dm_link_trade_signal_broadcast;
    stores.trade_signal_response = &dm_link_trade_signal_response;
    stores.rank_broadcast = &dm_link_rank_broadcast;
    stores.rank_response = &dm_link_rank_response;
}
