// The evaluator: result layout, parameters and constants, refusals, slots read before written,
// malformed programs and the working-area limit.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "study/study_evaluator.h"
#include "study/study_functions.h"
#include "study/study_limits.h"
#include "study/tests/study_test_util.h"

namespace {

// Compiles short formulas, computes them over a fixture series and compares the values with ones
// worked out by hand or from the bars. Most tests go through CompileAndCalc; those that reuse or
// alter a program call TAF_CompileStudyFormula and TAF_CalcStudyFormula themselves. Values lie
// output after output, one per bar, and Output picks one of these columns. A refused calculation
// returns false and leaves no values. The limit test changes a setting that outlives the call, so
// it puts the old one back.
TEST(StudyEvaluator, SeriesWithoutBarsGivesFalseAndEmptyResult) {
    FixtureSeries empty;
    TAStudyData out;
    // Filled with an earlier result's shape, 3 outputs of 3 values, so the checks below show that
    // a refusal clears it and does not just leave it alone.
    out.outputLines = 3;
    out.values.assign(9, 1.0);
    EXPECT_FALSE(CompileAndCalc("X:C;", empty, out));
    EXPECT_EQ(out.outputLines, 0);
    EXPECT_EQ(out.bars, 0);
    EXPECT_TRUE(out.values.empty());
}

TEST(StudyEvaluator, ParameterCountMustMatchTheNames) {
    const FixtureSeries s = FixtureSeries::FromCloses({1, 2, 3});
    TAStudyData out;
    // Two names but one value: refused as a whole, rather than computed with M taken as 0. With 5
    // and 10 the first bar gives 1+5+10 = 16.
    EXPECT_FALSE(CompileAndCalc("X:C+N+M;", s, out, {"N", "M"}, {5}));
    EXPECT_TRUE(out.values.empty());
    EXPECT_TRUE(CompileAndCalc("X:C+N+M;", s, out, {"N", "M"}, {5, 10}));
    EXPECT_EQ(Output(out, 0), (std::vector<double>{16, 17, 18}));
}

TEST(StudyEvaluator, OutputsFollowEachOtherOutputFirst) {
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    std::vector<TABaseData> first100(s.bars.begin(), s.bars.begin() + 100);
    FixtureSeries f = s;
    f.bars = first100;
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc("A:C; B:O*2;", f, out));
    EXPECT_EQ(out.outputLines, 2);
    EXPECT_EQ(out.bars, 100);
    ASSERT_EQ(out.values.size(), 200u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(out.values[static_cast<size_t>(i)], static_cast<double>(f.bars[static_cast<size_t>(i)].close));
        // Output B starts after all 100 values of A, so bar i of B is at 100+i. Doubling a float
        // in double arithmetic is exact, which allows the comparison without a tolerance.
        EXPECT_EQ(out.values[static_cast<size_t>(100 + i)], 2.0 * f.bars[static_cast<size_t>(i)].open);
    }
}

TEST(StudyEvaluator, DrawingCallFillsConsecutiveOutputsFromItsColumn) {
    const FixtureSeries s = FixtureSeries::FromCloses({10, 20});
    TAStudyData out;
    // The five arguments become outputs 1 to 5 in their order, after A at 0, which makes six. For
    // closes 10 and 20 the condition C>15 gives 0 and 1, O is 9 and 19, and L is 8 and 18.
    ASSERT_TRUE(CompileAndCalc("A:1; STICKLINE(C>15,C,O,H,L);", s, out));
    ASSERT_EQ(out.outputLines, 6);
    EXPECT_EQ(Output(out, 1), (std::vector<double>{0, 1}));
    EXPECT_EQ(Output(out, 2), (std::vector<double>{10, 20}));
    EXPECT_EQ(Output(out, 3), (std::vector<double>{9, 19}));
    EXPECT_EQ(Output(out, 5), (std::vector<double>{8, 18}));
}

