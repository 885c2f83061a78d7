// Whether closing offers to complete the daily history first, from the date of the last complete
// save, the market's two latest trade days and its trading state.
#pragma once

#include <cstdint>
#include <vector>

#include "base/xdate.h"

namespace qvterm {

struct HistoryOffer {
    bool offer = false;
    bool fromMemory = false;  // only the last trade day is missing: built from the live records
};

// days: the latest trade day not after the market date, then the one before it.
// status: the market's state byte (0 closed).
HistoryOffer DecideHistoryOffer(unsigned long lastSave, const std::vector<qvb::xdate>& days, uint8_t status);

}  // namespace qvterm
