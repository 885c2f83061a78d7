// Reassembly speed: (a) one 10 MB message, (b) 100,000 messages of 40-200 bytes, both fed in
// random chunks of 1-4096 bytes, against a plain memcpy of the same bytes; heap allocations
// per small message are counted by replacing the global operator new.
#include <benchmark/benchmark.h>

// The counting operator new below pairs with free(); GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <vector>

#include "base/framing.h"
#include "bench/bench_clock.h"

namespace {

// Raised by the replaced operator new at the end of the file, for the whole process. Relaxed order
// is enough because it is only a counter and guards no other data.
std::atomic<uint64_t> g_allocations{0};

using Bytes = std::vector<uint8_t>;

// The chunk sizes add up to exactly the size of bytes, so a reader can walk the stream without
// checking bounds.
struct Stream {
    Bytes bytes;
    std::vector<unsigned> chunks;  // random sizes 1..4096 covering bytes
    size_t messages = 0;
};

// Composes one message per payload size, numbered from 1, and joins their frames in order. The
// fixed seed makes payloads and chunk sizes the same in every run.
Stream make_stream(const std::vector<size_t>& payload_sizes) {
    std::mt19937 rng(7);
    Stream s;
    uint32_t seq = 1;
    for (size_t len : payload_sizes) {
        Bytes payload(len);
        for (auto& b : payload) {
            b = static_cast<uint8_t>(rng());
        }
        STPacketInfo info;
        info.function_no = 0x2049;
        info.tx_seq = seq++;
        info.service_id = 1;
        info.symbol_id = "600000";
        std::vector<qvb::bbdata_t> frames;
        QVPacketCache::ComposePackage(info, payload.data(), static_cast<unsigned>(len), frames);
        for (const auto& f : frames) {
            s.bytes.insert(s.bytes.end(), f.get_ptr(), f.get_ptr() + f.get_len());
        }
    }
    s.messages = payload_sizes.size();
    for (size_t pos = 0; pos < s.bytes.size();) {
        // The draw is at least 1, so the loop always advances. The last chunk is cut to what is
        // left: with 1,000 bytes remaining, a draw of 4,096 becomes 1,000. Chunk ends ignore frame
        // borders.
        const unsigned n = static_cast<unsigned>(std::min<size_t>(1 + rng() % 4096, s.bytes.size() - pos));
        s.chunks.push_back(n);
        pos += n;
    }
    return s;
}

// Feeds the whole stream; answers the number of messages taken out.
size_t reassemble(const Stream& s) {
    // A new cache for each pass, so the allocations it makes while warming up are counted every
    // time.
    QVPacketCache cache;
    qvb::bbdata_t msg;
    STPacketInfo info;
    size_t got = 0;
    size_t pos = 0;
    for (unsigned n : s.chunks) {
        cache.AppendData(s.bytes.data() + pos, n);
        pos += n;
        // One chunk can complete several small messages or none, so the cache is emptied before
        // the next chunk is added.
        while (cache.GetPackage(msg, info)) {
            ++got;
            benchmark::DoNotOptimize(msg.get_ptr());
        }
    }
    return got;
}

// The target must already be as large as the stream; ClobberMemory keeps the compiler from
// dropping the copy.
double seconds_of_memcpy(const Stream& s, Bytes& target) {
    const auto t0 = qvbench::ThreadSeconds();
    std::memcpy(target.data(), s.bytes.data(), s.bytes.size());
    benchmark::ClobberMemory();
    return qvbench::ThreadSeconds() - t0;
}

// The times and allocations are sums over all iterations, hence the factor runs. The ratio
// compares speeds: 0.25 means that reassembly runs at a quarter of memcpy's rate. 1,000,000
// allocations over 5 runs of 100,000 messages give 2 per message.
void report(benchmark::State& state, const Stream& s, double reassembly_s, double memcpy_s,
            uint64_t allocations) {
    const double mb = static_cast<double>(s.bytes.size()) / 1e6;
    const double runs = static_cast<double>(state.iterations());
    state.counters["MB/s"] = mb * runs / reassembly_s;
    state.counters["memcpy_MB/s"] = mb * runs / memcpy_s;
    state.counters["ratio_to_memcpy"] = memcpy_s / reassembly_s;
    state.counters["msgs/s"] = static_cast<double>(s.messages) * runs / reassembly_s;
    state.counters["allocs/msg"] =
        static_cast<double>(allocations) / (static_cast<double>(s.messages) * runs);
}

void run(benchmark::State& state, const Stream& s) {
    // Allocated before the loop, so it enters neither the times nor the allocation count.
    Bytes target(s.bytes.size());
    double reassembly_s = 0;
    double memcpy_s = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        memcpy_s += seconds_of_memcpy(s, target);
        // Read after the memcpy and again after the reassembly, so the difference covers
        // reassemble alone.
        const uint64_t a0 = g_allocations.load(std::memory_order_relaxed);
        const auto t0 = qvbench::ThreadSeconds();
        const size_t got = reassemble(s);
        reassembly_s += qvbench::ThreadSeconds() - t0;
        allocations += g_allocations.load(std::memory_order_relaxed) - a0;
        if (got != s.messages) {
            state.SkipWithError("messages lost");
            return;
        }
    }
    report(state, s, reassembly_s, memcpy_s, allocations);
}

void BM_OneLargeMessage(benchmark::State& state) {
    // Static because the library calls this function repeatedly while it settles the number of
    // iterations; the stream is built once.
    static const Stream s = make_stream({10u * 1000 * 1000});
    run(state, s);
}
// The time column covers the memcpy as well as the reassembly; the counters from report keep the
// two apart.
BENCHMARK(BM_OneLargeMessage)->Unit(benchmark::kMillisecond);

void BM_SmallMessages(benchmark::State& state) {
    static const Stream s = [] {
        std::mt19937 rng(11);
        std::vector<size_t> sizes(100000);
        for (auto& n : sizes) {
            // The remainder is 0 to 160, which gives payloads of 40 to 200 bytes.
            n = 40 + rng() % 161;
        }
        return make_stream(sizes);
    }();
    run(state, s);
}
BENCHMARK(BM_SmallMessages)->Unit(benchmark::kMillisecond);

}  // namespace

// Counting replacements of the global allocation functions.
void* operator new(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer null for a size of 0, so one byte is asked for instead and null can only
    // mean failure.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    // Forwarding leaves the counting to the scalar form, so an array counts once.
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
// Every form of delete below ends in free, matching the malloc in the replaced forms of new.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The compiler may pass the size here; free needs only the pointer.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

BENCHMARK_MAIN();
