// Dispatch of data events to the observers: each event type to its callback with its arguments,
// the types that reach nobody, the memory read before the walk and the scheme change.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/news_events.h"
#include "clientdata/session/tests/session_fixture.h"

namespace {

using sessiontest::LoggingObserver;

// Stamps the service and symbol and hands the new event to a ref_ptr, so the callers never delete
// it. Taking the concrete type E lets a row fill the fields of its own event class first; the type
// is lost only here, in the conversion to CEventBase.
template <class E>
qvb::ref_ptr<CEventBase> DispatchEvent(E* e, uint8_t service, const std::string& symbol) {
    e->service_id = service;
    e->symbol_id = symbol;
    return qvb::ref_ptr<CEventBase>(e);
}

// Types 1 and 2 share one event class, so the type goes in through the constructor and decides
// which of the two callbacks is expected. No second date is set, which is why both expected lines
// end in "second=0".
qvb::ref_ptr<CEventBase> DispatchStatusEvent(int32_t type) {
    auto* e = new CMarketStatusEvent(type);
    e->status_text = "open";
    e->market_date = qvb::xdate(20240105);
    e->time = qvb::xtime(93000);
    e->status = 2;
    return DispatchEvent(e, 0x21, "^MKTSTAT");
}

// Value-initialised, so no field is left indeterminate. The observer logs only how many signals
// arrive, so their contents do not show in the expected lines.
_tag_TradeSignal DispatchSignal() {
    _tag_TradeSignal s{};
    s.service_id = 0x21;
    return s;
}

// One row of the table. make builds a fresh event when the row is run, and that event gets its
// type from its own constructor. The type field here only names the row in a failure message, so a
// new row has to keep the two in step.
struct DispatchCase {
    int32_t type;
    std::function<qvb::ref_ptr<CEventBase>()> make;
    std::string line;  // what the observer receives; empty when nobody is called
};

std::vector<DispatchCase> DispatchCases() {
    // The lambdas capture this list by value because they run after the function has returned; a
    // reference capture would dangle.
    const std::vector<CSymbolInfo> two = {CSymbolInfo(0x21, "600001"), CSymbolInfo(0x22, "600002")};
    return {
        {1, [] { return DispatchStatusEvent(1); }, "NewMarketStatus 21:^MKTSTAT open 20240105 93000 2 second=0"},
        {2, [] { return DispatchStatusEvent(2); }, "MarketStatusRecovery 21:^MKTSTAT open 20240105 93000 2 second=0"},
        {3,
         [] {
             auto* e = new CNewMemoryEvent;
             // The event carries item numbers and no record. The one record in the expected line
             // comes from the stored memory of 600001, which is read before the observers are
             // called.
             e->items = {125, 2020};
             return DispatchEvent(e, 0x21, "600001");
         },
         "NewMemory 21:600001 records=1"},
        {4, [] { return DispatchEvent(new CMemoryRecoveryEvent, 0x21, "600002"); }, "MemoryRecovery 21:600002"},
        {5,
         [two] {
             auto* e = new CMultiMemoryRecoveryEvent;
             e->symbols = two;
             e->records = qvb::recordset(8, 2);
             // The count is set apart from the construction; it is what the expected line reads
             // back as records=2.
             e->records.set_reccount(2);
             // Service 0 and ^MULTI are absent from the expected line: this callback gets the
             // symbol list and the records, not the event's own symbol.
             return DispatchEvent(e, 0, "^MULTI");
         },
         "MultiMemoryRecovery {21:600001,22:600002} records=2"},
        {6,
         [] {
             auto* e = new CNewTickEvent;
             e->tick_count = 17;
             return DispatchEvent(e, 0x21, "600001");
         },
         "NewTick 21:600001 17"},
        {7,
         [] {
             auto* e = new CTickRecoveryEvent;
             e->date = qvb::xdate(20240104);
             e->count = 300;
             return DispatchEvent(e, 0x21, "600001");
         },
         "TickRecovery 21:600001 20240104 300"},
        {10, [] { return DispatchEvent(new CNewMinEvent, 0x22, "600003"); }, "NewMin 22:600003"},
        {11,
         [] {
             auto* e = new CMinFileRecoveryEvent;
             e->date = qvb::xdate(20240103);
             // The two times are set, but the callback has no parameter for them, so the expected
             // line ends with the date.
             e->begin_time = qvb::xtime(93000);
             e->end_time = qvb::xtime(150000);
             return DispatchEvent(e, 0x22, "600003");
         },
         "MinRecovery 22:600003 20240103"},
        {12,
         [] {
             auto* e = new CNewTmkEvent;
             e->bar_count = 48;
             return DispatchEvent(e, 0x21, "600002");
         },
         "NewTmk 21:600002 48"},
        {13,
         [] {
             auto* e = new CTmkFileRecoveryEvent;
             e->date = qvb::xdate(20240102);
             e->count = 240;
             return DispatchEvent(e, 0x21, "600002");
         },
         "TmkRecovery 21:600002 20240102 240"},
        {14,
         [] {
             auto* e = new CHistoryEvent;
             e->history_type = 'W';
             return DispatchEvent(e, 0x21, "600001");
         },
         "HistoryRecovery 21:600001 W"},
        {15,
         [] {
             auto* e = new CNewSignalEvent;
             e->records = qvb::recordset(4, 3);
             e->records.set_reccount(3);
             return DispatchEvent(e, 0x21, "SIGNAL_UP");
         },
         "NewSignal 21:SIGNAL_UP records=3"},
        {16,
         [] {
             auto* e = new CSignalRecoveryEvent;
             e->records = qvb::recordset(4, 1);
             e->records.set_reccount(1);
             e->date = qvb::xdate(20240105);
             return DispatchEvent(e, 0x21, "SIGNAL_UP");
         },
         "SignalRecovery 21:SIGNAL_UP 20240105 records=1"},
        {17,
         [two] {
             auto* e = new CNewTradeSignalEvent;
             e->signals = {DispatchSignal(), DispatchSignal()};
             e->symbols = two;
             return DispatchEvent(e, 0x21, "TS");
         },
         "NewTradeSignal 21:TS 2 {21:600001,22:600002}"},
        {18,
         [two] {
             auto* e = new CTradeSignalRecoveryEvent;
             e->signals = {DispatchSignal()};
             e->symbols = {two[1]};
             return DispatchEvent(e, 0x21, "TS");
         },
         "TradeSignalRecovery 21:TS 1 {22:600002}"},
        {19,
         [two] {
             auto* e = new CNewRankDataEvent;
             // Three rows against two symbols: with different counts, a mix-up of the two lists
             // would show in the logged line.
             e->rows.resize(3);
             e->symbols = two;
             return DispatchEvent(e, 0x22, "^RANK");
         },
         "NewRankData 22:^RANK 3 {21:600001,22:600002}"},
        {20,
         [] {
             auto* e = new CRankDataRecoveryEvent;
             // symbols stays empty here, which the log writes as "{}".
             e->rows.resize(1);
             return DispatchEvent(e, 0x22, "^RANK");
         },
         "RankDataRecovery 22:^RANK 1 {}"},
        {23,
         [] {
             auto* e = new CDisconnectEvent;
             e->code = -7;
             e->text = "链接断开";
             return DispatchEvent(e, 0, "");
         },
         "Disconnect -7 链接断开"},
        {24,
         [] {
             auto* e = new CLogonRecoveryEvent;
             e->value = 5;
             // vRecvLogonRecovery takes the value alone, so this text must not appear in the
             // expected line.
             e->text = "not passed";
             return DispatchEvent(e, 0, "");
         },
         "LogonRecovery 5"},
        {25,
         [] {
             auto* e = new CUpdateMarketStatusEvent;
             e->status_text = "closed";
             e->market_date = qvb::xdate(20240105);
             e->status = 0;
             // Opposite flags tell the two apart: printed side by side, new_day first, they give
             // "01", and a swap would give "10".
             e->new_day = false;
             e->closed = true;
             return DispatchEvent(e, 0x21, "^MKTSTAT");
         },
         "UpdateMarketStatus closed 20240105 0 01"},
        {26, [] { return DispatchEvent(new CReconnectEvent, 0, ""); }, "ReConnect"},
        // Headlines pass the headline's own symbol, not the event's.
        {4096,
         [] {
             auto* e = new CNewHeadLineEvent;
             e->date = 20240105;
             e->category_id = 12;
             e->business_code = 3;
             e->symbol = CSymbolInfo(0x22, "600002");
             // The news service is logged in decimal but the symbol's service in hexadecimal: 0x90
             // becomes 144, while 0x22 stays 22.
             return DispatchEvent(e, 0x90, "NEWS");
         },
         "NewHeadLine 144 20240105 12 3 22:600002"},
        {4097,
         [] {
             auto* e = new CHeadLineRecovryEvent;
             e->date = 20240104;
             e->category_id = 1;
             // The largest unsigned short; a signed 16-bit step on the way to the callback would
             // turn it into -1.
             e->business_code = 65535;
             e->symbol = CSymbolInfo(0x21, "000001");
             return DispatchEvent(e, 0x91, "NEWS");
         },
         "HeadLineRecovery 145 20240104 1 65535 21:000001"},
        {4098,
         [] {
             auto* e = new CNewNewsStoryEvent;
             e->date = 20240105;
             // Above 2147483647, so a signed 32-bit step on the way would print a negative number.
             e->sequence = 4000000000u;
             e->text = "story";
             return DispatchEvent(e, 0x90, "NEWS");
         },
         "NewStory 144 20240105 4000000000"},
        {4099,
         [] {
             auto* e = new CNewsStoryRecovryEvent;
             e->date = 20240101;
             e->sequence = 9;
             return DispatchEvent(e, 0x92, "NEWS");
         },
         "StoryRecovery 146 20240101 9"},
        {0, [] { return DispatchEvent(new CEventBase(0), 0x21, "600001"); }, ""},
        {8, [] { return DispatchEvent(new CEventBase(8), 0x21, "600001"); }, ""},
        {9, [] { return DispatchEvent(new CEventBase(9), 0x21, "600001"); }, ""},
        {21, [] { return DispatchEvent(new CEventBase(21), 0x21, "600001"); }, ""},
        {22, [] { return DispatchEvent(new CEventBase(22), 0x21, "600001"); }, ""},
        {27, [] { return DispatchEvent(new CEventBase(27), 0x21, "600001"); }, ""},
        {4100, [] { return DispatchEvent(new CEventBase(4100), 0x21, "600001"); }, ""},
        {-1, [] { return DispatchEvent(new CEventBase(-1), 0x21, "600001"); }, ""},
    };
}

// Observers are locals of the test bodies, so they leave the registry before TearDown stops the
// module.
class SessionDispatch : public sessiontest::SessionModuleFixture {};

TEST_F(SessionDispatch, EachEventTypeReachesEveryObserverThroughItsCallback) {
    std::vector<std::string> log;
    // Both observers write to one log, so comparing the whole vector checks the order of the calls
    // as well as their text.
    LoggingObserver first(&log, "first");
    LoggingObserver second(&log, "second");
    for (const DispatchCase& c : DispatchCases()) {
        log.clear();
        // A named variable is needed because ProcessDataEvent takes a non-const reference.
        qvb::ref_ptr<CEventBase> event = c.make();
        CQVSession::ProcessDataEvent(event);
        // Stays empty for a row without a line, so for types such as 8 or 4100 the comparison
        // fails if any callback runs.
        std::vector<std::string> want;
        if (!c.line.empty()) {
            want = {"first: " + c.line, "second: " + c.line};
        }
        EXPECT_EQ(log, want) << "event type " << c.type;
    }
}

TEST_F(SessionDispatch, ATypeOutsideTheTableTakesNoLock) {
    std::vector<std::string> log;
    // Built before the holder thread starts and destroyed after it is joined, because entering and
    // leaving the registry need the lock that thread keeps.
    LoggingObserver watcher(&log);
    // Another thread holds the registry: an ignored type must return at once, a dispatched one waits.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        qvb::ScopedLock hold(CQVSession::m_CSClientData);
        held = true;
        while (!release) {
            std::this_thread::yield();
        }
    });
    // Without this wait the loop below could finish before the holder has the lock, and the test
    // would prove nothing.
    while (!held) {
        std::this_thread::yield();
    }
    // release is set only after this loop, so a dispatch that took the lock would block for good:
    // a regression shows as a hang, not as a failed expectation.
    for (int32_t type : {0, 8, 9, 21, 22}) {
        qvb::ref_ptr<CEventBase> event(new CEventBase(type));
        CQVSession::ProcessDataEvent(event);
    }
    release = true;
    holder.join();
    EXPECT_TRUE(log.empty());
}

