#include "minute/pending.h"

#include "screener/screener_api.h"

namespace qvminute::pending {

// Built: both forward to the screening library's exports.
bool GetAlertPriceBySymbolInfo(const CSymbolInfo& symbol, float& up, float& down) {
    return ::GetAlertPriceBySymbolInfo(symbol, up, down);
}

void ShowSetSymbolPVAlertDialog(const CSymbolInfo& symbol) {
    ::ShowSetSymbolPVAlertDialog(symbol);
}

}  // namespace qvminute::pending
