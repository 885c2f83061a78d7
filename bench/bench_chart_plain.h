// The period chart drawn the plain way, the baseline of the chart benchmarks: the ranges of the
// shown bars by plain loops over the panes' computed values, the candles, sticks and lines by plain
// platform calls (a pen per bar, MoveToEx/LineTo, Rectangle, Polyline). Three panes: candles with
// MA lines, VOL, MACD.
#pragma once

#include <algorithm>
#include <vector>

#include "chart/internal/ta_study.h"
#include "chart/ta_settings.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "platform/gfx/gdi.h"
#include "study/study_info.h"

namespace qvbench {

// Draws three finished chart panes into a DC with one pen per bar or line, reading the studies'
// computed values instead of calculating them. Draw clears the pane rectangles, then paints
// candles, sticks and lines; each helper first gets its value range from ScaleOf and then places
// points with Scale::Y and X. Nothing is cached between calls, so a Draw follows whatever range,
// bar width and offset the shared state holds at that moment. The object keeps only references, so
// the state, data and panes must outlive it, and the studies must be calculated beforehand.
class PlainChart {
public:
    PlainChart(const CTAState& state, const CTAData& data, const CTAWindow& main, const CTAWindow& vol,
               const CTAWindow& macd)
        : state_(state), data_(data), main_(main), vol_(vol), macd_(macd) {}

