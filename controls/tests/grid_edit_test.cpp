// The grid's edit chain: opening a cell's editor (read-only cells, a non-editable grid, the
// owner's -105 veto, the editable-columns filter), the end of an edit through the call-back,
// the cell's validation and the owner's -106 answer, Escape, Tab going on to the next cell, and
// both tips hidden when an edit starts.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/in_place_edit.h"
#include "controls/layout/tip_wnd.h"
#include "controls/tests/widget_host.h"
#include "platform/ui/headless_driver.h"

namespace {

// The owner: logs the grid's notices and answers each code as told (0 when not told).
class EditOwner : public CWnd {
public:
    struct Note {
        int code, row, col;
    };
    std::vector<Note> notes;
    // Keyed by notice code and kept until cleared, so a test that goes through several cases has
    // to reset it between them.
    std::map<int, LRESULT> answers;
    std::function<void()> on_end;  // runs inside the answer to -106

    BOOL CreateOwner() {
        return CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, CRect(100, 100, 520, 420),
                        nullptr, 0);
    }
    // Each comparison adds 1 or 0, so this is the number of logged notices with that code.
    int Count(int code) const {
        int n = 0;
        for (const Note& note : notes)
            n += note.code == code;
        return n;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NM_GRIDVIEW*>(lparam);
            // The header holds the code unsigned; the cast gives back the negative values that the
            // GVN constants have.
            const int code = static_cast<int>(nm->hdr.code);
            // The notice is logged before the hook runs, so one that arrives from inside the hook
            // comes after it in the list. The answer is looked up last and can therefore still be
            // set by the hook.
            notes.push_back({code, nm->iRow, nm->iColumn});
            if (code == GVN_ENDLABELEDIT && on_end)
                on_end();
            auto it = answers.find(code);
            return it == answers.end() ? 0 : it->second;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

// Stands in for the keyboard layer: Tab and the arrows move the focus cell one step.
class EditGrid : public CGridCtrl {
public:
    using CGridCtrl::CGridCtrl;
    std::vector<UINT> keys;
    // Empty means that nothing is refused, so an emptied cell can't be refused through this field.
    std::string refuse;  // a text the validation refuses

    // Counts the refused texts as well, which makes the counter the number of times validation was
    // asked. Whatever isn't refused here goes on to the base class.
    BOOL ValidateEdit(int row, int col, const char* text) override {
        validated++;
        if (!refuse.empty() && text == refuse)
            return FALSE;
        return CGridCtrl::ValidateEdit(row, col, text);
    }
    int validated = 0;

protected:
    // Tab and Right wrap within the row: with four columns and one fixed, column 3 goes to column
    // 1. Down stops at the last row. Other keys are logged and leave the focus cell where it was.
    void OnKeyDown(UINT ch, UINT, UINT) override {
        keys.push_back(ch);
        CCellID focus = GetFocusCell();
        if (ch == VK_TAB || ch == VK_RIGHT)
            focus.col = focus.col + 1 < GetColumnCount() ? focus.col + 1 : GetFixedColumnCount();
        else if (ch == VK_DOWN && focus.row + 1 < GetRowCount())
            focus.row++;
        SetFocusCell(focus);
    }
};

class RecordingCallBack : public CGridCtrlCB {
public:
    void OnGridFixedRowClick(CCellID&) override {}
    void OnGridFixedColumnClick(CCellID&) override {}
    void OnGridHScroll() override {}
    void OnGridVScroll() override {}
    void OnGridMove(int, int) override {}
    // Records old and new text joined by ">" before answering, so a refused edit is seen too.
    bool OnGridEndEdit(int, int, std::string old_text, std::string new_text) override {
        seen.push_back(old_text + ">" + new_text);
        return accept;
    }
    bool accept = true;
    std::vector<std::string> seen;
};

class GridEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.CreateOwner());
        ASSERT_TRUE(grid.Create(CRect(0, 0, 400, 300), &owner, 77, WS_CHILD | WS_VISIBLE));
        // Each cell's text is its row and column, so (2,1) holds "21". The comma makes both calls
        // the loop body: the modified mark is cleared after each text, so that a mark found later
        // comes from an edit.
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 4; ++col)
                grid.SetItemText(row, col, (std::to_string(row) + std::to_string(col)).c_str()),
                    grid.SetModified(FALSE, row, col);
        grid.SetFocus();
        driver.RunUntilIdle();
    }
    void TearDown() override {
        grid.DestroyWindow();
        owner.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Opens the edit of (row, col) as a typed character would.
    void Open(int row, int col, UINT first_char) {
        // The focus cell is set first because the grid goes on from it when a navigation key ends
        // the edit.
        grid.SetFocusCell(row, col);
        grid.OnEditCell(row, col, CPoint(-1, -1), first_char);
        driver.RunUntilIdle();
    }
    // The focus window is looked up for each character, since one of them may end the edit and
    // open another editor. The cast keeps bytes above 127 from turning into negative character
    // codes.
    void Type(const std::string& text) {
        for (char c : text)
            ::SendMessage(::GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 0);
        driver.RunUntilIdle();
    }
    bool Editing(int row, int col) { return grid.IsItemEditing(row, col) != FALSE; }
    // The end-of-edit notice as the editor sends it, without an editor.
    void EndNotice(int row, int col, const std::string& text, UINT key = VK_RETURN) {
        // The structure can live on the stack because SendMessage returns only after the grid has
        // handled it. The key that ended the edit travels in lParam.
        GV_DISPINFO info;
        info.hdr.hwndFrom = grid.GetSafeHwnd();
        info.hdr.idFrom = CInPlaceEdit::kControlId;
        info.hdr.code = static_cast<UINT>(GVN_ENDLABELEDIT);
        info.item.row = row;
        info.item.col = col;
        info.item.strText = text;
        info.item.lParam = static_cast<LPARAM>(key);
        grid.SendMessage(WM_NOTIFY, CInPlaceEdit::kControlId, reinterpret_cast<LPARAM>(&info));
        driver.RunUntilIdle();
    }

public:
    EditOwner owner;
    EditGrid grid{5, 4, 1, 1};
    qvp::HeadlessDriver driver;
};

