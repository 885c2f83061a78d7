// DM_ exports of the signal, rank and trade-signal stores. Each finds the market (103 for an
// unknown service) and its store of the id, made on first use (100 for an id that may not name a
// store, or past the market's cap of stores), makes one store call and answers through its
// result; none raises an exception. Any thread.
//
// With request set, a list not yet asked for since the last reset is first asked of the server;
// the store's answer arrives as an event and the read gives what is held now.
#pragma once

#include <string>
#include <vector>

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "qv_dm_result.h"
#include "qv_feed_records.h"

// Signals of a day (1018 symbol, 125 price, 143 time, 1994 kind), of one kind or of every kind
// (kSignalAllKinds). 106 for an empty date or one the market does not trade.
QV_FEED_API DMRESULT DM_GetSignalCount(unsigned int& out, const unsigned char& service, std::string signal_id,
                                       const signal_t& kind, const qvb::xdate& date, bool request);
// Every kind: out is a copy of the whole day. One kind: out holds that kind's records numbered
// pos on, at most count of them.
QV_FEED_API DMRESULT DM_GetSignalByPos(qvb::recordset& out, const unsigned char& service, std::string signal_id,
                                       const signal_t& kind, const qvb::xdate& date, const unsigned int& pos,
                                       const unsigned int& count, bool request);
// The rank list in the server's order.
QV_FEED_API DMRESULT DM_GetRankData(std::vector<_tag_RankData>& out, const unsigned char& service,
                                    std::string rank_id, bool request);
// Trade signals of one kind or every kind, in store order (a signal sent again comes last).
QV_FEED_API DMRESULT DM_GetTradeSignal(std::vector<_tag_TradeSignal>& out, const unsigned char& service,
                                       std::string signal_id, const signal_t& kind, bool request);
// The same for one symbol; nothing for a symbol of another market.
QV_FEED_API DMRESULT DM_GetTradeSignalBySymbolInfo(std::vector<_tag_TradeSignal>& out, const unsigned char& service,
                                                   std::string signal_id, const signal_t& kind,
                                                   const CSymbolInfo& symbol, bool request);
