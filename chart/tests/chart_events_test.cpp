// The period chart's data events, built as the market-data module builds them and dispatched
// through the observer registry as the main frame's pump does; and the history it reads when the
// user scrolls or zooms past the bars read so far, answered by the quote peer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chart/tests/chart_view_fixture.h"
#include "feed/session/messages/data_events.h"

namespace {

using charttest::ChartView;
using charttest::kPingAn;
using charttest::kVanke;

class ChartEvents : public ChartView {
protected:
    template <class Event>
    static qvb::ref_ptr<CEventBase> Make(const CSymbolInfo& symbol, const std::function<void(Event&)>& fill = {}) {
        auto* e = new Event;
        e->service_id = symbol.service_id;
        e->symbol_id = symbol.symbol_id;
        if (fill)
            fill(*e);
        return qvb::ref_ptr<CEventBase>(e);
    }
    // Paints, so that the chart is clean; then scrolls five bars back from the newest.
    void Settle(CQVChart& chart) {
        CTAState& s = chart.State();
        s.to = s.recordCount - 6;
        s.from = std::max(0, s.to - s.visibleCount + 1);
        chart.Invalidate(FALSE);
        Pump();
        ASSERT_FALSE(chart.IsDirty());
    }
    // Switches the chart to five-minute bars, read once the peer answered.
    void FiveMinutes(CQVChart& chart) {
        chart.SetCycle(7);
        ASSERT_TRUE(AnswerHistory(kPingAn, '5', feedtest::MinuteBars(charttest::kFives, 5)));
        ASSERT_TRUE(PumpUntil([&] { return chart.State().recordCount > 0; }));
    }
};

TEST_F(ChartEvents, EachEventActsOnlyWhereItShould) {
    CQVChart& chart = OpenPingAn();
    struct Case {
        const char* name;
        bool minutes;  // five-minute bars, else days
        std::function<qvb::ref_ptr<CEventBase>()> event;
        bool redraws;
        bool toNewest;  // a full refresh puts the range back on the newest bar
        std::function<void()> before = [] {};
    };
    const std::vector<Case> cases = {
        {"memory merges on days", false, [] { return Make<CNewMemoryEvent>(kPingAn); }, true, false},
        {"memory recovery on days", false, [] { return Make<CMemoryRecoveryEvent>(kPingAn); }, true, false},
        {"memory of another symbol", false, [] { return Make<CNewMemoryEvent>(kVanke); }, false, false},
        {"daily history reloads", false,
         [] { return Make<CHistoryEvent>(kPingAn, std::function<void(CHistoryEvent&)>([](CHistoryEvent& e) {
                  e.history_type = 'D';
              })); },
         true, true},
        {"history of another stored type", false,
         [] { return Make<CHistoryEvent>(kPingAn, std::function<void(CHistoryEvent&)>([](CHistoryEvent& e) {
                  e.history_type = '5';
              })); },
         false, false},
        {"history of another symbol", false,
         [] { return Make<CHistoryEvent>(kVanke, std::function<void(CHistoryEvent&)>([](CHistoryEvent& e) {
                  e.history_type = 'D';
              })); },
         false, false},
        {"TMK on days", false, [] { return Make<CNewTmkEvent>(kPingAn); }, false, false},
        {"TMK recovery on days", false, [] { return Make<CTmkFileRecoveryEvent>(kPingAn); }, false, false},
        {"a status without a new day", false,
         [] { return Make<CUpdateMarketStatusEvent>(CSymbolInfo(0x1A, "^MKTSTAT")); }, false, false},
        {"a new day reloads", false,
         [] {
             return Make<CUpdateMarketStatusEvent>(
                 CSymbolInfo(0x1A, "^MKTSTAT"),
                 std::function<void(CUpdateMarketStatusEvent&)>([](CUpdateMarketStatusEvent& e) { e.new_day = true; }));
         },
         true, true},
        {"a reconnection reloads", false, [] { return Make<CReconnectEvent>(CSymbolInfo(0, "")); }, true, true},
        {"memory on minutes", true, [] { return Make<CNewMemoryEvent>(kPingAn); }, false, false},
        {"TMK away from the newest bar", true, [] { return Make<CNewTmkEvent>(kPingAn); }, false, false},
        {"TMK recovery on minutes", true, [] { return Make<CTmkFileRecoveryEvent>(kPingAn); }, true, true},
        {"five-minute history reloads", true,
         [] { return Make<CHistoryEvent>(kPingAn, std::function<void(CHistoryEvent&)>([](CHistoryEvent& e) {
                  e.history_type = '5';
              })); },
         true, true},
    };
    bool minutes = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.minutes && !minutes) {
            FiveMinutes(chart);
            minutes = true;
        }
        Settle(chart);
        const int newest = chart.State().recordCount - 1;
        qvb::ref_ptr<CEventBase> e = c.event();
        CQVSession::ProcessDataEvent(e);
        EXPECT_EQ(chart.IsDirty(), c.redraws);
        EXPECT_EQ(chart.State().to == newest, c.toNewest);
        Pump();
    }
}

