// The after-hours download dialog against the quote peer: its symbol list filled through the
// symbol picker and the all-stocks box, and its downloads of the checked periods, with the
// controls it disables while one runs and gives back when it ends or is stopped.
#include <gtest/gtest.h>

#include <ctime>

#include "download/sync/dt_functions.h"
#include "download/sync/internal/down_data_dlg.h"
#include "download/sync/internal/sync_module.h"
#include "download/sync/tests/sync_fixture.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/dialog.h"
#include "platform/sys/wall_time.h"

namespace synctest {
namespace {

using D = CQVDownDataDlg;

// Drives the real dialog without a user: the fixture creates it modeless, clicks its controls by
// message and reads the result from control texts, the dialog's own list and the history requests
// that reached the peer. Downloads run on worker threads and report back through messages, so a
// test pumps until a condition holds before it checks the outcome of a run. The peer answers a
// request only when a test tells it to, which lets a test hold a download at a known point. Tests
// whose dates matter set the wall clock first.
std::tm Noon(int year, int month, int day) {
    std::tm t{};
    // A tm counts years from 1900 and months from 0: 2024 and 3 become 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return t;
}

class AfterHours : public SyncPeer {
protected:
    void SetUp() override {
        SyncPeer::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so without this check the
        // dialog would be created on a half-built fixture.
        if (HasFatalFailure())
            return;
        // Create looks the template up by number, which works only while the library's handle is
        // in scope.
        qvp::ResourceScope resources(SyncModuleHandle());
        ASSERT_TRUE(dlg_.Create(kDownDataTemplate, &top_));
        dlg_.ShowWindow(SW_SHOW);
        driver_.RunUntilIdle();
    }
    void TearDown() override {
        // A test may have destroyed the window already. Otherwise it goes before the peer does, so
        // that a running download is stopped while its surroundings still exist.
        if (dlg_.GetSafeHwnd())
            dlg_.DestroyWindow();
        SyncPeer::TearDown();
    }

    HWND Item(int id) { return ::GetDlgItem(dlg_.m_hWnd, id); }
    // Sent, not posted: the handler has finished when this returns. A click that opens a modal
    // dialog therefore blocks until that dialog closes.
    void Click(int id) { ::SendMessage(Item(id), BM_CLICK, 0, 0); }
    std::string Text(int id) {
        char text[64] = {};
        ::GetWindowText(Item(id), text, sizeof text);
        return text;
    }
    CTreeCtrl& Types() { return *static_cast<CTreeCtrl*>(dlg_.GetDlgItem(D::IDC_TYPES)); }
    CListCtrl& List() { return *static_cast<CListCtrl*>(dlg_.GetDlgItem(D::IDC_SYMBOLS)); }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int i = 0; i < List().GetItemCount(); ++i)
            out.push_back(List().GetItemText(i, 0));
        return out;
    }
    // Each tree item carries its period letter as item data. "DW" checks the day and week items
    // and unchecks the others.
    void CheckTypes(const std::string& periods) {
        for (HTREEITEM item = Types().GetRootItem(); item; item = Types().GetNextSiblingItem(item))
            Types().SetCheck(item, periods.find(static_cast<char>(Types().GetItemData(item))) != std::string::npos);
    }
    // The buttons a run disables, and the start button's text.
    std::string Controls() {
        std::string out = Text(D::IDC_START);
        // The order is add, remove, exit, so a running download reads "结束 off off off". The braces
        // make the enum values plain ints, as the list needs one element type.
        for (int id : {int{D::IDC_ADD}, int{D::IDC_REMOVE}, IDOK})
            out += ::IsWindowEnabled(Item(id)) ? " on" : " off";
        return out;
    }
    // Answers each history request as it comes until `count` were asked, taking `at` answered
    // the dialog's picture; false when the requests stopped coming.
    bool AnswerHistories(size_t count, size_t from = 0, size_t picture_at = 0) {
        for (size_t answered = from; answered < count; ++answered) {
            if (!PumpUntil([&] { return HistoryRequests().size() > answered; }))
                return false;
            // A copy, because the peer's log can grow while messages are pumped below.
            const CHistoryRequest request = HistoryRequests()[answered];
            // A picture_at of 0 means no picture. Otherwise that many requests have been answered
            // when it is taken, and the next one is still held back.
            if (answered == picture_at && picture_at) {
                // The bars follow the worker through messages, so their positions are pumped for
                // and not read at once.
                EXPECT_TRUE(PumpUntil([&] {
                    return ::SendMessage(Item(D::IDC_WORKER_BAR), PBM_GETPOS, 0, 0) > 0 &&
                           ::SendMessage(Item(D::IDC_OVERALL_BAR), PBM_GETPOS, 0, 0) > 0;
                })) << "both progress bars moved before the picture";
                workerPos_ = static_cast<int>(::SendMessage(Item(D::IDC_WORKER_BAR), PBM_GETPOS, 0, 0));
                overallPos_ = static_cast<int>(::SendMessage(Item(D::IDC_OVERALL_BAR), PBM_GETPOS, 0, 0));
                qvp::HeadlessDriver::SavePng(dlg_.m_hWnd, "download_data.png");
            }
            if (!AnswerHistory(request.GetSymbolInfo(), static_cast<char>(request.history_type)))
                return false;
        }
        return true;
    }

