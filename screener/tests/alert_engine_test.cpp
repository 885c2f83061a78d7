// The alert engine on the real feed: the quote check over sequences of quotes, the formula pass
// on its worker, and a quote from the peer that crosses an up-break price.
#include "screener/tests/alert_fixture.h"

#include "feed/dm_intraday_api.h"
#include "feed/session/messages/file_messages.h"

namespace alerttest {
namespace {

using AlertEngine = AlertPeer;

struct Tick {
    double price;
    double turnover = 0;
    double premium = 0;
};

TEST_F(AlertEngine, QuoteCheckFiresOnSequences) {
    struct Case {
        const char* name;
        float up;
        uint8_t upHint;
        float down;
        uint8_t downHint;
        float turnover;
        float premium;
        std::vector<Tick> ticks;
        std::vector<int> kinds;
    };
    const std::vector<Case> cases = {
        {"first quote already above the up price", 11, 0, 0, 0, 0, 0, {{11.5}}, {1}},
        {"first quote already below the down price", 0, 0, 9, 1, 0, 0, {{8.5}}, {5}},
        {"an unchanged price fires no second break", 11, 0, 0, 0, 0, 0, {{11.5}, {11.5}}, {1}},
        {"staying above fires once", 11, 0, 0, 0, 0, 0, {{10}, {11.5}, {11.8}, {12}}, {1}},
        {"back to the price and above again fires twice", 11, 0, 0, 0, 0, 0, {{11.5}, {10.8}, {11}, {11.2}}, {1, 1}},
        {"touching the up price is no break", 11, 0, 0, 0, 0, 0, {{10}, {11}}, {}},
        {"falling through the down price after a quote above it", 0, 0, 9, 0, 0, 0, {{9.5}, {9}, {8.9}}, {4}},
        {"hints select the kinds", 11, 2, 9, 2, 0, 0, {{12}, {8}}, {3, 6}},
        {"a hint other than 1 or 2 counts as none", 11, 7, 0, 0, 0, 0, {{12}}, {1}},
        {"up hint buy", 11, 1, 0, 0, 0, 0, {{12}}, {2}},
        {"a zero price checks nothing", 11, 0, 9, 0, 0, 0, {{0}}, {}},
        {"turnover fires once when reached", 0, 0, 0, 0, 5, 0, {{10, 3}, {10, 5}, {10, 6}, {10, 2}, {10, 7}}, {7}},
        {"premium fires again after it stopped holding", 0, 0, 0, 0, 0, 2,
         {{10, 0, 3}, {10, 0, 3}, {10, 0, 1}, {10, 0, 2.5}}, {8, 8}},
        {"a rate of 0 leaves the premium latch alone", 0, 0, 0, 0, 0, 2, {{10, 0, 3}, {10, 0, 0}, {10, 0, 3}}, {8}},
    };
    for (const Case& c : cases) {
        CQVAlert alert;
        std::shared_ptr<Heard> heard = Listen(alert);
        tagPVAlert* record = alert.AddPVAlert(Stock(1));
        record->upPrice = c.up;
        record->upHint = c.upHint;
        record->downPrice = c.down;
        record->downHint = c.downHint;
        record->turnover = c.turnover;
        record->premium = c.premium;
        alert.Start();
        for (const Tick& t : c.ticks)
            DispatchQuotes({Stock(1)}, {{{125, t.price}, {129, 10}, {410, 500}, {190, t.turnover}, {169, t.premium}}});
        alert.Stop();
        EXPECT_EQ(heard->Kinds(), c.kinds) << c.name;
    }
}

// Each quote kind with a first quote just below, at and just above its threshold: the breaks
// need the price past the threshold, the rates fire once they reach it.
TEST_F(AlertEngine, EveryQuoteKindAtItsThreshold) {
    struct Case {
        const char* name;
        float tagPVAlert::*limit;  // the record's threshold
        double Tick::*input;       // the quote's value set against it
        float threshold;
        double value;
        std::vector<int> kinds;
    };
    constexpr auto kUp = &tagPVAlert::upPrice;
    constexpr auto kDown = &tagPVAlert::downPrice;
    constexpr auto kTurnover = &tagPVAlert::turnover;
    constexpr auto kPremium = &tagPVAlert::premium;
    const std::vector<Case> cases = {
        {"price just below the up price", kUp, &Tick::price, 11, 10.99, {}},
        {"price at the up price", kUp, &Tick::price, 11, 11, {}},
        {"price just above the up price", kUp, &Tick::price, 11, 11.01, {1}},
        {"price just below the down price", kDown, &Tick::price, 9, 8.99, {4}},
        {"price at the down price", kDown, &Tick::price, 9, 9, {}},
        {"price just above the down price", kDown, &Tick::price, 9, 9.01, {}},
        {"turnover just below its rate", kTurnover, &Tick::turnover, 2.5, 2.49, {}},
        {"turnover at its rate", kTurnover, &Tick::turnover, 2.5, 2.5, {7}},
        {"turnover just above its rate", kTurnover, &Tick::turnover, 2.5, 2.51, {7}},
        {"premium just below its rate", kPremium, &Tick::premium, 1.5, 1.49, {}},
        {"premium at its rate", kPremium, &Tick::premium, 1.5, 1.5, {8}},
        {"premium just above its rate", kPremium, &Tick::premium, 1.5, 1.51, {8}},
    };
    for (const Case& c : cases) {
        CQVAlert alert;
        std::shared_ptr<Heard> heard = Listen(alert);
        tagPVAlert* record = alert.AddPVAlert(Stock(1));
        record->*c.limit = c.threshold;
        Tick tick{10};
        tick.*c.input = c.value;
        alert.Start();
        DispatchQuotes({Stock(1)},
                       {{{125, tick.price}, {129, 10}, {410, 500}, {190, tick.turnover}, {169, tick.premium}}});
        alert.Stop();
        EXPECT_EQ(heard->Kinds(), c.kinds) << c.name;
    }
}

TEST_F(AlertEngine, AResultCarriesTheRecordAndTheQuote) {
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(Stock(12))->upPrice = 11;
    alert.Start();
    qvp::TestWallTime clock(MarketDayMorning());
    // Another symbol in the same record set, and a symbol without an alert, change nothing.
    DispatchQuotes({Stock(2), Stock(12)}, {{{125, 20.0}, {410, 1.0}}, {{125, 11.25}, {410, 1234.0}}});
    alert.Stop();
    const std::vector<tagAlertResult> fired = heard->Take();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].kind, kAlertUpBreak);
    EXPECT_EQ(fired[0].market, kShanghai);
    EXPECT_EQ(fired[0].symbol, Stock(12).symbol_id);
    EXPECT_EQ(fired[0].name, "股票12");
    EXPECT_EQ(fired[0].time, "10:00");
    EXPECT_EQ(fired[0].price, "11.25");
    EXPECT_EQ(fired[0].volume, "1234");
    EXPECT_EQ(fired[0].text, "价位上破");
    EXPECT_TRUE(fired[0].formula.empty());
}

