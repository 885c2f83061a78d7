// The alert settings sheet run from the alert window's settings button, answered by script: the
// symbols page with the symbol picker and the price/volume editor, the formula page with the
// formula chooser, the options page over the settings key, and what the window saves after it.
#include "screener/tests/alert_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/fstr.h"
#include "platform/controls/property_sheet.h"
#include "screener/alert_set_pages.h"
#include "screener/formula_set_dlg.h"
#include "screener/pv_set_dlg.h"

namespace alerttest {
namespace {

// Cells come back in column order, so a test can compare a whole row at once or index one cell, as
// with [5] for the cross column.
std::vector<std::string> RowTexts(CListCtrl& list, int row) {
    std::vector<std::string> texts;
    CHeaderCtrl* header = list.GetHeaderCtrl();
    // A list without a header control counts as one column, so its item text is still read.
    const int columns = header != nullptr ? header->GetItemCount() : 1;
    for (int column = 0; column < columns; ++column)
        texts.push_back(list.GetItemText(row, column));
    return texts;
}

// Texts run from the top row down; comparing the whole vector therefore checks the row count and
// the order together.
std::vector<std::string> Column0(CListCtrl& list) {
    std::vector<std::string> texts;
    for (int row = 0; row < list.GetItemCount(); ++row)
        texts.push_back(list.GetItemText(row, 0));
    return texts;
}

// Leaves one row selected and focused and clears those two states on the others. The mask holds
// just these two bits, so the check marks, which live in other state bits, stay as they are. A row
// that does not exist simply clears the selection.
void Select(CListCtrl& list, int row) {
    for (int n = 0; n < list.GetItemCount(); ++n)
        list.SetItemState(n, n == row ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
}

// Fixture for scripted runs of the sheet. A test first queues its steps in the order in which the
// dialogs will come to the front, then calls RunSheet, whose click opens the sheet and lets the
// steps run. A click inside a step may open a further dialog; the next queued step then answers
// that one before the click returns.
class AlertSettings : public AlertWindow {
protected:
    void SetUp() override {
        AlertWindow::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check Open would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        Open();
    }
    // A step with the sheet in front, switched to the page at `index`.
    template <class Page>
    void OnPage(int index, std::function<void(Page&)> step) {
        // The index and the step are captured by value because the step runs later, after OnPage
        // has returned. An ASSERT in here ends just this step; the queued ones behind it still
        // run.
        driver_.Script([index, step] {
            const HWND sheet = qvp::ActiveModalDialog();
            ASSERT_EQ(Text(sheet), "条件预警设置") << "the sheet is not in front";
            ::SendMessage(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
            // The page handle is asked for after the switch, since a property sheet creates a
            // page's window when the page is first selected.
            const auto page_hwnd = reinterpret_cast<HWND>(::SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            // The lookup finds windows already attached to an object, and the cast checks the
            // class, so an index that does not match the Page type fails here with the index in
            // the message.
            auto* page = dynamic_cast<Page*>(CWnd::FromHandlePermanent(page_hwnd));
            ASSERT_NE(page, nullptr) << index;
            step(*page);
        });
    }
    // A step with any other dialog in front.
    void Other(std::function<void(HWND)> step) {
        // No caption is checked: the step gets whichever modal dialog is in front when its turn
        // comes. Its place in the queue alone decides which dialog that is.
        driver_.Script([step] {
            const HWND dialog = qvp::ActiveModalDialog();
            ASSERT_NE(dialog, nullptr);
            step(dialog);
        });
    }
    // Answers one message box with OK and adds its text and a bar to the string. With the bar, a
    // comparison with "text|" also proves that exactly one box appeared. The string is held by
    // reference and must live until the sheet has run.
    void Box(std::string& texts) {
        Other([&texts](HWND box) {
            // 0xFFFF is the id of the static control that holds a message box's text.
            texts += Text(::GetDlgItem(box, 0xFFFF)) + "|";
            qvp::AnswerDialog(box, IDOK);
        });
    }
    // Queue this last for a run: the click in RunSheet returns only when the sheet has closed.
    void CloseSheet(int id) {
        driver_.Script([id] { qvp::AnswerDialog(qvp::ActiveModalDialog(), id); });
    }
    // Runs the sheet through the window's button with the steps queued before.
    void RunSheet() {
        Click(dlg_->m_hWnd, 25004);
        // Steps left over mean that an expected dialog never opened. They are dropped below so
        // that a second run in the same test starts with an empty queue.
        EXPECT_EQ(driver_.PendingSteps(), 0u) << "a step found no dialog to answer";
        driver_.ClearScript();
    }
    // The picker: the first section of the first tab, then its symbol at `row`, then OK.
    void Pick(int row) {
        // Three steps go into the queue, so a call to Pick belongs right after the page step whose
        // click opens the picker, and before the steps for whatever follows the picker.
        Other([this](HWND picker) { ClickRow(::GetDlgItem(picker, 7004), 0); });
        Other([this, row](HWND picker) { ClickRow(::GetDlgItem(picker, 7005), row); });
        Other([](HWND picker) { qvp::AnswerDialog(picker, IDOK); });
    }
    void ClickRow(HWND list, int row) {
        RECT r{};
        // LVM_GETITEMRECT reads the wanted part of the item from the left field and then
        // overwrites it with the result, so the field must be set before the call. A label from
        // left 20, top 16 to bottom 32 is clicked at (24, 24).
        r.left = LVIR_LABEL;
        ASSERT_TRUE(::SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)))
            << row;
        driver_.Click(list, POINT{r.left + 4, (r.top + r.bottom) / 2});
    }
    // Changes the alerts while the engine is stopped and starts it again. An ASSERT that fails
    // inside the edit returns from the edit alone, so the engine is started in that case too.
    void Stopped(const std::function<void(CQVAlert&)>& edit) {
        dlg_->Engine().Stop();
        edit(dlg_->Engine());
        dlg_->Engine().Start();
    }
};

TEST_F(AlertSettings, TheSheetShowsItsThreePagesInOrderAndSavesAfterCancel) {
    Stopped([](CQVAlert& alert) {
        tagPVAlert* r = alert.AddPVAlert(Stock(1));
        r->upPrice = 11.5f;
        r->downPrice = 9.25f;
        r->referencePrice = 10;
        r->cross = 1;
        r->turnover = 3;
        alert.AddPVAlert(Stock(12))->premium = 1.5f;
        // The order of these calls is the row order expected on the formula page: CLOSEMIN, RISE,
        // GONE.
        alert.AddFormulaAlert("CLOSEMIN")->params = {13};
        alert.AddFormulaAlert("RISE")->enabled = false;
        tagFormulaAlert* gone = alert.AddFormulaAlert("GONE");  // no longer in the study table
        gone->params = {1, 2};
        gone->enabled = false;
    });
    std::vector<std::string> tabs;
    // Capturing locals by reference is sound here because the step runs inside RunSheet, while the
    // test body is still active.
    OnPage<CQVAlertStockDlg>(0, [&](CQVAlertStockDlg& page) {
        const HWND tab = reinterpret_cast<HWND>(::SendMessage(::GetParent(page.m_hWnd), PSM_GETTABCONTROL, 0, 0));
        for (int i = 0; i < static_cast<int>(::SendMessage(tab, TCM_GETITEMCOUNT, 0, 0)); ++i) {
            char text[64] = {};
            TCITEM item;
            // With TCIF_TEXT as the whole mask, the tab control uses just the text fields, and the
            // members left unset do not matter.
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            ::SendMessage(tab, TCM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            tabs.push_back(text);
        }
        ASSERT_EQ(page.List().GetItemCount(), 2);
        // The reference price is what the engine's start took from the quotes.
        const std::string reference = qvb::fstr_format("%.2f", dlg_->Engine().PVAlerts()[0]->referencePrice);
        // Prices and percentages show two decimals, and a premium of zero shows as 0.00, not as a
        // blank. The cross column is text: 1 gives the word for on, while the second row, which
        // leaves it unset, has an empty cell.
        EXPECT_EQ(RowTexts(page.List(), 0),
                  (std::vector<std::string>{"000001", "股票1", reference, "11.50", "9.25", "开", "3.00", "0.00"}));
        EXPECT_EQ(RowTexts(page.List(), 1)[5], "") << "no cross check";
        EXPECT_EQ(RowTexts(page.List(), 1)[7], "1.50");
        // Pending messages, paints among them, are handled before the picture is taken.
        driver_.RunUntilIdle();
        qvp::HeadlessDriver::SavePng(::GetParent(page.m_hWnd), "alert_settings_symbols.png");
    });
    OnPage<CQVAlertFormulaDlg>(1, [&](CQVAlertFormulaDlg& page) {
        // GONE keeps its row although no formula of that name exists: the bare name stands in the
        // first column and its parameters {1, 2} appear joined as "1,2".
        EXPECT_EQ(Column0(page.List()), (std::vector<std::string>{"CLOSEMIN - 收盘价不低于", "RISE", "GONE"}))
            << "the description only where the formula has one";
        EXPECT_EQ(page.List().GetItemText(0, 1), "13");
        EXPECT_EQ(page.List().GetItemText(2, 1), "1,2");
        EXPECT_TRUE(page.List().GetCheck(0));
        EXPECT_FALSE(page.List().GetCheck(1)) << "a disabled alert is unchecked";
        driver_.RunUntilIdle();
        qvp::HeadlessDriver::SavePng(::GetParent(page.m_hWnd), "alert_settings_formulas.png");
    });
    OnPage<CQVAlertSetDlg>(2, [&](CQVAlertSetDlg& page) {
        driver_.RunUntilIdle();
        qvp::HeadlessDriver::SavePng(::GetParent(page.m_hWnd), "alert_settings_options.png");
    });
    CloseSheet(IDCANCEL);
    RunSheet();
    // The tab texts were collected while the sheet existed. If that step had not run, the vector
    // would be empty and this would fail.
    EXPECT_EQ(tabs, (std::vector<std::string>{"预警股票", "公式设置", "其它设置"}));
    EXPECT_TRUE(std::filesystem::exists(PVFile()));
    EXPECT_TRUE(std::filesystem::exists(FormulaFile()));
    // The sheet was cancelled, yet both files exist and the engine runs: the work after the sheet
    // does not depend on how it was closed.
    EXPECT_TRUE(dlg_->Engine().IsStarted());
}

TEST_F(AlertSettings, AddingASymbolEditsItAndASecondPickOfItIsRefused) {
    std::string boxes;
    std::string editor_title;
    // This click stays inside the picker and then the editor, so the steps queued next run before
    // it returns. The new row is looked at by a later page step, once both dialogs are gone.
    OnPage<CQVAlertStockDlg>(0, [&](CQVAlertStockDlg& page) { Click(page.m_hWnd, 27003); });
    Pick(0);
    Other([&](HWND editor) {
        editor_title = Text(editor);
        ::SetDlgItemText(editor, 25005, "12.34");
        qvp::AnswerDialog(editor, IDOK);
    });
    OnPage<CQVAlertStockDlg>(0, [&](CQVAlertStockDlg& page) {
        ASSERT_EQ(page.List().GetItemCount(), 1);
        EXPECT_EQ(page.List().GetItemText(0, 3), "12.34") << "the row shows what the editor took";
        EXPECT_EQ(page.List().GetNextItem(-1, LVNI_SELECTED), 0) << "the new row is selected";
        // The second picker and the refusal box are answered within this click, so the count below
        // is taken after the refusal.
        Click(page.m_hWnd, 27003);
        EXPECT_EQ(page.List().GetItemCount(), 1) << "the same symbol again leaves the list";
    });
    Pick(0);
    // The box follows the picker directly: the symbol is compared with the list before an editor
    // opens, hence no editor step is queued for the second pick.
    Box(boxes);
    CloseSheet(IDOK);
    RunSheet();
    EXPECT_EQ(editor_title, "修改价量条件预警");
    EXPECT_EQ(boxes, "您选择的股票已经在列表中存在，请重新选择股票！|");
    ASSERT_EQ(dlg_->Engine().PVAlerts().size(), 1u);
    EXPECT_EQ(dlg_->Engine().PVAlerts()[0]->upPrice, 12.34f);
    std::ifstream in(PVFile(), std::ios::binary);
    // Binary mode keeps the byte count exact. A file with one record is 32 bytes long, so a
    // doubled entry would show here even if the list in memory looked right.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}).size(), 32u) << "saved with one record";
}

TEST_F(AlertSettings, CheckedSymbolsAreDeletedFromTheEndAndTheEditorsDeleteRemovesItsRow) {
    Stopped([](CQVAlert& alert) {
        // Row numbers are one less than the symbol numbers: row 0 is 000001 and row 4 is 000005.
        for (int k : {1, 2, 3, 4, 5})
            alert.AddPVAlert(Stock(k));
    });
    OnPage<CQVAlertStockDlg>(0, [&](CQVAlertStockDlg& page) {
        Click(page.m_hWnd, 27004);
        EXPECT_EQ(page.List().GetItemCount(), 5) << "nothing checked: nothing deleted";
        // Rows 1, 3 and 4 are 000002, 000004 and 000005. Removed from the end they go as 4, 3, 1
        // and the numbers still to come stay valid; taken from the front, removing row 1 would
        // shift 000004 to row 2 and row 3 would then be 000005.
        page.List().SetCheck(1);
        page.List().SetCheck(3);
        page.List().SetCheck(4);
        Click(page.m_hWnd, 27004);
        EXPECT_EQ(Column0(page.List()), (std::vector<std::string>{"000001", "000003"}));
        Select(page.List(), 1);
        // The selection decides which row is edited, not the check marks: 000003 is in row 1 by
        // now.
        Click(page.m_hWnd, 25004);  // the editor answers with its delete button
        EXPECT_EQ(Column0(page.List()), std::vector<std::string>{"000001"});
        // A double click edits the selected row too; Cancel keeps it.
        Select(page.List(), 0);
        // The header is filled in the order window, control id, code, and sent to the page as the
        // list would send it. No mouse click happens, so the row has to be selected beforehand.
        NMHDR header{page.List().m_hWnd, 25022, static_cast<UINT>(NM_DBLCLK)};
        ::SendMessage(page.m_hWnd, WM_NOTIFY, 25022, reinterpret_cast<LPARAM>(&header));
        EXPECT_EQ(page.List().GetItemCount(), 1);
    });
    // These two steps serve the page step's two editors in turn: the first belongs to the edit
    // button, the second to the double click.
    Other([](HWND editor) { Click(editor, IDC_PV_DELETE); });
    Other([](HWND editor) { qvp::AnswerDialog(editor, IDCANCEL); });
    CloseSheet(IDCANCEL);
    RunSheet();
    ASSERT_EQ(dlg_->Engine().PVAlerts().size(), 1u);
    EXPECT_EQ(dlg_->Engine().PVAlerts()[0]->Symbol(), Stock(1));

    OnPage<CQVAlertStockDlg>(0, [&](CQVAlertStockDlg& page) {
        // Control ids are reused between pages: 25026 clears the list here and on the formula
        // page, but is the speaker's radio button on the options page.
        Click(page.m_hWnd, 25026);
        EXPECT_EQ(page.List().GetItemCount(), 0);
    });
    CloseSheet(IDCANCEL);
    RunSheet();
    EXPECT_TRUE(dlg_->Engine().PVAlerts().empty()) << "cleared without asking, whatever closed the sheet";
}

TEST_F(AlertSettings, ADeletedRowTakesItsOwnRecordWhenASymbolIsListedTwice) {
    // Two records of one symbol, as a file can hold them: the row's own record goes.
    Stopped([&](CQVAlert& alert) {
        alert.AddPVAlert(Stock(1))->upPrice = 11;
        ASSERT_TRUE(alert.SavePVAlerts());
    });
    {
        std::ifstream in(PVFile(), std::ios::binary);
        // The whole file is in memory before the truncating stream below opens it; the other way
        // round there would be nothing left to copy. Written twice, the 32 bytes become 64, which
        // load as two records.
        const std::string once((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(PVFile(), std::ios::binary | std::ios::trunc) << once << once;
    }
    // Loading replaces what the engine holds: one record was in memory and two are in the file,
    // and the size checked next is two, not three.
    Stopped([](CQVAlert& alert) { ASSERT_TRUE(alert.LoadPVAlerts()); });
    ASSERT_EQ(dlg_->Engine().PVAlerts().size(), 2u);
    // Both records have the same symbol and price, so only the address tells them apart.
    const tagPVAlert* first = dlg_->Engine().PVAlerts()[0].get();
    OnPage<CQVAlertStockDlg>(0, [&](CQVAlertStockDlg& page) {
        page.List().SetCheck(1);
        Click(page.m_hWnd, 27004);
    });
    CloseSheet(IDCANCEL);
    RunSheet();
    ASSERT_EQ(dlg_->Engine().PVAlerts().size(), 1u);
    // Row 1 was checked, so the record of row 0 must remain. A deletion that searched by symbol
    // would find the first match and leave the other address here.
    EXPECT_EQ(dlg_->Engine().PVAlerts()[0].get(), first);
    EXPECT_EQ(dlg_->Engine().FindPVAlert(Stock(1)), first);
}

// Picks the formula of that name in the chooser's drop list, as a person does.
void ChooseFormula(HWND chooser, const std::string& name) {
    const HWND combo = ::GetDlgItem(chooser, 25033);
    for (int item = 0; item < static_cast<int>(::SendMessage(combo, CB_GETCOUNT, 0, 0)); ++item) {
        char text[128] = {};
        ::SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text));
        // The entry reads "NAME - description", so the name is matched as a prefix and the first
        // entry that starts with it wins. CB_SETCURSEL does not notify the parent, which is why
        // CBN_SELCHANGE is sent by hand: without it the chooser would not learn of the new
        // formula.
        if (std::string(text).rfind(name, 0) == 0) {
            ::SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
            ::SendMessage(chooser, WM_COMMAND, MAKEWPARAM(25033, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
            return;
        }
    }
    // The failure is not fatal, so the step goes on and can still close the chooser.
    ADD_FAILURE() << name << " is not offered";
}

// Gives null for a window that is not a formula chooser. The callers use the result at once, so
// call it just in steps where the chooser is in front.
CQVFormaluSetDlg* Chooser(HWND hwnd) {
    return dynamic_cast<CQVFormaluSetDlg*>(CWnd::FromHandlePermanent(hwnd));
}

TEST_F(AlertSettings, AFormulaAddedTwiceKeepsOneRowWithTheNewValues) {
    std::string first_offer;
    OnPage<CQVAlertFormulaDlg>(1, [&](CQVAlertFormulaDlg& page) {
        // Both choosers are answered inside these two clicks, the first with 14 and the second
        // with 20, so the checks below see the list after the second addition.
        Click(page.m_hWnd, 27003);
        Click(page.m_hWnd, 27003);
        EXPECT_EQ(Column0(page.List()), std::vector<std::string>{"CLOSEMIN - 收盘价不低于"});
        EXPECT_EQ(page.List().GetItemText(0, 1), "20");
        EXPECT_TRUE(page.List().GetCheck(0));
    });
    Other([&](HWND chooser) {
        // Read before ChooseFormula changes the selection, to catch what the chooser offers by
        // itself.
        first_offer = Text(::GetDlgItem(chooser, 25033));
        ChooseFormula(chooser, "CLOSEMIN");
        // Cell (1, 1) of the grid holds the formula's first parameter.
        Chooser(chooser)->ParamGrid().Grid().SetItemText(1, 1, "14");
        driver_.RunUntilIdle();
        qvp::HeadlessDriver::SavePng(chooser, "alert_formula_chooser.png");
        qvp::AnswerDialog(chooser, IDOK);
    });
    Other([&](HWND chooser) {
        ChooseFormula(chooser, "CLOSEMIN");
        Chooser(chooser)->ParamGrid().Grid().SetItemText(1, 1, "20");
        qvp::AnswerDialog(chooser, IDOK);
    });
    CloseSheet(IDOK);
    RunSheet();
    EXPECT_FALSE(first_offer.empty()) << "a new alert starts at the first formula";
    ASSERT_EQ(dlg_->Engine().FormulaAlerts().size(), 1u);
    // The second addition overwrote the 14 in the existing alert; it neither made a second alert
    // nor appended a value.
    EXPECT_EQ(dlg_->Engine().FormulaAlerts()[0]->params, std::vector<int32_t>{20});
    EXPECT_TRUE(std::filesystem::exists(FormulaFile()));
}

TEST_F(AlertSettings, EditingAFormulaStartsAtItsFormulaAndValuesAndKeepsTheFormula) {
    Stopped([](CQVAlert& alert) {
        alert.AddFormulaAlert("RISE");
        alert.AddFormulaAlert("CLOSEMIN")->params = {33};
    });
    std::string offered, value, boxes;
    bool fixed = false;
    OnPage<CQVAlertFormulaDlg>(1, [&](CQVAlertFormulaDlg& page) {
        // CLOSEMIN was added second, so it is row 1. The selection stays there for both clicks on
        // the edit button.
        Select(page.List(), 1);
        Click(page.m_hWnd, 25004);
        EXPECT_EQ(page.List().GetItemText(1, 1), "44");
        // Unchecking a row disables its alert at once.
        page.List().SetCheck(0, FALSE);
        // A value beyond the formula's limit keeps the chooser open; Cancel changes nothing.
        Click(page.m_hWnd, 25004);
        EXPECT_EQ(page.List().GetItemText(1, 1), "44");
    });
    Other([&](HWND chooser) {
        offered = Text(::GetDlgItem(chooser, 25033));
        // The state is read while the control exists and judged after the run, when the dialog is
        // gone.
        fixed = !::IsWindowEnabled(::GetDlgItem(chooser, 25033));
        value = Chooser(chooser)->ParamGrid().Grid().GetItemText(1, 1);
        Chooser(chooser)->ParamGrid().Grid().SetItemText(1, 1, "44");
        qvp::AnswerDialog(chooser, IDOK);
    });
    Other([&](HWND chooser) {
        // The limit is 1000, so 1001 is the smallest refused value. The OK click brings up the box
        // answered by the next step, and the chooser is then still open for the Cancel after it.
        Chooser(chooser)->ParamGrid().Grid().SetItemText(1, 1, "1001");
        Click(chooser, IDOK);
    });
    Box(boxes);
    Other([&](HWND chooser) { qvp::AnswerDialog(chooser, IDCANCEL); });
    OnPage<CQVAlertFormulaDlg>(1, [&](CQVAlertFormulaDlg& page) {
        // On this page a check mark means enabled, so Delete goes by the selection: the unchecked
        // but selected RISE is removed and the checked CLOSEMIN stays. The symbols page deletes by
        // check marks instead.
        Select(page.List(), 0);
        Click(page.m_hWnd, 27004);
        EXPECT_EQ(Column0(page.List()), std::vector<std::string>{"CLOSEMIN - 收盘价不低于"});
    });
    CloseSheet(IDCANCEL);
    RunSheet();
    EXPECT_EQ(offered, "CLOSEMIN - 收盘价不低于");
    EXPECT_TRUE(fixed) << "the alert keeps its name: its formula cannot change";
    EXPECT_EQ(value, "33");
    EXPECT_EQ(boxes, "公式参照\"N\"不能大于1000，请重新输入！|");
    ASSERT_EQ(dlg_->Engine().FormulaAlerts().size(), 1u);
    EXPECT_EQ(dlg_->Engine().FormulaAlerts()[0]->name, "CLOSEMIN");
    EXPECT_EQ(dlg_->Engine().FormulaAlerts()[0]->params, std::vector<int32_t>{44});
}

TEST_F(AlertSettings, UncheckingAFormulaDisablesItAndClearingRemovesEveryRowsAlert) {
    Stopped([](CQVAlert& alert) {
        alert.AddFormulaAlert("CLOSEMIN")->params = {5};
        alert.AddFormulaAlert("MINUP");
    });
    OnPage<CQVAlertFormulaDlg>(1, [&](CQVAlertFormulaDlg& page) {
        page.List().SetCheck(1, FALSE);
        // The engine's record is read while the sheet is still open, which shows that the check
        // mark acts at once and does not wait for OK. Rows and alerts have the same index here.
        EXPECT_FALSE(dlg_->Engine().FormulaAlerts()[1]->enabled);
        EXPECT_TRUE(dlg_->Engine().FormulaAlerts()[0]->enabled);
        page.List().SetCheck(1, TRUE);
        EXPECT_TRUE(dlg_->Engine().FormulaAlerts()[1]->enabled);
        page.List().SetCheck(0, FALSE);
    });
    CloseSheet(IDCANCEL);
    RunSheet();
    // Cancel does not take the change back.
    EXPECT_FALSE(dlg_->Engine().FormulaAlerts()[0]->enabled) << "until the next start of the program";

    OnPage<CQVAlertFormulaDlg>(1, [&](CQVAlertFormulaDlg& page) { Click(page.m_hWnd, 25026); });
    CloseSheet(IDCANCEL);
    RunSheet();
    EXPECT_TRUE(dlg_->Engine().FormulaAlerts().empty());
}

TEST_F(AlertSettings, TheOptionsPageWritesOnlyWhatChanged) {
    const std::string wav = QV_GetSysPath(0) + "/chime.wav";
    WriteSilentWav(wav);
    QVS_SetIntAttr(alert_key_, "SoundType", 1);
    // The starting values are the opposite of what is expected below, so a step that never ran
    // fails all three checks.
    struct Shown {
        bool speaker = false;
        bool popup = true;
        std::string file = "?";
    } shown;
    OnPage<CQVAlertSetDlg>(2, [&](CQVAlertSetDlg& page) {
        shown.speaker = ::IsDlgButtonChecked(page.m_hWnd, 25026) == BST_CHECKED;
        shown.popup = ::IsDlgButtonChecked(page.m_hWnd, 25032) == BST_CHECKED;
        shown.file = Text(::GetDlgItem(page.m_hWnd, 25067));
    });
    CloseSheet(IDOK);
    RunSheet();
    EXPECT_TRUE(shown.speaker);
    EXPECT_FALSE(shown.popup);
    EXPECT_EQ(shown.file, "");
    // Asking whether the attribute exists, not for its value, separates an untouched key from one
    // into which the default was written.
    EXPECT_EQ(QVS_HasAttr(alert_key_, "UserSoundFile"), 0) << "an unchanged value is not written";
    EXPECT_EQ(QVS_HasAttr(alert_key_, "PopDialog"), 0);

    qvp::CommonDialogQuestion question;
    OnPage<CQVAlertSetDlg>(2, [&](CQVAlertSetDlg& page) {
        // Opens the file dialog, which the step queued after this one answers before the click
        // returns.
        Click(page.m_hWnd, 25028);
        // Cleared just before the test button, so the one sound counted later can come from that
        // click alone.
        qvp::ClearRecordedSounds();
        Click(page.m_hWnd, 25029);
        ::CheckRadioButton(page.m_hWnd, 25025, 25027, 25027);
        ::CheckDlgButton(page.m_hWnd, 25032, BST_CHECKED);
    });
    driver_.Script([&] {
        question = qvp::ActiveCommonDialog();
        qvp::CommonDialogAnswer a;
        a.paths = {wav};
        EXPECT_TRUE(qvp::AnswerCommonDialog(a));
    });
    CloseSheet(IDOK);
    RunSheet();
    EXPECT_EQ(question.kind, qvp::CommonDialogKind::Open);
    ASSERT_EQ(qvp::RecordedSounds().size(), 1u) << "the test button plays the chosen file";
    EXPECT_EQ(qvp::RecordedSounds()[0].what, "file:" + wav);
    // The stored type is the position in the radio group 25025 to 25027: 25027 is position 2, and
    // the type 1 set at the start showed as 25026.
    EXPECT_EQ(QVS_GetIntAttr(alert_key_, "SoundType", 0), 2);
    EXPECT_EQ(QVS_GetStringAttr(alert_key_, "UserSoundFile", ""), wav);
    EXPECT_EQ(QVS_GetIntAttr(alert_key_, "PopDialog", 0), 1);

    // Without the key nothing is written.
    QVS_Init(nullptr);
    // The popup box is unchecked while no settings store is attached. A write that still reached
    // the store would turn the 1 from the run before into 0.
    OnPage<CQVAlertSetDlg>(2, [&](CQVAlertSetDlg& page) { ::CheckDlgButton(page.m_hWnd, 25032, BST_UNCHECKED); });
    CloseSheet(IDOK);
    RunSheet();
    // The store must be attached again before the value can be read back.
    QVS_Init(&store_);
    EXPECT_EQ(QVS_GetIntAttr(alert_key_, "PopDialog", 0), 1);
}

}  // namespace
}  // namespace alerttest
