// Operators, choices, logic and maths on hand-computed vectors, the saturating whole-number
// conversion, and the unrolled loops against plain ones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "study/saturate.h"
#include "study/study_evaluator.h"
#include "study/study_functions.h"
#include "study/tests/study_test_util.h"

namespace {

// One row of the hand-computed table. Each close becomes one bar, and `expected` holds one value
// per bar of the formula's first output. An empty `expected` means that no exact values are set
// and the results need only be finite.
struct VectorCase {
    std::string formula;
    std::vector<double> closes;
    std::vector<double> expected;
};

TEST(StudyValueFunctions, HandComputedVectors) {
    const std::vector<double> c5 = {3, -7, 0, 7.9, 10};
    // Some rows worked by hand: MOD drops the fractions of both operands first, so MOD(7.9,2.5) is
    // 7 mod 2 = 1, and MOD(C,0.5) has divisor 0 and gives 0. The remainder keeps the sign of the
    // first operand: -7 by -3 gives -1. RGB takes red from the lowest byte, so close -7 wraps to
    // 249 and green 1 adds 256, while a red of exactly 256 wraps to 0. IFN picks its second
    // argument where the condition is false, the reverse of IF.
    const VectorCase cases[] = {
        {"X:C/0;", c5, {0, 0, 0, 0, 0}},
        {"X:0/0;", c5, {0, 0, 0, 0, 0}},
        {"X:C/(C-3);", c5, {0, 0.7, 0, 7.9 / 4.9, 10 / 7.0}},
        {"X:MOD(7.9,2.5);", c5, {1, 1, 1, 1, 1}},
        {"X:MOD(C,2);", c5, {1, -1, 0, 1, 0}},
        {"X:MOD(C,0);", c5, {0, 0, 0, 0, 0}},
        {"X:MOD(C,0.5);", c5, {0, 0, 0, 0, 0}},
        {"X:MOD(C,-3);", c5, {0, -1, 0, 1, 1}},
        {"X:MOD(C,99999999999999999999999);", c5, {3, -7, 0, 7, 10}},
        {"X:MOD(99999999999999999999999,C);", c5, {}},
        {"X:BETWEEN(5,1,10);", c5, {1, 1, 1, 1, 1}},
        {"X:BETWEEN(5,10,1);", c5, {0, 0, 0, 0, 0}},
        {"X:BETWEEN(10,1,10);", c5, {1, 1, 1, 1, 1}},
        {"X:BETWEEN(C,0,7.95);", c5, {1, 0, 1, 1, 0}},
        {"X:RGB(255,0,0);", c5, {255, 255, 255, 255, 255}},
        {"X:RGB(256,0,0);", c5, {0, 0, 0, 0, 0}},
        {"X:RGB(0,0,255);", c5, {16711680, 16711680, 16711680, 16711680, 16711680}},
        {"X:RGB(C,1,0);", c5, {259, 249 + 256, 256, 263, 266}},
        {"X:IF(C>O,1,-1);", {1, 2, 3}, {1, 1, 1}},
        {"X:IF(C>3,C,-C);", c5, {-3, 7, 0, 7.9, 10}},
        {"X:IFN(C>3,C,-C);", c5, {3, -7, 0, -7.9, -10}},
        {"X:IFF(C,1,2);", c5, {1, 1, 2, 1, 1}},
        {"X:MAX(C,3);", c5, {3, 3, 3, 7.9, 10}},
        {"X:MIN(C,3);", c5, {3, -7, 0, 3, 3}},
        {"X:ABS(C);", c5, {3, 7, 0, 7.9, 10}},
        {"X:INTPART(C-10.7);", c5, {-7, -17, -10, -2, 0}},
        {"X:CEILING(C/4);", c5, {1, -1, 0, 2, 3}},
        {"X:FLOOR(C/4);", c5, {0, -2, 0, 1, 2}},
        {"X:-C+1;", c5, {-2, 8, 1, -6.9, -9}},
        {"X:REVERSE(C);", c5, {-3, 7, -0.0, -7.9, -10}},
        {"X:C>3 AND C<10;", c5, {0, 0, 0, 1, 0}},
        {"X:C>3 OR C<0;", c5, {0, 1, 0, 1, 1}},
        {"X:NOT(C);", c5, {0, 0, 1, 0, 0}},
        {"X:~(C>3);", c5, {1, 1, 1, 0, 0}},
        {"X:C=3;", c5, {1, 0, 0, 0, 0}},
        {"X:C<>3;", c5, {0, 1, 1, 1, 1}},
        {"X:C!=3;", c5, {0, 1, 1, 1, 1}},
        {"X:C>=7.9;", c5, {0, 0, 0, 1, 1}},
        {"X:C<=0;", c5, {0, 1, 1, 0, 0}},
        {"X:C<0;", c5, {0, 1, 0, 0, 0}},
        {"X:2+3*4-8/2/2;", c5, {12, 12, 12, 12, 12}},
        {"X:POW(2,C);", {3, -1, 0.5}, {8, 0.5, std::sqrt(2.0)}},
        {"X:SQRT(C);", {4, 2.25}, {2, 1.5}},
        {"X:LOG(C);", {1000, 0.01}, {3, -2}},
    };
    for (const VectorCase& c : cases) {
        const FixtureSeries s = FixtureSeries::FromCloses(c.closes);
        TAStudyData out;
        // A formula that fails to compile or compute ends the whole test here, because `out` would
        // hold nothing worth comparing; the later rows are then not run.
        ASSERT_TRUE(CompileAndCalc(c.formula, s, out)) << c.formula;
        // Only the row with the huge first operand of MOD comes this way. It still runs over the
        // zero and negative closes, and every bar must come out as a finite number.
        if (c.expected.empty()) {
            for (double v : out.values) {
                EXPECT_TRUE(std::isfinite(v)) << c.formula;
            }
            continue;
        }
        const std::vector<double> got = Output(out, 0);
        // The sizes must agree before the loop indexes `expected` by the bars of `got`.
        ASSERT_EQ(got.size(), c.expected.size()) << c.formula;
        // The tolerance is absolute near zero and relative for larger values: 1e-6 at 0 and 8.9e-6
        // at 7.9, where rounding to a float costs less than 2.4e-7.
        for (size_t i = 0; i < got.size(); ++i) {
            // The closes are 32-bit floats: 7.9 is not 7.9.
            EXPECT_NEAR(got[i], c.expected[i], 1e-6 * (1 + std::fabs(c.expected[i]))) << c.formula << " bar " << i;
        }
    }
}

// Unlike division by zero, which gives 0, logarithms and roots outside their domain hand on
// infinity or NaN. Values are stored output after output, three bars each: A is at 0 to 2, B at 3
// to 5, D at 6 to 8. So index 4 is SQRT(-1), index 5 is SQRT(4) = 2 and index 6 is LOG(0).
TEST(StudyValueFunctions, MathsOutsideTheDomainPassesOn) {
    const FixtureSeries s = FixtureSeries::FromCloses({0, -1, 4});
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc("A:LN(C); B:SQRT(C); D:LOG(C);", s, out));
    EXPECT_TRUE(std::isinf(out.values[0]) && out.values[0] < 0);
    EXPECT_TRUE(std::isnan(out.values[1]));
    EXPECT_TRUE(std::isnan(out.values[4]));
    EXPECT_EQ(out.values[5], 2);
    EXPECT_TRUE(std::isinf(out.values[6]));
}

