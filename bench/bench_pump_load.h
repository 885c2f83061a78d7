// The quote load the pump benchmarks share: quote events for 5,000 symbols sent from another
// thread in 10 ms slices, each stamped when sent, and observers of which the first notes the
// last event it received. Lag samples (one event in eight) are taken by SampleLag after each
// tick, outside the time measured, as the time from the send to the end of the tick that
// handed the event on: an upper bound on the lag, and one that leaves the observers' work the
// same whichever loop feeds them.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "bench/bench_clock.h"
#include "clientdata/session/qv_session.h"
#include "feed/session/messages/data_events.h"

namespace qvbench {

inline void SleepUntil(double t) {
    timespec ts{};
    ts.tv_sec = time_t(t);
    ts.tv_nsec = long((t - double(ts.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

constexpr int kSymbols = 5000;
constexpr int kObservers = 50;
constexpr unsigned kLagSampleEvery = 8;

inline std::vector<double> g_sent;     // wall seconds each event of the profile was sent at
inline std::vector<double> g_lag_ms;   // the samples taken
inline size_t g_dispatched = 0;        // events of the profile the first observer received
inline size_t g_last_seen = 0;         // one past the last sequence the first observer received
inline size_t g_sampled_to = 0;        // sequences below this have been sampled

class Observer : public CQVSession {
public:
    explicit Observer(bool first) : first_(first) {}
    ~Observer() override { DelClientData(this); }
    void vRecvNewTick(const CSymbolInfo& symbol, const unsigned& seq) override {
        sum_ += symbol.symbol_id.size();
        if (first_ && seq < g_sent.size()) {
            ++g_dispatched;
            g_last_seen = size_t(seq) + 1;
        }
        benchmark::DoNotOptimize(sum_);
    }

private:
    bool first_;
    size_t sum_ = 0;
};

// Made as the data module makes its quote events: the event and its count in one block.
inline qvb::ref_ptr<CEventBase> QuoteEvent(unsigned seq, int symbols = kSymbols) {
    qvb::ref_ptr<CEventBase> event = qvb::make_ref<CEventBase, CNewTickEvent>();
    auto& e = static_cast<CNewTickEvent&>(*event);
    e.service_id = 1;
    e.symbol_id = std::to_string(600000 + int(seq % unsigned(symbols)));
    e.tick_count = seq;
    return event;
}

// Takes the samples of the events handed on since the last call, at the time of this call; the
// queue hands events on in send order, so they are the sequences below the last one seen.
inline void SampleLag() {
    const double now = WallSeconds();
    size_t seq = (g_sampled_to + kLagSampleEvery - 1) / kLagSampleEvery * kLagSampleEvery;
    for (; seq < g_last_seen; seq += kLagSampleEvery) {
        g_lag_ms.push_back(1000 * (now - g_sent[seq]));
    }
    g_sampled_to = std::max(g_sampled_to, g_last_seen);
}

// Room for the samples of `total` events, touched here so that the samples cost no page faults in
// the timed loop.
inline void ResetSamples(size_t total) {
    g_sent.assign(total + 16, 0.0);
    g_lag_ms.assign(total / kLagSampleEvery + 16, 0.0);
    g_lag_ms.clear();
    g_dispatched = 0;
    g_last_seen = 0;
    g_sampled_to = 0;
}

// The same with a fresh queue.
inline void ResetLoad(size_t total) {
    QvDestroyEventQueue();
    QvInitEventQueue();
    ResetSamples(total);
}

// Calls send(seq) `per_second` times a second from `start` on for `seconds`, spread over 10 ms
// slices, with `burst_per_slice` more in each slice of the first second of every ten, each
// stamped in g_sent just before it goes. The number sent.
template <class Send>
unsigned ProduceEvents(double start, int seconds, int per_second, int burst_per_slice, Send&& send) {
    unsigned seq = 0;
    for (int slice = 0; slice < seconds * 100; ++slice) {
        SleepUntil(start + 0.010 * slice);
        int n = (slice * per_second + per_second) / 100 - (slice * per_second) / 100;
        if (slice % 1000 < 100) {
            n += burst_per_slice;
        }
        for (int i = 0; i < n && seq < g_sent.size(); ++i, ++seq) {
            g_sent[seq] = WallSeconds();
            send(seq);
        }
    }
    return seq;
}

// The quote events of the pump benchmarks, queued straight onto the event queue.
inline unsigned ProduceQuotes(double start, int seconds, int per_second, int burst_per_slice) {
    return ProduceEvents(start, seconds, per_second, burst_per_slice,
                         [](unsigned seq) { QvSendEvent(QuoteEvent(seq)); });
}

// The sample at `percent` of the sorted samples; 0 without any.
inline double Percentile(const std::vector<double>& sorted, size_t percent) {
    if (sorted.empty()) {
        return 0;
    }
    return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
}

// The middle, 99th percentile and largest of a run's lag samples.
struct LagFigures {
    size_t samples = 0;
    double p50 = 0, p99 = 0, max = 0;
};

inline LagFigures LagOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples.size(), Percentile(samples, 50), Percentile(samples, 99), Percentile(samples, 100)};
}

}  // namespace qvbench
