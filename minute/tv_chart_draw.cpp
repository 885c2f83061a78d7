// CTVChart's drawing: grid, title, tabs, the price, average and volume lines of each shown day,
// overlays and the lower pane, full and compact. Pens and fonts live for one call; every DC change
// is undone by scope.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "chart/ta_window.h"
#include "minute/tv_chart.h"
#include "minute/tv_colors.h"
#include "minute/tv_data.h"
#include "minute/tv_indicator.h"
#include "feed/dm_market_api.h"
#include "minute/internal/minute_module.h"
#include "minute/internal/tv_paint.h"
#include "minute/prompt_dialog.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/view.h"
#include "platform/gfx/gdi.h"
#include "screener/screener_api.h"
#include "util/settings_functions.h"

namespace {

using tvpaint::MakeDottedPen;
using tvpaint::SysFont;

// Paints the chart from scales and rectangles worked out beforehand. The full path lays down the
// background, grid, title, tabs and marks, then goes through the day columns from oldest to newest
// with copies of the scales narrowed to each column, and ends with the cursor on top. The compact
// path shows day 0 alone and puts either volume or an indicator in the volume pane. Painting also
// leaves state for mouse input: the tab edges, headline positions, news label and alert icon. The
// title must come before the alert lines, because it places the icon they draw or clear.
constexpr UINT kLine = DT_SINGLELINE | DT_VCENTER;

// Other libraries use the same image ids; a draw reached without this library's resources current
// would otherwise take theirs.
bool LoadOwnImages(CImageList& images, UINT id, int cx) {
    qvp::ResourceScope resources(QVMinuteGetModuleHandle());
    return images.Create(id, cx, 0, RGB(0, 0, 0)) != FALSE;
}

// The format must take exactly one double; output beyond 63 characters is cut.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatDecimals(int decimals, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Text(CDC& dc, const std::string& text, CRect rect, UINT align, int colour) {
    dc.SetTextColor(TV_GetColor(colour));
    dc.DrawText(text, &rect, kLine | align);
}

// GDI's LineTo leaves out its end point, so the row at bottom is not painted.
void VLine(CDC& dc, int x, int top, int bottom) {
    dc.MoveTo(x, top);
    dc.LineTo(x, bottom);
}

void HLine(CDC& dc, int y, int left, int right) {
    dc.MoveTo(left, y);
    dc.LineTo(right, y);
}

// Minute i of a column is drawn at the column's left plus i + 1 minute widths, summed as the
// painter steps.
class Stepper {
public:
    // The running sum stays fractional and only the result is truncated, so rounding errors do not
    // add up. From left 60 with width 1.5 the steps give 61, 63 and 64.
    Stepper(double left, double width) : x_(left), width_(width) {}
    int Next() {
        x_ += width_;
        return static_cast<int>(x_);
    }

private:
    double x_;
    double width_;
};

// A day can exist with no minutes yet; it counts as not loaded, so its column stays empty.
bool DayLoaded(const CTVData& model, int index) {
    const TVDayData* day = model.GetDay(static_cast<unsigned>(index));
    return day != nullptr && !day->minutes.empty();
}

}  // namespace

void CTVChart::Draw(CDC& dc) {
    if (compact) {
        DrawCompact(dc);
        return;
    }
    ScopedSaveDC saver(dc);
    if (view != nullptr && view->GetSafeHwnd() != nullptr) {
        // The pointer is read afresh because the stored point may be older than this paint, and
        // DrawCursor uses it in mouse mode.
        CPoint mouse;
        ::GetCursorPos(&mouse);
        view->ScreenToClient(&mouse);
        point = mouse;
    }
    dc.FillSolidRect(&whole, TV_GetColor(0));
    dc.SetBkMode(TRANSPARENT);
    DrawGrid(dc);
    DrawTitle(dc);
    DrawPaneTabs(dc);
    DrawHeadlineMarks(dc);
    DrawSignalMarks(dc);
    DrawAlertLines(dc);
    // Until the quote is loaded only the frame, marks and cursor are drawn.
    if (model == nullptr || !model->quoteLoaded) {
        DrawCursor(dc);
        return;
    }
    // A multi-day indicator is one series across all columns, so it is drawn once after the loop.
    // Any other lower pane, the study included, is drawn with the newest column.
    const bool multiDayIndicator = indicator && lowerIndex > 1 && indicator->IsMultiDay();
    for (int i = 1; i <= days; ++i) {
        // Copies, so narrowing them to a column leaves the chart's own scales whole for the cursor
        // and hit tests.
        TVScale columnPrice = price, columnVolume = volume, columnInterest = openInterest;
        const int left = static_cast<int>(price.left + (i - 1) * dayWidth);
        // The last column ends exactly at the pane's edge, whatever the truncated widths add up
        // to.
        const int right = i == days ? price.right : static_cast<int>(price.left + i * dayWidth);
        for (TVScale* s : {&columnPrice, &columnVolume, &columnInterest}) {
            s->left = left;
            s->right = right;
        }
        // Column 1 is the oldest day: with 3 days, i = 1, 2, 3 gives d = 2, 1, 0.
        const int d = days - i;
        if (DayLoaded(*model, d)) {
            const TVDayData& day = *model->GetDay(static_cast<unsigned>(d));
            // The open applies to the newest day only, so with several days 0 is passed and each
            // line starts at its first minute.
            DrawPriceLine(dc, days == 1 ? model->quote.open : 0, day, columnPrice);
            DrawVolumeBars(dc, columnVolume, day);
            if (openInterestMode)
                DrawOpenInterest(dc, columnInterest, day);
        }
        if (i != days)
            continue;
        const std::vector<CTVData*>& shown = Overlays();
        // Overlays are drawn in the newest column only. The colour follows the list position, as
        // in DrawTitle, so skipped entries must still use up their index.
        for (size_t j = 0; j < shown.size(); ++j)
            if (shown[j] != nullptr && shown[j]->quoteLoaded)
                DrawOverlay(dc, 22 + static_cast<int>(j), columnPrice, *shown[j]);
        if (indicator && !multiDayIndicator) {
            TVScale column = lower;
            // Only the left edge moves; the Stepper starts there, which puts the series under the
            // newest day.
            column.left = left;
            DrawLowerPane(dc, column);
        }
    }
    if (multiDayIndicator)
        DrawLowerPane(dc, lower);
    // Last, because the cross-hair is XORed with what is already on the DC.
    DrawCursor(dc);
}

