// Screening 5,000 symbols of 2,500 daily bars by one formula of three conditions
// (C>MA(C,20) AND V>MA(V,5) AND C>REF(C,1)) into a block, on two workers and on one, against
// reading the same series through CTAData and evaluating the formula alone with
// TAF_CalcStudyFormula on the same threads. The history files are written once into
// <build>/bench_data/screening. Prints the wall times (each the best of three alternated rounds), the split between reading and evaluating,
// "ratio N" (the run over the baseline on two threads; target at most 1.3), the two-worker run's
// wall time (target under 2 s on two cores), two workers against one (target at most 0.6) and
// "read ratio N": every file read through DM_GetHistoryByDate against a floor of open, one read()
// of the whole file and a plain decode loop over its records, on one thread (target at most 2).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/folders.h"
#include "base/le_bytes.h"
#include "base/item_rw.h"
#include "base/record_info.h"
#include "base/rsfile.h"
#include "bench/bench_clock.h"
#include "clientdata/series/ta_data.h"
#include "feed/dm_api.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/sys/path.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread_annotations.h"
#include "screener/base_sel_stock.h"
#include "screener/condition_test.h"
#include "study/study_formula.h"

namespace {

constexpr uint8_t kService = 0x1B;
constexpr int kSymbols = 5000;
constexpr int kBars = 2500;
constexpr int kVariants = 61;  // distinct price walks, so that the symbols do not all match alike
const char kFormula[] = "XG:C>MA(C,20) AND V>MA(V,5) AND C>REF(C,1);";
const std::vector<uint16_t> kDaily = {144, 126, 127, 130, 131, 401, 420};

std::string SymbolId(int i) {
    char id[8];
    std::snprintf(id, sizeof id, "6%05d", i);
    return id;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

uint32_t AddDays(uint32_t date, int days) {
    int n = 0;
    qvb::xdate::Jul_fromDate(n, qvb::xdate(date));
    qvb::xdate d;
    qvb::xdate::Jul_toDate(n + days, d);
    return d.get_date();
}

uint32_t NextWeekday(uint32_t date) {
    int n = 0;
    qvb::xdate::Jul_fromDate(n, qvb::xdate(date));
    return AddDays(date, qvb::xdate::Jul_getWeekDay(n) == 5 ? 3 : 1);
}

// The bytes of one daily history file: a walk of variant v over kBars weekdays.
std::string HistoryBytes(const std::string& scratch, int v, uint32_t& last_day) {
    const CRecordInfo layout(kDaily);
    qvb::rsfile file;
    file.create(scratch.c_str(), static_cast<int>(layout.GetItemCount()),
                layout.CreateRecordSet(1).get_fieldinfo(0), 0);
    const qvb::recordset one = layout.CreateRecordSet(1);
    uint32_t day = 20000103;
    int32_t close = 1000;
    uint32_t seed = 7919u * static_cast<uint32_t>(v + 1);
    for (int i = 0; i < kBars; ++i) {
        seed = seed * 1103515245u + 12345u;
        close = std::max(100, close + static_cast<int32_t>(seed >> 16) % 41 - 20);
        std::vector<uint8_t> rec(one.get_recsize(), 0);
        for (int k = 0; k < one.get_fieldcount(); ++k) {
            const qvb::fieldinfo& f = *one.get_fieldinfo(k);
            CItemWriter w(rec.data() + f.offset, f.type, f.length, 2);
            switch (f.itemno) {
                case 144: w.Write(qvb::xdate(day)); break;
                case 126: w.Write(qvb::tagSPRICE{close - 3}); break;
                case 127: w.Write(qvb::tagSPRICE{close}); break;
                case 130: w.Write(qvb::tagSPRICE{close + 9}); break;
                case 131: w.Write(qvb::tagSPRICE{close - 9}); break;
                case 401: w.Write(1000.0f + static_cast<float>((seed >> 8) % 500)); break;
                case 420: w.Write(10000.0f); break;
                default: break;
            }
        }
        file.begin_append();
        std::copy(rec.begin(), rec.end(), file.get_record());
        file.flush();
        last_day = day;
        day = NextWeekday(day);
    }
    file.close();
    std::ifstream in(scratch, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The install root under <build>/bench_data/screening, its history written on the first run.
class ScreeningData {
public:
    ScreeningData() {
        char exe[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::filesystem::path build = std::filesystem::path(std::string(exe, n > 0 ? static_cast<size_t>(n) : 0))
                                                .parent_path()
                                                .parent_path();
        root_ = (build / "bench_data" / "screening").string();
        qvSetInstallRoot(root_);
        qvp::SetProgramDirForTests(root_ + "/Bin");
        std::filesystem::create_directories(root_ + "/Bin");
        const std::string ready = root_ + "/ready." + std::to_string(kVariants);
        if (!std::filesystem::exists(ready))
            Write();
        std::ifstream(ready) >> last_day_;
        uintmax_t bytes = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_ + "/Dat"))
            if (e.is_regular_file())
                bytes += e.file_size();
        std::printf("history: %d symbols x %d daily bars, %.1f MB in %s\n", kSymbols, kBars,
                    static_cast<double>(bytes) / 1e6, root_.c_str());
    }
    ~ScreeningData() {
        qvSetInstallRoot("");
        qvp::SetProgramDirForTests("");
    }
    uint32_t LastDay() const { return last_day_; }

private:
    void Write() {
        const std::string sys = root_ + "/Sys/001B/";
        WriteFile(sys + "CONFIG_1B.INI",
                  "[CONFIG]\nSHORT_NAME=S\nEX_NAME=Screening\n[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\n"
                  "CLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\nSECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
                  "[ITEMNO]\nACTIVEMEMORY=125,126\nSTATICMEMORY=1018,2020\nACTIVEMEMORY_MI=505\n"
                  "STATICMEMORY_MI=1018,2020\nHIS_DAILY=144,126,127,130,131,401,420\n"
                  "HIS_MDAY=144,126,127,130,131,401,420,32772,32773,32774\nHIS_1M=144,143,126,127,130,131,401,420\n");
        std::string sec(23, '\0');
        sec[0] = 7;
        sec.replace(1, 6, "Stocks");
        sec[22] = 2;
        WriteFile(sys + "SEC_1B", sec);
        std::string sym;
        for (int i = 0; i < kSymbols; ++i) {
            std::string rec(18, '\0');
            rec.replace(0, 6, SymbolId(i));
            rec.replace(7, 4, "Name");
            rec[16] = 7;
            sym += rec;
        }
        WriteFile(sys + "SYM_1B", sym);
        WriteFile(root_ + "/Sys/QVDM.INI", "[CONFIG]\nSERVICE=1B\n[LOG]\nLOGLEVEL=0\n");
        WriteFile(root_ + "/DB/gstock.gd", "");
        WriteFile(root_ + "/DB/001B/stock.xdr", "");
        qvtest::DbfTableRows system;
        system.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
        qvtest::DbfTableRows user;
        user.fields = {{"ID", 'N', 6}, {"BLOCKNAME", 'C', 20}, {"SYMBOL", 'C', 10}, {"SERVICE", 'C', 2}};
        WriteFile(root_ + "/DB/Block.dbf", qvtest::DbfBytes(system));
        WriteFile(root_ + "/DB/SelfSymbol.dbf", qvtest::DbfBytes(user));
        WriteFile(root_ + "/DB/SelfBlock.dbf", qvtest::DbfBytes(user));
        std::vector<std::string> variants;
        uint32_t last = 0;
        for (int v = 0; v < kVariants; ++v)
            variants.push_back(HistoryBytes(root_ + "/scratch.rs", v, last));
        for (int i = 0; i < kSymbols; ++i)
            WriteFile(qvCombinePath(qvGetHistoryPath(kService, 'D'), SymbolId(i) + ".D"), variants[i % kVariants]);
        std::ofstream(root_ + "/ready." + std::to_string(kVariants)) << last;
    }

    std::string root_;
    uint32_t last_day_ = 0;
};

std::vector<CSymbolInfo> Symbols() {
    std::vector<CSymbolInfo> out;
    for (int i = 0; i < kSymbols; ++i)
        out.emplace_back(kService, SymbolId(i));
    return out;
}

// A run as the screening dialog makes it, without the dialog: the workers test, this thread
// commits the outcomes in symbol order and adds the matches to the block.
class BenchRun : public CQVBaseSelStock {
public:
    BenchRun(const CompileResult& program, uint32_t day) {
        auto condition = std::make_unique<CQVFormulaEx>("BENCH", std::vector<double>{}, 0);
        condition->m_CompileResult = program;
        m_Conditions.push_back(std::move(condition));
        m_Setup.mode.mode = 1;
        m_Setup.start = m_Setup.end = qvb::xdate(day);
        m_vecSymbol = Symbols();
    }
    ~BenchRun() override { StopThread(); }

    int Screen(const CBlockInfo& block, int workers) {
        SetWorkerCount(workers);
        m_Schemes.clear();
        m_Schemes.resize(static_cast<size_t>(workers));
        DMS_DeleteBlockAllRelationship(block);
        {
            qvp::ScopedLock hold(m_Lock);
            m_bFinished = false;
        }
        CSelOutcomeOrder order;
        int matches = 0;
        StartThread();
        for (bool finished = false; !finished;) {
            m_Wake.wait(INFINITE);
            std::vector<std::unique_ptr<SelOutcomeBatch>> batches;
            {
                qvp::ScopedLock hold(m_Lock);
                batches.swap(m_Inbox);
                finished = m_bFinished;
            }
            for (auto& batch : batches)
                for (const SelOutcome& o : order.Add(std::move(*batch)))
                    if (o.result == kSelMatch &&
                        DMS_AddBlockSymbolRelationship(block, m_vecSymbol[static_cast<size_t>(o.index)]) == DM_OK)
                        ++matches;
        }
        StopThread();
        return matches;
    }

protected:
    int TestSymbol(int worker, const CSymbolInfo& symbol, std::string& log) override {
        return TestConditions(m_Conditions, m_Setup, m_Schemes[static_cast<size_t>(worker)], symbol,
                              [this] { return StopRequested(); }, log);
    }
    void OnOutcomes(std::unique_ptr<SelOutcomeBatch> batch) override {
        qvp::ScopedLock hold(m_Lock);
        m_Inbox.push_back(std::move(batch));
        m_Wake.set();
    }
    void OnFinished() override {
        qvp::ScopedLock hold(m_Lock);
        m_bFinished = true;
        m_Wake.set();
    }

private:
    std::vector<std::unique_ptr<CQVFormulaEx>> m_Conditions;
    SelRunSetup m_Setup;
    std::vector<std::vector<std::unique_ptr<CQVStudyScheme>>> m_Schemes;
    qvp::Event m_Wake{false, false};
    qvp::CheckedMutex m_Lock;  // guards the inbox and the finished flag
    std::vector<std::unique_ptr<SelOutcomeBatch>> m_Inbox GUARDED_BY(m_Lock);
    bool m_bFinished GUARDED_BY(m_Lock) = false;
};

// The baseline: each thread reads the series as a scheme does and evaluates the formula alone.
// Processor seconds of reading and of evaluating are added up over the threads.
double Baseline(const CompileResult& program, int threads, double& read_s, double& eval_s) {
    std::atomic<int> next{0};
    std::atomic<int64_t> read_ns{0};
    std::atomic<int64_t> eval_ns{0};
    const std::vector<CSymbolInfo> symbols = Symbols();
    const double t0 = qvbench::WallSeconds();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            CTAData data(true);
            data.SetRequest(false);
            data.SetDataCycle(0);
            CDividenMode mode;
            mode.mode = 1;
            data.SetDividend(mode);
            TAStudyData out;
            double r = 0;
            double e = 0;
            for (int i = next++; i < kSymbols; i = next++) {
                const double a = qvbench::ThreadSeconds();
                data.SetSymbolInfo(symbols[static_cast<size_t>(i)]);
                data.ReadHistoryData(qvb::xdate(19700101), qvb::xdate(29000101));
                const double b = qvbench::ThreadSeconds();
                TAF_CalcStudyFormula(data, {}, program, out);
                benchmark::DoNotOptimize(out.values.data());
                e += qvbench::ThreadSeconds() - b;
                r += b - a;
            }
            read_ns += static_cast<int64_t>(r * 1e9);
            eval_ns += static_cast<int64_t>(e * 1e9);
        });
    }
    for (std::thread& t : pool)
        t.join();
    read_s = static_cast<double>(read_ns.load()) * 1e-9;
    eval_s = static_cast<double>(eval_ns.load()) * 1e-9;
    return qvbench::WallSeconds() - t0;
}

