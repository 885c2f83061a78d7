// The main frame's keys (Escape through the history, the function keys, paging, the keyboard
// wizard) and the drawing tool bar: its commands, their states over the chart kinds, and the
// floating bar that idles the line view while hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/control_bar.h"
#include "platform/controls/tooltip.h"
#include "platform/ui/headless_driver.h"
#include "terminal/tests/frame_fixture.h"
#include "views/ticker/ib_objects.h"

namespace frametest {
namespace {

// The tests send keys to the frame by message and then read the results through the base fixture:
// the layout's name, its views, the current symbol and the log of what the views received.
class FrameKeysTest : public FrameTest {
protected:
    // The key goes straight to the frame's window, so neither the focus nor a message loop's
    // translation decides who gets it. Draining the driver afterwards matters because a key may
    // post its effect: without it the caller would read the layout or the log too early.
    void Key(UINT key) {
        SendMessage(hwnd, WM_KEYDOWN, key, 0);
        driver.RunUntilIdle();
    }
};

// Q is listed as a quote layout and has no way back, so Escape there has nowhere to go. A, B and
// 系统分时图 lead back to the layout shown before them, 系统成交明细 to the quote layout.
const char* kLayoutHistory =
    "[QuoteLayout]\r\nLayouts=Q\r\n"
    "[BackDefine]\r\nA=<PrevLayout>\r\nB=<PrevLayout>\r\n系统分时图=<PrevLayout>\r\n系统成交明细=<Quote>\r\n";

// One row for each layout, with the views of its cells. The function keys look layouts up by name,
// so each one expected in the key table below must have a row here. A holds a chart view for F5 to
// swap, while B holds none.
std::string Schemes() {
    return Row("Q", {"CTestRecordView"}) + Row("A", {"CQVChart", "CQVMulTimeView"}) + Row("B", {"CTestRecordView"}) +
           Row("系统分时图", {"CQVMinute"}) + Row("系统成交明细", {"CTestRecordView"}) +
           Row("系统技术分析", {"CQVChart"}) + Row("系统分类报价", {"CTestRecordView"}) +
           Row("系统F10公告", {"CTestRecordView"});
}

// Loading Q, A and B in turn builds the history that Escape walks back: B to A, then A to Q. The
// third Escape finds a quote layout and asks about closing instead.
TEST_F(FrameKeysTest, EscapeGoesBackThroughTheHistoryAndAsksToCloseInAQuoteLayout) {
    WriteLayouts(Schemes(), kLayoutHistory);
    ASSERT_TRUE(Make());
    for (const char* name : {"Q", "A", "B"})
        frame->LoadLayout(name);
    Key(VK_ESCAPE);
    EXPECT_EQ(LayoutName(), "A");
    Key(VK_ESCAPE);
    EXPECT_EQ(LayoutName(), "Q");
    // The answer is set up before the key is sent, because the question is modal and the key's
    // message does not return until the box is closed.
    termtest::Answers answers(driver);
    answers.Box(IDCANCEL);
    Key(VK_ESCAPE);
    EXPECT_EQ(answers.boxes, (std::vector<std::string>{"确认要退出系统?"}));
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(LayoutName(), "Q");
}

TEST_F(FrameKeysTest, FunctionKeysOpenTheSystemLayouts) {
    WriteLayouts(Schemes(), kLayoutHistory);
    ASSERT_TRUE(Make());
    struct Case {
        UINT key;
        const char* layout;
        const char* symbol;
        // What the new layout's views received after showing: the frame signs the changes, or
        // the quote board would take them for the user's own pick and leave the layout.
        std::vector<std::string> log;
    };
    // VK_F1 + n is the key numbered n + 1, so VK_F1 + 2 is F3. F5 is missing here because its
    // effect depends on the views on show; it has tests of its own. A symbol of "0:" means the key
    // left the empty symbol alone.
    const Case cases[] = {
        {VK_F1, "系统成交明细", "0:", {}},
        {VK_F1 + 1, "Q", "0:", {}},
        {VK_F1 + 2, "系统分时图", "27:000001", {"CQVMinute ChangeSymbol 27:000001 frame"}},
        {VK_F1 + 3, "系统分时图", "26:399001", {"CQVMinute ChangeSymbol 26:399001 frame"}},
        {VK_F1 + 5, "系统分类报价", "0:", {"CTestRecordView ChangeParam 1 frame"}},
        {VK_F1 + 6, "Q", "0:", {}},
        {VK_F10, "系统F10公告", "0:", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each key starts from the empty symbol and layout Q. A symbol left by the case before,
        // such as 27:000001 after F3, would otherwise fail the "0:" of a later one.
        CQVSession::SetCurrentSymbol(CSymbolInfo{});
        frame->LoadLayout("Q");
        // Loading Q may log messages of its own, so the log is emptied after it and just before
        // the key.
        ClearLog();
        Key(c.key);
        EXPECT_EQ(LayoutName(), c.layout);
        EXPECT_EQ(Current(), c.symbol);
        std::vector<std::string> received;
        // Other messages may reach the views while a layout is shown. Lines without "Change" are
        // passed over, so the comparison covers symbol and parameter changes alone.
        for (const std::string& line : Log())
            if (line.find("Change") != std::string::npos)
                received.push_back(line);
        EXPECT_EQ(received, c.log);
    }
}

// In A the key swaps both views for their counterparts, CQVChart for CQVMinute and CQVMulTimeView
// for CQVMulTAView, and a second press swaps them back. B has no such view, so there the key loads
// a layout.
TEST_F(FrameKeysTest, F5SwapsChartKindsOrOpensTheTechnicalAnalysisLayout) {
    WriteLayouts(Schemes(), kLayoutHistory);
    ASSERT_TRUE(Make());
    frame->LoadLayout("A");
    Key(VK_F1 + 4);
    EXPECT_EQ(LayoutName(), "A");
    EXPECT_EQ(Views(), "CQVMinute CQVMulTAView");
    Key(VK_F1 + 4);
    EXPECT_EQ(Views(), "CQVChart CQVMulTimeView");
    frame->LoadLayout("B");
    Key(VK_F1 + 4);
    EXPECT_EQ(LayoutName(), "系统技术分析");
}

// The information bar's layout cell names what is on show: F5 in the intraday layout shows the
// views of the K-line layout and names it, and back again; a swap whose views make no other
// layout keeps the loaded layout's name.
TEST_F(FrameKeysTest, TheLayoutCellNamesTheLayoutF5Shows) {
    // The two system layouts hold their views in opposite cell order. F5 from the first gives
    // CQVChart then CTestRecordView, while the K-line layout is written the other way round, so
    // the name must be found from which views are there and not from their order.
    WriteLayouts(Row("系统分时图", {"CQVMinute", "CTestRecordView"}) + Row("系统K线图", {"CTestRecordView", "CQVChart"}) +
                     Row("A", {"CQVChart", "CQVMulTimeView"}),
                 kLayoutHistory);
    ASSERT_TRUE(Make());
    CQVLayoutIBObj* cell = nullptr;
    // The bar's objects are of several kinds, so the layout cell is picked out by its run-time
    // type.
    for (const auto& object : frame->GetInfoBar().Objects())
        if (auto* named = dynamic_cast<CQVLayoutIBObj*>(object.get()))
            cell = named;
    ASSERT_NE(cell, nullptr) << "the shipped information bar has a layout cell";
    struct Step {
        const char* load;  // a layout loaded first, or null for F5
        const char* views;
        const char* shown;
    };
    // The steps build on each other: a null load presses F5 on whatever the step before left. In
    // the second step the cell reads 系统K线图 although 系统分时图 is still the loaded layout.
    const Step steps[] = {
        {"系统分时图", "CQVMinute CTestRecordView", "系统分时图"},
        {nullptr, "CQVChart CTestRecordView", "系统K线图"},
        {nullptr, "CQVMinute CTestRecordView", "系统分时图"},
        {"A", "CQVChart CQVMulTimeView", "A"},
        {nullptr, "CQVMinute CQVMulTAView", "A"},
    };
    // Keeps the name of the last real load, since LayoutName must go on giving it through the F5
    // steps.
    std::string loaded;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        if (step.load) {
            frame->LoadLayout(step.load);
            loaded = step.load;
        } else {
            Key(VK_F1 + 4);
        }
        EXPECT_EQ(Views(), step.views);
        EXPECT_EQ(cell->Text(), step.shown);
        EXPECT_EQ(LayoutName(), loaded) << "F5 loads no layout";
    }
}

TEST_F(FrameKeysTest, PageKeysMoveThroughThePagingListAndWrap) {
    WriteLayouts(Schemes(), kLayoutHistory);
    ASSERT_TRUE(Make());
    frame->LoadLayout("B");
    for (const char* id : {"600000", "600004", "600006"})
        CQVSession::AddSymbolToList(CSymbolInfo(1, id));
    // Starting on the last of three entries makes both keys cross an end of the list: Page Down
    // goes from 600006 round to 600000, and Page Up from there back to 600006.
    CQVSession::SetCurrentSymbol(CSymbolInfo(1, "600006"));
    ClearLog();
    Key(VK_NEXT);
    EXPECT_EQ(Current(), "1:600000");
    Key(VK_PRIOR);
    EXPECT_EQ(Current(), "1:600006");
    // These lines end in "null" where the lines of the function keys end in "frame": paging passes
    // no sender with its change.
    EXPECT_EQ(Log(), (std::vector<std::string>{"CTestRecordView ChangeSymbol 1:600000 null",
                                               "CTestRecordView ChangeSymbol 1:600006 null"}));
    // A list of only the current symbol: nothing to go to.
    CQVSession::ClearSymbolList();
    // The next entry of a one-entry list is the current symbol itself. The views must then get no
    // change at all, which the empty log shows.
    CQVSession::AddSymbolToList(CSymbolInfo(1, "600006"));
    ClearLog();
    Key(VK_NEXT);
    EXPECT_EQ(Current(), "1:600006");
    EXPECT_TRUE(Log().empty());
}

TEST_F(FrameKeysTest, PrintableKeysOpenTheKeyboardWizardOnlyWithoutAltOrCtrl) {
    WriteLayouts(Schemes(), kLayoutHistory);
    ASSERT_TRUE(Make());
    struct Case {
        UINT key;
        int held;  // 0, VK_CONTROL, VK_MENU or VK_SHIFT
        bool wizard;
    };
    // The same key changes sides with the modifier: '6' opens the wizard alone but not with Ctrl,
    // and VK_OEM_2 opens it with Shift but not alone. Function keys, Tab and the comma do not open
    // it.
    const Case cases[] = {
        {'6', 0, true},           {'6', VK_CONTROL, false}, {'A', VK_MENU, false},     {'Z', 0, true},
        {VK_OEM_2, 0, false},     {VK_OEM_2, VK_SHIFT, true}, {VK_NUMPAD0 + 3, 0, true}, {229, 0, true},
        {VK_F1 + 11, 0, false},   {VK_TAB, 0, false},       {VK_OEM_COMMA, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " held " + std::to_string(c.held));
        frame->wizardKeys.clear();
        // Key sends just the one message, so the modifier has to be pressed on the driver first.
        // It is released again below, or it would still be held in the next case.
        if (c.held) {
            driver.KeyDown(c.held);
            driver.RunUntilIdle();
        }
        Key(c.key);
        if (c.held)
            driver.KeyUp(c.held);
        driver.RunUntilIdle();
        EXPECT_EQ(frame->wizardKeys, c.wizard ? std::vector<UINT>{c.key} : std::vector<UINT>{});
    }
}

// Enabled and checked states of the drawing commands over a line view of each chart kind.
TEST_F(FrameKeysTest, DrawingCommandStatesFollowTheLineView) {
    WriteLayouts(Row("L", {"CTestLineView"}), "");
    ASSERT_TRUE(Make());
    frame->LoadLayout("L");
    struct Case {
        UINT id;
        bool noView, kline, intraday;  // enabled without a line view, over chart types 1 and 2
    };
    // Delete is the one command enabled without a line view. Equal, Fibonacci and regression lines
    // need chart type 1, and the parallel line stays disabled here because SetLine passes 0 for
    // its permission.
    const Case cases[] = {
        {ID_DRAWLINE_SELECT, false, true, true},     {ID_DRAWLINE_DELETE, true, true, true},
        {ID_DRAWLINE_STRAIGHT, false, true, true},   {ID_DRAWLINE_SEGMENT, false, true, true},
        {ID_DRAWLINE_GANN, false, true, true},       {ID_DRAWLINE_PERCENT, false, true, true},
        {ID_DRAWLINE_GOLDEN, false, true, true},     {ID_DRAWLINE_EQUAL, false, true, false},
        {ID_DRAWLINE_FIBONACCI, false, true, false}, {ID_DRAWLINE_REGRESSION, false, true, false},
        {ID_DRAWLINE_PARALLEL, false, false, false}, {ID_DRAWLINE_REMOVE_ALL, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The pointer is static and shared by the views, so each case sets it itself: null for the
        // first column, the layout's line view for the other two.
        CQVBaseView::m_pDrawLineView = nullptr;
        EXPECT_EQ(Ui(c.id).enabled, c.noView);
        CQVBaseView::m_pDrawLineView = ViewNamed("CTestLineView");
        SetLine(CHART_KLINE, 0, DRAWSTATUS_IDLE, DRAWLINE_NONE);
        EXPECT_EQ(Ui(c.id).enabled, c.kline);
        SetLine(CHART_INTRADAY, 0, DRAWSTATUS_IDLE, DRAWLINE_NONE);
        EXPECT_EQ(Ui(c.id).enabled, c.intraday);
    }
    CQVBaseView::m_pDrawLineView = ViewNamed("CTestLineView");
    // The second argument, 1 here, is what enables the parallel line, and it does so over the
    // intraday chart too.
    SetLine(CHART_INTRADAY, 1, DRAWSTATUS_IDLE, DRAWLINE_NONE);
    EXPECT_TRUE(Ui(ID_DRAWLINE_PARALLEL).enabled) << "while the view allows a parallel line";

    // Checked: the button of the view's line type.
    SetLine(CHART_KLINE, 0, DRAWSTATUS_READY, DRAWLINE_GOLDEN);
    // The check follows the line type while a line is being drawn. The select button has no line
    // type, so it follows the status instead, as the next state shows.
    EXPECT_EQ(Ui(ID_DRAWLINE_GOLDEN).checked, 1);
    EXPECT_EQ(Ui(ID_DRAWLINE_SELECT).checked, 0);
    SetLine(CHART_KLINE, 0, DRAWSTATUS_SELECT, DRAWLINE_NONE);
    EXPECT_EQ(Ui(ID_DRAWLINE_SELECT).checked, 1);
    // The static pointer would outlive this frame's views, so it must not be left pointing at one
    // of them.
    CQVBaseView::m_pDrawLineView = nullptr;
}

TEST_F(FrameKeysTest, DrawingCommandsDriveTheLineView) {
    WriteLayouts(Row("L", {"CTestLineView"}), "");
    ASSERT_TRUE(Make());
    frame->LoadLayout("L");
    SetLine(CHART_KLINE, 1, DRAWSTATUS_IDLE, DRAWLINE_NONE);
    // Without a line view nothing happens, the question included.
    CQVBaseView::m_pDrawLineView = nullptr;
    // The line view still exists and would log a command that reached it, so an empty log proves
    // that the null pointer alone stops the commands. No answer is set up for the remove-all
    // question, which must not be asked.
    ClearLog();
    for (UINT id : {ID_DRAWLINE_STRAIGHT, ID_DRAWLINE_DELETE, ID_DRAWLINE_REMOVE_ALL})
        SendMessage(hwnd, WM_COMMAND, id, 0);
    EXPECT_TRUE(Log().empty());

    CQVBaseView::m_pDrawLineView = ViewNamed("CTestLineView");
    struct Case {
        UINT id;
        std::vector<std::string> log;
    };
    // Each drawing command sets the status first and the line type second: golden section gives
    // status 2, then type 4. Selecting uses status 1 with type 0, and deleting changes neither.
    // Remove-all is left out because it asks first.
    const Case cases[] = {
        {ID_DRAWLINE_SELECT, {"CTestLineView status 1", "CTestLineView type 0"}},
        {ID_DRAWLINE_STRAIGHT, {"CTestLineView status 2", "CTestLineView type 2"}},
        {ID_DRAWLINE_SEGMENT, {"CTestLineView status 2", "CTestLineView type 1"}},
        {ID_DRAWLINE_GANN, {"CTestLineView status 2", "CTestLineView type 8"}},
        {ID_DRAWLINE_PERCENT, {"CTestLineView status 2", "CTestLineView type 5"}},
        {ID_DRAWLINE_GOLDEN, {"CTestLineView status 2", "CTestLineView type 4"}},
        {ID_DRAWLINE_EQUAL, {"CTestLineView status 2", "CTestLineView type 6"}},
        {ID_DRAWLINE_FIBONACCI, {"CTestLineView status 2", "CTestLineView type 7"}},
        {ID_DRAWLINE_PARALLEL, {"CTestLineView status 2", "CTestLineView type 3"}},
        {ID_DRAWLINE_REGRESSION, {"CTestLineView status 2", "CTestLineView type 9"}},
        {ID_DRAWLINE_DELETE, {"CTestLineView DeleteSelectLine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ClearLog();
        SendMessage(hwnd, WM_COMMAND, c.id, 0);
        EXPECT_EQ(Log(), c.log);
    }
    // Both answers see the same question, but only Yes may reach the view.
    for (int answer : {IDNO, IDYES}) {
        termtest::Answers answers(driver);
        answers.Box(answer);
        ClearLog();
        SendMessage(hwnd, WM_COMMAND, ID_DRAWLINE_REMOVE_ALL, 0);
        EXPECT_EQ(answers.boxes, (std::vector<std::string>{"你要删除所有的线吗?"}));
        EXPECT_EQ(Log(), answer == IDYES ? std::vector<std::string>{"CTestLineView RemoveAllDrawLine"}
                                         : std::vector<std::string>{});
    }
    CQVBaseView::m_pDrawLineView = nullptr;
}

TEST_F(FrameKeysTest, TheFloatingDrawingBarAndItsHiddenStateIdlingTheLineView) {
    WriteLayouts(Row("L", {"CTestLineView"}), "");
    ASSERT_TRUE(Make());
    frame->LoadLayout("L");
    CQVBaseView::m_pDrawLineView = ViewNamed("CTestLineView");
    SetLine(CHART_KLINE, 1, DRAWSTATUS_READY, DRAWLINE_GOLDEN);

    // Hidden: the command is offered, and every update ends the drawing mode.
    CUiState hidden = Ui(ID_SHOW_DRAWLINE_BAR);
    // Asking for the command's state is itself what ends the drawing mode: the ready golden
    // section set above reads (0, 0) once Ui has run.
    EXPECT_TRUE(hidden.enabled);
    EXPECT_EQ(hidden.checked, 0);
    EXPECT_EQ(Line(), std::make_pair(0, 0));

    SendMessage(hwnd, WM_COMMAND, ID_SHOW_DRAWLINE_BAR, 0);
    driver.RunUntilIdle();
    CToolBar& bar = frame->GetDrawLineBar();
    ASSERT_TRUE(bar.IsWindowVisible());
    EXPECT_TRUE(bar.IsFloating());
    // A floating bar lies two windows deep, in a dock bar inside the floating frame, so the
    // position is taken from the bar's grandparent and not from the bar.
    CRect client, floated;
    frame->GetClientRect(&client);
    frame->ClientToScreen(&client);
    ::GetWindowRect(::GetParent(::GetParent(bar.m_hWnd)), &floated);
    EXPECT_EQ(floated.left, client.Width() / 2);
    EXPECT_EQ(floated.top, client.top + 65);

    // The update while hidden wiped the status and line type, so both are set again. With the bar
    // shown the same update must leave them as they are.
    SetLine(CHART_KLINE, 1, DRAWSTATUS_READY, DRAWLINE_GOLDEN);
    CUiState shown = Ui(ID_SHOW_DRAWLINE_BAR);
    EXPECT_FALSE(shown.enabled);
    EXPECT_EQ(shown.checked, 1);
    EXPECT_EQ(Line(), std::make_pair(int(DRAWSTATUS_READY), int(DRAWLINE_GOLDEN)));
    // The bar's own states, as it draws them: over a period chart with golden section chosen.
    bar.OnUpdateCmdUI(frame, TRUE);
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(::GetParent(::GetParent(bar.m_hWnd)), "drawing_toolbar.png");

    // Tips come from the string resources of the commands.
    for (const auto& [id, tip] : std::vector<std::pair<UINT, std::string>>{{ID_DRAWLINE_STRAIGHT, "直线"},
                                                                          {ID_DRAWLINE_REMOVE_ALL, "全部删除"}}) {
        // The request is zeroed first, so a frame that gives no tip leaves the text null and the
        // comparison sees an empty string.
        NMTTDISPINFO di{};
        di.hdr.code = TTN_GETDISPINFO;
        di.hdr.idFrom = id;
        SendMessage(hwnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&di));
        EXPECT_EQ(std::string(di.lpszText ? di.lpszText : ""), tip);
    }

    // A second 2401 keeps the one floating bar.
    SendMessage(hwnd, WM_COMMAND, ID_SHOW_DRAWLINE_BAR, 0);
    EXPECT_TRUE(bar.IsWindowVisible());

    frame->ShowControlBar(&bar, FALSE, FALSE);
    driver.RunUntilIdle();
    // The returned state is dropped on purpose: the call is made for its side effect, which idles
    // the line view now that the bar is hidden again.
    Ui(ID_SHOW_DRAWLINE_BAR);
    EXPECT_EQ(Line(), std::make_pair(0, 0));
    CQVBaseView::m_pDrawLineView = nullptr;
}

}  // namespace
}  // namespace frametest
