// The period chart view in a 1920 x 1080 frame over 10,000 daily bars with MA, VOL and MACD, run
// to idle through the window system: (1) a full repaint and a cursor move (one mouse move) with 300
// and 10,000 bars shown, against bench_chart_panes' plain drawing plus one full-window BitBlt:
// ratio at most 1.5, under 4 ms at 300 bars and 25 ms at 10,000; (2) a zoom step (Up, then Down)
// and a scroll step (Shift+Left), against the plain range loops and drawing of the new range plus
// the BitBlt: ratio at most 1.5. Prints the times and "ratio".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_chart_plain.h"
#include "bench/bench_chart_views.h"
#include "bench/bench_clock.h"
#include "chart/qv_chart.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kBars = 10000;

// The chart in its frame with the bars as the store would have read them, and the baseline's
// memory surface.
class Bench {
public:
    Bench() {
        ok = qvbench::ChartInstall(std::filesystem::temp_directory_path().string() + "/qvbench-chart");
        LoadTASettings();

        frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight));
        chart = static_cast<CQVChart*>(man.CreateView("CQVChart", &frame, nullptr));
        ok = ok && chart != nullptr;
        if (!ok)
            return;
        chart->MoveWindow(CRect(0, 0, kWidth, kHeight));
        driver.RunUntilIdle();
        chart->SetPaneCount(3);
        ok = chart->PaneCount() == 3 && chart->SetPaneStudy(0, "MA") && chart->SetPaneStudy(1, "VOL") &&
             chart->SetPaneStudy(2, "MACD");
        chart->State().symbol = CSymbolInfo(0x1A, "600000");
        chart->Data().SetBaseDataVec(qvbench::ChartWalk(kBars, 52));
        chart->State().recordCount = chart->Data().GetRecCount();
        chart->RecalcStudies();
        for (int i = 0; i < 3; ++i)
            ok = ok && chart->Pane(i)->GetTAStudyPtr()->calcOk;
        chart->SetFocus();
        mem.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        ::SelectObject(mem, bitmap.GetSafeHandle());
        // The first paint loads the faces: not part of any case.
        Show(300);
    }

    void Show(int bars) {
        CTAState& s = chart->State();
        s.visibleCount = bars;
        chart->CalcBarWidth();
        s.from = s.recordCount - bars;
        chart->MoveRange(0);
        chart->CalcAllMaxMin();
        chart->Redraw();
        driver.RunUntilIdle();
    }
    // The baseline's frame: the plain chart of the shown range, then one full-window BitBlt.
    void PlainFrame() {
        qvbench::PlainChart plain(chart->State(), chart->Data(), *chart->Pane(0), *chart->Pane(1), *chart->Pane(2));
        plain.Draw(mem.GetSafeHdc());
        CClientDC dc(chart);
        dc.BitBlt(0, 0, kWidth, kHeight, &mem, 0, 0, SRCCOPY);
    }

    bool ok = false;
    qvp::HeadlessDriver driver;
    qvbench::BenchFrame frame;
    qvbench::ChartBenchMan man{&frame};
    CQVChart* chart = nullptr;
    CDC mem;
    CBitmap bitmap;
};

Bench& TheBench() {
    static Bench* bench = new Bench;  // lives to the end of the program
    return *bench;
}

void Report(benchmark::State& state, const char* what, double chart_s, double plain_s, double runs) {
    const double chart_ms = chart_s * 1000 / runs, plain_ms = plain_s * 1000 / runs;
    state.counters["chart_ms"] = chart_ms;
    state.counters["plain_ms"] = plain_ms;
    state.counters["ratio"] = chart_s / plain_s;
    std::printf("%s: chart %.3f ms, plain and blit %.3f ms, ratio %.2f\n", what, chart_ms, plain_ms, chart_s / plain_s);
}

// Argument: bars shown; 0 a full repaint, 1 a cursor move.
void BM_ChartRepaint(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("the chart or its studies did not load");
        return;
    }
    const int bars = static_cast<int>(state.range(0));
    const bool cursor = state.range(1) != 0;
    b.Show(bars);
    const CRect area = b.chart->Pane(0)->GetStudyRect();
    int move = 0;
    double chart_s = 0, plain_s = 0;
    for (auto _ : state) {
        double start = qvbench::ThreadSeconds();
        if (cursor) {
            // Two points a few bars apart, so each move lands on another bar.
            b.driver.MoveTo(b.chart->m_hWnd, POINT{area.left + area.Width() / 2 + (move++ % 2) * 40, area.CenterPoint().y});
        } else {
            b.chart->Redraw();
        }
        b.driver.RunUntilIdle();
        chart_s += qvbench::ThreadSeconds() - start;

        start = qvbench::ThreadSeconds();
        b.PlainFrame();
        plain_s += qvbench::ThreadSeconds() - start;
    }
    char what[64];
    std::snprintf(what, sizeof what, "%s, %d bars", cursor ? "cursor move" : "full repaint", bars);
    Report(state, what, chart_s, plain_s, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ChartRepaint)
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Argument: 0 a zoom step (Up, then Down back), 1 a scroll step (Shift+Left); 300 bars shown.
void BM_ChartStep(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("the chart or its studies did not load");
        return;
    }
    const bool scroll = state.range(0) != 0;
    b.Show(300);
    b.chart->SetFocus();
    int steps = 0;
    double chart_s = 0, plain_s = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            double start = qvbench::ThreadSeconds();
            if (scroll) {
                b.driver.KeyDown(VK_SHIFT);
                b.driver.Key(VK_LEFT);
                b.driver.KeyUp(VK_SHIFT);
            } else {
                b.driver.Key(k == 0 ? VK_UP : VK_DOWN);
            }
            b.driver.RunUntilIdle();
            chart_s += qvbench::ThreadSeconds() - start;
            ++steps;

            start = qvbench::ThreadSeconds();
            b.PlainFrame();
            plain_s += qvbench::ThreadSeconds() - start;
        }
    }
    if (scroll && b.chart->State().from != b.chart->State().recordCount - 300 - steps) {
        state.SkipWithError("the range did not scroll a bar a step");
        return;
    }
    Report(state, scroll ? "scroll step, 300 bars" : "zoom step, 300 bars", chart_s, plain_s, steps);
}
BENCHMARK(BM_ChartStep)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
