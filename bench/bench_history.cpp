// History reads: DM_GetHistoryByDate of 'D' without adjustment over 3,000 symbols of 2,500 daily
// bars, against the same records read with rsfile and xtl_CopyRecordSet alone; then 'W', 'Y', 'U',
// 30-minute bars and both adjustment modes as ratios to the same baseline (bars read from the files
// per second). Last, merging a 5,000-bar answer against writing the same records to a new
// record-set file. Prints the rates and ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/item_rw.h"
#include "base/lock.h"
#include "base/record_copy.h"
#include "base/record_info.h"
#include "base/rsfile.h"
#include "feed/dm_api.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_symbol.h"
#include "platform/sys/path.h"
#include "bench/bench_clock.h"

namespace {

// Builds a temporary install tree on first use, then times several ways of reading and writing
// bars inside it. The shared HistInstall supplies the files, hist_bars generates their records,
// and hist_file_bytes turns each set into bytes that can be written for many symbols. Each case
// measures its own span with WallSeconds, hands it to the library as manual time and leaves a
// bars-per-second rate in a global. main divides those rates after the run, so the baseline case
// has to run for the read ratios to be printed.
constexpr uint8_t kHistService = 0x1B;
constexpr int kHistSymbols = 3000;
constexpr int kHistSideSymbols = 300;  // symbols that also hold weekly, monthly and 5-minute files
constexpr int kHistBars = 2500;
constexpr int kHistFiveBars = 2496;  // 52 whole days of 48
constexpr int kHistMergeBars = 5000;

// These lists serve twice: they go into the market's INI text as HIS_DAILY, HIS_MDAY and HIS_1M,
// and they lay out the records written to the history files. Changing an item here therefore
// changes both the configuration and the stored layout together.
const std::vector<uint16_t> kHistDaily = {144, 126, 127, 130, 131, 401, 420};
const std::vector<uint16_t> kHistMultiDay = {144, 126, 127, 130, 131, 401, 420, 32772, 32773, 32774};
const std::vector<uint16_t> kHistMinute = {144, 143, 126, 127, 130, 131, 401, 420};

// Joins the numbers with commas and no trailing separator, so {144, 126} gives "144,126". An empty
// list gives an empty text.
std::string hist_items_text(const std::vector<uint16_t>& items) {
    std::string text;
    for (uint16_t item : items) {
        text += (text.empty() ? "" : ",") + std::to_string(item);
    }
    return text;
}

// Missing parent folders are made first, because an output stream does not create them. Binary
// mode keeps the bytes exactly as given, and an existing file is replaced.
void hist_write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives six characters, from "600000" for 0 to "602999" for the last of 3,000 symbols. The fixed
// width matters: the symbol table copies exactly six characters, and the event file stores the
// same id as the number 600000 + i.
std::string hist_symbol_id(int i) {
    char id[8];
    std::snprintf(id, sizeof id, "6%05d", i);
    return id;
}

// Goes through a running day number, so month and year ends come out right: 20000131 plus 1 day
// gives 20000201, where adding to the packed number would give 20000132.
uint32_t hist_add_days(uint32_t date, int days) {
    int n = 0;
    qvb::xdate::Jul_fromDate(n, qvb::xdate(date));
    qvb::xdate d;
    qvb::xdate::Jul_toDate(n + days, d);
    return d.get_date();
}

// Bars of the layout with dates from `dates`; prices wander so that merges and adjustments work.
qvb::recordset hist_bars(const std::vector<uint16_t>& items, const std::vector<uint32_t>& dates) {
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(static_cast<unsigned>(dates.size()));
    // The record count is set before the loop because the records are then stored by index, from 0
    // to dates.size() - 1.
    set.set_reccount(static_cast<unsigned>(dates.size()));
    std::vector<uint8_t> rec(set.get_recsize());
    for (size_t i = 0; i < dates.size(); ++i) {
        // One buffer serves every record, so it is cleared each time. Items without a case below,
        // such as 32772 and 32773, are stored as zero bytes instead of leftovers.
        std::fill(rec.begin(), rec.end(), 0);
        // The base runs from 1000 to 1096 and then starts again, so bar 97 has the same prices as
        // bar 0. Item 130 is written as base + 9 and item 131 as base - 9, which keeps 126 and 127
        // between them in every bar.
        const int32_t base = 1000 + static_cast<int32_t>(i % 97);
        for (int k = 0; k < set.get_fieldcount(); ++k) {
            const qvb::fieldinfo& f = *set.get_fieldinfo(k);
            // The offset, type and length come from the set's own field information, so the same
            // loop fills the daily, multi-day and minute layouts.
            CItemWriter w(rec.data() + f.offset, f.type, f.length, 2);
            switch (f.itemno) {
                case 144: w.Write(qvb::xdate(dates[i])); break;
                case 32774: w.Write(qvb::xdate(dates[i])); break;
                // The remainder is taken before the multiplication: bar 0 gets 100000, bar 1 gets
                // 100100, bar 47 gets 104700 and bar 48 starts again. This matches the 48 bars
                // that share a date in the five-minute set, so date and time together stay
                // distinct.
                case 143: w.Write(qvb::xtime(static_cast<uint32_t>(100000 + i % 48 * 100))); break;
                case 126: w.Write(qvb::tagSPRICE{base}); break;
                case 127: w.Write(qvb::tagSPRICE{base + 3}); break;
                case 130: w.Write(qvb::tagSPRICE{base + 9}); break;
                case 131: w.Write(qvb::tagSPRICE{base - 9}); break;
                case 401: w.Write(100.0f + static_cast<float>(i % 13)); break;
                case 420: w.Write(1000.0f + static_cast<float>(i % 17)); break;
                default: break;
            }
        }
        set.set_record(static_cast<int>(i), rec.data());
    }
    return set;
}

// The bytes of a record-set file holding the set.
std::string hist_file_bytes(const std::string& scratch, const qvb::recordset& set) {
    {
        // The inner scope ends the rsfile's life before the file is read back below; reading while
        // it is still open could miss data not yet written out. The scratch path is reused for
        // each set, so the bytes must be taken before the next call.
        qvb::rsfile file;
        file.create(scratch.c_str(), set.get_fieldcount(), set.get_fieldinfo(0), 0);
        xtl_CopyRecordSet(file, 0, set, 0, static_cast<int>(set.get_reccount()), 2);
    }
    std::ifstream in(scratch, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the value's four bytes as they lie in memory, which is little-endian on a little-endian
// host: 100 becomes 64 00 00 00. The explicit length keeps the zero bytes, which would otherwise
// end the string.
std::string hist_le32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// A throw-away install root: one market of 3,000 symbols with their history files and ten
// ex-rights events each.
class HistInstall {
public:
    // The order matters: configuration and symbol tables are written first, then the install root
    // is set, and only then are history paths asked for, since qvGetHistoryPath takes a service
    // and a type but no root.
    HistInstall() {
        // A writable array is needed because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/bench_history-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const std::string sys = root_ + "/Sys/001B/";
        hist_write(sys + "CONFIG_1B.INI",
                   "[CONFIG]\nSHORT_NAME=H\nEX_NAME=History\n[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\n"
                   "CLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\nSECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
                   "[ITEMNO]\nACTIVEMEMORY=125,126\nSTATICMEMORY=1018,2020\nACTIVEMEMORY_MI=505\n"
                   "STATICMEMORY_MI=1018,2020\nHIS_DAILY=" +
                       hist_items_text(kHistDaily) + "\nHIS_MDAY=" + hist_items_text(kHistMultiDay) +
                       "\nHIS_1M=" + hist_items_text(kHistMinute) + "\n");
        // One fixed 23-byte record. The name replaces exactly as many bytes as it has, so the
        // length and the position of byte 22 do not shift.
        std::string sec(23, '\0');
        sec[0] = 1;
        sec.replace(1, 6, "Stocks");
        sec[22] = 2;
        hist_write(sys + "SEC_1B", sec);
        std::string sym;
        for (int i = 0; i < kHistSymbols; ++i) {
            // One 18-byte record per symbol: the id in bytes 0 to 5, a zero at 6, the name from 7
            // and a value at 16. Each replacement has equal length, so 3,000 records make 54,000
            // bytes and stay aligned.
            std::string rec(18, '\0');
            rec.replace(0, 6, hist_symbol_id(i));
            rec.replace(7, 4, "Name");
            rec[16] = 1;
            sym += rec;
        }
        hist_write(sys + "SYM_1B", sym);
        hist_write(root_ + "/Sys/QVDM.INI", "[CONFIG]\nSERVICE=1B\n[LOG]\nLOGLEVEL=0\n");
        hist_write(root_ + "/Dat/MultiHis.ini", "[HISTORY]\nMULTIDAYS=10\nMULTIMINS=30\n");
        std::filesystem::create_directories(root_ + "/Bin");
        qvSetInstallRoot(root_);
        qvp::SetProgramDirForTests(root_ + "/Bin");

        std::vector<uint32_t> days;
        std::vector<uint32_t> weeks;
        std::vector<uint32_t> months;
        std::vector<uint32_t> fives;
        for (int i = 0; i < kHistBars; ++i) {
            // Integer division spreads five bars over seven days: i = 0 to 5 gives offsets 0, 1,
            // 2, 4, 5 and 7. The step is at least one day, so dates rise without duplicates.
            days.push_back(hist_add_days(20000103, i * 7 / 5));
            weeks.push_back(hist_add_days(19760102, i * 7));
            // Packs year, month and day directly: i = 13 gives 18010228 and the last bar, i =
            // 2499, gives 20080428. Day 28 exists in every month, so no date needs correcting.
            months.push_back(static_cast<uint32_t>((1800 + i / 12) * 10000 + (i % 12 + 1) * 100 + 28));
        }
        for (int i = 0; i < kHistFiveBars; ++i) {
            // 48 consecutive bars share a date, so bar 47 is still on 20240102 and bar 48 is on
            // 20240103.
            fives.push_back(hist_add_days(20240102, i / 48));
        }
        daily_first = days.front();
        daily_last = days.back();
        const std::string scratch = root_ + "/scratch.rs";
        // Each kind of file is generated once and its bytes are reused for every symbol, which
        // saves building the same 2,500 bars 3,000 times.
        const std::string daily = hist_file_bytes(scratch, hist_bars(kHistDaily, days));
        const std::string weekly = hist_file_bytes(scratch, hist_bars(kHistMultiDay, weeks));
        const std::string monthly = hist_file_bytes(scratch, hist_bars(kHistMultiDay, months));
        const std::string five = hist_file_bytes(scratch, hist_bars(kHistMinute, fives));
        std::string xdr;
        for (int s = 0; s < kHistSymbols; ++s) {
            const std::string id = hist_symbol_id(s);
            hist_write(qvCombinePath(qvGetHistoryPath(kHistService, 'D'), id + ".D"), daily);
            // Cases that depend on these files must stay within the first kHistSideSymbols
            // symbols; the others hold a daily file only.
            if (s < kHistSideSymbols) {
                hist_write(qvCombinePath(qvGetHistoryPath(kHistService, 'W'), id + ".W"), weekly);
                hist_write(qvCombinePath(qvGetHistoryPath(kHistService, 'M'), id + ".M"), monthly);
                hist_write(qvCombinePath(qvGetHistoryPath(kHistService, '5'), id + ".5"), five);
            }
            for (int e = 0; e < 10; ++e) {
                // Each event takes five 4-byte values, 20 bytes in all. Event dates are picked
                // from the daily bars at indexes 200, 430 and so on up to 2270, so each falls on a
                // stored bar; fewer daily bars or more events could run past the end of days.
                xdr += hist_le32(static_cast<uint32_t>(600000 + s)) + hist_le32(days[200 + e * 230]) +
                       hist_le32(100) + std::string("\x64\x00\x00\x00", 4) + hist_le32(0);
            }
        }
        hist_write(root_ + "/DB/001B/stock.xdr", xdr);
        hist_write(root_ + "/DB/gstock.gd", "");
    }
    ~HistInstall() {
        qvSetInstallRoot("");
        qvp::SetProgramDirForTests("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    const std::string& root() const { return root_; }
    uint32_t daily_first = 0;
    uint32_t daily_last = 0;

private:
    std::string root_;
};

// The first case to call this pays for writing the files. Every caller does so before its timed
// span, so that cost stays out of the rates.
HistInstall& hist_install() {
    static HistInstall* install = new HistInstall();
    return *install;
}

double g_baseline = 0;  // bars per second read with rsfile and xtl_CopyRecordSet alone
// The name is kept as a pointer and printed from main, so it must outlive the case; the callers
// pass string literals.
struct HistRate {
    const char* name;
    double rate;
};
std::vector<HistRate> g_rates;
double g_merge = 0;
double g_write = 0;

void BM_ReadWithRsfileAlone(benchmark::State& state) {
    HistInstall& install = hist_install();
    const CRecordInfo layout(kHistDaily);
    // The folder is found once: asking for it per file would time folder making, not reading.
    const std::string folder = qvGetHistoryPath(kHistService, 'D');
    for (auto _ : state) {
        uint64_t bars = 0;
        const double t0 = qvbench::WallSeconds();
        for (int s = 0; s < kHistSymbols; ++s) {
            const std::string path = qvCombinePath(folder, hist_symbol_id(s) + ".D");
            qvb::rsfile file(true, false, false);
            if (!file.open(path.c_str())) {
                state.SkipWithError("history file not opened");
                return;
            }
            // The layout uses the same item list as the stored daily files, so every stored field
            // has a place in the copy.
            qvb::recordset out = layout.CreateRecordSet(file.get_reccount());
            out.set_reccount(file.get_reccount());
            xtl_CopyRecordSet(out, 0, file, 0, static_cast<int>(file.get_reccount()), 2);
            bars += out.get_reccount();
            benchmark::DoNotOptimize(out.get_record(0));
        }
        const double seconds = qvbench::WallSeconds() - t0;
        state.SetIterationTime(seconds);
        // Each iteration overwrites the rate, so the last one is what main compares against. One
        // iteration covers 3,000 x 2,500 = 7,500,000 bars.
        g_baseline = static_cast<double>(bars) / seconds;
        state.counters["bars/s"] = g_baseline;
    }
    (void)install;
}

// Reads every symbol of `symbols` through DM_GetHistoryByDate; the rate counts the stored bars read.
void hist_read_through_store(benchmark::State& state, const char* name, history_t type, char mode, int symbols,
                             int storedPerSymbol) {
    // The install must exist before DM_bInitialize runs, because it writes the configuration and
    // sets the root. Starting and stopping the data module both lie outside the timed span.
    HistInstall& install = hist_install();
    if (!DM_bInitialize()) {
        state.SkipWithError("data module not initialised");
        return;
    }
    CDividenMode dividend;
    dividend.mode = mode;
    for (auto _ : state) {
        uint64_t bars = 0;
        const double t0 = qvbench::WallSeconds();
        for (int s = 0; s < symbols; ++s) {
            qvb::recordset out;
            std::vector<XdrData> xdr;
            // The date range is wide enough to cover every generated bar, from the monthly ones of
            // 1800 to the five-minute ones of 2024, so no bar is left out by date.
            const DMRESULT result = DM_GetHistoryByDate(out, xdr, CSymbolInfo(kHistService, hist_symbol_id(s)), type,
                                                        qvb::xdate(10000101), qvb::xdate(20991231), dividend, false);
            // An empty answer counts as a failure even with DM_OK; otherwise a read that found
            // nothing would show up as a very high rate. This exit also closes the data module, as
            // the normal end does.
            if (result != DM_OK || out.get_data().get_ptr() == nullptr || out.get_reccount() == 0) {
                state.SkipWithError("bars not read");
                DM_bUninitialize();
                return;
            }
            // Counts the stored bars instead of the returned ones. Periods built from several bars
            // return fewer records, and counting those would make the rate incomparable with the
            // baseline.
            bars += static_cast<uint64_t>(storedPerSymbol);
            benchmark::DoNotOptimize(out.get_record(0));
        }
        const double seconds = qvbench::WallSeconds() - t0;
        state.SetIterationTime(seconds);
        const double rate = static_cast<double>(bars) / seconds;
        state.counters["bars/s"] = rate;
        bool found = false;
        // Replaces the rate under an existing name, so the two iterations of a case leave one line
        // in the final report, holding the later rate.
        for (HistRate& r : g_rates) {
            if (std::string(r.name) == name) {
                r.rate = rate;
                found = true;
            }
        }
        if (!found) {
            g_rates.push_back({name, rate});
        }
    }
    (void)install;
    DM_bUninitialize();
}

void BM_GetHistoryByDateDaily(benchmark::State& state) {
    hist_read_through_store(state, "'D'", 'D', 0, kHistSymbols, kHistBars);
}
void BM_GetHistoryByDateWeekly(benchmark::State& state) {
    hist_read_through_store(state, "'W'", 'W', 0, kHistSideSymbols, kHistBars);
}
void BM_GetHistoryByDateYearly(benchmark::State& state) {
    hist_read_through_store(state, "'Y'", 'Y', 0, kHistSideSymbols, kHistBars);
}
void BM_GetHistoryByDateMultiDay(benchmark::State& state) {
    hist_read_through_store(state, "'U'", 'U', 0, kHistSymbols, kHistBars);
}
// Counts 2,496 stored five-minute bars per symbol, unlike the other read cases, which count 2,500.
void BM_GetHistoryByDateThirtyMinutes(benchmark::State& state) {
    hist_read_through_store(state, "'3'", '3', 0, kHistSideSymbols, kHistFiveBars);
}
void BM_GetHistoryByDateForward(benchmark::State& state) {
    hist_read_through_store(state, "'D' forward", 'D', 1, kHistSymbols, kHistBars);
}
void BM_GetHistoryByDateBackward(benchmark::State& state) {
    hist_read_through_store(state, "'D' backward", 'D', 2, kHistSymbols, kHistBars);
}

// Makes 5,000 consecutive days from 19900102 to 20030910. The stored daily bars start at 20000103,
// so the answer holds both earlier dates and dates that overlap them.
qvb::recordset hist_answer() {
    std::vector<uint32_t> dates;
    for (int i = 0; i < kHistMergeBars; ++i) {
        dates.push_back(hist_add_days(19900102, i));
    }
    return hist_bars(kHistDaily, dates);
}

void BM_MergeAnswer(benchmark::State& state) {
    HistInstall& install = hist_install();
    // Builds a market object directly instead of starting the data module, so the merge can be
    // called on one history object without going through the DM_ functions.
    CDMMarket market(kHistService);
    if (market.dmInitialize() != DM_OK) {
        state.SkipWithError("market not built");
        return;
    }
    const qvb::recordset answer = hist_answer();
    qvb::ref_ptr<CDMSymbol> symbol;
    qvb::ref_ptr<CDMHistoryFile> history;
    qvb::ref_ptr<CDMHistoryObject> object;
    market.dmGetSymbol(hist_symbol_id(kHistSymbols - 1), symbol);
    symbol->dmGetHistoryFile(history, false);
    {
        // The history object is fetched under the history lock. The scope releases it before the
        // loop, which takes the same lock again for each merge.
        qvb::ScopedLock hold(DMHistoryLock());
        history->dmGetHistoryObject('D', object);
    }
    for (auto _ : state) {
        qvb::ScopedLock hold(DMHistoryLock());
        // The clock starts after the lock is held, so waiting for it is not counted. Nothing
        // restores the symbol's history between iterations, so later merges start from what the
        // earlier ones left.
        const double t0 = qvbench::WallSeconds();
        const DMRESULT result = object->dmMergeHistory(qvb::xdate(), qvb::recordset(), true, answer);
        const double seconds = qvbench::WallSeconds() - t0;
        if (result != DM_OK) {
            state.SkipWithError("answer not merged");
            return;
        }
        state.SetIterationTime(seconds);
        g_merge = kHistMergeBars / seconds;
        state.counters["bars/s"] = g_merge;
    }
    (void)install;
}

void BM_WriteNewFileAlone(benchmark::State& state) {
    HistInstall& install = hist_install();
    const qvb::recordset answer = hist_answer();
    const std::string path = install.root() + "/write_alone.rs";
    for (auto _ : state) {
        const double t0 = qvbench::WallSeconds();
        {
            // The scope puts the destruction of the rsfile inside the timed span, so work done on
            // closing counts as part of the write. The path is the same in each iteration.
            qvb::rsfile file(false, true, true);
            file.create(path.c_str(), answer.get_fieldcount(), answer.get_fieldinfo(0), 0);
            xtl_CopyRecordSet(file, 0, answer, 0, kHistMergeBars, 2);
        }
        const double seconds = qvbench::WallSeconds() - t0;
        state.SetIterationTime(seconds);
        g_write = kHistMergeBars / seconds;
        state.counters["bars/s"] = g_write;
    }
}

// UseManualTime makes the library report the spans given to SetIterationTime. The iteration counts
// are fixed because one pass reads up to 3,000 files. The merge is registered after the reads,
// since it works on a symbol that the daily cases also read.
BENCHMARK(BM_ReadWithRsfileAlone)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoryByDateDaily)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoryByDateWeekly)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoryByDateYearly)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoryByDateMultiDay)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoryByDateThirtyMinutes)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoryByDateForward)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetHistoryByDateBackward)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeAnswer)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNewFileAlone)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A rate stays 0 when its case was filtered out or failed, so these checks skip the lines that
    // would divide by zero. The ratios compare rates, not times: 0.50 means half the baseline's
    // speed.
    if (g_baseline > 0) {
        std::printf("rsfile and xtl_CopyRecordSet alone %.0f bars/s\n", g_baseline);
        for (const HistRate& r : g_rates) {
            std::printf("DM_GetHistoryByDate %s %.0f bars/s, ratio %.2f\n", r.name, r.rate, r.rate / g_baseline);
        }
    }
    if (g_merge > 0 && g_write > 0) {
        std::printf("merging a %d-bar answer %.0f bars/s, writing a new file alone %.0f bars/s, ratio %.2f\n",
                    kHistMergeBars, g_merge, g_write, g_merge / g_write);
    }
    return 0;
}
