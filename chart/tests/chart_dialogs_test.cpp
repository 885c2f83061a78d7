// The period chart's dialogs: what they are built from (study groups, usage notes, parameter
// steps, base-data rows, range statistics, the day's title and quote record, the drawn-line
// manager's bar answers) and how they behave when a user answers them over a chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "base/item_rw.h"
#include "base/record_info.h"
#include "chart/base_data_dlg.h"
#include "chart/internal/ta_study.h"
#include "chart/side_dialogs.h"
#include "chart/study_dialogs.h"
#include "chart/ta_chart_math.h"
#include "chart/tests/chart_view_fixture.h"
#include "feed/session/messages/data_events.h"
#include "include/qv_embedded_list.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/date_time_picker.h"
#include "platform/controls/dialog.h"
#include "platform/controls/spin.h"
#include "util/settings_functions.h"
#include "views/tape/tick_view.h"

namespace {

using charttest::ChartInstall;
using charttest::ChartView;
using charttest::kPingAn;

// True when the window shows the text as the theme font draws it: every pixel of its glyphs in
// one colour and no other pixel of their box in that colour, wherever it lies.
bool ShowsText(CWnd& wnd, const std::string& text, const char* fontName) {
    // The text is drawn once on a scratch canvas to learn its pixel pattern, then that pattern is
    // searched for at each position of the window's client area.
    CFont* font = QV_GetSysFont(fontName);
    if (font == nullptr)
        return false;
    std::vector<CPoint> ink, blank;
    {
        charttest::Canvas glyphs(200, 40);
        CDC* dc = glyphs.dc();
        dc->SelectObject(font);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkMode(TRANSPARENT);
        CRect r(2, 2, 198, 38);
        dc->DrawText(text, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        // Starts inside out, so the first inked pixel sets all four sides; a canvas without ink
        // leaves it empty and the loops below collect nothing.
        CRect box(200, 40, 0, 0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                if (glyphs.At(x, y) != RGB(255, 255, 255))
                    box = CRect(std::min<int>(box.left, x), std::min<int>(box.top, y),
                                std::max<int>(box.right, x + 1), std::max<int>(box.bottom, y + 1));
        // Both lists are kept relative to the corner of the ink box, so that the pattern can be
        // moved over the window by adding one offset.
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                (glyphs.At(x, y) != RGB(255, 255, 255) ? ink : blank)
                    .push_back(CPoint(x - box.left, y - box.top));
        // Without ink there is no pattern to look for, and the search below reads ink[0].
        if (ink.empty())
            return false;
    }
    CRect client;
    wnd.GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    // The client area is copied once, since the search looks at the same pixels again and again
    // and a GetPixel call for each look would be slow.
    std::vector<COLORREF> shown(static_cast<size_t>(w) * static_cast<size_t>(h));
    {
        CClientDC dc(&wnd);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                shown[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                    dc.GetPixel(x, y);
    }
    const auto at = [&](int x, int y) {
        return shown[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    };
    // The furthest offsets of the pattern; they bound the search so that at() is not asked for a
    // pixel outside the copy.
    int right = 0, bottom = 0;
    for (const CPoint& p : ink) {
        right = std::max<int>(right, p.x);
        bottom = std::max<int>(bottom, p.y);
    }
    for (const CPoint& p : blank) {
        right = std::max<int>(right, p.x);
        bottom = std::max<int>(bottom, p.y);
    }
    for (int oy = 0; oy + bottom < h; ++oy)
        for (int ox = 0; ox + right < w; ++ox) {
            // The colour is taken from the window at the first ink pixel, so the text is found in
            // whatever colour it was painted. The blank pixels must differ from it, or a plainly
            // filled area would match any text.
            const COLORREF colour = at(ox + ink[0].x, oy + ink[0].y);
            const bool glyphs = std::all_of(
                ink.begin(), ink.end(), [&](const CPoint& p) { return at(ox + p.x, oy + p.y) == colour; });
            if (glyphs && std::none_of(blank.begin(), blank.end(),
                                       [&](const CPoint& p) { return at(ox + p.x, oy + p.y) == colour; }))
                return true;
        }
    return false;
}

// Dates are numbers such as 20240103 and times such as 93500 for 09:35:00; the day bars of these
// tests mostly pass a time of 0.
TABaseData Bar(uint32_t date, uint32_t time, float open, float high, float low, float close, float volume,
               float amount) {
    TABaseData b;
    b.date = qvb::xdate(date);
    b.time = qvb::xtime(time);
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.volume = volume;
    b.amount = amount;
    return b;
}

TEST(ChartMath, ZoomStepsAndPixelsToBars) {
    // Zooming in goes from 100 bars to 60 but stops at 10, whether it starts from 12 or from 10
    // itself.
    EXPECT_EQ(tachart::ZoomInCount(12), 10);
    EXPECT_EQ(tachart::ZoomInCount(10), 10);
    EXPECT_EQ(tachart::ZoomInCount(100), 60);
    // With the flag true the count stops at the 120 given; with false it goes on to 140.
    EXPECT_EQ(tachart::ZoomOutCount(100, 120, true), 120);
    EXPECT_EQ(tachart::ZoomOutCount(100, 120, false), 140);
    // A width of 1, 0 or less, and a count of 0 bars, give the smallest bar width instead of zero,
    // a negative width or a division by zero.
    const struct {
        int width;
        int visible;
        double want;
    } widths[] = {{101, 100, 1.0}, {1, 100, tachart::kMinBarWidth}, {0, 10, tachart::kMinBarWidth},
                  {-50, 10, tachart::kMinBarWidth}, {500, 0, tachart::kMinBarWidth}};
    for (const auto& w : widths)
        EXPECT_DOUBLE_EQ(tachart::BarWidthOf(w.width, w.visible), w.want) << w.width << " " << w.visible;
    // Offsets round down: 5 pixels at width 2 give bar 2, and one pixel left of the edge gives -1,
    // not 0. Quotients beyond the int range, such as 2000000000 / 0.01, are held at its limits,
    // and a bar width of 0 gives 0.
    const struct {
        int x, left, width;
        double barWidth;
        int want;
    } offsets[] = {{105, 100, 400, 2.0, 2},     {99, 100, 400, 2.0, -1},
                   {100, 100, 1, 2.0, 0},       {2000000000, 0, 400, 0.01, INT_MAX},
                   {-2000000000, 0, 400, 0.01, INT_MIN}, {150, 100, 400, 0.0, 0}};
    for (const auto& o : offsets)
        EXPECT_EQ(tachart::BarOffsetAt(o.x, o.left, o.width, o.barWidth), o.want) << o.x << " " << o.width;
}

TEST(ChartMath, DragZoomShowsAtLeastTenBars) {
    // The drag starts 5 bars into a view that begins at bar 100 and spans 8 bars. The span is
    // raised to 10, so the new view runs from 105 to 115.
    const tachart::DragZoom under = tachart::DragZoomOf(5, 8, 100, 60, 300);
    EXPECT_TRUE(under.changed);
    EXPECT_EQ(under.visible, 10);
    EXPECT_EQ(under.from, 105);
    EXPECT_EQ(under.to, 115);
    // Here 280 + 5 + 40 would be 325, so the end is held at 299, the last index of 300 bars.
    const tachart::DragZoom atEnd = tachart::DragZoomOf(5, 40, 280, 60, 300);
    EXPECT_EQ(atEnd.to, 299) << "never past the last bar";
    // A drag over 60 bars when 60 are already shown reports no change.
    EXPECT_FALSE(tachart::DragZoomOf(0, 60, 0, 60, 300).changed) << "the same count";
}

TEST(ChartMath, BarQuestionsOfTheLineTool) {
    // Two bars share a date and differ in time, so that a lookup by date alone and one by date and
    // time give different answers.
    const std::vector<TABaseData> bars = {Bar(20240102, 0, 1, 2, 1, 1.5f, 1, 1), Bar(20240103, 0, 1, 2, 1, 2.25f, 1, 1),
                                          Bar(20240103, 93500, 1, 2, 1, 3.0005f, 1, 1)};
    struct Case {
        int code;
        unsigned long in;
        unsigned long time;
        bool ok;
        unsigned long out;
    };
    // Code 0 answers the bar count, 1 the date and 2 the time of a bar, and 4 its close times 1000
    // without a fraction, so 3.0005 gives 3000. Code 100 goes the other way and gives the first
    // bar at or after a date and time. An index of 3 is past the three bars and is refused, as is
    // the unknown code 7.
    const Case cases[] = {
        {0, 99, 0, true, 3},          {1, 1, 0, true, 20240103},   {1, 3, 0, false, 3},
        {2, 2, 0, true, 93500},       {4, 1, 0, true, 2250},       {4, 2, 0, true, 3000},
        {100, 20240103, 0, true, 1},  {100, 20240103, 90000, true, 2}, {100, 20231231, 0, true, 0},
        {100, 20250101, 0, true, 3},  {7, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The value is both question and answer, so each case works on its own copy.
        unsigned long value = c.in;
        EXPECT_EQ(tachart::AnswerBarQuestion(bars, c.code, value, c.time), c.ok) << c.code << " " << c.in;
        // What a refused question leaves in the value is not checked.
        if (c.ok) {
            EXPECT_EQ(value, c.out) << c.code << " " << c.in << " (past every bar: the bar count)";
        }
    }
}

TEST(ChartMath, RangeStatistics) {
    // The third bar has no volume and the lowest low, so a range over it has to take its prices
    // although it adds nothing to the volume.
    const std::vector<TABaseData> bars = {
        Bar(20240102, 0, 10, 11, 9, 10.5f, 100, 1000), Bar(20240103, 0, 10.5f, 12, 10, 11, 200, 2200),
        Bar(20240104, 0, 11, 11.5f, 8, 9, 0, 0),        Bar(20240105, 0, 9, 10, 8.5f, 9.5f, 300, 2850)};
    struct Case {
        const char* name;
        int32_t start, end;
        int count;
        double base, open, high, low, close, volume;
    };
    // Over all four bars the high of 12 comes from the second, the low of 8 from the third and the
    // close of 9.5 from the last; the volumes add up to 600. Both ends belong to the range, and a
    // range without bars gives zeros throughout.
    const Case cases[] = {
        {"from bar 0: measured from its open", 20240102, 20240105, 4, 10, 10, 12, 8, 9.5, 600},
        {"one bar", 20240103, 20240103, 1, 10.5, 10.5, 12, 10, 11, 200},
        {"a day without bars inside", 20240101, 20240102, 1, 10, 10, 11, 9, 10.5, 100},
        {"end before start", 20240105, 20240102, 0, 0, 0, 0, 0, 0, 0},
        {"after every bar", 20250101, 20250102, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tachart::RangeStats r;
        // A range without bars has to overwrite this figure with 0, which the last two cases
        // check.
        r.openPrice = 77;  // a former range's figure
        r.startDate = c.start;
        r.endDate = c.end;
        r.Calc(bars);
        EXPECT_EQ(r.barCount, c.count);
        EXPECT_DOUBLE_EQ(r.baseClose, c.base);
        EXPECT_DOUBLE_EQ(r.openPrice, c.open);
        EXPECT_DOUBLE_EQ(r.highPrice, c.high);
        EXPECT_DOUBLE_EQ(r.lowPrice, c.low);
        EXPECT_DOUBLE_EQ(r.closePrice, c.close);
        EXPECT_DOUBLE_EQ(r.volume, c.volume);
    }
}

// Day-based bars are taken by their dates: today's bar, which carries its last trade's time while
// the market trades, stays in a range that ends today; minute bars are taken by date and time.
TEST(ChartMath, RangeStatisticsOfDayBarsGoByDate) {
    // The second bar has the time 93521, so comparing by date and time can leave it out of a range
    // that comparing by date alone keeps it in.
    const std::vector<TABaseData> bars = {Bar(20240102, 0, 10, 11, 9, 10.5f, 100, 1000),
                                          Bar(20240103, 93521, 10.5f, 12, 10, 11, 200, 2200)};
    struct Case {
        const char* name;
        bool byDate;
        int32_t start, startTime, end, endTime;
        int count;
    };
    // An end time of 93000 drops the 93521 bar only when times count. An end equal to the bar's
    // time still includes it.
    const Case cases[] = {
        {"day bars, ending today", true, 20240102, 0, 20240103, 0, 2},
        {"day bars, today alone", true, 20240103, 0, 20240103, 0, 1},
        {"day bars, an end time before today's bar's", true, 20240102, 0, 20240103, 93000, 2},
        {"minute bars, ending before the bar's time", false, 20240102, 0, 20240103, 93000, 1},
        {"minute bars, ending at the bar's time", false, 20240102, 0, 20240103, 93521, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tachart::RangeStats r;
        // Both lists must name the fields in the same order, as they are assigned by position.
        std::tie(r.startDate, r.startTime, r.endDate, r.endTime, r.byDate) =
            std::tie(c.start, c.startTime, c.end, c.endTime, c.byDate);
        r.Calc(bars);
        EXPECT_EQ(r.barCount, c.count);
    }
}

// Adds nothing to ChartInstall; it names the suite of the tests that check what the dialogs show
// without opening one.
class ChartDialogModels : public ChartInstall {};

TEST_F(ChartDialogModels, RangeTextsThroughTheSeriesFormats) {
    CTAData data(false);
    ReadSeries(data);
    const CTASymbolData& series = *data.GetSymbolDataPtr();
    tachart::RangeStats r;
    r.startDate = 20240103;
    r.endDate = 20240104;
    // Only the second bar lies between the dates. It rises from 10 to 11, hence the change of 1.00
    // and 10.00%, while its zero volume and zero low leave the average and the amplitude without a
    // divisor.
    r.Calc({Bar(20240102, 0, 10, 11, 9, 10, 100, 1000), Bar(20240103, 0, 10, 12, 0, 11, 0, 0)});
    r.Format(series);
    EXPECT_EQ(r.texts[10], "1");
    EXPECT_EQ(r.texts[6], "") << "no volume: no average price";
    EXPECT_EQ(r.texts[7], "1.00(10.00%)");
    EXPECT_EQ(r.texts[8], "") << "a low of 0 has no amplitude";
    EXPECT_EQ(r.texts[0], "10.00");
    // Statistics that were not calculated still show a count of 0, but their price text stays
    // empty.
    tachart::RangeStats none;
    none.Format(series);
    EXPECT_EQ(none.texts[10], "0");
    EXPECT_EQ(none.texts[0], "");
}

TEST_F(ChartDialogModels, BaseDataRowsAndTheirSignColours) {
    CTAData data(false);
    ReadSeries(data);
    CTAState state;
    state.ResetState(&data);
    // A cursor of -1 stands for no bar under it, so there is nothing to list; a null state gives
    // the same result.
    state.cursor = -1;
    EXPECT_TRUE(BaseDataRows(&state).empty()) << "a hidden cursor shows no rows";
    EXPECT_TRUE(BaseDataRows(nullptr).empty());
    const std::vector<TABaseData>& bars = data.GetBaseDataVec();
    // Starts at 1 because each bar is compared with the one before it, and stops at the first
    // close below the previous one. The row colours checked below depend on that fall.
    int falling = 1;
    while (falling < static_cast<int>(bars.size()) && !(bars[falling].close < bars[falling - 1].close))
        ++falling;
    // If no bar falls, the index equals the bar count and must not become the cursor.
    ASSERT_LT(falling, static_cast<int>(bars.size()));
    state.cursor = falling;
    // The second row shows the value at the cursor, not one from the bar, here rounded to two
    // decimals.
    state.cursorValue = 12.345;
    const std::vector<BaseDataRow> rows = BaseDataRows(&state);
    ASSERT_EQ(rows.size(), 12u);
    const std::vector<std::string> labels = {"时间", "数值", "开盘价", "最高价", "最低价", "收盘价",
                                             "成交量", "成交额", "涨跌", "振幅", "换手率", "流通股"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].label, labels[i]);
    EXPECT_EQ(rows[1].value, "12.35");
    EXPECT_EQ(rows[5].colour, TACLR_MINI_DN) << "a falling close";
    EXPECT_EQ(rows[8].colour, TACLR_MINI_DN) << "a falling change";
    EXPECT_EQ(rows[0].colour, 29);
    EXPECT_EQ(rows[6].colour, 27);
}

TEST_F(ChartDialogModels, StudyPickerListsOnlyStudiesThatFitThePane) {
    // The test writes its own group file, so the expected tree does not depend on the groups
    // installed.
    const std::string file = tree_.sys("TA") + "/QVCalcGroup.xml";
    tree_.write(file,
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><configuration><TAStudyS>"
                "<Item Type=\"2\" Name=\"趋势\"><Item Type=\"0\" Name=\"MA\"/><Item Type=\"0\" Name=\"MACD\"/>"
                "<Item Type=\"0\" Name=\"NOSUCH\"/></Item>"
                "<Item Type=\"0\" Name=\"KDJ\"/><Item Name=\"broken\"/><Item Type=\"0\" Name=\"RSI\"/>"
                "</TAStudyS></configuration>");
    // The level holds a group, KDJ, an item without a type, and RSI. Reading stops at the item
    // without a type, so RSI is missing and two entries remain.
    const std::vector<StudyPickItem> sub = StudyPickTree(file, "TAStudyS", STUDY_PLACE_SUB);
    ASSERT_EQ(sub.size(), 2u) << "an item without a type ends its level";
    // An entry's data is its type number from the file, 2 for this group and 0 for a study; the
    // image tells group and study apart as well, 0 against 2.
    EXPECT_EQ(sub[0].data, 2u);
    EXPECT_EQ(sub[0].image, 0);
    ASSERT_EQ(sub[0].children.size(), 1u) << "MA is for the main pane, NOSUCH does not exist";
    EXPECT_EQ(StudyNameOfItem(sub[0].children[0].text), "MACD");
    EXPECT_EQ(sub[0].children[0].data, 0u);
    EXPECT_EQ(sub[0].children[0].image, 2);
    EXPECT_EQ(StudyNameOfItem(sub[1].text), "KDJ");
    // The same file read for the main pane keeps MA in the group, which the study pane's tree left
    // out.
    const std::vector<StudyPickItem> main = StudyPickTree(file, "TAStudyS", STUDY_PLACE_MAIN);
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(StudyNameOfItem(main[0].children.at(0).text), "MA");
    // A section that is not in the file and a file that does not exist both give an empty tree.
    EXPECT_TRUE(StudyPickTree(file, "Select", STUDY_PLACE_SUB).empty());
    EXPECT_TRUE(StudyPickTree(file + ".missing", "TAStudyS", STUDY_PLACE_SUB).empty());
    // Groups nested past 32 levels are not filled further.
    std::string deep = "<?xml version=\"1.0\"?><configuration><TAStudyS>";
    // Forty groups, each inside the one before, go deeper than the reader follows.
    for (int i = 0; i < 40; ++i)
        deep += "<Item Type=\"1\" Name=\"g" + std::to_string(i) + "\">";
    for (int i = 0; i < 40; ++i)
        deep += "</Item>";
    tree_.write(file, deep + "</TAStudyS></configuration>");
    const std::vector<StudyPickItem> nested = StudyPickTree(file, "TAStudyS", 3);
    int depth = 0;
    // Follows the first child of each level down to the first empty one, which counts the levels
    // that were filled.
    for (const std::vector<StudyPickItem>* level = &nested; !level->empty(); level = &level->front().children)
        ++depth;
    EXPECT_EQ(depth, kMaxPickDepth);
}

TEST_F(ChartDialogModels, UsageNotesAndParameterSteps) {
    tree_.write(tree_.sys("TA") + "/TAStudyUsage.ini", "[MACD]\n金叉买入\n死叉卖出\n[KDJ]\n");
    EXPECT_EQ(StudyUsageText("MACD"), "金叉买入\r\n死叉卖出\r\n");
    EXPECT_EQ(StudyUsageText("KDJ"), "此指标无用法注释");
    EXPECT_EQ(StudyUsageText("RSI"), "此指标无用法注释");
    TAStudyInfo info;
    // The parameter runs from 2 to 5 with 3 as its default. Stepping stays within these ends, so 5
    // up gives 5 and 2 down gives 2.
    info.params = {{"N", 2, 5, 3}};
    EXPECT_EQ(CChangeStudyParamDlg::StepValue(&info, 0, 5, true), 5) << "at the maximum";
    EXPECT_EQ(CChangeStudyParamDlg::StepValue(&info, 0, 4, true), 5);
    EXPECT_EQ(CChangeStudyParamDlg::StepValue(&info, 0, 2, false), 2);
    // The study has one parameter, so row 3 has no limits and 9 simply becomes 10.
    EXPECT_EQ(CChangeStudyParamDlg::StepValue(&info, 3, 9, true), 10) << "a row without a parameter";
}

TEST_F(ChartDialogModels, TheDayTitleAndQuoteRecord) {
    // 6 January 2024 is a Saturday; the next check takes the Sunday, the other end of the weekday
    // names.
    EXPECT_EQ(DayDetailTitle("平安银行", "000001", qvb::xdate(20240106)),
              "平安银行(000001) 2024年01月06日 星期六 PageUp/Down换日期 滑轮换明细");
    EXPECT_NE(DayDetailTitle("x", "1", qvb::xdate(20240107)).find("星期日"), std::string::npos);
    // The third argument is the previous close, which the ratio is measured against. With 0 there
    // the ratio must come out as 0 rather than divide by it.
    const qvb::recordset record = DayQuoteRecord("平安银行", Bar(20240105, 0, 10, 11, 9, 10.5f, 1, 1), 0, 2);
    ASSERT_EQ(record.get_reccount(), 1u);
    const qvb::fieldinfo* ratio = record.get_fieldinfobyitem(185);
    ASSERT_NE(ratio, nullptr);
    // Starts at a value the record should not hold, so that a read which leaves it alone is
    // noticed.
    double value = -1;
    ASSERT_TRUE(CItemReader(record.get_record(0) + ratio->offset, ratio->type, ratio->length, 2).Read(value));
    EXPECT_EQ(value, 0) << "no previous close: no ratio";
    // A close of 11 against a previous close of 10 gives the ratio 0.1.
    const qvb::recordset normal = DayQuoteRecord("平安银行", Bar(20240105, 0, 10, 11, 9, 11, 1, 1), 10, 2);
    // The field is described by the first record set, which works because DayQuoteRecord lays out
    // both alike; that set has to stay alive as long as ratio is used.
    ASSERT_TRUE(CItemReader(normal.get_record(0) + ratio->offset, ratio->type, ratio->length, 2).Read(value));
    EXPECT_NEAR(value, 0.1, 1e-6);
}

// ---- the dialogs over a chart ----------------------------------------------------------------

class ChartDialogs : public ChartView {
protected:
    // Runs `step` inside the next modal dialog (with its handle), then answers it with `id`.
    using ViewMaker = CQVBaseView* (*)(const std::string&);
    // A plug-in's view maker, loaded by bare name as the main program loads it, or null. Every
    // library of the build's program folder is offered beside it, as its links grow.
    ViewMaker PlugInMaker(const char* name) {
        // Without the build folder there is no plug-in to load; the tests then fail on the null
        // maker instead of crashing.
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        if (build == nullptr)
            return nullptr;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(build) + "/Bin")) {
            const std::string lib = entry.path().filename().string();
            if (entry.path().extension() == ".so" && !std::filesystem::exists(tree_.path("Bin/" + lib)))
                std::filesystem::create_symlink(entry.path(), tree_.path("Bin/" + lib));
        }
        // The bare name finds the library through the test's own program folder, so the links have
        // to be in place before this call.
        HMODULE module = LoadLibrary(name);
        // The plug-in exports one function that makes a view from its class name. A missing
        // library or a missing export both give null.
        return module ? reinterpret_cast<ViewMaker>(GetProcAddress(module, "GetBaseViewPointer")) : nullptr;
    }
    // Must be called before the command that opens the dialog, as that command does not return
    // until the dialog is closed. An id of 0 leaves the closing to the step.
    void InDialog(std::function<void(HWND)> step, int id) {
        // Step and id are captured by value because the script runs after this function has
        // returned.
        driver_.Script([step, id] {
            HWND d = qvp::ActiveModalDialog();
            // Without a dialog the step is skipped silently, so a test has to notice for itself
            // that it did not run, by a flag or by a value the step sets.
            if (!d)
                return;
            step(d);
            // The step may have closed the dialog itself, for example by sending IDOK.
            if (id != 0 && ::IsWindow(d))
                qvp::AnswerDialog(d, id);
        });
    }
    // Returns at most 255 bytes, and an empty string for a control that has no text.
    static std::string Text(HWND d, int control) {
        char text[256] = {};
        ::GetDlgItemText(d, control, text, sizeof text);
        return text;
    }
    // Also false when the control does not exist or when the dialog itself is hidden.
    static bool Shown(HWND d, int control) { return ::IsWindowVisible(::GetDlgItem(d, control)) != FALSE; }
    // A command of the chart's menus, through its window.
    void Command(UINT id) { ::SendMessage(Hwnd(), WM_COMMAND, id, 0); }
    // The hosted view was made under its class and shows inside the dialog.
    static ::testing::AssertionResult ShownIn(CQVBaseView* view, const char* className, HWND dialog) {
        // The checks go from the most basic failure to the last, so the message names the first
        // thing that went wrong; the later ones need the view to exist.
        if (!view)
            return ::testing::AssertionFailure() << className << " was not made";
        if (std::string(view->GetRuntimeClass()->m_lpszClassName) != className)
            return ::testing::AssertionFailure() << "made as " << view->GetRuntimeClass()->m_lpszClassName;
        if (::GetParent(view->GetSafeHwnd()) != dialog || !::IsWindowVisible(view->GetSafeHwnd()))
            return ::testing::AssertionFailure() << className << " is not shown in the dialog";
        return ::testing::AssertionSuccess();
    }
    // True once the peer was asked for the symbol's ticks of the date.
    bool TicksAsked(const CSymbolInfo& symbol, const qvb::xdate& date) {
        // Looks through the requests the simulated peer has received. Function and symbol are
        // compared first, since only a matching request has a payload that parses as a tick
        // request, and the date is known only after parsing.
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            CTickFileRequest request;
            if (r.function_no == CTickFileRequest::FUNCID && r.symbol == symbol.symbol_id &&
                request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())) &&
                request.trade_date == date)
                return true;
        }
        return false;
    }
    // The peer answers the symbol's ticks of the date: n ticks from 09:30:00 a second apart, in
    // the market's tick layout, prices from `price` up a cent a tick.
    bool AnswerTicks(const CSymbolInfo& symbol, const qvb::xdate& date, unsigned n, double price) {
        // The layout holds five items, of which the loop fills three: 143 the time, 125 the price
        // and 410 a volume that grows by 100 a tick.
        const CRecordInfo layout(std::vector<uint16_t>{143, 125, 401, 420, 410});
        CTickFileResponse response(0, symbol);
        response.trade_date = date;
        response.server_count = n;
        response.server_first = qvb::xtime(93000);
        // The seconds are added to the number 93000, which gives valid times for up to 60 ticks;
        // 12 ticks end at 93011.
        response.server_last = qvb::xtime(93000 + n - 1);
        response.b1 = layout.CreateRecordSet(0);
        response.b2 = layout.CreateRecordSet(n);
        // Creating the set with room for n records does not replace this call, which says how many
        // of them are in use.
        response.b2.set_reccount(n);
        for (unsigned i = 0; i < n; ++i) {
            const int r = static_cast<int>(i);
            // Blanks the whole record first, so that the two items not written below hold no
            // leftover bytes.
            response.b2.set_record_blank(r);
            // The record set hands out its records as const; the set is this function's own, so
            // writing through the pointer is allowed.
            uint8_t* record = const_cast<uint8_t*>(response.b2.get_record(r));
            auto write = [&](uint16_t item, const auto& value) {
                // Offset, type and length come from the record's layout, so the writer does not
                // depend on the order of the items.
                const qvb::fieldinfo* f = response.b2.get_fieldinfobyitem(item);
                CItemWriter(record + f->offset, f->type, f->length, 2).Write(value);
            };
            write(143, qvb::xtime(93000 + i));
            // One cent a tick: 12 ticks from 9.5 end at 9.61, the figure the tick list test
            // expects.
            write(125, price + i / 100.0);
            write(410, 100.0f * static_cast<float>(i + 1));
        }
        qvb::bbdata_t payload;
        response.vCombine(payload);
        // The payload is binary, so its length is passed along; a zero byte must not end the
        // string.
        return sim_.Send(CTickFileResponse::FUNCID, symbol.service_id, symbol.symbol_id,
                         std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len()));
    }
};

// A hosted view of the day detail that notes the days and records it is given.
class DayView : public CQVBaseView, public CQVSession {
public:
    // It is a view for the dialog to place and a session for the events to reach, which lets a
    // test see both ways in which the dialog feeds it.
    DayView() : CQVSession(0) {}
    void vRecvMarketStatusRecovery(const CSymbolInfo&, const CMarketStatus& status) override {
        days.push_back(status.market_date.get_date());
    }
    // Adds up the records over all calls, so a second delivery for the same day would show as a
    // count above 1.
    void vRecvNewMemory(const CSymbolInfo&, const qvb::recordset& record) override {
        records += record.get_reccount();
    }
    // Notes the date of each minute recovery that gets through to the view; the paging test uses
    // it to see which days are filtered out.
    void vRecvMinRecovery(const CSymbolInfo&, const qvb::xdate& date) override { minutes.push_back(date.get_date()); }
    std::vector<uint32_t> days;
    std::vector<uint32_t> minutes;
    unsigned records = 0;
};

// A hosted list that notes its settings and each layout pass, with the settings at that pass.
class EmbeddedDayView : public DayView, public CQVEmbeddedList {
public:
    void SetColumnSetting(int c) override { columns = c; }
    int GetColumnSetting() const override { return columns; }
    void SetCompact(bool c) override { compact = c; }
    bool IsCompact() const override { return compact; }
    // The pass is noted after the base class has laid out, together with the settings in force, so
    // the order of switches and layouts can be read from the list.
    void RecalcLayout() override {
        DayView::RecalcLayout();
        passes.push_back(std::to_string(columns) + (compact ? " compact" : " full"));
    }
    int columns = 0;
    bool compact = false;
    std::vector<std::string> passes;
};

TEST_F(ChartDialogs, ParametersShowTheStudysRowsAndStepWithinItsRange) {
    // The three parameters have different ranges and defaults, and the last one allows negative
    // values, so a mixed-up row would show.
    ASSERT_TRUE(TAF_SaveTAStudyInfo(charttest::UserStudy("P3", "A:C*N+M-K;", STUDY_PLACE_SUB,
                                                         {{"N", 1, 5, 2}, {"M", 0, 9, 4}, {"K", -3, 3, 0}}),
                                    true));
    CQVChart& chart = OpenPingAn();
    // The parameter command works on the active pane's study, so pane 2 is made active and given
    // P3 first.
    chart.ActivatePane(2);
    ASSERT_TRUE(chart.SetPaneStudy(2, "P3"));
    bool seen = false;
    InDialog(
        [&](HWND d) {
            seen = true;
            char caption[64] = {};
            ::GetWindowText(d, caption, sizeof caption);
            EXPECT_STREQ(caption, "[P3]指标参数调整");
            // The dialog has ten rows of controls; those beyond the study's three parameters must
            // be hidden.
            for (int r = 0; r < 10; ++r)
                EXPECT_EQ(Shown(d, CChangeStudyParamDlg::EditId(r)), r < 3) << "row " << r;
            EXPECT_EQ(Text(d, CChangeStudyParamDlg::LabelId(1)), "M");
            EXPECT_EQ(Text(d, CChangeStudyParamDlg::EditId(0)), "2");
            ::SetDlgItemText(d, CChangeStudyParamDlg::EditId(0), "5");
            // The notice an up-down control sends when its arrow is pressed, made by hand; a delta
            // of -1 is the up arrow. The field already holds 5, the maximum of N.
            NMUPDOWN up;
            up.hdr.hwndFrom = ::GetDlgItem(d, CChangeStudyParamDlg::SpinId(0));
            up.hdr.idFrom = static_cast<UINT_PTR>(CChangeStudyParamDlg::SpinId(0));
            up.hdr.code = UDN_DELTAPOS;
            up.iDelta = -1;
            ::SendMessage(d, WM_NOTIFY, up.hdr.idFrom, reinterpret_cast<LPARAM>(&up));
            EXPECT_EQ(Text(d, CChangeStudyParamDlg::EditId(0)), "5") << "the up arrow stops at the maximum";
            ::SendMessage(d, WM_COMMAND, 5004, 0);
            // Command 5004 puts back the defaults, so M shows 4 and the 5 typed for N is gone as
            // well.
            EXPECT_EQ(Text(d, CChangeStudyParamDlg::EditId(1)), "4") << "the defaults";
            ::SetDlgItemText(d, CChangeStudyParamDlg::EditId(2), "7");
        },
        IDOK);
    Command(32852);
    // Drops steps that found no dialog, so that they cannot run in a later one.
    driver_.ClearScript();
    // If the dialog had not opened, the checks inside the step would have been skipped without a
    // failure.
    ASSERT_TRUE(seen);
    const CTAStudy* study = chart.Pane(2)->GetTAStudyPtr();
    ASSERT_NE(study, nullptr);
    // N and M hold their defaults of 2 and 4. The 7 typed for K is above its maximum of 3 and is
    // still stored, since only the arrows keep to the range.
    EXPECT_EQ(study->paramValues, (std::vector<int32_t>{2, 4, 7})) << "typed values are kept unlimited";
}

TEST_F(ChartDialogs, MultiCycleLengthsAreCheckedAgainstTheModulesRange) {
    CQVChart& chart = OpenPingAn();
    struct Case {
        UINT command;
        const char* typed;
        bool accepted;
        unsigned short days;
        unsigned short minutes;
    };
    // The cases build on each other: days and minutes are the lengths in force after the case, so
    // a refused 301 still expects the 300 accepted before it. The same 600 is refused as days and
    // accepted as minutes.
    const Case cases[] = {
        {32862, "0", false, 0, 0}, {32862, "300", true, 300, 0}, {32862, "301", false, 300, 0},
        {32862, "600", false, 300, 0}, {32858, "600", true, 300, 600}, {32858, "0", false, 300, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.typed);
        std::vector<std::string> boxes;
        InDialog(
            [&](HWND d) {
                // Only the days form of the dialog has its range label checked.
                if (c.command == 32862) {
                    EXPECT_EQ(Text(d, 5064), "日   (1--300)");
                }
                ::SetDlgItemText(d, 5062, c.typed);
                // The warning is a second modal dialog that opens inside the IDOK message sent
                // below, so its answer has to be queued before that message.
                driver_.Script([&] {
                    // The warning over the dialog when the length is refused.
                    if (HWND box = qvp::ActiveModalDialog()) {
                        boxes.push_back("box");
                        qvp::AnswerDialog(box, IDOK);
                    }
                });
                ::SendMessage(d, WM_COMMAND, IDOK, 0);
            },
            c.accepted ? 0 : IDCANCEL);
        // A refused length must leave the chart's cycle alone; an accepted one switches it to 4
        // for days or 11 for minutes.
        const int cycleBefore = chart.State().cycle;
        chart.RunCommand(c.command);
        // An accepted length shows no warning, so the inner step is still waiting. It refers to
        // boxes, which ends with this turn of the loop, and must be dropped here.
        driver_.ClearScript();
        EXPECT_EQ(boxes.size(), c.accepted ? 0u : 1u) << "the user is told of a refused length";
        // A 0 in the table means that no length has been accepted yet, so there is nothing to
        // compare.
        if (c.days) {
            EXPECT_EQ(DM_wGetHistoryMultiDays(), c.days);
        }
        if (c.minutes) {
            EXPECT_EQ(DM_wGetHistoryMultiMins(), c.minutes);
        }
        EXPECT_EQ(chart.State().cycle, c.accepted ? (c.command == 32862 ? 4 : 11) : cycleBefore);
    }
}

TEST_F(ChartDialogs, FixedDateNeedsAValidDate) {
    CQVChart& chart = OpenPingAn();
    bool stayed = false;
    InDialog(
        [&](HWND d) {
            SYSTEMTIME st;
            // The picker must hold a valid date before its parts are read, as st is otherwise not
            // meaningful.
            ASSERT_EQ(::SendDlgItemMessage(d, 5052, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
            const qvb::xdate today = qvb::xdate::get_currdate();
            // Builds the same form as get_date(): 30 June 2023 is 20230630.
            EXPECT_EQ(st.wYear * 10000 + st.wMonth * 100 + st.wDay, static_cast<int>(today.get_date()))
                << "a chart without a fixed date starts at today";
            ::SendDlgItemMessage(d, 5052, DTM_SETSYSTEMTIME, GDT_NONE, 0);
            // OK without a date brings up a message box; this answers it so that the IDOK message
            // below can return.
            driver_.Script([] {
                if (HWND box = qvp::ActiveModalDialog())
                    qvp::AnswerDialog(box, IDOK);
            });
            ::SendMessage(d, WM_COMMAND, IDOK, 0);
            // Read after the refused OK and before a valid date is set; the dialog has to be still
            // there and visible.
            stayed = ::IsWindow(d) && ::IsWindowVisible(d);
            // Only the day changes; the other fields keep what the picker returned. The radio
            // button chosen with it is the second of the pair, which becomes mode 2.
            st.wYear = 2023;
            st.wMonth = 6;
            st.wDay = 30;
            ::SendDlgItemMessage(d, 5052, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
            ::CheckRadioButton(d, 5053, 5054, 5054);
        },
        IDOK);
    Command(32890);
    driver_.ClearScript();
    EXPECT_TRUE(stayed) << "OK without a date keeps the dialog open";
    EXPECT_EQ(chart.State().dividend.fixedDate.get_date(), 20230630u);
    EXPECT_EQ(chart.State().dividend.mode, 2);
}

TEST_F(ChartDialogs, RangeStatisticsOfTheVisibleRangeFollowThePickers) {
    CQVChart& chart = OpenPingAn();
    const CTAState& s = chart.State();
    std::string count;
    std::string afterSwap;
    InDialog(
        [&](HWND d) {
            count = Text(d, 5049);
            EXPECT_FALSE(Shown(d, 5061)) << "daily bars have no times";
            SYSTEMTIME st;
            ::SendDlgItemMessage(d, 5037, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
            // An end one year before the start, a range the dialog must not keep.
            SYSTEMTIME earlier = st;
            earlier.wYear = static_cast<uint16_t>(st.wYear - 1);
            ::SendDlgItemMessage(d, 5038, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&earlier));
            // The change notice is sent by hand, as the dialog would get it when a user picks a
            // date.
            NMHDR change{::GetDlgItem(d, 5038), 5038, DTN_DATETIMECHANGE};
            ::SendMessage(d, WM_NOTIFY, 5038, reinterpret_cast<LPARAM>(&change));
            SYSTEMTIME end;
            ::SendDlgItemMessage(d, 5038, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(end.wYear, st.wYear) << "the end jumps to the start";
            // With both ends on the same day the count falls to that one bar.
            afterSwap = Text(d, 5049);
            SaveComposite("chart_dialogs.png", {Hwnd(), d});
        },
        IDCANCEL);
    Command(32892);
    driver_.ClearScript();
    // Both ends of the visible range are drawn, hence the 1 added to the difference.
    EXPECT_EQ(count, std::to_string(s.to - s.from + 1));
    EXPECT_EQ(afterSwap, "1");
}

// The chart scrolled to its first bars with the cursor on the second, where Enter opens that
// day's detail.
CTAState& CursorOnSecondBar(CQVChart& chart) {
    // The reference is to the chart's own state, so a test can watch the cursor move while the
    // dialog pages.
    CTAState& s = chart.State();
    s.from = 0;
    // The last index belongs to the range, so visibleCount bars from 0 end one below the count.
    s.to = s.visibleCount - 1;
    s.cursorShown = true;
    // Bar 1 is the earliest day the detail shows, which lets a test check that paging back from
    // here does nothing.
    s.cursor = 1;
    return s;
}

TEST_F(ChartDialogs, TheDayDetailHostsTheTwoViewsAndStepsTheChartsCursor) {
    // Filled as the dialog makes its views: the intraday view comes first and the tick view
    // second, and the checks below rely on that order.
    std::vector<DayView*> hosted;
    for (const char* name : {"CQVHistoryTimeView", "CQVHistoryTickView"})
        man_.Add(name, [&hosted] {
            auto* view = new DayView;
            hosted.push_back(view);
            return view;
        });
    CQVChart& chart = OpenPingAn();
    CTAState& s = CursorOnSecondBar(chart);
    const std::vector<TABaseData>& bars = chart.Data().GetBaseDataVec();
    const std::string name = chart.Data().GetSymbolDataPtr()->GetSymbolName();
    std::vector<std::string> titles;
    std::vector<int> cursors;
    HWND dialog = nullptr;
    auto title = [&] {
        char t[200] = {};
        ::GetWindowText(dialog, t, sizeof t);
        titles.push_back(t);
    };
    // Hands a key for the intraday view straight to the dialog's message filter. True means the
    // dialog took it and it goes no further.
    auto press = [&](int vk) {
        MSG m;
        m.hwnd = hosted[0]->GetSafeHwnd();
        m.message = WM_KEYDOWN;
        m.wParam = static_cast<WPARAM>(vk);
        return CWnd::FromHandle(dialog)->PreTranslateMessage(&m);
    };
    // Sends a minute recovery for the chart's symbol through the same dispatch as real data, so
    // the dialog's filter by date is what decides whether the view hears of it.
    auto minutes = [&](uint32_t date) {
        qvb::ref_ptr<CEventBase> e(new CMinFileRecoveryEvent);
        e->service_id = kPingAn.service_id;
        e->symbol_id = kPingAn.symbol_id;
        static_cast<CMinFileRecoveryEvent*>(e.get())->date = qvb::xdate(date);
        CQVSession::ProcessDataEvent(e);
    };
    driver_.Script([&] {
        dialog = qvp::ActiveModalDialog();
        ASSERT_EQ(hosted.size(), 2u);
        title();
        // The dialog opens on the bar under the cursor and tells the view of that day once.
        EXPECT_EQ(hosted[0]->days, std::vector<uint32_t>{bars[1].date.get_date()});
        EXPECT_EQ(hosted[1]->records, 1u) << "the day's quote record";
        EXPECT_EQ(::GetFocus(), hosted[0]->GetSafeHwnd()) << "the keys are the box's as it comes up";
        // Taken and nothing done: the first bar is never shown. Keys the box has no use for stay
        // in it too: the frame behind would change the chart's symbol or layout for them.
        for (int vk : {VK_PRIOR, int{'1'}, int{'A'}, VK_F10, VK_RETURN, VK_LEFT}) {
            EXPECT_TRUE(press(vk)) << vk;
            // A taken key must not have paged: the list still holds only the opening day.
            EXPECT_EQ(hosted[0]->days.size(), 1u) << vk;
        }
        // The wheel over the intraday view pages the ticks, as it does over them.
        MSG wheel{};
        wheel.hwnd = hosted[0]->GetSafeHwnd();
        wheel.message = WM_MOUSEWHEEL;
        // The high word carries the wheel's turn; -120 is one notch towards the user.
        wheel.wParam = MAKEWPARAM(0, static_cast<WORD>(-120));
        // False lets the message go on, but its window has been changed to the tick view, which
        // then receives the turn.
        EXPECT_FALSE(CWnd::FromHandle(dialog)->PreTranslateMessage(&wheel));
        EXPECT_EQ(wheel.hwnd, hosted[1]->GetSafeHwnd());
        EXPECT_TRUE(press(VK_NEXT));
        title();
        minutes(bars[2].date.get_date());
        // The dialog has moved on to bar 2, so minutes of bar 5 must not reach the view.
        minutes(bars[5].date.get_date());
        EXPECT_EQ(hosted[0]->minutes, std::vector<uint32_t>{bars[2].date.get_date()}) << "only the day shown";
    });
    // A second step reads the cursor after the page down, pages back and takes the title again.
    driver_.Script([&] {
        cursors.push_back(s.cursor);
        EXPECT_TRUE(press(VK_PRIOR));
        title();
    });
    // Closing has its own step: a failed ASSERT leaves only the step it is in, and the dialog
    // would otherwise stay open.
    driver_.Script([&] {
        cursors.push_back(s.cursor);
        qvp::AnswerDialog(dialog, IDCANCEL);
    });
    Key(VK_RETURN);
    driver_.ClearScript();
    // Opening, one page down and one page up give three titles; fewer mean that a step was cut
    // short, and the indexing below would not hold.
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], DayDetailTitle(name, kPingAn.symbol_id, bars[1].date));
    EXPECT_EQ(titles[1], DayDetailTitle(name, kPingAn.symbol_id, bars[2].date));
    EXPECT_EQ(titles[2], titles[0]);
    EXPECT_EQ(cursors, (std::vector<int>{2, 1})) << "the chart's cursor followed the days";
    // The one view left is the chart itself.
    EXPECT_EQ(man_.Live().size(), 1u) << "the hosted views went with the dialog";
}

// The same dialog over the intraday plug-in's real past-day chart, made by class name as the
// main program's manager makes it: the chart shows the chosen day and follows the paging.
TEST_F(ChartDialogs, TheDayDetailHostsTheIntradayPlugInsPastDayChart) {
    const ViewMaker make = PlugInMaker("QVMinute");
    // Nothing below can run without the plug-in, as both its view and the dialog's layout around
    // it are checked.
    ASSERT_NE(make, nullptr);
    CQVBaseView* pastDay = nullptr;
    // The maker keeps the pointer as well, so that the test can look at the view; the dialog
    // destroys the view, and the pointer is not used after that.
    man_.Add("CQVHistoryTimeView", [&] { return pastDay = make("CQVHistoryTimeView"); });
    man_.Add("CQVHistoryTickView", [] { return new DayView; });
    CQVChart& chart = OpenPingAn();
    CursorOnSecondBar(chart);
    const std::string name = chart.Data().GetSymbolDataPtr()->GetSymbolName();
    // The peer's daily records carry no previous close (item 205): the chosen day's record
    // gives its item 127 in its place, as the dialog reads it.
    char reference[32];
    // Two decimals, because the text is compared with the label as the scale prints it.
    std::snprintf(reference, sizeof reference, "%.2f", chart.Data().GetBaseDataVec()[1].close);
    HWND dialog = nullptr;
    bool paged = false;
    driver_.Script([&] {
        dialog = qvp::ActiveModalDialog();
        ASSERT_TRUE(ShownIn(pastDay, "CQVHistoryTimeView", dialog));
        // Paints at once, as the pixels are read straight after and a pending repaint would leave
        // the old ones.
        pastDay->Invalidate(FALSE);
        pastDay->UpdateWindow();
        // The chosen day as the chart shows it: the symbol's name in its title and the day's
        // reference price as the price scale's middle label.
        EXPECT_TRUE(ShowsText(*pastDay, name, "TVTITLE")) << name;
        EXPECT_TRUE(ShowsText(*pastDay, reference, "TVCOORD")) << reference;
        qvp::HeadlessDriver::SavePng(dialog, "day_detail_pastday.png");
        MSG m{};
        m.hwnd = pastDay->GetSafeHwnd();
        m.message = WM_KEYDOWN;
        m.wParam = VK_NEXT;
        // Only the result is kept here; it is checked after the dialog has closed.
        paged = CWnd::FromHandle(dialog)->PreTranslateMessage(&m);
    });
    driver_.Script([&] { qvp::AnswerDialog(dialog, IDCANCEL); });
    Key(VK_RETURN);
    driver_.ClearScript();
    EXPECT_TRUE(paged);
    EXPECT_EQ(man_.Live().size(), 1u) << "the hosted views went with the dialog";
}

// The same dialog over the tape plug-in's real past-day tick list: it lists the day shown as the
// peer answers it, follows the paging to the next day, and today's ticks pass it by.
TEST_F(ChartDialogs, TheDayDetailHostsTheTapePlugInsPastDayTickList) {
    const ViewMaker make = PlugInMaker("QVTape");
    ASSERT_NE(make, nullptr);
    CQVBaseView* made = nullptr;
    man_.Add("CQVHistoryTimeView", [] { return new DayView; });
    man_.Add("CQVHistoryTickView", [&] { return made = make("CQVHistoryTickView"); });
    CQVChart& chart = OpenPingAn();
    CursorOnSecondBar(chart);
    // The dates of bars 1 and 2 are used both to recognise the requests and to answer them.
    const std::vector<TABaseData>& bars = chart.Data().GetBaseDataVec();
    HWND dialog = nullptr;
    auto press = [&](int vk) {
        MSG m{};
        m.hwnd = made->GetSafeHwnd();
        m.message = WM_KEYDOWN;
        m.wParam = static_cast<WPARAM>(vk);
        return CWnd::FromHandle(dialog)->PreTranslateMessage(&m);
    };
    driver_.Script([&] {
        dialog = qvp::ActiveModalDialog();
        // The later checks cast the view to its class, so it has to be made and named correctly
        // before they run.
        ASSERT_TRUE(ShownIn(made, "CQVHistoryTickView", dialog));
        // Checked by its class name just above.
        auto* list = static_cast<CQVHistoryTickView*>(made);
        EXPECT_EQ(list->Symbol().symbol_id, kPingAn.symbol_id);
        EXPECT_EQ(list->MarketStatus().market_date.get_date(), bars[1].date.get_date());
        EXPECT_TRUE(list->IsCompact());
        EXPECT_EQ(list->Layout().columns, 1) << "one column in the dialog's 200 pixels";
        // The request travels through the simulated peer, so messages have to be pumped until it
        // arrives; an answer is sent only after it was asked for.
        ASSERT_TRUE(PumpUntil([&] { return TicksAsked(kPingAn, bars[1].date); })) << "the shown day's ticks asked for";
        ASSERT_TRUE(AnswerTicks(kPingAn, bars[1].date, 12, 9.5));
        // The rows appear only once the answer has come back through the message loop.
        ASSERT_TRUE(PumpUntil([&] { return list->ItemCount() == 12; })) << list->ItemCount();
        EXPECT_EQ(list->Item(0).time, "09:30:00");
        // Twelve ticks starting at 9.50 and rising a cent each end at 9.50 + 0.11.
        EXPECT_EQ(list->Item(11).price.GetText(), "9.61");

        // Today's ticks of the symbol never reach the past day.
        qvb::ref_ptr<CEventBase> e(new CNewTickEvent);
        e->service_id = kPingAn.service_id;
        e->symbol_id = kPingAn.symbol_id;
        // A live tick event for the same symbol that claims more ticks than are listed; neither
        // the rows nor the day shown may follow it.
        static_cast<CNewTickEvent*>(e.get())->tick_count = 30;
        CQVSession::ProcessDataEvent(e);
        EXPECT_EQ(list->ItemCount(), 12u);
        EXPECT_EQ(list->MarketStatus().market_date.get_date(), bars[1].date.get_date());
        made->Invalidate(FALSE);
        made->UpdateWindow();
        // As drawn: every row's price and volume in their colours, the first row at the list's
        // top (no caption), rows of 18 pixels split into time, price and volume thirds.
        {
            CClientDC dc(made);
            const CRect table = made->GetClientRectangle();
            // After a margin of 4 the row is split in three: a table 200 wide gives thirds of 65,
            // so the price lies at 69 to 133.
            const int third = (table.Width() - 4) / 3;
            // Counts the pixels of one colour in one cell. Asking for more than 3 of them tells
            // drawn digits from a stray pixel.
            const auto inked = [&](int row, int part, COLORREF colour) {
                int n = 0;
                for (int y = row * 18; y < (row + 1) * 18; ++y)
                    for (int x = table.left + 4 + part * third; x < table.left + 4 + (part + 1) * third; ++x)
                        n += dc.GetPixel(x, y) == colour ? 1 : 0;
                return n;
            };
            for (int i = 0; i < 12; ++i) {
                const auto& row = list->Item(static_cast<size_t>(i));
                EXPECT_GT(inked(i, 1, list->PriceColour(row)), 3) << "price of row " << i;
                EXPECT_GT(inked(i, 2, list->VolumeColour(row)), 3) << "volume of row " << i;
            }
        }
        qvp::HeadlessDriver::SavePng(dialog, "day_detail_tick_rows.png");

        // Paging empties the list at once and asks for the next day; the rows of the new day come
        // only with the peer's second answer.
        EXPECT_TRUE(press(VK_NEXT));
        EXPECT_EQ(list->MarketStatus().market_date.get_date(), bars[2].date.get_date());
        EXPECT_EQ(list->ItemCount(), 0u) << "the earlier day's rows are gone";
        ASSERT_TRUE(PumpUntil([&] { return TicksAsked(kPingAn, bars[2].date); }));
        // Another count and another price than before, so that rows left over from the first day
        // could not pass for these.
        ASSERT_TRUE(AnswerTicks(kPingAn, bars[2].date, 3, 20));
        ASSERT_TRUE(PumpUntil([&] { return list->ItemCount() == 3; })) << list->ItemCount();
        EXPECT_EQ(list->Item(0).price.GetText(), "20.00");
    });
    // A step of its own, so the dialog is closed even if an ASSERT ended the long step early.
    driver_.Script([&] { qvp::AnswerDialog(dialog, IDCANCEL); });
    Key(VK_RETURN);
    driver_.ClearScript();
    EXPECT_EQ(man_.Live().size(), 1u) << "the hosted views went with the dialog";
}

// The tick list is switched to its embedded display once it exists: one column with a layout
// pass, then compact with another, so the list never lays out compact over several columns.
TEST_F(ChartDialogs, TheDayDetailSwitchesTheTickListToItsEmbeddedDisplay) {
    EmbeddedDayView* list = nullptr;
    std::vector<std::string> passes;
    man_.Add("CQVHistoryTimeView", [] { return new DayView; });
    man_.Add("CQVHistoryTickView", [&] { return list = new EmbeddedDayView; });
    CursorOnSecondBar(OpenPingAn());
    InDialog(
        [&](HWND) {
            ASSERT_NE(list, nullptr);
            // Copied, because the view and its list go when the dialog closes and the checks run
            // after that.
            passes = list->passes;
        },
        IDCANCEL);
    Key(VK_RETURN);
    // Passes before the switch come from the window's creation, those after it from its placing.
    const auto first = std::find_if(passes.begin(), passes.end(), [](const std::string& p) { return p != "0 full"; });
    // The search stops at the first pass after the switch began; at least the two passes compared
    // next must follow.
    ASSERT_GE(passes.end() - first, 2);
    EXPECT_EQ(std::vector<std::string>(first, first + 2), (std::vector<std::string>{"1 full", "1 compact"}));
    // From the second of these passes on, the list must stay compact with one column, whatever
    // placing the window adds.
    EXPECT_TRUE(std::all_of(first + 1, passes.end(), [](const std::string& p) { return p == "1 compact"; }));
}

// The tape plug-in's real past-day tick list, made by class name: a single column without the
// caption strip, in the dialog's 200 rightmost pixels.
TEST_F(ChartDialogs, TheDayDetailShowsTheTapePlugInsTickListEmbedded) {
    const ViewMaker make = PlugInMaker("QVTape");
    ASSERT_NE(make, nullptr);
    CQVBaseView* ticks = nullptr;
    man_.Add("CQVHistoryTimeView", [] { return new DayView; });
    man_.Add("CQVHistoryTickView", [&] { return ticks = make("CQVHistoryTickView"); });
    CursorOnSecondBar(OpenPingAn());
    // Starts at a count the list cannot have, so a step that did not run fails the check at the
    // end.
    int columns = -1;
    bool compact = false;
    CRect caption(1, 1, 1, 1), client, dialogClient, placed;
    InDialog(
        [&](HWND dialog) {
            ASSERT_NE(ticks, nullptr);
            EXPECT_STREQ(ticks->GetRuntimeClass()->m_lpszClassName, "CQVHistoryTickView");
            // The cast crosses from the plug-in's library into the test, so it also checks that
            // both see the same interface type.
            auto* list = dynamic_cast<CQVEmbeddedList*>(ticks);
            ASSERT_NE(list, nullptr) << "the tape's list is reachable across the libraries";
            columns = list->GetColumnSetting();
            compact = list->IsCompact();
            caption = ticks->GetCaptionRect();
            client = ticks->GetClientRectangle();
            ::GetClientRect(dialog, &dialogClient);
            ::GetWindowRect(ticks->GetSafeHwnd(), &placed);
            ::ScreenToClient(dialog, reinterpret_cast<POINT*>(&placed.left));
            ::ScreenToClient(dialog, reinterpret_cast<POINT*>(&placed.right));
            // The rows of pixels below are read from the dialog, so the list has to be painted
            // first.
            ticks->Invalidate(FALSE);
            ticks->UpdateWindow();
            // As the dialog shows it: the empty list's ground from the very top of its 200 pixels,
            // with no caption strip nor header lines across it; only the first row's words that
            // say the list is empty stand on it.
            {
                const COLORREF ground = static_cast<CQVHistoryTickView*>(ticks)->Background();
                CClientDC dc(CWnd::FromHandle(dialog));
                CRect area;
                ::GetClientRect(dialog, &area);
                int widest = 0;
                // Looks at the top 40 rows and keeps the largest number of pixels in any one row
                // that differ from the ground.
                for (int y = 0; y < 40; ++y) {
                    int other = 0;
                    // Starts 2 pixels inside the 200 pixel list, leaving out its left edge.
                    for (int x = area.right - 198; x < area.right; ++x)
                        other += dc.GetPixel(x, y) == ground ? 0 : 1;
                    widest = std::max(widest, other);
                }
                // A strip or a line across the list would reach nearly all of the 198 pixels
                // looked at; the short text of an empty list stays well below 120.
                EXPECT_LT(widest, 120) << "a line or strip across the list's top";
            }
            qvp::HeadlessDriver::SavePng(dialog, "day_detail_ticks.png");
        },
        IDCANCEL);
    Key(VK_RETURN);
    EXPECT_EQ(columns, 1);
    EXPECT_TRUE(compact);
    EXPECT_TRUE(caption.IsRectEmpty()) << "no caption strip";
    EXPECT_EQ(client.top, 0) << "the table starts at the top";
    EXPECT_EQ(placed.right, dialogClient.right);
    EXPECT_EQ(placed.Width(), 200);
    EXPECT_EQ(man_.Live().size(), 1u) << "the hosted views went with the dialog";
}

// The overlay command opens the shared symbol picker; the symbol chosen there is overlaid, a
// Cancel overlays nothing.
TEST_F(ChartDialogs, TheOverlayCommandOverlaysTheSymbolChosenInThePicker) {
    CQVChart& chart = OpenPingAn();
    HWND dialog = nullptr;
    std::string title;
    // Clicks a row through the driver as a user would, 4 pixels inside the label and halfway down,
    // so the picker's own selection handling runs. The row must be visible.
    auto click_row = [&](int id, int row) {
        auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dialog, id)));
        RECT r{};
        ASSERT_TRUE(list->GetItemRect(row, &r, LVIR_LABEL)) << id << " row " << row;
        driver_.Click(list->m_hWnd, POINT{r.left + 4, (r.top + r.bottom) / 2});
    };
    // First round: the title is read and the picker cancelled, which must leave the chart without
    // an overlay.
    driver_.Script([&] {
        dialog = qvp::ActiveModalDialog();
        char t[200] = {};
        ::GetWindowText(dialog, t, sizeof t);
        title = t;
        qvp::AnswerDialog(dialog, IDCANCEL);
    });
    Command(32912);
    driver_.ClearScript();
    EXPECT_EQ(title, "选择叠加的品种");
    EXPECT_TRUE(chart.Data().GetOverlapSymbolVec().empty()) << "a Cancel overlays nothing";

