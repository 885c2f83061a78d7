// The whole start-up against the quote-server peer on loopback, the logon dialog answered by
// the driver: online (the registrations rebuilt in one request, the first layout, the server's
// message), a refusal and a second try, offline with and without a remembered user; the frame's
// logon-again command; and the logged-on frame with its board against the simulated market.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/item_rw.h"
#include "clientdata/session/qv_session.h"
#include "controls/layout/color_list_box.h"
#include "controls/layout/roll_subtitles.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/session_messages.h"
#include "minute/qv_minute.h"
#include "minute/xxdl_view.h"
#include "news/news_api.h"
#include "pane/pane_spt_wnd.h"
#include "platform/sys/tick.h"
#include "terminal/logon_dialog.h"
#include "terminal/main_frame.h"
#include "terminal/news_popup.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/logged_on_frame.h"
#include "terminal/tests/terminal_root.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/quote_sheet_probe.h"
#include "util/logon_info.h"
#include "util/profile_helpers.h"
#include "views/ticker/roll_ib_obj.h"

namespace {

using termtest::Answers;
using termtest::LoggedOnFrameTest;
using termtest::PeerRootTest;

class SchemeObserver : public CQVSession {
public:
    ~SchemeObserver() override { DelClientData(this); }
    void vChangeScheme(const std::string& name) override { schemes.push_back(name); }
    std::vector<std::string> schemes;
};

class StartUpLogonTest : public PeerRootTest {
protected:
    void SetUp() override {
        StartPeer({});
        ASSERT_TRUE(sim.SetText("message", "今日系统维护"));
        ASSERT_TRUE(sim.SetText("highest", "1.0.0"));
        // The shipped markets and one news service.
        root.tree.write(root.tree.sys("QVDM.INI"),
                        "[CONFIG]\nSERVICE=1A 1B\nNEWS_SERVICE=80\n[LOG]\nLOGLEVEL=3\nKEEPDAYS=10\n");
    }

