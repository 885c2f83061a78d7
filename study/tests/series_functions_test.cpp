// Functions along a series on small hand-computed series: partial windows, ties, counts of 0,
// negative and varying counts, markers before the first signal, zigzag turns, drawing groups,
// and the regression channel's refusals and band ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "study/tests/study_test_util.h"

namespace {

// The value DRAWNULL gives, meaning that a bar has no value. It is finite, so it compares like any
// number, unlike NaN.
constexpr double kMark = std::numeric_limits<double>::max();

struct HandCase {
    const char* formula;
    std::vector<double> closes;  // open = close - 1, high = close + 1, low = close - 2
    std::vector<double> expected;
};

// Compares the first output only. A formula that does not compute or has the wrong length ends the
// helper, and the cases after it are not run; a wrong value is reported and the loop goes on.
void ExpectCases(const std::vector<HandCase>& cases) {
    for (const HandCase& c : cases) {
        const FixtureSeries s = FixtureSeries::FromCloses(c.closes);
        TAStudyData out;
        ASSERT_TRUE(CompileAndCalc(c.formula, s, out)) << c.formula;
        const std::vector<double> got = Output(out, 0);
        ASSERT_EQ(got.size(), c.expected.size()) << c.formula;
        for (size_t i = 0; i < got.size(); ++i) {
            // NaN equals nothing, itself included, so a comparison by distance would fail even
            // where NaN is expected.
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << c.formula << " bar " << i;
            } else {
                // The tolerance is absolute up to 1 and relative above: an expected 150 allows
                // 1.5e-10. That keeps the test usable for kMark too.
                EXPECT_NEAR(got[i], c.expected[i], 1e-12 * std::max(1.0, std::fabs(c.expected[i])))
                    << c.formula << " bar " << i;
            }
        }
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Near bar 0 MA divides by the bars it has: MA(C,5) gives (1 + 2) / 2 = 1.5 on bar 1. A count of
// 2.5 takes three bars but divides by 2.5 once the window is full: (2 + 4 + 6) / 2.5. Counts of 0
// and below differ by function: SUM runs from bar 0 for both, COUNT does so for 0 but gives 0 for
// -1, and MA gives NaN for 0 and the mark for -1.
TEST(StudySeriesFunctions, WindowsCutAtBarZero) {
    ExpectCases({
        {"X:SUM(C,3);", {1, 2, 3, 4}, {1, 3, 6, 9}},
        {"X:SUM(C,0);", {1, 2, 3, 4}, {1, 3, 6, 10}},
        {"X:SUM(C,-2);", {1, 2, 3, 4}, {1, 3, 6, 10}},
        {"X:MA(C,5);", {1, 2, 3, 4, 5, 6}, {1, 1.5, 2, 2.5, 3, 4}},
        {"X:MA(C,-1);", {1, 2}, {kMark, kMark}},
        {"X:MA(C,0);", {1, 2}, {kNaN, kNaN}},
        {"X:MA(C,2.5);", {2, 4, 6, 8}, {2, 3, 12 / 2.5, 18 / 2.5}},
        {"X:MA(C,BARSCOUNT(C)+1);", {2, 4, 6}, {2, 3, 4}},
        {"X:HHV(C,2);", {1, 5, 2, 1}, {1, 5, 5, 2}},
        {"X:LLV(C,0);", {3, 5, 2, 4}, {3, 3, 2, 2}},
        {"X:COUNT(C>2,2);", {1, 3, 4, 1}, {0, 1, 2, 1}},
        {"X:COUNT(C>2,0);", {1, 3, 4, 1}, {0, 1, 2, 2}},
        {"X:COUNT(C>2,-1);", {1, 3, 4, 1}, {0, 0, 0, 0}},
        {"X:AVEDEV(C,10);", {7, 9}, {0, 0.1}},
        {"X:DEVSQ(C,2);", {1, 3, 5}, {0, 1, 2}},
        {"X:STDP(C,2);", {1, 3, 5}, {0, std::sqrt(0.5), 1}},
        {"X:VAR(C,1,0);", {1, 3}, {kNaN, kNaN}},
    });
}

// A count of 1 spans two bars: LLVBARS(C,1) on 2, 2, 3 finds the low one bar back on bar 2. On 3,
// 5, 4, 5 the second 5 ties with the first and wins, so bar 3 gives 0. BARSCOUNT(C) is 0 on bar 0,
// so in the IF case the count is 1 on bar 3 alone: the window shrinks to closes 2 and 3, and the 9
// is out of sight.
TEST(StudySeriesFunctions, ExtremeBarsLookAtOneBarMoreAndTheLatestWinsTies) {
    ExpectCases({
        {"X:HHVBARS(C,2);", {5, 5, 5, 3}, {0, 0, 0, 1}},
        {"X:HHVBARS(C,2);", {3, 5, 4, 5, 1}, {0, 0, 1, 0, 1}},
        {"X:HHVBARS(C,BARSCOUNT(C));", {5, 5, 5, 3}, {0, 0, 0, 1}},
        {"X:HHVBARS(C,IF(BARSCOUNT(C)=3,1,3));", {9, 1, 2, 3, 0}, {0, 1, 2, 0, 1}},
        {"X:LLVBARS(C,1);", {2, 2, 3}, {0, 0, 1}},
        {"X:HHVBARS(C,0);", {1, 2, 3}, {0, 0, 0}},
        {"X:HHVBARS(C,-3);", {1, 2, 3}, {0, 0, 0}},
    });
}

// An empty window makes EXIST 0 and EVERY 1. LAST(C>2,3,1) looks from three bars back to one bar
// back, without the bar itself: bar 6 sees bars 3 to 5 and gives 1, bar 5 sees bar 2's close of 1
// and gives 0, and bar 0 sees nothing and gives 1. A negative end acts as 0 and does not look
// ahead: LAST(C>2,2,-1) gives 1 on bar 0 though the next close fails.
TEST(StudySeriesFunctions, NegativeCountsSeeEmptyWindows) {
    ExpectCases({
        {"X:EXIST(C>2,2);", {3, 1, 1, 3}, {1, 1, 0, 1}},
        {"X:EXIST(C>2,0);", {3, 3}, {0, 0}},
        {"X:EXIST(C>2,-3);", {3, 3}, {0, 0}},
        {"X:EVERY(C>2,2);", {3, 3, 1, 3}, {1, 1, 0, 0}},
        {"X:EVERY(C>2,0);", {1, 1}, {1, 1}},
        {"X:EVERY(C>2,-3);", {1, 1}, {1, 1}},
        {"X:LAST(C>2,3,1);", {3, 3, 1, 3, 3, 3, 3}, {1, 1, 1, 0, 0, 0, 1}},
        {"X:LAST(C>2,-2,-9);", {1, 3}, {1, 1}},
        {"X:LAST(C>2,2,-1);", {3, 1, 3, 3, 3}, {1, 0, 0, 0, 1}},
    });
}

// SMA and DMA start from 0, EMA from the first value: SMA(C,3,1) gives (3 + 2 * 0) / 3 = 1, then
// (6 + 2 * 1) / 3, while EMA(C,3) starts at 4 and goes to (2 * 8 + 2 * 4) / 4 = 6. SMA with a
// weight above its count gives 0. SUMBARS(C,5) gives 1 on bar 2, as 3 + 2 reaches 5 one bar back;
// where the sum falls short it gives the number of bars there are.
TEST(StudySeriesFunctions, ReferencesAveragesAndCrossings) {
    ExpectCases({
        {"X:REF(C,1);", {1, 2, 3}, {0, 1, 2}},
        {"X:REF(C,-1);", {1, 2, 3}, {0, 0, 0}},
        {"X:REF(C,BARSCOUNT(C));", {4, 5, 6}, {4, 4, 4}},
        {"X:REFDATE(C,20240102);", {4, 5, 6}, {5, 5, 5}},
        {"X:REFDATE(C,20240109);", {4, 5, 6}, {0, 0, 0}},
        {"X:SUMBARS(C,5);", {1, 2, 3, 6}, {1, 2, 1, 0}},
        {"X:SMA(C,3,5);", {1, 2}, {0, 0}},
        {"X:SMA(C,3,1);", {3, 6}, {1, 8 / 3.0}},
        {"X:EMA(C,3);", {4, 8}, {4, 6}},
        {"X:DMA(C,0.5);", {4, 8}, {2, 5}},
        {"X:CROSS(C,3);", {4, 2, 4, 5}, {0, 0, 1, 0}},
        {"X:LONGCROSS(C,3,2);", {4, 2, 2, 4, 1, 4}, {0, 0, 0, 1, 0, 0}},
        {"X:LONGCROSS(C,3,0);", {4, 2, 4}, {1, 0, 1}},
        {"X:UPNDAY(C,2);", {1, 2, 3, 2, 3}, {0, 0, 1, 0, 0}},
        {"X:DOWNNDAY(C,1);", {3, 2, 2, 1}, {0, 1, 0, 1}},
        {"X:NDAY(C,2,2);", {3, 3, 1, 3}, {0, 1, 0, 0}},
    });
}

// BARSCOUNT skips leading marks and counts from 0 at the first real value. FILTER(C,3) passes a
// signal and drops those on the next two bars, so one in three remains. BACKSET(C>2,2) sets the
// signal's bar and the one before it; 2.5 is rounded up to three bars, and 99 stops at bar 0.
TEST(StudySeriesFunctions, CountersMarkersAndFilters) {
    ExpectCases({
        {"X:BARSLAST(C>2);", {1, 2, 3, 1, 5}, {kMark, kMark, 0, 1, 0}},
        {"X:BARSSINCE(C>2);", {1, 3, 1}, {1, 0, 1}},
        {"X:BARSCOUNT(BARSLAST(C>2));", {1, 2, 3, 1}, {kMark, kMark, 0, 1}},
        {"X:ISLASTBAR;", {1, 2, 3}, {0, 0, 1}},
        {"X:CURRBARSCOUNT;", {1, 2, 3}, {3, 2, 1}},
        {"X:TOTALBARSCOUNT;", {1, 2, 3}, {3, 3, 3}},
        {"X:DRAWNULL;", {1}, {kMark}},
        {"X:FILTER(C,3);", {1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 1, 0, 0, 1, 0}},
        {"X:FILTER(C>2,2);", {1, 3, 3, 3, 1}, {0, 1, 0, 1, 0}},
        {"X:FILTER(C,0);", {1, 1, 1}, {1, 1, 1}},
        {"X:FILTER(C,-5);", {1, 1, 1}, {1, 1, 1}},
        {"X:BACKSET(C>2,2);", {1, 1, 1, 3, 1}, {0, 0, 1, 1, 0}},
        {"X:BACKSET(C>2,2.5);", {1, 1, 1, 3, 1}, {0, 1, 1, 1, 0}},
        {"X:BACKSET(C>2,0);", {1, 3}, {0, 0}},
        {"X:BACKSET(C>2,99);", {1, 1, 3, 1}, {1, 1, 1, 0}},
    });
}

TEST(StudySeriesFunctions, WinnerWithoutCapitalTakesTheBarItself) {
    // Closes 10 and 20: ranges 8..11 and 18..21; P = 9.5 lies half way through bar 0's range.
    FixtureSeries s = FixtureSeries::FromCloses({10, 20});
    // Equal volumes make each bar weigh the same, which keeps the shares easy to check by hand.
    for (TABaseData& b : s.bars) {
        b.volume = 100;
    }
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc("X:WINNER(9.5); Y:WINNER(C);", s, out));
    // Without capital only the bar's own range counts: 9.5 lies below bar 1's low of 18, so that
    // bar gives 0 although bar 0 traded below it.
    EXPECT_EQ(Output(out, 0), (std::vector<double>{0.5, 0}));
    EXPECT_NEAR(Output(out, 1)[0], 2 / 3.0, 1e-12);
    EXPECT_NEAR(Output(out, 1)[1], 2 / 3.0, 1e-12);
    // With capital the walk goes back until the turnover reaches it: 150 shares take both bars.
    s.capital.push_back({qvb::xdate(20240101), 0.015f});  // 150 shares, 1.5 lots
    ASSERT_TRUE(CompileAndCalc("X:WINNER(19);", s, out));
    // Bar 1 supplies 100 of the 150 shares, so bar 0 is needed too and enters whole. 19 is a third
    // of the way through 18..21 and above bar 0's high of 11. The divisor is the 200 shares taken,
    // not the 150 of capital.
    EXPECT_NEAR(Output(out, 0)[1], (100 * (1 / 3.0) + 100 * 1) / 200, 1e-7);
}

TEST(StudyPatternFunctions, ZigzagTurnsAndTroughs) {
    // The turns are 100, 150 and 70: the fall from 150 to 120 is only 20%, that to 70 is 53%. Bar
    // 2 lies on the line between them, (150 + 70) / 2 = 110. A constant 3 as first argument
    // selects the close, whereas 7 is taken as a flat series. TROUGHBARS counts from the latest
    // trough, bar 0 and then bar 3; occurrence 0 gives 0.
    ExpectCases({
        // A rise of exactly 50% starts mode rising; 49.9% leaves a straight line to the last bar.
        {"X:ZIG(C,50);", {100, 150, 120, 70, 80}, {100, 150, 110, 70, 80}},
        {"X:ZIG(C,50);", {100, 149.9, 120, 70, 80}, {100, 95, 90, 85, 80}},
        {"X:ZIG(7,5);", {1, 9, 3}, {7, 7, 7}},
        {"X:ZIG(3,50);", {100, 150, 120, 70, 80}, {100, 150, 110, 70, 80}},
        {"X:TROUGHBARS(C,50,1);", {100, 150, 120, 70, 80}, {0, 1, 2, 0, 1}},
        {"X:TROUGHBARS(3,50,0);", {100, 150, 120, 70, 80}, {0, 0, 0, 0, 0}},
        {"X:TROUGH(C,50,1);", {100, 150, 120, 70, 80}, {100, 100, 100, 70, 70}},
        {"X:PEAKBARS(C,50,1);", {100, 150, 120, 70, 80}, {0, 0, 1, 2, 3}},
        {"X:PEAK(C,50,1);", {100, 150, 120, 70, 80}, {100, 150, 150, 150, 150}},
    });
}

TEST(StudyPatternFunctions, TdNeedsMoreThanItsSetup) {
    std::vector<double> falling;
    for (int i = 0; i < 13; ++i) {
        falling.push_back(100 - i);
    }
    std::vector<double> zeros(13, 0.0);
    // Thirteen bars are too few for a setup of 9 with a countdown of 13, and a negative setup or
    // countdown gives no signal either.
    ExpectCases({{"X:TD(9,13);", falling, zeros}, {"X:TD(-10,13);", falling, zeros}, {"X:TD(4,-1);", falling, zeros}});
}

// A count of 0 runs the loop like any other: a setup of 0 bars holds on every bar, a countdown of
// 0 is complete at once. Bars here have high = close + 1 and low = close - 2.
TEST(StudyPatternFunctions, TdCountsOfZeroGiveSignals) {
    std::vector<double> falling;
    for (int i = 0; i < 13; ++i) {
        falling.push_back(100 - i);
    }
    std::vector<double> buyAtEight(13, 0.0);
    buyAtEight[8] = 1;  // the first bar after a 4-bar setup buys; no sell setup follows
    std::vector<double> sellFromFour(13, 0.0);
    // One output cannot hold both signals, and -1 shows that the sell is the one kept.
    std::fill(sellFromFour.begin() + 4, sellFromFour.end(), -1.0);  // each bar buys and sells at once
    ExpectCases({{"X:TD(4,0);", falling, buyAtEight}, {"X:TD(0,0);", falling, sellFromFour}});
}

TEST(StudyPatternFunctions, DrawingGroupsEqualTheirArguments) {
    const FixtureSeries s = FixtureSeries::FromCloses({1, 5});
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc("DRAWTEXT(C>O,L,'low'); DRAWTEXT(C>2,H,'high'); PLOYLINE(C>2,C);", s, out));
    ASSERT_EQ(out.outputLines, 8);
    // DRAWTEXT gives three outputs, condition, price and text, and PLOYLINE two, hence 3 + 3 + 2 =
    // 8. The text output holds the number of the literal in the formula, 0 for 'low' and 1 for
    // 'high'.
    const std::vector<std::vector<double>> expected = {{1, 1}, {-1, 3}, {0, 0}, {0, 1}, {2, 6}, {1, 1}, {0, 1}, {1, 5}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Output(out, k), expected[static_cast<size_t>(k)]) << "output " << k;
    }
}