void CTVChart::DrawGrid(CDC& dc) {
    CPen solid(PS_SOLID, 1, TV_GetColor(3));
    ScopedSelectObject pen(dc, solid);
    VLine(dc, rightStrip.left, rightStrip.top, rightStrip.bottom);
    VLine(dc, leftStrip.right - 1, price.top, leftStrip.bottom);
    HLine(dc, tabRow.top, whole.left, whole.right);
    HLine(dc, timeAxis.top, whole.left, whole.right);
    if (lowerIndex != 0)
        HLine(dc, lowerTitle.top, whole.left, whole.right);
    // The grid helpers below measure and draw their labels with this font and do not select one
    // themselves.
    ScopedSelectObject font(dc.GetSafeHdc(), SysFont("TVCOORD"));
    DrawTimeGrid(dc);
    DrawPriceGrid(dc);
    DrawVolumeGrid(dc);
    DrawLowerGrid(dc);
}

void CTVChart::DrawTimeGrid(CDC& dc) {
    if (totalMinutes <= 0)
        return;
    CPen solid(PS_SOLID, 1, TV_GetColor(3)), dotted;
    MakeDottedPen(dotted, TV_GetColor(3));
    // At least 1, since it is a divisor in the remainder below.
    const int half = std::max(totalMinutes / 2, 1);
    dc.SetTextColor(TV_GetColor(8));
    for (int a = 0; a < days; ++a) {
        for (int c = 0; c < totalMinutes && c < static_cast<int>(tradeTimes.size()); ++c) {
            const qvb::xtime& t = tradeTimes[static_cast<size_t>(c)];
            const int minute = t.get_minute();
            // Lines fall on the first position and on full hours, plus half hours when the day has
            // fewer than 720 minutes.
            if (c != 0 && minute != 0 && !(totalMinutes < 720 && minute == 30))
                continue;
            // Grid position c lies c widths into the column, one width left of where the data of
            // minute c is drawn.
            const int x = static_cast<int>(c * minuteWidth + price.left) + static_cast<int>(a * dayWidth);
            {
                // Solid at the start and middle of the day: with 240 minutes, at positions 0 and
                // 120.
                ScopedSelectObject pen(dc, c % half == 0 ? solid : dotted);
                VLine(dc, x, price.top, volume.bottom);
            }
            std::string label;
            if (days == 1) {
                char text[16];
                std::snprintf(text, sizeof text, "%02d:%02d", t.get_hour(), minute);
                // With several days only the first position of a column gets a label, its month
                // and day; the clock times would not fit the narrower columns.
                label = text;
            } else if (c == 0 && model != nullptr) {
                const TVDayData* day = model->GetDay(static_cast<unsigned>(days - a - 1));
                if (day != nullptr && day->date.isvalid())
                    label = std::to_string(day->date.get_month()) + "/" + std::to_string(day->date.get_day());
            }
            if (label.empty())
                continue;
            // Starting half the text width left of the line centres the label on it, while the
            // wide right side leaves room for the whole text.
            CRect r(x - dc.GetTextExtent(label).cx / 2, timeAxis.top, timeAxis.right, timeAxis.bottom);
            dc.DrawText(label, &r, kLine | DT_LEFT);
        }
    }
}

