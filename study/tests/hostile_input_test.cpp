// Formulas come from user files and downloads: hostile ones end in a refusal or a harmless
// result, quickly, without deep recursion or large allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "study/study_formula_compiler.h"
#include "study/study_limits.h"
#include "study/tests/study_test_util.h"

namespace {

// The whole size is reserved once, so the appends do not reallocate. n must not be negative: the
// cast would turn it into a huge size and reserve would throw.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// formula owns its bytes and its length, so a row can hold a NUL and text behind it.
struct HostileCase {
    const char* what;
    std::string formula;
    int32_t code;  // 0: compiles
};

TEST(StudyHostileInput, CompileBoundsAndOutcomes) {
    // Sizes sit around the bounds: 30,000 closed pairs make 60,004 bytes, within 64 KiB, so it is
    // the nesting bound that refuses them. 65,533 spaces plus the 4 bytes of X:C; are one byte
    // over the limit, 65,532 plus 4 just meet it. The NUL row passes its length of 12, since a
    // plain literal would stop at the NUL.
    const HostileCase cases[] = {
        // The length bound comes first; the nesting bound holds within it.
        {"100,000 nested parentheses", "X:" + std::string(100000, '(') + "C", CE_TOO_LONG},
        {"30,000 nested and closed", "X:" + std::string(30000, '(') + "C" + std::string(30000, ')') + ";", CE_TOO_DEEP},
        {"256 parentheses deep", "X:" + std::string(256, '(') + "C" + std::string(256, ')') + ";", 0},
        {"257 parentheses deep", "X:" + std::string(257, '(') + "C" + std::string(257, ')') + ";", CE_TOO_DEEP},
        {"nested calls", "X:" + Repeat("ABS(", 300) + "C" + std::string(300, ')') + ";", CE_TOO_DEEP},
        {"nested signs", "X:" + Repeat("-(", 200) + "C" + std::string(200, ')') + ";", CE_TOO_DEEP},
        {"1 MiB text", "X:" + std::string(1 << 20, 'C') + ";", CE_TOO_LONG},
        {"64 KiB and one byte", std::string(64 * 1024 - 3, ' ') + "X:C;", CE_TOO_LONG},
        {"64 KiB exactly", std::string(64 * 1024 - 4, ' ') + "X:C;", 0},
        {"an unclosed comment at the end of 64 KiB", "X:C;{" + std::string(60000, 'x'), 0},
        {"a 60,000-byte word", "X:" + std::string(60000, 'A') + ";", CE_INCOMPLETE},
        {"a 60,000-digit number", "X:" + std::string(60000, '9') + ";", 0},
        {"a 60,000-byte string literal", "X:'" + std::string(60000, 'x') + "';", 0},
        {"a NUL ends the text", std::string("X:C;\0Y:FOO(;", 12), 0},
        {"only separators", std::string("\x7f\x80\xa0\xff", 4), CE_INCOMPLETE},
        {"a lead byte at the very end", "X:C;\xb0", CE_INCOMPLETE},
        {"a lead byte before the statement's end", "X:C+\xb0;", CE_INCOMPLETE},
        {"5,000 statements", Repeat("A:=C;", 1) + [] {
             // Names run from X0 to X4999, so no two outputs share one. With A:=C; the text is
             // 38,895 bytes, which the length bound lets through.
             std::string s;
             for (int i = 0; i < 5000; ++i) {
                 s += "X" + std::to_string(i) + ":A;";
             }
             return s;
         }(),
         0},
        {"5,000 empty statements", Repeat(";", 5000) + "X:C;", CE_INCOMPLETE},
        {"5,000 blank statements", Repeat(" \r\n", 5000) + "X:C;", 0},
        {"REF of the no-value mark", "X:REF(C,DRAWNULL);", 0},
    };
    for (const HostileCase& c : cases) {
        CompileResult program;
        CompileErrorInfo error;
        const bool ok = TAF_CompileStudyFormula(c.formula, {}, program, error);
        EXPECT_EQ(ok, c.code == 0) << c.what << ": code " << error.code;
        if (!ok) {
            EXPECT_EQ(error.code, c.code) << c.what;
            // A statement's place counts from the start of the text, a token's from the start of
            // its statement, so each is held against a different length.
            EXPECT_LE(error.statementStart + error.statementLength, static_cast<int32_t>(c.formula.size())) << c.what;
            EXPECT_LE(error.tokenStart + error.tokenLength, error.statementLength) << c.what;
        }
    }
}

// 400 nines exceed the largest double, about 1.8e308, and become infinity; 1e-401 lies below the
// smallest double, about 4.9e-324, and becomes 0.
TEST(StudyHostileInput, HugeNumberIsInfiniteNotZero) {
    CompileResult program;
    CompileErrorInfo error;
    ASSERT_TRUE(TAF_CompileStudyFormula("X:" + std::string(400, '9') + "+0." + std::string(400, '0') + "1;", {},
                                        program, error));
    ASSERT_EQ(program.constants.size(), 2u);
    EXPECT_TRUE(std::isinf(program.constants[0]));
    EXPECT_EQ(program.constants[1], 0);
}

TEST(StudyHostileInput, FiveThousandStatementsEvaluate) {
    std::string text = "A:=C;";
    for (int i = 0; i < 5000; ++i) {
        text += "X" + std::to_string(i) + ":A*" + std::to_string(i % 7) + ";";
    }
    // The text is 48,895 bytes. Checked first, so that a failure below cannot come from the length
    // bound.
    ASSERT_LE(text.size(), 64u * 1024);
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc(text, s, out));
    EXPECT_EQ(out.outputLines, 5000);
    // Values lie output after output, 300 bars each, so this is the last bar of the last output.
    // 4999 % 7 is 1, which makes the expected value the close itself. A:= adds no output, or the
    // index would be off by one line.
    EXPECT_EQ(out.values[4999 * 300 + 299], static_cast<double>(s.bars[299].close) * (4999 % 7));
}