TEST(StudyEvaluator, SameProgramWithOtherParametersGivesIndependentResults) {
    const FixtureSeries s = FixtureSeries::FromCloses({1, 2, 3, 4});
    CompileResult program;
    CompileErrorInfo error;
    // Compiled with the name N alone; its value arrives with each calculation, so one program
    // serves several parameter sets.
    ASSERT_TRUE(TAF_CompileStudyFormula("X:C*N;", {"N"}, program, error));
    TAStudyData a;
    TAStudyData b;
    ASSERT_TRUE(TAF_CalcStudyFormula(s, {2}, program, a));
    ASSERT_TRUE(TAF_CalcStudyFormula(s, {-1}, program, b));
    // Checked only after b was computed, so a second run that wrote into the first one's values
    // would show here.
    EXPECT_EQ(a.values, (std::vector<double>{2, 4, 6, 8}));
    EXPECT_EQ(b.values, (std::vector<double>{-1, -2, -3, -4}));
    // A result handed in again is replaced, not appended to.
    ASSERT_TRUE(TAF_CalcStudyFormula(s, {3}, program, a));
    EXPECT_EQ(a.values, (std::vector<double>{3, 6, 9, 12}));
}

TEST(StudyEvaluator, SlotReadBeforeWrittenReadsZero) {
    const FixtureSeries s = FixtureSeries::FromCloses({5, 6, 7, 8, 9});
    TAStudyData out;
    // X and Z are read by the statements that first write them. X is then 0+1 on each bar, and Z
    // is 0*3+C, the close itself. X is assigned with := and gives no output, so Y is output 0 and
    // Z output 1.
    ASSERT_TRUE(CompileAndCalc("X:=X+1; Y:X; Z:Z*3+C;", s, out));
    EXPECT_EQ(Output(out, 0), (std::vector<double>(5, 1.0)));
    EXPECT_EQ(Output(out, 1), (std::vector<double>{5, 6, 7, 8, 9}));
    // The same thread's area now holds other values: the zero must come again.
    ASSERT_TRUE(CompileAndCalc("Q:C*100; R:C*7;", s, out));
    ASSERT_TRUE(CompileAndCalc("X:=X+1; Y:X;", s, out));
    EXPECT_EQ(Output(out, 0), (std::vector<double>(5, 1.0)));
}

TEST(StudyEvaluator, DataWordReadOnceStillGivesEveryUse) {
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    TAStudyData out;
    // Mixes long and short words for the same data, such as CLOSE with C and OPEN with O. A and F
    // are assigned with := and give no output, so CHG, B, D, E and G are columns 0 to 4.
    ASSERT_TRUE(CompileAndCalc("CHG:(CLOSE-OPEN)/OPEN*100; A:=C; B:C+A; D:OPEN; E:V; F:=H; G:F-L+O;", s, out));
    for (size_t i = 0; i < s.bars.size(); ++i) {
        const TABaseData& b = s.bars[i];
        // Widened to double before any arithmetic: computing in float would round differently and
        // break the exact comparisons below.
        const double o = b.open, c = b.close, h = b.high, l = b.low;
        // Division by a zero open is expected to give 0, not infinity or NaN.
        const double chg = o == 0 ? 0 : (c - o) / o * 100;
        EXPECT_EQ(out.values[i], chg) << i;
        EXPECT_EQ(out.values[s.bars.size() + i], c + c) << i;
        EXPECT_EQ(out.values[2 * s.bars.size() + i], o) << i;
        EXPECT_EQ(out.values[3 * s.bars.size() + i], static_cast<double>(b.volume)) << i;
        EXPECT_EQ(out.values[4 * s.bars.size() + i], h - l + o) << i;
    }
}

TEST(StudyEvaluator, EveryExecutableOpcodeHasAFunction) {
    // Both ends are included, 122 opcodes. The range starts above 1001, which the malformed
    // programs below use as an opcode the evaluator must refuse.
    for (int32_t op = 1003; op <= 1124; ++op) {
        EXPECT_NE(FindStudyFunction(op), nullptr) << op;
    }
}

struct BadProgram {
    const char* what;
    // Makes a change to a well-formed program in place. A plain function pointer is enough, as the
    // lambdas capture nothing.
    void (*spoil)(CompileResult&);
};

