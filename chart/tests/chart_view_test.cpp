// The period chart as a user sees it: made by class name in a layout frame, logged on to the
// quote peer, drawing 平安银行's daily candles with MA, VOL and MACD from the real feed.
#include <gtest/gtest.h>

#include "chart/base_data_dlg.h"
#include "chart/ta_settings.h"
#include "chart/ta_window.h"
#include "chart/tests/chart_view_fixture.h"
#include "base/market_status_messages.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/quote_messages.h"
#include "tests/support/record_sets.h"

namespace {

using charttest::ChartView;
using charttest::kPingAn;

// Pixels of the colour in the rectangle of the chart's last drawing.
int CountDrawn(CQVChart& chart, const CRect& r, COLORREF colour) {
    CDC* dc = chart.GetMemDC();
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += dc->GetPixel(x, y) == colour;
    return n;
}

TEST_F(ChartView, DrawsCandlesWithStudiesFromTheFeed) {
    CQVChart& chart = OpenPingAn(900, 640);
    ASSERT_EQ(chart.PaneCount(), 3);
    EXPECT_STREQ(chart.Pane(0)->GetStudyName(), "MA");
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "VOL");
    EXPECT_STREQ(chart.Pane(2)->GetStudyName(), "MACD");
    const CTAState& s = chart.State();
    EXPECT_EQ(s.recordCount, s.visibleCount + 100) << "the bars shown and 100 before them";
    EXPECT_EQ(s.to, s.recordCount - 1);
    EXPECT_EQ(s.to - s.from + 1, s.visibleCount);
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_TRUE(s.cursorShown);
    EXPECT_EQ(s.cursor, s.to - 1);
    ASSERT_NE(chart.BaseDataBox(), nullptr);
    EXPECT_TRUE(chart.BaseDataBox()->IsWindowVisible());
    Pump();
    SaveComposite("period_chart_kline_vol_macd.png", {Hwnd(), chart.BaseDataBox()->GetSafeHwnd()});
}

// The cursor's date stands in a box of the bottom strip whose left edge is the cursor line, or,
// under the last bars, whose right edge is the view's: none while the cursor is hidden, at the
// bar the keys put it on, then at the mouse.
TEST_F(ChartView, TheCursorsDateBoxStandsInTheBottomStripAtTheCursor) {
    CQVChart& chart = OpenPingAn(900, 640);
    const CTAState& s = chart.State();
    const CRect strip = chart.StripRect();
    const COLORREF pen = g_TASettings.Color(TACLR_GRID);
    const COLORREF fill = g_TASettings.Color(TACLR_BOX_FILL);
    const COLORREF text = g_TASettings.Color(TACLR_BOX_TEXT);
    const auto count = [&](const CRect& r, COLORREF c) { return CountDrawn(chart, r, c); };
    // Below the strip's top line: a box's left edge at x, its inside right of x, and the inside
    // and right edge of a box that ends at the strip's end.
    const auto edge = [&](int x) { return CRect(x, strip.top + 1, x + 1, strip.bottom); };
    const auto inside = [&](int x) { return CRect(x + 1, strip.top + 1, x + 40, strip.bottom); };
    const CRect atEnd(strip.right - 41, strip.top + 1, strip.right - 1, strip.bottom);
    const CRect endEdge = edge(strip.right - 1);
    const auto filled = [&](const CRect& r) { return count(r, fill) > r.Width() * r.Height() / 2; };
    ASSERT_LT(chart.TabRects().back().right, strip.right - 200) << "the boxes must not fall on the tabs";
    EXPECT_EQ(count(atEnd, fill), 0) << "no box while the cursor is hidden";

    Key(VK_LEFT);
    Key(VK_LEFT);
    Pump();
    ASSERT_EQ(s.cursor, s.to - 1);
    std::string date;
    int sign = 0;
    ASSERT_TRUE(chart.Data().GetSymbolDataPtr()->GetBaseDataStr(1, s.cursor, date, sign));
    EXPECT_TRUE(filled(atEnd)) << "the box's fill, colour 31, at the strip's end";
    EXPECT_GT(count(atEnd, text), 10) << "the date " << date << " in colour 30";
    EXPECT_EQ(count(endEdge, pen), endEdge.Height()) << "the box ends at the view's edge";
    SaveComposite("period_chart_cursor_date.png", {Hwnd()});

    const int moved = BarPoint(s.to - 60, 0).x;
    driver_.MoveTo(Hwnd(), POINT{moved, chart.Pane(0)->GetStudyRect().top + 40});
    Pump();
    EXPECT_TRUE(s.mouseCursorMode);
    EXPECT_TRUE(filled(inside(moved))) << "the box follows the mouse";
    EXPECT_GT(count(inside(moved), text), 10);
    EXPECT_EQ(count(edge(moved), pen), edge(moved).Height()) << "and starts at the cursor line";
    EXPECT_EQ(count(atEnd, fill), 0) << "the box left the bar it stood on";
}