void CTVChart::DrawPriceGrid(CDC& dc) {
    if (gridLines <= 0)
        return;
    CPen solid(PS_SOLID, 1, TV_GetColor(3));
    ScopedSelectObject pen(dc, solid);
    const int half = dc.GetTextExtent("12.1%").cy / 2;
    // With reference 10, maximum 11 and 5 lines the step is 0.2, and the rows run from 9.2 to 11.
    // The row for -gridLines is left out, so the pane's bottom has no label.
    const double step = (price.maximum - reference) / gridLines;
    const int decimals = model != nullptr ? model->decimals : 2;
    for (int i = 1 - gridLines; i <= gridLines; ++i) {
        const double value = reference + i * step;
        const int y = TVValueToRow(price, value);
        HLine(dc, y, price.left, price.right);
        // The reference row gets a second line below it, so it stands out as two pixels thick.
        if (i == 0)
            HLine(dc, y + 1, price.left, price.right);
        const int colour = i < 0 ? 9 : i == 0 ? 10 : 8;
        Text(dc, FormatDecimals(decimals, value), CRect(leftStrip.left, y - half, leftStrip.right - 3, y + half),
             DT_RIGHT, colour);
        // The percentage has no sign; the colour tells the side. For 9.2 against 10 it reads
        // 8.00%. A zero reference would be a divisor here, so the text is skipped.
        if (reference != 0)
            Text(dc, Format("%.2f%%", std::fabs(value - reference) / reference * 100),
                 CRect(rightStrip.left + 3, y - half, rightStrip.right, y + half), DT_LEFT, colour);
    }
}

// The volume pane is labelled whatever the lower pane shows: it is a pane of its own.
std::vector<TVGridLabel> CTVChart::VolumeLabels() const {
    std::vector<TVGridLabel> labels;
    if (volume.bottom <= volume.top || gridLines <= 0)
        return labels;
    // Index panes show amounts in units of 10000, matching the title's label; others use the
    // model's own unit, or 100 without a model.
    const double unit = model != nullptr && model->isIndex ? 10000.0 : model != nullptr ? model->volumeUnit : 100.0;
    const double step = volume.maximum / gridLines;
    for (int j = 1; j <= gridLines; ++j) {
        // With maximum 50000, 5 lines and unit 100 the labels run from 100 to 500.
        const std::string text = Format("%.0f", j * step / unit);
        TVGridLabel label{TVValueToRow(volume, j * step), text, 11, text, 11};
        if (openInterestMode) {
            // The same rows get the open interest read between its own minimum and maximum. From
            // 100000 to 150000 with 5 lines and unit 100, the first row reads (10000 + 100000) /
            // 100 = 1100.
            const double span = openInterest.maximum - openInterest.minimum;
            label.right = Format("%.0f", (j * span / gridLines + openInterest.minimum) / unit);
            label.rightColour = 20;
        }
        labels.push_back(label);
    }
    return labels;
}

std::vector<TVGridLabel> CTVChart::LowerLabels() const {
    std::vector<TVGridLabel> labels;
    // Positions 0 and 1 are the volume and the study, which have no indicator levels to label.
    if (lowerIndex <= 1 || !indicator)
        return labels;
    // One decimal count for all the levels keeps their labels alike.
    const int decimals = TVLevelDecimals(indicator->GetLevels(), lower.maximum);
    for (double level : indicator->GetLevels()) {
        const int y = TVValueToRow(lower, level);
        // A level less than 8 pixels above the pane's bottom, or below it, is dropped, as its
        // centred text would run over the edge.
        if (y >= lower.bottom - 7)
            continue;
        const std::string text = FormatDecimals(decimals, level);
        labels.push_back({y, text, 20, text, 20});
    }
    return labels;
}

void CTVChart::DrawVolumeGrid(CDC& dc) {
    CPen solid(PS_SOLID, 1, TV_GetColor(3));
    ScopedSelectObject pen(dc, solid);
    const std::vector<TVGridLabel> labels = VolumeLabels();
    for (const TVGridLabel& label : labels) {
        HLine(dc, label.row, volume.left, volume.right);
        // The last label is the highest row, and it is drawn double to mark the top of the volume
        // scale. The address test works because both sides refer to the same vector.
        if (&label == &labels.back())
            HLine(dc, label.row + 1, volume.left, volume.right);
    }
    DrawGridLabels(dc, labels);
}

void CTVChart::DrawLowerGrid(CDC& dc) {
    CPen dotted;
    MakeDottedPen(dotted, TV_GetColor(3));
    ScopedSelectObject pen(dc, dotted);
    const std::vector<TVGridLabel> labels = LowerLabels();
    for (const TVGridLabel& label : labels)
        HLine(dc, label.row, lower.left, lower.right);
    DrawGridLabels(dc, labels);
}

