// Vertical scrolling of the multi-line edit: the scroll messages and what they answer, the caret
// kept in view while typing and moving, and the edit's own bar following and driving the lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/controls.h"
#include "platform/controls/scroll_bar.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace {

// Joins n lines with "\r\n" and puts no break after the last, so the edit counts exactly n lines;
// a trailing break would add an empty one and shift each expected position below. The line number
// in the text makes every line distinct, and n = 0 gives an empty string.
std::string EditScrollLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i ? "\r\n" : "") + std::string("第") + std::to_string(i) + "行 委托";
    return text;
}

// Each test gets a fresh host window and talks to edits inside it through window messages or
// through the driver's simulated input. The driver is a member, so it already exists when SetUp
// creates the host.
class EditScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("EditScrollHost", DefWindowProc, 320, 240);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        // Destroying the host also destroys its child edits, so tests need not destroy theirs.
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // Creates the edit at a fixed place in the host, fills it, and drains the queue so the bar and
    // layout have settled before anything is measured. The 50 is the child's control id, which
    // CreateWindowEx takes through its menu parameter.
    HWND MakeEdit(DWORD style, int lines, int height = 100) {
        HWND e = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, height, host,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(50)), nullptr, nullptr);
        SetWindowText(e, EditScrollLines(lines).c_str());
        driver.RunUntilIdle();
        return e;
    }
    // Whole lines the edit shows: scrolled as far down as it goes, the first line tells.
    static int Visible(HWND e, int lines) {
        // The caller must pass the edit's real line count. With 20 lines and a last reachable
        // first line of 14, the answer is 20 - 14 = 6; if everything fits, the first line stays 0
        // and the answer is all the lines. The old position is then restored by a relative scroll
        // of zero or less.
        int before = First(e);
        SendMessage(e, EM_LINESCROLL, 0, 100000);
        int visible = lines - First(e);
        SendMessage(e, EM_LINESCROLL, 0, before - First(e));
        return visible;
    }
    static int First(HWND e) { return static_cast<int>(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0)); }
    static SCROLLINFO Bar(HWND e) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        GetScrollInfo(e, SB_VERT, &si);
        return si;
    }
    static POINT At(HWND w, int x, int y) { return qvtest::ScreenPointOf(w, x, y); }
    void PressAndDrag(POINT p, const std::vector<POINT>& moves) { qvtest::PressAndDrag(driver, p, moves); }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(EditScrollTest, ScrollMessagesMoveTheFirstLineAndAnswerAsDefined) {
    HWND e = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 20);
    const int v = Visible(e, 20);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 20);
    // The bar counts in lines: the range ends at the last line's index, 19, and the page is v, so
    // the furthest position is 19 - v + 1 = 20 - v.
    SCROLLINFO si = Bar(e);
    EXPECT_NE(GetWindowLongPtr(e, GWL_STYLE) & WS_VSCROLL, 0) << "twenty lines do not fit: the bar shows";
    EXPECT_EQ(si.nMax, 19);
    EXPECT_EQ(static_cast<int>(si.nPage), v);
    const int line15 = static_cast<int>(EditScrollLines(15).size()) + 2;
    // One message, the result it must return and the first visible line it must leave.
    struct Step {
        const char* name;
        std::function<LRESULT()> send;
        LRESULT answer;
        int first;
    };
    // The rows run in order and each starts where the previous one left the view, so none can be
    // moved alone. With v = 6 the first line goes 3, 0, 6, 5, 6, 6, 14, 14, 0, 0, 10, 0, 14, 0.
    // EM_SCROLL answers with the lines moved in the low word, so one line up reads 0xFFFF, -1 in
    // 16 bits. The first page down lands on v only while 20 - v is at least v, so a taller edit
    // needs more lines.
    const Step steps[] = {
        {"EM_LINESCROLL down 3", [&] { return SendMessage(e, EM_LINESCROLL, 0, 3); }, TRUE, 3},
        {"EM_LINESCROLL up past the top", [&] { return SendMessage(e, EM_LINESCROLL, 0, -10); }, TRUE, 0},
        {"EM_SCROLL page down", [&] { return SendMessage(e, EM_SCROLL, SB_PAGEDOWN, 0); }, MAKELONG(v, TRUE), v},
        {"EM_SCROLL line up", [&] { return SendMessage(e, EM_SCROLL, SB_LINEUP, 0); }, MAKELONG(0xFFFF, TRUE), v - 1},
        {"EM_SCROLL line down", [&] { return SendMessage(e, EM_SCROLL, SB_LINEDOWN, 0); }, MAKELONG(1, TRUE), v},
        {"EM_SCROLL refuses SB_TOP", [&] { return SendMessage(e, EM_SCROLL, SB_TOP, 0); }, FALSE, v},
        {"EM_LINESCROLL past the end", [&] { return SendMessage(e, EM_LINESCROLL, 0, 1000); }, TRUE, 20 - v},
        {"EM_SCROLL page down at the end", [&] { return SendMessage(e, EM_SCROLL, SB_PAGEDOWN, 0); }, MAKELONG(0, TRUE),
         20 - v},
        {"caret at the start, EM_SCROLLCARET",
         [&] {
             SendMessage(e, EM_SETSEL, 0, 0);
             return SendMessage(e, EM_SCROLLCARET, 0, 0);
         },
         TRUE, 0},
        {"EM_SETSEL alone does not scroll", [&] { return SendMessage(e, EM_SETSEL, line15, line15); }, 0, 0},
        {"caret on line 15, EM_SCROLLCARET", [&] { return SendMessage(e, EM_SCROLLCARET, 0, 0); }, TRUE, 15 - v + 1},
        {"WM_VSCROLL SB_TOP", [&] { return SendMessage(e, WM_VSCROLL, SB_TOP, 0); }, 0, 0},
        {"WM_VSCROLL SB_BOTTOM", [&] { return SendMessage(e, WM_VSCROLL, SB_BOTTOM, 0); }, 0, 20 - v},
        {"new text starts at the top", [&] { return SendMessage(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")); },
         TRUE, 0},
    };
    // The message is sent before the position is read, and the bar must agree with the edit after
    // every step, including those that move nothing.
    for (const Step& s : steps) {
        EXPECT_EQ(s.send(), s.answer) << s.name;
        EXPECT_EQ(First(e), s.first) << s.name;
        EXPECT_EQ(Bar(e).nPos, s.first) << "the bar follows: " << s.name;
    }
    EXPECT_EQ(GetWindowLongPtr(e, GWL_STYLE) & WS_VSCROLL, 0) << "one line fits: the bar goes";

    HWND single = MakeEdit(0, 1, 24);
    EXPECT_EQ(SendMessage(single, EM_LINESCROLL, 0, 3), FALSE) << "a single-line edit has no lines to scroll";
    EXPECT_EQ(SendMessage(single, EM_SCROLL, SB_LINEDOWN, 0), FALSE);
    EXPECT_EQ(First(single), 0);
}

TEST_F(EditScrollTest, TypingAndCaretKeysKeepTheCaretInView) {
    struct Case {
        const char* name;
        DWORD style;
    };
    // Either style alone must be enough for the view to follow the caret. ES_WANTRETURN lets the
    // Return key insert a line.
    const Case cases[] = {
        {"with its own bar", ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL},
        {"ES_AUTOVSCROLL without a bar", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL},
    };
    for (const Case& c : cases) {
        HWND e = MakeEdit(c.style, 20);
        const int v = Visible(e, 20);
        SetFocus(e);
        driver.RunUntilIdle();
        struct Step {
            const char* what;
            std::function<void()> act;
            int first;
        };
        const Step steps[] = {
            {"End goes to the last line", [&] { driver.Key(VK_END); }, 20 - v},
            {"a new line typed at the end", [&] {
                 driver.Key(VK_RETURN);
                 driver.Commit("x");
             }, 21 - v},
            {"Home goes to the first line", [&] { driver.Key(VK_HOME); }, 0},
            {"down keys to the first hidden line", [&] {
                 for (int i = 0; i < v; ++i)
                     driver.Key(VK_DOWN);
             }, 1},
            {"up keys back to the top", [&] {
                 for (int i = 0; i < v; ++i)
                     driver.Key(VK_UP);
             }, 0},
            {"the wheel scrolls three lines", [&] { driver.Wheel(e, POINT{20, 20}, -WHEEL_DELTA); }, 3},
            {"typing brings the caret back", [&] { driver.Commit("y"); }, 0},
        };
        for (const Step& s : steps) {
            s.act();
            // Input is drained before the position is read, so all of a step's keys have taken
            // effect.
            driver.RunUntilIdle();
            EXPECT_EQ(First(e), s.first) << c.name << ": " << s.what;
        }
        // Only the Return added a line, 20 + 1; the typed "x" and "y" went into existing ones. The
        // bar must match the style asked for, so an edit without one does not gain it by
        // overflowing.
        EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 21) << c.name;
        EXPECT_EQ((GetWindowLongPtr(e, GWL_STYLE) & WS_VSCROLL) != 0, (c.style & WS_VSCROLL) != 0) << c.name;
        // Both cases place their edit on the same spot, so the first must go before the second is
        // created.
        DestroyWindow(e);
    }
}

