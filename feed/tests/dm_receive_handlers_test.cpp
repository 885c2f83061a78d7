// The data module's receive handlers over real stores on an install tree: the target looked up,
// the message handed to its store, and the events of what the store took posted by the handler
// alone (none for an unknown target or a refusal).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/event_queue.h"
#include "base/market_status_messages.h"
#include "feed/dm_api.h"
#include "feed/session/data_module.h"
#include "feed/session/dispatch.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"
#include "feed/tests/intraday_fixture.h"
#include "platform/sys/sync.h"
#include "tests/support/install_tree.h"
#include "tests/support/record_sets.h"

namespace {

constexpr uint8_t kMarket = feedtest::kIntradayMarket;

// Empties the queue: events are read until QvReadEvent finds none, so each call returns just what
// was posted since the last one. The tests rely on this to tell the events of one step from those
// of the next.
std::vector<qvb::ref_ptr<CEventBase>> rh_events() {
    std::vector<qvb::ref_ptr<CEventBase>> out;
    qvb::ref_ptr<CEventBase> e;
    while (QvReadEvent(e)) {
        out.push_back(e);
    }
    return out;
}

// Keeps the queue's order, so comparing the result with a list of types checks the sequence as
// well as the contents.
std::vector<int32_t> rh_types(const std::vector<qvb::ref_ptr<CEventBase>>& events) {
    std::vector<int32_t> out;
    for (const auto& e : events) {
        out.push_back(e->type_code);
    }
    return out;
}

// A message with nothing set but its target; the caller fills in the body its handler needs. The
// ref_ptr owns it, so callers can pass it straight into a handler.
template <class T>
qvb::ref_ptr<T> rh_message(const CSymbolInfo& target) {
    return qvb::ref_ptr<T>(new T(5, target));
}

// A real-time record the quote memory takes: price, time and running volume.
qvb::recordset rh_quote(double price, uint32_t time, double volume) {
    return feedtest::OneRecord({{125, price}, {143, time}, {401, volume}}, 2);
}

// The time is fixed at 09:30:01, written as the number 93001, which the status case below expects
// back from the event.
CMarketStatus rh_status(const char* text, uint8_t state, const qvb::xdate& date) {
    CMarketStatus s;
    s.status_text = text;
    s.market_date = date;
    s.time = qvb::xtime(93001);
    s.state = state;
    return s;
}

// The offline module with the intraday market (minute, TMK and tick layouts) of QVDM.INI.
class ReceiveHandlers : public ::testing::Test {
protected:
    // The market and QVDM.INI are on disk before DM_bInitialize runs, and the event queue exists
    // before the module that posts to it. The last step drops whatever the start itself posted, so
    // a test sees only its own events. An ASSERT that fails here keeps the test body from running.
    void SetUp() override {
        tree_.write_market(feedtest::IntradayMarket());
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=31\n");
        QvInitEventQueue();
        ASSERT_TRUE(DM_bInitialize());
        dm_ = CDataModule::GetInstance();
        ASSERT_EQ(dm_->dmGetMarket(kMarket, market_), DM_OK);
        today_ = market_->GetMarketDate();
        QvClearEvents();
    }
    // The module goes first and the queue is emptied after it, so events posted during the release
    // do not reach the next test.
    void TearDown() override {
        DM_bUninitialize();
        QvClearEvents();
    }

    // A failed lookup is reported with the id but does not stop the test, and the callers use the
    // result at once, so pass only ids the market is meant to know.
    qvb::ref_ptr<CDMSymbol> symbol(const std::string& id) {
        qvb::ref_ptr<CDMSymbol> out;
        EXPECT_EQ(market_->dmGetSymbol(id, out), DM_OK) << id;
        return out;
    }
    // Trading, as the status broadcast would set it, so that quotes make minute and TMK bars.
    void trading(uint32_t time) {
        // Both dates are the market's own day, so the day does not change; only the state and then
        // the clock are set. A later call with another time moves the clock on, as the walk test
        // does from 93010 to 93310.
        market_->vSetMarketStatus(2, today_, today_);
        market_->vSetMarketTime(qvb::xtime(time));
    }
    // The tick, minute and TMK stores of the symbol, made as a view's first read makes them.
    void open_stores(const std::string& id) {
        // These references end with the function, yet later quotes still post tick, minute and TMK
        // events, so the tests depend on the stores outliving them. An ASSERT that fails here
        // leaves only this helper, not the test that called it.
        qvb::ref_ptr<CDMTickFile> ticks;
        qvb::ref_ptr<CDMMinFile> minutes;
        qvb::ref_ptr<CDMTmkFile> bars;
        ASSERT_EQ(symbol(id)->dmGetTickFile(ticks, false), DM_OK);
        ASSERT_EQ(symbol(id)->dmGetMinFile(minutes, false), DM_OK);
        ASSERT_EQ(symbol(id)->dmGetTmkFile(bars, false), DM_OK);
    }
    // Calls the handler directly on the test's thread, without packing or dispatch, so its events
    // are already in the queue when this returns the handler's code.
    int broadcast(const std::string& id, const qvb::recordset& record) {
        auto m = rh_message<CMemoryBroadcast>(CSymbolInfo(kMarket, id));
        m->record = record;
        return dm_->dmRecvMemoryBroadcast(m);
    }

