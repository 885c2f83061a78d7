// What the period chart keeps: the symbol history, the drawn lines on their bars, the per-layout
// state written on hide and destruction and read on show, and the view parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/ta_settings.h"
#include "chart/tests/chart_view_fixture.h"
#include "include/qv_param.h"
#include "pane/line_drawer.h"

namespace {

using charttest::ChartView;
using charttest::kPingAn;
using charttest::kVanke;

class ChartState : public ChartView {
protected:
    const CLineDrawer* OnlyLine(const std::string& key) {
        const CQVDrawLineMan::LineList* lines = g_DrawLineManager->GetLines(key);
        return lines && lines->size() == 1 ? lines->front().get() : nullptr;
    }
    void Repaint(CQVChart& chart) {
        chart.Redraw();
        Pump();
    }
    static CQVParamSet Params(CQVParam* p) {
        CQVParamSet params;
        params.Add(p);
        return params;
    }
};

TEST_F(ChartState, SymbolHistoryKeepsTheLast100AndGoesBack) {
    CQVChart& chart = OpenPingAn();
    chart.ChangeSymbol(&chart, kVanke);
    EXPECT_EQ(chart.State().symbol.symbol_id, kPingAn.symbol_id) << "its own change";
    chart.ChangeSymbol(nullptr, kPingAn);
    EXPECT_TRUE(chart.SymbolHistory().empty()) << "the symbol already shown";
    std::vector<CSymbolInfo> shown = {kPingAn};
    for (int i = 0; i < 101; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "9%05d", i);
        shown.emplace_back(0x1A, id);
        chart.ChangeSymbol(nullptr, shown.back());
    }
    ASSERT_EQ(chart.SymbolHistory().size(), 100u);
    EXPECT_EQ(chart.SymbolHistory().front().symbol_id, shown[1].symbol_id) << "the oldest dropped";
    EXPECT_EQ(chart.SymbolHistory().back().symbol_id, shown[100].symbol_id);
    Key(VK_BACK);
    EXPECT_EQ(chart.State().symbol.symbol_id, shown[100].symbol_id);
    EXPECT_EQ(chart.SymbolHistory().size(), 99u) << "applied and removed, the current one not pushed";
    EXPECT_EQ(frame_->CurrentSymbol().symbol_id, shown[100].symbol_id) << "announced to the frame";
}

TEST_F(ChartState, LinesStayOnTheirBarsAcrossASymbolRoundTrip) {
    CQVChart& chart = OpenPingAn();
    ASSERT_EQ(CQVBaseView::m_pDrawLineView, &chart);
    const CTAState& s = chart.State();
    const int a = s.to - 40;
    const int b = s.to - 10;
    DrawLine(chart, a, b);
    const std::string key = chart.DrawLineKey("MA");
    const CLineDrawer* line = OnlyLine(key);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_dpStart.date, s.GetIdxDate(a).get_date());
    EXPECT_EQ(line->m_dpEnd.date, s.GetIdxDate(b).get_date());

    chart.ChangeSymbol(nullptr, kVanke);
    ASSERT_TRUE(AnswerHistory(kVanke, 'D', walk_));
    Repaint(chart);
    EXPECT_EQ(g_DrawLineManager->GetLines(chart.DrawLineKey("MA")), nullptr) << "filed per symbol";
    chart.ChangeSymbol(nullptr, kPingAn);
    Repaint(chart);
    ASSERT_EQ(OnlyLine(key), line);
    EXPECT_NEAR(line->m_ptStart.x, BarPoint(a, 0).x, s.barWidth);
    EXPECT_NEAR(line->m_ptEnd.x, BarPoint(b, 0).x, s.barWidth);
}

