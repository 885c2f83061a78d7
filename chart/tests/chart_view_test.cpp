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

}  // namespace
