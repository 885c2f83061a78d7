// The main frame's fixed commands: the block commands on the current symbol with their states
// and their effect on the block store, edit mode and the layout-editing states, the
// change-password address, the help button of the caption's quick bar, the commands whose
// dialogs have nothing to show here, and closing the frame over the modeless windows its commands
// open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feed/dm_api.h"
#include "feed/dm_monitor_api.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/controls/menu.h"
#include "platform/sys/path.h"
#include "platform/sys/tick.h"
#include "skin/custom_title.h"
#include "terminal/desktop_open.h"
#include "terminal/tests/frame_fixture.h"
#include "tests/support/child_windows.h"
#include "tests/support/list_view_rows.h"
#include "util/install_paths.h"

namespace {

using frametest::FrameTest;

// Adds to the frame fixture a system block, an empty own list, one own block with a symbol, two
// layouts, and a desktop launcher that records targets instead of opening them.
class FrameCommandTest : public FrameTest {
protected:
    void SetUp() override {
        qvtest::DbfTableRows system;
        system.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
        system.rows = {{' ', {"1", "行业", "银行", "1A", "000001"}}};
        root.tree.write(root.tree.path("DB/Block.dbf"), qvtest::DbfBytes(system));
        // The own list has a row with a blank symbol: 自选股 exists but holds nothing, so a symbol
        // can be added to it. The own block 我的 holds 600001 of service "1B", which the tests write
        // as 0x1B.
        root.tree.write(root.tree.path("DB/SelfSymbol.dbf"),
                        qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "自选股", "", ""}}})));
        root.tree.write(root.tree.path("DB/SelfBlock.dbf"),
                        qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "我的", "600001", "1B"}}})));
        FrameTest::SetUp();
        // The tables have to be on disk before this call, which loads the blocks from them.
        ASSERT_EQ(DMS_InitBlock(), DM_OK);
        WriteLayouts(frametest::Row("系统分时图", {"CTestRecordView"}) + frametest::Row("编辑", {"CTestRecordView"}),
                     "");
        // The lambda keeps a pointer to this fixture, so TearDown has to take it out again.
        // Returning true reports the target as opened.
        qvterm::SetDesktopLauncher([this](const std::string& target, const qvterm::Refusal&) {
            opened.push_back(target);
            return true;
        });
    }
    void TearDown() override {
        // The recorder stays in place while the base class tears down, and goes before the fixture
        // it points to does.
        FrameTest::TearDown();
        qvterm::SetDesktopLauncher(nullptr);
    }
    // SendMessage returns when the command has been handled, modal dialogs included, so answers to
    // those dialogs must be scripted before the call.
    void Command(UINT id) { ::SendMessage(hwnd, WM_COMMAND, id, 0); }
    bool InSelfSymbols(const CSymbolInfo& symbol) {
        return DMS_bHaveBlockSymbolRelationship(CBlockInfo("自选股", "自选股"), symbol) != 0;
    }
    std::vector<std::string> opened;
};

TEST_F(FrameCommandTest, AddingToAndRemovingFromTheOwnListFollowTheCurrentSymbol) {
    ASSERT_TRUE(Make());
    const CSymbolInfo symbol(0x1A, "000002");
    // The states are worked out from the current symbol, so it is set before they are asked for.
    CQVSession::SetCurrentSymbol(symbol);
    // The two commands take turns: outside the list 2302 is enabled and 2303 grey, inside it the
    // other way round, and removing the symbol brings the first state back.
    EXPECT_TRUE(Ui(2302).enabled);
    EXPECT_FALSE(Ui(2303).enabled);
    Command(2302);
    EXPECT_TRUE(InSelfSymbols(symbol));
    EXPECT_FALSE(Ui(2302).enabled) << "already in the list";
    EXPECT_TRUE(Ui(2303).enabled);
    Command(2303);
    EXPECT_FALSE(InSelfSymbols(symbol));
    EXPECT_TRUE(Ui(2302).enabled);
}

