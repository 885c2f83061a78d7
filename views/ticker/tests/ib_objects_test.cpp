// The shipped bar's objects against the real feed and the quote peer: the index quote and its
// scrolling on the test clock, online and offline, its double click, the connection flag on logon
// and loss, the alert button and the picture of the whole bar.
#include "views/ticker/tests/ticker_fixture.h"

#include "controls/layout/gif_picture.h"
#include "base/market_status_messages.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/data_events.h"
#include "screener/alert_dlg.h"
#include "screener/screener_api.h"
#include "views/ticker/ib_objects.h"
#include "views/ticker/index_ib_obj.h"
#include "views/ticker/roll_ib_obj.h"

namespace tickertest {
namespace {

const CSymbolInfo kShanghaiIndex(kShanghai, "000001");
const CSymbolInfo kShenzhenIndex(kShenzhen, "399001");

std::string Name(const CSymbolInfo& s) {
    return std::to_string(s.service_id) + ":" + s.symbol_id;
}

TEST_F(BarPeerTest, TheShippedBarShowsItsSevenObjectsAndTheIndexQuote) {
    LogOn();
    ASSERT_TRUE(host_.Make(1024, 300));
    driver_.RunUntilIdle();
    std::vector<std::string> kinds;
    for (const auto& o : host_.bar->Objects())
        kinds.push_back(o->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(kinds, (std::vector<std::string>{"CQVLogoIBObj", "CQVIndexIBObj", "CQVRollIBObj", "CQVTimeIBObj",
                                               "CSConnectFlagIBObj", "CQVAlertFlagIBObj", "CQVLayoutIBObj"}));
    EXPECT_EQ(host_.bar->BarHeight(), 22);
    EXPECT_EQ(host_.BarRect(), CRect(0, 300 - 22, 1024, 300));
    EXPECT_TRUE(host_.ObjectsOf<CQVLogoIBObj>()[0]->Loaded()) << "the logo from the program folder";
    EXPECT_TRUE(host_.ObjectsOf<CQVAlertFlagIBObj>()[0]->HasBitmap()) << "bitmap 24000 of the library";

    CQVIndexIBObj* index = host_.ObjectsOf<CQVIndexIBObj>()[0];
    EXPECT_EQ(index->Shown(), kShanghaiIndex);
    EXPECT_TRUE(DM_bIsSymbolRegistered(kShanghai, "000001"));
    AnswerQuote(kShanghaiIndex, {{505, 3050.12}, {184, 12.5}, {185, 0.41}, {420, 150000000.0}}, "上证指数");
    int decimals = 0;
    ASSERT_TRUE(PumpUntil([&] { return index->ReadQuote(&decimals).amount > 0; }));
    const qvticker::IndexQuote q = index->ReadQuote(&decimals);
    EXPECT_EQ(q.name, "上证指数");
    EXPECT_DOUBLE_EQ(q.price, 3050.12);
    EXPECT_DOUBLE_EQ(q.change, 12.5);
    EXPECT_EQ(qvticker::AmountText(q.amount), "1.50亿");

    // A rise: price, change and percent in "Up" and nothing in "Down" between the name and amount.
    CQVSession::ChangeScheme("系统行情报价-表");
    host_.Pixel(driver_, 0, 0);
    CClientDC dc(host_.bar.get());
    CRect inner;
    index->GetRect(&inner);
    const int w = inner.Width() / 5;
    const COLORREF up = QV_GetSysColor("Up", RGB(255, 0, 0)), down = QV_GetSysColor("Down", RGB(0, 255, 0));
    int ups = 0, downs = 0;
    for (int x = inner.left + w; x < inner.left + 4 * w; ++x)
        for (int y = inner.top; y < inner.bottom; ++y) {
            const COLORREF c = dc.GetPixel(x, y);
            ups += c == up;
            downs += c == down;
        }
    EXPECT_GT(ups, 20);
    EXPECT_EQ(downs, 0);
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host_.frame->m_hWnd, "info_bar.png").empty());
}

TEST_F(BarPeerTest, TheIndexScrollsEveryScrollWaitSecondsWithOneRegistrationAtATime) {
    LogOn();
    const struct Case {
        int wait;
        std::vector<std::string> shown;  // after 4 s, 5 s, 10 s
    } cases[] = {
        {0, {"27:000001", "27:000001", "27:000001"}},
        {5, {"27:000001", "26:399001", "27:000001"}},
    };
    for (const Case& c : cases) {
        QVS_SetIntAttr(index_, "ScrollWait", c.wait);
        ASSERT_TRUE(host_.Make());
        CQVIndexIBObj* index = host_.ObjectsOf<CQVIndexIBObj>()[0];
        EXPECT_EQ(index->Scrolling(), c.wait > 0) << c.wait;
        std::vector<std::string> shown;
        for (uint32_t step : {4000u, 1000u, 5000u}) {
            Advance(step);
            shown.push_back(Name(index->Shown()));
            EXPECT_EQ(index->GetRegisteredSymbols().size(), 1u) << c.wait;
            EXPECT_TRUE(DM_bIsSymbolRegistered(index->Shown().service_id, index->Shown().symbol_id));
        }
        EXPECT_EQ(shown, c.shown) << "ScrollWait " << c.wait;
        if (c.wait) {
            EXPECT_FALSE(DM_bIsSymbolRegistered(kShenzhen, "399001")) << "the index left behind is given up";
        }
        host_.Destroy();
        driver_.RunUntilIdle();
    }
    EXPECT_FALSE(DM_bIsSymbolRegistered(kShanghai, "000001")) << "a deleted bar holds nothing";
}

TEST_F(BarPeerTest, OfflineTheIndexStaysAndTheFlagFollowsLogonAndLoss) {
    QVS_SetIntAttr(index_, "ScrollWait", 5);
    ASSERT_TRUE(host_.Make());
    CQVIndexIBObj* index = host_.ObjectsOf<CQVIndexIBObj>()[0];
    CSConnectFlagIBObj* flag = host_.ObjectsOf<CSConnectFlagIBObj>()[0];
    EXPECT_EQ(flag->Status(), 0);
    Advance(12000);
    EXPECT_EQ(index->Shown(), kShanghaiIndex) << "never scrolls offline";

    // The peer answers a market status request with a trading day.
    CMarketStatusResponse answer;
    CMarketStatus trading;
    trading.status_text = "Trading";
    trading.market_date = qvb::xdate(20240307);
    trading.time = qvb::xtime(93000);
    trading.state = 2;
    answer.statuses = {trading};
    LogOn();
    ASSERT_TRUE(sim_.Seed(CMarketStatusRequest::FUNCID, CMarketStatusResponse::FUNCID, Body(answer)));
    ASSERT_TRUE(PumpUntil([&] { return flag->Status() == 2; })) << "the logon reply";
    EXPECT_FALSE(DM_bIsSymbolRegistered(kShanghai, "000001")) << "registered before any market status";
    // What the program does once logged on (its module was initialised offline).
    ASSERT_TRUE(DM_bInitialMarketStatus());
    ASSERT_TRUE(PumpUntil([&] { return DM_bIsSymbolRegistered(kShanghai, "000001"); }))
        << "registered on the market status recovery";
    Advance(5000);
    EXPECT_EQ(index->Shown(), kShenzhenIndex) << "scrolls once connected";

    // The loss as the session reports it once its reconnects have failed.
    qvb::ref_ptr<CEventBase> lost(new CDisconnectEvent);
    CQVSession::ProcessDataEvent(lost);
    EXPECT_EQ(flag->Status(), 0) << "the connection loss";
}

// Between its events the flag shows the session as it is: off while a session dropped online is
// being re-established (the module still reports a connection then), on once it is logged on again.
TEST_F(BarPeerTest, TheConnectionFlagIsOffWhileADroppedSessionIsReestablished) {
    ASSERT_TRUE(host_.Make());
    CSConnectFlagIBObj* flag = host_.ObjectsOf<CSConnectFlagIBObj>()[0];
    // The transport reconnects 5 s after the drop; four refusals end the session, twenty seconds on.
    LogOn();
    ASSERT_TRUE(PumpUntil([&] { return flag->Status() == 2; })) << "the logon reply";
    ASSERT_TRUE(sim_.ListenData(false));
    ASSERT_TRUE(sim_.DropData());
    ASSERT_TRUE(PumpUntil([] { return !NM_bIsOnline(); }));
    Advance(CSConnectFlagIBObj::kCheckMs);
    EXPECT_EQ(flag->Status(), 0) << "a dropped session shown as connected";
    EXPECT_TRUE(DM_bIsConnect()) << "the module stopped reporting a connection: the case is not the one meant";
    ASSERT_TRUE(sim_.ListenData(true));
    // The transport's retry follows the test clock; the logon that follows, the peer.
    for (int step = 0; step < 300 && flag->Status() != 2; ++step) {
        Advance(1000);
        Sleep(20);
    }
    EXPECT_EQ(flag->Status(), 2) << "logged on again, shown off";
    EXPECT_TRUE(NM_bIsOnline());
}

// The flag turns on at every logon the session makes by itself, whatever ended the one before: a
// drop between two messages, or one in the middle of a frame (a server that trickles its bytes,
// replaced by another on the same ports).
TEST_F(BarPeerTest, TheConnectionFlagTurnsOnAtEveryReLogonWhateverEndedTheSession) {
    const struct Case {
        const char* ended;
        std::string before_drop;  // a peer command
    } cases[] = {
        {"between two messages", ""},
        {"in the middle of a frame", "send 0x3002 1 - " + qvtest::QuoteSim::Hex(std::string(1000, 'h')) + " cut=25"},
    };
    ASSERT_TRUE(host_.Make());
    CSConnectFlagIBObj* flag = host_.ObjectsOf<CSConnectFlagIBObj>()[0];
    LogOn();
    ASSERT_TRUE(PumpUntil([&] { return flag->Status() == 2; })) << "the logon reply";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ended);
        if (!c.before_drop.empty()) {
            ASSERT_TRUE(sim_.Command(c.before_drop)) << sim_.LastError();
        }
        ASSERT_TRUE(sim_.DropData());
        ASSERT_TRUE(PumpUntil([] { return !NM_bIsOnline(); }));
        // The transport's retry follows the test clock; the logon that follows, the peer (30 s at most).
        for (int step = 0; step < 1500 && !(NM_bIsOnline() && flag->Status() == 2); ++step) {
            Advance(1000);
            Sleep(20);
        }
        EXPECT_TRUE(NM_bIsOnline()) << "not logged on again";
        EXPECT_EQ(flag->Status(), 2) << "logged on again, shown off";
    }
}

