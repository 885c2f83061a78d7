// The price-series bundle as the formula engine's series: a formula computed over its bars.
#include <gtest/gtest.h>

#include <vector>

#include "clientdata/series/ta_data.h"
#include "clientdata/series/tests/series_fixture.h"
#include "study/study_formula.h"

namespace {

// The formula engine reads the bundle as its series: bars, index bars, the real-time bar.
TEST(CTADataStudySeries, AFormulaRunsOverTheBundle) {
    CTAData bundle(false);
    bundle.SetDataCycle(0);
    // Prices are whole or half numbers, which float and double hold exactly, so the results can be
    // compared for equality below.
    bundle.SetBaseDataVec(seriestest::Bars({{20240102, 10, 11, 9, 10.5f, 100, 1000},
                                            {20240103, 10.5f, 12, 10, 11.5f, 200, 2000},
                                            {20240104, 11.5f, 12, 11, 11, 300, 3000}}));
    // Index bars on the same three dates; the results expected below come from the symbol's own
    // bars alone.
    bundle.GetMISymbolDataPtr()->SetBaseDataVec(seriestest::Bars({{20240102, 3000, 3010, 2990, 3005, 1, 1},
                                                                  {20240103, 3005, 3020, 3000, 3015, 1, 1},
                                                                  {20240104, 3015, 3016, 2980, 2985, 1, 1}}));
    const StudySeries& series = bundle;
    EXPECT_EQ(series.GetRecCount(), 3);
    EXPECT_EQ(series.GetHistoryType(), 'D');
    // Positions count from 0, oldest bar first, so 20240103 is at 1.
    EXPECT_EQ(series.FindIdxByDate(qvb::xdate(20240103), 0), 1);
    EXPECT_EQ(series.GetBaseUnit(), 100);

    CompileResult program;
    CompileErrorInfo error;
    ASSERT_TRUE(TAF_CompileStudyFormula("M:(C-O)*N; H2:(H+L)/2;", {"N"}, program, error)) << error.text;
    TAStudyData out;
    // The 2 is the value of N, the one parameter named at compile time.
    ASSERT_TRUE(TAF_CalcStudyFormula(series, {2}, program, out));
    ASSERT_EQ(out.outputLines, 2);
    ASSERT_EQ(out.bars, 3);
    // Values lie line after line, three bars each: M fills 0 to 2, H2 fills 3 to 5.
    const std::vector<double> m(out.values.begin(), out.values.begin() + 3);
    const std::vector<double> h2(out.values.begin() + 3, out.values.end());
    // On the last bar M is (11 - 11.5) * 2 = -1 and H2 is (12 + 11) / 2 = 11.5.
    EXPECT_EQ(m, (std::vector<double>{1.0, 2.0, -1.0}));
    EXPECT_EQ(h2, (std::vector<double>{10.0, 11.0, 11.5}));
}

}  // namespace
