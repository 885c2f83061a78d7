// CTVChart without a DC: the value-to-row mapping of its panes, the full and compact layouts as
// tables of rectangles, the module colour table loaded from the shipped settings, the four scales
// over models read from the feed, the lower-pane choice and the study pane's range.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "minute/tests/minute_fixture.h"
#include "minute/tv_chart.h"
#include "minute/tv_colors.h"
#include "minute/tv_indicator.h"
#include "platform/sys/profile.h"
#include "study/study_info.h"

namespace minutetest {
namespace {

// The later tests show where the first five codes land in the quote: 129 is the reference price,
// 130 and 131 the day's high and low, 132 and 133 the upper and lower limits.
const Row kChartQuote = {{129, 10.00}, {130, 10.23}, {131, 9.90}, {132, 11.00}, {133, 9.00}, {446, 48000}};

// Flattens a rectangle to "left,top,right,bottom", so one string comparison covers all four edges
// and a failure prints the whole rectangle instead of one wrong number.
std::string Text(const CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
// A pane is a TVScale that carries its rectangle beside its value range. This overload compares
// only the rectangle, so layout checks do not depend on whether the scales have been calculated.
std::string Text(const TVScale& s) {
    return Text(CRect(s.left, s.top, s.right, s.bottom));
}

// The two scales put 10.0 to 20.0 on rows 100 to 300, which is 20 rows for each 1.0. Direction -1
// puts the maximum on the top row and 1 puts it on the bottom row. A finite value a little outside
// the range is extrapolated, so 5.0 lands on row 400, while NaN, infinities and huge values are
// pinned to a pane edge.
TEST(MinuteScaleMapping, ValuesMapToRowsAndBackWithinThePane) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TVScale up{0, 100, 50, 300, 20.0, 10.0, -1};
    const TVScale down{0, 100, 50, 300, 20.0, 10.0, 1};
    struct Case {
        const char* what;
        TVScale scale;
        double value;
        int row;
    } cases[] = {
        {"maximum at the top", up, 20.0, 100},
        {"minimum at the bottom", up, 10.0, 300},
        {"half way, rounded", up, 15.0, 200},
        {"a quarter pixel rounds down", up, 19.99, 100},
        {"below the range: below the pane", up, 5.0, 400},
        {"growing downwards", down, 20.0, 300},
        {"growing downwards, minimum", down, 10.0, 100},
        {"NaN at the bottom edge", up, nan, 300},
        {"+inf at the top edge", up, inf, 100},
        {"-inf at the bottom edge", up, -inf, 300},
        {"huge at the top edge", up, 1e300, 100},
        {"huge negative at the bottom edge", up, -1e300, 300},
        {"huge growing downwards at the bottom edge", down, 1e300, 300},
        {"empty range", TVScale{0, 100, 50, 300, 10.0, 10.0, -1}, 10.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVValueToRow(c.scale, c.value), c.row) << c.what;
    // Going from a row to a value and back must return the same row, so the conversion has to
    // round and not truncate. Upwards, row 237 is 20.0 - 137 x 0.05 = 13.15, and 13.15 lies 3.15 x
    // 20 = 63 rows above 300, which is 237 again.
    for (const TVScale& s : {up, down}) {
        for (int row : {100, 150, 237, 300})
            EXPECT_EQ(TVValueToRow(s, TVRowToValue(s, row)), row) << "direction " << s.direction;
    }
    EXPECT_DOUBLE_EQ(TVRowToValue(up, 100), 20.0) << "the top row of an upward scale is its maximum";
    EXPECT_DOUBLE_EQ(TVRowToValue(up, 300), 10.0);
    EXPECT_DOUBLE_EQ(TVRowToValue(down, 100), 10.0);
    // A pane collapsed to no height has no rows to divide by, so the result is a plain 0, just as
    // the empty value range above yields row 0.
    EXPECT_DOUBLE_EQ(TVRowToValue(TVScale{0, 100, 50, 100, 20.0, 10.0, -1}, 100), 0) << "no height";
}

// Two decimals below 100 and none above, and as many more as it takes for different levels to
// read differently.
TEST(MinuteScaleMapping, LevelLabelsTellDifferentLevelsApart) {
    // The count starts from the size of the maximum and grows until different levels print
    // differently. With two decimals 0.01 and 0.0125 both read 0.01, with three they read apart.
    // For 1000.2 and 1000.4 one decimal is enough. Equal levels can never be told apart, so they
    // must not drive the count up to its cap of eight.
    struct Case {
        const char* what;
        std::vector<double> levels;
        double maximum;
        int decimals;
    } cases[] = {
        {"ratios of a few hundredths", {0.01, 0.015, 0.0125, 0.0075}, 0.015, 3},
        {"ordinary ratios", {1.5, 2.0, 1.75, 1.25}, 2.0, 2},
        {"equal levels need nothing more", {0.5, 0.5}, 0.5, 2},
        {"large levels without decimals", {150, 300, 225, 75}, 300, 0},
        {"large but close levels", {1000.2, 1000.4}, 1000.4, 1},
        {"a near-flat series stops at eight", {1.0, 1.0 + 1e-10}, 1.0, 8},
        {"no levels", {}, 1.0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVLevelDecimals(c.levels, c.maximum), c.decimals) << c.what;
}

// Of the 600 rows, the title, time axis and tab rows take 16 each, which leaves 552. Divided by
// four that is 138: the price pane gets two parts (16 to 292), the volume pane one and the lower
// pane with its title row one. Two strips of 48 leave 704 of the 800 columns.
TEST_F(MinuteFeed, TheFullLayoutSplitsTheChartIntoItsPanes) {
    CTVData model;
    model.SetSymbol(kStock);
    CTVChart chart;
    chart.model = &model;
    chart.Layout(CRect(0, 0, 800, 600));
    // Fonts of 12 pixels: rows of 16, strips of 48.
    EXPECT_EQ(Text(chart.tabRow), "0,584,800,600");
    EXPECT_EQ(Text(chart.timeAxis), "0,568,800,584");
    EXPECT_EQ(Text(chart.leftStrip), "0,0,48,568");
    EXPECT_EQ(Text(chart.rightStrip), "752,0,800,568");
    EXPECT_EQ(Text(chart.title), "48,0,752,16");
    // The study below: four parts of 138 rows.
    EXPECT_EQ(Text(chart.price), "48,16,752,292");
    EXPECT_EQ(Text(chart.volume), "48,292,752,430");
    // Open interest shares the volume pane's rectangle but has a range of its own, so both can be
    // scaled in the same place.
    EXPECT_EQ(Text(chart.openInterest), "48,292,752,430");
    EXPECT_EQ(Text(chart.lowerTitle), "48,430,752,446");
    EXPECT_EQ(Text(chart.lower), "48,446,752,568");
    // The price pane is 276 rows high here, which falls in the band for five lines. Later tests
    // rely on this count, because the rounding of the price scale depends on it.
    EXPECT_EQ(chart.gridLines, 5);
    EXPECT_EQ(chart.totalMinutes, 240);
    EXPECT_DOUBLE_EQ(chart.dayWidth, 704);
    EXPECT_DOUBLE_EQ(chart.minuteWidth, 704.0 / 240);
    ASSERT_TRUE(chart.studyWindow && chart.state);
    EXPECT_TRUE(chart.studyWindow->IsTVPane());
    // The study window is wider and higher than the lower pane itself. It starts one row into the
    // lower title (430 + 1), runs on over the right strip to 4 columns before the chart's edge,
    // and ends one row above the time axis.
    EXPECT_EQ(Text(chart.studyWindow->GetWindowRect()), "50,431,796,567");
    EXPECT_EQ(chart.state->visibleCount, 240);
    // The study's bars must be exactly as wide as the chart's minutes, or the curves below would
    // drift away from the price line above.
    EXPECT_DOUBLE_EQ(chart.state->barWidth, 704.0 / 240);

    // Two days: the state counts both.
    chart.days = 2;
    chart.Layout(CRect(0, 0, 800, 600));
    // The 704 columns are shared by the shown days, so two days get 352 each, and the state has to
    // hold 2 x 240 minutes.
    EXPECT_DOUBLE_EQ(chart.dayWidth, 352);
    EXPECT_EQ(chart.state->visibleCount, 480);

    // Without a lower pane the price pane takes two of three parts.
    ASSERT_TRUE(chart.SelectLowerPane(0, false));
    // No second call to Layout is made here: selecting the pane must lay the chart out again by
    // itself. The 552 rows are now split by three into 184, so the price pane ends at 16 + 368 =
    // 384.
    EXPECT_EQ(Text(chart.price), "48,16,752,384");
    EXPECT_EQ(Text(chart.volume), "48,384,752,568");
    EXPECT_EQ(chart.lower.top, chart.lower.bottom);
    // The lower pane collapses onto the top of the time axis and does not keep its old rectangle,
    // so code that reads it finds an empty pane at a valid place.
    EXPECT_EQ(chart.lower.top, 568);
}

TEST_F(MinuteFeed, GridLinesFollowThePricePanesHeight) {
    CTVData model;
    model.SetSymbol(kStock);
    CTVChart chart;
    chart.model = &model;
    chart.lowerIndex = 0;
    // Three parts below the title row and above the two bottom rows: the price pane is 2/3 of them.
    const struct {
        int height;
        int pane;
        int lines;
    } cases[] = {{167, 79, 1}, {168, 80, 3}, {317, 179, 3}, {318, 180, 5}, {527, 319, 5}, {528, 320, 7}};
    // The cases sit on both sides of each threshold: 80 rows give three lines, 180 give five and
    // 320 give seven. The two thirds are taken before rounding down. A height of 167 leaves 119
    // rows, and 119 x 2 / 3 is 79, whereas twice a rounded third would be only 78.
    for (const auto& c : cases) {
        chart.Layout(CRect(0, 0, 400, c.height));
        EXPECT_EQ(chart.price.bottom - chart.price.top, c.pane) << c.height;
        EXPECT_EQ(chart.gridLines, c.lines) << c.height;
    }
}

// For such a market the lower pane takes the place of the volume pane instead of a fourth part.
// The price pane keeps two parts of 184 rows, and the study with its title row fills 384 to 568.
TEST_F(MinuteFeed, SomeMarketsKeepThreePartsWithALowerPane) {
    CTVData model;
    model.symbol = CSymbolInfo(0x3C, "X1");  // not a market of the module: only its id matters
    CTVChart chart;
    chart.model = &model;
    ASSERT_EQ(chart.lowerIndex, 1);
    chart.Layout(CRect(0, 0, 800, 600));
    EXPECT_EQ(Text(chart.price), "48,16,752,384");
    EXPECT_EQ(chart.volume.top, chart.volume.bottom) << "the volume pane is left with no height";
    EXPECT_EQ(Text(chart.lowerTitle), "48,384,752,400");
    EXPECT_EQ(Text(chart.lower), "48,400,752,568");
    // The symbol was assigned directly and not through SetSymbol, and the layout has to finish
    // even with a minute total of 0.
    EXPECT_EQ(chart.totalMinutes, 0);
}

// The compact chart has no bottom rows either, so its panes reach the lower edge. With the 16-row
// title 284 rows remain, two thirds are 189, and the price pane ends at 16 + 189 = 205. Without
// the title a margin of 4 rows stays, and 4 + 197 gives 201. The volume and lower panes share the
// last third and overlap.
TEST_F(MinuteFeed, TheCompactLayoutHasNoLeftStripNorTabs) {
    CTVData model;
    model.SetSymbol(kStock);
    struct Case {
        int title;
        int lowerIndex;
        const char* price;
        const char* volume;
        const char* lowerTitle;
        const char* lower;
        int lowerAfter;
    } cases[] = {
        {0, 1, "0,4,348,201", "0,201,348,300", "0,201,348,217", "0,217,348,300", 1},
        {1, 1, "0,16,348,205", "0,205,348,300", "0,205,348,221", "0,221,348,300", 1},
        // Only "none" and the study are offered: a built-in indicator becomes none.
        {1, 3, "0,16,348,205", "0,205,348,300", "0,205,348,300", "0,205,348,300", 0},
    };
    for (const Case& c : cases) {
        CTVChart chart;
        chart.model = &model;
        chart.compact = 1;
        chart.compactTitle = c.title;
        // Three days are requested on purpose: the compact layout shows one day only and has to
        // reset the member itself, which the visible count of 240 confirms as well.
        chart.days = 3;
        chart.lowerIndex = c.lowerIndex;
        chart.Layout(CRect(0, 0, 400, 300));
        EXPECT_EQ(chart.days, 1);
        EXPECT_EQ(chart.lowerIndex, c.lowerAfter);
        EXPECT_EQ(Text(chart.rightStrip), "348,0,400,300") << "12-pixel font: 52 wide";
        EXPECT_EQ(Text(chart.title), c.title ? "0,0,400,16" : "0,0,400,4");
        EXPECT_EQ(Text(chart.price), c.price) << c.title;
        EXPECT_EQ(Text(chart.volume), c.volume) << c.title;
        EXPECT_EQ(Text(chart.lowerTitle), c.lowerTitle) << c.title;
        EXPECT_EQ(Text(chart.lower), c.lower) << c.title;
        EXPECT_EQ(chart.leftStrip.right - chart.leftStrip.left, 0);
        EXPECT_EQ(chart.tabRow.bottom - chart.tabRow.top, 0);
        EXPECT_EQ(chart.state->visibleCount, 240);
    }
}

TEST_F(MinuteFeed, MissingFontsGiveRowsOfSixteenAndStripsOfFifty) {
    CTVData model;
    model.SetSymbol(kStock);
    // The settings are dropped after the symbol is set and before the first layout, so both charts
    // below have to fall back to fixed sizes. The strips become 50 wide, not 48 or 52 as with the
    // 12-pixel font.
    QVS_Init(nullptr);  // no settings: no font at all
    CTVChart full;
    full.model = &model;
    full.Layout(CRect(0, 0, 800, 600));
    EXPECT_EQ(Text(full.title), "50,0,750,16");
    EXPECT_EQ(Text(full.timeAxis), "0,568,800,584");
    CTVChart compact;
    compact.model = &model;
    compact.compact = 1;
    compact.compactTitle = 1;
    compact.Layout(CRect(0, 0, 400, 300));
    EXPECT_EQ(Text(compact.rightStrip), "350,0,400,300");
    EXPECT_EQ(Text(compact.title), "0,0,400,16");
}

TEST_F(MinuteFeed, ColoursComeFromTheActiveModeAndModeOneKeepsItsStripColours) {
    CQVAttrTreeNode* sysColor = QVS_GetKey("Sys", "Color");
    CQVAttrTreeNode* timeview = QVS_GetKey("TV", "timeview");
    ASSERT_NE(sysColor, nullptr);
    ASSERT_NE(timeview, nullptr);
    // The colour table and the big limit are shared by the whole process and do not belong to a
    // chart. The test resets the table here to start from known defaults, and again at the end so
    // that later tests do not see its colours.
    TV_ResetColors();
    const struct {
        int index;
        COLORREF colour;
    } defaults[] = {{0, 0},         {1, 0xC0C0C0},  {2, 0x0000C0},  {7, 0},         {11, 0x00C0C0},
                    {15, 0xC00000}, {18, 0xFFFF00}, {24, 0x0040A8}, {26, 0xC0C000}, {27, 0},
                    {-1, 0}};
    for (const auto& d : defaults)
        EXPECT_EQ(TV_GetColor(d.index), d.colour) << d.index;
    EXPECT_EQ(TV_GetBigLimit(), 500);

    // Mode 0 of the shipped TimeView.xml, and a threshold of the settings.
    ASSERT_EQ(QVS_SetStringAttr(timeview, "biglimit", "800"), 1);
    // LoadColors is called on a chart but fills the shared table. Values changed in the settings,
    // such as the limit of 800 or the colour mode further down, show up only after the next call.
    CTVChart chart;
    chart.LoadColors();
    EXPECT_EQ(TV_GetBigLimit(), 800);
    EXPECT_EQ(TV_GetColor(21), 0x00FFFFu) << "Line2 of mode 0";
    EXPECT_EQ(TV_GetColor(1), 0xC0C0C0u);
    EXPECT_EQ(TV_GetColor(4), 0xC0C0C0u) << "a key the mode lacks keeps its default";
    EXPECT_EQ(TV_GetColor(12), 0x00C0C0u);

    ASSERT_EQ(QVS_SetIntAttr(sysColor, "ColorMode", 1), 1);
    chart.LoadColors();
    EXPECT_EQ(TV_GetColor(1), 0x404040u) << "Cursor of mode 1";
    EXPECT_EQ(TV_GetColor(21), 0x0080C0u) << "Line2 of mode 1";
    // Mode 1 sets entries 11 to 16 as a fixed block. The first differs from its default, 0x0A50E6
    // against 0x00C0C0, which is what makes the check after the return to mode 0 meaningful.
    const COLORREF mode1[] = {0x0A50E6, 0x00C0C0, 0x0000C0, 0xC0C0C0, 0xC00000, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(TV_GetColor(11 + i), mode1[i]) << 11 + i;

    // Back in mode 0 the keyed colours return; entries 11 to 16 keep mode 1's.
    ASSERT_EQ(QVS_SetIntAttr(sysColor, "ColorMode", 0), 1);
    chart.LoadColors();
    EXPECT_EQ(TV_GetColor(1), 0xC0C0C0u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(TV_GetColor(11 + i), mode1[i]) << 11 + i;

    // Without settings nothing but the background is read.
    ASSERT_EQ(QVS_SetStringAttr(timeview, "biglimit", "500"), 1);
    QVS_Init(nullptr);
    // 123 is neither the default nor the value in the settings, so finding it again afterwards
    // proves that LoadColors left the limit alone.
    TV_SetBigLimit(123);
    chart.LoadColors();
    EXPECT_EQ(TV_GetBigLimit(), 123);
    EXPECT_EQ(TV_GetColor(1), 0xC0C0C0u);
    EXPECT_EQ(TV_GetColor(0), 0u);
    TV_ResetColors();
}

TEST_F(MinuteFeed, WithoutAQuoteThePriceScaleIsFixedAroundOne) {
    CTVChart chart;
    // A chart without a model must survive the call and still get a usable reference of 1.
    chart.CalcScales(1);
    EXPECT_EQ(chart.reference, 1);
    CTVData model;
    model.SetSymbol(kStock);
    chart.model = &model;
    // The stale 7 shows that a model without a quote has the range written anew, not merely left
    // at some initial value.
    chart.price.maximum = chart.price.minimum = 7;
    chart.CalcScales(1);
    EXPECT_EQ(chart.reference, 1);
    EXPECT_DOUBLE_EQ(chart.price.maximum, 1.1);
    EXPECT_DOUBLE_EQ(chart.price.minimum, 0.9);
    EXPECT_DOUBLE_EQ(chart.volume.maximum, 100);
    EXPECT_DOUBLE_EQ(chart.volume.minimum, 0);
}

TEST_F(MinuteFeed, ThePriceScaleIsSymmetricAroundTheReference) {
    CTVData model;
    Load(model, kStock, kChartQuote, 3);
    // Each case overwrites fields of the quote, so this copy is put back first and no case
    // inherits the prices of the one before.
    const TVQuoteData read = model.quote;
    ASSERT_FLOAT_EQ(read.high, 10.23f);
    ASSERT_FLOAT_EQ(read.upperLimit, 11.00f);
    // Each case sets the day's prices over the quote read from the feed: high, low and limits.
    struct Case {
        const char* what;
        float high, low, upper, lower;
        int limitScale;
        int shownDays;
        // The half-range is the larger distance of high or low from the reference of 10.00. One
        // tick of 0.01 on each of five lines makes steps of 0.05, so 0.23 becomes 0.25. Rounding
        // is skipped once the range reaches a limit, which is why 11.39 stays as it is and gives
        // 10.00 - 1.39 = 8.61. The limit scale is not made symmetric: older days widen only the
        // side they exceed.
        double maximum, minimum;
    } cases[] = {
        // Half-range 0.23 rounded up to whole ticks per grid step (5 lines): 0.25.
        {"rounded inside the limits", 10.23f, 9.90f, 11.00f, 9.00f, 0, 1, 10.25, 9.75},
        {"the high at the upper limit is not rounded", 10.23f, 9.90f, 10.23f, 9.00f, 0, 1, 10.23, 9.77},
        {"no limits known: not rounded", 10.23f, 9.90f, 0, 0, 0, 1, 10.23, 9.77},
        {"no trade yet: one tick a grid line", 0, 0, 11.00f, 9.00f, 0, 1, 10.05, 9.95},
        {"limit scale", 10.23f, 9.90f, 11.00f, 9.00f, 1, 1, 11.00, 9.00},
        {"limit scale and older days", 10.23f, 9.90f, 11.00f, 9.00f, 1, 3, 11.52, 9.00},
        // The ordinary scale: below 11.00 and above a lower limit of 0, so rounded.
        {"limit scale with a limit missing", 10.23f, 9.90f, 11.00f, 0, 1, 1, 10.25, 9.75},
        // Yesterday's 9.00 to 11.39 widen today's range before it is made symmetric.
        {"older days", 10.23f, 9.90f, 11.00f, 9.00f, 0, 2, 11.39, 8.61},
    };
    for (const Case& c : cases) {
        model.quote = read;
        model.quote.high = c.high;
        model.quote.low = c.low;
        model.quote.upperLimit = c.upper;
        model.quote.lowerLimit = c.lower;
        CTVChart chart;
        chart.model = &model;
        // Layout has to come before CalcScales, because the rounding step uses the grid line count
        // that Layout derives from the pane's height.
        chart.Layout(CRect(0, 0, 800, 600));
        ASSERT_EQ(chart.gridLines, 5);
        chart.limitScale = c.limitScale;
        chart.CalcScales(c.shownDays);
        EXPECT_DOUBLE_EQ(chart.reference, 10.0) << c.what;
        EXPECT_NEAR(chart.price.maximum, c.maximum, 1e-5) << c.what;
        EXPECT_NEAR(chart.price.minimum, c.minimum, 1e-5) << c.what;
        EXPECT_EQ(chart.GetPriceScale().maximum, chart.price.maximum);
    }
    // Without a reference price the scale is left as it was.
    model.quote.referencePrice = 0;
    CTVChart chart;
    chart.model = &model;
    // A quote without a reference price is treated differently from no quote at all: the old range
    // of 6 to 7 survives here, where a missing quote would write 0.9 to 1.1.
    chart.price.maximum = 7;
    chart.price.minimum = 6;
    chart.CalcScales(1);
    EXPECT_EQ(chart.reference, 0);
    EXPECT_EQ(chart.price.maximum, 7);
    EXPECT_EQ(chart.price.minimum, 6);
}

// With several days shown the scale spans every shown day's minutes, whichever side of today
// they lie on. Yesterday climbs 9.00 to 11.39, the day before trades 11.50 to 11.52; today's
// quote, answered by the peer, puts today above, below or inside them.
TEST_F(MinuteFeed, SeveralDaysShownWidenThePriceScaleToEveryDaysPrices) {
    struct Case {
        const char* what;
        double reference, high, low, upper, lower;
        int limitScale;
        int shownDays;
        // On the ordinary scale the farthest price of any shown day sets both ends. Around 10.40
        // yesterday's low of 9.00 is 1.40 away and its high of 11.39 only 0.99, so the scale runs
        // from 9.00 to 11.80. On the limit scale the limits are the starting range and just the
        // exceeded end moves.
        double maximum, minimum;
    } cases[] = {
        // Yesterday's 9.00 is 2.45 below the reference: the far side of the symmetric scale.
        {"yesterday below today", 11.45, 11.46, 11.44, 12.60, 10.31, 0, 2, 13.90, 9.00},
        {"one day shown: yesterday left out", 11.45, 11.46, 11.44, 12.60, 10.31, 0, 1, 11.50, 11.40},
        // The day before's 11.52, the oldest shown, is the highest price of all.
        {"older days above today", 8.00, 8.05, 7.95, 8.80, 7.20, 0, 3, 11.52, 4.48},
        {"yesterday on both sides, its low the farther", 10.40, 10.45, 10.35, 11.44, 9.36, 0, 2, 11.80, 9.00},
        {"limit scale, yesterday below the lower limit", 11.45, 11.46, 11.44, 12.60, 10.31, 1, 2, 12.60,
         9.00},
        {"limit scale, older days above the upper limit", 8.00, 8.05, 7.95, 8.80, 7.20, 1, 3, 11.52, 7.20},
    };
    for (const Case& c : cases) {
        CTVData model;
        // The quote goes through the feed here and is not patched in the model, so today's prices
        // and the older days' minutes are loaded together as in use.
        Load(model, kStock,
             {{129, c.reference}, {130, c.high}, {131, c.low}, {132, c.upper}, {133, c.lower}, {446, 48000}},
             c.shownDays);
        ASSERT_NEAR(model.quote.referencePrice, c.reference, 1e-5) << c.what;
        CTVChart chart;
        chart.model = &model;
        chart.days = c.shownDays;
        chart.Layout(CRect(0, 0, 800, 600));
        ASSERT_EQ(chart.gridLines, 5);
        chart.limitScale = c.limitScale;
        chart.CalcScales(c.shownDays);
        EXPECT_NEAR(chart.price.maximum, c.maximum, 1e-4) << c.what;
        EXPECT_NEAR(chart.price.minimum, c.minimum, 1e-4) << c.what;
        // Every older shown minute lies inside the price pane (today's range is the quote's).
        for (int d = 1; d < c.shownDays; ++d) {
            const TVDayData* day = model.GetDay(static_cast<unsigned>(d));
            ASSERT_NE(day, nullptr) << c.what << ": day " << d;
            for (const TVMinuteData& m : day->minutes) {
                // TVValueToRow extrapolates ordinary prices beyond the pane, so a scale that is
                // too narrow shows up as a row outside top and bottom. Rounding to whole rows
                // absorbs the float noise of prices that lie exactly on an edge.
                const int row = TVValueToRow(chart.price, m.price);
                ASSERT_TRUE(row >= chart.price.top && row <= chart.price.bottom)
                    << c.what << ": day " << d << " price " << m.price << " at row " << row;
            }
        }
    }
}

// The half-range goes up to whole ticks per grid step; a range that already is a whole number of
// ticks per step stays as it is, however the float prices spell it.
TEST_F(MinuteFeed, ThePriceScaleStepsAreWholeTicksAndExactMultiplesStay) {
    // A plain ceiling would fail on exact multiples. As a float 10.05 is about 10.0500002, so its
    // distance from 10.00 is slightly more than one step of 0.05, and rounding up blindly would
    // give 10.10 instead of 10.05.
    CTVData model;
    Load(model, kStock, kChartQuote, 3);
    const TVQuoteData read = model.quote;
    struct Case {
        const char* what;
        int decimals;
        float reference, high, low;
        double maximum;  // the scale is symmetric: minimum = 2 x reference - maximum
    } cases[] = {
        {"0.25 over 10.00: five ticks a line", 2, 10.00f, 10.25f, 9.90f, 10.25},
        {"0.20 over 10.00: four ticks a line", 2, 10.00f, 10.20f, 9.95f, 10.20},
        {"0.05 over 10.00: one tick a line", 2, 10.00f, 10.05f, 10.00f, 10.05},
        {"0.50 below 10.00 from the low", 2, 10.00f, 10.10f, 9.50f, 10.50},
        {"0.21 is rounded up to 0.25", 2, 10.00f, 10.21f, 9.90f, 10.25},
        {"0.26 is rounded up to 0.30", 2, 10.00f, 10.26f, 9.90f, 10.30},
        {"a large price whose floats are not exact", 2, 1234.30f, 1234.55f, 1234.10f, 1234.55},
        {"0.35 over 3.40", 2, 3.40f, 3.75f, 3.30f, 3.75},
        {"three decimals: 0.010 over 1.000", 3, 1.000f, 1.010f, 0.995f, 1.010},
        {"three decimals: 0.011 rounded to 0.015", 3, 1.000f, 1.011f, 0.995f, 1.015},
    };
    for (const Case& c : cases) {
        model.quote = read;
        // The decimals decide the tick: with three of them it is 0.001, a step over five lines is
        // 0.005, and 0.011 goes up to 0.015.
        model.decimals = c.decimals;
        model.quote.referencePrice = c.reference;
        model.quote.high = c.high;
        model.quote.low = c.low;
        // The limits are moved far away from the prices, because a range that touches a limit
        // would not be rounded at all.
        model.quote.upperLimit = c.reference * 2;
        model.quote.lowerLimit = c.reference / 2;
        CTVChart chart;
        chart.model = &model;
        chart.Layout(CRect(0, 0, 800, 600));
        ASSERT_EQ(chart.gridLines, 5);
        chart.CalcScales(1);
        EXPECT_NEAR(chart.price.maximum, c.maximum, 1e-4) << c.what;
        EXPECT_NEAR(chart.price.minimum, 2 * static_cast<double>(c.reference) - c.maximum, 1e-4) << c.what;
    }
}

// An overlay counts by its percentage move from its own reference, carried over to the main
// model's. A rise of 4.75 % on 10.00 is 0.475, more than the model's own 0.23, and rounds up to
// 0.50. The overlay's fall to 7.80 is only 2.5 % and does not matter.
TEST_F(MinuteFeed, OverlaysWidenTheFullChartByTheirRelativeRanges) {
    CTVData model, overlay, quiet;
    Load(model, kStock, kChartQuote);
    Load(overlay, kLateStock, {{129, 8.00}, {130, 8.376}, {131, 7.80}}, 1, 2);
    // 8.38 is 4.75 % above 8.00: the scale spans 10.475, made symmetric and rounded to 10.50.
    CTVChart chart;
    chart.model = &model;
    chart.overlays = {&overlay, &quiet};  // a model without quote adds nothing
    chart.Layout(CRect(0, 0, 800, 600));
    chart.CalcScales(1);
    EXPECT_NEAR(chart.price.maximum, 10.50, 1e-5);
    EXPECT_NEAR(chart.price.minimum, 9.50, 1e-5);

    // The full view keeps the list itself.
    std::vector<CTVData*> kept = {&overlay};
    CTVChart viewed;
    viewed.model = &model;
    viewed.overlaySource = &kept;
    viewed.Layout(CRect(0, 0, 800, 600));
    viewed.CalcScales(1);
    EXPECT_NEAR(viewed.price.maximum, 10.50, 1e-5);

    // The compact layout shows no overlays: its own range only.
    CTVChart compact;
    compact.model = &model;
    compact.compact = 1;
    compact.overlays = {&overlay};
    compact.Layout(CRect(0, 0, 800, 600));
    ASSERT_EQ(compact.gridLines, 7);
    compact.CalcScales(1);
    // 0.23 over 7 grid lines: 4 ticks a line.
    EXPECT_NEAR(compact.price.maximum, 10.28, 1e-5);
    EXPECT_NEAR(compact.price.minimum, 9.72, 1e-5);
}

// High and low are only 10 points from the reference of 3000, but the average line reaches 210
// above it. The half-range must therefore be 210, or that line would leave the pane.
TEST_F(MinuteFeed, TheMainIndexIsWidenedByItsAverageLine) {
    CTVData index;
    Load(index, kIndex, {{129, 3000}, {130, 3010}, {131, 2990}});
    ASSERT_TRUE(index.IsMainIndex());
    CTVChart chart;
    chart.model = &index;
    chart.Layout(CRect(0, 0, 800, 600));
    chart.CalcScales(1);
    // The average line reaches 3210 at minute 7.
    EXPECT_NEAR(chart.price.maximum, 3210, 1e-3);
    EXPECT_NEAR(chart.price.minimum, 2790, 1e-3);

    // Being the main index takes a matching pair of service and id as well as the index flag. The
    // rows swap the ids between services, clear the flag and try another id to show that none of
    // these is enough alone.
    const struct {
        uint8_t service;
        const char* id;
        bool index;
        bool main;
    } cases[] = {{26, "399001", true, true},   {8, "399001", true, true},    {14, "000001", true, true},
                 {27, "000001", true, true},   {26, "000001", true, false},  {14, "399001", true, false},
                 {26, "399001", false, false}, {26, "399005", true, false}};
    for (const auto& c : cases) {
        CTVData model;
        model.symbol = CSymbolInfo(c.service, c.id);
        model.isIndex = c.index;
        EXPECT_EQ(model.IsMainIndex(), c.main) << int(c.service) << " " << c.id;
    }
}

TEST_F(MinuteFeed, VolumeAndOpenInterestScalesCoverTheShownDays) {
    CTVData stock;
    Load(stock, kStock, kChartQuote, 2);
    CTVChart chart;
    chart.model = &stock;
    chart.Layout(CRect(0, 0, 800, 600));
    chart.CalcScales(1);
    // Today's largest minute volume 500 equals 100 shares x 5 grid lines.
    EXPECT_DOUBLE_EQ(chart.volume.maximum, 500 * 1.05);
    EXPECT_EQ(chart.volume.minimum, 0);
    // The 5 % of headroom is applied to the maximum itself and not to the span, so the top is
    // 5254.2 while the bottom stays at the lowest value, 5000.
    EXPECT_NEAR(chart.openInterest.maximum, 5004 * 1.05, 1e-6);
    EXPECT_EQ(chart.openInterest.minimum, 5000);
    chart.CalcScales(2);
    EXPECT_DOUBLE_EQ(chart.volume.maximum, 24000 * 1.05) << "yesterday's last minute";
    EXPECT_NEAR(chart.openInterest.maximum, 5239 * 1.05, 1e-6);

    CTVData early;
    Load(early, kNewStock, kChartQuote);
    // The same chart is given another model without a new layout. The five grid lines of the first
    // layout remain and set the floor of 5 x 100 shares.
    chart.model = &early;
    chart.CalcScales(1);
    EXPECT_DOUBLE_EQ(chart.volume.maximum, 500 * 1.05) << "the floor of one lot a grid line";

    // Indexes scale their amounts.
    CTVData index;
    Load(index, kIndex, {{129, 3000}, {130, 3010}, {131, 2990}});
    chart.model = &index;
    chart.CalcScales(1);
    EXPECT_DOUBLE_EQ(chart.volume.maximum, 5e7 * 1.05);
}

TEST_F(MinuteFeed, LowerPanesAreChosenFromTheSymbolsTable) {
    CTVData model;
    model.SetSymbol(kStock);
    CTVChart chart;
    chart.model = &model;
    chart.Layout(CRect(0, 0, 800, 600));
    ASSERT_EQ(chart.lowerIndex, 1);
    // The first argument is the pane's type and not its position, and the second picks the index
    // table instead of the stock table. A refused choice must leave the position, the table and
    // the indicator untouched.
    EXPECT_FALSE(chart.SelectLowerPane(4, false)) << "long/short is an index pane";
    EXPECT_EQ(chart.lowerIndex, 1);
    EXPECT_FALSE(chart.indicator);
    EXPECT_EQ(chart.table, CTVChart::kStockPanes);

    ASSERT_TRUE(chart.SelectLowerPane(3, false));
    EXPECT_EQ(chart.lowerIndex, 3);
    ASSERT_TRUE(chart.indicator);
    EXPECT_EQ(chart.indicator->GetType(), 3);
    EXPECT_FALSE(chart.SelectLowerPane(-1, false)) << "re-applying the pane is no new choice";
    EXPECT_EQ(chart.lowerIndex, 3);

    ASSERT_TRUE(chart.SelectLowerPane(4, true));
    EXPECT_EQ(chart.table, CTVChart::kIndexPanes);
    // Type 4 sits at position 2 of the index table, so lowerIndex only has a meaning together with
    // the table it points into.
    EXPECT_EQ(chart.lowerIndex, 2);
    EXPECT_EQ(chart.indicator->GetType(), 4);
    EXPECT_STREQ(chart.table[chart.lowerIndex].label, "多空");
    EXPECT_FALSE(chart.SelectLowerPane(2, true)) << "the volume ratio is a stock pane";
    EXPECT_EQ(chart.lowerIndex, 2);

    // A built-in indicator gives the lower scale its range.
    CTVData stock;
    Load(stock, kStock, kChartQuote);
    // The chart still uses the index table from the choice above, so the pane is selected again
    // for the stock before its scales are calculated.
    chart.model = &stock;
    ASSERT_TRUE(chart.SelectLowerPane(3, false));
    chart.CalcScales(1);
    EXPECT_EQ(chart.lower.maximum, 400);
    EXPECT_EQ(chart.lower.minimum, 300);
}

TEST_F(MinuteFeed, OpenInterestModeRelabelsOnlyItsOwnPaintersStrip) {
    CTVChart futures, stocks;
    ASSERT_EQ(futures.strip.size(), 8u);
    EXPECT_EQ(futures.strip.back().label, "成交额");
    // The switch rewrites the last strip entry in place. The strip belongs to each chart, so the
    // second chart must still show the old label and kind.
    futures.SetOpenInterestMode(true);
    EXPECT_EQ(futures.openInterestMode, 1);
    EXPECT_EQ(futures.strip.back().label, "持仓量");
    EXPECT_EQ(futures.strip.back().kind, 10);
    EXPECT_EQ(futures.strip.back().colour, 20);
    EXPECT_EQ(stocks.strip.back().label, "成交额") << "another chart keeps its strip";
    EXPECT_EQ(stocks.strip.back().kind, 9);
    // Switching back has to restore label, kind, colour and flags together, or the entry would mix
    // the old label with the open interest colour.
    futures.SetOpenInterestMode(false);
    EXPECT_EQ(futures.strip.back().label, "成交额");
    EXPECT_EQ(futures.strip.back().kind, 9);
    EXPECT_EQ(futures.strip.back().colour, 12);
    EXPECT_EQ(futures.strip.back().flags, 1 | 2 | 4 | 8);
}

// The minutes of today as one-minute bars of the study pane's series.
std::vector<TABaseData> Bars(const CTVData& model) {
    std::vector<TABaseData> bars;
    for (const TVMinuteData& m : model.days[0].minutes) {
        TABaseData b;
        b.date = model.days[0].date;
        // The feed gives one price for each minute, so all four prices of a bar are equal and a
        // study sees the same closes as the built-in indicators do.
        b.open = b.high = b.low = b.close = m.price;
        b.volume = m.minuteVolume;
        b.amount = m.minuteAmount;
        bars.push_back(b);
    }
    return bars;
}

TEST_F(MinuteFeed, TheStudyPaneRangesItsStudyAndRemembersIt) {
    // The study definitions have to be loaded before a chart attaches data, because the study
    // window looks its studies up by name.
    ASSERT_TRUE(TAF_InitTAStudyInfo(tree_.sys("TA") + "/", true));
    CTVData model;
    Load(model, kStock, kChartQuote);
    // The chart's state keeps a pointer to this series, so it is declared outside the block and
    // outlives both charts that use it.
    CTAData series(false);
    series.SetBaseDataVec(Bars(model));
    const std::string guest = tree_.sys("Guest.ini");
    {
        CTVChart chart;
        chart.model = &model;
        chart.Layout(CRect(0, 0, 800, 600));
        // AttachData follows Layout, since Layout is what creates the study window and the state
        // that takes the series.
        chart.AttachData(&series);
        ASSERT_EQ(chart.state->data, &series);
        EXPECT_EQ(chart.state->visibleCount, 240);
        chart.CalcScales(1);
        EXPECT_STREQ(chart.studyWindow->GetStudyName(), "MACD") << "the default study";
        EXPECT_EQ(chart.state->from, 0);
        // The range covers just the minutes that have data, although the pane keeps room for all
        // 240.
        EXPECT_EQ(chart.state->to, 4);
        // The same averages as the built-in MACD over the same prices.
        CTVIndicator macd;
        macd.SetType(1);
        macd.Compute(model, 1);
        EXPECT_NEAR(chart.lower.maximum, macd.GetMaximum(), 1e-4);
        EXPECT_NEAR(chart.lower.minimum, macd.GetMinimum(), 1e-4);
        ASSERT_TRUE(chart.studyWindow->SetStudy("VOL"));
        // Release drops the study window and the state. The study chosen just before must be in
        // the profile file by then, as the read below and the second chart depend on it.
        chart.Release();
        EXPECT_FALSE(chart.studyWindow);
        EXPECT_FALSE(chart.state);
    }
    char kept[100] = {};
    // The default is an empty string, so a missing entry fails the comparison instead of passing
    // unnoticed.
    GetPrivateProfileString("QVMINUTE", "指标", "", kept, sizeof kept, guest.c_str());
    EXPECT_STREQ(kept, "VOL");

    // The next chart takes the remembered study: the minute volumes, up to 500.
    CTVChart chart;
    chart.model = &model;
    chart.Layout(CRect(0, 0, 800, 600));
    chart.AttachData(&series);
    chart.CalcScales(1);
    EXPECT_STREQ(chart.studyWindow->GetStudyName(), "VOL");
    // Only a lower bound is checked: the scale has to hold the largest minute volume of 500, but
    // the study may reach higher.
    EXPECT_GE(chart.lower.maximum, 500);
    chart.Release();
}

}  // namespace
}  // namespace minutetest
