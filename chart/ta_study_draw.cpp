// The pane study's painter: price series in the main chart types, overlapping symbols, the
// formula's output styles and the critical lines, clipped to the pane's study rectangle. Bars
// whose slots hold the no-value mark or NaN are skipped; values reach pixels saturated.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/fstr.h"
#include "chart/internal/ta_study.h"
#include "chart/ta_settings.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "study/saturate.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"

namespace {

// Paints one pane from the values Calc left: prices first, then overlapping symbols, the formula's
// outputs and the critical lines, so that later parts cover earlier ones. Draw clips to the study
// rectangle and lets FindDrawnBars narrow the visible bars to those that can touch the clip box. X
// and Y map bars and values to pixels for the painters. Price bars, lines and sticks loop over the
// narrowed range, the other styles over the whole visible one. AppendPaintKey gathers the numbers
// that describe the bars before the newest visible one.
COLORREF TAColorValue(double v) {
    return static_cast<COLORREF>(std::clamp<int64_t>(TruncToInt64(v), 0, 0xFFFFFF));
}

// n counts from 0, so an output with a single colour gives the fallback for n = 1.
COLORREF LineColor(const OutputStyle& line, size_t n, COLORREF fallback) {
    return line.colors.size() > n ? static_cast<COLORREF>(line.colors[n]) : fallback;
}

// A pen of PS_GEOMETRIC | PS_DOT, or a user style of dots `gap` pixels apart.
HPEN DottedPen(int width, COLORREF colour) {
    // A geometric pen takes its colour from a brush. The width is raised to at least 1, and the
    // caller owns the handle; the painters attach it to a CPen, which deletes it.
    LOGBRUSH brush{BS_SOLID, colour, 0};
    return ExtCreatePen(PS_GEOMETRIC | PS_DOT, static_cast<DWORD>(std::max(width, 1)), &brush, 0, nullptr);
}

// A font of the settings selected for the scope when it exists.
class ScopedSysFont {
public:
    // The font belongs to the settings and is only borrowed here, so it is selected and put back
    // but not deleted.
    ScopedSysFont(CDC* dc, const char* name) : select_(dc->GetSafeHdc(), Handle(name)) {}

private:
    static HGDIOBJ Handle(const char* name) {
        CFont* font = QV_GetSysFont(name);
        return font != nullptr ? font->GetSafeHandle() : nullptr;
    }
    ScopedSelectObject select_;
};

}  // namespace

// The result stays a double so that fractional bar widths don't add up rounding errors. With left
// 50, offset 1, from 100 and bar width 2.5, bar 103 lies at 50 + 1 + 3 * 2.5 = 58.5, which TAPixel
// cuts to 58.
double CTAStudy::X(int i) const {
    return window->GetStudyRect().left + state->firstBarOffset + (i - state->from) * state->barWidth;
}

// The row is limited because a value far outside the pane's range could otherwise give coordinates
// too large for later sums such as y + r.
int CTAStudy::Y(double v) const {
    return TARow(window->LpToDp(v));
}

namespace {

// Box (x1, a) - (x2, b) in pixels: a segment when both rows meet, else a rectangle.
void Box(CDC* dc, double x1, int ya, double x2, int yb) {
    // GDI's Rectangle leaves out its bottom row, so a box without height would vanish; the line
    // keeps it visible.
    if (ya == yb) {
        dc->MoveTo(TAPixel(x1), ya);
        dc->LineTo(TAPixel(x2), yb);
    } else {
        dc->Rectangle(TAPixel(x1), ya, TAPixel(x2), yb);
    }
}

void Segment(CDC* dc, double x1, int ya, double x2, int yb) {
    dc->MoveTo(TAPixel(x1), ya);
    dc->LineTo(TAPixel(x2), yb);
}

}  // namespace

// Needs a successful Calc and a series with bars; the painters below rely on MainSeries not being
// null.
void CTAStudy::Draw(CDC* dc) {
    const CTASymbolData* series = MainSeries();
    if (!calcOk || series == nullptr || series->GetBaseDataVec().empty()) {
        return;
    }
    // Restores the clip region and the selected objects on every way out.
    ScopedSaveDC saved(*dc);
    const CRect clip = window->GetStudyRect();
    dc->IntersectClipRect(&clip);
    // Has to follow the clipping, because it reads the resulting clip box.
    FindDrawnBars(dc);
    if (window->IsMainWindow()) {
        DrawPrices(dc, state->mainChartType);
        const std::vector<CTASymbolData*> overlays = window->_GetOverlapSymbolVec();
        // The colour goes by the overlay's position in the list, so removing one shifts the
        // colours of those after it.
        for (size_t k = 0; k < overlays.size(); ++k) {
            DrawOverlay(dc, *overlays[k], g_TASettings.OverlayColor(static_cast<int>(k)));
        }
    } else {
        DrawPrices(dc, info.overlayType);
    }
    // showMainStudy hides the formula's outputs in the main pane only; prices and critical lines
    // are still drawn, and other panes ignore it.
    if (!window->IsMainWindow() || state->showMainStudy) {
        for (const OutputStyle& line : compiled.outputs) {
            if (line.column >= 0 && LineFits(line)) {
                DrawLineStyle(dc, line);
            }
        }
    }
    DrawCriticalLines(dc);
}

