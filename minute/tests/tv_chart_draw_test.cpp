// CTVChart's drawing into a memory DC over models read from the feed: pixels probed at rows and
// columns computed from the painter's own scales, and review pictures under <build>/artifacts/.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "minute/tests/minute_draw_fixture.h"
#include "minute/tv_chart.h"
#include "minute/tv_colors.h"
#include "minute/tv_indicator.h"
#include "minute/internal/minute_module.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/resources.h"
#include "platform/gfx/gdi.h"
#include "tests/support/image_files.h"
#include "util/settings_functions.h"

namespace minutetest {
namespace {

TEST_F(MinuteDraw, OneDayDrawsPriceAverageAndVolumeAtTheirMinutes) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    CTVChart chart;
    Picture pic(800, 600);
    PaintPlain(chart, model, pic);

    const TVDayData& day = *model.GetDay(0);
    ASSERT_EQ(day.minutes.size(), 5u);
    // Minute 0 is checked on its own below, because its line starts at the open price. Each point
    // is probed at the exact row its value maps to, so the test fails if the painter and
    // TVValueToRow disagree.
    for (int i = 1; i < 4; ++i) {
        const TVMinuteData& m = day.minutes[static_cast<size_t>(i)];
        const int x = MinuteX(chart, 0, i);
        EXPECT_EQ(pic.At(x, TVValueToRow(chart.price, m.price)), TV_GetColor(20)) << "price of minute " << i;
        EXPECT_EQ(pic.At(x, TVValueToRow(chart.price, m.average)), TV_GetColor(21)) << "average of minute " << i;
        EXPECT_EQ(pic.At(x, chart.volume.bottom - 2), TV_GetColor(11)) << "volume bar of minute " << i;
        // Rows grow downwards, so - 3 is just above the bar's end. Together with the probe near
        // the pane's bottom this fixes the height of the bar, not only its presence.
        EXPECT_NE(pic.At(x, TVValueToRow(chart.volume, m.minuteVolume) - 3), TV_GetColor(11))
            << "the bar of minute " << i << " ends at its volume";
    }
    // The first minute is joined to the open price at the column's left edge.
    const int openRow = TVValueToRow(chart.price, 9.95), firstRow = TVValueToRow(chart.price, day.minutes[0].price);
    // Either row may be the upper one, hence min and max. The + 1 takes in the lower row, as a
    // rectangle's bottom is exclusive, and keeps the area from being empty when both rows are
    // equal.
    EXPECT_TRUE(pic.Has(CRect(chart.price.left + 1, std::min(openRow, firstRow), MinuteX(chart, 0, 0),
                              std::max(openRow, firstRow) + 1),
                        TV_GetColor(20)))
        << "no line from the open";
    // Beyond the last minute the panes stay empty.
    EXPECT_FALSE(pic.Has(CRect(MinuteX(chart, 0, 6), chart.price.top, chart.price.left + 100, chart.volume.bottom),
                         TV_GetColor(20)));
    pic.Save("intraday_draw_probe.png");
}

TEST_F(MinuteDraw, GridDoublesTheReferenceRowAndDotsTheQuarterHours) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    CTVChart chart;
    Picture pic(800, 600);
    PaintPlain(chart, model, pic);
    const COLORREF grid = TV_GetColor(3), back = TV_GetColor(0);
    // Today's five minutes lie at the left, so near the right edge only the grid crosses this
    // column.
    const int probe = chart.price.right - 5;
    const int y0 = TVValueToRow(chart.price, chart.reference);
    EXPECT_EQ(pic.At(probe, y0), grid);
    EXPECT_EQ(pic.At(probe, y0 + 1), grid) << "the reference row is drawn twice";
    // gridLines steps lead from the reference up to the maximum: with a reference of 10.00, a
    // maximum of 11.00 and 4 lines a step is 0.25.
    const double step = (chart.price.maximum - chart.reference) / chart.gridLines;
    const int above = TVValueToRow(chart.price, chart.reference + step);
    EXPECT_EQ(pic.At(probe, above), grid);
    EXPECT_EQ(pic.At(probe, above + 1), back) << "other price rows are drawn once";