// The read path: every symbol's whole daily history through the export the series use.
double ReadThroughStore() {
    const std::vector<CSymbolInfo> symbols = Symbols();
    CDividenMode mode;
    mode.mode = 1;
    qvb::recordset out;
    std::vector<XdrData> xdr;
    const double t0 = qvbench::ThreadSeconds();
    for (const CSymbolInfo& symbol : symbols) {
        DM_GetHistoryByDate(out, xdr, symbol, 'D', qvb::xdate(19700101), qvb::xdate(29000101), mode, false);
        benchmark::DoNotOptimize(out.get_reccount());
    }
    return qvbench::ThreadSeconds() - t0;
}

// The floor: the same files opened, read whole with one read() into memory and their records
// decoded by a plain loop into bars, through the offsets of the file's field table.
double ReadFloor() {
    struct Bar {
        uint32_t date;
        int32_t open, close, high, low;
        float volume, amount;
    };
    const std::string folder = qvGetHistoryPathForRead(kService, 'D');
    std::vector<std::string> paths;
    for (int i = 0; i < kSymbols; ++i)
        paths.push_back(qvCombinePath(folder, SymbolId(i) + ".D"));
    std::vector<uint8_t> bytes(1 << 20);
    std::vector<Bar> bars;
    const double t0 = qvbench::ThreadSeconds();
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? 0 : ::read(fd, bytes.data(), bytes.size());
        if (fd >= 0)
            ::close(fd);
        if (n < 14)
            continue;
        const uint8_t* p = bytes.data();
        const uint32_t h = qvb::le_get16(p);
        const uint32_t count = qvb::le_get32(p + 6);
        const uint32_t r = qvb::le_get16(p + 10);
        const uint32_t fields = qvb::le_get16(p + 12);
        uint32_t at[7] = {};
        for (uint32_t f = 0; f < fields; ++f) {
            const uint16_t item = qvb::le_get16(p + 14 + 6 * f);
            const auto k = std::find(kDaily.begin(), kDaily.end(), item);
            if (k != kDaily.end())
                at[k - kDaily.begin()] = qvb::le_get16(p + 14 + 6 * f + 2);
        }
        bars.resize(count);
        for (uint32_t i = 0; i < count && h + uint64_t{i + 1} * r <= static_cast<uint64_t>(n); ++i) {
            const uint8_t* rec = p + h + uint64_t{i} * r;
            Bar& b = bars[i];
            std::memcpy(&b.date, rec + at[0], 4);
            std::memcpy(&b.open, rec + at[1], 4);
            std::memcpy(&b.close, rec + at[2], 4);
            std::memcpy(&b.high, rec + at[3], 4);
            std::memcpy(&b.low, rec + at[4], 4);
            std::memcpy(&b.volume, rec + at[5], 4);
            std::memcpy(&b.amount, rec + at[6], 4);
        }
        benchmark::DoNotOptimize(bars.data());
    }
    return qvbench::ThreadSeconds() - t0;
}

