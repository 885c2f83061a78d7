// The main frame's pump at market rate: a producer queues quote events (5,000 symbols, 1,667 a
// second, a burst of 5,000 within one second every 10 s) while the UI loop ticks every 100 ms
// and hands them to 50 observers; once with the time-budget pump, once with a fixed 128 events
// a tick (the older rule), beside the same events handed to CQVSession::ProcessDataEvent in a
// plain loop. Prints the lag percentiles, drops, idle share, a 5,000-event burst's drain time
// and "ratio" (pump time over the plain loop's; target at most 1.2). QV_BENCH_PUMP_SECONDS sets
// the length of each profile run (default 20).
// The plain loop hands on events made ahead of time, one after another with warm caches; the
// pump wakes every 100 ms to a few hundred events just made on another thread. So that the
// pump's own share is on record apart from that difference, two more figures are printed: the
// same profile drained at the same cadence by a bare read-and-dispatch loop, and the pump over
// the same events queued ahead of time (warm, as the plain loop runs). The first observer takes a
// lag sample on one event in eight, so that the clock reads of the measurement stay small
// beside the work measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <time.h>
#include <vector>

#include "base/event_queue.h"
#include "bench/bench_clock.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/session/messages/data_events.h"
#include "terminal/event_pump.h"

namespace {

using qvbench::ThreadSeconds;
using qvbench::WallSeconds;

void SleepUntil(double t) {
    timespec ts{};
    ts.tv_sec = time_t(t);
    ts.tv_nsec = long((t - double(ts.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}
constexpr int kSymbols = 5000;
constexpr int kObservers = 50;
constexpr unsigned kLagSampleEvery = 8;

std::vector<double> g_sent;
std::vector<double> g_lag_ms;
size_t g_dispatched = 0;  // events of the profile the first observer received

class Observer : public CQVSession {
public:
    explicit Observer(bool first) : first_(first) {}
    ~Observer() override { DelClientData(this); }
    void vRecvNewTick(const CSymbolInfo& symbol, const unsigned& seq) override {
        sum_ += symbol.symbol_id.size();
        // One event in eight carries a lag sample: the clock read and the store are the
        // benchmark's own work, which the plain loop's observers do not do.
        if (first_ && seq < g_sent.size()) {
            ++g_dispatched;
            if (seq % kLagSampleEvery == 0) {
                g_lag_ms.push_back(1000 * (WallSeconds() - g_sent[seq]));
            }
        }
        benchmark::DoNotOptimize(sum_);
    }

private:
    bool first_;
    size_t sum_ = 0;
};

// Made as the data module makes its quote events: the event and its count in one block.
qvb::ref_ptr<CEventBase> QuoteEvent(unsigned seq) {
    qvb::ref_ptr<CEventBase> event = qvb::make_ref<CEventBase, CNewTickEvent>();
    auto& e = static_cast<CNewTickEvent&>(*event);
    e.service_id = 1;
    e.symbol_id = std::to_string(600000 + int(seq % kSymbols));
    e.tick_count = seq;
    return event;
}

// The older rule (limit 128) or, without a limit, the bare loop the pump is measured against.
int ReadAndDispatch(int limit) {
    int taken = 0;
    for (; taken < limit; ++taken) {
        qvb::ref_ptr<CEventBase> event;
        if (!DM_bGetQueueEvent(event)) {
            break;
        }
        CQVSession::ProcessDataEvent(event);
    }
    return taken;
}

struct Figures {
    double pump_s = 0;
    double wall_s = 0;
    double idle_between_bursts = 0;
    double p50 = 0, p99 = 0, max = 0;
    size_t events = 0, seen = 0;
    uint64_t dropped = 0;
};

enum class Drain { budget, fixed128, bare };

Figures RunProfile(Drain drain, int seconds) {
    QvDestroyEventQueue();
    QvInitEventQueue();
    const size_t total = size_t(1667) * seconds + size_t(5000) * ((seconds + 9) / 10);
    g_sent.assign(total + 16, 0.0);
    // Touched here, so that the observer's samples cost no page faults in the timed loop.
    g_lag_ms.assign(total / kLagSampleEvery + 16, 0.0);
    g_lag_ms.clear();
    g_dispatched = 0;
    std::atomic<bool> done{false};
    std::atomic<unsigned> produced{0};
    const double start = WallSeconds();
    std::thread producer([&] {
        unsigned seq = 0;
        for (int slice = 0; slice < seconds * 100; ++slice) {  // 10 ms slices
            SleepUntil(start + 0.010 * slice);
            int n = (slice * 1667 + 1667) / 100 - (slice * 1667) / 100;
            if (slice % 1000 < 100) {
                n += 50;  // the burst: 5,000 within the first second of every 10
            }
            for (int i = 0; i < n && seq < g_sent.size(); ++i, ++seq) {
                g_sent[seq] = WallSeconds();
                QvSendEvent(QuoteEvent(seq));
            }
        }
        produced = seq;
        done = true;
    });
    qvterm::CEventPump pump({}, qvterm::CEventPump::kDefaultBudgetMs);
    Figures f;
    double busy_quiet = 0, wall_quiet = 0;
    for (int tick = 0;; ++tick) {
        SleepUntil(start + 0.100 * tick);
        const double t0 = ThreadSeconds();
        const int taken = drain == Drain::budget     ? pump.Pump()
                          : drain == Drain::fixed128 ? ReadAndDispatch(128)
                                                     : ReadAndDispatch(INT32_MAX);
        const double busy = ThreadSeconds() - t0;
        f.pump_s += busy;
        const int in_ten = (tick % 100);
        if (in_ten >= 20) {  // between bursts: a second after each burst has ended
            busy_quiet += busy;
            wall_quiet += 0.1;
        }
        if (done && taken == 0) {
            break;
        }
        if (tick > seconds * 10 + 3000) {
            break;  // the fixed pump may never catch up: give up after 300 s more
        }
    }
    producer.join();
    f.wall_s = WallSeconds() - start;
    f.idle_between_bursts = wall_quiet > 0 ? 1.0 - busy_quiet / wall_quiet : 0;
    f.events = produced;
    f.seen = g_dispatched;
    f.dropped = QvDroppedEventCount();
    std::vector<double> lag = g_lag_ms;
    std::sort(lag.begin(), lag.end());
    if (!lag.empty()) {
        f.p50 = lag[lag.size() / 2];
        f.p99 = lag[std::min(lag.size() - 1, lag.size() * 99 / 100)];
        f.max = lag.back();
    }
    return f;
}

// The same events, made on another thread as the producer makes them, handed on and released
// in a plain loop.
double PlainLoop(size_t events) {
    std::vector<qvb::ref_ptr<CEventBase>> made(events);
    std::thread maker([&] {
        for (size_t seq = 0; seq < events; ++seq) {
            made[seq] = QuoteEvent(unsigned(g_sent.size()));  // no lag sample
        }
    });
    maker.join();
    const double t0 = ThreadSeconds();
    for (auto& e : made) {
        CQVSession::ProcessDataEvent(e);
        e.reset();
    }
    return ThreadSeconds() - t0;
}

// The pump's processor seconds over `events` queued ahead of time by another thread, in one
// call with no budget to stop it.
double PumpPrequeued(size_t events) {
    QvDestroyEventQueue();
    QvInitEventQueue();
    std::thread maker([&] {
        for (size_t seq = 0; seq < events; ++seq) {
            QvSendEvent(QuoteEvent(unsigned(g_sent.size())));
        }
    });
    maker.join();
    qvterm::CEventPump pump({}, UINT32_MAX);
    const double t0 = ThreadSeconds();
    pump.Pump();
    return ThreadSeconds() - t0;
}

double BurstDrain() {
    QvDestroyEventQueue();
    QvInitEventQueue();
    for (unsigned i = 0; i < 5000; ++i) {
        QvSendEvent(QuoteEvent(unsigned(g_sent.size())));
    }
    qvterm::CEventPump pump;
    const double t0 = WallSeconds();
    double last = t0;
    for (int tick = 0;; ++tick) {
        SleepUntil(t0 + 0.100 * tick);
        if (pump.Pump() == 0) {
            break;
        }
        last = WallSeconds();
    }
    return 1000 * (last - t0);
}

void BM_PumpMarketProfile(benchmark::State& state) {
    const char* env = std::getenv("QV_BENCH_PUMP_SECONDS");
    const int seconds = std::max(10, env ? std::atoi(env) : 20);
    std::vector<std::unique_ptr<Observer>> observers;
    for (int i = 0; i < kObservers; ++i) {
        observers.push_back(std::make_unique<Observer>(i == 0));
    }
    for (auto _ : state) {
        // Whichever run comes first pays for the process's first touches (about a third more
        // processor time); a short run beforehand takes that on itself.
        RunProfile(Drain::bare, 2);
        const Figures budget = RunProfile(Drain::budget, seconds);
        const Figures fixed = RunProfile(Drain::fixed128, seconds);
        const Figures bare = RunProfile(Drain::bare, seconds);
        const double plain = PlainLoop(budget.events);
        const double warm = PumpPrequeued(budget.events);
        const double drain = BurstDrain();
        const double ratio = budget.pump_s / plain;
        for (const auto& [name, f] : {std::pair{"budget", budget}, std::pair{"fixed 128", fixed},
                                      std::pair{"bare loop", bare}}) {
            std::printf("%-9s: %zu events, %zu dispatched, %llu dropped, lag p50 %.1f ms p99 %.1f ms max %.1f ms, "
                        "pump %.3f s, idle between bursts %.1f%%, run %.1f s\n",
                        name, f.events, f.seen, static_cast<unsigned long long>(f.dropped), f.p50, f.p99, f.max,
                        f.pump_s, 100 * f.idle_between_bursts, f.wall_s);
        }
        std::printf("budget pump over bare loop at the same cadence: %.2f; pump over the same events queued ahead "
                    "of time %.3f s (%.2f of the plain loop)\n",
                    budget.pump_s / bare.pump_s, warm, warm / plain);
        std::printf("plain loop %.3f s; 5,000-event burst drained in %.0f ms; ratio %.2f\n", plain, drain, ratio);
        state.counters["ratio"] = ratio;
        state.counters["p99_ms"] = budget.p99;
        state.counters["fixed_p99_ms"] = fixed.p99;
        state.counters["same_cadence"] = budget.pump_s / bare.pump_s;
    }
    QvDestroyEventQueue();
}
BENCHMARK(BM_PumpMarketProfile)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
