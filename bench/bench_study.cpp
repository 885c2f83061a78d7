// Formula engine speed: (a) compiling a ten-line study with three parameters (target under
// 30 us); (b) evaluating CHG:(CLOSE-OPEN)/OPEN*100; over 1,000,000 bars in steady state, beside a
// hand-written loop over the same bars in the same run (target within 4x, printed as "ratio").
#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <vector>

#include "study/study_formula.h"
#include "study/tests/fixture_series.h"

namespace {

// This thread's processor seconds (<chrono> cannot be compiled with the GBK character set).
double now_s() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const char kTenLines[] =
    "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;\n"
    "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100; K:SMA(RSV,M1,1); D:SMA(K,M2,1); J:3*K-2*D;\n"
    "MID:MA(CLOSE,20); UPPER:MID+2*STD(CLOSE,20); LOWER:MID-2*STD(CLOSE,20);\n";

void BM_CompileTenLineStudy(benchmark::State& state) {
    const std::vector<std::string> names = {"N", "M1", "M2"};
    for (auto _ : state) {
        CompileResult program;
        CompileErrorInfo error;
        if (!TAF_CompileStudyFormula(kTenLines, names, program, error)) {
            state.SkipWithError("the study does not compile");
            return;
        }
        benchmark::DoNotOptimize(program.instructions.data());
    }
}
BENCHMARK(BM_CompileTenLineStudy)->Unit(benchmark::kMicrosecond);

const FixtureSeries& MillionBars() {
    static const FixtureSeries series = [] {
        std::mt19937 rng(20240105);
        std::uniform_real_distribution<double> step(-0.02, 0.02);
        FixtureSeries s;
        s.bars.resize(1000000);
        double close = 10;
        for (size_t i = 0; i < s.bars.size(); ++i) {
            TABaseData& b = s.bars[i];
            b.date = 19900101 + static_cast<uint32_t>(i);
            b.open = static_cast<float>(close * (1 + step(rng)));
            close = std::max(1.0, b.open * (1 + step(rng)));
            b.close = static_cast<float>(close);
            b.high = std::max(b.open, b.close);
            b.low = std::min(b.open, b.close);
            b.volume = 1000;
        }
        return s;
    }();
    return series;
}

void HandWrittenChange(const std::vector<TABaseData>& bars, std::vector<double>& out) {
    const size_t n = bars.size();
    for (size_t i = 0; i < n; ++i) {
        const double o = bars[i].open;
        const double c = bars[i].close;
        out[i] = o == 0 ? 0.0 : (c - o) / o * 100;
    }
}

void BM_ChangeOverMillionBars(benchmark::State& state) {
    const FixtureSeries& series = MillionBars();
    const double n = static_cast<double>(series.bars.size());
    CompileResult program;
    CompileErrorInfo error;
    if (!TAF_CompileStudyFormula("CHG:(CLOSE-OPEN)/OPEN*100;", {}, program, error)) {
        state.SkipWithError("the formula does not compile");
        return;
    }
    TAStudyData result;
    std::vector<double> loop(series.bars.size());
    // Steady state: the working area, the result and the loop's output are touched once first.
    TAF_CalcStudyFormula(series, {}, program, result);
    HandWrittenChange(series.bars, loop);
    double study_s = 0;
    double loop_s = 0;
    for (auto _ : state) {
        double t0 = now_s();
        if (!TAF_CalcStudyFormula(series, {}, program, result)) {
            state.SkipWithError("the evaluation failed");
            return;
        }
        benchmark::ClobberMemory();
        study_s += now_s() - t0;
        t0 = now_s();
        HandWrittenChange(series.bars, loop);
        benchmark::ClobberMemory();
        loop_s += now_s() - t0;
    }
    if (result.values != loop) {
        state.SkipWithError("the study and the loop disagree");
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["study_ns/bar"] = study_s * 1e9 / (runs * n);
    state.counters["loop_ns/bar"] = loop_s * 1e9 / (runs * n);
    state.counters["ratio"] = study_s / loop_s;
}
BENCHMARK(BM_ChangeOverMillionBars)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