TEST_F(AlertEngine, SetsOfOtherFieldTablesAreEachReadByTheirOwn) {
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(Stock(1))->upPrice = 11;
    alert.Start();
    qvp::TestWallTime clock(MarketDayMorning());
    // The same items in another order, then with one more item in front, then the first table
    // again: each set is read at its own offsets, also after one of another table.
    DispatchQuotes({Stock(1)}, {{{125, 10.5}, {410, 100.0}}});
    DispatchQuotes({Stock(1)}, {{{410, 2000.0}, {125, 11.25}}});
    DispatchQuotes({Stock(1)}, {{{129, 10.0}, {410, 3000.0}, {125, 10.75}}});
    DispatchQuotes({Stock(1)}, {{{125, 11.5}, {410, 4000.0}}});
    alert.Stop();
    const std::vector<tagAlertResult> fired = heard->Take();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].price, "11.25");
    EXPECT_EQ(fired[0].volume, "2000");
    EXPECT_EQ(fired[1].price, "11.50");
    EXPECT_EQ(fired[1].volume, "4000");
    EXPECT_FLOAT_EQ(alert.FindPVAlert(Stock(1))->referencePrice, 10.0f);
}

TEST_F(AlertEngine, AFieldReachingPastTheRecordIsNotRead) {
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(Stock(1))->upPrice = 11;
    alert.Start();
    qvb::recordset set = QuoteRecords({{{410, 5.0}, {125, 0.0}}, {{410, 6.0}, {125, 12.0}}});
    // A peer's table may place a field anywhere: the price's points past the record, at the
    // next record's price.
    auto* price = const_cast<qvb::fieldinfo*>(set.get_fieldinfo(1));
    price->offset = static_cast<uint16_t>(price->offset + set.get_recsize());
    auto* event = new CMultiMemoryRecoveryEvent;
    event->symbols = {Stock(1), Stock(2)};
    event->records = set;
    qvb::ref_ptr<CEventBase> ref(event);
    CQVSession::ProcessDataEvent(ref);
    EXPECT_TRUE(heard->Take().empty());
    // The volume beside it is still taken.
    EXPECT_FLOAT_EQ(alert.FindPVAlert(Stock(1))->volume, 5.0f);
    alert.Stop();
}

