// The chart pane engine on a period chart's scale: three panes (candles with four MA lines, VOL,
// MACD) over 10,000 daily bars, each pane's CalcMaxMin and Draw into a 1920 x 1080 memory DC with
// 100, 300, 2,000 and 10,000 bars shown. In the same run a baseline finds the same ranges with
// plain loops over the same computed values and draws the same candles, sticks and lines with
// plain platform calls (a pen per bar, MoveToEx/LineTo, Rectangle, Polyline). Targets: ratio at
// most 1.5 at 2,000 and 10,000 bars; under 3 ms at 300 bars (titles, grid and labels are a fixed
// cost the baseline does not pay). Prints every time and "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "chart/internal/ta_study.h"
#include "chart/ta_settings.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "platform/gfx/gdi.h"
#include "study/study_info.h"
#include "tests/support/checkout_paths.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBars = 10000;

std::vector<TABaseData> WalkBars() {
    std::mt19937 random(52);
    std::uniform_real_distribution<float> step(-0.3f, 0.3f);
    std::uniform_real_distribution<float> wick(0, 0.15f);
    std::uniform_real_distribution<float> volume(2e5f, 9e5f);
    std::vector<TABaseData> bars(kBars);
    float close = 12;
    unsigned day = 0;
    for (TABaseData& b : bars) {
        qvb::xdate date;
        qvb::xdate::Jul_toDate(static_cast<int>(10000 + day++), date);
        b.date = date;
        b.open = close + step(random) / 3;
        close = std::clamp(b.open + step(random), 5.0f, 40.0f);
        b.close = close;
        b.high = std::max(b.open, b.close) + wick(random);
        b.low = std::min(b.open, b.close) - wick(random);
        b.volume = volume(random);
    }
    return bars;
}

// The chart: its series, state and three panes, calculated once.
class Chart {
public:
    Chart() {
        const char* build = std::getenv("QV_BENCH_BUILD_DIR");
        const std::string folder = (build != nullptr ? std::string(build) : qvtest::BuildDir()) + "/Sys/TA/";
        ok = TAF_InitTAStudyInfo(folder, true);
        data.SetBaseDataVec(WalkBars());
        state.ResetState(&data);
        main = std::make_unique<CTAWindow>(nullptr, &state, "0");
        main->SetMark("0", 1);
        vol = std::make_unique<CTAWindow>(nullptr, &state, "1");
        macd = std::make_unique<CTAWindow>(nullptr, &state, "2");
        main->SetRect(CRect(0, 0, kWidth, 540));
        vol->SetRect(CRect(0, 540, kWidth, 810));
        macd->SetRect(CRect(0, 810, kWidth, kHeight));
        ok = ok && main->SetStudy("MA") && vol->SetStudy("VOL") && macd->SetStudy("MACD");
        state.mainChartType = 3;
        for (CTAWindow* pane : Panes()) {
            pane->CalcStudy();
            ok = ok && pane->GetTAStudyPtr()->calcOk;
        }
        mem.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        ::SelectObject(mem, bitmap.GetSafeHandle());
        // The first paint loads the faces: not part of any case.
        Show(300);
        for (CTAWindow* pane : Panes()) {
            pane->CalcMaxMin();
            pane->Draw(&mem);
        }
    }
    std::vector<CTAWindow*> Panes() { return {main.get(), vol.get(), macd.get()}; }
    void Show(int bars) {
        state.visibleCount = bars;
        state.MoveFromTo(0);
        state.barWidth = static_cast<double>(kWidth - 61) / bars;
        state.firstBarOffset = static_cast<int>(state.barWidth / 2) + 1;
    }

    bool ok = false;
    CTAData data{false};
    CTAState state;
    std::unique_ptr<CTAWindow> main, vol, macd;
    CDC mem;
    CBitmap bitmap;
};

Chart& TheChart() {
    static Chart* chart = new Chart;  // lives to the end of the program
    return *chart;
}

// The baseline: the same ranges by plain loops, the same shapes by plain platform calls.
class Baseline {
public:
    explicit Baseline(Chart& c) : c_(c) {}

