// The symbol picker through its two exports, logged on to the quote-server peer: the sources on
// its tabs, the groups and symbols they list, OK, Cancel and "全选", and the keyboard wizard it
// opens on typing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/tests/theme_holder.h"
#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/key_wizzard_dlg.h"
#include "forms/internal/select_symbol_dlg.h"
#include "forms/tests/forms_fixture.h"
#include "platform/controls/afx_common_controls.h"

namespace formstest {
namespace {

std::vector<std::string> Ids(const std::vector<CSymbolInfo>& symbols) {
    std::vector<std::string> ids;
    for (const CSymbolInfo& s : symbols)
        ids.push_back(s.symbol_id);
    return ids;
}

// The exports run a modal dialog and return only when it ends. Each test therefore queues its
// steps first and calls the export last; the steps then run in order inside the dialog's loop.
// Locals captured by reference must live until the export returns, which they do as the call is in
// the same test body.
class SymbolPicker : public FormsPeer {
protected:
    void SetUp() override {
        FormsPeer::SetUp();
        ASSERT_TRUE(host_.CreateHost(900, 700, 0, 0));
    }
    void TearDown() override {
        host_.DestroyWindow();
        FormsPeer::TearDown();
    }

    // List 7004 holds the groups of the current tab and list 7005 the symbols of the chosen group.
    static CListCtrl* List(CQVSelectSymbolDlg* dialog, int id) { return static_cast<CListCtrl*>(dialog->GetDlgItem(id)); }
    // Read through the window, which holds no list object when the dialog stopped early.
    static std::vector<std::string> Rows(CQVSelectSymbolDlg* dialog, int id) {
        return ListViewRows(::GetDlgItem(dialog->m_hWnd, id));
    }
    static std::vector<int> Selected(CQVSelectSymbolDlg* dialog) {
        CListCtrl* list = List(dialog, 7005);
        std::vector<int> rows;
        // The search starts before the first row with -1, continues after each hit and ends when
        // it returns -1. The rows come out in ascending order.
        for (int i = list->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list->GetNextItem(i, LVNI_SELECTED))
            rows.push_back(i);
        return rows;
    }
    // Sends a real mouse click, so selection and notifications run as they do for a user. What the
    // click fills is checked in the following step, after the messages have been handled.
    void ClickRow(CQVSelectSymbolDlg* dialog, int id, int row) {
        CListCtrl* list = List(dialog, id);
        RECT r{};
        ASSERT_TRUE(list->GetItemRect(row, &r, LVIR_LABEL)) << row;
        driver_.Click(list->m_hWnd, POINT{r.left + 4, (r.top + r.bottom) / 2});
    }
    void ClickTab(CQVSelectSymbolDlg* dialog, int tab) {
        auto* tabs = static_cast<CTabCtrl*>(dialog->GetDlgItem(7003));
        RECT r{};
        ASSERT_TRUE(tabs->GetItemRect(tab, &r)) << tab;
        driver_.Click(tabs->m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    static std::vector<std::string> TabTexts(CQVSelectSymbolDlg* dialog) {
        auto* tabs = static_cast<CTabCtrl*>(dialog->GetDlgItem(7003));
        std::vector<std::string> texts;
        for (int i = 0; i < tabs->GetItemCount(); ++i) {
            // A fresh zeroed buffer for each tab, so no text is carried over from the tab before.
            char text[64] = {};
            TCITEM item;
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            tabs->GetItem(i, &item);
            texts.push_back(text);
        }
        return texts;
    }
    // Looks a tab up by its text because the position depends on the types in the store. Gives -1
    // if there is no such tab.
    static int TabOf(CQVSelectSymbolDlg* dialog, const std::string& type) {
        const std::vector<std::string> tabs = TabTexts(dialog);
        const auto it = std::find(tabs.begin(), tabs.end(), type);
        return it == tabs.end() ? -1 : static_cast<int>(it - tabs.begin());
    }
    // A step of the script that runs with the picker.
    void Step(const std::function<void(CQVSelectSymbolDlg*)>& step) {
        // The step is copied into the script, because the parameter refers to a temporary that is
        // gone when the script runs. If another dialog is in front, the assertion returns from the
        // lambda and the step's body is skipped.
        driver_.Script([this, step] {
            CQVSelectSymbolDlg* dialog = Running<CQVSelectSymbolDlg>();
            ASSERT_NE(dialog, nullptr) << "the picker is not the running dialog";
            step(dialog);
        });
    }

    qvctest::CRecordingHost host_;
};

TEST_F(SymbolPicker, TheFirstTabListsTheSectionsOfEveryMarketAndTheirSymbols) {
    Step([&](CQVSelectSymbolDlg* dialog) {
        char caption[64] = {};
        dialog->GetWindowText(caption, sizeof caption);
        EXPECT_STREQ(caption, "选择品种");
        EXPECT_EQ(TabTexts(dialog)[0], "分类");
        // The group names carry a market prefix of three characters, such as "1A-", which the rows
        // leave out: "1A-深圳指数" is shown as "深圳指数".
        EXPECT_EQ(dialog->GroupNames(), (std::vector<std::string>{"00-沪深A股", "1A-深圳A股", "1A-中小企业板块以及其他",
                                                                  "1A-深圳指数", "1B-上证A股", "1B-上证指数"}));
        EXPECT_EQ(Rows(dialog, 7004), (std::vector<std::string>{"沪深A股", "深圳A股", "中小企业板块以及其他", "深圳指数",
                                                                "上证A股", "上证指数"}));
        EXPECT_TRUE(Rows(dialog, 7005).empty());
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog->m_hWnd, 1035))) << "全选 in single mode";
        // Row 4 is "上证A股", the Shanghai section whose five symbols the next step expects.
        ClickRow(dialog, 7004, 4);
    });
    Step([&](CQVSelectSymbolDlg* dialog) {
        EXPECT_EQ(Rows(dialog, 7005),
                  (std::vector<std::string>{"浦发银行", "招商银行", "青岛啤酒", "中国平安", "中国银行"}))
            << "in symbol order";
        ClickRow(dialog, 7005, 0);
        // The second click must replace the first. Row 3 is the fourth symbol by id, after 600000,
        // 600036 and 600600, so OK has to give 601318.
        ClickRow(dialog, 7005, 3);
    });
    Step([&](CQVSelectSymbolDlg* dialog) {
        EXPECT_EQ(Selected(dialog), std::vector<int>{3}) << "one symbol at a time";
        qvp::HeadlessDriver::SavePng(dialog->m_hWnd, "symbol_picker.png");
        qvp::AnswerDialog(dialog->m_hWnd, IDOK);
    });
    // Starts with a value no row can give, so the final comparison shows that OK wrote the result.
    CSymbolInfo symbol(0x1A, "old");
    EXPECT_EQ(ShowSelectSymbolDialog(host_.m_hWnd, "", symbol), 1);
    EXPECT_EQ(symbol, CSymbolInfo(kShanghai, "601318"));
}

TEST_F(SymbolPicker, TheFirstRowListsTheAShares) {
    std::vector<CSymbolInfo> listed;
    Step([&](CQVSelectSymbolDlg* dialog) { ClickRow(dialog, 7004, 0); });
    Step([&](CQVSelectSymbolDlg* dialog) {
        // Copied while the dialog is running, and compared after the export has returned.
        listed = dialog->Symbols();
        EXPECT_EQ(Rows(dialog, 7005).front(), "浦发银行");
        qvp::AnswerDialog(dialog->m_hWnd, IDCANCEL);
    });
    CSymbolInfo symbol;
    EXPECT_EQ(ShowSelectSymbolDialog(host_.m_hWnd, "叠加品种", symbol), 0);
    // Shanghai's symbols come first and then Shenzhen's, each in order of id. This is not one
    // overall sort, which would put 000001 first.
    EXPECT_EQ(Ids(listed), (std::vector<std::string>{"600000", "600036", "600600", "601318", "601988", "000001", "000002",
                                                     "002001"}));
}

TEST_F(SymbolPicker, BlockTabsListTheBlocksOfTheirTypeNamedFromTheQuoteMemory) {
    // Adds a member that the quote memory has no name for, to reach the fallback that shows the
    // id.
    ASSERT_EQ(DMS_AddBlockSymbolRelationship(CBlockInfo(kBlockTypeSelfBlock, "我的银行"), CSymbolInfo(kShanghai, "699999")),
              DM_OK);
    Step([&](CQVSelectSymbolDlg* dialog) {
        std::vector<std::string> types;
        DMS_GetBlockType(types);
        // The section tab is fixed at the front and the store's types follow in the store's order,
        // so the tabs are compared with what the store reports and not with a written list.
        std::vector<std::string> expected{"分类"};
        expected.insert(expected.end(), types.begin(), types.end());
        EXPECT_EQ(TabTexts(dialog), expected);
        ClickTab(dialog, TabOf(dialog, "概念板块"));
    });
    Step([&](CQVSelectSymbolDlg* dialog) {
        EXPECT_EQ(dialog->CurrentTab(), TabOf(dialog, "概念板块"));
        // The second name is cut to 19 bytes: one for "A" and two for each of the nine characters
        // after it. A tenth would end at byte 21, past the limit of 20.
        EXPECT_EQ(Rows(dialog, 7004), (std::vector<std::string>{"中国概念", "A股上海本地金融地产"}))
            << "a name over 20 bytes is cut before the character that would not fit";
        ClickTab(dialog, TabOf(dialog, "自选板块"));
    });
    Step([&](CQVSelectSymbolDlg* dialog) {
        EXPECT_EQ(Rows(dialog, 7004), std::vector<std::string>{"我的银行"});
        ClickRow(dialog, 7004, 0);
    });
    Step([&](CQVSelectSymbolDlg* dialog) {
        // Members keep the block's own order. The Shanghai symbol added last stands after
        // Shenzhen's 平安银行, so there is no sorting by market or id here.
        EXPECT_EQ(Rows(dialog, 7005), (std::vector<std::string>{"招商银行", "平安银行", "699999"}))
            << "a symbol the module does not know is shown by its id";
        qvp::HeadlessDriver::SavePng(dialog->m_hWnd, "symbol_picker_blocks.png");
        ClickTab(dialog, 0);
    });
    Step([&](CQVSelectSymbolDlg* dialog) {
        EXPECT_EQ(dialog->CurrentTab(), 0);
        // Back on the first tab the six sections are listed again, while the symbols of the block
        // chosen on the other tab are gone.
        EXPECT_EQ(Rows(dialog, 7004).size(), 6u);
        EXPECT_TRUE(Rows(dialog, 7005).empty()) << "a new tab empties the symbols";
        qvp::AnswerDialog(dialog->m_hWnd, IDCANCEL);
    });
    CSymbolInfo symbol;
    EXPECT_EQ(ShowSelectSymbolDialog(host_.m_hWnd, "", symbol), 0);
}

TEST_F(SymbolPicker, ATypeWithoutBlocksShowsNoGroups) {
    ASSERT_EQ(DMS_DeleteBlock(CBlockInfo(kBlockTypeSelfBlock, "我的银行")), DM_OK);
    std::vector<std::string> types;
    DMS_GetBlockType(types);
    // The case exists only if the store still reports the type when its last block is deleted.
    // Otherwise there is no tab to click, and the test is skipped.
    if (std::find(types.begin(), types.end(), kBlockTypeSelfBlock) == types.end())
        GTEST_SKIP() << "the block store drops a type with its last block";
    Step([&](CQVSelectSymbolDlg* dialog) { ClickTab(dialog, TabOf(dialog, kBlockTypeSelfBlock)); });
    Step([&](CQVSelectSymbolDlg* dialog) {
        // Shows that the click really changed the tab. The first tab would list sections, so the
        // empty list below belongs to the type without blocks.
        EXPECT_NE(dialog->CurrentTab(), 0);
        EXPECT_TRUE(Rows(dialog, 7004).empty());
        qvp::AnswerDialog(dialog->m_hWnd, IDCANCEL);
    });
    CSymbolInfo symbol;
    ShowSelectSymbolDialog(host_.m_hWnd, "", symbol);
}

TEST_F(SymbolPicker, SeveralSymbolsWithSelectAllOkAndCancel) {
    Step([&](CQVSelectSymbolDlg* dialog) {
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog->m_hWnd, 1035)));
        char caption[64] = {};
        dialog->GetWindowText(caption, sizeof caption);
        EXPECT_STREQ(caption, "下载品种");
        // Row 1 is "深圳A股", which holds 000001 and 000002 only; 002001 is not in this section, so
        // two rows are expected after selecting all.
        ClickRow(dialog, 7004, 1);
    });
    Step([&](CQVSelectSymbolDlg* dialog) {
        ::SendMessage(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(1035, BN_CLICKED),
                      reinterpret_cast<LPARAM>(::GetDlgItem(dialog->m_hWnd, 1035)));
        EXPECT_EQ(Selected(dialog), (std::vector<int>{0, 1}));
        // The focus moves from the button to the symbol list.
        EXPECT_EQ(::GetFocus(), List(dialog, 7005)->m_hWnd);
        qvp::AnswerDialog(dialog->m_hWnd, IDOK);
    });
    // The entry already in the list must not survive: OK replaces the caller's symbols and does
    // not append to them.
    std::vector<CSymbolInfo> symbols{CSymbolInfo(kShanghai, "before")};
    EXPECT_EQ(ShowSelectSymbolsDialog(host_.m_hWnd, "下载品种", symbols), 1);
    EXPECT_EQ(symbols, (std::vector<CSymbolInfo>{CSymbolInfo(kShenzhen, "000001"), CSymbolInfo(kShenzhen, "000002")}));

    Step([&](CQVSelectSymbolDlg* dialog) { ClickRow(dialog, 7004, 1); });
    Step([&](CQVSelectSymbolDlg* dialog) {
        ClickRow(dialog, 7005, 0);
        qvp::AnswerDialog(dialog->m_hWnd, IDCANCEL);
    });
    // The list still holds the two symbols of the first run, so finding it empty afterwards shows
    // that the export clears it even when the user cancels.
    EXPECT_EQ(ShowSelectSymbolsDialog(host_.m_hWnd, "", symbols), 0);
    EXPECT_TRUE(symbols.empty()) << "cancelled: the caller's list stays emptied";
}

