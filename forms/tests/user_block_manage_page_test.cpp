// The user-block manager through its export, run as a user would: the lists it fills, the layout
// of its page, the nine buttons with their dialogs answered, and the store and files afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/layout/themed_property_sheet.h"
#include "controls/tests/theme_holder.h"
#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/user_block_manage_page.h"
#include "forms/tests/forms_fixture.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/common_dialogs.h"

namespace formstest {
namespace {

using Page = CQVUserBlockManagePropertyPage;

// Asks the store itself, not the page, so a test can tell what was saved from what the list shows.
// The market is dropped; only the ids are compared.
std::vector<std::string> StoreMembers(const char* type, const std::string& block) {
    std::vector<CSymbolInfo> symbols;
    DMS_GetBlockSymbol(type, block, symbols);
    std::vector<std::string> ids;
    for (const CSymbolInfo& s : symbols)
        ids.push_back(s.symbol_id);
    return ids;
}

// Each test queues its steps and calls Close last. No manager is open while steps are queued; they
// run inside the modal call that Close makes. Locals captured by reference must therefore live
// until Close returns, and checks after it see the final store and files.
class UserBlockManager : public FormsMarkets {
protected:
    void SetUp() override {
        FormsMarkets::SetUp();
        ASSERT_TRUE(host_.CreateHost(900, 700, 0, 0));
    }
    void TearDown() override {
        host_.DestroyWindow();
        FormsMarkets::TearDown();
    }