TEST_F(EditScrollTest, OwnBarPressesScrollTheLines) {
    HWND e = MakeEdit(ES_MULTILINE | WS_VSCROLL | WS_BORDER, 30, 120);
    const int v = Visible(e, 30);
    RECT wr;
    GetWindowRect(e, &wr);
    // Points are measured from the window's edges: 10 in from the right falls on the bar, 6 from
    // the top or bottom on an arrow, and 24 from the bottom on the track just above the down
    // arrow.
    const int bar_x = wr.right - wr.left - 10, height = wr.bottom - wr.top;
    // An empty move list makes this a plain press and release. The presses build on one another:
    // 1, then 1 + v, then back to v.
    PressAndDrag(At(e, bar_x, height - 6), {});
    EXPECT_EQ(First(e), 1) << "down arrow";
    PressAndDrag(At(e, bar_x, height - 24), {});
    EXPECT_EQ(First(e), 1 + v) << "the track below the thumb pages";
    PressAndDrag(At(e, bar_x, 6), {});
    EXPECT_EQ(First(e), v) << "up arrow";
    // The thumb sits just under the up arrow at the top; dragged past the end it ends there.
    SendMessage(e, WM_VSCROLL, SB_TOP, 0);
    // The last point, y = 500, is far below the 120-high edit, so the drag must keep working
    // outside the window and stop at 30 - v.
    PressAndDrag(At(e, bar_x, 22), {At(e, bar_x, 60), At(e, bar_x, 500)});
    EXPECT_EQ(First(e), 30 - v) << "thumb dragged to the end";
    EXPECT_EQ(Bar(e).nPos, 30 - v);
    SendMessage(e, EM_LINESCROLL, 0, -(30 - v) / 2);
    SetFocus(e);
    SendMessage(e, EM_SETSEL, 0, 0);
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(host, "controls_edit_multiline_scrolled.png");
}

}  // namespace
