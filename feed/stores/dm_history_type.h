// History period letters: which stored period each is built from, the minutes behind the
// minute-based ones, the calendar periods of weeks, months, quarters and years, and the merging
// of base bars into longer ones. Free functions, any thread; the depths come from the store host.
#pragma once

#include <cstdint>
#include <functional>

#include "base/recordset.h"
#include "base/xdate.h"
#include "feed/feed_export.h"
#include "feed/stores/dm_store_host.h"
#include "ta_base_data.h"

inline bool bIsMinuteHistoryType(history_t type) {
    switch (type) {
        case '1':
        case '3':
        case '5':
        case '6':
        case 'F':
        case 'V':
            return true;
        default:
            return false;
    }
}

// Minutes per bar of a minute-based type; false for the others and for 'V' while the
// multi-minute depth is 0.
inline bool bGetMinBaseOfHistoryType(history_t type, int& minutes) {
    switch (type) {
        case '1':
            minutes = 1;
            return true;
        case '5':
            minutes = 5;
            return true;
        case 'F':
            minutes = 15;
            return true;
        case '3':
            minutes = 30;
            return true;
        case '6':
            minutes = 60;
            return true;
        case 'V':
            minutes = DMGetStoreHost().GetHistoryMultiMins();
            return minutes != 0;
        default:
            return false;
    }
}

// The stored period a letter is read from and how many stored bars make one of its bars: '1',
// '5', 'D', 'W', 'M' themselves; 'F' '3' '6' from '5' (3, 6, 12); 'S' 'Y' from 'M' (3, 12); 'U'
// from 'D' (the multi-day depth); 'V' from '5' when the multi-minute depth is a multiple of 5,
// else from '1'. False for other letters and for 'U' or 'V' while their depth is 0.
QV_FEED_API bool bGetRealHistoryType(history_t type, history_t& base, int& multiplier);

// Calendar periods of 'W' (Sunday to Saturday), 'M', 'S' (quarters) and 'Y'; any other letter
// has the date itself as its period. A date that is not a calendar date is answered unchanged.
QV_FEED_API qvb::xdate GetPeriodBeginDate(history_t type, const qvb::xdate& date);
QV_FEED_API qvb::xdate GetPeriodEndDate(history_t type, const qvb::xdate& date);
// False for other letters, and for 'W' when either date is not a calendar date.
QV_FEED_API bool IsSamePeriod(history_t type, const qvb::xdate& a, const qvb::xdate& b);

// Merges a later bar `next` into `current`, both records of `layout`'s fields: the first open
// (126) and first date (32774) stay, the high (130) and low (131) take the extreme price,
// volume (401) and amount (420) add up as floats, every other field takes the later value.
QV_FEED_API void MergeBar(const qvb::recordset& layout, uint8_t* current, const uint8_t* next, uint8_t digits);

// Combines minute bars in place into bars of `multiplier` of them, counting afresh from the first
// bar of every date (item 144; without it, from the first record). The last bar of a day may hold
// fewer. Nothing happens for a multiplier below 2.
QV_FEED_API void CombineMinuteBars(qvb::recordset& set, int multiplier, uint8_t digits);

// Combines bars in place: a record for which startsBar(position, record) answers true begins a new
// bar (the first record always does), every other record is merged into the bar before it with
// MergeBar. The record count becomes the number of bars.
QV_FEED_API void CombineBarsWhere(qvb::recordset& set, uint8_t digits,
                                  const std::function<bool(unsigned, const uint8_t*)>& startsBar);
