// CTAState: the horizontal state every pane of one chart shares: the visible bars, the cursor,
// the bar spacing, the symbol, cycle and ex-rights mode, the main pane's chart type and
// coordinate mode. A model: it knows the series' bars and nothing of drawing. One chart view owns
// one by value; its panes and studies borrow it. UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "base/symbol_info.h"
#include "base/xdate.h"
#include "chart/chart_export.h"
#include "ta_base_data.h"

class CTAData;

// The main pane's coordinate modes, held as the ids of the menu commands that choose them.
enum : int32_t {
    TA_COORD_NORMAL = 32905,
    TA_COORD_NONE = 32906,
    TA_COORD_SCALE = 32907,
    TA_COORD_PART = 32908,
    TA_COORD_PERCENT = 32909,
    TA_COORD_LOG = 32910,
    TA_COORD_GOLD = 32911,
};

class QV_CHART_API CTAState {
public:
    // Sets only the saved dates, the drag fields, the symbol and the ex-rights mode; the rest is
    // meaningful after ResetState.
    CTAState();
    CTAState(const CTAState&) = default;
    CTAState& operator=(const CTAState&) = default;
    ~CTAState() = default;

    void SetOverlapLine(int type) { mainChartType = type; }
    // Binds the state to a series (borrowed: it must outlive the binding) and shows its newest
    // 100 bars without a cursor.
    void ResetState(CTAData* series);
    // Scrolls by n bars (negative: towards older bars); 0 jumps to the newest bar.
    void MoveFromTo(int n);
    // Re-centres the range after the caller has set visibleCount.
    void ZoomFromTo(double ratio);
    // Keeps the dates of from, to and cursor, and finds the range again by them after a reload.
    void SaveFromTo();
    void RestoreFromTo();
    // Reads count bars of series in this cycle and ex-rights mode, the range kept on its dates.
    void ReadSeries(CTAData& series, int count);
    // The bars a zoom out shows; reads more through readMore(count) when the series may hold them.
    int ZoomOutTarget(const CTAData& series, const std::function<void(int)>& readMore) const;
    // The date of a bar; the empty date without a series or outside the bars.
    qvb::xdate GetIdxDate(int index) const;
    // The first bar not earlier than date; -1 for an invalid date, an unbound state, or when every
    // bar is earlier.
    int FindIdxByDate(const qvb::xdate& date) const;
    static bool MySearchOp(const TABaseData& a, const TABaseData& b);

    int32_t from = 0;
    int32_t to = -1;
    int32_t cursor = -1;
    qvb::xdate savedFrom;
    qvb::xdate savedTo;
    qvb::xdate savedCursor;
    double cursorValue = 0;
    bool cursorShown = false;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int32_t visibleCount = 100;
    int32_t recordCount = 0;
    double barWidth = 1.0;
    int32_t firstBarOffset = 1;
    int32_t cycle = 0;
    // 0 nothing, 2 hollow-rising candles, 3 solid candles, 4 close line, 5 close-station line,
    // 6 bars, 7 tower.
    int32_t mainChartType = 0;
    bool showMainStudy = true;
    bool mouseCursorMode = false;
    bool dragging = false;
    int32_t dragPane = -1;
    int32_t dragStartX = 0;
    int32_t dragStartY = 0;
    int32_t dragCurX = 0;
    int32_t dragCurY = 0;
    CSymbolInfo symbol;
    CTAData* data = nullptr;  // borrowed
    CDividenMode dividend;
    int32_t coordCommand = TA_COORD_NORMAL;
};
