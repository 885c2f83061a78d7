// Proxy handshakes against the scriptable fake proxy: the exact bytes sent, success, and each failure
// code; the bytes a proxy sends after its answer must stay unread for the owner.
#include "transport/internal/proxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/peers/fake_proxy.h"
#include "tests/peers/loopback.h"
#include "transport/internal/comm_timings.h"
#include "transport/qv_comm_manager.h"

namespace {

using qvtest::FakeProxy;
using qvtest::ProxyStep;
using S = std::string;

// Runs CProxy against a scripted proxy and compares the result, the error code and the bytes on
// the wire. Each table row is a Case; the fixture's Run plays its script, connects through it and
// then checks both ends of the connection. Rows with an empty script and nothing sent expect the
// handshake to fail before a request goes out. The last two tests use CProxy directly, for an
// unreachable proxy, for connections without a proxy and for the target's text. The time limits
// are global, so whoever shortens them must reset them.
S bytes(std::initializer_list<int> b) {
    S s;
    for (int v : b) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

// The socket is non-blocking, so Connect has to do its own waiting. The caller owns it and closes
// it, also after a failed Connect.
int new_socket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// What is left on the socket after the handshake, read within a short wait.
S leftover(int fd) {
    S out;
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    // Stops after 100 ms without data. The break inside is needed as well, because a closed
    // connection keeps polling as readable.
    while (poll(&p, 1, 100) > 0) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// One handshake: the proxy settings, what the proxy does step by step, and what must come of it.
// The code is compared on success too, where it is 0.
struct Case {
    const char* name;
    int type;
    S user;
    S password;
    S target;
    std::vector<ProxyStep> script;
    bool ok;
    int code;
    S sent;   // exactly what the proxy must have read
    S extra;  // written by the proxy after its answer; must stay on the socket
};

class ProxyHandshake : public ::testing::Test {
protected:
    // This limit decides how long the silent proxy case takes, as nothing else ends that wait.
    void SetUp() override { GetCommTimings().proxy_wait_ms = 1000; }
    void TearDown() override { GetCommTimings().Reset(); }

    // Plays one case. The proxy is started before the client connects, and what it received is
    // compared only after the client socket is closed and the proxy has gone idle, so that late or
    // surplus bytes are counted too.
    void Run(const Case& c) {
        std::vector<ProxyStep> script = c.script;
        if (!c.extra.empty()) {
            // Written straight after the answer, so both may be waiting on the socket together. A
            // handshake that read ahead would swallow these bytes.
            script.push_back(ProxyStep::Write(c.extra));
        }
        FakeProxy proxy(script);
        ASSERT_TRUE(proxy.Start());
        CProxy p(c.type, proxy.Address(), c.user, c.password);
        int fd = new_socket();
        bool ok = p.Connect(fd, c.target.c_str());
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(p.GetError(), c.code) << c.name;
        if (c.ok) {
            EXPECT_EQ(leftover(fd), c.extra) << c.name << ": bytes after the answer belong to the owner";
        }
        ::close(fd);
        EXPECT_TRUE(proxy.WaitIdle(2000)) << c.name;
        EXPECT_EQ(proxy.Received(), c.sent) << c.name;
        proxy.Stop();
    }
};

// Names under .invalid never resolve. A success with this name therefore shows that it was passed
// to the proxy and not looked up here.
const S kName = "no-such-host.invalid";
// The second byte is the verdict: 0x5A grants the request, and the refused case uses 0x5B. The
// other six are filler that the handshake has to read past.
const S kV4Ok = bytes({0x00, 0x5A, 1, 2, 3, 4, 5, 6});
const S kS5Req = bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x1F, 0x41});
const S kS5Ok = bytes({5, 0, 0, 1, 9, 9, 9, 9, 0, 80});

TEST_F(ProxyHandshake, Socks4) {
    const Case cases[] = {
        {"socks4 known address",
         PROXY_SOCKS4,
         "user",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(9), ProxyStep::Write(kV4Ok)},
         true,
         0,
         bytes({4, 1, 0x1F, 0x41, 10, 1, 2, 3, 0}),
         "tail"},
        {"socks4 refused",
         PROXY_SOCKS4,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(9), ProxyStep::Write(bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}))},
         false,
         2,
         bytes({4, 1, 0x1F, 0x41, 10, 1, 2, 3, 0}),
         ""},
        {"socks4 short answer then close",
         PROXY_SOCKS4,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(9), ProxyStep::Write(bytes({0, 0x5A})), ProxyStep::Close()},
         false,
         2,
         bytes({4, 1, 0x1F, 0x41, 10, 1, 2, 3, 0}),
         ""},
        {"socks4a name",
         PROXY_SOCKS4A,
         "",
         "",
         kName + ":80",
         {ProxyStep::Read(9 + kName.size() + 1), ProxyStep::Write(kV4Ok)},
         true,
         0,
         bytes({4, 1, 0, 80, 0, 0, 0, 1, 0}) + kName + S(1, '\0'),
         ""},
        {"socks4 name does not resolve", PROXY_SOCKS4, "", "", kName + ":80", {}, false, 7, "", ""},
        {"socks4 silent proxy",
         PROXY_SOCKS4,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(9)},
         false,
         2,
         bytes({4, 1, 0x1F, 0x41, 10, 1, 2, 3, 0}),
         ""},
    };
    for (const Case& c : cases) {
        Run(c);
    }
}