TEST(StudyHostileInput, EvaluationOutcomes) {
    const FixtureSeries s = FixtureSeries::FromCloses({3, -7, 0, 7.9, 10});
    const struct {
        const char* formula;
        // False covers a refusal by the compiler as well as a failed evaluation; the loop accepts
        // either.
        bool computes;
        std::vector<double> values;
    } cases[] = {
        {"X:MOD(C,0);", true, {0, 0, 0, 0, 0}},
        {"X:MOD(C,-0.5);", true, {0, 0, 0, 0, 0}},
        {"X:MOD(C*1E308,C);", false, {}},
        {"X:DYNAINFO(99);", true, {0, 0, 0, 0, 0}},
        {"X:DYNAINFO(99999999999999999999999);", true, {0, 0, 0, 0, 0}},
        {"X:RGB(99999999999999999999999,0,0);", true, {255, 255, 255, 255, 255}},
        {"X:REF(C,DRAWNULL);", true, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TAStudyData out;
        CompileResult program;
        CompileErrorInfo error;
        const bool compiled = TAF_CompileStudyFormula(c.formula, {}, program, error);
        if (!compiled) {
            EXPECT_FALSE(c.computes) << c.formula;
            continue;
        }
        EXPECT_EQ(TAF_CalcStudyFormula(s, {}, program, out), c.computes) << c.formula;
        if (c.computes) {
            EXPECT_EQ(out.values, c.values) << c.formula;
        }
    }
}

TEST(StudyHostileInput, AreaAboveLoweredLimitFailsBeforeReserving) {
    FixtureSeries s;
    s.bars.resize(10000);  // 80 kB per slot
    // The lowered limit outlasts this test unless it is put back. The checks up to the restore are
    // EXPECTs for that reason: a failing ASSERT would return early and leave later tests with the
    // small limit.
    const uint64_t saved = GetStudyAreaLimit();
    SetStudyAreaLimit(400000);
    TAStudyData out;
    // Five columns of 10,000 doubles are exactly 400,000 bytes, so the limit itself is still
    // accepted.
    EXPECT_TRUE(CompileAndCalc("X:C+1;", s, out)) << "4 slots and a field: 400 kB";
    EXPECT_FALSE(CompileAndCalc("X:C+1+O+H+L+V;", s, out)) << "more than 400 kB";
    // out still held the first formula's values before the failed call, so this also shows that
    // they are dropped.
    EXPECT_TRUE(out.values.empty());
    SetStudyAreaLimit(saved);
}

}  // namespace
