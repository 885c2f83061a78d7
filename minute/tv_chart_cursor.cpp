// CTVChart's cursor: hit testing, the mouse and the cursor keys, the cross-hair with its value
// strip and tags, and the headline-mark band under the mouse.
#include <algorithm>
#include <cstdio>
#include <string>

#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "minute/internal/tv_paint.h"
#include "minute/prompt_dialog.h"
#include "minute/tv_chart.h"
#include "minute/tv_colors.h"
#include "minute/tv_data.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"
#include "screener/screener_api.h"
#include "util/settings_functions.h"

namespace {

using tvpaint::SysFont;

// Turns mouse positions and cursor steps into a day and minute, and paints the cross-hair, value
// strip and tags from them. In mouse mode the stored point is the source and DrawCursor derives
// the day and minute from it; in key mode the day and minute are the source and the pixels are
// derived. Key steps therefore continue from wherever the last mouse-mode paint left the cursor.
// The headline band uses the same pixel-to-minute rounding, but only in the last day column, and
// looks up the positions recorded by the last paint.
bool Inside(const TVScale& s, const CPoint& p) {
    return CRect(s.left, s.top, s.right, s.bottom).PtInRect(p);
}


// The first `count` bytes of a GBK text, one less when the cut would split a double-byte
// character.
std::string CutText(const std::string& text, size_t count) {
    if (text.size() <= count)
        return text;
    size_t end = 0;
    while (end < count) {
        // A byte from 0x81 up starts a two-byte character. With a count of 7 and four such
        // characters, end reaches 6, the next step would make 8, and the cut stays at 6 bytes.
        const size_t step = static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1;
        if (end + step > count)
            break;
        end += step;
    }
    return text.substr(0, end);
}

}  // namespace

int CTVChart::HitTest(const CPoint& p, int* tab) const {
    if (Inside(price, p))
        return 0;
    if (Inside(volume, p))
        return 1;
    if (Inside(lower, p))
        return 2;
    if (timeAxis.PtInRect(p))
        return 3;
    if (!tabRow.PtInRect(p))
        return 5;
    if (tab != nullptr) {
        for (size_t i = 0; i < tabRights.size(); ++i) {
            // The edge itself belongs to the next tab: with right edges 40 and 90, x = 39 gives
            // tab 0 and x = 40 gives tab 1.
            if (tabRights[i] > p.x) {
                *tab = static_cast<int>(i);
                break;
            }
        }
    }
    return 4;
}

int CTVChart::OnMouseMove(const CPoint& p) {
    // The icon is tested first, and the early return leaves the stored point and the headline
    // popup untouched.
    if (alertIcon.PtInRect(p)) {
        ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
        return 0;
    }
    if (p == point)
        return 0;
    mouseMode = 1;
    point = p;
    // Position 1 is the study tab in both lower-pane tables. The study follows the mouse over all
    // three panes, so its cursor moves with the chart's.
    if (HitTest(p) <= 2 && lowerIndex == 1 && state && studyWindow &&
        (p.x != state->mouseX || p.y != state->mouseY)) {
        if (state->dragging) {
            state->dragCurX = p.x;
            state->dragCurY = p.y;
        }
        studyWindow->GetCursorValue(p, state->cursor, state->cursorValue);
        state->mouseX = p.x;
        state->mouseY = p.y;
        state->mouseCursorMode = true;
    }
    TrackHeadlinePopup(p);
    return 1;
}

int CTVChart::OnLButtonDown(const CPoint& p) {
    mouseMode = 1;
    int tab = -1;
    // tab starts at -1 because HitTest leaves it alone right of the last tab; a click there
    // changes nothing. The edges come from DrawPaneTabs, so no tab can be hit before the first
    // full paint.
    if (HitTest(p, &tab) == 4 && tab >= 0 && tab < tableCount) {
        lowerIndex = tab;
        Layout(whole);
        SetIndicator(table[tab].type);
        return 1;
    }
    // The dialog needs the model's symbol; without a model the click is ignored.
    if (alertIcon.PtInRect(p) && model != nullptr)
        ShowSetSymbolPVAlertDialog(model->symbol);
    return 0;
}

