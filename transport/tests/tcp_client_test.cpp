// The TCP client service against an in-process stream server and fake proxies on loopback: callbacks,
// ordered sends, closes, time-outs, reconnects and abandoned attempts.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sys/tick.h"
#include "tests/peers/fake_proxy.h"
#include "tests/peers/loopback.h"
#include "tests/peers/stream_server.h"
#include "transport/tests/recording_manager.h"

namespace {

using qvtest::CommEvent;
using qvtest::FakeProxy;
using qvtest::ProxyStep;
using qvtest::RecordingManager;
using qvtest::StreamServer;

using qvtest::kWait;
using qvtest::text;

// Runs a TCP client service against real loopback peers and judges it by the events its manager
// records. A test starts a peer, adds a client with its properties, starts the manager and then
// waits for counted events, since connecting and receiving happen on other threads. Failures are
// told apart by the code and system error that this filter picks out of the record. To show that
// something is not reported, a test sleeps for a short while and counts again. Time limits are
// shortened or driven by a test clock, and they have to be set before the manager starts.
std::vector<CommEvent> errors(RecordingManager& m) {
    std::vector<CommEvent> out;
    for (const auto& e : m.Events()) {
        if (e.kind == CommEvent::kError) {
            out.push_back(e);
        }
    }
    return out;
}

class TcpClient : public ::testing::Test {
protected:
    // The defaults of "0" keep idle breaks and reconnects out of tests that do not ask for them.
    // The check is EXPECT_TRUE because the ASSERT macros return without a value and so cannot be
    // used in a function that returns an id.
    uint32_t AddClient(const std::string& server, const char* idlebreak = "0", const char* autoconn = "0") {
        uint32_t id = 0;
        EXPECT_TRUE(m.AddService(SVC_TCPCLIENT, id));
        m.SetServiceProperty(id, "serveraddr", server);
        m.SetServiceProperty(id, "idlebreak", idlebreak);
        m.SetServiceProperty(id, "autoconn", autoconn);
        return id;
    }

    // Declared before m, so it is built first and destroyed last: the timings outlast the manager
    // that works under them.
    qvtest::FastTimings timings;
    RecordingManager m;
};

TEST_F(TcpClient, ConnectsReceivesSendsAndSeesPeerClose) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    uint32_t id = AddClient(server.Address());
    // Callbacks run under the client's lock, which is re-entrant for the callback's own sends.
    m.on_connected = [&] { EXPECT_TRUE(m.SendByQue(0, id, text("hi"))); };
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    ASSERT_TRUE(server.WaitReceived(0, 2, kWait));
    EXPECT_EQ(server.Received(0), "hi");

    std::string local, remote;
    ASSERT_TRUE(m.GetRemoteAddress(0, id, remote));
    EXPECT_EQ(remote, server.Address());
    ASSERT_TRUE(m.GetLocalAddress(12345, id, local)) << "a client ignores the connection id it is given";
    EXPECT_EQ(local.rfind("127.0.0.1:", 0), 0u) << local;

    ASSERT_TRUE(server.Send(0, "hello"));
    // A stream keeps no message boundaries, so "hello" may come in several receives. The pieces
    // are joined before the comparison instead of expecting one event.
    ASSERT_TRUE(m.WaitFor(
        [&](const auto& ev) {
            std::string all;
            for (const auto& e : ev) {
                if (e.kind == CommEvent::kRecv) {
                    all += e.data;
                }
            }
            return all == "hello";
        },
        kWait));

    server.Close(0);
    ASSERT_TRUE(m.WaitCount(CommEvent::kPeerClose, 1, kWait)) << m.Describe();
    EXPECT_FALSE(m.SendByQue(0, id, text("late")));
    EXPECT_FALSE(m.GetLocalAddress(0, id, local));

    auto test_thread = std::this_thread::get_id();
    for (const auto& e : m.Events()) {
        // A client service has a single connection, reported under id 0; the service id tells
        // clients apart.
        EXPECT_EQ(e.conn, 0u);
        EXPECT_EQ(e.svc, id);
        EXPECT_NE(e.thread, test_thread) << "callbacks run on the transport's threads";
    }
    EXPECT_TRUE(errors(m).empty());
}

