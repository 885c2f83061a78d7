// The manager's own rules: ids, start and stop, proxy settings and service properties.
#include <gtest/gtest.h>

#include "tests/peers/stream_server.h"
#include "transport/internal/tcp_client_service.h"
#include "transport/tests/recording_manager.h"

namespace {

using qvtest::RecordingManager;

// Drives the manager through its public calls and checks the answers it gives by id, by state and
// by setting. No peer takes part: the services are added and started, but nothing is sent to
// another side. The property test works on a client service directly, without a manager, because
// it needs only the stored texts and their conversion to numbers.
TEST(CommManager, UnknownStyleUsesUpAnId) {
    RecordingManager m;
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(m.AddService(SVC_TCPCLIENT, a));
    EXPECT_EQ(a, 1u);
    // The refused style still takes id 2, so the next service gets 3. Callers must not expect ids
    // without gaps.
    EXPECT_FALSE(m.AddService(static_cast<svcstyle_t>(4), b));
    ASSERT_TRUE(m.AddService(SVC_TCPCLIENT, c));
    EXPECT_EQ(c, 3u);
}

TEST(CommManager, StartRules) {
    RecordingManager m;
    uint32_t id = 0;
    ASSERT_TRUE(m.AddService(SVC_TCPCLIENT, id));
    EXPECT_FALSE(m.StartServiceA(id)) << "services start only on a started manager";
    ASSERT_TRUE(m.Start());
    EXPECT_FALSE(m.Start());
    // Start also starts the services added before it, so a second start of the same service is
    // refused.
    EXPECT_FALSE(m.StartServiceA(id)) << "already started by Start";
    m.Stop();
    // A second Stop in a row must do no harm.
    m.Stop();
    ASSERT_TRUE(m.Start()) << "a stopped manager starts again";
    m.Stop();
}

TEST(CommManager, UnknownIdsAnswerFalse) {
    RecordingManager m;
    ASSERT_TRUE(m.Start());
    // No service was added, so no id is valid, whatever its value.
    const uint32_t bad = 77;
    std::string text;
    int buffers;
    uint32_t bytes, sent;
    EXPECT_FALSE(m.SetServiceProperty(bad, "a", "b"));
    EXPECT_FALSE(m.RemoveService(bad));
    EXPECT_FALSE(m.StartServiceA(bad));
    // There is no result to check here; the call just has to return.
    m.StopService(bad);
    EXPECT_FALSE(m.SendByQue(0, bad, qvb::bbdata_t(1)));
    EXPECT_FALSE(m.GetSendQueInfo(0, bad, buffers, bytes, sent));
    EXPECT_FALSE(m.CloseConnection(0, bad));
    EXPECT_FALSE(m.GetLocalAddress(0, bad, text));
    EXPECT_FALSE(m.GetRemoteAddress(0, bad, text));
}

TEST(CommManager, SetProxyRules) {
    RecordingManager m;
    struct Case {
        // Kept as an int so that the table can hold 5, which the manager must refuse as a proxy
        // type.
        int type;
        const char* address;
        bool ok;
    };
    const Case cases[] = {
        {PROXY_SOCKS5, "10.1.2.3:0", false},
        {PROXY_SOCKS5, "0.0.0.0:1080", false},
        {PROXY_SOCKS5, "10.1.2.3:1080", true},
        {PROXY_HTTP, "nocolon", false},
        {PROXY_NONE, "", true},
        {5, "10.1.2.3:1080", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.SetProxy(static_cast<proxytype_t>(c.type), c.address, "", ""), c.ok)
            << c.type << " " << c.address;
    }
}

TEST(CommManager, PropertiesIgnoreCaseAndUnparsableNumbers) {
    // The service is never started, so it can do without a manager.
    CTcpClientService svc(nullptr, 1);
    uint32_t v = 7;
    EXPECT_FALSE(svc.GetUnsignedProperty("idlebreak", v));
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // The prefix chooses the base: 0x1F4 is 500 and 010 is octal 8. The whole text must be a
    // number, so 500ms fails instead of giving 500, and -1 is refused instead of wrapping to a
    // large value. 4294967295 is the largest value that fits.
    const Case cases[] = {
        {"0x1F4", true, 500},
        {"500", true, 500},
        {"010", true, 8},
        {"500ms", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"4294967295", true, 4294967295u},
    };
    for (const Case& c : cases) {
        svc.SetProperty("IdleBreak", c.text);
        // A value found nowhere in the table, so a failed read that still wrote to it would show.
        uint32_t value = 12345;
        EXPECT_EQ(svc.GetUnsignedProperty("idlebreak", value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << "a bad text leaves the value: " << c.text;
    }
    std::string text;
    svc.SetProperty("ServerAddr", "1.2.3.4:5");
    ASSERT_TRUE(svc.GetTextProperty("SERVERADDR", text));
    EXPECT_EQ(text, "1.2.3.4:5");
}

TEST(CommManager, ClientHasNoServerOnlyMembers) {
    RecordingManager m;
    uint32_t id = 0;
    ASSERT_TRUE(m.AddService(SVC_TCPCLIENT, id));
    ASSERT_TRUE(m.Start());
    int buffers;
    uint32_t bytes, sent;
    // The service exists and runs, so these refusals come from its kind and not from an unknown id
    // as in UnknownIdsAnswerFalse.
    EXPECT_FALSE(m.GetSendQueInfo(0, id, buffers, bytes, sent));
    EXPECT_FALSE(m.SendByQueThenClose(0, id, qvb::bbdata_t(1)));
}

}  // namespace