void CTVChart::DrawGridLabels(CDC& dc, const std::vector<TVGridLabel>& labels) {
    // Half the text height above and below the row centres each label on its line. The height is
    // that of the font the caller has selected.
    const int half = dc.GetTextExtent("12.1%").cy / 2;
    for (const TVGridLabel& label : labels) {
        const int y = label.row;
        Text(dc, label.left, CRect(leftStrip.left, y - half, leftStrip.right - 3, y + half), DT_RIGHT, label.leftColour);
        Text(dc, label.right, CRect(rightStrip.left + 3, y - half, rightStrip.right, y + half), DT_LEFT,
             label.rightColour);
    }
}

void CTVChart::DrawTitle(CDC& dc) {
    ScopedSelectObject font(dc.GetSafeHdc(), SysFont("TVTITLE"));
    ScopedSaveDC saver(dc);
    // Opaque text wipes the background behind each piece. The saver restores the transparent mode,
    // which the later drawing relies on.
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(TV_GetColor(0));
    int x = title.left + 2;
    // Each piece starts 5 pixels after the one before, so the order of the calls is the order on
    // screen, and x ends where the alert icon goes.
    auto put = [&](const std::string& text, COLORREF colour) {
        const int w = dc.GetTextExtent(text).cx;
        CRect r(x, title.top, x + w, title.bottom);
        dc.SetTextColor(colour);
        dc.DrawText(text, &r, kLine | DT_LEFT);
        x = r.right + 5;
    };
    const bool isIndex = model != nullptr && model->isIndex;
    put(model != nullptr ? model->quote.name : std::string(), TV_GetColor(5));
    put("分时", TV_GetColor(20));
    if (!isIndex)
        put("均线", TV_GetColor(21));
    put(isIndex ? "成交额(万)" : "成交量", TV_GetColor(11));
    // The study is left out here; only the built-in indicators add their label to the title.
    if (lowerIndex > 1 && lowerIndex < tableCount)
        put(table[lowerIndex].label, TV_GetColor(20));
    const std::vector<CTVData*>& shown = Overlays();
    for (size_t j = 0; j < shown.size(); ++j) {
        if (shown[j] == nullptr)
            continue;
        const CTVData& o = *shown[j];
        // The number shown is the overlay's reference price, and the colour matches its line in
        // DrawOverlay.
        put("[" + o.quote.name + " " + FormatDecimals(o.decimals, o.quote.referencePrice) + "]",
            TV_GetColor(22 + static_cast<int>(j)));
    }
    // Set on each paint, because its place depends on the length of the title; DrawAlertLines
    // empties it when no alert is found.
    alertIcon = CRect(x + 5, title.top, x + 21, title.bottom);
    const std::string news = "【资讯】";
    const int w = dc.GetTextExtent(news).cx;
    // Kept as a member because HitTestNews tests clicks against it.
    newsLabel = CRect(title.right - w - 5, title.top, title.right, title.bottom);
    CRect r = newsLabel;
    dc.SetTextColor(0x0EC9FF);
    dc.DrawText(news, &r, kLine | DT_LEFT);
}

void CTVChart::DrawPaneTabs(CDC& dc) {
    ScopedSelectObject font(dc.GetSafeHdc(), SysFont("TVTITLE"));
    CPen solid(PS_SOLID, 1, TV_GetColor(3));
    ScopedSelectObject pen(dc, solid);
    // Sized to the table before the loop writes by index. HitTest searches these edges from left
    // to right, so they must stay in tab order.
    tabRights.assign(static_cast<size_t>(std::max(tableCount, 0)), 0);
    int x = tabRow.left;
    for (int i = 0; i < tableCount; ++i) {
        const std::string label = table[i].label;
        const CRect tab(x, tabRow.top, x + dc.GetTextExtent(label).cx + 8, tabRow.bottom);
        Text(dc, label, tab, DT_CENTER, i == lowerIndex ? 26 : 25);
        VLine(dc, tab.right, tabRow.top, tabRow.bottom);
        tabRights[static_cast<size_t>(i)] = tab.right;
        x = tab.right;
    }
}

// A negative position becomes 0, the first minute. The model is used without a test, so callers
// check it first.
int CTVChart::MarkPosition(const qvb::xtime& time) const {
    const int p = DM_iGetMinPosByTradeTime(time, model->symbol.service_id, model->symbol.symbol_id);
    return std::max(p, 0);
}

