// The ticks of the last new-tick event as the first tape view read them, lent to the next view
// of the same symbol that asks for the same ticks: every list of a symbol hears the same event
// and reads the same burst. Only the new-tick path uses it; whatever else a view reads (a
// recovery, a new day, a reconnection, another symbol) forgets it first, so it never outlives
// the event's view of the store. UI thread only.
#pragma once

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "feed/dm_intraday_api.h"

namespace tape_burst {

// DM_GetTickByPos of the range (asking the server as needed). For a burst it is answered from the
// last burst's read when that asked for exactly the same, and kept for the next view otherwise.
DMRESULT Read(bool burst, qvb::recordset& out, const CSymbolInfo& symbol, const qvb::xdate& date, unsigned start,
              unsigned count);
// Drops the last read: the store's ticks may change under it.
void Forget();

}  // namespace tape_burst
