// The formula manager through TAF_DoFormulaManager over a scratch study folder: the trees of both
// tabs, new, edit, delete and restore, the keyboard wizard announcement, and the groups file
// kept whole across tab changes and closing.
#include <gtest/gtest.h>

#include "platform/controls/tab_control.h"
#include "qv_param.h"
#include "study/tests/dialogs/study_dialogs_fixture.h"

namespace {

using studydlg::Study;
using studydlg::Text;
using studydlg::TreeLines;

// Drives the formula manager's modal window by script and checks the tree, the study table, the
// groups file and the host's messages afterwards. SetUp builds a scratch folder whose studies
// cover the cases the tree must show, then writes groups_ as the groups file. A test queues its
// steps first and then calls Run, which blocks while the steps answer the dialogs in the order
// they were queued. Locals captured by reference carry what the steps saw back to the checks after
// Run, and groups_ doubles as the expected content of the file.
constexpr int32_t kSysIndicator = STUDY_PLACE_SUB | STUDY_SYSTEM | STUDY_INDICATOR;
constexpr int32_t kUserIndicator = STUDY_PLACE_SUB | STUDY_USER | STUDY_INDICATOR;

StudyGroupItem Group(const std::string& name, std::vector<StudyGroupItem> children) {
    return StudyGroupItem{false, "1", name, std::move(children)};
}

StudyGroupItem Member(const std::string& name) {
    return StudyGroupItem{true, "0", name, {}};
}

// The number in brackets in a tree line is the item's image. With these studies 0 is a group, 1 a
// user study with a password (LOCKED), 2 a plain user study (MYIND), 3 a system study with a
// password (KDJ), 4 a plain system study (MACD) and 5 a deleted one (GONE).
class FormulaManager : public studydlg::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        TAStudyInfo kdj = Study("KDJ", "随机指标", kSysIndicator);
        kdj.password = "k";
        TAStudyInfo locked = Study("LOCKED", "加锁", kUserIndicator);
        locked.password = "pw";
        InstallStudies({Study("MACD", "指数平滑", kSysIndicator), kdj},
                       {Study("MYIND", "我的", kUserIndicator), Study("MY SPACE", "空格名", kUserIndicator), locked,
                        Study("GONE", "已删", kUserIndicator), Study("XG1", "选股一", STUDY_USER | STUDY_SCREENING | 1)});
        // Has to follow InstallStudies, because it marks a study of the loaded table. GONE stays
        // in the table and in the tree, where image 5 shows the mark.
        TAF_DeleteTAStudyInfo("GONE", true);
        groups_.hasIndicators = groups_.hasScreening = true;
        // UNKNOWN names no installed study, and MYIND, LOCKED and GONE are left out of the groups
        // on purpose, so that both directions of a mismatch between file and table occur.
        groups_.indicators = {Group("趋势", {Member("MACD"), Group("内层", {Member("MY SPACE")}), Member("UNKNOWN")}),
                              Member("KDJ")};
        groups_.screening = {Group("选股组", {})};
        WriteGroups();
    }
    // Rewrites the file from groups_; a test that changes groups_ must call it again before Run. A
    // failed ASSERT leaves only this function, not the test that called it.
    void WriteGroups() {
        std::string error;
        ASSERT_TRUE(WriteStudyGroups(GroupFile(), groups_, error)) << error;
    }
    std::string GroupFile() const { return folder_.File("QVCalcGroup.xml"); }
    // Every step must be queued before this call, since it returns only once the manager is
    // closed. The result is true although the scripts close the manager with IDCANCEL.
    void Run() { EXPECT_TRUE(TAF_DoFormulaManager(host_.m_hWnd, GroupFile().c_str(), 0)); }
    // TCM_SETCURSEL moves the selection without notifying the parent, so TCN_SELCHANGE is sent by
    // hand; without it the dialog would not learn of the change and the tree would keep the old
    // tab's items.
    static void ChangeTab(HWND dlg, int tab) {
        HWND control = ::GetDlgItem(dlg, 4001);
        ::SendMessage(control, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
        NMHDR nm{control, 4001, TCN_SELCHANGE};
        ::SendMessage(dlg, WM_NOTIFY, 4001, reinterpret_cast<LPARAM>(&nm));
    }
    static void Press(HWND dlg, int id) {
        ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
    }

    // What the groups file holds at the start of a test, kept so that the saved file can be
    // compared with it.
    StudyGroups groups_;
};

