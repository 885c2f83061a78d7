// CTVIndicator over models read from the feed: each type's series against values worked out by
// hand from the fixture's minutes, the range and level lines, the multi-day layout of types 6 and
// 7, and a compute before today's first minute.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "minute/tests/minute_fixture.h"
#include "minute/tv_indicator.h"

namespace minutetest {
namespace {

// Item 446 is the reference volume, which only the volume ratio needs; the index quote below does
// without it.
const Row kIndicatorQuote = {{129, 10.00}, {130, 10.20}, {131, 9.90}, {446, 48000}};
const Row kIndicatorIndexQuote = {{129, 3000}, {130, 3010}, {131, 2990}};

// Reads one series through Value, so the expectations do not depend on how the indicator stores
// its series.
std::vector<double> Series(const CTVIndicator& ind, int s) {
    std::vector<double> out;
    for (int i = 0; i < ind.GetValuesPerSeries(); ++i)
        out.push_back(ind.Value(s, i));
    return out;
}

void ExpectSeries(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6 * std::max(1.0, std::fabs(want[i]))) << what << " value " << i;
}

// Types 3 and 5 have a third line without a label, the difference of the first two. Line i draws
// series i for each type, so the order of the lines must match the order in which Compute fills
// the series.
TEST(MinuteIndicatorTypes, EachTypeHasItsNameLinesAndColours) {
    struct Case {
        int type;
        const char* name;
        std::vector<std::string> labels;
        std::vector<int> kinds;
        bool multiDay;
    } cases[] = {
        {1, "MACD", {"DIF", "DEA", "MACD"}, {1, 1, 10}, false},
        {2, "", {"量比"}, {1}, false},
        {3, "", {"委买", "委卖", ""}, {1, 1, 23}, false},
        {4, "", {"多空"}, {1}, false},
        {5, "", {"涨家", "跌家", ""}, {1, 1, 23}, false},
        {6, "", {"资金占比"}, {1}, true},
        {7, "", {"净流入"}, {1}, true},
    };
    for (const Case& c : cases) {
        CTVIndicator ind;
        ind.SetType(c.type);
        EXPECT_EQ(ind.GetType(), c.type);
        EXPECT_EQ(ind.GetName(), c.name) << c.type;
        EXPECT_EQ(ind.IsMultiDay(), c.multiDay) << c.type;
        ASSERT_EQ(ind.GetLines().size(), c.labels.size()) << c.type;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(ind.GetLines()[i].label, c.labels[i]) << c.type;
            EXPECT_EQ(ind.GetLines()[i].kind, c.kinds[i]) << c.type;
            EXPECT_EQ(ind.GetLines()[i].series, static_cast<int>(i)) << c.type;
        }
    }
    // One object goes from type 1 to type 0 here, while the cases above each use a new one; this
    // is what shows that the lines are dropped and the name is not.
    CTVIndicator macd;
    macd.SetType(1);
    EXPECT_EQ(macd.GetParams(), (std::vector<int>{12, 26, 9}));
    EXPECT_EQ(macd.GetLines()[2].colours, (std::vector<int>{17, 18}));
    macd.SetType(0);
    EXPECT_TRUE(macd.GetLines().empty());
    EXPECT_EQ(macd.GetName(), "MACD") << "type 0 keeps the name";
}