TEST_F(SessionDispatch, ANewMemoryEventWithoutAStoredRecordStillCallsEveryObserver) {
    std::vector<std::string> log;
    LoggingObserver first(&log, "first");
    LoggingObserver second(&log, "second");
    struct Case {
        const char* name;
        uint8_t service;
        const char* symbol;
        std::vector<uint16_t> items;
    };
    // The first three rows have nothing stored to read; the last names the symbol used elsewhere
    // with a record but lists no items.
    const std::vector<Case> cases = {
        {"a known symbol whose memory was never filled", 0x21, "600003", {125}},
        {"a symbol the market does not know", 0x21, "999999", {125}},
        {"an unknown market", 0x55, "600001", {125}},
        {"no changed items (the read is refused)", 0x21, "600001", {}},
    };
    for (const Case& c : cases) {
        log.clear();
        auto* e = new CNewMemoryEvent;
        e->service_id = c.service;
        e->symbol_id = c.symbol;
        e->items = c.items;
        qvb::ref_ptr<CEventBase> event(e);
        CQVSession::ProcessDataEvent(event);
        // ASSERT rather than EXPECT, because log[0] and log[1] below would be out of range on a
        // shorter log.
        ASSERT_EQ(log.size(), 2u) << c.name;
        const std::string head = "NewMemory " + sessiontest::SymText(CSymbolInfo(c.service, c.symbol));
        // rfind with position 0 can match only at the start, so this is a starts-with test. It
        // leaves the tail with the record count open, which may be "none" or a number.
        EXPECT_EQ(log[0].rfind("first: " + head, 0), 0u) << c.name << ": " << log[0];
        EXPECT_EQ(log[1].rfind("second: " + head, 0), 0u) << c.name << ": " << log[1];
    }
}