// Starts with the whole visible range and narrows it only when the clip box and the bar width
// allow a sound answer. m_drawFrom and m_drawTo hold for the current Draw and are read by
// DrawPrices, DrawLine, DrawVolStick and DrawStick.
void CTAStudy::FindDrawnBars(CDC* dc) {
    m_drawFrom = state->from;
    m_drawTo = state->to;
    CRect box;
    const int region = dc->GetClipBox(&box);
    if (region == NULLREGION) {
        // Nothing can show, so the range is made empty and the loops don't run.
        m_drawTo = m_drawFrom - 1;
        return;
    }
    // Written as a negated test so that a NaN bar width is caught as well as zero or less; the
    // whole visible range is kept then, which also avoids the division below.
    if (region == ERROR || !(state->barWidth > 0) || state->to < state->from) {
        return;
    }
    // A bar's parts stay within half a bar of its x, a line's segment reaches the next bar, a
    // pen adds its width: bars further from the box than two bars and the widest pen leave no
    // pixel in it (segments are drawn one by one, without joins).
    int pen = 2;
    for (const OutputStyle& line : compiled.outputs) {
        pen = std::max(pen, line.thickness);
    }
    // With bar width 8 and pen 2 the reach is 16 + 2 + 4 = 22 pixels. If bar 100 is the first
    // visible and lies at x 51, a box from 211 to 300 gives first 100 + floor(138 / 8) = 117 and
    // last 100 + ceil(271 / 8) = 134.
    const double reach = 2 * state->barWidth + pen + 4;
    const double origin = X(state->from);
    const double first = state->from + std::floor((box.left - reach - origin) / state->barWidth);
    const double last = state->from + std::ceil((box.right + reach - origin) / state->barWidth);
    if (!std::isfinite(first) || !std::isfinite(last)) {
        return;
    }
    const double from = state->from, to = state->to;
    // Clamped as doubles, before the cast, so the values fit an int. The limits reach one bar past
    // each end: a box wholly right of the bars gives to + 1 as the first bar, and one wholly left
    // gives from - 1 as the last, so both ranges come out empty.
    m_drawFrom = static_cast<int>(std::clamp(first, from, to + 1));
    m_drawTo = static_cast<int>(std::clamp(last, from - 1, to));
}

// Keeps two ranges: the shown bars, which decide the extreme labels, and the part of them that is
// painted now. The caller makes sure there is a series.
void CTAStudy::DrawPrices(CDC* dc, int chartType) {
    const CTASymbolData& series = *MainSeries();
    const std::vector<TABaseData>& bars = series.GetBaseDataVec();
    const int shownFrom = std::max(0, state->from);
    const int shownTo = std::min(state->to, static_cast<int>(bars.size()) - 1);
    if (shownFrom > shownTo) {
        return;
    }
    const int from = std::max(shownFrom, m_drawFrom);
    const int to = std::min(shownTo, m_drawTo);
    // Half a body's width. At bar width 10 it is 4, so a body covers 8 pixels and leaves 2 between
    // neighbours.
    const double h = state->barWidth / 2.5;
    const TASettings& s = g_TASettings;
    if (chartType == 2 || chartType == 3) {
        CPen upPen(PS_SOLID, 0, s.Color(TACLR_K_UP));
        CPen downPen(PS_SOLID, 0, s.Color(TACLR_K_DN));
        CPen levelPen(PS_SOLID, 0, s.Color(TACLR_K_EQ));
        CBrush upBrush(s.Color(TACLR_K_UP));
        CBrush downBrush(s.Color(TACLR_K_DN));
        // Type 2 leaves rising bodies hollow, type 3 fills them; falling bodies are filled in
        // both.
        HGDIOBJ upFill = chartType == 2 ? GetStockObject(NULL_BRUSH) : upBrush.GetSafeHandle();
        // Declared after the pens and brushes so that it is destroyed before them: GDI can't
        // delete an object that is still selected.
        ScopedSaveDC saved(*dc);
        for (int i = from; i <= to; ++i) {
            const TABaseData& bar = bars[static_cast<size_t>(i)];
            const double x = X(i);
            const int top = Y(std::max(bar.open, bar.close));
            const int bottom = Y(std::min(bar.open, bar.close));
            if (bar.open != bar.close) {
                const bool up = bar.open < bar.close;
                ::SelectObject(*dc, up ? upPen.GetSafeHandle() : downPen.GetSafeHandle());
                ::SelectObject(*dc, up ? upFill : downBrush.GetSafeHandle());
                // The wicks run from the body outwards instead of from high to low, or a line
                // would cross the hollow body.
                Segment(dc, x, top, x, Y(bar.high));
                Segment(dc, x, bottom, x, Y(bar.low));
                Box(dc, x - h, top, x + h, bottom);
            } else {
                ::SelectObject(*dc, levelPen.GetSafeHandle());
                Segment(dc, x, Y(bar.high), x, Y(bar.low));
                Segment(dc, x - h, top, x + h, top);
            }
        }
        // Searches the shown bars and not the painted ones, so a repaint of a small strip puts the
        // labels in the same places as a full one.
        const Extremes e = FindExtremes(bars, shownFrom, shownTo);
        DrawExtremeLabels(dc, e.highBar, e.high, e.lowBar, e.low);
    } else if (chartType == 4 || chartType == 5) {
        CPen pen(PS_SOLID, 2, s.Color(TACLR_CLOSE_LINE));
        ScopedSelectObject use(*dc, pen);
        std::vector<POINT> points;
        points.reserve(static_cast<size_t>(std::max(0, to - from + 1)));
        for (int i = from; i <= to; ++i) {
            points.push_back({TAPixel(X(i)), Y(bars[static_cast<size_t>(i)].close)});
        }
        // A polyline needs two points; a single bar leaves nothing to draw.
        if (points.size() > 1) {
            dc->Polyline(points.data(), static_cast<int>(points.size()));
        }
    } else if (chartType == 6) {
        CPen upPen(PS_SOLID, 0, s.Color(TACLR_K_UP));
        CPen downPen(PS_SOLID, 0, s.Color(TACLR_K_DN));
        ScopedSaveDC saved(*dc);
        for (int i = from; i <= to; ++i) {
            const TABaseData& bar = bars[static_cast<size_t>(i)];
            const double x = X(i);
            ::SelectObject(*dc, bar.open < bar.close ? upPen.GetSafeHandle() : downPen.GetSafeHandle());
            Segment(dc, x, Y(bar.high), x, Y(bar.low));
            Segment(dc, x - h, Y(bar.open), x, Y(bar.open));
            Segment(dc, x, Y(bar.close), x + h, Y(bar.close));
        }
    } else if (chartType == 7) {
        const size_t n = bars.size();
        // The rows must come from the same number of bars, since n is used to find the second and
        // third row. Without a match nothing is drawn until Calc has rebuilt them.
        if (towerRows.size() != 3 * n) {
            return;
        }
        CPen upPen(PS_SOLID, 0, s.Color(TACLR_TOWER_UP));
        CPen downPen(PS_SOLID, 0, s.Color(TACLR_TOWER_DN));
        CBrush upBrush(s.Color(TACLR_TOWER_UP));
        CBrush downBrush(s.Color(TACLR_TOWER_DN));
        ScopedSaveDC saved(*dc);
        for (int i = from; i <= to; ++i) {
            const double a = towerRows[static_cast<size_t>(i)];
            const double b = towerRows[n + static_cast<size_t>(i)];
            const double c = towerRows[2 * n + static_cast<size_t>(i)];
            const double x = X(i);
            ::SelectObject(*dc, upPen.GetSafeHandle());
            ::SelectObject(*dc, upBrush.GetSafeHandle());
            // The rising part spans a to b. When all three rows are equal, as on bar 0, there is
            // no height at all and a flat line marks the bar.
            if (b != a) {
                Box(dc, x - h, Y(a), x + h, Y(b));
            } else if (b == c) {
                Segment(dc, x - h, Y(a), x + h, Y(a));
            }
            // Drawn as well as the rising part when the bar has both: a 12, b 10, c 9 gives a
            // rising box from 12 to 10 and a falling one from 10 to 9.
            if (c != b) {
                ::SelectObject(*dc, downPen.GetSafeHandle());
                ::SelectObject(*dc, downBrush.GetSafeHandle());
                Box(dc, x - h, Y(b), x + h, Y(c));
            }
        }
    }
}