TEST_F(ChartEvents, TmkAtTheNewestBarReadsTheBarsAgain) {
    CQVChart& chart = OpenPingAn();
    FiveMinutes(chart);
    CTAState& s = chart.State();
    s.MoveFromTo(0);
    chart.Invalidate(FALSE);
    Pump();
    ASSERT_FALSE(chart.IsDirty());
    qvb::ref_ptr<CEventBase> e = Make<CNewTmkEvent>(kPingAn);
    CQVSession::ProcessDataEvent(e);
    EXPECT_TRUE(chart.IsDirty());
    EXPECT_EQ(s.to, s.recordCount - 1);
}

// The peer holds 150 bars before the stored 300: scrolling past the first read bar reads 100
// more, and zooming out stops at the bars there are once the first bar is read.
TEST_F(ChartEvents, ScrollAndZoomReadMoreHistoryUntilTheFirstBar) {
    const std::vector<feedtest::HistoryBar> older = [&] {
        std::vector<feedtest::HistoryBar> bars;
        const std::vector<uint32_t> days = feedtest::TradingDays(20220103, 150);
        for (uint32_t d : days) {
            feedtest::HistoryBar b = walk_.front();
            b.date = d;
            b.first = d;
            bars.push_back(b);
        }
        return bars;
    }();
    CQVChart& chart = OpenChart();
    chart.ChangeSymbol(nullptr, kPingAn);
    ASSERT_TRUE(AnswerHistory(kPingAn, 'D', walk_, older));
    ASSERT_TRUE(PumpUntil([&] { return chart.State().recordCount > 0; }));
    CTAState& s = chart.State();
    ASSERT_EQ(s.recordCount, 200);
    // Scrolled to the first read bar, Shift+Left reads 100 more and moves one bar further back.
    s.to = s.visibleCount - 1;
    s.from = 0;
    const qvb::xdate firstShown = s.GetIdxDate(0);
    Key(VK_LEFT, {VK_SHIFT});
    EXPECT_EQ(s.recordCount, 300);
    EXPECT_EQ(s.GetIdxDate(s.from + 1), firstShown) << "one bar further back";
    for (int i = 0; i < 8; ++i)
        Key(VK_DOWN);
    EXPECT_TRUE(chart.Data().IsFinished());
    EXPECT_EQ(s.recordCount, 450);
    EXPECT_EQ(s.visibleCount, 450) << "never more bars than exist";
    EXPECT_EQ(s.from, 0);
    const int shown = s.visibleCount;
    Key(VK_DOWN);
    EXPECT_EQ(s.visibleCount, shown);
    s.from = 0;
    s.to = s.visibleCount - 1;
    Key(VK_LEFT, {VK_SHIFT});
    EXPECT_EQ(s.recordCount, 450) << "nothing more to read";
}

}  // namespace
