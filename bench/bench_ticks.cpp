// Tick store: 20,000 ticks of one day appended through the store (ring, batched flushes, the final
// write), against the same records appended one by one to a record-set file directly. Then
// DM_GetTickByTime over windows inside the ring, spanning its start and in an earlier day's file,
// each against opening the file and finding the window with xtl_BSearch plus a copy. Prints the
// rates side by side and their ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/dated_search.h"
#include "base/folders.h"
#include "base/item_rw.h"
#include "base/record_copy.h"
#include "base/record_info.h"
#include "base/rsfile.h"
#include "feed/dm_api.h"
#include "feed/dm_intraday_api.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_memory.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"
#include "platform/sys/path.h"
#include "bench/bench_clock.h"

namespace {

// The service of the scratch install. Its hex digits turn up again in the folder Sys/0031, the _31
// file names and SERVICE=31 below, so they have to change together.
constexpr uint8_t kTickService = 0x31;
constexpr unsigned kTicks = 20000;
const qvb::xdate kEarlierDay(20240105);

// Creates the parent folders first, because an ofstream does not make them. Binary mode and the
// string's own length keep the zero bytes of the SEC and SYM records.
void ticks_write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Tick i of the day: 09:30:00 plus i / 4 seconds, so several ticks share a second.
qvb::xtime ticks_time(unsigned i) {
    // The integer division gives four ticks to a second: ticks 0 to 3 fall on 09:30:00, and the
    // last, 19,999, is 4,999 seconds later at 10:53:19, still inside the morning section.
    const unsigned s = 9 * 3600 + 30 * 60 + i / 4;
    return qvb::xtime(static_cast<uint8_t>(s / 3600), static_cast<uint8_t>(s / 60 % 60), static_cast<uint8_t>(s % 60));
}

// A throw-away install root with one market whose symbols keep ticks, and the data module on it.
class TickInstall {
public:
    TickInstall() {
        char pattern[] = "/tmp/bench_ticks-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        root_ = ::mkdtemp(pattern);
        const std::string sys = root_ + "/Sys/0031/";
        // The TICK list names the same four items in the same order as tick_layout in TickData. A
        // change to one needs the same change to the other, or the two sides stop writing the same
        // records.
        ticks_write(sys + "CONFIG_31.INI",
                    "[CONFIG]\nSHORT_NAME=T\nEX_NAME=Ticks\n[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\n"
                    "CLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\nSECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
                    "[ITEMNO]\nACTIVEMEMORY=125,126,129,130,131,143,144,401,420\nSTATICMEMORY=127,1018,2020\n"
                    "ACTIVEMEMORY_MI=505,143\nSTATICMEMORY_MI=1018,2020\nTICK=143,125,401,420\n");
        ticks_write(sys + "HOLIDAY_31.TXT", "[weekend]\nweekend=6,7\n");
        // One 23-byte record, zero-filled first so that the name written from byte 1 is padded
        // with zeros up to the last byte.
        std::string sec(23, '\0');
        sec[0] = 1;
        sec.replace(1, 6, "Stocks");
        sec[22] = 2;
        ticks_write(sys + "SEC_31", sec);
        std::string sym;
        // Makes symbols 600000 to 600015. The append benchmark takes them from the front, one per
        // iteration, and the window benchmarks use the last one.
        for (int i = 0; i < 16; ++i) {
            std::string rec(18, '\0');
            char id[8];
            std::snprintf(id, sizeof id, "6%05d", i);
            // Each replace puts in as many bytes as it takes out, so the record stays 18 bytes
            // long and byte 6 stays zero behind the six-digit id.
            rec.replace(0, 6, id);
            rec.replace(7, 4, "Name");
            rec[16] = 1;
            sym += rec;
        }
        ticks_write(sys + "SYM_31", sym);
        ticks_write(root_ + "/Sys/QVDM.INI", "[CONFIG]\nSERVICE=31\n[LOG]\nLOGLEVEL=0\n");
        std::filesystem::create_directories(root_ + "/Bin");
        // The files are complete and both folders are set before the data module starts, since it
        // has to find this install and not a real one.
        qvSetInstallRoot(root_);
        qvp::SetProgramDirForTests(root_ + "/Bin");
        initialised_ = DM_bInitialize();
    }
    // The module is shut down while its folder still exists, and only then is the tree removed.
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~TickInstall() {
        DM_bUninitialize();
        qvSetInstallRoot("");
        qvp::SetProgramDirForTests("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return initialised_; }

private:
    std::string root_;
    bool initialised_ = false;
};

// Members are built in the order declared, so the install and its data module are up before any
// layout or record set is made. Keep install first.
struct TickData {
    TickInstall install;
    // The two layouts hold the same items, but 125 and 143 change places, so a record cannot go
    // from one to the other as a plain block of bytes.
    CRecordInfo record_layout{std::vector<uint16_t>{125, 143, 401, 420}};
    CRecordInfo tick_layout{std::vector<uint16_t>{143, 125, 401, 420}};
    std::vector<qvb::recordset> records;  // real-time records of the ticks
    qvb::recordset rows;                  // the same ticks in the TICK layout
    TickData() {
        rows = tick_layout.CreateRecordSet(kTicks);
        // The count is set up front so that every row already exists when the loop below fills it
        // by index.
        rows.set_reccount(kTicks);
        for (unsigned i = 0; i < kTicks; ++i) {
            qvb::recordset one = record_layout.CreateRecordSet(1);
            one.set_reccount(1);
            // get_record hands out a const pointer. The set was made just above and nothing else
            // uses it yet, so its record is filled in place.
            uint8_t* r = const_cast<uint8_t*>(one.get_record(0));
            // Prices run from 1001 to 1097 and start again every 97 ticks, so two ticks in a row
            // never have the same price.
            F_WriteRecordItem(*one.get_fieldinfobyitem(125), 2, r, static_cast<qvb::tagSPRICE>(1000 + i % 97 + 1));
            F_WriteRecordItem(*one.get_fieldinfobyitem(143), 2, r, ticks_time(i));
            // Items 401 and 420 grow with every tick, as running totals do, and end at 2,000,000
            // and 20,000,000. A float still holds these multiples of 100 and 1000 exactly.
            F_WriteRecordItem(*one.get_fieldinfobyitem(401), 2, r, static_cast<float>(100 * (i + 1)));
            F_WriteRecordItem(*one.get_fieldinfobyitem(420), 2, r, static_cast<float>(1000 * (i + 1)));
            xtl_CopyRecordSet(rows, static_cast<int>(i), one, 0, 1, 2);
            records.push_back(one);
        }
    }
};

TickData& tick_data() {
    // Built on the first call and never deleted, so the data module and the records stay usable
    // for every benchmark, whichever runs first.
    static TickData* data = new TickData();
    return *data;
}

// Call it only once tick_data() has brought the data module up. The lookup's status is dropped;
// the append benchmark tests the returned pointer instead, which starts out empty.
qvb::ref_ptr<CDMSymbol> ticks_symbol(int i) {
    char id[8];
    std::snprintf(id, sizeof id, "6%05d", i);
    qvb::ref_ptr<CDMSymbol> symbol;
    CDataModule::GetInstance()->dmGetSymbol(CSymbolInfo(kTickService, id), symbol);
    return symbol;
}

// WindowSetup writes files here for DM_GetTickByTime to find, so folder and name have to follow
// the data module's own scheme.
std::string ticks_file(const qvb::xdate& date, const std::string& id) {
    return qvCombinePath(qvGetTickPath(kTickService, DMDayFolderName(date)), id + ".TCK");
}

// The rates of the last iteration, kept for main to print. Zero means that the benchmark did not
// get as far as a result.
double g_store = 0;
double g_file = 0;
int g_next_symbol = 0;

void BM_AppendThroughTickStore(benchmark::State& state) {
    TickData& data = tick_data();
    if (!data.install.ok()) {
        state.SkipWithError("data module not initialised");
        return;
    }
    for (auto _ : state) {
        // A new symbol for each iteration, so that no run appends to a store that already holds
        // the ticks of the run before.
        const qvb::ref_ptr<CDMSymbol> symbol = ticks_symbol(g_next_symbol++);
        qvb::ref_ptr<CDMMemory> memory;
        qvb::ref_ptr<CDMTickFile> store;
        // The tests run from left to right and stop at the first failure, so a missing symbol is
        // caught before it is dereferenced.
        if (!symbol || symbol->dmGetMemory(memory, false) != DM_OK || symbol->dmGetTickFile(store, false) != DM_OK) {
            state.SkipWithError("store not made");
            return;
        }
        double seconds = 0;
        unsigned stored = 0;
        for (unsigned i = 0; i < kTicks; ++i) {
            std::vector<unsigned short> changed;
            bool noTrade = false;
            memory->dmRecvNewMemory(data.records[i], changed, noTrade);  // the quote the tick is built from
            uint32_t count = 0;
            // The clock starts after the quote update, so only the store's call is counted. The
            // total is the sum of 20,000 short spans.
            const double t0 = qvbench::WallSeconds();
            stored += store->dmRecvNewMemory(data.records[i], count) == DM_OK ? 1 : 0;
            seconds += qvbench::WallSeconds() - t0;
        }
        // The flush is timed too. Without it, ticks still waiting in memory would count as
        // appended though their write had not been paid for.
        const double t0 = qvbench::WallSeconds();
        store->bFlushTickFile();
        seconds += qvbench::WallSeconds() - t0;
        // The rate divides all 20,000 ticks by the time, so it would be too high if the store had
        // turned some away.
        if (stored != kTicks) {
            state.SkipWithError("not every tick was stored");
            return;
        }
        state.SetIterationTime(seconds);
        g_store = kTicks / seconds;
        state.counters["ticks/s"] = g_store;
    }
}

void BM_AppendToFileDirectly(benchmark::State& state) {
    TickData& data = tick_data();
    const std::vector<qvb::fieldinfo> table = DMFieldTable(data.rows);
    for (auto _ : state) {
        // The name is not a symbol id, so this file cannot collide with one that belongs to a tick
        // store.
        const std::string path = ticks_file(qvb::xdate::get_currdate(), "direct");
        // Drops the file of the previous iteration, outside the timed part.
        std::remove(path.c_str());
        const double t0 = qvbench::WallSeconds();
        qvb::rsfile file;
        file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0);
        // One copy call per record, to match the store, which also receives its ticks singly.
        // Closing the file is timed as the flush is on the other side.
        for (unsigned i = 0; i < kTicks; ++i) {
            xtl_CopyRecordSet(file, static_cast<int>(i), data.rows, static_cast<int>(i), 1, 2);
        }
        file.close();
        const double seconds = qvbench::WallSeconds() - t0;
        state.SetIterationTime(seconds);
        g_file = kTicks / seconds;
        state.counters["ticks/s"] = g_file;
    }
}

// Times over an open file, as a reader without the store would search it.
class BenchTimeInFile final : public CBSearchTime {
public:
    // The record count is read once, here, so the file must not change during a search. It is held
    // by reference and has to outlive this object.
    BenchTimeInFile(qvb::rsfile& file, const qvb::xtime& key)
        : CBSearchTime(key, static_cast<int>(file.get_reccount())), m_file(file) {}
    // Moves the file's current record although the method is const. Two searches can share one
    // file because each call moves to its position before reading.
    bool GetTimeAtPos(int position, qvb::xtime& time) const override {
        return m_file.moveto(static_cast<unsigned>(position)) &&
               F_ReadRecordItem(m_file.get_fieldinfobyitem(143), 0, m_file.get_record(), time);
    }

private:
    qvb::rsfile& m_file;
};

// The values index the window arrays and are also the benchmark arguments, so they have to run
// from 0 without gaps, with kWindows last.
enum TickWindow { kInsideRing, kSpanningRing, kInEarlierDay, kWindows };
const char* const kWindowNames[kWindows] = {"inside the ring", "spanning the ring's start", "an earlier day's file"};
// Tick indexes of each window: the ring holds the last 255 of the 20,000.
const unsigned kWindowFrom[kWindows] = {19800, 19600, 5000};
// The ring begins at tick 20,000 - 255 = 19,745, so 19,800 is inside it and 19,600 before it. The
// bounds are passed as times: ticks 19,900 to 19,903 share a second, so the end time fits all
// four.
const unsigned kWindowTo[kWindows] = {19900, 19900, 5300};
double g_window_store[kWindows] = {};
double g_window_file[kWindows] = {};
constexpr int kWindowReads = 2000;

// Today's file and ring of symbol 15 and an earlier day's file, all holding the 20,000 ticks.
struct WindowSetup {
    qvb::ref_ptr<CDMTickFile> store;
    std::string today_path;
    std::string earlier_path;
    WindowSetup() {
        TickData& data = tick_data();
        const std::vector<qvb::fieldinfo> table = DMFieldTable(data.rows);
        // BM_TickByTime asks for the market's date, which need not be the calendar date, so
        // today's file has to be stored under that same date.
        const qvb::xdate today = CDataModule::GetInstance() != nullptr ? ticks_symbol(15)->GetMarket()->GetMarketDate()
                                                                       : qvb::xdate::get_currdate();
        today_path = ticks_file(today, "600015");
        earlier_path = ticks_file(kEarlierDay, "600015");
        for (const std::string& path : {today_path, earlier_path}) {
            qvb::rsfile file;
            file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0);
            xtl_CopyRecordSet(file, 0, data.rows, 0, static_cast<int>(kTicks), 2);
        }
        // Asked for only after the files are written, so the store meets a full file. None of
        // these ticks passes through dmRecvNewMemory.
        ticks_symbol(15)->dmGetTickFile(store, false);
    }
};

WindowSetup& window_setup() {
    static WindowSetup* setup = new WindowSetup();
    return *setup;
}

void BM_TickByTime(benchmark::State& state) {
    if (!tick_data().install.ok()) {
        state.SkipWithError("data module not initialised");
        return;
    }
    const int w = static_cast<int>(state.range(0));
    WindowSetup& setup = window_setup();
    // These are the dates WindowSetup filed the ticks under; with another date the reads would
    // look in a different day folder.
    const qvb::xdate date = w == kInEarlierDay ? kEarlierDay : ticks_symbol(15)->GetMarket()->GetMarketDate();
    const CSymbolInfo symbol(kTickService, "600015");
    for (auto _ : state) {
        // Counts records over the whole batch, so that a run in which no read returned anything
        // ends as an error and not as a very good rate.
        unsigned got = 0;
        const double t0 = qvbench::WallSeconds();
        for (int k = 0; k < kWindowReads; ++k) {
            qvb::recordset out;
            DM_GetTickByTime(out, symbol, date, ticks_time(kWindowFrom[w]), ticks_time(kWindowTo[w]), false);
            got += out.get_reccount();
        }
        const double seconds = qvbench::WallSeconds() - t0;
        if (got == 0) {
            state.SkipWithError("no ticks read");
            return;
        }
        state.SetIterationTime(seconds);
        // An iteration times the whole batch of 2,000 reads, so half a second gives 4,000 reads/s.
        g_window_store[w] = kWindowReads / seconds;
        state.counters["reads/s"] = g_window_store[w];
    }
    benchmark::DoNotOptimize(setup.store.get());
}

void BM_BSearchAndCopyOnFile(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    WindowSetup& setup = window_setup();
    const std::string& path = w == kInEarlierDay ? setup.earlier_path : setup.today_path;
    const qvb::recordset layout = tick_data().tick_layout.CreateRecordSet(0);
    for (auto _ : state) {
        unsigned got = 0;
        const double t0 = qvbench::WallSeconds();
        for (int k = 0; k < kWindowReads; ++k) {
            // Opened anew for every read, so the cost of opening is part of the baseline.
            qvb::rsfile file(true, false, false);
            if (!file.open(path.c_str())) {
                state.SkipWithError("file not opened");
                return;
            }
            const BenchTimeInFile low(file, ticks_time(kWindowFrom[w]));
            const BenchTimeInFile high(file, ticks_time(kWindowTo[w]));
            const int a = xtl_BSearch(false, true, &low);
            const int b = xtl_BSearch(true, true, &high);
            qvb::recordset out = tick_data().tick_layout.CreateRecordSet(0);
            // Both positions belong to the window: a = 19,800 and b = 19,903 give 104 records. If
            // b comes out below a, the window is empty and out keeps its zero records.
            if (b >= a) {
                out.set_reccount(static_cast<unsigned>(b - a + 1));
                xtl_CopyRecordSet(out, 0, file, a, b - a + 1, 2);
            }
            got += out.get_reccount();
        }
        const double seconds = qvbench::WallSeconds() - t0;
        benchmark::DoNotOptimize(got);
        state.SetIterationTime(seconds);
        g_window_file[w] = kWindowReads / seconds;
        state.counters["reads/s"] = g_window_file[w];
    }
    benchmark::DoNotOptimize(layout.get_recsize());
}

// Each iteration uses up a symbol. With more than 15, the run would reach symbol 600015, whose
// store the window benchmarks need.
BENCHMARK(BM_AppendThroughTickStore)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendToFileDirectly)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// DenseRange runs the benchmark once for each TickWindow value, which arrives as state.range(0).
BENCHMARK(BM_TickByTime)->DenseRange(0, kWindows - 1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BSearchAndCopyOnFile)
    ->DenseRange(0, kWindows - 1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark that was filtered out or skipped leaves its rate at zero. The test then drops
    // the line and avoids a division by zero.
    if (g_store > 0 && g_file > 0) {
        std::printf("ticks appended through the tick store %.0f ticks/s, to a record-set file directly %.0f ticks/s, "
                    "ratio %.2f\n",
                    g_store, g_file, g_store / g_file);
    }
    for (int w = 0; w < kWindows; ++w) {
        if (g_window_store[w] > 0 && g_window_file[w] > 0) {
            // The ratio is store over file, so above 1 the data module is the faster: 3,000
            // against 1,500 reads/s prints 2.00.
            std::printf("DM_GetTickByTime %s %.0f reads/s, xtl_BSearch and a copy on the file %.0f reads/s, "
                        "ratio %.2f\n",
                        kWindowNames[w], g_window_store[w], g_window_file[w], g_window_store[w] / g_window_file[w]);
        }
    }
    return 0;
}
