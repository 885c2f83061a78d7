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
#include "feed/stores/dm_history_type.h"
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

// Minutes of a day: one record per trading minute in the market's MIN layout.
// True when the day's minutes have been asked for or received (its state is not 0).
QV_FEED_API bool DM_bGetMinState(const qvb::xdate& date, const CSymbolInfo& symbol);
// The day's minutes are asked for again at the next read.
QV_FEED_API bool DM_bDisableMinStatus(const qvb::xdate& date, const CSymbolInfo& symbol);
QV_FEED_API DMRESULT DM_GetMinDataCount(unsigned int& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                                        bool request);
// differences: volume and amount per minute instead of the day's running totals. 100 for a
// position past the trading day or a count of 0.
QV_FEED_API DMRESULT DM_GetMinDataByPos(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                                        const unsigned int& pos, const unsigned int& count, bool differences,
                                        bool request);
QV_FEED_API DMRESULT DM_GetMinDataByTime(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                                         const qvb::xtime& from, const qvb::xtime& to, bool differences,
                                         bool request);
// Forgets the day's minutes and asks for all of them; 100 offline.
QV_FEED_API DMRESULT DM_ReRequestMinFile(const CSymbolInfo& symbol, const qvb::xdate& date);

// Today's one-minute bars read as bars of a minute type ('1', '5', 'F', '3', '6', 'V'), in the
// one-minute history layout with volume and amount per bar; 106 for another date or type.
QV_FEED_API DMRESULT DM_GetTmkDataCount(unsigned int& out, const CSymbolInfo& symbol, const history_t& type,
                                        const qvb::xdate& date, bool request);
QV_FEED_API DMRESULT DM_GetTmkDataByPos(qvb::recordset& out, const CSymbolInfo& symbol, const history_t& type,
                                        const qvb::xdate& date, const unsigned int& pos, const unsigned int& count,
                                        bool request);