struct Figures {
    double run2 = 0, run1 = 0, base2 = 0, base1 = 0, read = 0, eval = 0;
    double store = 0, floor = 0;
    int matches = 0;
};
Figures g_figures;

void BM_Screening(benchmark::State& state) {
    ScreeningData data;
    if (!DM_bInitialize() || DMS_InitBlock() != DM_OK) {
        state.SkipWithError("market-data module not initialised");
        return;
    }
    CompileResult program;
    CompileErrorInfo error;
    if (!TAF_CompileStudyFormula(kFormula, {}, program, error)) {
        state.SkipWithError("formula not compiled");
        return;
    }
    const CBlockInfo block(kBlockTypeSelfSymbol, "条件股");
    DMS_AddBlock(block);
    BenchRun run(program, data.LastDay());
    double read = 0, eval = 0;
    Baseline(program, 2, read, eval);  // warms the page cache for both sides
    // Each figure is the best of three rounds, the runs and baselines alternated, so that a burst
    // of other load on the machine does not land on one side of a ratio.
    constexpr int kRounds = 3;
    for (auto _ : state) {
        Figures& f = g_figures;
        f.run2 = f.run1 = f.base2 = f.base1 = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            double t0 = qvbench::WallSeconds();
            f.matches = run.Screen(block, 2);
            f.run2 = std::min(f.run2, qvbench::WallSeconds() - t0);
            double r = 0, e = 0;
            const double base2 = Baseline(program, 2, r, e);
            if (base2 < f.base2) {
                f.base2 = base2;
                f.read = r;
                f.eval = e;
            }
            t0 = qvbench::WallSeconds();
            run.Screen(block, 1);
            f.run1 = std::min(f.run1, qvbench::WallSeconds() - t0);
            f.base1 = std::min(f.base1, Baseline(program, 1, read, eval));
        }
        state.SetIterationTime(f.run2);
    }
    // Alternated, the best of three each, so that a burst of other load does not land on one side.
    g_figures.store = g_figures.floor = 1e9;
    for (int round = 0; round < 3; ++round) {
        g_figures.store = std::min(g_figures.store, ReadThroughStore());
        g_figures.floor = std::min(g_figures.floor, ReadFloor());
    }
    DM_bUninitialize();
}
BENCHMARK(BM_Screening)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures& f = g_figures;
    if (f.base2 > 0 && f.base1 > 0) {
        std::printf("screening into a block: 2 workers %.3f s, 1 worker %.3f s (%d matches)\n", f.run2, f.run1, f.matches);
        std::printf("reading and evaluating alone: 2 threads %.3f s, 1 thread %.3f s; reading %.0f%%, evaluating %.0f%%\n",
                    f.base2, f.base1, 100 * f.read / (f.read + f.eval), 100 * f.eval / (f.read + f.eval));
        std::printf("one worker against one thread: ratio %.2f\n", f.run1 / f.base1);
        std::printf("ratio %.2f\n", f.run2 / f.base2);
        std::printf("screening run, %d symbols x %d bars on two workers: %.3f s (target under 2 s)\n", kSymbols, kBars,
                    f.run2);
        std::printf("two workers against one: ratio %.2f (target at most 0.6)\n", f.run2 / f.run1);
    }
    if (f.floor > 0) {
        std::printf("history read of %d files: read path %.3f s, read() and plain decode %.3f s (processor time)\n",
                    kSymbols, f.store, f.floor);
        std::printf("read ratio %.2f (target at most 2)\n", f.store / f.floor);
    }
    return 0;
}
