// The logon's proxy settings, QVSOCK.INI [PROXY]: PROXY_TYPE 1 is SOCKS 4a, 2 SOCKS 5, 3 HTTP
// CONNECT, any other value no proxy; an empty PROXY_NAME or PROXY_PORT means no proxy. Both
// connections of the logon (login server, then data server) go through the proxy chosen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/tests/session_fixture.h"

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