bool CTVChart::ToggleCursor(const CPoint& p) {
    mouseMode = 1;
    if (HitTest(p) > 2)
        return false;
    cursorActive = cursorActive ? 0 : 1;
    // The study pane's flag is copied from the chart's, not toggled by itself, so the two cannot
    // drift apart.
    if (state)
        state->cursorShown = cursorActive != 0;
    return true;
}

int CTVChart::MoveCursor(int delta) {
    mouseMode = 0;
    const TVDayData* today = model != nullptr ? model->GetDay(0) : nullptr;
    const int n0 = today != nullptr ? static_cast<int>(today->minutes.size()) : 0;
    if (cursorActive) {
        // f counts minute positions from the oldest shown day. With 240 minutes, 3 days, cursorDay
        // 1, minute 239 and delta 1, f = 240 + 239 + 1 = 480, which maps back to day 0, minute 0.
        const int f = totalMinutes * (days - cursorDay - 1) + cursorMinute + delta;
        if (f < 0) {
            // A step left of the oldest minute wraps to the newest loaded minute of day 0.
            cursorDay = 0;
            cursorMinute = n0 - 1;
        } else if (totalMinutes > 0 && f < n0 + totalMinutes * (days - 1)) {
            cursorDay = days - f / totalMinutes - 1;
            cursorMinute = f % totalMinutes;
        } else {
            // A step past the last loaded minute of day 0 wraps to the first minute of the oldest
            // day. A totalMinutes of zero also lands here, which keeps it out of the divisions
            // above.
            cursorDay = days - 1;
            cursorMinute = 0;
        }
    } else {
        cursorActive = 1;
        // The first key press only shows the cursor: a step left starts at the newest minute, a
        // step right at the oldest.
        cursorDay = delta < 1 ? 0 : days - 1;
        cursorMinute = delta < 1 ? n0 - 1 : 0;
    }
    // The study's bar cursor moves only when the new bar lies strictly between from and to;
    // otherwise it stays put while the chart's cursor still moves.
    if (state && studyWindow && state->from < state->cursor + delta && state->cursor + delta < state->to) {
        state->mouseCursorMode = false;
        state->cursor += delta;
        studyWindow->GetCursorValue(state->cursor, state->cursorValue);
    }
    return 1;
}

int CTVChart::CursorToLast() {
    const TVDayData* today = model != nullptr ? model->GetDay(0) : nullptr;
    mouseMode = 0;
    cursorActive = 1;
    cursorDay = 0;
    // With no minutes loaded this is -1, which DrawCursor treats as an unknown minute with value
    // 0.
    cursorMinute = (today != nullptr ? static_cast<int>(today->minutes.size()) : 0) - 1;
    return 1;
}

