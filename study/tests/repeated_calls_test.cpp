// A call repeated in a formula with the same inputs takes the first call's result; one whose
// inputs differ, or whose first result was written over, is computed again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "study/keyword_table.h"
#include "study/tests/fixture_series.h"
#include "study/tests/study_test_util.h"

namespace {

TEST(StudyRepeatedCalls, RepeatsGiveTheFirstCallsValuesAndDifferentInputsTheirOwn) {
    const FixtureSeries s = FixtureSeries::FromCloses({10, 12, 11, 15, 14, 18, 17, 16, 20, 19});
    struct Case {
        const char* formula;
        const char* alone;  // each output computed on its own
        std::vector<std::string> names = {};
        std::vector<double> values = {};
    };
    const Case cases[] = {
        {"A:STD(C,3); B:STD(C,3)+0;", "A:STD(C,3); B:STD(C,3);"},
        {"MID:MA(C,3); UP:MID+2*STD(C,3); LO:MID-2*STD(C,3);",
         "MID:MA(C,3); UP:MA(C,3)+2*STD(C,3); LO:MA(C,3)-2*STD(C,3);"},
        {"A:MA(C,3); B:MA(C,4);", "A:MA(C,3); B:MA(C,4);"},
        {"A:MA(C,3); B:MA(O,3);", "A:MA(C,3); B:MA(O,3);"},
        {"A:MA(C,N); B:MA(C,3);", "A:MA(C,N); B:MA(C,3);", {"N"}, {2}},
        {"A:REF(C,1); B:REF(REF(C,1),1); D:REF(C,1);", "A:REF(C,1); B:REF(C,2); D:REF(C,1);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        TAStudyData got;
        TAStudyData want;
        ASSERT_TRUE(CompileAndCalc(c.formula, s, got, c.names, c.values));
        ASSERT_TRUE(CompileAndCalc(c.alone, s, want, c.names, c.values));
        ASSERT_EQ(got.outputLines, want.outputLines);
        for (int k = 0; k < got.outputLines; ++k) {
            EXPECT_EQ(Output(got, k), Output(want, k)) << "output " << k;
        }
    }
}

// Programs are plain data a caller may build: a slot written again between two calls makes
// their inputs differ, and a first result written over is not taken.
TEST(StudyRepeatedCalls, ASlotWrittenBetweenTheCallsIsReadAgain) {
    const FixtureSeries s = FixtureSeries::FromCloses({10, 12, 11, 15, 14, 18});
    const auto op = [](const char* word) { return FindKeyword(word)->value; };
    CompileResult program;
    program.constants = {2};  // slot 0
    program.outputCount = 4;  // slots 1 to 4
    program.outputs.resize(4);
    program.slotCount = 6;    // slot 5: a temporary
    const int32_t none[5] = {-1, -1, -1, -1, -1};
    const auto word = [&](const char* w, int32_t out) {
        CompileInstruction in{op(w), {}, out};
        std::copy(none, none + 5, in.args);
        return in;
    };
    const auto ma = [&](int32_t out) { return CompileInstruction{op("MA"), {5, 0, -1, -1, -1}, out}; };
    program.instructions = {
        word("CLOSE", 5), ma(2), word("OPEN", 2),  // the first result written over
        ma(3),                                     // so computed again
        word("OPEN", 5), ma(4),                    // its input written again
        word("CLOSE", 1),
    };
    TAStudyData got;
    ASSERT_TRUE(TAF_CalcStudyFormula(s, {}, program, got));
    TAStudyData want;
    ASSERT_TRUE(CompileAndCalc("AA:C; BB:O; DD:MA(C,2); EE:MA(O,2);", s, want));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Output(got, k), Output(want, k)) << "output " << k;
    }
}

}  // namespace