    std::vector<qvtest::QuoteSimRequest> Registrations() {
        std::vector<qvtest::QuoteSimRequest> out;
        for (const qvtest::QuoteSimRequest& r : sim.Requests())
            if (r.function_no == CRegisterSymbolRequest::FUNCID)
                out.push_back(r);
        return out;
    }
};

TEST_F(StartUpLogonTest, OnlineRegistersTheMarketsAndHeadlinesOnceAndOpensTheFirstLayout) {
    SchemeObserver observer;
    CQVSession::AddClientData(&observer);
    CQVTerminalApp app;
    {
        Answers answers(driver);
        LogOnStep(answers);
        answers.Box(IDOK);  // the server's message of the day
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(answers.boxes, std::vector<std::string>{"今日系统维护"});
    }
    CMainFrame* frame = app.Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_TRUE(frame->PumpTimerRunning());
    EXPECT_FALSE(frame->IsFirstOnlineLogonPending());
    EXPECT_EQ(observer.schemes, std::vector<std::string>{"系统盘中选股"});
    char caption[128] = {};
    GetWindowText(frame->m_hWnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "行情分析终端");

    // What the start-up registered reaches the peer: the markets and headlines once, and the
    // news popup's headlines and stories of news service 1. The information bar's indexes, which it
    // registers as it scrolls through them once its scroll time has passed, are left out.
    const std::set<std::string> expected{"26:^MKTSTAT", "27:^MKTSTAT", "128:^HEADLINE", "1:^HEADLINE", "1:^STORY"};
    const std::set<std::string> barIndexes{"27:000001", "26:399001"};
    std::set<std::string> added;
    std::set<std::string> removed;
    // Reads again all the registration requests the peer received until `done` holds.
    auto collect = [&](const std::function<bool()>& done) {
        const uint32_t until = GetTickCount() + 30000;
        do {
            driver.RunUntilIdle();
            added.clear();
            removed.clear();
            for (const qvtest::QuoteSimRequest& r : Registrations()) {
                CRegisterSymbolRequest request;
                ASSERT_TRUE(request.bParse(r.payload.data(), unsigned(r.payload.size())));
                for (const CSymbolInfo& s : request.added) {
                    const std::string name = std::to_string(s.service_id) + ":" + s.symbol_id;
                    if (!barIndexes.count(name))
                        added.insert(name);
                }
                for (const CSymbolInfo& s : request.removed) {
                    const std::string name = std::to_string(s.service_id) + ":" + s.symbol_id;
                    if (!barIndexes.count(name))
                        removed.insert(name);
                }
            }
        } while (!done() && GetTickCount() < until);
    };
    collect([&] { return added == expected; });
    EXPECT_EQ(added, expected);
    EXPECT_TRUE(removed.empty());

    // The popup, gone while online, withdraws its own two at the peer and nothing else.
    qvterm::DestroyNewsPopup();
    const std::set<std::string> popupOwn{"1:^HEADLINE", "1:^STORY"};
    collect([&] { return removed == popupOwn; });
    EXPECT_EQ(removed, popupOwn);
    HWND hwnd = frame->m_hWnd;
    const Closing seen = CloseFrame(app);
    EXPECT_FALSE(::IsWindow(hwnd));
    // Online, the history is offered before leaving; a cancelled download records no save.
    EXPECT_EQ(seen.boxCaptions, (std::vector<std::string>{"退出提示", "提示"}));
    EXPECT_TRUE(seen.downloadCaption == "下载k线数据" || seen.downloadCaption == "转档行情数据")
        << seen.downloadCaption;
    EXPECT_EQ(seen.lastSaveAfter, seen.lastSaveBefore);
}

// A refusal reaches the user through the hidden frame's pump as the server's text and code; the
// dialog comes back usable and a second try logs on.
TEST_F(StartUpLogonTest, ARefusedLogonIsToldAndASecondTryLogsOn) {
    ASSERT_TRUE(sim.SetRefusal("logon_refuse", 1003, "密码错误"));
    CQVTerminalApp app;
    bool buttonsBack = false;
    {
        Answers answers(driver);
        LogOnStep(answers);
        answers.Box(IDOK);  // the refusal
        answers.Dialog([this, &buttonsBack](HWND d) {
            buttonsBack = IsWindowEnabled(GetDlgItem(d, CBaseLogon::IDC_LOGON)) &&
                          IsWindowEnabled(GetDlgItem(d, CBaseLogon::IDC_OFFLINE)) &&
                          IsWindowEnabled(GetDlgItem(d, CBaseLogon::IDC_SETTINGS));
            EXPECT_TRUE(sim.SetRefusal("logon_refuse", 0, ""));
            Press(d, CBaseLogon::IDC_LOGON);
        });
        answers.Box(IDOK);  // the server's message of the day
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(answers.boxes, (std::vector<std::string>{"密码错误(1003)", "今日系统维护"}));
        EXPECT_EQ(answers.captions.at(0), QV_GetProductName()) << "the product's name, as the windows have";
    }
    EXPECT_TRUE(buttonsBack) << "the refusal left the dialog's buttons disabled";
    ASSERT_NE(app.Frame(), nullptr);
    EXPECT_TRUE(DM_bIsConnect());
    size_t logons = 0;
    for (const qvtest::QuoteSimRequest& r : sim.Requests())
        logons += r.function_no == 0x140;
    EXPECT_EQ(logons, 2u);
    CloseFrame(app);
}

TEST_F(LoggedOnFrameTest, TheFirstLayoutsBoardShowsQuotes) {
    CQVTerminalApp app;
    CMainFrame* frame = StartLoggedOn(app);
    ASSERT_NE(frame, nullptr);
    // The first row and one near the page's bottom: under the menu bar and the tool bar the
    // headless screen shows 38 rows (the picture shows the page filled).
    const int kLowerRow = 34;
    auto shown = [frame] {
        return qvtest::RowShowsLastPrice(frame->m_hWnd, 0) && qvtest::RowShowsLastPrice(frame->m_hWnd, kLowerRow);
    };
    EXPECT_TRUE(WaitFor(shown)) << "the first layout's board shows no last price";
    // The plug-ins keep a logger for the life of the process; unloaded at the application's
    // exit, their only pointer to it would go and the leak checker report it. They stay mapped.
    for (const char* lib : {"libQVTabs.so", "libQVBoard.so"})
        EXPECT_NE(dlopen(root.tree.path(std::string("Bin/") + lib).c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE),
                  nullptr)
            << lib << " is not loaded";
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(frame->m_hWnd, "frame_logged_on.png");
    CloseFrame(app);
}

// F6's watch list, a symbol typed into the keyboard wizard, then Escape: the watch list comes
// back with its rows, as the layout was left, not an empty board.
TEST_F(LoggedOnFrameTest, EscapeFromASymbolOpenedOnTheWatchListBringsTheWatchListBack) {
    CQVTerminalApp app;
    CMainFrame* frame = StartLoggedOn(app);
    ASSERT_NE(frame, nullptr);
    auto layout = [frame] {
        std::string name;
        frame->GetCurrentLayoutName(name);
        return name;
    };
    auto rowsShown = [frame] { return qvtest::RowShowsLastPrice(frame->m_hWnd, 0); };

    driver.Key(VK_F1 + 5);  // F6
    ASSERT_TRUE(WaitFor([&] { return layout() == "系统分类报价" && rowsShown(); }))
        << "F6 shows " << layout() << " without quotes";
    for (int key : {int{'6'}, int{'0'}, int{'0'}, int{'0'}, int{'0'}, int{'9'}, VK_RETURN})
        driver.Key(key);
    ASSERT_TRUE(WaitFor([&] { return layout() != "系统分类报价"; })) << "the symbol opened no layout";
    driver.Key(VK_F1 + 4);  // F5: the chart in place of the intraday view
    driver.RunUntilIdle();
    driver.Key(VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return layout() == "系统分类报价" && rowsShown(); }))
        << "Escape leads to " << layout() << (rowsShown() ? " with quotes" : " without quotes");
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(frame->m_hWnd, "frame_watch_list_back.png");
    CloseFrame(app);
}

