// The pane study over the real series: compile and calculate, parameter values in
// TAStudyUsage.ini, default line colours, how each output style and the main chart types widen
// the range, and the tower rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/internal/ta_study.h"
#include "chart/tests/chart_fixture.h"
#include "platform/sys/profile.h"

namespace {

using charttest::ChartInstall;
using charttest::UserStudy;

using PaneStudy = ChartInstall;

TEST_F(PaneStudy, ParameterValuesComeFromTheUsageFile) {
    CTAState state;
    CTAWindow pane(nullptr, &state, "0");
    // The mark makes this the main pane and must come before SetStudy, because MA is refused on a
    // study pane.
    pane.SetMark("0", 1);
    ASSERT_TRUE(pane.SetStudy("MA"));
    EXPECT_EQ(pane.GetTAStudyPtr()->paramValues, (std::vector<int32_t>{5, 10, 20, 60})) << "the defaults";

    const std::string usage = tree_.sys("TA/TAStudyUsage.ini");
    // Only M2 is written, so the next SetStudy must mix sources: 13 from the file and the defaults
    // for the other three.
    WritePrivateProfileString("MA", "M2", "13", usage.c_str());
    ASSERT_TRUE(pane.SetStudy("MA"));
    CTAStudy& ma = *pane.GetTAStudyPtr();
    EXPECT_EQ(ma.paramValues, (std::vector<int32_t>{5, 13, 20, 60}));

    // A change in memory reaches the file only through SaveParamValues. M4 was never written
    // before, so reading 60 instead of the fallback 0 shows that unchanged parameters are saved
    // too.
    ma.paramValues[0] = 8;
    ma.SaveParamValues();
    EXPECT_EQ(GetPrivateProfileInt("MA", "M1", 0, usage.c_str()), 8u);
    EXPECT_EQ(GetPrivateProfileInt("MA", "M4", 0, usage.c_str()), 60u);
}

TEST_F(PaneStudy, LinesWithoutColoursTakeTheSixLineColoursInTurn) {
    // Eight lines meet six default colours. L7 wraps around to the first one, and L8 brings its
    // own, so it takes none from the row.
    AddStudy(UserStudy("SEVEN", "L1:1;L2:2;L3:3;L4:4;L5:5;L6:6;L7:7;L8:8,COLORRED;", STUDY_PLACE_SUB));
    CTAState state;
    CTAWindow pane(nullptr, &state, "1");
    ASSERT_TRUE(pane.SetStudy("SEVEN"));
    const CTAStudy& study = *pane.GetTAStudyPtr();
    ASSERT_TRUE(study.compileOk);
    std::vector<COLORREF> colours;
    for (const OutputStyle& line : study.compiled.outputs) {
        // Only the first colour of each output is compared. at(0) throws if an output has no
        // colour, so a missing default fails the test.
        colours.push_back(static_cast<COLORREF>(line.colors.at(0)));
    }
    const TASettings& s = g_TASettings;
    // Colours 14 to 19 are the six defaults, then 14 comes again for L7. COLORREF keeps red in the
    // low byte, so COLORRED is 0x0000FF.
    EXPECT_EQ(colours, (std::vector<COLORREF>{s.Color(14), s.Color(15), s.Color(16), s.Color(17), s.Color(18),
                                              s.Color(19), s.Color(14), 0x0000FF}));
}

TEST_F(PaneStudy, CalculationAndLineValues) {
    // The formula lacks an operand after the plus sign, so it can be stored as a study but cannot
    // compile.
    AddStudy(UserStudy("BROKEN", "X:C+;", STUDY_PLACE_SUB));
    CTAData data(false);
    ReadSeries(data);
    CTAState state;
    state.ResetState(&data);
    CTAWindow pane(nullptr, &state, "1");
    ASSERT_TRUE(pane.SetStudy("MACD"));
    const CTAStudy& macd = *pane.GetTAStudyPtr();
    EXPECT_TRUE(macd.compileOk);
    EXPECT_FALSE(macd.calcOk) << "not calculated yet";
    // SetStudy compiles but does not calculate, so even a valid line and bar give kStudyNoValue
    // until CalcStudy has run.
    EXPECT_EQ(macd.GetLineValue(0, 10), kStudyNoValue);
    pane.CalcStudy();
    ASSERT_TRUE(macd.calcOk);
    EXPECT_EQ(macd.result.bars, static_cast<int>(charttest::kBars));
    // The two nearest bad bars are tried, one before the first and one past the last. Bad line
    // numbers follow, and each must give the no-value mark instead of reading outside the results.
    for (int bad : {-1, static_cast<int>(charttest::kBars)}) {
        EXPECT_EQ(macd.GetLineValue(0, bad), kStudyNoValue) << bad;
    }
    EXPECT_EQ(macd.GetLineValue(-1, 10), kStudyNoValue);
    EXPECT_EQ(macd.GetLineValue(99, 10), kStudyNoValue);
    EXPECT_NE(macd.GetLineValue(0, 299), kStudyNoValue);

    // SetStudy succeeds even for a formula that does not compile; the failure shows only in
    // compileOk, and CalcStudy then leaves calcOk false. The study is fetched from the pane again
    // because macd was taken for the previous one.
    ASSERT_TRUE(pane.SetStudy("BROKEN"));
    pane.CalcStudy();
    EXPECT_FALSE(pane.GetTAStudyPtr()->compileOk);
    EXPECT_FALSE(pane.GetTAStudyPtr()->calcOk);
    // With no calculated line to widen it, the range falls back to 0 to 100, so the pane still has
    // a usable scale.
    pane.CalcMaxMin();
    double max = 0;
    double min = 0;
    pane.GetMaxMin(max, min);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(min, 0);
}

// How each style widens the range over the visible bars, as one table of formulas.
TEST_F(PaneStudy, WideningByStyle) {
    struct Case {
        const char* formula;
        double min, max;
    };
    // Outputs widen the range in the order they are written. VOLSTICK sets the lower end to 0, so
    // a -50 line before it is lost while one after it still counts. C>0 and C<0 serve as
    // conditions that hold on every bar or on none. In the second DRAWLINE case the end at 500
    // never applies, so X at 130 gives the maximum. For DRAWBAND only 110 and 150 count; if the
    // other two arguments did, the maximum would be 65280.
    const std::vector<Case> cases = {
        {"VV:1000,VOLSTICK;", 0, 1000},
        {"N:-50;VV:1000,VOLSTICK;", 0, 1000},  // VOLSTICK forces 0 after a negative line
        {"VV:1000,VOLSTICK;N:-50;", -50, 1000},
        {"S:C-100,STICK;", -100 + 0, 0},      // checked against the closes below
        {"STICKLINE(C>0,100,200,1,0);", 100, 200},
        {"STICKLINE(C<0,100,200,1,0);", 0, 100},  // no true condition: nothing widened
        {"DRAWLINE(C>0,120,C>0,140,0);", 120, 140},
        {"DRAWLINE(C>0,120,C<0,500,0);X:130;", 120, 130},
        {"DRAWBAND(110,255,150,65280);", 110, 150},
        {"PLOYLINE(C>0,111);X:99;", 99, 111},
        {"PLOYLINE(C<0,111);X:99;Y:98;", 98, 99},
        {"X:IF(C>0,DRAWNULL,5);Y:7;Z:9;", 7, 9},  // missing values never widen
        {"DRAWTEXT(C>0,500,'A');X:1;Y:2;", 1, 2},  // text styles widen nothing
        {"X:1,CROSSDOT;Y:3,POINTDOT;Z:2,CIRCLEDOT;", 1, 3},
    };
    CTAData data(false);
    ReadSeries(data);
    const std::vector<TABaseData>& bars = data.GetBaseDataVec();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        // Each formula gets a name of its own, W0, W1 and so on, so no case can pick up the study
        // of an earlier one.
        const std::string name = "W" + std::to_string(n++);
        AddStudy(UserStudy(name, c.formula, STUDY_PLACE_SUB));
        CTAState state;
        state.ResetState(&data);
        CTAWindow pane(nullptr, &state, "1");
        ASSERT_TRUE(pane.SetStudy(name.c_str()));
        // The order matters: CalcMaxMin widens by calculated lines, and GetMaxMin only hands out
        // what CalcMaxMin found.
        pane.CalcStudy();
        ASSERT_TRUE(pane.GetTAStudyPtr()->calcOk);
        pane.CalcMaxMin();
        double max = 0;
        double min = 0;
        pane.GetMaxMin(max, min);
        // This case depends on the series, so its limits come from the visible closes and the
        // numbers in the table are not used. Both ends must follow the closes less 100, which
        // shows that STICK does not pull in 0 as VOLSTICK does.
        if (std::string(c.formula) == "S:C-100,STICK;") {
            double lo = 1e9;
            double hi = -1e9;
            for (int i = state.from; i <= state.to; ++i) {
                lo = std::min<double>(lo, bars[static_cast<size_t>(i)].close - 100.0);
                hi = std::max<double>(hi, bars[static_cast<size_t>(i)].close - 100.0);
            }
            EXPECT_NEAR(min, lo, 1e-4);
            EXPECT_NEAR(max, hi, 1e-4);
            continue;
        }
        EXPECT_DOUBLE_EQ(min, c.min);
        EXPECT_DOUBLE_EQ(max, c.max);
    }
}

