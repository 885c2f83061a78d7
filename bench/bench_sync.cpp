// The download tools: a 100 MB package of 2,000 files in nested folders unpacked by the file
// worker's confined extraction against libzip writing the same entries plainly to another folder
// (processor time of this thread, the best of three each; "ratio" is confined over plain); then the
// history worker's symbols per second against the quote-server peer on loopback, this thread
// answering as the peer and pumping events as the main frame does, with the main download
// thread's processor time while it waits for the worker.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "bench/bench_clock.h"
#include "clientdata/session/qv_session.h"
#include "download/sync/internal/download_threads.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/tests/exports/export_fixture.h"
#include "feed/tests/history_fixture.h"
#include "platform/sys/sync.h"
#include "qv_event_codes.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/checkout_paths.h"
#include "tests/support/install_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr size_t kFileBytes = 50000;  // 2,000 of them: 100 MB
constexpr int kSymbols = 300;
constexpr uint8_t kService = 0x1B;

// These carry results between functions: the confined run reads the plain run's best, and the
// history benchmark reads what HistoryRun left. Zero means not measured yet, and both Unpack and
// the printing code test for it.
double g_plain_s = 0, g_confined_s = 0;
double g_symbols_per_s = 0, g_main_cpu_s = 0, g_history_wall_s = 0;

// History-like bytes: records of slowly moving numbers, different in every file.
std::string FileBytes(int n) {
    std::string bytes(kFileBytes, '\0');
    // The file number seeds x, so files differ yet come out the same in each run. The arithmetic
    // is unsigned and wraps by definition.
    uint32_t x = static_cast<uint32_t>(n) * 2654435761u + 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 32 == 0)
            x = x * 1103515245u + 12345u;
        // Each 32-byte record opens with eight bytes cut from x, six bits at a time at shifts 0,
        // 3, 6 up to 21, so they lie between 0 and 63. The other 24 bytes just cycle through 0 to
        // 6, which leaves deflate plenty to compress.
        bytes[i] = static_cast<char>(i % 32 < 8 ? (x >> (i % 8 * 3)) & 0x3F : i % 7);
    }
    return bytes;
}

// The package, written once into a scratch folder removed at the end.
struct Package {
    std::string dir;
    std::string path;
    // Stays false until zip_close has succeeded; Unpack skips its benchmark otherwise.
    bool ok = false;

    Package() {
        char pattern[] = "/tmp/qvbench-sync-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = dir + "/package.zip";
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (z == nullptr)
            return;
        // zip_source_buffer is told not to free the data and does not copy it, and libzip reads it
        // only in zip_close. All the contents must therefore stay alive and unmoved until then,
        // which is why the vector is sized up front and declared outside the loop.
        std::vector<std::string> contents(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            contents[i] = FileBytes(i);
            char name[64];
            // File 1234 becomes d14/e1/f1234.day: 1234 % 20 is 14, and 1234 / 20 is 61, whose
            // remainder by 5 is 1. The files spread over 100 folders, 20 in each.
            std::snprintf(name, sizeof name, "d%02d/e%d/f%04d.day", i % 20, i / 20 % 5, i);
            const zip_int64_t at = zip_file_add(
                z, name, zip_source_buffer(z, contents[i].data(), contents[i].size(), 0), ZIP_FL_ENC_RAW);
            zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE, 1);
        }
        ok = zip_close(z) == 0;
    }
    ~Package() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built on first use and shared by both unpacking benchmarks, so neither one's clock includes
// writing the archive.
Package& Pkg() {
    static Package package;
    return package;
}

// libzip writing every entry where its name says, with nothing checked.
bool PlainExtract(const std::string& archive, const std::string& folder) {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (z == nullptr)
        return false;
    std::vector<char> buffer(65535);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        const fs::path target = fs::path(folder) / name;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        FILE* out = std::fopen(target.c_str(), "wb");
        zip_file_t* in = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        ok = out != nullptr && in != nullptr;
        // zip_fread gives 0 at the end of the entry and a negative number on error. A negative
        // count or a short write clears ok, which ends this loop and the outer one; the handles
        // below are still closed.
        for (zip_int64_t n = 0; ok && (n = zip_fread(in, buffer.data(), buffer.size())) != 0;)
            ok = n > 0 && std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
        if (in != nullptr)
            zip_fclose(in);
        if (out != nullptr)
            std::fclose(out);
    }
    // The archive was only read, so it is closed without going through the writing step of
    // zip_close.
    zip_discard(z);
    return ok;
}

