// CTVChart's full and compact layouts: the rectangles of the panes, strips and rows, the grid
// line count, the minute widths and the study pane's place.
#include "minute/tv_chart.h"

#include <algorithm>
#include <cstdlib>

#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "feed/dm_market_api.h"
#include "minute/tv_data.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

// The height of a theme font in pixels; -1 when the font is missing. A LOGFONT height is negative
// when it gives the character height: its size is the same either way.
int FontHeight(const char* name) {
    CFont* font = QV_GetSysFont(name);
    LOGFONTA lf{};
    // Either failure ends as -1, which TitleRow turns into a 16 pixel row and both layouts into 50
    // pixel strips.
    if (font == nullptr || font->GetLogFont(&lf) == 0)
        return -1;
    return std::abs(static_cast<int>(lf.lfHeight));
}

// Title row and strip widths.
int TitleRow() {
    const int h = FontHeight("TVTITLE");
    return h < 0 ? 16 : h + 4;
}

// Each bound belongs to the next step: 179 pixels give 3 lines, 180 give 5. The count also feeds
// the scales, where MakeSymmetric divides the half range by it and CalcVolumeScales multiplies the
// volume unit by it, so a layout has to precede CalcScales.
int GridLinesFor(int height) {
    if (height < 80)
        return 1;
    if (height < 180)
        return 3;
    if (height < 320)
        return 5;
    return 7;
}