// The comparisons are strict, so the earliest of equal extremes wins: highs 12, 15, 15 on bars 4
// to 6 give bar 5. NaN prices fail both tests and are passed over. An empty range returns the
// defaults of Extremes.
CTAStudy::Extremes CTAStudy::FindExtremes(const std::vector<TABaseData>& bars, int from, int to) {
    Extremes e;
    for (int i = from; i <= to; ++i) {
        const TABaseData& bar = bars[static_cast<size_t>(i)];
        if (bar.high > e.high) {
            e.high = bar.high;
            e.highBar = i;
        }
        if (bar.low < e.low) {
            e.low = bar.low;
            e.lowBar = i;
        }
    }
    return e;
}

// Adds numbers describing the view and all visible bars but the newest, and sets left to the x
// from which the newest bar's own drawing begins. The newest bar gives only its date, so a new
// price on it changes the key only through the extremes or the pane's range. On false neither key
// nor left has been touched.
bool CTAStudy::AppendPaintKey(std::vector<double>& key, int& left) const {
    const CTASymbolData* series = MainSeries();
    if (!calcOk || series == nullptr) {
        return false;
    }
    const std::vector<TABaseData>& bars = series->GetBaseDataVec();
    const int from = state->from;
    const int to = state->to;
    // At least two visible bars are needed, all inside the series: one that may change and one
    // before it.
    if (from < 0 || to - 1 < from || to >= static_cast<int>(bars.size())) {
        return false;
    }
    const bool main = window->IsMainWindow() != 0;
    const int type = main ? state->mainChartType : info.overlayType;
    // A tower reads every bar; overlays follow another symbol's bars.
    if (type == 7 || (main && !window->_GetOverlapSymbolVec().empty())) {
        return false;
    }
    int reach = 2;  // the close line's pen
    std::vector<const OutputStyle*> drawn;
    if (!main || state->showMainStudy) {
        for (const OutputStyle& line : compiled.outputs) {
            if (line.column < 0 || !LineFits(line)) {
                continue;
            }
            // Lines reach back to the bar before; sticks stay on their bar.
            switch (line.drawType) {
                case TASTYLE_LINE:
                case TASTYLE_VOLSTICK:
                case TASTYLE_STICK:
                case TASTYLE_COLORSTICK:
                case TASTYLE_LINESTICK: break;
                default: return false;
            }
            // The widest pen decides how far left of the previous bar the changing part starts.
            // With the last two bars at x 392 and 400 and reach 2, left is the smaller of 392 - 2
            // - 1 = 389 and 400 - 9 = 391, so 389.
            reach = std::max(reach, line.thickness);
            drawn.push_back(&line);
        }
    }
    double max = 0;
    double min = 0;
    window->GetMaxMin(max, min);
    const CRect rect = window->GetStudyRect();
    // The extremes cover the newest bar too, because a new high or low there moves a label that
    // may stand on an older bar.
    const Extremes e = FindExtremes(bars, from, to);
    key.insert(key.end(), {static_cast<double>(type), static_cast<double>(from), static_cast<double>(to),
                           state->barWidth, static_cast<double>(state->firstBarOffset),
                           static_cast<double>(state->showMainStudy), max, min, static_cast<double>(rect.left),
                           static_cast<double>(rect.top), static_cast<double>(rect.right),
                           static_cast<double>(rect.bottom), static_cast<double>(e.highBar), e.high,
                           static_cast<double>(e.lowBar), e.low, static_cast<double>(bars[static_cast<size_t>(to)].date.get_date()),
                           static_cast<double>(series->GetXdrDataVec().size())});
    // Stops before the newest bar, whose values may change without altering the key.
    for (int i = from; i < to; ++i) {
        const TABaseData& bar = bars[static_cast<size_t>(i)];
        key.insert(key.end(), {static_cast<double>(bar.date.get_date()), bar.open, bar.high, bar.low, bar.close,
                               bar.volume});
        // One slot is enough: the styles accepted above are painted from slot 1 alone.
        for (const OutputStyle* line : drawn) {
            key.push_back(Slot(*line, 1, i));
        }
    }
    // The ex-rights mark of the newest bar reaches 8 pixels left of it.
    left = std::min(TAPixel(X(to - 1)) - reach - 1, TAPixel(X(to)) - 9);
    return true;
}

