// The in-place editor: what the first character does, the keys that end an edit and the one
// end-of-edit notice they send, growing with the text up to the grid's edge, and a cell's
// editor that cannot be made. The picture grid_edit.png shows an editor open over a grid cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/grid/grid_cell.h"
#include "controls/grid/in_place_edit.h"
#include "controls/tests/grid_fixture.h"
#include "controls/tests/widget_host.h"
#include "platform/controls/controls.h"
#include "platform/ui/headless_driver.h"

namespace {

// One end-of-edit notice as the owner saw it.
struct EndNote {
    HWND from;
    UINT_PTR id;
    int code;
    int row;
    int col;
    UINT mask;
    std::string text;
    LPARAM key;
};

// The tests open an editor as a child of a host window, drive it with keys or focus changes, and
// read the outcome from notes. Because the editor deletes itself when its window closes, tests
// that look at it after an edit keep its window handle or ask IsOpen.
class InPlaceEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.watched = {WM_NOTIFY};
        host.on_notify = [this](NMHDR* nm) {
            // The cast reads each WM_NOTIFY the host receives as a GV_DISPINFO, which begins with
            // the NMHDR. A child sending another kind of notification to this host would be
            // misread here. The text is copied into a std::string, so a note stays valid after the
            // handler returns.
            auto* info = reinterpret_cast<GV_DISPINFO*>(nm);
            notes.push_back({nm->hwndFrom, nm->idFrom, static_cast<int>(nm->code), info->item.row, info->item.col,
                             info->item.mask, info->item.strText, info->item.lParam});
            // Runs after the note is stored, so a notice sent from inside the hook would add a
            // second entry to notes and be counted.
            if (on_end)
                on_end();
        };
        ASSERT_TRUE(host.CreateHost(400, 300));
        // The host holds the focus before an editor opens. The key tests expect to find it there
        // again once the edit has ended.
        host.SetFocus();
        driver.RunUntilIdle();
    }
    // The window is destroyed by hand and the queue run once more while notes and the notify
    // handler still exist, so late messages find live members.
    void TearDown() override {
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Opens an editor for row 4, column 2, the values the notices are checked against, and runs
    // the queue so that the first character has taken effect before the test looks. It hands back
    // a null result unchanged, so callers assert on it first.
    CInPlaceEdit* Open(const std::string& text, UINT first_char, DWORD style = ES_LEFT,
                       CRect rect = CRect(20, 30, 120, 50)) {
        CInPlaceEdit* edit = CInPlaceEdit::Open(&host, rect, style, CInPlaceEdit::kControlId, 4, 2, text, first_char);
        driver.RunUntilIdle();
        return edit;
    }
    // Start and end of the selection. Equal numbers mean a bare caret, so {1, 1} is a caret after
    // the first character.
    static std::pair<int, int> Sel(CInPlaceEdit* edit) {
        int a = 0, b = 0;
        edit->GetSel(a, b);
        return {a, b};
    }
    // Sends WM_CHAR straight to the focus window with no key-down before it, so the editor must
    // have the focus. The cast to unsigned char keeps bytes above 0x7F from being sign-extended.
    // An empty string just runs the queue.
    void Type(const std::string& text) {
        for (char c : text)
            ::SendMessage(::GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 0);
        driver.RunUntilIdle();
    }

    qvctest::CRecordingHost host;
    std::vector<EndNote> notes;
    std::function<void()> on_end;
    qvp::HeadlessDriver driver;
};

