// The chart grids. (1) A 4 x 4 grid of compact charts over 16 symbols of 1,000 daily bars with MA
// and VOL: one real-time record per symbol through the observer registry (merge, both studies
// recomputed, repaint to idle); the baseline computes the same two studies over the same bars
// with TAF_CalcStudyFormula and draws the same 20 candles and volume sticks with plain platform
// calls. Target: ratio at most 1.5 and under 2 ms per event. (2) A layout switch between two
// schemes of 9 chart views (period charts and chart grids) run to idle, against creating the same
// views through the manager and painting them once. Target: ratio at most 1.5. Prints the times
// and "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/folders.h"
#include "bench/bench_chart_views.h"
#include "bench/bench_clock.h"
#include "chart/internal/ta_study.h"
#include "chart/mini_ta_view.h"
#include "chart/mul_ta_view.h"
#include "chart/qv_chart.h"
#include "chart/ta_settings.h"
#include "feed/session/messages/data_events.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/frame_wnd.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "study/study_info.h"
#include "tests/support/checkout_paths.h"
#include "util/profile_helpers.h"

namespace {

// Each benchmark builds a frame and a view manager, runs the driver to idle so that set-up work is
// done, and only then starts timing. Every iteration times the chart code first and the plain
// equivalent right after it, adding to two running totals from which the per-event times and the
// ratio are taken. Both share one install folder and the global user configuration, whose view
// counts each sets before it creates any view. Windows are destroyed and the driver run to idle
// once more before the locals go out of scope.
constexpr size_t kBars = 1000;
constexpr int kSymbols = 16;

// A scratch install root with the build's Sys folder.
struct Install {
    // Initialised before the constructor body runs, so ChartInstall already receives the full
    // path.
    std::string root = std::filesystem::temp_directory_path().string() + "/qvbench-chart-grid";
    Install() { qvbench::ChartInstall(root); }
};

Install& TheInstall() {
    // Built by whichever benchmark runs first and never deleted, so no destructor runs at exit.
    static Install* install = new Install;  // the user record goes back to it at unload
    return *install;
}

CSymbolInfo Symbol(int k) {
    // k = 0 gives "600000" and k = 15 gives "600015"; set-up and the timed events both build their
    // symbols here, so the two match.
    return CSymbolInfo(0x1A, std::to_string(600000 + k));
}

// The baseline's cell: both studies over the same bars, and 20 candles and sticks drawn plainly.
void PlainCell(CQVMiniTAView& chart, HDC dc, const CRect& cell) {
    for (int i = 0; i < chart.PaneCount(); ++i) {
        CTAStudy& study = *chart.Pane(i)->GetTAStudyPtr();
        const std::vector<double> params(study.paramValues.begin(), study.paramValues.end());
        // A fresh result for each study, so the baseline pays for the storage of its values on
        // every pass.
        TAStudyData result;
        TAF_CalcStudyFormula(chart.Data(), params, study.compiled, result);
        // Keeps the optimiser from discarding a calculation whose result nobody reads.
        benchmark::DoNotOptimize(result.values.data());
    }
    const std::vector<TABaseData>& bars = chart.Data().GetBaseDataVec();
    // The last 20 bars: 1,000 bars give first = 980. Fewer than 20 would make it negative, and the
    // casts to size_t below would turn that into a huge index.
    const int first = static_cast<int>(bars.size()) - 20;
    double max = 0, min = 1e30, vmax = 0;
    for (size_t i = static_cast<size_t>(first); i < bars.size(); ++i) {
        max = std::max<double>(max, bars[i].high);
        min = std::min<double>(min, bars[i].low);
        vmax = std::max<double>(vmax, bars[i].volume);
    }
    // The lower quarter holds the volume. A cell 250 high gives 250 / 4 = 62, so candles use 0 to
    // 188 and sticks 188 to 250.
    const int split = cell.bottom - cell.Height() / 4;
    // The highest price lands on cell.top and the lowest on split: with max 12, min 10 and split
    // 188, a price of 11 maps to 94. It divides by max - min, so the shown bars must not all share
    // a single price.
    auto y = [&](double v) { return static_cast<int>(cell.top + (split - cell.top) * (max - v) / (max - min)); };
    const int w = cell.Width() / 20;
    HBRUSH back = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &cell, back);
    DeleteObject(back);
    for (int k = 0; k < 20; ++k) {
        const TABaseData& b = bars[static_cast<size_t>(first + k)];
        const COLORREF colour = b.close >= b.open ? RGB(255, 0, 0) : RGB(0, 255, 255);
        HPEN pen = CreatePen(PS_SOLID, 0, colour);
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        // The middle of the bar's slot. A 400-wide cell gives w = 20, so bar 0 is centred on 10
        // and its body runs from 4 to 16.
        const int x = cell.left + k * w + w / 2;
        MoveToEx(dc, x, y(b.high), nullptr);
        LineTo(dc, x, y(b.low));
        // The higher of open and close has the smaller y, so it is the top edge. The extra 1
        // leaves a bar with equal open and close a body of non-zero height.
        Rectangle(dc, x - w / 3, y(std::max(b.open, b.close)), x + w / 3, y(std::min(b.open, b.close)) + 1);
        // The largest volume reaches split and zero stays on the cell's bottom: half of vmax in a
        // 250-high cell gives 250 - 31 = 219.
        const int top = static_cast<int>(cell.bottom - (cell.bottom - split) * b.volume / vmax);
        Rectangle(dc, x - w / 3, top, x + w / 3, cell.bottom);
        // The old objects go back first, because a pen or brush must not be deleted while it is
        // selected into a DC.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

void BM_GridRealTimeRecord(benchmark::State& state) {
    TheInstall();
    // Set before the grid is created; the loop below indexes cells 0 to 15, so the grid must have
    // at least 16.
    QV_GetUserConfig().multiViewCols = 4;  // rows
    QV_GetUserConfig().multiViewRows = 4;  // columns
    qvp::HeadlessDriver driver;
    qvbench::BenchFrame frame;
    frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1600, 1000));
    qvbench::ChartBenchMan man(&frame);
    auto* grid = static_cast<CQVMulTAView*>(man.CreateView("CQVMulTAView", &frame, nullptr));
    grid->MoveWindow(CRect(0, 0, 1600, 1000));
    driver.RunUntilIdle();
    std::vector<CQVMiniTAView*> charts;
    for (int k = 0; k < kSymbols; ++k) {
        auto* chart = MiniChartOf(grid->Cells()[static_cast<size_t>(k)].GetView());
        chart->ShowWindow(SW_SHOW);
        chart->MiniSetStudies({"MA", "VOL"});
        chart->ChangeSymbol(nullptr, Symbol(k));
        // The bars as the store would have read them.
        chart->Data().SetBaseDataVec(qvbench::ChartWalk(kBars, static_cast<unsigned>(52 + k)));
        // The bars were put straight into the data, so the state's count is brought into line by
        // hand before the shown range is placed and the chart refreshed.
        chart->State().recordCount = chart->Data().GetRecCount();
        chart->State().MoveFromTo(0);
        chart->Refresh();
        charts.push_back(chart);
    }
    // Finishes the set-up repaints here, so that they are not charged to the first timed record.
    driver.RunUntilIdle();

    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    // One cell's share of the 1600 x 1000 grid: 1600 / 4 by 1000 / 4.
    bitmap.CreateBitmap(400, 250, 1, 32, nullptr);
    ::SelectObject(mem, bitmap.GetSafeHandle());

