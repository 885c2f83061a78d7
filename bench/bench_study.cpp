// Formula engine speed: (a) compiling a ten-line study with three parameters (target under
// 30 us); (b) evaluating CHG:(CLOSE-OPEN)/OPEN*100; over 1,000,000 bars in steady state, beside a
// hand-written loop over the same bars in the same run (target within 4x, printed as "ratio");
// (c) single functions (targets within 2x) and the studies MACD, KDJ and BOLL (within 4x) against
// fused hand loops; (d) reported only: the first evaluation on a fresh thread, the walk-back and
// pattern functions at 10,000 and 100,000 bars, and KDJ over 5,000 series on 1 and 2 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "study/study_formula.h"
#include "study/tests/fixture_series.h"
#include "bench/bench_clock.h"

namespace {

// Ten statements: nine outputs and the intermediate RSV, which := keeps out of the results. N, M1
// and M2 are parameters, so each compile of this text must pass those names.
const char kTenLines[] =
    "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;\n"
    "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100; K:SMA(RSV,M1,1); D:SMA(K,M2,1); J:3*K-2*D;\n"
    "MID:MA(CLOSE,20); UPPER:MID+2*STD(CLOSE,20); LOWER:MID-2*STD(CLOSE,20);\n";

void BM_CompileTenLineStudy(benchmark::State& state) {
    const std::vector<std::string> names = {"N", "M1", "M2"};
    for (auto _ : state) {
        // The result and the error are created anew in each iteration, so no compile can reuse
        // storage from the one before; constructing them is part of the measured time.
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

// The series is built once, on the first call, and lives until the program ends, so callers may
// keep the reference. Callers fetch it before their timing loop, which keeps the building out of
// the measurements. The fixed seed repeats the same random sequence in each run.
const FixtureSeries& MillionBars() {
    static const FixtureSeries series = [] {
        std::mt19937 rng(20240105);
        std::uniform_real_distribution<double> step(-0.02, 0.02);
        FixtureSeries s;
        s.bars.resize(1000000);
        double close = 10;
        for (size_t i = 0; i < s.bars.size(); ++i) {
            TABaseData& b = s.bars[i];
            // The dates only need to rise: they are consecutive integers, not calendar days, so
            // bar 31 gets 19900132.
            b.date = 19900101 + static_cast<uint32_t>(i);
            b.open = static_cast<float>(close * (1 + step(rng)));
            // Open and close each move at most 2% from the price before. The floor of 1.0 on the
            // close keeps the walk away from zero, so the next open is at least about 0.98 and can
            // be divided by.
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

// The caller must size out to the number of bars beforehand. The operations follow the formula's
// order, since the result is later compared for exact equality and a rearranged expression could
// round differently. An open of 10 and a close of 10.5 give 5; an open of 0 gives 0.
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
        double t0 = qvbench::ThreadSeconds();
        if (!TAF_CalcStudyFormula(series, {}, program, result)) {
            state.SkipWithError("the evaluation failed");
            return;
        }
        // ClobberMemory makes the compiler treat the results as read, so the work before it cannot
        // be dropped. It stands inside the timed interval on both sides.
        benchmark::ClobberMemory();
        study_s += qvbench::ThreadSeconds() - t0;
        t0 = qvbench::ThreadSeconds();
        HandWrittenChange(series.bars, loop);
        benchmark::ClobberMemory();
        loop_s += qvbench::ThreadSeconds() - t0;
    }
    // This is an exact comparison of all values, made after the loop so that it costs neither side
    // anything. No counters are set when the results differ.
    if (result.values != loop) {
        state.SkipWithError("the study and the loop disagree");
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    // Seconds over all runs become nanoseconds per bar: one run of 0.004 s over 1,000,000 bars is
    // 4 ns.
    state.counters["study_ns/bar"] = study_s * 1e9 / (runs * n);
    state.counters["loop_ns/bar"] = loop_s * 1e9 / (runs * n);
    state.counters["ratio"] = study_s / loop_s;
}
BENCHMARK(BM_ChangeOverMillionBars)->Unit(benchmark::kMillisecond)->MinTime(2.0);


// ---- single functions and studies against fused hand loops ----

using Outputs = std::vector<std::vector<double>>;
using HandLoop = void (*)(const std::vector<TABaseData>& bars, Outputs& out);

// After the first call with the same sizes this allocates nothing and leaves the old values in
// place, so a hand loop has to write every element of its lines.
void Resize(Outputs& out, size_t lines, size_t n) {
    out.resize(lines);
    for (auto& o : out) {
        o.resize(n);
    }
}

// Moving average of the closes as the language defines it: partial windows divide by i + 1.
void HandMa(const std::vector<TABaseData>& bars, Outputs& out) {
    const size_t n = bars.size();
    Resize(out, 1, n);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += bars[i].close;
        // The new close is added first and the one 20 bars back is then taken out: at bar 20 the
        // sum drops bar 0 and covers bars 1 to 20.
        if (i >= 20) sum -= bars[i - 20].close;
        out[0][i] = sum / static_cast<double>(std::min<size_t>(i + 1, 20));
    }
}

void HandEma(const std::vector<TABaseData>& bars, Outputs& out) {
    const size_t n = bars.size();
    Resize(out, 1, n);
    // The average is seeded with the first close, so the series must not be empty. The weights for
    // a period of 12 are 11/13 and 2/13: a close of 10 followed by 23 gives (110 + 46) / 13 = 12.
    double y = bars[0].close;
    out[0][0] = y;
    for (size_t i = 1; i < n; ++i) {
        y = (11 * y + 2 * static_cast<double>(bars[i].close)) / 13;
        out[0][i] = y;
    }
}

void HandSma(const std::vector<TABaseData>& bars, Outputs& out) {
    const size_t n = bars.size();
    Resize(out, 1, n);
    // Unlike HandEma, this average starts from 0 and not from the first close: a first close of 9
    // gives 1.
    double y = 0;
    for (size_t i = 0; i < n; ++i) {
        y = (1 * static_cast<double>(bars[i].close) + 8 * y) / 9;
        out[0][i] = y;
    }
}

void HandHhv(const std::vector<TABaseData>& bars, Outputs& out) {
    const size_t n = bars.size();
    Resize(out, 1, n);
    // The queue holds bar indices whose highs fall from head to tail, so the head is the window's
    // maximum. Highs of 5, 3, 4 leave 5 and 4, because the 3 can no longer win. Each bar is pushed
    // once and slots are not reused, so n entries are enough.
    std::vector<size_t> q(n);
    size_t head = 0, tail = 0;
    for (size_t i = 0; i < n; ++i) {
        while (tail > head && bars[q[tail - 1]].high <= bars[i].high) --tail;
        q[tail++] = i;
        // The window moves by one bar, so at most one index expires per step and an if is enough.
        // The bar just pushed is never expired, which keeps the queue from running empty.
        if (q[head] + 20 <= i) ++head;
        out[0][i] = bars[q[head]].high;
    }
}

// Each bar's deviation from its own moving average, summed over the window, over N - 1.
void HandStd(const std::vector<TABaseData>& bars, Outputs& out) {
    const size_t n = bars.size();
    Resize(out, 1, n);
    double sum = 0;
    double terms[20];
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double c = bars[i].close;
        sum += c;
        if (i >= 20) sum -= bars[i - 20].close;
        const double d = c - sum / static_cast<double>(std::min<size_t>(i + 1, 20));
        // The ring slot still holds the term from 20 bars ago, so it must be subtracted before the
        // next line overwrites it.
        if (i >= 20) total -= terms[i % 20];
        terms[i % 20] = d * d;
        total += d * d;
        // The divisor stays 19 while the window is still filling. Closes of 10 and 12 give
        // deviations of 0 and 1, and so sqrt(1/19), about 0.229, at the second bar.
        out[0][i] = std::sqrt(total / 19);
    }
}

void HandMacd(const std::vector<TABaseData>& bars, Outputs& out) {
    const size_t n = bars.size();
    Resize(out, 3, n);
    // Both averages start at the first close, so all three lines are 0 at bar 0, and the i > 0
    // tests keep that seed from being weighted twice. With closes of 100 and 451 the second bar
    // has averages of 154 and 126, a difference of 28, a signal of 5.6 and a histogram of 44.8.
    double e12 = bars[0].close, e26 = bars[0].close, dea = e12 - e26;
    for (size_t i = 0; i < n; ++i) {
        const double c = bars[i].close;
        if (i > 0) {
            e12 = (11 * e12 + 2 * c) / 13;
            e26 = (25 * e26 + 2 * c) / 27;
        }
        const double dif = e12 - e26;
        if (i > 0) dea = (8 * dea + 2 * dif) / 10;
        out[0][i] = dif;
        out[1][i] = dea;
        out[2][i] = (dif - dea) * 2;
    }
}

void HandKdj(const std::vector<TABaseData>& bars, Outputs& out) {
    const size_t n = bars.size();
    Resize(out, 3, n);
    // Two index queues work as in HandHhv, one with falling highs and one with rising lows, over a
    // window of 9 bars. The 9 and the thirds below are the values in kKdjValues written out, so
    // they must change together.
    std::vector<size_t> hq(n), lq(n);
    size_t hh = 0, ht = 0, lh = 0, lt = 0;
    double k = 0, d = 0;
    for (size_t i = 0; i < n; ++i) {
        while (ht > hh && bars[hq[ht - 1]].high <= bars[i].high) --ht;
        hq[ht++] = i;
        if (hq[hh] + 9 <= i) ++hh;
        while (lt > lh && bars[lq[lt - 1]].low >= bars[i].low) --lt;
        lq[lt++] = i;
        if (lq[lh] + 9 <= i) ++lh;
        const double low = bars[lq[lh]].low;
        const double range = static_cast<double>(bars[hq[hh]].high) - low;
        // A window whose high equals its low counts as 0, which avoids a division by zero. K and D
        // start from 0: a first bar closing at its high, above its low, has an RSV of 100, K 33.3,
        // D 11.1 and J 77.8.
        const double rsv = range == 0 ? 0.0 : (bars[i].close - low) / range * 100;
        k = (rsv + 2 * k) / 3;
        d = (k + 2 * d) / 3;
        out[0][i] = k;
        out[1][i] = d;
        out[2][i] = 3 * k - 2 * d;
    }
}

void HandBoll(const std::vector<TABaseData>& bars, Outputs& out) {
    const size_t n = bars.size();
    Resize(out, 3, n);
    double sum = 0;
    double terms[20];
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double c = bars[i].close;
        sum += c;
        if (i >= 20) sum -= bars[i - 20].close;
        // The middle line serves both as output and as the mean for this bar's deviation, so one
        // pass does the work of HandMa and HandStd. Their window and divisor rules apply here too.
        const double mid = sum / static_cast<double>(std::min<size_t>(i + 1, 20));
        const double t = (c - mid) * (c - mid);
        if (i >= 20) total -= terms[i % 20];
        terms[i % 20] = t;
        total += t;
        const double sd = std::sqrt(total / 19);
        out[0][i] = mid;
        out[1][i] = mid + 2 * sd;
        out[2][i] = mid - 2 * sd;
    }
}

bool Agree(const TAStudyData& study, const Outputs& loop) {
    for (size_t k = 0; k < loop.size(); ++k) {
        for (size_t i = 0; i < loop[k].size(); ++i) {
            // The study stores its output lines one after another, so line k at bar i lies at k
            // times the line length plus i.
            const double a = study.values[k * loop[k].size() + i];
            const double b = loop[k][i];
            // The tolerance is relative for large values and absolute below 1: around 1,000 a gap
            // of 1e-6 passes, near zero only 1e-9. The negated form also rejects NaN, as any
            // comparison with NaN is false.
            if (!(std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}))) {
                return false;
            }
        }
    }
    return true;
}

