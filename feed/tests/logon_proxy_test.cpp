// The logon's proxy settings, QVSOCK.INI [PROXY]: PROXY_TYPE 1 is SOCKS 4a, 2 SOCKS 5, 3 HTTP
// CONNECT, any other value no proxy; an empty PROXY_NAME or PROXY_PORT means no proxy. Both
// connections of the logon (login server, then data server) go through the proxy chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/tests/session_fixture.h"
#include "tests/support/proxy_secrets.h"

namespace {

using feedtest::SessionTest;

std::string be16(uint16_t v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

// A SOCKS 4 grant, then the relay to the peer's port.
std::vector<qvtest::ProxyStep> socks4_script(qvtest::ProxyStep read, uint16_t target) {
    return {read, qvtest::ProxyStep::Write(std::string("\x00\x5A\x00\x00\x00\x00\x00\x00", 8)),
            qvtest::ProxyStep::Relay(target)};
}

std::vector<qvtest::ProxyStep> http_script(uint16_t target) {
    return {qvtest::ProxyStep::ReadUntil("\r\n\r\n"),
            qvtest::ProxyStep::Write("HTTP/1.1 200 Connection established\r\n\r\n"), qvtest::ProxyStep::Relay(target)};
}

// A SOCKS 5 proxy that asks for user and password (method 2) and grants whatever it is sent.
std::vector<qvtest::ProxyStep> socks5_auth_script(size_t auth_size, uint16_t target) {
    return {qvtest::ProxyStep::Read(4),
            qvtest::ProxyStep::Write(std::string("\x05\x02", 2)),
            qvtest::ProxyStep::Read(auth_size),
            qvtest::ProxyStep::Write(std::string("\x01\x00", 2)),
            qvtest::ProxyStep::Read(10),
            qvtest::ProxyStep::Write(std::string("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00", 10)),
            qvtest::ProxyStep::Relay(target)};
}

std::string socks5_request(const std::string& user, const std::string& password, uint16_t target) {
    return std::string("\x05\x02\x02\x00", 4) + '\x01' + static_cast<char>(user.size()) + user +
           static_cast<char>(password.size()) + password + std::string("\x05\x01\x00\x01\x7F\x00\x00\x01", 8) +
           be16(target);
}

class ProxyLogonTest : public SessionTest {
protected:
    // Logs on and expects the first-logon event.
    void expect_online() {
        ASSERT_TRUE(logon());
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
        ASSERT_TRUE(e);
        ASSERT_EQ(e->type_code, QVEV_LOGON_RECOVERY) << static_cast<CDisconnectEvent*>(e.get())->code;
    }
};

TEST_F(ProxyLogonTest, TypeOneIsSocks4aWithTheNameLeftToTheProxy) {
    // A name no resolver knows: plain SOCKS 4 would have to refuse it, SOCKS 4a hands it on.
    const std::string name = "quote-login.invalid";
    const std::string login_request =
        std::string("\x04\x01", 2) + be16(sim_.LoginPort()) + std::string("\x00\x00\x00\x01\x00", 5) + name + '\0';
    const std::string data_request =
        std::string("\x04\x01", 2) + be16(sim_.DataPort()) + std::string("\x7F\x00\x00\x01\x00", 5);
    qvtest::FakeProxy proxy(std::vector<std::vector<qvtest::ProxyStep>>{
        socks4_script(qvtest::ProxyStep::Read(login_request.size()), sim_.LoginPort()),
        socks4_script(qvtest::ProxyStep::Read(data_request.size()), sim_.DataPort())});
    ASSERT_TRUE(proxy.Start());
    newstest::write_file(root_.path("Sys/QVSOCK.INI"),
                         "[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=" + name +
                             "\nSERVER_PORT_1=" + std::to_string(sim_.LoginPort()) +
                             "\n[PROXY]\nPROXY_TYPE=1\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" +
                             std::to_string(proxy.Port()) + "\n");
    expect_online();
    EXPECT_EQ(proxy.Accepted(), 2u);
    EXPECT_EQ(proxy.Received(), login_request + data_request);
}

TEST_F(ProxyLogonTest, TypeThreeIsHttpConnect) {
    qvtest::FakeProxy proxy(
        std::vector<std::vector<qvtest::ProxyStep>>{http_script(sim_.LoginPort()), http_script(sim_.DataPort())});
    ASSERT_TRUE(proxy.Start());
    write_sock_ini("[PROXY]\nPROXY_TYPE=3\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" + std::to_string(proxy.Port()) + "\n");
    expect_online();
    EXPECT_EQ(proxy.Accepted(), 2u);
    const auto connect = [](uint16_t port) {
        const std::string target = "127.0.0.1:" + std::to_string(port);
        return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
    };
    EXPECT_EQ(proxy.Received(), connect(sim_.LoginPort()) + connect(sim_.DataPort()));
}

// The password moved to the secret store by the logon information reaches the proxy; a file
// never moved still gives its clear-text one, and the feed leaves the file as it found it.
TEST_F(ProxyLogonTest, Socks5SendsThePasswordTheLogonInformationGives) {
    struct Case {
        const char* in_file;  // PROXY_PWD in QVSock.ini
        const char* stored;   // the secret store's password for 127.0.0.1 and bob
        const char* sent;
    };
    const Case cases[] = {
        {nullptr, "st0red", "st0red"},
        {"", "st0red", "st0red"},
        {"cl3ar", "st0red", "cl3ar"},
        {"cl3ar", nullptr, "cl3ar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("file ") + (c.in_file ? c.in_file : "-") + ", store " + (c.stored ? c.stored : "-"));
        qvtest::ProxySecrets secrets;
        if (c.stored) {
            ASSERT_TRUE(secrets.Store("127.0.0.1", "bob", c.stored));
        }
        const std::string sent = c.sent;
        const size_t auth_size = 3 + 3 + sent.size();
        qvtest::FakeProxy proxy(std::vector<std::vector<qvtest::ProxyStep>>{
            socks5_auth_script(auth_size, sim_.LoginPort()), socks5_auth_script(auth_size, sim_.DataPort())});
        ASSERT_TRUE(proxy.Start());
        std::string settings = "[PROXY]\nPROXY_TYPE=2\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" +
                               std::to_string(proxy.Port()) + "\nPROXY_UNAME=bob\n";
        if (c.in_file) {
            settings += std::string("PROXY_PWD=") + c.in_file + "\n";
        }
        write_sock_ini(settings);
        const std::string before = newstest::read_file(root_.path("Sys/QVSOCK.INI"));
        expect_online();
        EXPECT_EQ(proxy.Accepted(), 2u);
        EXPECT_EQ(proxy.Received(),
                  socks5_request("bob", sent, sim_.LoginPort()) + socks5_request("bob", sent, sim_.DataPort()));
        EXPECT_EQ(newstest::read_file(root_.path("Sys/QVSOCK.INI")), before);
        NM_CloseNetPlatform();
        QvClearEvents();
    }
}

// Settings that choose no proxy: the logon goes straight to the servers, the proxy never hears.
TEST_F(ProxyLogonTest, OtherTypesAndAnEmptyNameOrPortMeanNoProxy) {
    qvtest::FakeProxy proxy(std::vector<qvtest::ProxyStep>{qvtest::ProxyStep::Close()});
    ASSERT_TRUE(proxy.Start());
    const std::string port = std::to_string(proxy.Port());
    const std::string cases[] = {
        "PROXY_TYPE=0\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" + port,
        "PROXY_TYPE=4\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" + port,
        "PROXY_TYPE=-1\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" + port,
        "PROXY_TYPE=x\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" + port,
        "PROXY_TYPE=1\nPROXY_NAME=\nPROXY_PORT=" + port,
        "PROXY_TYPE=2\nPROXY_NAME=127.0.0.1\nPROXY_PORT=",
        "PROXY_TYPE=3\nPROXY_NAME=127.0.0.1",
    };
    for (const std::string& settings : cases) {
        SCOPED_TRACE(settings);
        write_sock_ini("[PROXY]\n" + settings + "\n");
        expect_online();
        NM_CloseNetPlatform();
        QvClearEvents();
    }
    EXPECT_EQ(proxy.Accepted(), 0u);
}

}  // namespace
