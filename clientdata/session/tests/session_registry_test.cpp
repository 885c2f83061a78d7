// The observer registry: entering and leaving it, the subscriptions withdrawn on leaving, callbacks
// that add and remove observers during a dispatch, other threads entering and leaving meanwhile,
// and the teardown rule for observers destroyed on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clientdata/session/tests/session_fixture.h"
#include "platform/sys/sync.h"

namespace {

using sessiontest::LoggingObserver;
using sessiontest::SymText;

const CSymbolInfo kRegA(0x21, "600001");
const CSymbolInfo kRegB(0x21, "600002");
const CSymbolInfo kRegC(0x22, "600003");

int RegCount(const CSymbolInfo& s) {
    return DM_iGetSymbolRegisterCount(s.service_id, s.symbol_id);
}

qvb::ref_ptr<CEventBase> RegTickEvent(uint32_t n) {
    auto* e = new CNewTickEvent;
    e->service_id = 0x21;
    e->symbol_id = "600001";
    e->tick_count = n;
    return qvb::ref_ptr<CEventBase>(e);
}

void RegDispatch(uint32_t n) {
    qvb::ref_ptr<CEventBase> event = RegTickEvent(n);
    CQVSession::ProcessDataEvent(event);
}

size_t RegistrySize() {
    qvb::ScopedLock hold(CQVSession::m_CSClientData);
    return CQVSession::m_vecClientData.size();
}

class SessionRegistry : public sessiontest::SessionModuleFixture {};

TEST_F(SessionRegistry, AddingTwiceKeepsOneEntryAndOneCallPerEvent) {
    std::vector<std::string> log;
    const size_t before = RegistrySize();
    LoggingObserver o(&log);
    CQVSession::AddClientData(&o);
    CQVSession::AddClientData(&o);
    EXPECT_EQ(RegistrySize(), before + 1);
    RegDispatch(1);
    EXPECT_EQ(log, (std::vector<std::string>{"NewTick 21:600001 1"}));
}

TEST_F(SessionRegistry, AnObjectBuiltWithZeroIsCalledOnlyAfterItEnters) {
    std::vector<std::string> log;
    LoggingObserver o(&log, "", 0);
    RegDispatch(1);
    EXPECT_TRUE(log.empty());
    CQVSession::AddClientData(&o);
    RegDispatch(2);
    CQVSession::DelClientData(&o);
    RegDispatch(3);
    EXPECT_EQ(log, (std::vector<std::string>{"NewTick 21:600001 2"}));
}

TEST_F(SessionRegistry, TheOwnListIsTheLastAddAndLeavingWithdrawsOnlyIt) {
    std::vector<std::string> log;
    auto o = std::make_unique<LoggingObserver>(&log);
    EXPECT_EQ(o->RegisterSymbol({kRegA}, {}), 1);
    EXPECT_EQ(o->RegisterSymbol({kRegB}, {kRegA}), 1);
    EXPECT_EQ(SymText(o->GetRegisteredSymbols()), "{21:600002}");
    EXPECT_EQ(o->RegisterSymbol({kRegC}, {}), 1);
    EXPECT_EQ(SymText(o->GetRegisteredSymbols()), "{22:600003}");
    EXPECT_EQ(o->RegisterService({0x22}, {}), 1);
    EXPECT_EQ(RegCount(kRegA), 0);
    EXPECT_EQ(RegCount(kRegB), 1);
    EXPECT_EQ(RegCount(kRegC), 1);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x22, ""), 1);

    CQVSession::DelClientData(o.get());
    EXPECT_TRUE(o->GetRegisteredSymbols().empty());
    EXPECT_TRUE(o->GetRegisteredServices().empty());
    EXPECT_EQ(RegCount(kRegB), 1) << "B was passed as add but then replaced: never withdrawn by leaving";
    EXPECT_EQ(RegCount(kRegC), 0);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x22, ""), 0);
    // Entering again does not restore the withdrawn subscriptions.
    CQVSession::AddClientData(o.get());
    EXPECT_TRUE(o->GetRegisteredSymbols().empty());
    o.reset();
    EXPECT_EQ(RegCount(kRegC), 0);
    EXPECT_EQ(DM_RegisterSymbol({}, {kRegB}), DM_OK);
}

TEST_F(SessionRegistry, RemovingAnObjectNotRegisteredWithdrawsNothing) {
    std::vector<std::string> log;
    LoggingObserver o(&log, "", 0);
    ASSERT_EQ(o.RegisterSymbol({kRegA}, {}), 1);
    CQVSession::DelClientData(&o);
    EXPECT_EQ(RegCount(kRegA), 1);
    EXPECT_EQ(SymText(o.GetRegisteredSymbols()), "{21:600001}");
    CQVSession::DelClientData(nullptr);
    // Its own teardown leaves the count as well: it never entered.
    o.UnregisterSymbol();
    EXPECT_EQ(RegCount(kRegA), 0);
}