// The main pane widens by the price series in its chart type: nothing for 0, the closes for the
// lines, highs and lows for candles, bars and tower.
TEST_F(PaneStudy, MainPaneWidensByItsChartType) {
    // NODRAW keeps the study's own line from widening anything, so whatever the pane's range shows
    // comes from the price series.
    AddStudy(UserStudy("QUIET", "X:C,NODRAW;", STUDY_PLACE_MAIN));
    CTAData data(false);
    ReadSeries(data);
    CTAState state;
    state.ResetState(&data);
    double lowClose = 1e9, highClose = -1e9, low = 1e9, high = -1e9;
    for (int i = state.from; i <= state.to; ++i) {
        const TABaseData& bar = data.GetBaseDataVec()[static_cast<size_t>(i)];
        lowClose = std::min<double>(lowClose, bar.close);
        highClose = std::max<double>(highClose, bar.close);
        low = std::min<double>(low, bar.low);
        high = std::max<double>(high, bar.high);
    }
    // The outstanding high must lie among the visible bars; otherwise the candle types would not
    // be tested against it.
    EXPECT_EQ(high, 20.0) << "the hand-set highest high is visible";
    struct Case {
        int type;
        double min, max;
    };
    // Type 0 draws no prices, so the pane shows the fallback 0 to 100. The other types differ in
    // whether they use closes or highs and lows.
    for (const Case& c : std::vector<Case>{{0, 0, 100}, {4, lowClose, highClose}, {5, lowClose, highClose},
                                           {2, low, high}, {3, low, high}, {6, low, high}, {7, low, high}}) {
        SCOPED_TRACE(c.type);
        CTAWindow pane(nullptr, &state, "0");
        pane.SetMark("0", 1);
        ASSERT_TRUE(pane.SetStudy("QUIET"));
        // The type is set after SetStudy, because a main pane takes over the chart type of its
        // study and would overwrite an earlier value.
        state.mainChartType = c.type;
        pane.CalcStudy();
        pane.CalcMaxMin();
        double max = 0;
        double min = 0;
        pane.GetMaxMin(max, min);
        EXPECT_FLOAT_EQ(static_cast<float>(min), static_cast<float>(c.min));
        EXPECT_FLOAT_EQ(static_cast<float>(max), static_cast<float>(c.max));
    }
}