TEST_F(ChartState, TwoChartsLayTheirLinesOutAgainstTheirOwnBars) {
    // Two charts side by side: 平安银行 by days and by five minutes.
    tree_.write(tree_.sys("VSptScheme.xml"),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1><Scheme Name=\"two\">"
                "<Splitter Rows=\"1\" Cols=\"2\" L=\"0\" T=\"0\" R=\"1200\" B=\"600\">"
                "<Grid Row=\"0\" Col=\"0\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\">"
                "<View Name=\"CQVChart\"/></Grid>"
                "<Grid Row=\"0\" Col=\"1\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\">"
                "<View Name=\"CQVChart\"/></Grid></Splitter></Scheme></ViewSplitterScheme_V1>");
    frame_ = std::make_unique<layouttest::CLayoutTestFrame>();
    ASSERT_TRUE(frame_->CreateWithLayout(man_, 1200, 600));
    ASSERT_TRUE(frame_->Layout()->LoadScheme("two"));
    driver_.RunUntilIdle();
    std::vector<CView*> views;
    frame_->Layout()->GetCurrentSchemeViews(views);
    ASSERT_EQ(views.size(), 2u);
    auto* days = static_cast<CQVChart*>(views[0]);
    auto* fives = static_cast<CQVChart*>(views[1]);
    days->ChangeSymbol(nullptr, kPingAn);
    fives->ChangeSymbol(nullptr, kPingAn);
    ASSERT_TRUE(AnswerHistory(kPingAn, 'D', walk_));
    fives->SetCycle(7);
    ASSERT_TRUE(AnswerHistory(kPingAn, '5', feedtest::MinuteBars(charttest::kFives, 5)));
    ASSERT_TRUE(PumpUntil([&] { return days->State().recordCount > 0 && fives->State().recordCount > 0; }));

    days->ShowView(true);
    chart_ = days;
    const int a = days->State().to - 30;
    DrawLine(*days, a, days->State().to - 5);
    const CLineDrawer* line = OnlyLine(days->DrawLineKey("MA"));
    ASSERT_NE(line, nullptr);
    const uint32_t date = line->m_dpStart.date;

    fives->ShowView(true);
    ASSERT_EQ(CQVBaseView::m_pDrawLineView, fives);
    days->Redraw();
    fives->Redraw();
    Pump();
    EXPECT_EQ(line->m_dpStart.date, date);
    EXPECT_NEAR(line->m_ptStart.x, BarPoint(a, 0).x, days->State().barWidth) << "laid out against the daily bars";
    unsigned long count = 0;
    ASSERT_TRUE(g_DrawLineManager->GetKLineFunc()(BARCODE_COUNT, count, 0));
    EXPECT_EQ(static_cast<int>(count), fives->State().recordCount) << "the bound chart answers";
}

TEST_F(ChartState, ALineCommandAfterTheBoundChartIsGoneDoesNothing) {
    CQVChart& chart = OpenPingAn();
    DrawLine(chart, chart.State().to - 20, chart.State().to - 2);
    const std::string key = chart.DrawLineKey("MA");
    ASSERT_NE(OnlyLine(key), nullptr);
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    frame_.reset();
    EXPECT_EQ(CQVBaseView::m_pDrawLineView, nullptr);
    EXPECT_FALSE(g_DrawLineManager->GetKLineFunc());
    // Laying the lines out asks the callback for bars: there is none to answer.
    g_DrawLineManager->Reset(key, CRect(0, 0, 600, 300), 20, 10, 0, 100);
    Canvas canvas(600, 300);
    g_DrawLineManager->DrawAll(key, canvas.dc(), nullptr);
    g_DrawLineManager->RemoveAllLine(key);
    EXPECT_EQ(g_DrawLineManager->GetLines(key), nullptr);
}

TEST_F(ChartState, TheLayoutsStateIsWrittenOnHideAndDestructionAndReadOnShow) {
    CQVChart& chart = OpenPingAn();
    chart.ShowView(false);
    EXPECT_EQ(CQVBaseView::m_pDrawLineView, nullptr);
    TALayoutState saved = ReadLayoutState("chart");
    EXPECT_EQ(saved.paneCount, 3);
    EXPECT_EQ(saved.studies, (std::vector<std::string>{"MA", "VOL", "MACD"}));

    ASSERT_TRUE(WriteLayoutState("chart", TALayoutState{2, 2, 1, {"MA", "KDJ"}}));
    chart.ShowView(true);
    EXPECT_EQ(chart.PaneCount(), 2);
    EXPECT_EQ(chart.State().cycle, 1);
    EXPECT_EQ(chart.State().dividend.mode, 2);
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "KDJ");
    EXPECT_EQ(CQVBaseView::m_pDrawLineView, &chart);

    chart.ShowView(false);
    // A study list that does not match the pane count is ignored, and lines stay unbound.
    ASSERT_TRUE(WriteLayoutState("chart", TALayoutState{4, 0, 0, {"MA", "KDJ", "RSI", "VOL", "CCI"}}));
    chart.ShowView(true);
    EXPECT_EQ(chart.PaneCount(), 2);
    EXPECT_EQ(CQVBaseView::m_pDrawLineView, nullptr);

    // Destroyed while a pane is maximised: the pane count before maximising is kept.
    Key('4', {VK_MENU});
    ASSERT_EQ(chart.PaneCount(), 4);
    const CRect third = chart.Pane(2)->GetWindowRect();
    driver_.Click(Hwnd(), POINT{third.left + 90, third.top + 30});
    driver_.Click(Hwnd(), POINT{third.left + 90, third.top + 30});
    driver_.RunUntilIdle();
    ASSERT_EQ(chart.MaximisedPane(), 2);
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    frame_.reset();
    saved = ReadLayoutState("chart");
    EXPECT_EQ(saved.paneCount, 4);
    EXPECT_EQ(saved.studies.size(), 4u);
}

