// The main frame's pump at market rate: a producer queues quote events (5,000 symbols, 1,667 a
// second, a burst of 5,000 within one second every 10 s) while the UI loop ticks every 100 ms
// and hands them to 50 observers; once with the time-budget pump, once with a fixed 128 events
// a tick (the older rule), beside the same events handed to CQVSession::ProcessDataEvent in a
// plain loop. Prints the lag percentiles, drops, idle share, a 5,000-event burst's drain time
// and "ratio" (pump time over the plain loop's; target at most 1.2). QV_BENCH_PUMP_SECONDS sets
// the length of each profile run (default 20).
// The plain loop hands on events made ahead of time, one after another with warm caches; the
// pump wakes every 100 ms to a few hundred events just made on another thread. So that the
// pump's own share is on record apart from that difference, more figures are printed: the
// same profile drained at the same cadence by a bare read-and-dispatch loop, and the pump over
// the same events queued ahead of time (warm, as the plain loop runs). A third, the plain loop at
// the pump's cadence, hands each tick's events to CQVSession::ProcessDataEvent straight from the
// producer's array, with no queue, lock or pump: what waking ten times a second costs by itself.
// The main frame's own, lighter profile (1,000 a second over 3,000 symbols, 10 s) runs after
// the market profile, with its ratio and cadence figure. The first observer takes a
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
#include <vector>

#include "base/event_queue.h"
#include "bench/bench_clock.h"
#include "bench/bench_pump_load.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "terminal/event_pump.h"