void CTVChart::DrawHeadlineMarks(CDC& dc) {
    // Cleared before the early return, so marks of an earlier symbol or paint cannot answer hit
    // tests.
    markPositions.clear();
    if (model == nullptr || model->headlines.empty())
        return;
    if (!popup && view != nullptr && view->GetSafeHwnd() != nullptr) {
        popup = std::make_unique<CPromptDialog>(view);
        // A popup whose window could not be created is dropped, so the next paint with headlines
        // tries again.
        if (!popup->Create(view))
            popup.reset();
    }
    if (popup) {
        // The popup's list is rebuilt on each paint; without the clear, headlines would pile up.
        popup->ClearHeadlines();
        popup->service = model->symbol.service_id;
        popup->date = model->status.market_date;
    }
    CImageList marks;
    const bool images = LoadOwnImages(marks, IDB_TV_HEADLINE, 4);
    // Marks belong to the newest day, so they are shifted to the last column.
    const int x0 = static_cast<int>((days - 1) * dayWidth);
    int previous = -1;
    for (const TVHeadlineMark& headline : model->headlines) {
        const int p = MarkPosition(headline.time);
        // The image is 4 pixels wide, so 2 pixels to the left centres it on its minute. Position 0
        // is not shifted, which keeps it inside the pane.
        const int x = static_cast<int>(p * minuteWidth + price.left) + x0 - (p > 0 ? 2 : 0);
        // Several headlines of one minute share one mark.
        const int image = p == previous ? 0 : 1;
        // Only a repeat directly after its minute is recognised, so sharing a mark relies on
        // headlines of one minute being next to each other in the list.
        if (image == 1)
            markPositions.push_back(p);
        // If the images fail to load, positions and popup entries are still recorded, so the band
        // keeps answering the mouse.
        if (images)
            marks.Draw(&dc, image, CPoint(x, price.top + 3), ILD_TRANSPARENT);
        if (popup)
            popup->AddHeadline(p, headline);
        previous = p;
    }
}

void CTVChart::DrawSignalMarks(CDC& dc) {
    if (model == nullptr || model->signals.empty())
        return;
    CImageList marks;
    if (!LoadOwnImages(marks, IDB_TV_LIMIT, 12))
        return;
    const int x0 = static_cast<int>((days - 1) * dayWidth);
    for (const TVSignalMark& signal : model->signals) {
        // The kind is used as the image index below, and only kinds up to 1 are drawn.
        if (signal.kind > 1)
            continue;
        // Half the 12-pixel image width to the left centres it on the signal's minute; the image's
        // top sits on the row of its price.
        const int x = static_cast<int>(MarkPosition(signal.time) * minuteWidth + price.left) + x0 - 6;
        marks.Draw(&dc, signal.kind, CPoint(x, TVValueToRow(price, signal.price)), ILD_TRANSPARENT);
    }
}

void CTVChart::DrawAlertLines(CDC& dc) {
    float up = 0, down = 0;
    if (model == nullptr || !GetAlertPriceBySymbolInfo(model->symbol, up, down)) {
        // An empty rectangle contains no point, so without alerts the hand cursor and the click on
        // the icon are both off.
        alertIcon = CRect();
        return;
    }
    CImageList icons;
    if (LoadOwnImages(icons, IDB_TV_ALERT, 16))
        icons.Draw(&dc, 0, alertIcon.TopLeft(), ILD_TRANSPARENT);
    const struct {
        float value;
        COLORREF colour;
    } lines[] = {{up, 0xFF00FF}, {down, 0xFFFF00}};
    for (const auto& l : lines) {
        const int y = TVValueToRow(price, l.value);
        // A value of zero or less means no line for that side, and a line on or beyond the pane's
        // edges is dropped rather than clamped.
        if (l.value <= 0 || y <= price.top || y >= price.bottom)
            continue;
        CPen dotted;
        MakeDottedPen(dotted, l.colour);
        ScopedSelectObject pen(dc, dotted);
        HLine(dc, y, price.left, price.right);
    }
}

void CTVChart::DrawPriceLine(CDC& dc, double startPrice, const TVDayData& day, const TVScale& column) {
    {
        CPen line(PS_SOLID, 1, TV_GetColor(20));
        ScopedSelectObject pen(dc, line);
        // Puts the pen at the open on the column's left edge, so the stroke to the first minute
        // shows the move from the open. Zero stands for no open.
        if (startPrice != 0)
            dc.MoveTo(column.left, TVValueToRow(column, startPrice));
        Stepper x(column.left, minuteWidth);
        for (size_t i = 0; i < day.minutes.size(); ++i) {
            const TVMinuteData& m = day.minutes[i];
            const CPoint p(x.Next(), TVValueToRow(column, m.price));
            // An untraded first minute is no move from the open.
            if (i == 0 && (startPrice == 0 || m.volume == 0))
                dc.MoveTo(p);
            else
                dc.LineTo(p);
        }
    }
    // The average line is drawn for stocks and main indexes; other indexes get the price line
    // alone.
    if (!model->isIndex || model->IsMainIndex()) {
        CPen line(PS_SOLID, 1, TV_GetColor(21));
        ScopedSelectObject pen(dc, line);
        Stepper x(column.left, minuteWidth);
        for (size_t i = 0; i < day.minutes.size(); ++i) {
            const CPoint p(x.Next(), TVValueToRow(column, day.minutes[i].average));
            if (i == 0)
                dc.MoveTo(p);
            else
                dc.LineTo(p);
        }
    }
    // What follows is the strength bars, drawn only for a main index with a single day.
    if (!model->IsMainIndex() || days != 1)
        return;
    CPen up(PS_SOLID, 1, TV_GetColor(8)), down(PS_SOLID, 1, TV_GetColor(9));
    const int y0 = TVValueToRow(column, reference);
    Stepper x(volume.left, minuteWidth);
    for (const TVMinuteData& m : day.minutes) {
        const int at = x.Next();
        const double value = m.indexStrength;
        ScopedSelectObject pen(dc, value > 0 ? up : down);
        // A strength of 1 reaches 35% of the way from the reference to the maximum: with 3000 and
        // 3060 the bar ends at 3021. Negative values hang below the reference row.
        VLine(dc, at, TVValueToRow(column, reference + (price.maximum - reference) * value * 0.35), y0);
    }
}

