// Transport throughput and latency on loopback: 256 MB from a stream server to a QVCommManager TCP
// client against the same bytes over a plain blocking socket pair, then the round-trip time of
// 10,000 100-byte messages through an echo server; and 100 clients each sending 1 MB to a
// QVCommManager TCP server against the same clients sending to a plain epoll server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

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
#include "bench/bench_clock.h"

namespace {

// 268,435,456 bytes. The ull suffix makes the shift a 64-bit one.
constexpr uint64_t kBulkBytes = 256ull << 20;
constexpr int kRoundTrips = 10000;
constexpr uint32_t kMessage = 100;

// Rates in MB/s, where a MB is 1 << 20 bytes, left for main to print in pairs. Zero means no
// result.
double g_client_mbs = 0;
double g_plain_mbs = 0;
double g_server_mbs = 0;
double g_epoll_mbs = 0;

constexpr int kServerClients = 100;
constexpr uint64_t kPerClient = 1ull << 20;

// A listening loopback socket; the port is returned through `port`.
void send_all(int fd, uint64_t total) {
    std::vector<char> block(64 * 1024, 'q');
    uint64_t sent = 0;
    while (sent < total) {
        // The last block is cut to what is left: a total of 100,000 goes out as 65,536 and then
        // 34,464 bytes, if each send takes all it is offered.
        size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), total - sent));
        // MSG_NOSIGNAL turns a send to a closed connection into an error return. Without it,
        // SIGPIPE would end the whole process.
        ssize_t r = ::send(fd, block.data(), n, MSG_NOSIGNAL);
        if (r <= 0) {
            return;
        }
        // send may take less than it was given, so the loop counts what it returned and not what
        // was asked for.
        sent += static_cast<uint64_t>(r);
    }
}

// Counts received bytes and wakes the benchmark at a target.
class BenchClient : public QVCommManager {
public:
    // Stop is called here, not left to the base class, because the callbacks use the mutex and cv
    // below, and those are gone by the time the base destructor runs.
    ~BenchClient() override { Stop(); }
    void OnAccept(const uint32_t&, const uint32_t&, bool&) override {}
    void OnRecvData(const uint32_t&, const uint32_t&, qvb::bbdata_t& d) override {
        std::lock_guard<std::mutex> lock(mutex);
        received += d.get_len();
        // Until WaitFor sets a target it is UINT64_MAX, so data arriving early is counted without
        // waking anyone.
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

    // The count is never reset, so bytes is a total since the client was made, not an amount still
    // to come. If it has already been reached, the call returns at once. There is no timeout.
    bool WaitFor(uint64_t bytes) {
        std::unique_lock<std::mutex> lock(mutex);
        target = bytes;
        cv.wait(lock, [&] { return received >= target; });
        return true;
    }
    void WaitConnected() {
        std::unique_lock<std::mutex> lock(mutex);
        // The flag covers a connection made before this wait begins; a bare wait would miss that
        // notification and hang.
        cv.wait(lock, [&] { return connected; });
    }

    std::mutex mutex;  // guards the three fields below
    std::condition_variable cv;
    uint64_t received = 0;
    uint64_t target = UINT64_MAX;
    bool connected = false;
};

// The address has to be set before Start. Returning only once connected keeps the connection setup
// out of the callers' timings and gives them a service that can send.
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
            // The server holds its socket open until the client has counted every byte, so the
            // close cannot disturb the transfer. Two threads then wait on the client, which is why
            // it uses notify_all.
            client.WaitFor(kBulkBytes);
            ::close(s);
        });
        start_client(client, port);
        double t0 = qvbench::WallSeconds();
        client.WaitFor(kBulkBytes);
        double secs = qvbench::WallSeconds() - t0;
        server.join();
        ::close(l);
        // Bytes are turned into MB before dividing: 256 MB in half a second is 512 MB/s.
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
        // connect has already returned by now: the kernel completes the handshake from the listen
        // queue, so one thread can open both ends in turn.
        int s = ::accept(l, nullptr, nullptr);
        double t0 = qvbench::WallSeconds();
        // Sending needs its own thread. The data is far larger than the socket buffers, so a
        // blocking sender would stall with nobody reading.
        std::thread sender([&] { send_all(s, kBulkBytes); });
        // Same receive size as the client's, so that the ratio measures the engine, not the buffer.
        char buf[1460];
        uint64_t got = 0;
        while (got < kBulkBytes) {
            // recv returns whatever is there, up to the buffer size, so the loop goes by the byte
            // count and not by the number of calls.
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            got += static_cast<uint64_t>(n);
        }
        double secs = qvbench::WallSeconds() - t0;
        sender.join();
        ::close(s);
        ::close(c);
        ::close(l);
        g_plain_mbs = static_cast<double>(kBulkBytes) / (1 << 20) / secs;
        state.SetIterationTime(secs);
    }
    state.counters["MB/s"] = g_plain_mbs;
}