// Labels start at their bar with the arrow in front; a label that would pass the right edge is
// moved to end at the bar, with the arrow behind.
void CTAStudy::DrawExtremeLabels(CDC* dc, int highBar, double high, int lowBar, double low) {
    if (highBar <= 0 && lowBar <= 0) {
        return;
    }
    // The number of decimals comes from the main series and fills the star in the formats.
    const int digits = MainSeries()->GetDotNum();
    ScopedSaveDC saved(*dc);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    const CSize zero = dc->GetTextExtent("0", 1);
    const int right = window->GetStudyRect().right;
    const auto label = [&](int bar, double value, int y, const char* left, const char* flipped) {
        int x = TAPixel(X(bar));
        std::string text = qvb::fstr_format(left, digits, value);
        // An estimate that takes each byte as wide as a zero. With zeros 7 pixels wide and 8 bytes
        // it is 56; at x 760 and a right edge of 800 the sum 816 is too far, so the text moves to
        // 704.
        const int width = static_cast<int>(text.size()) * zero.cx;
        if (x + width > right) {
            x -= width;
            text = qvb::fstr_format(flipped, digits, value);
        }
        dc->TextOut(x, y, text);
    };
    label(highBar, high, Y(high), "↖%0.*f", "%0.*f↗");
    // Raised by one text height so that the label ends at the low's row.
    label(lowBar, low, Y(low) - zero.cy, "↙%0.*f", "%0.*f↘");
}

// Draws another symbol's bars at the x of the main bars with the same date, in the main chart type
// but in one colour. It walks the whole visible range and relies on both series being sorted by
// date.
void CTAStudy::DrawOverlay(CDC* dc, const CTASymbolData& overlay, COLORREF colour) {
    const CTASymbolData& series = *MainSeries();
    const std::vector<TABaseData>& main = series.GetBaseDataVec();
    const std::vector<TABaseData>& bars = overlay.GetBaseDataVec();
    const double base1 = series.GetBaseDataVal(3, state->from);
    const qvb::xdate d1 = state->GetIdxDate(state->from);
    const qvb::xdate d2 = state->GetIdxDate(state->to);
    // Both visible ends must be real bars, and base1 must not be zero, for a sound mapping.
    if (d1.isempty() || d2.isempty() || base1 == 0) {
        return;
    }
    int j = overlay.FindIdxByDate(d1, search_lower);
    if (j < 0) {
        return;
    }
    // The overlay's open on its first bar of the range is its own zero point; it divides below, so
    // zero ends the drawing.
    const double base2 = bars[static_cast<size_t>(j)].open;
    if (base2 == 0) {
        return;
    }
    const bool percent = state->coordCommand == TA_COORD_PERCENT;
    // In percent mode the overlay's change is laid on the main price: with base2 10 and base1 50,
    // a price of 13 is a change of 0.3 and lands at 1.3 * 50 = 65. In the other modes the price is
    // used as it is.
    const auto price = [&](double p) { return Y(percent ? ((p - base2) / base2 + 1) * base1 : p); };
    const int type = state->mainChartType;
    const double h = state->barWidth / 2.5;
    CPen pen(PS_SOLID, type == 4 || type == 5 ? 2 : 0, colour);
    CBrush fill(colour);
    ScopedSaveDC saved(*dc);
    ::SelectObject(*dc, pen.GetSafeHandle());
    std::vector<POINT> closes;
    const int to = std::min(state->to, static_cast<int>(main.size()) - 1);
    for (int i = std::max(0, state->from); i <= to; ++i) {
        const qvb::xdate date = main[static_cast<size_t>(i)].date;
        // j only moves forward, so both series are passed once. With main dates 3, 4, 6 and
        // overlay dates 3, 5, 6, the bar of the 5th is stepped over when the main series reaches
        // the 6th, and the main bar of the 4th stays without an overlay.
        for (; j < static_cast<int>(bars.size()) && bars[static_cast<size_t>(j)].date <= date; ++j) {
            const TABaseData& bar = bars[static_cast<size_t>(j)];
            if (bar.date != date) {
                continue;
            }
            const double x = X(i);
            // Closes are collected and joined at the end, so the line bridges dates the overlay
            // doesn't have.
            if (type == 4 || type == 5) {
                closes.push_back({TAPixel(x), price(bar.close)});
            } else if (type == 6) {
                Segment(dc, x, price(bar.high), x, price(bar.low));
                Segment(dc, x - h, price(bar.open), x, price(bar.open));
                Segment(dc, x, price(bar.close), x + h, price(bar.close));
            } else if (type == 2 || type == 3 || type == 7) {
                // One colour serves both directions, so outside type 3 the fill tells them apart:
                // falling bars are solid, the others hollow.
                const bool solid = type == 3 || bar.open > bar.close;
                ::SelectObject(*dc, solid ? fill.GetSafeHandle() : GetStockObject(NULL_BRUSH));
                const int top = price(std::max(bar.open, bar.close));
                const int bottom = price(std::min(bar.open, bar.close));
                Segment(dc, x, top, x, price(bar.high));
                Segment(dc, x, bottom, x, price(bar.low));
                Box(dc, x - h, top, x + h, bottom);
            }
        }
    }
    if (closes.size() > 1) {
        dc->Polyline(closes.data(), static_cast<int>(closes.size()));
    }
}