// A symbol is its service and code together: 600001 of 0x1B is in 我的, the same code under 0x1A is
// not, and an empty symbol is in no block. Command 8001 stays enabled for all three.
TEST_F(FrameCommandTest, RemovingFromOwnBlocksNeedsTheSymbolInOne) {
    ASSERT_TRUE(Make());
    const struct {
        CSymbolInfo symbol;
        bool enabled;
    } cases[] = {{CSymbolInfo(0x1B, "600001"), true}, {CSymbolInfo(0x1A, "600001"), false}, {CSymbolInfo{}, false}};
    for (const auto& c : cases) {
        CQVSession::SetCurrentSymbol(c.symbol);
        EXPECT_EQ(Ui(2305).enabled, c.enabled) << c.symbol.symbol_id;
        EXPECT_TRUE(Ui(8001).enabled);
    }
}

TEST_F(FrameCommandTest, EditModeTogglesWithItsCheckMarkAndGatesTheLayoutCommands) {
    ASSERT_TRUE(Make());
    // The menu is built first because the check mark is read from the real menu below, besides the
    // state that Ui reports.
    frame->BuildMainMenu();
    frame->LoadLayout("系统分时图");
    ASSERT_FALSE(Layout().IsEditModel()) << "system layouts open without editing";
    // Commands that need edit mode: grey in a system layout, enabled after 8001 and, as 8002
    // shows, grey again after the second 8001.
    const UINT gated[] = {8002, 8007, 8021, 8029, 8051, 8200};
    for (UINT id : gated)
        EXPECT_FALSE(Ui(id).enabled) << id;
    CMenu* menu = frame->GetFrameMenu();
    ASSERT_TRUE(menu);
    Command(8001);
    EXPECT_TRUE(Layout().IsEditModel());
    EXPECT_TRUE(GetMenuState(menu->m_hMenu, 8001, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(Ui(8001).checked, 1);
    for (UINT id : gated)
        EXPECT_TRUE(Ui(id).enabled) << id;
    Command(8001);
    EXPECT_FALSE(Layout().IsEditModel()) << "twice: back as it was";
    EXPECT_FALSE(GetMenuState(menu->m_hMenu, 8001, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(Ui(8001).checked, 0);
    EXPECT_FALSE(Ui(8002).enabled);
}

// While a view is shown full screen the cell edits are greyed (they would edit its one-cell
// table, not the layout) and the scheme commands stay; leaving full screen brings them back.
TEST_F(FrameCommandTest, CellEditsAreGreyedWhileAViewIsShownFullScreen) {
    ASSERT_TRUE(Make());
    // Unlike the system layout, this one opens in edit mode, so a greyed command below is due to
    // the full screen alone.
    frame->LoadLayout("编辑");
    driver.RunUntilIdle();
    ASSERT_TRUE(Layout().IsEditModel());
    std::vector<CView*> views;
    Layout().GetCurrentSchemeViews(views);
    ASSERT_EQ(views.size(), 1u);
    // The flag tells whether the command stays enabled in full screen: 8002, 8006 and 8007 do, the
    // others are greyed until it ends.
    const struct {
        UINT id;
        bool duringFullScreen;
    } cases[] = {{8002, true}, {8006, true}, {8007, true}, {8021, false}, {8026, false},
                 {8028, false}, {8029, false}, {8051, false}, {8200, false}};
    // The zoom command is a toggle: sent once it shows the view full screen, sent again it puts
    // the layout back.
    views[0]->SendMessage(WM_COMMAND, ID_QV_CAPTION_ZOOM, 0);
    driver.RunUntilIdle();
    ASSERT_TRUE(Layout().IsFullScreen());
    for (const auto& c : cases)
        EXPECT_EQ(Ui(c.id).enabled, c.duringFullScreen) << c.id;
    Command(8026);  // reaches the layout window, which refuses it too
    EXPECT_TRUE(Layout().IsFullScreen());
    views[0]->SendMessage(WM_COMMAND, ID_QV_CAPTION_ZOOM, 0);
    driver.RunUntilIdle();
    ASSERT_FALSE(Layout().IsFullScreen());
    for (const auto& c : cases)
        EXPECT_TRUE(Ui(c.id).enabled) << c.id;
    std::vector<CView*> after;
    // Compares view pointers, so the layout must return with the same view object and not with a
    // new one like it.
    Layout().GetCurrentSchemeViews(after);
    EXPECT_EQ(after, views);
}

// The user name is percent-encoded so that its characters cannot act as part of the address: &
// becomes %26, = becomes %3D, # becomes %23 and a space becomes %20. 张 goes out as its two GBK
// bytes, D5 C5, not as UTF-8. An empty page gives an empty address, and a product of -1 is written
// as it is.
TEST(ChangePassword, TheAddressCarriesTheProductAndTheUserEncoded) {
    const struct {
        const char* page;
        int product;
        const char* user;
        const char* address;
    } cases[] = {
        {"https://example.com/pw/index.do", 12, "li", "https://example.com/pw/index.do?ProductID=12&username=li"},
        {"https://example.com/pw", 3, "a&b=c d", "https://example.com/pw?ProductID=3&username=a%26b%3Dc%20d"},
        {"https://example.com/pw", 3, "张", "https://example.com/pw?ProductID=3&username=%D5%C5"},
        {"https://example.com/pw", -1, "x#y", "https://example.com/pw?ProductID=-1&username=x%23y"},
        {"", 3, "li", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvterm::ChangePasswordAddress(c.page, c.product, c.user), c.address) << c.user;
}

TEST_F(FrameCommandTest, TheQuickBarHelpOpensOnlyTheProgramFoldersHelpFile) {
    ASSERT_TRUE(Make());
    // Registering the same string gives the same message number as in the frame, so no shared
    // constant is needed.
    const UINT quickBar = RegisterWindowMessage("UMESS_WM_QUICKBARNOTIFY");
    {
        // The scope ends these answers before the later clicks, which are expected to show no box.
        termtest::Answers answers(driver);
        answers.Box(IDOK);
        EXPECT_EQ(::SendMessage(hwnd, quickBar, 101, 0), 0);
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(answers.boxes.size(), 1u) << "a missing help file is told";
    }
    // The file is created with the frame already up, so the next click of 101 has to look for it
    // afresh.
    qvtest::WriteFile(qvp::OsPath(QV_GetBinPath() + "/" + qvterm::kHelpFileName), "help");
    ::SendMessage(hwnd, quickBar, 102, 0);
    EXPECT_TRUE(opened.empty()) << "other buttons do nothing";
    ::SendMessage(hwnd, quickBar, 101, 0);
    ASSERT_EQ(opened.size(), 1u);
    // The target must lie under the program folder, not be a bare file name that the desktop would
    // look up elsewhere.
    EXPECT_NE(opened[0].find(QV_GetBinPath()), std::string::npos) << opened[0];
}

TEST_F(FrameCommandTest, TheUserBlockCommandsRunTheSharedDialogsOnTheCurrentSymbol) {
    ASSERT_TRUE(Make());
    const CSymbolInfo symbol(0x1A, "000002");
    CQVSession::SetCurrentSymbol(symbol);
    std::vector<std::string> captions;
    // Called from each step while its dialog is still up, as the caption cannot be read
    // afterwards.
    auto note = [&captions](HWND d) {
        char text[128] = {};
        ::GetWindowText(d, text, sizeof text);
        captions.push_back(text);
    };
    {
        termtest::Answers answers(driver);
        answers.Dialog([&](HWND d) {
            note(d);
            qvp::AnswerDialog(d, IDOK);  // the first block, 我的, is selected
        });
        Command(2304);
        EXPECT_TRUE(answers.Done());
    }
    // OK has put the current symbol into the block, which gives the next command something to
    // remove.
    EXPECT_EQ(DMS_bHaveBlockSymbolRelationship(CBlockInfo(kBlockTypeSelfBlock, "我的"), symbol), 1);
    {
        termtest::Answers answers(driver);
        // Button 1031 takes the symbol out at once, so closing with Cancel does not bring it back;
        // the last check of this test relies on that.
        answers.Dialog([&](HWND d) {
            note(d);
            ::SendMessage(::GetDlgItem(d, 1031), BM_CLICK, 0, 0);
            qvp::AnswerDialog(d, IDCANCEL);
        });
        Command(2305);
        EXPECT_TRUE(answers.Done());
    }
    {
        termtest::Answers answers(driver);
        answers.Dialog([&](HWND d) {
            note(d);
            qvp::AnswerDialog(d, IDCANCEL);
        });
        Command(2301);
        EXPECT_TRUE(answers.Done());
    }
    // An assertion, because the lines below index captions and a dialog that never opened would
    // leave it short.
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[0], "加入到自选/板块");
    EXPECT_EQ(captions[2], "用户板块设置");
    EXPECT_EQ(captions[1].substr(0, 1), "[");
    EXPECT_EQ(DMS_bHaveBlockSymbolRelationship(CBlockInfo(kBlockTypeSelfBlock, "我的"), symbol), 0);
}

// A new user's install root as the build lays it out: the shipped DB folder, no user table yet.
// The frame's block commands make the user's first block of their own by either route.
class NewUserBlocksTest : public FrameTest {
protected:
    // The shipped DB folder is copied before the base class sets up. The check on SelfBlock.dbf
    // guards the point of these tests: with a user table present, the block made later would not
    // be the first.
    void SetUp() override {
        root.CopyDb();
        FrameTest::SetUp();
        ASSERT_FALSE(std::filesystem::exists(root.tree.path("DB/SelfBlock.dbf")));
        DMS_InitBlock();  // as the start-up loads the blocks
        ASSERT_TRUE(Make());
        CQVSession::SetCurrentSymbol(symbol);
    }
    void Command(UINT id) { ::SendMessage(hwnd, WM_COMMAND, id, 0); }
    // Clicks the middle of the button through the driver, so the button has to take real mouse
    // input, unlike a WM_COMMAND sent to the dialog. A null button ends just this function, not
    // the test that called it.
    void Press(HWND button) {
        ASSERT_NE(button, nullptr);
        RECT r{};
        ::GetClientRect(button, &r);
        driver.Click(button, POINT{r.right / 2, r.bottom / 2});
    }
    // The name dialog answered with name and 确定.
    static void Name(termtest::Answers& answers, const std::string& name) {
        // The name is captured by value because the step runs after this function has returned.
        answers.Dialog([name](HWND input) {
            ::SetDlgItemText(input, 1029, name.c_str());
            qvp::AnswerDialog(input, IDOK);
        });
    }
    // The user's own blocks as the table in DB gives them back.
    static std::vector<std::string> OwnBlocksReadAgain() {
        std::vector<std::string> names;
        // Loads the tables again first, so the names come from disk and a block held just in
        // memory would not be found.
        DMS_InitBlock();
        DMS_GetBlockName(kBlockTypeSelfBlock, names);
        return names;
    }

    const CSymbolInfo symbol{0x1A, "000002"};
};

// 系统/用户板块设置, "+" beside 板块.
TEST_F(NewUserBlocksTest, TheFirstBlockIsMadeInTheBlockManager) {
    std::vector<std::string> rows;
    {
        termtest::Answers answers(driver);
        // Three steps for two dialogs: the click in the sheet opens the name dialog, which takes
        // the second step, and the third runs in the sheet once the name dialog has closed.
        answers.Dialog([&](HWND sheet) { Press(qvtest::DescendantWithId(sheet, 10001)); });
        Name(answers, "mine1");
        answers.Dialog([&](HWND sheet) {
            rows = qvtest::ListViewRows(qvtest::DescendantWithId(sheet, 1030));
            qvp::HeadlessDriver::SavePng(sheet, "new_user_first_block.png");
            // The sheet is cancelled, yet the block is expected in the table afterwards: it is
            // stored when it is named, not when the sheet closes.
            qvp::AnswerDialog(sheet, IDCANCEL);
        });
        Command(2301);
        EXPECT_TRUE(answers.Done());
        // The streamed text is evaluated on failure alone, so front() is not called on an empty
        // list.
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    }
    // The sheet lists 自选股 ahead of the new block, while the table of own blocks holds mine1 alone.
    EXPECT_EQ(rows, (std::vector<std::string>{"自选股", "mine1"}));
    EXPECT_EQ(OwnBlocksReadAgain(), std::vector<std::string>{"mine1"});
}

// 行情/加入自选板块, 添加板块, then 确定 puts the current symbol into it.
TEST_F(NewUserBlocksTest, TheFirstBlockIsMadeWhereTheSymbolIsAddedToABlock) {
    std::vector<std::string> rows;
    {
        termtest::Answers answers(driver);
        answers.Dialog([&](HWND dialog) {
            // Shows that the list starts empty, so the row found in the third step was made here.
            EXPECT_TRUE(qvtest::ListViewRows(::GetDlgItem(dialog, 1026)).empty());
            Press(::GetDlgItem(dialog, 4));
        });
        Name(answers, "我的");
        answers.Dialog([&](HWND dialog) {
            rows = qvtest::ListViewRows(::GetDlgItem(dialog, 1026));
            // No row is picked before OK, so the new block must already be the selected one for
            // the symbol to end up in it.
            qvp::AnswerDialog(dialog, IDOK);
        });
        Command(2304);
        EXPECT_TRUE(answers.Done());
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    }
    EXPECT_EQ(rows, std::vector<std::string>{"我的"});
    EXPECT_EQ(OwnBlocksReadAgain(), std::vector<std::string>{"我的"});
    EXPECT_EQ(DMS_bHaveBlockSymbolRelationship(CBlockInfo(kBlockTypeSelfBlock, "我的"), symbol), 1);
}

// No file server, no trade days and no alert window here: the pre-data download, the screening
// dialog and the alert window end at once.
TEST_F(FrameCommandTest, CommandsWhoseDialogsHaveNothingToShowLeaveNoDialogOpen) {
    ASSERT_TRUE(Make());
    CQVSession::SetCurrentSymbol(CSymbolInfo(0x1A, "000002"));
    // No answers are scripted, so a dialog that did open would have nothing to close it and would
    // show up in the active window check.
    for (UINT id : {1007u, 1057u, 1058u})
        Command(id);
    driver.RunUntilIdle();
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(::GetActiveWindow(), hwnd) << "no dialog was left open";
    EXPECT_FALSE(InSelfSymbols(CSymbolInfo(0x1A, "000002")));
}

TEST_F(FrameCommandTest, TheDownloadDataCommandOpensTheAfterHoursDialogOwnedByTheFrame) {
    ASSERT_TRUE(Make());
    std::string caption;
    HWND owner = nullptr;
    driver.Script([&] {
        HWND shown = qvp::ActiveModalDialog();
        // Inside a lambda an assertion leaves just the lambda; the test goes on and fails at the
        // caption check.
        ASSERT_NE(shown, nullptr);
        char text[64] = {};
        ::GetWindowText(shown, text, sizeof text);
        caption = text;
        owner = ::GetWindow(shown, GW_OWNER);
        qvp::AnswerDialog(shown, IDOK);  // "退出"
    });
    Command(1004);
    // If the dialog never came up, the step is still queued and holds references to locals of this
    // test, so it is dropped here.
    driver.ClearScript();
    EXPECT_EQ(caption, "盘后数据下载");
    EXPECT_EQ(owner, hwnd);
    EXPECT_EQ(::GetActiveWindow(), hwnd);
}

TEST_F(FrameCommandTest, TheFormulaManagerCommandOpensTheManagerOwnedByTheFrame) {
    ASSERT_TRUE(Make());
    std::string caption;
    HWND owner = nullptr;
    driver.Script([&] {
        HWND shown = qvp::ActiveModalDialog();
        ASSERT_NE(shown, nullptr);
        char text[64] = {};
        ::GetWindowText(shown, text, sizeof text);
        caption = text;
        // The owner is asked for while the dialog exists; after the answer its handle is no longer
        // valid.
        owner = ::GetWindow(shown, GW_OWNER);
        qvp::AnswerDialog(shown, IDCANCEL);
    });
    Command(1060);
    driver.ClearScript();
    EXPECT_EQ(caption, "公式管理器");
    EXPECT_EQ(owner, hwnd);
}

// The visible top-level windows the frame owns.
std::vector<HWND> OwnedWindows(HWND frame) {
    // Walks the top-level windows from the top of the Z order down. Hidden windows are passed
    // over, so helper windows the frame may own do not upset the count in the closing test.
    std::vector<HWND> owned;
    for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT))
        if (::GetWindow(w, GW_OWNER) == frame && ::IsWindowVisible(w))
            owned.push_back(w);
    return owned;
}

// The name becomes the suffix of the test's name, where googletest takes letters, digits and
// underscores.
struct ModelessCase {
    const char* name;
    UINT command;
};

class FrameCloseTest : public FrameCommandTest, public ::testing::WithParamInterface<ModelessCase> {};

TEST_P(FrameCloseTest, ClosingTheFrameEndsTheModelessWindowOpenOverIt) {
    // Time moves only through advance, so timers fall due where the test wants them to.
    qvp::TestClock clock(1000);
    ASSERT_TRUE(Make());
    frame->StartPumpTimer();
    CQVSession::SetCurrentSymbol(CSymbolInfo(0x1A, "000001"));
    Command(GetParam().command);
    driver.RunUntilIdle();
    // This local hides the fixture's opened, the list of launched targets.
    const std::vector<HWND> opened = OwnedWindows(hwnd);
    ASSERT_EQ(opened.size(), 1u) << "the command opened its window";
    const HWND window = opened.front();

    // The window's timer and repaints run while the exit question is up.
    clock.advance(250);
    termtest::Answers answers(driver);
    // The answer is scripted before WM_CLOSE is sent, because the exit question blocks that call
    // until it is answered.
    answers.Box(IDOK);
    ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(answers.boxes, std::vector<std::string>{"确认要退出系统?"});
    EXPECT_FALSE(::IsWindow(hwnd));
    // The window is gone, so the fixture's pointer is cleared before TearDown can use it.
    frame = nullptr;
    EXPECT_FALSE(::IsWindow(window)) << "the window went with the frame";
    EXPECT_FALSE(DM_bIsMonitorEnabled()) << "no copies of the traffic are kept any more";

    // The program's loop gets its quit request and nothing is left to run on a gone window.
    driver.RunUntilIdle();
    MSG m;
    // PM_NOREMOVE leaves the quit request in the queue, which is why the last check has to accept
    // WM_QUIT as well.
    EXPECT_TRUE(::PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    // Gives a timer left behind by the closed window time to fall due, so that its message would
    // show up in the next peek.
    clock.advance(1000);
    const bool left = ::PeekMessage(&m, window, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(!left || m.message == WM_QUIT) << "message " << m.message;  // a quit answers every filter
}

// One traffic monitor and one related blocks window; each runs as a test of its own with a new
// frame, since the frame does not survive the test.
INSTANTIATE_TEST_SUITE_P(Modeless, FrameCloseTest,
                         ::testing::Values(ModelessCase{"TrafficMonitor", 1059}, ModelessCase{"RelatedBlocks", 2110}),
                         [](const ::testing::TestParamInfo<ModelessCase>& info) { return info.param.name; });

}  // namespace