// How the user left the main pane (美国线, logarithmic coordinates, the market index laid over
// it) stays with the layout: hidden and shown again, and in a chart made after this one is gone,
// which is all a restart keeps. Studies, cycle and panes come back with it.
TEST_F(ChartState, TheMainPanesTypeCoordinatesAndOverlaysStayWithTheLayout) {
    CQVChart& chart = OpenPingAn();
    ASSERT_TRUE(chart.RunCommand(32913));  // 自动叠加对应大盘
    ASSERT_TRUE(chart.RunCommand(32872));  // 美国线
    ASSERT_TRUE(chart.RunCommand(32910));  // 对数坐标
    ASSERT_TRUE(chart.RunCommand(32860));  // 周线图
    const CSymbolInfo index(kPingAn.service_id, "399001");
    const auto overlays = [](CQVChart& c) {
        std::vector<CSymbolInfo> out;
        for (const CTASymbolData* series : c.Data().GetOverlapSymbolVec())
            out.push_back(series->GetSymbolInfo());
        return out;
    };
    const auto expectLook = [&](CQVChart& c) {
        EXPECT_EQ(c.State().mainChartType, 6);
        EXPECT_EQ(c.State().coordCommand, 32910);
        EXPECT_EQ(overlays(c), std::vector<CSymbolInfo>{index});
        EXPECT_TRUE(c.IndexOverlay());
        EXPECT_EQ(c.State().cycle, 1);
    };
    chart.ShowView(false);
    chart.ShowView(true);
    {
        SCOPED_TRACE("shown again");
        expectLook(chart);
    }
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    frame_.reset();

    CQVChart& next = OpenChart();
    {
        SCOPED_TRACE("the next chart of the layout");
        expectLook(next);
        EXPECT_TRUE(next.UpdateMarks(32872).checked);
        EXPECT_TRUE(next.UpdateMarks(32910).checked);
        EXPECT_TRUE(next.UpdateMarks(32913).checked);
    }
    // The symbol comes after: the overlay is read with the chart's bars.
    next.ChangeSymbol(nullptr, kPingAn);
    EXPECT_EQ(overlays(next), std::vector<CSymbolInfo>{index});

    // Taken off again, the overlay stays off, and the coordinates go back to normal with it.
    ASSERT_TRUE(next.RunCommand(32914));  // 删除叠加品种
    ASSERT_TRUE(next.RunCommand(32870));  // K线(空心阳线)
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    frame_.reset();
    CQVChart& third = OpenChart();
    EXPECT_EQ(third.State().mainChartType, 2);
    EXPECT_EQ(third.State().coordCommand, 32905);
    EXPECT_TRUE(overlays(third).empty());
    EXPECT_FALSE(third.IndexOverlay());
}

// A layout that names a study deleted since it was saved: the pane names the missing study, and
// hiding, showing again and closing the chart keep the name in the layout.
TEST_F(ChartState, ALayoutsDeletedStudyStaysNamedOnItsPane) {
    ASSERT_TRUE(WriteLayoutState("chart", TALayoutState{3, 0, 0, {"MA", "GONE", "MACD"}}));
    CQVChart& chart = OpenPingAn();
    ASSERT_EQ(chart.PaneCount(), 3);
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "GONE");
    EXPECT_EQ(chart.Pane(1)->GetTAStudyPtr(), nullptr);
    Repaint(chart);
    // The pane's text, centred: as wide as the hint for the missing study.
    const CRect pane = chart.Pane(1)->GetWindowRect();
    CDC* dc = chart.GetMemDC();
    const COLORREF ink = g_TASettings.Color(TACLR_SYMBOL_NAME);
    int left = pane.right;
    int right = pane.left - 1;
    for (int x = pane.left; x < pane.right; ++x)
        for (int y = pane.top; y < pane.bottom; ++y)
            if (dc->GetPixel(x, y) == ink) {
                left = std::min(left, x);
                right = x;
                break;
            }
    EXPECT_NEAR(right + 1 - left, dc->GetTextExtent(std::string("指标不存在:GONE")).cx, 3) << "指标不存在:GONE";
    qvp::HeadlessDriver::SavePng(Hwnd(), "period_chart_deleted_study.png");

    chart.ShowView(false);
    EXPECT_EQ(ReadLayoutState("chart").studies, (std::vector<std::string>{"MA", "GONE", "MACD"}));

    ASSERT_TRUE(WriteLayoutState("chart", TALayoutState{3, 0, 0, {"MA", "VOL", "GONE2"}}));
    chart.ShowView(true);
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "VOL");
    EXPECT_STREQ(chart.Pane(2)->GetStudyName(), "GONE2");
    EXPECT_EQ(chart.Pane(2)->GetTAStudyPtr(), nullptr) << "the study the pane had is gone too";
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    frame_.reset();
    EXPECT_EQ(ReadLayoutState("chart").studies, (std::vector<std::string>{"MA", "VOL", "GONE2"}));
}