TEST(StudyPatternFunctions, SarStartsAfterItsPeriod) {
    // Highs are 11, 12, 13, 14, 10 and lows 8, 9, 10, 11, 7. A period of 3 leaves bars 0 and 1
    // without a value.
    const FixtureSeries s = FixtureSeries::FromCloses({10, 11, 12, 13, 9});
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc("X:SAR(3,10,20);", s, out));
    // Rising from bar 2: stop at the lowest low 8, extreme 13; bar 3: 8 + 0.1 * 5 = 8.5, new high 14
    // raises the factor; bar 4: low 7 breaks the stop, which turns to the extreme 14.
    EXPECT_EQ(Output(out, 0), (std::vector<double>{kMark, kMark, 8, 8.5, 14}));
}

// Closes drift and swing so that the channel's excesses change along the series.
FixtureSeries Swinging(int n) {
    std::vector<double> closes;
    for (int i = 0; i < n; ++i) {
        // A slow rise, a swing of about 44 bars (7 times 2 pi) and a five-bar sawtooth of up to
        // 1.2.
        closes.push_back(20 + 0.05 * i + 3 * std::sin(i / 7.0) + (i % 5) * 0.3);
    }
    FixtureSeries s = FixtureSeries::FromCloses(closes);
    for (size_t i = 0; i < s.bars.size(); ++i) {
        // Replaces the fixed distances set by FromCloses: the high's distance grows from 1 to 3.99
        // over 300 bars, the low's from 2 to 3.495, so deviations depend on which bars are
        // measured.
        s.bars[i].high = s.bars[i].close + static_cast<float>(1 + 0.01 * static_cast<double>(i));
        s.bars[i].low = s.bars[i].close - static_cast<float>(2 + 0.005 * static_cast<double>(i));
    }
    return s;
}

