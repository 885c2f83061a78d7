// Completion port tests on loopback sockets: hand-posted packets, accept, connect, receive and send
// completions, cancellation by closing, and many threads taking completions.
#include "platform/net/completion_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/tick.h"

namespace {

using qvp::Completion;
using qvp::CompletionPort;
using qvp::Overlapped;
using qvp::WaitResult;

constexpr uint32_t kWait = 5000;  // generous upper bound; every wait below ends as soon as I/O is done

// Port and address go in network byte order. Port 0 lets the kernel pick a free one at bind.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A plain blocking socket; close-on-exec keeps it out of child processes.
int tcp_socket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// A listening socket on an ephemeral loopback port.
int listener(uint16_t& port) {
    int s = tcp_socket();
    sockaddr_in a = loopback(0);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(s, 16), 0);
    socklen_t len = sizeof a;
    // The port the kernel chose is known just after bind, so it is read back here and given to the
    // caller in host order.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

// A blocking connected pair: `ours` goes to the port under test, `peer` stays a plain socket.
struct Pair {
    int ours = -1;
    int peer = -1;
};

Pair connected_pair() {
    uint16_t port = 0;
    int l = listener(port);
    Pair p;
    p.ours = tcp_socket();
    sockaddr_in a = loopback(port);
    // One thread can do both ends: the kernel completes the connection into the listener's
    // backlog, so connect returns before accept is called. The listener can close afterwards
    // without touching the pair. The caller has to close both sockets.
    EXPECT_EQ(::connect(p.ours, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    p.peer = ::accept(l, nullptr, nullptr);
    ::close(l);
    return p;
}

// Takes the next completion, whichever operation it belongs to, so tests with two operations under
// way must look at overlapped. The check is EXPECT because ASSERT cannot be used in a function
// that returns a value.
Completion take(CompletionPort& port) {
    Completion c;
    EXPECT_EQ(port.GetQueued(c, kWait), WaitResult::kCompletion);
    return c;
}

// Each test gets a freshly opened port of its own; if Open fails, the ASSERT in SetUp keeps the
// test body from running.
class CompletionPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port.Open()); }
    CompletionPort port;
};

TEST_F(CompletionPortTest, PostedPacketComesBackUnchangedAndEmptyQueueTimesOut) {
    Overlapped ov;
    // Three different values, so a mix-up of byte count, key and block would show.
    ASSERT_TRUE(port.Post(7, 42, &ov));
    Completion c = take(port);
    EXPECT_EQ(c.bytes, 7u);
    EXPECT_EQ(c.key, 42u);
    EXPECT_EQ(c.overlapped, &ov);
    EXPECT_EQ(c.error, 0);

    uint32_t start = GetTickCount();
    EXPECT_EQ(port.GetQueued(c, 30), WaitResult::kTimeout);
    // The lower bound is 25 for a wait of 30, which leaves room for the rounding of tick counts.
    // The wait of 0 below must answer at once instead of blocking.
    EXPECT_GE(qvp::TickElapsed(start, GetTickCount()), 25u);
    EXPECT_EQ(port.GetQueued(c, 0), WaitResult::kTimeout);
}

// A second Open must fail and leave the port usable for Close. Once closed, the port refuses new
// packets and sockets, and with nothing queued GetQueued answers kClosed instead of kTimeout.
TEST_F(CompletionPortTest, OpenTwiceFailsAndClosedPortRefusesWork) {
    EXPECT_FALSE(port.Open());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    Overlapped ov;
    EXPECT_FALSE(port.Post(0, 1, &ov));
    Pair p = connected_pair();
    EXPECT_FALSE(port.Associate(p.ours, 1));
    Completion c;
    EXPECT_EQ(port.GetQueued(c, 0), WaitResult::kClosed);
    port.CloseSocket(p.ours);
    ::close(p.peer);
}