    // Position 120 is half of the day: solid; position 30 (10:00) dotted.
    const int height = chart.volume.bottom - chart.price.top;
    const int solidX = static_cast<int>(120 * chart.minuteWidth + chart.price.left);
    const int dottedX = static_cast<int>(30 * chart.minuteWidth + chart.price.left);
    // A solid line colours every row from the price pane's top to the volume pane's bottom, so the
    // count equals the height.
    EXPECT_EQ(pic.Count(solidX, chart.price.top, chart.volume.bottom, grid), height);
    // The dots are bounded rather than counted exactly, since horizontal grid lines crossing the
    // column add to them. For a height of 400 between 51 and 199 rows may be coloured.
    const int dots = pic.Count(dottedX, chart.price.top, chart.volume.bottom, grid);
    EXPECT_GT(dots, height / 8) << "the dotted line is missing";
    EXPECT_LT(dots, height / 2) << "the dotted line is solid";

    // Price labels: up colour above the reference, down colour below, both in each strip; the
    // lowest line is one step above the pane's bottom.
    const struct {
        const char* what;
        double value;
        int colour;
        int other;
    } labels[] = {{"above", chart.price.maximum, 8, 9}, {"below", chart.reference - (chart.gridLines - 1) * step, 9, 8}};
    for (const auto& l : labels) {
        const int y = TVValueToRow(chart.price, l.value);
        for (const CRect& strip : {chart.leftStrip, chart.rightStrip}) {
            // The maximum lies at the top of the pane, where 6 rows up could leave the picture, so
            // the band is cut off at row 0. It is kept narrow so that a neighbouring label of the
            // other colour does not fall into it.
            const CRect band(strip.left, std::max(y - 6, 0), strip.right, y + 6);
            EXPECT_TRUE(pic.Has(band, TV_GetColor(l.colour))) << l.what;
            EXPECT_FALSE(pic.Has(band, TV_GetColor(l.other))) << l.what;
        }
    }
}

TEST_F(MinuteDraw, TheMainIndexDrawsUpAndDownBarsAroundItsReference) {
    CTVData model;
    Load(model, kIndex, {{129, 3000}, {130, 3010}, {131, 2990}});
    CTVChart chart;
    Picture pic(800, 600);
    PaintPlain(chart, model, pic);
    // The bars start at the reference row and grow away from it. Minute 1 has strength 1 - 3 = -2
    // and hangs below, minute 6 has 6 - 3 = 3 and stands above, so probes 3 rows to either side
    // tell the direction.
    const int y0 = TVValueToRow(chart.price, chart.reference);
    // Strength i - 3: minutes 0 to 2 below, 4 to 7 above.
    EXPECT_EQ(pic.At(MinuteX(chart, 0, 1), y0 + 3), TV_GetColor(9)) << "down bar";
    EXPECT_EQ(pic.At(MinuteX(chart, 0, 6), y0 - 3), TV_GetColor(8)) << "up bar";
    EXPECT_NE(pic.At(MinuteX(chart, 0, 6), y0 + 3), TV_GetColor(9)) << "an up bar reaches below";
    pic.Save("intraday_index.png");
}

