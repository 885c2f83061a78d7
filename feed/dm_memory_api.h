// DM_ exports that read the quote memory and the symbol hub. Each takes the module object
// (created on first use), answers through its result and raises no exception. Any thread.
#pragma once

#include <string>
#include <vector>

#include "base/market_status.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "feed/feed_export.h"
#include "qv_dm_result.h"

// One record per symbol in the layout of the items (symbol id, names, dates and computed items
// included). With request set, the symbols whose memory was never asked for are asked for in
// one memory request: 1. 0 when every symbol is held; 100 without items or for a bad item list.
QV_FEED_API DMRESULT DM_GetMemoryByItemNo(qvb::recordset& out, const std::vector<CSymbolInfo>& symbols,
                                          const std::vector<unsigned short>& items, bool request);
// Asks the server for the items of the symbols; with update set their memories take the answer.
// 1 when sent; 100 for an empty list or a failed send.
QV_FEED_API DMRESULT DM_RequestMultiMemory(const std::vector<CSymbolInfo>& symbols,
                                           const std::vector<unsigned short>& items, bool update);
// True when the item is neither the symbol id nor its name and not a static item of the symbol;
// false for an unknown symbol.
QV_FEED_API bool DM_bIsNeedRequestItem(unsigned char service, const std::string& symbol, unsigned short item);
QV_FEED_API bool DM_bSymbolIsIndex(unsigned char service, const std::string& symbol);
// The symbol's display name: 0, or 103 for an unknown symbol.
QV_FEED_API DMRESULT DM_GetSymbolName(const CSymbolInfo& symbol, std::string& out);
// The symbol id after (next) or before current in the market's own symbol order, wrapping around;
// false for an unknown market or a symbol not in the order.
QV_FEED_API bool DM_bGetPrevNextSymbolID(std::string& id, unsigned char service, const std::string& current,
                                         bool next);
// The market's current status (the id is not used); false for an unknown market.
QV_FEED_API bool DM_bGetMarketStatus(unsigned char service, const std::string& id, CMarketStatus& out);
// The section (board) of a symbol; false for an unknown market or symbol.
QV_FEED_API bool DM_GetSectionIDBySymbolID(unsigned char& section, unsigned char service, const std::string& id);
