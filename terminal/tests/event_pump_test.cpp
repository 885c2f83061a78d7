// The main frame's tick on the test clock: how much one tick drains, the event types the frame
// handles itself, nested ticks, the heartbeat across the tick's wrap; and the registration
// rebuild after a new logon.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "base/folders.h"
#include "base/xdate.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/session/messages/data_events.h"
#include "platform/sys/tick.h"
#include "terminal/event_pump.h"
#include "terminal/reregister.h"
#include "tests/support/install_tree.h"

namespace {

using qvterm::CEventPump;
using qvterm::PumpActions;

// Records what reaches it; each event may cost test-clock time, as a slow observer would.
class Observer : public CQVSession {
public:
    explicit Observer(qvp::TestClock& clock) : clock_(clock) {}
    ~Observer() override { DelClientData(this); }

    void vRecvNewTick(const CSymbolInfo& symbol, const unsigned&) override { Got(symbol.symbol_id); }
    void vDisconectToServer(int code, const std::string&) override { Got("disconnect " + std::to_string(code)); }
    void vRecvLogonRecovery(int) override { Got("logon"); }
    void vRecvNewMarketStatus(const CSymbolInfo&, const CMarketStatus&) override { Got("status"); }

    std::vector<std::string> seen;
    uint32_t cost_ms = 0;
    int slow_from = -1;  // from this event on (counted in seen), each costs slow_ms
    uint32_t slow_ms = 0;
    std::function<void()> during;  // run inside the dispatch of the next event, once

private:
    void Got(const std::string& what) {
        seen.push_back(what);
        const bool slow = slow_from >= 0 && int(seen.size()) > slow_from;
        clock_.advance(slow ? slow_ms : cost_ms);
        if (during) {
            auto run = std::move(during);
            during = nullptr;
            run();
        }
    }
    qvp::TestClock& clock_;
};

class PumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvDestroyEventQueue();
        ASSERT_TRUE(QvInitEventQueue());
    }
    void TearDown() override { QvDestroyEventQueue(); }

    static void Tick(const std::string& symbol) {
        qvb::ref_ptr<CEventBase> e(new CNewTickEvent);
        e->symbol_id = symbol;
        ASSERT_TRUE(QvSendEvent(e));
    }
    static void Send(CEventBase* raw) { ASSERT_TRUE(QvSendEvent(qvb::ref_ptr<CEventBase>(raw))); }
    static std::vector<std::string> Names(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i < to; ++i) {
            out.push_back("s" + std::to_string(i));
        }
        return out;
    }

    PumpActions Recording() {
        PumpActions a;
        a.is_connected = [this] { return connected; };
        a.send_keep_alive = [this] { ++keep_alives; };
        a.close_platform = [this] { ++closes; };
        a.report_error = [this](const std::string& text, long code) {
            reports.push_back(text + "(" + std::to_string(code) + ")");
            if (in_report) {
                in_report();
            }
        };
        a.reregister = [this] { ++reregisters; };
        return a;
    }

    qvp::TestClock clock{1000};
    Observer observer{clock};
    bool connected = true;
    int keep_alives = 0;
    int closes = 0;
    int reregisters = 0;
    std::vector<std::string> reports;
    std::function<void()> in_report;
};

TEST_F(PumpTest, OneTickDrainsUntilEmptyOrBudgetSpent) {
    struct Case {
        const char* name;
        int events;
        uint32_t cost_ms;
        int slow_from;  // events from this one on cost slow_ms instead
        uint32_t slow_ms;
        uint32_t budget_ms;
        std::vector<int> per_tick;  // events taken by each tick until the queue is empty
    };
    const Case cases[] = {
        {"300 cheap events in one tick", 300, 0, -1, 0, 50, {300}},
        {"a burst over the budget spreads in order", 300, 1, -1, 0, 50, {50, 50, 50, 50, 50, 50}},
        {"a slow event still ends its tick alone", 3, 80, -1, 0, 50, {1, 1, 1}},
        {"a zero budget still makes progress", 2, 0, -1, 0, 0, {1, 1}},
        // Cheap events let the clock be read less often; slow ones after them overrun the
        // budget by a few events, not by a run of them.
        {"slow events after cheap ones end the tick soon", 26, 0, 20, 30, 50, {23, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer.seen.clear();
        observer.cost_ms = c.cost_ms;
        for (int i = 0; i < c.events; ++i) {
            Tick("s" + std::to_string(i));
        }
        observer.slow_from = c.slow_from;
        observer.slow_ms = c.slow_ms;
        CEventPump pump(Recording(), c.budget_ms);
        std::vector<int> per_tick;
        for (int taken; (taken = pump.Pump()) > 0;) {
            per_tick.push_back(taken);
            clock.advance(CEventPump::kTickMs);
        }
        EXPECT_EQ(per_tick, c.per_tick);
        EXPECT_EQ(observer.seen, Names(0, c.events));
    }
}

TEST_F(PumpTest, EmptyEventEndsTheTickUndispatched) {
    Tick("a");
    Send(new CEventBase(0));
    Tick("b");
    CEventPump pump(Recording());
    EXPECT_EQ(pump.Pump(), 2);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"a"}));
    EXPECT_EQ(pump.Pump(), 1);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"a", "b"}));
}