// A study chosen in the keyboard wizard before any pane was clicked goes to the last pane, as
// the study commands do; a main-pane study applied so moves the tab strip's mark to its tab.
TEST_F(ChartState, AStudyParameterWithoutAnActivePaneGoesToTheLastPaneAndTheTabsFollow) {
    CQVChart& chart = OpenPingAn();
    ASSERT_EQ(chart.ActivePane(), -1);
    const int last = chart.PaneCount() - 1;
    ASSERT_GE(last, 1);
    chart.ChangeParam(nullptr, Params(new TQVParam<std::string, QVPT_STUDY>("KDJ")));
    EXPECT_STREQ(chart.Pane(last)->GetStudyName(), "KDJ");

    driver_.RunUntilIdle();
    ASSERT_GT(chart.TabRects().size(), 4u);
    driver_.Click(Hwnd(), chart.TabRects()[1].CenterPoint());  // "MA"
    driver_.RunUntilIdle();
    ASSERT_EQ(chart.SelectedTab(), 1);
    chart.ChangeParam(nullptr, Params(new TQVParam<std::string, QVPT_STUDY>("BOLL")));  // main pane only
    EXPECT_STREQ(chart.Pane(0)->GetStudyName(), "BOLL");
    EXPECT_EQ(chart.SelectedTab(), 4) << "the BOLL tab";
    chart.ChangeParam(nullptr, Params(new TQVParam<std::string, QVPT_STUDY>("压力支撑")));
    EXPECT_EQ(chart.SelectedTab(), -1) << "a study without a tab leaves no tab marked";
}

TEST_F(ChartState, ViewParameters) {
    CQVChart& chart = OpenPingAn();
    const CRect vol = chart.Pane(1)->GetStudyRect();
    driver_.Click(Hwnd(), POINT{vol.left + 40, vol.top + 20});
    driver_.RunUntilIdle();
    ASSERT_EQ(chart.ActivePane(), 1);
    chart.ChangeParam(nullptr, Params(new TQVParam<std::string, QVPT_STUDY>("KDJ")));
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "KDJ");
    chart.ChangeParam(&chart, Params(new TQVParam<std::string, QVPT_STUDY>("RSI")));
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "KDJ") << "its own parameters";

    const struct {
        uint8_t value;
        int cycle;
    } cycles[] = {{1, 1}, {11, 11}, {12, 0}, {200, 0}, {2, 2}};
    for (const auto& c : cycles) {
        SCOPED_TRACE(int(c.value));
        chart.ChangeParam(nullptr, Params(new TQVParam<uint8_t, QVPT_CYCLE>(c.value)));
        EXPECT_EQ(chart.State().cycle, c.cycle);
    }

    // A pane list is taken only while the layout has no saved state.
    chart.ChangeParam(nullptr, Params(new TQVParam<std::string, QVPT_TEXT>("TADIV:MA,RSI,CCI,VOL")));
    ASSERT_EQ(chart.PaneCount(), 4);
    EXPECT_STREQ(chart.Pane(1)->GetStudyName(), "RSI");
    EXPECT_STREQ(chart.Pane(2)->GetStudyName(), "CCI");
    EXPECT_STREQ(chart.Pane(3)->GetStudyName(), "VOL");
    chart.ShowView(false);  // writes the layout's state
    chart.ChangeParam(nullptr, Params(new TQVParam<std::string, QVPT_TEXT>("TADIV:MA,KDJ")));
    EXPECT_EQ(chart.PaneCount(), 4) << "the layout's saved state wins";
}

}  // namespace