    void Draw() {
        HDC dc = c_.mem.GetSafeHdc();
        const TASettings& s = g_TASettings;
        for (CTAWindow* pane : c_.Panes()) {
            const CRect r = pane->GetWindowRect();
            HBRUSH bk = CreateSolidBrush(s.Color(TACLR_BK));
            FillRect(dc, &r, bk);
            DeleteObject(bk);
        }
        Candles(dc);
        Lines(dc, *c_.main, 0, 4);
        VolSticks(dc);
        Lines(dc, *c_.vol, 1, 2);
        MacdSticks(dc);
        Lines(dc, *c_.macd, 0, 2);
    }

private:
    // The range of a pane, as the pane's own arithmetic maps it.
    struct Scale {
        double top, bottom, max, min;
        int Y(double v) const { return static_cast<int>(top + (bottom - top) / (max - min) * (max - v) + 0.5); }
    };
    Scale ScaleOf(const CTAWindow& pane, int firstLine, int lines, bool prices, bool zero) const {
        double min = 3.4e38;
        double max = -3.4e38;
        const CTAStudy& study = *pane.GetTAStudyPtr();
        for (int line = firstLine; line < firstLine + lines; ++line) {
            for (int i = c_.state.from; i <= c_.state.to; ++i) {
                const double v = study.GetLineValue(line, i);
                if (v != kStudyNoValue) {
                    min = std::min(min, v);
                    max = std::max(max, v);
                }
            }
        }
        if (prices) {
            for (int i = c_.state.from; i <= c_.state.to; ++i) {
                min = std::min<double>(min, Bar(i).low);
                max = std::max<double>(max, Bar(i).high);
            }
        }
        if (zero) {
            min = 0;
        }
        const CRect r = pane.GetStudyRect();
        return {static_cast<double>(r.top), static_cast<double>(r.bottom), max, min};
    }
    const TABaseData& Bar(int i) const { return c_.data.GetBaseDataVec()[static_cast<size_t>(i)]; }
    int X(const CTAWindow& pane, int i) const {
        return static_cast<int>(pane.GetStudyRect().left + c_.state.firstBarOffset + (i - c_.state.from) * c_.state.barWidth);
    }
    void Candles(HDC dc) {
        const Scale sc = ScaleOf(*c_.main, 0, 4, true, false);
        const TASettings& s = g_TASettings;
        const double h = c_.state.barWidth / 2.5;
        for (int i = c_.state.from; i <= c_.state.to; ++i) {
            const TABaseData& b = Bar(i);
            const bool up = b.open < b.close;
            HPEN pen = CreatePen(PS_SOLID, 0, s.Color(up ? TACLR_K_UP : TACLR_K_DN));
            HBRUSH brush = CreateSolidBrush(s.Color(up ? TACLR_K_UP : TACLR_K_DN));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            const int x = X(*c_.main, i);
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
        const Scale sc = ScaleOf(pane, 0, pane.GetTAStudyPtr()->compiled.outputCount, &pane == c_.main.get(),
                                 &pane == c_.vol.get());
        const CTAStudy& study = *pane.GetTAStudyPtr();
        std::vector<POINT> points;
        for (int line = firstLine; line < firstLine + lines; ++line) {
            HPEN pen = CreatePen(PS_SOLID, 0, static_cast<COLORREF>(study.compiled.outputs[static_cast<size_t>(line)].colors[0]));
            HGDIOBJ old = SelectObject(dc, pen);
            points.clear();
            for (int i = c_.state.from; i <= c_.state.to; ++i) {
                const double v = study.GetLineValue(line, i);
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
        const Scale sc = ScaleOf(*c_.vol, 0, 3, false, true);
        const TASettings& s = g_TASettings;
        const double h = c_.state.barWidth / 2.5;
        const int zero = sc.Y(0);
        for (int i = c_.state.from; i <= c_.state.to; ++i) {
            const bool up = Bar(i).open <= Bar(i).close;
            HPEN pen = CreatePen(PS_SOLID, 0, s.Color(up ? TACLR_K_UP : TACLR_K_DN));
            HBRUSH brush = up ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(s.Color(TACLR_K_DN));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, brush);
            const int x = X(*c_.vol, i);
            Rectangle(dc, static_cast<int>(x - h), sc.Y(c_.vol->GetTAStudyPtr()->GetLineValue(0, i)), static_cast<int>(x + h), zero);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            DeleteObject(pen);
            if (!up) {
                DeleteObject(brush);
            }
        }
    }
    void MacdSticks(HDC dc) {
        const CTAStudy& study = *c_.macd->GetTAStudyPtr();
        const Scale sc = ScaleOf(*c_.macd, 0, study.compiled.outputCount, false, false);
        const int zero = sc.Y(0);
        for (int i = c_.state.from; i <= c_.state.to; ++i) {
            const double v = study.GetLineValue(2, i);
            if (v == kStudyNoValue) {
                continue;
            }
            const auto& colours = study.compiled.outputs[2].colors;
            HPEN pen = CreatePen(PS_SOLID, 0, static_cast<COLORREF>(v > 0 ? colours[0] : colours.size() > 1 ? colours[1] : 0xFFFF00));
            HGDIOBJ old = SelectObject(dc, pen);
            const int x = X(*c_.macd, i);
            MoveToEx(dc, x, zero, nullptr);
            LineTo(dc, x, sc.Y(v));
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }

    Chart& c_;
};

void BM_ChartPanes(benchmark::State& state) {
    Chart& chart = TheChart();
    if (!chart.ok) {
        state.SkipWithError("the studies did not load or calculate");
        return;
    }
    const int bars = static_cast<int>(state.range(0));
    chart.Show(bars);
    Baseline baseline(chart);
    double panes_s = 0;
    double base_s = 0;
    for (auto _ : state) {
        double t0 = qvbench::ThreadSeconds();
        for (CTAWindow* pane : chart.Panes()) {
            pane->CalcMaxMin();
            pane->Draw(&chart.mem);
        }
        double t1 = qvbench::ThreadSeconds();
        baseline.Draw();
        double t2 = qvbench::ThreadSeconds();
        panes_s += t1 - t0;
        base_s += t2 - t1;
    }
    const double runs = static_cast<double>(state.iterations());
    const double panes_ms = panes_s * 1000 / runs;
    const double base_ms = base_s * 1000 / runs;
    state.counters["panes_ms"] = panes_ms;
    state.counters["baseline_ms"] = base_ms;
    state.counters["ratio"] = panes_s / base_s;
    std::printf("%d bars: panes %.3f ms, baseline %.3f ms, ratio %.2f\n", bars, panes_ms, base_ms, panes_s / base_s);
}
BENCHMARK(BM_ChartPanes)->Arg(100)->Arg(300)->Arg(2000)->Arg(10000)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
