// The two-stage logon against the quote-server peer: what travels, how each refusal or failure
// ends the session, the drop and re-logon while online, and the keep-alive.
#include <gtest/gtest.h>

#include "base/binary_codec.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/login_messages.h"
#include "feed/tests/session_fixture.h"

namespace {

using feedtest::SessionTest;
using qvtest::QuoteSimRequest;

// Keeps the order in which the peer recorded the requests and mixes its login and data
// connections; a caller that wants one of them still has to look at conn.
std::vector<QuoteSimRequest> of_function(const std::vector<QuoteSimRequest>& all, uint16_t fn) {
    std::vector<QuoteSimRequest> out;
    for (const QuoteSimRequest& r : all) {
        if (r.function_no == fn) {
            out.push_back(r);
        }
    }
    return out;
}

// The peer's answers are set before the logon because its replies carry them. The exchange is then
// four requests: 0x150 to the login server, 0x140 to the data server and two keep-alives of 0x144.
TEST_F(SessionTest, AcceptedLogonCarriesTheLogonIdInEveryLaterFrame) {
    ASSERT_TRUE(sim_.Set("logon_id", "0x5A5A0102"));
    ASSERT_TRUE(sim_.SetText("message", "今日公告"));
    ASSERT_TRUE(sim_.SetText("highest", "3.0.0"));
    ASSERT_TRUE(logon());
    // Waiting for the disconnect as well lets a refused logon fail on the type check below instead
    // of running out the wait.
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->type_code, QVEV_LOGON_RECOVERY);
    EXPECT_EQ(static_cast<CLogonRecoveryEvent*>(e.get())->text, "今日公告");
    EXPECT_EQ(e->service_id, 0);
    EXPECT_EQ(e->symbol_id, "");
    EXPECT_TRUE(NM_bIsConnected());
    EXPECT_EQ(links_.connect_changes.load(), 1);
    EXPECT_EQ(NM_GetHighestVersion(), "3.0.0");

    ASSERT_TRUE(NM_SendAliveRequest());
    ASSERT_TRUE(NM_SendAliveRequest());
    ASSERT_TRUE(sim_.WaitRequests(4, 10000)) << sim_.LastError();
    const std::vector<QuoteSimRequest> all = sim_.Requests();
    // The indices below rest on this count, so it has to stop the test when it fails.
    ASSERT_EQ(all.size(), 4u);

    // The login server hears user, product and version, never the password.
    EXPECT_EQ(all[0].conn, "login");
    EXPECT_EQ(all[0].function_no, 0x150);
    EXPECT_EQ(all[0].logon_id, 0u);
    // Parsed with the client's own message class, so the fields are compared, not their byte
    // layout. The password is then searched for in the raw payload, where it would show in any
    // field.
    CNMSClientLogonRequest nms;
    ASSERT_TRUE(nms.bParse(all[0].payload.data(), static_cast<unsigned>(all[0].payload.size())));
    EXPECT_EQ(nms.user_id, "trader1");
    EXPECT_EQ(nms.product_id, "17");
    EXPECT_EQ(nms.client_version, "2.5.1");
    EXPECT_EQ(all[0].payload.find("s3cret"), std::string::npos);

    // The peer deciphered the logon text with the keys from the settings.
    EXPECT_EQ(all[1].conn, "data");
    EXPECT_EQ(all[1].function_no, 0x140);
    EXPECT_EQ(all[1].logon_id, 0u);
    // rfind from position 0 can match only at the start, so this is a prefix test. The text goes
    // on with the port of the client's end, which differs from run to run; past the prefix only
    // the closing line feed is checked.
    EXPECT_EQ(all[1].logon_text.rfind("UID=trader1\nPWD=s3cret\nPID=17\nCV=2.5.1\nIP=127.0.0.1:", 0), 0u)
        << all[1].logon_text;
    EXPECT_EQ(all[1].logon_text.back(), '\n');

    // Both logon requests went out with id 0, as no id had been given yet; from here on the frames
    // carry the one from the data server's reply.
    for (size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(all[i].function_no, 0x144);
        EXPECT_EQ(all[i].logon_id, 0x5A5A0102u);
        EXPECT_EQ(all[i].payload, "");
    }
    // The two keep-alives are alike in function, id and empty body; the sequence number is what
    // tells them apart.
    EXPECT_NE(all[2].tx_seq, all[3].tx_seq);
}

