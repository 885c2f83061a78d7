// Receive path of the market-data module: 100,000 composed 0x2000 messages (half of them
// compressed) fed in 4096-byte receives through a TCP client channel's reassembly, the
// client-data queue and thread, and the dispatch to the data module's handler; against the same
// bytes through QVPacketCache and zlib alone on one thread. Prints both rates and their ratio, each
// the best of its runs, since a thread hand-off now and then waits out a scheduler slice.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "base/framing.h"
#include "feed/session/data_links.h"
#include "feed/session/net_channels.h"
#include "feed/session/messages/quote_messages.h"
#include "platform/sys/sync.h"
#include "bench/bench_clock.h"

namespace {

// Measures how fast a stream of framed messages gets through the client receive path, and how fast
// the same bytes get through the packet cache and zlib alone. The stream is composed once and cut
// into receives without regard to message borders, so both sides have to reassemble. The first
// side ends when a counting handler has seen each message, the second when its loop has used up
// the bytes. Each keeps its best rate in a global, from which main prints the ratio.
constexpr size_t kMessages = 100000;
constexpr unsigned kReceive = 4096;

// One record of 40 four-byte fields, values that vary a little as real quotes do.
std::vector<uint8_t> memory_body(std::mt19937& rng) {
    std::vector<uint8_t> b = {1, 40, 0};
    // Three bytes per field here and four per value below make a body of 3 + 40 * 3 + 40 * 4 = 283
    // bytes.
    for (uint16_t item = 1; item <= 40; ++item) {
        b.push_back(static_cast<uint8_t>(item));
        b.push_back(0);
        b.push_back(4);
    }
    for (int i = 0; i < 40; ++i) {
        // Adding 0 to 63 to 100000 (0x186A0) changes only the lowest byte, so the upper three
        // repeat and give zlib something to compress.
        const uint32_t v = 100000 + rng() % 64;
        for (int k = 0; k < 4; ++k) {
            b.push_back(static_cast<uint8_t>(v >> (8 * k)));
        }
    }
    return b;
}

std::vector<uint8_t> make_stream() {
    // The fixed seed gives the same stream in every run.
    std::mt19937 rng(11);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < kMessages; ++i) {
        std::vector<uint8_t> body = memory_body(rng);
        STPacketInfo info;
        info.function_no = CMemoryBroadcast::FUNCID;
        info.tx_seq = static_cast<uint32_t>(i + 1);
        info.service_id = 0x21;
        info.symbol_id = "600000";
        if (i % 2 == 1) {
            // compressBound is the worst case; compress2 then sets n to the real length, and the
            // resize cuts the rest off.
            uLongf n = compressBound(body.size());
            std::vector<uint8_t> packed(n);
            compress2(packed.data(), &n, body.data(), body.size(), 6);
            packed.resize(n);
            // Must be taken before the swap, after which body.size() is the packed length. A
            // nonzero value is also what tells the baseline loop to inflate.
            info.uncompressed_len = static_cast<uint32_t>(body.size());
            body.swap(packed);
        }
        std::vector<qvb::bbdata_t> frames;
        QVPacketCache::ComposePackage(info, body.data(), static_cast<unsigned>(body.size()), frames);
        for (const qvb::bbdata_t& f : frames) {
            out.insert(out.end(), f.get_ptr(), f.get_ptr() + f.get_len());
        }
    }
    return out;
}

const std::vector<uint8_t>& stream() {
    // Built on the first call, which both benchmarks make before they start their clocks.
    static const std::vector<uint8_t> s = make_stream();
    return s;
}

// Counts arrivals; the release increment pairs with the acquire load in the waiting loop.
class CountingLinks : public CDataModuleLinks {
public:
    int dmRecvMemoryBroadcast(const qvb::ref_ptr<CMemoryBroadcast>& m) override {
        benchmark::DoNotOptimize(m.get());
        count.fetch_add(1, std::memory_order_release);
        return 0;
    }
    std::atomic<size_t> count{0};
};

double g_pipeline = 0;
double g_baseline = 0;

void BM_ChannelQueueDispatch(benchmark::State& state) {
    const std::vector<uint8_t>& s = stream();
    for (auto _ : state) {
        CountingLinks links;
        // Set before client data starts and withdrawn after CloseAll, since links lives only for
        // this iteration.
        NM_SetDataModuleLinks(&links);
        CSNetManager manager;
        manager.bStartClientData();
        CSNetTcpClient* client = new CSNetTcpClient(&manager);
        // Holds a reference, so the bare client pointer stays valid throughout the iteration.
        qvb::ref_ptr<CSNetChannel> keep(client);
        const double t0 = qvbench::WallSeconds();
        for (size_t pos = 0; pos < s.size(); pos += kReceive) {
            const unsigned n = static_cast<unsigned>(std::min<size_t>(kReceive, s.size() - pos));
            qvb::bbdata_t data(s.data() + pos, n);
            client->OnRecvData(0, data);
        }
        // The clock stops only when all 100,000 messages have reached the handler; Sleep(0) gives
        // up the processor between looks.
        while (links.count.load(std::memory_order_acquire) < kMessages) {
            Sleep(0);
        }
        const double seconds = qvbench::WallSeconds() - t0;
        state.SetIterationTime(seconds);
        g_pipeline = std::max(g_pipeline, static_cast<double>(kMessages) / seconds);
        state.counters["msgs/s"] = g_pipeline;
        manager.CloseAll();
        NM_SetDataModuleLinks(nullptr);
    }
}

void BM_PacketCacheAndZlibAlone(benchmark::State& state) {
    const std::vector<uint8_t>& s = stream();
    for (auto _ : state) {
        const double t0 = qvbench::WallSeconds();
        QVPacketCache cache;
        qvb::bbdata_t message;
        STPacketInfo info;
        std::vector<uint8_t> inflated(4096);
        size_t got = 0;
        for (size_t pos = 0; pos < s.size(); pos += kReceive) {
            const unsigned n = static_cast<unsigned>(std::min<size_t>(kReceive, s.size() - pos));
            cache.AppendData(s.data() + pos, n);
            // One receive can complete several messages or none; an unfinished one waits in the
            // cache for the next bytes.
            while (cache.GetPackage(message, info)) {
                if (info.uncompressed_len != 0) {
                    // Goes in as the room allowed and comes back as the length written; 283 fits
                    // easily into the 4096 of the buffer.
                    uLongf len = info.uncompressed_len;
                    uncompress(inflated.data(), &len, message.get_ptr(), message.get_len());
                    benchmark::DoNotOptimize(inflated.data());
                }
                ++got;
            }
        }
        const double seconds = qvbench::WallSeconds() - t0;
        if (got != kMessages) {
            state.SkipWithError("messages lost");
            return;
        }
        state.SetIterationTime(seconds);
        g_baseline = std::max(g_baseline, static_cast<double>(kMessages) / seconds);
        state.counters["msgs/s"] = g_baseline;
    }
}

BENCHMARK(BM_ChannelQueueDispatch)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketCacheAndZlibAlone)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filter on the command line can leave out either benchmark; its rate then stays 0 and no
    // ratio is printed.
    if (g_pipeline > 0 && g_baseline > 0) {
        std::printf(
            "channel, queue and dispatch %.0f msgs/s, packet cache and zlib alone %.0f msgs/s, ratio %.2f\n",
            g_pipeline, g_baseline, g_pipeline / g_baseline);
    }
    return 0;
}