TEST_F(InPlaceEditTest, FirstCharacterDecidesSelectionAndText) {
    struct OpenCase {
        // Holds either a virtual key or a character code. 0xB0A1 carries the lead byte in its high
        // half, and selections count bytes, so that one character leaves the caret at 2.
        UINT first;
        std::string text;
        std::pair<int, int> sel;
    } cases[] = {
        {'7', "7", {1, 1}},                   // a digit replaces the whole old text
        {VK_LBUTTON, "12.50", {5, 5}},       // a click puts the caret at the end
        {VK_RETURN, "12.50", {5, 5}},
        {VK_BACK, "12.5", {4, 4}},           // the caret to the end, then the backspace
        {VK_TAB, "12.50", {0, 5}},           // navigation keys select everything
        {VK_SPACE, "12.50", {0, 5}},
        {VK_HOME, "12.50", {0, 5}},
        {VK_DOWN, "12.50", {0, 5}},
        {VK_NEXT, "12.50", {0, 5}},
        {0xB0A1, "\xB0\xA1", {2, 2}},        // a double-byte character arrives whole
    };
    for (const OpenCase& c : cases) {
        CInPlaceEdit* edit = Open("12.50", c.first);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetWindowText(), c.text) << "first character " << c.first;
        EXPECT_EQ(Sel(edit), c.sel) << "first character " << c.first;
        EXPECT_EQ(::GetFocus(), edit->m_hWnd);
        // Taking the focus away ends this round's edit, so edit must not be used after this point
        // and the next round opens a new one.
        host.SetFocus();
        driver.RunUntilIdle();
    }
    // notes is not cleared between rounds, so ten cases must leave exactly ten notices. A missing
    // or doubled one changes the total.
    EXPECT_EQ(notes.size(), std::size(cases)) << "each edit ended once, by the focus loss";
}

TEST_F(InPlaceEditTest, WindowIsABorderedChildWithTheAlignmentAndId) {
    CInPlaceEdit* edit = Open("1", VK_LBUTTON, ES_RIGHT);
    ASSERT_NE(edit, nullptr);
    const DWORD style = edit->GetStyle();
    // A plain non-zero test is enough because these styles are single bits. ES_LEFT is 0 and could
    // not be checked this way.
    for (DWORD bit : {WS_CHILD, WS_VISIBLE, WS_BORDER, static_cast<DWORD>(ES_AUTOHSCROLL), static_cast<DWORD>(ES_RIGHT)})
        EXPECT_TRUE(style & bit) << std::hex << bit;
    EXPECT_EQ(edit->GetDlgCtrlID(), 8);
    EXPECT_EQ(::GetParent(edit->m_hWnd), host.m_hWnd);
    EXPECT_EQ(edit->SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_WANTALLKEYS));
    // The message is handed to PreTranslateMessage directly rather than posted. TRUE means it was
    // consumed, so the same character as a plain WM_CHAR must give FALSE or typing would not reach
    // the edit control.
    MSG sys{};
    sys.hwnd = edit->m_hWnd;
    sys.message = WM_SYSCHAR;
    sys.wParam = 'x';
    EXPECT_TRUE(edit->PreTranslateMessage(&sys)) << "Alt characters are swallowed";
    sys.message = WM_CHAR;
    EXPECT_FALSE(edit->PreTranslateMessage(&sys));
    host.SetFocus();
    driver.RunUntilIdle();
}

TEST_F(InPlaceEditTest, KeysThatEndTheEditSendOneNoticeWithTheKey) {
    // The way an edit was opened decides what an arrow does: after '5' a plain arrow ends it,
    // after a click it takes Ctrl. The text column is the old "abc" with the input applied, so '5'
    // then "1" gives "51", and a click then "9" gives "abc9".
    struct EndCase {
        UINT first;
        int key;
        bool ctrl;
        std::string typed;
        std::string text;
    } cases[] = {
        {'5', VK_DOWN, false, "", "5"},
        {'5', VK_UP, false, "", "5"},
        {'5', VK_LEFT, false, "1", "51"},
        {'5', VK_RIGHT, false, "", "5"},
        {'5', VK_PRIOR, false, "", "5"},
        {'5', VK_NEXT, false, "", "5"},
        {VK_LBUTTON, VK_LEFT, true, "9", "abc9"},  // Ctrl+arrow ends an edit a click opened
        {VK_LBUTTON, VK_TAB, false, "", "abc"},
        {VK_LBUTTON, VK_RETURN, false, "d", "abcd"},
        {'5', VK_ESCAPE, false, "55", "abc"},  // Escape restores the old text and still notifies
    };
    for (const EndCase& c : cases) {
        notes.clear();
        CInPlaceEdit* edit = Open("abc", c.first);
        ASSERT_NE(edit, nullptr);
        // Saved now because the editor object is gone by the time the handle is compared with the
        // notice and tested with IsWindow.
        const HWND edit_hwnd = edit->m_hWnd;
        Type(c.typed);
        // Ctrl is held just around the ending key. Left down, it would turn the later cases into
        // Ctrl combinations.
        if (c.ctrl)
            driver.KeyDown(VK_CONTROL);
        driver.Key(c.key);
        if (c.ctrl)
            driver.KeyUp(VK_CONTROL);
        driver.RunUntilIdle();
        ASSERT_EQ(notes.size(), 1u) << "key " << c.key;
        const EndNote& n = notes[0];
        EXPECT_EQ(n.code, GVN_ENDLABELEDIT);
        EXPECT_EQ(n.from, edit_hwnd);
        EXPECT_EQ(n.id, 8u);
        EXPECT_EQ(n.row, 4);
        EXPECT_EQ(n.col, 2);
        EXPECT_EQ(n.mask, GVIF_TEXT | GVIF_PARAM);
        EXPECT_EQ(n.text, c.text) << "key " << c.key;
        EXPECT_EQ(n.key, c.key);
        EXPECT_FALSE(::IsWindow(edit_hwnd)) << "the editor closed";
        EXPECT_EQ(::GetFocus(), host.m_hWnd);
    }
}