TEST_F(SessionTest, LogonKeysComeFromTheSettings) {
    // Keys changed in QVSOCK.INI: the peer, started with the defaults, cannot read the text.
    write_sock_ini("[LOGON]\nREQUEST_KEY=0011223344556677\n");
    // True says only that the logon was started. No event is awaited, because what the peer makes
    // of the unreadable text is not fixed; its second request is the data server logon examined
    // here.
    ASSERT_TRUE(logon());
    ASSERT_TRUE(sim_.WaitRequests(2, 10000)) << sim_.LastError();
    // Deciphered with the wrong keys the text is noise, which now and then passes the padding check.
    EXPECT_EQ(sim_.Requests()[1].logon_text.find("UID=trader1"), std::string::npos)
        << sim_.Requests()[1].logon_text;
}

// Every way the logon can end before it is online: one disconnect event, no connection left.
TEST_F(SessionTest, RefusalsAndFailuresEndTheSessionWithOneDisconnectEvent) {
    // The script sets up the peer's behaviour, and code and text are what the single disconnect
    // event must then carry.
    struct Case {
        const char* name;
        std::function<void(qvtest::QuoteSim&)> script;
        int32_t code;
        std::string text;
    };
    // Codes 5, 9 and 77 are the peer's own and must arrive unchanged, with an empty text staying
    // empty. The other rows script no refusal, so their codes and texts come from the client: 0
    // for a plain drop, 107 for a failed connection, 2000 for an unreadable reply, 2001 for an
    // unusable data address.
    const Case cases[] = {
        {"login server refuses", [](qvtest::QuoteSim& s) { s.SetRefusal("nms_refuse", 5, "用户已过期"); }, 5,
         "用户已过期"},
        {"data server refuses", [](qvtest::QuoteSim& s) { s.SetRefusal("logon_refuse", 9, "密码错误"); }, 9,
         "密码错误"},
        {"refusal without text or row", [](qvtest::QuoteSim& s) { s.SetRefusal("logon_refuse", 77, ""); }, 77,
         ""},
        {"data server drops after the logon request", [](qvtest::QuoteSim& s) { s.Set("drop_after", "1"); },
         0, ""},
        {"reply body not Base64", [](qvtest::QuoteSim& s) { s.Set("logon_bad_body", "1"); }, 2000,
         "服务端的登陆应答无法识别"},
        {"first data connection fails",
         [](qvtest::QuoteSim& s) { s.SetText("data_address", qvtest::DeadLoopbackAddress()); }, 107,
         "无法连接到服务端"},
        {"data address with a path", [](qvtest::QuoteSim& s) { s.SetText("data_address", "127.0.0.1:80/x"); },
         2001, "行情主站没有给出可用的数据服务器"},
        {"data address without port", [](qvtest::QuoteSim& s) { s.SetText("data_address", "127.0.0.1"); },
         2001, "行情主站没有给出可用的数据服务器"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A peer of its own for each case keeps one script from reaching into the next. It listens
        // on its own port, so the settings file has to be written again before the logon.
        qvtest::QuoteSim sim;
        ASSERT_TRUE(sim.Start(feedtest::sim_keys())) << sim.LastError();
        newstest::write_file(root_.path("Sys/QVSOCK.INI"),
                             "[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\n"
                             "SERVER_PORT_1=" +
                                 std::to_string(sim.LoginPort()) + "\n");
        c.script(sim);
        // The logon starts well in each case, even where the login server refuses; the failure is
        // told later, by the event.
        ASSERT_TRUE(logon());
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
        ASSERT_TRUE(e);
        ASSERT_EQ(e->type_code, QVEV_DISCONNECT);
        EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->code, c.code);
        EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->text, c.text);
        // The platform falls back to started, not closed, so a new logon is possible without
        // closing it first.
        EXPECT_EQ(CSNetPlatform::GetInstance()->GetState(), CSNetPlatform::kStarted);
        EXPECT_FALSE(NM_bIsConnected());
        // The loop does not reset this counter, so zero also holds for the cases already run: a
        // session that never came online reports no change.
        EXPECT_EQ(links_.connect_changes.load(), 0);
        EXPECT_FALSE(NM_SendAliveRequest());  // no data connection is left
        // Closed while this case's peer still lives, and the queue emptied, so that no leftover
        // event is taken for the next case's.
        NM_CloseNetPlatform();
        QvClearEvents();
    }
}

