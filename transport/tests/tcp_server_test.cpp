// The TCP server service against scripted plain-socket clients on loopback: echo, "maxclient",
// refusal, idle breaks on the test clock, delayed closes, stop and restart, many clients at once and
// the descriptor limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/tick.h"
#include "tests/peers/loopback.h"
#include "transport/tests/recording_manager.h"

namespace {

using qvtest::CommEvent;
using qvtest::RecordingManager;

using qvtest::kWait;
using qvtest::text;

// Records like RecordingManager; can refuse connections and echo what it receives.
class ServerManager : public RecordingManager {
public:
    ~ServerManager() override { Stop(); }
    void OnAccept(const uint32_t& c, const uint32_t& s, bool& accept) override {
        RecordingManager::OnAccept(c, s, accept);
        accept = !refuse;
    }
    void OnRecvData(const uint32_t& c, const uint32_t& s, qvb::bbdata_t& d) override {
        RecordingManager::OnRecvData(c, s, d);
        if (echo) {
            SendByQue(c, s, d);
        }
    }
    std::vector<uint32_t> Accepted() {
        std::vector<uint32_t> ids;
        for (const auto& e : Events()) {
            if (e.kind == CommEvent::kAccept) {
                ids.push_back(e.conn);
            }
        }
        return ids;
    }
    std::atomic<bool> refuse{false};
    std::atomic<bool> echo{true};
};

// A blocking loopback client.
struct Client {
    int fd = -1;
    ~Client() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    bool Connect(uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool Send(const std::string& s) { return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == (ssize_t)s.size(); }
    // Reads until `n` bytes came or the peer closed; what came.
    std::string Read(size_t n, uint32_t ms = kWait) {
        std::string out;
        while (out.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(ms)) <= 0) {
                break;
            }
            char buf[4096];
            ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) {
                break;
            }
            out.append(buf, static_cast<size_t>(r));
        }
        return out;
    }
    // True when the server closed the connection (end of stream or reset) within `ms`.
    bool SeesClose(uint32_t ms = kWait) {
        const uint32_t start = GetTickCount();
        while (qvp::TickElapsed(start, GetTickCount()) < ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) < 0) {
                return false;
            }
            if (p.revents != 0) {
                char buf[65536];
                ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (r == 0 || (r < 0 && errno != EAGAIN)) {
                    return true;
                }
            }
        }
        return false;
    }
    std::string LocalAddress() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        std::string out;
        GetSocketAddressString(reinterpret_cast<sockaddr*>(&a), out);
        return out;
    }
};

uint16_t port_of(const std::string& address) {
    return static_cast<uint16_t>(std::stoi(address.substr(address.find(':') + 1)));
}

class TcpServer : public ::testing::Test {
protected:
    // A started server on a free loopback port with the given properties.
    void StartServer(const std::map<std::string, std::string>& props = {}) {
        address = qvtest::DeadLoopbackAddress();
        port = port_of(address);
        ASSERT_TRUE(m.AddService(SVC_TCPSERVER, svc));
        m.SetServiceProperty(svc, "listenaddr", address);
        for (const auto& [k, v] : props) {
            m.SetServiceProperty(svc, k, v);
        }
        ASSERT_TRUE(m.Start());
    }
    size_t Errors(int code) {
        size_t n = 0;
        for (const auto& e : m.Events()) {
            n += e.kind == CommEvent::kError && e.code == code ? 1 : 0;
        }
        return n;
    }
    // Waits a few watch ticks, then expects nothing beyond `n` events.
    void ExpectQuietAt(size_t n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(m.Events().size(), n) << m.Describe();
    }

    qvtest::FastTimings timings;
    ServerManager m;
    uint32_t svc = 0;
    std::string address;
    uint16_t port = 0;
};