TEST_F(ProxyHandshake, Socks5) {
    // The login message, with a length byte before each text: 2 + 4 + 1 + 4 = 11 bytes. It is sent
    // only when the proxy picks method 2.
    const S auth = bytes({1, 4}) + "user" + bytes({4}) + "pass";
    // Without a user the greeting offers one method (5, 1, 0); with a user it offers two (5, 2, 2,
    // 0), and the proxy chooses. A reply is 10 bytes with an IPv4 address, 22 with IPv6 and 11
    // with the name "abcd", so the handshake must take the length from the address type to leave
    // the extra bytes unread. User, password and host each have a one-byte length, so 256
    // characters are refused before anything is sent.
    const Case cases[] = {
        {"no user",
         PROXY_SOCKS5,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({5, 0})), ProxyStep::Read(10), ProxyStep::Write(kS5Ok)},
         true,
         0,
         bytes({5, 1, 0}) + kS5Req,
         "after"},
        {"user offered, proxy wants none",
         PROXY_SOCKS5,
         "user",
         "pass",
         "10.1.2.3:8001",
         {ProxyStep::Read(4), ProxyStep::Write(bytes({5, 0})), ProxyStep::Read(10), ProxyStep::Write(kS5Ok)},
         true,
         0,
         bytes({5, 2, 2, 0}) + kS5Req,
         ""},
        {"user and password",
         PROXY_SOCKS5,
         "user",
         "pass",
         "10.1.2.3:8001",
         {ProxyStep::Read(4), ProxyStep::Write(bytes({5, 2})), ProxyStep::Read(auth.size()),
          ProxyStep::Write(bytes({1, 0})), ProxyStep::Read(10), ProxyStep::Write(kS5Ok)},
         true,
         0,
         bytes({5, 2, 2, 0}) + auth + kS5Req,
         "x"},
        {"password refused",
         PROXY_SOCKS5,
         "user",
         "pass",
         "10.1.2.3:8001",
         {ProxyStep::Read(4), ProxyStep::Write(bytes({5, 2})), ProxyStep::Read(auth.size()),
          ProxyStep::Write(bytes({1, 1}))},
         false,
         5,
         bytes({5, 2, 2, 0}) + auth,
         ""},
        {"proxy wants a user we lack",
         PROXY_SOCKS5,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({5, 2}))},
         false,
         6,
         bytes({5, 1, 0}),
         ""},
        {"no acceptable method",
         PROXY_SOCKS5,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({5, 0xFF}))},
         false,
         3,
         bytes({5, 1, 0}),
         ""},
        {"wrong version",
         PROXY_SOCKS5,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({4, 0}))},
         false,
         3,
         bytes({5, 1, 0}),
         ""},
        {"unknown method",
         PROXY_SOCKS5,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({5, 1}))},
         false,
         4,
         bytes({5, 1, 0}),
         ""},
        {"connect refused",
         PROXY_SOCKS5,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({5, 0})), ProxyStep::Read(10),
          ProxyStep::Write(bytes({5, 5, 0, 1, 0}))},
         false,
         2,
         bytes({5, 1, 0}) + kS5Req,
         ""},
        {"name target, name reply",
         PROXY_SOCKS5,
         "",
         "",
         kName + ":80",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({5, 0})), ProxyStep::Read(7 + kName.size()),
          ProxyStep::Write(bytes({5, 0, 0, 3, 4}) + "abcd" + bytes({0, 80}))},
         true,
         0,
         bytes({5, 1, 0}) + bytes({5, 1, 0, 3, static_cast<int>(kName.size())}) + kName + bytes({0, 80}),
         "tail"},
        {"IPv6 reply",
         PROXY_SOCKS5,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({5, 0})), ProxyStep::Read(10),
          ProxyStep::Write(bytes({5, 0, 0, 4}) + S(16, '\x01') + bytes({0, 80}))},
         true,
         0,
         bytes({5, 1, 0}) + kS5Req,
         "v6tail"},
        {"unknown reply address type",
         PROXY_SOCKS5,
         "",
         "",
         "10.1.2.3:8001",
         {ProxyStep::Read(3), ProxyStep::Write(bytes({5, 0})), ProxyStep::Read(10),
          ProxyStep::Write(bytes({5, 0, 0, 9, 0}))},
         false,
         2,
         bytes({5, 1, 0}) + kS5Req,
         ""},
        {"user too long", PROXY_SOCKS5, S(256, 'u'), "p", "10.1.2.3:8001", {}, false, 5, "", ""},
        {"password too long", PROXY_SOCKS5, "u", S(256, 'p'), "10.1.2.3:8001", {}, false, 5, "", ""},
        {"host too long", PROXY_SOCKS5, "", "", S(256, 'h') + ":80", {}, false, 7, "", ""},
        {"target without port", PROXY_SOCKS5, "", "", "10.1.2.3", {}, false, 7, "", ""},
    };
    for (const Case& c : cases) {
        Run(c);
    }
}

