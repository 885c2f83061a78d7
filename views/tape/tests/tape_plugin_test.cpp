// The views as the main program gets them: made by class name through libQVTape.so's export,
// matched by the first characters of the name; and the past-day list driven as the chart's day
// detail drives it.
#include "views/tape/tests/tape_fixture.h"

#include "feed/session/messages/data_events.h"

namespace tapetest {
namespace {

class TapePlugin : public TapePeer {
protected:
    void SetUp() override {
        TapePeer::SetUp();
        if (HasFatalFailure())
            return;
        HMODULE module = LoadLibrary("QVTape");
        ASSERT_NE(module, nullptr);
        make_ = reinterpret_cast<CQVBaseView* (*)(const std::string&)>(GetProcAddress(module, "GetBaseViewPointer"));
        ASSERT_NE(make_, nullptr);
    }
    // The past-day list as the chart's day detail makes it: by name, one compact column.
    CQVHistoryTickView& OpenPastDayList() {
        man_.Add("CQVHistoryTickView", [] { return static_cast<CQVBaseView*>(new CQVHistoryTickView); });
        auto& view = Open<CQVHistoryTickView>("CQVHistoryTickView", 200, 400);
        view.SetColumnSetting(1);
        view.RecalcLayout();
        view.SetCompact(true);
        view.RecalcLayout();
        return view;
    }
    CQVBaseView* (*make_)(const std::string&) = nullptr;
};

TEST_F(TapePlugin, TheFactoryMatchesClassNamesByTheirFirstCharacters) {
    const struct {
        const char* name;
        const char* kind;  // the run-time class the view reports
    } cases[] = {
        {"CQVTradeMentView.Stock", "CQVTradeMentView"},
        {"CQVTickView", "CQVTickView"},
        {"CQVTickView.TradeView", "CQVTickView"},
        {"CQVTickViewAnything", "CQVTickView"},
        {"CQVHistoryTickView", "CQVHistoryTickView"},
        {"CQVPriceVolumeView", "CQVPriceVolumeView"},
        {"CQVPriceVolumeView.TradeView", "CQVPriceVolumeView"},
        {"CQVTick", "CQVBaseView"},
        {"cqvtickview", "CQVBaseView"},
        {"", "CQVBaseView"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CQVBaseView> view(make_(c.name));
        ASSERT_NE(view, nullptr) << c.name;
        EXPECT_STREQ(view->GetRuntimeClass()->m_lpszClassName, c.kind) << c.name;
        if (std::string(c.kind) != "CQVBaseView") {
            EXPECT_EQ(view->GetClassName(), c.name) << "the full name chooses the view's settings";
        }
    }
}

TEST_F(TapePlugin, ANameWithTradeViewMakesACompactOneColumnList) {
    for (const char* name : {"CQVTickView.TradeView", "CQVTickView"})
        man_.Add(name, [this, name] { return make_(name); });
    CQVBaseView& compact = Open<CQVBaseView>("CQVTickView.TradeView", 600, 300);
    EXPECT_TRUE(compact.GetCaptionRect().IsRectEmpty()) << "no caption strip";
    EXPECT_EQ(compact.GetClientRectangle().top, 0);
    CQVBaseView& full = Open<CQVBaseView>("CQVTickView", 600, 300);
    EXPECT_EQ(full.GetCaptionRect().Height(), 21);
}

// The chart's day detail makes the list by name, sets one compact column and, for each day it
// shows, hands it the day's status and a record with the previous close.
TEST_F(TapePlugin, APastDayListIsFedByItsHostAndTodaysEventsPassItBy) {
    auto& view = OpenPastDayList();
    const qvb::xdate day(20261201);
    ASSERT_NE(day.get_date(), today_.get_date());
    CMarketStatus status;
    status.market_date = day;
    view.vRecvMarketStatusRecovery(kStock, status);
    view.vRecvNewMemory(kStock, QuoteRecord({{129, 9.5}}));
    AnswerTicks(kStock, DayTicks(5), day);
    ASSERT_TRUE(PumpUntil([&] { return view.ItemCount() == 5; })) << view.ItemCount();
    EXPECT_FLOAT_EQ(view.ReferencePrice(), 9.5f);
    EXPECT_EQ(view.MarketStatus().market_date.get_date(), 20261201u);

    // Today's memory with its own previous close and a new day pass the past day by.
    CMemoryBroadcast b(0, kStock);
    b.record = QuoteRecord({{125, 10.5}, {129, 10.0}, {143, 93500}, {401, 5000}});
    ASSERT_TRUE(sim_.Send(CMemoryBroadcast::FUNCID, kMarket, kStock.symbol_id, Body(b)));
    ASSERT_TRUE(SendStatus(20990105, 1));
    ASSERT_TRUE(PumpUntil([&] {
        CMarketStatus now;
        return DM_bGetMarketStatus(kMarket, "", now) && now.market_date.get_date() == 20990105;
    }));
    Pump();
    EXPECT_EQ(view.ItemCount(), 5u);
    EXPECT_FLOAT_EQ(view.ReferencePrice(), 9.5f);
    EXPECT_EQ(view.MarketStatus().market_date.get_date(), 20261201u);
}

// The day detail pages from today to a day with more ticks and back: each day shows its own last
// page, today's as the store holds it (no answer comes again for it), and today's new ticks come in
// only while today is shown.
TEST_F(TapePlugin, APastDayListShowsEachDayItIsPagedToTodayIncluded) {
    auto& view = OpenPastDayList();
    const size_t page = static_cast<size_t>(view.PageSize());
    ASSERT_GT(page, 10u);
    // The chart behind the box: it registered the symbol and hears today's ticks.
    struct Behind : CQVSession {
        Behind() { RegisterSymbol({kStock}, {}); }
        void vRecvNewTick(const CSymbolInfo&, const unsigned&) override { ++ticks; }
        int ticks = 0;
    } behind;
    AnswerReference(kStock, 10.0);
    const qvb::xdate before(20261201);
    const auto show = [&](const qvb::xdate& day) {
        CMarketStatus status;
        status.market_date = day;
        view.vRecvMarketStatusRecovery(kStock, status);
        view.vRecvNewMemory(kStock, QuoteRecord({{129, 10.0}}));
    };
    const auto time = [](unsigned i) {
        char text[16];
        const unsigned t = DayTick(i).time;
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", t / 10000, t / 100 % 100, t % 100);
        return std::string(text);
    };
    // The last page of the day: `page` rows ending with tick `last`.
    const auto lastPage = [&](unsigned last) {
        return view.ItemCount() == page && view.Item(0).time == time(last + 1 - static_cast<unsigned>(page)) &&
               view.Item(page - 1).time == time(last);
    };
    const auto tick = [&](unsigned i) {
        CMemoryBroadcast b(0, kStock);
        b.record = QuoteRecord({{125, DayTick(i).price}, {143, DayTick(i).time}, {401, 1000.0 + i}});
        return sim_.Send(CMemoryBroadcast::FUNCID, kMarket, kStock.symbol_id, Body(b));
    };
    const struct {
        const char* what;
        qvb::xdate day;
        unsigned ticks;  // answered when the day is asked for; 0 when it is not asked again
        unsigned last;   // the last tick shown
    } pages[] = {{"today", today_, 30, 29}, {"PageUp", before, 100, 99}, {"PageDown", today_, 0, 29}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.what);
        show(p.day);
        if (p.ticks)
            AnswerTicks(kStock, DayTicks(p.ticks), p.day);
        EXPECT_TRUE(PumpUntil([&] { return lastPage(p.last); }))
            << view.ItemCount() << " rows, the last " << (view.ItemCount() ? view.Item(view.ItemCount() - 1).time : "");
        EXPECT_TRUE(view.IsFollowing());
    }
    ASSERT_TRUE(tick(30));
    EXPECT_TRUE(PumpUntil([&] { return lastPage(30); })) << "today's new tick";
    show(before);
    ASSERT_TRUE(PumpUntil([&] { return lastPage(99); }));
    ASSERT_TRUE(tick(31));
    ASSERT_TRUE(PumpUntil([&] { return behind.ticks == 2; }));
    EXPECT_TRUE(lastPage(99)) << "today's tick in the past day";
}

}  // namespace
}  // namespace tapetest