TEST_F(InPlaceEditTest, ArrowsMoveTheCaretInAnEditAClickOpened) {
    CInPlaceEdit* edit = Open("abc", VK_LBUTTON);
    ASSERT_NE(edit, nullptr);
    // The click left the caret at 3, so two steps left put it at 1 and the X lands between a and
    // b.
    driver.Key(VK_LEFT);
    driver.Key(VK_LEFT);
    driver.RunUntilIdle();
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(Sel(edit), std::make_pair(1, 1));
    Type("X");
    EXPECT_EQ(edit->GetWindowText(), "aXbc");
    host.SetFocus();
    driver.RunUntilIdle();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].key, 0) << "a focus loss ends with no key";
    EXPECT_EQ(notes[0].text, "aXbc");
}

TEST_F(InPlaceEditTest, TypingWidensTheEditorUpToTheGridsEdge) {
    // The cell starts 40 pixels wide with 60 more up to the host's right edge at 400, which leaves
    // room to see growth before the limit.
    CInPlaceEdit* edit = Open("", VK_LBUTTON, ES_LEFT, CRect(300, 30, 340, 50));
    ASSERT_NE(edit, nullptr);
    Type("1");
    EXPECT_EQ(edit->GetEditRect(), CRect(300, 30, 340, 50)) << "a short text keeps the cell's width";
    Type("23456");
    // Six characters so far must overflow the cell without reaching the edge. The next call brings
    // the text to forty, far more than 100 pixels can show.
    const int grown = edit->GetEditRect().right;
    EXPECT_GT(grown, 340);
    EXPECT_LT(grown, 400);
    Type("7890123456789012345678901234567890");
    EXPECT_EQ(edit->GetEditRect().right, 400) << "no further than the client edge";
    CRect window;
    edit->GetWindowRect(&window);
    // GetWindowRect answers in screen coordinates. Converted to the host's, the real window must
    // match the rectangle that GetEditRect reports.
    host.ScreenToClient(&window);
    EXPECT_EQ(window, CRect(300, 30, 400, 50));
    host.SetFocus();
    driver.RunUntilIdle();
}

TEST_F(InPlaceEditTest, NestedEndFromTheNoticeHandlerSendsOneNotice) {
    CInPlaceEdit* edit = Open("abc", '1');
    ASSERT_NE(edit, nullptr);
    const HWND edit_hwnd = edit->m_hWnd;
    // The owner's handler gives the editor the focus back and takes it again, and ends the
    // edit once more directly, as a grid's handler may.
    on_end = [&] {
        // Tests the handle and not the object, which may already be gone. The focus round trip and
        // the direct EndEdit are two further reasons to end, both raised while the first notice is
        // still being handled. The lambda holds references to this test's locals, so the edit has
        // to end before the body returns.
        if (::IsWindow(edit_hwnd)) {
            ::SetFocus(edit_hwnd);
            ::SetFocus(host.m_hWnd);
            edit->EndEdit();
        }
    };
    driver.Key(VK_RETURN);
    driver.RunUntilIdle();
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_FALSE(::IsWindow(edit_hwnd));
    EXPECT_FALSE(CInPlaceEdit::IsOpen(edit));
}