// The clients of the server benchmarks: each connects, sends 1 MB in 16 KB writes and closes.
void run_clients(uint16_t port) {
    std::vector<std::thread> clients;
    for (int i = 0; i < kServerClients; ++i) {
        // The port is captured by value, so each thread has its own copy and does not depend on
        // this function's variables.
        clients.emplace_back([port] {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                std::vector<char> block(16 * 1024, 's');
                uint64_t sent = 0;
                // 64 writes of 16 KB make up the 1 MB when each is taken whole.
                while (sent < kPerClient) {
                    ssize_t r = ::send(c, block.data(), block.size(), MSG_NOSIGNAL);
                    if (r <= 0) {
                        break;
                    }
                    sent += static_cast<uint64_t>(r);
                }
            }
            ::close(c);
        });
    }
    // Returns only when all the clients have finished, so callers run it on a thread of its own
    // while they receive.
    for (auto& t : clients) {
        t.join();
    }
}

// Counts what its TCP server receives.
class BenchServer : public QVCommManager {
public:
    ~BenchServer() override { Stop(); }
    void OnAccept(const uint32_t&, const uint32_t&, bool&) override {}
    void OnRecvData(const uint32_t&, const uint32_t&, qvb::bbdata_t& d) override {
        // fetch_add returns the total before this block, so the length is added once more to get
        // the total after it.
        if (received.fetch_add(d.get_len()) + d.get_len() >= target) {
            // The lock keeps the notification from falling between Wait's check of the total and
            // its going to sleep, where it would be lost.
            std::lock_guard<std::mutex> lock(mutex);
            cv.notify_all();
        }
    }
    void OnPeerClose(const uint32_t&, const uint32_t&) override {}
    void OnCommError(const uint32_t&, const uint32_t&, int code, int err) override {
        std::fprintf(stderr, "bench_transport: server error %d (%d)\n", code, err);
    }
    void OnConnected(const uint32_t&, const uint32_t&) override {}
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return received.load() >= target; });
    }
    std::atomic<uint64_t> received{0};
    // 100 clients times 1,048,576 bytes, 104,857,600 in all. Start values and target are fixed, so
    // each iteration makes a new server.
    const uint64_t target = kServerClients * kPerClient;
    std::mutex mutex;
    std::condition_variable cv;
};

void BM_ServerReceives100x1MB(benchmark::State& state) {
    for (auto _ : state) {
        std::string address = qvtest::DeadLoopbackAddress();
        // The server takes the address as text, but the clients need the port as a number: an
        // address ending in :40000 gives 40000.
        uint16_t port = static_cast<uint16_t>(std::stoi(address.substr(address.find(':') + 1)));
        BenchServer server;
        uint32_t id = 0;
        server.AddService(SVC_TCPSERVER, id);
        server.SetServiceProperty(id, "listenaddr", address);
        server.SetServiceProperty(id, "idlebreak", "0");
        if (!server.Start()) {
            state.SkipWithError("server did not start");
            return;
        }
        // The clock starts before the clients do, so their thread starts and connects are counted.
        // The epoll baseline does the same, which keeps the two comparable.
        double t0 = qvbench::WallSeconds();
        std::thread clients([port] { run_clients(port); });
        server.Wait();
        double secs = qvbench::WallSeconds() - t0;
        clients.join();
        g_server_mbs = static_cast<double>(server.target) / (1 << 20) / secs;
        state.SetIterationTime(secs);
    }
    state.counters["MB/s"] = g_server_mbs;
}

