// The terminal on the trading simulated market switching layouts as a user does all day, a fixed
// count of rounds: from the board 行情报价 to 成交明细, to 分时走势 and to 技术分析, back to the board
// each time, with the idle time the program's loop gives between the steps; then as many trips
// from the board to a board-only layout (系统分类报价), the baseline: what a trip keeps that holds
// no chart, tick list or quote panel, the market's own data and the pump included. Prints the
// heap in use, the resident size and the drawing objects at the start and the end, what each
// trip kept on the heap, and "ratio": the heap a trip to the chart and tick layouts kept over the
// target of 1 MB (at most 1; 8 to 9 before the views gave back their off-screen pictures).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "terminal/tests/layout_trips.h"

namespace {

const CSymbolInfo kShown(27, "600009");
const std::string kHome = "系统行情报价-表";
const std::vector<std::string> kAway = {"系统成交明细", "系统分时图", "系统技术分析"};
const std::string kBoardOnly = "系统分类报价";
constexpr double kTargetPerTrip = 1024.0 * 1024.0;

// The process's resident size in bytes.
double ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

// The logged-on frame of the layout trips, outside a test: set up, logged on, closed and torn
// down by hand.
class Soak : public termtest::LayoutTrips {
public:
    void TestBody() override {}
    CMainFrame* Open() {
        SetUp();
        app_ = std::make_unique<CQVTerminalApp>();
        frame_ = StartOn(*app_, kShown);
        return frame_;
    }
    void Close() {
        if (app_)
            CloseFrame(*app_);
        app_.reset();
        TearDown();
    }
    // A trip from the board to the layout and back; whether both showed.
    bool Trip(const std::string& layout) { return Visit(frame_, layout) && Visit(frame_, kHome); }
    struct Held {
        qvtest::Held held;
        double resident = 0;
    };
    static Held Now() {
        Idle();
        return {qvtest::HeldNow(), ResidentBytes()};
    }

private:
    std::unique_ptr<CQVTerminalApp> app_;
    CMainFrame* frame_ = nullptr;
};

double Mb(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

void BM_LayoutSoak(benchmark::State& state) {
    const int rounds = static_cast<int>(state.range(0));
    Soak soak;
    if (!soak.Open()) {
        soak.Close();
        state.SkipWithError("the frame did not log on");
        return;
    }
    // The first visits fill the stores, the settings' fonts and the plug-ins' tables for good.
    for (const std::string& layout : kAway)
        soak.Trip(layout);
    soak.Trip(kBoardOnly);
    Soak::Held start, away, end;
    double seconds = 0;
    for (auto _ : state) {
        start = Soak::Now();
        const double began = qvbench::WallSeconds();
        for (int round = 0; round < rounds; ++round)
            for (const std::string& layout : kAway)
                if (!soak.Trip(layout)) {
                    soak.Close();
                    state.SkipWithError("a layout did not show");
                    return;
                }
        away = Soak::Now();
        for (int trip = 0; trip < rounds * static_cast<int>(kAway.size()); ++trip)
            soak.Trip(kBoardOnly);
        end = Soak::Now();
        seconds = qvbench::WallSeconds() - began;
        state.SetIterationTime(seconds);
    }
    soak.Close();
    const double trips = rounds * static_cast<double>(kAway.size());
    const double perTrip = (away.held.heap - start.held.heap) / trips;
    const double boardPerTrip = (end.held.heap - away.held.heap) / trips;
    state.counters["heap_start_mb"] = Mb(start.held.heap);
    state.counters["heap_end_mb"] = Mb(end.held.heap);
    state.counters["kept_per_trip_kb"] = perTrip / 1024.0;
    state.counters["board_only_kept_per_trip_kb"] = boardPerTrip / 1024.0;
    state.counters["resident_start_mb"] = Mb(start.resident);
    state.counters["resident_end_mb"] = Mb(end.resident);
    state.counters["bitmaps_start"] = static_cast<double>(start.held.gdi.bitmaps);
    state.counters["bitmaps_end"] = static_cast<double>(end.held.gdi.bitmaps);
    state.counters["ratio"] = perTrip / kTargetPerTrip;
    std::printf("%d trips to 成交明细, 分时走势 and 技术分析 and %d to a board-only layout in %.1f s\n"
                "heap %.1f MB at the start, %.1f MB after the chart trips, %.1f MB at the end; resident %.1f MB "
                "-> %.1f MB\n"
                "drawing objects at the start: %s\n"
                "                at the end:   %s\n"
                "kept a trip: %.1f kB (charts and tick lists), %.1f kB (board only, the baseline); target 1 MB a "
                "trip: ratio %.3f\n",
                static_cast<int>(trips), static_cast<int>(trips), seconds, Mb(start.held.heap), Mb(away.held.heap),
                Mb(end.held.heap), Mb(start.resident), Mb(end.resident),
                qvp::DescribeGdiObjects(start.held.gdi).c_str(), qvp::DescribeGdiObjects(end.held.gdi).c_str(),
                perTrip / 1024.0, boardPerTrip / 1024.0, perTrip / kTargetPerTrip);
}
// Rounds of three trips each: the smallest for the smoke run, then a day's switching.
BENCHMARK(BM_LayoutSoak)->Arg(5)->Arg(100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
