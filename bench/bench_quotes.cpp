// Quote memory: 1,000,000 real-time records of a 40-field layout for 3,000 symbols through the
// symbol hub (change rules, changed-item list, the new-memory event and the other stores' events built), against the same
// records copied into per-symbol records with xtl_CopyRecordSet alone. Then DM_GetMemoryByItemNo
// of 30 items, computed ones included, for 5,000 symbols, against copying the same fields out of
// the same records with xtl_CopyRecordSet. Prints the rates of both pairs and their ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/folders.h"
#include "base/item_rw.h"
#include "base/record_copy.h"
#include "base/record_info.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"
#include "platform/sys/path.h"
#include "bench/bench_clock.h"

namespace {

// Measures hub, copy and item-read rates over shared generated data: the first call to
// quote_data() writes a temporary install, points the program at it and then generates the
// records, before any clock starts. Each benchmark times its own inner work by the wall clock,
// hands the seconds to the library as manual time and leaves its rate in a global. After the run,
// main divides those globals pairwise, so a benchmark that was filtered out or skipped before
// setting its rate leaves zero and its line is not printed. The hub benchmarks work on a CDMMarket
// of their own, while the item read goes through the process-wide data module, which has to be
// initialised first and uninitialised afterwards.
constexpr uint8_t kQuoteService = 0x1A;
constexpr int kSymbols = 5000;
constexpr int kFedSymbols = 3000;
// Not a multiple of kFedSymbols: 1,000,000 = 333 x 3,000 + 1,000, so the first 1,000 symbols get
// 334 records in an iteration and the others 333.
constexpr int kRecords = 1000000;
constexpr int kVariants = 8;  // records per symbol, fed in turn with rising prices and volumes

// The market's memory layout, which the broadcasts carry as well: 40 fields.
const std::vector<uint16_t> kQuoteItems = {
    101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
    121, 122, 123, 124, 125, 126, 129, 130, 131, 132, 133, 143, 182, 401, 410, 420, 446, 480, 501, 1469};

// What a quote list asks for: stored, derived and computed items.
const std::vector<unsigned short> kListItems = {1018, 2020, 144, 125, 126, 129, 130, 131,  101,  102,
                                                113,  114,  401, 420, 410, 143, 184, 185,  172,  179,
                                                181,  190,  470, 471, 472, 577, 578, 1501, 1503, 1502};

// Joins item numbers with commas and no trailing one, since the separator is chosen by whether the
// text is still empty: {101, 102} gives "101,102" and an empty list gives "".
std::string quotes_items_text(const std::vector<uint16_t>& items) {
    std::string text;
    for (uint16_t item : items) {
        text += (text.empty() ? "" : ",") + std::to_string(item);
    }
    return text;
}

// Creates missing parent folders and replaces a file already there. The stream is a temporary that
// closes at the end of its statement, so the bytes are written out before the caller goes on to
// use the path.
void quotes_write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Six characters and the terminator fit the buffer of 8: 42 gives "600042". The width holds up to
// index 99,999, and the symbol file's 18-byte records rely on the id being exactly six characters.
std::string quotes_symbol_id(int i) {
    char id[8];
    std::snprintf(id, sizeof id, "6%05d", i);
    return id;
}

// A throw-away install root with one market of kSymbols symbols.
class QuoteInstall {
public:
    QuoteInstall() {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/bench_quotes-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const std::string sys = root_ + "/Sys/001A/";
        quotes_write(
            sys + "CONFIG_1A.INI",
            "[CONFIG]\nSHORT_NAME=Q\nEX_NAME=Quotes\n[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\n"
            "CLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\nSECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
            "[ITEMNO]\nACTIVEMEMORY=" +
                quotes_items_text(kQuoteItems) +
                "\nSTATICMEMORY=127,1018,2020\nACTIVEMEMORY_MI=505,143\nSTATICMEMORY_MI=1018,2020\n"
                "TICK=143,125,401,410\nMIN=32769,143,125,401,420\nHIS_1M=144,143,126,127,130,131,401,420\n");
        // One fixed 23-byte record, with the name from byte 1 and zero bytes filling what is not
        // set. It goes out by length in binary mode, so the embedded zeros are kept.
        std::string sec(23, '\0');
        sec[0] = 1;
        sec.replace(1, 6, "Stocks");
        sec[22] = 2;
        quotes_write(sys + "SEC_1A", sec);
        std::string sym;
        for (int i = 0; i < kSymbols; ++i) {
            // Records are 18 bytes and laid end to end: id in bytes 0 to 5, a zero at byte 6, the
            // name from byte 7. 5,000 symbols make 90,000 bytes. The ids come from the same
            // function the benchmarks look symbols up with, so the two sets match.
            std::string rec(18, '\0');
            rec.replace(0, 6, quotes_symbol_id(i));
            rec.replace(7, 4, "Name");
            rec[16] = 1;
            sym += rec;
        }
        quotes_write(sys + "SYM_1A", sym);
        quotes_write(root_ + "/Sys/QVDM.INI", "[CONFIG]\nSERVICE=1A\n[LOG]\nLOGLEVEL=0\n");
        std::filesystem::create_directories(root_ + "/Bin");
        // The overrides come last, when the files are already in place, so nothing that follows
        // the root finds a half-written install.
        qvSetInstallRoot(root_);
        qvp::SetProgramDirForTests(root_ + "/Bin");
    }
    ~QuoteInstall() {
        qvSetInstallRoot("");
        qvp::SetProgramDirForTests("");
        // The error_code form reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::string root_;
};

// One record of the 40 fields for symbol variant v: prices and volumes rise with v.
qvb::recordset quotes_record(const CRecordInfo& layout, int symbol, int v) {
    // Builds a one-record set and writes the fields straight into its buffer at the offsets the
    // layout gives, so the values follow the layout whatever order or lengths it has. The count is
    // set first because record 0 has to exist before its address is taken.
    qvb::recordset set = layout.CreateRecordSet(1);
    set.set_reccount(1);
    set.set_record_blank(0);
    uint8_t* record = const_cast<uint8_t*>(set.get_record(0));
    for (unsigned f = 0; f < layout.GetItemCount(); ++f) {
        CItemInfo info{};
        layout.GetItemInfo(f, info);
        CItemWriter writer(record + info.offset, info.type, info.length, 2);
        switch (info.type) {
            case IDT_PRICE:
                // Symbol 53 at v = 7 gets 1000 + 3 + 7 = 1010. Item 129 cancels v and stays at
                // 1003 for all variants of that symbol, so it is a price that does not change
                // between records.
                writer.Write(
                    static_cast<qvb::tagSPRICE>(1000 + symbol % 50 + v + (info.itemno == 129 ? -v : 0)));
                break;
            case IDT_XTIME:
                writer.Write(qvb::xtime(static_cast<uint32_t>(93000 + v * 100)));
                break;
            default:
                // Takes in all types other than price and time. The remainder makes fields of one
                // record differ: item 101 at v = 1 gets 200 + 3 = 203.
                writer.Write(static_cast<float>(100 * (v + 1) + info.itemno % 7));
                break;
        }
    }
    return set;
}

// Members are built in declaration order, so the install is on disk and set as root before the
// layout is made, and the layout exists before the constructor body generates records. Keep
// install first.
struct QuoteData {
    QuoteInstall install;
    CRecordInfo layout{kQuoteItems};
    std::vector<qvb::recordset> records;  // kFedSymbols x kVariants, symbol-major
    QuoteData() {
        for (int s = 0; s < kFedSymbols; ++s) {
            for (int v = 0; v < kVariants; ++v) {
                // Symbol s at variant v lands at index s * kVariants + v, for example symbol 2,
                // variant 3 at 19. The benchmarks index with the same formula, so the nesting of
                // these loops must not be swapped.
                records.push_back(quotes_record(layout, s, v));
            }
        }
    }
};

// Built once, on the first call. The object is not deleted, so the reference stays valid until the
// process ends.
QuoteData& quote_data() {
    static QuoteData* data = new QuoteData();
    return *data;
}

// Rates in records or symbols per second, overwritten by each completed iteration, so main sees
// the last one. Zero means that nothing was measured.
double g_hub = 0;
double g_copy = 0;
double g_items = 0;
double g_items_copy = 0;
double g_hub_stores = 0;

// The tick, minute and TMK events of what the other stores took, built as the data module builds them.
void quotes_store_events(const DMSymbolChanges& changed, const std::string& symbol) {
    // Takes over a raw event, fills the fields common to the three kinds and drops it on return.
    // DoNotOptimize keeps the compiler from removing the construction being measured.
    auto build = [&](CEventBase* made) {
        qvb::ref_ptr<CEventBase> event(made);
        event->service_id = kQuoteService;
        event->symbol_id = symbol;
        benchmark::DoNotOptimize(event.get());
    };
    if (changed.new_tick) {
        auto* tick = new CNewTickEvent();
        tick->tick_count = changed.tick_count;
        build(tick);
    }
    if (changed.new_min) {
        build(new CNewMinEvent());
    }
    if (changed.new_tmk) {
        auto* bars = new CNewTmkEvent();
        bars->bar_count = changed.bar_count;
        build(bars);
    }
}

// Feeds every record once through the symbols' hubs, building the event each applied record
// raises; sets `rate` to records per second, or skips the benchmark when nothing was applied.
void feed_hub(benchmark::State& state, QuoteData& data, const std::vector<qvb::ref_ptr<CDMSymbol>>& symbols,
              double& rate) {
    for (auto _ : state) {
        size_t changed_total = 0;
        const double t0 = qvbench::WallSeconds();
        // Symbols change fastest, variants once per round of 3,000 records: i = 7001 is symbol
        // 1001 with variant 2. After eight rounds a symbol goes from variant 7 back to variant 0,
        // so its values drop there before rising again.
        for (int i = 0; i < kRecords; ++i) {
            const int s = i % kFedSymbols;
            const int v = (i / kFedSymbols) % kVariants;
            // A fresh change list per record, so nothing carries over from the previous symbol,
            // and its items can be moved into the event below.
            DMSymbolChanges changed;
            if (symbols[s]->dmRecvNewMemory(data.records[s * kVariants + v], changed) == DM_OK) {
                quotes_store_events(changed, symbols[s]->GetSymbolID());
                qvb::ref_ptr<CEventBase> event(new CNewMemoryEvent());
                auto& items = static_cast<CNewMemoryEvent&>(*event).items;
                items = std::move(changed.items);
                event->service_id = kQuoteService;
                event->symbol_id = symbols[s]->GetSymbolID();
                changed_total += items.size();
                benchmark::DoNotOptimize(event.get());
            }
        }
        const double seconds = qvbench::WallSeconds() - t0;
        // Adds up changed items, not records. At zero the function returns before the rate is set,
        // which also keeps main from printing a ratio for a run that did no work.
        if (changed_total == 0) {
            state.SkipWithError("no record was applied");
            return;
        }
        state.SetIterationTime(seconds);
        // Divides by all records fed, including those the hub did not answer with DM_OK.
        rate = kRecords / seconds;
        state.counters["records/s"] = rate;
    }
}

void BM_HubNewMemory(benchmark::State& state) {
    // Has to come before the market is initialised, because this call puts the install in place.
    QuoteData& data = quote_data();
    CDMMarket market(kQuoteService);
    if (market.dmInitialize() != DM_OK) {
        state.SkipWithError("market not built");
        return;
    }
    std::vector<qvb::ref_ptr<CDMSymbol>> symbols(kFedSymbols);
    for (int s = 0; s < kFedSymbols; ++s) {
        market.dmGetSymbol(quotes_symbol_id(s), symbols[s]);
    }
    feed_hub(state, data, symbols, g_hub);
}

void BM_CopyRecordSetAlone(benchmark::State& state) {
    QuoteData& data = quote_data();
    // One destination record per symbol, allocated before the clock starts and then overwritten in
    // place. Source and destination share a layout, so the loop measures copying alone.
    std::vector<qvb::recordset> held;
    for (int s = 0; s < kFedSymbols; ++s) {
        held.push_back(data.layout.CreateRecordSet(1));
        held.back().set_reccount(1);
    }
    for (auto _ : state) {
        const double t0 = qvbench::WallSeconds();
        for (int i = 0; i < kRecords; ++i) {
            const int s = i % kFedSymbols;
            const int v = (i / kFedSymbols) % kVariants;
            xtl_CopyRecordSet(held[s], 0, data.records[s * kVariants + v], 0, 1, 2);
        }
        const double seconds = qvbench::WallSeconds() - t0;
        benchmark::DoNotOptimize(held.data());
        state.SetIterationTime(seconds);
        g_copy = kRecords / seconds;
        state.counters["records/s"] = g_copy;
    }
}

void BM_GetMemoryByItemNo(benchmark::State& state) {
    QuoteData& data = quote_data();
    if (!DM_bInitialize()) {
        state.SkipWithError("data module not initialised");
        return;
    }
    std::vector<CSymbolInfo> symbols;
    for (int s = 0; s < kSymbols; ++s) {
        symbols.emplace_back(kQuoteService, quotes_symbol_id(s));
        qvb::ref_ptr<CDMSymbol> hub;
        CDataModule::GetInstance()->dmGetSymbol(symbols.back(), hub);
        DMSymbolChanges changed;
        // Symbols from 3,000 up borrow the records of the first ones: symbol 4200 is fed variant 1
        // of symbol 1200, at index 9601.
        hub->dmRecvNewMemory(data.records[(s % kFedSymbols) * kVariants + 1], changed);
    }
    for (auto _ : state) {
        // Starts empty in each iteration, so the time includes building the result set, while
        // BM_CopyItemsAlone creates its output before its clock starts.
        qvb::recordset out;
        const double t0 = qvbench::WallSeconds();
        const DMRESULT result = DM_GetMemoryByItemNo(out, symbols, kListItems, true);
        const double seconds = qvbench::WallSeconds() - t0;
        if (result != DM_OK || out.get_reccount() != kSymbols) {
            state.SkipWithError("records not filled");
            // Leaves the loop instead of returning, so the data module is still uninitialised
            // below.
            break;
        }
        state.SetIterationTime(seconds);
        g_items = kSymbols / seconds;
        state.counters["symbols/s"] = g_items;
    }
    DM_bUninitialize();
}

void BM_CopyItemsAlone(benchmark::State& state) {
    QuoteData& data = quote_data();
    // The same symbols' records side by side, as the memories hold them.
    qvb::recordset held = data.layout.CreateRecordSet(kSymbols);
    held.set_reccount(kSymbols);
    for (int s = 0; s < kSymbols; ++s) {
        held.set_record(s, data.records[(s % kFedSymbols) * kVariants + 1].get_record(0));
    }
    // Of the 30 wanted items, 13 are fields of the held records; the other 17 have no source field
    // there.
    const CRecordInfo wanted{std::vector<uint16_t>(kListItems.begin(), kListItems.end())};
    for (auto _ : state) {
        qvb::recordset out = wanted.CreateRecordSet(kSymbols);
        out.set_reccount(kSymbols);
        const double t0 = qvbench::WallSeconds();
        xtl_CopyRecordSet(out, 0, held, 0, kSymbols, 2);
        const double seconds = qvbench::WallSeconds() - t0;
        benchmark::DoNotOptimize(out.get_record(0));
        state.SetIterationTime(seconds);
        g_items_copy = kSymbols / seconds;
        state.counters["symbols/s"] = g_items_copy;
    }
}

// The same records through the hub while every fed symbol has its tick, minute and TMK stores
// open: ticks, minutes and one-minute bars are built from each record as well.
void BM_HubNewMemoryStoresOpen(benchmark::State& state) {
    QuoteData& data = quote_data();
    // A market of its own, apart from the one BM_HubNewMemory fed. All stores are opened before
    // feeding starts, so opening them is not timed.
    CDMMarket market(kQuoteService);
    if (market.dmInitialize() != DM_OK) {
        state.SkipWithError("market not built");
        return;
    }
    std::vector<qvb::ref_ptr<CDMSymbol>> symbols(kFedSymbols);
    for (int s = 0; s < kFedSymbols; ++s) {
        market.dmGetSymbol(quotes_symbol_id(s), symbols[s]);
        qvb::ref_ptr<CDMTickFile> ticks;
        qvb::ref_ptr<CDMMinFile> minutes;
        qvb::ref_ptr<CDMTmkFile> bars;
        if (symbols[s]->dmGetTickFile(ticks, false) != DM_OK || symbols[s]->dmGetMinFile(minutes, false) != DM_OK ||
            symbols[s]->dmGetTmkFile(bars, false) != DM_OK) {
            state.SkipWithError("stores not opened");
            return;
        }
    }
    feed_hub(state, data, symbols, g_hub_stores);
}

// Manual time makes the library report the seconds passed to SetIterationTime, leaving out work
// done outside the clocks.
BENCHMARK(BM_HubNewMemory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRecordSetAlone)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HubNewMemoryStoresOpen)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetMemoryByItemNo)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyItemsAlone)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both rates must be present, which also rules out dividing by zero. The ratio is rate over
    // rate, so 500,000 against 2,000,000 records/s prints 0.25, and lower means a costlier hub.
    if (g_hub > 0 && g_copy > 0) {
        std::printf(
            "real-time records through the hub %.0f records/s, xtl_CopyRecordSet alone %.0f records/s, "
            "ratio %.2f\n",
            g_hub, g_copy, g_hub / g_copy);
    }
    if (g_hub_stores > 0 && g_copy > 0) {
        std::printf(
            "real-time records through the hub with tick, minute and TMK stores open %.0f records/s, "
            "xtl_CopyRecordSet alone %.0f records/s, ratio %.2f\n",
            g_hub_stores, g_copy, g_hub_stores / g_copy);
    }
    if (g_items > 0 && g_items_copy > 0) {
        std::printf(
            "DM_GetMemoryByItemNo %.0f symbols/s, xtl_CopyRecordSet alone %.0f symbols/s, ratio %.2f\n",
            g_items, g_items_copy, g_items / g_items_copy);
    }
    return 0;
}
