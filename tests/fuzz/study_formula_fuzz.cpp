// Fuzz target for the formula engine: the input is a formula text, compiled with two parameter
// names and, when it compiles, evaluated over 64 bars with a small working-area limit. No input
// may crash, allocate beyond the bound or compute for more than 100 ms.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "study/study_formula.h"
#include "study/study_limits.h"
#include "study/tests/fixture_series.h"
#include "tests/fuzz/alloc_cap.h"

namespace {

constexpr uint64_t kAreaLimit = 8u << 20;
// 100 ms of engine time per input; the sanitizers' checks slow every memory access several times over,
// and a loaded machine stretches processor time too, so their builds get ten times the time. The
// replay runs in CI beside other test programs on two cores, where a thread's user time is a share of
// sampled ticks and jumps by whole ticks under load: it only catches a runaway input.
// Whether a sanitizer runs is asked of the program as linked, not of the compiler: clang names no
// sanitizer in its predefined macros, and the libFuzzer programs ran with the plain limit.
extern "C" void __asan_init() __attribute__((weak));
extern "C" void __tsan_init() __attribute__((weak));

double TimeLimitMs() {
    const double factor = &__asan_init != nullptr || &__tsan_init != nullptr ? 10 : 1;
#ifdef QV_FUZZ_REPLAY
    return 2000 * factor;
#else
    return 100 * factor;
#endif
}
// The area, the outputs copied out (no larger) and the compiler's tables for a 64 KiB text.
constexpr size_t kLargestAllocation = kAreaLimit + (4u << 20);

void check(bool ok, const char* what, const std::string& input) {
    if (!ok) {
        std::fprintf(stderr, "study_formula: %s; input of %zu bytes: %.200s\n", what, input.size(), input.c_str());
        std::abort();
    }
}

// This thread's processor time, as the scheduler counts it to the nanosecond. The user part alone
// (getrusage) is the run's whole time split by sampled ticks: in a long run a small shift of that
// split moved it by over a second between two inputs, and trivial inputs failed on a busy machine.
double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

const FixtureSeries& Series() {
    static const FixtureSeries series = [] {
        std::vector<double> closes;
        for (int i = 0; i < 64; ++i) {
            closes.push_back(10 + (i * 37 % 17) * 0.25 - (i % 5 == 0 ? 12 : 0));
        }
        FixtureSeries s = FixtureSeries::FromCloses(closes);
        for (size_t i = 0; i < s.bars.size(); i += 2) {
            s.indexBars.push_back(s.bars[i]);
        }
        s.capital = {{20240105, 1000}, {20240120, 2000}};
        s.realTime.time = 101500;
        return s;
    }();
    return series;
}

// Compiles and evaluates the text once with every check; the processor time it took (ms).
double RunOnce(const std::string& text) {
    const double start = cpu_ms();
    fuzz_alloc::reset();
    CompileResult program;
    CompileErrorInfo error;
    if (TAF_CompileStudyFormula(text, {"N", "M"}, program, error)) {
        std::string listing;
        CompileErrorInfo again;
        check(TAF_CompileStudyFormula(text, {"N", "M"}, listing, again), "the listing form refused it", text);
        TAStudyData result;
        if (TAF_CalcStudyFormula(Series(), {3, -2.5}, program, result)) {
            check(result.bars == 64 && result.outputLines == program.outputCount, "result shape", text);
            check(result.values.size() == static_cast<size_t>(program.outputCount) * 64, "result size", text);
        } else {
            check(result.values.empty(), "a refused evaluation left values", text);
        }
    } else {
        check(error.statementStart >= 0 && error.statementLength >= 0, "negative statement place", text);
        check(static_cast<size_t>(error.statementStart) + static_cast<size_t>(error.statementLength) <= text.size(),
              "statement past the text", text);
        check(error.tokenStart >= 0 && error.tokenStart + error.tokenLength <= error.statementLength,
              "token past the statement", text);
    }
    check(fuzz_alloc::largest() <= kLargestAllocation, "allocation above the bound", text);
    return cpu_ms() - start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetStudyAreaLimit(kAreaLimit);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The thread's processor time includes what the kernel spends for it, and a busy machine
    // stretches that (reclaiming memory for the allocator's pages, say) a hundred times over for
    // one input in a long run: an input over the limit is run twice more, and only one slow every
    // time is slow. The engine is deterministic.
    double spent = RunOnce(text);
    for (int again = 0; again < 2 && spent >= TimeLimitMs(); ++again) {
        std::fprintf(stderr, "study_formula: %.1f ms of processor time, the limit %.0f ms; once more\n", spent,
                     TimeLimitMs());
        spent = std::min(spent, RunOnce(text));
    }
    check(spent < TimeLimitMs(), "slower than its time limit", text);
    return 0;
}