void CTVChart::DrawCursor(CDC& dc) {
    // Both widths are divisors below.
    if (model == nullptr || dayWidth <= 0 || minuteWidth <= 0)
        return;
    int x = -1, y = -1;
    std::string text;
    if (mouseMode) {
        x = point.x;
        y = point.y;
        tagShown = 1;
        switch (HitTest(point)) {
            case 0: {
                cursorValue = TVRowToValue(price, y);
                char value[64];
                std::snprintf(value, sizeof value, "%.*f", model->decimals, cursorValue);
                text = value;
                break;
            }
            case 1:
                cursorValue = TVRowToValue(volume, y);
                CTVData::FormatVolume(cursorValue, text);
                break;
            case 2:
                cursorValue = TVRowToValue(lower, y);
                CTVData::FormatAmount(cursorValue, text);
                break;
            default:
                cursorValue = 0;
                tagShown = 0;
                // Off the panes nothing is drawn, and the negative x also keeps the last day and
                // minute for a later key step.
                x = y = -1;
                break;
        }
        if (x != -1) {
            const int c = static_cast<int>((x - price.left) / dayWidth);
            cursorDay = days - c - 1;
            // Minute i is drawn i + 1 widths into its column, so taking off 0.5 and truncating
            // picks the nearest minute. At width 2, an offset of 10 gives 5 - 0.5 = 4.5, so minute
            // 4, which is drawn at 10.
            cursorMinute = static_cast<int>((x - price.left - c * dayWidth) / minuteWidth - 0.5);
        }
    } else {
        tagShown = cursorActive;
        // The reverse of the mouse branch: with 2 days, dayWidth 480, left 60, width 2, cursorDay
        // 0 and minute 9, x = 480 + 60 + 20 = 560.
        x = static_cast<int>((days - cursorDay - 1) * dayWidth + price.left + (cursorMinute + 1) * minuteWidth);
        const TVDayData* day = cursorDay >= 0 ? model->GetDay(static_cast<unsigned>(cursorDay)) : nullptr;
        const bool known = day != nullptr && cursorMinute >= 0 && cursorMinute < static_cast<int>(day->minutes.size());
        cursorValue = known ? day->minutes[static_cast<size_t>(cursorMinute)].price : 0;
        char value[64];
        std::snprintf(value, sizeof value, "%.*f", model->decimals, cursorValue);
        text = value;
        y = TVValueToRow(price, cursorValue);
    }
    {
        // This scope ends before the strip and tags are painted, so they do not inherit the XOR
        // mode.
        ScopedSaveDC saver(dc);
        CPen line(PS_SOLID, 1, TV_GetColor(1));
        ScopedSelectObject pen(dc, line);
        dc.SetROP2(R2_XORPEN);
        // The study window draws its own cursor in its pane.
        if (y >= 0 && cursorActive && (lowerIndex != 1 || y < volume.bottom)) {
            dc.MoveTo(price.left, y);
            dc.LineTo(price.right, y);
        }
        if (x >= 0 && cursorActive) {
            dc.MoveTo(x, price.top + 1);
            dc.LineTo(x, volume.bottom);
            if (lowerIndex > 1) {
                dc.MoveTo(x, lower.top + 1);
                dc.LineTo(x, lower.bottom);
            }
        }
    }
    if (x < 0)
        return;
    if (cursorActive)
        DrawValueStrip(dc, x);
    // In mouse mode tagShown is set over any of the three panes, so the tags appear even with the
    // cross-hair off.
    if (tagShown)
        DrawCursorTags(dc, y, text, x);
}

CRect CTVChart::ValueStripBox(int x, int height) const {
    const int width = leftStrip.Width();
    const CRect left(price.left + 1, price.top + 1, price.left + 1 + width, price.top + 1 + height);
    // With price.left 60 and a strip 60 wide, the left box spans 61 to 121; x = 124 keeps it
    // there, while x = 123 or less moves it right.
    if (x > left.right + 2)
        return left;
    return CRect(price.right - 1 - width, left.top, price.right - 1, left.bottom);
}

