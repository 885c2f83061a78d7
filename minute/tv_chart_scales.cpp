// CTVChart's four vertical scales (price, volume, open interest, lower pane) from the models of
// the symbol and its overlays, and the lower pane's content.
#include "minute/tv_chart.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "minute/tv_data.h"
#include "minute/tv_indicator.h"
#include "platform/sys/profile.h"
#include "util/install_paths.h"

// Without a loaded quote a placeholder range around 1 keeps the price and volume spans above zero;
// the other two scales keep their values. Otherwise price goes first, as it sets the reference.
void CTVChart::CalcScales(int shownDays) {
    reference = 0;
    if (model == nullptr || !model->quoteLoaded) {
        reference = 1;
        price.maximum = 1.1;
        price.minimum = 0.9;
        volume.maximum = 100;
        volume.minimum = 0;
        return;
    }
    CalcPriceScale(shownDays);
    CalcVolumeScales(shownDays);
    CalcLowerScale(shownDays);
}

void CTVChart::CalcPriceScale(int shownDays) {
    const TVQuoteData& q = model->quote;
    // With no reference price there is nothing to centre on: reference stays 0 and the price range
    // keeps its former values.
    if (q.referencePrice == 0)
        return;
    reference = q.referencePrice;
    // The limits are taken as they are, widened only by older days; this path skips the overlays
    // and the symmetric rounding.
    if (limitScale == 1 && q.upperLimit > 0 && q.lowerLimit > 0) {
        price.maximum = q.upperLimit;
        price.minimum = q.lowerLimit;
        WidenByOlderDays(shownDays);
        return;
    }
    // Before the first trade the range collapses onto the reference price, and MakeSymmetric then
    // opens it by at least gridLines ticks each way.
    if (q.high == 0 || q.low == 0) {
        price.maximum = price.minimum = q.referencePrice;
    } else {
        price.maximum = q.high;
        price.minimum = q.low;
    }
    if (!compact) {
        WidenByOlderDays(shownDays);
        CombineOverlays();
    }
    // The average of a main index can run outside the quote's high and low, so today's averages
    // widen the range as well.
    if (model->IsMainIndex()) {
        for (const TVMinuteData& m : model->days[0].minutes) {
            if (m.average > price.maximum)
                price.maximum = m.average;
            else if (m.average < price.minimum)
                price.minimum = m.average;
        }
    }
    // Last, because it centres whatever range the steps above have gathered.
    MakeSymmetric();
}

// Today's range comes from the quote; the older shown days add their minute prices.
void CTVChart::WidenByOlderDays(int shownDays) {
    // Only ever widens, so price must already hold a valid range. Day 0 is left out, and days that
    // are not available are skipped.
    for (int d = 1; d < shownDays; ++d) {
        const TVDayData* day = model->GetDay(static_cast<unsigned>(d));
        if (day == nullptr)
            continue;
        for (const TVMinuteData& m : day->minutes) {
            if (m.price > price.maximum)
                price.maximum = m.price;
            else if (m.price < price.minimum)
                price.minimum = m.price;
        }
    }
}

// The overlays are drawn relative to their own reference prices: the scale spans the largest
// relative rise and fall of all symbols.
void CTVChart::CombineOverlays() {
    bool any = false;
    double high = -DBL_MAX, low = DBL_MAX;
    for (const CTVData* o : Overlays()) {
        if (o == nullptr || !o->quoteLoaded)
            continue;
        const TVQuoteData& q = o->quote;
        // A zero reference would be a division by zero, and a zero high or low would count as a
        // fall of 100 percent.
        if (q.referencePrice == 0 || q.high == 0 || q.low == 0)
            continue;
        any = true;
        high = std::max(high, (static_cast<double>(q.high) - q.referencePrice) / q.referencePrice);
        low = std::min(low, (static_cast<double>(q.low) - q.referencePrice) / q.referencePrice);
    }
    if (!any)
        return;
    // The chart's own range joins in the same relative terms. With reference 10 and a range of 9.8
    // to 10.3 (-2 to +3 percent), an overlay at -1 to +5 percent gives 9.8 to 10.5.
    high = std::max(high, (price.maximum - reference) / reference);
    low = std::min(low, (price.minimum - reference) / reference);
    price.maximum = reference * (1 + high);
    price.minimum = reference * (1 + low);
}