TEST_F(SymbolPicker, OkWithNothingSelected) {
    Step([&](CQVSelectSymbolDlg* dialog) { qvp::AnswerDialog(dialog->m_hWnd, IDOK); });
    CSymbolInfo symbol(kShanghai, "600000");
    // With nothing selected, OK in single mode counts as no choice: the result is 0 and the
    // caller's symbol is untouched. With several symbols allowed, the same OK below returns 1 and
    // hands back an empty list.
    EXPECT_EQ(ShowSelectSymbolDialog(host_.m_hWnd, "", symbol), 0);
    EXPECT_EQ(symbol, CSymbolInfo(kShanghai, "600000"));

    Step([&](CQVSelectSymbolDlg* dialog) { qvp::AnswerDialog(dialog->m_hWnd, IDOK); });
    std::vector<CSymbolInfo> symbols{symbol};
    EXPECT_EQ(ShowSelectSymbolsDialog(host_.m_hWnd, "", symbols), 1);
    EXPECT_TRUE(symbols.empty());
}

TEST_F(SymbolPicker, KeySixOpensTheWizardAndItsSymbolEndsThePicker) {
    std::string typed;
    Step([&](CQVSelectSymbolDlg* dialog) { ClickRow(dialog, 7004, 4); });
    Step([&](CQVSelectSymbolDlg* dialog) {
        ClickRow(dialog, 7005, 0);
        ::SendMessage(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(1035, BN_CLICKED), 0);
        // All five rows are selected before typing, so that the final comparison can show they are
        // not mixed into the wizard's result.
        ASSERT_EQ(Selected(dialog).size(), 5u);
        driver_.Key('6');
    });
    // Queued on the driver directly, because Step insists that the picker is the running dialog
    // and here the wizard runs on top of it.
    driver_.Script([&] {
        CQVKeyWizzardDlg* wizard = Running<CQVKeyWizzardDlg>();
        ASSERT_NE(wizard, nullptr) << "the wizard runs over the picker";
        char text[16] = {};
        ::GetDlgItemText(wizard->m_hWnd, 1011, text, sizeof text);
        // The key that opened the wizard must not be lost: its edit box already contains "6".
        typed = text;
        // Together with the first key this makes "60003", which leaves one entry in the wizard,
        // 600036.
        for (int key : {'0', '0', '0', '3'})
            driver_.Key(key);
    });
    driver_.Script([&] {
        ASSERT_NE(Running<CQVKeyWizzardDlg>(), nullptr);
        ASSERT_EQ(Running<CQVKeyWizzardDlg>()->Listed().size(), 1u);
        // Return takes the single entry. A symbol chosen this way ends the wizard and the picker
        // together with result 1, so no step follows to press OK.
        driver_.Key(VK_RETURN);
    });
    std::vector<CSymbolInfo> symbols;
    EXPECT_EQ(ShowSelectSymbolsDialog(host_.m_hWnd, "", symbols), 1);
    EXPECT_EQ(typed, "6");
    EXPECT_EQ(symbols, std::vector<CSymbolInfo>{CSymbolInfo(kShanghai, "600036")}) << "the selected rows are not added";
}

