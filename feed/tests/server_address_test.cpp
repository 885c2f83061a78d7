// Data-server addresses named by the login server: only plain IPv4 addresses a client may
// connect to and host names within the DNS rules are used; anything else ends the session with
// event 23 code 2001 before any connection is made.
#include <gtest/gtest.h>

#include <string>

#include "feed/tests/session_fixture.h"

namespace {

TEST(ServerAddressRules, UnspecifiedBroadcastMulticastMalformedAndOverlongHostsAreRefused) {
    const std::string label63(63, 'a');
    const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    struct Case {
        std::string address;
        bool ok;
    };
    const Case cases[] = {
        {"127.0.0.1:7000", true},
        {"10.20.30.40:7000", true},
        {"223.255.255.254:7000", true},
        {"240.0.0.1:7000", true},
        {"quote-1.example.cn:7000", true},
        {"localhost:7000", true},
        {"1host.example:7000", true},
        {label63 + ".cn:7000", true},
        {name253 + ":7000", true},
        // Linux routes the unspecified address to this host; nothing at all listens on the others.
        {"0.0.0.0:7000", false},
        {"0.1.2.3:7000", false},
        {"255.255.255.255:7000", false},
        {"224.0.0.1:7000", false},
        {"239.255.255.250:7000", false},
        // Dotted forms that are not four octets of 0..255 would become name lookups.
        {"127.0.0.256:7000", false},
        {"1.2.3:7000", false},
        {"1.2.3.4.5:7000", false},
        {"2130706433:7000", false},
        {"127.000.0.1:7000", false},
        // Numeric spellings the resolver reads as addresses.
        {"0x7f.1:7000", false},
        {"0x0:7000", false},
        // Host names outside the DNS rules.
        {std::string(240, 'h') + ":7000", false},
        {std::string(64, 'a') + ".cn:7000", false},
        {name253 + "c:7000", false},
        {"a..b:7000", false},
        {"host.:7000", false},
        {".host:7000", false},
        {"host-.cn:7000", false},
        {"ho_st:7000", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NM_bUsableServerAddress(c.address), c.ok) << c.address;
    }
}

using feedtest::SessionTest;

TEST_F(SessionTest, AnUnusableDataServerAddressEndsTheSessionBeforeAnyConnection) {
    const std::string port = std::to_string(sim_.DataPort());
    const std::string cases[] = {
        "0.0.0.0:" + port,
        "255.255.255.255:" + port,
        "224.0.0.1:" + port,
        "127.0.0.256:" + port,
        std::string(240, 'h') + ":" + port,
    };
    for (const std::string& address : cases) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(sim_.SetText("data_address", address));
        ASSERT_TRUE(logon());
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
        ASSERT_TRUE(e);
        ASSERT_EQ(e->type_code, QVEV_DISCONNECT);
        EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->code, 2001);
        EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->text, "行情主站没有给出可用的数据服务器");
        EXPECT_TRUE(CSNetPlatform::GetInstance()->GetDataServerAddress() == address);
        EXPECT_FALSE(NM_bIsConnected());
        NM_CloseNetPlatform();
        QvClearEvents();
    }
    // The data server never heard from the client.
    for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
        EXPECT_NE(r.conn, "data") << "function 0x" << std::hex << r.function_no;
    }
}

}  // namespace