TEST_F(MinuteDraw, SeveralDaysLeaveDaysWithoutMinutesEmptyAndStartAtTheFirstMinute) {
    CTVData model;
    Load(model, kStock, kDrawQuote, 5);
    CTVChart chart;
    Picture pic(1000, 600);
    PaintPlain(chart, model, pic, 5);
    // Columns 0 and 1 are days without minutes, 2 to 4 two days ago, yesterday and today.
    for (int a = 0; a < 5; ++a) {
        // Columns run from the oldest day at the left to today at the right, the reverse of the
        // model's day numbers: column 4 is day 0. The area is drawn in by a pixel on both sides to
        // keep the neighbouring days out.
        const int left = static_cast<int>(chart.price.left + a * chart.dayWidth);
        const CRect column(left + 1, chart.price.top, static_cast<int>(left + chart.dayWidth) - 1,
                           chart.volume.bottom);
        EXPECT_EQ(pic.Has(column, TV_GetColor(20)), a >= 2) << "price line of column " << a;
        EXPECT_EQ(pic.Has(column, TV_GetColor(11)), a >= 2) << "volume of column " << a;
        if (a < 2)
            continue;
        // No open-price point: nothing is drawn left of the first minute.
        const CRect before(left + 1, chart.price.top, MinuteX(chart, a, 0), chart.price.bottom);
        // With one day shown the line begins at the open price on the column's left edge; with
        // several days it must not, so the strip before the first minute has no price colour.
        EXPECT_FALSE(pic.Has(before, TV_GetColor(20))) << "column " << a;
    }
    pic.Save("intraday_5day_plain.png");
}

// Today quoted above all of yesterday (9.00 to 11.39): yesterday's line stays in the price pane
// down to its lowest minute instead of running into the volume pane below.
TEST_F(MinuteDraw, AnOlderDayBelowTodayIsDrawnInsideThePricePane) {
    // Today trades 11.44 to 11.48, read before anything else asked for the day.
    WriteMinutes(kStock, kToday, StockMinuteItems(), StockMinutes(5, 11.44));
    CTVData model;
    Load(model, kStock,
         {{129, 11.45},
          {126, 11.45},
          {130, 11.48},
          {131, 11.44},
          {132, 12.60},
          {133, 10.31},
          {446, 48000},
          {125, 11.48}},
         2);
    CTVChart chart;
    Picture pic(1000, 600);
    PaintPlain(chart, model, pic, 2);
    // Day 1 of the model is the left of the two columns, hence column 0 in the MinuteX calls
    // below.
    const TVDayData& yesterday = *model.GetDay(1);
    ASSERT_EQ(yesterday.minutes.size(), 240u);
    // Start, middle and end of the day are sampled. The row has to lie inside the pane before its
    // pixel is probed: a scale fitted to today's 11.44 to 11.48 alone would put a price near 9.00
    // far below the pane, and the line with it.
    for (int i : {5, 120, 238}) {
        const double value = yesterday.minutes[static_cast<size_t>(i)].price;
        const int y = TVValueToRow(chart.price, value);
        EXPECT_TRUE(y >= chart.price.top && y < chart.price.bottom) << "minute " << i << " at row " << y;
        EXPECT_EQ(pic.At(MinuteX(chart, 0, i), y), TV_GetColor(20)) << "yesterday's price at minute " << i;
    }
    const int left = static_cast<int>(chart.price.left);
    // This covers the whole left column from under the price pane to the volume pane's end, so a
    // stretch of line between the sampled minutes is caught too.
    const CRect below(left + 1, chart.price.bottom + 1, static_cast<int>(left + chart.dayWidth) - 1,
                      chart.volume.bottom);
    EXPECT_FALSE(pic.Has(below, TV_GetColor(20))) << "yesterday's line runs into the volume pane";
    pic.Save("intraday_2day_older_below.png");
}

TEST_F(MinuteDraw, DrawingLeavesTheDcAsItWas) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    // The full and the compact chart are both checked, each with a new picture, so one cannot hide
    // what the other leaves behind.
    for (int compact : {0, 1}) {
        CTVChart chart;
        chart.compact = compact;
        chart.compactTitle = 1;
        Prepare(chart, model, 1, CRect(0, 0, 400, 300));
        Picture pic(400, 300);
        // Values that differ from a new DC's black text, so a chart that resets to defaults
        // instead of restoring the caller's state fails. The pen is compared by handle: GDI does
        // not delete a pen that is still selected, so one left in the DC would also leak.
        pic.dc.SetTextColor(RGB(1, 2, 3));
        pic.dc.SetBkMode(OPAQUE);
        HGDIOBJ pen = ::GetCurrentObject(pic.dc, OBJ_PEN);
        chart.Draw(pic.dc);
        EXPECT_EQ(pic.dc.GetTextColor(), RGB(1, 2, 3)) << "compact " << compact;
        EXPECT_EQ(pic.dc.GetBkMode(), OPAQUE) << "compact " << compact;
        EXPECT_EQ(::GetCurrentObject(pic.dc, OBJ_PEN), pen) << "compact " << compact;
    }
}