// The logon text is made of KEY=value lines, so a line break inside a value would start a line of
// its own: the user "a\nPWD=x" would read as UID=a followed by PWD=x. Each bad value is tried in
// each of the four arguments.
TEST_F(SessionTest, LogonValuesWithLineBreaksOrNulAreRefusedBeforeSending) {
    // The length is given for the last value because a string built from the bare literal would
    // end at the NUL and be the harmless "a".
    const std::string bad[] = {"a\nPWD=x", "a\rb", std::string("a\0b", 3)};
    for (const std::string& v : bad) {
        EXPECT_FALSE(NM_InitNetPlatform(v, "p", "1", "1"));
        EXPECT_FALSE(NM_InitNetPlatform("u", v, "1", "1"));
        EXPECT_FALSE(NM_InitNetPlatform("u", "p", v, "1"));
        EXPECT_FALSE(NM_InitNetPlatform("u", "p", "1", v));
    }
    EXPECT_EQ(CSNetPlatform::GetInstance()->GetState(), CSNetPlatform::kClosed);
    ASSERT_TRUE(sim_.Command("requests"));
    EXPECT_TRUE(sim_.Requests().empty());
}

TEST_F(SessionTest, AStalledLoginServerLeavesTheSessionWaiting) {
    ASSERT_TRUE(sim_.Set("stall", "1"));
    ASSERT_TRUE(logon());
    ASSERT_TRUE(sim_.WaitRequests(1, 10000)) << sim_.LastError();
    // The state is set once the request is sent, after the peer may already have it.
    EXPECT_TRUE(feedtest::wait_for([] { return CSNetPlatform::GetInstance()->GetState() == CSNetPlatform::kNMSLogonSent; }))
        << "the request went out, and the session never came to wait for its answer";
    // The half second only shows that no event comes that soon; the state checked after it shows
    // that the session is still waiting for the reply.
    EXPECT_FALSE(next_event({QVEV_DISCONNECT, QVEV_LOGON_RECOVERY}, 500));
    EXPECT_EQ(CSNetPlatform::GetInstance()->GetState(), CSNetPlatform::kNMSLogonSent);
}

TEST_F(SessionTest, NoServerConfiguredFailsAtOnceWithoutAnEvent) {
    // The address is there but SERVER_PORT_1 is not, which leaves no server to try. The logon
    // itself returns false then, unlike failures met once connecting has begun, which come as
    // events.
    newstest::write_file(root_.path("Sys/QVSOCK.INI"),
                         "[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\n");
    EXPECT_FALSE(logon());
    EXPECT_EQ(CSNetPlatform::GetInstance()->GetState(), CSNetPlatform::kClosed);
    EXPECT_FALSE(next_event({QVEV_DISCONNECT}, 300));
}

// A second start is not ignored: it returns false and takes the running session down with it.
// Callers must close or wait for the end of a session before they log on again.
TEST_F(SessionTest, StartingWhileASessionRunsClosesThePlatform) {
    go_online();
    EXPECT_FALSE(logon());
    EXPECT_EQ(CSNetPlatform::GetInstance()->GetState(), CSNetPlatform::kClosed);
    EXPECT_FALSE(NM_bIsConnected()) << "a closed platform still reports a connection";
}

TEST_F(SessionTest, ClosingAnOnlineSessionClearsTheConnectedFlag) {
    go_online();
    ASSERT_TRUE(NM_bIsConnected());
    NM_CloseNetPlatform();
    // Read straight after the close without waiting, so both flags must be down by the time the
    // close returns.
    EXPECT_FALSE(NM_bIsConnected());
    EXPECT_FALSE(DM_bIsConnect());
}

