// File-download throughput on loopback: 200 MB of history files (40 of 5 MB) through
// FDC_DownLoadOneFile (list, enciphered request, temporary file, rename, times) against libcurl
// fetching the same bytes plainly from the same peer; then 50 MB as a compressed reply against a
// plain fetch of the same compressed bytes plus uncompress, with the peak memory of each. Times are
// wall times: the peer works in a process of its own.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/folders.h"
#include "bench/bench_clock.h"
#include "download/fetch/fdc_api.h"
#include "platform/sys/path.h"
#include "tests/peers/file_srv.h"
#include "util/install_paths.h"

namespace {

// The sizes are binary while the rates divide by 1e6, so the 40 files count as 209.7 MB: 40 times
// 5,242,880 is 209,715,200 bytes.
constexpr int kFiles = 40;
constexpr size_t kFileBytes = 5u << 20;
constexpr size_t kPackedBytes = 50u << 20;

// Best wall time of each benchmark in seconds, kept for the summary in main. Zero means that no
// round has finished, which both the minimum taken in the loops and the checks in main rely on.
double g_fdc_s = 0, g_plain_s = 0, g_fdc_packed_s = 0, g_plain_packed_s = 0;
// Highest peak over the rounds, in KiB: the times keep the minimum, these keep the maximum.
long g_fdc_packed_kb = 0, g_plain_packed_kb = 0;

// One install root and one peer for the whole run.
struct Setup {
    std::string root;
    qvtest::FileSrv peer;
    // True once the peer has started and the logon has succeeded; the FDC benchmarks skip
    // themselves without it.
    bool ok = false;