// The simulated market with a headline every second: market news, then company news, in turn.
class NewsRoadTest : public LoggedOnFrameTest {
protected:
    NewsRoadTest() { peerArgs = {"--market", "--news-every", "1"}; }

    // The news roll of the frame's information bar, or null.
    static CQVRollIBObj* RollOf(CMainFrame* frame) {
        CQVRollIBObj* roll = nullptr;
        for (const auto& object : frame->GetInfoBar().Objects())
            if (auto* r = dynamic_cast<CQVRollIBObj*>(object.get()))
                roll = r;
        return roll;
    }
    // Whether the roll shows a headline of the category named.
    static bool RollShows(const CQVRollIBObj& roll, const std::string& category) {
        for (const std::string& text : roll.ShownTexts())
            if (text.rfind("【" + category + "】", 0) == 0)
                return true;
        return false;
    }
};

// The road of a headline from the quote server to the user, with the shipped settings: the
// information bar's roll lists it with its category, and 【资讯】 of the intraday view lists the
// headlines of the shown symbol.
TEST_F(NewsRoadTest, AHeadlineFromTheQuoteServerRollsInTheInformationBarAndListsInTheIntradayNews) {
    CQVTerminalApp app;
    CMainFrame* frame = StartLoggedOn(app);
    ASSERT_NE(frame, nullptr);
    CQVRollIBObj* roll = RollOf(frame);
    ASSERT_NE(roll, nullptr) << "the shipped information bar has no news roll";
    EXPECT_TRUE(WaitFor([&] { return RollShows(*roll, "市场") && RollShows(*roll, "公司"); }, 60000))
        << "the roll shows " << roll->ShownTexts().size() << " headlines";
    EXPECT_GT(roll->Roll()->GetItemCount(), 0u);

    // A company headline's symbol, as the news module keeps it: on the news service of the
    // symbol's market.
    CSymbolInfo about;
    std::string title;
    std::vector<unsigned char> services;
    NEWSAPI_bGetAllServiceID(services);
    for (unsigned char service : services) {
        qvb::recordset listed;
        ASSERT_TRUE(NEWSAPI_bGetHeadline(listed, service, 0, roll->Date(), false));
        const qvb::fieldinfo* market = listed.get_fieldinfobyitem(6);
        const qvb::fieldinfo* id = listed.get_fieldinfobyitem(7);
        const qvb::fieldinfo* text = listed.get_fieldinfobyitem(8);
        for (unsigned r = 0; market && id && text && r < listed.get_reccount() && about.symbol_id.empty(); ++r) {
            uint8_t s = 0;
            CItemReader(listed.get_fieldbyitem(int(r), 6), market->type, market->length, 0).Read(s);
            if (s == 0)
                continue;
            EXPECT_EQ(s, service) << "a company headline on another market's news service";
            about.service_id = s;
            CItemReader(listed.get_fieldbyitem(int(r), 7), id->type, id->length, 0).Read(about.symbol_id);
            CItemReader(listed.get_fieldbyitem(int(r), 8), text->type, text->length, 0).Read(title);
        }
    }
    ASSERT_FALSE(about.symbol_id.empty()) << "no company headline listed";

    ShowIntraday(frame, about);
    CQVMinute* minute = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        minute = ViewOf<CQVMinute>(frame);
        return minute && !minute->Painter().newsLabel.IsRectEmpty();
    })) << "the intraday view shows no 【资讯】";
    const CPoint label = minute->Painter().newsLabel.CenterPoint();
    SendMessage(minute->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(label.x, label.y));
    CXXDLView* news = nullptr;
    auto listsTitle = [&] {
        news = ViewOf<CXXDLView>(frame);
        if (!news)
            return false;
        for (const XXDLEntry& e : news->Entries())
            if (e.text == title)
                return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(listsTitle)) << (news ? "the news list lacks " : "【资讯】 opened no news list for ") << title;
    std::string name;
    if (news && DM_GetSymbolName(about, name) < 100) {
        EXPECT_EQ(news->GetCaption(), "[" + name + "]实时资讯");
    }
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(frame->m_hWnd, "frame_intraday_news.png");

    // Enter on a headline chosen in the list opens its story as a double click does: a company
    // story is text, shown in a box captioned with its headline. A headline that comes meanwhile
    // lists the rows anew, and the choice with them: the user chooses again.
    ASSERT_NE(news, nullptr);
    std::string chosen;
    std::vector<std::string> opened;
    for (int attempt = 0; attempt < 3 && opened.empty(); ++attempt) {
        HWND list = news->List()->m_hWnd;
        RECT first{};
        if (SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) == LB_ERR)
            continue;
        driver.Click(list, POINT{(first.left + first.right) / 2, (first.top + first.bottom) / 2});
        RunAsTheProgram();
        if (SendMessage(list, LB_GETCURSEL, 0, 0) != 0 || news->Entries().empty())
            continue;
        chosen = news->Entries().back().text;
        Answers answers(driver, 10000);
        answers.Box(IDOK);
        driver.Key(VK_RETURN);
        if (WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); }, 5000))
            opened = answers.captions;
    }
    EXPECT_EQ(opened, std::vector<std::string>{chosen}) << "Enter opened no story";

    // F10's layout keeps the symbol and lists the same headline in its 实时资讯 column.
    SendMessage(frame->m_hWnd, WM_KEYDOWN, VK_F10, 0);
    auto f10Lists = [&] {
        std::string layout;
        frame->GetCurrentLayoutName(layout);
        return layout == "系统F10公告" && listsTitle();
    };
    EXPECT_TRUE(WaitFor(f10Lists))
        << (news ? "F10's news column lacks " : "F10 shows no news column for ") << title;
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(frame->m_hWnd, "frame_f10_news.png");
    CloseFrame(app);
}

