// The screening dialog, its range panel and range dialog against the real feed and block store.
#include <gtest/gtest.h>

#include "platform/controls/list_view.h"
#include "screener/sel_coverage_dlg.h"
#include "screener/tests/screener_fixture.h"

namespace screentest {
namespace {

using ScreeningDialogTest = ScreenerDialog;

// Reads the items back through window messages, in list order. CB_GETLBTEXT takes no buffer
// length, so an item has to fit the 128 bytes with its terminator.
std::vector<std::string> ComboItems(HWND combo) {
    std::vector<std::string> out;
    const int count = static_cast<int>(::SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[128] = {};
        ::SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// The list's rows as "text:image".
std::vector<std::string> ListRows(CListCtrl& list) {
    std::vector<std::string> out;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        // Only the image is asked for through the mask; the text comes from GetItemText.
        LVITEM item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        list.GetItem(&item);
        out.push_back(list.GetItemText(row, 0) + ":" + std::to_string(item.iImage));
    }
    return out;
}

TEST_F(ScreeningDialogTest, OpensWithTheScreeningFormulasTheirParametersAndThePeriods) {
    CQVConditionSelDlg dlg;
    Open(dlg);
    std::vector<std::string> formulas = ComboItems(::GetDlgItem(dlg.m_hWnd, 27000));
    // The fixture's own formulas beside the shipped ones: one item per screening formula.
    std::vector<TAStudyName> screening;
    // The expected number comes from the study store itself, so the test does not depend on how
    // many screening formulas are shipped.
    ASSERT_TRUE(TAF_GetTAStudyNameList(screening, STUDY_SCREENING));
    EXPECT_EQ(formulas.size(), screening.size());
    // An item reads "name - description"; RISE is saved with an empty description and shows its
    // bare name.
    for (const char* own : {"CLOSEMIN - 收盘价不低于", "MINUP - 分钟收阳", "RISE"})
        EXPECT_NE(std::find(formulas.begin(), formulas.end(), own), formulas.end()) << own;
    EXPECT_EQ(::SendMessage(::GetDlgItem(dlg.m_hWnd, 27000), CB_GETCURSEL, 0, 0), 0);
    ASSERT_TRUE(SelectFormula(dlg, "CLOSEMIN"));
    // Row 0 of the grid is the header, so the first parameter is in row 1, with its name in column
    // 0 and its value in column 1. 15 is the default CLOSEMIN was saved with.
    EXPECT_EQ(dlg.ParamPanel().Grid().GetItemText(1, 0), "N");
    EXPECT_EQ(dlg.ParamPanel().Grid().GetItemText(1, 1), "15");
    ASSERT_TRUE(SelectFormula(dlg, "RISE"));
    // RISE has no parameters: only the header row is left, and the row of CLOSEMIN is gone.
    EXPECT_EQ(dlg.ParamPanel().Grid().GetRowCount(), 1);
    const std::vector<std::string> periods = ComboItems(::GetDlgItem(dlg.m_hWnd, 27010));
    // The order matters: an item's position is the period number that condition rows are parsed
    // to, such as 1 for 周线 and 11 for 多分钟线.
    EXPECT_EQ(periods, (std::vector<std::string>{"日线", "周线", "月线", "季线", "多日线", "年线", "1分钟线", "5分钟线",
                                                 "15分钟线", "30分钟线", "60分钟线", "多分钟线"}));
    EXPECT_EQ(Text(dlg.m_hWnd, 27010), "日线");
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, 27007), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(Text(dlg.m_hWnd, 27016), "0");
    EXPECT_EQ(Text(dlg.m_hWnd, 27017), "0/0.0%");
    dlg.DestroyWindow();
}

// Name, values and period together identify a condition. CLOSEMIN(20) is refused a second time
// with 周线 but accepted with 月线.
TEST_F(ScreeningDialogTest, ConditionRowsRefuseDuplicatesAndBadValues) {
    CQVConditionSelDlg dlg;
    Open(dlg);
    AddCondition(dlg, "CLOSEMIN", {"20"}, "周线");
    AddCondition(dlg, "RISE", {}, "日线");
    std::string box;
    // The answer is scripted before the click, because the message box is modal and AddCondition
    // does not return until it is closed.
    AnswerBox(&box);
    AddCondition(dlg, "CLOSEMIN", {"20"}, "周线");
    EXPECT_EQ(box, "公式列表中已经存在该公式！");
    AddCondition(dlg, "CLOSEMIN", {"20"}, "月线");
    // Emptied so that the text of the first box cannot stand in for the second.
    box.clear();
    AnswerBox(&box);
    // "08" consists of digits but is refused: the leading 0 makes it octal, and 8 is no octal
    // digit.
    AddCondition(dlg, "CLOSEMIN", {"08"}, "日线");
    EXPECT_EQ(box, "您输入的参数中含有非数字字符，请检查后重新输入！");
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"CLOSEMIN(20) 周线", "RISE 日线", "CLOSEMIN(20) 月线"}));
    ::SendMessage(::GetDlgItem(dlg.m_hWnd, 27024), LB_SETCURSEL, 1, 0);
    // Removes the selected row, index 1, which is RISE; the other two keep their order.
    Click(dlg.m_hWnd, 27004);
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"CLOSEMIN(20) 周线", "CLOSEMIN(20) 月线"}));
    dlg.DestroyWindow();
}