TEST_F(TcpServer, AcceptsEchoesAndReportsBothAddresses) {
    StartServer();
    Client c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 1, kWait));
    uint32_t conn = m.Accepted().at(0);
    EXPECT_GE(conn, 1u);
    ASSERT_TRUE(c.Send("ping"));
    EXPECT_EQ(c.Read(4), "ping");

    std::string local, remote;
    ASSERT_TRUE(m.GetLocalAddress(conn, svc, local));
    ASSERT_TRUE(m.GetRemoteAddress(conn, svc, remote));
    EXPECT_EQ(local, address);
    EXPECT_EQ(remote, c.LocalAddress());
    int buffers = -1;
    uint32_t bytes = 1, sent = 0;
    ASSERT_TRUE(m.GetSendQueInfo(conn, svc, buffers, bytes, sent));
    EXPECT_EQ(buffers, 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(sent, 4u);

    // The peer's close: OnPeerClose, then the connection is gone.
    ::close(c.fd);
    c.fd = -1;
    ASSERT_TRUE(m.WaitCount(CommEvent::kPeerClose, 1, kWait)) << m.Describe();
    // Closed right after the callback returns.
    const uint32_t start = GetTickCount();
    while (m.GetRemoteAddress(conn, svc, remote) && qvp::TickElapsed(start, GetTickCount()) < kWait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(m.GetRemoteAddress(conn, svc, remote));
    EXPECT_FALSE(m.SendByQue(conn, svc, text("x")));
    EXPECT_EQ(Errors(QVCOMM_RECV_FAILED), 0u) << m.Describe();
}

TEST_F(TcpServer, DefaultListenAddressIsLoopbackOnly) {
    ASSERT_TRUE(m.AddService(SVC_TCPSERVER, svc));
    ASSERT_TRUE(m.Start());
    // The listener's port is not reported, so its address is read from the system: the listening
    // sockets among this process's descriptors, by inode.
    std::set<unsigned long> ours;
    for (int fd = 0; fd < 4096; ++fd) {
        char link[64] = {};
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
        unsigned long inode = 0;
        if (n > 0 && std::sscanf(link, "socket:[%lu]", &inode) == 1) {
            ours.insert(inode);
        }
    }
    FILE* f = std::fopen("/proc/self/net/tcp", "r");
    ASSERT_NE(f, nullptr);
    char line[512];
    int loopback = 0, any = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned ip = 0, lport = 0, st = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, " %*d: %8X:%4X %*8X:%*4X %2X %*8X:%*8X %*2X:%*8X %*8X %*d %*d %lu", &ip, &lport, &st,
                        &inode) == 4 &&
            st == 0x0A && ours.count(inode) != 0) {
            loopback += ip == htonl(INADDR_LOOPBACK) || ip == 0x0100007F ? 1 : 0;
            any += ip == 0 ? 1 : 0;
        }
    }
    std::fclose(f);
    EXPECT_EQ(loopback, 1);
    EXPECT_EQ(any, 0) << "a server listens on every interface without being asked to";
}

// Lines that report refusals in a captured log.
size_t RefusalLines(const std::string& log) {
    size_t lines = 0;
    for (size_t at = log.find("refusing"); at != std::string::npos; at = log.find("refusing", at + 1))
        ++lines;
    return lines;
}

TEST_F(TcpServer, MaxClientRefusesQuietlyAndLogsOncePerBurst) {
    // However slowly a loaded machine runs the refusals, they stay one burst.
    GetCommTimings().refusal_burst_gap_ms = 60000;
    StartServer({{"maxclient", "2"}});
    Client a, b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 2, kWait));
    testing::internal::CaptureStderr();
    std::vector<Client> extra(4);
    for (auto& c : extra) {
        ASSERT_TRUE(c.Connect(port)) << "the system accepts; the service closes";
        EXPECT_TRUE(c.SeesClose());
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.CountOf(CommEvent::kAccept), 2u) << m.Describe();
    EXPECT_EQ(m.CountOf(CommEvent::kError), 0u) << m.Describe();
    EXPECT_EQ(RefusalLines(log), 1u) << log;

    // A refusal after a quiet gap starts a new burst, with a line of its own.
    GetCommTimings().refusal_burst_gap_ms = 5;
    ::usleep(50 * 1000);
    testing::internal::CaptureStderr();
    {
        Client late;
        ASSERT_TRUE(late.Connect(port));
        EXPECT_TRUE(late.SeesClose());
    }
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(RefusalLines(log), 1u) << log;

    // The listener keeps working: a place freed is taken by the next client.
    ASSERT_TRUE(m.CloseConnection(m.Accepted().at(0), svc));
    Client next;
    ASSERT_TRUE(next.Connect(port));
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 3, kWait)) << m.Describe();
    ASSERT_TRUE(next.Send("again"));
    EXPECT_EQ(next.Read(5), "again");
}