    // The order matters: the folders exist before the install root points at them, the peer starts
    // before its address goes into QVSock.ini, and that file is written before the logon.
    Setup() {
        char pattern[] = "/tmp/qvbench-fetch-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directories(root + "/Bin");
        std::filesystem::create_directories(root + "/Dat");
        std::filesystem::create_directories(root + "/Sys");
        std::filesystem::create_directories(root + "/served/hist");
        qvSetInstallRoot(root);
        qvp::SetProgramDirForTests(root + "/Bin");
        QV_ResetPathsForTests();
        std::string bytes(kFileBytes, '\0');
        uint32_t x = 1;
        // A linear congruential generator with a fixed seed gives the same bytes in every run. The
        // product wraps modulo 2^32, and bits 16 to 23 are taken because the lowest bits of such a
        // generator repeat after short periods. The first step gives 1103527590, which shifted by
        // 16 is 16838, so the byte is 0xC6.
        for (char& c : bytes) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 16);
        }
        for (int i = 0; i < kFiles; ++i) {
            // Only the first byte differs, which is enough to give each file its own content
            // without generating 5 MB again.
            bytes[0] = static_cast<char>(i);
            std::ofstream(root + "/served/hist/" + std::to_string(i) + ".day", std::ios::binary) << bytes;
        }
        // History-like bytes that compress: records of slowly moving prices.
        std::string packed(kPackedBytes, '\0');
        // Each 32-byte record starts with 8 bytes holding its number modulo 7, followed by 24
        // bytes of the offset modulo 5. Offset 33 lies in record 1 and gives 1; offset 40 is past
        // the first 8 bytes of that record and gives 40 % 5 = 0. The pattern repeats every 1,120
        // bytes, well within deflate's 32 KB window.
        for (size_t i = 0; i < packed.size(); ++i) {
            packed[i] = static_cast<char>(i % 32 < 8 ? (i / 32) % 7 : i % 5);
        }
        std::ofstream(root + "/served/packed.day", std::ios::binary) << packed;
        qvtest::FileSrvOptions options;
        options.root = root + "/served";
        ok = peer.Start(options);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the calls below.
        std::ofstream(root + "/Sys/QVSock.ini") << "[QVDownloadUrl]\nvdir=" << peer.Base() << "\n";
        FDCAckFunc none = nullptr;
        FDC_SetServerInfo("LP", "Admin", "847", none);
        // The logon is tried only if the peer started.
        ok = ok && FDC_LogonToServer();
    }
    // Logs out while the peer can still answer, and removes the tree only after the peer has
    // stopped serving from it. The error_code overload reports a failed removal without throwing
    // out of the destructor.
    ~Setup() {
        FDC_LogoutFromServer();
        peer.Stop();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Built at the first call, which the benchmarks make before their loops, so the setup is never on
// the clock. It is destroyed at program exit, after main has printed its summary.
Setup& Env() {
    static Setup setup;
    return setup;
}

// The peak resident size is measured from here on.
void ResetPeakMemory() {
    // Linux lowers VmHWM to the current resident size on this write, so memory the process still
    // holds counts towards the next peak as well.
    std::ofstream("/proc/self/clear_refs") << "5";
}

long PeakMemoryKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number starts after the six characters of the label; atol skips the blanks and stops
        // at the unit. If the label is not found the result is 0, which leaves a maximum
        // unchanged.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// libcurl expects the number of bytes handled as the result and fails the transfer on any other
// count.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

size_t ToFile(char* data, size_t size, size_t count, void* out) {
    // fwrite answers whole items, so the product is in bytes; a short write therefore makes
    // curl_easy_perform fail.
    return std::fwrite(data, size, count, static_cast<FILE*>(out)) * size;
}

tag_FDCDownLoadInfo Record(const std::string& server, const std::string& local) {
    tag_FDCDownLoadInfo r{};
    // The size limit cuts an overlong name to fit its array and keeps the terminating zero.
    std::snprintf(r.serverName, sizeof r.serverName, "%s", server.c_str());
    std::snprintf(r.localPath, sizeof r.localPath, "%s", local.c_str());
    r.length = -1;
    return r;
}

void BM_PlainFetch200MB(benchmark::State& state) {
    Setup& env = Env();
    // One handle serves all the files, which lets libcurl keep its connection open between
    // requests.
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
        const double t0 = qvbench::WallSeconds();
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = std::to_string(i) + ".day";
            // The prefix keeps these files apart from those of the FDC benchmark in the same
            // folder: plain3.day against 3.day.
            const std::string path = env.root + "/Dat/plain" + name;
            FILE* f = std::fopen(path.c_str(), "wb");
            const std::string url = "http://127.0.0.1:" + std::to_string(env.peer.Port()) + "/plain/hist/" + name;
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ToFile);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
            const bool ok = curl_easy_perform(curl) == CURLE_OK;
            // Closing comes before the check so that a failed transfer closes its file too; it
            // also puts the flush of buffered data on the clock.
            std::fclose(f);
            if (!ok) {
                state.SkipWithError("plain fetch failed");
                return;
            }
        }
        const double spent = qvbench::WallSeconds() - t0;
        g_plain_s = g_plain_s > 0 ? std::min(g_plain_s, spent) : spent;
        state.SetIterationTime(spent);
    }
    curl_easy_cleanup(curl);
    // The rate uses the best round, not the mean: a best time of 0.5 s gives 419 MB/s.
    state.counters["MB/s"] = kFiles * kFileBytes / 1e6 / g_plain_s;
}

void BM_FdcDownload200MB(benchmark::State& state) {
    Setup& env = Env();
    if (!env.ok) {
        state.SkipWithError("no download peer");
        return;
    }
    for (auto _ : state) {
        // The last round's files are removed before the clock starts, so each download has to
        // create its target anew.
        for (int i = 0; i < kFiles; ++i) {
            std::filesystem::remove(env.root + "/Dat/" + std::to_string(i) + ".day");
        }
        const double t0 = qvbench::WallSeconds();
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = std::to_string(i) + ".day";
            tag_FDCDownLoadInfo r = Record("hist\\" + name, env.root + "/Dat/" + name);
            if (!FDC_DownLoadOneFile(&r)) {
                state.SkipWithError(FDC_GetLastError().c_str());
                return;
            }
        }
        const double spent = qvbench::WallSeconds() - t0;
        g_fdc_s = g_fdc_s > 0 ? std::min(g_fdc_s, spent) : spent;
        state.SetIterationTime(spent);
    }
    state.counters["MB/s"] = kFiles * kFileBytes / 1e6 / g_fdc_s;
}