// The stage opens on ten trade days, the market day included: 15 back to 11 March, then, past the
// weekend, 8 back to 4 March, which gives 20240304.
TEST_F(ScreeningDialogTest, TheStageDatesFollowTheCalendarAndTheCheckBox) {
    CQVConditionSelDlg dlg;
    Open(dlg);
    // Packs the picker's date as yyyymmdd, to compare it with the fixture's day constants.
    auto date = [&](int id) {
        SYSTEMTIME st;
        ::SendMessage(::GetDlgItem(dlg.m_hWnd, id), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
        return st.wYear * 10000u + st.wMonth * 100u + st.wDay;
    };
    // The tenth trade day back, and the latest.
    EXPECT_EQ(date(27019), 20240304u);
    EXPECT_EQ(date(27020), kDay);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, 27019)));
    ::CheckDlgButton(dlg.m_hWnd, 27018, BST_CHECKED);
    // CheckDlgButton only sets the mark and notifies nobody, and Click only sends the command, so
    // both are needed to act as a person's click on the box.
    Click(dlg.m_hWnd, 27018);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, 27019)));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, 27020)));
    ::CheckDlgButton(dlg.m_hWnd, 27018, BST_UNCHECKED);
    Click(dlg.m_hWnd, 27018);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, 27020)));
    dlg.DestroyWindow();
}

