// The minute, TMK and tick exports.
#include "feed/dm_intraday_api.h"

#include "feed/session/dm_export_guard.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"

namespace {

// Only an exact DM_OK counts as found; any other code goes back as it is, with the output
// reference untouched. The symbol is let go on return, and the caller keeps just the store.
DMRESULT dm_intraday_tick_store(const CSymbolInfo& info, qvb::ref_ptr<CDMTickFile>& out) {
    qvb::ref_ptr<CDMSymbol> symbol;
    const DMRESULT found = CDataModule::GetInstance()->dmGetSymbol(info, symbol);
    return found == DM_OK ? symbol->dmGetTickFile(out, false) : found;
}

// Same steps as the tick lookup. The signature must keep its shape, as dm_intraday_call takes this
// function by pointer and works out the store type from it.
DMRESULT dm_intraday_min_store(const CSymbolInfo& info, qvb::ref_ptr<CDMMinFile>& out) {
    qvb::ref_ptr<CDMSymbol> symbol;
    const DMRESULT found = CDataModule::GetInstance()->dmGetSymbol(info, symbol);
    return found == DM_OK ? symbol->dmGetMinFile(out, false) : found;
}

// Also passed by pointer to dm_intraday_call, so its second parameter decides that the callback
// gets a CDMTmkFile.
DMRESULT dm_intraday_tmk_store(const CSymbolInfo& info, qvb::ref_ptr<CDMTmkFile>& out) {
    qvb::ref_ptr<CDMSymbol> symbol;
    const DMRESULT found = CDataModule::GetInstance()->dmGetSymbol(info, symbol);
    return found == DM_OK ? symbol->dmGetTmkFile(out, false) : found;
}

// Finds the store and makes one call on it; the lookup's code when the store cannot be had.
template <class Store, class Fn>
DMRESULT dm_intraday_call(const char* name, const CSymbolInfo& info,
                          DMRESULT (*find)(const CSymbolInfo&, qvb::ref_ptr<Store>&), Fn fn) {
    // Both the lookup and the callback run inside the guard, so an exception from either is logged
    // under the given export name and becomes DM_FAILED. The local reference keeps the store alive
    // until the callback has returned, so callbacks must not keep the plain reference they are
    // given.
    return DMExportGuard(name, DM_FAILED, [&] {
        qvb::ref_ptr<Store> store;
        const DMRESULT found = find(info, store);
        return found == DM_OK ? fn(*store) : found;
    });
}

}  // namespace

// The store writes straight into the caller's count, unlike the minute and TMK counts, which go
// through a local. If the store cannot be had, the count keeps its old value.
DMRESULT DM_GetTickCount(unsigned int& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                         const unsigned int& wanted, bool request) {
    return DMExportGuard("DM_GetTickCount", DM_FAILED, [&] {
        qvb::ref_ptr<CDMTickFile> store;
        const DMRESULT found = dm_intraday_tick_store(symbol, store);
        return found == DM_OK ? store->dmGetTickCount(date, out, wanted, request) : found;
    });
}

// The record set is not emptied here, so when the lookup fails it still holds what it held before;
// the code has to be checked before the rows are read.
DMRESULT DM_GetTickByPos(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                         const unsigned int& pos, const unsigned int& count, bool request) {
    return DMExportGuard("DM_GetTickByPos", DM_FAILED, [&] {
        qvb::ref_ptr<CDMTickFile> store;
        const DMRESULT found = dm_intraday_tick_store(symbol, store);
        return found == DM_OK ? store->dmGetTickByPos(out, date, pos, count, request) : found;
    });
}

// Both times go to the store as given. Their order is not checked here, and the answer for a
// reversed range is the store's.
DMRESULT DM_GetTickByTime(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                          const qvb::xtime& from, const qvb::xtime& to, bool request) {
    return DMExportGuard("DM_GetTickByTime", DM_FAILED, [&] {
        qvb::ref_ptr<CDMTickFile> store;
        const DMRESULT found = dm_intraday_tick_store(symbol, store);
        return found == DM_OK ? store->dmGetTickByTime(out, date, from, to, request) : found;
    });
}