TEST_F(TcpServer, RefusalInOnAcceptClosesWithoutFurtherCallback) {
    StartServer();
    m.refuse = true;
    Client c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 1, kWait));
    c.Send("ignored");
    EXPECT_TRUE(c.SeesClose());
    ExpectQuietAt(1);
    EXPECT_FALSE(m.CloseConnection(m.Accepted().at(0), svc)) << "a refused connection is forgotten";
}

TEST_F(TcpServer, IdleBreakOnTheTestClock) {
    qvp::TestClock clock(1000);
    StartServer();  // default idle break: 60000 ms
    Client quiet, busy;
    ASSERT_TRUE(quiet.Connect(port));
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 1, kWait));
    uint32_t quiet_id = m.Accepted().at(0);
    clock.advance(30000);
    ASSERT_TRUE(busy.Connect(port));
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 2, kWait));
    clock.advance(30000);  // exactly the idle break for the first: not more than it yet
    ExpectQuietAt(2);
    clock.advance(1);
    ASSERT_TRUE(m.WaitFor([](const auto& ev) { return RecordingManager::Count(ev, CommEvent::kError) >= 1; }, kWait));
    auto events = m.Events();
    ASSERT_EQ(events.size(), 3u) << m.Describe();
    EXPECT_EQ(events[2].conn, quiet_id);
    EXPECT_EQ(events[2].code, QVCOMM_SERVER_IDLE);
    EXPECT_EQ(events[2].sys_error, 0);
    EXPECT_TRUE(quiet.SeesClose());
    // The other one was active 30 s ago only: it stays.
    ASSERT_TRUE(busy.Send("still here"));
    EXPECT_EQ(busy.Read(10), "still here");
}

TEST_F(TcpServer, SendByQueThenCloseDeliversRefusesMoreAndCloses) {
    StartServer();
    Client c;
    ASSERT_TRUE(c.Connect(port));
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 1, kWait));
    uint32_t conn = m.Accepted().at(0);
    std::string big(300000, 'z');
    ASSERT_TRUE(m.SendByQueThenClose(conn, svc, text(big)));
    EXPECT_FALSE(m.SendByQue(conn, svc, text("late"))) << "data after the close request would be lost";
    EXPECT_EQ(c.Read(big.size() + 4), big) << "everything queued before the close arrives, nothing after";
    EXPECT_TRUE(c.SeesClose());
    ASSERT_TRUE(m.WaitCount(CommEvent::kError, 1, kWait));
    EXPECT_EQ(Errors(QVCOMM_SERVER_IDLE), 1u) << m.Describe();
}

TEST_F(TcpServer, PeerThatStopsReadingIsClosedAfterTheBound) {
    StartServer({{"closewait", "300"}});
    Client c;
    int small = 4096;
    ASSERT_TRUE(c.Connect(port));
    setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 1, kWait));
    uint32_t conn = m.Accepted().at(0);
    const uint32_t start = GetTickCount();
    ASSERT_TRUE(m.SendByQueThenClose(conn, svc, text(std::string(16 << 20, 'q'))));
    ASSERT_TRUE(m.WaitCount(CommEvent::kError, 1, kWait)) << m.Describe();
    EXPECT_GE(qvp::TickElapsed(start, GetTickCount()), 300u);
    EXPECT_EQ(Errors(QVCOMM_SERVER_IDLE), 1u) << m.Describe();
    int buffers = 0;
    uint32_t bytes = 0, sent = 0;
    // Closed right after the error's callback returns, which the wait above does not wait for.
    const uint32_t reported = GetTickCount();
    while (m.GetSendQueInfo(conn, svc, buffers, bytes, sent) && qvp::TickElapsed(reported, GetTickCount()) < kWait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(m.GetSendQueInfo(conn, svc, buffers, bytes, sent)) << "the connection is gone";
}

