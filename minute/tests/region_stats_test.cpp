// The range statistics' figures: every text of the statistics page from the fixture's tick file,
// big trades at and around the threshold, the sides, sorting, the price levels and their bars,
// and ranges that are empty or cannot be dated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minute/region_stats.h"
#include "minute/tests/minute_fixture.h"

namespace minutetest {
namespace {

TVTickData Tick(float price, float volume, uint8_t side, uint32_t time = 93000, uint32_t date = kToday) {
    TVTickData t;
    t.price = price;
    t.volume = volume;
    t.side = side;
    t.time = qvb::xtime(time);
    t.date = qvb::xdate(date);
    return t;
}

// The fixture's three ticks of today, in lots of 100: a buy of 1 at 10.00, a sell of 5 at 10.05 and
// a buy of 3 at 10.10; with a threshold of 3 the last buy (equal to it) and the sell are big.
// 区间内盘 is the volume sold at the bid (5), 区间外盘 the volume bought at the ask (4).
TEST_F(MinuteFeed, TheStatisticsPageOfTheFixturesTicks) {
    std::vector<TVTickData> ticks;
    ASSERT_TRUE(GetTicks(kStock, ticks, qvb::xtime(93000), qvb::xdate(kToday), qvb::xtime(100000)));
    ASSERT_EQ(ticks.size(), 3u);
    int minutes = 0;
    ASSERT_TRUE(TVRangeMinutes(kStock, qvb::xdate(kToday), qvb::xtime(93000), qvb::xdate(kToday), qvb::xtime(100000),
                               minutes));
    const TVRegionSummary s = TVSummarise(ticks, minutes, 2, 100, 3);
    const char* const expected[] = {"30个", "10.00", "10.10", "10.00", "10.10", "10.05", "9", "3",
                                    "0.10(1.00%)", "1.00", "5", "4", "3个", "8[2]", "3[1]", "5[1]"};
    for (size_t i = 0; i < s.texts.size(); ++i)
        EXPECT_EQ(s.texts[i], expected[i]) << "text " << i;
    ASSERT_EQ(s.pie.size(), 5u);
    EXPECT_DOUBLE_EQ(s.pie[0], 3.0 / 9) << "big buy";
    EXPECT_DOUBLE_EQ(s.pie[1], 1.0 / 9) << "small buy";
    EXPECT_DOUBLE_EQ(s.pie[2], 5.0 / 9) << "big sell";
    EXPECT_DOUBLE_EQ(s.pie[3], 0) << "small sell";
    EXPECT_DOUBLE_EQ(s.pie[4], 0) << "unclassified";

    // A lower threshold (as "修改" sets it) makes every trade big.
    EXPECT_EQ(TVSummarise(ticks, minutes, 2, 100, 1).texts[13], "9[3]");
}

TEST(MinuteRegion, SidesOtherThanBuyAndSellAreOnlyUnclassified) {
    const std::vector<TVTickData> ticks = {Tick(10, 200, 0), Tick(10, 300, 3), Tick(10, 100, 1), Tick(10, 400, 2)};
    const TVRegionSummary s = TVSummarise(ticks, 1, 2, 100, 100);
    EXPECT_EQ(s.texts[10], "4") << "内盘: sold at the bid";
    EXPECT_EQ(s.texts[11], "1") << "外盘: bought at the ask";
    ASSERT_EQ(s.pie.size(), 5u);
    EXPECT_DOUBLE_EQ(s.pie[4], 0.5);
}

TEST(MinuteRegion, EmptyAndUndatedRangesShowTheEmptyPage) {
    const std::vector<TVTickData> ticks = {Tick(10, 200, 1)};
    const char* const empty[] = {"0个", "0.00", "0.00", "0.00", "0.00", "0.00", "0", "0",
                                 "0.00(0.00%)", "0.00", "0", "0", "0个", "0[0]", "0[0]", "0[0]"};
    for (const TVRegionSummary& s : {TVSummarise({}, 0, 2, 100, 5), TVSummarise(ticks, -1, 2, 100, 5)}) {
        for (size_t i = 0; i < s.texts.size(); ++i)
            EXPECT_EQ(s.texts[i], empty[i]) << "text " << i;
        EXPECT_TRUE(s.pie.empty());
    }
    int minutes = 7;
    EXPECT_FALSE(TVRangeMinutes(kStock, qvb::xdate(20240231), qvb::xtime(93000), qvb::xdate(kToday),
                                qvb::xtime(100000), minutes));
    EXPECT_FALSE(TVRangeMinutes(kStock, qvb::xdate(), qvb::xtime(93000), qvb::xdate(kToday), qvb::xtime(100000),
                                minutes));
    EXPECT_EQ(minutes, 7) << "untouched";
    // Prices of 0 give no amplitude rather than a division by zero.
    EXPECT_EQ(TVSummarise({Tick(0, 100, 1)}, 1, 2, 100, 5).texts[9], "0.00");
}

TEST(MinuteRegion, VolumesAreShortenedToTenThousandsAndHundredMillions) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{100000, "100000"}, {100001, "10.0万"}, {1000000000, "100000.0万"}, {1500000000, "15.0亿"}};
    for (const Case& c : cases)
        EXPECT_EQ(TVRegionVolume(c.value), c.text) << c.value;
}

