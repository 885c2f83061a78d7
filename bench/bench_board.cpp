// The quote board's cost per real-time record: storing the 20 values of one record in a row and
// colouring them, with the display attributes kept per market and item against reading them from
// the settings tree for every field. Prints both times in microseconds and "ratio N" (cached over
// uncached; below 1 is the cache's gain).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_clock.h"
#include "board/quote_colouring.h"
#include "board/quote_row_data.h"
#include "util/settings_functions.h"

namespace {

constexpr uint8_t kMarket = 0x1A;
constexpr uint16_t kItems[20] = {101, 102, 125, 126, 129, 130, 131, 182, 184, 185,
                                 401, 410, 420, 480, 190, 169, 200, 201, 202, 203};

struct Board {
    CQVSettings store;
    tagQuoteTheme theme;
    tagQuoteRowData row;

    Board() {
        QVS_Init(&store);
        CQVAttrTreeNode* market = QVS_CreateKey(QVS_CreateRootKey("SEV"), "1A");
        for (size_t i = 0; i < std::size(kItems); ++i) {
            // Percent, against 129, Value colour, 2 decimals; every fourth item against zero.
            const uint32_t bits = (i % 4 == 0 ? 0x41u : 0x11u) | 2u << 13;
            QVS_SetIntAttr(QVS_CreateKey(market, std::to_string(kItems[i])), "A", static_cast<int>(bits));
            quote_item_slots::Register(kItems[i]);
        }
    }
    ~Board() { QVS_Init(nullptr); }

    template <class Attrs>
    void StoreAndColour(double price, Attrs&& attrs) {
        for (uint16_t item : kItems) row.StoreDouble(item, price + item, static_cast<unsigned char>(attrs(item).Digits()));
        const CQVBaseDisplayFormat* base = row.Find(129);
        const double base_value = base ? static_cast<const CQVDoubleFormat*>(base)->value : 0;
        for (uint16_t item : kItems)
            if (CQVBaseDisplayFormat* holder = row.Find(item))
                benchmark::DoNotOptimize(ColourQuoteValue(*holder, attrs(item), base_value, theme));
    }
};

void BM_StoreAndColourRecord(benchmark::State& state) {
    constexpr int kRecords = 10000;
    Board board;
    CQVItemAttrCache cache;
    auto cached = [&](uint16_t item) { return cache.Get(kMarket, item); };
    auto uncached = [&](uint16_t item) {
        tagItemNoAttr packed;
        packed.bits = tagQuoteItemAttr::kUnlisted;
        QV_GetServiceItemNoAttribute(kMarket, item, packed);
        tagQuoteItemAttr attr;
        attr.bits = packed.bits;
        return attr;
    };
    double cached_s = 0, uncached_s = 0;
    for (auto _ : state) {
        double t = qvbench::ThreadSeconds();
        for (int i = 0; i < kRecords; ++i) board.StoreAndColour(i * 0.01, cached);
        cached_s += qvbench::ThreadSeconds() - t;
        t = qvbench::ThreadSeconds();
        for (int i = 0; i < kRecords; ++i) board.StoreAndColour(i * 0.01, uncached);
        uncached_s += qvbench::ThreadSeconds() - t;
    }
    const double records = double(state.iterations()) * kRecords;
    state.counters["cached_us"] = cached_s * 1e6 / records;
    state.counters["uncached_us"] = uncached_s * 1e6 / records;
    state.counters["ratio"] = cached_s / uncached_s;
    std::printf("store and colour one record: %.3f us with the attribute cache, %.3f us without, ratio %.2f\n",
                cached_s * 1e6 / records, uncached_s * 1e6 / records, cached_s / uncached_s);
}
BENCHMARK(BM_StoreAndColourRecord)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