    CQVDownDataDlg dlg_{nullptr};
    int workerPos_ = 0;
    int overallPos_ = 0;
};

TEST_F(AfterHours, OpensWithTheStageCheckedTodayInBothPickersAndTheFiveDataTypes) {
    EXPECT_EQ(::IsDlgButtonChecked(dlg_.m_hWnd, D::IDC_STAGE), BST_CHECKED);
    std::vector<std::string> types;
    std::string periods;
    for (HTREEITEM item = Types().GetRootItem(); item; item = Types().GetNextSiblingItem(item)) {
        types.push_back(Types().GetItemText(item));
        periods += static_cast<char>(Types().GetItemData(item));
        EXPECT_FALSE(Types().GetCheck(item));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"日数据", "周数据", "月数据", "1分钟数据", "5分钟数据"}));
    // One letter for each item in tree order: day, week, month, then the 1 and 5 minute bars.
    EXPECT_EQ(periods, "DWM15");
    EXPECT_EQ(Controls(), "开始 on on on");
    // The stage box enables the pickers with it.
    Click(D::IDC_STAGE);
    EXPECT_FALSE(::IsWindowEnabled(Item(D::IDC_STAGE_START)));
    EXPECT_FALSE(::IsWindowEnabled(Item(D::IDC_STAGE_END)));
    Click(D::IDC_STAGE);
    EXPECT_TRUE(::IsWindowEnabled(Item(D::IDC_STAGE_START)));
}

TEST_F(AfterHours, ThePickerAddsKnownSymbolsOnceAndTheListIsEditedInPlace) {
    // The picker's second category is the Shenzhen A shares: both are chosen, twice.
    for (int round = 0; round < 2; ++round) {
        // Both steps are queued before the click, which returns only after the picker has closed.
        driver_.Script([] {
            HWND picker = qvp::ActiveModalDialog();
            ASSERT_NE(picker, nullptr);
            auto* categories = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(picker, 7004)));
            categories->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        });
        driver_.Script([] {
            HWND picker = qvp::ActiveModalDialog();
            ::SendMessage(::GetDlgItem(picker, 1035), BM_CLICK, 0, 0);  // all rows
            qvp::AnswerDialog(picker, IDOK);
        });
        Click(D::IDC_ADD);
        driver_.ClearScript();
        // The second round expects the same two names: a symbol already listed is not added again.
        EXPECT_EQ(Names(), (std::vector<std::string>{"深股一", "深股二"})) << "round " << round;
    }
    // Compared with the market, since the code 000001 exists in Shenzhen as a stock and in
    // Shanghai too.
    EXPECT_EQ(dlg_.Listed(), (std::vector<CSymbolInfo>{CSymbolInfo(kShenzhen, "000001"), CSymbolInfo(kShenzhen, "000002")}));

    List().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Click(D::IDC_REMOVE);
    EXPECT_EQ(Names(), std::vector<std::string>{"深股二"});
    // Row and symbol must go together, because row i stands for entry i of the dialog's list.
    EXPECT_EQ(dlg_.Listed(), std::vector<CSymbolInfo>{CSymbolInfo(kShenzhen, "000002")});
    Click(D::IDC_CLEAR);
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(dlg_.Listed().empty());

    // All stocks: market 26 and then 27, each in its own order; unchecked, the list is empty.
    Click(D::IDC_ALL);
    // Three symbols of market 26, then the Shanghai index and the Shanghai stocks, so entry 3 is
    // the first one of market 27.
    ASSERT_EQ(dlg_.Listed().size(), 3u + 1u + kShanghaiStocks);
    EXPECT_EQ(dlg_.Listed()[0], CSymbolInfo(kShenzhen, "399001"));
    EXPECT_EQ(dlg_.Listed()[3], CSymbolInfo(kShanghai, "000001"));
    EXPECT_EQ(dlg_.Listed().back(), ShanghaiStock(kShanghaiStocks));
    EXPECT_EQ(Names()[0], "成份指数");
    Click(D::IDC_ALL);
    EXPECT_TRUE(dlg_.Listed().empty());
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(AfterHours, EachCheckedPeriodDownloadsTheWholeHistoryWithoutAStage) {
    qvp::TestWallTime now(Noon(2024, 3, 15));
    Click(D::IDC_ALL);
    const std::vector<CSymbolInfo> symbols = dlg_.Listed();
    CheckTypes("DW");
    // The stage box is checked when the dialog opens; this click clears it, and the requests then
    // start at 19710101.
    Click(D::IDC_STAGE);
    Click(D::IDC_START);
    EXPECT_EQ(Controls(), "结束 off off off");
    // Clicks on what a run disables do nothing meanwhile.
    List().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Click(D::IDC_REMOVE);
    EXPECT_EQ(dlg_.Listed(), symbols);
    // Two periods give two requests for each symbol. The picture falls five answers into the
    // second period.
    ASSERT_TRUE(AnswerHistories(2 * symbols.size(), 0, symbols.size() + 5));
    ASSERT_TRUE(PumpUntil([&] { return Controls() == "开始 on on on"; }));
    EXPECT_EQ(Text(D::IDC_OVERALL_TEXT), "下载完成") << "the last worker's name does not stay";

    const std::vector<CHistoryRequest> asked = HistoryRequests();
    ASSERT_EQ(asked.size(), 2 * symbols.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        // The weekly worker starts only after the daily one, so the log holds the whole list once
        // for D and then again, from its first symbol, for W.
        EXPECT_EQ(asked[i].GetSymbolInfo(), symbols[i % symbols.size()]);
        EXPECT_EQ(asked[i].history_type, i < symbols.size() ? 'D' : 'W');
        EXPECT_EQ(asked[i].from_date, qvb::xdate(19710101));
    }
    // The picture is of the second period's run: its own bar and the overall one both moved.
    EXPECT_GT(workerPos_, 0);
    // The daily run alone brings the overall bar to the number of symbols; only weekly work moves
    // it beyond.
    EXPECT_GT(overallPos_, static_cast<int>(symbols.size()));
}