TEST_F(SessionTest, DropWhileOnlineAbsorbsThreeErrorsAndEndsAtTheFourth) {
    CSNetPlatform::SetDataReconnectMs(150);
    go_online();
    // Listening stops before the drop; the other way round a reconnection could slip in between
    // and succeed.
    ASSERT_TRUE(sim_.ListenData(false));
    ASSERT_TRUE(sim_.DropData());
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_DISCONNECT, QVEV_RECONNECT});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->type_code, QVEV_DISCONNECT);
    EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->code, 107);
    // The count stands at 4 when the first event arrives: three errors passed without one, and the
    // fourth ended the session.
    EXPECT_EQ(CSNetPlatform::GetInstance()->GetRetryCount(), 4);
    EXPECT_FALSE(NM_bIsConnected());
    EXPECT_EQ(links_.connect_changes.load(), 2);  // the logon, then the end
}

TEST_F(SessionTest, ReLogonAfterADropPostsReconnectAndAsksForMarketStatus) {
    CSNetPlatform::SetDataReconnectMs(150);
    go_online();
    // A new id, set before the drop, so that the id held afterwards can only come from the second
    // logon reply.
    ASSERT_TRUE(sim_.Set("logon_id", "4242"));
    ASSERT_TRUE(sim_.DropData());
    // The first-logon event is awaited too, so a re-logon wrongly reported as a first one fails on
    // the type check.
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_DISCONNECT, QVEV_RECONNECT, QVEV_LOGON_RECOVERY});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->type_code, QVEV_RECONNECT);
    EXPECT_TRUE(NM_bIsConnected());
    EXPECT_EQ(links_.status_requests.load(), 1);
    // One change from the first logon; the drop and the re-logon together add just one more.
    EXPECT_EQ(links_.connect_changes.load(), 2);
    EXPECT_EQ(CSNetPlatform::GetInstance()->GetLogonID(), 4242u);
    const std::vector<QuoteSimRequest> logons = of_function(sim_.Requests(), 0x140);
    ASSERT_EQ(logons.size(), 2u);
    // The re-logon starts again from id 0 and does not carry the id of the session that was lost.
    EXPECT_EQ(logons[1].logon_id, 0u);
}

// A server that ends every data session right after its logon is logged on to a few times, then
// the user is told once and no further logon is made.
TEST_F(SessionTest, SessionsThatEndBeforeAnyDataAreToldOnceAfterAFewLogons) {
    CSNetPlatform::SetDataReconnectMs(150);
    go_online();
    EXPECT_TRUE(NM_bIsOnline());
    // Set only once the first session is online, so that it is the sessions after the drop that
    // end right after their logon.
    ASSERT_TRUE(sim_.Set("close_after_logon", "1"));
    ASSERT_TRUE(sim_.DropData());
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_DISCONNECT});
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->code, kSessionNoData);
    EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->text, "服务端每次登录后即断开连接，未收到行情数据");
    EXPECT_FALSE(NM_bIsConnected());
    EXPECT_FALSE(NM_bIsOnline());
    // Asks the peer afresh at each call, so that the counts before and after the pause can be
    // compared.
    auto logons = [this] {
        size_t n = 0;
        for (const QuoteSimRequest& r : of_function(sim_.Requests(), 0x140))
            n += r.conn == "data";
        return n;
    };
    // The count takes in the logon made by go_online, so the limit covers the first session as
    // well as the reconnections.
    EXPECT_EQ(logons(), size_t(CSNetPlatform::kFruitlessLogons));
    Sleep(600);  // four reconnection periods
    EXPECT_EQ(logons(), size_t(CSNetPlatform::kFruitlessLogons)) << "logged on again after telling";
    EXPECT_FALSE(next_event({QVEV_DISCONNECT, QVEV_RECONNECT}, 200)) << "told more than once";
}

// A session that served data before it dropped is re-established however often it drops.
TEST_F(SessionTest, SessionsThatServeDataAreReestablishedAfterEveryDrop) {
    CSNetPlatform::SetDataReconnectMs(150);
    go_online();
    // One drop more than the limit: with the first logon that makes kFruitlessLogons + 2 logons,
    // which would end in a disconnect if served data did not clear the count.
    for (int drop = 1; drop <= CSNetPlatform::kFruitlessLogons + 1; ++drop) {
        SCOPED_TRACE(drop);
        ASSERT_TRUE(sim_.Send(0x3002, 1, "", "not a headline"));  // any message past the session's own
        ASSERT_TRUE(sim_.DropData());
        qvb::ref_ptr<CEventBase> e = next_event({QVEV_DISCONNECT, QVEV_RECONNECT});
        ASSERT_TRUE(e);
        ASSERT_EQ(e->type_code, QVEV_RECONNECT);
        EXPECT_TRUE(NM_bIsOnline());
    }
}

