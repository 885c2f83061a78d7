// The tool bar control: clicks, check buttons and check groups, drop-downs, layout and hit
// testing, custom draw stages, hot tracking and tool tips asked from the parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/tool_bar.h"
#include "platform/controls/tooltip.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Drives a tool bar inside a host window with a headless pointer and checks what the bar answers
// and what it tells its parent. ToolHostProc turns the bar's commands and notifications into
// strings in g_tool_log, and answers custom draw from g_prepaint_answer and g_skip_item. The
// fixture builds the same eight-record bar for every test and resets those globals last, so a log
// starts empty. The tests then click, hover or send messages, run the driver until idle so queued
// work is done, and compare the log, button states, rectangles and tip text.
std::vector<std::string> g_tool_log;
// With CDRF_DODEFAULT the bar is not asked to report single items, so ordinary repaints leave no
// "draw:" entries in the other tests' logs.
LRESULT g_prepaint_answer = CDRF_DODEFAULT;
// Command id of the button the host paints itself. 0 stands for none: the one record with id 0 is
// the separator, and separators get no item stage.
int g_skip_item = 0;

// Stands in for the bar's parent. Buttons are logged by command id, not by index, and
// notifications without a branch of their own are answered with 0 and leave no trace in the log.
LRESULT ToolHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        g_tool_log.push_back("command:" + std::to_string(LOWORD(wparam)));
        return 0;
    }
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lparam);
        if (hdr->code == TBN_DROPDOWN) {
            g_tool_log.push_back("dropdown:" + std::to_string(reinterpret_cast<NMTOOLBAR*>(lparam)->iItem));
            // TBDDRET_DEFAULT says the drop-down has been dealt with, so no command follows a
            // click on the arrow.
            return TBDDRET_DEFAULT;
        }
        if (hdr->code == TBN_GETINFOTIP) {
            auto* tip = reinterpret_cast<NMTBGETINFOTIP*>(lparam);
            std::string text = "提示 " + std::to_string(tip->iItem);
            snprintf(tip->pszText, static_cast<size_t>(tip->cchTextMax), "%s", text.c_str());
            return 0;
        }
        if (hdr->code == TBN_HOTITEMCHANGE) {
            g_tool_log.push_back("hot:" + std::to_string(reinterpret_cast<NMTBHOTITEM*>(lparam)->idNew));
            return 0;
        }
        if (hdr->code == NM_CUSTOMDRAW) {
            auto* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(lparam);
            // This answer decides which later stages arrive: CDRF_NOTIFYITEMDRAW brings the item
            // branch below, CDRF_NOTIFYPOSTPAINT the closing one.
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
                return g_prepaint_answer;
            if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                g_tool_log.push_back("draw:" + std::to_string(cd->nmcd.dwItemSpec));
                if (static_cast<int>(cd->nmcd.dwItemSpec) == g_skip_item) {
                    HBRUSH b = CreateSolidBrush(RGB(220, 30, 30));
                    FillRect(cd->nmcd.hdc, &cd->nmcd.rc, b);
                    DeleteObject(b);
                    // Without this answer the bar would draw its own button over the red fill.
                    return CDRF_SKIPDEFAULT;
                }
                return CDRF_DODEFAULT;
            }
            if (cd->nmcd.dwDrawStage == CDDS_POSTPAINT)
                g_tool_log.push_back("postpaint");
            return CDRF_DODEFAULT;
        }
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