TEST_F(MinuteFeed, MacdFollowsItsMovingAverages) {
    CTVData model;
    Load(model, kStock, kIndicatorQuote);
    CTVIndicator ind;
    ind.SetType(1);
    ind.Compute(model, 1);
    ASSERT_TRUE(ind.IsComputed());
    // e(i) = e(i-1) + 2 / (N + 1) (x(i) - e(i-1)), the same average written the other way round.
    auto ema = [](const std::vector<double>& x, int n) {
        std::vector<double> e;
        for (double v : x)
            e.push_back(e.empty() ? v : e.back() + 2.0 / (n + 1) * (v - e.back()));
        return e;
    };
    std::vector<double> prices;
    for (const TVMinuteData& m : model.days[0].minutes)
        prices.push_back(m.price);
    // With prices rising from 10.00 to 10.01 the 12-minute average moves by 0.01 x 2 / 13 =
    // 0.00154 and the 26-minute one by 0.01 x 2 / 27 = 0.00074. DIF is then 0.0008, DEA a fifth of
    // it, and MACD twice their difference, about 0.0013.
    const std::vector<double> fast = ema(prices, 12), slow = ema(prices, 26);
    std::vector<double> dif, macd;
    for (size_t i = 0; i < prices.size(); ++i)
        dif.push_back(fast[i] - slow[i]);
    const std::vector<double> dea = ema(dif, 9);
    for (size_t i = 0; i < prices.size(); ++i)
        macd.push_back((dif[i] - dea[i]) * 2);
    ExpectSeries(Series(ind, 0), dif, "DIF");
    ExpectSeries(Series(ind, 1), dea, "DEA");
    ExpectSeries(Series(ind, 2), macd, "MACD");
    double most = 0;
    // All three lines share one scale here, so the expected maximum is taken over all of them.
    for (const std::vector<double>* line : std::initializer_list<const std::vector<double>*>{&dif, &dea, &macd})
        most = std::max(most, *std::max_element(line->begin(), line->end()));
    EXPECT_NEAR(ind.GetMaximum(), most, 1e-12);
    EXPECT_DOUBLE_EQ(ind.GetMinimum(), 0) << "the first values are all 0";
    // Levels at 0 and quarter steps of the range inside it.
    const double step = ind.GetMaximum() * 0.25;
    EXPECT_EQ(ind.GetLevels(), (std::vector<double>{0, step, 2 * step}));
}

// 48,000 over 240 minutes is 200, and times 100 gives the 20,000. Each value is the mean volume
// per minute so far divided by it: 100 / 20,000 = 0.005 at first, 1500 / 5 / 20,000 = 0.015 at the
// end.
TEST_F(MinuteFeed, VolumeRatioComparesWithTheReferenceVolumePerMinute) {
    CTVData model;
    Load(model, kStock, kIndicatorQuote);
    CTVIndicator ind;
    ind.SetType(2);
    ind.Compute(model, 1);
    // 48,000 a day over 240 minutes: x = 20,000; the cumulative volume is 100, 300, 600, 1000, 1500.
    ExpectSeries(Series(ind, 0), {100 / 1.0 / 20000, 300 / 2.0 / 20000, 600 / 3.0 / 20000, 1000 / 4.0 / 20000,
                                  1500 / 5.0 / 20000},
                 "volume ratio");
    EXPECT_NEAR(ind.GetMaximum(), 0.015, 1e-9);
    EXPECT_NEAR(ind.GetMinimum(), 0.005, 1e-9);
    const double mid = 0.01;
    // The levels come as the middle, the maximum, then the upper and lower quarter points; the
    // minimum is not among them.
    ASSERT_EQ(ind.GetLevels().size(), 4u);
    EXPECT_NEAR(ind.GetLevels()[0], mid, 1e-9);
    EXPECT_NEAR(ind.GetLevels()[1], 0.015, 1e-9);
    EXPECT_NEAR(ind.GetLevels()[2], 0.0125, 1e-7) << "rounded to a float";
    EXPECT_NEAR(ind.GetLevels()[3], 0.0075, 1e-7);

    // Without a reference volume every value is 0: the range starts at the smallest positive float.
    model.quote.referenceVolume = 0;
    // Compute reads the quote anew, so the changed reference volume takes effect without loading
    // again. The ratio must not divide by the 0.
    ind.Compute(model, 1);
    ExpectSeries(Series(ind, 0), {0, 0, 0, 0, 0}, "x = 0");
    EXPECT_EQ(ind.GetMaximum(), FLT_MIN);
    EXPECT_EQ(ind.GetMinimum(), 0);
}

