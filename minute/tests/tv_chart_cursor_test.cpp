// CTVChart's cursor against models from the feed: the areas of a point, the keyboard cursor over
// several days, the cross-hair drawn in XOR, the value strip's rows, tab and alert-icon clicks and
// the headline-mark band.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minute/tests/minute_draw_fixture.h"
#include "minute/tv_chart.h"
#include "minute/tv_colors.h"
#include "minute/tv_indicator.h"
#include "util/settings_functions.h"

namespace minutetest {
namespace {

// The points come from the chart's own rectangles, so the table does not depend on pane heights.
// Several sit exactly on an edge: the top row belongs to its pane, and bottom - 1 is the volume
// pane's last row because a rectangle's bottom is exclusive. A tab excludes its right edge in the
// same way, so tabRights[0] already belongs to tab 1.
TEST_F(MinuteDraw, HitTestNamesTheAreaAndTheTabUnderAPoint) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    CTVChart chart;
    Prepare(chart, model, 1, CRect(0, 0, 800, 600));
    Picture pic(800, 600);
    chart.Draw(pic.dc);  // stores the tabs' right edges
    // The table below indexes tabRights[0] and tabRights[4], so a wrong count has to end the test
    // here.
    ASSERT_EQ(chart.tabRights.size(), 5u);
    const int midX = (chart.price.left + chart.price.right) / 2;
    struct Case {
        const char* what;
        CPoint p;
        int area;
        int tab;
    } cases[] = {
        {"price pane", {midX, chart.price.top}, 0, -1},
        {"volume pane", {midX, chart.volume.bottom - 1}, 1, -1},
        {"lower pane", {midX, chart.lower.top}, 2, -1},
        {"time axis", {midX, chart.timeAxis.top}, 3, -1},
        {"first tab", {chart.tabRow.left, chart.tabRow.top}, 4, 0},
        {"right edge of the first tab", {chart.tabRights[0], chart.tabRow.top}, 4, 1},
        {"right of the last tab", {chart.tabRights[4] + 5, chart.tabRow.top}, 4, -1},
        {"left strip", {chart.leftStrip.left + 1, chart.price.top + 10}, 5, -1},
        {"title", {midX, chart.title.top}, 5, -1},
    };
    for (const Case& c : cases) {
        // Reset for each case, so the tab found by an earlier case cannot pass for the -1 expected
        // outside the tabs.
        int tab = -1;
        EXPECT_EQ(chart.HitTest(c.p, &tab), c.area) << c.what;
        EXPECT_EQ(tab, c.tab) << c.what;
    }
}

// Three days: today has 5 minutes, a day 240 positions.
TEST_F(MinuteDraw, TheKeyboardCursorWrapsOverTheShownDays) {
    CTVData model;
    Load(model, kStock, kDrawQuote, 3);
    CTVChart chart;
    Prepare(chart, model, 3, CRect(0, 0, 800, 600));
    ASSERT_EQ(chart.totalMinutes, 240);
    // Day 0 is today and higher numbers are older, so moving right lowers the day: 1/239 plus 1
    // gives 0/0. Today ends at its last minute, 4, and not at 239, so one more step right from 0/4
    // wraps to the oldest day, 2/0.
    struct Case {
        const char* what;
        int active, day, minute;
        int delta;
        int day2, minute2;
    } cases[] = {
        {"first key left: today's last minute", 0, 1, 100, -1, 0, 4},
        {"first key right: the oldest day's first minute", 0, 0, 0, 1, 2, 0},
        {"left from the oldest first minute wraps to today's last", 1, 2, 0, -1, 0, 4},
        {"right from today's last wraps to the oldest first", 1, 0, 4, 1, 2, 0},
        {"right over a day's end", 1, 1, 239, 1, 0, 0},
        {"left over a day's start", 1, 0, 0, -1, 1, 239},
        {"within a day", 1, 1, 17, 5, 1, 22},
    };
    // One chart serves all cases, so each sets the whole cursor state again. With cursorActive 0
    // the stored position (1/100 in the first case) must be ignored and the first key starts from
    // an end. mouseMode starts at 1 so that the 0 expected afterwards shows that the key took the
    // cursor over from the mouse.
    for (const Case& c : cases) {
        chart.cursorActive = c.active;
        chart.cursorDay = c.day;
        chart.cursorMinute = c.minute;
        chart.mouseMode = 1;
        EXPECT_EQ(chart.MoveCursor(c.delta), 1) << c.what;
        EXPECT_EQ(chart.cursorDay, c.day2) << c.what;
        EXPECT_EQ(chart.cursorMinute, c.minute2) << c.what;
        EXPECT_EQ(chart.cursorActive, 1) << c.what;
        EXPECT_EQ(chart.mouseMode, 0) << c.what;
    }

    // With no minutes the last index is 0 - 1 = -1, yet the cursor still becomes active. Code that
    // reads cursorMinute as an index therefore has to expect -1. cursorDay starts at 2 to show
    // that it is put back to today.
    CTVData empty;
    Load(empty, kNewStock, kDrawQuote);
    chart.model = &empty;
    chart.cursorDay = 2;
    EXPECT_EQ(chart.CursorToLast(), 1);
    EXPECT_EQ(chart.cursorDay, 0);
    EXPECT_EQ(chart.cursorMinute, -1) << "no minutes today";
    EXPECT_EQ(chart.cursorActive, 1);
}

TEST_F(MinuteDraw, TheMouseCursorTakesItsValueFromThePaneUnderIt) {
    CTVData model;
    Load(model, kStock, kDrawQuote, 2);
    CTVChart chart;
    chart.lowerIndex = 0;
    Prepare(chart, model, 2, CRect(0, 0, 1600, 600));
    Picture pic(1600, 600);
    chart.cursorActive = 1;
    // A minute m stands m + 1 steps into its column, so 10.6 steps lie nearest to step 11, which
    // is minute 10. Adding dayWidth moves the point into the second of the two columns, today's.
    const int x = static_cast<int>(chart.price.left + chart.dayWidth + 10.6 * chart.minuteWidth);
    struct Case {
        const char* what;
        CPoint p;
        int tagShown;
        double value;
    } cases[] = {
        {"price", {x, chart.price.top + 40}, 1, TVRowToValue(chart.price, chart.price.top + 40)},
        {"volume", {x, chart.volume.top + 20}, 1, TVRowToValue(chart.volume, chart.volume.top + 20)},
        {"time axis: no cursor", {x, chart.timeAxis.top + 2}, 0, 0},
    };
    // The time axis comes last on purpose of the check: the volume case before it leaves a shown
    // tag and a value, and both have to be back at 0 when the point is in no pane.
    for (const Case& c : cases) {
        chart.mouseMode = 1;
        chart.point = c.p;
        // DrawCursor itself turns the mouse point into day, minute and value, so the fields below
        // are only valid after this call. The picture collects the cross-hairs of all cases and
        // its pixels are not looked at.
        chart.DrawCursor(pic.dc);
        EXPECT_EQ(chart.tagShown, c.tagShown) << c.what;
        EXPECT_DOUBLE_EQ(chart.cursorValue, c.value) << c.what;
        if (c.tagShown) {
            EXPECT_EQ(chart.cursorDay, 0) << c.what << ": the right column is the market date";
            EXPECT_EQ(chart.cursorMinute, 10) << c.what;
        }
    }
}

// Keyboard cursor on today's third minute: the cross-hair is drawn in XOR, so drawing it again
// gives back the chart as it was without it.
TEST_F(MinuteDraw, TheCrossHairDrawnTwiceLeavesThePixelsAsTheyWere) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    struct Case {
        const char* what;
        int lowerIndex;
        bool horizontalInLower;
    } cases[] = {{"study pane", 1, false}, {"volume ratio", 2, true}};
    for (const Case& c : cases) {
        CTVChart chart;
        chart.model = &model;
        chart.Layout(CRect(0, 0, 800, 600));
        ASSERT_TRUE(chart.SelectLowerPane(chart.kStockPanes[c.lowerIndex].type, false));
        chart.CalcScales(1);
        chart.mouseMode = 0;
        chart.cursorMinute = 2;
        // The same chart is drawn once without and once with the cursor, so a pixel that differs
        // belongs to the cursor or its value strip.
        Picture plain(800, 600), cursor(800, 600);
        chart.cursorActive = 0;
        chart.Draw(plain.dc);
        chart.cursorActive = 1;
        chart.Draw(cursor.dc);
        // Minute 2 stands at 3 steps from the left edge; the horizontal line runs through the row
        // of that minute's price.
        const int x = static_cast<int>(chart.price.left + 3 * chart.minuteWidth);
        const int y = TVValueToRow(chart.price, model.GetDay(0)->minutes[2].price);
        const int probeY = chart.price.top + 30;
        EXPECT_NE(cursor.At(x, probeY), plain.At(x, probeY)) << c.what << ": no vertical line";
        const int middle = (chart.price.left + chart.price.right) / 2;
        EXPECT_NE(cursor.At(middle, y), plain.At(middle, y)) << c.what << ": no horizontal line";
        // The second drawing goes on top of the first: a pixel p became p ^ k and now becomes p ^
        // k ^ k = p. A line drawn in any other mode, or at another place the second time, would
        // leave traces.
        chart.DrawCursor(cursor.dc);
        for (int row = chart.price.top + 1; row < chart.volume.bottom; ++row)
            ASSERT_EQ(cursor.At(x, row), plain.At(x, row)) << c.what << ": row " << row;
        // The value strip, drawn plainly, stands right of a cursor this far left.
        const int stripLeft = chart.ValueStripBox(x, 1).left;
        for (int col = chart.price.left + 50; col < stripLeft; ++col)
            ASSERT_EQ(cursor.At(col, y), plain.At(col, y)) << c.what << ": column " << col;

        // A mouse cross-hair in the lower pane: its horizontal line stays out of the study pane.
        chart.mouseMode = 1;
        // cursorActive is still 1 here, so the first picture has the mouse cross-hair and the
        // second, drawn after it is cleared, has none.
        chart.point = CPoint(x, (chart.lower.top + chart.lower.bottom) / 2);
        Picture mouse(800, 600), still(800, 600);
        chart.Draw(mouse.dc);
        chart.cursorActive = 0;
        chart.Draw(still.dc);
        // A column far to the right of the vertical line at x, so a difference in this row can
        // only come from something drawn sideways. The comparison yields a bool: it must be true
        // for the volume ratio and false for the study pane.
        const int lineX = chart.price.right - 30;
        EXPECT_EQ(mouse.At(lineX, chart.point.y) != still.At(lineX, chart.point.y), c.horizontalInLower) << c.what;
        if (c.lowerIndex == 1)
            mouse.Save("intraday_cursor_study.png");
    }
}