// Pixels of the view's client area of the colour, in the rectangle.
int CountShown(CWnd& view, const CRect& r, COLORREF colour) {
    CClientDC dc(&view);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += (dc.GetPixel(x, y) & 0xFFFFFF) == colour ? 1 : 0;
    return n;
}

// A chart without bars to show draws no scale it would have to make up: its panes keep their
// titles and the main pane says that there is no data, while the history request waits on its
// reply (which may never come), when the server holds no bars, and when the only bar is the day's
// real-time one, which lies outside the range until the history comes; the history brings the scale.
TEST_F(ChartView, WithoutBarsToShowThePanesDrawNoScaleAndTheMainPaneSaysSo) {
    const auto body = [](auto& message) {
        qvb::bbdata_t payload;
        message.vCombine(payload);
        return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
    };
    // A trading day after the walk's last bar, for the real-time record's bar.
    CMarketStatusResponse trading;
    CMarketStatus status;
    status.status_text = "Trading";
    status.market_date = qvb::xdate(feedtest::TradingDays(walk_.back().date, 2)[1]);
    status.time = qvb::xtime(100000);
    status.state = 2;
    trading.statuses = {status};
    ASSERT_TRUE(sim_.Seed(CMarketStatusRequest::FUNCID, CMarketStatusResponse::FUNCID, body(trading)));
    ASSERT_TRUE(DM_bInitialMarketStatus());
    CMarketStatus known;
    ASSERT_TRUE(PumpUntil([&] {
        return DM_bGetMarketStatus(kPingAn.service_id, kPingAn.symbol_id, known) &&
               known.market_date == status.market_date;
    }));

    CQVChart& chart = OpenChart(900, 640);
    const auto count = [&](const CRect& r, COLORREF c) { return CountDrawn(chart, r, c); };
    const COLORREF grid = g_TASettings.Color(TACLR_GRID), labels = g_TASettings.Color(TACLR_COORD_TEXT);
    const COLORREF sentence = g_TASettings.Color(TACLR_SYMBOL_NAME);
    // The middle of the main pane's drawing area, where the sentence stands.
    const auto middle = [&] {
        CRect r = chart.Pane(0)->GetStudyRect();
        r.DeflateRect(r.Width() / 3, r.Height() / 3);
        return r;
    };
    const auto expectNoScale = [&](const char* when) {
        chart.Redraw();
        Pump();
        for (int i = 0; i < chart.PaneCount(); ++i) {
            EXPECT_EQ(count(chart.Pane(i)->GetStudyRect(), grid), 0) << when << ": grid lines in pane " << i;
            EXPECT_EQ(count(chart.Pane(i)->GetCoordRect(), labels), 0) << when << ": scale labels in pane " << i;
            EXPECT_GT(count(chart.Pane(i)->GetTitleRect(), sentence), 0) << when << ": no title in pane " << i;
        }
        EXPECT_GT(count(middle(), sentence), 20) << when << ": the main pane does not say it has no data";
    };

    chart.ChangeSymbol(nullptr, kPingAn);
    ASSERT_TRUE(PumpUntil([&] { return AskedCount(kPingAn, 'D') > 0; }));
    ASSERT_EQ(chart.State().recordCount, 0);
    expectNoScale("the daily bars asked for and not answered");

    chart.SetCycle(1);
    ASSERT_TRUE(PumpUntil([&] { return AskedCount(kPingAn, 'W') > 0; }));
    CHistoryResponse none;
    none.history_type = 'W';
    history_events_ = 0;
    ASSERT_TRUE(sim_.Send(CHistoryResponse::FUNCID, kPingAn.service_id, kPingAn.symbol_id, body(none)));
    ASSERT_TRUE(PumpUntil([&] { return history_events_ > 0; }));
    ASSERT_EQ(chart.State().recordCount, 0);
    expectNoScale("no weekly bars on the server");
    qvp::HeadlessDriver::SavePng(Hwnd(), "period_chart_no_data.png");

    chart.SetCycle(0);
    CMemoryResponse quote;
    // Last, open, close, high and low in hundredths.
    quote.entries.push_back({kPingAn.service_id, kPingAn.symbol_id,
                             testsets::make({{125, 4}, {126, 4}, {127, 4}, {130, 4}, {131, 4}},
                                            {"u32:1230 u32:1210 u32:1230 u32:1250 u32:1200"})});
    ASSERT_TRUE(sim_.Send(CMemoryResponse::FUNCID, 0, "^MULTI", body(quote)));
    ASSERT_TRUE(PumpUntil([&] { return chart.State().recordCount == 1; })) << "the day's bar from the quote";
    expectNoScale("only the day's real-time bar, the daily bars still asked for");

    ASSERT_TRUE(AnswerHistory(kPingAn, 'D', walk_));
    ASSERT_TRUE(PumpUntil([&] { return chart.State().recordCount > 1; }));
    chart.Redraw();
    Pump();
    EXPECT_GT(count(chart.Pane(0)->GetStudyRect(), grid), 0) << "the bars' grid";
    EXPECT_GT(count(chart.Pane(0)->GetCoordRect(), labels), 0) << "the bars' scale";
}