TEST_F(CompletionPortTest, OperationsOnUnassociatedSocketFail) {
    Pair p = connected_pair();
    char buf[4];
    Overlapped ov;
    // Cleared first, so an EBADF left by an earlier call cannot pass for the answer of this Recv.
    errno = 0;
    EXPECT_FALSE(port.Recv(p.ours, buf, sizeof buf, &ov));
    EXPECT_EQ(errno, EBADF);
    ASSERT_TRUE(port.Associate(p.ours, 1));
    // One socket has one key: a second Associate fails even with a different key.
    EXPECT_FALSE(port.Associate(p.ours, 2));
    EXPECT_FALSE(port.Recv(p.ours, buf, 0, &ov));  // a zero-length receive would look like a close
    port.CloseSocket(p.ours);
    ::close(p.peer);
}

// Takes one connection through its whole life: accept and connect complete on the port, the
// accepted socket is associated in turn, five bytes travel across, and closing one end finishes
// the other end's receive. Keys 1, 2 and 3 tell listener, client and accepted socket apart.
TEST_F(CompletionPortTest, AcceptConnectSendAndReceiveOverLoopback) {
    uint16_t lport = 0;
    int l = listener(lport);
    ASSERT_TRUE(port.Associate(l, 1));
    Overlapped acc;
    ASSERT_TRUE(port.Accept(l, &acc));

    int c = tcp_socket();
    ASSERT_TRUE(port.Associate(c, 2));
    sockaddr_in a = loopback(lport);
    Overlapped con;
    ASSERT_TRUE(port.Connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a, &con));

    int accepted = -1;
    // The two completions may come in either order, so each is recognised by its block. The new
    // socket's descriptor is read from acc after its completion has been taken.
    for (int i = 0; i < 2; ++i) {
        Completion done = take(port);
        EXPECT_EQ(done.error, 0);
        if (done.overlapped == &acc) {
            EXPECT_EQ(done.key, 1u);
            accepted = acc.accepted;
            EXPECT_EQ(acc.peer_len, sizeof(sockaddr_in));
        } else {
            EXPECT_EQ(done.overlapped, &con);
            EXPECT_EQ(done.key, 2u);
        }
    }
    ASSERT_GE(accepted, 0);
    // The accepted socket does not inherit the listener's association; it needs its own before
    // Recv.
    ASSERT_TRUE(port.Associate(accepted, 3));

    // Receive first so that it waits on epoll; the send completes at once.
    char in[16] = {};
    Overlapped rov;
    ASSERT_TRUE(port.Recv(accepted, in, sizeof in, &rov));
    Completion none;
    // The timeout shows that the receive really is pending, as no byte has been sent yet.
    EXPECT_EQ(port.GetQueued(none, 20), WaitResult::kTimeout);
    const char msg[] = "hello";
    Overlapped sov;
    ASSERT_TRUE(port.Send(c, msg, 5, &sov));
    // A set, because the send and the receive may complete in either order. Both report 5 bytes,
    // and the receive does so with a buffer of 16: it does not wait for a full one.
    std::set<Overlapped*> seen;
    for (int i = 0; i < 2; ++i) {
        Completion done = take(port);
        EXPECT_EQ(done.error, 0);
        EXPECT_EQ(done.bytes, 5u);
        seen.insert(done.overlapped);
    }
    EXPECT_EQ(seen, (std::set<Overlapped*>{&rov, &sov}));
    EXPECT_EQ(std::string(in, 5), "hello");

    port.CloseSocket(c);
    // Block and buffer may be used again, as the completion of the first receive has been taken.
    ASSERT_TRUE(port.Recv(accepted, in, sizeof in, &rov));
    Completion eof = take(port);
    EXPECT_EQ(eof.overlapped, &rov);
    EXPECT_EQ(eof.error, 0);
    EXPECT_EQ(eof.bytes, 0u) << "a peer's close completes the receive with 0 bytes";
    port.CloseSocket(accepted);
    port.CloseSocket(l);
}