// Image cells in distinct colours.
HIMAGELIST MakeImages(int count) {
    HIMAGELIST list = ImageList_Create(16, 15, ILC_COLOR24, count, 4);
    HDC screen = CreateCompatibleDC(nullptr);
    for (int i = 0; i < count; ++i) {
        HBITMAP bm = CreateBitmap(16, 15, 1, 32, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        RECT r{0, 0, 16, 15};
        // The colour depends on the index so that a wrong cell shows in the pictures. Cell 7 gets
        // red 280 % 255 = 25, green 120 and blue 255 - 210 = 45.
        HBRUSH b = CreateSolidBrush(RGB(40 * i % 255, 120, 255 - 30 * i));
        FillRect(dc, &r, b);
        DeleteObject(b);
        RECT inner{4, 4, 12, 11};
        FillRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // The bitmap has to leave the DC before it is added to the list and deleted. The list
        // keeps its own copy of the pixels, so the bitmap can go straight after ImageList_Add.
        SelectObject(dc, old);
        DeleteDC(dc);
        ImageList_Add(list, bm, nullptr);
        DeleteObject(bm);
    }
    DeleteDC(screen);
    return list;
}

TBBUTTON ToolButtonRecord(int image, int id, BYTE style, BYTE state = TBSTATE_ENABLED, const char* text = nullptr) {
    TBBUTTON b;
    b.iBitmap = image;
    b.idCommand = id;
    b.fsStyle = style;
    b.fsState = state;
    // The string field holds either a text pointer or, as here without a text, -1 for no string.
    b.iString = text ? reinterpret_cast<intptr_t>(text) : -1;
    return b;
}

// Fixture with a fresh bar for each test. Its helpers differ in what they take: ItemRect, Middle
// and ClickIndex want a button's index, State wants its command id.
class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvp::RegisterToolBarClass();
        host = qvtest::MakeControlHost("ToolHost", ToolHostProc, 420, 200);
        images = MakeImages(8);
        // CCS_NORESIZE keeps the bar at the 420 by 30 given here, which leaves free room to the
        // right of the buttons for the tests that point at nothing.
        bar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE, 0, 0,
                             420, 30, host, reinterpret_cast<HMENU>(intptr_t{50}), nullptr, nullptr);
        SendMessage(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
        SendMessage(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
        // Index and command id differ at the start: index 0 is id 1 and index 1 is the separator
        // with id 0. From index 2 to 7 the two are equal. Ids 3 to 5 stand side by side and form
        // one check group, and id 7 has state 0, so it is disabled.
        const TBBUTTON buttons[] = {
            ToolButtonRecord(0, 1, BTNS_BUTTON), ToolButtonRecord(0, 0, BTNS_SEP),        ToolButtonRecord(1, 2, BTNS_CHECK),
            ToolButtonRecord(2, 3, BTNS_CHECKGROUP), ToolButtonRecord(3, 4, BTNS_CHECKGROUP), ToolButtonRecord(4, 5, BTNS_CHECKGROUP),
            ToolButtonRecord(5, 6, BTNS_DROPDOWN),  ToolButtonRecord(6, 7, BTNS_BUTTON, 0),
        };
        SendMessage(bar, TB_ADDBUTTONS, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
        // Creation and the first paint are worked off before the log is cleared, so their
        // notifications cannot turn up in a test's expectations.
        driver.RunUntilIdle();
        g_tool_log.clear();
        g_prepaint_answer = CDRF_DODEFAULT;
        g_skip_item = 0;
    }
    // The bar is a child and goes with the host. The image list is the fixture's own and is
    // destroyed after the window that draws from it.
    void TearDown() override {
        DestroyWindow(host);
        ImageList_Destroy(images);
        driver.RunUntilIdle();
    }
    // Bar client coordinates. The message's answer is dropped, so a failure, as for a hidden
    // button, is not visible to the caller.
    RECT ItemRect(int index) {
        RECT r{};
        SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    POINT Middle(int index) {
        RECT r = ItemRect(index);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void ClickIndex(int index) {
        driver.Click(bar, Middle(index));
        driver.RunUntilIdle();
    }
    // Narrowing to a byte turns the -1 for an unknown id into 255, with every state bit set. A
    // check for a missing id has to send TB_GETSTATE itself.
    BYTE State(int id) { return static_cast<BYTE>(SendMessage(bar, TB_GETSTATE, static_cast<WPARAM>(id), 0)); }
    HWND host = nullptr, bar = nullptr;
    HIMAGELIST images = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(ToolBarTest, ClicksSendCommandsAndCheckButtonsKeepTheirGroups) {
    struct Case {
        int index;
        std::vector<std::string> log;
        std::vector<int> checked;  // ids checked afterwards
    };
    const Case cases[] = {
        {0, {"command:1"}, {}},
        {2, {"command:2"}, {2}},
        {3, {"command:3"}, {2, 3}},
        {5, {"command:5"}, {2, 5}},  // the group lets go of 3
        {5, {"command:5"}, {2, 5}},  // a checked group button stays checked
        {2, {"command:2"}, {5}},     // a check button toggles
        {7, {}, {5}},                // disabled
    };
    // The rows build on one another, as the bar is not reset between them: button 2, checked in
    // the second row, stays in the checked list until the sixth row toggles it off.
    for (const Case& c : cases) {
        g_tool_log.clear();
        ClickIndex(c.index);
        std::vector<std::string> commands;
        // Clicks also log "hot:" entries when the pointer reaches another button, so just the
        // commands are compared.
        for (const std::string& s : g_tool_log)
            if (s.rfind("command:", 0) == 0)
                commands.push_back(s);
        EXPECT_EQ(commands, c.log) << "button " << c.index;
        std::vector<int> checked;
        for (int id = 1; id <= 7; ++id)
            if (SendMessage(bar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(id), 0))
                checked.push_back(id);
        EXPECT_EQ(checked, c.checked) << "button " << c.index;
    }
    // Pressed, dragged off and released elsewhere: nothing happens and the button comes back up.
    g_tool_log.clear();
    driver.Press(bar, Middle(0));
    driver.RunUntilIdle();
    EXPECT_TRUE(State(1) & TBSTATE_PRESSED);
    // x = 400 is off the buttons but still within the 420-wide bar, so the release reaches the bar
    // and must not count as a click.
    driver.MoveTo(bar, POINT{400, 15});
    driver.Release(bar, POINT{400, 15});
    driver.RunUntilIdle();
    EXPECT_FALSE(State(1) & TBSTATE_PRESSED);
    EXPECT_EQ(std::count(g_tool_log.begin(), g_tool_log.end(), "command:1"), 0);
}

TEST_F(ToolBarTest, DropDownArrowAsksTheParentAndTheFaceStillCommands) {
    RECT r = ItemRect(6);
    // Four pixels in from the right edge lies in the arrow part; six in from the left, used
    // further down, lies on the face.
    driver.Click(bar, POINT{r.right - 4, (r.top + r.bottom) / 2});
    driver.RunUntilIdle();
    EXPECT_EQ(g_tool_log, (std::vector<std::string>{"hot:6", "dropdown:6"}));
    EXPECT_FALSE(State(6) & TBSTATE_PRESSED);
    g_tool_log.clear();
    driver.Click(bar, POINT{r.left + 6, (r.top + r.bottom) / 2});
    driver.RunUntilIdle();
    EXPECT_EQ(g_tool_log.back(), "command:6");

    // Without the arrows' extended style the whole button drops down.
    SendMessage(bar, TB_SETEXTENDEDSTYLE, 0, 0);
    driver.RunUntilIdle();
    g_tool_log.clear();
    ClickIndex(6);
    EXPECT_EQ(g_tool_log.back(), "dropdown:6");
}

TEST_F(ToolBarTest, LayoutHitTestingHidingAndWrapping) {
    RECT sep = ItemRect(1), first = ItemRect(0);
    // 23 is 7 more than the 16-pixel image width, just as the row height of 22 checked below is 7
    // more than the image height of 15.
    EXPECT_EQ(first.right - first.left, 23);
    EXPECT_EQ(sep.right - sep.left, 8);
    POINT on_sep{(sep.left + sep.right) / 2, 10};
    EXPECT_EQ(SendMessage(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&on_sep)), -1) << "a separator answers minus its index";
    POINT on_check = Middle(2);
    EXPECT_EQ(SendMessage(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&on_check)), 2);
    // A miss is checked by its sign alone, since the separator at index 1 already answers -1 and
    // the exact number tells nothing.
    POINT nowhere{410, 10};
    EXPECT_LT(SendMessage(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&nowhere)), 0);

    int check_left = ItemRect(2).left;
    // TB_HIDEBUTTON takes the command id, so 1 means the button at index 0. Its 23 pixels close
    // up, and while hidden it has no rectangle to report.
    SendMessage(bar, TB_HIDEBUTTON, 1, TRUE);
    EXPECT_EQ(ItemRect(2).left, check_left - 23) << "buttons after a hidden one move up";
    EXPECT_FALSE(SendMessage(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)));
    SendMessage(bar, TB_HIDEBUTTON, 1, FALSE);

    SIZE one_row{};
    SendMessage(bar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&one_row));
    EXPECT_EQ(one_row.cy, 22);
    SetWindowLongPtr(bar, GWL_STYLE, GetWindowLongPtr(bar, GWL_STYLE) | TBSTYLE_WRAPABLE);
    // At most three 23-pixel buttons fit into 80 (3 * 23 = 69), so the seven buttons need at least
    // three rows, 66 pixels, which is above the 44 asked for below.
    MoveWindow(bar, 0, 0, 80, 100, TRUE);
    SIZE wrapped{};
    SendMessage(bar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&wrapped));
    EXPECT_GT(wrapped.cy, 2 * 22) << "a narrow wrapable bar takes several rows";
    EXPECT_LE(wrapped.cx, 80);
}