TEST_F(ChartView, DrawsTheUsersLinesOnTheirBars) {
    CQVChart& chart = OpenPingAn(900, 640);
    const CTAState& s = chart.State();
    // Where the segment will run, as DrawLine places its ends: a third and two thirds down.
    const CRect area = chart.Pane(0)->GetStudyRect();
    const CPoint p(BarPoint(s.to - 80, 0).x, area.top + area.Height() / 3);
    const CPoint q(BarPoint(s.to - 20, 0).x, area.top + area.Height() * 2 / 3);
    const auto along = [&](double t) {
        const CPoint m(p.x + static_cast<int>(t * (q.x - p.x)), p.y + static_cast<int>(t * (q.y - p.y)));
        return CountShown(chart, CRect(m.x - 1, m.y - 1, m.x + 2, m.y + 2), RGB(255, 255, 255));
    };
    const double points[] = {0.25, 0.5, 0.75};
    int before = 0;
    for (double t : points)
        before += along(t);
    DrawLine(chart, s.to - 80, s.to - 20, DRAWLINE_SEGMENT);
    DrawLine(chart, s.to - 60, s.to - 5, DRAWLINE_GOLDEN);
    const CQVDrawLineMan::LineList* lines = g_DrawLineManager->GetLines(chart.DrawLineKey("MA"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->size(), 2u);
    chart.Redraw();
    Pump();
    // The segment shows in the lines' white along its way, where nothing white stood before.
    for (double t : points)
        EXPECT_GT(along(t), 0) << "no line at " << t << " of the segment";
    EXPECT_EQ(before, 0);
    qvp::HeadlessDriver::SavePng(Hwnd(), "period_chart_drawn_lines.png");
}

TEST_F(ChartView, OverlaysASymbolInPercentCoordinates) {
    CQVChart& chart = OpenPingAn(900, 640);
    chart.AddOverlay(charttest::kVanke);
    Pump();
    ASSERT_EQ(chart.Data().GetOverlapSymbolVec().size(), 1u);
    EXPECT_EQ(chart.State().coordCommand, TA_COORD_PERCENT);
    chart.Redraw();
    Pump();
    // The overlaid symbol's name in its colour in the title row, and the main pane's scale in
    // percent. (Its bars lie under the main symbol's: the fixture's walk at twice the prices.)
    CTAWindow& main = *chart.Pane(0);
    const std::vector<TATitlePiece> title = main.TitlePieces();
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title.back().text, "[" + chart.Data().GetOverlapSymbolVec()[0]->GetSymbolName() + "]");
    EXPECT_GT(CountShown(chart, main.GetTitleRect(), g_TASettings.OverlayColor(0)), 0)
        << "the overlay's name";
    const std::vector<TACoordLabel> labels =
        main.CoordLabels(12, [](const std::string& t) { return CSize(6 * static_cast<int>(t.size()), 12); });
    ASSERT_GT(labels.size(), 2u);
    for (const TACoordLabel& l : labels)
        EXPECT_TRUE(l.text.ends_with("％")) << l.text;
    const std::string path = qvp::HeadlessDriver::SavePng(Hwnd(), "period_chart_overlay.png");
    EXPECT_FALSE(path.empty());
}

}  // namespace
