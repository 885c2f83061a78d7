// Loading a grid file whose heading line holds 100,000 and 300,000 columns (and one row of cells)
// side by side with a grid given the same column count in one SetColumnCount call. Linear loads
// keep the ratio flat from 100,000 to 300,000 columns (formerly 3 s and 26 s: quadratic).
// Prints both times and "ratio" (load / SetColumnCount).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_clock.h"
#include "controls/grid/grid_ctrl.h"

namespace {

std::string WideGridText(int columns) {
    std::string heading, row;
    for (int c = 0; c < columns; ++c) {
        const char* sep = c == 0 ? "" : ",";
        heading += sep + std::string("c") + std::to_string(c);
        row += sep + std::to_string(c % 1000);
    }
    return heading + "\r\n" + row + "\r\n";
}

void BM_GridLoadWideFile(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    const std::string text = WideGridText(columns);
    double load_s = 0;
    double base_s = 0;
    for (auto _ : state) {
        double t0 = qvbench::ThreadSeconds();
        {
            CGridCtrl grid;
            if (!grid.LoadGridText(text, ',') || grid.GetColumnCount() != columns || grid.GetRowCount() != 2) {
                state.SkipWithError("the grid did not load every column");
                break;
            }
            load_s += qvbench::ThreadSeconds() - t0;
        }
        t0 = qvbench::ThreadSeconds();
        {
            CGridCtrl grid;
            grid.SetRowCount(2);
            grid.SetColumnCount(columns);
            base_s += qvbench::ThreadSeconds() - t0;
        }
        state.SetIterationTime(load_s);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio"] = load_s / base_s;
    std::printf("grid file of %d columns: load %.1f ms, SetColumnCount %.1f ms, ratio %.2f\n", columns,
                load_s / n * 1e3, base_s / n * 1e3, load_s / base_s);
}
BENCHMARK(BM_GridLoadWideFile)->Arg(100000)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
