// Data words on the fixture and on small hand-built series: the period, the real-time bar,
// DYNAINFO codes, share capital in lots and the market-index words matched by date and time.
#include <gtest/gtest.h>

#include "study/tests/study_test_util.h"

namespace {

// Evaluates a formula whose value does not depend on the bar and returns that value.
double Only(const std::string& formula, const StudySeries& s) {
    TAStudyData out;
    EXPECT_TRUE(CompileAndCalc(formula, s, out)) << formula;
    if (out.values.empty()) {
        // Matches no expected value in these tests, so the caller's comparison fails too, and
        // values[0] is not read from an empty vector.
        return -12345;
    }
    for (double v : out.values) {
        EXPECT_EQ(v, out.values[0]) << formula << ": the same value on every bar";
    }
    return out.values[0];
}

// The last two rows are types without a code of their own: they count as daily, 5.
TEST(StudyPriceFunctions, PeriodCodeOfTheSeries) {
    const struct {
        char type;
        double code;
    } cases[] = {{'1', 0}, {'5', 1}, {'F', 2}, {'3', 3}, {'6', 4}, {'D', 5}, {'W', 6},
                 {'M', 7}, {'V', 8}, {'U', 9}, {'S', 10}, {'Y', 11}, {'Z', 5}, {'\0', 5}};
    FixtureSeries s = FixtureSeries::FromCloses({1, 2, 3});
    for (const auto& c : cases) {
        s.period = c.type;
        // The type is printed as a number because '\0' would not show in the message.
        EXPECT_EQ(Only("X:PERIOD;", s), c.code) << "type " << int(c.type);
    }
}

// Times are HHMMSS and the count starts at 9:30, minute 570 of the day. From 13:00 the 90 minutes
// of the midday break are taken off: 14:00 is 840 - 570 - 90 = 180. Before 13:00 they are not, so
// 12:59:59 gives 779 - 570 = 209, with the seconds dropped, and 13:00 falls back to 120. Times
// before the open are negative.
TEST(StudyPriceFunctions, MinutesFromTheOpen) {
    const struct {
        uint32_t time;
        double minutes;
    } cases[] = {{93000, 0}, {113000, 120}, {130000, 120}, {140000, 180}, {150000, 240},
                 {91500, -15}, {125959, 209}, {0, -570}};
    FixtureSeries s = FixtureSeries::FromCloses({1, 2, 3, 4, 5});
    for (const auto& c : cases) {
        // The word reads the real-time bar, not the bars of the series, so changing this one field
        // is enough.
        s.realTime.time = c.time;
        EXPECT_EQ(Only("X:FROMOPEN;", s), c.minutes) << c.time;
    }
}

TEST(StudyPriceFunctions, DynaInfoCodes) {
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    // Prices are float literals because the data holds floats: 12.4f widened to double differs
    // from 12.4, and the comparison is exact. A fractional code is cut, 7.9 to 7; unknown, zero
    // and negative codes and the no-value mark give 0.
    const struct {
        const char* formula;
        double value;
    } cases[] = {
        {"X:DYNAINFO(3);", 12.4f},    {"X:DYNAINFO(4);", 12.5f},    {"X:DYNAINFO(5);", 12.9f},
        {"X:DYNAINFO(6);", 12.3f},    {"X:DYNAINFO(7);", 12.75f},   {"X:DYNAINFO(8);", 1234500},
        {"X:DYNAINFO(9);", 3300},     {"X:DYNAINFO(10);", 15700000}, {"X:DYNAINFO(39);", 0.75f},
        {"X:DYNAINFO(7.9);", 12.75f}, {"X:DYNAINFO(99);", 0},       {"X:DYNAINFO(0);", 0},
        {"X:DYNAINFO(-3);", 0},       {"X:DYNAINFO(DRAWNULL);", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Only(c.formula, s), c.value) << c.formula;
    }
    // The code is read from the first bar of its argument only.
    TAStudyData out;
    // Code 7 gives 12.75 and code 3 gives 12.4, so 12.75 on the last bar shows that the first
    // bar's code serves the whole series.
    ASSERT_TRUE(CompileAndCalc("X:DYNAINFO(IF(DATE=20230103,7,3));", s, out));
    EXPECT_EQ(out.values.front(), 12.75f);
    EXPECT_EQ(out.values.back(), 12.75f);
}

TEST(StudyPriceFunctions, CapitalInLotsFromTheLastRecordOnOrBeforeEachBar) {
    FixtureSeries s = FixtureSeries::FromCloses({1, 2, 3, 4, 5, 6});  // 20240101..20240106
    // Of two records on one date the later in the list counts: 200 * 10000 / 100 = 20000 lots from
    // 20240102 on. Bar 0 lies before the first record and gives 0; the record of 20240110 lies
    // after the last bar and is not reached.
    s.capital = {{20240102, 100}, {20240102, 200}, {20240104, 300}, {20240110, 900}};
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc("X:CAPITAL;", s, out));
    EXPECT_EQ(out.values, (std::vector<double>{0, 20000, 20000, 30000, 30000, 30000}));
    // A smaller unit makes more lots of the same capital: 300 * 10000 / 10 = 300000.
    s.unit = 10;
    ASSERT_TRUE(CompileAndCalc("X:CAPITAL;", s, out));
    EXPECT_EQ(out.values[5], 300000);
    s.unit = 0;
    ASSERT_TRUE(CompileAndCalc("X:CAPITAL;", s, out));
    EXPECT_EQ(out.values[5], 0) << "no volume unit gives 0 as a division by 0 does";
    s.unit = 100;
    s.capital = {{20240201, 500}};
    ASSERT_TRUE(CompileAndCalc("X:CAPITAL;", s, out));
    EXPECT_EQ(out.values, std::vector<double>(6, 0.0)) << "records after the last bar";
    s.capital.clear();
    ASSERT_TRUE(CompileAndCalc("X:CAPITAL;", s, out));
    EXPECT_EQ(out.values, std::vector<double>(6, 0.0));
}