TEST_F(CompletionPortTest, ConnectToClosedPortCompletesWithRefusal) {
    uint16_t lport = 0;
    // Opening and closing a listener yields a port number that was free a moment ago, so the
    // connect is refused.
    int l = listener(lport);
    ::close(l);  // nothing listens there now
    int c = tcp_socket();
    ASSERT_TRUE(port.Associate(c, 9));
    sockaddr_in a = loopback(lport);
    Overlapped con;
    // Connect answers true because the attempt could start; the refusal arrives later as the
    // completion's error.
    ASSERT_TRUE(port.Connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a, &con));
    Completion done = take(port);
    EXPECT_EQ(done.overlapped, &con);
    EXPECT_EQ(done.error, ECONNREFUSED);
    port.CloseSocket(c);
}

TEST_F(CompletionPortTest, ClosingSocketCancelsPendingReceive) {
    Pair p = connected_pair();
    ASSERT_TRUE(port.Associate(p.ours, 5));
    char buf[8];
    Overlapped ov;
    // The peer sends nothing, so this receive is sure to be pending when the socket closes.
    ASSERT_TRUE(port.Recv(p.ours, buf, sizeof buf, &ov));
    port.CloseSocket(p.ours);
    // Cancellation still produces a completion, with the key the socket was associated under.
    // Until it is taken, the block and buffer belong to the operation and have to stay alive.
    Completion done = take(port);
    EXPECT_EQ(done.overlapped, &ov);
    EXPECT_EQ(done.key, 5u);
    EXPECT_EQ(done.error, ECANCELED);
    ::close(p.peer);
}

TEST_F(CompletionPortTest, ClosingPortDrainsCancelledOperationsBeforeReportingClosed) {
    Pair p = connected_pair();
    ASSERT_TRUE(port.Associate(p.ours, 5));
    char buf[8];
    Overlapped ov;
    ASSERT_TRUE(port.Recv(p.ours, buf, sizeof buf, &ov));
    Overlapped posted;
    ASSERT_TRUE(port.Post(0, 6, &posted));
    port.Close();
    std::set<Overlapped*> seen;
    Completion c;
    // A wait of 0 is enough: both completions must be ready when Close returns. The loop also ends
    // on a timeout, so the check for kClosed after it tells the two apart.
    while (port.GetQueued(c, 0) == WaitResult::kCompletion) {
        seen.insert(c.overlapped);
    }
    EXPECT_EQ(seen, (std::set<Overlapped*>{&ov, &posted}));
    EXPECT_EQ(port.GetQueued(c, 0), WaitResult::kClosed);
    port.CloseSocket(p.ours);
    ::close(p.peer);
}

TEST_F(CompletionPortTest, SendThatCannotFinishWaitsUntilPeerReads) {
    Pair p = connected_pair();
    ASSERT_TRUE(port.Associate(p.ours, 1));
    // Fill the pipe until a send stays pending; a send that can make progress completes before Send
    // returns, so an empty queue right after it means the send waits on epoll.
    std::vector<char> block(64 * 1024, 'x');
    Overlapped ov;
    size_t sent = 0;
    Completion c;
    bool pending = false;
    // The bound keeps a peer that takes bytes without end from hanging the test: 1000 blocks of
    // 65536 bytes are 65,536,000 bytes.
    for (int i = 0; i < 1000 && !pending; ++i) {
        ASSERT_TRUE(port.Send(p.ours, block.data(), block.size(), &ov));
        if (port.GetQueued(c, 0) == WaitResult::kCompletion) {
            ASSERT_EQ(c.error, 0);
            // A send may complete with fewer bytes than it was given, so the reported count is
            // added, not the block's size.
            sent += c.bytes;
        } else {
            pending = true;
        }
    }
    ASSERT_TRUE(pending) << "the peer never stopped taking bytes";
    std::vector<char> sink(256 * 1024);
    size_t drained = 0;
    bool done = false;
    while (!done) {
        // The peer socket is blocking; MSG_DONTWAIT keeps an empty one from stopping the loop,
        // which also has to look at the port.
        ssize_t n = ::recv(p.peer, sink.data(), sink.size(), MSG_DONTWAIT);
        if (n > 0) {
            drained += static_cast<size_t>(n);
        }
        // While bytes flow the port is just polled; with nothing to read the wait of 5 keeps the
        // loop from spinning.
        if (port.GetQueued(c, n > 0 ? 0 : 5) == WaitResult::kCompletion) {
            EXPECT_EQ(c.error, 0);
            EXPECT_GT(c.bytes, 0u);
            sent += c.bytes;
            done = true;
        }
    }
    // The loop stops at the completion, so bytes may still lie in the socket buffers and the two
    // counts need not be equal.
    EXPECT_GT(sent, drained / 2);
    port.CloseSocket(p.ours);
    ::close(p.peer);
}