    static Page* PageOf(HWND sheet) {
        // FromHandlePermanent finds only windows that already have an MFC object attached and
        // returns null otherwise. dynamic_cast passes the null on, and Step turns it into a
        // failure.
        auto* s = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(sheet));
        return s ? dynamic_cast<Page*>(s->GetActivePage()) : nullptr;
    }
    static std::vector<std::string> Rows(HWND page, int id) {
        return ListViewRows(::GetDlgItem(page, id));
    }
    static std::string Label(HWND page) {
        char text[64] = {};
        ::GetDlgItemText(page, 1035, text, sizeof text);
        return text;
    }
    static int SelectedBlock(HWND page) {
        return static_cast<int>(
            ::SendMessage(::GetDlgItem(page, 1030), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    // Sets the state of each row, not just the wanted ones, so an earlier selection is cleared.
    // The list view notifies its parent of the changes, which is how the page learns of a newly
    // chosen block.
    static void Select(HWND page, int id, const std::vector<int>& rows) {
        auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(page, id)));
        for (int n = 0; n < list->GetItemCount(); ++n) {
            const bool on = std::find(rows.begin(), rows.end(), n) != rows.end();
            list->SetItemState(n, on ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    static RECT PlaceOf(HWND page, HWND control) {
        RECT r{};
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // A press that opens a dialog has to be the last call of its step, because the next queued
    // step answers that dialog. A missing button ends this helper but not the step that called it.
    void Press(Page* page, int id) {
        const HWND button = ::GetDlgItem(page->m_hWnd, id);
        ASSERT_NE(button, nullptr) << id;
        RECT r{};
        ::GetClientRect(button, &r);
        driver_.Click(button, POINT{r.right / 2, r.bottom / 2});
    }
    // A step with the manager's page in front.
    void Step(const std::function<void(Page*)>& step) {
        // The function is copied, since the argument is gone by the time the step runs. The page
        // is looked up at that later time, too.
        driver_.Script([step] {
            Page* page = PageOf(qvp::ActiveModalDialog());
            ASSERT_NE(page, nullptr) << "the manager is not in front";
            step(page);
        });
    }
    // A step with any other dialog in front.
    void Other(const std::function<void(HWND)>& step) {
        // Accepts whatever modal dialog is in front, so the queue must follow the order in which
        // the dialogs open.
        driver_.Script([step] {
            const HWND dialog = qvp::ActiveModalDialog();
            ASSERT_NE(dialog, nullptr);
            step(dialog);
        });
    }
    void Name(const std::string& name) {
        Other([=](HWND input) {
            ::SetDlgItemText(input, 1029, name.c_str());
            qvp::AnswerDialog(input, IDOK);
        });
    }
    // Adds the message and a "|" to texts, so one comparison at the end covers the wording, number
    // and order of the boxes. 0xFFFF is the id a message box gives its text.
    void Box(std::string& texts, int button = IDOK) {
        Other([&texts, button](HWND box) {
            char text[256] = {};
            ::GetWindowText(::GetDlgItem(box, 0xFFFF), text, sizeof text);
            texts += text;
            texts += "|";
            qvp::AnswerDialog(box, button);
        });
    }
    void File(const std::string& path) {
        driver_.Script([path] {
            qvp::CommonDialogAnswer answer;
            // An empty path cancels the file dialog.
            answer.ok = !path.empty();
            if (answer.ok)
                answer.paths = {path};
            ASSERT_TRUE(qvp::AnswerCommonDialog(answer));
        });
    }
    // Queues the cancelling of the sheet as the last step, then opens the manager, which works
    // through the queue. The result is expected to be 1 even though the sheet ends with IDCANCEL.
    void Close() {
        Step([](Page* page) { qvp::AnswerDialog(::GetParent(page->m_hWnd), IDCANCEL); });
        EXPECT_EQ(ShowUserBlockManageDlg(host_.m_hWnd), 1);
    }

    qvctest::CRecordingHost host_;
};

TEST_F(UserBlockManager, ListsOwnSymbolsFirstShowsTheFirstAndLaysOutThePageAtAnySize) {
    Step([&](Page* page) {
        const HWND p = page->m_hWnd;
        char caption[64] = {};
        ::GetWindowText(::GetParent(p), caption, sizeof caption);
        EXPECT_STREQ(caption, "用户板块设置");
        EXPECT_EQ(Rows(p, 1030), (std::vector<std::string>{"自选股", "我的银行"}));
        EXPECT_EQ(SelectedBlock(p), 0);
        EXPECT_EQ(Rows(p, 1033), std::vector<std::string>{"浦发银行"});
        EXPECT_EQ(Label(p), "股票(1)");
        EXPECT_EQ(page->CurrentBlock(), 0);
        Select(p, 1030, {1});
    });
    Step([&](Page* page) {
        EXPECT_EQ(Rows(page->m_hWnd, 1033), (std::vector<std::string>{"招商银行", "平安银行"}));
        EXPECT_EQ(Label(page->m_hWnd), "股票(2)");
        qvp::HeadlessDriver::SavePng(::GetParent(page->m_hWnd), "block_manager.png");
        const HWND p = page->m_hWnd;
        // Two sizes tell edges that follow the window from fixed ones. The expected places use the
        // client rectangle, because MoveWindow sets the outer size.
        for (const SIZE size : {SIZE{460, 300}, SIZE{700, 420}}) {
            ::MoveWindow(p, 0, 0, size.cx, size.cy, TRUE);
            RECT client{};
            ::GetClientRect(p, &client);
            const int right = client.right, bottom = client.bottom;
            struct Place {
                int id;
                RECT expected;
            };
            // The left column stays 150 wide, with a gap of 2 before the right part. For a client
            // width of 460, label 1035 runs from 152 to 350, control 1039 from 350 to 460 and
            // button 10009 from 440 to 458; at 700 the label reaches 590 instead. Both lists start
            // at 23 and end at the bottom.
            const Place places[] = {
                {1036, {0, 2, 150, 22}},
                {10001, {94, 3, 112, 21}},
                {10003, {130, 3, 148, 21}},
                {1030, {0, 23, 150, bottom}},
                {1035, {152, 2, right - 110, 22}},
                {1039, {right - 110, 2, right, 22}},
                {10004, {right - 110, 3, right - 92, 21}},
                {10009, {right - 20, 3, right - 2, 21}},
                {1033, {152, 23, right, bottom}},
            };
            for (const Place& place : places) {
                const RECT r = PlaceOf(p, ::GetDlgItem(p, place.id));
                EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                          std::vector<LONG>({place.expected.left, place.expected.top, place.expected.right,
                                             place.expected.bottom}))
                    << "control " << place.id << " at width " << size.cx;
            }
        }
    });
    Close();
}

// The numbers given to Select depend on the rows of that moment: the new block becomes row 3, and
// deleting row 1 moves the later rows up by one.
TEST_F(UserBlockManager, BlocksAreCreatedFilledThroughTheWizzardRenamedAndDeleted) {
    // Added before the manager opens, so it is listed from the start. It has the same type as
    // 我的银行, so the type alone does not explain why its deletion is refused.
    ASSERT_EQ(DMS_AddBlock(CBlockInfo(kBlockTypeSelfBlock, "条件股")), DM_OK);
    std::string boxes;
    // The first name is taken. After the box the page is in front again, so the button has to be
    // pressed anew for the second name.
    Step([&](Page* page) { Press(page, 10001); });
    Name("我的银行");
    Box(boxes);
    Step([&](Page* page) { Press(page, 10001); });
    Name("新建一");
    Step([&](Page* page) {
        EXPECT_EQ(Rows(page->m_hWnd, 1030), (std::vector<std::string>{"自选股", "我的银行", "条件股", "新建一"}));
        EXPECT_EQ(SelectedBlock(page->m_hWnd), 3);
        EXPECT_EQ(Label(page->m_hWnd), "股票(0)");
        Press(page, 10004);
    });
    // Enter has to add the stock and close the wizard as well, since the next step expects the
    // page in front.
    Other([&](HWND wizard) {
        ::SetDlgItemText(wizard, 1011, "600036");
        driver_.Key(VK_RETURN);
    });
    Step([&](Page* page) {
        EXPECT_EQ(Rows(page->m_hWnd, 1033), std::vector<std::string>{"招商银行"});
        EXPECT_EQ(Label(page->m_hWnd), "股票(1)");
        Press(page, 10003);
    });
    Name("改过名");
    Step([&](Page* page) {
        EXPECT_EQ(Rows(page->m_hWnd, 1030)[3], "改过名");
        Select(page->m_hWnd, 1030, {2});
        Press(page, 10002);
    });
    Box(boxes);  // "条件股" is kept for the screening
    Step([&](Page* page) {
        Select(page->m_hWnd, 1030, {1});
        Press(page, 10002);
    });
    // Cancelling keeps the block and its selection, so the next step presses the button again
    // without a Select.
    Box(boxes, IDCANCEL);
    Step([&](Page* page) { Press(page, 10002); });
    Box(boxes, IDOK);
    // 条件股 moves from row 2 to row 1 and is selected there. The empty stock list shows that the
    // right side was refilled, as 我的银行 had two stocks.
    Step([&](Page* page) {
        EXPECT_EQ(Rows(page->m_hWnd, 1030), (std::vector<std::string>{"自选股", "条件股", "改过名"}));
        EXPECT_EQ(SelectedBlock(page->m_hWnd), 1) << "the block that took its place";
        EXPECT_TRUE(Rows(page->m_hWnd, 1033).empty());
        Select(page->m_hWnd, 1030, {2});
        Press(page, 10002);
    });
    Box(boxes, IDOK);
    Step([&](Page* page) {
        EXPECT_EQ(SelectedBlock(page->m_hWnd), 1) << "the new last row";
        EXPECT_EQ(Label(page->m_hWnd), "股票(0)");
    });
    Close();
    EXPECT_EQ(boxes,
              "该板块已经存在，请重新输入！|不能删除系统板块!|你确定删除\"我的银行\"板块吗？|"
              "你确定删除\"我的银行\"板块吗？|你确定删除\"改过名\"板块吗？|");
    std::vector<std::string> left;
    // 自选股 is still listed but missing here, because its type is kBlockTypeSelfSymbol.
    DMS_GetBlockName(kBlockTypeSelfBlock, left);
    EXPECT_EQ(left, std::vector<std::string>{"条件股"});
}

// Button 10005 removes the selected stocks without a question, so no Box is queued for it; 10006
// empties the whole block and asks first.
TEST_F(UserBlockManager, StocksTheStoreKeepsStayListedAndAllStocksGoAtOnce) {
    const CBlockInfo mine(kBlockTypeSelfBlock, "我的银行");
    std::string boxes;
    Step([&](Page* page) {
        // The block comes before the stocks: choosing a block refills list 1033, which would lose
        // a selection made there.
        Select(page->m_hWnd, 1030, {1});
        Select(page->m_hWnd, 1033, {0, 1});
        // Gone from the store behind the page's back: its removal fails and its row stays.
        ASSERT_EQ(DMS_DeleteBlockSymbolRelationship(mine, CSymbolInfo(kShenzhen, "000001")), DM_OK);
        Press(page, 10005);
    });
    Step([&](Page* page) {
        EXPECT_EQ(Rows(page->m_hWnd, 1033), std::vector<std::string>{"平安银行"});
        EXPECT_EQ(Label(page->m_hWnd), "股票(1)");
        // Puts 000001 back so that the store and the remaining row agree again before everything
        // is deleted.
        ASSERT_EQ(DMS_AddBlockSymbolRelationship(mine, CSymbolInfo(kShenzhen, "000001")), DM_OK);
        Press(page, 10006);
    });
    Box(boxes, IDCANCEL);
    Step([&](Page* page) {
        EXPECT_EQ(Label(page->m_hWnd), "股票(1)");
        Press(page, 10006);
    });
    Box(boxes, IDOK);
    Step([&](Page* page) {
        EXPECT_TRUE(Rows(page->m_hWnd, 1033).empty());
        EXPECT_EQ(Label(page->m_hWnd), "股票(0)");
    });
    Close();
    EXPECT_EQ(boxes, "你确定删除该板块下所有的股票吗？|你确定删除该板块下所有的股票吗？|");
    EXPECT_TRUE(StoreMembers(kBlockTypeSelfBlock, "我的银行").empty());
}

// The box reports the symbols found in the text, repeats and present members included, while the
// block takes each one once. Codes and names are both recognised.
TEST_F(UserBlockManager, TextImportReportsEverySymbolFoundAndAddsEachOnce) {
    const std::string utf8 = tree_.path("list.txt");
    tree_.write(utf8, reinterpret_cast<const char*>(u8"代码表：000002 中国银行\r\n"));
    std::string boxes;
    Step([&](Page* page) {
        Select(page->m_hWnd, 1030, {1});
        Press(page, 10007);
    });
    Other([&](HWND dialog) {
        char caption[64] = {};
        ::GetWindowText(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "从文本中导入");
        ::SetDlgItemText(dialog, 1038, "600036 浦发银行,浦发银行\r\n");
    });
    Other([&](HWND dialog) {
        qvp::HeadlessDriver::SavePng(dialog, "import_text.png");
        qvp::AnswerDialog(dialog, IDOK);
    });
    Box(boxes);
    // 600036 and two times 浦发银行 make the 3 reported. 600036 was a member and the second name is a
    // repeat, so a single row is added.
    Step([&](Page* page) {
        EXPECT_EQ(Rows(page->m_hWnd, 1033), (std::vector<std::string>{"招商银行", "平安银行", "浦发银行"}));
        Press(page, 10007);
    });
    Other([&](HWND dialog) { ::SendMessage(::GetDlgItem(dialog, 1037), BM_CLICK, 0, 0); });
    File(utf8);
    Other([&](HWND dialog) {
        char text[128] = {};
        ::GetDlgItemText(dialog, 1038, text, sizeof text);
        EXPECT_EQ(std::string(text).find("代码表：000002 中国银行"), 0u) << "the UTF-8 file, as GBK";
        qvp::AnswerDialog(dialog, IDOK);
    });
    Box(boxes);
    Step([&](Page* page) {
        // Three members plus 000002 and 中国银行, both new.
        EXPECT_EQ(Label(page->m_hWnd), "股票(5)");
        Press(page, 10007);
    });
    // A cancelled import reports nothing, so no Box follows.
    Other([&](HWND dialog) { qvp::AnswerDialog(dialog, IDCANCEL); });
    Close();
    EXPECT_EQ(boxes, "从文件中导入3只股票！|从文件中导入2只股票！|");
    EXPECT_EQ(StoreMembers(kBlockTypeSelfBlock, "我的银行"),
              (std::vector<std::string>{"600036", "000001", "600000", "000002", "601988"}));
}

// A block file has one member per line: a number, a dash and the symbol id. Exported lines end in
// \r\n, but the import takes lines ending in \n alone as well.
TEST_F(UserBlockManager, BlockFilesExportAskBeforeReplacingAndImportOnlyNewKnownSymbols) {
    const std::string exported = tree_.path("mine.SBS");
    const std::string incoming = tree_.path("incoming.SBS");
    tree_.write(exported, "old\r\n");
    tree_.write(incoming, "27-600000\r\n26-000002\r\n26-999999\n26-000002\n");
    std::string boxes;
    Step([&](Page* page) {
        Select(page->m_hWnd, 1030, {1});
        Press(page, 10009);
    });
    File(exported);
    Box(boxes, IDNO);
    // After No the file dialog is in front again, and the empty path cancels it.
    File("");
    Step([&](Page* page) {
        EXPECT_EQ(qvtest::ReadFile(exported), "old\r\n") << "kept when not to be replaced";
        Press(page, 10009);
    });
    File(exported);
    Box(boxes, IDYES);
    Step([&](Page* page) {
        EXPECT_EQ(qvtest::ReadFile(exported), "27-600036\r\n26-000001\r\n");
        Select(page->m_hWnd, 1030, {0});  // 自选股, holding 600000
        Press(page, 10008);
    });
    File(incoming);
    // Of the four lines, 600000 is a member already, 999999 is unknown and 000002 comes twice, so
    // one stock is added.
    Step([&](Page* page) {
        EXPECT_EQ(Rows(page->m_hWnd, 1033), (std::vector<std::string>{"浦发银行", "万科A"}));
        Press(page, 10001);
    });
    Name("空的");
    // The block just made is selected already, so the file exported from 我的银行 goes into it.
    Step([&](Page* page) { Press(page, 10008); });
    File(exported);
    Step([&](Page* page) { EXPECT_EQ(Label(page->m_hWnd), "股票(2)"); });
    Close();
    // Looks for a fragment, so the rest of the question may be worded differently.
    EXPECT_EQ(boxes.find("已存在") != std::string::npos, true) << boxes;
    EXPECT_EQ(StoreMembers(kBlockTypeSelfSymbol, "自选股"), (std::vector<std::string>{"600000", "000002"}));
    EXPECT_EQ(StoreMembers(kBlockTypeSelfBlock, "空的"), (std::vector<std::string>{"600036", "000001"}))
        << "export then import gives the members in order";
}

// Button 10007 opens nothing without a block, which lets the same step go on to 10008. That button
// still shows its file dialog, and the chosen file is then dropped without making a block.
TEST_F(UserBlockManager, WithNoBlockTheImportsAddNothing) {
    ASSERT_EQ(DMS_DeleteBlock(CBlockInfo(kBlockTypeSelfBlock, "我的银行")), DM_OK);
    ASSERT_EQ(DMS_DeleteBlock(CBlockInfo(kBlockTypeSelfSymbol, "自选股")), DM_OK);
    const std::string incoming = tree_.path("incoming.SBS");
    tree_.write(incoming, "27-600000\r\n");
    Step([&](Page* page) {
        EXPECT_TRUE(Rows(page->m_hWnd, 1030).empty());
        EXPECT_EQ(page->CurrentBlock(), -1);
        Press(page, 10007);  // no dialog: nothing to import into
        Press(page, 10008);
    });
    File(incoming);
    Step([&](Page* page) {
        EXPECT_TRUE(Rows(page->m_hWnd, 1033).empty());
        EXPECT_EQ(Label(page->m_hWnd), "股票(0)");
    });
    Close();
    EXPECT_TRUE(StoreMembers(kBlockTypeSelfSymbol, "自选股").empty());
}

}  // namespace
}  // namespace formstest