TEST(StudyRegressionChannel, RefusalsGiveZeroOrTheLinesSoFar) {
    const FixtureSeries s = Swinging(150);
    TAStudyData out;
    // Refused are a short period above the long one, first arguments 5 and 0, a zero short period
    // for 2 and 4, and a zero long period.
    for (const char* zero : {"X:XUECH(1,20,10);", "X:XUECH(5,10,20);", "X:XUECH(0,10,20);", "X:XUECH(2,0,20);",
                             "X:XUECH(4,0,20);", "X:XUECH(2,5,0);"}) {
        ASSERT_TRUE(CompileAndCalc(zero, s, out)) << zero;
        EXPECT_EQ(Output(out, 0), std::vector<double>(150, 0.0)) << zero;
    }
    // With a zero short period the long line is the smoothed typical price, without bands.
    ASSERT_TRUE(CompileAndCalc("X:XUECH(1,0,20); T:(O+H+L+C)/4;", s, out));
    const std::vector<double> line = Output(out, 0);
    const std::vector<double> typical = Output(out, 1);
    // The largest distance on any bar: the lower bound below rules out an unsmoothed copy, the
    // upper one a line that has left the prices.
    double gap = 0;
    for (int i = 0; i < 150; ++i) {
        gap = std::max(gap, std::fabs(line[static_cast<size_t>(i)] - typical[static_cast<size_t>(i)]));
    }
    EXPECT_GT(gap, 0.01) << "smoothed";
    EXPECT_LT(gap, 3.0) << "still the typical price";
}

