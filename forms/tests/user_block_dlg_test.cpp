// The add-to-block and remove-from-blocks dialogs through their three exports, run as a user
// would: the block buttons with the name dialog answered, OK and the store's answers, and the
// keyboard wizard's block entries kept in step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/tests/theme_holder.h"
#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/add_self_block_dlg.h"
#include "forms/internal/del_symbol_from_self_block_dlg.h"
#include "forms/internal/key_wizzard.h"
#include "forms/internal/key_wizzard_entries.h"
#include "forms/tests/forms_fixture.h"
#include "platform/controls/afx_common_controls.h"

namespace formstest {
namespace {

const CSymbolInfo kPufa(kShanghai, "600000");
const CSymbolInfo kZhaoshang(kShanghai, "600036");

std::vector<std::string> SelfBlocks() {
    std::vector<std::string> names;
    DMS_GetBlockName(kBlockTypeSelfBlock, names);
    return names;
}

std::vector<std::string> Members(const std::string& block) {
    std::vector<CSymbolInfo> symbols;
    DMS_GetBlockSymbol(kBlockTypeSelfBlock, block, symbols);
    std::vector<std::string> ids;
    for (const CSymbolInfo& s : symbols)
        ids.push_back(s.symbol_id);
    return ids;
}

// Runs a new query against the shared wizard tree and copies out the display texts, so tests can
// see whether the dialogs keep the tree in step with the store.
std::vector<std::string> WizzardFinds(const std::string& text) {
    CQVKeyWizzardQuery query;
    std::vector<CQVBaseKeyWizzardNodeData*> list;
    query.Search(GetKeyWizzardTree(), text, list);
    std::vector<std::string> texts;
    for (const CQVBaseKeyWizzardNodeData* entry : list)
        texts.push_back(entry->GetDisplayText());
    return texts;
}

// The exports are modal, and their buttons open further modal dialogs. A test queues one step for
// each dialog in the order they will come to the front and then calls the export. A missing or
// extra step would shift the rest onto the wrong dialogs, so the order of the queue is part of
// what is tested.
class UserBlockDialogs : public FormsMarkets {
protected:
    void SetUp() override {
        FormsMarkets::SetUp();
        ASSERT_TRUE(host_.CreateHost(900, 700, 0, 0));
    }
    void TearDown() override {
        host_.DestroyWindow();
        FormsMarkets::TearDown();
    }

