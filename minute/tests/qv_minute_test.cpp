// The full intraday view against the real feed and the quote peer: the names the plug-in makes,
// symbol changes and the symbols shown before, study bars, drawn lines, keys and commands, data
// events, and a picture of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/news_events.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "feed/dm_market_api.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/session_messages.h"
#include "include/qv_param.h"
#include "minute/history_time_view.h"
#include "minute/mini_time_view.h"
#include "minute/region_dlg.h"
#include "tests/support/failing_alloc.h"
#include "platform/controls/list_view.h"
#include "minute/tests/minute_view_fixture.h"
#include "minute/tv_colors.h"
#include "minute/tv_indicator.h"
#include "minute/xxdl_view.h"
#include "platform/controls/dialog.h"

namespace minutetest {
namespace {

// Checks the intraday views from outside: a view is opened through the fixture, given a symbol
// with Show or ChangeSymbol, driven by keys, commands, window messages or data events, and judged
// by its model, its painter's state, its pixels and what the frame recorded. Quotes travel through
// the simulated peer and arrive later, so a test waits with PumpUntil before it reads them, while
// ProcessDataEvent delivers a hand-made event at once. Modal dialogs are handled by steps queued
// with driver_.Script before the key that opens them. Several tables run all their rows on one
// view, so a row can start from the state the row before it left. The modifier bits are combined
// into the mask that RunKey takes.
enum Modifier : int { kCtrl = 1, kShift = 2, kAlt = 4 };

// Pins how names are matched: case counts, as the lower-case rows give a plain view, and CQVMinute
// must match to the last character, so a trailing blank is enough to miss. CQVMiniTimeView is
// matched as a prefix, so any tail still gives the compact view, while CQVMulTimeView with the
// same ".Mul" tail does not match. An unknown or empty name still gives a view, not null.
TEST_F(MinuteView, GetBaseViewPointerMakesEachViewOfThePlugInByItsName) {
    enum Kind { kPlain, kFull, kCompact, kGrid, kPastDay, kHeadlines };
    struct Case {
        const char* name;
        Kind kind;
    } cases[] = {
        {"CQVMinute", kFull},
        {"cqvminute", kPlain},
        {"CQVMinute ", kPlain},
        {"CQVMiniTimeView", kCompact},
        {"CQVMiniTimeView.Mul", kCompact},
        {"CQVMiniTimeViewAnything", kCompact},
        {"CQVMiniTimeVie", kPlain},
        {"cqvminitimeview.Mul", kPlain},
        {"CQVMulTimeView", kGrid},
        {"CQVMulTimeView.Mul", kPlain},
        {"CQVHistoryTimeView", kPastDay},
        {"CXXDLView", kHeadlines},
        {"CXXDLViews", kPlain},
        {"", kPlain},
        {"CQVChart", kPlain},
    };
    for (const Case& c : cases) {
        // The caller owns what the factory returns; the smart pointer deletes it even when a check
        // leaves the test early.
        std::unique_ptr<CQVBaseView> view(make_(c.name));
        ASSERT_NE(view, nullptr) << c.name;
        Kind made = kPlain;
        // The kind is read from the dynamic type. If none of the five casts succeeds, made keeps
        // kPlain, which is what the rows for unknown names expect.
        if (dynamic_cast<CQVMinute*>(view.get()))
            made = kFull;
        else if (dynamic_cast<CQVMiniTimeView*>(view.get()))
            made = kCompact;
        else if (dynamic_cast<CQVMulTimeView*>(view.get()))
            made = kGrid;
        else if (dynamic_cast<CQVHistoryTimeView*>(view.get()))
            made = kPastDay;
        else if (dynamic_cast<CXXDLView*>(view.get()))
            made = kHeadlines;
        EXPECT_EQ(made, c.kind) << "'" << c.name << "'";
    }
}

// Every allocation of a view's creation fails in turn until the view is made: each failure gives
// null without an exception and leaves no observer behind for the next event to reach (the leak
// checker sees anything a failure left allocated).
TEST_F(MinuteView, ACreationThatFailsGivesNullAndLeavesNoObserver) {
    // Names longer than the string's inline buffer are made before the failures are armed.
    const std::vector<std::string> names = {"CQVMinute", "CQVMiniTimeView", "CQVMulTimeView", "CQVHistoryTimeView",
                                            "CXXDLView"};
    for (const std::string& name : names) {
        // Tables read once per process are read here, so that the walk is the view's own creation.
        delete make_(name);
        // Tells a walk that reached a successful creation from one that ran into the loop's bound.
        // Without it, a creation that kept failing up to n = 99999 would end the loop silently.
        bool made = false;
        for (unsigned long n = 1; !made && n < 100000; ++n) {
            // Arms the n-th allocation from here on. If creation makes k allocations, the rounds n
            // = 1 to k each fail one of them, and round k + 1 meets no failure and ends the walk.
            qvtest::FailNthAllocation(n);
            CQVBaseView* view = nullptr;
            EXPECT_NO_THROW(view = make_(name)) << name << " allocation " << n;
            // The result is read before the failure is disarmed, and disarming comes before the
            // checks and the event below, whose own allocations must not be made to fail.
            const bool failed = qvtest::AllocationFailed();
            qvtest::FailNthAllocation(0);
            // No failure was met, so this creation ran to its end: the view must exist, and every
            // allocation before it has had its turn.
            if (!failed) {
                EXPECT_NE(view, nullptr) << name;
                delete view;
                made = true;
                break;
            }
            EXPECT_EQ(view, nullptr) << name << ": allocation " << n << " failed yet a view was made";
            delete view;
            // A half-built view that had registered itself and was then destroyed would be called
            // by this event through a dangling pointer. Sending it after each failed round ties
            // such a crash to the allocation that caused it.
            auto* e = new CNewMinEvent;
            e->service_id = kStock.service_id;
            e->symbol_id = kStock.symbol_id;
            qvb::ref_ptr<CEventBase> event(e);
            CQVSession::ProcessDataEvent(event);
        }
        EXPECT_TRUE(made) << name;
    }
}

// The first argument is the sender of the change. A view ignores a change it sent itself, and a
// change to the symbol already shown adds nothing to the list, so the list is still empty when the
// loop starts.
TEST_F(MinuteView, ChangeSymbolKeepsTheLastHundredSymbolsShownBefore) {
    CQVMinute& view = Open();
    view.ChangeSymbol(nullptr, kStock);
    view.ChangeSymbol(&view, kLateStock);
    EXPECT_EQ(view.MainModel().symbol, kStock) << "a change sent by the view itself";
    view.ChangeSymbol(nullptr, kStock);
    EXPECT_TRUE(view.PreviousSymbols().empty()) << "the shown symbol again";
    for (int i = 0; i < 101; ++i)
        view.ChangeSymbol(nullptr, CSymbolInfo(kMarket, std::to_string(600000 + i)));
    // The 101 changes file the symbol being left each time: first kStock, then 600000 to 600099.
    // That makes 101 entries against a limit of 100, so the oldest, kStock, drops off the front,
    // and 600100 is the one shown and not yet in the list.
    ASSERT_EQ(view.PreviousSymbols().size(), CQVMinute::kMaxPrevious);
    EXPECT_EQ(view.PreviousSymbols().front().symbol_id, "600000") << "kStock and nothing older dropped";
    EXPECT_EQ(view.PreviousSymbols().back().symbol_id, "600099");
    EXPECT_EQ(view.MainModel().symbol.symbol_id, "600100");
}

// One day of two-minute steps: differences restart each day; the fund share splits the amount.
TEST_F(MinuteView, StudyBarsAreMinuteDifferencesRestartingEachDay) {
    // StudyBars needs a loaded model but no view, so the bars are checked here without a window.
    CTVData model;
    Load(model, kStock, kDrawQuote, 2);
    const std::vector<TABaseData> bars = CQVMinute::StudyBars(model, 2);
    // Days are counted backwards from the market date: 0 is today and 1 the trading day before it.
    // The bars run the other way, oldest day first.
    const TVDayData& yesterday = *model.GetDay(1);
    const TVDayData& today = *model.GetDay(0);
    ASSERT_EQ(bars.size(), yesterday.minutes.size() + today.minutes.size());
    // Index of today's first bar, since yesterday's bars come before it.
    const size_t first = yesterday.minutes.size();
    struct Case {
        const char* what;
        size_t bar;
        const TVDayData* day;
        size_t minute;
    } cases[] = {{"the oldest day's first minute", 0, &yesterday, 0},
                 {"the oldest day's third minute", 2, &yesterday, 2},
                 {"today's first minute starts again", first, &today, 0},
                 {"today's fourth minute", first + 3, &today, 3}};
    for (const Case& c : cases) {
        const TABaseData& b = bars[c.bar];
        const TVMinuteData& m = c.day->minutes[c.minute];
        // Null for a day's first minute, which makes the expected difference the cumulative value
        // itself. Differencing across the day boundary instead would subtract yesterday's closing
        // total from today's first minute.
        const TVMinuteData* before = c.minute > 0 ? &c.day->minutes[c.minute - 1] : nullptr;
        EXPECT_EQ(b.date, c.day->date) << c.what;
        EXPECT_FLOAT_EQ(b.close, m.price) << c.what;
        EXPECT_FLOAT_EQ(b.open, m.price) << c.what;
        // Minute i trades 100 (i + 1): the difference of the cumulative volumes.
        EXPECT_FLOAT_EQ(b.volume, 100.0f * (c.minute + 1)) << c.what;
        EXPECT_FLOAT_EQ(b.amount, m.amount - (before ? before->amount : 0)) << c.what;
        // A fund share of 0 halves the amount and 1 puts all of it on the buying side: an amount
        // of 1000 with a share of 0.2 gives 1000 x 1.2 / 2 = 600 in and 400 out. The split is made
        // on the cumulative values first and differenced afterwards, so the order of the two steps
        // matters.
        const float in = m.amount * (1 + m.fundShare) / 2;
        const float inBefore = before ? before->amount * (1 + before->fundShare) / 2 : 0;
        EXPECT_FLOAT_EQ(b.inamt, in - inBefore) << c.what;
        EXPECT_FLOAT_EQ(b.outamt, (m.amount - in) - (before ? before->amount - inBefore : 0)) << c.what;
        qvb::xtime time;
        // The bar's time comes from the minute's position in the trading day, not from its index
        // in the vector; the two differ as soon as a day has a gap.
        ASSERT_TRUE(DM_bGetMinTradeTimeByPos(time, m.position, kMarket, kStock.symbol_id));
        EXPECT_EQ(b.time, time) << c.what;
    }
    EXPECT_TRUE(CQVMinute::StudyBars(CTVData(), 1).empty()) << "no quote, no bars";
}

// Four days shown: three days ago holds no minute, two days ago three, yesterday all 240, today
// five. Each earlier day takes 240 bars, so that bar i lies under minute i of the price pane's
// columns; a minute a day lacks repeats the price before it with nothing traded, and the days
// before the first known minute start at its price.
TEST_F(MinuteView, StudyBarsGiveEachEarlierDayAWholeDaySoTheStudyLinesUpWithThePrices) {
    CTVData model;
    Load(model, kStock, kDrawQuote, 4);
    // The rows below index tradeDays and GetDay up to 3, so the test stops here if the fixture
    // offers fewer days.
    ASSERT_GE(model.tradeDays.size(), 4u);
    const int total = DM_iGetTotalMinCount(kMarket, kStock.symbol_id);
    ASSERT_EQ(total, 240);
    ASSERT_EQ(model.GetDay(3)->minutes.size(), 0u);
    ASSERT_EQ(model.GetDay(2)->minutes.size(), 3u);
    const std::vector<TABaseData> bars = CQVMinute::StudyBars(model, 4);
    // With 240 bars for each of three earlier days, the bar of a minute is 240 x (3 - day) +
    // position: two days ago's third minute is 240 x 1 + 2 = 242. Today is not padded, so the
    // series ends at its last known minute.
    ASSERT_EQ(bars.size(), 3u * 240 + model.GetDay(0)->minutes.size());
    // The two prices that padded minutes take. The empty oldest day has nothing before it and
    // takes the first price known after it; the gap in the next day repeats that day's third and
    // last price.
    const float twoDaysAgoFirst = model.GetDay(2)->minutes[0].price, twoDaysAgoLast = model.GetDay(2)->minutes[2].price;
    struct Case {
        const char* what;
        size_t bar;
        int day;         // its day, 0 = today
        int position;    // its minute in the day
        float price;     // 0: the minute's own
        bool traded;     // a minute the day holds
    } cases[] = {{"the empty day's first minute", 0, 3, 0, twoDaysAgoFirst, false},
                 {"the empty day's last minute", 239, 3, 239, twoDaysAgoFirst, false},
                 {"two days ago's first minute", 240, 2, 0, 0, true},
                 {"two days ago's third minute", 242, 2, 2, 0, true},
                 {"two days ago's fourth minute, missing", 243, 2, 3, twoDaysAgoLast, false},
                 {"two days ago's last minute, missing", 479, 2, 239, twoDaysAgoLast, false},
                 {"yesterday's first minute", 480, 1, 0, 0, true},
                 {"yesterday's last minute", 719, 1, 239, 0, true},
                 {"today's first minute", 720, 0, 0, 0, true},
                 {"today's last minute", 724, 0, 4, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TABaseData& b = bars[c.bar];
        EXPECT_EQ(b.date, model.tradeDays[static_cast<size_t>(c.day)]);
        qvb::xtime time;
        ASSERT_TRUE(DM_bGetMinTradeTimeByPos(time, static_cast<unsigned>(c.position), kMarket, kStock.symbol_id));
        EXPECT_EQ(b.time, time);
        const TVDayData& day = *model.GetDay(static_cast<unsigned>(c.day));
        // For a padded row the day holds no such minute, so its vector must not be indexed; the
        // expected price then comes from the table.
        const float price = c.traded ? day.minutes[static_cast<size_t>(c.position)].price : c.price;
        EXPECT_FLOAT_EQ(b.close, price);
        EXPECT_FLOAT_EQ(b.open, price);
        if (c.traded) {
            const TVMinuteData& m = day.minutes[static_cast<size_t>(c.position)];
            // Volumes in the model are cumulative within the day, so a traded bar is a difference,
            // and position 0 has nothing to subtract. Here position and vector index agree because
            // the days that hold minutes hold them from the first one on.
            EXPECT_FLOAT_EQ(b.volume, m.volume - (c.position > 0 ? day.minutes[static_cast<size_t>(c.position) - 1].volume : 0));
        } else {
            EXPECT_EQ(b.volume, 0);
            EXPECT_EQ(b.amount, 0);
        }
    }
}

// The view as the user drives it: the study pane chosen, then three days shown, the oldest of
// which holds three minutes. The study computes over a whole trading day of bars for each
// earlier day, so that each day's study lies under its prices: the short day is not left short.
TEST_F(MinuteView, ThreeDaysShownGiveTheStudyAWholeDayForAnEarlierDayThatLacksMinutes) {
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    CTVChart& chart = view.Painter();
    // Sets a known starting pane, so that one press of the key lands on index 1 whatever the
    // painter began with.
    chart.lowerIndex = 0;
    ASSERT_TRUE(view.RunKey(0x6F, 0)) << "next lower pane";
    ASSERT_EQ(chart.lowerIndex, 1) << "the study pane";
    // Changing the day count with the study pane already chosen has to rebuild the study's bars as
    // well; the series checked below was not loaded by hand.
    ASSERT_TRUE(view.RunKey('3', kAlt));
    ASSERT_EQ(chart.days, 3);
    const CTVData& model = view.MainModel();
    ASSERT_EQ(model.GetDay(2)->minutes.size(), 3u) << "the fixture's short day";
    ASSERT_EQ(model.GetDay(1)->minutes.size(), 240u);
    const size_t today = model.GetDay(0)->minutes.size();
    const std::vector<TABaseData>& bars = view.StudyData().GetBaseDataVec();
    // Two earlier days at 240 bars each, then today's known minutes. If the short day gave its own
    // three minutes instead, yesterday would begin at bar 3 rather than 240 and the study would
    // slide left of its prices.
    ASSERT_EQ(bars.size(), 2 * 240 + today);
    // A minute the day lacks repeats the price before it.
    const float shortDayLast = model.GetDay(2)->minutes[2].price;
    const struct {
        const char* what;
        size_t bar;
        int day;
        unsigned position;
        float price;  // 0: the minute's own
    } cases[] = {{"the short day's first minute", 0, 2, 0, 0},
                 {"the short day's third minute", 2, 2, 2, 0},
                 {"the short day's last minute, which it lacks", 239, 2, 239, shortDayLast},
                 {"yesterday's first minute", 240, 1, 0, 0},
                 {"today's first minute", 480, 0, 0, 0},
                 {"today's last minute", 480 + today - 1, 0, static_cast<unsigned>(today - 1), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TVDayData& day = *model.GetDay(static_cast<unsigned>(c.day));
        EXPECT_EQ(bars[c.bar].date, day.date);
        qvb::xtime time;
        ASSERT_TRUE(DM_bGetMinTradeTimeByPos(time, c.position, kMarket, kStock.symbol_id));
        EXPECT_EQ(bars[c.bar].time, time);
        // A price of 0 in the table means the day holds this minute, so the model's own price is
        // expected. The model is indexed only in that case, as position 239 of the short day lies
        // past its end.
        EXPECT_FLOAT_EQ(bars[c.bar].close, c.price != 0 ? c.price : day.minutes[c.position].price);
    }
}

// The study series is filled when days are loaded and the chosen lower pane needs it. Other panes
// leave it empty, so the bars are not worked out for nothing.
TEST_F(MinuteView, TheStudyPaneGetsBarsAndTheVolumePaneNone) {
    CQVMinute& view = Open();
    // Must be set before Show: the load done there looks at the pane to decide about the bars.
    view.Painter().lowerIndex = 0;
    Show(view, kStock, kDrawQuote);
    EXPECT_EQ(view.StudyData().GetRecCount(), 0) << "volume pane";
    // Writing the index directly loads nothing, so LoadDays is called by hand to run the decision
    // again with the new pane. With one day shown the series has one bar for each of today's
    // minutes.
    view.Painter().lowerIndex = 1;
    view.LoadDays(view.MainModel());
    EXPECT_EQ(view.StudyData().GetRecCount(), static_cast<int>(view.MainModel().GetDay(0)->minutes.size()));
}

// Lines are filed under service, symbol, shown day count and a fixed tail, so the same symbol has
// separate lines for one day and for five. Two views are open at once to show that a callback
// answers from the view it belongs to and not from the one made last.
TEST_F(MinuteView, DrawnLinesAreFiledPerSymbolAndDayCountAndAnsweredFromTheirOwnView) {
    CQVMinute& first = Open(1000, 300);
    CQVMinute& second = Open(1000, 300);
    Show(first, kStock, kDrawQuote);
    Show(second, kFuture, {{129, 100.0}, {130, 103.0}, {131, 100.0}});
    EXPECT_EQ(first.DrawLineKey(), "26:000001:1:分时走势");
    first.SetShownDays(5);
    EXPECT_EQ(first.DrawLineKey(), "26:000001:5:分时走势") << "five days keep their own lines";

    const TVDayData& today = *first.MainModel().GetDay(0);
    // The number of minutes is both an expected answer and the first index past the end, so the
    // rows need no fixed count.
    const unsigned long n = today.minutes.size();
    struct Case {
        const char* what;
        int op;
        unsigned long value;
        unsigned long arg;
        bool answer;
        unsigned long out;
    } cases[] = {
        {"0: the count", 0, 77, 0, true, n},
        {"1: inside", 1, n - 1, 0, true, 1},
        {"1: past the end", 1, n, 0, false, n},
        {"2: inside", 2, 0, 0, true, 0},
        {"2: past the end", 2, n, 0, false, n},
        {"4: price x 1000", 4, 2, 0, true, static_cast<unsigned long>(today.minutes[2].price * 1000.0)},
        {"4: past the end", 4, n, 0, false, n},
        {"100: the argument", 100, 5, 42, true, 42},
        {"unknown", 3, 5, 0, false, 5},
    };
    for (const Case& c : cases) {
        // The value is input and output at once: an index or a dummy goes in and the answer comes
        // back in the same variable. Where the callback returns false the rows expect the value
        // untouched, such as n staying n and 5 staying 5 for the unknown operation.
        unsigned long value = c.value;
        EXPECT_EQ(first.LineCallback(c.op, value, c.arg), c.answer) << c.what;
        EXPECT_EQ(value, c.out) << c.what;
    }
    // The second view, made later, still answers from its own four minutes.
    unsigned long count = 0;
    ASSERT_TRUE(second.LineCallback(0, count, 0));
    EXPECT_EQ(count, second.MainModel().GetDay(0)->minutes.size());
    EXPECT_NE(count, n);
    // Line manager and callback are shared by all views, so showing a view has to point the
    // callback at that view. Without that, the count below would come from the first view.
    second.ShowView(true);
    count = 0;
    ASSERT_TRUE(g_DrawLineManager->GetKLineFunc()(0, count, 0));
    EXPECT_EQ(count, 4u) << "the manager asks the shown view";
}

// Events built here and dispatched as the main frame's pump does: each row empties the minutes
// of both models, sends one event, and tells which models read theirs again.
TEST_F(MinuteView, DataEventsReloadOnlyTheModelsTheyConcern) {
    // The three models cover two markets: the stock and the index belong to one service and the
    // future to another, so an event for a whole market and an event for one symbol give different
    // patterns of reloads.
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    view.AddOverlay(kFuture);
    view.AddOverlay(kIndex);
    // The references are taken once and used for all rows, which holds because no row changes the
    // symbol or the overlays.
    CTVData& main = view.MainModel();
    CTVData& future = *view.Overlays()[0];
    CTVData& index = *view.Overlays()[1];
    ASSERT_FALSE(future.GetDay(0)->minutes.empty());
    // The event names a market, not a symbol. It concerns every model of that service, but only
    // when it carries the new-day flag.
    auto update = [](uint8_t service, bool newDay) {
        auto* e = new CUpdateMarketStatusEvent;
        e->service_id = service;
        e->new_day = newDay;
        e->market_date = qvb::xdate(kToday);
        return qvb::ref_ptr<CEventBase>(e);
    };
    auto symbolEvent = [](CEventBase* e, const CSymbolInfo& s) {
        e->service_id = s.service_id;
        e->symbol_id = s.symbol_id;
        return qvb::ref_ptr<CEventBase>(e);
    };
    auto minRecovery = [&](const CSymbolInfo& s) {
        auto* e = new CMinFileRecoveryEvent;
        e->date = qvb::xdate(kToday);
        return symbolEvent(e, s);
    };
    auto history = [&](const CSymbolInfo& s) {
        auto* e = new CHistoryEvent;
        // Daily bars matter to the view only for the earlier days it draws, hence the two history
        // rows below: with one day shown nothing is read again, with five the shown symbol is.
        e->history_type = 'D';
        return symbolEvent(e, s);
    };
    struct Case {
        const char* what;
        int shown;
        // A function rather than a ready event, so each event is built only when its row is
        // reached and handed over fresh.
        std::function<qvb::ref_ptr<CEventBase>()> event;
        bool mainReloaded, futureReloaded, indexReloaded;
    } cases[] = {
        {"a new trading day of the stock market", 1, [&] { return update(kMarket, true); }, true, false, true},
        {"a new trading day of the futures market", 1, [&] { return update(kFutures, true); }, false, true, false},
        {"a status update without the flag", 1, [&] { return update(kMarket, false); }, false, false, false},
        {"minute recovery of an overlay", 1, [&] { return minRecovery(kFuture); }, false, true, false},
        {"minute recovery of the shown symbol", 1, [&] { return minRecovery(kStock); }, true, false, false},
        {"a new minute of an overlay", 1, [&] { return symbolEvent(new CNewMinEvent, kIndex); }, false, false, true},
        {"daily history with one day shown", 1, [&] { return history(kStock); }, false, false, false},
        {"daily history with five days shown", 5, [&] { return history(kStock); }, true, false, false},
        {"reconnect", 1, [] { return qvb::ref_ptr<CEventBase>(new CReconnectEvent); }, true, false, false},
    };
    for (const Case& c : cases) {
        // Done before the minutes are emptied, so that a load caused by the change of day count
        // cannot be taken for one caused by the event.
        if (view.Painter().days != c.shown)
            view.SetShownDays(c.shown);
        // Today's minutes serve as the marker: they are emptied in all three models, and a model
        // that has minutes after the event must have read them again.
        for (CTVData* m : {&main, &future, &index})
            m->GetOrCreateDay(0)->minutes.clear();
        qvb::ref_ptr<CEventBase> e = c.event();
        CQVSession::ProcessDataEvent(e);
        EXPECT_EQ(!main.GetDay(0)->minutes.empty(), c.mainReloaded) << c.what;
        EXPECT_EQ(!future.GetDay(0)->minutes.empty(), c.futureReloaded) << c.what;
        EXPECT_EQ(!index.GetDay(0)->minutes.empty(), c.indexReloaded) << c.what;
    }
}

TEST_F(MinuteView, HeadlinesOfTheMarketDateRepaintAndTheNewsLabelInsertsTheHeadlineList) {
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    // Puts a real headline into the feed first. The rows below empty the view's list and expect it
    // to come back from there, so without this a reload and no reload would both leave it empty.
    BroadcastHeadline(kStock, kToday, 73, 94500, "岳衡银行公告");
    ASSERT_TRUE(PumpUntil([&] { return view.MainModel().headlines.size() == 1; }));
    auto headline = [](bool broadcast, uint32_t date, const CSymbolInfo& symbol) {
        // The recovery event converts to the broadcast's type, so one helper fills both through a
        // common pointer while each is dispatched as the type it was made as.
        CNewHeadLineEvent* e = broadcast ? new CNewHeadLineEvent : new CHeadLineRecovryEvent;
        e->service_id = symbol.service_id;
        e->date = date;
        e->symbol = symbol;
        return qvb::ref_ptr<CEventBase>(e);
    };
    struct Case {
        const char* what;
        qvb::ref_ptr<CEventBase> event;
        bool reloaded;
    } cases[] = {
        {"a broadcast of the shown symbol and date", headline(true, kToday, kStock), true},
        {"a recovery of the shown symbol and date", headline(false, kToday, kStock), true},
        {"another date", headline(true, kYesterday, kStock), false},
        {"another symbol", headline(false, kToday, kLateStock), false},
    };
    for (Case& c : cases) {
        // A paint clears the dirty state left by the previous row; otherwise the check after the
        // event would pass for a view that ignored it.
        Paint(view);
        ASSERT_FALSE(view.IsDirty());
        // With the list emptied, a size of 1 afterwards means the headline was read again and 0
        // means the event was passed over.
        view.MainModel().headlines.clear();
        CQVSession::ProcessDataEvent(c.event);
        EXPECT_EQ(view.IsDirty(), c.reloaded) << c.what;
        EXPECT_EQ(view.MainModel().headlines.size(), c.reloaded ? 1u : 0u) << c.what;
    }
    // A double click on the news label asks the frame for the headline list below the view.
    Paint(view);
    // The label's place is set by painting, so it is read after the paint above and the click is
    // aimed at its centre.
    const CPoint label = view.Painter().newsLabel.CenterPoint();
    ASSERT_FALSE(view.Painter().newsLabel.IsRectEmpty());
    view.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(label.x, label.y));
    // Lets the loop deliver what the double click set off before the frame's record is read.
    driver_.RunUntilIdle();
    EXPECT_EQ(frame_->inserted, std::vector<std::string>{"CXXDLView"});
}

// The row in the middle is the point of this test: with the volume pane chosen the model's
// reference moves to 10.80 while the study's record stays at 10.50. Once the study pane is back,
// the next quote brings the record to 10.90.
TEST_F(MinuteView, MemoryRecoveryRefreshesTheStudySeriesRealTimeRecordOnlyWithTheStudyPane) {
    CQVMinute& view = Open();
    view.Painter().lowerIndex = 1;
    Show(view, kStock, kDrawQuote);
    ASSERT_EQ(view.Painter().lowerIndex, 1);
    struct Case {
        int lowerIndex;
        double reference;
        float seriesReference;
    } cases[] = {{1, 10.50, 10.50f}, {0, 10.80, 10.50f}, {1, 10.90, 10.90f}};
    for (const Case& c : cases) {
        view.Painter().lowerIndex = c.lowerIndex;
        Row quote = kDrawQuote;
        // The first cell of the row carries the reference price, as the wait below shows. Each row
        // uses a new value, so a quote left from the row before cannot satisfy the wait.
        quote[0].value = c.reference;
        AnswerQuote(kStock, quote);
        // The model has to hold the new quote before the study record is read; a tolerance is used
        // because the model's price does not keep the exact double sent.
        ASSERT_TRUE(PumpUntil([&] {
            return std::abs(view.MainModel().quote.referencePrice - c.reference) < 1e-4;
        })) << c.reference;
        EXPECT_FLOAT_EQ(view.StudyData().GetMemoryData().refPrice, c.seriesReference)
            << "lower pane " << c.lowerIndex << ", quote " << c.reference;
    }
}

TEST_F(MinuteView, AMarketTimeAppendsMinutesAndRepaints) {
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    Paint(view);
    ASSERT_FALSE(view.IsDirty());
    const size_t before = view.MainModel().GetDay(0)->minutes.size();
    auto* e = new CMarketStatusEvent;
    e->service_id = kMarket;
    // The model's own market date is used, so the event reads as time going on within the shown
    // day and not as the start of another.
    e->market_date = view.MainModel().status.market_date;
    e->time = qvb::xtime(94000);
    e->status = 1;
    qvb::ref_ptr<CEventBase> event(e);
    CQVSession::ProcessDataEvent(event);
    // The count must grow through the market time alone: no new minute event and no quote is sent
    // here.
    EXPECT_GT(view.MainModel().GetDay(0)->minutes.size(), before);
    EXPECT_TRUE(view.IsDirty());
}

// End to end: the symbol change reaches the peer as a registration, and the peer's next quote for
// it repaints the view with its new high.
TEST_F(MinuteView, ASymbolChangeRegistersAtThePeerAndItsQuoteRepaints) {
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    // Looks through the requests the peer has received for a registration that lists kStock among
    // the added symbols. The function number is compared first, so the payload of another kind of
    // request is not parsed as a registration.
    auto registered = [this] {
        for (const qvtest::QuoteSimRequest& r : PeerRequests()) {
            CRegisterSymbolRequest request;
            if (r.function_no == CRegisterSymbolRequest::FUNCID &&
                request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())))
                for (const CSymbolInfo& s : request.added)
                    if (s == kStock)
                        return true;
        }
        return false;
    };
    EXPECT_TRUE(PumpUntil(registered)) << "no registration of the shown symbol";
    Paint(view);
    ASSERT_FALSE(view.IsDirty());
    // The top of the price scale before the new quote, kept to show that the scale is worked out
    // again and not merely redrawn.
    const double high = view.Painter().price.maximum;
    Row quote = kDrawQuote;
    for (Cell& c : quote)
        if (c.item == 130)
            c.value = 10.90;
    AnswerQuote(kStock, quote);
    // The threshold lies a little below the 10.90 sent, so rounding in the stored price cannot
    // keep the wait from ending.
    EXPECT_TRUE(PumpUntil([&] { return view.MainModel().quote.high > 10.8f; }));
    EXPECT_TRUE(view.IsDirty()) << "the new record waits for the next paint";
    Paint(view);
    EXPECT_FALSE(view.IsDirty());
    EXPECT_GT(view.Painter().price.maximum, high) << "the scale follows the new high";
}

// The view as a user sees it: the stock with its index overlaid and the study pane below.
TEST_F(MinuteView, PictureOfTheViewWithAnOverlayAndTheStudyPane) {
    CQVMinute& view = Open(1000, 640);
    Show(view, kStock, kDrawQuote);
    // Choosing the pane on the painter does not by itself load the study's bars, so LoadDays
    // follows to fill them before the picture.
    ASSERT_TRUE(view.Painter().SelectLowerPane(1, false));
    view.LoadDays(view.MainModel());
    view.AddOverlay(kIndex);
    // The overlay is drawn from its own quote and minutes. Its quote has to arrive first; the
    // handler for a new minute is then called directly so that the overlay's minutes are read
    // again.
    AnswerQuote(kIndex, {{129, 3000}, {130, 3012}, {131, 2995}});
    ASSERT_TRUE(PumpUntil([&] { return view.Overlays()[0]->quoteLoaded; }));
    view.vRecvNewMin(kIndex);
    // Puts the cursor on today's last minute, so the picture includes the cross-hair.
    view.RunKey(VK_END, 0);
    Paint(view);
    ASSERT_FALSE(view.IsDirty());
    // What the window shows: the client part of the view's surface.
    const CRect client = view.GetClientRectangle();
    ASSERT_EQ(client.top, 0) << "no caption";
    Picture pic(client.Width(), client.Height());
    // The view paints into a memory surface of its own, and the client area starts at client.left
    // and client.top in it; copying from there gives the picture the same coordinates as the
    // chart's rectangles.
    pic.dc.BitBlt(0, 0, client.Width(), client.Height(), view.GetMemDC(), client.left, client.top, SRCCOPY);
    const CTVChart& chart = view.Painter();
    // The overlay is looked for by its line colour, once in the price pane and once in the title,
    // since either could be missing while the other is drawn.
    EXPECT_TRUE(pic.Has(CRect(chart.price.left, chart.price.top, chart.price.right, chart.price.bottom), TV_GetColor(22)))
        << "no overlay line";
    EXPECT_TRUE(pic.Has(chart.title, TV_GetColor(22))) << "no overlay in the title";
    // Counts pixels that differ from colour 0 in the first 60 columns of the lower pane. The top
    // 20 rows are left out so that text there cannot pass for a drawn study.
    int drawn = 0;
    for (int x = chart.lower.left; x < chart.lower.left + 60; ++x)
        for (int y = chart.lower.top + 20; y < chart.lower.bottom; ++y)
            drawn += pic.At(x, y) != TV_GetColor(0) ? 1 : 0;
    EXPECT_GT(drawn, 0) << "the study pane is empty";
    pic.Save("intraday_view.png");
}

// Ctrl+W opens the range statistics of the market date's whole day, to the trade time of the
// day's own last position; "修改" recomputes every page, a header click sorts, and the pages are
// pictured as a user sees them.
TEST_F(MinuteView, RangeStatisticsOfTheDayWithTheirPages) {
    // The dialog is modal: RunKey does not return until the third step ends it, so all three steps
    // are queued beforehand. What they read is collected in seen and compared once the dialog has
    // closed.
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    // The limit for a big trade is a setting outside the view, and the dialog changes it to 3
    // below. It is set to a known value here and again at the end, so that the tests do not depend
    // on their order.
    TV_SetBigLimit(500);
    const int total = DM_iGetTotalMinCount(kMarket, kStock.symbol_id);
    qvb::xtime last;
    // Positions count from 0, so the last one of a 240-minute day is 239.
    ASSERT_TRUE(view.MainModel().GetTradeTime(static_cast<unsigned>(total - 1), last));
    auto text = [](CWnd* page, int id) {
        char buffer[64] = {};
        ::GetDlgItemText(page->GetSafeHwnd(), id, buffer, sizeof buffer);
        return std::string(buffer);
    };
    std::vector<std::string> seen;
    driver_.Script([&] {
        CRegionDlg* d = view.RangeDialog();
        // An ASSERT inside a step leaves only that step, and the steps after it still run.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->toTime, last) << "the range ends at the day's last position";
        CRegionPage& state = *d->pages[0];
        seen.push_back(text(&state, 7007));
        seen.push_back(text(&state, 7019));
        seen.push_back(text(&state, 7020));
        // The range's edits keep their text in the middle of their height: one line of their
        // font with equal margins above and below.
        for (CVSEdit* edit : {&d->startEdit, &d->endEdit}) {
            EXPECT_NE(edit->margin, -1) << "the frame was worked out again";
            CRect window, client;
            edit->GetWindowRect(&window);
            edit->GetClientRect(&client);
            // The client rectangle starts out relative to the edit itself; it is moved to screen
            // coordinates so that it can be measured against the window rectangle.
            edit->ClientToScreen(&client);
            // One pixel of difference is allowed, because an odd remainder cannot be split evenly
            // between top and bottom.
            EXPECT_LE(std::abs((client.top - window.top) - (window.bottom - client.bottom)), 1);
            // The margin is held as a negative number and the border takes one pixel: a margin of
            // -3 puts the client area 1 - (-3) = 4 pixels below the window's top.
            EXPECT_EQ(client.top - window.top, 1 - edit->margin) << "the border and the margin";
            EXPECT_GT(edit->margin, -client.Height());
        }
        qvp::HeadlessDriver::SavePng(d->GetSafeHwnd(), "range_stats.png");
        ::SetDlgItemText(d->GetSafeHwnd(), 7001, "3");
        // Presses the dialog's button as the control itself would. The next step then expects the
        // big-trade figure to go from 0[0] to 8[2], as the limit is now 3 and no longer 500.
        d->SendMessage(WM_COMMAND, 7002, 0);
    });
    driver_.Script([&] {
        CRegionDlg* d = view.RangeDialog();
        seen.push_back(text(d->pages[0].get(), 7020));
        auto& big = static_cast<CRegionBigDlg&>(*d->pages[1]);
        seen.push_back(std::to_string(big.rows.size()));
        // The first call on a column sorts it ascending and the second turns it round, so the rows
        // are now in descending order of column 2.
        big.SortBy(2);
        big.SortBy(2);
        seen.push_back(std::to_string(big.rows.front()));
        // Only the sorted column shows an arrow: the library's descending one, at its right.
        BITMAP arrow{};
        ASSERT_TRUE(big.sortArrows[1].GetObject(sizeof arrow, &arrow));
        EXPECT_EQ(arrow.bmWidth, 9);
        HWND header = reinterpret_cast<HWND>(::SendMessage(::GetDlgItem(big.GetSafeHwnd(), 7010), LVM_GETHEADER, 0, 0));
        ASSERT_NE(header, nullptr);
        auto column = [&](int c, HDITEM& item) {
            ::SendMessage(header, HDM_GETITEM, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
        };
        const int columns = static_cast<int>(::SendMessage(header, HDM_GETITEMCOUNT, 0, 0));
        ASSERT_EQ(columns, 5);
        for (int c = 0; c < columns; ++c) {
            // The header fills just the fields the mask asks for, so the mask is set before the
            // query and the other fields are not to be read.
            HDITEM item;
            item.mask = HDI_FORMAT | HDI_BITMAP;
            column(c, item);
            // Both flags are needed: one says that the item has a bitmap, the other puts it to the
            // right of the text.
            const bool shown = (item.fmt & HDF_BITMAP) && (item.fmt & HDF_BITMAP_ON_RIGHT);
            EXPECT_EQ(shown, c == 2) << c;
            EXPECT_EQ(item.hbm, c == 2 ? big.sortArrows[1].GetSafeHandle() : nullptr) << c;
            EXPECT_FALSE(item.fmt & (HDF_SORTUP | HDF_SORTDOWN)) << "the platform's arrow is not used";
        }
        // Moving to another column does not carry the descending order over: column 3 gets the
        // ascending arrow, which is the other bitmap of the pair.
        big.SortBy(3);
        HDITEM item;
        item.mask = HDI_BITMAP;
        column(3, item);
        EXPECT_EQ(item.hbm, big.sortArrows[0].GetSafeHandle()) << "another column starts ascending";
        d->ShowPage(1);
        ::RedrawWindow(d->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        qvp::HeadlessDriver::SavePng(d->GetSafeHwnd(), "range_big_trades.png");
        // Coming from column 3, the first call sorts column 2 ascending again and the second makes
        // it descending.
        big.SortBy(2);
        big.SortBy(2);
        auto& pv = static_cast<CRegionPVDlg&>(*d->pages[2]);
        seen.push_back(std::to_string(pv.levels.size()));
        d->ShowPage(2);
    });
    driver_.Script([&] {
        CRegionDlg* d = view.RangeDialog();
        qvp::HeadlessDriver::SavePng(d->GetSafeHwnd(), "range_price_volume.png");
        // A tick recovery while the dialog runs reads the ticks again.
        d->ticks.clear();
        // The handler is called on the view, not on the dialog, so this also shows that the view
        // passes the recovery on to the dialog it has open. The emptied list must hold its three
        // ticks again.
        view.vRecvTickRecovery(kStock, qvb::xdate(kToday), 3);
        seen.push_back(std::to_string(d->ticks.size()));
        d->EndDialog(IDOK);
    });
    EXPECT_TRUE(view.RunKey('W', kCtrl));
    // The pointer is cleared when the dialog closes; events that come later must not reach a
    // dialog that is gone.
    EXPECT_EQ(view.RangeDialog(), nullptr);
    // In the order the steps added them: three texts of the first page, the big-trade text after
    // the new limit, the number of big trades, the first entry after the descending sort, the
    // number of price levels, and the number of ticks read again.
    const std::vector<std::string> expected = {std::to_string(total - 1) + "个", "3个", "0[0]", "8[2]", "2", "1",
                                               "3", "3"};
    EXPECT_EQ(seen, expected);
    TV_SetBigLimit(500);
}

// Keys as the user types them: each row against the state it leaves, or against the key reaching
// the main frame.
TEST_F(MinuteView, KeysAndCommandsOfTheView) {
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    CTVChart& chart = view.Painter();
    const int n0 = static_cast<int>(view.MainModel().GetDay(0)->minutes.size());
    // passedOn marks keys the view does not take: RunKey returns false for them, and their check
    // shows at most that the state stayed as it was.
    struct Case {
        const char* what;
        UINT vk;
        int mask;
        std::function<void()> setup;
        std::function<bool()> check;
        bool passedOn = false;
    };
    // Order matters here. Rows with an empty setup start where the row above ended: the second
    // Alt+5 needs five days already shown, and Ctrl+Left counts from the minute the plain Left
    // chose. Modifiers have to match exactly, so a known key with one modifier too many goes to
    // the frame. The lower panes form a ring of five: from index 4 the next is 0, and from 0 the
    // previous is 4. With five minutes or fewer, five steps back would leave the day (5 - 1 - 5 =
    // -1), so that row then accepts any minute.
    const std::vector<Case> cases = {
        {"Ctrl+Shift+Left matches nothing", VK_LEFT, kCtrl | kShift, [] {}, [] { return true; }, true},
        {"Ctrl+Alt+5 matches nothing", '5', kCtrl | kAlt, [] {}, [&] { return chart.days == 1; }, true},
        {"Alt+5 shows five days", '5', kAlt, [] {}, [&] { return chart.days == 5; }},
        {"Alt+5 again changes nothing", '5', kAlt, [] {}, [&] { return chart.days == 5; }},
        {"Alt+0 shows ten days", '0', kAlt, [] {}, [&] { return chart.days == 10; }},
        {"Alt+1 back to one day", '1', kAlt, [] {}, [&] { return chart.days == 1; }},
        {"Esc with the cursor hidden", VK_ESCAPE, 0, [&] { chart.cursorActive = 0; }, [] { return true; }, true},
        {"Esc with the cursor shown", VK_ESCAPE, 0, [&] { chart.cursorActive = 1; },
         [&] { return chart.cursorActive == 0; }},
        {"Left first: today's last minute", VK_LEFT, 0, [&] { chart.cursorActive = 0; },
         [&] { return chart.cursorActive == 1 && chart.cursorDay == 0 && chart.cursorMinute == n0 - 1; }},
        {"Ctrl+Left: five back", VK_LEFT, kCtrl, [] {}, [&] { return chart.cursorMinute == n0 - 1 - 5 || n0 <= 5; }},
        {"Home: the oldest day's first minute", VK_HOME, 0, [] {},
         [&] { return chart.cursorDay == chart.days - 1 && chart.cursorMinute == 0 && chart.mouseMode == 0; }},
        {"End: today's last minute", VK_END, 0, [] {}, [&] { return chart.cursorMinute == n0 - 1; }},
        {"Tab: taken, nothing else", VK_TAB, 0, [] {}, [] { return true; }},
        {"numeric /: next lower pane", 0x6F, 0, [&] { chart.lowerIndex = 4; },
         [&] { return chart.lowerIndex == 0; }},
        {"numeric *: previous lower pane", 0x6A, 0, [&] { chart.lowerIndex = 0; },
         [&] { return chart.lowerIndex == 4; }},
        {"Ctrl+G removes the overlays", 'G', kCtrl, [&] { view.AddOverlay(kIndex); },
         [&] { return view.Overlays().empty(); }},
    };
    for (const Case& c : cases) {
        c.setup();
        EXPECT_EQ(view.RunKey(c.vk, c.mask), !c.passedOn) << c.what;
        EXPECT_TRUE(c.check()) << c.what;
    }

    // Through the window: a key the table passes on reaches the main frame.
    ::SetFocus(view.GetSafeHwnd());
    frame_->keys.clear();
    // With the cursor hidden there is nothing for Esc to close, so the view passes the key on;
    // with it shown, the key would stop at the view and the frame's list would stay empty.
    chart.cursorActive = 0;
    driver_.Key(VK_ESCAPE);
    driver_.RunUntilIdle();
    ASSERT_EQ(frame_->keys.size(), 1u);
    EXPECT_EQ(frame_->keys[0].second, static_cast<WPARAM>(VK_ESCAPE));
    driver_.Key(VK_LEFT);
    driver_.RunUntilIdle();
    // The count still being 1 shows that Left was not passed on, and the cursor coming up shows
    // that it was acted on.
    EXPECT_EQ(frame_->keys.size(), 1u) << "a key of the table stays with the view";
    EXPECT_EQ(chart.cursorActive, 1);
}

// Home puts the keyboard cursor on the oldest day shown; fewer days shown afterwards keep it on a
// day that is still drawn, so the cross-hair stays and the lower pane's title reads its own values.
TEST_F(MinuteView, FewerDaysShownKeepTheKeyboardCursorOnAShownDay) {
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    CTVChart& chart = view.Painter();
    ASSERT_TRUE(view.RunKey('5', kAlt));
    // One before the pane wanted, so that the pane is entered through the key, as a user would,
    // and its indicator is set up on the way.
    chart.lowerIndex = 3;
    ASSERT_TRUE(view.RunKey(0x6F, 0)) << "next lower pane";
    ASSERT_EQ(chart.table[chart.lowerIndex].label, std::string("资金占比"));
    ASSERT_TRUE(view.RunKey(VK_HOME, 0));
    ASSERT_EQ(chart.cursorDay, 4);
    struct Case {
        const char* what;
        UINT vk;
        int days;
    } cases[] = {{"Alt+1", '1', 1}, {"Alt+5, Home, then Alt+3", '3', 3}};
    for (const Case& c : cases) {
        // The first row starts from the state prepared above. It leaves one day shown, so the
        // second row goes back to five days and the oldest of them before it shrinks the view
        // again.
        if (chart.days != 5) {
            ASSERT_TRUE(view.RunKey('5', kAlt));
            ASSERT_TRUE(view.RunKey(VK_HOME, 0));
        }
        ASSERT_TRUE(view.RunKey(c.vk, kAlt)) << c.what;
        ASSERT_EQ(chart.days, c.days) << c.what;
        // The cursor's day counts back from today, so with five days it stands on 4. Three days
        // leave 0 to 2 and the cursor moves to 2; one day leaves just 0. Kept at 4 it would point
        // at a day that is no longer drawn.
        EXPECT_EQ(chart.cursorDay, c.days - 1) << c.what << ": the oldest day still shown";
        EXPECT_EQ(chart.cursorActive, 1) << c.what;
        Paint(view);
        // Read after a paint, since painting is what brings the cursor's value up to date. A value
        // of 0 or more means a minute was found under the cursor.
        EXPECT_GE(chart.cursorValue, 0) << c.what;
        ASSERT_TRUE(chart.indicator && chart.indicator->IsComputed()) << c.what;
    }
}

// Going back takes the last symbol off the list and does not file the one being left; if it did,
// the second press would return to 600003 instead of going on to 600001.
TEST_F(MinuteView, BackspaceWalksBackThroughTheSymbolsShownBefore) {
    CQVMinute& view = Open();
    const CSymbolInfo a(kMarket, "600001"), b(kMarket, "600002"), c(kMarket, "600003");
    for (const CSymbolInfo& s : {a, b, c})
        view.ChangeSymbol(nullptr, s);
    for (const CSymbolInfo& expected : {b, a}) {
        EXPECT_TRUE(view.RunKey(VK_BACK, 0));
        EXPECT_EQ(view.MainModel().symbol, expected);
    }
    // With the list empty the key still counts as handled, so it does not reach the frame, and the
    // symbol stays.
    EXPECT_TRUE(view.RunKey(VK_BACK, 0)) << "taken, with nothing left";
    EXPECT_EQ(view.MainModel().symbol, a);
    driver_.RunUntilIdle();
    // Holds just the two steps back: neither the three changes that came in from outside nor the
    // press that found the list empty told the frame anything.
    EXPECT_EQ(frame_->symbols, (std::vector<CSymbolInfo>{b, a})) << "linked views follow";
}

TEST_F(MinuteView, IndexShortcutsAndAutoOverlay) {
    CQVMinute& view = Open();
    struct Case {
        const char* what;
        UINT command;
        std::string symbol;  // empty: nothing shown
        int lowerType;       // -1: kept
    } cases[] = {
        {"上证综指", 32787, "000001", -1}, {"深证多空", 32810, "399106", 4},
        {"深证ADL", 32809, "399106", 5},   {"32788 has no row", 32788, "", -1},
        {"32811 has no row", 32811, "", -1},
    };
    for (const Case& c : cases) {
        // Each row starts from the same symbol, and the list is measured after this change, so
        // that the change itself does not count as growth.
        view.ChangeSymbol(nullptr, kLateStock);
        const size_t before = view.PreviousSymbols().size();
        EXPECT_TRUE(view.RunCommand(c.command)) << c.what;
        // A command without a row is still taken, but it must leave the shown symbol alone.
        if (c.symbol.empty()) {
            EXPECT_EQ(view.MainModel().symbol, kLateStock) << c.what;
            continue;
        }
        EXPECT_EQ(view.MainModel().symbol.symbol_id, c.symbol) << c.what;
        EXPECT_EQ(view.PreviousSymbols().size(), before) << c.what << ": the list stays";
        // The pane is checked through its type in the table, as the position of a pane in the
        // table is not what the shortcut promises.
        if (c.lowerType >= 0) {
            EXPECT_EQ(view.Painter().table[view.Painter().lowerIndex].type, c.lowerType) << c.what;
        }
    }

    // Auto overlay: service 26 overlays 399001 of 26; service 40 only removes; twice switches off.
    view.ChangeSymbol(nullptr, kStock);
    // The command is a switch. On, it overlays the index that goes with the shown symbol and does
    // so again at each symbol change; off, it removes the overlay.
    EXPECT_TRUE(view.RunCommand(32828));
    ASSERT_EQ(view.Overlays().size(), 1u);
    EXPECT_EQ(view.Overlays()[0]->symbol, kIndex);
    EXPECT_TRUE(view.UpdateMarks(32828).checked);
    view.ChangeSymbol(nullptr, kLateStock);
    ASSERT_EQ(view.Overlays().size(), 1u) << "a new symbol overlays its index again";
    view.RunCommand(32828);
    EXPECT_TRUE(view.Overlays().empty()) << "chosen twice";
    EXPECT_FALSE(view.IsAutoOverlay());
    // The switch is off again at this point, so the command turns it on for a symbol whose service
    // has no index, and no overlay may appear.
    view.ChangeSymbol(nullptr, kFuture);
    view.RunCommand(32828);
    EXPECT_TRUE(view.Overlays().empty()) << "no index for service 40";
}

TEST_F(MinuteView, MenuMarksFollowTheViewsState) {
    CQVMinute& view = Open();
    view.ChangeSymbol(nullptr, kStock);
    // The first symbol replaces an empty view, which is not filed as a previous symbol, so going
    // back stays disabled until the second change.
    EXPECT_FALSE(view.UpdateMarks(32775).enabled) << "no previous symbol";
    EXPECT_FALSE(view.UpdateMarks(32825).enabled) << "no overlay to remove";
    view.ChangeSymbol(nullptr, kLateStock);
    EXPECT_TRUE(view.UpdateMarks(32775).enabled);
    // The same index is added three times on purpose: repeats are not merged, and each counts
    // towards the limit of three.
    for (int i = 0; i < 3; ++i)
        view.AddOverlay(kIndex);
    EXPECT_FALSE(view.UpdateMarks(32827).enabled) << "three overlays";
    EXPECT_TRUE(view.UpdateMarks(32825).enabled);
    view.RunCommand(32835);
    // The ten commands form one radio group. After 32835 is chosen, that entry alone may be
    // checked, and the other nine must read as unchecked.
    for (UINT id = 32831; id <= 32840; ++id) {
        EXPECT_TRUE(view.UpdateMarks(id).radio);
        EXPECT_EQ(view.UpdateMarks(id).checked, id == 32835) << id;
    }
    EXPECT_FALSE(view.UpdateMarks(32821).checked);
    view.RunCommand(32821);
    EXPECT_TRUE(view.UpdateMarks(32821).checked) << "limit scale";
}

TEST_F(MinuteView, AddOverlayGoesThroughTheSymbolPickerAndStopsAtThree) {
    CQVMinute& view = Open();
    view.ChangeSymbol(nullptr, kStock);
    // Fills the view up to the limit, so that the key below asks for a fourth overlay.
    for (int i = 0; i < 3; ++i)
        view.AddOverlay(kIndex);
    std::vector<std::string> boxes;
    // The message box blocks RunKey until it is answered, so the answer is queued first. If no box
    // comes up, nothing is recorded and the count at the end fails.
    driver_.Script([&] {
        if (HWND d = qvp::ActiveModalDialog()) {
            // 0xFFFF is the id a standard message box gives to its text.
            char text[256] = {};
            ::GetWindowText(::GetDlgItem(d, 0xFFFF), text, sizeof text);
            boxes.push_back(text);
            qvp::AnswerDialog(d, IDOK);
        }
    });
    EXPECT_TRUE(view.RunKey('O', kCtrl));
    EXPECT_EQ(view.Overlays().size(), 3u);
    EXPECT_EQ(boxes.size(), 1u) << "the message box of the fourth overlay";
}

TEST_F(MinuteView, RefillAsksForTheShownDaysOnlyWhenAllAreKnown) {
    CQVMinute& view = Open();
    Show(view, kStock, kDrawQuote);
    // Counts the minute file requests the peer has received for kStock; other requests and other
    // symbols add 0.
    auto asked = [this] {
        size_t n = 0;
        for (const qvtest::QuoteSimRequest& r : PeerRequests())
            n += r.symbol == kStock.symbol_id && r.function_no == CMinFileRequest::FUNCID;
        return n;
    };
    // Loading the symbol may already have asked for the file, so the test compares with this count
    // and not with zero.
    const size_t before = asked();
    const std::vector<qvb::xdate> known = view.MainModel().tradeDays;
    ASSERT_GE(known.size(), 1u);
    // Cuts the known trading days to three at most, so that five shown days cannot all be known.
    // The day count is then written straight to the painter, which avoids the loading that
    // SetShownDays would start.
    view.MainModel().tradeDays.resize(std::min<size_t>(known.size(), 3));
    view.Painter().days = 5;
    view.RunCommand(32852);
    view.Painter().days = 1;
    view.RunCommand(32852);
    // That nothing was asked cannot be waited for. So the command that should stay silent runs
    // first and one that must ask runs second: once the second request is at the peer, a total of
    // just one more shows that the first sent none.
    ASSERT_TRUE(PumpUntil([&] { return asked() > before; })) << "one day shown and known: asked again";
    EXPECT_EQ(asked(), before + 1) << "five days shown and three known ask nothing";
}

}  // namespace
}  // namespace minutetest
