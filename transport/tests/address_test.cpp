// Address texts: the resolving and the plain "host:port" parsers, and the text of a socket address.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include "transport/qv_comm_manager.h"

namespace {

// Checks address parsing from both directions: text turned into a socket address, text split into
// host and port, and a socket address turned back into text. The table cases go through the
// overload that fills a sockaddr and are read back with inet_ntop and ntohs, so the byte order is
// checked too. The overload that fills a string and a port does no lookup, which is why it accepts
// a host name that the other one refuses.
TEST(Address, ParseResolvingTable) {
    struct Case {
        const char* text;
        bool ok;
        const char* ip;
        uint16_t port;
    };
    const Case cases[] = {
        {":7000", true, "0.0.0.0", 7000},          {"10.1.2.3:8000", true, "10.1.2.3", 8000},
        {"127.0.0.1:", true, "127.0.0.1", 0},      {"localhost:21", true, "127.0.0.1", 21},
        {"1.2.3.4:65535", true, "1.2.3.4", 65535}, {"1.2.3.4:70000", false, nullptr, 0},
        {"1.2.3.4:65536", false, nullptr, 0},      {"1.2.3.4", false, nullptr, 0},
        {"1.2.3.4:80x", false, nullptr, 0},        {"1.2.3.4:-1", false, nullptr, 0},
        {"1.2.3.4: 80", false, nullptr, 0},        {"no-such-host.invalid:80", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        sockaddr_in sa{};
        // The length goes in as the room available and comes back as the size used, 16 for an IPv4
        // address.
        int len = sizeof sa;
        EXPECT_EQ(ParseIPAddressString(c.text, reinterpret_cast<sockaddr*>(&sa), &len), c.ok) << c.text;
        if (c.ok) {
            char dotted[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &sa.sin_addr, dotted, sizeof dotted);
            EXPECT_STREQ(dotted, c.ip) << c.text;
            EXPECT_EQ(ntohs(sa.sin_port), c.port) << c.text;
            EXPECT_EQ(sa.sin_family, AF_INET) << c.text;
            EXPECT_EQ(len, 16) << c.text;
        }
    }
}

TEST(Address, ParseResolvingRejectsNullAndShortLength) {
    sockaddr_in sa{};
    // One byte less than a sockaddr_in needs.
    int len = 15;
    EXPECT_FALSE(ParseIPAddressString("1.2.3.4:1", reinterpret_cast<sockaddr*>(&sa), &len));
    len = 16;
    EXPECT_FALSE(ParseIPAddressString(nullptr, reinterpret_cast<sockaddr*>(&sa), &len));
    EXPECT_FALSE(ParseIPAddressString("1.2.3.4:1", nullptr, &len));
    EXPECT_FALSE(ParseIPAddressString("1.2.3.4:1", reinterpret_cast<sockaddr*>(&sa), nullptr));
}

TEST(Address, ParsePlainSplitsAtFirstColonWithoutResolving) {
    std::string host;
    unsigned short port = 0;
    ASSERT_TRUE(ParseIPAddressString("no-such-host.invalid:443", host, port));
    EXPECT_EQ(host, "no-such-host.invalid");
    EXPECT_EQ(port, 443);
    // The split leaves "1:2" as the port text, which is not a number.
    EXPECT_FALSE(ParseIPAddressString("h:1:2", host, port));
    EXPECT_EQ(host, "h") << "the host is stored before the port is judged";
    EXPECT_FALSE(ParseIPAddressString("nocolon", host, port));
    EXPECT_FALSE(ParseIPAddressString(nullptr, host, port));
}

TEST(Address, SocketAddressText) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(8000);
    inet_pton(AF_INET, "10.1.2.3", &sa.sin_addr);
    std::string out = "old";
    GetSocketAddressString(reinterpret_cast<sockaddr*>(&sa), out);
    EXPECT_EQ(out, "10.1.2.3:8000");
    sockaddr_in6 six{};
    // out still holds the IPv4 text here, so the empty result shows that an unsupported family
    // clears the string.
    six.sin6_family = AF_INET6;
    GetSocketAddressString(reinterpret_cast<sockaddr*>(&six), out);
    EXPECT_EQ(out, "");
}

}  // namespace
