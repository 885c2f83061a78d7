// The range statistics' figures: minutes of a range, the summary texts and pie, big trades and
// the volume by price.
#include "minute/region_stats.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "feed/dm_market_api.h"

namespace {

// Formats into a fixed buffer of 128 bytes; snprintf cuts a longer text short and still terminates
// it.
std::string Printf(const char* format, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Days since 1970-01-01 of a civil date.
long DaysOf(int y, int m, int d) {
    // Years are counted from March, so that a leap day ends its year; January and February belong
    // to the year before. For 2024-01-11 y becomes 2023, era 5, yoe 23, doy 316 and doe 8716,
    // which gives 730485 + 8716 - 719468 = 19733.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool MinuteOf(const qvb::xdate& date, const qvb::xtime& time, long& minute) {
    // A year below 1900 fails like an invalid date, and minute then keeps the caller's value.
    if (!date.isvalid() || !time.isvalid() || date.get_year() < 1900)
        return false;
    minute = DaysOf(date.get_year(), date.get_month(), date.get_day()) * 1440 + time.get_hour() * 60 +
             time.get_minute();
    return true;
}

// A unit of zero or less leaves the volume unconverted, which also keeps a zero out of the
// divisor.
double VolumeOf(const TVTickData& tick, int volumeUnit) {
    return volumeUnit > 0 ? tick.volume / volumeUnit : tick.volume;
}

}  // namespace

bool TVRangeMinutes(const CSymbolInfo& symbol, const qvb::xdate& fromDate, const qvb::xtime& fromTime,
                    const qvb::xdate& toDate, const qvb::xtime& toTime, int& minutes) {
    long from = 0, to = 0;
    if (!MinuteOf(fromDate, fromTime, from) || !MinuteOf(toDate, toTime, to))
        return false;
    const long days = (to - from) * 60 / 86400;
    const int p1 = DM_iGetMinPosByTradeTime(fromTime, symbol.service_id, symbol.symbol_id);
    const int p2 = DM_iGetMinPosByTradeTime(toTime, symbol.service_id, symbol.symbol_id);
    minutes = days == 0 ? p2 - p1
                        : p2 + DM_iGetTotalMinCount(symbol.service_id, symbol.symbol_id) * static_cast<int>(days) - p1;
    return true;
}

std::string TVRegionVolume(double value) {
    // Both limits are exclusive: 100000 stays "100000" while 250000 gives "25.0万", and 1500000000
    // gives "15.0亿".
    if (value > 1000000000.0)
        return Printf("%.1f亿", value / 100000000.0);
    if (value > 100000.0)
        return Printf("%.1f万", value / 10000.0);
    return Printf("%.0f", value);
}

TVRegionSummary TVSummarise(const std::vector<TVTickData>& ticks, int minutes, int decimals, int volumeUnit,
                            int threshold) {
    const std::vector<TVTickData> none;
    // Both choices are const lvalues of one type, so the reference binds without copying the
    // ticks. A negative minutes runs the whole summary over the empty vector.
    const std::vector<TVTickData>& shown = minutes < 0 ? none : ticks;
    // An empty range leaves low at this start value of 100000, which the text further down turns
    // into 0.
    double high = 0, low = 100000, sum = 0, total = 0;
    double buy = 0, sell = 0, bigBuy = 0, bigSell = 0, smallBuy = 0, smallSell = 0, unclassified = 0;
    int bigCount = 0, bigBuyCount = 0, bigSellCount = 0;
    for (const TVTickData& t : shown) {
        const double v = VolumeOf(t, volumeUnit);
        high = std::max(high, static_cast<double>(t.price));
        low = std::min(low, static_cast<double>(t.price));
        sum += t.price;
        total += v;
        // The threshold counts units, not raw volume, and a tick exactly at it is big.
        const bool big = v >= threshold;
        if (t.side == 1) {
            buy += v;
            (big ? bigBuy : smallBuy) += v;
            bigBuyCount += big;
            bigCount += big;
        } else if (t.side == 2) {
            sell += v;
            (big ? bigSell : smallSell) += v;
            bigSellCount += big;
            bigCount += big;
        } else {
            // Ticks of another side enter the total and the pie's fifth share, but not the big and
            // small sums or the counts.
            unclassified += v;
        }
    }
    const size_t n = shown.size();
    // First and last go by position, so the ticks must come in time order.
    const double first = n > 0 ? shown.front().price : 0, last = n > 0 ? shown.back().price : 0;
    const double average = n > 0 ? sum / n : 0, perTick = n > 0 ? total / n : 0;
    // No price at all leaves the amplitude 0 rather than a division by it.
    const double amplitude = n > 0 && low > 0 ? (high - low) * 100 / low : 0;
    // Despite its name this tells only that the first price can be divided by: a fall from 10.00
    // to 9.50 with two decimals still prints "-0.50(-5.00%)".
    const bool rises = first > 0;
    TVRegionSummary s;
    s.texts = {Printf("%d个", std::max(minutes, 0)),
               Printf("%.*f", decimals, first),
               Printf("%.*f", decimals, high),
               Printf("%.*f", decimals, low >= 100000 ? 0.0 : low),
               Printf("%.*f", decimals, last),
               Printf("%.*f", decimals, average),
               TVRegionVolume(total),
               TVRegionVolume(perTick),
               Printf("%.*f(%.2f%%)", decimals, rises ? last - first : 0.0, rises ? (last - first) * 100 / first : 0.0),
               Printf("%.2f", amplitude),
               // 内盘 is what was sold at the bid, 外盘 what was bought at the ask.
               TVRegionVolume(sell),
               TVRegionVolume(buy),
               Printf("%d个", static_cast<int>(n)),
               TVRegionVolume(bigBuy + bigSell) + Printf("[%d]", bigCount),
               TVRegionVolume(bigBuy) + Printf("[%d]", bigBuyCount),
               TVRegionVolume(bigSell) + Printf("[%d]", bigSellCount)};
    // A tick's volume goes into exactly one of the five sums, so the shares add up to 1 apart from
    // rounding.
    if (total > 0)
        s.pie = {bigBuy / total, smallBuy / total, bigSell / total, smallSell / total, unclassified / total};
    return s;
}

std::vector<size_t> TVBigTrades(const std::vector<TVTickData>& ticks, int volumeUnit, int threshold) {
    // The rows are indexes, valid only while the tick vector keeps its content. With a unit of 100
    // and a threshold of 500, a volume of 50000 is the smallest that counts.
    std::vector<size_t> rows;
    for (size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i].volume >= static_cast<double>(volumeUnit) * threshold)
            rows.push_back(i);
    return rows;
}