namespace {

using qvbench::g_dispatched;
using qvbench::g_lag_ms;
using qvbench::g_sent;
using qvbench::kObservers;
using qvbench::Observer;
using qvbench::QuoteEvent;
using qvbench::SleepUntil;
using qvbench::ThreadSeconds;
using qvbench::WallSeconds;

// What one reading of this thread's processor time adds to the time it measures: the least of
// many back-to-back pairs, so that no more than the clock's own share is ever taken off.
double ClockCost() {
    double least = 1;
    for (int i = 0; i < 1000; ++i) {
        const double t0 = ThreadSeconds();
        least = std::min(least, ThreadSeconds() - t0);
    }
    return least;
}

// This thread's processor seconds since `t0`, less the clock's own cost.
double ThreadSecondsSince(double t0, double clock_cost) {
    return std::max(0.0, ThreadSeconds() - t0 - clock_cost);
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

enum class Drain { budget, fixed128, bare, cadence };

// The cadence floor's hand-over: the producer fills `made` in order and publishes how far; the
// reader asks for each event a few places ahead, as the pump does, so that the floor is the
// cheapest loop at this cadence rather than one the pump's prefetching beats.
struct Handover {
    std::vector<qvb::ref_ptr<CEventBase>> made;
    std::atomic<size_t> published{0};
    size_t taken = 0;

    int Dispatch() {
        const size_t upto = published.load(std::memory_order_acquire);
        const int n = int(upto - taken);
        for (; taken < upto; ++taken) {
            if (taken + qvterm::CEventPump::kPrefetchAhead < upto) {
                qvterm::PrefetchEvent(made[taken + qvterm::CEventPump::kPrefetchAhead]);
            }
            CQVSession::ProcessDataEvent(made[taken]);
            made[taken].reset();
        }
        return n;
    }
};

// A load: quote events a second, more in each 10 ms slice of the first second of every ten, over
// how many symbols.
struct Profile {
    int per_second = 1667;
    int burst_per_slice = 50;  // 5,000 within the first second of every 10
    int symbols = qvbench::kSymbols;
};

Figures RunProfile(Drain drain, int seconds, double clock_cost, Profile load = {}) {
    qvbench::ResetLoad(size_t(load.per_second) * seconds + size_t(100 * load.burst_per_slice) * ((seconds + 9) / 10));
    std::atomic<bool> done{false};
    std::atomic<unsigned> produced{0};
    Handover handover;
    handover.made.resize(qvbench::g_sent.size());
    const double start = WallSeconds();
    std::thread producer([&] {
        produced = qvbench::ProduceEvents(start, seconds, load.per_second, load.burst_per_slice, [&](unsigned seq) {
            if (drain == Drain::cadence) {
                handover.made[seq] = QuoteEvent(seq, load.symbols);
                handover.published.store(size_t(seq) + 1, std::memory_order_release);
            } else {
                QvSendEvent(QuoteEvent(seq, load.symbols));
            }
        });
        done = true;
    });
    qvterm::CEventPump pump({}, qvterm::CEventPump::kDefaultBudgetMs);
    Figures f;
    double busy_quiet = 0, wall_quiet = 0;
    for (int tick = 0;; ++tick) {
        SleepUntil(start + 0.100 * tick);
        // The first reading after a sleep costs more than the one measured; warm the clock
        // first, so that what is taken off matches what the reading adds.
        ThreadSeconds();
        const double t0 = ThreadSeconds();
        const int taken = drain == Drain::budget     ? pump.Pump()
                          : drain == Drain::fixed128 ? ReadAndDispatch(128)
                          : drain == Drain::cadence  ? handover.Dispatch()
                                                     : ReadAndDispatch(INT32_MAX);
        const double busy = ThreadSecondsSince(t0, clock_cost);
        qvbench::SampleLag();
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
    f.p50 = qvbench::Percentile(lag, 50);
    f.p99 = qvbench::Percentile(lag, 99);
    f.max = qvbench::Percentile(lag, 100);
    return f;
}

// The same events, made on another thread as the producer makes them, handed on and released
// in a plain loop.
double PlainLoop(size_t events, double clock_cost, int symbols = qvbench::kSymbols) {
    std::vector<qvb::ref_ptr<CEventBase>> made(events);
    std::thread maker([&] {
        for (size_t seq = 0; seq < events; ++seq) {
            made[seq] = QuoteEvent(unsigned(seq), symbols);
        }
    });
    maker.join();
    ThreadSeconds();  // warmed as before every tick
    const double t0 = ThreadSeconds();
    for (auto& e : made) {
        CQVSession::ProcessDataEvent(e);
        e.reset();
    }
    return ThreadSecondsSince(t0, clock_cost);
}

// The plain loop varies from run to run by up to two times here (where the made events sit in
// the caches when it starts); the middle of five runs, with their spread.
struct Plain {
    double middle = 0, least = 0, most = 0;
};

Plain PlainLoops(size_t events, double clock_cost, int symbols = qvbench::kSymbols) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        runs.push_back(PlainLoop(events, clock_cost, symbols));
    }
    std::sort(runs.begin(), runs.end());
    return {runs[2], runs.front(), runs.back()};
}

// The pump's processor seconds over `events` queued ahead of time by another thread, in one
// call with no budget to stop it.
double PumpPrequeued(size_t events, double clock_cost) {
    QvDestroyEventQueue();
    QvInitEventQueue();
    std::thread maker([&] {
        for (size_t seq = 0; seq < events; ++seq) {
            QvSendEvent(QuoteEvent(unsigned(seq)));
        }
    });
    maker.join();
    qvterm::CEventPump pump({}, UINT32_MAX);
    ThreadSeconds();
    const double t0 = ThreadSeconds();
    pump.Pump();
    return ThreadSecondsSince(t0, clock_cost);
}

double BurstDrain() {
    QvDestroyEventQueue();
    QvInitEventQueue();
    for (unsigned seq = 0; seq < 5000; ++seq) {
        QvSendEvent(QuoteEvent(seq));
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

// What a tick pays for waking to cold caches, apart from the events' own work: the median
// processor microseconds, over ticks 100 ms apart, of the pump finding the queue empty, of one
// event handed to CQVSession::ProcessDataEvent as the plain loop does, and of the pump taking and
// handing on one event. The plain loop pays the second once; the pump pays the third every tick.
struct WakeCost {
    double empty_pump = 0, plain_one = 0, pump_one = 0;
};

WakeCost MeasureWakeCost(double clock_cost) {
    QvDestroyEventQueue();
    QvInitEventQueue();
    qvterm::CEventPump pump({}, qvterm::CEventPump::kDefaultBudgetMs);
    constexpr int kRounds = 15;
    std::vector<double> us[3];
    const double start = WallSeconds();
    for (int tick = 0; tick < 3 * kRounds; ++tick) {
        const int kind = tick % 3;
        qvb::ref_ptr<CEventBase> event = QuoteEvent(0);
        if (kind == 2) {
            QvSendEvent(event);
            event.reset();
        }
        SleepUntil(start + 0.100 * (tick + 1));
        ThreadSeconds();
        const double t0 = ThreadSeconds();
        if (kind == 1) {
            CQVSession::ProcessDataEvent(event);
            event.reset();
        } else {
            pump.Pump();
        }
        us[kind].push_back(1e6 * ThreadSecondsSince(t0, clock_cost));
    }
    for (auto& v : us) {
        std::sort(v.begin(), v.end());
    }
    return {us[0][kRounds / 2], us[1][kRounds / 2], us[2][kRounds / 2]};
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
        const double clock_cost = ClockCost();
        RunProfile(Drain::bare, 2, clock_cost);
        const Figures budget = RunProfile(Drain::budget, seconds, clock_cost);
        const Figures fixed = RunProfile(Drain::fixed128, seconds, clock_cost);
        const Figures bare = RunProfile(Drain::bare, seconds, clock_cost);
        const Figures cadence = RunProfile(Drain::cadence, seconds, clock_cost);
        const Plain plains = PlainLoops(budget.events, clock_cost);
        const double plain = plains.middle;
        const double warm = PumpPrequeued(budget.events, clock_cost);
        const double drain = BurstDrain();
        const WakeCost wake = MeasureWakeCost(clock_cost);
        const double ratio = budget.pump_s / plain;
        for (const auto& [name, f] : {std::pair{"budget", budget}, std::pair{"fixed 128", fixed},
                                      std::pair{"bare loop", bare}, std::pair{"cadence", cadence}}) {
            std::printf("%-9s: %zu events, %zu dispatched, %llu dropped, lag p50 %.1f ms p99 %.1f ms max %.1f ms, "
                        "pump %.3f s, idle between bursts %.1f%%, run %.1f s\n",
                        name, f.events, f.seen, static_cast<unsigned long long>(f.dropped), f.p50, f.p99, f.max,
                        f.pump_s, 100 * f.idle_between_bursts, f.wall_s);
        }
        std::printf("budget pump over bare loop at the same cadence: %.2f; pump over the same events queued ahead "
                    "of time %.3f s (%.2f of the plain loop)\n",
                    budget.pump_s / bare.pump_s, warm, warm / plain);
        std::printf("plain loop at the pump's cadence (each tick's events handed on straight from the producer, no "
                    "queue): %.3f s, %.2f of the plain loop: what waking ten times a second costs here before any "
                    "queue or pump\n",
                    cadence.pump_s, cadence.pump_s / plain);
        std::printf("processor clock's own cost %.2f us a reading, taken off each; a tick's wake-up: empty pump "
                    "%.1f us, one event handed on plainly %.1f us, by the pump %.1f us\n",
                    1e6 * clock_cost, wake.empty_pump, wake.plain_one, wake.pump_one);
        std::printf("plain loop %.4f s (middle of five, %.4f to %.4f); 5,000-event burst drained in %.0f ms; pump over "
                    "the plain loop at its cadence %.2f; ratio %.2f\n",
                    plain, plains.least, plains.most, drain, budget.pump_s / cadence.pump_s, ratio);
        state.counters["ratio"] = ratio;
        state.counters["p99_ms"] = budget.p99;
        state.counters["fixed_p99_ms"] = fixed.p99;
        state.counters["same_cadence"] = budget.pump_s / bare.pump_s;
        state.counters["cadence_floor"] = cadence.pump_s / plain;
    }
    QvDestroyEventQueue();
}
BENCHMARK(BM_PumpMarketProfile)->Iterations(1)->Unit(benchmark::kSecond);

// The main frame's own profile: 1,000 quote events a second over 3,000 symbols for 10 s.
void BM_PumpFrameProfile(benchmark::State& state) {
    std::vector<std::unique_ptr<Observer>> observers;
    for (int i = 0; i < kObservers; ++i) {
        observers.push_back(std::make_unique<Observer>(i == 0));
    }
    const Profile load{1000, 0, 3000};
    for (auto _ : state) {
        const double clock_cost = ClockCost();
        RunProfile(Drain::bare, 2, clock_cost, load);
        const Figures budget = RunProfile(Drain::budget, 10, clock_cost, load);
        const Figures cadence = RunProfile(Drain::cadence, 10, clock_cost, load);
        const Plain plains = PlainLoops(budget.events, clock_cost, load.symbols);
        const double plain = plains.middle;
        for (const auto& [name, f] : {std::pair{"budget", budget}, std::pair{"cadence", cadence}}) {
            std::printf("%-9s: %zu events, %zu dispatched, %llu dropped, lag p50 %.1f ms p99 %.1f ms max %.1f ms, "
                        "pump %.3f s, idle %.1f%%\n",
                        name, f.events, f.seen, static_cast<unsigned long long>(f.dropped), f.p50, f.p99, f.max,
                        f.pump_s, 100 * f.idle_between_bursts);
        }
        std::printf("plain loop %.4f s (middle of five, %.4f to %.4f); plain loop at the pump's cadence %.2f of it; "
                    "ratio %.2f\n",
                    plain, plains.least, plains.most, cadence.pump_s / plain, budget.pump_s / plain);
        state.counters["ratio"] = budget.pump_s / plain;
        state.counters["cadence_floor"] = cadence.pump_s / plain;
        state.counters["p99_ms"] = budget.p99;
    }
    QvDestroyEventQueue();
}
BENCHMARK(BM_PumpFrameProfile)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
