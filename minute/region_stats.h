// The figures of the range statistics dialog's three pages, from the ticks of a range: the summary
// texts and pie shares, the big trades with their sort, and the volume by price with its bars.
// Pure arithmetic over TVTickData; the dialog pages draw what it gives. UI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/xdate.h"
#include "minute/minute_export.h"
#include "minute/tv_data.h"

// The summary of a range: the sixteen texts of the statistics page, in its order from "分钟数目" to
// "主卖大单", and the pie's five shares (big buy, small buy, big sell, small sell, unclassified),
// empty without volume.
struct TVRegionSummary {
    std::array<std::string, 16> texts;
    std::vector<double> pie;
};

// One price of the price-volume page.
struct TVPriceLevel {
    float price = 0;
    float buy = 0;
    float sell = 0;
};

// Where a level's bars lie in a bar area of the given left and width: the buy bar ends at the split
// and the sell bar starts right of it; a side without volume anywhere gives no bar and no room.
struct TVLevelBars {
    int split = 0;
    int buyLeft = 0;
    int sellRight = 0;
};

// The minutes between two trade date-times of the symbol's market; false when a date or time
// cannot form a calendar time.
QV_MINUTE_API bool TVRangeMinutes(const CSymbolInfo& symbol, const qvb::xdate& fromDate, const qvb::xtime& fromTime,
                                  const qvb::xdate& toDate, const qvb::xtime& toTime, int& minutes);
// "%.1f亿" above 1,000,000,000, "%.1f万" above 100,000, else "%.0f".
QV_MINUTE_API std::string TVRegionVolume(double value);
// The statistics page of the ticks; minutes < 0 gives the empty page of an invalid range.
QV_MINUTE_API TVRegionSummary TVSummarise(const std::vector<TVTickData>& ticks, int minutes, int decimals,
                                          int volumeUnit, int threshold);
// The indexes of the big trades, in tick order.
QV_MINUTE_API std::vector<size_t> TVBigTrades(const std::vector<TVTickData>& ticks, int volumeUnit, int threshold);
// The text of a big-trade row's column: 0 side, 1 price, 2 volume, 3 date, 4 time.
QV_MINUTE_API std::string TVBigTradeText(const TVTickData& tick, int column, int decimals, int volumeUnit);
// Orders the rows by a column, ascending or descending.
QV_MINUTE_API void TVSortBigTrades(std::vector<size_t>& rows, const std::vector<TVTickData>& ticks, int column,
                                   bool descending);
// One level per distinct price, highest first, and the largest buy and sell volumes.
QV_MINUTE_API std::vector<TVPriceLevel> TVPriceLevels(const std::vector<TVTickData>& ticks, int volumeUnit,
                                                      float& largestBuy, float& largestSell);
QV_MINUTE_API TVLevelBars TVLevelBarsOf(const TVPriceLevel& level, int left, int width, float largestBuy,
                                        float largestSell);