// The differences run from -100 to 20. If they counted towards the range, its minimum would be
// -100 instead of 300 and the two lines would be squeezed into the top of the chart.
TEST_F(MinuteFeed, BidAskAndAdvancersDrawTheirDifferenceAsSticksOutsideTheRange) {
    CTVData stock;
    Load(stock, kStock, kIndicatorQuote);
    CTVIndicator bidAsk;
    bidAsk.SetType(3);
    bidAsk.Compute(stock, 1);
    ExpectSeries(Series(bidAsk, 0), {300, 310, 320, 330, 340}, "bid");
    ExpectSeries(Series(bidAsk, 1), {400, 380, 360, 340, 320}, "ask");
    ExpectSeries(Series(bidAsk, 2), {-100, -70, -40, -10, 20}, "bid - ask");
    EXPECT_EQ(bidAsk.GetMaximum(), 400) << "the sticks are scaled by themselves";
    EXPECT_EQ(bidAsk.GetMinimum(), 300);
    EXPECT_EQ(bidAsk.GetLevels(), (std::vector<double>{350, 400, 375, 325}));

    CTVData index;
    Load(index, kIndex, kIndicatorIndexQuote);
    CTVIndicator counts;
    counts.SetType(5);
    counts.Compute(index, 1);
    ExpectSeries(Series(counts, 0), {10, 11, 12, 13, 14, 15, 16, 17}, "advancers");
    ExpectSeries(Series(counts, 1), {20, 19, 18, 17, 16, 15, 14, 13}, "decliners");
    ExpectSeries(Series(counts, 2), {-10, -8, -6, -4, -2, 0, 2, 4}, "more decliners give negative sticks");
    EXPECT_EQ(counts.GetMaximum(), 20);
    EXPECT_EQ(counts.GetMinimum(), 10);
}

// Each value is the ratio of a window of up to five minutes less the ratio of the whole day,
// 0.818. Minute 4 has 60 / 90 - 0.818 = -0.152 and minute 7 has 75 / 75 - 0.818 = 0.182.
TEST_F(MinuteFeed, LongShortComparesFiveMinuteWindowsWithTheDay) {
    CTVData index;
    Load(index, kIndex, kIndicatorIndexQuote);
    CTVIndicator ind;
    ind.SetType(4);
    ind.Compute(index, 1);
    // Advancers 10 + i and decliners 20 - i over 8 minutes: 108 and 132 in the day.
    const double day = 108.0 / 132.0;
    std::vector<double> want;
    for (int k = 0; k < 8; ++k) {
        int up = 0, down = 0;
        for (int j = std::max(0, k - 4); j <= k; ++j) {
            up += 10 + j;
            down += 20 - j;
        }
        want.push_back(static_cast<double>(up) / down - day);
    }
    EXPECT_NEAR(want[0], 0.5 - day, 1e-12) << "a window of one minute";
    ExpectSeries(Series(ind, 0), want, "long/short");
    // The range from -0.318 to 0.182 gives a step of 0.125. Of the multiples up to two, 0.25 lies
    // above the maximum and is left out, so the levels are 0, 0.125, -0.125 and -0.25, in that
    // order.
    const double step = (ind.GetMaximum() - ind.GetMinimum()) * 0.25;
    std::vector<double> levels = {0};
    for (int k = 1; k <= 2; ++k) {
        if (k * step <= ind.GetMaximum())
            levels.push_back(k * step);
        if (-k * step >= ind.GetMinimum())
            levels.push_back(-k * step);
    }
    EXPECT_EQ(ind.GetLevels(), levels);

    // Without decliners there is no ratio: every value is 0.
    for (TVMinuteData& m : index.days[0].minutes)
        m.decliners = 0;
    // With no decliners both the windows and the day would divide by zero.
    ind.Compute(index, 1);
    ExpectSeries(Series(ind, 0), std::vector<double>(8, 0.0), "no decliners");
}