// True needs both a DM_OK and a state other than 0. The lambda fills the state through its
// capture, and && makes sure that the call has finished before the state is read. An unknown
// symbol, a failure and a state of 0 all look the same to the caller.
bool DM_bGetMinState(const qvb::xdate& date, const CSymbolInfo& symbol) {
    uint32_t state = 0;
    return dm_intraday_call("DM_bGetMinState", symbol, &dm_intraday_min_store,
                            [&](CDMMinFile& store) { return store.dmGetMinState(date, state); }) == DM_OK &&
           state != 0;
}

// Here any success code counts as done, while DM_bGetMinState accepts DM_OK only.
bool DM_bDisableMinStatus(const qvb::xdate& date, const CSymbolInfo& symbol) {
    return DM_SUCCEEDED(dm_intraday_call("DM_bDisableMinStatus", symbol, &dm_intraday_min_store,
                                         [&](CDMMinFile& store) { return store.dmDisableMinStatus(date); }));
}

// Once the store is reached the output is written whatever the result, and it is 0 if the store
// set nothing. If the store cannot be had the callback does not run, and the output keeps its old
// value. A zero count therefore does not tell success from failure; the code does.
DMRESULT DM_GetMinDataCount(unsigned int& out, const CSymbolInfo& symbol, const qvb::xdate& date, bool request) {
    return dm_intraday_call("DM_GetMinDataCount", symbol, &dm_intraday_min_store, [&](CDMMinFile& store) {
        uint32_t count = 0;
        const DMRESULT result = store.dmGetMinDataCount(count, date, request);
        out = count;
        return result;
    });
}

// The two flags stand side by side and are both bool, so swapping them at a call would still
// compile. The store takes them in the same order as the export.
DMRESULT DM_GetMinDataByPos(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                            const unsigned int& pos, const unsigned int& count, bool differences, bool request) {
    return dm_intraday_call("DM_GetMinDataByPos", symbol, &dm_intraday_min_store, [&](CDMMinFile& store) {
        return store.dmGetMinDataByPos(out, date, pos, count, differences, request);
    });
}

// Differs from DM_GetMinDataByPos only in choosing the rows by a time range, which is passed on
// unchecked.
DMRESULT DM_GetMinDataByTime(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                             const qvb::xtime& from, const qvb::xtime& to, bool differences, bool request) {
    return dm_intraday_call("DM_GetMinDataByTime", symbol, &dm_intraday_min_store, [&](CDMMinFile& store) {
        return store.dmGetMinDataByTime(out, date, from, to, differences, request);
    });
}

// Has no request flag, unlike the reading exports. The store's code is returned unchanged.
DMRESULT DM_ReRequestMinFile(const CSymbolInfo& symbol, const qvb::xdate& date) {
    return dm_intraday_call("DM_ReRequestMinFile", symbol, &dm_intraday_min_store,
                            [&](CDMMinFile& store) { return store.dmReRequestMinFile(date); });
}

// The count is handled as in DM_GetMinDataCount: written whenever the store was reached, 0 if the
// store set nothing, and left alone if the lookup failed.
DMRESULT DM_GetTmkDataCount(unsigned int& out, const CSymbolInfo& symbol, const history_t& type,
                            const qvb::xdate& date, bool request) {
    return dm_intraday_call("DM_GetTmkDataCount", symbol, &dm_intraday_tmk_store, [&](CDMTmkFile& store) {
        uint32_t count = 0;
        const DMRESULT result = store.dmGetTmkDataCount(count, type, date, request);
        out = count;
        return result;
    });
}

// The period type comes before the date in the store's call too. Rows already in the record set
// are not removed here when the lookup fails.
DMRESULT DM_GetTmkDataByPos(qvb::recordset& out, const CSymbolInfo& symbol, const history_t& type,
                            const qvb::xdate& date, const unsigned int& pos, const unsigned int& count, bool request) {
    return dm_intraday_call("DM_GetTmkDataByPos", symbol, &dm_intraday_tmk_store, [&](CDMTmkFile& store) {
        return store.dmGetTmkDataByPos(out, type, date, pos, count, request);
    });
}
