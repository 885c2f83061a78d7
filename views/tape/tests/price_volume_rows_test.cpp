// The price-volume rows: folding ticks by price, the texts, the bars and paging.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "views/tape/price_volume_rows.h"

namespace {

// Fold answers true when a price gets a new row and false when the volume joins an existing one.
// Only a third argument of 1 adds to buyVolume, so the 10.00 row holds 100 bought of 130, which is
// 76.92, and the 10.01 row none of its 50.
TEST(PriceVolumeRows, TicksFoldByPriceHighestFirstWithTheBoughtShare) {
    CQVPriceVolumeRows rows;
    EXPECT_TRUE(rows.Fold(10.00f, 100, 1));
    EXPECT_TRUE(rows.Fold(10.01f, 50, 2));
    EXPECT_FALSE(rows.Fold(10.00f, 30, 0));
    rows.Sort(36);
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_FLOAT_EQ(rows.Rows()[0].price, 10.01f);
    EXPECT_FLOAT_EQ(rows.Rows()[0].volume, 50);
    EXPECT_EQ(BuyRatioText(rows.Rows()[0].buyVolume, rows.Rows()[0].volume), "0.00");
    EXPECT_FLOAT_EQ(rows.Rows()[1].volume, 130);
    EXPECT_EQ(BuyRatioText(rows.Rows()[1].buyVolume, rows.Rows()[1].volume), "76.92");
    EXPECT_FLOAT_EQ(rows.Largest(), 130);
    EXPECT_EQ(PriceVolumeBar(200, 130, rows.Largest()), 200) << "the largest fills the bar";
    // After sorting the index still finds each price's row.
    EXPECT_FALSE(rows.Fold(10.01f, 1, 1));
    EXPECT_FLOAT_EQ(rows.Rows()[0].volume, 51);
    // Prices are matched by their exact float value, with no tolerance, so the nearest float above
    // 10.01 gets a row of its own.
    EXPECT_TRUE(rows.Fold(std::nextafter(10.01f, 11.0f), 1, 1)) << "prices differing in the last bit";
}

// A price or volume that is not a number, or infinite, would show "nan" for the rest of the day
// or flatten every bar: such a tick is left out.
TEST(PriceVolumeRows, TicksWithoutAFiniteValueAreLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        float price, volume;
    } cases[] = {
        {"volume NaN", 10.00f, nan}, {"volume +inf", 10.00f, inf}, {"volume -inf", 10.00f, -inf},
        {"price NaN", nan, 30},      {"price +inf", inf, 30},      {"price -inf", -inf, 30},
    };
    for (const auto& c : cases) {
        // New rows for each case, so a bad tick let in by one case can't fail the next.
        CQVPriceVolumeRows rows;
        rows.Fold(10.00f, 100, 1);
        rows.Fold(10.01f, 50, 1);
        // False alone would also fit a tick added to a row already there, so the checks below
        // compare the rows and the largest volume with their earlier values.
        EXPECT_FALSE(rows.Fold(c.price, c.volume, 1)) << c.what;
        rows.Sort(36);
        ASSERT_EQ(rows.Count(), 2) << c.what;
        EXPECT_FLOAT_EQ(rows.Rows()[1].volume, 100) << c.what;
        EXPECT_FLOAT_EQ(rows.Rows()[1].buyVolume, 100) << c.what;
        EXPECT_FLOAT_EQ(rows.Largest(), 100) << c.what;
        EXPECT_EQ(PriceVolumeText(rows.Rows()[1].volume), "100") << c.what;
        // 200 * 50 / 100 = 100. A NaN or infinite largest volume would spoil this bar even though
        // its own row is sound.
        EXPECT_EQ(PriceVolumeBar(200, rows.Rows()[0].volume, rows.Largest()), 100) << c.what;
    }
}

TEST(PriceVolumeRows, VolumeTextsSwitchUnitsAboveTheirBounds) {
    // Both bounds still belong to the smaller unit: 100000 is written out and 100001 becomes
    // 10.0万, 1e9 is still 100000.0万 and 1.5e9 is 15.0亿.
    const struct {
        double volume;
        const char* text;
    } cases[] = {{0, "0"}, {100000, "100000"}, {100001, "10.0万"}, {1e9, "100000.0万"}, {1.5e9, "15.0亿"}};
    for (const auto& c : cases)
        EXPECT_EQ(PriceVolumeText(c.volume), c.text) << c.volume;
    // No volume at all must not divide 0 by 0.
    EXPECT_EQ(BuyRatioText(0, 0), "0.00");
}

TEST(PriceVolumeRows, BarsAreAtLeastOnePixelAndNeverPastTheirSpan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1 of 1e9 over 300 pixels would round to nothing and is raised to 1, while 1e30 of 1 is cut
    // to the span. NaN, a negative volume and an empty span also give 1.
    const struct {
        int span;
        double volume, largest;
        int width;
    } cases[] = {{300, 1, 1e9, 1},  {300, 150, 300, 150}, {300, 300, 300, 300}, {300, 1e30, 1, 300},
                 {300, nan, 10, 1}, {300, 5, nan, 1},     {0, 5, 5, 1},         {300, -5, 5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PriceVolumeBar(c.span, c.volume, c.largest), c.width) << c.volume << " of " << c.largest;
}

TEST(PriceVolumeRows, PagingMovesTheFirstRowAndRegainsFollowMode) {
    // With 50 prices and 36 rows to a page, following puts the first row at 50 - 36 = 14. A page
    // up from there would pass the start and stops at 0.
    CQVPriceVolumeRows rows;
    for (int i = 0; i < 50; ++i)
        rows.Fold(10.0f + static_cast<float>(i) / 100, 1, 0);
    rows.Sort(36);
    EXPECT_EQ(rows.firstRow, 14);
    EXPECT_FALSE(rows.PageDown(36));
    EXPECT_TRUE(rows.PageUp(36));
    EXPECT_EQ(rows.firstRow, 0);
    EXPECT_FALSE(rows.follow);
    rows.Fold(20.0f, 1, 0);  // a new price while paged up keeps the page
    rows.Sort(36);
    EXPECT_EQ(rows.firstRow, 0);
    // The 51st price moves the last page's start to 51 - 36 = 15, and reaching it turns follow on
    // again.
    EXPECT_TRUE(rows.PageDown(36));
    EXPECT_EQ(rows.firstRow, 15);
    EXPECT_TRUE(rows.follow);

    // Ten prices fit on one page, so a page up has nowhere to go and must leave follow on.
    CQVPriceVolumeRows few;
    for (int i = 0; i < 10; ++i)
        few.Fold(static_cast<float>(i), 1, 0);
    few.Sort(36);
    EXPECT_FALSE(few.PageUp(36));
    EXPECT_TRUE(few.follow);
}

}  // namespace
