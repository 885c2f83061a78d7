// CInetDown against the download peer: result codes and texts, TLS, stops, stalls, redirects,
// proxies and the notices.
#include <atomic>
#include <thread>

#include "download/fetch/inet_down.h"
#include "download/fetch/internal/fetch_settings.h"
#include "download/fetch/tests/fetch_fixture.h"
#include "platform/net/http_client.h"
#include "platform/ui/window.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/peers/loopback.h"
#include "tests/peers/quote_sim.h"

namespace fetchtest {
namespace {

using Transfer = FetchFixture;

// Reads the whole body, as the file receivers do, so that stops are seen between chunks.
class Drain : public CInetReceiver {
public:
    // Reads up to 1024 bytes at a time until the file gives 0 or an error, and looks for a stop
    // after each chunk.
    void Receive(CInetDown& down, qvp::CHttpFile& file) override {
        char buf[1024];
        int64_t n;
        while ((n = file.Read(buf, sizeof buf)) > 0) {
            body.append(buf, static_cast<size_t>(n));
            // exchange reads and clears the flag in one step, so a stop is used up once and does
            // not reach the next request. m_bStopped then tells the transfer that the body was cut
            // short on purpose.
            if (down.m_bStopRequest.exchange(false)) {
                down.m_bStopped = true;
                return;
            }
        }
    }
    std::string body;
};

TEST_F(Transfer, CodesAndTexts) {
    CInetDown down;
    // A request before OpenSession is refused with its own code instead of opening a session by
    // itself.
    EXPECT_EQ(down.Request(peer_.Base() + "hbeat.aspx", nullptr, nullptr), INETDOWN_NO_SESSION);
    ASSERT_EQ(down.OpenSession(), 0);
    // Results fall into ranges: 0 for success, 1000000 plus the HTTP status, and small or
    // 12000-range codes for failures with no HTTP answer. Another scheme and an address without a
    // host both give 2.
    struct Case {
        std::string url;
        int code;
        const char* text;
    } cases[] = {
        {peer_.Base() + "hbeat.aspx", 0, "OK"},
        {peer_.Base() + "nosuch.aspx", 1000404, "HTTP Error 404"},
        {"ftp://127.0.0.1/qvfds/hbeat.aspx", 2, "Invalid URL Address"},
        {"default.aspx", 2, "Invalid URL Address"},
        {"http://" + qvtest::DeadLoopbackAddress() + "/qvfds/x", 12029,
         "A connection with the server could not be established"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(down.Request(c.url, nullptr, nullptr), c.code) << c.url;
        EXPECT_EQ(CInetDown::GetErrorText(c.code), c.text);
    }
    EXPECT_EQ(CInetDown::GetErrorText(1), "Session not Created.");
    // Codes from 2000000 up carry a system error number, and their text is the system's own.
    EXPECT_EQ(CInetDown::GetErrorText(2000000 + ENOSPC), std::strerror(ENOSPC));
}

// The notices a window of the requesting thread receives, in order.
std::vector<std::pair<WPARAM, LPARAM>> g_notices;
// Takes the registered status message and passes all others on. The message number is looked up
// once, by name, since it is assigned at run time.
LRESULT NoticeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    static const UINT status = RegisterWindowMessage("WINDOW_MESSAGE_INET_STATUS");
    if (message == status) {
        g_notices.emplace_back(wparam, lparam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

TEST_F(Transfer, NoticesOfARequest) {
    WNDCLASS wc{};
    wc.lpszClassName = "FetchNotices";
    wc.lpfnWndProc = NoticeProc;
    RegisterClass(&wc);
    HWND window = CreateWindowEx(0, "FetchNotices", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Serve("n.dat", Pattern(40000));
    CInetDown down;
    down.m_hNotifyWnd = window;
    ASSERT_EQ(down.OpenSession(), 0);
    // Cleared after the session is opened, so only the notices of the request itself are counted.
    g_notices.clear();
    Drain drain;
    // No message loop runs between this call and the checks, so the notices must have been
    // delivered by the time Request returns.
    EXPECT_EQ(down.Request("http://127.0.0.1:" + std::to_string(peer_.Port()) + "/plain/n.dat", nullptr, &drain), 0);
    std::vector<WPARAM> codes;
    for (const auto& n : g_notices) {
        // Runs of the same code are folded into one, which checks the order of the steps however
        // many notices each step sends.
        if (codes.empty() || codes.back() != n.first) {
            codes.push_back(n.first);
        }
    }
    const std::vector<WPARAM> expected = {9, 3, 4, 5, 6, 7, 8, 10, 12};
    EXPECT_EQ(codes, expected);
    // The first notice with code 10 carries the length of the body, here 40000.
    EXPECT_EQ(std::find_if(g_notices.begin(), g_notices.end(), [](auto& n) { return n.first == 10; })->second, 40000);
    EXPECT_EQ(g_notices.back().second, 0);

    g_notices.clear();
    EXPECT_EQ(down.Request(peer_.Base() + "nosuch.aspx", nullptr, nullptr), 1000404);
    ASSERT_FALSE(g_notices.empty());
    // A failed request also ends with notice 12, and its second value is the result code that
    // Request returns.
    EXPECT_EQ(g_notices.back().first, 12u);
    EXPECT_EQ(g_notices.back().second, 1000404);
    DestroyWindow(window);
}

TEST_F(Transfer, RedirectIsNotFollowed) {
    ASSERT_TRUE(peer_.Command("redirect default.aspx"));
    CInetDown down;
    ASSERT_EQ(down.OpenSession(), 0);
    // The 302 is returned as 1000302, and the address it points to is not asked for.
    EXPECT_EQ(down.Request(peer_.Base() + "default.aspx", nullptr, nullptr), 1000302);
    EXPECT_EQ(peer_.Hits(), 0);
}

TEST_F(Transfer, StopEndsASlowBodyAndAStall) {
    for (const char* mode : {"slow", "stall"}) {
        ASSERT_TRUE(peer_.Command("reset"));
        ASSERT_TRUE(peer_.Command(std::string(mode) + " fdown.aspx"));
        CInetDown down;
        ASSERT_EQ(down.OpenSession(), 0);
        Drain drain;
        std::atomic<bool> done{false};
        // A plain variable is enough: the stopper writes it, and it is read only after the join.
        uint32_t stopped_at = 0;
        std::thread stopper([&] {
            Sleep(300);
            stopped_at = GetTickCount();
            down.m_bStopRequest.store(true);
        });
        const CPostData post("x");
        const int result = down.Request(peer_.Base() + "fdown.aspx", &post, &drain);
        // Taken before the join, so that waiting for the stopper thread does not count as time
        // needed to stop.
        const uint32_t ended = GetTickCount();
        stopper.join();
        EXPECT_EQ(result, 12017) << mode;
        EXPECT_LT(qvp::TickElapsed(stopped_at, ended), 1000u) << mode;
        // The stop has been used up by this request; left set, it would end the next one on the
        // same object.
        EXPECT_FALSE(down.m_bStopRequest.load()) << mode;
    }
}

TEST_F(Transfer, StallPastTheIdleTimeIsATimeOut) {
    ASSERT_TRUE(peer_.Command("stall fdown.aspx"));
    qvp::HttpSessionOptions options;
    // One second without data ends the request. The peer never resumes here, so the result is the
    // time-out code 12002 and not the 12017 of a stop.
    options.idle_timeout_s = 1;
    CInetDown down;
    ASSERT_EQ(down.OpenSession(options), 0);
    Drain drain;
    const CPostData post("x");
    EXPECT_EQ(down.Request(peer_.Base() + "fdown.aspx", &post, &drain), 12002);
}

TEST_F(Transfer, PeerAsHttpProxy) {
    WriteSettings("", "[PROXY]\nPROXY_TYPE=3\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" + std::to_string(peer_.Port()) + "\n");
    const qvfetch::FetchSettings settings = qvfetch::ReadFetchSettings();
    EXPECT_EQ(settings.session.proxy.kind, qvp::HttpProxy::kHttp);
    CInetDown down;
    // OpenSession without options takes them from the settings file, so the proxy written above
    // applies to this session.
    ASSERT_EQ(down.OpenSession(), 0);
    // The host in the address does not exist: only the proxy can answer.
    EXPECT_EQ(down.Request("http://files.invalid/qvfds/hbeat.aspx", nullptr, nullptr), 0);
    const auto requests = peer_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].proxied);
}

// "Use a proxy" without a proxy host is no proxy, as for the quote servers: the download goes
// straight to the server.
TEST_F(Transfer, AProxyWithoutAHostIsDirect) {
    // The three cases are an empty host, no host line, and a host without a port. Each has to fall
    // back to a direct connection.
    for (const char* proxy : {"PROXY_NAME=\nPROXY_PORT=8080\n", "PROXY_PORT=8080\n", "PROXY_NAME=127.0.0.1\n"}) {
        WriteSettings("", std::string("[PROXY]\nPROXY_TYPE=3\n") + proxy);
        // The peer keeps its requests from round to round, so each round checks for exactly one
        // more.
        const size_t before = peer_.Requests().size();
        CInetDown down;
        ASSERT_EQ(down.OpenSession(), 0) << proxy;
        EXPECT_EQ(down.Request(peer_.Base() + "hbeat.aspx", nullptr, nullptr), 0) << proxy;
        const auto requests = peer_.Requests();
        ASSERT_EQ(requests.size(), before + 1) << proxy;
        EXPECT_FALSE(requests.back().proxied) << proxy;
    }
}

TEST(FetchSettings, ProxyTypesAndClientKey) {
    qvtest::InstallTree tree;
    // A proxy needs a known type, a host and a port; otherwise the kind is kNone, though a host
    // that was given is still kept, as in the last case. key0 is the first byte of the client key:
    // 16 hex digits replace the default key, while "xyz" or no line leaves it in place.
    struct Case {
        const char* ini;
        qvp::HttpProxy::Kind kind;
        const char* host;
        uint8_t key0;
    } cases[] = {
        {"[PROXY]\nPROXY_TYPE=1\nPROXY_NAME=a-very-long-proxy-host.example.org\nPROXY_PORT=1080\n",
         qvp::HttpProxy::kSocks4a, "a-very-long-proxy-host.example.org", 0x3A},
        {"[PROXY]\nPROXY_TYPE=2\nPROXY_NAME=p\nPROXY_PORT=1\n[QVDownloadUrl]\nCLIENTKEY=ff00000000000000\n",
         qvp::HttpProxy::kSocks5, "p", 0xFF},
        {"[PROXY]\nPROXY_TYPE=3\nPROXY_NAME=p\nPROXY_PORT=8080\n[QVDownloadUrl]\nCLIENTKEY=xyz\n",
         qvp::HttpProxy::kHttp, "p", 0x3A},
        {"[PROXY]\nPROXY_TYPE=4\n", qvp::HttpProxy::kNone, "", 0x3A},
        {"[PROXY]\nPROXY_TYPE=1\nPROXY_NAME=\nPROXY_PORT=1080\n", qvp::HttpProxy::kNone, "", 0x3A},
        {"[PROXY]\nPROXY_TYPE=2\nPROXY_NAME=p\nPROXY_PORT=\n", qvp::HttpProxy::kNone, "p", 0x3A},
    };
    for (const Case& c : cases) {
        tree.write(tree.sys("QVSock.ini"), c.ini);
        const qvfetch::FetchSettings s = qvfetch::ReadFetchSettings();
        EXPECT_EQ(s.session.proxy.kind, c.kind) << c.ini;
        EXPECT_EQ(s.session.proxy.host, c.host) << c.ini;
        EXPECT_EQ(s.client_key[0], c.key0) << c.ini;
        // No case sets vdir, so each gets the default address.
        EXPECT_EQ(s.base, "http://127.0.0.1/qvfds/");
    }
    tree.write(tree.sys("QVSock.ini"), "[QVDownloadUrl]\nvdir=http://h/x\n");
    // The missing closing '/' is added, since page names are appended directly to the base. An
    // empty vdir, checked next, stays empty instead of becoming "/" or the default.
    EXPECT_EQ(qvfetch::ReadFetchSettings().base, "http://h/x/");
    tree.write(tree.sys("QVSock.ini"), "[QVDownloadUrl]\nvdir=\n");
    EXPECT_EQ(qvfetch::ReadFetchSettings().base, "");
}

class TlsTransfer : public FetchFixture {
protected:
    // The certificate must exist before the base SetUp runs, because that hands tls_cert_ and
    // tls_key_ to the peer as it starts.
    void SetUp() override {
        ASSERT_TRUE(qvtest::MakeSelfSignedCertificate(certs_.path(), tls_cert_, tls_key_));
        FetchFixture::SetUp();
    }
    qvtest::TempFolder certs_{"qvcerts"};
};

TEST_F(TlsTransfer, SelfSignedIsRefusedBeforeAnyRequestAndTakenWithItsCa) {
    CInetDown down;
    ASSERT_EQ(down.OpenSession(), 0);
    // The self-signed certificate fails during the TLS handshake, so the peer never gets a request
    // to record.
    EXPECT_EQ(down.Request(peer_.Base() + "hbeat.aspx", nullptr, nullptr), 12055);
    EXPECT_TRUE(peer_.Requests().empty());

    // The peer's own certificate is named as the CA. The logon below reads the settings anew and
    // so accepts it.
    WriteSettings("CAFILE=" + tls_cert_ + "\n");
    FDCAckFunc none = nullptr;
    FDC_SetServerInfo("LP", "Admin", "847", none);
    EXPECT_TRUE(FDC_LogonToServer()) << FDC_GetLastError();
    // Both requests belong to that logon: the session key and the account.
    ASSERT_EQ(peer_.Requests().size(), 2u);
}

}  // namespace
}  // namespace fetchtest