TEST_F(SymbolPicker, ABlockChosenInTheWizardIsFreedAndThePickerStays) {
    bool stayed = false;
    // 'B' opens the wizard and 'X' is typed into it, which narrows the list to one entry, a block
    // this time.
    Step([&](CQVSelectSymbolDlg*) { driver_.Key('B'); });
    driver_.Script([&] { driver_.Key('X'); });
    driver_.Script([&] {
        ASSERT_NE(Running<CQVKeyWizzardDlg>(), nullptr);
        ASSERT_EQ(Running<CQVKeyWizzardDlg>()->Listed().size(), 1u);
        driver_.Key(VK_RETURN);
    });
    // Step itself checks that the picker is the running dialog again after the wizard has closed;
    // the flag proves that this step was reached at all.
    Step([&](CQVSelectSymbolDlg* dialog) {
        stayed = true;
        qvp::AnswerDialog(dialog->m_hWnd, IDCANCEL);
    });
    CSymbolInfo symbol;
    EXPECT_EQ(ShowSelectSymbolDialog(host_.m_hWnd, "", symbol), 0);
    EXPECT_TRUE(stayed);
}

TEST_F(SymbolPicker, OnlyCharacterKeysWithoutAltOrCtrlOpenTheWizard) {
    struct Case {
        UINT key;
        bool shift, alt, ctrl;
        bool opens;
    };
    // Alt or Ctrl rules out a key that would open the wizard alone, and Shift does not change
    // that: '6' opens it, '6' with Shift and Ctrl does not. Key 191 is the one listed both ways,
    // and it opens only with Shift.
    const Case cases[] = {
        {'6', false, false, false, true},  {'A', false, false, false, true},   {'Z', true, false, false, true},
        {96, false, false, false, true},   {105, false, false, false, true},   {111, false, false, false, true},
        {42, false, false, false, true},   {63, false, false, false, true},    {229, false, false, false, true},
        {191, true, false, false, true},   {191, false, false, false, false},  {112, false, false, false, false},
        {116, false, false, false, false}, {122, false, false, false, false},  {'A', false, true, false, false},
        {'A', false, false, true, false},  {'6', true, false, true, false},     {VK_DOWN, false, false, false, false},
        {VK_RETURN, false, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQVSelectSymbolDlg::OpensKeyWizzard(c.key, c.shift, c.alt, c.ctrl), c.opens)
            << c.key << " shift " << c.shift << " alt " << c.alt << " ctrl " << c.ctrl;

    // Pressed for real: Ctrl with a letter and F5 leave the picker in front.
    std::vector<HWND> fronts;
    Step([&](CQVSelectSymbolDlg*) {
        driver_.KeyDown(VK_CONTROL);
        driver_.Key('A');
        // Ctrl is released before the next key, so that F5 is judged by itself and not refused
        // because of Ctrl.
        driver_.KeyUp(VK_CONTROL);
        driver_.Key(116);  // F5
    });
    // Had either key opened the wizard, the picker would not be the running dialog here and Step's
    // assertion would fail.
    Step([&](CQVSelectSymbolDlg* dialog) { qvp::AnswerDialog(dialog->m_hWnd, IDCANCEL); });
    CSymbolInfo symbol;
    EXPECT_EQ(ShowSelectSymbolDialog(host_.m_hWnd, "", symbol), 0);
    EXPECT_EQ(driver_.PendingSteps(), 0u) << "every step ran with the picker in front";
}

TEST_F(SymbolPicker, ACaptionTheThemeRefusesLeavesTheListsEmpty) {
    qvctest::ForeignThemedWindow foreign;
    ASSERT_EQ(foreign.themed(), 1);
    std::string box;
    // Queued before the picker's step because the message box comes up first, while the dialog is
    // still being set up. The steps are answered strictly in order.
    AnswerMessageBox(driver_, box);
    Step([&](CQVSelectSymbolDlg* dialog) {
        // The picker still appears after the box and has to be cancelled, but its setup stopped
        // before the groups were filled.
        EXPECT_TRUE(Rows(dialog, 7004).empty());
        qvp::AnswerDialog(dialog->m_hWnd, IDCANCEL);
    });
    CSymbolInfo symbol;
    EXPECT_EQ(ShowSelectSymbolDialog(host_.m_hWnd, "标题", symbol), 0);
    EXPECT_NE(box.find("Create custom caption failed."), std::string::npos) << box;
}

// Needs no dialog or quote data, since RowText is a static function.
TEST(SymbolPickerRows, RowTextsAreCutAtTwentyBytesOnACharacterBoundary) {
    struct Case {
        std::string text, shown;
    };
    // Each Chinese character takes two bytes. Ten fill the 20 exactly and an eleventh is dropped;
    // with "A" in front the tenth would end at byte 21, so the text stops after nine, at 19 bytes.
    // Plain digits are cut at exactly 20.
    const Case cases[] = {
        {"浦发银行", "浦发银行"},
        {"一二三四五六七八九十", "一二三四五六七八九十"},
        {"一二三四五六七八九十一", "一二三四五六七八九十"},
        {"A一二三四五六七八九十", "A一二三四五六七八九"},
        {"12345678901234567890123", "12345678901234567890"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQVSelectSymbolDlg::RowText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace formstest