struct TruncCase {
    double value;
    int64_t expected;
};

TEST(StudyValueFunctions, WholeNumberConversionSaturates) {
    // Fractions are cut towards zero, and NaN becomes 0. 9223372036854775808 is 2^63, one more
    // than the largest int64_t, so a plain cast would be undefined there; -2^63 still fits
    // exactly. The last row, 2^62, shows that large values within the range pass through
    // unchanged.
    const TruncCase cases[] = {
        {0, 0},
        {-2.7, -2},
        {2.7, 2},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<int64_t>::min()},
        {kStudyNoValue, std::numeric_limits<int64_t>::max()},
        {-kStudyNoValue, std::numeric_limits<int64_t>::min()},
        {9223372036854775808.0, std::numeric_limits<int64_t>::max()},
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
        {4611686018427387904.0, int64_t{1} << 62},
    };
    for (const TruncCase& c : cases) {
        EXPECT_EQ(TruncToInt64(c.value), c.expected) << c.value;
    }
}

// Every value-by-value function against a plain loop, for lengths that leave 0 to 3 bars after
// the four-bar steps, with the output as a separate series and as its own first argument.
TEST(StudyValueFunctions, UnrolledLoopsMatchPlainLoops) {
    // `plain` takes three arguments for every opcode so that one table fits functions of one, two
    // or three inputs; the lambdas ignore what they don't use. They capture nothing, which is what
    // lets them convert to a function pointer.
    struct Fn {
        int32_t opcode;
        double (*plain)(double, double, double);
    };
    // The expressions spell out the edge rules too: 1013 gives 0 for a zero divisor, and 1084 and
    // 1085 differ only in which branch a zero condition selects.
    const Fn fns[] = {
        {1014, [](double a, double b, double) { return a + b; }},
        {1015, [](double a, double b, double) { return a - b; }},
        {1012, [](double a, double b, double) { return a * b; }},
        {1013, [](double a, double b, double) { return b == 0 ? 0 : a / b; }},
        {1017, [](double a, double, double) { return -a; }},
        {1018, [](double a, double b, double) { return double(a > b); }},
        {1019, [](double a, double b, double) { return double(a < b); }},
        {1020, [](double a, double b, double) { return double(a <= b); }},
        {1021, [](double a, double b, double) { return double(a >= b); }},
        {1022, [](double a, double b, double) { return double(a == b); }},
        {1023, [](double a, double b, double) { return double(a != b); }},
        {1024, [](double a, double b, double) { return double(a != 0 && b != 0); }},
        {1025, [](double a, double b, double) { return double(a != 0 || b != 0); }},
        {1011, [](double a, double, double) { return double(a == 0); }},
        {1016, [](double, double b, double) { return b; }},
        {1084, [](double a, double b, double c) { return a == 0 ? c : b; }},
        {1085, [](double a, double b, double c) { return a == 0 ? b : c; }},
        {1086, [](double a, double b, double) { return b < a ? a : b; }},
        {1087, [](double a, double b, double) { return b > a ? a : b; }},
        {1090, [](double a, double, double) { return std::fabs(a); }},
        {1105, [](double a, double b, double c) { return double(b <= a && a <= c); }},
    };
    // The functions are called directly, without a compiled formula, so the context needs only a
    // one-bar series and empty objects. The length under test goes in as `n`, apart from the bar
    // count in the context.
    const FixtureSeries s = FixtureSeries::FromCloses({1});
    const CompileResult program;
    TAStudyData result;
    const std::vector<double> params;
    // Length 0 covers the empty call, 1 to 3 run without a full four-bar step, and 9 makes two
    // full steps and leaves one bar.
    for (int n = 0; n <= 9; ++n) {
        std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n)), c(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // `a` repeats -2, 0, 2, -1, 1, which brings in both signs and a zero condition. `b` is
            // 0 at bar 3, where `a` is -1, so the zero divisor is met once n reaches 4. All the
            // inputs are exact in binary.
            a[static_cast<size_t>(i)] = (i * 7 % 5) - 2.0;
            b[static_cast<size_t>(i)] = (i * 3 % 4) - 1.5 + (i % 3 == 0 ? 0.5 : 0);
            c[static_cast<size_t>(i)] = i - 4.0;
        }
        for (const Fn& f : fns) {
            StudyCalcContext ctx{s, s.bars, params, program, result};
            const StudyFunction function = FindStudyFunction(f.opcode);
            ASSERT_NE(function, nullptr) << f.opcode;
            // One slot more than n, filled with 99, serves as a guard behind the output; it also
            // gives the call real storage when n is 0.
            std::vector<double> out(static_cast<size_t>(n) + 1, 99.0);
            const double* args[5] = {a.data(), b.data(), c.data(), nullptr, nullptr};
            function(ctx, n, out.data(), args);
            // A fresh copy for each function, since the call overwrites its own first argument;
            // `a` must stay intact for the expected values and for the next opcode.
            std::vector<double> inPlace = a;
            const double* args2[5] = {inPlace.data(), b.data(), c.data(), nullptr, nullptr};
            function(ctx, n, inPlace.data(), args2);
            for (int i = 0; i < n; ++i) {
                const size_t k = static_cast<size_t>(i);
                const double want = f.plain(a[k], b[k], c[k]);
                // Exact equality is meant here, not a tolerance: both sides apply the same
                // operation to the same doubles.
                EXPECT_EQ(out[k], want) << "opcode " << f.opcode << " n " << n << " bar " << i;
                EXPECT_EQ(inPlace[k], want) << "opcode " << f.opcode << " n " << n << " bar " << i << " in place";
            }
            EXPECT_EQ(out[static_cast<size_t>(n)], 99.0) << "opcode " << f.opcode << " wrote past n " << n;
        }
    }
}

}  // namespace
