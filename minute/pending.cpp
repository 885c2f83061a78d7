#include "minute/pending.h"

#include <atomic>

#include "feed/dm_api.h"
#include "forms/forms_functions.h"

namespace qvminute::pending {

namespace {

void NotBuilt(std::atomic<bool>& said, const char* name) {
    if (!said.exchange(true))
        DM_GetMainLog().Warn("%s: not built yet\n", name);
}

}  // namespace

bool GetAlertPriceBySymbolInfo(const CSymbolInfo&, float&, float&) {
    static std::atomic<bool> said{false};
    NotBuilt(said, "GetAlertPriceBySymbolInfo");
    return false;
}

void ShowSetSymbolPVAlertDialog(const CSymbolInfo&) {
    static std::atomic<bool> said{false};
    NotBuilt(said, "ShowSetSymbolPVAlertDialog");
}

int ShowSelectSymbolDialog(HWND parent, const std::string& title, CSymbolInfo& symbol) {
    return ::ShowSelectSymbolDialog(parent, title, symbol);
}

}  // namespace qvminute::pending
