// DM_ exports of the minute, TMK and tick stores. Each finds the symbol's store (103 for an
// unknown market or symbol, 100 when the market keeps no such data), makes one store call and
// answers through its result; none raises an exception. Any thread.
//
// Dates name a trading day of the symbol's market (106 otherwise). With request set, data that
// is missing is first asked of the server: the answer is then 1 and an event announces the reply.
#pragma once

#include <cstdint>

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "qv_dm_result.h"

// Ticks of a day in time order; positions count from the day's first tick, including those
// the server holds and the terminal not yet. Asking with request for n ticks asks the server
// for at least n + 20 (and at least 100).
QV_FEED_API DMRESULT DM_GetTickCount(unsigned int& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                                     const unsigned int& wanted, bool request);
QV_FEED_API DMRESULT DM_GetTickByPos(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                                     const unsigned int& pos, const unsigned int& count, bool request);
QV_FEED_API DMRESULT DM_GetTickByTime(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                                      const qvb::xtime& from, const qvb::xtime& to, bool request);