// Sends each output to the painter of its style; a style without a case draws nothing.
void CTAStudy::DrawLineStyle(CDC* dc, const OutputStyle& line) {
    switch (line.drawType) {
        case TASTYLE_LINE: DrawLine(dc, line); break;
        case TASTYLE_VOLSTICK: DrawVolStick(dc, line); break;
        case TASTYLE_COLORSTICK:
        case TASTYLE_STICK: DrawStick(dc, line); break;
        case TASTYLE_LINESTICK:
            // The sticks go first so that the line lies on top of them.
            DrawStick(dc, line);
            DrawLine(dc, line);
            break;
        case TASTYLE_STICKLINE: DrawStickLine(dc, line); break;
        case TASTYLE_CROSSDOT:
        case TASTYLE_CIRCLEDOT:
        case TASTYLE_POINTDOT: DrawDots(dc, line); break;
        case TASTYLE_DRAWTEXT:
        case TASTYLE_DRAWNUMBER: DrawTextStyle(dc, line); break;
        case TASTYLE_DRAWICON: DrawIcons(dc, line); break;
        case TASTYLE_PLOYLINE: DrawPolyline(dc, line); break;
        case TASTYLE_DRAWLINE: DrawDrawLine(dc, line); break;
        case TASTYLE_DRAWBAND: DrawBand(dc, line); break;
        case TASTYLE_DRAWTRADETEXT: DrawTradeText(dc, line); break;
        default: break;
    }
}

// A missing value breaks the line: 5, 6, missing, 7, 8 gives two pieces of two points each.
// Segments reach only the next bar, which is why the narrowed range is enough.
void CTAStudy::DrawLine(CDC* dc, const OutputStyle& line) {
    CPen pen(PS_SOLID, line.thickness, LineColor(line, 0, 0));
    ScopedSelectObject use(*dc, pen);
    std::vector<POINT> piece;
    const auto flush = [&] {
        if (piece.size() > 1) {
            dc->Polyline(piece.data(), static_cast<int>(piece.size()));
        } else if (piece.size() == 1) {
            // A lone point leaves no visible mark; only the pen position moves.
            dc->MoveTo(piece[0]);
        }
        piece.clear();
    };
    for (int i = m_drawFrom; i <= m_drawTo; ++i) {
        const double v = Slot(line, 1, i);
        if (TAIsMissing(v)) {
            flush();
            continue;
        }
        piece.push_back({TAPixel(X(i)), Y(v)});
    }
    flush();
}

// The height comes from the formula but the colour from the price bar of the same index, so both
// must exist.
void CTAStudy::DrawVolStick(CDC* dc, const OutputStyle& line) {
    const std::vector<TABaseData>& bars = MainSeries()->GetBaseDataVec();
    const TASettings& s = g_TASettings;
    CPen upPen(PS_SOLID, 0, s.Color(TACLR_K_UP));
    CPen downPen(PS_SOLID, 0, s.Color(TACLR_K_DN));
    CBrush downBrush(s.Color(TACLR_K_DN));
    const double h = state->barWidth / 2.5;
    const int zero = Y(0);
    ScopedSaveDC saved(*dc);
    for (int i = m_drawFrom; i <= m_drawTo; ++i) {
        const double v = Slot(line, 1, i);
        if (TAIsMissing(v) || i < 0 || i >= static_cast<int>(bars.size())) {
            continue;
        }
        const TABaseData& bar = bars[static_cast<size_t>(i)];
        // Equal open and close count as rising here and give a hollow stick.
        const bool up = bar.open <= bar.close;
        ::SelectObject(*dc, up ? upPen.GetSafeHandle() : downPen.GetSafeHandle());
        ::SelectObject(*dc, up ? GetStockObject(NULL_BRUSH) : downBrush.GetSafeHandle());
        const double x = X(i);
        Box(dc, x - h, Y(v), x + h, zero);
    }
}

