// Counts come from user and downloaded formulas: whatever their value, a function finishes
// quickly, reads nothing outside the series, and a walk-back over its budget fails the
// evaluation instead of hanging a screening thread.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "study/study_limits.h"
#include "study/tests/study_test_util.h"

namespace {

// A second, in the plain and the address-sanitizer builds; ThreadSanitizer runs about ten times
// slower and only looks for races here.
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kSecond = 20000;
#else
constexpr uint32_t kSecond = 1000;
#endif

// This thread's processor time in milliseconds: the machine may be busy with other work.
uint32_t ThreadMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

// Computes `formula` and says how many milliseconds of processor time it took; fails the test
// when it is refused.
uint32_t TimedCalc(const std::string& formula, const StudySeries& s, TAStudyData& out) {
    const uint32_t start = ThreadMilliseconds();
    EXPECT_TRUE(CompileAndCalc(formula, s, out)) << formula;
    return ThreadMilliseconds() - start;
}

TEST(StudyHostileCounts, FinishQuicklyOnTheFixture) {
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    float highest = 0;
    for (const TABaseData& b : s.bars) {
        highest = std::max(highest, b.close);
    }
    const struct {
        const char* formula;
        double last;  // the value at the last bar
    } cases[] = {
        {"X:FILTER(C,0);", s.bars.back().close},
        {"X:FILTER(C,-5);", s.bars.back().close},
        {"X:EXIST(C,-3);", 0},
        {"X:LAST(C,-2,-9);", 1},
        {"X:TD(-10,13);", 0},
        {"X:TD(4,-1);", 0},
        {"X:HHV(C,-99999999999);", highest},
        {"X:REF(C,99999999999);", 0},
    };
    for (const auto& c : cases) {
        TAStudyData out;
        EXPECT_LT(TimedCalc(c.formula, s, out), kSecond) << c.formula;
        EXPECT_EQ(out.values.back(), c.last) << c.formula;
    }
    TAStudyData out;
    // The last period is beyond every integer: the smoothing's window sums must not wrap.
    EXPECT_LT(TimedCalc("X:XUECH(1,5,2147483647); Y:XUECH(3,2147483646,2147483647); "
                        "Z:XUECH(2,5,99999999999999999999);",
                        s, out),
              kSecond);
    for (double v : out.values) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

const FixtureSeries& MillionBars() {
    static const FixtureSeries series = [] {
        FixtureSeries s;
        s.bars.resize(1000000);
        for (size_t i = 0; i < s.bars.size(); ++i) {
            TABaseData& b = s.bars[i];
            b.date = 19000101 + static_cast<uint32_t>(i);
            b.close = static_cast<float>(10 + (i * 7919 % 1000) * 0.01);
            b.open = b.close - 0.1f;
            b.high = b.close + static_cast<float>(i % 13) * 0.01f;
            b.low = b.open - 0.2f;
            b.volume = 100;
        }
        return s;
    }();
    return series;
}

// Timed once the thread's working area has grown to the size (fresh pages cost the kernel more
// than the functions themselves on a busy machine).
uint32_t WarmTimedCalc(const std::string& formula, const StudySeries& s, TAStudyData& out) {
    EXPECT_TRUE(CompileAndCalc(formula, s, out)) << formula;
    return TimedCalc(formula, s, out);
}

TEST(StudyHostileCounts, VaryingWindowsOverAMillionBars) {
    const FixtureSeries& s = MillionBars();
    const size_t n = s.bars.size();
    TAStudyData out;
    EXPECT_LT(WarmTimedCalc("X:HHVBARS(H,BARSCOUNT(C));", s, out), kSecond);
    // The window at the last bar is all bars: the latest of the highest highs.
    size_t best = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s.bars[i].high >= s.bars[best].high) {
            best = i;
        }
    }
    EXPECT_EQ(out.values.back(), static_cast<double>(n - 1 - best));

    EXPECT_LT(WarmTimedCalc("X:MA(C,BARSCOUNT(C));", s, out), kSecond);
    double sum = 0;
    for (size_t i = 1; i < n; ++i) {
        sum += s.bars[i].close;
    }
    EXPECT_NEAR(out.values.back(), sum / static_cast<double>(n - 1), 1e-10 * sum / static_cast<double>(n));

    EXPECT_LT(WarmTimedCalc("X:BACKSET(C>0,1000000);", s, out), kSecond);
    EXPECT_EQ(out.values, std::vector<double>(n, 1.0));
}

TEST(StudyHostileCounts, WalkBacksOverTheirBudgetFail) {
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    const uint64_t saved = GetStudyWorkBudget();
    for (const char* formula : {"X:WINNER(C);", "X:SUMBARS(V,100000000000000);"}) {
        SetStudyWorkBudget(2000);
        TAStudyData out;
        EXPECT_FALSE(CompileAndCalc(formula, s, out)) << formula;
        EXPECT_TRUE(out.values.empty()) << formula;
        SetStudyWorkBudget(saved);
        EXPECT_TRUE(CompileAndCalc(formula, s, out)) << formula;
        EXPECT_EQ(out.bars, static_cast<int>(s.bars.size()));
    }
    // The budget is per evaluation: two walk-backs in one formula share it.
    SetStudyWorkBudget(46000);
    TAStudyData out;
    EXPECT_TRUE(CompileAndCalc("X:SUMBARS(V,100000000000000);", s, out)) << "300 x 301 / 2 steps fit";
    EXPECT_FALSE(CompileAndCalc("X:SUMBARS(V,100000000000000)+SUMBARS(V,100000000000000);", s, out));
    SetStudyWorkBudget(saved);
}

}  // namespace
