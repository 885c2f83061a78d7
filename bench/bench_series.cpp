// Bar decoding: 4,000 reads of 1,000 daily bars in the history record layout through the price
// series (a field plan per record set, one allocation of bars per read), against a hand-written
// loop at fixed offsets over the same records. Bars per second of both and their "ratio"
// (target: at least 0.5).
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "base/item_rw.h"
#include "base/le_bytes.h"
#include "base/record_info.h"
#include "clientdata/series/ta_symbol_data.h"
#include "bench/bench_clock.h"

namespace {

// Decodes the same generated record sets twice, once through CTASymbolData's parser and once with
// a loop that knows the layout, and compares the processor time. SeriesDailySet writes the sets
// before any clock is read, and both readers then go through them in the same order. Each reader
// gives up its bar storage before a read, so both pay for allocation every time. The last close of
// each read goes into a shared sum that keeps the work observable.
constexpr int kSeriesReads = 4000;
constexpr int kSeriesBars = 1000;
constexpr int kSeriesDistinctSets = 64;  // the reads cycle through these, so the data stays modest

// The daily history layout: date, open, high, low, close, volume, amount.
const std::vector<uint16_t> kSeriesDailyItems = {144, 126, 130, 131, 125, 401, 420};

qvb::recordset SeriesDailySet(int seed) {
    const CRecordInfo layout(kSeriesDailyItems);
    qvb::recordset set = layout.CreateRecordSet(kSeriesBars);
    set.set_reccount(kSeriesBars);
    for (int r = 0; r < kSeriesBars; ++r) {
        uint8_t* record = const_cast<uint8_t*>(set.get_record(r));
        // Runs from 10.00 to 10.99 in steps of 0.01, and the seed makes the sets differ: record 3
        // with seed 5 gives 26 % 100, so 10.26. Open, high, low and close all get this one price
        // through the default case.
        const double price = 10 + (r * 7 + seed) % 100 * 0.01;
        for (int f = 0; f < set.get_fieldcount(); ++f) {
            const qvb::fieldinfo* info = set.get_fieldinfo(f);
            CItemWriter writer(record + info->offset, info->type, info->length, 2);
            switch (info->itemno) {
                // The dates are just rising numbers, not calendar days: record 31 gets 20000132.
                case 144: writer.Write(qvb::xdate(20000101 + static_cast<uint32_t>(r))); break;
                case 401: writer.Write(1000.0 * (r + 1)); break;
                case 420: writer.Write(12345.0 * (r + 1)); break;
                default: writer.Write(price); break;
            }
        }
    }
    return set;
}

class SeriesDecoder : public CTASymbolData {
public:
    void read(const qvb::recordset& records) {
        // Clearing must come before shrink_to_fit, which can only drop capacity that is no longer
        // in use. Without the pair, later reads would reuse the old buffer and skip the allocation
        // the hand-written loop pays for.
        _ClearHisData();
        m_vecBaseData.shrink_to_fit();
        _ParseRecordSet(records);
    }
};

void SeriesHandRead(const qvb::recordset& records, std::vector<TABaseData>& bars) {
    bars.clear();
    bars.shrink_to_fit();
    const unsigned n = records.get_reccount();
    bars.resize(n);
    // Taken by position, so this relies on the order of kSeriesDailyItems; reordering that list
    // would put values into the wrong members without any error.
    const uint32_t offsets[7] = {records.get_fieldinfo(0)->offset, records.get_fieldinfo(1)->offset,
                                 records.get_fieldinfo(2)->offset, records.get_fieldinfo(3)->offset,
                                 records.get_fieldinfo(4)->offset, records.get_fieldinfo(5)->offset,
                                 records.get_fieldinfo(6)->offset};
    for (unsigned r = 0; r < n; ++r) {
        const uint8_t* p = records.get_record(static_cast<int>(r));
        TABaseData& b = bars[r];
        b.date = qvb::xdate(qvb::le_get32(p + offsets[0]));
        // Prices are read as signed 32-bit counts of hundredths, so 1026 becomes 10.26. The
        // division is done in double and narrowed to float afterwards.
        b.open = static_cast<float>(static_cast<int32_t>(qvb::le_get32(p + offsets[1])) / 100.0);
        b.high = static_cast<float>(static_cast<int32_t>(qvb::le_get32(p + offsets[2])) / 100.0);
        b.low = static_cast<float>(static_cast<int32_t>(qvb::le_get32(p + offsets[3])) / 100.0);
        b.close = static_cast<float>(static_cast<int32_t>(qvb::le_get32(p + offsets[4])) / 100.0);
        // Volume and amount are copied as four raw bytes with no conversion, so the record's form
        // must equal the member's in memory. memcpy also avoids any demand on the record's
        // alignment.
        std::memcpy(&b.volume, p + offsets[5], 4);
        std::memcpy(&b.amount, p + offsets[6], 4);
    }
}

void BM_SeriesDecodeAgainstFixedOffsets(benchmark::State& state) {
    std::vector<qvb::recordset> sets;
    for (int i = 0; i < kSeriesDistinctSets; ++i) {
        sets.push_back(SeriesDailySet(i));
    }
    SeriesDecoder series;
    std::vector<TABaseData> hand;
    double series_s = 0, hand_s = 0;
    float sink = 0;
    for (auto _ : state) {
        const double a = qvbench::ThreadSeconds();
        for (int i = 0; i < kSeriesReads; ++i) {
            // 4,000 reads over 64 sets make 62 full cycles and 32 reads more. Every set holds
            // 1,000 bars, so back() below has an element to return.
            series.read(sets[static_cast<size_t>(i % kSeriesDistinctSets)]);
            sink += series.GetBaseDataVec().back().close;
        }
        // One reading ends the first span and starts the second, leaving no gap between them.
        const double b = qvbench::ThreadSeconds();
        for (int i = 0; i < kSeriesReads; ++i) {
            SeriesHandRead(sets[static_cast<size_t>(i % kSeriesDistinctSets)], hand);
            sink += hand.back().close;
        }
        const double c = qvbench::ThreadSeconds();
        series_s += b - a;
        hand_s += c - b;
    }
    // Without a use of the sum, the optimizer could drop decoding work whose result nobody reads.
    benchmark::DoNotOptimize(sink);
    const double bars = static_cast<double>(state.iterations()) * kSeriesReads * kSeriesBars;
    state.counters["series_bars_per_s"] = bars / series_s;
    state.counters["hand_bars_per_s"] = bars / hand_s;
    // Time over time, turned round so that it equals the series' bars per second over the loop's:
    // 0.5 means the series takes twice as long.
    state.counters["ratio"] = hand_s / series_s;
}
BENCHMARK(BM_SeriesDecodeAgainstFixedOffsets)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
