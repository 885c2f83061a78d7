// The history and reference-data exports: each finds the symbol (or market) and hands the call to
// its history or ex-rights data. No exception leaves them.
#include "feed/dm_api.h"
#include "feed/session/dm_export_guard.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_symbol.h"

namespace {

// The symbol's history, made on demand; 103 for an unknown symbol.
DMRESULT dm_history_of(const CSymbolInfo& symbol, qvb::ref_ptr<CDMHistoryFile>& out) {
    // The symbol is held only while its history is fetched. The caller ends up with a reference to
    // the history alone, and on a failed lookup gets the lookup's code with the reference
    // untouched.
    qvb::ref_ptr<CDMSymbol> hub;
    const DMRESULT found = CDataModule::GetInstance()->dmGetSymbol(symbol, hub);
    return DM_SUCCEEDED(found) ? hub->dmGetHistoryFile(out, false) : found;
}

}  // namespace

// Ex-rights data is kept by the market, so only the service id is looked up and the symbol id is
// passed on as a key; no symbol object is needed. The list is emptied first, so an unknown market
// leaves it empty.
DMRESULT DM_GetDividenDataByDate(std::vector<XdrData>& out, const CSymbolInfo& symbol, const qvb::xdate& from,
                                 const qvb::xdate& to) {
    return DMExportGuard("DM_GetDividenDataByDate", DM_FAILED, [&] {
        out.clear();
        qvb::ref_ptr<CDMMarket> market;
        const DMRESULT found = CDataModule::GetInstance()->dmGetMarket(symbol.service_id, market);
        return DM_SUCCEEDED(found) ? market->dmGetDividenDataByDate(out, symbol.symbol_id, from, to) : found;
    });
}

// Asks the module's own table directly, without finding a market or symbol. The table answers only
// yes or no, so an unknown symbol gives DM_FAILED here and not the 103 of the history exports.
DMRESULT DM_GetAllvoData(std::vector<AllvoData>& out, const CSymbolInfo& symbol) {
    return DMExportGuard("DM_GetAllvoData", DM_FAILED, [&] {
        return CDataModule::GetInstance()->AllvoInfo().bGetAllvoData(out, symbol) ? DM_OK : DM_FAILED;
    });
}

// Only an exact DM_OK from the lookup lets the history be asked; any other code, and any
// exception, reads as not complete.
bool DM_bIsMultiDaysLastComplete(const CSymbolInfo& symbol) {
    return DMExportGuard("DM_bIsMultiDaysLastComplete", false, [&] {
        qvb::ref_ptr<CDMHistoryFile> history;
        return dm_history_of(symbol, history) == DM_OK && history->bIsMultiDaysLastComplete();
    });
}

// The result is a reference, so there must be an object to refer to even when the symbol is
// unknown. The static empty layout fills that role and lives until the program ends.
const CRecordInfo& DM_GetHistoryRecordInfo(const CSymbolInfo& symbol, history_t type) {
    static const CRecordInfo kNoHistoryLayout;
    // The guard returns its result by value, so a pointer is passed through it and dereferenced
    // outside; the layout itself is not copied. Each path, the exception included, yields the
    // address of a real object, so the dereference never meets null.
    return *DMExportGuard("DM_GetHistoryRecordInfo", &kNoHistoryLayout, [&] {
        qvb::ref_ptr<CDMSymbol> hub;
        // The layout belongs to the market, which outlives the hub reference dropped here.
        return CDataModule::GetInstance()->dmGetSymbol(symbol, hub) == DM_OK ? &hub->GetHistoryRecordInfo(type)
                                                                             : &kNoHistoryLayout;
    });
}

// Works on the period type alone, with no symbol and no module. The multiplier that the helper
// also works out is dropped, so the caller learns the base period but not how many of them make up
// the type.
bool DM_GetRealHistoryType(const history_t& type, history_t& base) {
    int multiplier = 0;
    return bGetRealHistoryType(type, base, multiplier);
}

// 0 means that the type has no minute base, so a caller that divides by the result has to test it
// first.
int DM_GetMinBaseOfHistoryType(const history_t& type) {
    int minutes = 0;
    return bGetMinBaseOfHistoryType(type, minutes) ? minutes : 0;
}