TEST_F(ToolBarTest, CustomDrawStagesLetTheParentPaintItemsAndTipsComeFromTheParent) {
    g_prepaint_answer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    g_skip_item = 3;
    SendMessage(bar, TB_CHECKBUTTON, 4, TRUE);
    InvalidateRect(bar, nullptr, TRUE);
    // The check and the invalidation are both made before this one drain, so they end in a single
    // paint pass. A second pass would repeat the draw entries and break the exact comparison.
    driver.RunUntilIdle();
    std::vector<std::string> expected;
    for (int id : {1, 2, 3, 4, 5, 6, 7})
        expected.push_back("draw:" + std::to_string(id));
    expected.push_back("postpaint");
    EXPECT_EQ(g_tool_log, expected) << "separators are not asked about";

    // Hovering lights the button and, after a while, shows the parent's tip for it.
    qvp::TestClock clock(1000);
    g_tool_log.clear();
    driver.MoveTo(bar, Middle(2));
    driver.RunUntilIdle();
    EXPECT_EQ(qvp::ToolBarTipText(bar), "");
    EXPECT_EQ(SendMessage(bar, TB_GETHOTITEM, 0, 0), 2);
    // 600 is past the tooltip's initial delay of 500. Until then the button is hot, but its tip
    // text is empty.
    clock.advance(600);
    driver.RunUntilIdle();
    EXPECT_EQ(qvp::ToolBarTipText(bar), "提示 2");
    // The tip is the tooltip control's, one tool per button that is not a separator.
    HWND tip = reinterpret_cast<HWND>(SendMessage(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    char tip_class[64] = {};
    GetClassName(tip, tip_class, sizeof tip_class);
    EXPECT_STREQ(tip_class, TOOLTIPS_CLASS);
    EXPECT_TRUE(IsWindowVisible(tip));
    // Of the eight records one is a separator and none is hidden, so the count should come to 7.
    int buttons = 0;
    for (int i = 0; i < static_cast<int>(SendMessage(bar, TB_BUTTONCOUNT, 0, 0)); ++i) {
        TBBUTTON b;
        SendMessage(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        if (!(b.fsStyle & BTNS_SEP) && !(b.fsState & TBSTATE_HIDDEN))
            ++buttons;
    }
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), buttons);
    qvp::HeadlessDriver::SavePng(bar, "controls_tool_bar.png");
    driver.MoveTo(bar, POINT{410, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(qvp::ToolBarTipText(bar), "");
    // Items are still being reported, so repaints add "draw:" entries after the hover. That is why
    // the first entry is compared and not the whole log.
    EXPECT_EQ(g_tool_log.front(), "hot:2");
}

// A press hides the tip and keeps it away while the pointer stays on the button; once the pointer
// has left the bar, coming back to the same button shows its tip again.
TEST_F(ToolBarTest, AClickedButtonsTipShowsAgainWhenThePointerComesBackFromOutsideTheBar) {
    qvp::TestClock clock(1000);
    // Moves, waits out the delay and returns the tip's text. The first drain matters: the bar must
    // have seen the pointer before the clock advances, or the wait would not count towards the
    // delay.
    auto rest = [&](POINT at) {
        driver.MoveTo(bar, at);
        driver.RunUntilIdle();
        clock.advance(600);
        driver.RunUntilIdle();
        return qvp::ToolBarTipText(bar);
    };
    ASSERT_EQ(rest(Middle(3)), "提示 3");
    ClickIndex(3);
    EXPECT_EQ(rest(Middle(3)), "") << "no tip while the pointer stays on the pressed button";
    // (200, 150) is in the host but below the 30-pixel bar, so the bar sees the pointer leave. The
    // drain makes sure it does so before the return.
    driver.MoveTo(host, POINT{200, 150});
    driver.RunUntilIdle();
    EXPECT_EQ(rest(Middle(3)), "提示 3");
}

TEST_F(ToolBarTest, ButtonInfoTextsAndStatesRoundTrip) {
    TBBUTTONINFO set;
    set.dwMask = TBIF_TEXT | TBIF_IMAGE | TBIF_LPARAM;
    set.pszText = const_cast<char*>("行情");
    set.iImage = 7;
    set.lParam = 99;
    EXPECT_TRUE(SendMessage(bar, TB_SETBUTTONINFO, 1, reinterpret_cast<LPARAM>(&set)));
    char text[16] = {};
    TBBUTTONINFO got;
    got.dwMask = TBIF_TEXT | TBIF_IMAGE | TBIF_LPARAM | TBIF_STATE | TBIF_STYLE;
    got.pszText = text;
    got.cchText = sizeof text;
    // Success answers the button's index, which is 0 for id 1, and failure answers -1. The result
    // must not be tested as a truth value.
    EXPECT_EQ(SendMessage(bar, TB_GETBUTTONINFO, 1, reinterpret_cast<LPARAM>(&got)), 0);
    EXPECT_EQ(std::string(text), std::string("行情"));
    EXPECT_EQ(got.iImage, 7);
    EXPECT_EQ(got.lParam, 99u);
    // The mask of the earlier set named no state, so the state must have come through unchanged.
    EXPECT_EQ(got.fsState, TBSTATE_ENABLED);
    EXPECT_EQ(SendMessage(bar, TB_GETBUTTONINFO, 99, reinterpret_cast<LPARAM>(&got)), -1);
    EXPECT_GT(ItemRect(0).bottom - ItemRect(0).top, 22) << "a text makes the buttons taller";

    EXPECT_TRUE(SendMessage(bar, TB_SETSTATE, 2, TBSTATE_ENABLED | TBSTATE_CHECKED));
    EXPECT_EQ(State(2), TBSTATE_ENABLED | TBSTATE_CHECKED);
    EXPECT_EQ(SendMessage(bar, TB_GETSTATE, 42, 0), -1);
    EXPECT_FALSE(SendMessage(bar, TB_SETSTATE, 42, 0));
    EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 5, 0), 5);
    // TB_DELETEBUTTON takes an index, unlike the id-based messages above. Removing index 0 moves
    // id 5 from index 5 to 4.
    EXPECT_TRUE(SendMessage(bar, TB_DELETEBUTTON, 0, 0));
    EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 5, 0), 4);
    EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT, 0, 0), 7);
}

}  // namespace
