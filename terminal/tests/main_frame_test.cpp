// The main frame over the shipped settings: its window class and layout-window client, the pump
// budget and layout colours read from the settings, the timer's pump, closing with its question,
// what survives a close and a new start, and the logon-again and disconnect commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/event_queue.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/session/messages/data_events.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/cmd_target.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "skin/custom_title.h"
#include "study/study_info.h"
#include "terminal/main_frame.h"
#include "terminal/terminal_app.h"
#include "terminal/tests/terminal_root.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

namespace {

using termtest::Answers;
using termtest::TerminalRoot;

class FrameObserver : public CQVSession {
public:
    // The tests declare the observer as a local after Make(), so it leaves the session here,
    // before TearDown destroys the window. Otherwise the session would be left with a pointer to a
    // dead stack object.
    ~FrameObserver() override { DelClientData(this); }
    void vDisconectToServer(int code, const std::string& text) override {
        // Code and text are joined with single blanks, so code 0 with an empty text is noted as
        // "disconnect 0 ", trailing blank included.
        seen.push_back("disconnect " + std::to_string(code) + " " + text);
    }
    void vChangeScheme(const std::string& name) override { seen.push_back("scheme " + name); }
    std::vector<std::string> seen;
};

// The key below parent, made when it is not there.
CQVAttrTreeNode* Key(CQVAttrTreeNode* parent, const char* name) {
    // Calls nest from the root down: Key(Key(root, "Layout"), "Face") makes both levels when
    // neither exists.
    CQVAttrTreeNode* key = QVS_GetKey(parent, name);
    return key ? key : QVS_CreateKey(parent, name);
}

class UiState : public CCmdUI {
public:
    // Notes the decision of the command's update handler instead of changing a menu item.
    void Enable(BOOL on) override { enabled = on != FALSE; }
    bool enabled = false;
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A queue left over from an earlier test goes first, so each test starts with an empty
        // one. When an ASSERT here fails, gtest skips the test body and still runs TearDown.
        QvDestroyEventQueue();
        ASSERT_TRUE(QvInitEventQueue());
        ASSERT_TRUE(app.LoadSettingsLibrary());
    }
    void TearDown() override {
        // The frame deletes itself with its window, so tests that close it set the pointer to
        // null. The handle is asked as well, because a test can stop at a failed ASSERT before it
        // gets that far.
        if (frame && ::IsWindow(hwnd))
            DestroyWindow(hwnd);
        // Whatever destroying the window left to run is run while the settings and the event queue
        // still exist; the application exits next and the queue goes after it.
        driver.RunUntilIdle();
        app.ExitInstance();
        QvDestroyEventQueue();
        termtest::DropQuit();
    }