// Names and values pair up by position. Study and loop take turns within each iteration, so both
// meet much the same machine conditions, and the ratio comes from their summed times.
void BenchAgainstLoop(benchmark::State& state, const char* formula, const std::vector<std::string>& names,
                      const std::vector<double>& values, HandLoop loop) {
    const FixtureSeries& series = MillionBars();
    const double n = static_cast<double>(series.bars.size());
    CompileResult program;
    CompileErrorInfo error;
    if (!TAF_CompileStudyFormula(formula, names, program, error)) {
        state.SkipWithError("the formula does not compile");
        return;
    }
    TAStudyData result;
    Outputs hand;
    // One untimed run of each side sizes the result buffers before measuring starts.
    TAF_CalcStudyFormula(series, values, program, result);
    loop(series.bars, hand);
    double study_s = 0;
    double loop_s = 0;
    for (auto _ : state) {
        double t0 = qvbench::ThreadSeconds();
        if (!TAF_CalcStudyFormula(series, values, program, result)) {
            state.SkipWithError("the evaluation failed");
            return;
        }
        benchmark::ClobberMemory();
        study_s += qvbench::ThreadSeconds() - t0;
        t0 = qvbench::ThreadSeconds();
        loop(series.bars, hand);
        benchmark::ClobberMemory();
        loop_s += qvbench::ThreadSeconds() - t0;
    }
    // Only the results of the last iteration are compared, outside the timed intervals, and a
    // mismatch ends the benchmark without a ratio.
    if (!Agree(result, hand)) {
        state.SkipWithError("the study and the loop disagree");
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["study_ns/bar"] = study_s * 1e9 / (runs * n);
    state.counters["loop_ns/bar"] = loop_s * 1e9 / (runs * n);
    state.counters["ratio"] = study_s / loop_s;
}

const std::vector<std::string> kKdjNames = {"N", "M1", "M2"};
const std::vector<double> kKdjValues = {9, 3, 3};
const char kKdj[] = "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100; K:SMA(RSV,M1,1); D:SMA(K,M2,1); J:3*K-2*D;";

// The periods in these formulas are hard-coded in the matching hand loops, so a change to one
// needs the same change in the other or Agree fails. The framework's own time covers study and
// loop together; the counters separate them.
BENCHMARK_CAPTURE(BenchAgainstLoop, MA, "X:MA(CLOSE,20);", {}, {}, HandMa)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BenchAgainstLoop, EMA, "X:EMA(CLOSE,12);", {}, {}, HandEma)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BenchAgainstLoop, SMA, "X:SMA(CLOSE,9,1);", {}, {}, HandSma)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BenchAgainstLoop, HHV, "X:HHV(HIGH,20);", {}, {}, HandHhv)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BenchAgainstLoop, STD, "X:STD(CLOSE,20);", {}, {}, HandStd)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BenchAgainstLoop, MACD, "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;",
                  {}, {}, HandMacd)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BenchAgainstLoop, KDJ, kKdj, kKdjNames, kKdjValues, HandKdj)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BenchAgainstLoop, BOLL, "MID:MA(CLOSE,20); UPPER:MID+2*STD(CLOSE,20); LOWER:MID-2*STD(CLOSE,20);",
                  {}, {}, HandBoll)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- reported only ----

