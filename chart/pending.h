// The chart views' callees in other libraries: the shared symbol picker, and the formula engine's
// formula manager and study editor, which are not built yet. Each of those stands in for one
// callee with its name and signature, logs "not built yet" once and answers as that callee's
// Cancel, so the chart takes its Cancel path now and the callee's work replaces only these
// bodies. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/symbol_info.h"
#include "platform/gfx/types.h"

namespace chart_pending {

// The shared symbol picker for one symbol: 1 with the chosen symbol, 0 leaving symbol as it was.
int ShowSelectSymbolDialog(HWND parent, const std::string& title, CSymbolInfo& symbol);
// The formula manager over the groups file groupFile carries (a NUL-terminated path, or 0 for
// the default file); true when it ran. The integer is pointer-wide so the path is not cut.
bool TAF_DoFormulaManager(HWND owner, uintptr_t groupFile, long reserved);
// The study editor over the TAStudyInfo record carries, edited in place; true on OK.
bool TAF_DoStudyEdit(HWND owner, uintptr_t record, long fixedName);

// How often a stand-in was reached, by its name above; for the tests.
int Calls(const std::string& name);

}  // namespace chart_pending