    // On failure both the result and the member are null, so ASSERT_TRUE(Make()) ends the test and
    // TearDown leaves the window alone.
    CMainFrame* Make() {
        frame = new CMainFrame;
        context.m_pCurrentDoc = nullptr;
        if (!frame->Create(nullptr, "QVTerminal", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 600), nullptr, nullptr, 0,
                           &context))
            return frame = nullptr;
        hwnd = frame->m_hWnd;
        app.m_pMainWnd = frame;
        return frame;
    }
    // Closes through the exit question, answered with `button`.
    void Close(int button) {
        // SendMessage returns only when the close is dealt with, question included, so the answer
        // has to be set up before it.
        Answers answers(driver);
        answers.Box(button);
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        // Copied because the Answers object ends with this method, and before the idle run, so the
        // list holds what was asked during WM_CLOSE itself.
        boxes = answers.boxes;
        driver.RunUntilIdle();
    }
    bool Enabled(UINT id) {
        UiState ui;
        ui.m_nID = id;
        // Routes the update through the frame's command handlers, as an opening menu would. TRUE
        // asks for a command without a handler to be disabled.
        ui.DoUpdate(frame, TRUE);
        return ui.enabled;
    }

    // The order of the members matters: they are destroyed from the bottom up, so the application
    // goes before the driver, and the driver before the root.
    TerminalRoot root;
    qvp::HeadlessDriver driver;
    CQVTerminalApp app;
    CCreateContext context;
    CMainFrame* frame = nullptr;  // deletes itself with its window
    HWND hwnd = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(MainFrameTest, ItsClassAndItsLayoutWindowOverTheClientArea) {
    ASSERT_TRUE(Make());
    char name[64] = {};
    GetClassName(hwnd, name, sizeof name);
    EXPECT_STREQ(name, "VELTRANOMIK_PRMK");
    // A null title matches any title, so the search goes by class alone.
    EXPECT_EQ(FindWindow(kMainFrameClass, nullptr), hwnd);
    CQVPaneSptWnd* layout = frame->GetLayoutWindow();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(::GetParent(layout->m_hWnd), hwnd);
    EXPECT_TRUE(layout->GetStyle() & WS_VISIBLE);
    CRect client, cell;
    frame->GetClientRect(&client);
    // GetWindowRect gives screen coordinates and GetClientRect starts at 0,0, so only widths and
    // heights are compared.
    layout->GetWindowRect(&cell);
    // The information bar takes its height off the bottom.
    const int bar = frame->GetInfoBar().BarHeight();
    // A bar without height would let the height checks pass with no bar there at all.
    EXPECT_GT(bar, 1);
    EXPECT_EQ(cell.Width(), client.Width());
    EXPECT_EQ(cell.Height(), client.Height() - bar);
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    driver.RunUntilIdle();
    frame->GetClientRect(&client);
    layout->GetWindowRect(&cell);
    EXPECT_EQ(cell.Width(), client.Width()) << "the layout window follows the maximised frame";
    EXPECT_EQ(cell.Height(), client.Height() - bar);
    EXPECT_NE(frame->GetViewManager(), nullptr);
    EXPECT_TRUE(frame->GetCustomTitle()->IsSubClassed());
    // Creating and showing the frame does not start the timer; tests that need it call
    // StartPumpTimer themselves.
    EXPECT_FALSE(frame->PumpTimerRunning());
}

TEST_F(MainFrameTest, LayoutColoursAndThePumpBudgetComeFromTheSettings) {
    // The order of the cases matters: the first needs the Pump key to be absent, and the second
    // creates it for the rest of the test.
    struct Case {
        const char* name;
        bool set;
        int budget;
        uint32_t expected;
    } cases[] = {
        {"no key: the default", false, 0, qvterm::CEventPump::kDefaultBudgetMs},
        {"a budget in range", true, 20, 20},
        {"zero is one millisecond", true, 0, 1},
        {"more than a tick is a tick", true, 500, qvterm::CEventPump::kTickMs},
    };
    CQVAttrTreeNode* face = Key(Key(QVS_GetRootKey("Sys"), "Layout"), "Face");
    ASSERT_NE(face, nullptr);
    // Written before a frame exists, so each Make in the loop has to read them. The three colours
    // differ in every byte, so a swapped attribute or byte order would show.
    QVS_SetColorAttr(face, "BkColor", 0x102030);
    QVS_SetColorAttr(face, "BorderColor", 0x405060);
    QVS_SetColorAttr(face, "SelBorderColor", 0x708090);
    QVS_SetIntAttr(face, "Space", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.set)
            ASSERT_TRUE(QVS_SetIntAttr(Key(QVS_GetRootKey("Sys"), "Pump"), "BudgetMs", c.budget));
        else
            ASSERT_FALSE(QVS_HasKey("Sys", "Pump"));
        ASSERT_TRUE(Make());
        EXPECT_EQ(frame->Pump().BudgetMs(), c.expected);
        EXPECT_EQ(frame->GetLayoutWindow()->GetBkColor(), 0x102030u);
        EXPECT_EQ(frame->GetLayoutWindow()->GetBorderColor(), 0x405060u);
        EXPECT_EQ(frame->GetLayoutWindow()->GetSelectedBorderColor(), 0x708090u);
        EXPECT_EQ(frame->GetLayoutWindow()->GetSpace(), 3);
        DestroyWindow(hwnd);
        // The frame went with its window. After the last case the null also tells TearDown that
        // there is nothing left to destroy.
        frame = nullptr;
        termtest::DropQuit();
    }
}

