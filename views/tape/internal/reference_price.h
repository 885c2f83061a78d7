// The reference price (item 129) of a symbol as the tick list and the price-volume table read it
// from the real-time store. UI thread only.
#pragma once

#include "base/symbol_info.h"

namespace tape_reference {

// The symbol's reference price read with the decimals; false when no symbol is set or the store
// holds none (out is then not to be used).
bool Read(const CSymbolInfo& symbol, int decimals, float& out);

}  // namespace tape_reference