    std::string chosen;
    // Second round: choosing the group fills the symbol list, so the symbol is picked in a later
    // step than the group.
    driver_.Script([&] {
        dialog = qvp::ActiveModalDialog();
        click_row(7004, 0);  // the first group
    });
    driver_.Script([&] {
        auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dialog, 7005)));
        // Row 1 is clicked next, so the list needs at least two rows.
        ASSERT_GT(list->GetItemCount(), 1);
        chosen = list->GetItemText(1, 0);  // a row the list shows without scrolling
        click_row(7005, 1);
    });
    // OK comes in a third step, after the click on the symbol has been handled.
    driver_.Script([&] { qvp::AnswerDialog(dialog, IDOK); });
    Command(32912);
    driver_.ClearScript();
    // An empty text would mean that the second step found no row, and the count below would say
    // nothing about the choice.
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chart.Data().GetOverlapSymbolVec().size(), 1u) << "the chosen " << chosen << " is overlaid";
}

TEST_F(ChartDialogs, FormulaCommandsOpenTheManagerAndTheEditorOfTheActiveStudy) {
    // The study is stored first, because a pane refuses a name that the study table does not know.
    ASSERT_TRUE(TAF_SaveTAStudyInfo(charttest::UserStudy("P3", "A:C*N+M-K;", STUDY_PLACE_SUB,
                                                         {{"N", 1, 5, 2}, {"M", 0, 9, 4}, {"K", -3, 3, 0}}),
                                    true));
    CQVChart& chart = OpenPingAn();
    std::string manager;  // the formula manager
    InDialog(
        [&](HWND d) {
            char caption[64] = {};
            ::GetWindowText(d, caption, sizeof caption);
            manager = caption;
        },
        IDCANCEL);
    Command(32773);
    EXPECT_EQ(manager, "公式管理器");

    // The editor opens on the study of the active pane, so P3 is put into pane 2 before the
    // command.
    chart.ActivatePane(2);
    ASSERT_TRUE(chart.SetPaneStudy(2, "P3"));
    bool nameLocked = false;
    InDialog(
        [&](HWND d) {
            // The name is the key under which the study is stored, so an existing study is edited
            // with its name field disabled.
            nameLocked = !::IsWindowEnabled(::GetDlgItem(d, 4003));
            ::SetDlgItemText(d, 4004, "改过的");
        },
        IDOK);
    Command(32868);
    driver_.ClearScript();
    EXPECT_TRUE(nameLocked);
    TAStudyInfo stored;
    // Read back from the study table rather than from the pane, which shows that OK stored the
    // change.
    ASSERT_TRUE(TAF_GetTAStudyInfo("P3", stored));
    EXPECT_EQ(stored.description, "改过的") << "the edited copy is stored back";
}

}  // namespace
