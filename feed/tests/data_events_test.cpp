// Every data event of the market-data module keeps its type code and payload through the
// process-wide event queue, and the last holder deletes it through the base.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "base/event_queue.h"
#include "feed/session/messages/data_events.h"
#include "tests/support/record_sets.h"

namespace {

// Checks a table of events, each entry pairing a type code with a function that builds the event
// and one that checks it after its trip through the queue. The main test sends the whole table
// before it reads anything back, so the order of the queue is tested along with codes and
// payloads. A second test lets go of the sender's handle before reading, to show that the
// payload's lifetime hangs on the event and not on its sender. The queue is shared by the process,
// so the fixture creates and destroys it around each test.
struct Case {
    int32_t code;
    std::function<CEventBase*()> make;
    std::function<void(const CEventBase&)> check;
};

// The pointer form of dynamic_cast gives null for an unrelated class where the reference form
// would throw, which lets the failure message name the type code.
template <class T>
const T& as(const CEventBase& e) {
    const T* p = dynamic_cast<const T*>(&e);
    EXPECT_NE(p, nullptr) << "event of code " << e.type_code << " has the wrong class";
    return *p;
}

// Each call builds a new set, so a check compares the payload with an independent one and not with
// the object that went into the event.
qvb::recordset two_prices() {
    return testsets::make({{125, 4}}, {"u32:10", "u32:20"});
}

// Codes are written as plain numbers, not as the QVEV_ constants, so renumbering a constant makes
// the test fail. Codes 8, 9, 21 and 22 have no entry. The order of the entries is also the order
// of sending and reading.
std::vector<Case> cases() {
    return {
        {1,
         [] {
             // make returns a bare pointer; the test puts it into a ref_ptr at once, and from then
             // on the reference count owns it.
             auto* e = new CMarketStatusEvent;
             e->status_text = "open";
             e->market_date = 20240105;
             e->time = 93000;
             e->status = 2;
             return e;
         },
         [](const CEventBase& b) {
             const auto& e = as<CMarketStatusEvent>(b);
             EXPECT_EQ(e.status_text, "open");
             EXPECT_EQ(e.market_date.get_date(), 20240105u);
             EXPECT_EQ(e.time.get_time(), 93000u);
             EXPECT_EQ(e.status, 2);
         }},
        {2, [] { return new CMarketStatusEvent(QVEV_MARKET_STATUS_RECOVERY); },
         [](const CEventBase& b) { EXPECT_EQ(as<CMarketStatusEvent>(b).status, 0); }},
        {3,
         [] {
             auto* e = new CNewMemoryEvent;
             // Not in ascending order, so a payload that sorted its items would fail the check.
             e->items = {125, 3};
             return e;
         },
         [](const CEventBase& b) {
             EXPECT_EQ(as<CNewMemoryEvent>(b).items, (std::vector<uint16_t>{125, 3}));
         }},
        {4, [] { return new CMemoryRecoveryEvent; },
         [](const CEventBase& b) { as<CMemoryRecoveryEvent>(b); }},
        {5,
         [] {
             auto* e = new CMultiMemoryRecoveryEvent;
             e->symbols = {{1, "600000"}, {1, "600001"}};
             e->records = two_prices();
             return e;
         },
         [](const CEventBase& b) {
             const auto& e = as<CMultiMemoryRecoveryEvent>(b);
             EXPECT_EQ(e.symbols.size(), 2u);
             // Compares the contents of the record set; the symbols above are checked by their
             // number.
             testsets::expect_same(two_prices(), e.records, "records");
         }},
        {6,
         [] {
             auto* e = new CNewTickEvent;
             e->tick_count = 17;
             return e;
         },
         [](const CEventBase& b) { EXPECT_EQ(as<CNewTickEvent>(b).tick_count, 17u); }},
        {7,
         [] {
             auto* e = new CTickRecoveryEvent;
             e->date = 20240105;
             e->count = 300;
             return e;
         },
         [](const CEventBase& b) {
             EXPECT_EQ(as<CTickRecoveryEvent>(b).date.get_date(), 20240105u);
             EXPECT_EQ(as<CTickRecoveryEvent>(b).count, 300u);
         }},
        {10, [] { return new CNewMinEvent; }, [](const CEventBase& b) { as<CNewMinEvent>(b); }},
        {11,
         [] {
             auto* e = new CMinFileRecoveryEvent;
             e->date = 20240105;
             // Begin and end differ, so a mix-up of the two time fields would show.
             e->begin_time = 93000;
             e->end_time = 113000;
             return e;
         },
         [](const CEventBase& b) {
             const auto& e = as<CMinFileRecoveryEvent>(b);
             EXPECT_EQ(e.date.get_date(), 20240105u);
             EXPECT_EQ(e.begin_time.get_time(), 93000u);
             EXPECT_EQ(e.end_time.get_time(), 113000u);
         }},
        {12,
         [] {
             auto* e = new CNewTmkEvent;
             e->bar_count = 5;
             return e;
         },
         [](const CEventBase& b) { EXPECT_EQ(as<CNewTmkEvent>(b).bar_count, 5u); }},
        {13,
         [] {
             auto* e = new CTmkFileRecoveryEvent;
             e->date = 20240105;
             e->count = 6;
             return e;
         },
         [](const CEventBase& b) {
             EXPECT_EQ(as<CTmkFileRecoveryEvent>(b).date.get_date(), 20240105u);
             EXPECT_EQ(as<CTmkFileRecoveryEvent>(b).count, 6u);
         }},
        {14,
         [] {
             auto* e = new CHistoryEvent;
             e->history_type = 'W';
             return e;
         },
         [](const CEventBase& b) { EXPECT_EQ(as<CHistoryEvent>(b).history_type, 'W'); }},
        {15,
         [] {
             auto* e = new CNewSignalEvent;
             e->records = two_prices();
             return e;
         },
         [](const CEventBase& b) {
             testsets::expect_same(two_prices(), as<CNewSignalEvent>(b).records, "signals");
         }},
        {16,
         [] {
             auto* e = new CSignalRecoveryEvent;
             e->records = two_prices();
             e->date = 20240105;
             return e;
         },
         [](const CEventBase& b) {
             testsets::expect_same(two_prices(), as<CSignalRecoveryEvent>(b).records, "signals");
             EXPECT_EQ(as<CSignalRecoveryEvent>(b).date.get_date(), 20240105u);
         }},
        {17,
         [] {
             auto* e = new CNewTradeSignalEvent;
             e->signals.resize(2);
             // Only the second signal gets a date, so the check shows that the element kept its
             // position as well as that the number of signals is right.
             e->signals[1].date = 20240105;
             e->symbols = {{1, "A"}, {1, "B"}};
             return e;
         },
         [](const CEventBase& b) {
             const auto& e = as<CNewTradeSignalEvent>(b);
             ASSERT_EQ(e.signals.size(), 2u);
             EXPECT_EQ(e.signals[1].date, 20240105u);
             EXPECT_EQ(e.symbols[1], CSymbolInfo(1, "B"));
         }},
        {18,
         [] {
             auto* e = new CTradeSignalRecoveryEvent;
             e->signals.resize(1);
             return e;
         },
         [](const CEventBase& b) { EXPECT_EQ(as<CTradeSignalRecoveryEvent>(b).signals.size(), 1u); }},
        {19,
         [] {
             auto* e = new CNewRankDataEvent;
             e->rows.resize(3);
             // The mark is on the last of three rows, which proves that the whole vector came
             // through and not just its start.
             e->rows[2].service_id = 9;
             e->symbols = {{9, "X"}};
             return e;
         },
         [](const CEventBase& b) {
             const auto& e = as<CNewRankDataEvent>(b);
             ASSERT_EQ(e.rows.size(), 3u);
             EXPECT_EQ(e.rows[2].service_id, 9);
             EXPECT_EQ(e.symbols.size(), 1u);
         }},
        {20,
         [] {
             auto* e = new CRankDataRecoveryEvent;
             e->rows.resize(1);
             return e;
         },
         [](const CEventBase& b) { EXPECT_EQ(as<CRankDataRecoveryEvent>(b).rows.size(), 1u); }},
        {23,
         [] {
             auto* e = new CDisconnectEvent;
             // This code is a field of the event's own, apart from type_code: the entry expects
             // 2000 here and 23 there.
             e->code = 2000;
             e->text = "lost";
             return e;
         },
         [](const CEventBase& b) {
             EXPECT_EQ(as<CDisconnectEvent>(b).code, 2000);
             EXPECT_EQ(as<CDisconnectEvent>(b).text, "lost");
         }},
        {24,
         [] {
             auto* e = new CLogonRecoveryEvent;
             e->text = "welcome";
             return e;
         },
         [](const CEventBase& b) {
             // make leaves value alone, so this checks the default of the field.
             EXPECT_EQ(as<CLogonRecoveryEvent>(b).value, 0);
             EXPECT_EQ(as<CLogonRecoveryEvent>(b).text, "welcome");
         }},
        {25,
         [] {
             auto* e = new CUpdateMarketStatusEvent;
             e->status_text = "closed";
             e->market_date = 20240105;
             e->status = 0;
             // Both flags are set to true, so they cannot pass by merely holding a false default.
             e->new_day = true;
             e->closed = true;
             return e;
         },
         [](const CEventBase& b) {
             const auto& e = as<CUpdateMarketStatusEvent>(b);
             EXPECT_EQ(e.status_text, "closed");
             EXPECT_EQ(e.market_date.get_date(), 20240105u);
             EXPECT_TRUE(e.new_day);
             EXPECT_TRUE(e.closed);
         }},
        {26, [] { return new CReconnectEvent; }, [](const CEventBase& b) { as<CReconnectEvent>(b); }},
    };
}

class DataEvents : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
    // queue.
    void SetUp() override { ASSERT_TRUE(QvInitEventQueue()); }
    void TearDown() override { QvDestroyEventQueue(); }
};