TEST_F(TcpClient, ManySendsArriveInOrder) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    uint32_t id = AddClient(server.Address());
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 2 bytes (i = 0) to 1704 (i = 1699), so the pieces lie on both sides of
        // the 1460-byte limit for joining, and the changing letter shows up a swap.
        std::string piece =
            std::to_string(i) + std::string(static_cast<size_t>(i % 1700), 'a' + i % 26) + ";";
        expected += piece;
        ASSERT_TRUE(m.SendByQue(0, id, text(piece))) << i;
    }
    ASSERT_TRUE(server.WaitReceived(0, expected.size(), kWait));
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings, about 1.5
    // MB each.
    EXPECT_TRUE(server.Received(0) == expected) << "bytes reordered or lost";
}

TEST_F(TcpClient, BufferLargerThanSocketBufferIsSentInPartsInOrder) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    uint32_t id = AddClient(server.Address());
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    // More than a socket takes at once (its send buffer grows to 4 MB at most), so the send completes
    // partly and the rest follows from the new offset.
    // Byte i is i * 7 / 5, which repeats every 1280 bytes: one period is computed and the rest copied,
    // since a loop over six million bytes takes seconds in the unoptimised, thread-checked test code.
    std::string period(1280, '\0');
    // The period holds because 1280 * 7 / 5 = 1792 = 7 * 256, which brings the byte back to 0, and
    // because 1280 is a multiple of 5, so the rounding starts afresh too.
    for (size_t i = 0; i < period.size(); ++i) {
        period[i] = static_cast<char>(i * 7 / 5);
    }
    std::string big = period;
    // Doubling keeps the length a multiple of 1280, so the pattern runs on across each join.
    // Thirteen doublings give 10485760 bytes, which the resize cuts to 6291456.
    while (big.size() < (6u << 20)) {
        big += big;
    }
    big.resize(6u << 20);
    ASSERT_TRUE(m.SendByQue(0, id, text(big)));
    // Queued behind the big buffer, this must not slip in between its parts when a send completes
    // only partly.
    ASSERT_TRUE(m.SendByQue(0, id, text("end")));
    ASSERT_TRUE(server.WaitReceived(0, big.size() + 3, kWait));
    EXPECT_TRUE(server.Received(0) == big + "end");
}

TEST_F(TcpClient, SendsFromSeveralThreadsKeepEachThreadsOrder) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    uint32_t id = AddClient(server.Address());
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // other captures are references, which is sound because the threads are joined before
        // those variables go away.
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string rec = "<" + std::to_string(t) + ":" + std::to_string(i) + ">";
                // The result is not checked here; a refused send leaves the total short, and the
                // wait for all bytes then fails.
                m.SendByQue(0, id, text(rec));
            }
        });
    }
    for (auto& s : senders) {
        s.join();
    }
    std::string got;
    size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            // A record has three marks besides its digits, hence 4 - 1: "<0:12>" gives 4 + 1 + 2 -
            // 1 = 6.
            total += 4 + std::to_string(t).size() + std::to_string(i).size() - 1;
        }
    }
    ASSERT_TRUE(server.WaitReceived(0, total, kWait));
    got = server.Received(0);
    std::vector<int> next(kThreads, 0);
    for (size_t at = 0; at < got.size();) {
        size_t end = got.find('>', at);
        ASSERT_NE(end, std::string::npos);
        std::string rec = got.substr(at + 1, end - at - 1);
        int t = std::stoi(rec.substr(0, rec.find(':')));
        int i = std::stoi(rec.substr(rec.find(':') + 1));
        // Records of different threads may mix in any way, so each thread has its own counter. A
        // record torn apart by another thread's bytes would break the parsing or the count.
        EXPECT_EQ(i, next[static_cast<size_t>(t)]++) << "thread " << t;
        at = end + 1;
    }
}