// Every price and volume field gets its own offset or factor from close, so a word that reads the
// wrong field shows up. decline has all 32 bits set to tell signed from unsigned reading.
TABaseData Bar(uint32_t date, uint32_t time, float close) {
    TABaseData b;
    b.date = date;
    b.time = time;
    b.close = close;
    b.open = close - 1;
    b.high = close + 1;
    b.low = close - 2;
    b.volume = close * 10;
    b.amount = close * 100;
    b.advance = static_cast<uint32_t>(close);
    b.decline = 0xFFFFFFFFu;
    return b;
}

TEST(StudyPriceFunctions, IndexWordsMatchBarsByDateAndTime) {
    FixtureSeries s;
    s.bars = {Bar(20240301, 93100, 1), Bar(20240301, 93200, 2), Bar(20240301, 93300, 3), Bar(20240301, 93400, 4),
              Bar(20240304, 93100, 5)};
    // The index lacks 9:31 and 9:33 of the first day, where the words must give 0 rather than a
    // neighbour's value. 9:32:50 lies between two bars and must not stand in for 9:33. 9:31 exists
    // on 20240304 only, so matching by time alone would give bar 0 a value.
    s.indexBars = {Bar(20240229, 150000, 50), Bar(20240301, 93000, 60), Bar(20240301, 93200, 70),
                   Bar(20240301, 93250, 75), Bar(20240301, 93400, 80), Bar(20240301, 93500, 90),
                   Bar(20240304, 93100, 95)};
    // INDEXDEC reads the 32-bit count as signed, so 0xFFFFFFFF becomes -1, while DECLINE of the
    // main series keeps it as 4294967295.
    const struct {
        const char* formula;
        std::vector<double> expected;
    } cases[] = {
        {"X:INDEXC;", {0, 70, 0, 80, 95}},
        {"X:INDEXO;", {0, 69, 0, 79, 94}},
        {"X:INDEXH;", {0, 71, 0, 81, 96}},
        {"X:INDEXL;", {0, 68, 0, 78, 93}},
        {"X:INDEXV;", {0, 700, 0, 800, 950}},
        {"X:INDEXA;", {0, 7000, 0, 8000, 9500}},
        {"X:INDEXADV;", {0, 70, 0, 80, 95}},
        {"X:INDEXDEC;", {0, -1, 0, -1, -1}},
        {"X:DECLINE;", {4294967295.0, 4294967295.0, 4294967295.0, 4294967295.0, 4294967295.0}},
        {"X:ADVANCE;", {1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        TAStudyData out;
        ASSERT_TRUE(CompileAndCalc(c.formula, s, out)) << c.formula;
        EXPECT_EQ(out.values, c.expected) << c.formula;
    }
    s.indexBars.clear();
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc("X:INDEXC+INDEXADV;", s, out));
    EXPECT_EQ(out.values, std::vector<double>(5, 0.0)) << "a symbol without a market index";
}

TEST(StudyPriceFunctions, IndexCloseOnTheMinuteFixtureWithGaps) {
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "minute");
    TAStudyData out;
    ASSERT_TRUE(CompileAndCalc("X:INDEXC; Y:TIME; P:PERIOD;", s, out));
    int zeros = 0;
    for (size_t i = 0; i < s.bars.size(); ++i) {
        const double got = out.values[i];
        // A plain search over the whole index gives the expected value independently of how the
        // evaluator walks it; 0 stays where no bar has the same date and time.
        double want = 0;
        for (const TABaseData& ib : s.indexBars) {
            if (ib.date == s.bars[i].date && ib.time == s.bars[i].time) {
                want = ib.close;
            }
        }
        zeros += want == 0;
        EXPECT_EQ(got, want) << "bar " << i;
        EXPECT_EQ(out.values[s.bars.size() + i], s.bars[i].time.get_time());
    }
    // Keeps the fixture honest: without missing minutes the loop above would not test gaps.
    EXPECT_EQ(zeros, 5) << "the index lacks five minutes of the symbol";
    EXPECT_EQ(out.values[2 * s.bars.size()], 0) << "a one-minute series";
}

TEST(StudyPriceFunctions, BarFieldsOfTheMainSeries) {
    const FixtureSeries s = FixtureSeries::Load(StudyTestData(), "daily");
    TAStudyData out;
    // Outputs follow the order of the statements, so bar i of output k is at k * n + i.
    ASSERT_TRUE(CompileAndCalc("A:DATE; B:TIME; D:INAMT; E:OUTAMT; F:AMOUNT; G:VOL; H1:ADVANCE; H2:DECLINE;", s, out));
    const size_t n = s.bars.size();
    for (size_t i = 0; i < n; ++i) {
        const TABaseData& b = s.bars[i];
        EXPECT_EQ(out.values[i], b.date.get_date());
        // Daily bars carry no time of day.
        EXPECT_EQ(out.values[n + i], 0);
        EXPECT_EQ(out.values[2 * n + i], b.inamt);
        EXPECT_EQ(out.values[3 * n + i], b.outamt);
        EXPECT_EQ(out.values[4 * n + i], b.amount);
        EXPECT_EQ(out.values[5 * n + i], b.volume);
        EXPECT_EQ(out.values[6 * n + i], b.advance);
        EXPECT_EQ(out.values[7 * n + i], b.decline);
    }
}

}  // namespace