namespace {

// A price distance in whole ticks (ticksPerUnit = 10^decimals), rounded up. Prices arrive as
// floats, so a distance that is a whole number of ticks up to the floats' own error counts as
// exactly that many; a float tick would turn 25 ticks into 25.000001 and round it to 26.
long long WholeTicksAbove(double distance, double magnitude, double ticksPerUnit) {
    const double ticks = distance * ticksPerUnit;
    const double nearest = std::round(ticks);
    // The tolerance grows with the price, as a float's error does: around 10.25 with 100 ticks per
    // unit it is about 0.0005 ticks. So 25.0001 counts as 25, while 25.3 still becomes 26.
    const double noise = std::max(1e-6, 4 * FLT_EPSILON * magnitude * ticksPerUnit);
    return static_cast<long long>(std::fabs(ticks - nearest) <= noise ? nearest : std::ceil(ticks));
}

}  // namespace

// Puts the reference in the exact middle by using the larger of the two distances on both sides.
void CTVChart::MakeSymmetric() {
    const TVQuoteData& q = model->quote;
    const double ticksPerUnit = std::pow(10.0, model->decimals);
    double half = std::max(std::fabs(reference - price.minimum), std::fabs(price.maximum - reference));
    // At least one tick per grid line, so a flat price still gets a range above zero.
    half = std::max(half, gridLines / ticksPerUnit);
    // Rounding applies only while the range lies strictly inside the limits; a range touching a
    // limit keeps its exact distance and is not pushed beyond it.
    if (price.maximum < q.upperLimit && price.minimum > q.lowerLimit) {
        const long long ticks = WholeTicksAbove(half, std::fabs(reference) + half, ticksPerUnit);
        const long long lines = std::max(gridLines, 1);
        // Rounds up to whole ticks per line. Reference 10, high 10.23, two decimals and 5 lines:
        // 23 ticks become 5 per line, 25 in all, and the scale runs from 9.75 to 10.25.
        const long long perLine = std::max(1LL, (ticks + lines - 1) / lines);
        half = static_cast<double>(perLine * lines) / ticksPerUnit;
    }
    price.maximum = reference + half;
    price.minimum = reference - half;
}

void CTVChart::CalcVolumeScales(int shownDays) {
    const bool amounts = model->isIndex;
    // The starting value keeps the scale from shrinking to nothing on quiet days: a unit of 100
    // with 5 lines gives at least 500, or 525 with the headroom. Indices are measured by amount
    // instead of volume.
    double most = static_cast<double>(model->volumeUnit) * gridLines;
    bool anyInterest = false;
    double interestHigh = -DBL_MAX, interestLow = DBL_MAX;
    for (int d = 0; d < shownDays; ++d) {
        const TVDayData* day = model->GetDay(static_cast<unsigned>(d));
        if (day == nullptr)
            continue;
        for (const TVMinuteData& m : day->minutes) {
            most = std::max(most, static_cast<double>(amounts ? m.minuteAmount : m.minuteVolume));
            anyInterest = true;
            interestHigh = std::max(interestHigh, static_cast<double>(m.openInterest));
            interestLow = std::min(interestLow, static_cast<double>(m.openInterest));
        }
    }
    volume.maximum = most * 1.05;
    volume.minimum = 0;
    openInterest.maximum = anyInterest ? interestHigh * 1.05 : 0;
    // Open interest starts at its lowest value rather than 0, so small changes stay visible: 1000
    // to 1200 gives a scale of 1000 to 1260. Without minutes both ends are 0.
    openInterest.minimum = anyInterest ? interestLow : 0;
}

void CTVChart::CalcLowerScale(int shownDays) {
    // Values above 1 use the built-in indicator, 1 uses the study window. In other cases, or when
    // the needed object is absent, the lower scale keeps its last values.
    if (indicator && lowerIndex > 1) {
        indicator->Compute(*model, shownDays);
        lower.maximum = indicator->GetMaximum();
        lower.minimum = indicator->GetMinimum();
        return;
    }
    if (lowerIndex != 1 || !studyWindow || !state)
        return;
    state->from = 0;
    // The range is inclusive: 240 records give 0 to 239, and no data gives -1, an empty range.
    state->to = state->data != nullptr ? state->data->GetRecCount() - 1 : -1;
    // The stored name is read only while no study is set, so a study already chosen is kept; MACD
    // is the default when the file has no entry.
    if (*studyWindow->GetStudyName() == '\0') {
        char name[100] = {};
        GetPrivateProfileString("QVMINUTE", "指标", "MACD", name, sizeof name, QV_SysFile("Guest.ini").c_str());
        studyWindow->SetStudy(name);
    }
    // The order matters: the extremes are taken from the calculated study, and only then read into
    // the scale.
    studyWindow->CalcStudy();
    studyWindow->CalcMaxMin();
    studyWindow->GetMaxMin(lower.maximum, lower.minimum);
}