// Values above zero take the output's first colour, all others the second. An output with fewer
// than two colours uses the settings' falling colour for the second.
void CTAStudy::DrawStick(CDC* dc, const OutputStyle& line) {
    const TASettings& s = g_TASettings;
    CPen positive(PS_SOLID, line.thickness, LineColor(line, 0, s.Color(TACLR_K_UP)));
    CPen other(PS_SOLID, line.thickness, line.colors.size() >= 2 ? LineColor(line, 1, 0) : s.Color(TACLR_K_DN));
    // Sticks start from the row of zero, so negative values hang below it.
    const int zero = Y(0);
    ScopedSaveDC saved(*dc);
    for (int i = m_drawFrom; i <= m_drawTo; ++i) {
        const double v = Slot(line, 1, i);
        if (TAIsMissing(v)) {
            continue;
        }
        ::SelectObject(*dc, v > 0 ? positive.GetSafeHandle() : other.GetSafeHandle());
        const double x = X(i);
        Segment(dc, x, zero, x, Y(v));
    }
}

// The slots are the condition, two prices, the width and the fill mode. The pen is chosen once for
// the whole output, the fill for each bar.
void CTAStudy::DrawStickLine(CDC* dc, const OutputStyle& line) {
    const COLORREF c1 = LineColor(line, 0, 0);
    CPen pen;
    // Read at the first bar of the series, not the first visible one, so scrolling doesn't change
    // the pen.
    if (Slot(line, 5, 0) == -1) {
        pen.Attach(DottedPen(line.thickness, c1));
    } else {
        pen.CreatePen(PS_SOLID, line.thickness, c1);
    }
    CBrush background(g_TASettings.Color(TACLR_BK));
    CBrush fill(c1);
    ScopedSaveDC saved(*dc);
    ::SelectObject(*dc, pen.GetSafeHandle());
    for (int i = state->from; i <= state->to; ++i) {
        const double cond = Slot(line, 1, i);
        const double p1 = Slot(line, 2, i);
        const double p2 = Slot(line, 3, i);
        const double width = Slot(line, 4, i);
        const double empty = Slot(line, 5, i);
        if (TAIsMissing(cond) || cond == 0 || TAIsMissing(p1) || TAIsMissing(p2) || TAIsMissing(width) ||
            TAIsMissing(empty)) {
            continue;
        }
        ::SelectObject(*dc, empty != 0 ? background.GetSafeHandle() : fill.GetSafeHandle());
        // A width of 0 or more scales with the spacing: at bar width 8.4 and width 2, half is 2 *
        // 4 * 0.25 = 2 pixels. A negative width gives the same body as a candle.
        const double half = width >= 0 ? width * (state->barWidth / 2.1) * 0.25 : state->barWidth / 2.5;
        const double x = X(i);
        Box(dc, x - half, Y(std::max(p1, p2)), x + half, Y(std::min(p1, p2)));
    }
}

void CTAStudy::DrawDots(CDC* dc, const OutputStyle& line) {
    const COLORREF c1 = LineColor(line, 0, 0);
    CPen pen;
    pen.Attach(DottedPen(line.thickness, c1));
    ScopedSaveDC saved(*dc);
    ::SelectObject(*dc, pen.GetSafeHandle());
    ::SelectObject(*dc, GetStockObject(NULL_BRUSH));
    // The radius is half the spacing, cut to whole pixels and at most 5: bar width 7 gives 3.
    // Below a spacing of 2 it is 0, and each dot becomes a single pixel.
    const int r = std::min(5, static_cast<int>(state->barWidth * 0.5));
    for (int i = state->from; i <= state->to; ++i) {
        const double v = Slot(line, 1, i);
        if (TAIsMissing(v)) {
            continue;
        }
        const int x = TAPixel(X(i));
        const int y = Y(v);
        if (line.drawType == TASTYLE_POINTDOT || r <= 0) {
            dc->SetPixelV(x, y, c1);
        } else if (line.drawType == TASTYLE_CIRCLEDOT) {
            dc->Ellipse(x - r, y - r, x + r, y + r);
        } else {
            dc->MoveTo(x - r, y - r);
            // LineTo leaves out its end pixel, so the end lies one further to make the cross even.
            dc->LineTo(x + r + 1, y + r + 1);
            dc->MoveTo(x - r, y + r);
            dc->LineTo(x + r + 1, y - r - 1);
        }
    }
}

// Slot 1 is the condition, slot 2 the price and slot 3 what to write: an index into the formula's
// strings for text, or the number itself, cut to an integer, so 12.7 shows as 12.
void CTAStudy::DrawTextStyle(CDC* dc, const OutputStyle& line) {
    ScopedSaveDC saved(*dc);
    ScopedSysFont font(dc, "TADRAW");
    dc->SetTextColor(LineColor(line, 0, 0));
    dc->SetBkColor(g_TASettings.Color(TACLR_BK));
    dc->SetBkMode(TRANSPARENT);
    for (int i = state->from; i <= state->to; ++i) {
        const double cond = Slot(line, 1, i);
        const double price = Slot(line, 2, i);
        const double third = Slot(line, 3, i);
        if (TAIsMissing(cond) || cond == 0 || TAIsMissing(price) || TAIsMissing(third)) {
            continue;
        }
        const int x = TAPixel(X(i));
        if (line.drawType == TASTYLE_DRAWTEXT) {
            const int64_t k = TruncToInt64(third);
            // An index outside the strings draws nothing for that bar.
            if (k >= 0 && k < static_cast<int64_t>(compiled.strings.size())) {
                dc->TextOut(x, Y(price), compiled.strings[static_cast<size_t>(k)]);
            }
        } else {
            dc->TextOut(x, Y(price), qvb::fstr_format("%lld", static_cast<long long>(TruncToInt64(third))));
        }
    }
}