void BM_PlainFetchUncompress50MB(benchmark::State& state) {
    Setup& env = Env();
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
        ResetPeakMemory();
        const double t0 = qvbench::WallSeconds();
        // The body and the output buffer below are made anew inside each round, so their growth
        // counts in both the time and the peak.
        std::string body;
        const std::string url = "http://127.0.0.1:" + std::to_string(env.peer.Port()) + "/plain/packed.day?compress";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        // At least four bytes are required because the zlib stream is taken from offset 4; with
        // fewer, the size minus 4 would wrap round.
        if (curl_easy_perform(curl) != CURLE_OK || body.size() < 4) {
            state.SkipWithError("plain fetch failed");
            return;
        }
        std::vector<unsigned char> out(kPackedBytes);
        // n goes in as the capacity of the buffer and comes back as the number of bytes unpacked,
        // which is the length written to the file.
        uLongf n = out.size();
        uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(body.data()) + 4, body.size() - 4);
        std::ofstream(env.root + "/Dat/plain_packed.day", std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(n));
        const double spent = qvbench::WallSeconds() - t0;
        g_plain_packed_s = g_plain_packed_s > 0 ? std::min(g_plain_packed_s, spent) : spent;
        g_plain_packed_kb = std::max(g_plain_packed_kb, PeakMemoryKb());
        state.SetIterationTime(spent);
    }
    curl_easy_cleanup(curl);
}

void BM_FdcCompressed50MB(benchmark::State& state) {
    Setup& env = Env();
    // The peer is told to send compressed replies only if the setup succeeded, as the test stops
    // at the first failure.
    if (!env.ok || !env.peer.Command("fdown compress")) {
        state.SkipWithError("no download peer");
        return;
    }
    for (auto _ : state) {
        std::filesystem::remove(env.root + "/Dat/packed.day");
        ResetPeakMemory();
        const double t0 = qvbench::WallSeconds();
        tag_FDCDownLoadInfo r = Record("packed.day", env.root + "/Dat/packed.day");
        if (!FDC_DownLoadOneFile(&r)) {
            state.SkipWithError(FDC_GetLastError().c_str());
            return;
        }
        const double spent = qvbench::WallSeconds() - t0;
        g_fdc_packed_s = g_fdc_packed_s > 0 ? std::min(g_fdc_packed_s, spent) : spent;
        g_fdc_packed_kb = std::max(g_fdc_packed_kb, PeakMemoryKb());
        state.SetIterationTime(spent);
    }
    // The peer is shared by the whole run, so its reply mode is switched again after the rounds.
    env.peer.Command("fdown octet");
}

// Each runs three times; the ratios compare the best of each, the machine being shared.
BENCHMARK(BM_PlainFetch200MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// With manual time the library reports what SetIterationTime was given, which leaves out the
// removal of old files and the memory readings.
BENCHMARK(BM_FdcDownload200MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFetchUncompress50MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FdcCompressed50MB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark that was filtered out or failed in its first round leaves its time at 0, and no
    // ratio is printed. The ratio divides times, so above 1 means FDC is slower: 0.6 s against 0.5
    // s prints 350 MB/s, 419 MB/s and 1.20.
    if (g_fdc_s > 0 && g_plain_s > 0) {
        std::printf("FDC_DownLoadOneFile %.0f MB/s, plain fetch %.0f MB/s, ratio %.2f\n",
                    kFiles * kFileBytes / 1e6 / g_fdc_s, kFiles * kFileBytes / 1e6 / g_plain_s, g_fdc_s / g_plain_s);
    }
    if (g_fdc_packed_s > 0 && g_plain_packed_s > 0) {
        std::printf("compressed reply %.2f s (peak %ld KiB), plain fetch and uncompress %.2f s (peak %ld KiB), "
                    "ratio %.2f\n",
                    g_fdc_packed_s, g_fdc_packed_kb, g_plain_packed_s, g_plain_packed_kb,
                    g_fdc_packed_s / g_plain_packed_s);
    }
    return 0;
}
