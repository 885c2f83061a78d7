// Compiling and computing on four threads at once over one shared series: every thread gets the
// results a single thread gets (each keeps its own working area; the keyword index is shared).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "study/tests/study_test_util.h"

namespace {

TEST(StudyThreads, FourThreadsCompileAndComputeAtOnce) {
    const FixtureSeries series = FixtureSeries::Load(StudyTestData(), "daily");
    const std::vector<std::string> formulas = {
        "CHG:(CLOSE-OPEN)/OPEN*100;",
        "X:IF(C>O,C-O,O-C); Y:MOD(V/100,7)+RGB(C,O,H);",
        "A:=C*N; B:A/M; D:CAPITAL+INDEXC+DYNAINFO(7);",
        "X:=X+1; Y:X+LOG(C)+SQRT(H-L)+FROMOPEN+PERIOD;",
        "MA5:MA(C,5);",  // refused at evaluation: no function yet
        "X:C*/O;",       // refused at compile
    };
    struct Expected {
        bool compiled = false;
        bool computed = false;
        std::vector<double> values;
    };
    std::vector<Expected> expected(formulas.size());
    for (size_t i = 0; i < formulas.size(); ++i) {
        CompileResult program;
        CompileErrorInfo error;
        expected[i].compiled = TAF_CompileStudyFormula(formulas[i], {"N", "M"}, program, error);
        TAStudyData out;
        expected[i].computed = expected[i].compiled && TAF_CalcStudyFormula(series, {2, 4}, program, out);
        expected[i].values = out.values;
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            TAStudyData out;  // handed in again and again, as a chart pane does
            for (int round = 0; round < 50; ++round) {
                const size_t i = static_cast<size_t>(t + round) % formulas.size();
                CompileResult program;
                CompileErrorInfo error;
                const bool compiled = TAF_CompileStudyFormula(formulas[i], {"N", "M"}, program, error);
                const bool computed = compiled && TAF_CalcStudyFormula(series, {2, 4}, program, out);
                if (compiled != expected[i].compiled || computed != expected[i].computed ||
                    (computed && out.values != expected[i].values)) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