TEST_F(CompletionPortTest, SendToResetPeerFailsWithoutSignal) {
    Pair p = connected_pair();
    ASSERT_TRUE(port.Associate(p.ours, 1));
    // Linger on with a time of 0 makes close send a reset instead of the normal end of a
    // connection.
    linger lg{1, 0};
    setsockopt(p.peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::close(p.peer);  // reset
    char buf[512] = {};
    Overlapped ov;
    int error = 0;
    // The first send may still be accepted locally; a later one meets the reset.
    for (int i = 0; i < 50 && error == 0; ++i) {
        // The failure may show in two ways: Send refuses at once and sets errno, or it starts and
        // the completion carries the error.
        if (!port.Send(p.ours, buf, sizeof buf, &ov)) {
            error = errno;
            break;
        }
        Completion c = take(port);
        error = c.error;
    }
    // Which of the two codes comes depends on whether the reset is reported by this send or was
    // taken in before it. A plain send on such a socket would raise SIGPIPE and by default end the
    // test process.
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << "error " << error;
    port.CloseSocket(p.ours);
}

TEST_F(CompletionPortTest, ManyThreadsTakeEachPacketExactlyOnce) {
    constexpr int kThreads = 4;
    constexpr int kPackets = 2000;
    std::vector<Overlapped> blocks(kPackets);
    // One counter per packet, indexed by the key, which is the packet's number.
    std::vector<std::atomic<int>> hits(kPackets);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            Completion c;
            // The wait has no limit, so a worker leaves the loop through the Close below.
            while (port.GetQueued(c, qvp::kInfinite) == WaitResult::kCompletion) {
                hits[c.key].fetch_add(1);
            }
        });
    }
    for (int i = 0; i < kPackets; ++i) {
        ASSERT_TRUE(port.Post(0, static_cast<uintptr_t>(i), &blocks[static_cast<size_t>(i)]));
    }
    port.Close();  // waiters drain everything, then see the close
    // The counters are final just after all workers have ended. A count of 0 would mean a lost
    // packet, 2 one handed out twice.
    for (auto& w : workers) {
        w.join();
    }
    for (int i = 0; i < kPackets; ++i) {
        EXPECT_EQ(hits[static_cast<size_t>(i)].load(), 1) << "packet " << i;
    }
}

TEST_F(CompletionPortTest, ReceiveAndSendOfOneSocketCompleteIndependently) {
    Pair p = connected_pair();
    ASSERT_TRUE(port.Associate(p.ours, 1));
    char in[8];
    Overlapped rov;
    // Stays pending through the send below, since the peer has written nothing yet.
    ASSERT_TRUE(port.Recv(p.ours, in, sizeof in, &rov));
    const char out[] = "abc";
    Overlapped sov;
    ASSERT_TRUE(port.Send(p.ours, out, 3, &sov));
    Completion c = take(port);
    EXPECT_EQ(c.overlapped, &sov) << "the send must not wait behind the pending receive";
    char got[3];
    // MSG_WAITALL blocks until all three bytes are there, even if they come in pieces.
    ASSERT_EQ(::recv(p.peer, got, 3, MSG_WAITALL), 3);
    ASSERT_EQ(::send(p.peer, "xy", 2, 0), 2);
    c = take(port);
    EXPECT_EQ(c.overlapped, &rov);
    EXPECT_EQ(c.bytes, 2u);
    port.CloseSocket(p.ours);
    ::close(p.peer);
}