// The simulated market whose next headline comes only long after a test has ended.
class LateLogonNewsTest : public NewsRoadTest {
protected:
    LateLogonNewsTest() { peerArgs = {"--market", "--news-every", "600"}; }

    // The number of headlines the simulator has sent, or -1 when it does not say.
    int HeadlinesSent() {
        std::vector<std::string> lines;
        if (!sim.Command("stats", &lines) || lines.empty())
            return -1;
        const size_t at = lines[0].find("headlines=");
        return at == std::string::npos ? -1 : std::atoi(lines[0].c_str() + at + 10);
    }
};

// The day's market headline sent before the logon rolls in the information bar right after it:
// the roll's reload on the market's status asks the server for the day's list, although the news
// popup read that list from the local files first.
TEST_F(LateLogonNewsTest, AMarketHeadlineSentBeforeTheLogonRollsInTheInformationBar) {
    const uint32_t until = GetTickCount() + 60000;
    while (HeadlinesSent() < 1 && GetTickCount() < until)
        Sleep(100);
    ASSERT_EQ(HeadlinesSent(), 1) << sim.LastError();

    CQVTerminalApp app;
    CMainFrame* frame = StartLoggedOn(app);
    ASSERT_NE(frame, nullptr);
    CQVRollIBObj* roll = RollOf(frame);
    ASSERT_NE(roll, nullptr) << "the shipped information bar has no news roll";
    EXPECT_TRUE(WaitFor([roll] { return RollShows(*roll, "市场"); }, 30000))
        << "the roll shows " << roll->ShownTexts().size() << " headlines";
    EXPECT_EQ(HeadlinesSent(), 1) << "a later headline came during the test";
    CloseFrame(app);
}