TEST_F(SessionRegistry, ACopyKeepsTheListsButIsNotRegistered) {
    std::vector<std::string> log;
    LoggingObserver o(&log, "o");
    ASSERT_EQ(o.RegisterSymbol({kRegA}, {}), 1);
    LoggingObserver copy(o);
    EXPECT_EQ(SymText(copy.GetRegisteredSymbols()), "{21:600001}");
    RegDispatch(4);
    EXPECT_EQ(log, (std::vector<std::string>{"o: NewTick 21:600001 4"}));
    CQVSession::DelClientData(&o);
    EXPECT_EQ(RegCount(kRegA), 0);
}

// An observer whose tick callback runs a step against the registry.
class ActingObserver : public LoggingObserver {
public:
    ActingObserver(std::vector<std::string>* log, std::string tag) : LoggingObserver(log, std::move(tag)) {}
    ~ActingObserver() override { DelClientData(this); }
    void vRecvNewTick(const CSymbolInfo& s, const unsigned& n) override {
        LoggingObserver::vRecvNewTick(s, n);
        if (act) {
            std::function<void()> once = std::move(act);
            act = nullptr;
            once();
        }
    }
    std::function<void()> act;
};

TEST_F(SessionRegistry, CallbacksChangingTheRegistryNeitherSkipNorRepeatNorCallTheRemoved) {
    struct Case {
        const char* name;
        // Observers 0 to 3 are registered in order; observer `actor` acts on the first event.
        int actor;
        std::vector<int> deleted;      // destroyed by the callback
        std::vector<int> removed;      // taken out with DelClientData by the callback
        bool adds;                     // the callback adds a new observer "n"
        bool nested;                   // the callback dispatches another event inside
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    const std::vector<Case> cases = {
        {"deleting a later and an earlier observer", 1, {3, 0}, {}, false, false,
         {"0: NewTick 21:600001 1", "1: NewTick 21:600001 1", "2: NewTick 21:600001 1"},
         {"1: NewTick 21:600001 2", "2: NewTick 21:600001 2"}},
        {"deleting itself", 2, {2}, {}, false, false,
         {"0: NewTick 21:600001 1", "1: NewTick 21:600001 1", "2: NewTick 21:600001 1", "3: NewTick 21:600001 1"},
         {"0: NewTick 21:600001 2", "1: NewTick 21:600001 2", "3: NewTick 21:600001 2"}},
        {"removing the next one and removing it twice", 0, {}, {1, 1}, false, false,
         {"0: NewTick 21:600001 1", "2: NewTick 21:600001 1", "3: NewTick 21:600001 1"},
         {"0: NewTick 21:600001 2", "2: NewTick 21:600001 2", "3: NewTick 21:600001 2"}},
        {"adding an observer gets it the next event only", 1, {}, {}, true, false,
         {"0: NewTick 21:600001 1", "1: NewTick 21:600001 1", "2: NewTick 21:600001 1", "3: NewTick 21:600001 1"},
         {"0: NewTick 21:600001 2", "1: NewTick 21:600001 2", "2: NewTick 21:600001 2", "3: NewTick 21:600001 2",
          "n: NewTick 21:600001 2"}},
        {"a nested dispatch that deletes a later observer", 0, {2}, {}, false, true,
         {"0: NewTick 21:600001 1", "0: NewTick 21:600001 9", "1: NewTick 21:600001 9", "3: NewTick 21:600001 9",
          "1: NewTick 21:600001 1", "3: NewTick 21:600001 1"},
         {"0: NewTick 21:600001 2", "1: NewTick 21:600001 2", "3: NewTick 21:600001 2"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        const size_t before = RegistrySize();
        std::vector<std::unique_ptr<ActingObserver>> obs;
        for (int i = 0; i < 4; ++i) {
            obs.push_back(std::make_unique<ActingObserver>(&log, std::to_string(i)));
        }
        std::unique_ptr<LoggingObserver> added;
        obs[c.actor]->act = [&] {
            if (c.nested) {
                obs[2].reset();
                RegDispatch(9);
                return;
            }
            for (int i : c.deleted) {
                obs[i].reset();
            }
            for (int i : c.removed) {
                CQVSession::DelClientData(obs[i].get());
            }
            if (c.adds) {
                added = std::make_unique<LoggingObserver>(&log, "n");
            }
        };
        RegDispatch(1);
        EXPECT_EQ(log, c.first) << c.name;
        log.clear();
        RegDispatch(2);
        EXPECT_EQ(log, c.second) << c.name;
        obs.clear();
        added.reset();
        EXPECT_EQ(RegistrySize(), before) << c.name << ": no entry is left behind";
    }
}

// A worker thread enters and leaves the registry while the UI thread dispatches: it waits for the
// dispatch of the current event, and it is never called for an event that started before it entered.
TEST_F(SessionRegistry, AWorkerEnteringDuringADispatchWaitsForItsEnd) {
    std::vector<std::string> log;
    std::atomic<bool> in_callback{false};
    std::atomic<bool> callback_done{false};
    std::atomic<bool> worker_saw_done{false};
    ActingObserver ui(&log, "ui");
    LoggingObserver later(&log, "later");  // called after the acting one, still within the dispatch
    std::vector<std::string> worker_log;
    LoggingObserver worker(&worker_log, "w", 0);
    std::thread thread;
    ui.act = [&] {
        thread = std::thread([&] {
            while (!in_callback) {
                std::this_thread::yield();
            }
            CQVSession::AddClientData(&worker);
            worker_saw_done = callback_done.load();
            CQVSession::DelClientData(&worker);
        });
        in_callback = true;
        Sleep(50);  // long enough for the worker to reach the lock
    };
    // The last observer of the walk marks the end of the dispatch, the registry lock still held.
    class LastObserver : public CQVSession {
    public:
        explicit LastObserver(std::atomic<bool>* done) : done_(done) {}
        ~LastObserver() override { DelClientData(this); }
        void vRecvNewTick(const CSymbolInfo&, const unsigned&) override { *done_ = true; }

    private:
        std::atomic<bool>* done_;
    } last(&callback_done);
    RegDispatch(1);
    thread.join();
    EXPECT_TRUE(worker_saw_done) << "the worker entered while the dispatch still ran";
    EXPECT_TRUE(worker_log.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"ui: NewTick 21:600001 1", "later: NewTick 21:600001 1"}));
}

// Many events while a worker keeps entering and leaving: run under the thread checker.
TEST_F(SessionRegistry, AWorkerEnteringAndLeavingRepeatedlyRacesNothing) {
    std::vector<std::string> log;
    LoggingObserver ui(&log, "ui");
    std::atomic<bool> stop{false};
    std::atomic<int> worker_calls{0};
    class CountingObserver : public CQVSession {
    public:
        explicit CountingObserver(std::atomic<int>* n) : CQVSession(0), n_(n) {}
        ~CountingObserver() override { DelClientData(this); }
        void vRecvNewTick(const CSymbolInfo&, const unsigned&) override { ++*n_; }

    private:
        std::atomic<int>* n_;
    };
    std::thread worker([&] {
        while (!stop) {
            CountingObserver self(&worker_calls);
            CQVSession::AddClientData(&self);
            std::this_thread::yield();
            CQVSession::DelClientData(&self);
        }
    });
    for (uint32_t i = 0; i < 2000; ++i) {
        RegDispatch(i);
    }
    stop = true;
    worker.join();
    EXPECT_EQ(log.size(), 2000u);
    EXPECT_LE(worker_calls.load(), 2000);
}

// An observer that follows the teardown rule may die on any thread.
TEST_F(SessionRegistry, AnObserverWithdrawnFirstMayBeDestroyedOnAWorker) {
    std::vector<std::string> log;
    RegDispatch(1);  // this thread dispatches
    std::thread worker([&] {
        auto o = std::make_unique<LoggingObserver>(&log, "w");  // withdraws in its own destructor
        ASSERT_EQ(o->RegisterSymbol({kRegA}, {}), 1);
    });
    worker.join();
    EXPECT_EQ(RegCount(kRegA), 0);
}

#if defined(QV_DCHECK_THREADS)
// Breaks the rule: relies on the base destructor to leave the registry.
class CarelessObserver : public CQVSession {};

TEST_F(SessionRegistry, DebugBuildsStopAnObserverTornDownStillRegisteredOnAnotherThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            RegDispatch(1);
            std::thread worker([] { CarelessObserver careless; });
            worker.join();
        },
        "must call DelClientData\\(this\\) first");
}
#endif

TEST_F(SessionRegistry, AnObserverOnTheDispatchingThreadMayRelyOnTheBaseDestructor) {
    RegDispatch(1);
    {
        class Plain : public CQVSession {};
        Plain plain;
        ASSERT_EQ(plain.RegisterSymbol({kRegB}, {}), 1);
    }
    EXPECT_EQ(RegCount(kRegB), 0);
}

}  // namespace