TEST_F(AlertEngine, AnEmptyRecordSetChecksNothing) {
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(Stock(1))->upPrice = 11;
    alert.Start();
    // What a failed read hands every observer.
    auto* event = new CMultiMemoryRecoveryEvent;
    event->symbols = {Stock(1)};
    qvb::ref_ptr<CEventBase> ref(event);
    EXPECT_NO_THROW(CQVSession::ProcessDataEvent(ref));
    alert.Stop();
    EXPECT_TRUE(heard->Take().empty());
}

TEST_F(AlertEngine, StoppedEngineChecksNothing) {
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(Stock(1))->upPrice = 11;
    alert.Start();
    alert.Stop();
    DispatchQuotes({Stock(1)}, {{{125, 12.0}}});
    EXPECT_TRUE(heard->Take().empty());
}

// The formula pass: stock k closes at 10 + k on the market day; "CLOSEMIN" holds when the close
// is at least N.
class AlertWorker : public AlertPeer {
protected:
    void WaitPass(CQVAlert& alert) {
        ASSERT_TRUE(PumpUntil([&] { return !alert.IsWorkerRunning(); }, 30000)) << "the pass did not end";
    }
};

TEST_F(AlertWorker, FiresForASymbolWithABarDatedToday) {
    qvp::TestWallTime clock(MarketDayMorning());
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.SetSymbolWait(0);
    alert.AddPVAlert(Stock(1));
    alert.AddPVAlert(Stock(screentest::kNoHistory));
    alert.AddPVAlert(Stock(5));
    alert.AddFormulaAlert("CLOSEMIN")->params = {13};
    alert.AddFormulaAlert("RISE")->enabled = false;
    alert.Start();
    ASSERT_NO_FATAL_FAILURE(WaitPass(alert));
    alert.Stop();
    const std::vector<tagAlertResult> fired = heard->Take();
    ASSERT_EQ(fired.size(), 1u) << "stock 5 closes at 15; stock 1 at 11 and stock 20 has no history";
    EXPECT_EQ(fired[0].kind, kAlertFormula);
    EXPECT_EQ(fired[0].symbol, Stock(5).symbol_id);
    EXPECT_EQ(fired[0].text, "收盘价不低于");
}

TEST_F(AlertWorker, NoBarDatedTodayFiresNothing) {
    std::tm later = MarketDayMorning();
    later.tm_mday = 18;  // the Monday after: no bar yet
    qvp::TestWallTime clock(later);
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.SetSymbolWait(0);
    alert.AddPVAlert(Stock(5));
    alert.AddFormulaAlert("CLOSEMIN")->params = {1};
    alert.Start();
    ASSERT_NO_FATAL_FAILURE(WaitPass(alert));
    alert.Stop();
    EXPECT_TRUE(heard->Take().empty());
}