// The opening character replaces the old text "21" and the next one is added to it, giving "75".
// One edit makes one begin notice, one validation and one end notice.
TEST_F(GridEditTest, TypedDigitReplacesAndEnterStoresTheText) {
    Open(2, 1, '7');
    ASSERT_TRUE(Editing(2, 1));
    EXPECT_EQ(owner.Count(GVN_BEGINLABELEDIT), 1);
    Type("5\r");
    EXPECT_FALSE(Editing(2, 1));
    EXPECT_EQ(grid.GetItemText(2, 1), "75");
    EXPECT_TRUE(grid.GetModified(2, 1));
    EXPECT_EQ(owner.Count(GVN_ENDLABELEDIT), 1);
    EXPECT_EQ(grid.validated, 1);
}

// By the time Escape arrives the editor holds typed text, yet the cell keeps "32" and isn't marked
// as modified.
TEST_F(GridEditTest, EscapeRestoresTheTextAndEndsTheEdit) {
    Open(3, 2, '9');
    Type("9");
    ::SendMessage(::GetFocus(), WM_CHAR, VK_ESCAPE, 0);
    driver.RunUntilIdle();
    EXPECT_FALSE(Editing(3, 2));
    EXPECT_EQ(grid.GetItemText(3, 2), "32");
    EXPECT_FALSE(grid.GetModified(3, 2));
    EXPECT_EQ(owner.Count(GVN_ENDLABELEDIT), 0) << "nothing changed: the owner hears of no new text";
}

TEST_F(GridEditTest, EditOpensOnlyWhereAllowed) {
    struct OpenCase {
        const char* what;
        std::function<void(GridEditTest&)> setup;
        bool opens;
    };
    const OpenCase cases[] = {
        {"plain cell", [](GridEditTest&) {}, true},
        {"read-only cell", [](GridEditTest& t) { t.grid.SetItemState(2, 1, GVIS_READONLY); }, false},
        {"grid not editable", [](GridEditTest& t) { t.grid.SetEditable(FALSE); }, false},
        {"owner refuses", [](GridEditTest& t) { t.owner.answers[GVN_BEGINLABELEDIT] = -1; }, false},
        {"column not listed",
         [](GridEditTest& t) {
             t.grid.SetColsEditableFlag(true);
             t.grid.SetEditableCols({2, 3});
         },
         false},
        {"column listed",
         [](GridEditTest& t) {
             t.grid.SetColsEditableFlag(true);
             t.grid.SetEditableCols({1});
         },
         true},
    };
    // The loop first undoes whatever an earlier case set, then applies its own change, so each
    // case differs from an editable cell in one condition.
    for (const OpenCase& c : cases) {
        grid.SetItemState(2, 1, 0);
        grid.SetEditable(TRUE);
        grid.SetColsEditableFlag(false);
        owner.answers.clear();
        c.setup(*this);
        Open(2, 1, '1');
        EXPECT_EQ(Editing(2, 1), c.opens) << c.what;
        // Called whether or not an editor opened; with none open it has nothing to end, and the
        // cell must report no editing either way.
        grid.EndEditing();
        driver.RunUntilIdle();
        EXPECT_FALSE(Editing(2, 1)) << c.what;
    }
    // Outside the grid: nothing, and no notice.
    owner.notes.clear();
    // Row 9 is past the five rows and column -1 before the first. Neither gets as far as asking
    // the owner.
    grid.OnEditCell(9, 1, CPoint(-1, -1), '1');
    grid.OnEditCell(1, -1, CPoint(-1, -1), '1');
    EXPECT_TRUE(owner.notes.empty());
}

