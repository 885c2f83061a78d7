// The period chart as a user sees it: made by class name in a layout frame, logged on to the
// quote peer, drawing 平安银行's daily candles with MA, VOL and MACD from the real feed.
#include <gtest/gtest.h>

#include "chart/base_data_dlg.h"
#include "chart/tests/chart_view_fixture.h"

namespace {

using charttest::ChartView;
using charttest::kPingAn;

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

TEST_F(ChartView, DrawsTheUsersLinesOnTheirBars) {
    CQVChart& chart = OpenPingAn(900, 640);
    const CTAState& s = chart.State();
    DrawLine(chart, s.to - 80, s.to - 20, DRAWLINE_SEGMENT);
    DrawLine(chart, s.to - 60, s.to - 5, DRAWLINE_GOLDEN);
    const CQVDrawLineMan::LineList* lines = g_DrawLineManager->GetLines(chart.DrawLineKey("MA"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->size(), 2u);
    chart.Redraw();
    Pump();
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
    const std::string path = qvp::HeadlessDriver::SavePng(Hwnd(), "period_chart_overlay.png");
    EXPECT_FALSE(path.empty());
}

}  // namespace