// The wanted count goes in and the count found comes out through separate parameters, while the
// history uses a single one for both. An unknown symbol returns before the output is written.
DMRESULT DM_GetHistoryCount(unsigned int& out, const CSymbolInfo& symbol, const history_t& type,
                            const unsigned int& wanted, bool request) {
    return DMExportGuard("DM_GetHistoryCount", DM_FAILED, [&] {
        qvb::ref_ptr<CDMHistoryFile> history;
        const DMRESULT found = dm_history_of(symbol, history);
        if (!DM_SUCCEEDED(found)) {
            return found;
        }
        // This copy carries the count both ways: with 200 wanted it goes in as 200, and the
        // history may overwrite it. For every result except 103 the copy is then stored in the
        // output, failures included, so the code must be checked before the number is used.
        unsigned count = wanted;
        const DMRESULT result = history->dmGetHistoryCount(type, count, request);
        // 103 comes only from a period the symbol does not keep: nothing was counted.
        if (result != DM_NOT_FOUND) {
            out = count;
        }
        return result;
    });
}

// The outputs are not emptied here, so after a failed lookup they still hold whatever the caller
// put in them. Note the order of arguments: the history takes type, position and count ahead of
// the output lists.
DMRESULT DM_GetHistoryByPos(qvb::recordset& out, std::vector<XdrData>& xdr, const CSymbolInfo& symbol,
                            const history_t& type, const unsigned int& pos, const unsigned int& count,
                            const CDividenMode& mode, bool request) {
    return DMExportGuard("DM_GetHistoryByPos", DM_FAILED, [&] {
        qvb::ref_ptr<CDMHistoryFile> history;
        const DMRESULT found = dm_history_of(symbol, history);
        return DM_SUCCEEDED(found) ? history->dmGetHistoryByPos(type, pos, count, out, xdr, mode, request) : found;
    });
}

// The same path as DM_GetHistoryByPos, with a date range in place of position and count. The two
// dates are passed on in the order given, without being compared.
DMRESULT DM_GetHistoryByDate(qvb::recordset& out, std::vector<XdrData>& xdr, const CSymbolInfo& symbol,
                             const history_t& type, const qvb::xdate& from, const qvb::xdate& to,
                             const CDividenMode& mode, bool request) {
    return DMExportGuard("DM_GetHistoryByDate", DM_FAILED, [&] {
        qvb::ref_ptr<CDMHistoryFile> history;
        const DMRESULT found = dm_history_of(symbol, history);
        return DM_SUCCEEDED(found) ? history->dmGetHistoryByDate(type, from, to, out, xdr, mode, request) : found;
    });
}

// The history is fetched first even though data is only being removed, so an unknown symbol
// answers with the lookup's code and nothing is deleted.
DMRESULT DM_DeleteHistoryDataByDateToEnd(const CSymbolInfo& symbol, const history_t& type, const qvb::xdate& date) {
    return DMExportGuard("DM_DeleteHistoryDataByDateToEnd", DM_FAILED, [&] {
        qvb::ref_ptr<CDMHistoryFile> history;
        const DMRESULT found = dm_history_of(symbol, history);
        return DM_SUCCEEDED(found) ? history->dmDeleteHistoryDataByDateToEnd(type, date) : found;
    });
}

// Needs only the symbol, so no history is made for it. An unknown symbol and an exception both
// answer 0, which a caller must rule out before dividing by the result.
int DM_GetMinBasedHistoryCountPerDay(const CSymbolInfo& symbol, const history_t& type) {
    return DMExportGuard("DM_GetMinBasedHistoryCountPerDay", 0, [&] {
        qvb::ref_ptr<CDMSymbol> hub;
        return CDataModule::GetInstance()->dmGetSymbol(symbol, hub) == DM_OK ? hub->iGetMinBasedHistoryCountPerDay(type)
                                                                             : 0;
    });
}

// The symbol does the saving itself; this export does not fetch a history for it. The lookup's
// code comes back if the symbol cannot be found.
DMRESULT DM_SaveTADailyBased(const CSymbolInfo& symbol) {
    return DMExportGuard("DM_SaveTADailyBased", DM_FAILED, [&] {
        qvb::ref_ptr<CDMSymbol> hub;
        const DMRESULT found = CDataModule::GetInstance()->dmGetSymbol(symbol, hub);
        return DM_SUCCEEDED(found) ? hub->dmSaveTADailyBased() : found;
    });
}
