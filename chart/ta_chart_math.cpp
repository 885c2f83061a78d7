// The period chart's window-free arithmetic.
#include "chart/ta_chart_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "clientdata/series/ta_symbol_data.h"

namespace tachart {

// Works out bar counts for zoom steps, bar spacing, the bar under a pixel, the range a drag picks,
// answers about single bars and the figures of a date range. The free functions keep no state, so
// each result depends on the arguments alone. RangeStats works in two steps: Calc turns its range
// fields into figures and Format turns those figures into texts, so Format has to follow Calc.
// Bars are taken to be in ascending time order.
int ZoomInCount(int visible) {
    return std::max(10, static_cast<int>(visible * 0.6));
}

int ZoomOutCount(int visible, int recordCount, bool finished) {
    // 100 visible bars become 140. With 120 bars read, a finished history holds that to 120, while
    // an unfinished one keeps 140 so the caller can see that more bars are wanted.
    const int n = static_cast<int>(visible * 1.4);
    return finished ? std::min(n, recordCount) : n;
}

double BarWidthOf(int width, int visible) {
    if (visible <= 0)
        return kMinBarWidth;
    // 801 pixels over 100 bars give 8.0; a width of 1 gives 0 and is raised to the minimum.
    return std::max(static_cast<double>(width - 1) / visible, kMinBarWidth);
}

int BarOffsetAt(int x, int left, int width, double barWidth) {
    // Written as a negated test so that a NaN spacing is turned away too.
    if (width < 2 || !(barWidth > 0))
        return 0;
    // Floor, not truncation, keeps a point left of the area negative: x 95, left 100, spacing 8
    // gives -1, where a cast would give bar 0. The subtraction is done in double so it cannot
    // overflow an int.
    const double offset = std::floor((static_cast<double>(x) - left) / barWidth);
    // Converting a double outside the int range is undefined, so both limits are tested before the
    // cast.
    if (offset >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (offset <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(offset);
}

DragZoom DragZoomOf(int s, int e, int from, int visible, int recordCount) {
    DragZoom z;
    // A drag shows at least 10 bars: s 20 and e 25 end at 30, while s 20 and e 60 end at 60.
    const int end = e - s > 9 ? e : s + 10;
    // The range fields stay 0 here, so they mean something only when changed is set.
    if (end - s == visible)
        return z;
    z.changed = true;
    z.visible = end - s;
    z.to = std::min(from + end, recordCount - 1);
    z.from = from + s;
    return z;
}

// value is both question and answer: a bar number or a date goes in, the result comes out. It is
// left untouched when the function returns false.
bool AnswerBarQuestion(const std::vector<TABaseData>& bars, int code, unsigned long& value, unsigned long time) {
    const size_t count = bars.size();
    switch (code) {
        case 0:
            value = static_cast<unsigned long>(count);
            return true;
        case 1:
        case 2:
        case 4: {
            if (value >= count)
                return false;
            const TABaseData& bar = bars[value];
            if (code == 1)
                value = bar.date.get_date();
            else if (code == 2)
                value = bar.time.get_time();
            else
                value = static_cast<unsigned long>(static_cast<double>(bar.close) * 1000);
            return true;
        }
        case 100: {
            // A date past every bar lands after the last bar, not back on the date as an index.
            size_t i = 0;
            // On an equal date the time decides. The result equals count when no bar qualifies,
            // which the bar-number codes would then reject.
            for (; i < count; ++i) {
                const unsigned long d = bars[i].date.get_date();
                if (d > value || (d == value && bars[i].time.get_time() >= time))
                    break;
            }
            value = static_cast<unsigned long>(i);
            return true;
        }
        default:
            return false;
    }
}

namespace {

bool Before(const TABaseData& bar, int32_t date, int32_t time, bool byDate) {
    // Widened to 64 bits so that the signed bounds are not converted to unsigned in the
    // comparison.
    const auto d = static_cast<int64_t>(bar.date.get_date());
    return d < date || (!byDate && d == date && static_cast<int64_t>(bar.time.get_time()) < time);
}

bool After(const TABaseData& bar, int32_t date, int32_t time, bool byDate) {
    const auto d = static_cast<int64_t>(bar.date.get_date());
    return d > date || (!byDate && d == date && static_cast<int64_t>(bar.time.get_time()) > time);
}

std::string Printf(const char* format, double a, double b = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

void RangeStats::Calc(const std::vector<TABaseData>& bars) {
    size_t first = 0;
    // The bars used are first up to but not including last; both bounds of the range are
    // inclusive, because After stops only at a bar past the end.
    while (first < bars.size() && Before(bars[first], startDate, startTime, byDate))
        ++first;
    size_t last = first;
    while (last < bars.size() && !After(bars[last], endDate, endTime, byDate))
        ++last;
    // Cleared before the early return, so a reused object shows nothing of its former range.
    baseClose = openPrice = highPrice = lowPrice = closePrice = volume = amount = turnover = 0;
    barCount = 0;
    if (first >= last)
        return;
    const TABaseData& a = bars[first];
    // The change is measured from the close before the range, so the first bar's own move counts:
    // previous close 10 and last close 11 format as 1.00(10.00%). The series' first bar has no
    // predecessor and uses its open.
    baseClose = first == 0 ? a.open : bars[first - 1].close;
    openPrice = a.open;
    highPrice = a.high;
    lowPrice = a.low;
    closePrice = a.close;
    volume = a.volume;
    amount = a.amount;
    barCount = 1;
    for (size_t i = first + 1; i < last; ++i) {
        highPrice = std::max<double>(highPrice, bars[i].high);
        lowPrice = std::min<double>(lowPrice, bars[i].low);
        closePrice = bars[i].close;
        volume += bars[i].volume;
        amount += bars[i].amount;
        ++barCount;
    }
}

void RangeStats::Format(const CTASymbolData& series) {
    for (std::string& t : texts)
        t.clear();
    texts[10] = std::to_string(barCount);
    if (barCount == 0)
        return;
    series.FormatPrice(texts[0], openPrice);
    series.FormatPrice(texts[1], highPrice);
    series.FormatPrice(texts[2], lowPrice);
    series.FormatPrice(texts[3], closePrice);
    // A unit of 0 or less would break the division below, so it counts as 1.
    const int unit = series.GetBaseUnit() > 0 ? series.GetBaseUnit() : 1;
    CTASymbolData::FormatShare(texts[4], volume / unit);
    CTASymbolData::FormatAmount(texts[5], amount);
    if (volume != 0)
        series.FormatPrice(texts[6], amount / volume);
    if (baseClose != 0)
        texts[7] = Printf("%.2f(%.2f%%)", closePrice - baseClose, (closePrice - baseClose) / baseClose * 100);
    // Amplitude is relative to the low: high 12 and low 10 give 20.00%. A zero divisor leaves the
    // text empty.
    if (lowPrice != 0)
        texts[8] = Printf("%.2f%%", (highPrice - lowPrice) / lowPrice * 100);
    series.FormatPrice(texts[9], turnover);
}

}  // namespace tachart