// The ten-line study's first evaluation on a thread that has not evaluated before.
void BM_ColdTenLineStudy(benchmark::State& state) {
    const FixtureSeries& series = MillionBars();
    CompileResult program;
    CompileErrorInfo error;
    TAF_CompileStudyFormula(kTenLines, {"N", "M1", "M2"}, program, error);
    for (auto _ : state) {
        // A new thread per iteration makes every evaluation a first one, with its own result
        // object. Starting and joining the thread is included in the time. The work runs off the
        // benchmark's thread, hence UseRealTime below.
        std::thread([&] {
            TAStudyData result;
            TAF_CalcStudyFormula(series, {9, 3, 3}, program, result);
            benchmark::DoNotOptimize(result.values.data());
        }).join();
    }
}
BENCHMARK(BM_ColdTenLineStudy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first `bars` of the million, with share capital so that WINNER walks back about 200 bars.
const FixtureSeries& Prefix(int bars) {
    // Series are cached by length, so repeated runs with the same argument do not copy the bars
    // again. The unique_ptr keeps returned references valid when the vector grows. There is no
    // lock, so calls must come from one thread, and bars must lie between 1 and 1,000,000.
    static std::vector<std::unique_ptr<FixtureSeries>> made;
    for (const auto& s : made) {
        if (static_cast<int>(s->bars.size()) == bars) return *s;
    }
    auto s = std::make_unique<FixtureSeries>();
    s->bars.assign(MillionBars().bars.begin(), MillionBars().bars.begin() + bars);
    s->capital.push_back({s->bars.front().date, 20.0f});
    made.push_back(std::move(s));
    return *made.back();
}

void BM_Reported(benchmark::State& state, const char* formula) {
    const FixtureSeries& series = Prefix(static_cast<int>(state.range(0)));
    CompileResult program;
    CompileErrorInfo error;
    TAF_CompileStudyFormula(formula, {}, program, error);
    TAStudyData result;
    for (auto _ : state) {
        if (!TAF_CalcStudyFormula(series, {}, program, result)) {
            state.SkipWithError("the evaluation failed");
            return;
        }
    }
    // The inverted rate is seconds per bar, which the console prints with a unit prefix: 10,000
    // bars in 50 microseconds come out as 5n.
    state.counters["ns/bar"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}
// Two lengths show how the cost grows: a function linear in the bars has about the same time per
// bar at both.
BENCHMARK_CAPTURE(BM_Reported, WINNER, "X:WINNER(CLOSE);")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, ZIG, "X:ZIG(CLOSE,5);")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, TD2, "X:TD2;")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reported, XUECH, "X:XUECH(1,20,60);")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The screening load: KDJ over 5,000 series of 2,500 bars, split over 1 or 2 threads that
// share nothing but the compiled program and the read-only series.
void BM_ScreeningKdj(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    std::vector<FixtureSeries> pool(32);
    for (size_t k = 0; k < pool.size(); ++k) {
        // The 32 series are neighbouring slices: series 0 has bars 0 to 2,499 and series 31 ends
        // at bar 79,999. The 5,000 evaluations cycle through them.
        pool[k].bars.assign(MillionBars().bars.begin() + static_cast<long>(k * 2500),
                            MillionBars().bars.begin() + static_cast<long>(k * 2500 + 2500));
    }
    CompileResult program;
    CompileErrorInfo error;
    TAF_CompileStudyFormula(kKdj, kKdjNames, program, error);
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // The thread number t is captured by value because the loop goes on changing it. The
            // rest is captured by reference and outlives the workers, which are joined in the same
            // iteration.
            workers.emplace_back([&, t] {
                TAStudyData result;
                // Striding by the thread count splits the work without coordination: with 2
                // threads one takes the even series and the other the odd ones, 2,500 each. Each
                // worker reuses its own result throughout.
                for (int s = t; s < 5000; s += threads) {
                    TAF_CalcStudyFormula(pool[static_cast<size_t>(s) % pool.size()], kKdjValues, program, result);
                }
            });
        }
        for (auto& w : workers) w.join();
    }
}
// Real time is what counts here, since the benchmark's own thread mostly waits in join while the
// workers compute.
BENCHMARK(BM_ScreeningKdj)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