// Reads the count of whatever record set it is handed, as views did: an empty set throws.
class CountingObserver : public LoggingObserver {
public:
    using LoggingObserver::LoggingObserver;
    void vRecvNewMemory(const CSymbolInfo& s, const qvb::recordset& r) override {
        // Logs before reading the count, so the line is there even when get_reccount throws; the
        // test below relies on it.
        LoggingObserver::vRecvNewMemory(s, r);
        counted += r.get_reccount();
    }
    // Throws without logging, so a scheme change leaves no line from this observer.
    void vChangeScheme(const std::string&) override { throw std::runtime_error("scheme"); }
    unsigned counted = 0;
};

TEST_F(SessionDispatch, AnObserverThatThrowsKeepsTheEventFromNoneAfterItAndIsLoggedOnce) {
    std::vector<std::string> log;
    LoggingObserver first(&log, "first");
    // Registered between two plain observers, so a line from "last" proves that the walk goes on
    // past the exception.
    CountingObserver thrower(&log, "thrower");
    LoggingObserver last(&log, "last");
    // Capture starts before the first throw and ends after the scheme change, so messages caused
    // by either callback are counted.
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3; ++round) {
        log.clear();
        // An item this client's dictionary does not hold: the read fails and leaves an empty set.
        auto* e = new CNewMemoryEvent;
        e->service_id = 0x21;
        e->symbol_id = "600001";
        e->items = {125, 9999};
        qvb::ref_ptr<CEventBase> event(e);
        CQVSession::ProcessDataEvent(event);
        // Three lines: first, the thrower's own line written before it throws, and last.
        ASSERT_EQ(log.size(), 3u) << "round " << round;
        EXPECT_EQ(log[2].rfind("last: NewMemory 21:600001", 0), 0u) << log[2];
    }
    CQVSession::ChangeScheme("方案二");
    // The log still holds the lines of the final round, so only the newest entry is compared.
    EXPECT_EQ(log.back(), "last: ChangeScheme 方案二");
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    // Each search resumes one character past the previous hit, so a message is counted once and
    // the loop ends at npos.
    for (size_t at = err.find("CQVSession: an observer"); at != std::string::npos;
         at = err.find("CQVSession: an observer", at + 1))
        ++lines;
    // One line at most for the whole run: three memory events and one scheme change make the
    // thrower fail again and again, and the log must not grow with each failure.
    EXPECT_LE(lines, 1u) << err;
}

TEST_F(SessionDispatch, ASchemeChangeReachesEveryObserverInRegistryOrder) {
    std::vector<std::string> log;
    LoggingObserver a(&log, "a");
    // Flag 0 keeps b out of the registry, so its absence from the expected list shows that being
    // alive is not enough to be called.
    LoggingObserver b(&log, "b", 0);
    LoggingObserver c(&log, "c");
    CQVSession::ChangeScheme("方案二");
    EXPECT_EQ(log, (std::vector<std::string>{"a: ChangeScheme 方案二", "c: ChangeScheme 方案二"}));
}

}  // namespace