TEST_F(MinuteDraw, TheCompactChartDrawsItsPriceLineAndVolume) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    CTVChart chart;
    chart.compact = 1;
    chart.compactTitle = 1;
    chart.lowerIndex = 0;
    Prepare(chart, model, 1, CRect(0, 0, 320, 240));
    Picture pic(320, 240);
    chart.Draw(pic.dc);
    // The same minute and row arithmetic as for the full chart applies, because the compact layout
    // changes the rectangles and the scales but not how they are used.
    const TVMinuteData& m = model.GetDay(0)->minutes[2];
    const int x = MinuteX(chart, 0, 2);
    EXPECT_EQ(pic.At(x, TVValueToRow(chart.price, m.price)), TV_GetColor(20));
    EXPECT_EQ(pic.At(x, chart.volume.bottom - 2), TV_GetColor(11));
    EXPECT_TRUE(pic.Has(chart.title, TV_GetColor(5))) << "the name in the title";
    pic.Save("intraday_compact.png");
}

TEST_F(MinuteDraw, LowerPanePicturesOfOneAndFiveDays) {
    CTVData model;
    Load(model, kStock, kDrawQuote, 5);
    // pane is the type handed to SelectLowerPane and not a position in the table of panes: type 6,
    // for one, is found at lowerIndex 4.
    struct Case {
        const char* file;
        int shown;
        int pane;
    } cases[] = {{"intraday_1day.png", 1, 2}, {"intraday_5day.png", 5, 6}};
    for (const Case& c : cases) {
        CTVChart chart;
        chart.model = &model;
        chart.days = c.shown;
        chart.Layout(CRect(0, 0, 1000, 640));
        ASSERT_TRUE(chart.SelectLowerPane(c.pane, false));
        chart.CalcScales(c.shown);
        // The keyboard cursor on today's third minute, with its value strip.
        chart.cursorActive = 1;
        chart.cursorMinute = 2;
        Picture pic(1000, 640);
        chart.Draw(pic.dc);
        // An indicator that is not computed has no line to look for, so the test stops here before
        // it reads the first line's colour.
        ASSERT_TRUE(chart.indicator && chart.indicator->IsComputed()) << c.file;
        EXPECT_TRUE(pic.Has(CRect(chart.lower.left, chart.lower.top, chart.lower.right, chart.lower.bottom),
                            TV_GetColor(chart.indicator->GetLines()[0].colours[0])))
            << c.file << ": no indicator line";
        pic.Save(c.file);
    }
}

