// DM_: the market-data module's exports for the views, dialogs, the main program and the download
// tools. Each takes the module object (created on first use with the event queue), finds what it
// needs and reports through its result; none raises an exception. Any thread unless noted.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/event_base.h"
#include "base/log.h"
#include "base/record_info.h"
#include "base/recordset.h"
#include "base/ref_ptr.h"
#include "base/symbol_info.h"
#include "feed/feed_export.h"
#include "qv_dm_result.h"
#include "ta_base_data.h"

// A registered symbol with its count; a whole service has an empty symbol id.
struct CSymbolInfoCount : CSymbolInfo {
    int32_t count = 0;

    CSymbolInfoCount() = default;
    CSymbolInfoCount(uint8_t service, std::string symbol, int32_t n)
        : CSymbolInfo(service, std::move(symbol)), count(n) {}
};

// Module life. DM_bInitialize builds the markets of QVDM.INI [CONFIG] SERVICE (rebuilding them on
// a second call), asks their status, starts the service thread, then the news module; true when
// both started. DM_bUninitialize stops and deletes the module and the event queue, then the news
// module; always true.
QV_FEED_API bool DM_bInitialize();
QV_FEED_API bool DM_bUninitialize();
QV_FEED_API CLog& DM_GetMainLog();
// The newest client version the login server announced in its last reply; empty until one came.
QV_FEED_API std::string DM_GetHighestVersion();

// Connection.
QV_FEED_API bool DM_bIsConnect();
// Clears the connected flag; every market forgets what it had requested.
QV_FEED_API void DM_Disconnect();

// Registration: the server is told only of counts rising from 0 and falling to 0, in one request
// per call, and only while connected. 100 when a request could not be sent (the counts change
// all the same).
QV_FEED_API DMRESULT DM_RegisterSymbol(const std::vector<CSymbolInfo>& add, const std::vector<CSymbolInfo>& remove);
QV_FEED_API DMRESULT DM_RegisterService(const std::vector<unsigned char>& add,
                                        const std::vector<unsigned char>& remove);
// True when the service is registered as a whole, or else when the symbol is.
QV_FEED_API bool DM_bIsSymbolRegistered(const unsigned char& service, const std::string& symbol);
// The symbol's count, or with an empty id the service's; 0 when not registered.
QV_FEED_API int DM_iGetSymbolRegisterCount(const unsigned char& service, const std::string& symbol);
// Every registered service (empty symbol id), ascending, then every registered symbol.
QV_FEED_API void DM_vGetRegisterSymbol(std::vector<CSymbolInfoCount>& out);
// Forgets every registration without telling the server (it forgot them at the new logon);
// every store asks again for its data. Always true.
QV_FEED_API bool DM_bClearAllRegisteredSymbols();
// The market's stores ask the server again for the symbol's data, or the whole market's with an
// empty id. False for an unknown market.
QV_FEED_API bool DM_bDisableRequestedFlag(const unsigned char& service, const std::string& symbol);

// The process-wide event queue; both fail until some other export has made the module.
QV_FEED_API bool DM_bGetQueueEvent(qvb::ref_ptr<CEventBase>& out);
QV_FEED_API bool DM_bAddQueueEvent(const qvb::ref_ptr<CEventBase>& event);

// One market-status request per market; true when handed over (offline nothing is sent).
QV_FEED_API bool DM_bInitialMarketStatus();
// The service ids of every market, ascending.
QV_FEED_API bool DM_bGetAllServiceID(std::vector<unsigned char>& out);

// History depths: days per 'U' bar (1 to 300) and minutes per 'V' bar (1 to 600), kept in
// Dat/MultiHis.ini. A value out of range is refused; the current value is accepted unwritten.
QV_FEED_API unsigned short DM_wGetHistoryMultiDays();
QV_FEED_API bool DM_bSetHistoryMultiDays(unsigned short days);
QV_FEED_API unsigned short DM_wGetHistoryMultiMins();
QV_FEED_API bool DM_bSetHistoryMultiMins(unsigned short minutes);

// Sends one client operation record with its data block (packed when that helps) to the data
// server. The block is only read.
QV_FEED_API void DM_vPostClientOperationLog(const std::string& first, const std::string& second,
                                            const unsigned short& code, const std::string& third,
                                            unsigned char* data, unsigned int length);

// History: bars of every period read from the local files, asked of the server when the files
// fall short, and the reference data that adjusts them. 103 for an unknown market or symbol.
QV_FEED_API DMRESULT DM_GetDividenDataByDate(std::vector<XdrData>& out, const CSymbolInfo& symbol,
                                             const qvb::xdate& from, const qvb::xdate& to);
QV_FEED_API DMRESULT DM_GetAllvoData(std::vector<AllvoData>& out, const CSymbolInfo& symbol);
QV_FEED_API bool DM_bIsMultiDaysLastComplete(const CSymbolInfo& symbol);
// The layout of the period's bars; an empty layout (valid after the call) for an unknown symbol.
QV_FEED_API const CRecordInfo& DM_GetHistoryRecordInfo(const CSymbolInfo& symbol, history_t type);
QV_FEED_API bool DM_GetRealHistoryType(const history_t& type, history_t& base);
// Minutes per bar; 0 for day-based periods.
QV_FEED_API int DM_GetMinBaseOfHistoryType(const history_t& type);
QV_FEED_API DMRESULT DM_GetHistoryCount(unsigned int& out, const CSymbolInfo& symbol, const history_t& type,
                                        const unsigned int& wanted, bool request);
QV_FEED_API DMRESULT DM_GetHistoryByPos(qvb::recordset& out, std::vector<XdrData>& xdr, const CSymbolInfo& symbol,
                                        const history_t& type, const unsigned int& pos, const unsigned int& count,
                                        const CDividenMode& mode, bool request);
QV_FEED_API DMRESULT DM_GetHistoryByDate(qvb::recordset& out, std::vector<XdrData>& xdr, const CSymbolInfo& symbol,
                                         const history_t& type, const qvb::xdate& from, const qvb::xdate& to,
                                         const CDividenMode& mode, bool request);
QV_FEED_API DMRESULT DM_DeleteHistoryDataByDateToEnd(const CSymbolInfo& symbol, const history_t& type,
                                                     const qvb::xdate& date);
// 0 for an unknown symbol.
QV_FEED_API int DM_GetMinBasedHistoryCountPerDay(const CSymbolInfo& symbol, const history_t& type);
// Today's daily bar from the quote memory into the 'D' history (the download tools).
QV_FEED_API DMRESULT DM_SaveTADailyBased(const CSymbolInfo& symbol);