// The strip's frame ends at a x rows x 2 + 2 below its top: one row for the date only with several
// days, one less for indexes (no volume row).
TEST_F(MinuteDraw, TheValueStripShowsTheRowsOfTheSymbolAndDayCount) {
    CFont* font = QV_GetSysFont("TVBASE");
    ASSERT_NE(font, nullptr);
    CTVData stock, index;
    Load(stock, kStock, kDrawQuote, 2);
    Load(index, kIndex, {{129, 3000}, {130, 3010}, {131, 2990}});
    struct Case {
        const char* what;
        CTVData* model;
        int shown;
        int rows;
    } cases[] = {{"stock, one day", &stock, 1, 7}, {"stock, two days", &stock, 2, 8}, {"index, one day", &index, 1, 6}};
    for (const Case& c : cases) {
        CTVChart chart;
        chart.lowerIndex = 0;
        Prepare(chart, *c.model, c.shown, CRect(0, 0, 800, 600));
        chart.cursorActive = 1;
        chart.cursorMinute = 1;
        Picture pic(800, 600);
        chart.Draw(pic.dc);
        int a = 0;
        {
            ScopedSelectObject selected(pic.dc.GetSafeHdc(), font->GetSafeHandle());
            a = pic.dc.GetTextExtent("字").cy + 2;
        }
        // Today is the last of the shown columns, hence shown - 1 day widths, and minute 1 stands
        // at 2 steps. ValueStripBox picks the side from x, so the test has to pass the cursor's
        // own column to find the strip where Draw put it.
        const int x = static_cast<int>((c.shown - 1) * chart.dayWidth + chart.price.left + 2 * chart.minuteWidth);
        const CRect box = chart.ValueStripBox(x, a * c.rows * 2 + 2);
        // Every column of the frame's bottom row is counted. With a = 14 and 7 rows the box is 14
        // * 7 * 2 + 2 = 198 high and the frame's last row is 197 below its top; a row more or less
        // moves the frame by 28 and the count falls short of the width.
        int framed = 0;
        for (int x = box.left; x < box.right; ++x)
            framed += pic.At(x, box.bottom - 1) == TV_GetColor(2) ? 1 : 0;
        EXPECT_EQ(framed, box.Width()) << c.what;
        EXPECT_TRUE(pic.Has(CRect(box.left + 2, box.top + 1, box.right - 2, box.top + 1 + a), TV_GetColor(16)))
            << c.what << ": no first label";
        if (c.shown == 2 && c.model == &stock)
            pic.Save("intraday_2day_cursor.png");
    }
}