// The baseline: one thread, non-blocking sockets and epoll, reads of the server's receive size.
void BM_EpollServerReceives100x1MB(benchmark::State& state) {
    for (auto _ : state) {
        uint16_t port = 0;
        int l = qvtest::ListenLoopback(port);
        if (l < 0) {
            state.SkipWithError("no loopback listener");
            return;
        }
        ::listen(l, 1024);
        // The listener must not block: the accept loop below runs until accept4 fails on an empty
        // queue, and a blocking call would stop the only serving thread there.
        fcntl(l, F_SETFL, fcntl(l, F_GETFL) | O_NONBLOCK);
        int ep = epoll_create1(EPOLL_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = l;
        epoll_ctl(ep, EPOLL_CTL_ADD, l, &ev);
        const uint64_t target = kServerClients * kPerClient;
        double t0 = qvbench::WallSeconds();
        std::thread clients([port] { run_clients(port); });
        uint64_t got = 0;
        std::vector<epoll_event> events(256);
        char buf[1460];
        while (got < target) {
            // Wakes after a second at the latest. On a timeout or an error n is not positive, the
            // inner loop is skipped and the wait starts again.
            int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 1000);
            for (int i = 0; i < n; ++i) {
                int fd = events[static_cast<size_t>(i)].data.fd;
                if (fd == l) {
                    int s;
                    // One event can stand for several waiting connections, so the queue is emptied
                    // in one go.
                    while ((s = ::accept4(l, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                        epoll_event cev{};
                        cev.events = EPOLLIN;
                        cev.data.fd = s;
                        epoll_ctl(ep, EPOLL_CTL_ADD, s, &cev);
                    }
                    continue;
                }
                // One read per event is enough, because epoll is level-triggered here and reports
                // the socket again while data is left in it.
                ssize_t r = ::recv(fd, buf, sizeof buf, 0);
                if (r > 0) {
                    got += static_cast<uint64_t>(r);
                } else if (r == 0 || errno != EAGAIN) {
                    // Reached when the client has closed or the read failed for good. On EAGAIN
                    // the socket is kept, as it only has nothing to read yet.
                    epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
                    ::close(fd);
                }
            }
        }
        double secs = qvbench::WallSeconds() - t0;
        clients.join();
        ::close(ep);
        ::close(l);
        g_epoll_mbs = static_cast<double>(target) / (1 << 20) / secs;
        state.SetIterationTime(secs);
    }
    state.counters["MB/s"] = g_epoll_mbs;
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
            // Turns off Nagle's algorithm, so that a 100-byte reply is sent at once and not held
            // back until earlier data is acknowledged.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buf[4096];
            for (;;) {
                ssize_t n = ::recv(s, buf, sizeof buf, 0);
                // The loop ends when the client's side closes, which makes recv return 0, or when
                // a reply cannot be sent whole.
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
            double t0 = qvbench::WallSeconds();
            client.SendByQue(0, id, data);
            // The target is cumulative: round 0 waits for 100 bytes, round 9,999 for 1,000,000.
            // The next message leaves only after the full echo, so only one is ever under way.
            client.WaitFor(static_cast<uint64_t>(i + 1) * kMessage);
            rtt.push_back((qvbench::WallSeconds() - t0) * 1e6);
        }
        // Stop comes before the join because closing the connection is what ends the echo thread's
        // loop; the other way round, the join would wait forever.
        client.Stop();
        echo.join();
        ::close(l);
        std::sort(rtt.begin(), rtt.end());
        // With 10,000 sorted times these are the entries at index 5,000 and 9,900, in
        // microseconds.
        state.counters["p50_us"] = rtt[rtt.size() / 2];
        state.counters["p99_us"] = rtt[rtt.size() * 99 / 100];
        // A placeholder, since manual timing expects a value for each iteration. The results are
        // the two counters, not the reported time.
        state.SetIterationTime(1);
    }
}

// One iteration each, as a single run already moves the full amount of data. Manual time reports
// the span measured inside and leaves out setup and joins.
BENCHMARK(BM_PlainSocketReceives256MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientReceives256MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EpollServerReceives100x1MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerReceives100x1MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip100Bytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed only if both sides produced a rate, which also rules out dividing by zero. A ratio
    // below 1 means the client is slower than the plain socket.
    if (g_client_mbs > 0 && g_plain_mbs > 0) {
        std::printf("client %.0f MB/s, plain socket %.0f MB/s, ratio %.2f\n", g_client_mbs, g_plain_mbs,
                    g_client_mbs / g_plain_mbs);
    }
    if (g_server_mbs > 0 && g_epoll_mbs > 0) {
        std::printf("server %.0f MB/s, plain epoll server %.0f MB/s, ratio %.2f\n", g_server_mbs, g_epoll_mbs,
                    g_server_mbs / g_epoll_mbs);
    }
    return 0;
}