    double grid_s = 0, plain_s = 0;
    for (auto _ : state) {
        double start = qvbench::ThreadSeconds();
        for (int k = 0; k < kSymbols; ++k) {
            auto* e = new CNewMemoryEvent;
            e->service_id = Symbol(k).service_id;
            e->symbol_id = Symbol(k).symbol_id;
            qvb::ref_ptr<CEventBase> event(e);
            CQVSession::ProcessDataEvent(event);
            // Inside the timed span and run after each record, so every event pays for its own
            // repaint instead of sharing one with the other symbols.
            driver.RunUntilIdle();
        }
        grid_s += qvbench::ThreadSeconds() - start;

        start = qvbench::ThreadSeconds();
        for (CQVMiniTAView* chart : charts)
            PlainCell(*chart, mem.GetSafeHdc(), CRect(0, 0, 400, 250));
        plain_s += qvbench::ThreadSeconds() - start;
    }
    // 20 iterations of 16 symbols make 320 events; the baseline draws one cell per event, so the
    // same divisor serves both totals.
    const double events = static_cast<double>(state.iterations()) * kSymbols;
    const double event_ms = grid_s * 1000 / events, plain_ms = plain_s * 1000 / events;
    state.counters["event_ms"] = event_ms;
    state.counters["plain_ms"] = plain_ms;
    state.counters["ratio"] = grid_s / plain_s;
    std::printf("grid real-time record %.3f ms per event, studies and plain drawing %.3f ms, ratio %.2f\n", event_ms,
                plain_ms, grid_s / plain_s);
    grid->DestroyWindow();
    frame.DestroyWindow();
    driver.RunUntilIdle();
}
BENCHMARK(BM_GridRealTimeRecord)->Iterations(20)->Unit(benchmark::kMillisecond);

