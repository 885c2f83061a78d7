// The period chart's arithmetic that needs no window: zoom steps, bar spacing, pixel-to-bar
// offsets, the drag-zoom range, the drawn-line manager's bar answers and the range statistics.
// The view (CQVChart) and the range-statistics dialog call it; tests call it with tables of bars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_export.h"
#include "ta_base_data.h"

class CTASymbolData;

namespace tachart {

// The narrowest bar spacing: a pane narrower than its bars still divides by a positive width.
inline constexpr double kMinBarWidth = 0.01;

// Up: 60 % of the bars, never under 10.
QV_CHART_API int ZoomInCount(int visible);
// Down: 140 % of the bars, at most recordCount once the whole history is read.
QV_CHART_API int ZoomOutCount(int visible, int recordCount, bool finished);
// Spacing of visible bars over a study area `width` pixels wide.
QV_CHART_API double BarWidthOf(int width, int visible);
// The bar offset (from the first visible bar) under x; saturates to the int range, and a study
// area under 2 pixels wide gives 0.
QV_CHART_API int BarOffsetAt(int x, int left, int width, double barWidth);

// A left-to-right drag over bar offsets s < e of the range starting at `from`: the bars it shows.
struct DragZoom {
    bool changed = false;
    int visible = 0;
    int from = 0;
    int to = 0;
};
QV_CHART_API DragZoom DragZoomOf(int s, int e, int from, int visible, int recordCount);

// The drawn-line manager's bar questions (codes of DrawLineBarCode) answered from bars; false
// for a code it does not know or a bar number outside the bars.
QV_CHART_API bool AnswerBarQuestion(const std::vector<TABaseData>& bars, int code, unsigned long& value,
                                    unsigned long time);

// The figures of the range-statistics dialog over a series' bars.
struct QV_CHART_API RangeStats {
    int32_t startDate = 0;
    int32_t endDate = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    // Day-based bars: the range is of whole days and the bars' times are not compared (today's
    // bar carries its last trade's time while the market trades).
    bool byDate = false;
    double baseClose = 0;
    double openPrice = 0;
    double highPrice = 0;
    double lowPrice = 0;
    double closePrice = 0;
    double volume = 0;
    double amount = 0;
    double turnover = 0;
    int32_t barCount = 0;
    // 5039 to 5049 in order: open, high, low, close, volume, amount, average price, change,
    // amplitude, turnover, bar count.
    std::string texts[11];

    // Sums the bars from the first at or after the start to the last at or before the end. A
    // range without bars leaves every figure 0 and the count 0.
    void Calc(const std::vector<TABaseData>& bars);
    // The texts through the series' formats (price decimals, volume unit).
    void Format(const CTASymbolData& series);
};

}  // namespace tachart
