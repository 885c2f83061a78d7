// Fuzz target for the formula engine: the input is a formula text, compiled with two parameter
// names and, when it compiles, evaluated over 64 bars with a small working-area limit. No input
// may crash, allocate beyond the bound or take more than 100 ms of processor time.
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "study/study_formula.h"
#include "study/study_limits.h"
#include "study/tests/fixture_series.h"
#include "tests/fuzz/alloc_cap.h"

namespace {

constexpr uint64_t kAreaLimit = 8u << 20;
// The area, the outputs copied out (no larger) and the compiler's tables for a 64 KiB text.
constexpr size_t kLargestAllocation = kAreaLimit + (4u << 20);

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetStudyAreaLimit(kAreaLimit);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double start = cpu_ms();
    fuzz_alloc::reset();
    CompileResult program;
    CompileErrorInfo error;
    if (TAF_CompileStudyFormula(text, {"N", "M"}, program, error)) {
        std::string listing;
        CompileErrorInfo again;
        check(TAF_CompileStudyFormula(text, {"N", "M"}, listing, again));
        TAStudyData result;
        if (TAF_CalcStudyFormula(Series(), {3, -2.5}, program, result)) {
            check(result.bars == 64 && result.outputLines == program.outputCount);
            check(result.values.size() == static_cast<size_t>(program.outputCount) * 64);
        } else {
            check(result.values.empty());
        }
    } else {
        check(error.statementStart >= 0 && error.statementLength >= 0);
        check(static_cast<size_t>(error.statementStart) + static_cast<size_t>(error.statementLength) <= size);
        check(error.tokenStart >= 0 && error.tokenStart + error.tokenLength <= error.statementLength);
    }
    check(fuzz_alloc::largest() <= kLargestAllocation);
    check(cpu_ms() - start < 100);
    return 0;
}