void CTVChart::DrawVolumeBars(CDC& dc, const TVScale& column, const TVDayData& day) {
    CPen line(PS_SOLID, 1, TV_GetColor(11));
    ScopedSelectObject pen(dc, line);
    Stepper x(column.left, minuteWidth);
    // Indexes are drawn by amount and others by volume, each rising from the pane's bottom. The
    // scale must have been computed from the same quantity.
    for (const TVMinuteData& m : day.minutes)
        VLine(dc, x.Next(), TVValueToRow(column, model->isIndex ? m.minuteAmount : m.minuteVolume), column.bottom);
}

void CTVChart::DrawOpenInterest(CDC& dc, const TVScale& column, const TVDayData& day) {
    CPen line(PS_SOLID, 1, TV_GetColor(20));
    ScopedSelectObject pen(dc, line);
    Stepper x(column.left, minuteWidth);
    for (size_t i = 0; i < day.minutes.size(); ++i) {
        const CPoint p(x.Next(), TVValueToRow(column, day.minutes[i].openInterest));
        // Each day starts with a fresh move, so the lines of neighbouring columns are not joined.
        if (i == 0)
            dc.MoveTo(p);
        dc.LineTo(p);
    }
}

void CTVChart::DrawOverlay(CDC& dc, int colour, const TVScale& column, const CTVData& overlay) {
    const TVDayData* day = overlay.GetDay(0);
    const double r = overlay.quote.referencePrice;
    // A zero reference on either side leaves no percentage to compare, and the chart's own is a
    // divisor below.
    if (day == nullptr || day->minutes.empty() || r == 0 || reference == 0)
        return;
    // The same percentages around the overlay's own reference as the chart's around its own.
    TVScale scale = column;
    // With reference 10, maximum 11 and r = 50, the scale runs from 45 to 55, so an overlay price
    // of 52.5 falls on the same row as 10.5 on the chart.
    scale.maximum = ((price.maximum - reference) / reference + 1) * r;
    scale.minimum = 2 * r - scale.maximum;
    CPen line(PS_SOLID, 1, TV_GetColor(colour));
    ScopedSelectObject pen(dc, line);
    Stepper x(column.left, minuteWidth);
    for (size_t i = 0; i < day->minutes.size(); ++i) {
        const CPoint p(x.Next(), TVValueToRow(scale, day->minutes[i].price));
        if (i == 0)
            dc.MoveTo(p);
        else
            dc.LineTo(p);
    }
}

void CTVChart::DrawLowerPane(CDC& dc, const TVScale& scale) {
    // The study draws itself, so the scale passed in is not used for it.
    if (lowerIndex == 1) {
        if (studyWindow)
            studyWindow->Draw(&dc);
        return;
    }
    if (lowerIndex <= 1 || !indicator)
        return;
    DrawIndicatorTitle(dc);
    // The title is drawn before this test, so the indicator's name shows even while its values are
    // not ready.
    if (!indicator->IsComputed())
        return;
    for (const TVIndicatorLine& line : indicator->GetLines()) {
        // A line without colours gets 20, and one with a single colour uses it for both
        // directions.
        const int first = line.colours.empty() ? 20 : line.colours[0];
        const int second = line.colours.size() > 1 ? line.colours[1] : first;
        // The kind picks the shape: 1 a curve, 10 sticks from the zero row, 23 sticks on a
        // symmetric scale of their own. Other kinds draw nothing.
        switch (line.kind) {
            case 1:
                DrawIndicatorLine(dc, scale, line.series, first);
                break;
            case 10:
                DrawIndicatorSticks(dc, scale, line.series, first, second);
                break;
            case 23:
                DrawIndicatorBalance(dc, scale, line.series, first, second);
                break;
            default:
                break;
        }
    }
}

