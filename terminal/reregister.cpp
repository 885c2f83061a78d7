#include "terminal/reregister.h"

#include <vector>

#include "base/symbol_info.h"
#include "feed/dm_api.h"
#include "news/news_api.h"

namespace qvterm {

void ReregisterSymbols() {
    std::vector<CSymbolInfo> pseudo;
    std::vector<unsigned char> ids;
    DM_bGetAllServiceID(ids);
    for (unsigned char id : ids) {
        pseudo.emplace_back(id, "^MKTSTAT");
    }
    ids.clear();
    NEWSAPI_bGetAllServiceID(ids);
    for (unsigned char id : ids) {
        pseudo.emplace_back(id, "^HEADLINE");
    }
    DM_RegisterSymbol({}, pseudo);

    std::vector<CSymbolInfoCount> counts;
    DM_vGetRegisterSymbol(counts);
    DM_bClearAllRegisteredSymbols();

    // Each entry repeated as often as it was counted: no pass limit, so no count is cut short
    // and no whole service is lost.
    std::vector<CSymbolInfo> symbols;
    std::vector<unsigned char> services;
    for (const CSymbolInfoCount& c : counts) {
        for (int32_t k = 0; k < c.count; ++k) {
            if (c.symbol_id.empty()) {
                services.push_back(c.service_id);
            } else {
                symbols.emplace_back(c.service_id, c.symbol_id);
            }
        }
    }
    if (!services.empty()) {
        DM_RegisterService(services, {});
    }
    if (!symbols.empty()) {
        DM_RegisterSymbol(symbols, {});
    }
    DM_RegisterSymbol(pseudo, {});
}

}  // namespace qvterm