TEST_F(AlertWorker, ARefusedEvaluationFiresNothing) {
    qvp::TestWallTime clock(MarketDayMorning());
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.SetSymbolWait(0);
    alert.AddPVAlert(Stock(5));
    alert.AddPVAlert(Stock(6));
    alert.AddFormulaAlert("CLOSEMIN");  // no parameter value for N: the engine refuses
    alert.Start();
    ASSERT_NO_FATAL_FAILURE(WaitPass(alert));
    alert.Stop();
    EXPECT_TRUE(heard->Take().empty());
}

TEST_F(AlertWorker, AFormulaMissingFromTheTableStopsTheStart) {
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(Stock(5))->upPrice = 11;
    alert.AddFormulaAlert("GONE");
    std::string text;
    AnswerBox(&text);
    alert.Start();
    EXPECT_EQ(text, "读取\"GONE\"选股公式信息失败！");
    EXPECT_FALSE(alert.IsWorkerRunning());
    // The quote check still runs.
    EXPECT_EQ(heard->Kinds(), std::vector<int>{}) << "no quote yet";
    DispatchQuotes({Stock(5)}, {{{125, 12.0}}});
    EXPECT_EQ(heard->Kinds(), std::vector<int>{kAlertUpBreak});
    alert.Stop();
}

TEST_F(AlertWorker, StopDuringAPassEndsItPromptly) {
    qvp::TestWallTime clock(MarketDayMorning());
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    for (int k = 1; k <= 19; ++k)
        alert.AddPVAlert(Stock(k));
    alert.AddFormulaAlert("CLOSEMIN")->params = {1};
    alert.Start();  // 100 ms before each symbol: the pass takes about two seconds
    ASSERT_TRUE(alert.IsWorkerRunning());
    alert.Stop();
    EXPECT_FALSE(alert.IsWorkerRunning());
    EXPECT_LT(heard->Take().size(), 19u);
    // A second start after the stop makes a new pass.
    alert.SetSymbolWait(0);
    alert.Start();
    ASSERT_NO_FATAL_FAILURE(WaitPass(alert));
    alert.Stop();
    EXPECT_GE(heard->Take().size(), 19u);
}

TEST_F(AlertEngine, AQuoteFromThePeerCrossingTheUpPriceFires) {
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(Stock(1))->upPrice = 11;
    alert.Start();
    // The peer answers the engine's request for the quote first, below the up price.
    CMemoryResponse response;
    response.entries.push_back({Stock(1).service_id, Stock(1).symbol_id, QuoteRecords({{{125, 10.5}}})});
    ASSERT_TRUE(PumpUntil([&] { return sim_.Send(CMemoryResponse::FUNCID, 0, "^MULTI", Body(response)); }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return alert.FindPVAlert(Stock(1))->lastPrice > 10; }, 30000)) << "no quote answer";
    EXPECT_TRUE(heard->Take().empty());
    CMemoryBroadcast broadcast(0, Stock(1));
    broadcast.record = QuoteRecords({{{125, 11.5}, {410, 300.0}}});
    ASSERT_TRUE(PumpUntil([&] {
        return sim_.Send(CMemoryBroadcast::FUNCID, Stock(1).service_id, Stock(1).symbol_id, Body(broadcast));
    }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return !heard->Take().empty(); }, 60000)) << "no alert from the peer's quote";
    alert.Stop();
    const std::vector<tagAlertResult> fired = heard->Take();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].kind, kAlertUpBreak);
    EXPECT_EQ(fired[0].price, "11.50");
}

}  // namespace
}  // namespace alerttest