void CTVChart::DrawIndicatorTitle(CDC& dc) {
    ScopedSaveDC saver(dc);
    // Cuts a long title at its row; the saver removes the clip again, so the series drawn next are
    // not affected.
    dc.IntersectClipRect(&lowerTitle);
    ScopedSelectObject font(dc.GetSafeHdc(), SysFont("TVTITLE"));
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(TV_GetColor(0));
    dc.SetTextColor(TV_GetColor(4));
    std::string text = indicator->GetName();
    const std::vector<int>& params = indicator->GetParams();
    // Parameters 5 and 10 are added as (5,10); with none there are no brackets at all.
    for (size_t i = 0; i < params.size(); ++i)
        text += (i == 0 ? "(" : ",") + std::to_string(params[i]);
    if (!params.empty())
        text += ")";
    int x = lowerTitle.left + 2;
    const int y = lowerTitle.top + 2;
    dc.TextOut(x, y, text);
    x += dc.GetTextExtent(text).cx + 3;
    const int n = indicator->GetValuesPerSeries();
    if (!indicator->IsComputed() || n <= 0)
        return;
    // Without a usable cursor position the title shows the newest value.
    int k = n - 1;
    if (cursorActive && cursorMinute >= 0 && cursorMinute < n && cursorDay >= 0 && cursorDay < days) {
        // With 240 minutes, 2 days, cursorDay 0 and minute 9 the sum is 249. A 480-value series
        // uses 249, while a 240-value one wraps to 9.
        k = (cursorMinute + (days - cursorDay - 1) * totalMinutes) % n;
        if (cursorDay > 0 && !indicator->IsMultiDay())
            k = 0;
    }
    if (k < 0 || k >= n)
        k = n - 1;
    for (const TVIndicatorLine& line : indicator->GetLines()) {
        if (line.label.empty())
            continue;
        char value[96];
        std::snprintf(value, sizeof value, lowerIndex == 4 ? "%s:%.3f" : "%s:%.2f", line.label.c_str(),
                      indicator->Value(line.series, k));
        dc.SetTextColor(TV_GetColor(line.colours.empty() ? 20 : line.colours[0]));
        dc.TextOut(x, y, value);
        x += dc.GetTextExtent(value).cx + 3;
    }
}

void CTVChart::DrawIndicatorLine(CDC& dc, const TVScale& scale, int series, int colour) {
    const int n = indicator->GetValuesPerSeries();
    // A negative count becomes an empty vector instead of a huge size.
    std::vector<POINT> points(static_cast<size_t>(std::max(n, 0)));
    Stepper x(scale.left, minuteWidth);
    for (int i = 0; i < n; ++i)
        points[static_cast<size_t>(i)] = POINT{x.Next(), TVValueToRow(scale, indicator->Value(series, i))};
    CPen line(PS_SOLID, 1, TV_GetColor(colour));
    ScopedSelectObject pen(dc, line);
    dc.Polyline(points.data(), n);
}

void CTVChart::DrawIndicatorSticks(CDC& dc, const TVScale& scale, int series, int up, int down) {
    CPen upPen(PS_SOLID, 1, TV_GetColor(up)), downPen(PS_SOLID, 1, TV_GetColor(down));
    // Sticks start from the row of zero, so positive values rise and negative ones hang. A value
    // of exactly zero has no length.
    const int zero = TVValueToRow(scale, 0);
    Stepper x(scale.left, minuteWidth);
    for (int i = 0; i < indicator->GetValuesPerSeries(); ++i) {
        const double value = indicator->Value(series, i);
        ScopedSelectObject pen(dc, value > 0 ? upPen : downPen);
        VLine(dc, x.Next(), zero, TVValueToRow(scale, value));
    }
}

void CTVChart::DrawIndicatorBalance(CDC& dc, const TVScale& scale, int series, int up, int down) {
    const int n = indicator->GetValuesPerSeries();
    double g = 0;
    // The largest absolute value sets both ends of the scale: values -3 and 5 give a range of -5
    // to 5, with zero in the middle of the pane.
    for (int i = 0; i < n; ++i)
        g = std::max(g, std::fabs(indicator->Value(series, i)));
    // With all values zero the range would be empty, so nothing is drawn.
    if (g == 0)
        return;
    // The copy keeps the pane's pixel edges and replaces only the value range.
    TVScale own = scale;
    own.maximum = g;
    own.minimum = -g;
    DrawIndicatorSticks(dc, own, series, up, down);
}

void CTVChart::DrawCompact(CDC& dc) {
    ScopedSaveDC saver(dc);
    dc.FillSolidRect(&whole, TV_GetColor(0));
    dc.SetBkMode(TRANSPARENT);
    DrawCompactGrid(dc);
    if (compactTitle)
        DrawCompactTitle(dc);
    // The grid and the title are already painted, so a chart still waiting for data shows its
    // frame.
    if (model == nullptr || !model->quoteLoaded || !DayLoaded(*model, 0))
        return;
    const TVDayData& day = *model->GetDay(0);
    // Only day 0 is shown, so the open always belongs to the line and is passed whatever days
    // holds.
    DrawPriceLine(dc, model->quote.open, day, price);
    if (lowerIndex != 0 && indicator) {
        // The value range of the lower scale is combined with the volume pane's rectangle, as the
        // indicator takes the place of the volume bars here.
        TVScale pane = lower;
        pane.left = volume.left;
        pane.top = volume.top;
        pane.right = volume.right;
        pane.bottom = volume.bottom;
        DrawLowerPane(dc, pane);
        return;
    }
    DrawVolumeBars(dc, volume, day);
    if (openInterestMode)
        DrawOpenInterest(dc, openInterest, day);
}