    void Draw(HDC dc) {
        const TASettings& s = g_TASettings;
        for (const CTAWindow* pane : {&main_, &vol_, &macd_}) {
            const CRect r = pane->GetWindowRect();
            HBRUSH bk = CreateSolidBrush(s.Color(TACLR_BK));
            FillRect(dc, &r, bk);
            DeleteObject(bk);
        }
        // Candles come before the MA lines so that the lines stay visible on top. In VOL, output 0
        // is drawn as sticks and 1 and 2 as lines; in MACD, 0 and 1 are lines and 2 the sticks.
        Candles(dc);
        Lines(dc, main_, 0, 4);
        VolSticks(dc);
        Lines(dc, vol_, 1, 2);
        MacdSticks(dc);
        Lines(dc, macd_, 0, 2);
    }

private:
    // The range of a pane, as the pane's own arithmetic maps it.
    struct Scale {
        double top, bottom, max, min;
        // The maximum lands on top and the minimum on bottom, with 0.5 added to round: top 0,
        // bottom 100, max 20 and min 10 put 15 at 50. Needs max different from min.
        int Y(double v) const { return static_cast<int>(top + (bottom - top) / (max - min) * (max - v) + 0.5); }
    };
    Scale ScaleOf(const CTAWindow& pane, int firstLine, int lines, bool prices, bool zero) const {
        // The limits start inverted, so the first real value replaces both.
        double min = 3.4e38;
        double max = -3.4e38;
        const CTAStudy& study = *pane.GetTAStudyPtr();
        for (int line = firstLine; line < firstLine + lines; ++line) {
            for (int i = state_.from; i <= state_.to; ++i) {
                const double v = study.GetLineValue(line, i);
                // Bars for which the study has no value must not stretch the range.
                if (v != kStudyNoValue) {
                    min = std::min(min, v);
                    max = std::max(max, v);
                }
            }
        }
        // Highs and lows widen the range so that the wicks fit as well as the study lines.
        if (prices) {
            for (int i = state_.from; i <= state_.to; ++i) {
                min = std::min<double>(min, Bar(i).low);
                max = std::max<double>(max, Bar(i).high);
            }
        }
        if (zero) {
            // Replaces the minimum found, so that volume sticks stand on the bottom of the pane.
            min = 0;
        }
        const CRect r = pane.GetStudyRect();
        return {static_cast<double>(r.top), static_cast<double>(r.bottom), max, min};
    }
    const TABaseData& Bar(int i) const { return data_.GetBaseDataVec()[static_cast<size_t>(i)]; }
    int X(const CTAWindow& pane, int i) const {
        // Computed from the first shown bar in floating point and cut to a pixel only at the end,
        // so fractional widths do not drift: left 0, offset 4 and width 6.5 put the tenth bar
        // after it at 69.
        return static_cast<int>(pane.GetStudyRect().left + state_.firstBarOffset + (i - state_.from) * state_.barWidth);
    }
    void Candles(HDC dc) {
        const Scale sc = ScaleOf(main_, 0, 4, true, false);
        const TASettings& s = g_TASettings;
        // Half the body width, so a body takes 0.8 of its slot: a width of 10 gives h = 4 and a
        // body 8 wide.
        const double h = state_.barWidth / 2.5;
        for (int i = state_.from; i <= state_.to; ++i) {
            const TABaseData& b = Bar(i);
            // Equal open and close counts as down here, but as up in VolSticks.
            const bool up = b.open < b.close;
            HPEN pen = CreatePen(PS_SOLID, 0, s.Color(up ? TACLR_K_UP : TACLR_K_DN));
            HBRUSH brush = CreateSolidBrush(s.Color(up ? TACLR_K_UP : TACLR_K_DN));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            const int x = X(main_, i);
            // The higher price gives the smaller y, so top is never below bottom; the wicks start
            // at these two edges.
            const int top = sc.Y(std::max(b.open, b.close));
            const int bottom = sc.Y(std::min(b.open, b.close));
            MoveToEx(dc, x, top, nullptr);
            LineTo(dc, x, sc.Y(b.high));
            MoveToEx(dc, x, bottom, nullptr);
            LineTo(dc, x, sc.Y(b.low));
            Rectangle(dc, static_cast<int>(x - h), top, static_cast<int>(x + h), bottom);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(pen);
            DeleteObject(brush);
        }
    }
    void Lines(HDC dc, const CTAWindow& pane, int firstLine, int lines) {
        // Takes the range over all outputs, not just the lines drawn, so that lines and sticks of
        // one pane share a scale. Candles and VolSticks pass fixed counts of 4 and 3, which agree
        // with this only while the studies have that many outputs.
        const Scale sc = ScaleOf(pane, 0, pane.GetTAStudyPtr()->compiled.outputCount, &pane == &main_,
                                 &pane == &vol_);
        const CTAStudy& study = *pane.GetTAStudyPtr();
        std::vector<POINT> points;
        for (int line = firstLine; line < firstLine + lines; ++line) {
            HPEN pen = CreatePen(PS_SOLID, 0, static_cast<COLORREF>(study.compiled.outputs[static_cast<size_t>(line)].colors[0]));
            HGDIOBJ old = SelectObject(dc, pen);
            points.clear();
            for (int i = state_.from; i <= state_.to; ++i) {
                const double v = study.GetLineValue(line, i);
                // A bar without a value is left out, so its neighbours are joined directly.
                if (v != kStudyNoValue) {
                    points.push_back({X(pane, i), sc.Y(v)});
                }
            }
            Polyline(dc, points.data(), static_cast<int>(points.size()));
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }
    void VolSticks(HDC dc) {
        const Scale sc = ScaleOf(vol_, 0, 3, false, true);
        const TASettings& s = g_TASettings;
        const double h = state_.barWidth / 2.5;
        const int zero = sc.Y(0);
        for (int i = state_.from; i <= state_.to; ++i) {
            const bool up = Bar(i).open <= Bar(i).close;
            HPEN pen = CreatePen(PS_SOLID, 0, s.Color(up ? TACLR_K_UP : TACLR_K_DN));
            // Rising bars are hollow and use a stock brush, which is not created here; only the
            // solid brush of a falling bar is deleted below.
            HBRUSH brush = up ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(s.Color(TACLR_K_DN));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            const int x = X(vol_, i);
            Rectangle(dc, static_cast<int>(x - h), sc.Y(vol_.GetTAStudyPtr()->GetLineValue(0, i)), static_cast<int>(x + h), zero);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(pen);
            if (!up) {
                DeleteObject(brush);
            }
        }
    }
    void MacdSticks(HDC dc) {
        const CTAStudy& study = *macd_.GetTAStudyPtr();
        const Scale sc = ScaleOf(macd_, 0, study.compiled.outputCount, false, false);
        // MACD values can lie on both sides of zero, so the base line is wherever 0 falls: top 0,
        // bottom 100, max 3 and min -1 put it at 75.
        const int zero = sc.Y(0);
        for (int i = state_.from; i <= state_.to; ++i) {
            const double v = study.GetLineValue(2, i);
            if (v == kStudyNoValue) {
                continue;
            }
            const auto& colours = study.compiled.outputs[2].colors;
            // Values above zero take the first colour; zero and below take the second, or a fixed
            // colour when the output defines only one.
            HPEN pen = CreatePen(PS_SOLID, 0, static_cast<COLORREF>(v > 0 ? colours[0] : colours.size() > 1 ? colours[1] : 0xFFFF00));
            HGDIOBJ old = SelectObject(dc, pen);
            const int x = X(macd_, i);
            MoveToEx(dc, x, zero, nullptr);
            LineTo(dc, x, sc.Y(v));
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }

    const CTAState& state_;
    const CTAData& data_;
    const CTAWindow& main_;
    const CTAWindow& vol_;
    const CTAWindow& macd_;
};

}  // namespace qvbench