    // Declared first and so destroyed last: the install tree is still there when the market
    // reference below is let go.
    qvtest::InstallTree tree_;
    // A plain pointer taken after DM_bInitialize and valid only until the module is released. A
    // test that releases the module itself must not use it afterwards.
    CDataModule* dm_ = nullptr;
    qvb::ref_ptr<CDMMarket> market_;
    qvb::xdate today_;
};

// One handler with a message its real store takes, the event it posts and what that carries.
struct TakenCase {
    const char* name;
    int32_t event_type;
    // Builds and fills the message, hands it to the handler and returns the handler's code.
    std::function<int(CDataModule&, const CSymbolInfo&)> handle;
    // Casts the event, unchecked, to the class that belongs to event_type, so the two must be
    // changed together.
    std::function<void(const CEventBase&)> carried;
};

// The status row captures the date by value, because the returned functions are called after this
// function has ended and must not refer to its parameter.
std::vector<TakenCase> rh_taken_cases(const qvb::xdate& today) {
    using DM = CDataModule;
    return {
        {"0x2000 memory broadcast", QVEV_NEW_MEMORY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = rh_message<CMemoryBroadcast>(t);
             m->record = rh_quote(10.5, 93010, 5);
             return dm.dmRecvMemoryBroadcast(m);
         },
         [](const CEventBase& e) {
             // The event lists item numbers, not values. The symbol had no quote before, so a
             // price of 10.5 is a change and item 125 has to be among them.
             const auto& items = static_cast<const CNewMemoryEvent&>(e).items;
             EXPECT_NE(std::find(items.begin(), items.end(), 125), items.end()) << "the price changed";
         }},
        {"0x200A signal broadcast", QVEV_NEW_SIGNAL,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = rh_message<CSignalBroadcast>(t);
             // One record with a single 4-byte field is enough: the check below counts the records
             // and does not look at the value.
             m->record = testsets::make({{125, 4}}, {"01000000"});
             return dm.dmRecvSignalBroadcast(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CNewSignalEvent&>(e).records.get_reccount(), 1u); }},
        {"0x200B trade-signal broadcast", QVEV_NEW_TRADE_SIGNAL,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = rh_message<CTradeSignalBroadcast>(t);
             m->records.resize(2);
             // One symbol for each of the two rows, so the event must carry two lists of equal
             // length.
             m->symbols = {CSymbolInfo(kMarket, "600001"), CSymbolInfo(kMarket, "600002")};
             return dm.dmRecvTradeSignalBroadcast(m);
         },
         [](const CEventBase& e) {
             const auto& ev = static_cast<const CNewTradeSignalEvent&>(e);
             EXPECT_EQ(ev.signals.size(), 2u);
             EXPECT_EQ(ev.symbols.size(), 2u);
         }},
        {"0x2051 trade-signal response", QVEV_TRADE_SIGNAL_RECOVERY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = rh_message<CTradeSignalResponse>(t);
             m->records.resize(1);
             return dm.dmRecvTradeSignalResponse(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CNewTradeSignalEvent&>(e).signals.size(), 1u); }},
        {"0x200C rank broadcast", QVEV_NEW_RANK_DATA,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = rh_message<CRankDataBroadcast>(t);
             // The rows keep their default contents, since only their number is checked. This case
             // sends 3 and the response case after it sends 2 for the same target, so an event
             // that gathered rows over both messages would show 5 instead of 2.
             m->records.resize(3);
             return dm.dmRecvRankDataBroadcast(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CNewRankDataEvent&>(e).rows.size(), 3u); }},
        {"0x2053 rank response", QVEV_RANK_DATA_RECOVERY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = rh_message<CRankDataResponse>(t);
             m->records.resize(2);
             return dm.dmRecvRankDataResponse(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CNewRankDataEvent&>(e).rows.size(), 2u); }},
        {"0x2F08 market status", QVEV_MARKET_STATUS,
         [today](DM& dm, const CSymbolInfo& t) {
             auto m = rh_message<CMarketStatusBroadcast>(t);
             m->SetMarketStatus(rh_status("open", 2, today));
             return dm.dmRecvMarketStatusBroadcast(m);
         },
         [today](const CEventBase& e) {
             const auto& ev = static_cast<const CMarketStatusEvent&>(e);
             EXPECT_EQ(ev.status_text, "open");
             EXPECT_EQ(ev.market_date, today);
             EXPECT_EQ(ev.time.get_time(), 93001u);
             EXPECT_EQ(ev.status, 2);
         }},
    };
}