TEST(MinuteRegion, BigTradesListAndSortByEachColumn) {
    const std::vector<TVTickData> ticks = {Tick(10.5f, 500, 2, 93100, 20240109), Tick(10.2f, 499, 1, 93200),
                                           Tick(10.1f, 900, 1, 93300), Tick(10.3f, 700, 0, 93000)};
    std::vector<size_t> rows = TVBigTrades(ticks, 100, 5);
    EXPECT_EQ(rows, (std::vector<size_t>{0, 2, 3})) << "499 is under 5 lots of 100, 500 is not";
    const struct {
        int column;
        bool descending;
        std::vector<size_t> order;
    } sorts[] = {{0, false, {3, 2, 0}}, {1, false, {2, 3, 0}}, {1, true, {0, 3, 2}}, {2, true, {2, 3, 0}},
                 {3, false, {0, 2, 3}}, {4, false, {3, 0, 2}}};
    for (const auto& s : sorts) {
        TVSortBigTrades(rows, ticks, s.column, s.descending);
        EXPECT_EQ(rows, s.order) << "column " << s.column << (s.descending ? " descending" : "");
    }
    const struct {
        int column;
        const char* text;
    } texts[] = {{0, "主卖"}, {1, "10.50"}, {2, "5"}, {3, "01/09"}, {4, "09:31"}};
    for (const auto& t : texts)
        EXPECT_EQ(TVBigTradeText(ticks[0], t.column, 2, 100), t.text) << "column " << t.column;
    EXPECT_EQ(TVBigTradeText(ticks[3], 0, 2, 100), "中性");
}

TEST(MinuteRegion, PriceLevelsHighestFirstWithTheirBars) {
    const std::vector<TVTickData> ticks = {Tick(10.0f, 400, 1), Tick(10.2f, 200, 2), Tick(10.0f, 100, 2),
                                           Tick(10.1f, 300, 0)};
    float buy = 0, sell = 0;
    const std::vector<TVPriceLevel> levels = TVPriceLevels(ticks, 100, buy, sell);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_FLOAT_EQ(levels[0].price, 10.2f);
    EXPECT_FLOAT_EQ(levels[2].price, 10.0f);
    EXPECT_FLOAT_EQ(levels[2].buy, 4);
    EXPECT_FLOAT_EQ(levels[2].sell, 1);
    EXPECT_FLOAT_EQ(levels[1].buy + levels[1].sell, 0) << "unclassified adds nothing";
    EXPECT_FLOAT_EQ(buy, 4);
    EXPECT_FLOAT_EQ(sell, 2);
    // A bar area of 301 pixels at 10: the split at 4 / 6 of it.
    const TVLevelBars full = TVLevelBarsOf(levels[2], 10, 301, buy, sell);
    EXPECT_EQ(full.split, 10 + 200);
    EXPECT_EQ(full.buyLeft, 10) << "the largest buy fills its side";
    EXPECT_EQ(full.sellRight, full.split + 1 + 50);

    // Only unclassified ticks: no side has volume and nothing is divided by it.
    float none = 0, nothing = 0;
    const std::vector<TVPriceLevel> flat = TVPriceLevels({Tick(10, 100, 0)}, 100, none, nothing);
    const TVLevelBars empty = TVLevelBarsOf(flat[0], 10, 301, none, nothing);
    EXPECT_EQ(empty.buyLeft, empty.split);
    EXPECT_EQ(empty.sellRight, empty.split + 1);
}

}  // namespace
}  // namespace minutetest
