// Ex-rights price adjustment of history bars, in single precision: forward (older bars into the
// newest basis), backward (newer bars into the oldest basis) and the restore of raw values in
// stored weekly and monthly bars. Called by history reads under the history lock.
#pragma once

#include <cstdint>
#include <vector>

#include "base/recordset.h"
#include "feed/feed_export.h"
#include "ta_base_data.h"

// s and h of one record: a price P before the record's date is (P - h) / (1 + s) after it.
struct XdrStep {
    float s;
    float h;
};
QV_FEED_API XdrStep XdrStepOf(const XdrData& record);
// False for a record whose 1 + s is 0: it cannot be applied and is skipped with a log line.
QV_FEED_API bool bXdrStepUsable(const XdrStep& step, const XdrData& record);

// Bars in date order (item 144); `records` in date order. Open, close, high and low (126, 127,
// 130, 131) of the bars are adjusted as floats with the price digits.
QV_FEED_API void XdrPriceForward(qvb::recordset& bars, const std::vector<XdrData>& records, uint8_t digits);
QV_FEED_API void XdrPriceBackward(qvb::recordset& bars, const std::vector<XdrData>& records, uint8_t digits);
// Multi-day bars hold prices adjusted within the bar: the open goes back to its raw value through
// the records between the bar's first date (32774, excluded) and its date, and the high and low
// take back their corrections (32772, 32773). The close stays.
QV_FEED_API void XdrRestoreBars(qvb::recordset& bars, const std::vector<XdrData>& records, uint8_t digits);
// The inverse steps of `records`, newest first, applied to price x.
QV_FEED_API float XdrPriceRestore(const std::vector<const XdrData*>& records, float x);
