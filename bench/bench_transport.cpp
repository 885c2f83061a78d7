// Transport throughput and latency on loopback: 256 MB from a stream server to a QVCommManager TCP
// client against the same bytes over a plain blocking socket pair, then the round-trip time of
// 10,000 100-byte messages through an echo server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/loopback.h"
#include "transport/qv_comm_manager.h"

namespace {

constexpr uint64_t kBulkBytes = 256ull << 20;
constexpr int kRoundTrips = 10000;
constexpr uint32_t kMessage = 100;

// Monotonic seconds; <chrono> cannot be compiled with the GBK execution character set.
double now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double g_client_mbs = 0;
double g_plain_mbs = 0;

// A listening loopback socket; the port is returned through `port`.
void send_all(int fd, uint64_t total) {
    std::vector<char> block(64 * 1024, 'q');
    uint64_t sent = 0;
    while (sent < total) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), total - sent));
        ssize_t r = ::send(fd, block.data(), n, MSG_NOSIGNAL);
        if (r <= 0) {
            return;
        }
        sent += static_cast<uint64_t>(r);
    }
}

// Counts received bytes and wakes the benchmark at a target.
class BenchClient : public QVCommManager {
public:
    ~BenchClient() override { Stop(); }
    void OnAccept(const uint32_t&, const uint32_t&, bool&) override {}
    void OnRecvData(const uint32_t&, const uint32_t&, qvb::bbdata_t& d) override {
        std::lock_guard<std::mutex> lock(mutex);
        received += d.get_len();
        if (received >= target) {
            cv.notify_all();
        }
    }
    void OnPeerClose(const uint32_t&, const uint32_t&) override {}
    void OnCommError(const uint32_t&, const uint32_t&, int code, int err) override {
        std::fprintf(stderr, "bench_transport: error %d (%d)\n", code, err);
    }
    void OnConnected(const uint32_t&, const uint32_t&) override {
        std::lock_guard<std::mutex> lock(mutex);
        connected = true;
        cv.notify_all();
    }

    bool WaitFor(uint64_t bytes) {
        std::unique_lock<std::mutex> lock(mutex);
        target = bytes;
        cv.wait(lock, [&] { return received >= target; });
        return true;
    }
    void WaitConnected() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return connected; });
    }

    std::mutex mutex;  // guards the three fields below
    std::condition_variable cv;
    uint64_t received = 0;
    uint64_t target = UINT64_MAX;
    bool connected = false;
};

uint32_t start_client(BenchClient& client, uint16_t port) {
    uint32_t id = 0;
    client.AddService(SVC_TCPCLIENT, id);
    client.SetServiceProperty(id, "serveraddr", "127.0.0.1:" + std::to_string(port));
    client.Start();
    client.WaitConnected();
    return id;
}

void BM_ClientReceives256MB(benchmark::State& state) {
    for (auto _ : state) {
        uint16_t port = 0;
        int l = qvtest::ListenLoopback(port);
        if (l < 0) {
            state.SkipWithError("no loopback listener");
            return;
        }
        BenchClient client;
        std::thread server([&] {
            int s = ::accept(l, nullptr, nullptr);
            send_all(s, kBulkBytes);
            client.WaitFor(kBulkBytes);
            ::close(s);
        });
        start_client(client, port);
        double t0 = now_s();
        client.WaitFor(kBulkBytes);
        double secs = now_s() - t0;
        server.join();
        ::close(l);
        g_client_mbs = static_cast<double>(kBulkBytes) / (1 << 20) / secs;
        state.SetIterationTime(secs);
    }
    state.counters["MB/s"] = g_client_mbs;
}

void BM_PlainSocketReceives256MB(benchmark::State& state) {
    for (auto _ : state) {
        uint16_t port = 0;
        int l = qvtest::ListenLoopback(port);
        if (l < 0) {
            state.SkipWithError("no loopback listener");
            return;
        }
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int s = ::accept(l, nullptr, nullptr);
        double t0 = now_s();
        std::thread sender([&] { send_all(s, kBulkBytes); });
        // Same receive size as the client's, so that the ratio measures the engine, not the buffer.
        char buf[1460];
        uint64_t got = 0;
        while (got < kBulkBytes) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<uint64_t>(n);
        }
        double secs = now_s() - t0;
        sender.join();
        ::close(s);
        ::close(c);
        ::close(l);
        g_plain_mbs = static_cast<double>(kBulkBytes) / (1 << 20) / secs;
        state.SetIterationTime(secs);
    }
    state.counters["MB/s"] = g_plain_mbs;
}

void BM_RoundTrip100Bytes(benchmark::State& state) {
    for (auto _ : state) {
        uint16_t port = 0;
        int l = qvtest::ListenLoopback(port);
        if (l < 0) {
            state.SkipWithError("no loopback listener");
            return;
        }
        std::thread echo([l] {
            int s = ::accept(l, nullptr, nullptr);
            int one = 1;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buf[4096];
            for (;;) {
                ssize_t n = ::recv(s, buf, sizeof buf, 0);
                if (n <= 0 || ::send(s, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
                    break;
                }
            }
            ::close(s);
        });
        BenchClient client;
        uint32_t id = start_client(client, port);
        std::vector<double> rtt;
        rtt.reserve(kRoundTrips);
        std::string msg(kMessage, 'm');
        qvb::bbdata_t data(msg.data(), kMessage);
        for (int i = 0; i < kRoundTrips; ++i) {
            double t0 = now_s();
            client.SendByQue(0, id, data);
            client.WaitFor(static_cast<uint64_t>(i + 1) * kMessage);
            rtt.push_back((now_s() - t0) * 1e6);
        }
        client.Stop();
        echo.join();
        ::close(l);
        std::sort(rtt.begin(), rtt.end());
        state.counters["p50_us"] = rtt[rtt.size() / 2];
        state.counters["p99_us"] = rtt[rtt.size() * 99 / 100];
        state.SetIterationTime(1);
    }
}

BENCHMARK(BM_PlainSocketReceives256MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientReceives256MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip100Bytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_client_mbs > 0 && g_plain_mbs > 0) {
        std::printf("client %.0f MB/s, plain socket %.0f MB/s, ratio %.2f\n", g_client_mbs, g_plain_mbs,
                    g_client_mbs / g_plain_mbs);
    }
    return 0;
}