namespace alerttest {
namespace {

// Minutes of the market day from the peer, in a layout with the volume and amount the average
// line is made of, reach the engine through their recovery and new-minute events.
// A minute of the day: its price and the day's running volume and amount up to it.
struct Minute {
    double price;
    double volume;
    double amount;
};

class AlertCross : public AlertPeer {
protected:
    void AdjustMarket(qvtest::MarketFiles& market) const override {
        const std::string from = "MIN=143,125\n";
        const size_t at = market.config.find(from);
        ASSERT_NE(at, std::string::npos);
        market.config.replace(at, from.size(), "MIN=32769,143,125,401,420\n");
    }

    static qvb::xdate Day() { return qvb::xdate(screentest::kDay); }
    static unsigned Held(const CSymbolInfo& s, const qvb::xdate& day = Day()) {
        unsigned n = 0;
        DM_GetMinDataCount(n, s, day, false);
        return n;
    }
    // From now on the peer answers every request for minutes of the market day with these,
    // from the first minute on. The store takes only an answer to a request of its own: an
    // answer sent unasked is refused, so the test lets the engine's check ask.
    bool SeedMinutes(const std::vector<Minute>& minutes, const qvb::xdate& day = Day()) {
        std::vector<Quote> rows;
        for (size_t i = 0; i < minutes.size(); ++i)
            rows.push_back({{32769, static_cast<double>(i)},
                            {125, minutes[i].price},
                            {401, minutes[i].volume},
                            {420, minutes[i].amount}});
        CMinFileResponse response(0, CSymbolInfo());
        response.date = day;
        response.begin_time = qvb::xtime(93000);
        response.end_time = qvb::xtime(150000);
        response.records = QuoteRecords(rows);
        return sim_.Seed(CMinFileRequest::FUNCID, CMinFileResponse::FUNCID, Body(response));
    }
    // A new minute of the symbol: the store asks for the day again at the engine's check, and
    // the test waits until the answer is held and its recovery event dispatched.
    bool NewMinute(const CSymbolInfo& s, unsigned expected) {
        DM_bDisableMinStatus(Day(), s);
        DispatchNewMinute(s);
        return PumpUntil([&] { return Held(s) == expected; }, 30000);
    }
    static void DispatchNewMinute(const CSymbolInfo& s) {
        auto* event = new CNewMinEvent;
        event->service_id = s.service_id;
        event->symbol_id = s.symbol_id;
        qvb::ref_ptr<CEventBase> ref(event);
        CQVSession::ProcessDataEvent(ref);
    }
    static std::vector<std::string> Texts(const std::vector<tagAlertResult>& fired) {
        std::vector<std::string> out;
        for (const tagAlertResult& r : fired)
            out.push_back(r.symbol + " " + std::to_string(r.kind) + " " + r.time + " " + r.text);
        return out;
    }
};

// Every minute's average is 10.00 (running amount over running volume). Minute 0 is 09:30.
TEST_F(AlertCross, TheLastTwoFinishedMinutesCrossingTheAverageFireTimedAtTheSecond) {
    const CSymbolInfo checked = Stock(11);
    const CSymbolInfo unchecked = Stock(12);
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(checked)->cross = 1;
    alert.AddPVAlert(unchecked)->upPrice = 100;
    const std::vector<Minute> day = {{9.9, 100, 1000}, {10.0, 200, 2000}, {9.0, 300, 3000}, {9.5, 400, 4000},
                                     {9.6, 500, 5000}};
    auto first = [&day](size_t n) { return std::vector<Minute>(day.begin(), day.begin() + static_cast<long>(n)); };

    // Two minutes are too few; the start's check asks for them.
    ASSERT_TRUE(SeedMinutes(first(2)));
    alert.Start();
    ASSERT_TRUE(PumpUntil([&] { return Held(checked) == 2; }, 30000));
    EXPECT_TRUE(heard->Take().empty());

    struct Step {
        const char* name;
        size_t minutes;
        std::vector<std::string> fired;  // all so far
    };
    const std::vector<Step> steps = {
        {"below then on the average: golden", 3, {"600001 9 09:31 分时出现金叉"}},
        {"above then below: dead", 4, {"600001 9 09:31 分时出现金叉", "600001 10 09:32 分时出现死叉"}},
        {"below twice: none", 5, {"600001 9 09:31 分时出现金叉", "600001 10 09:32 分时出现死叉"}},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(SeedMinutes(first(step.minutes)));
        ASSERT_TRUE(NewMinute(checked, static_cast<unsigned>(step.minutes))) << step.name;
        // The check runs once the held minutes' recovery reaches the engine, after they are held.
        EXPECT_TRUE(PumpUntil([&] { return heard->Take().size() >= step.fired.size(); }, 30000))
            << step.name << ": no alert came";
        EXPECT_EQ(Texts(heard->Take()), step.fired) << step.name;
        // The same count again checks nothing.
        DispatchNewMinute(checked);
        EXPECT_EQ(Texts(heard->Take()), step.fired) << step.name;
    }

    // Without the flag the engine asks for no minutes, and the same minutes fire nothing.
    unsigned held = 0;
    EXPECT_FALSE(DM_bGetMinState(qvb::xdate(screentest::kDay), unchecked));
    DM_GetMinDataCount(held, unchecked, Day(), true);
    ASSERT_TRUE(PumpUntil([&] { return Held(unchecked) == day.size(); }, 30000));
    DispatchNewMinute(unchecked);
    EXPECT_EQ(heard->Take().size(), 2u);
    alert.Stop();
}

// A terminal left running overnight: on the market's new day the records of that market check
// the new day's minutes, and their turnover alert may fire again; another market's records keep
// their day.
TEST_F(AlertCross, ANewTradingDayChecksItsOwnMinutesAndTurnoverAgain) {
    const CSymbolInfo crossed = Stock(11);
    const CSymbolInfo turnover = Stock(12);
    const CSymbolInfo otherMarket = Stock(1);
    ASSERT_NE(otherMarket.service_id, turnover.service_id);
    CQVAlert alert;
    std::shared_ptr<Heard> heard = Listen(alert);
    alert.AddPVAlert(crossed)->cross = 1;
    alert.AddPVAlert(turnover)->turnover = 5;
    alert.AddPVAlert(otherMarket)->turnover = 5;
    auto quoteTurnover = [&] {
        DispatchQuotes({turnover, otherMarket}, {{{125, 10}, {190, 6}}, {{125, 10}, {190, 6}}});
    };
    // Quote alerts carry the clock's time; the cross its minute's.
    auto fired = [&] {
        std::vector<std::string> out;
        for (const tagAlertResult& r : heard->Take())
            out.push_back(r.symbol + " " + std::to_string(r.kind) + (r.kind == kAlertTurnover ? "" : " " + r.time));
        return out;
    };

    // The first day's minutes stay above their average: no cross.
    ASSERT_TRUE(SeedMinutes({{10.1, 100, 1000}, {10.2, 200, 2000}, {10.3, 300, 3000}}));
    alert.Start();
    ASSERT_TRUE(PumpUntil([&] { return Held(crossed) == 3; }, 30000));
    quoteTurnover();
    quoteTurnover();
    std::vector<std::string> expected = {"600002 7", "000001 7"};
    EXPECT_EQ(fired(), expected) << "turnover once on the first day";

    const qvb::xdate next(20240318);
    ASSERT_TRUE(SeedMinutes({{9.9, 100, 1000}, {10.0, 200, 2000}, {9.0, 300, 3000}}, next));
    ASSERT_TRUE(SendStatus(next.get_date(), 1));
    ASSERT_TRUE(PumpUntil([&] { return Held(crossed, next) == 3; }, 30000)) << "the new day's minutes";
    ASSERT_TRUE(PumpUntil([&] { return heard->Take().size() > expected.size(); }, 30000))
        << "no alert from the new day's minutes";
    expected.push_back("600001 9 09:31");
    EXPECT_EQ(fired(), expected) << "the new day's minutes are asked for and checked";
    quoteTurnover();
    expected.push_back("600002 7");
    EXPECT_EQ(fired(), expected) << "turnover once a day, for the market whose day it is";
    alert.Stop();
}

}  // namespace
}  // namespace alerttest