void CTAStudy::DrawIcons(CDC* dc, const OutputStyle& line) {
    const int count = iconList.GetSafeHandle() != nullptr ? iconList.GetImageCount() : 0;
    if (count <= 0) {
        return;
    }
    for (int i = state->from; i <= state->to; ++i) {
        const double cond = Slot(line, 1, i);
        const double price = Slot(line, 2, i);
        const double icon = Slot(line, 3, i);
        if (TAIsMissing(cond) || cond == 0 || TAIsMissing(price) || TAIsMissing(icon)) {
            continue;
        }
        const int64_t n = TruncToInt64(icon);
        if (n > 0) {
            // Icons count from 1 and wrap round: in a list of 10, number 12 gives image 1. The
            // shift of 8 centres the 16 pixel icon on the bar, with its top at the price.
            iconList.Draw(dc, static_cast<int>((n - 1) % count), CPoint(TAPixel(X(i)) - 8, Y(price)), ILD_TRANSPARENT);
        }
    }
}

// Bars whose condition is zero or missing are passed over without breaking the line, so a segment
// can join distant bars. That is why all visible bars are walked. Only a missing price on a bar
// that meets the condition ends the piece.
void CTAStudy::DrawPolyline(CDC* dc, const OutputStyle& line) {
    CPen pen(PS_SOLID, 0, LineColor(line, 0, 0));
    ScopedSelectObject use(*dc, pen);
    std::vector<POINT> piece;
    const auto flush = [&] {
        if (piece.size() > 1) {
            dc->Polyline(piece.data(), static_cast<int>(piece.size()));
        }
        piece.clear();
    };
    for (int i = state->from; i <= state->to; ++i) {
        const double cond = Slot(line, 1, i);
        if (TAIsMissing(cond) || cond == 0) {
            continue;
        }
        const double price = Slot(line, 2, i);
        if (TAIsMissing(price)) {
            flush();
            continue;
        }
        piece.push_back({TAPixel(X(i)), Y(price)});
    }
    flush();
}

// Slots 1 and 2 are the start condition and price, 3 and 4 the end condition and price. A solid
// line opens at a start, ignores further starts and closes at the next end: a start on bar 5,
// another on 7 and an end on 9 give one line from 5 to 9.
void CTAStudy::DrawDrawLine(CDC* dc, const OutputStyle& line) {
    const COLORREF c1 = LineColor(line, 0, 0);
    CPen pen;
    if (line.lineStyle != 0) {
        pen.Attach(DottedPen(line.thickness, c1));
    } else {
        pen.CreatePen(PS_SOLID, line.thickness, c1);
    }
    ScopedSelectObject use(*dc, pen);
    // Also read at the first bar of the series, as one setting for the whole output; a missing
    // value means no extension.
    const double expandValue = Slot(line, 5, 0);
    const int64_t expand = TAIsMissing(expandValue) ? 0 : TruncToInt64(expandValue);
    const int r = std::min(5, static_cast<int>(state->barWidth * 0.5));
    const auto mark = [&](int x, int y) {
        if (line.lineStyle == TASTYLE_POINTDOT || (line.lineStyle == TASTYLE_CIRCLEDOT && r <= 0)) {
            dc->SetPixelV(x, y, c1);
        } else if (line.lineStyle == TASTYLE_CIRCLEDOT) {
            dc->Ellipse(x - r, y - r, x + r, y + r);
        }
    };
    bool open = false;
    float startX = 0;
    float endX = 0;
    int startY = 0;
    int endY = 0;
    for (int i = state->from; i <= state->to; ++i) {
        const double cond1 = Slot(line, 1, i);
        const double cond2 = Slot(line, 3, i);
        const double p1 = Slot(line, 2, i);
        const double p2 = Slot(line, 4, i);
        // A start counts only while no line is open, so a missing start price matters only then.
        const bool starts = !open && cond1 != 0;
        if (TAIsMissing(cond1) || TAIsMissing(cond2) || (starts && TAIsMissing(p1)) ||
            (cond2 != 0 && TAIsMissing(p2))) {
            continue;
        }
        const double x = X(i);
        const int px = TAPixel(x);
        if (open || cond1 != 0) {
            if (!open) {
                const int y = Y(p1);
                mark(px, y);
                dc->MoveTo(px, y);
                startX = static_cast<float>(x);
                startY = y;
                open = true;
            }
            if (cond2 != 0) {
                const int y = Y(p2);
                // With a line style set, the points are only marked and not joined, and the line
                // stays open, so later ends are marked too without a new start.
                if (line.lineStyle != 0) {
                    mark(px, y);
                } else {
                    dc->LineTo(px, y);
                    open = false;
                }
                endX = static_cast<float>(x);
                endY = y;
            }
        }
        if (startX < endX && i == state->to && expand == 1) {
            // Carries the last segment on to the newest visible bar at its own slope. From (100,
            // 200) to (140, 180) the slope is -0.5, so a newest bar at x 180 gets the row 180 - 20
            // = 160.
            const double slope = (static_cast<double>(endY) - startY) / (static_cast<double>(endX) - startX);
            dc->LineTo(px, TAPixel(endY + (px - endX) * slope));
        }
    }
}

