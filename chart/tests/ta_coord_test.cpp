// The pane's vertical scale without a DC: the grid values of the six coordinate modes, the
// mapping between values and rows, the coordinate strip's labels, and ranges that must end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chart/internal/ta_study.h"
#include "chart/tests/chart_fixture.h"

namespace {

using charttest::ChartInstall;
using charttest::UserStudy;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A main series whose every bar opens at `open`.
std::vector<TABaseData> FlatBars(float open, size_t n = 5) {
    std::vector<TABaseData> bars;
    // One bar per trading day with all four prices equal, so the result of a percent row depends
    // on `open` alone, whichever bar or price is read.
    for (uint32_t date : feedtest::TradingDays(20240102, n)) {
        TABaseData bar;
        bar.date = qvb::xdate(date);
        bar.open = bar.close = bar.high = bar.low = open;
        bars.push_back(bar);
    }
    return bars;
}

// The tolerance suits values kept as float: relative above 1, absolute below it. A wanted
// 194.87171 may be off by about 0.02, a wanted 0.06 by 0.0001.
void ExpectGrid(const std::vector<float>& got, const std::vector<double>& want) {
    // The size check must come first, since the loop indexes `got` by the size of `want`. ASSERT
    // leaves only this helper, so the calling test goes on with its next check.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-4 * std::max(1.0, std::fabs(want[i]))) << "value " << i;
    }
}

