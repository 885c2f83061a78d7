// CTVIndicator: the series of each built-in indicator, their range and level lines.
#include "minute/tv_indicator.h"

#include <cfloat>
#include <cstdint>

#include "feed/dm_market_api.h"
#include "minute/tv_data.h"

namespace {

// Turns the intraday minutes of a model into the series, range and level lines of one indicator
// chosen by number. SetType copies a row of the table below into the object; Compute then sizes
// one flat buffer, lets the fill method of that type write it, and derives first the range and
// from it the levels. The number of lines is also the number of series, so table and fill methods
// must agree. A change of type drops the computed flag until Compute has run again.
struct TypeRow {
    const char* name;
    bool multiDay;
    std::vector<TVIndicatorLine> lines;
};

// Colour indexes: 8/9 up and down, 17/18 indicator sticks, 20/21 first and second line.
const TypeRow& RowOf(int type) {
    // The position in the table is the type number, and each line's series number is the one its
    // fill method passes to At.
    static const TypeRow rows[] = {
        {"", false, {}},
        {"MACD", false, {{"DIF", 1, 0, 1, {20}}, {"DEA", 1, 1, 1, {21}}, {"MACD", 10, 2, 1, {17, 18}}}},
        {"", false, {{"量比", 1, 0, 1, {20}}}},
        {"", false, {{"委买", 1, 0, 1, {20}}, {"委卖", 1, 1, 1, {21}}, {"", 23, 2, 1, {8, 9}}}},
        {"", false, {{"多空", 1, 0, 1, {20}}}},
        {"", false, {{"涨家", 1, 0, 1, {20}}, {"跌家", 1, 1, 1, {21}}, {"", 23, 2, 1, {8, 9}}}},
        {"", true, {{"资金占比", 1, 0, 1, {20}}}},
        {"", true, {{"净流入", 1, 0, 1, {20}}}},
    };
    return rows[type];
}

// EMA with e0 = x0 and ei = ((N - 1) e(i-1) + 2 xi) / (N + 1).
std::vector<double> Ema(const std::vector<double>& x, int n) {
    std::vector<double> e(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        e[i] = i == 0 ? x[0] : ((n - 1) * e[i - 1] + 2 * x[i]) / (n + 1);
    return e;
}

}  // namespace

void CTVIndicator::SetType(int next) {
    computed = false;
    multiDay = false;
    type = next;
    if (type < 0 || type > 7)
        type = 0;
    // Compute returns early when there are no lines, so type 0 never gets the computed flag.
    if (type == 0) {
        lines.clear();
        return;
    }
    const TypeRow& row = RowOf(type);
    name = row.name;
    multiDay = row.multiDay;
    lines = row.lines;
    // FillMacd reads these by position: fast average, slow average, then DEA.
    params = type == 1 ? std::vector<int>{12, 26, 9} : std::vector<int>{};
}

void CTVIndicator::Compute(const CTVData& model, int shownDays) {
    computed = false;
    const int s = static_cast<int>(lines.size());
    const int n = model.GetMinuteCount();
    if (s == 0 || n == 0)
        return;
    valuesPerSeries = n;
    seriesCount = s;
    values.assign(static_cast<size_t>(s) * n, 0.0);
    switch (type) {
        case 1: FillMacd(model); break;
        case 2: FillVolumeRatio(model); break;
        case 3: FillBidAsk(model); break;
        case 4: FillLongShort(model); break;
        case 5: FillAdvancers(model); break;
        case 6:
        case 7: FillDays(model, shownDays); break;
        default: break;
    }
    ComputeRange();
    ComputeLevels();
    computed = true;
}

// Each average starts at its first input, so the first minute is 0 in all three series. Prices 10
// and 11 then give averages of 10.154 and 10.074: DIF 0.080, DEA 0.016, stick 0.128.
void CTVIndicator::FillMacd(const CTVData& model) {
    const std::vector<TVMinuteData>& today = model.days[0].minutes;
    std::vector<double> prices;
    for (const TVMinuteData& m : today)
        prices.push_back(m.price);
    const std::vector<double> fast = Ema(prices, params[0]);
    const std::vector<double> slow = Ema(prices, params[1]);
    std::vector<double> dif(prices.size());
    for (size_t i = 0; i < prices.size(); ++i)
        dif[i] = fast[i] - slow[i];
    const std::vector<double> dea = Ema(dif, params[2]);
    for (int i = 0; i < valuesPerSeries; ++i) {
        At(0, i) = dif[i];
        At(1, i) = dea[i];
        At(2, i) = (dif[i] - dea[i]) * 2;
    }
}

// Divides the volume per elapsed minute by x. A reference volume of 480 over 240 minutes gives x =
// 200, and a volume of 5000 at i = 4 gives 5000 / 5 / 200 = 5. A zero total or reference gives 0
// throughout.
void CTVIndicator::FillVolumeRatio(const CTVData& model) {
    const int total = DM_iGetTotalMinCount(model.symbol.service_id, model.symbol.symbol_id);
    const double x = total != 0 ? model.quote.referenceVolume / total * 100.0 : 0.0;
    const std::vector<TVMinuteData>& today = model.days[0].minutes;
    for (int i = 0; i < valuesPerSeries; ++i)
        At(0, i) = x != 0 ? today[i].volume / static_cast<double>(i + 1) / x : 0.0;
}

void CTVIndicator::FillBidAsk(const CTVData& model) {
    const std::vector<TVMinuteData>& today = model.days[0].minutes;
    for (int i = 0; i < valuesPerSeries; ++i) {
        At(0, i) = today[i].bidVolume;
        At(1, i) = today[i].askVolume;
        At(2, i) = static_cast<double>(today[i].bidVolume) - today[i].askVolume;
    }
}

// The ratio of the last five minutes, fewer at the start, minus that of the whole day: 20 to 10
// against 300 to 200 gives 2 - 1.5 = 0.5. The day's ratio covers all minutes so far, so a new
// minute can shift earlier values too.
void CTVIndicator::FillLongShort(const CTVData& model) {
    const std::vector<TVMinuteData>& today = model.days[0].minutes;
    // The sums are 32-bit as the counts are; their ratios are divided as floating values.
    int32_t dayUp = 0, dayDown = 0;
    for (int i = 0; i < valuesPerSeries; ++i) {
        dayUp += static_cast<int32_t>(today[i].advancers);
        dayDown += static_cast<int32_t>(today[i].decliners);
    }
    const double dayRatio = dayDown != 0 ? static_cast<double>(dayUp) / dayDown : 0.0;
    for (int k = 0; k < valuesPerSeries; ++k) {
        int32_t up = 0, down = 0;
        for (int j = k >= 4 ? k - 4 : 0; j <= k; ++j) {
            up += static_cast<int32_t>(today[j].advancers);
            down += static_cast<int32_t>(today[j].decliners);
        }
        At(0, k) = down != 0 && dayDown != 0 ? static_cast<double>(up) / down - dayRatio : 0.0;
    }
}

void CTVIndicator::FillAdvancers(const CTVData& model) {
    const std::vector<TVMinuteData>& today = model.days[0].minutes;
    for (int i = 0; i < valuesPerSeries; ++i) {
        At(0, i) = today[i].advancers;
        At(1, i) = today[i].decliners;
        At(2, i) = static_cast<double>(today[i].advancers) - static_cast<double>(today[i].decliners);
    }
}

// Lays the days end to end, oldest first. Older days take the full session length, today only its
// minutes so far: 3 days of 240 with 30 minutes today make 510 values.
void CTVIndicator::FillDays(const CTVData& model, int shownDays) {
    const int total = DM_iGetTotalMinCount(model.symbol.service_id, model.symbol.symbol_id);
    const int older = shownDays > 1 ? shownDays - 1 : 0;
    const int length = model.GetMinuteCount() + total * older;
    // Compute sized the buffer for today alone. At multiplies by valuesPerSeries, so the count and
    // the buffer have to change together.
    if (length != valuesPerSeries) {
        valuesPerSeries = length;
        values.assign(static_cast<size_t>(seriesCount) * length, 0.0);
    }
    auto value = [this](const TVMinuteData& m) -> double {
        if (type == 6)
            return m.fundShare;
        return m.amount > 0 ? m.netInflow / static_cast<double>(m.amount) * 100.0 : 0.0;
    };
    int at = 0;
    for (int day = older; day >= 0; --day) {
        const TVDayData* d = model.GetDay(static_cast<unsigned>(day));
        const int width = day == 0 ? model.GetMinuteCount() : total;
        for (int i = 0; i < width; ++i) {
            // An absent day, or one shorter than its slot, is filled with zeros, which keeps later
            // days in position.
            const bool held = d != nullptr && static_cast<size_t>(i) < d->minutes.size();
            At(0, at + i) = held ? value(d->minutes[static_cast<size_t>(i)]) : 0.0;
        }
        at += width;
    }
}

void CTVIndicator::ComputeRange() {
    maximum = FLT_MIN;
    minimum = FLT_MAX;
    for (const TVIndicatorLine& line : lines) {
        if (line.kind == 23)
            continue;
        for (int i = 0; i < valuesPerSeries; ++i) {
            const double v = Value(line.series, i);
            if (v > maximum)
                maximum = v;
            if (v < minimum)
                minimum = v;
        }
    }
    // TVValueToRow gives row 0 for every value when maximum equals minimum, so a range without
    // spread is replaced.
    if (!(minimum < maximum)) {
        maximum = 1;
        minimum = -1;
    }
}

void CTVIndicator::ComputeLevels() {
    levels.clear();
    // These two swing around zero: the levels are 0 and the quarter steps each way that stay
    // inside the range. From -1 to 3 the step is 1, giving 0, 1, -1 and 2.
    if (type == 1 || type == 4) {
        const double step = (maximum - minimum) * 0.25;
        levels.push_back(0);
        for (int k = 1; k <= 2; ++k) {
            if (k * step <= maximum)
                levels.push_back(k * step);
            if (-k * step >= minimum)
                levels.push_back(-k * step);
        }
        return;
    }
    // The others get the middle, the top and the two quarter points: 0 to 8 gives 4, 8, 6 and 2.
    const double mid = (maximum + minimum) / 2;
    levels = {mid, maximum, static_cast<float>((mid + maximum) / 2), static_cast<float>((minimum + mid) / 2)};
}
