// The chart views' callees in other libraries: the shared symbol picker, and a stand-in for each
// callee not built yet, with its name and signature, logging "not built yet" once and answering
// as that callee's Cancel, so the chart takes its Cancel path now and the callee's work replaces
// only these bodies. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/symbol_info.h"
#include "platform/gfx/types.h"

namespace chart_pending {

// The shared symbol picker for one symbol: 1 with the chosen symbol, 0 leaving symbol as it was.
int ShowSelectSymbolDialog(HWND parent, const std::string& title, CSymbolInfo& symbol);

// How often a stand-in was reached, by its name above; for the tests.
int Calls(const std::string& name);

}  // namespace chart_pending