TEST_F(MainFrameTest, TheTimerPumpsQueuedEventsAndKeepsTheLastLogonMessage) {
    // Time stands at 1000 until advance moves it, so the test decides when the timer falls due.
    qvp::TestClock clock(1000);
    ASSERT_TRUE(Make());
    frame->StartPumpTimer();
    // A second start must leave the timer running, not switch it off.
    frame->StartPumpTimer();
    EXPECT_TRUE(frame->PumpTimerRunning());
    FrameObserver observer;
    CQVSession::AddClientData(&observer);
    auto logon = [](const std::string& text) {
        auto* e = new CLogonRecoveryEvent;
        e->text = text;
        // The raw pointer goes into a counted reference, so the test does not delete the event.
        QvSendEvent(qvb::ref_ptr<CEventBase>(e));
    };
    logon("今日公告");
    // The empty text has to come second: only then would a frame that stores every reply lose the
    // first one.
    logon("");
    // The fields keep their defaults, which the observer notes as code 0 with an empty text.
    auto* lost = new CDisconnectEvent;
    QvSendEvent(qvb::ref_ptr<CEventBase>(lost));
    clock.advance(100);
    driver.RunUntilIdle();
    EXPECT_EQ(frame->GetServerMessage(), "今日公告") << "an empty reply keeps the message";
    EXPECT_EQ(observer.seen, std::vector<std::string>{"disconnect 0 "});
}

TEST_F(MainFrameTest, ClosingAsksFirstAndCancelKeepsTheProgram) {
    ASSERT_TRUE(Make());
    frame->StartPumpTimer();
    Close(IDCANCEL);
    EXPECT_EQ(boxes, std::vector<std::string>{"确认要退出系统?"});
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(frame->PumpTimerRunning());
    Close(IDOK);
    // Close replaces the list each time, so one entry here means one question for this close, not
    // one for both.
    EXPECT_EQ(boxes, std::vector<std::string>{"确认要退出系统?"}) << "no history offer while offline";
    EXPECT_FALSE(::IsWindow(hwnd));
    frame = nullptr;
}