TEST(StudyRegressionChannel, BandRangesOn150And300Bars) {
    // A long period below 10 leaves the long line unsmoothed: the band minus the typical price
    // shows the deviations of the range each bar uses.
    const auto offsets = [](int n, const char* formula) {
        const FixtureSeries s = Swinging(n);
        TAStudyData out;
        EXPECT_TRUE(CompileAndCalc(std::string(formula) + " T:(O+H+L+C)/4;", s, out));
        std::vector<double> d;
        for (int i = 0; i < n; ++i) {
            d.push_back(out.values[static_cast<size_t>(i)] - out.values[static_cast<size_t>(n + i)]);
        }
        return d;
    };
    for (const char* formula : {"X:XUECH(1,5,8);", "X:XUECH(2,5,8);"}) {
        const std::vector<double> at150 = offsets(150, formula);
        for (double v : at150) {
            EXPECT_NEAR(v, at150[0], 1e-4) << formula << ": one range on 150 bars";
        }
        const std::vector<double> at300 = offsets(300, formula);
        // On 300 bars the first 100 share one range and the last 100 another, so each group is
        // compared with its own end of the series.
        for (int i = 0; i < 100; ++i) {
            EXPECT_NEAR(at300[static_cast<size_t>(i)], at300[0], 1e-4) << formula << " bar " << i;
            EXPECT_NEAR(at300[static_cast<size_t>(200 + i)], at300[299], 1e-4) << formula << " bar " << 200 + i;
        }
        // The threshold is ten times the tolerance above, so a real change of range cannot be
        // mistaken for the spread allowed within one.
        EXPECT_GT(std::fabs(at300[150] - at300[0]), 1e-3) << formula << ": bar 150 uses bars 50 to 250";
    }
}

}  // namespace