TEST_F(TcpClient, RefusedPortReportsOnceWithoutAutoconn) {
    uint32_t id = AddClient(qvtest::DeadLoopbackAddress());
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kError, 1, kWait)) << m.Describe();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // several watch ticks
    // Read only after the pause, so that a repeated attempt or a second report would be in the
    // list.
    auto errs = errors(m);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, QVCOMM_CONNECT_FAILED);
    EXPECT_EQ(errs[0].sys_error, ECONNREFUSED);
    EXPECT_EQ(errs[0].svc, id);
}

TEST_F(TcpClient, UnparsableServerAddressGivesInvalidArgument) {
    AddClient("no colon here");
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kError, 1, kWait)) << m.Describe();
    auto errs = errors(m);
    EXPECT_EQ(errs[0].code, QVCOMM_CONNECT_FAILED);
    // A bad address does not make Start fail for a client; it arrives later as a connect error.
    // The TCP server differs: there an unusable listen address fails the start itself.
    EXPECT_EQ(errs[0].sys_error, EINVAL);
}

TEST_F(TcpClient, ReconnectsAfterAutoconnDelay) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    AddClient(server.Address(), "0", "100");
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    // The client can report its connection before the server has accepted it, and Close(0) needs
    // the accepted one.
    ASSERT_TRUE(server.WaitConnections(1, kWait));
    // Taken before the close, so the measured time can only be longer than the client's own delay,
    // and a slow machine cannot fail the lower bound.
    uint32_t closed_at = GetTickCount();
    server.Close(0);
    ASSERT_TRUE(m.WaitCount(CommEvent::kPeerClose, 1, kWait)) << m.Describe();
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 2, kWait)) << m.Describe();
    EXPECT_GE(qvp::TickElapsed(closed_at, GetTickCount()), 100u) << "reconnected before the delay";
    EXPECT_TRUE(server.WaitConnections(2, kWait));
    EXPECT_TRUE(errors(m).empty());
}

TEST_F(TcpClient, IdleBreakClosesSilentConnectionThenReconnects) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    AddClient(server.Address(), "100", "50");
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    ASSERT_TRUE(m.WaitCount(CommEvent::kError, 1, kWait)) << m.Describe();
    auto errs = errors(m);
    // The activity time is taken just before OnConnected, within the tick's granularity.
    EXPECT_GE(qvp::TickElapsed(m.Events()[0].tick, errs[0].tick), 99u);
    EXPECT_EQ(errs[0].code, QVCOMM_RECV_FAILED);
    // The client ended the connection itself, so there is no system error to pass on.
    EXPECT_EQ(errs[0].sys_error, 0);
    ASSERT_TRUE(server.WaitPeerClosed(0, kWait));
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 2, kWait)) << m.Describe();
}

TEST_F(TcpClient, SilentProxyTimesOutOnceAndSendWhileConnectingFails) {
    FakeProxy proxy({ProxyStep::Read(3)});  // takes the greeting and never answers
    ASSERT_TRUE(proxy.Start());
    GetCommTimings().connect_timeout_ms = 300;
    ASSERT_TRUE(m.SetProxy(PROXY_SOCKS5, proxy.Address(), "", ""));
    uint32_t id = AddClient("10.1.2.3:8001");
    ASSERT_TRUE(m.Start());
    // Once the script is done the greeting has been read, so the client is in the middle of its
    // handshake, the state the next checks need.
    ASSERT_TRUE(proxy.WaitScripts(1, kWait));
    EXPECT_FALSE(m.SendByQue(0, id, text("early"))) << "no sending while connecting";
    std::string local;
    EXPECT_FALSE(m.GetLocalAddress(0, id, local));
    ASSERT_TRUE(m.WaitCount(CommEvent::kError, 1, kWait)) << m.Describe();
    // The abandoned connect thread fails too, but must not report a second time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto errs = errors(m);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, QVCOMM_CONNECT_FAILED);
    EXPECT_EQ(errs[0].sys_error, 0);
    EXPECT_EQ(m.CountOf(CommEvent::kConnected), 0u);
}

