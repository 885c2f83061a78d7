// The multicast member: its own and another member's datagrams, loopback off, leaving the group and
// oversized datagrams. Runs only inside the network namespace that netns_run.sh makes (ctest case
// transport_multicast_netns); elsewhere each test is skipped with a message.
#include <arpa/inet.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "transport/internal/comm_manager.h"
#include "transport/internal/multicast_service.h"
#include "transport/tests/recording_manager.h"

namespace {

using qvtest::CommEvent;
using qvtest::RecordingManager;

using qvtest::kWait;
using qvtest::text;
// Sends real datagrams to one multicast group and compares what each member reports to the
// recorder. The engine delivers to the RecordingManager, the helper below turns the recorded
// events of one service into a text, and WaitText polls that text until it matches. Since all
// tests share this group and port, the expected texts hold only if no other sender uses them,
// which is why the tests want a network namespace of their own. Some datagrams come from plain or
// raw sockets, to stand for senders outside the engine.
constexpr const char* kGroup = "239.7.7.7:23456";

// Joins the datagrams of one service in order of arrival, each in brackets so that the boundaries
// stay visible: "a" then "b" gives [a][b], while a single "ab" gives [ab].
std::string received(RecordingManager& m, uint32_t svc) {
    std::string all;
    for (const auto& e : m.Events()) {
        if (e.kind == CommEvent::kRecv && e.svc == svc) {
            all += "[" + e.data + "]";
        }
    }
    return all;
}

class Multicast : public ::testing::Test {
protected:
    // The skip returns from SetUp before the engine starts, and the test body is then not run. The
    // short timings are set before Start so that the engine runs with them from the beginning.
    void SetUp() override {
        const char* netns = std::getenv("QV_TEST_NETNS");
        if (netns == nullptr || std::string(netns) != "1") {
            GTEST_SKIP() << "runs only in a network namespace of its own (ctest case transport_multicast_netns)";
        }
        timings = std::make_unique<qvtest::FastTimings>();
        ASSERT_TRUE(engine.Start());
    }
    // Adds a member and starts it at once, with the group and loopback set before the start. It
    // uses EXPECT because the ASSERT macros need a function that returns void.
    uint32_t Member(const char* loopback = "1") {
        uint32_t id = 0;
        EXPECT_TRUE(engine.AddService(SVC_MULTICAST, id));
        engine.SetServiceProperty(id, "groupaddr", kGroup);
        engine.SetServiceProperty(id, "loopback", loopback);
        EXPECT_TRUE(engine.StartService(id));
        return id;
    }
    // Matches the whole text, so a surplus or misplaced datagram makes the wait run out after
    // kWait. It returns at the first match, so a datagram that comes later goes unseen.
    bool WaitText(uint32_t svc, const std::string& want) {
        const uint32_t start = GetTickCount();
        while (qvp::TickElapsed(start, GetTickCount()) < kWait) {
            if (received(m, svc) == want) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Members are destroyed in reverse order: first the engine, then the recorder its callbacks go
    // to, and last the timings, which are restored when nothing uses them any more.
    std::unique_ptr<qvtest::FastTimings> timings;
    RecordingManager m;
    CCommManager engine{&m};  // stopped before the recorder goes
};

TEST_F(Multicast, MemberReceivesItsOwnAndAnotherMembersDatagrams) {
    uint32_t a = Member();
    uint32_t b = Member();
    ASSERT_TRUE(engine.Find(a)->SendByQue(77, text("from-a"))) << "the connection id is ignored";
    ASSERT_TRUE(WaitText(a, "[from-a]")) << received(m, a);
    // Both members have the first datagram before b sends, which fixes the order expected in the
    // text below.
    ASSERT_TRUE(WaitText(b, "[from-a]")) << received(m, b);
    ASSERT_TRUE(engine.Find(b)->SendByQue(0, text("from-b")));
    ASSERT_TRUE(WaitText(a, "[from-a][from-b]")) << received(m, a);
    for (const auto& e : m.Events()) {
        EXPECT_EQ(e.conn, 0u);
        EXPECT_NE(e.kind, CommEvent::kError) << m.Describe();
    }
    std::string local, remote;
    ASSERT_TRUE(engine.Find(a)->GetLocalAddress(0, local));
    ASSERT_TRUE(engine.Find(a)->GetRemoteAddress(0, remote));
    // Both addresses of a member are the group's, not those of the local socket.
    EXPECT_EQ(local, kGroup);
    EXPECT_EQ(remote, kGroup);
    int buffers = 0;
    uint32_t bytes = 0, sent = 0;
    EXPECT_FALSE(engine.Find(a)->GetSendQueInfo(0, buffers, bytes, sent));
    EXPECT_FALSE(engine.Find(a)->CloseConnection(0));
}

TEST_F(Multicast, LoopbackOffHidesOwnDatagrams) {
    uint32_t quiet = Member("n");
    uint32_t listener = Member();
    ASSERT_TRUE(engine.Find(quiet)->SendByQue(0, text("own")));
    // Another sender's datagram still arrives, and after the member's own, which never does.
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in group{};
    int len = sizeof group;
    ASSERT_TRUE(ParseIPAddressString(kGroup, reinterpret_cast<sockaddr*>(&group), &len));
    // The two datagrams come from different sockets, so the pause lets "own" arrive first. The
    // listener's expected text depends on that order.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::sendto(s, "other", 5, 0, reinterpret_cast<sockaddr*>(&group), sizeof group), 5);
    ASSERT_TRUE(WaitText(quiet, "[other]")) << received(m, quiet);
    ASSERT_TRUE(WaitText(listener, "[own][other]")) << "another member on this machine still hears it";
    ::close(s);
}

// A datagram from another address that happens to use the port this member sends from is not the
// member's own. The other host is forged with a raw socket (the namespace's root may make one):
// 127.0.0.2, while the member's own datagrams leave from 127.0.0.1.
TEST_F(Multicast, AnotherAddressSendingFromOurSendPortIsStillHeard) {
    uint32_t quiet = Member("n");
    // The shared pointer keeps the service alive while the plain pointer from the cast is in use.
    const std::shared_ptr<CCommService> service = engine.Find(quiet);
    auto* member = dynamic_cast<CMulticastService*>(service.get());
    ASSERT_NE(member, nullptr);
    const uint16_t port = member->SendPort();
    ASSERT_NE(port, 0);
    sockaddr_in group{};
    int len = sizeof group;
    ASSERT_TRUE(ParseIPAddressString(kGroup, reinterpret_cast<sockaddr*>(&group), &len));
    // With IPPROTO_RAW the sender supplies the IP header itself, which is what allows a source
    // address of its own choice.
    const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    ASSERT_GE(raw, 0) << "a raw socket in the test's own network namespace, errno " << errno;
    const std::string payload = "other-host";
    // 20 bytes of IP header, 8 of UDP header and 10 of payload make 38. The zero fill matters: the
    // kernel fills in the IP checksum, and a UDP checksum of 0 means that none was computed.
    std::string packet(sizeof(iphdr) + sizeof(udphdr) + payload.size(), '\0');
    auto* ip = reinterpret_cast<iphdr*>(packet.data());
    ip->version = 4;
    // Counted in 32-bit words: 5 times 4 is the 20 bytes of a header without options.
    ip->ihl = 5;
    ip->ttl = 1;
    ip->protocol = IPPROTO_UDP;
    ip->tot_len = htons(static_cast<uint16_t>(packet.size()));
    ip->saddr = inet_addr("127.0.0.2");
    ip->daddr = group.sin_addr.s_addr;
    auto* udp = reinterpret_cast<udphdr*>(packet.data() + sizeof(iphdr));
    // The same port as the member's own datagrams, so the source address is all that tells the two
    // senders apart.
    udp->source = htons(port);
    udp->dest = group.sin_port;
    // The UDP length includes its own header: 8 + 10 = 18.
    udp->len = htons(static_cast<uint16_t>(sizeof(udphdr) + payload.size()));
    packet.replace(sizeof(iphdr) + sizeof(udphdr), payload.size(), payload);

    ASSERT_TRUE(engine.Find(quiet)->SendByQue(0, text("own")));
    // Gives the member's own datagram time to arrive first. If it were reported, the text would
    // start with [own] and the wait below would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::sendto(raw, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group),
              static_cast<ssize_t>(packet.size()))
        << errno;
    ::close(raw);
    EXPECT_TRUE(WaitText(quiet, "[other-host]")) << "heard: " << received(m, quiet);
}

TEST_F(Multicast, LeavingStopsDelivery) {
    uint32_t a = Member();
    uint32_t b = Member();
    // The service stays known to the engine after the stop, so Find still returns it and its calls
    // answer false.
    engine.StopService(b);
    std::string out;
    EXPECT_FALSE(engine.Find(b)->GetRemoteAddress(0, out));
    EXPECT_FALSE(engine.Find(b)->SendByQue(0, text("x")));
    ASSERT_TRUE(engine.Find(a)->SendByQue(0, text("after-leave")));
    ASSERT_TRUE(WaitText(a, "[after-leave]"));
    // Member a already has the datagram; the extra time is for b, since an absence can only be
    // shown by waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(received(m, b), "");
    // Joining again brings delivery back.
    ASSERT_TRUE(engine.StartService(b));
    ASSERT_TRUE(engine.Find(a)->SendByQue(0, text("back")));
    // The text is [back] alone, so the datagram sent while b was out of the group is not delivered
    // late.
    ASSERT_TRUE(WaitText(b, "[back]")) << received(m, b);
}

TEST_F(Multicast, OversizedDatagramIsCountedAndDropped) {
    uint32_t a = Member();
    // OversizedCount is reached through the concrete type, and the pointer shares ownership with
    // the engine.
    auto svc = std::dynamic_pointer_cast<CMulticastService>(engine.Find(a));
    ASSERT_TRUE(svc);
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_in group{};
    int len = sizeof group;
    ASSERT_TRUE(ParseIPAddressString(kGroup, reinterpret_cast<sockaddr*>(&group), &len));
    // Sizes around the receive buffer: the largest whole one passes, anything longer is dropped.
    struct Case {
        size_t size;
        // The expected totals after each case are 1 delivered and 0 dropped, then 1 and 1, 1 and
        // 2, and at last 2 and 2. The small datagram at the end shows that the member goes on
        // receiving after drops.
        bool delivered;
    } cases[] = {{kDatagramBuffer, true}, {kDatagramBuffer + 1, false}, {65000, false}, {5, true}};
    uint64_t dropped = 0;
    size_t delivered = 0;
    for (const Case& c : cases) {
        std::string payload(c.size, 'o');
        ASSERT_EQ(::sendto(s, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group),
                  static_cast<ssize_t>(c.size))
            << c.size;
        dropped += c.delivered ? 0 : 1;
        delivered += c.delivered ? 1 : 0;
        const uint32_t start = GetTickCount();
        // Waits until both counters have reached their totals before the next size is sent, so a
        // wrong count is reported against the size that caused it. The checks after the loop also
        // catch a counter that went too far.
        while ((m.CountOf(CommEvent::kRecv) < delivered || svc->OversizedCount() < dropped) &&
               qvp::TickElapsed(start, GetTickCount()) < kWait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(svc->OversizedCount(), dropped) << c.size;
        EXPECT_EQ(m.CountOf(CommEvent::kRecv), delivered) << c.size;
    }
    auto events = m.Events();
    // The dropped datagrams leave no event of any kind, not even an error or a cut-off payload.
    ASSERT_EQ(events.size(), 2u) << m.Describe();
    EXPECT_EQ(events[0].data.size(), kDatagramBuffer);
    EXPECT_EQ(events[1].data, "ooooo");
    ::close(s);
}

}  // namespace