// Binds to a port picked by the kernel. Answers -1 on failure and sets port on success alone, so
// callers check the descriptor first.
int udp_socket_on(uint16_t& port) {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

// Receive-from reports the sender, a datagram longer than the buffer is marked as cut, and send-to
// delivers one whole datagram to the given address; table of sizes around the buffer's length.
TEST_F(CompletionPortTest, DatagramReceiveFromAndSendTo) {
    uint16_t ours_port = 0, peer_port = 0;
    int ours = udp_socket_on(ours_port);
    int peer = udp_socket_on(peer_port);
    ASSERT_GE(ours, 0);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(port.Associate(ours, 9));
    // The buffer holds 64 bytes: 64 still fits whole, 65 is the first size to be cut, and 9000 is
    // far beyond it.
    struct Case {
        size_t sent;
        bool truncated;
    } cases[] = {{1, false}, {63, false}, {64, false}, {65, true}, {9000, true}};
    for (const Case& c : cases) {
        std::vector<char> buf(64, 0);
        Overlapped ov;
        // Started before the datagram exists, so the poller completes it.
        ASSERT_TRUE(port.RecvFrom(ours, buf.data(), buf.size(), &ov));
        std::string payload(c.sent, 'd');
        sockaddr_in to = loopback(ours_port);
        ASSERT_EQ(::sendto(peer, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(c.sent));
        Completion done = take(port);
        ASSERT_EQ(done.overlapped, &ov) << c.sent;
        EXPECT_EQ(done.error, 0);
        // The count is what was stored, not what was sent: 65 bytes sent give 64 with truncated
        // set, while 64 sent give 64 without it.
        EXPECT_EQ(done.bytes, std::min<size_t>(c.sent, buf.size())) << c.sent;
        EXPECT_EQ(ov.truncated, c.truncated) << c.sent;
        ASSERT_EQ(ov.peer_len, sizeof(sockaddr_in));
        // The sender's address is written into the block, where a reply would find it.
        EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&ov.peer)->sin_port), peer_port);
    }

    // Send-to: the destination is copied at the start, so the caller's address may go at once.
    Overlapped sov;
    {
        sockaddr_in to = loopback(peer_port);
        ASSERT_TRUE(port.SendTo(ours, "datagram", 8, reinterpret_cast<sockaddr*>(&to), sizeof to, &sov));
        // Wiped while the send may still be under way; a port that kept a pointer to the caller's
        // address would send to the wrong place.
        std::memset(&to, 0, sizeof to);
    }
    Completion sent = take(port);
    EXPECT_EQ(sent.overlapped, &sov);
    EXPECT_EQ(sent.error, 0);
    EXPECT_EQ(sent.bytes, 8u);
    char got[32] = {};
    sockaddr_in from{};
    socklen_t flen = sizeof from;
    // One recvfrom must give all 8 bytes, since a datagram arrives whole, and the source port must
    // be that of the socket the port sent from.
    ASSERT_EQ(::recvfrom(peer, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &flen), 8);
    EXPECT_EQ(std::string(got, 8), "datagram");
    EXPECT_EQ(ntohs(from.sin_port), ours_port);

    EXPECT_FALSE(port.SendTo(ours, "x", 1, nullptr, 0, &sov)) << "a send-to needs an address";
    Overlapped pending;
    std::vector<char> buf(64);
    ASSERT_TRUE(port.RecvFrom(ours, buf.data(), buf.size(), &pending));
    port.CloseSocket(ours);
    // Closing cancels a pending datagram receive just as it does a stream receive: the completion
    // still arrives, with ECANCELED.
    Completion cancelled = take(port);
    EXPECT_EQ(cancelled.overlapped, &pending);
    EXPECT_EQ(cancelled.error, ECANCELED);
    ::close(peer);
}

}  // namespace