// Markets whose charts never give the lower pane a fourth part.
bool ThreePartsOnly(uint8_t service) {
    switch (service) {
        case 0x31: case 0x3B: case 0x3C: case 0x3D: case 0x40: case 0x63:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Works inwards from the edges: the two bottom rows fix where the side strips end, and the strips
// and title then bound the panes.
void CTVChart::Layout(const CRect& rect) {
    if (compact) {
        LayoutCompact(rect);
        return;
    }
    whole = rect;
    const int a = TitleRow();
    const int base = FontHeight("TVBASE");
    const int s = base < 0 ? 50 : base * 4;
    tabRow = CRect(whole.left, whole.bottom - a, whole.right, whole.bottom);
    timeAxis = CRect(whole.left, whole.bottom - 2 * a, whole.right, whole.bottom - a);
    leftStrip = CRect(whole.left, whole.top, whole.left + s, timeAxis.top);
    rightStrip = CRect(whole.right - s, whole.top, whole.right, timeAxis.top);
    title = CRect(whole.left + s, whole.top, whole.right - s, whole.top + a);

    // The price pane takes two parts, the volume pane one and an open lower pane the fourth. With
    // 400 pixels and a lower pane that is 200, 100 and 100. For the markets held to three parts
    // the lower pane takes the volume pane's share: 266 and 133, which leaves the middle at most
    // one pixel high.
    int parts = lowerIndex != 0 ? 4 : 3;
    if (model != nullptr && ThreePartsOnly(model->symbol.service_id))
        parts = 3;
    const double h = static_cast<double>(timeAxis.top - title.bottom) / parts;
    const CRect pane(leftStrip.right, title.bottom, rightStrip.left, title.bottom + static_cast<int>(2 * h));
    // With no lower pane this stays an empty rectangle on the time axis, so the middle pane below
    // reaches down to the axis.
    lowerTitle = CRect(leftStrip.right, timeAxis.top, rightStrip.left, timeAxis.top);
    CRect lowerRect = lowerTitle;
    if (lowerIndex != 0) {
        lowerTitle.top = timeAxis.top - static_cast<int>(h);
        lowerTitle.bottom = lowerTitle.top + a;
        lowerRect.top = lowerTitle.bottom;
        lowerRect.bottom = timeAxis.top;
    }
    const CRect middle(leftStrip.right, pane.bottom, rightStrip.left, lowerTitle.top);
    LayoutPanes(pane, middle, lowerRect);
    // Has to follow LayoutPanes, which refreshes totalMinutes, minuteWidth and the lower rectangle
    // used here.
    PlaceStudyWindow(days * totalMinutes, rect);
}

// The inner max keeps the clamp's upper bound from falling below 0, which std::clamp does not
// allow; with n = 0 the cursor goes to day 0.
void CTVChart::SetDays(int n) {
    days = n;
    // A cursor left on a day no longer shown would be drawn and read outside the columns.
    cursorDay = std::clamp(cursorDay, 0, std::max(days - 1, 0));
}

void CTVChart::LayoutCompact(const CRect& rect) {
    whole = rect;
    // Set before LayoutPanes, which divides the pane's width by days.
    SetDays(1);
    // The compact chart keeps only the study pane (1); the indicators above 1 are switched off
    // here, so CalcLowerScale leaves them out too.
    if (lowerIndex > 1)
        lowerIndex = 0;
    const int a = TitleRow();
    const int base = FontHeight("TVBASE");
    const int s = base < 0 ? 50 : base * 4 + 4;
    tabRow = leftStrip = timeAxis = CRect();
    rightStrip = CRect(rect.right - s, rect.top, rect.right, rect.bottom);
    const int t = rect.top + compactTitle == 0 ? 4 : a;
    title = CRect(rect.left, rect.top, rect.right, t);
    const CRect pane(rect.left, t, rect.right - s, t + static_cast<int>(2.0 * (rect.bottom - t) / 3));
    const CRect middle(rect.left, pane.bottom, rect.right - s, rect.bottom);
    lowerTitle = middle;
    // The lower pane shares the volume pane's place instead of getting its own; when it is on, its
    // title row is cut from the top of that place.
    CRect lowerRect = middle;
    if (lowerIndex != 0) {
        lowerRect.top += a;
        lowerTitle.bottom = lowerTitle.top + a;
    }
    LayoutPanes(pane, middle, lowerRect);
    PlaceStudyWindow(totalMinutes, rect);
}

void CTVChart::LayoutPanes(const CRect& pane, const CRect& middle, const CRect& lowerRect) {
    auto place = [](TVScale& scale, const CRect& r) {
        scale.left = r.left;
        scale.top = r.top;
        scale.right = r.right;
        scale.bottom = r.bottom;
    };
    place(price, pane);
    place(volume, middle);
    // Open interest is drawn over the same rectangle as volume, but with its own maximum and
    // minimum.
    place(openInterest, middle);
    place(lower, lowerRect);
    gridLines = GridLinesFor(price.bottom - price.top);
    // Without a model the last known minute count stays in use.
    if (model != nullptr)
        totalMinutes = DM_iGetTotalMinCount(model->symbol.service_id, model->symbol.symbol_id);
    KeepTradeTimes();
    // Both widths stay fractional: 720 pixels over 3 days of 240 minutes give 240 per day and 1.0
    // per minute, while a rounded minute width would add up its error across the day.
    dayWidth = static_cast<double>(price.right - price.left) / days;
    if (totalMinutes > 0)
        minuteWidth = dayWidth / totalMinutes;
}

// Holds one day's times, indexed by minute position, so it must run after totalMinutes is set.
// Without a model the entries stay default times.
void CTVChart::KeepTradeTimes() {
    tradeTimes.assign(static_cast<size_t>(std::max(totalMinutes, 0)), qvb::xtime());
    if (model == nullptr)
        return;
    for (unsigned c = 0; c < tradeTimes.size(); ++c)
        DM_bGetMinTradeTimeByPos(tradeTimes[c], c, model->symbol.service_id, model->symbol.symbol_id);
}

void CTVChart::PlaceStudyWindow(int barCount, const CRect& rect) {
    // Comes first because the lines below dereference state and studyWindow.
    EnsureStudyWindow();
    state->visibleCount = barCount;
    state->barWidth = minuteWidth;
    studyWindow->SetRect(CRect(static_cast<int>(lowerTitle.left + minuteWidth), lowerTitle.top + 1, rect.right - 4,
                               lower.bottom - 1));
}
