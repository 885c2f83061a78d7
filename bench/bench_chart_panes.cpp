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

#include "bench/bench_chart_plain.h"
#include "bench/bench_chart_views.h"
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

// The chart: its series, state and three panes, calculated once.
class Chart {
public:
    Chart() {
        ok = TAF_InitTAStudyInfo(qvtest::BuildDir() + "/Sys/TA/", true);
        data.SetBaseDataVec(qvbench::ChartWalk(kBars, 52));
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

void BM_ChartPanes(benchmark::State& state) {
    Chart& chart = TheChart();
    if (!chart.ok) {
        state.SkipWithError("the studies did not load or calculate");
        return;
    }
    const int bars = static_cast<int>(state.range(0));
    chart.Show(bars);
    qvbench::PlainChart baseline(chart.state, chart.data, *chart.main, *chart.vol, *chart.macd);
    double panes_s = 0;
    double base_s = 0;
    for (auto _ : state) {
        double t0 = qvbench::ThreadSeconds();
        for (CTAWindow* pane : chart.Panes()) {
            pane->CalcMaxMin();
            pane->Draw(&chart.mem);
        }
        double t1 = qvbench::ThreadSeconds();
        baseline.Draw(chart.mem.GetSafeHdc());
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
