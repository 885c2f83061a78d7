// The quote-memory exports.
#include "feed/dm_memory_api.h"

#include "feed/session/dm_export_guard.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_symbol.h"

namespace {

// Answers quote-memory questions about a symbol or a market by way of the data module. Item reads
// and requests go straight to the module, while the other exports first look up a symbol or market
// and give their failure value when none is found. Each export runs its body inside DMExportGuard,
// handing it the export's name and a failure value, DM_FAILED or false. dm_memory_symbol drops the
// lookup's result code, so a caller must test the reference it returns before using it.
qvb::ref_ptr<CDMSymbol> dm_memory_symbol(unsigned char service, const std::string& id) {
    qvb::ref_ptr<CDMSymbol> symbol;
    CDataModule::GetInstance()->dmGetSymbol(CSymbolInfo(service, id), symbol);
    return symbol;
}

}  // namespace

DMRESULT DM_GetMemoryByItemNo(qvb::recordset& out, const std::vector<CSymbolInfo>& symbols,
                              const std::vector<unsigned short>& items, bool request) {
    return DMExportGuard("DM_GetMemoryByItemNo", DM_FAILED, [&] {
        return CDataModule::GetInstance()->dmGetMemoryByItemNo(out, symbols, items, request);
    });
}

DMRESULT DM_RequestMultiMemory(const std::vector<CSymbolInfo>& symbols,
                               const std::vector<unsigned short>& items, bool update) {
    return DMExportGuard("DM_RequestMultiMemory", DM_FAILED, [&] {
        return CDataModule::GetInstance()->dmRequestMultiMemory(symbols, items, update);
    });
}

bool DM_bIsNeedRequestItem(unsigned char service, const std::string& symbol, unsigned short item) {
    return DMExportGuard("DM_bIsNeedRequestItem", false, [&] {
        const qvb::ref_ptr<CDMSymbol> hub = dm_memory_symbol(service, symbol);
        // An unknown symbol answers false, the same as an item that needs no request. Items 1018
        // and 2020 are ruled out before the symbol is asked, so bIsStaticMemoryItem has no say
        // over them.
        return hub && item != 1018 && item != 2020 && !hub->bIsStaticMemoryItem(item);
    });
}

bool DM_bSymbolIsIndex(unsigned char service, const std::string& symbol) {
    return DMExportGuard("DM_bSymbolIsIndex", false, [&] {
        const qvb::ref_ptr<CDMSymbol> hub = dm_memory_symbol(service, symbol);
        return hub && hub->IsIndex();
    });
}

DMRESULT DM_GetSymbolName(const CSymbolInfo& symbol, std::string& out) {
    return DMExportGuard("DM_GetSymbolName", DM_FAILED, [&] {
        const qvb::ref_ptr<CDMSymbol> hub = dm_memory_symbol(symbol.service_id, symbol.symbol_id);
        if (!hub) {
            return DM_NOT_FOUND;
        }
        // Written only once the symbol is found, so on DM_NOT_FOUND the caller's string keeps what
        // it held.
        out = hub->GetName();
        return DM_OK;
    });
}

bool DM_bGetPrevNextSymbolID(std::string& id, unsigned char service, const std::string& current, bool next) {
    return DMExportGuard("DM_bGetPrevNextSymbolID", false, [&] {
        qvb::ref_ptr<CDMMarket> market;
        if (CDataModule::GetInstance()->dmGetMarket(service, market) != DM_OK || !market) {
            return false;
        }
        // The neighbour is collected in a local string and reaches id only on DM_OK, so a failed
        // search leaves id untouched. A caller may therefore pass the same string as id and
        // current to step through a market.
        std::string out;
        if (market->dmGetPrevNextSymbolID(out, current, next ? 1 : 0) != DM_OK) {
            return false;
        }
        id = out;
        return true;
    });
}

// The string parameter is unnamed and ignored: the status belongs to the market, so service alone
// picks the answer.
bool DM_bGetMarketStatus(unsigned char service, const std::string&, CMarketStatus& out) {
    return DMExportGuard("DM_bGetMarketStatus", false, [&] {
        qvb::ref_ptr<CDMMarket> market;
        if (CDataModule::GetInstance()->dmGetMarket(service, market) != DM_OK || !market) {
            return false;
        }
        return market->dmGetMarketStatus(out) == DM_OK;
    });
}

bool DM_GetSectionIDBySymbolID(unsigned char& section, unsigned char service, const std::string& id) {
    return DMExportGuard("DM_GetSectionIDBySymbolID", false, [&] {
        const qvb::ref_ptr<CDMSymbol> hub = dm_memory_symbol(service, id);
        if (!hub) {
            return false;
        }
        section = hub->GetSectionID();
        return true;
    });
}