// A server that stops in the middle of a frame (one that trickles its bytes and is replaced): the
// reconnection's logon reply starts a stream of its own instead of completing the frame cut off.
TEST_F(SessionTest, AFrameCutOffByADropIsForgottenByTheReconnection) {
    CSNetPlatform::SetDataReconnectMs(150);
    go_online();
    // A frame announcing 1,000 bytes more than the 25 sent: more than any reply of the next session.
    const std::string cut = "send 0x3002 1 - " + qvtest::QuoteSim::Hex(std::string(1000, 'h')) + " cut=25";
    // The reader is left waiting for the rest of this frame. If those bytes outlived the
    // connection, the next logon reply would be taken for the missing part and no event would
    // follow.
    ASSERT_TRUE(sim_.Command(cut)) << sim_.LastError();
    ASSERT_TRUE(sim_.DropData());
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_DISCONNECT, QVEV_RECONNECT});
    ASSERT_TRUE(e) << "the logon reply after the cut frame was never read";
    ASSERT_EQ(e->type_code, QVEV_RECONNECT);
    EXPECT_TRUE(NM_bIsOnline());
    // One logon for each connection: the reconnection succeeded at its first attempt.
    EXPECT_EQ(of_function(sim_.Requests(), 0x140).size(), 2u);
}

TEST_F(SessionTest, KeepAliveRefusalInTheFirstOnlineSessionClearsTheFlag) {
    go_online();
    ASSERT_TRUE(NM_bIsConnected());
    ASSERT_TRUE(sim_.SetRefusal("alive_refuse", 31, "会话已失效"));
    ASSERT_TRUE(NM_SendAliveRequest());
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_DISCONNECT});
    ASSERT_TRUE(e);
    EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->code, 31);
    EXPECT_EQ(static_cast<CDisconnectEvent*>(e.get())->text, "会话已失效");
    EXPECT_FALSE(NM_bIsConnected());
    EXPECT_EQ(links_.connect_changes.load(), 2);
    // A refusal is an answer, not a connection error: it ends the session at once and leaves the
    // retry count alone.
    EXPECT_EQ(CSNetPlatform::GetInstance()->GetRetryCount(), 0);
}

TEST_F(SessionTest, RestartAfterASessionErrorConnectsTheLoginServerAgain) {
    ASSERT_TRUE(sim_.SetRefusal("logon_refuse", 9, "x"));
    ASSERT_TRUE(logon());
    ASSERT_TRUE(next_event({QVEV_DISCONNECT}));
    ASSERT_EQ(CSNetPlatform::GetInstance()->GetState(), CSNetPlatform::kStarted);
    ASSERT_TRUE(sim_.Command("set logon_refuse 0"));
    // No close in between: from the started state a logon is accepted, while an online session
    // would be closed by it.
    ASSERT_TRUE(logon());
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type_code, QVEV_LOGON_RECOVERY);
}

TEST(ServerAddress, OnlyAHostOrIPv4AddressWithAPortIsUsed) {
    struct Case {
        const char* address;
        bool ok;
    };
    // The port bounds are tried on both sides, 65535 against 65536, and 0 is refused. "000080"
    // would be 80 by value, so the length of the digits counts too. Bracketed IPv6 addresses are
    // refused.
    const Case cases[] = {
        {"127.0.0.1:8000", true}, {"quote-1.example.cn:443", true},
        {"10.0.0.1:65535", true}, {"10.0.0.1:65536", false},
        {"10.0.0.1:0", false},    {"10.0.0.1", false},
        {":80", false},           {"[::1]:80", false},
        {"host:80/path", false},  {"a b:80", false},
        {"host:8x", false},       {"", false},
        {"-host:80", false},      {"host:000080", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NM_bUsableServerAddress(c.address), c.ok) << c.address;
    }
}

}  // namespace