// Runs either extractor over the same archive and lowers best, one of the globals, to the smallest
// processor time seen.
void Unpack(benchmark::State& state, bool confined, double& best) {
    Package& package = Pkg();
    if (!package.ok) {
        state.SkipWithError("package not written");
        return;
    }
    const std::string folder = package.dir + (confined ? "/confined" : "/plain");
    for (auto _ : state) {
        std::error_code ec;
        // Clearing the folder comes before the first clock reading, so each run creates all its
        // files anew and the removal is not counted.
        fs::remove_all(folder, ec);
        fs::create_directories(folder);
        const double t0 = qvbench::ThreadSeconds();
        std::string why;
        const bool ok = confined ? UnpackPackage(package.path, folder, qvp::ZipLimits{}, nullptr, &why) ==
                                       UnpackResult::kDone
                                 : PlainExtract(package.path, folder);
        const double spent = qvbench::ThreadSeconds() - t0;
        if (!ok) {
            state.SkipWithError(why.c_str());
            return;
        }
        // The first run finds best at zero and stores its own time; a plain min would keep the
        // zero for good.
        best = best > 0 ? std::min(best, spent) : spent;
        state.SetIterationTime(spent);
    }
    // The package is 100 MB, so a best time of 0.5 s shows as 200 MB/s. The rate comes from the
    // best run, not the mean.
    state.counters["MB/s"] = kFiles * kFileBytes / 1e6 / best;
}

void BM_PlainLibzipUnpack100MB(benchmark::State& state) {
    Unpack(state, false, g_plain_s);
}

// Runs after the plain one, whose best it compares with.
void BM_ConfinedUnpack100MB(benchmark::State& state) {
    Unpack(state, true, g_confined_s);
    // If a filter leaves the plain benchmark out, its best is still zero; the line is then not
    // printed and nothing is divided by zero.
    if (g_plain_s > 0 && g_confined_s > 0) {
        std::printf("unpacking %d files, %.0f MB: confined %.3f s, plain libzip %.3f s, ratio %.2f\n", kFiles,
                    kFiles * kFileBytes / 1e6, g_confined_s, g_plain_s, g_confined_s / g_plain_s);
    }
}

// ---- the history worker against the quote peer

std::string SymbolId(int i) {
    char id[8];
    // Index 0 gives 600001 and index 299 gives 600300: six characters, which fit the buffer with
    // the terminating zero.
    std::snprintf(id, sizeof id, "6%05d", i + 1);
    return id;
}

// The main download thread, timing its own processor seconds.
class TimedMainThread : public CQVDownloadMainThread {
public:
    using CQVDownloadMainThread::CQVDownloadMainThread;
    // The thread runs this class's Run and writes cpu, so it must have ended before the derived
    // part of the object is destroyed; a stop in the base destructor would come too late.
    ~TimedMainThread() override { Stop(); }
    std::atomic<double> cpu{0};

protected:
    void Run() override {
        // Processor time is counted per thread, so both readings must be taken on the download
        // thread itself. cpu gets its value only when Run returns, so read it after Stop.
        const double t0 = qvbench::ThreadSeconds();
        CQVDownloadMainThread::Run();
        cpu = qvbench::ThreadSeconds() - t0;
    }
};

// The callback gets its argument as void*, so whoever registers it must pass the address of a
// std::atomic<bool> that outlives the thread.
void Finished(void* flag) {
    static_cast<std::atomic<bool>*>(flag)->store(true);
}

// Empties the queue without waiting. The logon event is noted and still passed on to the session
// like the others.
void DispatchEvents(bool* loggedOn = nullptr) {
    qvb::ref_ptr<CEventBase> e;
    while (DM_bGetQueueEvent(e)) {
        if (loggedOn && e->type_code == QVEV_LOGON_RECOVERY)
            *loggedOn = true;
        CQVSession::ProcessDataEvent(e);
    }
}