TEST_F(ReceiveHandlers, AMessageTheStoreTakesPostsItsEventWithTheMessagesTarget) {
    // The cases share one module and run in order, so each starts with what the earlier ones left
    // in the stores. Reading the events inside the loop keeps them from being counted for the next
    // case.
    for (const TakenCase& c : rh_taken_cases(today_)) {
        SCOPED_TRACE(c.name);
        // One target serves every case. For the memory broadcast it names a symbol to be found;
        // the other handlers look up only the market, and the id just has to come back in the
        // event.
        const CSymbolInfo target(kMarket, "600001");
        EXPECT_EQ(c.handle(*dm_, target), DM_OK);
        const std::vector<qvb::ref_ptr<CEventBase>> events = rh_events();
        // The market's own status-change event (25) may come first; the handler's is the last.
        ASSERT_FALSE(events.empty());
        const CEventBase& e = *events.back();
        EXPECT_EQ(e.type_code, c.event_type);
        EXPECT_EQ(e.service_id, kMarket);
        EXPECT_EQ(e.symbol_id, "600001");
        c.carried(e);
    }
}

// Every handler with a message for a target that is not there.
struct UnknownCase {
    const char* name;
    bool symbol_target;  // else the market alone is looked up
    std::function<int(CDataModule&, const CSymbolInfo&)> handle;
};

// Wraps a handler so that handlers of different message types fit in one table. T is deduced from
// the handler's parameter, so the message always has the matching type. It carries only its
// target, which is all a failed lookup needs.
template <class T>
std::function<int(CDataModule&, const CSymbolInfo&)> rh_handle(int (CDataModule::*handler)(const qvb::ref_ptr<T>&)) {
    return [handler](CDataModule& dm, const CSymbolInfo& t) { return (dm.*handler)(rh_message<T>(t)); };
}

TEST_F(ReceiveHandlers, AnUnknownMarketOrSymbolAnswers103AndPostsNothing) {
    using DM = CDataModule;
    // The flag in each row says how far the lookup goes: true for handlers that need the symbol as
    // well, false for those that stop at the market.
    const UnknownCase handlers[] = {
        {"0x2000 memory broadcast", true, rh_handle(&DM::dmRecvMemoryBroadcast)},
        {"0x200A signal broadcast", false, rh_handle(&DM::dmRecvSignalBroadcast)},
        {"0x204F signal response", false, rh_handle(&DM::dmRecvSignalResponse)},
        {"0x200B trade-signal broadcast", false, rh_handle(&DM::dmRecvTradeSignalBroadcast)},
        {"0x2051 trade-signal response", false, rh_handle(&DM::dmRecvTradeSignalResponse)},
        {"0x200C rank broadcast", false, rh_handle(&DM::dmRecvRankDataBroadcast)},
        {"0x2053 rank response", false, rh_handle(&DM::dmRecvRankDataResponse)},
        {"0x204B minute file", true, rh_handle(&DM::dmRecvMinFileResponse)},
        {"0x204D TMK file", true, rh_handle(&DM::dmRecvTmkFileResponse)},
        {"0x2049 history", true, rh_handle(&DM::dmRecvHistoryResponse)},
        {"0x2045 tick file", true, rh_handle(&DM::dmRecvTickFileResponse)},
        {"0x2F08 market status", false, rh_handle(&DM::dmRecvMarketStatusBroadcast)},
        {"0x2F41 market status response", false, rh_handle(&DM::dmRecvMarketStatusResponse)},
    };
    for (const UnknownCase& h : handlers) {
        SCOPED_TRACE(h.name);
        // The symbol id is one that the intraday market knows, so the answer can only come from
        // the service id 0x55, for which the tree has no market.
        EXPECT_EQ(h.handle(*dm_, CSymbolInfo(0x55, "600001")), DM_NOT_FOUND) << "unknown market";
        // The other handlers do not look up the symbol, so an id the market does not know is no
        // error for them and is not tried.
        if (h.symbol_target) {
            EXPECT_EQ(h.handle(*dm_, CSymbolInfo(kMarket, "999999")), DM_NOT_FOUND) << "unknown symbol";
        }
        // One look at the queue covers both calls above.
        EXPECT_TRUE(rh_events().empty());
    }
}