// Every mode over the Part's numbers as one table: range, mode, the main series' open and the
// grid values (or just how many, where the values only need to end).
TEST(CTAWindowCoord, GridValuesOfTheModes) {
    enum Mode { kNormal, kScale, kPart, kPercent, kLog, kGold };
    struct Case {
        const char* what;
        Mode mode;
        double min, max;
        float open;  // the main series' open at `from`
        std::vector<double> want;
        int count = -1;  // when >= 0: only the count is checked
    };
    // Grid values lie strictly inside the range. Normal 10..30 steps by 2, a tenth of the range.
    // Scale 100..200 multiplies by 1.1 and ends at 194.87, as the next value, 214.36, is above the
    // top. Percent steps by 3% of the open, 0.3, from 9.1 (-9%) to 11.8 (18%). The golden section
    // takes 19.1, 38.2, 61.8 and 80.9 hundredths of the range.
    const std::vector<Case> cases = {
        {"normal 0..100", kNormal, 0, 100, 10, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"normal 10..30", kNormal, 10, 30, 10, {12, 14, 16, 18, 20, 22, 24, 26, 28}},
        {"normal 0.05..0.15", kNormal, 0.05, 0.15, 10, {0.06, 0.07, 0.08, 0.09, 0.10, 0.11, 0.12, 0.13, 0.14}},
        {"normal infinite top", kNormal, 0, kInf, 10, {}},
        {"scale 100..200", kScale, 100, 200, 10, {110, 121, 133.1, 146.41, 161.051, 177.1561, 194.87171}},
        {"scale from 0", kScale, 0, 200, 10, {}},
        {"scale from below 0 to above 0", kScale, -10, 5, 10, {}},
        {"scale from below 0 to 0", kScale, -10, 0, 10, {}},
        {"scale wholly below 0", kScale, -10, -5, 10, {}, 13},
        {"scale with a tiny ratio stops at 64", kScale, 1, 1.0000001, 10, {}, 1},
        {"equal parts", kPart, 100, 200, 10, {125, 150, 175}},
        {"percent open 10 over 9..12", kPercent, 9, 12, 10,
         {9.1, 9.4, 9.7, 10, 10.3, 10.6, 10.9, 11.2, 11.5, 11.8}},
        {"percent open 0", kPercent, 9, 12, 0, {}},
        {"percent negative open ends", kPercent, -12, -9, -10, {}, 64},
        {"log", kLog, 100, 200, 10, {110, 120, 130, 140, 150, 160, 170, 180, 190}},
        {"golden section 100..200", kGold, 100, 200, 10, {119.1, 138.2, 161.8, 180.9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Data, state and window are made anew for each row, so no grid or base value carries
        // over. The window is given the state's address and the state the data's, hence this order
        // of declaration: the window is destroyed first.
        CTAData data(false);
        data.SetBaseDataVec(FlatBars(c.open));
        CTAState state;
        state.ResetState(&data);
        CTAWindow w(nullptr, &state, "0");
        w.SetMark("0", 1);
        w.SetRect(CRect(0, 0, 300, 200));
        // The maximum comes first here, while a row of the table lists the minimum first. Setting
        // the range directly keeps CalcMaxMin and any study out of this test.
        w.SetMaxMin(c.max, c.min);
        // The mode's method is called directly, so the state's coordCommand plays no part. A mode
        // added to the enum needs its own case, or its rows would check a grid that was never
        // calculated.
        switch (c.mode) {
            case kNormal: w.AdjustCoordNormal(); break;
            case kScale: w.AdjustCoordScale(); break;
            case kPart: w.AdjustCoordPart(); break;
            case kPercent: w.AdjustCoordPercent(); break;
            case kLog: w.AdjustCoordLog(); break;
            case kGold: w.AdjustCoordGold(); break;
        }
        if (c.count >= 0) {
            EXPECT_LE(static_cast<int>(w.GetGridValues().size()), 64);
            // A count of 1 is not compared: it marks a row where only the limit of 64 values
            // matters. The other counts must match exactly, such as 13 for -10..-5, where -10
            // times 0.95 to the 13th is -5.13 and one more step would pass -5.
            if (c.count != 1) {
                EXPECT_EQ(static_cast<int>(w.GetGridValues().size()), c.count);
            }
        } else {
            ExpectGrid(w.GetGridValues(), c.want);
        }
        // In the other four modes the base value is the range's minimum, even where the grid stays
        // empty, as for scale 0..200.
        if (c.mode != kNormal && c.mode != kPercent) {
            EXPECT_EQ(w.GetBaseValue(), c.min);
        }
    }
}

// The result is a power of ten and ignores the sign: 456 and -456 both give 100. An exact power
// from 10 up gives the one below it, so 100 gives 10. Zero, infinities and NaN give 1, which a
// caller can still divide by.
TEST(CTAWindowCoord, Divnum) {
    struct Case {
        double x, want;
    };
    for (const Case& c : std::vector<Case>{{456, 100},
                                           {1, 1},
                                           {10, 1},
                                           {100, 10},
                                           {0.05, 0.01},
                                           {0, 1},
                                           {-456, 100},
                                           {5.6e7, 1e7},
                                           {kInf, 1},
                                           {-kInf, 1},
                                           {std::nan(""), 1}}) {
        EXPECT_DOUBLE_EQ(CTAWindow::divnum(c.x), c.want) << c.x;
    }
}

// Rows and values: the study rectangle's bottom row is the minimum, its top row the maximum;
// the logarithmic mapping needs a positive range and value, else it is linear.
TEST(CTAWindowCoord, Mapping) {
    CTAState state;
    state.ResetState(nullptr);
    CTAWindow w(nullptr, &state, "0");
    w.SetMark("0", 1);
    w.SetRect(CRect(0, 0, 300, 200));
    const int top = w.GetStudyRect().top;
    const int bottom = w.GetStudyRect().bottom;
    // A double, so that the divisions below are not cut to whole rows before the final rounding by
    // + 0.5.
    const double rows = bottom - top;
    w.SetMaxMin(200, 100);
    EXPECT_EQ(w.LpToDp(200), top);
    EXPECT_EQ(w.LpToDp(100), bottom);
    EXPECT_EQ(w.LpToDp(150), static_cast<int>(top + rows / 2 + 0.5));
    EXPECT_DOUBLE_EQ(w.DpToLp(bottom), 100);
    EXPECT_DOUBLE_EQ(w.DpToLp(top), 200);

    // The window reads the mode through its pointer to the state, so no setter is called. On the
    // logarithmic scale 150 lies log(200/150) / log(2), about 41.5%, of the way down from the top
    // instead of half. As DpToLp stays linear, that row reads back as about 158.5.
    state.coordCommand = TA_COORD_LOG;
    EXPECT_EQ(w.LpToDp(150), static_cast<int>(top + rows / std::log(2.0) * (std::log(200.0) - std::log(150.0)) + 0.5));
    EXPECT_DOUBLE_EQ(w.DpToLp(top + 10), 100 + 100 / rows * (rows - 10)) << "rows back to values stay linear";
    w.SetMaxMin(200, 0);
    EXPECT_EQ(w.LpToDp(100), static_cast<int>(top + rows / 2 + 0.5)) << "a minimum of 0 maps linearly";

    w.SetOrientation(1);
    EXPECT_EQ(w.LpToDp(200), bottom) << "upside down";
    w.SetOrientation(-1);
    // With equal ends there is no span to divide by, so the mapping answers row 0 for the value.
    w.SetMaxMin(5, 5);
    EXPECT_EQ(w.LpToDp(5), 0) << "a collapsed range";
    // A proper range again, so that the next two results come from the value itself and not from a
    // collapsed range. The smallest int marks a value without a row; 0 could not, being an
    // ordinary row.
    w.SetMaxMin(1, 0);
    EXPECT_EQ(w.LpToDp(kStudyNoValue), std::numeric_limits<int>::min());
    EXPECT_EQ(w.LpToDp(std::nan("")), std::numeric_limits<int>::min());
}

TEST(CTAWindowCoord, CursorValue) {
    CTAState state;
    state.ResetState(nullptr);
    state.from = 10;
    state.to = 50;
    state.barWidth = 4;
    state.firstBarOffset = 2;
    CTAWindow w(nullptr, &state, "1");
    w.SetRect(CRect(0, 0, 300, 200));
    w.SetMaxMin(80, 20);
    struct Case {
        CPoint at;
        int index;
        double value;
    };
    // The index is `from` plus the bars between firstBarOffset and x: 42 gives 10 + 40 / 4 = 20.
    // At 238 it is 10 + 236 / 4 = 69, not limited to `to`, while 240 gives `to`. Rows above or
    // below the study rectangle give the nearer end of the range.
    for (const Case& c : std::vector<Case>{{{0, 5}, 10, 80},
                                           {{2, 199}, 10, 20},
                                           {{240, 300}, 50, 20},
                                           {{238, 107}, 69, 50},  // right of the last bar: beyond `to`
                                           {{42, 15}, 20, 80}}) {
        // Neither starting value is an expected result, so an output left unset fails the checks.
        int index = -1;
        double value = 0;
        w.GetCursorValue(c.at, index, value);
        EXPECT_EQ(index, c.index) << c.at.x;
        // One row is worth about a third here, 60 over some 184 rows, so the tolerance allows an
        // error of about one row.
        EXPECT_NEAR(value, c.value, 0.5) << c.at.y;
    }
}

std::vector<std::string> LabelTexts(const std::vector<TACoordLabel>& labels) {
    std::vector<std::string> out;
    for (const TACoordLabel& l : labels) {
        out.push_back(l.text);
    }
    return out;
}

// A fixed measure in place of a DC's fonts, so label rectangles can be calculated by hand. It
// counts bytes, not characters, so a sign of several bytes is measured wider.
CSize Measure(const std::string& text) {
    return CSize(static_cast<int>(text.size()) * 6, 12);
}

TEST(CTAWindowCoord, CoordinateLabels) {
    CTAData data(false);
    data.SetBaseDataVec(FlatBars(10));
    CTAState state;
    state.ResetState(&data);
    CTAWindow w(nullptr, &state, "0");
    w.SetMark("0", 1);
    w.SetRect(CRect(0, 0, 300, 400));

    // Percent over 9..12 with open 10: -9% upwards to 18%.
    state.coordCommand = TA_COORD_PERCENT;
    w.SetMaxMin(12, 9);
    // Labels are made from the current grid, so the grid must be calculated after each new range
    // and before CoordLabels. The one window is used for all ranges here, and each calculation has
    // to replace the grid before it.
    w.AdjustCoordPercent();
    const std::vector<std::string> percent = LabelTexts(w.CoordLabels(12, Measure));
    EXPECT_EQ(percent, (std::vector<std::string>{"-9％", "-6％", "-3％", "0％", "3％", "6％", "9％", "12％", "15％",
                                                 "18％"}));

    // A volume pane up to 5.6e7: divisor 1000, the unit label first, labels without decimals.
    state.coordCommand = TA_COORD_NORMAL;
    w.SetMaxMin(5.6e7, 0);
    w.AdjustCoordNormal();
    const std::vector<TACoordLabel> volume = w.CoordLabels(12, Measure);
    ASSERT_FALSE(volume.empty());
    EXPECT_TRUE(volume[0].unit);
    EXPECT_EQ(volume[0].text, "×1000");
    // The unit label stands at the strip's foot: its bottom is 3 above the pane's, and it is 2
    // larger than its text both ways. The values follow from index 1, the first being 6000000 /
    // 1000.
    EXPECT_EQ(volume[0].rect, CRect(241, 400 - 12 - 5, 241 + Measure("×1000").cx + 2, 397));
    EXPECT_EQ(volume[1].text, "6000");
    EXPECT_EQ(volume.back().text, "54000");
    w.SetMaxMin(5.6e9, 0);
    w.AdjustCoordNormal();
    EXPECT_EQ(w.CoordLabels(12, Measure)[0].text, "×10万");

    // Decimals by the top: 2 below 100, 1 below 1000.
    w.SetMaxMin(30, 10);
    w.AdjustCoordNormal();
    // Without a divisor there is no unit label, so index 0 is already the lowest grid value, 10 +
    // 2.
    EXPECT_EQ(w.CoordLabels(12, Measure)[0].text, "12.00");
    w.SetMaxMin(300, 100);
    w.AdjustCoordNormal();
    EXPECT_EQ(w.CoordLabels(12, Measure)[0].text, "120.0");
}

// Labels go upwards; one closer than a text height to the previous one is left out.
TEST(CTAWindowCoord, OverlappingLabelsAreLeftOut) {
    CTAState state;
    state.ResetState(nullptr);
    CTAWindow w(nullptr, &state, "1");
    w.SetRect(CRect(0, 0, 300, 100));  // 84 rows for nine values
    w.SetMaxMin(100, 0);
    w.AdjustCoordNormal();
    const std::vector<TACoordLabel> labels = w.CoordLabels(12, Measure);
    // Nine values over 84 rows are 8.4 rows apart, less than the text's 12, while every second one
    // is 16.8 apart and fits. The bounds leave room for rounding and do not fix the exact number.
    EXPECT_LT(labels.size(), 9u);
    EXPECT_GE(labels.size(), 4u);
    for (size_t i = 1; i < labels.size(); ++i) {
        EXPECT_LE(labels[i].rect.bottom, labels[i - 1].rect.top) << labels[i].text;
    }
    // A top of exactly 100 already belongs to the one-decimal group.
    EXPECT_EQ(labels[0].text, "10.0");
}

using CoordWithStudies = ChartInstall;

// CalcMaxMin over studies: nothing visible gives 0..100; axis lines replace the grid; values
// that are not finite never widen the range, and the strip's arithmetic still ends.
TEST_F(CoordWithStudies, RangesFromStudies) {
    AddStudy([] {
        TAStudyInfo axis = UserStudy("AXIS", "K:C*10;", STUDY_PLACE_SUB);
        axis.axisLines = {20, 50, 80};
        return axis;
    }());
    // C-C is 0 on each bar, so A is -LN(0), plus infinity, while B gives ordinary prices for the
    // range to be built from.
    AddStudy(UserStudy("INFTOP", "A:-LN(C-C);B:C;", STUDY_PLACE_SUB));
    CTAData empty(false);
    CTAData data(false);
    ReadSeries(data);
    struct Case {
        const char* what;
        CTAData* series;
        const char* study;
        std::vector<double> grid;  // empty: not checked
        bool defaultRange;
        double below;  // the top stays below this
    };
    const std::vector<Case> cases = {
        {"no visible output", &empty, "VOL", {10, 20, 30, 40, 50, 60, 70, 80, 90}, true, 101},
        {"axis lines", &data, "AXIS", {20, 50, 80}, false, 200},
        {"an infinite line", &data, "INFTOP", {}, false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTAState state;
        state.ResetState(c.series);
        CTAWindow w(nullptr, &state, "1");
        w.SetRect(CRect(0, 0, 300, 200));
        ASSERT_TRUE(w.SetStudy(c.study));
        w.CalcStudy();
        // Makes sure that the infinity really reaches the output; without it this row would pass
        // without testing anything.
        if (std::string(c.study) == "INFTOP") {
            ASSERT_TRUE(std::isinf(w.GetTAStudyPtr()->GetLineValue(0, state.to))) << "the formula gives +inf";
        }
        // Also fills the grid: no Adjust method is called here, yet the grid is checked below. The
        // study has to be set and calculated before this.
        w.CalcMaxMin();
        double max = 0;
        double min = 0;
        w.GetMaxMin(max, min);
        EXPECT_TRUE(std::isfinite(max) && std::isfinite(min));
        if (c.defaultRange) {
            EXPECT_EQ(max, 100);
            EXPECT_EQ(min, 0);
        } else {
            EXPECT_LT(max, c.below) << "only finite values widen the range";
        }
        if (!c.grid.empty()) {
            ExpectGrid(w.GetGridValues(), c.grid);
        }
        // No pixel is checked: drawing only has to come to an end, also with an infinite line or
        // an empty series.
        charttest::Canvas canvas(300, 200);
        w.Draw(canvas.dc());
    }
}

}  // namespace
