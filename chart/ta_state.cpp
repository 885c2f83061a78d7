// The chart's range arithmetic: reset, scroll, zoom, and the restore by date after a reload.
#include "chart/ta_state.h"

#include <algorithm>
#include <vector>

#include "chart/ta_chart_math.h"
#include "clientdata/series/ta_data.h"

// Keeps the chart's window on a series as inclusive bar indexes from and to, with visibleCount as
// the wanted width and the cursor as an index into the same bars; no bars means from 0 and to -1.
// ResetState attaches the series, and scrolling and zooming then move the ends within recordCount.
// Since a read can shift every index, ReadSeries turns the positions into dates beforehand and
// looks them up again afterwards. ZoomOutTarget only computes a count and leaves applying it to
// the caller.
CTAState::CTAState() = default;

void CTAState::ResetState(CTAData* series) {
    data = series;
    visibleCount = 100;
    recordCount = series != nullptr ? series->GetRecCount() : 0;
    if (recordCount > 0) {
        to = recordCount - 1;
        // 250 bars show 150 to 249; 40 bars show 0 to 39.
        from = std::max(0, recordCount - 100);
    } else {
        from = 0;
        to = -1;
    }
    cursorValue = 0.0;
    cursorShown = false;
    cycle = 0;
    barWidth = 1.0;
    mainChartType = 0;
    mouseCursorMode = false;
    dividend = CDividenMode{};
    mouseX = mouseY = 0;
    cursor = -1;
    firstBarOffset = 1;
    showMainStudy = true;
    coordCommand = TA_COORD_NORMAL;
}

void CTAState::MoveFromTo(int n) {
    if (recordCount <= 0) {
        from = 0;
        to = -1;
        return;
    }
    const int last = recordCount - 1;
    const int vis = visibleCount;
    if (n < 0) {
        // The leading edge is clamped first and the other derived from it, so the width holds at
        // the border: from 5 moved by -10 with 100 visible gives 0 to 99. Scrolling right mirrors
        // this.
        from = std::max(0, from + n);
        to = std::min(from + vis - 1, last);
        cursor = std::max(cursor + n, from);
    } else if (n == 0) {
        // A step of 0 jumps to the newest bars.
        to = last;
        from = std::max(0, last - vis + 1);
        cursor = last;
    } else {
        to = std::min(to + n, last);
        from = std::max(0, to - vis + 1);
        cursor = std::min(cursor + n, to);
    }
}

// visibleCount must already hold the new width; ratio only scales the distance between the cursor
// and an edge.
void CTAState::ZoomFromTo(double ratio) {
    const int last = recordCount - 1;
    const int vis = visibleCount;
    if (cursorShown) {
        const int left = cursor - from;
        const int right = to - cursor;
        // The longer side is scaled and the other edge follows from the width. With 100 to 199,
        // cursor 180, ratio 0.6 and 60 visible, the left side of 80 becomes 48, giving 133 to 192.
        if (left > right) {
            from = std::max(0, cursor - static_cast<int>(left * ratio) + 1);
            to = std::min(from + vis - 1, last);
            cursor = std::min(cursor, to);
        } else {
            to = std::min(cursor + static_cast<int>(right * ratio) - 1, last);
            from = std::max(0, to - vis + 1);
            cursor = std::max(cursor, from);
        }
    } else {
        from = std::max(0, to - vis + 1);
    }
    // A window cut short at either end of the history falls back to the newest bars.
    if (to - from + 1 < vis) {
        to = recordCount - 1;
        from = std::max(0, recordCount - vis);
    }
}

void CTAState::SaveFromTo() {
    savedFrom = GetIdxDate(from);
    savedTo = GetIdxDate(to);
    savedCursor = GetIdxDate(cursor);
}

void CTAState::RestoreFromTo() {
    if (recordCount <= 0) {
        from = 0;
        to = -1;
        cursor = -1;
        return;
    }
    // A date no longer present lands on the next later bar; one past the last bar gives -1 and so
    // the newest bar.
    to = FindIdxByDate(savedTo);
    if (to == -1) {
        to = recordCount - 1;
    }
    from = std::max(0, to - visibleCount + 1);
    cursor = FindIdxByDate(savedCursor);
    // A cursor that was not found is -1 and moves to from while shown. The clamp needs from <= to,
    // hence a visibleCount of at least 1.
    if (cursorShown) {
        cursor = std::clamp(cursor, from, to);
    }
}

qvb::xdate CTAState::GetIdxDate(int index) const {
    if (data == nullptr || index < 0) {
        return qvb::xdate();
    }
    const std::vector<TABaseData>& bars = data->GetSymbolDataPtr()->GetBaseDataVec();
    if (static_cast<size_t>(index) >= bars.size()) {
        return qvb::xdate();
    }
    return bars[static_cast<size_t>(index)].date;
}

int CTAState::FindIdxByDate(const qvb::xdate& date) const {
    if (data == nullptr || !date.isvalid()) {
        return -1;
    }
    const std::vector<TABaseData>& bars = data->GetSymbolDataPtr()->GetBaseDataVec();
    TABaseData key;
    key.date = date;
    // The binary search needs bars ascending by date. Only dates are compared, so among several
    // bars of one day the first is returned.
    const auto at = std::lower_bound(bars.begin(), bars.end(), key, MySearchOp);
    return at == bars.end() ? -1 : static_cast<int>(at - bars.begin());
}

bool CTAState::MySearchOp(const TABaseData& a, const TABaseData& b) {
    return a.date < b.date;
}

void CTAState::ReadSeries(CTAData& series, int count) {
    series.SetDataCycle(cycle);
    series.SetDividend(dividend);
    // Saving and restoring look bars up through data, so series must be the object data points to.
    // recordCount has to be refreshed before the restore, which uses it as its fallback.
    SaveFromTo();
    series.ReadHistoryData(count);
    recordCount = series.GetRecCount();
    RestoreFromTo();
}

int CTAState::ZoomOutTarget(const CTAData& series, const std::function<void(int)>& readMore) const {
    const bool finished = series.IsFinished();
    int n = tachart::ZoomOutCount(visibleCount, recordCount, finished);
    // With 100 visible and 120 unfinished bars, 140 are requested. If the history ends at 130, the
    // second count gives 130, provided readMore has updated recordCount.
    if (!finished && recordCount < n) {
        readMore(n);
        // The read may have reached the first bar: never more slots than bars then.
        n = tachart::ZoomOutCount(visibleCount, recordCount, series.IsFinished());
    }
    return n;
}