// Grouped items keep the order of the file, while the ungrouped studies under 其他 come sorted by
// name: they were installed as MYIND, LOCKED, GONE and are listed as GONE, LOCKED, MYIND.
const std::vector<std::string> kIndicatorTree = {
    "趋势 [0]",
    "  MACD 指数平滑(系统) [4]",
    "  内层 [0]",
    "    MY SPACE 空格名(用户) [2]",
    "KDJ 随机指标(系统) [3]",
    "其他 [0]",
    "  GONE 已删(用户) [5]",
    "  LOCKED 加锁(用户) [1]",
    "  MYIND 我的(用户) [2]",
};

TEST_F(FormulaManager, BothTabsComeFromTheTableAndTheGroupsFileWhichKeepsItsShape) {
    std::vector<std::string> indicators, screening, back;
    Step([&](HWND dlg) {
        EXPECT_EQ(studydlg::Caption(dlg), "公式管理器");
        // Read before anything is expanded: TreeLines follows the item links, so collapsed
        // branches are included. The expanding below serves the pictures.
        indicators = TreeLines(dlg);
        HWND tree = ::GetDlgItem(dlg, 4000);
        ::SendMessage(tree, TVM_EXPAND, TVE_EXPAND, ::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        // Selecting the item makes it the caret item, which is how the next message finds the
        // handle to expand.
        studydlg::SelectTreeItem(dlg, "内层");
        ::SendMessage(tree, TVM_EXPAND, TVE_EXPAND, ::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        studydlg::SelectTreeItem(dlg, "其他");
        ::SendMessage(tree, TVM_EXPAND, TVE_EXPAND, ::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        studydlg::SelectTreeItem(dlg, "MY SPACE");
        ::UpdateWindow(tree);
        qvp::HeadlessDriver::SavePng(dlg, "formula_manager.png");
        ChangeTab(dlg, 1);
        screening = TreeLines(dlg);
        studydlg::SelectTreeItem(dlg, "其他");
        ::SendMessage(tree, TVM_EXPAND, TVE_EXPAND, ::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        ::UpdateWindow(tree);
        qvp::HeadlessDriver::SavePng(dlg, "formula_manager_select.png");
        // Going to the other tab and back makes the manager rebuild this tree, so a loss of
        // nesting or names on the way would show in back.
        ChangeTab(dlg, 0);
        back = TreeLines(dlg);
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    Run();
    EXPECT_EQ(indicators, kIndicatorTree);
    EXPECT_EQ(screening, (std::vector<std::string>{"选股组 [0]", "其他 [0]", "  XG1 选股一(用户) [2]"}));
    std::vector<std::string> expectedBack = kIndicatorTree;
    EXPECT_EQ(back, expectedBack) << "the saved tree reads back the same";

    StudyGroups saved;
    std::string error;
    ASSERT_TRUE(ReadStudyGroups(GroupFile(), saved, error)) << error;
    StudyGroups expected = groups_;
    // UNKNOWN is the last child of 趋势, so pop_back removes exactly that entry. The rest must match
    // as it was, which also means that the 其他 node is not written as a group.
    expected.indicators[0].children.pop_back();  // the unknown study left the tree
    EXPECT_EQ(saved, expected) << "nesting, item types and whole names kept";
}

// With no screening section XG1 has no group to go to and lands under 其他. The tab is visited and
// the manager closed from it, and even so the section must not appear in the file.
TEST_F(FormulaManager, AFileWithoutTheScreeningTabListsEveryFormulaUnderOthersAndWritesNoTab) {
    groups_.hasScreening = false;
    groups_.screening.clear();
    WriteGroups();
    std::vector<std::string> screening;
    Step([&](HWND dlg) {
        ChangeTab(dlg, 1);
        screening = TreeLines(dlg);
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    Run();
    EXPECT_EQ(screening, (std::vector<std::string>{"其他 [0]", "  XG1 选股一(用户) [2]"}));
    StudyGroups saved;
    std::string error;
    ASSERT_TRUE(ReadStudyGroups(GroupFile(), saved, error));
    EXPECT_FALSE(saved.hasScreening);
}

TEST_F(FormulaManager, ABrokenFileGivesATreeWithoutGroupsAndStaysAsItWas) {
    // Cut off inside an attribute, so the file cannot be parsed. The tab change and the close both
    // pass without the bytes being replaced.
    const std::string broken = "<configuration><TAStudyS><Item Type=\"1\" Name=";
    WriteBytes(GroupFile(), broken);
    std::vector<std::string> tree;
    Step([&](HWND dlg) {
        tree = TreeLines(dlg);
        ChangeTab(dlg, 1);
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    Run();
    // All six indicators are listed, MACD and KDJ included, as no group claims them. MY SPACE
    // precedes MYIND because a space sorts before I.
    EXPECT_EQ(tree, (std::vector<std::string>{"其他 [0]", "  GONE 已删(用户) [5]", "  KDJ 随机指标(系统) [3]",
                                              "  LOCKED 加锁(用户) [1]", "  MACD 指数平滑(系统) [4]",
                                              "  MY SPACE 空格名(用户) [2]", "  MYIND 我的(用户) [2]"}));
    EXPECT_EQ(ReadBytes(GroupFile()), broken);
}

TEST_F(FormulaManager, NewAsksForAPlaceRefusesATakenNameAndAnnouncesAnIndicatorOnce) {
    std::string boxes, reopened;
    std::vector<std::string> tree;
    // A step that opens another dialog ends with the press; the dialog that comes up is handled by
    // the next queued step.
    Step([&](HWND dlg) {
        ::SendDlgItemMessage(dlg, 4000, TVM_SELECTITEM, TVGN_CARET, 0);
        Press(dlg, 3);  // nothing selected
    });
    AnswerBox(boxes);
    Step([&](HWND dlg) {
        // The selected study decides two things for the new one: its type, here an indicator, and
        // the group it is put into.
        ASSERT_TRUE(studydlg::SelectTreeItem(dlg, "MACD"));
        Press(dlg, 3);
    });
    Step([](HWND editor) {
        EXPECT_EQ(Text(editor, 4003), "新指标");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(editor, 4003)));
        ::SetDlgItemText(editor, 4003, "MACD");
        ::SetDlgItemText(editor, 4004, "新的描述");
        ::SetWindowText(::GetDlgItem(editor, 4007), "MA(C,5);");
        qvp::AnswerDialog(editor, IDOK);
    });
    AnswerBox(boxes);
    // After the refusal the editor comes back with the typed values, so a new name is all that has
    // to be entered.
    Step([&](HWND editor) {
        reopened = Text(editor, 4003) + "|" + Text(editor, 4004);
        ::SetDlgItemText(editor, 4003, "NEWONE");
        qvp::AnswerDialog(editor, IDOK);
    });
    Step([&](HWND dlg) {
        tree = TreeLines(dlg);
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    Run();
    EXPECT_NE(boxes.find("请在左边公式树中选中一个与要新建公式同类型的节点"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("指标名称<MACD>已存在! 请换用其它名称。"), std::string::npos) << boxes;
    EXPECT_EQ(reopened, "MACD|新的描述");
    ASSERT_GE(tree.size(), 5u);
    // The lines before it are 趋势, MACD, 内层 and MY SPACE, which makes index 4 the next one; two
    // spaces of indent put it directly in 趋势 and not in 内层.
    EXPECT_EQ(tree[4], "  NEWONE 新的描述(用户) [2]") << "at the end of the selected study's group, after 内层";

    TAStudyInfo stored;
    ASSERT_TRUE(TAF_GetTAStudyInfo("NEWONE", stored));
    // The placement is the main chart although the selected MACD is a sub-chart study, so only the
    // type is taken over from the selection.
    EXPECT_EQ(stored.flags, STUDY_PLACE_MAIN | STUDY_USER | STUDY_INDICATOR);

    const auto announced = host_.Of(QVRWM_CHANGE_KEYWIZZARD);
    // The refused attempt with the name MACD must not announce anything; one message in all comes
    // from the accepted NEWONE.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].wparam, 0u);
    // The message carries a pointer to a record that the receiver owns. It is still valid here
    // because the fixture deletes the logged records in TearDown.
    const auto* record = reinterpret_cast<const tagQVKeyWizzardStr*>(announced[0].lparam);
    EXPECT_EQ(record->code, "NEWONE");
    EXPECT_EQ(record->name, "新的描述");
    EXPECT_EQ(record->kind, "Indicator");
    ASSERT_EQ(record->messages.size(), 1u);
    EXPECT_EQ(record->messages[0].msg, QVRWM_CHANGE_PARAM);
    ASSERT_EQ(record->messages[0].message.params.GetCount(), 1);
    const CQVParam* param = record->messages[0].message.params.GetParam(0);
    // Must be asserted before the cast below, which is unchecked and valid only for a parameter of
    // this type.
    ASSERT_EQ(param->GetType(), QVPT_STUDY);
    using StudyParam = TQVParam<std::string, QVPT_STUDY>;
    EXPECT_EQ(static_cast<const StudyParam*>(param)->m_value, "NEWONE");
}

// The new study already carries its own password when the name is refused, so reopening it must
// not be treated like opening a stored protected study.
TEST_F(FormulaManager, ATakenNameWithAPasswordReopensTheEditorNotThePasswordPrompt) {
    std::string boxes, reopened;
    Step([](HWND dlg) {
        ASSERT_TRUE(studydlg::SelectTreeItem(dlg, "MYIND"));
        Press(dlg, 3);
    });
    Step([](HWND editor) {
        ::SetDlgItemText(editor, 4003, "MYIND");
        ::CheckDlgButton(editor, 4005, BST_CHECKED);
        ::SetDlgItemText(editor, 4006, "pw");
        ::SetWindowText(::GetDlgItem(editor, 4007), "MA(C,5);");
        qvp::AnswerDialog(editor, IDOK);
    });
    AnswerBox(boxes);
    // A prompt here would throw the new study away on Cancel, or on any text but the password.
    Step([&](HWND shown) {
        reopened = studydlg::Caption(shown);
        // Ends a prompt that should not be there, so the test goes on to fail on the caption
        // instead of stopping with the dialog open.
        if (reopened == "请输入密码") {
            qvp::AnswerDialog(shown, IDCANCEL);
            return;
        }
        EXPECT_EQ(Text(shown, 4006), "pw");
        ::SetDlgItemText(shown, 4003, "LOCKED2");
        qvp::AnswerDialog(shown, IDOK);
    });
    Step([](HWND dlg) { qvp::AnswerDialog(dlg, IDCANCEL); });
    Run();
    EXPECT_NE(boxes.find("指标名称<MYIND>已存在! 请换用其它名称。"), std::string::npos) << boxes;
    EXPECT_EQ(reopened, "指标编辑器 - 技术指标公式") << "the editor itself comes back";
    TAStudyInfo stored;
    ASSERT_TRUE(TAF_GetTAStudyInfo("LOCKED2", stored)) << "the new study is kept";
    EXPECT_EQ(stored.password, "pw");
}

TEST_F(FormulaManager, AScreeningFormulaMadeOnItsTabIsNotAnnounced) {
    Step([](HWND dlg) {
        ChangeTab(dlg, 1);
        // A group node is enough to fix the type and the place of the new formula; no study needs
        // to be selected.
        ASSERT_TRUE(studydlg::SelectTreeItem(dlg, "选股组"));
        Press(dlg, 3);
    });
    Step([](HWND editor) {
        EXPECT_EQ(studydlg::Caption(editor), "指标编辑器 - 条件选股公式");
        ::SetDlgItemText(editor, 4003, "XG2");
        ::SetWindowText(::GetDlgItem(editor, 4007), "C>O;");
        qvp::AnswerDialog(editor, IDOK);
    });
    std::vector<std::string> tree;
    Step([&](HWND dlg) {
        tree = TreeLines(dlg);
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    Run();
    // XG2 was given no description, so nothing stands between the space after the name and the
    // origin in brackets.
    EXPECT_EQ(tree, (std::vector<std::string>{"选股组 [0]", "  XG2 (用户) [2]", "其他 [0]", "  XG1 选股一(用户) [2]"}));
    TAStudyInfo stored;
    ASSERT_TRUE(TAF_GetTAStudyInfo("XG2", stored));
    EXPECT_EQ(stored.flags, STUDY_PLACE_MAIN | STUDY_USER | STUDY_SCREENING);
    EXPECT_TRUE(host_.Of(QVRWM_CHANGE_KEYWIZZARD).empty());
    StudyGroups saved;
    std::string error;
    ASSERT_TRUE(ReadStudyGroups(GroupFile(), saved, error));
    // XG1 stays out of the saved groups, since it is shown under 其他 only for want of a group.
    EXPECT_EQ(saved.screening, (std::vector<StudyGroupItem>{Group("选股组", {Member("XG2")})}));
}

TEST_F(FormulaManager, EditAsksAProtectedStudysPasswordAndRefreshesItsItem) {
    std::vector<std::string> tree;
    Step([](HWND dlg) {
        ASSERT_TRUE(studydlg::SelectTreeItem(dlg, "LOCKED"));
        Press(dlg, 5);
    });
    Step([](HWND prompt) {
        EXPECT_EQ(studydlg::Caption(prompt), "请输入密码");
        ::SetDlgItemText(prompt, 4023, "pw");
        qvp::AnswerDialog(prompt, IDOK);
    });
    Step([](HWND editor) {
        // Editing locks the name box, whereas a new study has it enabled.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(editor, 4003)));
        ::SetDlgItemText(editor, 4004, "改名了");
        ::CheckDlgButton(editor, 4005, BST_UNCHECKED);
        qvp::AnswerDialog(editor, IDOK);
    });
    Step([](HWND dlg) {
        ASSERT_TRUE(studydlg::SelectTreeItem(dlg, "MY SPACE"));
        Press(dlg, 5);
    });
    Step([](HWND editor) {
        // The item reads "MY SPACE 空格名(用户)", so a name taken up to the first space would look up
        // "MY".
        EXPECT_EQ(Text(editor, 4003), "MY SPACE") << "the whole name";
        qvp::AnswerDialog(editor, IDCANCEL);
    });
    Step([&](HWND dlg) {
        tree = TreeLines(dlg);
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    Run();
    // Image 2 instead of 1 shows that the item was refreshed after the password had been removed,
    // along with the new description.
    EXPECT_NE(std::find(tree.begin(), tree.end(), "  LOCKED 改名了(用户) [2]"), tree.end());
    TAStudyInfo stored;
    ASSERT_TRUE(TAF_GetTAStudyInfo("LOCKED", stored));
    EXPECT_EQ(stored.description, "改名了");
    EXPECT_TRUE(stored.password.empty());
}

TEST_F(FormulaManager, DeleteRefusesSystemStudiesAndTogglesAUserStudy) {
    std::string boxes;
    std::vector<std::string> texts;
    std::vector<bool> marks;
    // Records the caption of the delete button, which changes with the selected study, and the
    // deleted mark of MYIND whatever is selected. The pointer is looked up anew at each call.
    auto note = [&](HWND dlg) {
        texts.push_back(Text(dlg, 4));
        const TAStudyInfo* s = TAF_GetTAStudyInfoPtr("MYIND");
        marks.push_back(s && s->deleted);
    };
    Step([](HWND dlg) {
        ::SendDlgItemMessage(dlg, 4000, TVM_SELECTITEM, TVGN_CARET, 0);
        Press(dlg, 4);
    });
    AnswerBox(boxes);
    Step([](HWND dlg) {
        ASSERT_TRUE(studydlg::SelectTreeItem(dlg, "MACD"));
        Press(dlg, 4);
    });
    AnswerBox(boxes);
    Step([&](HWND dlg) {
        ASSERT_TRUE(studydlg::SelectTreeItem(dlg, "MYIND"));
        Press(dlg, 4);
        note(dlg);
        const auto lines = TreeLines(dlg);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "  MYIND 我的(用户) [5]"), lines.end());
        // The same button restores a deleted study, so the second press undoes the first.
        Press(dlg, 4);
        note(dlg);
        ASSERT_TRUE(studydlg::SelectTreeItem(dlg, "GONE"));
        note(dlg);
        qvp::AnswerDialog(dlg, IDCANCEL);
    });
    Run();
    EXPECT_NE(boxes.find("请选择要删除的指标"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("无删除系统指标权限"), std::string::npos) << boxes;
    EXPECT_EQ(texts, (std::vector<std::string>{"恢复", "删除", "恢复"}));
    // The third value belongs to MYIND again, restored by then, although GONE is the selected
    // study at that moment.
    EXPECT_EQ(marks, (std::vector<bool>{true, false, false}));
    const TAStudyInfo* macd = TAF_GetTAStudyInfoPtr("MACD");
    ASSERT_NE(macd, nullptr);
    EXPECT_FALSE(macd->deleted);
}

}  // namespace