// With a lower pane and the cursor shown every scale keeps labels a user can read: the volume pane
// its own, the indicator's levels apart however narrow its range (the fixture's ratios are a few
// hundredths), and the price labels of the left strip clear of the value strip.
TEST_F(MinuteDraw, ScalesStayLabelledWithALowerPaneAndTheValueStrip) {
    CTVData model;
    Load(model, kStock, kDrawQuote, 5);
    CTVChart chart;
    chart.model = &model;
    chart.Layout(CRect(0, 0, 1000, 640));
    ASSERT_TRUE(chart.SelectLowerPane(2, false));
    chart.CalcScales(1);
    // The third minute is close to the left edge, which is where the value strip could end up over
    // the price labels checked at the end.
    chart.cursorActive = 1;
    chart.cursorMinute = 2;
    Picture pic(1000, 640);
    chart.Draw(pic.dc);

    const std::vector<TVGridLabel> levels = chart.LowerLabels();
    // With fewer than two levels the pairwise comparison below would pass without comparing
    // anything.
    ASSERT_GE(levels.size(), 2u);
    // The texts are compared, not the rows: 0.012 and 0.014 with two decimals would both read
    // 0.01, two lines with one label.
    for (size_t i = 0; i < levels.size(); ++i)
        for (size_t j = i + 1; j < levels.size(); ++j)
            EXPECT_NE(levels[i].left, levels[j].left) << "levels at rows " << levels[i].row << " and " << levels[j].row;

    const std::vector<TVGridLabel> volumes = chart.VolumeLabels();
    ASSERT_EQ(volumes.size(), static_cast<size_t>(chart.gridLines));
    // Each label has to lie in the volume pane and be visible in both strips; 5 rows to either
    // side of its line are searched for the volume colour.
    for (const TVGridLabel& v : volumes) {
        EXPECT_GT(v.row, chart.volume.top - 1);
        EXPECT_LT(v.row, chart.volume.bottom);
        for (const CRect& strip : {chart.leftStrip, chart.rightStrip})
            EXPECT_TRUE(pic.Has(CRect(strip.left, v.row - 5, strip.right, v.row + 5), TV_GetColor(11)))
                << "no volume label " << v.left << " at row " << v.row;
    }

    const double step = (chart.price.maximum - chart.reference) / chart.gridLines;
    // The lowest line is one step above the pane's bottom, so the count starts at 1 - gridLines:
    // with 4 lines i runs from -3 to 4. Below the reference labels have colour 9, on it 10 and
    // above it 8.
    for (int i = 1 - chart.gridLines; i <= chart.gridLines; ++i) {
        const int y = TVValueToRow(chart.price, chart.reference + i * step);
        const int colour = i < 0 ? 9 : i == 0 ? 10 : 8;
        EXPECT_TRUE(pic.Has(CRect(chart.leftStrip.left, std::max(y - 6, 0), chart.leftStrip.right, y + 6),
                            TV_GetColor(colour)))
            << "price label " << i << " hidden";
    }
}

TEST_F(MinuteDraw, TheValueStripMovesAwayFromTheCursor) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    CTVChart chart;
    Prepare(chart, model, 1, CRect(0, 0, 800, 600));
    struct Case {
        // The strip's usual place begins at price.left + 1 and is as wide as the left strip. With
        // a width of 60 it covers the offsets 1 to 60: a cursor at offset 2 is inside and pushes
        // it away, one at 64 is just clear and leaves it there.
        const char* what;
        int x;
        bool onTheLeft;
    } cases[] = {
        {"cursor in the middle", (chart.price.left + chart.price.right) / 2, true},
        {"cursor on the chart's first minute", chart.price.left + 2, false},
        {"cursor just right of the left place", chart.price.left + chart.leftStrip.Width() + 4, true},
    };
    for (const Case& c : cases) {
        const CRect box = chart.ValueStripBox(c.x, 200);
        EXPECT_EQ(box.Height(), 200) << c.what;
        EXPECT_EQ(box.Width(), chart.leftStrip.Width()) << c.what;
        EXPECT_GT(box.left, chart.leftStrip.right - 1) << c.what << ": over the price labels";
        EXPECT_LT(box.right, chart.rightStrip.left + 1) << c.what << ": over the percentages";
        // Both directions are checked: the strip takes the left place when it is free and leaves
        // it only when the cursor needs it.
        EXPECT_EQ(box.left == chart.price.left + 1, c.onTheLeft) << c.what;
        EXPECT_FALSE(c.x >= box.left && c.x < box.right) << c.what << ": over the cursor";
    }
}