// The menu's 退出 is the framework's exit command: enabled, and it closes through the question.
TEST_F(MainFrameTest, TheExitCommandIsEnabledAndAsksBeforeClosing) {
    ASSERT_TRUE(Make());
    EXPECT_TRUE(Enabled(ID_APP_EXIT));
    Answers cancel(driver);
    cancel.Box(IDCANCEL);
    SendMessage(hwnd, WM_COMMAND, ID_APP_EXIT, 0);
    // Checked before the idle run: the question has been put and answered by the time SendMessage
    // returns.
    EXPECT_EQ(cancel.boxes, std::vector<std::string>{"确认要退出系统?"});
    driver.RunUntilIdle();
    ASSERT_TRUE(::IsWindow(hwnd));
    Answers ok(driver);
    ok.Box(IDOK);
    SendMessage(hwnd, WM_COMMAND, ID_APP_EXIT, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(ok.boxes, std::vector<std::string>{"确认要退出系统?"});
    EXPECT_FALSE(::IsWindow(hwnd));
    frame = nullptr;
}

TEST_F(MainFrameTest, ASettingAndAStudySurviveCloseAndStart) {
    ASSERT_TRUE(TAF_InitTAStudyInfo(QV_GetSysPath(0) + "/TA", true));
    TAStudyInfo study;
    study.name = "TESTMA";
    study.description = "test average";
    study.formula = "MA1:MA(CLOSE,5);";
    ASSERT_TRUE(TAF_SaveTAStudyInfo(study, false));
    ASSERT_TRUE(QVS_SetIntAttr(QVS_GetRootKey("Alert"), "SoundType", 2));

    ASSERT_TRUE(Make());
    Close(IDOK);
    frame = nullptr;
    // Ends the first run by hand, so that the reads below come from what it left behind. TearDown
    // calls ExitInstance on the same object again, so a repeated exit must do no harm.
    app.ExitInstance();

    ASSERT_TRUE(TAF_InitTAStudyInfo(QV_GetSysPath(0) + "/TA", true));
    const TAStudyInfo* back = TAF_GetTAStudyInfoPtr("TESTMA");
    ASSERT_NE(back, nullptr) << "the study table was not written back";
    EXPECT_EQ(back->formula, "MA1:MA(CLOSE,5);");
    CQVTerminalApp again;
    ASSERT_TRUE(again.LoadSettingsLibrary());
    // The fallback is 0 and the stored value 2, so a lost setting cannot pass for a saved one.
    EXPECT_EQ(QVS_GetIntAttr(QVS_GetRootKey("Alert"), "SoundType", 0), 2) << "the setting was not saved";
    again.ExitInstance();
}

TEST_F(MainFrameTest, LogonAgainAndDisconnectFollowTheConnection) {
    ASSERT_TRUE(Make());
    ASSERT_FALSE(DM_bIsConnect());
    EXPECT_TRUE(Enabled(ID_LOGON_AGAIN));
    EXPECT_FALSE(Enabled(ID_DISCONNECT));

    FrameObserver observer;
    CQVSession::AddClientData(&observer);
    Answers answers(driver);
    answers.Box(IDOK);
    SendMessage(hwnd, WM_COMMAND, ID_DISCONNECT, 0);
    EXPECT_EQ(answers.boxes, std::vector<std::string>{"行情断开"});
    EXPECT_EQ(observer.seen, std::vector<std::string>{"disconnect 0 "}) << "told at once, not through the queue";
    // No idle run comes before these checks, so a notice waiting in the queue would not have
    // reached the observer; the empty queue shows that no second one is to come.
    qvb::ref_ptr<CEventBase> left;
    EXPECT_FALSE(DM_bGetQueueEvent(left));
}

TEST_F(MainFrameTest, ALayoutIsLoadedByNameAndOnlyOthersThanSystemLayoutsAreEdited) {
    ASSERT_TRUE(Make());
    FrameObserver observer;
    CQVSession::AddClientData(&observer);
    struct Case {
        const char* name;
        bool edit;
    } cases[] = {{"系统盘中选股", false}, {"我的布局", true}, {"系统分时图", false}};
    // One frame loads all three in turn, so the edit and track modes must go on for the middle
    // layout and off again for the last.
    for (const Case& c : cases) {
        frame->LoadLayout(c.name);
        EXPECT_EQ(frame->GetLayoutWindow()->IsEditModel(), c.edit) << c.name;
        EXPECT_EQ(frame->GetLayoutWindow()->IsTrackMode(), c.edit) << c.name;
        EXPECT_EQ(frame->GetViewManager()->GetLayoutName(), c.name);
    }
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"scheme 系统盘中选股", "scheme 我的布局", "scheme 系统分时图"}));
}

}  // namespace

namespace {

TEST_F(MainFrameTest, TheAboutDialogShowsVersionIni) {
    ASSERT_TRUE(Make());
    frame->ShowWindow(SW_SHOW);
    std::string caption, version, company;
    Answers answers(driver);
    // The dialog is modal and open only inside SendMessage, so its texts are copied out here and
    // compared afterwards. If it did not open, the strings would stay empty and the checks would
    // fail.
    answers.Dialog([&](HWND about) {
        char text[128] = {};
        GetWindowText(about, text, sizeof text);
        caption = text;
        GetDlgItemText(about, 1013, text, sizeof text);
        version = text;
        GetDlgItemText(about, 1015, text, sizeof text);
        company = text;
        qvp::HeadlessDriver::SavePng(about, "about.png");
        // Ends the dialog; until then the SendMessage that opened it does not return.
        qvp::AnswerDialog(about, IDOK);
    });
    SendMessage(hwnd, WM_COMMAND, 57664, 0);
    EXPECT_EQ(caption, "关于 行情分析终端");
    EXPECT_EQ(version, "版本号:1.0.0");
    EXPECT_EQ(company, "行情分析终端开发组");
}

}  // namespace
