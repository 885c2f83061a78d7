// The plain records of a price series that the series, the formula engine and the charts share:
// one bar, the latest real-time values and one share-capital record.
#pragma once

#include <cstdint>
#include <string>

#include "base/xdate.h"

// One bar of a series.
struct TABaseData {
    qvb::xdate date;   // item 144
    qvb::xtime time;   // item 143
    qvb::xdate date2;  // item 145; for minute bars the display uses it when it is set
    float open = 0;    // item 126
    float high = 0;    // item 130
    float low = 0;     // item 131
    float close = 0;   // item 125 or 127
    float item205 = 0;
    float volume = 0;  // item 401, in shares
    float amount = 0;  // item 420
    float inamt = 0;   // item 1505
    float outamt = 0;  // item 1506
    uint32_t advance = 0;  // item 530: advancing issues
    uint32_t decline = 0;  // item 531: declining issues
    uint32_t item532 = 0;
};

// The latest real-time values of a series.
struct TAMemoryData {
    std::string name;        // item 2020, GBK
    float refPrice = 0;      // item 129: the reference price that replaces missing prices
    float shareBase = 0;     // item 1469
    float change = 0;        // item 184
    float changeRatio = 0;   // item 185
    float curVolume = 0;     // item 410
    float turnover = 0;      // item 190
    float item132 = 0;
    float item133 = 0;
    float item1504 = 0;
};

// One share-capital record.
struct AllvoData {
    qvb::xdate date;
    float value = 0;
};

// One period letter of a history series: '1', '5', 'D', 'W' and 'M' are stored; '3', '6', 'F',
// 'S', 'Y', 'U' and 'V' are built from them when read.
using history_t = unsigned char;

// How a history read adjusts prices for ex-rights events: mode 0 none, 1 forward, 2 backward. A
// non-empty fixed date makes the adjusted series take that date's price basis.
struct CDividenMode {
    char mode = 0;
    qvb::xdate fixedDate;
};

// One ex-rights event of one symbol; a price P before `date` becomes (P - h) / (1 + s) after it,
// with s the three share values added and h = cash - pricePerNewShare x s + extra cash.
struct XdrData {
    qvb::xdate date;
    float cashPerShare = 0;
    float sharesPerShareA = 0;
    float sharesPerShareB = 0;
    float pricePerNewShare = 0;
    float extraCashPerShare = 0;
    float extraSharesPerShare = 0;
};