// The built-in indicators have no name: the title is the line's label and its last value, with
// three decimals only in the fourth entry of the table.
TEST_F(MinuteDraw, TheIndicatorTitleShowsTheLastValueWithThreeDecimalsAtEntryFour) {
    CTVData model;
    Load(model, kStock, kDrawQuote, 5);
    CFont* font = QV_GetSysFont("TVTITLE");
    ASSERT_NE(font, nullptr);
    const struct {
        int pane;
        int entry;
        const char* format;
    } cases[] = {{2, 2, "%s:%.2f"}, {6, 4, "%s:%.3f"}};
    for (const auto& c : cases) {
        CTVChart chart;
        chart.model = &model;
        chart.Layout(CRect(0, 0, 1000, 640));
        ASSERT_TRUE(chart.SelectLowerPane(c.pane, false));
        // Confirms that the type led to the intended table entry, because the number of decimals
        // depends on the entry and not on the indicator.
        ASSERT_EQ(chart.lowerIndex, c.entry);
        chart.CalcScales(1);
        Picture pic(1000, 640);
        chart.Draw(pic.dc);
        const CTVIndicator& ind = *chart.indicator;
        ASSERT_TRUE(ind.IsComputed());
        const TVIndicatorLine& line = ind.GetLines()[0];
        char text[96];
        // The title shows the newest value, which is the last index of the series,
        // GetValuesPerSeries() - 1.
        std::snprintf(text, sizeof text, c.format, line.label.c_str(), ind.Value(line.series, ind.GetValuesPerSeries() - 1));
        // The width is only comparable when measured in the title's own font. The text itself
        // cannot be read from pixels, so its right end stands for it: one decimal more or less
        // moves that end by a digit.
        ScopedSelectObject selected(pic.dc.GetSafeHdc(), font->GetSafeHandle());
        const int right = chart.lowerTitle.left + 2 + 3 + pic.dc.GetTextExtent(text).cx;
        // Scans column by column and keeps the last one with the line's colour; + 1 makes it an
        // exclusive right edge like the computed one. If nothing is drawn it stays 0 and the
        // comparison fails.
        int inkRight = 0;
        for (int x = chart.lowerTitle.left; x < chart.lowerTitle.right; ++x)
            if (pic.Has(CRect(x, chart.lowerTitle.top, x + 1, chart.lowerTitle.bottom), TV_GetColor(line.colours[0])))
                inkRight = x + 1;
        EXPECT_NEAR(inkRight, right, 3) << text;
    }
}

// An index overlaid on a stock: its prices drawn at the same percentages around its own
// reference as the stock's scale around the stock's.
TEST_F(MinuteDraw, OverlaysAreReRangedToTheirOwnReference) {
    CTVData stock, index;
    Load(stock, kStock, kDrawQuote);
    Load(index, kIndex, {{129, 3000}, {130, 3010}, {131, 2990}});
    CTVChart chart;
    chart.lowerIndex = 0;
    chart.overlays = {&index};
    Prepare(chart, stock, 1, CRect(0, 0, 800, 600));
    Picture pic(800, 600);
    chart.Draw(pic.dc);
    // The copy keeps the price pane's rows and changes only the values. With a maximum of 11.00
    // around 10.00, that is 10 percent, the index gets 1.1 * 3000 = 3300 at the top and 2 * 3000 -
    // 3300 = 2700 at the bottom, so equal percentages share a row.
    TVScale own = chart.price;
    own.maximum = ((chart.price.maximum - 10.0) / 10.0 + 1) * 3000;
    own.minimum = 2 * 3000 - own.maximum;
    for (int i : {2, 5}) {
        const double value = index.GetDay(0)->minutes[static_cast<size_t>(i)].price;
        EXPECT_EQ(pic.At(MinuteX(chart, 0, i), TVValueToRow(own, value)), TV_GetColor(22)) << "minute " << i;
    }
    EXPECT_TRUE(pic.Has(chart.title, TV_GetColor(22))) << "the overlay's name and reference in the title";
    pic.Save("intraday_overlay.png");
}

// The marks' pictures: limit-up red (sub-kind 0) and orange (1); headlines cyan (new position)
// and grey (repeated).
constexpr COLORREF kLimitReached = RGB(240, 40, 40), kLimitOpened = RGB(250, 150, 30);
constexpr COLORREF kNewHeadline = RGB(40, 230, 250), kRepeatedHeadline = RGB(150, 150, 150);