// One run of the history worker over the symbols; false when the peer or the module failed.
bool HistoryRun(qvtest::QuoteSim& sim, const std::vector<CSymbolInfo>& symbols) {
    CHistoryResponse response;
    response.history_type = 'D';
    const std::vector<feedtest::HistoryBar> bars = feedtest::DailyBars(5);
    response.server_first = qvb::xdate(bars.front().date);
    response.server_last = qvb::xdate(bars.back().date);
    response.server_count = static_cast<uint32_t>(bars.size());
    response.b1 = feedtest::HistorySet(feedtest::DailyItems(), bars);
    qvb::bbdata_t payload;
    response.vCombine(payload);
    // The payload is binary and may hold zero bytes, so it is copied by length. This one body
    // answers every symbol; only the symbol passed to Send changes.
    const std::string body(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());

    std::atomic<bool> finished{false};
    // The peer's request list keeps growing, so answering starts after what was logged before this
    // run.
    const size_t before = sim.Requests().size();
    const double t0 = qvbench::WallSeconds();
    // finished is declared before main and so is destroyed after it, which keeps the pointer given
    // to the thread valid.
    TimedMainThread main(nullptr, &Finished, &finished);
    main.AddWorker(std::make_unique<CQVTADownloadThread>(&main, nullptr, &symbols, qvb::xdate(20240110),
                                                         qvb::xdate(20240201), 'D', CDividenMode{}),
                   static_cast<int>(symbols.size()));
    if (!main.Start())
        return false;
    size_t answered = before;
    // idle counts passes in a row without a history request, each followed by a 1 ms sleep. The
    // loop gives up after 30,000 of them, at least about 30 seconds of silence; a single answered
    // request sets the count back to zero.
    for (int idle = 0; !finished.load() && idle < 30000;) {
        const std::vector<qvtest::QuoteSimRequest> asked = sim.Requests();
        bool any = false;
        for (; answered < asked.size(); ++answered) {
            // Requests of other kinds are stepped over for good, and they do not reset idle.
            if (asked[answered].function_no != CHistoryRequest::FUNCID)
                continue;
            any = true;
            if (!sim.Send(CHistoryResponse::FUNCID, asked[answered].service_id, asked[answered].symbol, body))
                return false;
        }
        DispatchEvents();
        idle = any ? 0 : idle + 1;
        if (!any)
            Sleep(1);
    }
    // The wall time is taken before Stop so that shutdown is left out, while the processor time is
    // loaded after Stop, once Run has stored it.
    const double wall = qvbench::WallSeconds() - t0;
    main.Stop();
    if (!finished.load())
        return false;
    g_history_wall_s = wall;
    g_symbols_per_s = static_cast<double>(symbols.size()) / wall;
    g_main_cpu_s = main.cpu.load();
    return true;
}

void BM_HistoryWorker300Symbols(benchmark::State& state) {
    qvtest::InstallTree tree;
    fs::copy(qvtest::BuildDir() + "/Sys", tree.path("Sys"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    qvtest::MarketFiles market = feedtest::HistoryMarket(kService);
    market.holidays = "[weekend]\nweekend=6,7\n[holidays]\n20240101-20240101\n";
    market.sections = {{7, "A", 2}};
    market.symbols.clear();
    std::vector<CSymbolInfo> symbols;
    // The market's symbol file and the worker's list are filled from the same SymbolId, so each
    // symbol the worker asks for exists in the install.
    for (int i = 0; i < kSymbols; ++i) {
        market.symbols.push_back({SymbolId(i), "S" + SymbolId(i), 7, 0});
        symbols.emplace_back(kService, SymbolId(i));
    }
    tree.write_market(market);
    tree.write(tree.db(kService, "stock.xdr"), "");
    tree.write(tree.path("DB/gstock.gd"), "");
    tree.write(tree.path("DB/allvo.dat"), "");
    // SERVICE is written in hexadecimal and has to match kService.
    tree.write(tree.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1B\n[LOG]\nLOGLEVEL=0\n");
    qvtest::QuoteSim sim;
    if (!sim.Start(exporttest::Keys())) {
        state.SkipWithError("no quote peer");
        return;
    }
    // The socket settings are made from the started peer, so this file can only be written after
    // sim.Start and must be there before the network platform starts.
    tree.write(tree.sys("QVSOCK.INI"), exporttest::SockIni(sim));
    QvInitEventQueue();
    bool loggedOn = false;
    if (DM_bInitialize() && NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1")) {
        // Logon is reported through the event queue, so the queue has to be pumped here while
        // waiting, for at most 30,000 sleeps of 1 ms.
        for (int i = 0; !loggedOn && i < 30000; ++i) {
            DispatchEvents(&loggedOn);
            Sleep(1);
        }
    }
    for (auto _ : state) {
        // loggedOn is also false when either module failed to start, so this one test covers those
        // cases; break rather than return lets the closing calls below still run.
        if (!loggedOn || !HistoryRun(sim, symbols)) {
            state.SkipWithError("the history run did not end");
            break;
        }
        state.SetIterationTime(g_history_wall_s);
    }
    state.counters["symbols/s"] = g_symbols_per_s;
    if (g_symbols_per_s > 0) {
        std::printf("history worker: %.0f symbols/s over %d symbols; main download thread %.3f s of processor "
                    "in %.2f s waiting\n",
                    g_symbols_per_s, kSymbols, g_main_cpu_s, g_history_wall_s);
    }
    // The network side closes first and the peer stops last, so the peer is still there while the
    // platform shuts down.
    NM_CloseNetPlatform();
    DM_bUninitialize();
    sim.Stop();
}

// Registration order is running order, so the plain run precedes the confined one that needs its
// result. Three iterations give the best of three, and manual time makes the library use the value
// set in Unpack.
BENCHMARK(BM_PlainLibzipUnpack100MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfinedUnpack100MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryWorker300Symbols)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