// A tick ends once a fetch finds the queue empty; what is sent while it hands those events on
// waits for the next tick, and that tick takes it.
TEST_F(PumpTest, AnEventSentWhileATickHandsOnWaitsForTheNextTick) {
    Tick("a");
    Tick("b");
    observer.during = [] { Tick("c"); };
    CEventPump pump(Recording());
    EXPECT_EQ(pump.Pump(), 2);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pump.Pump(), 1);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(pump.Pump(), 0);
}

TEST_F(PumpTest, AtTheCapTheFeedsQueueDropsQuoteEventsKeepsSessionAndStatusEventsAndWarnsAtOnce) {
    qvtest::InstallTree install;
    install.set_log_level(2);
    auto add = [](CEventBase* raw) { ASSERT_TRUE(DM_bAddQueueEvent(qvb::ref_ptr<CEventBase>(raw))); };
    // One over the limit fills the queue; the next event sent makes it drop.
    const int full = kEventQueueLimit + 1;
    for (int i = 0; i < full; ++i) {
        auto* e = new CNewTickEvent;
        e->symbol_id = "q";
        add(e);
    }
    add(new CMarketStatusEvent);
    add(new CDisconnectEvent);  // code 0: closed without a message box
    auto* last = new CNewTickEvent;
    last->symbol_id = "last";
    add(last);
    EXPECT_EQ(QvDroppedEventCount(), 3u);
    const std::string log = qvtest::InstallTree::read_file(
        qvGetLogPath(0) + "/QVCORE-" + std::to_string(qvb::xdate::get_currdate().get_date()) + ".LOG");
    EXPECT_NE(log.find("event queue: dropped 1 at the limit"), std::string::npos)
        << "the first drop is told before anything is read:\n" << log;

    CEventPump pump(Recording());
    while (pump.Pump() > 0) {
    }
    ASSERT_EQ(observer.seen.size(), size_t(full));
    EXPECT_EQ(std::count(observer.seen.begin(), observer.seen.end(), "q"), full - 3);
    const std::vector<std::string> tail(observer.seen.end() - 3, observer.seen.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"status", "disconnect 0", "last"}));
    EXPECT_EQ(closes, 1);
}

TEST_F(PumpTest, DisconnectClosesReportsANonZeroCodeAndNestedTicksPumpOn) {
    CEventPump pump(Recording());
    auto disconnect = [](int code) {
        auto* e = new CDisconnectEvent;
        e->code = code;
        e->text = "连接断开";
        return e;
    };
    Send(disconnect(0));
    Send(disconnect(5));
    Tick("after");
    Tick("later");
    // The message box's own loop ticks while it is open.
    in_report = [&] { EXPECT_EQ(pump.Pump(), 2); };
    pump.Pump();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(reports, (std::vector<std::string>{"连接断开(5)"}));
    // Code 0 is silent yet told; the nested tick's events reach the observers before the
    // outer tick's disconnect is dispatched.
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"disconnect 0", "after", "later", "disconnect 5"}));
}

TEST_F(PumpTest, LogonReplyKeepsTheLastNonEmptyTextAndReconnectRegistersAgain) {
    CEventPump pump(Recording());
    for (const char* text : {"今日公告", ""}) {
        auto* e = new CLogonRecoveryEvent;
        e->text = text;
        Send(e);
    }
    Send(new CReconnectEvent);
    pump.Pump();
    EXPECT_EQ(pump.ServerMessage(), "今日公告");
    EXPECT_EQ(reregisters, 1);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"logon", "logon"}));
}

TEST_F(PumpTest, HeartbeatEvery30SecondsAcrossTheWrapAndNoneWhileDisconnected) {
    clock.set(0xFFFFFFFFu - 10000);
    CEventPump pump(Recording());
    pump.Heartbeat();  // the first tick only sets the stamp
    clock.advance(30000);
    pump.Heartbeat();
    EXPECT_EQ(keep_alives, 0);
    clock.advance(1);  // now past the wrap
    pump.Heartbeat();
    EXPECT_EQ(keep_alives, 1);

    connected = false;
    clock.advance(30001);
    pump.Heartbeat();
    EXPECT_EQ(keep_alives, 1);
    connected = true;  // the stamp moved while disconnected
    clock.advance(100);
    pump.Heartbeat();
    EXPECT_EQ(keep_alives, 1);
    clock.advance(29901);
    pump.Heartbeat();
    EXPECT_EQ(keep_alives, 2);
}

TEST(Reregister, CountsAndWholeServicesComeBackWhole) {
    qvtest::InstallTree tree;
    const CSymbolInfo a(1, "600000"), b(1, "600001");
    const unsigned char service = 2;
    DM_RegisterSymbol(std::vector<CSymbolInfo>(3, a), {});
    DM_RegisterSymbol(std::vector<CSymbolInfo>(1500, b), {});
    DM_RegisterService({service}, {});
    qvterm::ReregisterSymbols();
    EXPECT_EQ(DM_iGetSymbolRegisterCount(1, "600000"), 3);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(1, "600001"), 1500);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(service, ""), 1);
    DM_bClearAllRegisteredSymbols();
}

}  // namespace