void CTVChart::DrawCompactGrid(CDC& dc) {
    ScopedSelectObject font(dc.GetSafeHdc(), SysFont("TVCOORD"));
    CPen solid(PS_SOLID, 1, TV_GetColor(3)), dotted;
    MakeDottedPen(dotted, TV_GetColor(3));
    const int half = std::max(totalMinutes / 2, 1);
    // One line per hour of trading, counted in minute positions and not by the clock. With 240
    // minutes the lines at 120 and 240 are solid, those at 60 and 180 dotted.
    for (int p = 60; p <= totalMinutes; p += 60) {
        ScopedSelectObject pen(dc, p % half == 0 ? solid : dotted);
        VLine(dc, static_cast<int>(price.left + p * minuteWidth), price.top, volume.bottom);
    }
    // gridLines is a divisor for both the price and the volume steps below.
    if (gridLines <= 0)
        return;
    const int textHalf = dc.GetTextExtent("12.1%").cy / 2;
    const int decimals = model != nullptr ? model->decimals : 2;
    const double step = (price.maximum - reference) / gridLines;
    for (int i = 1 - gridLines; i <= gridLines; ++i) {
        const double value = reference + i * step;
        const int y = TVValueToRow(price, value);
        // The reference row and the top row are solid; with a single grid line there are no
        // others.
        const bool plain = i == 0 || i == gridLines || gridLines == 1;
        {
            ScopedSelectObject pen(dc, plain ? solid : dotted);
            HLine(dc, y, price.left, price.right);
        }
        // Compact charts have labels on the right only, and they are prices, not percentages.
        Text(dc, FormatDecimals(decimals, value),
             CRect(rightStrip.left + 3, y - textHalf, rightStrip.right, y + textHalf), DT_LEFT,
             i < 0 ? 9 : i == 0 ? 10 : 8);
    }
    // The same units as in VolumeLabels; the two must agree for both chart sizes to show equal
    // numbers.
    const double unit = model != nullptr && model->isIndex ? 10000.0 : model != nullptr ? model->volumeUnit : 100.0;
    const double volumeStep = volume.maximum / gridLines;
    for (int j = 1; j <= gridLines; ++j) {
        const int y = TVValueToRow(volume, j * volumeStep);
        {
            ScopedSelectObject pen(dc, j == gridLines ? solid : dotted);
            HLine(dc, y, volume.left, volume.right);
        }
        Text(dc, Format("%.0f", j * volumeStep / unit),
             CRect(rightStrip.left + 3, y - textHalf, rightStrip.right, y + textHalf), DT_LEFT, 11);
    }
}

void CTVChart::DrawCompactTitle(CDC& dc) {
    ScopedSelectObject font(dc.GetSafeHdc(), SysFont("TVTITLE"));
    ScopedSaveDC saver(dc);
    dc.SetBkMode(OPAQUE);
    int x = title.left + 2;
    // Takes a background per piece, because the selected chart shows its name on a different
    // colour from the rest of the title.
    auto put = [&](const std::string& text, COLORREF colour, COLORREF background) {
        const int w = dc.GetTextExtent(text).cx;
        CRect r(x, title.top, x + w, title.bottom);
        dc.SetBkColor(background);
        dc.SetTextColor(colour);
        dc.DrawText(text, &r, kLine | DT_LEFT);
        x = r.right + 5;
    };
    if (model == nullptr)
        return;
    const TVQuoteData& q = model->quote;
    put(q.name, TV_GetColor(5), compactSelected ? COLORREF(0xFF0000) : TV_GetColor(0));
    // Colour 8 above the reference price, 9 below it and 10 when equal, used for the price, the
    // percentage and the change alike.
    const int colour = q.lastPrice > q.referencePrice ? 8 : q.lastPrice < q.referencePrice ? 9 : 10;
    put(FormatDecimals(model->decimals, q.lastPrice), TV_GetColor(colour), TV_GetColor(0));
    put(Format("%.2f%%", q.changePercent), TV_GetColor(colour), TV_GetColor(0));
    const std::string change = FormatDecimals(model->decimals, q.change);
    // Changes within 0.0001 of zero get no arrow. A negative change keeps its minus sign after the
    // arrow, so -0.05 reads ▼-0.05.
    put(q.change > 0.0001 ? "▲" + change : q.change < -0.0001 ? "▼" + change : change,
        TV_GetColor(colour), TV_GetColor(0));
}