TEST_F(BarPeerTest, ADoubleClickOnTheIndexPostsTheIntradayLayoutThenTheSymbol) {
    LogOn();
    ASSERT_TRUE(host_.Make());
    driver_.RunUntilIdle();
    const CRect index = host_.ObjectsOf<CQVIndexIBObj>()[0]->GetCellRect();
    const CRect layout = host_.ObjectsOf<CQVLayoutIBObj>()[0]->GetCellRect();
    host_.bar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(layout.left + 5, layout.top + 5));
    driver_.RunUntilIdle();
    EXPECT_TRUE(host_.frame->posted.empty()) << "the layout name does nothing";
    host_.bar->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(index.left + 5, index.top + 5));
    driver_.RunUntilIdle();
    EXPECT_EQ(host_.frame->posted, (std::vector<std::string>{"layout 系统分时图", "symbol 27:000001"}));
}

TEST_F(BarPeerTest, TheAlertButtonShowsTheAlertWindow) {
    LogOn();
    ASSERT_TRUE(host_.Make());
    driver_.RunUntilIdle();
    ASSERT_EQ(InitAlert(host_.frame->m_hWnd), 1);
    CQVAlertDlg* alerts = AlertWindow();
    ASSERT_NE(alerts, nullptr);
    EXPECT_FALSE(alerts->IsWindowVisible());
    CWnd* button = host_.ObjectsOf<CQVAlertFlagIBObj>()[0]->GetWindow();
    EXPECT_EQ(button->GetDlgCtrlID(), 1000000);
    button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    driver_.RunUntilIdle();
    EXPECT_TRUE(alerts->IsWindowVisible());
}

}  // namespace
}  // namespace tickertest