    static std::vector<std::string> Rows(HWND dialog, int id) {
        return ListViewRows(::GetDlgItem(dialog, id));
    }
    // The index of the first selected row, or -1 if no row is selected.
    static int SelectedRow(HWND dialog, int id) {
        return static_cast<int>(::SendMessage(::GetDlgItem(dialog, id), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                              LVNI_SELECTED));
    }
    static void Select(HWND dialog, int id, int row) {
        auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dialog, id)));
        // Goes through all rows and clears the others, so exactly one row is left selected and
        // focused whatever was selected before.
        for (int n = 0; n < list->GetItemCount(); ++n)
            list->SetItemState(n, n == row ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // Clicks the middle of the button as a user would. A press that opens a dialog or box is the
    // last act of its step, since the next queued step has to answer what it opened.
    void Press(HWND dialog, int id) {
        const HWND button = ::GetDlgItem(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        RECT r{};
        ::GetClientRect(button, &r);
        driver_.Click(button, POINT{r.right / 2, r.bottom / 2});
    }
    // A step that runs with the dialog then in front.
    void Step(const std::function<void(HWND)>& step) {
        // The function is copied into the script, because the caller's temporary no longer exists
        // when the step runs.
        driver_.Script([step] {
            const HWND dialog = qvp::ActiveModalDialog();
            ASSERT_NE(dialog, nullptr);
            step(dialog);
        });
    }
    // The name dialog's step: types the name and presses OK (or Cancel).
    void Name(const std::string& name, int button = IDOK) {
        // Captures by value, as the name is often a temporary made from a literal and is needed
        // only later.
        Step([=](HWND input) {
            ::SetDlgItemText(input, 1029, name.c_str());
            qvp::AnswerDialog(input, button);
        });
    }
    // The next message box: its text is added to `texts` and it is answered with OK.
    void Box(std::string& texts) {
        // The texts are joined without a separator, so one comparison at the end checks the
        // wording, the number and the order of the boxes. The string must outlive the modal run.
        driver_.Script([&texts] {
            const HWND box = qvp::ActiveModalDialog();
            ASSERT_NE(box, nullptr);
            char text[256] = {};
            ::GetWindowText(::GetDlgItem(box, 0xFFFF), text, sizeof text);
            texts += text;
            qvp::AnswerDialog(box, IDOK);
        });
    }

    qvctest::CRecordingHost host_;
};

TEST_F(UserBlockDialogs, NewBlocksAreRefusedWhenListedOrRefusedByTheStoreAndOtherwiseChosen) {
    std::string boxes;
    HWND shown = nullptr;
    Step([&](HWND dialog) {
        shown = dialog;
        char caption[64] = {};
        ::GetWindowText(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "加入到自选/板块");
        EXPECT_EQ(Rows(dialog, 1026), std::vector<std::string>{"我的银行"});
        EXPECT_EQ(SelectedRow(dialog, 1026), 0);
        // Button 4 asks for the name of a new block, button 5 deletes the selected block and
        // button 6 renames it.
        Press(dialog, 4);
    });
    // A name that is already listed is refused with a box, and the dialog stays open for the next
    // try.
    Name("我的银行");
    Box(boxes);
    Step([&](HWND dialog) { Press(dialog, 4); });
    Name(" 空格开头");  // the store keeps no name that begins with a blank
    Box(boxes);
    Step([&](HWND dialog) { Press(dialog, 4); });
    // An empty name is dropped silently: no Box is queued for it, and the block dialog is in front
    // again for the next step.
    Name("", IDOK);
    Step([&](HWND dialog) { Press(dialog, 4); });
    Name("新板块");
    Step([&](HWND dialog) {
        EXPECT_EQ(Rows(dialog, 1026), (std::vector<std::string>{"我的银行", "新板块"}));
        // The new block is selected straight away, so OK adds the symbols to it and not to the row
        // selected at the start.
        EXPECT_EQ(SelectedRow(dialog, 1026), 1);
        qvp::HeadlessDriver::SavePng(dialog, "add_to_block.png");
        qvp::AnswerDialog(dialog, IDOK);
    });
    EXPECT_EQ(ShowAddSeflBlockDialog(host_.m_hWnd, {kPufa, kZhaoshang}), 1);
    EXPECT_NE(shown, nullptr);
    EXPECT_EQ(boxes, "该板块已经存在，请重新输入！新建板块失败！");
    EXPECT_EQ(SelfBlocks(), (std::vector<std::string>{"我的银行", "新板块"}));
    EXPECT_EQ(Members("新板块"), (std::vector<std::string>{"600000", "600036"}));
    // The query is made of the initials x, b and k of 新板块. It finds the entry only if creating the
    // block also added it to the wizard.
    EXPECT_EQ(WizzardFinds("xbk"), std::vector<std::string>{"新板块[自选板块]"});
}

TEST_F(UserBlockDialogs, RenameDoesNothingForTheSameOrAnEmptyNameAndRefusesATakenOne) {
    // A second block is needed so that there is a taken name to collide with.
    ASSERT_EQ(DMS_AddBlock(CBlockInfo(kBlockTypeSelfBlock, "第二个")), DM_OK);
    std::string boxes;
    // Five attempts on the selected row. Its own name and an empty one pass without a box, the
    // name of the other block and one ending in a blank each raise a box, and the last one
    // succeeds.
    Step([&](HWND dialog) { Press(dialog, 6); });
    Name("我的银行");
    Step([&](HWND dialog) { Press(dialog, 6); });
    Name("");
    Step([&](HWND dialog) { Press(dialog, 6); });
    Name("第二个");
    Box(boxes);
    Step([&](HWND dialog) { Press(dialog, 6); });
    Name("尾巴有空格 ");
    Box(boxes);
    Step([&](HWND dialog) {
        EXPECT_EQ(Rows(dialog, 1026), (std::vector<std::string>{"我的银行", "第二个"}));
        Press(dialog, 6);
    });
    Name("银行股");
    Step([&](HWND dialog) {
        EXPECT_EQ(Rows(dialog, 1026), (std::vector<std::string>{"银行股", "第二个"}));
        qvp::AnswerDialog(dialog, IDOK);
    });
    // Filled with other values so that the checks on type and name show that OK wrote both.
    CBlockInfo chosen("before", "before");
    EXPECT_EQ(ShowSelectSeflBlockDialog(host_.m_hWnd, chosen), 1);
    EXPECT_EQ(boxes, "该板块已经存在，请重新输入！修改板块名称失败！") << "two boxes, nothing for the rest";
    EXPECT_EQ(chosen.GetBlockType(), kBlockTypeSelfBlock);
    EXPECT_EQ(chosen.GetBlockName(), "银行股");
    EXPECT_EQ(Members("银行股"), (std::vector<std::string>{"600036", "000001"})) << "the members moved along";
    // The wizard must follow the rename both ways: the initials of the new name find the block,
    // and those of the old one find nothing.
    EXPECT_EQ(WizzardFinds("yhg"), std::vector<std::string>{"银行股[自选板块]"});
    EXPECT_TRUE(WizzardFinds("wdyh").empty());
}

TEST_F(UserBlockDialogs, DeleteTakesOneClickSelectsTheNextRowAndRefusesProtectedNames) {
    for (const char* name : {"条件股", "乙", "丙"})
        ASSERT_EQ(DMS_AddBlock(CBlockInfo(kBlockTypeSelfBlock, name)), DM_OK);
    // Puts the entry into the wizard by hand. Without it, the final check that 丙 cannot be found
    // would prove nothing about the deletion.
    AddBlockKeyWizzard(CBlockInfo(kBlockTypeSelfBlock, "丙"));
    std::string boxes;
    Step([&](HWND dialog) {
        // Row 1 is 条件股, one of the names that may not be deleted. It raises a box and the list
        // stays as it was.
        Select(dialog, 1026, 1);
        Press(dialog, 5);
    });
    Box(boxes);
    Step([&](HWND dialog) {
        EXPECT_EQ(Rows(dialog, 1026), (std::vector<std::string>{"我的银行", "条件股", "乙", "丙"}));
        Select(dialog, 1026, 2);
        Press(dialog, 5);
    });
    // No step is queued for a confirmation: the block dialog is in front again right after the
    // click.
    Step([&](HWND dialog) {
        EXPECT_EQ(Rows(dialog, 1026), (std::vector<std::string>{"我的银行", "条件股", "丙"}));
        // 丙 has moved up from row 3 to row 2 and is selected there, so pressing the button again
        // deletes it.
        EXPECT_EQ(SelectedRow(dialog, 1026), 2) << "the row that took its place";
        Press(dialog, 5);
    });
    Step([&](HWND dialog) {
        // The deleted row was the last one, so nothing takes its place and the selection falls
        // back from 2 to 1.
        EXPECT_EQ(SelectedRow(dialog, 1026), 1) << "the new last row";
        qvp::AnswerDialog(dialog, IDCANCEL);
    });
    CBlockInfo chosen("before", "before");
    // The export returns 1 even after Cancel. A caller can tell the two apart only by the block,
    // which Cancel leaves unchanged.
    EXPECT_EQ(ShowSelectSeflBlockDialog(host_.m_hWnd, chosen), 1);
    EXPECT_EQ(chosen.GetBlockName(), "before") << "Cancel leaves the block alone";
    EXPECT_EQ(boxes, "不能删除系统板块!");
    // Deletions reach the store at once, and Cancel does not bring the blocks back.
    EXPECT_EQ(SelfBlocks(), (std::vector<std::string>{"我的银行", "条件股"}));
    EXPECT_TRUE(WizzardFinds("丙").empty());
}

TEST_F(UserBlockDialogs, OkWithoutARowFailsOnlyWhenThereAreSymbolsToAdd) {
    // Removes the only block of the fixture, so the dialog opens with no row to select.
    ASSERT_EQ(DMS_DeleteBlock(CBlockInfo(kBlockTypeSelfBlock, "我的银行")), DM_OK);
    struct Case {
        std::vector<CSymbolInfo> symbols;
        int result;
    };
    // The same OK on an empty list gives 0 if there is a symbol that cannot be placed, and 1 if
    // there is nothing to add.
    for (const Case& c : {Case{{kPufa}, 0}, Case{{}, 1}}) {
        Step([&](HWND dialog) {
            EXPECT_TRUE(Rows(dialog, 1026).empty());
            qvp::AnswerDialog(dialog, IDOK);
        });
        EXPECT_EQ(ShowAddSeflBlockDialog(host_.m_hWnd, c.symbols), c.result) << c.symbols.size();
    }
    Step([&](HWND dialog) { qvp::AnswerDialog(dialog, IDOK); });
    CBlockInfo chosen("before", "before");
    EXPECT_EQ(ShowSelectSeflBlockDialog(host_.m_hWnd, chosen), 1);
    // Unlike Cancel, OK without a row overwrites the caller's block with an empty type and name,
    // and the result is still 1.
    EXPECT_EQ(chosen.GetBlockType(), "");
    EXPECT_EQ(chosen.GetBlockName(), "");
    EXPECT_TRUE(SelfBlocks().empty());
}

TEST_F(UserBlockDialogs, RemovalStopsAtTheFirstBlockTheStoreRefuses) {
    // Together with 我的银行, which already holds the symbol, this gives five rows, numbered 0 to 4.
    for (const char* name : {"一", "二", "三", "四"}) {
        ASSERT_EQ(DMS_AddBlock(CBlockInfo(kBlockTypeSelfBlock, name)), DM_OK);
        ASSERT_EQ(DMS_AddBlockSymbolRelationship(CBlockInfo(kBlockTypeSelfBlock, name), kZhaoshang), DM_OK);
    }
    std::string boxes;
    Step([&](HWND dialog) {
        char caption[64] = {};
        ::GetWindowText(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "[招商银行]在下列自定义板块中");
        ASSERT_EQ(Rows(dialog, 1030), (std::vector<std::string>{"我的银行", "一", "二", "三", "四"}));
        auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dialog, 1030)));
        // The rows come up checked, so the test has to clear only the one it wants to keep.
        EXPECT_TRUE(list->GetCheck(4));
        qvp::HeadlessDriver::SavePng(dialog, "remove_from_blocks.png");
        // The third checked row from the bottom ("二", with "一" unchecked) no longer holds it.
        list->SetCheck(1, FALSE);
        ASSERT_EQ(DMS_DeleteBlockSymbolRelationship(CBlockInfo(kBlockTypeSelfBlock, "二"), kZhaoshang), DM_OK);
        Press(dialog, 1031);
    });
    Box(boxes);
    Step([&](HWND dialog) {
        // Removal runs from the bottom up, which keeps the indexes of the rows above valid. 四 and
        // 三 are removed, 二 fails and ends the run, so 我的银行 stays although it is checked. The rows
        // already removed are not put back.
        EXPECT_EQ(Rows(dialog, 1030), (std::vector<std::string>{"我的银行", "一", "二"}));
        // Button 1036 clears the checks, so the removal that follows has nothing to do and shows
        // no box.
        Press(dialog, 1036);
        Press(dialog, 1031);
    });
    Step([&](HWND dialog) {
        EXPECT_EQ(Rows(dialog, 1030), (std::vector<std::string>{"我的银行", "一", "二"})) << "nothing checked";
        // Button 1035 checks all rows. Row 2, 二, is then taken out of the list because the store
        // would refuse it again and stop the run before the two rows above it.
        Press(dialog, 1035);
        ::SendMessage(::GetDlgItem(dialog, 1030), LVM_DELETEITEM, 2, 0);
        Press(dialog, 1031);
    });
    Step([&](HWND dialog) {
        EXPECT_TRUE(Rows(dialog, 1030).empty());
        qvp::AnswerDialog(dialog, IDCANCEL);
    });
    // The result is 1 although the dialog was closed with Cancel; the removals were made in the
    // store as the button was pressed.
    EXPECT_EQ(ShowDelSymbolFromSelfBlockDlg(host_.m_hWnd, kZhaoshang), 1);
    EXPECT_EQ(boxes, "删除\"二\"板块发生错误！");
    std::vector<CBlockInfo> left;
    DMS_GetSymbolBlock(kZhaoshang, left, DMS_BLOCK_SELF_BLOCK);
    EXPECT_TRUE(left.empty());
}

TEST_F(UserBlockDialogs, ASymbolInNoBlockGivesAnEmptyList) {
    const CSymbolInfo unknown(kShanghai, "999999");
    Step([&](HWND dialog) {
        char caption[64] = {};
        ::GetWindowText(dialog, caption, sizeof caption);
        // The symbol has no known name, so the brackets in the caption are empty.
        EXPECT_STREQ(caption, "[]在下列自定义板块中");
        EXPECT_TRUE(Rows(dialog, 1030).empty());
        // Pressing the remove button on an empty list changes nothing, and no Box is queued for
        // it.
        Press(dialog, 1031);
    });
    Step([&](HWND dialog) { qvp::AnswerDialog(dialog, IDCANCEL); });
    EXPECT_EQ(ShowDelSymbolFromSelfBlockDlg(host_.m_hWnd, unknown), 1);
}

}  // namespace
}  // namespace formstest