TEST_F(ReceiveHandlers, AMessageTheStoreRefusesPostsNothing) {
    // Each case names the intraday market, so the lookup succeeds and the refusal comes from
    // further in. This sets the test apart from the one for unknown targets.
    struct Case {
        const char* name;
        std::function<int(CDataModule&)> handle;
    } cases[] = {
        {"a rank list without rows", [](CDataModule& dm) {
             return dm.dmRecvRankDataBroadcast(rh_message<CRankDataBroadcast>(CSymbolInfo(kMarket, "R1")));
         }},
        {"trade signals without a row", [](CDataModule& dm) {
             return dm.dmRecvTradeSignalBroadcast(rh_message<CTradeSignalBroadcast>(CSymbolInfo(kMarket, "T1")));
         }},
        {"a signal id that may not name a file", [](CDataModule& dm) {
             // The record is the same as in the accepted signal case, so the id is the only reason
             // for the refusal.
             auto m = rh_message<CSignalBroadcast>(CSymbolInfo(kMarket, "../x"));
             m->record = testsets::make({{125, 4}}, {"01000000"});
             return dm.dmRecvSignalBroadcast(m);
         }},
        {"a history answer nobody asked for", [](CDataModule& dm) {
             // The symbol is known and no history was requested in this test, so the answer
             // matches no outstanding request.
             auto m = rh_message<CHistoryResponse>(CSymbolInfo(kMarket, "600001"));
             m->history_type = 'D';
             return dm.dmRecvHistoryResponse(m);
         }},
    };
    for (const Case& c : cases) {
        // Which code a store answers is left open; it only has to lie in the range from 100 up, so
        // the four cases may differ.
        EXPECT_GE(c.handle(*dm_), 100) << c.name;
        EXPECT_TRUE(rh_events().empty()) << c.name;
    }
}

TEST_F(ReceiveHandlers, AQuotePostsTheTickMinuteAndTmkEventsBeforeTheMemorysAllForItsSymbol) {
    // The clock is set before the first quote, so the missing bar events below are due to the
    // stores not being open and not to the market state.
    trading(93010);
    EXPECT_EQ(broadcast("600001", rh_quote(10.5, 93010, 5)), DM_OK);
    EXPECT_EQ(rh_types(rh_events()), std::vector<int32_t>{QVEV_NEW_MEMORY}) << "no store open: the memory alone";

    open_stores("600001");
    // Price and volume both move, from 10.5 to 10.6 and from 5 to 9, which makes a tick. The
    // counts of 1 checked below also show that the quote sent before the stores were opened is not
    // in them.
    EXPECT_EQ(broadcast("600001", rh_quote(10.6, 93020, 9)), DM_OK);
    const std::vector<qvb::ref_ptr<CEventBase>> events = rh_events();
    // The comparison is exact: one event of each kind, with the memory's last.
    EXPECT_EQ(rh_types(events), (std::vector<int32_t>{QVEV_NEW_TICK, QVEV_NEW_MIN, QVEV_NEW_TMK, QVEV_NEW_MEMORY}));
    for (const auto& e : events) {
        EXPECT_EQ(e->service_id, kMarket);
        EXPECT_EQ(e->symbol_id, "600001");
        if (e->type_code == QVEV_NEW_TICK) {
            EXPECT_EQ(static_cast<const CNewTickEvent&>(*e).tick_count, 1u) << "the store's first tick";
        }
        if (e->type_code == QVEV_NEW_TMK) {
            EXPECT_EQ(static_cast<const CNewTmkEvent&>(*e).bar_count, 1u) << "the store's first bar";
        }
    }

    // The same quote once more. Only the absence of a tick is required; other events may still be
    // posted.
    EXPECT_EQ(broadcast("600001", rh_quote(10.6, 93020, 9)), DM_OK);
    for (int32_t type : rh_types(rh_events())) {
        EXPECT_NE(type, QVEV_NEW_TICK) << "no move in price or volume is no tick";
    }
}

