// The DM_ exports of the module's life, connection, registration, event queue and settings.
#include "feed/dm_api.h"

#include "base/event_queue.h"
#include "feed/session/dm_export_guard.h"
#include "feed/session/dm_market_api_internal.h"
#include "feed/session/data_links.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_log.h"
#include "news/news_api.h"

namespace {

}  // namespace

// The data module starts first, and the news module is started only if that worked, because &&
// stops at the first false. An exception from either is logged and answers false.
bool DM_bInitialize() {
    return DMExportGuard("DM_bInitialize", false, [] {
        return CDataModule::GetInstance()->bInitialize() && NEWSAPI_bInitialize();
    });
}

// The result of the release is not looked at, so the news module is shut down and the A-share
// lists are emptied even when the release failed or threw. Emptying the lists matters for a later
// start: they are refilled only when empty, so old ones would otherwise be kept.
bool DM_bUninitialize() {
    DMExportGuard("DM_bUninitialize", false, [] { return CDataModule::ReleaseInstance(); });
    NEWSAPI_bUninitialize();
    DMClearShSzASymbols();
    return true;
}

// This is the same log that DMExportGuard writes its failures to.
CLog& DM_GetMainLog() {
    return DMMainLog();
}

std::string DM_GetHighestVersion() {
    return NM_GetHighestVersion();
}

// Answered by the network layer alone; the data module is not asked.
bool DM_bIsConnect() {
    return NM_bIsConnected();
}

// The flag is set to false before the data module is told, so the module reacts after the new
// state is in place. The lambda returns true only because the guard needs a value to pass back.
void DM_Disconnect() {
    DMExportGuard("DM_Disconnect", false, [] {
        NM_SetConnected(false);
        CDataModule::GetInstance()->vOnConnectChanged();
        return true;
    });
}

// Codes from the data module come back unchanged. An exception is turned into DM_FAILED, so a
// caller cannot tell the two apart by code and has to look in the log.
DMRESULT DM_RegisterSymbol(const std::vector<CSymbolInfo>& add, const std::vector<CSymbolInfo>& remove) {
    return DMExportGuard("DM_RegisterSymbol", DM_FAILED,
                    [&] { return CDataModule::GetInstance()->dmRegisterSymbol(add, remove); });
}

DMRESULT DM_RegisterService(const std::vector<unsigned char>& add, const std::vector<unsigned char>& remove) {
    return DMExportGuard("DM_RegisterService", DM_FAILED,
                    [&] { return CDataModule::GetInstance()->dmRegisterService(add, remove); });
}

bool DM_bIsSymbolRegistered(const unsigned char& service, const std::string& symbol) {
    return DMExportGuard("DM_bIsSymbolRegistered", false, [&] {
        return CDataModule::GetInstance()->Registration().bIsSymbolRegistered(service, symbol);
    });
}

// A count of 0 is also the answer when the lookup throws.
int DM_iGetSymbolRegisterCount(const unsigned char& service, const std::string& symbol) {
    return DMExportGuard("DM_iGetSymbolRegisterCount", 0,
                    [&] { return CDataModule::GetInstance()->Registration().iGetCount(service, symbol); });
}

void DM_vGetRegisterSymbol(std::vector<CSymbolInfoCount>& out) {
    DMExportGuard("DM_vGetRegisterSymbol", false, [&] {
        CDataModule::GetInstance()->Registration().vGetAll(out);
        return true;
    });
}

// The answer is true even if clearing threw; the failure shows only in the log.
bool DM_bClearAllRegisteredSymbols() {
    DMExportGuard("DM_bClearAllRegisteredSymbols", false, [] {
        CDataModule::GetInstance()->Registration().vClear();
        return true;
    });
    return true;
}

// The result code is reduced to success or not, so the reason for a false is lost here.
bool DM_bDisableRequestedFlag(const unsigned char& service, const std::string& symbol) {
    return DMExportGuard("DM_bDisableRequestedFlag", false, [&] {
        return DM_SUCCEEDED(CDataModule::GetInstance()->dmDisableRequestedFlag(service, symbol));
    });
}

// Goes straight to the event queue, with neither the data module nor the guard in between.
bool DM_bGetQueueEvent(qvb::ref_ptr<CEventBase>& out) {
    return QvReadEvent(out);
}

bool DM_bAddQueueEvent(const qvb::ref_ptr<CEventBase>& event) {
    return QvSendEvent(event);
}

bool DM_bInitialMarketStatus() {
    return DMExportGuard("DM_bInitialMarketStatus", false, [] {
        return DM_SUCCEEDED(CDataModule::GetInstance()->dmRequestAllMarketStatus());
    });
}

// The list is emptied before the guarded call, so ids left from an earlier call do not survive a
// failure.
bool DM_bGetAllServiceID(std::vector<unsigned char>& out) {
    out.clear();
    return DMExportGuard("DM_bGetAllServiceID", false, [&] {
        CDataModule::GetInstance()->vGetAllServiceID(out);
        return true;
    });
}

// 45 is the answer when the module cannot be asked. The guard takes its result type from this
// value, so the typed literal keeps the result at 16 bits.
unsigned short DM_wGetHistoryMultiDays() {
    return DMExportGuard("DM_wGetHistoryMultiDays", uint16_t{45},
                    [] { return CDataModule::GetInstance()->GetHistoryMultiDays(); });
}

// The module decides whether the value is accepted, and its answer is passed back.
bool DM_bSetHistoryMultiDays(unsigned short days) {
    return DMExportGuard("DM_bSetHistoryMultiDays", false,
                    [&] { return CDataModule::GetInstance()->bSetHistoryMultiDays(days); });
}

// Works like DM_wGetHistoryMultiDays, with 10 as the answer on an exception.
unsigned short DM_wGetHistoryMultiMins() {
    return DMExportGuard("DM_wGetHistoryMultiMins", uint16_t{10},
                    [] { return CDataModule::GetInstance()->GetHistoryMultiMins(); });
}

bool DM_bSetHistoryMultiMins(unsigned short minutes) {
    return DMExportGuard("DM_bSetHistoryMultiMins", false,
                    [&] { return CDataModule::GetInstance()->bSetHistoryMultiMins(minutes); });
}

// The data pointer and length are handed on as they came, without a check here. As the export
// returns nothing, an exception can be seen only in the log.
void DM_vPostClientOperationLog(const std::string& first, const std::string& second, const unsigned short& code,
                                const std::string& third, unsigned char* data, unsigned int length) {
    DMExportGuard("DM_vPostClientOperationLog", false, [&] {
        CDataModule::GetInstance()->vPostClientOperationLog(first, second, code, third, data, length);
        return true;
    });
}