TEST_F(ProxyHandshake, HttpConnect) {
    // The target appears twice, in the request line and in the Host header, and the port is kept
    // in both.
    const S plain = "CONNECT quotes.example:443 HTTP/1.1\r\nHost: quotes.example:443\r\n\r\n";
    // Differs from the plain request only by the credentials header.
    const S with_user =
        "CONNECT quotes.example:443 HTTP/1.1\r\nHost: quotes.example:443\r\n"
        "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n";
    // The answer ends at the blank line, and what follows it belongs to the owner. A 200 status
    // line alone is not enough: if the proxy closes before the blank line, the result is 2, as it
    // is for a 407 or for an answer that is not HTTP. A target with a line break fails with 7
    // before sending, since its host would otherwise add a header line of its own to the request.
    const Case cases[] = {
        {"200",
         PROXY_HTTP,
         "",
         "",
         "quotes.example:443",
         {ProxyStep::ReadUntil("\r\n\r\n"),
          ProxyStep::Write("HTTP/1.1 200 Connection established\r\nVia: x\r\n\r\n")},
         true,
         0,
         plain,
         "server bytes"},
        {"credentials only for the proxy",
         PROXY_HTTP,
         "user",
         "pass",
         "quotes.example:443",
         {ProxyStep::ReadUntil("\r\n\r\n"), ProxyStep::Write("HTTP/1.0 200 OK\r\n\r\n")},
         true,
         0,
         with_user,
         ""},
        {"407",
         PROXY_HTTP,
         "",
         "",
         "quotes.example:443",
         {ProxyStep::ReadUntil("\r\n\r\n"),
          ProxyStep::Write("HTTP/1.0 407 Proxy Authentication Required\r\n")},
         false,
         2,
         plain,
         ""},
        {"not HTTP",
         PROXY_HTTP,
         "",
         "",
         "quotes.example:443",
         {ProxyStep::ReadUntil("\r\n\r\n"), ProxyStep::Write("X")},
         false,
         2,
         plain,
         ""},
        {"closed mid-answer",
         PROXY_HTTP,
         "",
         "",
         "quotes.example:443",
         {ProxyStep::ReadUntil("\r\n\r\n"), ProxyStep::Write("HTTP/1.1 200 OK\r\n"), ProxyStep::Close()},
         false,
         2,
         plain,
         ""},
        {"CR LF in target host", PROXY_HTTP, "", "", "a\r\nX-Injected: 1\r\nb:80", {}, false, 7, "", ""},
    };
    for (const Case& c : cases) {
        Run(c);
    }
}

TEST(ProxyConnect, UnreachableProxyAndDirectFailures) {
    // This is a plain TEST without the fixture, so it sets and resets the limit itself. Its checks
    // are EXPECTs, which do not return early and skip the reset at the end.
    GetCommTimings().proxy_wait_ms = 500;
    const S dead = qvtest::DeadLoopbackAddress();

    int fd = new_socket();
    CProxy socks(PROXY_SOCKS5, dead, "", "");
    EXPECT_FALSE(socks.Connect(fd, "10.1.2.3:80"));
    // Code 1 means that the proxy itself could not be reached, as opposed to 2, where it was
    // reached but the connection was not granted.
    EXPECT_EQ(socks.GetError(), 1);
    ::close(fd);

    fd = new_socket();
    CProxy direct(PROXY_NONE, "", "", "");
    EXPECT_FALSE(direct.Connect(fd, dead.c_str()));
    // Without a proxy GetError stays 0 even though Connect failed; the reason is in SocketError,
    // as an errno value.
    EXPECT_EQ(direct.GetError(), 0);
    EXPECT_EQ(direct.SocketError(), ECONNREFUSED);
    ::close(fd);

    // The same CProxy is used again with a new socket. Its SocketError changes from ECONNREFUSED
    // to EINVAL, so it describes the latest attempt.
    fd = new_socket();
    EXPECT_FALSE(direct.Connect(fd, "nocolon"));
    EXPECT_EQ(direct.GetError(), 0);
    EXPECT_EQ(direct.SocketError(), EINVAL);
    ::close(fd);
    GetCommTimings().Reset();
}

TEST(ProxyConnect, TargetAddressText) {
    FakeProxy proxy({ProxyStep::Read(9), ProxyStep::Write(kV4Ok)});
    ASSERT_TRUE(proxy.Start());
    CProxy p(PROXY_SOCKS4, proxy.Address(), "", "");
    std::string out;
    // There is no target to report before Connect has been called.
    EXPECT_FALSE(p.GetTargetAddress(out));
    int fd = new_socket();
    ASSERT_TRUE(p.Connect(fd, "10.1.2.3:8001"));
    ASSERT_TRUE(p.GetTargetAddress(out));
    // The text is the target that was asked for, not the proxy's address and not the filler
    // address in its reply.
    EXPECT_EQ(out, "10.1.2.3:8001");
    ::close(fd);
}

}  // namespace