// The owner comes last: when the call-back or the validation refuses, it gets no notice, and when
// it refuses itself, it has had one. Any refusal leaves "21" unmodified. An unchanged text stops
// before the owner as well, while an empty text is a change like any other.
TEST_F(GridEditTest, EndOfEditPassesTheVetoChain) {
    RecordingCallBack cb;
    struct VetoCase {
        const char* what;
        bool callback, accept;
        std::string refuse;
        LRESULT end_answer;
        std::string text;      // what the editor ended with
        std::string expected;  // the cell's text after
        int end_notices;       // -106 notices the owner gets
        bool modified;
    };
    const VetoCase cases[] = {
        {"all pass", false, true, "", 0, "new", "new", 1, true},
        {"call-back passes", true, true, "", 0, "new", "new", 1, true},
        {"call-back refuses", true, false, "", 0, "new", "21", 0, false},
        {"validation refuses", false, true, "new", 0, "new", "21", 0, false},
        {"owner refuses at the end", false, true, "", -1, "new", "21", 1, false},
        {"text unchanged", false, true, "", 0, "21", "21", 0, false},
        {"emptied", false, true, "", 0, "", "", 1, true},
    };
    for (const VetoCase& c : cases) {
        // Restores text and mark, because the cases that pass leave a new text in the same cell.
        grid.SetItemText(2, 1, "21");
        grid.SetModified(FALSE, 2, 1);
        grid.SetUserCB(c.callback ? &cb : nullptr);
        cb.accept = c.accept;
        cb.seen.clear();
        grid.refuse = c.refuse;
        owner.answers.clear();
        owner.answers[GVN_ENDLABELEDIT] = c.end_answer;
        owner.notes.clear();
        Open(2, 1, VK_LBUTTON);
        ASSERT_TRUE(Editing(2, 1)) << c.what;
        ::SetWindowText(::GetFocus(), c.text.c_str());
        ::SendMessage(::GetFocus(), WM_CHAR, VK_RETURN, 0);
        driver.RunUntilIdle();
        EXPECT_EQ(grid.GetItemText(2, 1), c.expected) << c.what;
        EXPECT_EQ(owner.Count(GVN_ENDLABELEDIT), c.end_notices) << c.what;
        EXPECT_EQ(grid.GetModified(2, 1) != FALSE, c.modified) << c.what;
        EXPECT_FALSE(Editing(2, 1)) << c.what << ": the cell hears the edit ended in every case";
        if (c.callback) {
            // The call-back hears of the edit exactly once, whether it accepts or refuses.
            EXPECT_EQ(cb.seen, std::vector<std::string>{"21>" + c.text}) << c.what;
        }
    }
    // The call-back object is local to this test, so the grid must let go of it before the
    // function returns.
    grid.SetUserCB(nullptr);
}

// The Tab that ends the edit is handed to the grid as a key press. EditGrid moves the focus from
// (1,1) to (1,2) on it, and the editor is opened at whatever cell has the focus after that.
TEST_F(GridEditTest, TabGoesOnToEditTheNextCell) {
    Open(1, 1, '4');
    Type("2\t");
    EXPECT_EQ(grid.GetItemText(1, 1), "42");
    EXPECT_EQ(grid.keys, std::vector<UINT>{VK_TAB});
    EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 2));
    EXPECT_TRUE(Editing(1, 2)) << "the next cell's editor opens at once";
    EXPECT_FALSE(Editing(1, 1));
    EXPECT_EQ(owner.Count(GVN_ENDLABELEDIT), 1) << "one notice for the ended edit";
    // The next cell's editor opened on Tab keeps its text selected: typing replaces it.
    Type("8\r");
    EXPECT_EQ(grid.GetItemText(1, 2), "8");
    EXPECT_FALSE(Editing(1, 2));
    EXPECT_EQ(owner.Count(GVN_ENDLABELEDIT), 2);
}