// The chosen range lives in qvscreen::ScreeningRange(), outside the dialog. The fixture clears it
// in SetUp, so the first opening shows the three default sections.
TEST_F(ScreeningDialogTest, TheRangeIsKeptAcrossOpeningsAndItsImagesToggle) {
    {
        CQVConditionSelDlg dlg;
        Open(dlg);
        EXPECT_EQ(ListRows(dlg.RangePanel().List()), (std::vector<std::string>{"深证A股:0", "中小企业板:0", "上证A股:0"}));
        // "改变范围": the chosen sections marked; a click on 银行 chooses it, one on 中小企业板 drops it.
        std::vector<std::string> offered;
        // Queued before the click on 27034, which stays inside the modal range dialog until this
        // step answers it. The captured locals are still alive then.
        driver_.Script([&] {
            auto* range = dynamic_cast<CQVSelCoverageDlg*>(CWnd::FromHandle(qvp::ActiveModalDialog()));
            ASSERT_NE(range, nullptr);
            CListCtrl& list = range->List();
            offered = ListRows(list);
            for (const std::string name : {"银行", "中小企业板"}) {
                for (int row = 0; row < list.GetItemCount(); ++row) {
                    if (list.GetItemText(row, 0) != name)
                        continue;
                    // A bare NMHDR carries no row, so the selection has to tell which one was
                    // clicked. It is taken back afterwards so that the next click concerns one row
                    // only.
                    list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                    NMHDR click{list.m_hWnd, 27035, NM_CLICK};
                    ::SendMessage(range->m_hWnd, WM_NOTIFY, 27035, reinterpret_cast<LPARAM>(&click));
                    list.SetItemState(row, 0, LVIS_SELECTED);
                }
            }
            // Row 1 went from image 1 to 0: a click on a chosen section drops it.
            EXPECT_EQ(ListRows(list)[1], "中小企业板:0");
            driver_.RunUntilIdle();
            qvp::HeadlessDriver::SavePng(range->m_hWnd, "screener_range.png");
            qvp::AnswerDialog(range->m_hWnd, IDOK);
        });
        Click(dlg.RangePanel().m_hWnd, 27034);
        // Taken before the clicks: chosen sections have image 1, other sections 0 and unchosen
        // blocks 2. Each market's sections come in turn, 指数 once for each, then the blocks.
        EXPECT_EQ(offered, (std::vector<std::string>{"深证A股:1", "中小企业板:1", "指数:0", "上证A股:1", "指数:0",
                                                     "银行:2", "板块一:2", "我的:2"}));
        // The panel lists chosen entries only, so its image tells the kind, not the choice: 0 for
        // a section, 2 for a block.
        EXPECT_EQ(ListRows(dlg.RangePanel().List()), (std::vector<std::string>{"深证A股:0", "上证A股:0", "银行:2"}));
        dlg.DestroyWindow();
    }
    // A new dialog object, so its rows can only come from the shared range.
    CQVConditionSelDlg again;
    Open(again);
    EXPECT_EQ(ListRows(again.RangePanel().List()), (std::vector<std::string>{"深证A股:0", "上证A股:0", "银行:2"}));
    // The range's symbols: the sections' in order, then the block's not yet taken.
    std::vector<std::string> ids;
    for (const CSymbolInfo& s : qvscreen::RangeSymbols(qvscreen::ScreeningRange()))
        ids.push_back(s.symbol_id);
    // Stocks 6 to 10 went with 中小企业板. 银行 holds stocks 12 and 3, both already taken through their
    // sections, so it adds nothing and neither appears twice. Stock 20 counts although it has no
    // history.
    EXPECT_EQ(ids, StockIds({1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    again.DestroyWindow();
}

TEST_F(ScreeningDialogTest, ChoosingAResultBlockChangesNothingUnlessAPickerHandsOneBack) {
    CQVConditionSelDlg dlg;
    Open(dlg);
    AddCondition(dlg, "RISE", {}, "日线");
    ASSERT_TRUE(Run(dlg));
    const std::vector<std::string> found = Members(ResultBlock());
    // RISE asks for a close above the previous one, and the fixture's daily bars rise on the
    // market day only for stocks whose number is a multiple of 3.
    ASSERT_EQ(found, StockIds({3, 6, 9, 12, 15, 18}));
    driver_.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(dlg.m_hWnd, "screener_dialog.png");
    std::string box;
    // Cancelling the warning ends the click there. Only the second click, answered with OK, gets
    // as far as the picker.
    AnswerBox(&box, IDCANCEL);
    Click(dlg.m_hWnd, 27021);
    EXPECT_EQ(box, "这个板块中原来的股票将被清空，是否继续？");
    AnswerBox(&box, IDOK);
    std::string picker;
    driver_.Script([&picker] {
        const HWND shown = qvp::ActiveModalDialog();
        char caption[64] = {};
        ::GetWindowText(shown, caption, sizeof caption);
        picker = caption;
        qvp::AnswerDialog(shown, IDCANCEL);
    });
    Click(dlg.m_hWnd, 27021);
    EXPECT_EQ(picker, "请选择板块");
    // The picker cancelled: the block chosen before keeps its members.
    EXPECT_EQ(Members(ResultBlock()), found);
    EXPECT_EQ(dlg.ResultBlock().GetBlockName(), "条件股");
    dlg.DestroyWindow();
}

// Escape or Return while a drop-down list of the dialog is dropped (the formula list, the
// period list dropped from its arrow) close the list only: the dialog stays up with the condition
// added before; with the lists closed, Escape closes the dialog as it did.
TEST_F(ScreeningDialogTest, KeysOnADroppedListCloseOnlyTheList) {
    // Run with DoModal, not Create, so that the keys meet the dialog's modal handling, where
    // Escape and Return could end it.
    CQVConditionSelDlg dlg(&top_);
    // What the script steps saw for one combo and key. The steps only record; the checks follow
    // once DoModal has returned.
    struct Seen {
        Seen(int c, int k) : combo(c), key(k) {}
        int combo, key;
        bool dropped = false, closed = false, dialogUp = false;
        std::vector<std::string> rows;
    };
    Seen seen[] = {Seen(27000, VK_ESCAPE), Seen(27000, VK_RETURN), Seen(27010, VK_ESCAPE), Seen(27010, VK_RETURN)};
    auto centre = [](HWND w) {
        RECT r;
        ::GetClientRect(w, &r);
        return POINT{r.right / 2, r.bottom / 2};
    };
    // All steps are queued before DoModal, which blocks, and are played in order while the dialog
    // is up.
    driver_.Script([&] {
        ASSERT_TRUE(SelectFormula(dlg, "KDJ金叉"));
        driver_.Click(::GetDlgItem(dlg.m_hWnd, 27003), centre(::GetDlgItem(dlg.m_hWnd, 27003)));
    });
    // The steps keep a reference to the array's element, not to a copy that would end with the
    // loop's round. Dropping, pressing and looking are separate steps, so each sees what the one
    // before caused.
    for (Seen& s : seen) {
        driver_.Script([&] {
            HWND combo = ::GetDlgItem(dlg.m_hWnd, s.combo);
            RECT r;
            ::GetClientRect(combo, &r);
            driver_.Click(combo, POINT{r.right - 5, r.bottom / 2});  // on the arrow
        });
        driver_.Script([&] {
            s.dropped = ::SendDlgItemMessage(dlg.m_hWnd, s.combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
            driver_.Key(s.key);
        });
        driver_.Script([&] {
            s.closed = ::SendDlgItemMessage(dlg.m_hWnd, s.combo, CB_GETDROPPEDSTATE, 0, 0) == FALSE;
            s.dialogUp = qvp::ActiveModalDialog() == dlg.m_hWnd && ::IsWindowVisible(dlg.m_hWnd);
            s.rows = Rows(dlg);
        });
    }
    // With both lists closed the same key must reach the dialog, and this is what ends DoModal.
    driver_.Script([&] { driver_.Key(VK_ESCAPE); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // If the dialog ended early, steps are left over. They refer to locals of this test and must
    // not run when TearDown drives the messages again.
    driver_.ClearScript();
    for (const Seen& s : seen) {
        SCOPED_TRACE(std::string(s.combo == 27000 ? "formulas, " : "periods, ") +
                     (s.key == VK_ESCAPE ? "Escape" : "Return"));
        EXPECT_TRUE(s.dropped) << "a click on the arrow did not drop the list";
        EXPECT_TRUE(s.closed) << "the list stays dropped";
        EXPECT_TRUE(s.dialogUp) << "the key went on to the dialog";
        // Still the single row from the first step: Return on a dropped list added nothing. 9,3,3
        // are the values the grid held without typing.
        EXPECT_EQ(s.rows, std::vector<std::string>{"KDJ金叉(9,3,3) 日线"});
    }
}

// Down then Return in the period list dropped from its arrow take the next period, and Down with
// the list closed the one after: the conditions added read them, and the dialog stays up until
// Escape with the list closed.
TEST_F(ScreeningDialogTest, DownAndReturnInThePeriodListChangeThePeriod) {
    CQVConditionSelDlg dlg(&top_);
    bool dropped = false, closed = false, up = false;
    std::string taken, next;
    std::vector<std::string> rows;
    driver_.Script([&] {
        ASSERT_TRUE(SelectFormula(dlg, "KDJ金叉"));
        HWND combo = ::GetDlgItem(dlg.m_hWnd, 27010);
        RECT r;
        ::GetClientRect(combo, &r);
        driver_.Click(combo, POINT{r.right - 5, r.bottom / 2});  // on the arrow
    });
    driver_.Script([&] {
        dropped = ::SendDlgItemMessage(dlg.m_hWnd, 27010, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
        // The list opens on 日线, position 0; Down moves to 周线 and Return takes it.
        driver_.Key(VK_DOWN);
        driver_.Key(VK_RETURN);
    });
    driver_.Script([&] {
        closed = ::SendDlgItemMessage(dlg.m_hWnd, 27010, CB_GETDROPPEDSTATE, 0, 0) == FALSE;
        up = qvp::ActiveModalDialog() == dlg.m_hWnd && ::IsWindowVisible(dlg.m_hWnd);
        taken = Text(dlg.m_hWnd, 27010);
        // Click only sends the command and moves no focus, which is why the next Down still goes
        // to the period's field and changes 周线 to 月线.
        Click(dlg.m_hWnd, 27003);  // 加入条件, leaving the focus in the period's field
        driver_.Key(VK_DOWN);
    });
    driver_.Script([&] {
        next = Text(dlg.m_hWnd, 27010);
        Click(dlg.m_hWnd, 27003);
        rows = Rows(dlg);
        driver_.Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // No step may be left: a dialog closed too early by Return would leave the later ones
    // unplayed, and the values below would be stale.
    EXPECT_EQ(driver_.PendingSteps(), 0u);
    driver_.ClearScript();
    EXPECT_TRUE(dropped) << "a click on the arrow did not drop the list";
    EXPECT_TRUE(closed) << "Return left the list dropped";
    EXPECT_TRUE(up) << "Return went on to the dialog";
    EXPECT_EQ(taken, "周线");
    EXPECT_EQ(next, "月线");
    EXPECT_EQ(rows, (std::vector<std::string>{"KDJ金叉(9,3,3) 周线", "KDJ金叉(9,3,3) 月线"}));
}

// A calendar whose first trade day is four days before the market day.
class ScreeningShortCalendarTest : public ScreenerDialog {
protected:
    // One long holiday up to 11 March leaves 12, 13, 14 and 15 March as the only trade days up to
    // the market day.
    std::string Holidays() const override { return "[weekend]\nweekend=6,7\n[holidays]\n19900101-20240311\n"; }
};

TEST_F(ScreeningShortCalendarTest, FewerThanTenTradeDaysStartTheStageAtTheOldest) {
    CQVConditionSelDlg dlg;
    Open(dlg);
    SYSTEMTIME st;
    ::SendMessage(::GetDlgItem(dlg.m_hWnd, 27019), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    // Ten days back do not exist here, so the start falls on the oldest of the four.
    EXPECT_EQ(st.wYear * 10000u + st.wMonth * 100u + st.wDay, 20240312u);
    dlg.DestroyWindow();
}

// Market 27, whose calendar gives the trade days, is not loaded.
class ScreeningDialogNoDayTest : public ScreenerPeer {
protected:
    // The fixture then writes and loads market 26 alone. The base is ScreenerPeer because the
    // SetUp of ScreenerDay waits for a status of market 27, which could not arrive.
    std::string Services() const override { return "1A"; }
};

TEST_F(ScreeningDialogNoDayTest, WithoutATradeDayTheDialogEndsBeforeItShows) {
    CQVConditionSelDlg dlg(&top_);
    // No script is queued: the dialog has to end by itself, with the same result as a cancel.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace screentest
