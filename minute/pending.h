// Calls into parts of the program not built yet. Each logs "not built yet" once and answers as
// its failure (no alert, the dialog cancelled), so the caller takes its existing path; the part
// that builds the callee replaces the function here by the real call.
#pragma once

#include <string>

#include "base/symbol_info.h"
#include "platform/gfx/types.h"

namespace qvminute::pending {

// The alert engine's price/volume alert of a symbol (built: the screening library's export);
// false, outputs untouched, before the alert window exists.
bool GetAlertPriceBySymbolInfo(const CSymbolInfo& symbol, float& up, float& down);
// The editor of a symbol's price/volume alert (built); opens nothing before the alert window.
void ShowSetSymbolPVAlertDialog(const CSymbolInfo& symbol);
// The shared symbol picker: 1 with the chosen symbol, 0 leaving symbol as it was.
int ShowSelectSymbolDialog(HWND parent, const std::string& title, CSymbolInfo& symbol);

}  // namespace qvminute::pending