void CTVChart::DrawValueStrip(CDC& dc, int x) {
    ScopedSaveDC saver(dc);
    ScopedSelectObject font(dc.GetSafeHdc(), SysFont("TVBASE"));
    const int a = dc.GetTextExtent("字").cy + 2;
    // This must equal the number of rows the flag test below lets through: the volume row lacks
    // the index flag and the date row lacks the one-day flag. Each row takes two text lines, hence
    // the doubled height.
    const int rows = (model->isIndex ? 7 : 8) - (days == 1 ? 1 : 0);
    const CRect box = ValueStripBox(x, a * rows * 2 + 2);
    dc.FillSolidRect(&box, TV_GetColor(0));
    CBrush frame(TV_GetColor(2));
    dc.FrameRect(&box, &frame);
    dc.SetBkMode(TRANSPARENT);
    const int symbolFlag = model->isIndex ? 2 : 1;
    const int dayFlag = days == 1 ? 4 : 8;
    int y = box.top + 1;
    for (const TVStripRow& row : strip) {
        if ((row.flags & symbolFlag) == 0 || (row.flags & dayFlag) == 0)
            continue;
        CRect r(box.left + 2, y, box.right - 2, y + a);
        dc.SetTextColor(TV_GetColor(16));
        dc.DrawText(row.label, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        y += a;
        std::string value;
        int sign = 0;
        model->GetValueText(cursorDay, row.kind, cursorMinute, value, sign);
        // The strip is narrow, so a value is held to 7 bytes: 1234.5678 becomes 1234.56.
        if (value.size() > 6)
            value = CutText(value, 7);
        const int colour = row.colour != 7 ? row.colour : sign > 0 ? 8 : sign < 0 ? 9 : 10;
        r = CRect(box.left + 2, y, box.right - 2, y + a);
        dc.SetTextColor(TV_GetColor(colour));
        dc.DrawText(value, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        y += a;
    }
}

void CTVChart::DrawCursorTags(CDC& dc, int y, const std::string& text, int x) {
    ScopedSaveDC saver(dc);
    ScopedSelectObject font(dc.GetSafeHdc(), SysFont("TVCOORD"));
    CBrush frame(TV_GetColor(3));
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(TV_GetColor(15));
    dc.SetTextColor(TV_GetColor(14));
    auto tag = [&](const CRect& box, const std::string& label, UINT align) {
        dc.FillSolidRect(&box, TV_GetColor(15));
        dc.FrameRect(&box, &frame);
        CRect r(box.left + 2, box.top, box.right, box.bottom);
        dc.DrawText(label, &r, DT_SINGLELINE | DT_VCENTER | align);
    };
    // The tag's bottom edge is at the cursor row, so the value stands just above the line.
    tag(CRect(rightStrip.left, y - dc.GetTextExtent(text).cy - 4, rightStrip.right + 1, y), text, DT_LEFT);
    std::string time;
    int sign = 0;
    // Kind 1 is the strip's time row. A minute without a time gets no time tag, but the value tag
    // is already drawn.
    if (!model->GetValueText(cursorDay, 1, cursorMinute, time, sign) || time.empty())
        return;
    const int w = dc.GetTextExtent(time).cx;
    tag(CRect(x - w - 4, timeAxis.top, x, timeAxis.bottom + 1), time, DT_CENTER);
}

bool CTVChart::MarkBandMinute(const CPoint& p, int& minute) const {
    // The band is the four pixel rows from price.top + 3, the row where DrawHeadlineMarks places
    // its images.
    if (!Inside(price, p) || p.x == -1 || p.y < price.top + 3 || p.y > price.top + 6 || dayWidth <= 0 ||
        minuteWidth <= 0)
        return false;
    const int c = static_cast<int>((p.x - price.left) / dayWidth);
    if (c != days - 1)
        return false;
    minute = static_cast<int>((p.x - price.left - c * dayWidth) / minuteWidth - 0.5);
    return true;
}

namespace {
// The minute whose popup was shown last, shared by every chart of the process.
int g_lastPopupMinute = -1;
}  // namespace

void CTVChart::TrackHeadlinePopup(const CPoint& p) {
    // The popup is made by the first paint that has headlines; until then there is nothing to show
    // or hide.
    if (!popup || popup->GetSafeHwnd() == nullptr || view == nullptr)
        return;
    auto held = [this](int position) {
        return std::find(markPositions.begin(), markPositions.end(), position) != markPositions.end();
    };
    int m = 0;
    if (MarkBandMinute(p, m)) {
        // The exact minute wins, then the one before, then the one after: at 30 with marks at 29
        // and 31, 29 is taken.
        if (!held(m))
            m = held(m - 1) ? m - 1 : m + 1;
        if (held(m)) {
            // Back over a mark before the hide timer ran: the popup stays.
            popup->CancelHide();
            // Without this the popup would be prepared and moved again on each mouse move over the
            // same mark.
            if (popup->IsWindowVisible() && m == g_lastPopupMinute)
                return;
            int w = 0, h = 0;
            popup->Prepare(m, w, h);
            CPoint at = p;
            view->ClientToScreen(&at);
            at.y += 20;
            CRect edge;
            view->GetWindowRect(&edge);
            // Keeps the popup inside the view's right edge: with the edge at 800, width 200 and x
            // = 700, it moves to 600.
            if (at.x + w >= edge.right)
                at.x = edge.right - w;
            popup->SetWindowPos(nullptr, at.x, at.y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            popup->Invalidate();
            popup->UpdateWindow();
            g_lastPopupMinute = m;
            return;
        }
    }
    popup->StartHideTimer();
}

int CTVChart::HitTestNews(const CPoint& p) const {
    if (newsLabel.PtInRect(p))
        return 1;
    int m = 0;
    if (!MarkBandMinute(p, m))
        return 0;
    auto held = [this](int position) {
        return std::find(markPositions.begin(), markPositions.end(), position) != markPositions.end();
    };
    // The search runs from left to right and stops at the first mark: at 30 with marks at 28 and
    // 32, m becomes 28.
    for (int near = m - 3; !held(m) && near <= m + 3; ++near)
        if (held(near))
            m = near;
    return held(m) ? 1 : 0;
}