TEST_F(MinuteDraw, SignalMarksDrawTheirSubKindsImageAtTheirMinuteAndPrice) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    ASSERT_TRUE(model.LoadSignals());
    // The day's file: sub-kind 1 at 09:45 and 11.00, sub-kind 3 at 14:00.
    ASSERT_EQ(model.signals.size(), 2u);
    // Added by hand to the two signals of the file, which have no sub-kind 0 among them.
    TVSignalMark reached;
    reached.kind = 0;
    reached.time = qvb::xtime(103000);
    reached.price = 10.10f;
    model.signals.push_back(reached);
    CTVChart chart;
    chart.lowerIndex = 0;
    chart.limitScale = 1;  // 9.00 to 11.00: every mark inside the pane
    Prepare(chart, model, 1, CRect(0, 0, 800, 600));
    Picture pic(800, 600);
    {
        // Another library whose image of the same id (plain blue) is current while the chart draws.
        const HINSTANCE other = reinterpret_cast<HINSTANCE>(0x7008);
        // If the chart loaded its picture from whichever library is current, it would find this
        // blue one under the same id and neither of the expected colours would appear.
        qvp::RegisterResourceImage(other, "BITMAP", IDB_TV_LIMIT, qvtest::BmpFile(24, 12, [](int, int) { return uint32_t{RGB(0, 0, 250)}; }));
        qvp::ResourceScope current(other);
        chart.Draw(pic.dc);
    }
    // The image's top-left is 6 pixels left of the minute's column, at the price's row.
    auto box = [&](int position, double value) {
        // The position is counted in minutes from 09:30, so 09:45 is 15. With a step of 2.5 and
        // the pane at 60, that is 15 * 2.5 + 60 = 97 after truncation, and the image covers the
        // columns 91 to 102.
        const int x = static_cast<int>(position * chart.minuteWidth + chart.price.left) - 6;
        const int y = TVValueToRow(chart.price, value);
        return CRect(x, y, x + 12, y + 12);
    };
    EXPECT_TRUE(pic.Has(box(15, 11.00), kLimitOpened)) << "sub-kind 1 at 09:45";
    EXPECT_TRUE(pic.Has(box(60, 10.10), kLimitReached)) << "sub-kind 0 at 10:30";
    const CRect late = box(150, 10.99);
    EXPECT_FALSE(pic.Has(late, kLimitOpened) || pic.Has(late, kLimitReached)) << "sub-kind 3 draws nothing";
    pic.Save("intraday_signals.png");
}

TEST_F(MinuteDraw, HeadlinesOfOneMinuteShareOneMarkPosition) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    // Two times fall into the same minute, one is a later minute and the last is before the
    // opening. They are out of order on purpose of the result: the positions keep the order of the
    // headlines, 5, 30, 0, without the duplicate, and are not sorted.
    for (uint32_t t : {93500u, 93540u, 100000u, 91000u}) {
        TVHeadlineMark mark;
        mark.time = qvb::xtime(t);
        model.headlines.push_back(mark);
    }
    CTVChart chart;
    Picture pic(800, 600);
    PaintPlain(chart, model, pic);
    // 09:10 lies before the day: position 0.
    EXPECT_EQ(chart.markPositions, (std::vector<int>{5, 30, 0}));
    // A mark is drawn 2 pixels left of its position's column, except at position 0, where that
    // would leave the pane. The probe lies one column and four rows in, within the mark's picture.
    auto mark = [&](int p) {
        const int x = static_cast<int>(p * chart.minuteWidth + chart.price.left) - (p > 0 ? 2 : 0);
        return pic.At(x + 1, chart.price.top + 4);
    };
    EXPECT_EQ(mark(5), kRepeatedHeadline) << "the second headline of 09:35 draws image 0 over the first";
    EXPECT_EQ(mark(30), kNewHeadline);
    EXPECT_EQ(mark(0), kNewHeadline);

    // The second drawing has to empty the list left by the first one; otherwise the mouse would
    // still hit marks that are no longer shown.
    model.headlines.clear();
    chart.Draw(pic.dc);
    EXPECT_TRUE(chart.markPositions.empty()) << "positions are kept only for the marks drawn";
}

}  // namespace
}  // namespace minutetest