namespace {

std::string socks5_connect(uint16_t port) {
    const char request[] = {
        5, 1, 0, 1, 127, 0, 0, 1, static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
    // Built with its size, since the request holds zero bytes and a string made from the pointer
    // alone would stop after two.
    return std::string(request, sizeof request);
}

TEST_F(SessionTest, LogsOnThroughASocks5Proxy) {
    const std::string ok = std::string("\x05\x00\x00\x01\x09\x09\x09\x09\x00\x50", 10);
    // With no user configured the greeting is three bytes offering only method 0, and the connect
    // request is ten; the reads must match these sizes for the script to move on.
    auto script = [&](uint16_t target) {
        return std::vector<qvtest::ProxyStep>{
            qvtest::ProxyStep::Read(3), qvtest::ProxyStep::Write(std::string("\x05\x00", 2)),
            qvtest::ProxyStep::Read(10), qvtest::ProxyStep::Write(ok), qvtest::ProxyStep::Relay(target)};
    };
    qvtest::FakeProxy proxy(
        std::vector<std::vector<qvtest::ProxyStep>>{script(sim_.LoginPort()), script(sim_.DataPort())});
    ASSERT_TRUE(proxy.Start());
    write_sock_ini("[PROXY]\nPROXY_TYPE=2\nPROXY_NAME=127.0.0.1\nPROXY_PORT=" + std::to_string(proxy.Port()) +
                   "\n");
    ASSERT_TRUE(logon());
    qvb::ref_ptr<CEventBase> e = next_event({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->type_code, QVEV_LOGON_RECOVERY);
    EXPECT_EQ(proxy.Accepted(), 2u);
    const std::string greeting("\x05\x01\x00", 3);
    // Holds the handshakes alone, in order of connection, login server first; the relayed traffic
    // is not part of it.
    EXPECT_EQ(proxy.Received(),
              greeting + socks5_connect(sim_.LoginPort()) + greeting + socks5_connect(sim_.DataPort()));
    const std::vector<qvtest::QuoteSimRequest> all = sim_.Requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].function_no, 0x140);
    EXPECT_NE(all[1].logon_text.find("\nIP=127.0.0.1:"), std::string::npos);
}

}  // namespace

namespace {

// The close does not work through the messages that arrived: handled one by one they would take
// fifty seconds, far longer than a close takes even on a loaded machine.
TEST_F(SessionTest, ClosingWhileMessagesArriveReturnsPromptly) {
    go_online();
    CMarketStatusBroadcast message(0, CSymbolInfo(0x21, "^MKTSTAT"));
    CMarketStatus status;
    status.status_text = "Trading";
    status.market_date = qvb::xdate(20240315);
    status.state = 2;
    message.SetMarketStatus(status);
    qvb::bbdata_t body;
    message.vCombine(body);
    // Set before the messages go out, so the first one is already slow: 2,000 of them at 25 ms
    // make the fifty seconds, and the limit below is half of that.
    links_.handle_ms = 25;
    ASSERT_TRUE(sim_.Send(0x2F08, 0x21, "^MKTSTAT",
                          std::string(reinterpret_cast<const char*>(body.get_ptr()), body.get_len()), false, -1,
                          2000));
    // The close has to meet a handler at work; without this wait it might come before any message
    // had arrived and prove nothing.
    ASSERT_TRUE(feedtest::wait_for([&] { return !links_.handled().empty(); })) << "the messages are being handled";
    const uint32_t start = GetTickCount();
    NM_CloseNetPlatform();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    EXPECT_LT(GetTickCount() - start, 25000u);
    EXPECT_LT(links_.handled().size(), 2000u) << "the close worked through the arrived messages";
    EXPECT_FALSE(CSNetPlatform::CurrentInstance());
}

TEST_F(SessionTest, NoPasswordOrLogonTextReachesTheLogs) {
    go_online();
    // Closed before the logs are read, so that lines written during the close are searched too.
    NM_CloseNetPlatform();
    std::string logs;
    // With the error code a missing Log directory gives an empty walk instead of an exception. The
    // logs would then be empty and the two searches for secrets would pass on nothing, which is
    // why a line known to be logged is looked for first.
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path("Log"), ec)) {
        if (entry.is_regular_file()) {
            logs += newstest::read_file(entry.path().string());
        }
    }
    EXPECT_NE(logs.find("data server 127.0.0.1:"), std::string::npos);  // the address is logged
    EXPECT_EQ(logs.find("s3cret"), std::string::npos);
    EXPECT_EQ(logs.find("PWD="), std::string::npos);
}

}  // namespace