TEST_F(MinuteDraw, ATabClickSelectsItsEntryAndTheAlertIconKeepsTheCrossHair) {
    CTVData model;
    Load(model, kStock, kDrawQuote);
    CTVChart chart;
    Prepare(chart, model, 1, CRect(0, 0, 800, 600));
    Picture pic(800, 600);
    chart.Draw(pic.dc);
    // Three pixels right of the third tab's edge lies in the fourth tab, which is index 3.
    const CPoint tab(chart.tabRights[2] + 3, chart.tabRow.top + 2);
    EXPECT_EQ(chart.OnLButtonDown(tab), 1);
    EXPECT_EQ(chart.lowerIndex, 3);
    ASSERT_TRUE(chart.indicator);
    EXPECT_EQ(chart.indicator->GetType(), CTVChart::kStockPanes[3].type);
    EXPECT_EQ(chart.OnLButtonDown(CPoint(chart.tabRights[4] + 20, chart.tabRow.top + 2)), 0) << "past the tabs";
    EXPECT_EQ(chart.lowerIndex, 3);

    // Without an alert the icon is empty; an icon in place takes the mouse without moving the
    // cross-hair, and its click asks for the alert editor and no redraw.
    EXPECT_TRUE(chart.alertIcon.IsRectEmpty());
    // The rectangle is set by hand, after Draw, to stand in for a shown icon. The known point and
    // mouseMode 0 then reveal whether the move over it changed the cross-hair.
    chart.alertIcon = CRect(300, chart.title.top, 316, chart.title.bottom);
    chart.mouseMode = 0;
    chart.point = CPoint(10, 10);
    EXPECT_EQ(chart.OnMouseMove(CPoint(305, chart.title.top + 2)), 0);
    EXPECT_EQ(chart.point, CPoint(10, 10));
    EXPECT_EQ(chart.mouseMode, 0);
    EXPECT_EQ(chart.OnLButtonDown(CPoint(305, chart.title.top + 2)), 0);
    EXPECT_EQ(chart.lowerIndex, 3);

    // Away from the icon a move returns 1 and hands the cursor to the mouse; repeating the point
    // returns 0, as nothing has to be redrawn.
    EXPECT_EQ(chart.OnMouseMove(CPoint(400, 100)), 1);
    EXPECT_EQ(chart.mouseMode, 1);
    EXPECT_EQ(chart.OnMouseMove(CPoint(400, 100)), 0) << "the same point again";
}