// The tower rows against rows computed by hand.
TEST(CTAStudyTower, RowsByHand) {
    const std::vector<float> closes = {10, 11, 12, 11, 10.5f, 12.5f, 9, 8, 8.5f};
    struct Row {
        double a, b, c;
    };
    // Each row reads A, B, C from high to low. At bar 2 the close 12 passes the former A of 11, so
    // A becomes 12 while B and C become 11. Bar 3 closes at 11, not below C, and the row stays. At
    // bar 7 the close 8 breaks the former C of 9, so C becomes 8 while A and B become 9. The
    // numbers are wholes and halves, which floating point holds exactly, so they can be compared
    // with EXPECT_EQ.
    const std::vector<Row> want = {{10, 10, 10},  {11, 10, 10},     {12, 11, 11},   {12, 11, 11}, {12, 11, 10.5},
                                   {12.5, 11, 10.5}, {12.5, 11, 9}, {9, 9, 8},      {8.5, 8.5, 8}};
    std::vector<TABaseData> bars;
    for (uint32_t date : feedtest::TradingDays(20240102, closes.size())) {
        TABaseData bar;
        bar.date = qvb::xdate(date);
        bars.push_back(bar);
    }
    for (size_t i = 0; i < closes.size(); ++i) {
        bars[i].open = bars[i].high = bars[i].low = bars[i].close = closes[i];
    }
    CTAData data(false);
    data.SetBaseDataVec(bars);
    CTAState state;
    state.ResetState(&data);
    CTAWindow pane(nullptr, &state, "0");
    // The study is built directly, without SetStudy or a formula: CalcTower takes what it needs
    // from the series bound to the state.
    CTAStudy study(nullptr, &pane, &state);
    study.CalcTower();
    const size_t n = closes.size();
    // The three columns lie one after another in a single vector, A at k, B at n + k and C at 2n +
    // k. With 9 bars, C of bar 4 is element 22. The size is asserted first so that the loop cannot
    // read past the end.
    ASSERT_EQ(study.towerRows.size(), 3 * n);
    for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(study.towerRows[k], want[k].a) << "A " << k;
        EXPECT_EQ(study.towerRows[n + k], want[k].b) << "B " << k;
        EXPECT_EQ(study.towerRows[2 * n + k], want[k].c) << "C " << k;
    }
    // The same study is calculated again on an empty series, so the 27 old values must be dropped
    // and not left standing.
    CTAData empty(false);
    state.ResetState(&empty);
    study.CalcTower();
    EXPECT_TRUE(study.towerRows.empty());
}

}  // namespace