// The first loop stamps and sends, the second reads and compares by the same index. An event that
// is lost, doubled or out of order therefore shows up as a wrong code, service or symbol.
TEST_F(DataEvents, EveryEventComesOutOfTheQueueWithItsCodeAndPayload) {
    const std::vector<Case> all = cases();
    for (size_t i = 0; i < all.size(); ++i) {
        // This handle ends with each pass of the loop, so by the time the second loop reads, the
        // sender holds none of the events.
        qvb::ref_ptr<CEventBase> e(all[i].make());
        // A new event must start with service 0 and an empty symbol; this has to be checked before
        // the stamps below overwrite both.
        EXPECT_EQ(e->service_id, 0) << "code " << all[i].code;
        EXPECT_TRUE(e->symbol_id.empty()) << "code " << all[i].code;
        // Starts at 1 so that no stamp equals the default 0: the first entry gets service 1 and
        // symbol "S0", the second service 2 and "S1".
        e->service_id = static_cast<uint8_t>(i + 1);
        e->symbol_id = "S" + std::to_string(i);
        ASSERT_TRUE(QvSendEvent(e));
    }
    for (size_t i = 0; i < all.size(); ++i) {
        qvb::ref_ptr<CEventBase> e;
        ASSERT_TRUE(QvReadEvent(e));
        // Adds the type code to every failure inside check, whose own messages do not all name the
        // event.
        SCOPED_TRACE("code " + std::to_string(all[i].code));
        EXPECT_EQ(e->type_code, all[i].code);
        EXPECT_EQ(e->service_id, i + 1);
        EXPECT_EQ(e->symbol_id, "S" + std::to_string(i));
        all[i].check(*e);
    }
    // One read more than was sent must fail, which shows that no event was queued twice.
    qvb::ref_ptr<CEventBase> none;
    EXPECT_FALSE(QvReadEvent(none));
}

// The inner block ends the sender's handle before the read, so the record set is compared at a
// time when only the queue's reference has kept it alive.
TEST_F(DataEvents, ARecordSetInAnEventOutlivesThePoster) {
    qvb::ref_ptr<CEventBase> held;
    {
        auto* e = new CNewSignalEvent;
        e->records = two_prices();
        qvb::ref_ptr<CEventBase> posted(e);
        ASSERT_TRUE(QvSendEvent(posted));
    }
    ASSERT_TRUE(QvReadEvent(held));
    // Compared with a newly built set, because nothing of the original is left on the sender's
    // side.
    testsets::expect_same(two_prices(), as<CNewSignalEvent>(*held).records,
                          "signals after the poster let go");
}

}  // namespace