// The two rows are exact opposites, so no position keeps its view class across a switch.
const char* const kNine[2][9] = {
    {"CQVChart", "CQVMulTAView", "CQVChart", "CQVMulTAView", "CQVChart", "CQVMulTAView", "CQVChart", "CQVMulTAView",
     "CQVChart"},
    {"CQVMulTAView", "CQVChart", "CQVMulTAView", "CQVChart", "CQVMulTAView", "CQVChart", "CQVMulTAView", "CQVChart",
     "CQVMulTAView"},
};

std::string NineViews(int which) {
    std::string xml = "<Splitter Rows=\"3\" Cols=\"3\" L=\"0\" T=\"0\" R=\"1918\" B=\"1078\">";
    for (int k = 0; k < 9; ++k)
        xml += "<Grid Row=\"" + std::to_string(k / 3) + "\" Col=\"" + std::to_string(k % 3) +
               "\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\"><View Name=\"" +
               kNine[which][k] + "\"/></Grid>";
    return xml + "</Splitter>";
}

void BM_ChartLayoutSwitch(benchmark::State& state) {
    constexpr int kSwitches = 10;
    const Install& install = TheInstall();
    QV_GetUserConfig().multiViewCols = 2;
    QV_GetUserConfig().multiViewRows = 2;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before LoadScheme is called.
    std::ofstream(install.root + "/Sys/VSptScheme.xml", std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1><Scheme Name=\"A\">" + NineViews(0) +
               "</Scheme><Scheme Name=\"B\">" + NineViews(1) + "</Scheme></ViewSplitterScheme_V1>";
    qvp::HeadlessDriver driver;
    qvbench::BenchFrame frame;
    frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1920, 1080));
    qvbench::ChartBenchMan man(&frame);
    CQVPaneSptWnd layout(&man);
    CRect client(0, 0, 1920, 1080);
    layout.Create(&frame, client, nullptr, WS_CHILD | WS_VISIBLE);
    layout.LoadScheme("A");
    driver.RunUntilIdle();

    double switch_s = 0, plain_s = 0;
    // Declared outside the loop because each pass destroys the views of the pass before it, even
    // across iterations.
    std::vector<CView*> plain;
    for (auto _ : state) {
        double start = qvbench::ThreadSeconds();
        for (int i = 0; i < kSwitches; ++i) {
            // Starts with B and ends on A at i = 9, so each timed call loads the scheme that is
            // not showing.
            layout.LoadScheme(i % 2 ? "A" : "B");
            driver.RunUntilIdle();
        }
        switch_s += qvbench::ThreadSeconds() - start;

        layout.LoadScheme("A");
        driver.RunUntilIdle();
        start = qvbench::ThreadSeconds();
        for (int i = 0; i < kSwitches; ++i) {
            // Destroying the previous nine is part of the timed cost; only the very first pass has
            // none to destroy.
            for (CView* v : plain)
                man.DestroyView(v);
            plain.clear();
            for (int k = 0; k < 9; ++k) {
                // i = 0 picks row 1, the views of scheme B, so the baseline goes through the same
                // sequence as the switches above.
                CView* v = man.CreateView(kNine[(i + 1) % 2][k], &frame, nullptr);
                // A ninth of the 1920 x 1080 frame each: k = 5 sits at 1280, 360.
                SetWindowPos(v->m_hWnd, nullptr, (k % 3) * 640, (k / 3) * 360, 640, 360, SWP_NOZORDER | SWP_NOACTIVATE);
                plain.push_back(v);
            }
            driver.RunUntilIdle();
        }
        plain_s += qvbench::ThreadSeconds() - start;
    }
    // The last pass leaves its nine views alive, so they go here, while the manager and the frame
    // still exist.
    for (CView* v : plain)
        man.DestroyView(v);
    driver.RunUntilIdle();
    const double switches = static_cast<double>(state.iterations()) * kSwitches;
    const double switch_ms = switch_s * 1000 / switches, plain_ms = plain_s * 1000 / switches;
    state.counters["switch_ms"] = switch_ms;
    state.counters["create_ms"] = plain_ms;
    state.counters["ratio"] = switch_s / plain_s;
    std::printf("chart layout switch %.3f ms, create and paint %.3f ms, ratio %.2f\n", switch_ms, plain_ms,
                switch_s / plain_s);
    layout.DestroyWindow();
    frame.DestroyWindow();
    driver.RunUntilIdle();
}
BENCHMARK(BM_ChartLayoutSwitch)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
