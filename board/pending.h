// Callees of the quote board that are not built yet: the user-block dialogs of the shared
// dialogs. Each stands in for one callee with its signature, logs "not built yet" once and
// answers as that callee's Cancel, so that the board calls its real place now and the later work
// replaces only these bodies. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "platform/ui/window.h"

namespace board_pending {

// The modal dialog that adds the symbols to a user block chosen or created in it.
int ShowAddSeflBlockDialog(HWND parent, const std::vector<CSymbolInfo>& symbols);
// The modal dialog that removes the symbol from the user blocks chosen in it.
int ShowDelSymbolFromSelfBlockDlg(HWND parent, const CSymbolInfo& symbol);

// How often a stand-in was reached, by its name above; for the tests.
int Calls(const std::string& name);

}  // namespace board_pending