TEST_F(ReceiveHandlers, TheWalkPostsTheNewBarsOfEachSymbolItFinds) {
    // Both symbols get open stores but only 600002 gets a quote, so 600001 stands for a symbol the
    // walk visits without finding bars to carry on.
    trading(93010);
    for (const char* id : {"600001", "600002"}) {
        open_stores(id);
    }
    ASSERT_EQ(broadcast("600002", rh_quote(10.5, 93010, 5)), DM_OK);
    // The quote has posted events of its own. They are dropped so that everything read later comes
    // from the walk.
    QvClearEvents();

    // The clock goes from 09:30:10 to 09:33:10 with no quote in between. The bar the quote made
    // plus one for each of the three minutes passed gives the 4 bars expected below.
    trading(93310);
    dm_->vCheckNewMinTmk();
    const std::vector<qvb::ref_ptr<CEventBase>> events = rh_events();
    ASSERT_FALSE(events.empty());
    // The checks in the loop run only for events that are there; this flag makes the test fail if
    // no TMK event was posted at all.
    bool tmk = false;
    for (const auto& e : events) {
        EXPECT_EQ(e->service_id, kMarket);
        EXPECT_EQ(e->symbol_id, "600002") << "only the symbol with bars moves on";
        if (e->type_code == QVEV_NEW_TMK) {
            tmk = true;
            EXPECT_EQ(static_cast<const CNewTmkEvent&>(*e).bar_count, 4u) << "the quiet minutes filled in";
        }
    }
    EXPECT_TRUE(tmk);
}

TEST_F(ReceiveHandlers, AStatusResponsePostsOneEventPerStatusTaken) {
    // The handler looks up the market alone, so the id in the target need not be a symbol.
    auto m = rh_message<CMarketStatusResponse>(CSymbolInfo(kMarket, "^MKTSTAT"));
    for (const char* text : {"pre", "open", "closed"}) {
        // The statuses differ in their text alone, so the texts are enough to tell which ones
        // arrived and in what order.
        m->statuses.push_back(rh_status(text, 1, today_));
    }
    EXPECT_EQ(dm_->dmRecvMarketStatusResponse(m), DM_OK);
    std::vector<std::string> texts;
    for (const auto& e : rh_events()) {
        // Events of other types, such as the market's own status change, may stand between these
        // and are passed over.
        if (e->type_code == QVEV_MARKET_STATUS_RECOVERY) {
            EXPECT_EQ(e->service_id, kMarket);
            texts.push_back(static_cast<const CMarketStatusEvent&>(*e).status_text);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"pre", "open", "closed"}));
}

TEST_F(ReceiveHandlers, AMemoryResponseUpdatesAndPostsForKnownRegisteredPairsOnly) {
    // The first list is added and the second removed. 600002 is left out on purpose.
    ASSERT_EQ(DM_RegisterSymbol({CSymbolInfo(kMarket, "600001"), CSymbolInfo(kMarket, "600003")}, {}), DM_OK);
    // The message's own target names no market; each entry brings its own service and symbol.
    auto m = rh_message<CMemoryResponse>(CSymbolInfo(0, "^MULTI"));
    const qvb::recordset record = rh_quote(11.0, 93100, 7);
    // 600002 is known but not registered: its memory keeps the record and must ask again.
    m->entries = {{kMarket, "600001", record}, {kMarket, "999999", record}, {0x55, "600001", record},
                  {kMarket, "600002", record}, {kMarket, "600003", record}};
    // Entries that match no known symbol do not make the call fail. The last pair is a good one,
    // which shows that the handler goes on past the three before it.
    EXPECT_EQ(dm_->dmRecvMemoryResponse(m), DM_OK);
    const std::vector<qvb::ref_ptr<CEventBase>> events = rh_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->type_code, QVEV_MEMORY_RECOVERY);
    EXPECT_EQ(events[0]->symbol_id, "600001");
    EXPECT_EQ(events[1]->symbol_id, "600003");
    EXPECT_EQ(events[1]->service_id, kMarket);
    float volume = 0;
    EXPECT_EQ(symbol("600003")->dmGetMemoryFloat(401, volume), DM_OK);
    EXPECT_EQ(volume, 7.0f);
    // Takes back the two registrations made at the start and checks that a removal is accepted.
    EXPECT_EQ(DM_RegisterSymbol({}, {CSymbolInfo(kMarket, "600001"), CSymbolInfo(kMarket, "600003")}), DM_OK);
}