std::string TVBigTradeText(const TVTickData& tick, int column, int decimals, int volumeUnit) {
    switch (column) {
        case 0:
            return tick.side == 1 ? "主买" : tick.side == 2 ? "主卖" : "中性";
        case 1:
            return Printf("%.*f", decimals, tick.price);
        case 2:
            return Printf("%.0f", VolumeOf(tick, volumeUnit));
        case 3:
            return Printf("%02d/%02d", tick.date.get_month(), tick.date.get_day());
        case 4:
            return Printf("%02d:%02d", tick.time.get_hour(), tick.time.get_minute());
        default:
            return {};
    }
}

void TVSortBigTrades(std::vector<size_t>& rows, const std::vector<TVTickData>& ticks, int column, bool descending) {
    auto less = [&](size_t a, size_t b) {
        const TVTickData& x = ticks[a];
        const TVTickData& y = ticks[b];
        switch (column) {
            case 0:
                // Compares the bytes of the shown texts, which puts 中性 before 主买 and 主买 before 主卖;
                // the decimals and the unit play no part in column 0.
                return TVBigTradeText(x, 0, 0, 1) < TVBigTradeText(y, 0, 0, 1);
            case 1:
                return x.price < y.price;
            case 2:
                return x.volume < y.volume;
            case 3:
                return x.date.get_date() < y.date.get_date();
            default:
                return x.time.get_time() < y.time.get_time();
        }
    };
    // Swapping the arguments, rather than negating less, keeps equal rows equal, so the stable
    // sort leaves them in their previous order in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) { return descending ? less(b, a) : less(a, b); });
}

std::vector<TVPriceLevel> TVPriceLevels(const std::vector<TVTickData>& ticks, int volumeUnit, float& largestBuy,
                                        float& largestSell) {
    // Prices are matched as exact floats, and std::greater makes the walk below run from the
    // highest price down.
    std::map<float, TVPriceLevel, std::greater<float>> byPrice;
    for (const TVTickData& t : ticks) {
        // The lookup creates a missing level with zero volumes, so a price with nothing but
        // unclassified ticks still gets a row.
        TVPriceLevel& level = byPrice[t.price];
        level.price = t.price;
        const float v = static_cast<float>(VolumeOf(t, volumeUnit));
        if (t.side == 1)
            level.buy += v;
        else if (t.side == 2)
            level.sell += v;
    }
    std::vector<TVPriceLevel> levels;
    largestBuy = largestSell = 0;
    for (const auto& [price, level] : byPrice) {
        levels.push_back(level);
        largestBuy = std::max(largestBuy, level.buy);
        largestSell = std::max(largestSell, level.sell);
    }
    return levels;
}

TVLevelBars TVLevelBarsOf(const TVPriceLevel& level, int left, int width, float largestBuy, float largestSell) {
    TVLevelBars bars;
    // The sides share the width by their largest volumes. With left 10, width 200 and largest
    // volumes 300 and 100, the split lies at 160; a level with buy 150 and sell 50 gets buyLeft 85
    // and sellRight 185. The 1 taken off is the split's own column, so the largest sell bar ends
    // at 210, the area's right end.
    const float both = largestBuy + largestSell;
    // Unclassified ticks only: no side has volume, and there is nothing to divide by.
    const int splitWidth = both > 0 ? static_cast<int>(width * largestBuy / both) : width / 2;
    bars.split = left + splitWidth;
    bars.buyLeft = largestBuy > 0 ? bars.split - static_cast<int>(level.buy * splitWidth / largestBuy) : bars.split;
    bars.sellRight = largestSell > 0
                         ? bars.split + 1 + static_cast<int>(level.sell * (width - splitWidth - 1) / largestSell)
                         : bars.split + 1;
    return bars;
}
