// Record copying and appending speed: 1,000,000 records of a 20-field layout copied with
// xtl_CopyRecordSet into a different layout (fields per second), same-layout copies for
// comparison, and the scaling of one-at-a-time appends from 10,000 to 100,000 records.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/record_copy.h"
#include "platform/sys/tick.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kFieldCount = 20;

// Date, time, twelve prices and six floats: a quote layout of 80 bytes.
std::vector<qvb::fieldinfo> source_layout() {
    std::vector<qvb::fieldinfo> f = {{144, 0, 4, IDT_XDATE}, {143, 0, 4, IDT_XTIME}};
    for (uint16_t item = 101; item <= 112; ++item) {
        f.push_back({item, 0, 4, IDT_PRICE});
    }
    for (uint16_t item = 113; item <= 118; ++item) {
        f.push_back({item, 0, 4, IDT_FLOAT});
    }
    return f;
}

// The same items in reverse order, six of the prices held as doubles: every record is
// rebuilt field by field and six fields of each are converted.
std::vector<qvb::fieldinfo> dest_layout() {
    std::vector<qvb::fieldinfo> f = source_layout();
    std::vector<qvb::fieldinfo> d(f.rbegin(), f.rend());
    for (qvb::fieldinfo& x : d) {
        if (x.itemno >= 101 && x.itemno <= 106) {
            x.type = IDT_DOUBLE;
            x.length = 8;
        }
    }
    return d;
}

qvb::recordset filled_source() {
    const std::vector<qvb::fieldinfo> layout = source_layout();
    qvb::recordset set(kFieldCount, layout.data(), kRecords, 0);
    set.set_reccount(kRecords);
    std::vector<uint8_t> rec(set.get_recsize());
    for (int i = 0; i < kRecords; ++i) {
        const uint32_t head[2] = {20200101u + static_cast<uint32_t>(i / 240),
                                  93000u + static_cast<uint32_t>(i % 240)};
        std::memcpy(rec.data(), head, sizeof head);
        for (int k = 0; k < 12; ++k) {
            const int32_t price = 1000 + i % 977 + k;
            std::memcpy(rec.data() + 8 + 4 * k, &price, 4);
        }
        for (int k = 0; k < 6; ++k) {
            const float f = static_cast<float>(i % 1013) * 0.25f + static_cast<float>(k);
            std::memcpy(rec.data() + 56 + 4 * k, &f, 4);
        }
        set.set_record(i, rec.data());
    }
    return set;
}

const qvb::recordset& source() {
    static const qvb::recordset set = filled_source();
    return set;
}

// Copies the whole source into a set of the given layout, once per iteration.
void copy_into(benchmark::State& state, const std::vector<qvb::fieldinfo>& layout) {
    qvb::recordset dest(kFieldCount, layout.data(), kRecords, 0);
    dest.set_reccount(kRecords);
    for (auto _ : state) {
        benchmark::DoNotOptimize(xtl_CopyRecordSet(dest, 0, source(), 0, kRecords, 2));
    }
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(kRecords) * kFieldCount,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CopyDifferentLayout(benchmark::State& state) {
    copy_into(state, dest_layout());
}
BENCHMARK(BM_CopyDifferentLayout)->Unit(benchmark::kMillisecond);

void BM_CopySameLayout(benchmark::State& state) {
    copy_into(state, source_layout());
}
BENCHMARK(BM_CopySameLayout)->Unit(benchmark::kMillisecond);

// Appends n records one at a time the way stores do: count + 1, then the record.
void append_one_at_a_time(int n) {
    const std::vector<qvb::fieldinfo> layout = source_layout();
    qvb::recordset set(kFieldCount, layout.data(), 0, 0);
    std::vector<uint8_t> rec(set.get_recsize(), 1);
    for (int i = 0; i < n; ++i) {
        set.set_reccount(static_cast<unsigned>(i) + 1);
        set.set_record(i, rec.data());
    }
    benchmark::DoNotOptimize(set.get_record(n - 1));
}

void BM_AppendOneAtATime(benchmark::State& state) {
    for (auto _ : state) {
        append_one_at_a_time(static_cast<int>(state.range(0)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendOneAtATime)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Milliseconds per run of n appends: runs repeated up to 2,000,000 records so that the
// millisecond tick resolves them, best of three passes. Each run starts with the heap's
// free memory handed back, so that the small runs do not live on recycled pages while the
// large ones pay for fresh ones: both sizes are measured the same way.
double ms_per_run(int n) {
    const int reps = 2000000 / n;
    double best = 1e12;
    for (int pass = 0; pass < 3; ++pass) {
        const uint32_t start = GetTickCount();
        for (int r = 0; r < reps; ++r) {
            ::malloc_trim(0);
            append_one_at_a_time(n);
        }
        const double per_run = static_cast<double>(qvp::TickElapsed(start, GetTickCount())) / reps;
        best = per_run < best ? per_run : best;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double small = ms_per_run(10000);
    const double large = ms_per_run(100000);
    std::printf(
        "append scaling: 100,000 records %.3f ms, 10,000 records %.3f ms, ratio %.2f (must stay below 20)\n",
        large, small, small > 0 ? large / small : 0.0);
    return 0;
}