// Days are laid out oldest first, each past day at the full width of 240, and today with just the
// minutes it has. Three days thus give 2 x 240 + 5 = 485 values, with today starting at 480.
TEST_F(MinuteFeed, FundShareAndNetInflowLayOlderDaysOutAsWholeDays) {
    const int t = DM_iGetTotalMinCount(kMarket, "");
    ASSERT_EQ(t, 240);
    CTVData model;
    Load(model, kStock, kIndicatorQuote);

    // Three days shown, only today loaded: two whole days of zeros, then today's five minutes.
    CTVIndicator share;
    share.SetType(6);
    share.Compute(model, 3);
    ASSERT_EQ(share.GetValuesPerSeries(), 2 * t + 5);
    std::vector<double> want(2 * t, 0.0);
    for (int i = 0; i < 5; ++i)
        want.push_back(0.5 + i);
    ExpectSeries(Series(share, 0), want, "fund share");

    // Net inflow over the cumulative amount, in percent.
    CTVIndicator inflow;
    inflow.SetType(7);
    inflow.Compute(model, 1);
    const std::vector<TVMinuteData>& today = model.days[0].minutes;
    std::vector<double> percent;
    // Both figures are cumulative, so the share is that of the day so far: at minute 1 it is 1000
    // / 3002, or 33.3 percent.
    for (const TVMinuteData& m : today)
        percent.push_back(m.netInflow / static_cast<double>(m.amount) * 100);
    ExpectSeries(Series(inflow, 0), percent, "net inflow");
    EXPECT_NEAR(percent[1], 1000.0 / 3002.0 * 100, 1e-3);

    // The day before yesterday holds 3 minutes: padded to a whole day.
    CTVData three;
    Load(three, kStock, kIndicatorQuote, 3);
    share.Compute(three, 3);
    // The length is the same as with the days missing: how many minutes a past day holds does not
    // move the days after it.
    ASSERT_EQ(share.GetValuesPerSeries(), 2 * t + 5);
    const std::vector<double> got = Series(share, 0);
    EXPECT_DOUBLE_EQ(got[0], 0.5);
    EXPECT_DOUBLE_EQ(got[2], 2.5);
    EXPECT_DOUBLE_EQ(got[3], 0) << "padding";
    EXPECT_DOUBLE_EQ(got[t - 1], 0);
    EXPECT_DOUBLE_EQ(got[t], 0.5) << "yesterday starts at a day's width";
    // Yesterday is complete and fills 240 to 479 without padding; its last minute has 0.5 + 239.
    EXPECT_DOUBLE_EQ(got[2 * t - 1], 239.5);
    EXPECT_DOUBLE_EQ(got[2 * t + 4], 4.5);
}

// After such a compute IsComputed is the only sign that the values are old; the series and the
// range stay as they were, so a caller must ask it and not test for empty values.
TEST_F(MinuteFeed, AComputeWithoutMinutesKeepsTheLastValues) {
    CTVData model;
    Load(model, kStock, kIndicatorQuote);
    CTVIndicator ind;
    ind.SetType(3);
    ind.Compute(model, 1);
    ASSERT_TRUE(ind.IsComputed());
    const std::vector<double> before = ind.GetValues();
    model.days[0].minutes.clear();
    ind.Compute(model, 1);
    EXPECT_FALSE(ind.IsComputed());
    EXPECT_EQ(ind.GetValues(), before);
    EXPECT_EQ(ind.GetMaximum(), 400);
    EXPECT_EQ(ind.GetMinimum(), 300);

    // Equal positive values give the range -1 to 1.
    Load(model, kStock, kIndicatorQuote);
    // The fund share normally rises from 0.5 to 4.5. One value for all five minutes makes the
    // largest and smallest equal, which would leave a range of no height to divide by when
    // scaling.
    for (TVMinuteData& m : model.days[0].minutes)
        m.fundShare = 2.5f;
    ind.SetType(6);
    ind.Compute(model, 1);
    EXPECT_EQ(ind.GetMaximum(), 1);
    EXPECT_EQ(ind.GetMinimum(), -1);
}

}  // namespace
}  // namespace minutetest
