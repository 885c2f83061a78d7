// DM_ exports of the markets themselves: status requests, sections and symbols, market times and
// the trading calendar, minute positions, the quote snapshots, the A-share lists and the
// order-by-order stubs. Each takes the module object (created on first use), finds the market or
// symbol and answers through its result: false, 0, -1 or 103 for an unknown market, as noted; none
// raises an exception. Any thread unless noted.
#pragma once

#include <string>
#include <vector>

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_market.h"
#include "qv_dm_result.h"

// Asks the server for one market's status; true when handed to the session.
QV_FEED_API bool DM_bRequestAllMarketStatus(unsigned char service);

// Sections (boards) of a market: ids and names in id order, written over what the outputs held
// (their strings' room is reused). False, with both outputs empty, for an unknown market or one
// without sections.
QV_FEED_API bool DM_bGetSection(std::vector<unsigned char>& ids, std::vector<std::string>& names,
                                unsigned char service);
QV_FEED_API bool DM_bGetSectionName(unsigned char service, unsigned char section, std::string& out);
// The ids (and names) of a section's symbols in symbol order; section 0 takes every symbol. The
// outputs are emptied first.
QV_FEED_API bool DM_bGetSectionSymbolID(std::vector<std::string>& ids, unsigned char service,
                                        unsigned char section);
QV_FEED_API bool DM_bGetSectionSymbolID(std::vector<std::string>& ids, std::vector<std::string>& names,
                                        unsigned char service, unsigned char section);
// Every symbol id of the market in symbol order (the text is not used); false when there is none.
QV_FEED_API bool DM_bGetSymbolID(std::vector<std::string>& ids, unsigned char service, const std::string& unused);
// Every id and name of the market's symbol file read afresh (the text is not used).
QV_FEED_API bool DM_bGetSymbolIDTable(std::vector<std::string>& ids, std::vector<std::string>& names,
                                      unsigned char service, const std::string& unused);

// The Shanghai and Shenzhen A shares: service 0x1B section 7, then service 0x1A sections 1, 2
// and 48, built once and kept until DM_bUninitialize (an empty list is built again at each
// call). For the GUI thread only: the cache has no lock.
QV_FEED_API void DM_GetShSzASymbols(std::vector<CSymbolInfo>& symbols, std::vector<std::string>& names);
QV_FEED_API const std::vector<CSymbolInfo>& DM_GetShSzASymbols();
QV_FEED_API const std::vector<CSymbolInfo>& DM_GetShSzASymbols(std::vector<std::string>& names);

// Market times and trading sessions (the text is not used).
QV_FEED_API bool DM_bGetMarketTime(CMarketTime& out, unsigned char service, const std::string& unused);
QV_FEED_API bool DM_bGetSectionTime(CSectionTime& out, unsigned char service, const std::string& unused);
// The trading calendar: a valid date that is no holiday and no weekend day unless listed as a
// weekend trade day.
QV_FEED_API bool DM_bIsTradeDay(unsigned char service, const qvb::xdate& date);
// n = 0: the nearest trade day on or before date; n > 0 the nth after, n < 0 the |n|th before.
QV_FEED_API bool DM_bGetNextTradeDay(unsigned char service, const qvb::xdate& date, int n, qvb::xdate& out);
// Up to n trade days (at least one) from the nearest one, backward (descending) or forward.
QV_FEED_API bool DM_bGetTradeDays(unsigned char service, std::vector<qvb::xdate>& out, const qvb::xdate& date,
                                  int n, bool backward);

// The quote snapshots of every market; always true once the module exists.
QV_FEED_API bool DM_bLoadMemoryFile();
QV_FEED_API bool DM_bSaveMemoryFile();

// Minute positions of the market's trading day (the texts are not used).
// Whether the symbol (or, for an empty id, the market) keeps minute data.
QV_FEED_API bool DM_bIsTAMinAllow(const unsigned char& service, const std::string& symbol);
QV_FEED_API bool DM_bGetMinItemNo(std::vector<unsigned short>& out, const unsigned char& service,
                                  const std::string& symbol);
// 0 for an unknown market.
QV_FEED_API int DM_iGetTotalMinCount(const unsigned char& service, const std::string& unused);
// -1 for an unknown market or a time before the pre-open.
QV_FEED_API int DM_iGetMinPosByTradeTime(const qvb::xtime& time, const unsigned char& service,
                                         const std::string& unused);
// For a known market out is emptied first; position 0xFFFFFFFF gives false.
QV_FEED_API bool DM_bGetMinTradeTimeByPos(qvb::xtime& out, const unsigned int& pos, const unsigned char& service,
                                          const std::string& unused);

// Order-by-order and order-off ticks are not supported: always 101, outputs untouched.
QV_FEED_API DMRESULT DM_GetOBOTickCount(unsigned int& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                                        bool request);
QV_FEED_API DMRESULT DM_GetOBOTickByPos(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                                        const unsigned int& pos, const unsigned int& count, bool request);
QV_FEED_API DMRESULT DM_GetOrderOffTickCount(unsigned int& out, const CSymbolInfo& symbol, bool request);
QV_FEED_API DMRESULT DM_GetOrderOffTickByPos(qvb::recordset& out, const CSymbolInfo& symbol,
                                             const unsigned int& pos, const unsigned int& count, bool request);