TEST_F(ReceiveHandlers, AMultiMemoryReplyUpdatesTheMemoriesOnlyWhenFlagged) {
    auto m = rh_message<CMultiMemoryResponse>(CSymbolInfo(0, "^MULTI"));
    // The unknown symbol stands between two known ones. Skipping it must not shift the records:
    // 600002 has to get the third, 3.0, and not the second, 2.0.
    m->symbols = {CSymbolInfo(kMarket, "600001"), CSymbolInfo(kMarket, "999999"), CSymbolInfo(kMarket, "600002")};
    // Volumes 1, 2 and 3 as little-endian floats.
    m->records = testsets::make({{401, 4}}, {"0000803f", "00000040", "00004040"});
    // The clear flag has to come first: the memories must still read 0 after that pass, and once
    // the other pass has written 1 and 3 this could no longer be seen.
    for (bool update : {false, true}) {
        SCOPED_TRACE(update ? "flag set" : "flag clear");
        m->update_memory = update;
        EXPECT_EQ(dm_->dmRecvMultiMemoryResponse(m), DM_OK);
        float first = 0;
        float third = 0;
        ASSERT_EQ(symbol("600001")->dmGetMemoryFloat(401, first), DM_OK);
        ASSERT_EQ(symbol("600002")->dmGetMemoryFloat(401, third), DM_OK);
        EXPECT_EQ(first, update ? 1.0f : 0.0f);
        EXPECT_EQ(third, update ? 3.0f : 0.0f) << "each record goes to the symbol at its place";
        const std::vector<qvb::ref_ptr<CEventBase>> events = rh_events();
        // One event for the whole reply, with the flag set or clear. It lists all three symbols
        // and records, including the symbol the market does not know.
        ASSERT_EQ(events.size(), 1u);
        const auto& ev = static_cast<const CMultiMemoryRecoveryEvent&>(*events[0]);
        EXPECT_EQ(ev.type_code, QVEV_MULTI_MEMORY_RECOVERY);
        EXPECT_EQ(ev.service_id, 0);
        EXPECT_EQ(ev.symbol_id, "^MULTI");
        EXPECT_EQ(ev.symbols, m->symbols);
        EXPECT_EQ(ev.records.get_reccount(), 3u);
    }
}

// Messages keep arriving while the module is released and made again: each reaches a whole
// module or none, never one being deleted (the address checker sees any such entry).
TEST_F(ReceiveHandlers, MessagesArrivingWhileTheModuleIsReleasedNeverEnterItAfterwards) {
    // Unlike the other tests this one goes through the dispatcher, so the message is packed into
    // bytes once and the thread sends those bytes again and again.
    CMemoryBroadcast message(5, CSymbolInfo(kMarket, "600001"));
    message.record = rh_quote(10.5, 93010, 5);
    qvb::bbdata_t body;
    message.vCombine(body);
    STPacketInfo info;
    info.function_no = CMemoryBroadcast::FUNCID;
    info.service_id = kMarket;
    info.symbol_id = "600001";
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread receiver([&] {
        while (!stop.load()) {
            // A fresh copy for each packet, so the shared body stays as it was whatever the
            // dispatcher does with its argument.
            qvb::bbdata_t payload = body;
            // Counts only packets the dispatcher reports as taken; one that finds no module adds
            // nothing.
            taken += bDispatchPacket(STConnInfo{}, info, payload) ? 1 : 0;
        }
    });
    for (int round = 0; round < 5; ++round) {
        DM_bUninitialize();
        ASSERT_TRUE(DM_bInitialize());
    }
    // Read after the last start, so a rise above this number means that the module now in place
    // has taken a packet.
    const int before = taken.load();
    // Ends at the first packet taken, or after about 5 seconds of sleeping in steps of 5 ms, so
    // that a module that takes nothing fails the test instead of hanging it.
    for (int waited = 0; taken.load() == before && waited < 5000; waited += 5) {
        Sleep(5);
    }
    // The flag has to be set before the join, or the thread would never end. The thread uses this
    // function's locals by reference, so it must be finished before they go, and before TearDown
    // releases the module.
    stop = true;
    receiver.join();
    EXPECT_GT(taken.load(), before) << "the last module takes the messages";
}

}  // namespace