TEST(StudyEvaluator, MalformedProgramIsRefused) {
    const FixtureSeries s = FixtureSeries::FromCloses({1, 2, 3});
    const BadProgram cases[] = {
        {"opcode 999", [](CompileResult& p) { p.instructions[0].opcode = 999; }},
        {"compiler's own opcode", [](CompileResult& p) { p.instructions[0].opcode = 1001; }},
        {"output slot past the area", [](CompileResult& p) { p.instructions[0].output = p.slotCount; }},
        {"negative output slot", [](CompileResult& p) { p.instructions[0].output = -1; }},
        {"argument past the area", [](CompileResult& p) { p.instructions[1].args[0] = 1000000; }},
        {"argument missing within arity", [](CompileResult& p) { p.instructions[1].args[1] = -1; }},
        {"output block past the slots", [](CompileResult& p) { p.outputCount = p.slotCount + 1; }},
        {"negative slot count", [](CompileResult& p) { p.slotCount = -5; }},
        {"more constants than slots", [](CompileResult& p) { p.constants.resize(100); }},
        {"drawing group past the outputs",
         [](CompileResult& p) {
             p.instructions[1].opcode = 1004;  // three series from the one output
             // Gives the third argument a slot that is already valid, so the refusal comes from
             // the group being too long for the outputs and not from a missing argument.
             p.instructions[1].args[2] = p.instructions[1].args[0];
         }},
    };
    for (const BadProgram& c : cases) {
        // Compiled anew for each case, because spoil changes the program in place and faults would
        // otherwise pile up and hide which one was refused.
        CompileResult program;
        CompileErrorInfo error;
        ASSERT_TRUE(TAF_CompileStudyFormula("X:C+1;", {}, program, error));
        c.spoil(program);
        TAStudyData out;
        EXPECT_FALSE(TAF_CalcStudyFormula(s, {}, program, out)) << c.what;
        EXPECT_TRUE(out.values.empty()) << c.what;
    }
    // The opposite of the cases above: a program with nothing in it is accepted and gives zero
    // outputs.
    CompileResult empty;
    TAStudyData out;
    EXPECT_TRUE(TAF_CalcStudyFormula(s, {}, empty, out)) << "a program without instructions computes nothing";
    EXPECT_EQ(out.outputLines, 0);
}

TEST(StudyEvaluator, WorkingAreaAboveTheLimitIsRefusedBeforeReserving) {
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    const uint64_t saved = GetStudyAreaLimit();
    // Room for 4 columns of 300 doubles, 9600 bytes. Two columns need 4800 and fit; eight need
    // 19200 and do not.
    SetStudyAreaLimit(4 * 300 * sizeof(double));
    TAStudyData out;
    EXPECT_TRUE(CompileAndCalc("X:1;", s, out)) << "2 slots fit";
    EXPECT_FALSE(CompileAndCalc("X:C+O+H;", s, out)) << "8 slots and fields do not";
    EXPECT_TRUE(out.values.empty());
    // Restored before the last check, which shows that the limit alone caused the refusal. The
    // checks in between are EXPECT and not ASSERT, so a failed one cannot skip this line and leave
    // the small limit to later tests.
    SetStudyAreaLimit(saved);
    EXPECT_TRUE(CompileAndCalc("X:C+O+H;", s, out));
}

TEST(StudyEvaluator, AreaSizeDoesNotOverflow) {
    // A program that claims 2^31-1 slots over 300 bars needs 4.8 TB: refused, nothing reserved.
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    CompileResult program;
    CompileErrorInfo error;
    ASSERT_TRUE(TAF_CompileStudyFormula("X:1;", {}, program, error));
    // Set after compiling, so only the size calculation meets it. In signed 32-bit arithmetic
    // 0x7FFFFFFF x 300 x 8 would wrap to -2400 and pass under any limit.
    program.slotCount = 0x7FFFFFFF;
    TAStudyData out;
    EXPECT_FALSE(TAF_CalcStudyFormula(s, {}, program, out));
}

}  // namespace