// Fills the space between the values of slots 1 and 3, in the first colour where slot 1 is higher
// and in the second where it is lower. The colours come from slots 2 and 4 at the first bar of the
// series.
void CTAStudy::DrawBand(CDC* dc, const OutputStyle& line) {
    const double colour1 = Slot(line, 2, 0);
    const double colour2 = Slot(line, 4, 0);
    CBrush brush1(TAIsMissing(colour1) ? 0 : TAColorValue(colour1));
    CBrush brush2(TAIsMissing(colour2) ? 0 : TAColorValue(colour2));
    double edge = 0;
    double column = 0;
    for (int i = state->from; i <= state->to; ++i) {
        const double p = Slot(line, 1, i);
        const double q = Slot(line, 3, i);
        if (TAIsMissing(p) || TAIsMissing(q)) {
            continue;
        }
        const double x = X(i);
        if (p != q) {
            CBrush* brush = p > q ? &brush1 : &brush2;
            if (edge == 0) {
                edge = p;
            }
            // The edge of slot 1 moves evenly from the previous bar's value to this one, one pixel
            // column at a time, while the other edge stays at this bar's q. From 10 to 14 at bar
            // width 4 the step is 1, and the columns use 10, 11, 12 and 13.
            const double step = (p - edge) / state->barWidth;
            const int yq = Y(q);
            for (; column < x; column += 1) {
                const int ye = Y(edge);
                const CRect cell(TAPixel(column), std::min(yq, ye), TAPixel(column + 1), std::max(yq, ye));
                dc->FillRect(&cell, brush);
                edge += step;
            }
        }
        // Moved on even when the values are equal and nothing is filled, so the next bar starts
        // from here.
        edge = p;
        column = x;
    }
}

// Slot 4 picks one of the formula's strings, and its commas split it into rows centred on the bar.
// The first row has the output's colour, the others are white.
void CTAStudy::DrawTradeText(CDC* dc, const OutputStyle& line) {
    static const std::string kDownArrow = "↓";
    static const std::string kDownTriangle = "▼";
    const COLORREF c1 = LineColor(line, 0, 0);
    ScopedSaveDC saved(*dc);
    ScopedSysFont font(dc, "TATRADEDRAW");
    dc->SetBkColor(g_TASettings.Color(TACLR_BK));
    dc->SetBkMode(TRANSPARENT);
    for (int i = state->from; i <= state->to; ++i) {
        const double cond = Slot(line, 1, i);
        const double price = Slot(line, 3, i);
        const double index = Slot(line, 4, i);
        if (TAIsMissing(cond) || cond == 0 || TAIsMissing(price) || TAIsMissing(index)) {
            continue;
        }
        const int64_t k = TruncToInt64(index);
        if (k < 0 || k >= static_cast<int64_t>(compiled.strings.size())) {
            continue;
        }
        const std::string& text = compiled.strings[static_cast<size_t>(k)];
        const std::vector<std::string> parts = QV_StringSplitWith(text, ",");
        const int y0 = Y(price);
        const int x0 = TAPixel(X(i));
        // A down arrow or down triangle anywhere in the text puts the rows above the price, so
        // that it points down at the bar; other texts hang below it.
        const bool below = text.find(kDownArrow) == std::string::npos && text.find(kDownTriangle) == std::string::npos;
        for (size_t j = 0; j < parts.size(); ++j) {
            const CSize size = dc->GetTextExtent(parts[j]);
            int y = 0;
            // With price row 200 and text height 12, a single part starts at 188 whatever arrow it
            // holds. Several parts start at 200, 212 and so on below, or at 188, 176 and so on
            // above, so the first part stays nearest to the price.
            if (parts.size() == 1) {
                y = y0 - size.cy;
            } else if (below) {
                y = y0 + static_cast<int>(j) * size.cy;
            } else {
                y = y0 - (static_cast<int>(j) + 1) * size.cy;
            }
            dc->SetTextColor(j == 0 ? c1 : RGB(255, 255, 255));
            dc->TextOut(x0 - size.cx / 2, y, parts[j]);
        }
    }
}

void CTAStudy::DrawCriticalLines(CDC* dc) {
    if (info.criticalLines.empty()) {
        return;
    }
    const LOGBRUSH brush{BS_SOLID, g_TASettings.Color(TACLR_CRITICAL), 0};
    // Pairs of dash and gap length: no dash and a gap of 2 make a finely dotted line.
    const DWORD style[2] = {0, 2};
    CPen pen;
    pen.Attach(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &brush, 2, style));
    ScopedSelectObject use(*dc, pen);
    const CRect rect = window->GetStudyRect();
    for (float v : info.criticalLines) {
        const int y = Y(v);
        // The lines cross the whole study rectangle; a value outside the pane's range falls
        // outside the clip and doesn't show.
        dc->MoveTo(rect.left, y);
        dc->LineTo(rect.right, y);
    }
}
