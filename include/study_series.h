// What the formula engine reads of a price series: the main bars with their real-time bar,
// latest values and share capital, and the bars of the market index. The price-series bundle
// provides it; tests implement it over small files. Read-only: an evaluation may run on any
// thread as long as the series is not changed meanwhile.
#pragma once

#include <vector>

#include "base/xdate.h"
#include "ta_base_data.h"

class StudySeries {
public:
    virtual ~StudySeries() = default;

    // Number of bars of the main series; equals GetBaseDataVec().size().
    virtual int GetRecCount() const = 0;
    // The main bars, oldest first.
    virtual const std::vector<TABaseData>& GetBaseDataVec() const = 0;
    // The bars of the market index, oldest first; empty when the symbol has none.
    virtual const std::vector<TABaseData>& GetMIBaseDataVec() const = 0;
    // The bar built from the real-time record; its close is the latest price.
    virtual const TABaseData& GetRealTimeData() const = 0;
    virtual const TAMemoryData& GetMemoryData() const = 0;
    // Share-capital records in date order.
    virtual const std::vector<AllvoData>& GetAllvoDataVec() const = 0;
    // Shares per volume unit (lot).
    virtual int GetBaseUnit() const = 0;
    // The period as a history_t letter ('1', '5', 'F', '3', '6', 'D', 'W', 'M', 'V', 'U', 'S', 'Y').
    virtual char GetHistoryType() const = 0;
    // Binary search of the main bars by date: mode -1 the first bar not earlier, 0 only that
    // date, 1 the first bar later; -1 when there is none or the date is not valid.
    virtual int FindIdxByDate(const qvb::xdate& date, int mode) const = 0;
};