TEST_F(AfterHours, AStageStartsAtThePickersDateAndEndsToday) {
    qvp::TestWallTime now(Noon(2024, 3, 15));
    Click(D::IDC_ALL);
    // The third field is the day of the week, so this is 10 January 2024, expected below as
    // 20240110.
    const SYSTEMTIME st{2024, 1, 0, 10, 0, 0, 0, 0};
    ::SendMessage(Item(D::IDC_STAGE_START), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    CheckTypes("M");
    Click(D::IDC_START);
    ASSERT_TRUE(AnswerHistories(dlg_.Listed().size()));
    ASSERT_TRUE(PumpUntil([&] { return Controls() == "开始 on on on"; }));
    for (const CHistoryRequest& r : HistoryRequests()) {
        EXPECT_EQ(r.history_type, 'M');
        EXPECT_EQ(r.from_date, qvb::xdate(20240110));
    }
}

TEST_F(AfterHours, WithNoPeriodCheckedTheControlsComeBackAtOnce) {
    Click(D::IDC_ALL);
    Click(D::IDC_START);
    // No request goes out, so the run has to end without any answer from the peer.
    ASSERT_TRUE(PumpUntil([&] { return Controls() == "开始 on on on"; }));
    EXPECT_TRUE(HistoryRequests().empty());
}

TEST_F(AfterHours, StartAndStopTwice) {
    Click(D::IDC_ALL);
    CheckTypes("D");
    for (size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Click(D::IDC_START);
        // Nothing is answered here, so a worker stops asking at its limit of three open requests.
        // The log keeps growing over the runs: 3, then 6, then 9.
        ASSERT_TRUE(PumpUntil([&] { return HistoryRequests().size() == 3 * round; }));
        Click(D::IDC_START);
        // Stopped: the controls are back at once and stay so, and no further symbol goes out.
        EXPECT_EQ(Controls(), "开始 on on on");
        EXPECT_EQ(Text(D::IDC_OVERALL_TEXT), "下载已停止");
        // Expected to run out of time: a request arriving in this span would mean the worker
        // outlived the stop.
        EXPECT_FALSE(PumpUntil([&] { return HistoryRequests().size() > 3 * round; }, 300));
        // Checked again after the pumping, since a late message from the stopped run must not
        // change the controls.
        EXPECT_EQ(Controls(), "开始 on on on");
        EXPECT_FALSE(dlg_.Running());
    }
    // The run in flight is stopped with the window.
    Click(D::IDC_START);
    ASSERT_TRUE(PumpUntil([&] { return HistoryRequests().size() == 9; }));
    // Closing the window has to end the third run as the button did; TearDown then finds no window
    // to destroy.
    dlg_.DestroyWindow();
    EXPECT_FALSE(PumpUntil([&] { return HistoryRequests().size() > 9; }, 300));
}

TEST_F(AfterHours, TheFunctionRunsTheDialogModallyAndAnswersOne) {
    std::string caption;
    // Queued first, because the exported call returns only once its dialog has been answered. The
    // caption is kept for a check after the call.
    driver_.Script([&caption] {
        HWND shown = qvp::ActiveModalDialog();
        char text[64] = {};
        ::GetWindowText(shown, text, sizeof text);
        caption = text;
        qvp::AnswerDialog(shown, IDOK);
    });
    EXPECT_EQ(DT_ShowDownloadDataDlg(top_.m_hWnd), 1);
    driver_.ClearScript();
    EXPECT_EQ(caption, "盘后数据下载");
}

}  // namespace
}  // namespace synctest
