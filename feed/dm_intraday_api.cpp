// The minute, TMK and tick exports.
#include "feed/dm_intraday_api.h"

#include <exception>

#include "feed/session/data_module.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"

namespace {

// No exception may leave an export: a failure is logged and reported as the export's failure.
template <class Fn, class Result>
Result dm_intraday_guard(const char* name, Result failed, Fn fn) {
    // Whatever fn returns, error codes included, passes through unchanged; failed is the answer
    // only when a std::exception was thrown.
    try {
        return fn();
    } catch (const std::exception& e) {
        DMMainLog().Error("%s: %s", name, e.what());
        return failed;
    }
}

// Looks up the symbol first, then its tick store. A failed lookup returns its own code and leaves
// out untouched, so out may be used only after DM_OK. The local symbol reference ends on return,
// leaving the caller to hold the store through out.
DMRESULT dm_intraday_tick_store(const CSymbolInfo& info, qvb::ref_ptr<CDMTickFile>& out) {
    qvb::ref_ptr<CDMSymbol> symbol;
    const DMRESULT found = CDataModule::GetInstance()->dmGetSymbol(info, symbol);
    return found == DM_OK ? symbol->dmGetTickFile(out, false) : found;
}

}  // namespace

DMRESULT DM_GetTickCount(unsigned int& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                         const unsigned int& wanted, bool request) {
    // Capturing by reference is sound because the guard runs the lambda before it returns.
    return dm_intraday_guard("DM_GetTickCount", DM_FAILED, [&] {
        qvb::ref_ptr<CDMTickFile> store;
        const DMRESULT found = dm_intraday_tick_store(symbol, store);
        return found == DM_OK ? store->dmGetTickCount(date, out, wanted, request) : found;
    });
}

// For an unknown symbol the lookup's 103 skips the store call and reaches the caller as 103, not
// DM_FAILED. Neither pos nor count is checked here.
DMRESULT DM_GetTickByPos(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                         const unsigned int& pos, const unsigned int& count, bool request) {
    return dm_intraday_guard("DM_GetTickByPos", DM_FAILED, [&] {
        qvb::ref_ptr<CDMTickFile> store;
        const DMRESULT found = dm_intraday_tick_store(symbol, store);
        return found == DM_OK ? store->dmGetTickByPos(out, date, pos, count, request) : found;
    });
}

// Passes from and to on unchecked, even when from is later than to.
DMRESULT DM_GetTickByTime(qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date,
                          const qvb::xtime& from, const qvb::xtime& to, bool request) {
    return dm_intraday_guard("DM_GetTickByTime", DM_FAILED, [&] {
        qvb::ref_ptr<CDMTickFile> store;
        const DMRESULT found = dm_intraday_tick_store(symbol, store);
        return found == DM_OK ? store->dmGetTickByTime(out, date, from, to, request) : found;
    });
}