TEST_F(TcpClient, ProxyFailuresCarryTheProxyCode) {
    // The lengths are given because the replies contain zero bytes, at which a string built from
    // the bare literal would end. The 2 in the second reply comes back as kProxyErrorBase + 2.
    FakeProxy refusing({ProxyStep::Read(3), ProxyStep::Write(std::string("\x05\x00", 2)), ProxyStep::Read(10),
                        ProxyStep::Write(std::string("\x05\x02\x00\x01\x00", 5))});
    ASSERT_TRUE(refusing.Start());
    ASSERT_TRUE(m.SetProxy(PROXY_SOCKS5, refusing.Address(), "", ""));
    AddClient("10.1.2.3:8001");
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kError, 1, kWait)) << m.Describe();
    EXPECT_EQ(errors(m)[0].sys_error, kProxyErrorBase + 2);
    m.Stop();

    RecordingManager m2;
    ASSERT_TRUE(m2.SetProxy(PROXY_SOCKS5, qvtest::DeadLoopbackAddress(), "", ""));
    uint32_t id2 = 0;
    ASSERT_TRUE(m2.AddService(SVC_TCPCLIENT, id2));
    m2.SetServiceProperty(id2, "serveraddr", "10.1.2.3:8001");
    ASSERT_TRUE(m2.Start());
    ASSERT_TRUE(m2.WaitCount(CommEvent::kError, 1, kWait)) << m2.Describe();
    EXPECT_EQ(errors(m2)[0].code, QVCOMM_CONNECT_FAILED);
    // A proxy that cannot be reached has a code of its own in place of ECONNREFUSED, which a
    // refused server gives when no proxy is set.
    EXPECT_EQ(errors(m2)[0].sys_error, kProxyErrorBase + 1);
}

TEST_F(TcpClient, BytesAfterProxyAnswerReachTheOwner) {
    // The reply and "first" go out in one write, so the client may read them together and must
    // pass on what follows the ten reply bytes. The literals stay apart because a hex escape takes
    // in every hex digit after it: the f of "first" would become part of \x50.
    FakeProxy proxy(
        {ProxyStep::Read(3), ProxyStep::Write(std::string("\x05\x00", 2)), ProxyStep::Read(10),
         ProxyStep::Write(std::string("\x05\x00\x00\x01\x01\x02\x03\x04\x00\x50", 10) + "first")});
    ASSERT_TRUE(proxy.Start());
    ASSERT_TRUE(m.SetProxy(PROXY_SOCKS5, proxy.Address(), "", ""));
    AddClient("10.1.2.3:8001");
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    ASSERT_TRUE(m.WaitCount(CommEvent::kRecv, 1, kWait)) << m.Describe();
    EXPECT_EQ(m.ReceivedText(), "first");
}

TEST_F(TcpClient, AbandonedAttemptNeitherConnectsNorClosesTheNextOne) {
    const std::string ok_reply("\x05\x00\x00\x01\x01\x02\x03\x04\x00\x50", 10);
    // The first attempt's proxy answers only once the second attempt, made after the connect
    // time-out, has been answered; the second answers at once. The time-out is long enough for the
    // second handshake on a loaded machine under the thread checker.
    FakeProxy proxy(std::vector<std::vector<ProxyStep>>{
        {ProxyStep::Read(3), ProxyStep::AwaitScripts(1), ProxyStep::Write(std::string("\x05\x00", 2)),
         ProxyStep::Read(10), ProxyStep::Write(ok_reply)},
        {ProxyStep::Read(3), ProxyStep::Write(std::string("\x05\x00", 2)), ProxyStep::Read(10),
         ProxyStep::Write(ok_reply)}});
    ASSERT_TRUE(proxy.Start());
    GetCommTimings().connect_timeout_ms = 2000;
    ASSERT_TRUE(m.SetProxy(PROXY_SOCKS5, proxy.Address(), "", ""));
    // The autoconn delay of 50 ms brings the second attempt after the first has timed out; without
    // it there would be no second session to release the first.
    uint32_t id = AddClient("10.1.2.3:8001", "0", "50");
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    // The first session waits for one finished script, so the second session is the first to
    // finish. A count of two therefore means that the late answer has gone out, and the pause
    // gives the abandoned attempt time to act on it.
    ASSERT_TRUE(proxy.WaitScripts(2, kWait)) << "the first proxy session ran to its end";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto errs = errors(m);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, QVCOMM_CONNECT_FAILED);
    EXPECT_EQ(m.CountOf(CommEvent::kConnected), 1u);
    std::string remote;
    EXPECT_TRUE(m.GetRemoteAddress(0, id, remote)) << "the second connection must still stand";
    EXPECT_EQ(remote, proxy.Address());
}

