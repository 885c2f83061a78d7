// The quote board's calls into the user-block dialogs of the shared dialogs, kept as one seam
// that counts each call for the tests. UI thread only.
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
