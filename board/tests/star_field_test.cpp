// The scatter view's model without a window: mapping between values and pixels, label
// divisors, ranges over values that are not finite, the layout of the client area, grid cells
// and the side panel's value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "board/star_field.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A plot from (62, 10) to (562, 300): x labels below it, y labels left of it.
CStarField FieldOver(double xMin, double xMax, double yMin, double yMax) {
    // The plot is 500 pixels wide and 290 high. The expected pixels in the tests below follow from
    // these numbers, so changing the rectangle means recalculating them.
    StarLayout layout;
    layout.plot = CRect(62, 10, 562, 300);
    layout.xLabels = CRect(62, 300, 562, 325);
    layout.yLabels = CRect(0, 10, 62, 300);
    CStarField field;
    field.SetLayout(layout);
    field.SetAxisRanges(xMin, xMax, yMin, yMax);
    return field;
}

TEST(StarField, ValuesAndPixelsMapBothWays) {
    struct Case {
        const char* what;
        double xMin, xMax, yMin, yMax;
        double x, y;
        bool on;
        int px, py;
    };
    // Pixel y runs against value y: the minimum sits at 300 and the maximum at 10. In the row
    // "truncated", 62 + 500/3 = 228.67 becomes 228 and 300 - 290/3 = 203.33 becomes 203; cutting
    // the offset 96.67 to 96 first would give 204. In the last row both limits are finite, but
    // their difference of 2e308 is beyond a double.
    const Case cases[] = {
        {"bottom left", 0, 100, 0, 50, 0, 0, true, 62, 300},
        {"top right", 0, 100, 0, 50, 100, 50, true, 562, 10},
        {"middle", 0, 100, 0, 50, 50, 25, true, 312, 155},
        {"truncated", 0, 3, 0, 3, 1, 1, true, 228, 203},
        {"x beyond", 0, 100, 0, 50, 100.5, 25, false, 0, 0},
        {"y below", 0, 100, 0, 50, 50, -1, false, 0, 0},
        {"x not a number", 0, 100, 0, 50, kNaN, 25, false, 0, 0},
        {"y infinite", 0, 100, 0, 50, 50, kInf, false, 0, 0},
        {"empty x range: left edge", 7, 7, 0, 50, 7, 25, true, 62, 155},
        {"empty y range: bottom edge", 0, 100, 3, 3, 100, 3, true, 562, 300},
        {"span overflows", -1e308, 1e308, 0, 50, 1e308, 25, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CStarField field = FieldOver(c.xMin, c.xMax, c.yMin, c.yMax);
        CPoint p(-7, -7);
        ASSERT_EQ(field.ValueToPixel(c.x, c.y, p), c.on);
        // The 0, 0 in the rows that are not on the plot is only filler: the pixel is compared only
        // when the mapping succeeds.
        if (c.on) {
            EXPECT_EQ(p, CPoint(c.px, c.py));
        }
    }

    struct Back {
        int px, py;
        bool valid;
        double x, y;
    };
    const CStarField field = FieldOver(0, 100, 0, 50);
    // The right and bottom edges belong to the plot here: 562 and 300 still map to values, while
    // 563 and 301, one pixel further, are refused. CRect::PtInRect would leave both edges out.
    const Back backs[] = {
        {62, 300, true, 0, 0},    {562, 10, true, 100, 50}, {312, 155, true, 50, 25},
        {61, 100, false, 0, 0},   {563, 100, false, 0, 0},  {300, 9, false, 0, 0},
        {300, 301, false, 0, 0},
    };
    for (const Back& b : backs) {
        double x = -1, y = -1;
        ASSERT_EQ(field.PixelToValue(CPoint(b.px, b.py), x, y), b.valid) << b.px << "," << b.py;
        if (b.valid) {
            EXPECT_DOUBLE_EQ(x, b.x) << b.px;
            EXPECT_DOUBLE_EQ(y, b.y) << b.py;
        }
    }
}

TEST(StarField, DivisorsAndRangesLeaveOutValuesThatAreNotFinite) {
    struct Case {
        double max, divisor;
    };
    // The divisor goes up in steps of 1e4, and a step is taken exactly at its limit: 9999 keeps 1
    // and 10000 gets 1e4. It stops at 1e16 even for 1e30. Negative, infinite and NaN maxima fall
    // back to 1, so a label is never divided by something unusable.
    const Case cases[] = {{2.5e8, 1e8}, {9999, 1}, {1e4, 1e4}, {99999999, 1e4}, {-5e9, 1},
                          {1e30, 1e16}, {kInf, 1}, {kNaN, 1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StarLabelDivisor(c.max), c.divisor) << c.max;
    EXPECT_EQ(FieldOver(0, 1, 0, 2.5e8).YDivisor(), 1e8);

    std::map<CSymbolInfo, StarRecord> stars;
    // The id is the map key, so each call needs its own id to add a star instead of replacing one.
    const auto add = [&](const char* id, double x, double y) { stars[CSymbolInfo(0x1A, id)] = {0, 0, x, y, {}}; };
    add("1", 5, kNaN);
    add("2", kInf, 2);
    add("3", -3, 7);
    add("4", kNaN, -kInf);
    // Each coordinate counts by itself: star 1 still gives x = 5 although its y is NaN, and star 2
    // gives y = 2 although its x is infinite. Star 4 gives nothing. That leaves x from -3 to 5 and
    // y from 2 to 7.
    const StarRanges r = StarRangesOf(stars);
    EXPECT_TRUE(r.xValid && r.yValid);
    EXPECT_EQ(r.xMin, -3);
    EXPECT_EQ(r.xMax, 5);
    EXPECT_EQ(r.yMin, 2);
    EXPECT_EQ(r.yMax, 7);

    stars.clear();
    add("1", kNaN, 1);
    // With no finite x at all, the x range is marked invalid and stays at 0 to 0, while y is still
    // usable.
    const StarRanges only_y = StarRangesOf(stars);
    EXPECT_FALSE(only_y.xValid);
    EXPECT_TRUE(only_y.yValid);
    EXPECT_EQ(only_y.xMin, 0);
    EXPECT_EQ(only_y.xMax, 0);
}

TEST(StarField, LayoutByWidth) {
    struct Case {
        const char* what;
        int width;  // of the client area
        CSize block, axis;
        bool strips;
        CRect blockStrip, axisStrip, plot;
    };
    const CRect none(0, 0, 0, 0);
    const CSize b200(200, 22), a250(250, 22);
    // The panel takes 160 pixels on the right, and the strips share the rest. At 760 that is 600:
    // the axis strip ends at 599 and starts 250 before it, at 349. At 720 a block strip of 400 is
    // cut to 307, two pixels before the axis strip at 309. At 460 both want more than half of 300,
    // so each is held to its half.
    const Case cases[] = {
        {"narrower than the panel", 150, b200, a250, false, none, none, none},
        {"10 left", 170, b200, a250, false, none, none, none},
        {"labels take all", 200, b200, a250, true, CRect(0, 378, 20, 400), CRect(20, 378, 39, 400), CRect(40, 10, 30, 353)},
        {"both fit", 760, b200, a250, true, CRect(0, 378, 200, 400), CRect(349, 378, 599, 400), CRect(62, 10, 590, 353)},
        {"axis strip in the right half", 720, CSize(400, 22), a250, true, CRect(0, 378, 307, 400),
         CRect(309, 378, 559, 400), CRect(62, 10, 550, 353)},
        {"block strip in the left half", 560, b200, a250, true, CRect(0, 378, 200, 400), CRect(202, 378, 399, 400),
         CRect(62, 10, 390, 353)},
        {"halves", 460, b200, a250, true, CRect(0, 378, 150, 400), CRect(150, 378, 299, 400), CRect(62, 10, 290, 353)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StarLayout l = LayoutStarField(CRect(0, 0, c.width, 400), c.block, c.axis);
        EXPECT_EQ(l.panel, CRect(c.width - 160, 0, c.width, 400));
        EXPECT_EQ(l.stripsShown, c.strips);
        if (!c.strips) {
            EXPECT_TRUE(l.plot.IsRectEmpty());
            continue;
        }
        EXPECT_EQ(l.blockStrip, c.blockStrip);
        EXPECT_EQ(l.axisStrip, c.axisStrip);
        EXPECT_EQ(l.plot, c.plot);
        // At width 200 the plot runs from 40 to 30, which counts as empty, so its label areas are
        // not compared.
        if (!l.plot.IsRectEmpty()) {
            EXPECT_EQ(l.xLabels, CRect(l.plot.left, 353, l.plot.right, 378)) << "under the plot";
            EXPECT_EQ(l.yLabels, CRect(0, 10, 62, 353)) << "left of it";
        }
    }

    // The extent is split into as many cells of at least 80 as fit: 250 holds three, and 250 / 3
    // gives 83. An extent below 80 is one cell, and zero or a negative extent still gives 1.
    const int cells[][2] = {{250, 83}, {80, 80}, {79, 79}, {160, 80}, {0, 1}, {-5, 1}};
    for (const auto& [extent, cell] : cells)
        EXPECT_EQ(StarGridCell(extent), cell) << extent;
}

TEST(StarField, ValueTexts) {
    struct Board {
        double value;
        bool dash;
        const char* text;
    };
    // Only an exact 0 becomes a dash; 1e-11 and 2e38 give an empty text whatever the flag says.
    // The unit starts later than in the axis labels: 99999 is still written out, while 150000 is
    // shown in units of 1e4.
    const Board boards[] = {{0, false, "0.00"},        {0, true, "-"},           {1e-11, true, ""},
                            {-1e-11, false, ""},       {2e38, false, ""},         {kNaN, false, ""},
                            {234567, false, "23.46万"}, {99999, false, "99999.00"}, {2.5e8, false, "2.50亿"},
                            {-2.5e8, false, "-2.50亿"}, {-150000, true, "-15.00万"}};
    for (const Board& b : boards)
        EXPECT_EQ(FormatBoardValue(b.value, b.dash), b.text) << b.value << " dash " << b.dash;

    struct Signed {
        double value, base;
        bool dash, percent;
        const char* text;
    };
    // The leading sign tells how the value compares with the base, not whether it is negative: 9.5
    // against 10 reads "-9.50", and an equal value gets a space. The number follows without a sign
    // of its own, so -1.234 shows one minus. Large values get no unit here.
    const Signed signs[] = {
        {0, 0, true, false, " -"},          {0, 0, false, false, " 0.00"},      {10.5, 10, false, false, "+10.50"},
        {9.5, 10, true, false, "-9.50"},    {10, 10, true, false, " 10.00"},    {-1.234, 0, false, true, "-1.23%"},
        {2.5, 0, false, true, "+2.50%"},    {0.001, 0, true, false, " -"},      {0.001, 0, false, false, "+0.00"},
        {1e-11, 0, false, false, ""},       {2e38, 0, false, false, ""},        {2.5e8, 0, false, false, "+250000000.00"},
    };
    for (const Signed& s : signs)
        EXPECT_EQ(FormatSignedValue(s.value, s.base, s.dash, s.percent), s.text)
            << s.value << " base " << s.base << " dash " << s.dash << " percent " << s.percent;
}

}  // namespace
