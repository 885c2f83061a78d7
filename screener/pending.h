// Callees of the screening dialogs and the alert window: the user-block dialogs of the shared dialogs
// and the two download dialogs, all built: each of these keeps its callee's name and signature and
// forwards to it. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "base/xdate.h"
#include "platform/ui/window.h"
#include "qv_block_info.h"

namespace qvscreen::pending {

// Modal choice of one user block: 1, with `block` set after OK (empty when no row was chosen).
int ShowSelectSeflBlockDialog(HWND parent, CBlockInfo& block);
// Completes the daily history between the dates; 1 when it ended with OK (built: it runs it).
int DT_ShowDownloadAllKLineDialog(HWND parent, const qvb::xdate& from, const qvb::xdate& to, bool fromMemory);
// Refreshes the real-time records of the symbols in batches; 1 when it ended with OK (built: it
// runs it over a copy of the items, which the dialog rewrites).
int DT_ShowRefreshMemoryDlg(HWND parent, const std::vector<CSymbolInfo>& symbols,
                            const std::vector<unsigned short>& items, bool convert);

// The user-block dialog that adds the symbols to a chosen block (built: it runs it).
void ShowAddSeflBlockDialog(HWND parent, const std::vector<CSymbolInfo>& symbols);

// How often a stand-in was reached, by its name above; for the tests.
int Calls(const std::string& name);

}  // namespace qvscreen::pending
