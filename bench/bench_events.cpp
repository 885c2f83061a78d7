// Event queue throughput: four producer threads send 1,000,000 events each while one consumer
// reads; reports events per second and how many the limit dropped.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

#include "base/event_queue.h"
#include "bench/bench_clock.h"

namespace {

// Runs four sending threads and one polling reader on the event queue, timed from before the
// reader starts until it has drained the queue. The queue must be set up before the threads start
// and destroyed only after they are joined and the drop count is read.
void BM_FourProducersOneConsumer(benchmark::State& state) {
    constexpr int kProducers = 4;
    constexpr int kEach = 1000000;
    for (auto _ : state) {
        QvInitEventQueue();
        std::atomic<int> producing{kProducers};
        uint64_t read = 0;
        const auto t0 = qvbench::WallSeconds();
        std::thread consumer([&] {
            qvb::ref_ptr<CEventBase> e;
            for (;;) {
                if (QvReadEvent(e)) {
                    ++read;
                } else if (producing.load(std::memory_order_acquire) == 0) {
                    // An event may have arrived between the failed read and the load that saw
                    // zero. The acquire load pairs with the producers' release decrement, so once
                    // zero is seen all sends are done and a second empty read is final.
                    if (!QvReadEvent(e)) {
                        break;
                    }
                    ++read;
                }
            }
        });
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) {
                    QvSendEvent(qvb::ref_ptr<CEventBase>(new CEventBase(3)));
                }
                producing.fetch_sub(1, std::memory_order_release);
            });
        }
        for (auto& t : producers) {
            t.join();
        }
        consumer.join();
        const double s = qvbench::WallSeconds() - t0;
        state.SetIterationTime(s);
        // Counts the 4,000,000 events sent, dropped ones included.
        state.counters["events/s"] = static_cast<double>(kProducers) * kEach / s;
        state.counters["read"] = static_cast<double>(read);
        state.counters["dropped"] = static_cast<double>(QvDroppedEventCount());
        QvDestroyEventQueue();
    }
}
BENCHMARK(BM_FourProducersOneConsumer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
