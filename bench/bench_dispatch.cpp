// Data-event dispatch: 100,000 mixed events through CQVSession::ProcessDataEvent to 50 observers,
// against a plain loop of 50 virtual calls per event; nanoseconds per event of both and their
// "ratio". A second run has another thread entering and leaving the registry meanwhile and
// reports its longest wait for the registry.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "base/news_events.h"
#include "clientdata/session/qv_session.h"
#include "feed/session/messages/data_events.h"
#include "bench/bench_clock.h"

namespace {

// Compares the session registry's event dispatch with a nested loop of virtual calls over the same
// event list. Fifty observers are entered in the registry and fifty plain ones kept in a vector;
// each iteration runs all events through the first set, then through the second, between three
// wall-clock readings. With the benchmark argument at 1, a further thread keeps adding and
// removing an observer of its own during both loops. The sums built up by the callbacks are
// collected at the end, so that the calls have a used result.
constexpr int kDispatchObservers = 50;
constexpr int kDispatchEvents = 100000;

// A view-like observer: a few callbacks that look at their arguments. It holds no subscriptions,
// so leaving the registry has nothing to withdraw.
class DispatchObserver : public CQVSession {
public:
    DispatchObserver() : CQVSession(0) {}
    // Leaves the registry while the object still has this class's overrides, which are gone once
    // the base destructor runs. The churn thread removes its observer by hand first, so this call
    // also gets observers that are no longer registered.
    ~DispatchObserver() override { DelClientData(this); }
    int UnregisterSymbol() override { return 1; }
    int UnregisterService() override { return 1; }
    void vRecvNewTick(const CSymbolInfo& s, const unsigned& n) override { sum += n + s.service_id; }
    void vRecvNewMin(const CSymbolInfo& s) override { sum += s.symbol_id.size(); }
    void vRecvNewTmk(const CSymbolInfo&, const unsigned& n) override { sum += n; }
    void vRecvMemoryRecovery(const CSymbolInfo& s) override { sum += s.service_id; }
    void vRecvHistoryRecovery(const CSymbolInfo&, unsigned char t) override { sum += t; }
    void vRecvNewMarketStatus(const CSymbolInfo&, const CMarketStatus& m) override { sum += m.state; }
    void vRecvNewHeadLine(const unsigned char& service, const qvb::xdate&, const unsigned short& category,
                          const unsigned short&, const CSymbolInfo&) override {
        sum += service + category;
    }
    uint64_t sum = 0;
};

// The baseline: the same work behind one virtual call per observer and event. Two kinds, so that
// the compiler cannot turn the calls into direct ones.
class PlainObserver {
public:
    // Virtual because the observers are deleted through unique_ptr<PlainObserver>.
    virtual ~PlainObserver() = default;
    virtual void OnEvent(const CEventBase& e) = 0;
    uint64_t sum = 0;
};

class PlainTickObserver final : public PlainObserver {
public:
    void OnEvent(const CEventBase& e) override { sum += static_cast<uint64_t>(e.type_code) + e.service_id; }
};

class PlainNameObserver final : public PlainObserver {
public:
    void OnEvent(const CEventBase& e) override { sum += e.symbol_id.size(); }
};

// Eight kinds in turn, 12,500 of each, all with the same service and symbol. The list is built
// once and both sides walk the same objects.
std::vector<qvb::ref_ptr<CEventBase>> DispatchMixedEvents() {
    std::vector<qvb::ref_ptr<CEventBase>> out;
    out.reserve(kDispatchEvents);
    for (int i = 0; i < kDispatchEvents; ++i) {
        CEventBase* e = nullptr;
        switch (i % 8) {
            case 0: {
                auto* t = new CNewTickEvent;
                t->tick_count = static_cast<uint32_t>(i);
                e = t;
                break;
            }
            case 1:
                e = new CNewMinEvent;
                break;
            case 2: {
                auto* t = new CNewTmkEvent;
                t->bar_count = 3;
                e = t;
                break;
            }
            case 3:
                e = new CMemoryRecoveryEvent;
                break;
            case 4: {
                auto* h = new CHistoryEvent;
                h->history_type = 'D';
                e = h;
                break;
            }
            case 5: {
                auto* m = new CMarketStatusEvent;
                m->status_text = "trading";
                m->status = 2;
                e = m;
                break;
            }
            case 6: {
                auto* h = new CNewHeadLineEvent;
                h->category_id = 4;
                e = h;
                break;
            }
            default:
                e = new CEventBase(8);  // reaches nobody
                break;
        }
        e->service_id = 0x21;
        e->symbol_id = "600001";
        // From here the ref_ptr in the vector holds the event; until then it is a bare pointer.
        out.emplace_back(e);
    }
    return out;
}

void BM_DispatchAgainstPlainVirtualCalls(benchmark::State& state) {
    const bool churn = state.range(0) != 0;
    std::vector<qvb::ref_ptr<CEventBase>> events = DispatchMixedEvents();
    std::vector<std::unique_ptr<DispatchObserver>> observers;
    for (int i = 0; i < kDispatchObservers; ++i) {
        observers.push_back(std::make_unique<DispatchObserver>());
        // The registry is given a plain pointer while the unique_ptr keeps ownership, so the
        // observer must stay alive until its destructor takes it out.
        CQVSession::AddClientData(observers.back().get());
    }
    std::vector<std::unique_ptr<PlainObserver>> plain;
    for (int i = 0; i < kDispatchObservers; ++i) {
        // Even and odd places get different classes, so the call target changes from one observer
        // to the next.
        if (i % 2 == 0) {
            plain.push_back(std::make_unique<PlainTickObserver>());
        } else {
            plain.push_back(std::make_unique<PlainNameObserver>());
        }
    }
    double dispatch_s = 0, plain_s = 0, longest_wait_s = 0;
    for (auto _ : state) {
        // Made anew in each iteration, since the last one left its flag set.
        std::atomic<bool> stop{false};
        std::thread worker;
        if (churn) {
            worker = std::thread([&] {
                DispatchObserver self;
                // Relaxed is enough, as the flag passes no other data; the join below does the
                // ordering.
                while (!stop.load(std::memory_order_relaxed)) {
                    const double a = qvbench::WallSeconds();
                    CQVSession::AddClientData(&self);
                    const double b = qvbench::WallSeconds();
                    CQVSession::DelClientData(&self);
                    const double c = qvbench::WallSeconds();
                    // Entering and leaving are timed apart and the longer one counts, including
                    // the call's own work. Only the worker touches longest_wait_s while it runs,
                    // and the main thread reads it after the join, so it needs no lock.
                    longest_wait_s = std::max({longest_wait_s, b - a, c - b});
                    std::this_thread::yield();
                }
            });
        }
        // Wall time, because time spent blocked on the registry would not show up in this thread's
        // processor time.
        const double a = qvbench::WallSeconds();
        for (qvb::ref_ptr<CEventBase>& e : events) {
            CQVSession::ProcessDataEvent(e);
        }
        const double b = qvbench::WallSeconds();
        // Hands each event to all fifty observers whatever its type: 5,000,000 calls per
        // iteration.
        for (const qvb::ref_ptr<CEventBase>& e : events) {
            for (const auto& o : plain) {
                o->OnEvent(*e);
            }
        }
        const double c = qvbench::WallSeconds();
        // Set after clock c, so the churn covers both loops and the join falls outside both times.
        stop = true;
        if (worker.joinable()) {
            worker.join();
        }
        dispatch_s += b - a;
        plain_s += c - b;
    }
    uint64_t sink = 0;
    for (const auto& o : observers) {
        sink += o->sum;
    }
    for (const auto& o : plain) {
        sink += o->sum;
    }
    benchmark::DoNotOptimize(sink);
    // Five iterations of 100,000 events make n = 500,000.
    const double n = static_cast<double>(state.iterations()) * kDispatchEvents;
    state.counters["dispatch_ns_per_event"] = dispatch_s * 1e9 / n;
    state.counters["plain_ns_per_event"] = plain_s * 1e9 / n;
    state.counters["ratio"] = dispatch_s / plain_s;
    if (churn) {
        state.counters["longest_wait_us"] = longest_wait_s * 1e6;
    }
    // Each destructor takes its observer out of the registry, so the next run does not dispatch to
    // these fifty as well.
    observers.clear();
}
BENCHMARK(BM_DispatchAgainstPlainVirtualCalls)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