TEST_F(InPlaceEditTest, GridDestroyedUnderAnOpenEditorTakesItAlong) {
    CInPlaceEdit* edit = Open("abc", '1');
    ASSERT_NE(edit, nullptr);
    const HWND edit_hwnd = edit->m_hWnd;
    host.DestroyWindow();
    driver.RunUntilIdle();
    EXPECT_FALSE(::IsWindow(edit_hwnd));
    EXPECT_FALSE(CInPlaceEdit::IsOpen(edit)) << "the editor deleted itself with its window";
    // Destroying the host may or may not produce a focus-loss notice first. Either is accepted,
    // but not two.
    EXPECT_LE(notes.size(), 1u);
}

TEST_F(InPlaceEditTest, NoWindowMeansNoEditor) {
    // A CWnd object with no window created for it. Open must refuse it just as it refuses a null
    // owner, and send no notice.
    CWnd windowless;
    EXPECT_EQ(CInPlaceEdit::Open(&windowless, CRect(0, 0, 50, 20), ES_LEFT, 8, 1, 1, "x", '1'), nullptr);
    EXPECT_EQ(CInPlaceEdit::Open(nullptr, CRect(0, 0, 50, 20), ES_LEFT, 8, 1, 1, "x", '1'), nullptr);
    EXPECT_TRUE(notes.empty());
}

// The cell's side: the editor over the cell, aligned as the cell's text.
class GridCellEditTest : public ::testing::Test, public qvgridtest::GridHostFixture {
protected:
    GridCellEditTest() : qvgridtest::GridHostFixture(6, 4, 1, 1) {}
};

TEST_F(GridCellEditTest, EditorLiesOverTheCellWithTheCellsAlignment) {
    // DT_LEFT and ES_LEFT are both 0, so left alignment shows as neither bit being set. The last
    // case sets right and centre together, and right wins.
    struct AlignCase {
        DWORD format;
        DWORD style;
    } cases[] = {{DT_RIGHT, ES_RIGHT}, {DT_CENTER, ES_CENTER}, {DT_LEFT, ES_LEFT}, {DT_RIGHT | DT_CENTER, ES_RIGHT}};
    for (const AlignCase& c : cases) {
        grid.SetItemText(2, 1, "12.5");
        CGridCellBase* cell = grid.GetCell(2, 1);
        ASSERT_NE(cell, nullptr);
        cell->SetFormat(c.format | DT_VCENTER | DT_SINGLELINE);
        CRect rect;
        ASSERT_TRUE(grid.GetCellRect(2, 1, &rect));
        ASSERT_TRUE(cell->Edit(2, 1, rect, CPoint(-1, -1), 8, VK_LBUTTON));
        driver.RunUntilIdle();
        // The pointer is fetched while the edit is running, so that IsOpen can be asked about the
        // same editor after EndEdit.
        CWnd* edit = cell->GetEditWnd();
        ASSERT_TRUE(CInPlaceEdit::IsOpen(edit));
        EXPECT_EQ(edit->GetStyle() & (ES_RIGHT | ES_CENTER), c.style) << std::hex << c.format;
        EXPECT_EQ(::GetParent(edit->m_hWnd), grid.m_hWnd);
        CRect window;
        edit->GetWindowRect(&window);
        grid.ScreenToClient(&window);
        EXPECT_EQ(window, rect);
        // An exact comparison, so the picture is taken once, for the plain right-aligned case,
        // while the editor is still open.
        if (c.format == DT_RIGHT)
            qvp::HeadlessDriver::SavePng(host.m_hWnd, "grid_edit.png");
        cell->EndEdit();
        driver.RunUntilIdle();
        EXPECT_FALSE(CInPlaceEdit::IsOpen(edit));
        // The test calls this itself after the editor has closed and before the next round edits
        // the same cell again.
        cell->OnEndEdit();
    }
}

}  // namespace