TEST_F(GridEditTest, OnlyNavigationKeysGoOn) {
    struct KeyCase {
        UINT key;
        bool goes_on;
    };
    // The accepted keys are Tab and the run of key codes from VK_PRIOR to VK_DOWN. The codes just
    // outside each end of that run are tried to pin down its limits.
    for (const KeyCase& c : {KeyCase{VK_TAB, true}, KeyCase{VK_DOWN, true}, KeyCase{VK_PRIOR, true},
                             KeyCase{VK_RETURN, false}, KeyCase{VK_ESCAPE, false}, KeyCase{0, false},
                             KeyCase{VK_PRIOR - 1, false}, KeyCase{VK_DOWN + 1, false}}) {
        grid.keys.clear();
        grid.SetFocusCell(2, 1);
        EndNotice(2, 1, "x", c.key);
        EXPECT_EQ(!grid.keys.empty(), c.goes_on) << c.key;
        // The cell to check depends on the key: Down moves the focus to (3,1), whereas VK_PRIOR
        // leaves it in place, so (2,1) itself is opened again.
        const CCellID focus = grid.GetFocusCell();
        EXPECT_EQ(Editing(focus.row, focus.col), c.goes_on) << c.key;
        grid.EndEditing();
        driver.RunUntilIdle();
    }
}

TEST_F(GridEditTest, NoticeFromAnotherControlIsNotAnEdit) {
    GV_DISPINFO info;
    // All else in the notice is valid, a real cell and a new text, so the foreign control id is
    // the one thing that can keep the cell at "21".
    info.hdr.idFrom = 9;
    info.hdr.code = static_cast<UINT>(GVN_ENDLABELEDIT);
    info.item.row = 2;
    info.item.col = 1;
    info.item.strText = "changed";
    grid.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(grid.GetItemText(2, 1), "21");
}

TEST_F(GridEditTest, EndingAnEditWithinTheOwnersAnswerSendsOneNotice) {
    Open(2, 2, '3');
    // The owner, hearing of the new text, ends editing again: the editor already ending stays silent.
    owner.on_end = [this] { grid.EndEditing(); };
    Type("3");
    // The edit is ended by the grid this time and not by a key. The end notice then calls
    // EndEditing a second time through the hook, and that inner call must not send another notice
    // or lose the text "33".
    grid.EndEditing();
    driver.RunUntilIdle();
    EXPECT_EQ(owner.Count(GVN_ENDLABELEDIT), 1);
    EXPECT_EQ(grid.GetItemText(2, 2), "33");
    EXPECT_FALSE(Editing(2, 2));
    // Removed so that nothing that happens during tear-down runs it.
    owner.on_end = nullptr;
}

// The tips must go even when no editor opens: the read-only cell and the row outside the grid hide
// both and release the mouse just as an editable cell does.
TEST_F(GridEditTest, EditStartHidesBothTipsAndReleasesTheirCapture) {
    CTitleTip& title = grid.GetTitleTip();
    ASSERT_TRUE(title.Create(&grid));
    CXTipWnd* tip = grid.GetTipWnd();
    ASSERT_TRUE(tip && tip->GetSafeHwnd());
    grid.SetItemState(3, 2, GVIS_READONLY);
    struct Case {
        const char* what;
        int row, col;
        bool opens;
        bool title_captures;  // else the cell tip holds the mouse
    } cases[] = {{"editable cell", 2, 1, true, true},
                 {"editable cell, tip captured", 2, 1, true, false},
                 {"read-only cell", 3, 2, false, true},
                 {"outside the grid", 9, 1, false, false}};
    for (const Case& c : cases) {
        grid.SetFocus();  // the cell tip shows only while a window has the focus
        tip->Show(CPoint(50, 50), "tip", "");
        title.ShowWindow(SW_SHOWNOACTIVATE);
        // One window at a time can hold the mouse, so the cases take turns between the two tips.
        const HWND captor = c.title_captures ? title.GetSafeHwnd() : tip->GetSafeHwnd();
        ::SetCapture(captor);
        ASSERT_TRUE(tip->IsWindowVisible() && title.IsWindowVisible()) << c.what;
        grid.SetFocusCell(c.row, c.col);
        grid.OnEditCell(c.row, c.col, CPoint(-1, -1), '1');
        driver.RunUntilIdle();
        EXPECT_FALSE(title.IsWindowVisible()) << c.what;
        EXPECT_FALSE(tip->IsWindowVisible()) << c.what;
        // Checks that this tip no longer has the mouse and leaves open whether another window has
        // taken it.
        EXPECT_NE(::GetCapture(), captor) << c.what;
        EXPECT_EQ(Editing(c.row, c.col), c.opens) << c.what;
        grid.EndEditing();
        driver.RunUntilIdle();
    }
}

}  // namespace