TEST_F(MinuteDraw, HeadlineMarksAreHitWithinThreeMinutesInTheirBand) {
    CTVData model;
    Load(model, kStock, kDrawQuote, 2);
    CTVChart chart;
    Prepare(chart, model, 2, CRect(0, 0, 1600, 600));
    Picture pic(1600, 600);
    chart.Draw(pic.dc);
    // Set after Draw, since drawing rebuilds the list from the model's headlines. Draw is still
    // needed first, for the news label's rectangle.
    chart.markPositions = {20};
    // The point of minute m of the market date: the centre of its step.
    auto at = [&](int m, int dy) {
        return CPoint(static_cast<int>(chart.price.left + chart.dayWidth + (m + 1) * chart.minuteWidth),
                      chart.price.top + dy);
    };
    // Position 20 is hit from 17 to 23, and the band covers the rows 3 to 6 below the pane's top:
    // 2 and 7 miss. The older day's point lies inside the band's rows and misses by its column
    // alone.
    struct Case {
        const char* what;
        CPoint p;
        int hit;
    } cases[] = {
        {"on the mark", at(20, 3), 1},      {"three before", at(17, 4), 1}, {"three after", at(23, 6), 1},
        {"four after", at(24, 4), 0},       {"above the band", at(20, 2), 0}, {"below the band", at(20, 7), 0},
        {"older day's column", CPoint(chart.price.left + 20, chart.price.top + 4), 0},
        {"news label", chart.newsLabel.CenterPoint(), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chart.HitTestNews(c.p), c.hit) << c.what;
}

}  // namespace
}  // namespace minutetest
