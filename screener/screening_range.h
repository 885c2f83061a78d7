// The screening range: sections and blocks whose symbols a run tests, kept for the process while
// the library is loaded (a second opening of the screening dialog shows the range chosen
// before), and the symbol list it gives. UI thread only.
#pragma once

#include <vector>

#include "base/symbol_info.h"
#include "screener/screener_export.h"
#include "util/param_set.h"

namespace qvscreen {

// Section parameters (type 3, CSectionInfo) and block parameters (type 4, CBlockInfo), in the
// user's order.
QV_SCREENER_API CQVParamSet& ScreeningRange();

// The symbols of the range in order, each taken once at its first occurrence: a section gives its
// market's symbols of that section, a block its members.
QV_SCREENER_API std::vector<CSymbolInfo> RangeSymbols(const CQVParamSet& range);

// Two range parameters name the same section (market and section id) or block (type and name).
bool SameRangeParam(const CQVParam& a, const CQVParam& b);

}  // namespace qvscreen