TEST_F(TcpClient, RemovingServiceWithReceivePendingEndsQuietly) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    uint32_t id = AddClient(server.Address());
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    ASSERT_TRUE(m.SendByQue(0, id, text("x")));
    ASSERT_TRUE(m.RemoveService(id));
    EXPECT_FALSE(m.RemoveService(id));
    ASSERT_TRUE(server.WaitPeerClosed(0, kWait));
    // The result is ignored because the client has already closed; what matters is that no event
    // follows.
    server.Send(0, "ignored");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m.Events().size(), 1u) << "only the connect was reported";
    EXPECT_FALSE(m.SendByQue(0, id, text("y")));
}

TEST_F(TcpClient, CloseConnectionAndStopReportNothing) {
    StreamServer server;
    ASSERT_TRUE(server.Start());
    uint32_t id = AddClient(server.Address(), "0", "50");
    ASSERT_TRUE(m.Start());
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 1, kWait)) << m.Describe();
    ASSERT_TRUE(m.CloseConnection(0, id));
    ASSERT_TRUE(server.WaitPeerClosed(0, kWait));
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 2, kWait)) << "autoconn reconnects after a close";
    // Stopping also ends the reconnecting, whereas CloseConnection above only dropped the current
    // connection.
    m.StopService(id);
    ASSERT_TRUE(server.WaitPeerClosed(1, kWait));
    EXPECT_FALSE(m.CloseConnection(0, id)) << "a stopped client has nothing to close";
    EXPECT_TRUE(errors(m).empty());
    EXPECT_EQ(m.CountOf(CommEvent::kPeerClose), 0u);
    // The same id starts again with the properties it had, so no new setup is needed.
    ASSERT_TRUE(m.StartServiceA(id));
    ASSERT_TRUE(m.WaitCount(CommEvent::kConnected, 3, kWait)) << m.Describe();
}

TEST_F(TcpClient, ConnectTimeoutFollowsTheTickCount) {
    FakeProxy proxy({ProxyStep::Read(3)});
    ASSERT_TRUE(proxy.Start());
    ASSERT_TRUE(m.SetProxy(PROXY_SOCKS5, proxy.Address(), "", ""));
    GetCommTimings().connect_timeout_ms = 30000;
    // Longer than the connect limit, so that the wait for the proxy's answer cannot end the
    // attempt first.
    GetCommTimings().proxy_wait_ms = 60000;
    qvp::TestClock clock(1000);
    AddClient("10.1.2.3:8001");
    ASSERT_TRUE(m.Start());
    // The attempt must have begun before the clock moves, or its start would be read after the
    // advance and the limit would not be reached.
    ASSERT_TRUE(proxy.WaitScripts(1, kWait));
    clock.advance(30000);
    // Real time passes here while the test clock stands still, which gives the watch a chance to
    // report too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m.CountOf(CommEvent::kError), 0u) << "exactly 30000 ms is not yet more than the limit";
    // Brings the elapsed time to 30001 ms, the first value above the limit.
    clock.advance(1);
    ASSERT_TRUE(m.WaitCount(CommEvent::kError, 1, kWait)) << m.Describe();
    EXPECT_EQ(errors(m)[0].sys_error, 0);
}

}  // namespace