TEST_F(StartUpLogonTest, OfflineNeedsARememberedUserAndRegistersNothing) {
    struct Case {
        const char* name;
        bool remembered;
        bool starts;
    } cases[] = {{"never logged on", false, false}, {"logged on before", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.remembered) {
            ASSERT_TRUE(QV_SetRememberedLogon("trader1", "", 0));
        }
        CQVTerminalApp app;
        Answers answers(driver);
        answers.Dialog([](HWND d) { Press(d, CBaseLogon::IDC_OFFLINE); });
        if (!c.remembered) {
            answers.Box(IDOK);
        }
        EXPECT_EQ(app.InitInstance() != FALSE, c.starts);
        EXPECT_EQ(answers.boxes,
                  c.remembered ? std::vector<std::string>{} : std::vector<std::string>{"至少登录一次才能脱机浏览."});
        EXPECT_EQ(app.Frame() != nullptr, c.starts);
        EXPECT_TRUE(Registrations().empty());
        CloseFrame(app);
        termtest::DropQuit();
    }
}

TEST_F(StartUpLogonTest, LogonAgainQueuesAReconnectEventOnlyAfterTheFirstOnlineLogon) {
    ASSERT_TRUE(QV_SetRememberedLogon("trader1", "", 0));
    CQVTerminalApp app;
    {
        Answers answers(driver);
        answers.Dialog([](HWND d) { Press(d, CBaseLogon::IDC_OFFLINE); });
        ASSERT_TRUE(app.InitInstance());
    }
    CMainFrame* frame = app.Frame();
    ASSERT_TRUE(frame->IsFirstOnlineLogonPending());
    // Each online logon rebuilds the menu: the automatic ids start at 7000 again, each for the
    // settings key it had at start-up.
    auto menuIds = [frame] {
        std::vector<std::pair<int, CQVAttrTreeNode*>> out;
        std::vector<int> ids;
        frame->MenuCommands().GetCmdIdVec(ids);
        for (int id : ids)
            if (id >= int(ID_MENU_AUTO_FIRST) && id <= 8000)
                out.emplace_back(id, static_cast<CQVTDynCmd<CMainFrame::_tagMICmd, 1>*>(
                                         frame->MenuCommands().GetCmd(id))->m_value.key);
        return out;
    };
    const auto atStart = menuIds();
    ASSERT_FALSE(atStart.empty());
    EXPECT_EQ(atStart.front().first, int(ID_MENU_AUTO_FIRST));
    {
        Answers answers(driver);
        LogOnStep(answers);
        SendMessage(frame->m_hWnd, WM_COMMAND, ID_LOGON_AGAIN, 0);
    }
    EXPECT_EQ(menuIds(), atStart) << "the first online logon";
    EXPECT_FALSE(frame->IsFirstOnlineLogonPending());
    EXPECT_TRUE(DM_bIsConnect());
    qvb::ref_ptr<CEventBase> queued;
    bool reconnect = false;
    while (DM_bGetQueueEvent(queued) && queued)
        reconnect |= queued->type_code == 26;
    EXPECT_FALSE(reconnect) << "the first online logon queues no reconnect event";

    // Disconnect, then log on again: now the frame had been online, so the registrations are
    // rebuilt through a reconnect event on the next tick.
    {
        Answers answers(driver);
        answers.Box(IDOK);
        SendMessage(frame->m_hWnd, WM_COMMAND, ID_DISCONNECT, 0);
        EXPECT_EQ(answers.boxes, std::vector<std::string>{"行情断开"});
        EXPECT_EQ(answers.captions, std::vector<std::string>{QV_GetProductName()});
    }
    EXPECT_FALSE(DM_bIsConnect());
    {
        Answers answers(driver);
        LogOnStep(answers);
        SendMessage(frame->m_hWnd, WM_COMMAND, ID_LOGON_AGAIN, 0);
    }
    EXPECT_TRUE(DM_bIsConnect());
    EXPECT_EQ(menuIds(), atStart) << "a later online logon";
    reconnect = false;
    while (DM_bGetQueueEvent(queued) && queued)
        reconnect |= queued->type_code == 26;
    EXPECT_TRUE(reconnect) << "a later online logon queues the reconnect event";
    CloseFrame(app);
}

}  // namespace