TEST_F(TcpServer, CloseConnectionAndStopReportNothing) {
    StartServer();
    std::vector<Client> clients(3);
    for (size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(clients[i].Connect(port));
        ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, i + 1, kWait));  // one at a time: ids follow clients
    }
    // A receive is pending on every connection; closing cancels it without a report.
    ASSERT_TRUE(m.CloseConnection(m.Accepted().at(0), svc));
    EXPECT_FALSE(m.CloseConnection(m.Accepted().at(0), svc));
    EXPECT_TRUE(clients[0].SeesClose());
    m.StopService(svc);
    for (size_t i = 1; i < clients.size(); ++i) {
        EXPECT_TRUE(clients[i].SeesClose());
    }
    ExpectQuietAt(3);
    std::string out;
    EXPECT_FALSE(m.GetRemoteAddress(m.Accepted().at(1), svc, out));
    EXPECT_FALSE(m.SendByQue(m.Accepted().at(1), svc, text("x")));

    // Restart: the properties are read again and new connections are accepted.
    address = qvtest::DeadLoopbackAddress();
    port = port_of(address);
    m.SetServiceProperty(svc, "listenaddr", address);
    ASSERT_TRUE(m.StartServiceA(svc));
    Client again;
    ASSERT_TRUE(again.Connect(port));
    ASSERT_TRUE(m.WaitCount(CommEvent::kAccept, 4, kWait));
    EXPECT_GT(m.Accepted().at(3), m.Accepted().at(2));
    ASSERT_TRUE(again.Send("back"));
    EXPECT_EQ(again.Read(4), "back");
}

TEST_F(TcpServer, TwoHundredClientsAtOnce) {
    StartServer();
    constexpr int kClients = 200;
    std::vector<Client> clients(kClients);
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            Client& c = clients[static_cast<size_t>(i)];
            std::string msg = "client-" + std::to_string(i);
            if (c.Connect(port) && c.Send(msg) && c.Read(msg.size()) == msg) {
                ++ok;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(ok.load(), kClients) << m.Describe();
    auto ids = m.Accepted();
    EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), static_cast<size_t>(kClients));
    EXPECT_EQ(m.CountOf(CommEvent::kError), 0u);
}

TEST_F(TcpServer, DescriptorLimitRefusesAndListenerRecovers) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checker tests memory through a pipe of its own: at the descriptor
    // limit that fails and it reports a bad object type where there is none.
    GTEST_SKIP() << "needs descriptors the sanitizer runtime takes for itself; runs in the other builds";
#endif
    GetCommTimings().refusal_burst_gap_ms = 60000;  // one burst, however slowly the refusals come
    StartServer();
    // Client sockets are made before the limit is lowered; the server then has room for two more.
    std::vector<Client> clients(6);
    for (auto& c : clients) {
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(c.fd, 0);
    }
    testing::internal::CaptureStderr();
    int probe = ::dup(0);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(probe) + 2;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (auto& c : clients) {
        ASSERT_EQ(::connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    // Some are accepted while descriptors last, the rest are closed by the listener, none hangs.
    size_t closed = 0;
    for (auto& c : clients) {
        closed += c.SeesClose(1000) ? 1 : 0;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_GE(closed, 1u);
    // The room is two descriptors plus any another thread (a runtime's, a late close of an earlier
    // case) frees meanwhile, so the accepts are bounded by the clients less those refused, not by two.
    EXPECT_LT(m.CountOf(CommEvent::kAccept), clients.size()) << m.Describe();
    EXPECT_EQ(m.CountOf(CommEvent::kAccept) + closed, clients.size()) << m.Describe();
    EXPECT_NE(log.find("no file descriptor left"), std::string::npos) << log;
    EXPECT_EQ(log.find("no file descriptor left"), log.rfind("no file descriptor left")) << "one line per burst";

    Client after;
    ASSERT_TRUE(after.Connect(port));
    ASSERT_TRUE(after.Send("alive"));
    EXPECT_EQ(after.Read(5), "alive") << m.Describe() << log;
}

TEST_F(TcpServer, ListenAddressThatCannotBeUsedFailsTheStart) {
    uint16_t busy_port = 0;
    int busy = qvtest::ListenLoopback(busy_port);
    ASSERT_GE(busy, 0);
    struct Case {
        std::string listen;
    } cases[] = {{"no-colon"}, {"127.0.0.1:70000"}, {"127.0.0.1:" + std::to_string(busy_port)}};
    ASSERT_TRUE(m.Start());
    for (const auto& c : cases) {
        uint32_t id = 0;
        ASSERT_TRUE(m.AddService(SVC_TCPSERVER, id));
        m.SetServiceProperty(id, "listenaddr", c.listen);
        EXPECT_FALSE(m.StartServiceA(id)) << c.listen;
    }
    ::close(busy);
}

}  // namespace
