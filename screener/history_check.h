// Before a screening run: whether the daily history is to be completed first and whether the
// quotes are to be refreshed, from the date of the last complete save, the market's latest trade
// days and its state. Plain decisions; the dialog runs the downloads they ask for. UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/market_status.h"
#include "base/xdate.h"

namespace qvscreen {

struct HistoryCheck {
    bool result = false;      // the daily history is to be completed from start to end
    bool fromMemory = false;  // only the last day is missing: built from the real-time records
    bool refresh = true;      // the quotes are to be refreshed before the run
    qvb::xdate start;
    qvb::xdate end;
};

// days: the latest trade days, newest first (D0, D1). With one day it stands in for D1 too.
// REQUIRES: days is not empty (a run without a trade day does not start).
HistoryCheck CheckHistory(unsigned long last_save, const std::vector<qvb::xdate>& days, const CMarketStatus& status);

// The process-wide time of the last quote refresh: a refresh is due when none has run yet or when
// more than 300000 ms of the tick have passed since the last one.
bool QuoteRefreshDue();
void NoteQuoteRefresh();

}  // namespace qvscreen
