#include "minute/pending.h"

#include "forms/forms_functions.h"
#include "screener/screener_api.h"

namespace qvminute::pending {

// Built: each forwards to the library that holds the dialog.
bool GetAlertPriceBySymbolInfo(const CSymbolInfo& symbol, float& up, float& down) {
    return ::GetAlertPriceBySymbolInfo(symbol, up, down);
}

void ShowSetSymbolPVAlertDialog(const CSymbolInfo& symbol) {
    ::ShowSetSymbolPVAlertDialog(symbol);
}

int ShowSelectSymbolDialog(HWND parent, const std::string& title, CSymbolInfo& symbol) {
    return ::ShowSelectSymbolDialog(parent, title, symbol);
}

}  // namespace qvminute::pending
