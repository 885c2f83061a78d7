// A list box's own vertical bar: shown, hidden or greyed as the count asks, every press on it
// moving the list's top, the bar following keys, the wheel and LB_SETTOPINDEX, and a dropped
// combo list scrolled by its bar without closing.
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

// Exercises a list box's own scroll bar from both sides: presses on the bar must move the first
// shown item, and anything else that moves that item must move the bar. The tests press at fixed
// points of the bar and compare LB_GETTOPINDEX with the range and position from GetScrollInfo. The
// sizes tie the numbers together: 120 pixels of 20-pixel items make a page of 6, so the last top
// is the count less 6. The last test does the same on the list a combo drops, where a press on the
// bar must also leave the list open.
class ListBoxScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("ListScrollHost", DefWindowProc, 320, 240);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // 150 x 120 at (10, 10), items of 20 pixels: six to a page.
    HWND MakeList(DWORD extra, int count) {
        // WS_VSCROLL is only the request: the list takes the style off while its items fit and
        // puts it back when they do not.
        HWND list = CreateWindowEx(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | extra, 10, 10,
                                   150, 120, host, reinterpret_cast<HMENU>(static_cast<intptr_t>(40)), nullptr, nullptr);
        SendMessage(list, LB_SETITEMHEIGHT, 0, 20);
        // The temporary string lives until SendMessage returns, as it belongs to the same full
        // expression.
        for (int i = 0; i < count; ++i)
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("代码 " + std::to_string(100 + i)).c_str()));
        driver.RunUntilIdle();
        return list;
    }
    static POINT At(HWND w, int x, int y) { return qvtest::ScreenPointOf(w, x, y); }
    // `during` runs after each move.
    void PressAndDrag(POINT p, const std::vector<POINT>& moves, const std::function<void()>& during = {}) {
        qvtest::PressAndDrag(driver, p, moves, during);
    }
    static int Top(HWND list) { return static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0)); }
    static SCROLLINFO Bar(HWND list) {
        SCROLLINFO si;
        // Only the members named in the mask are asked for; the track position is not among them.
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        GetScrollInfo(list, SB_VERT, &si);
        return si;
    }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(ListBoxScrollTest, BarShowsHidesAndGreysWithTheCount) {
    struct Case {
        const char* name;
        DWORD extra;
        int count;
        bool shown;
        // 133 is the 150-pixel list less the 17-pixel bar.
        int client_width;
        // The maximum is the last item's index and the page a number of items. The last top is max
        // - page + 1: 6 - 6 + 1 = 1 for seven items, 39 - 6 + 1 = 34 for forty.
        int max, page;
        bool down_arrow_scrolls;
    };
    // With LBS_DISABLENOSCROLL and three items the range is 0..2 and the page 3, so the page
    // covers the whole range and the arrow has nowhere to go.
    const Case cases[] = {
        {"items that fit hide the bar", 0, 3, false, 150, 0, 0, false},
        {"a full page still fits", 0, 6, false, 150, 0, 0, false},
        {"one more than a page shows it", 0, 7, true, 133, 6, 6, true},
        {"many items", 0, 40, true, 133, 39, 6, true},
        {"LBS_DISABLENOSCROLL keeps it, greyed", LBS_DISABLENOSCROLL, 3, true, 133, 2, 3, false},
        {"LBS_DISABLENOSCROLL with items to scroll", LBS_DISABLENOSCROLL, 40, true, 133, 39, 6, true},
        {"an empty list", 0, 0, false, 150, 0, 0, false},
    };
    for (const Case& c : cases) {
        HWND list = MakeList(c.extra, c.count);
        // The window style tells whether the bar is shown, so it is read back from the list and
        // not taken from the flags given at creation.
        EXPECT_EQ((GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL) != 0, c.shown) << c.name;
        RECT client;
        GetClientRect(list, &client);
        EXPECT_EQ(client.right, c.client_width) << c.name;
        SCROLLINFO si = Bar(list);
        // The range is compared only for a bar that is shown; max and page in the other rows are
        // not used.
        if (c.shown) {
            EXPECT_EQ(si.nMin, 0) << c.name;
            EXPECT_EQ(si.nMax, c.max) << c.name;
            EXPECT_EQ(static_cast<int>(si.nPage), c.page) << c.name;
        }
        // This point is on the down arrow when the bar is there. With the bar hidden it falls on
        // the sixth row, and the press must not scroll.
        PressAndDrag(At(list, 141, 112), {});
        EXPECT_EQ(Top(list), c.down_arrow_scrolls ? 1 : 0) << c.name;
        // Every list is made at the same place, so this one must go before the next is pressed.
        DestroyWindow(list);
    }
    // Emptied and filled again, the bar goes and comes back.
    HWND list = MakeList(0, 40);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // The style is read straight after the message, without draining the queue: the bar has to
    // change within the call itself.
    EXPECT_EQ(GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL, 0) << "emptied";
    for (int i = 0; i < 10; ++i)
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("行"));
    EXPECT_NE(GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL, 0) << "filled again";
    // Ten less five leaves five items, which fit in a page of six.
    for (int i = 0; i < 5; ++i)
        SendMessage(list, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL, 0) << "deleted down to one page";
}

TEST_F(ListBoxScrollTest, PressesOnTheBarMoveTheTopAndTheBarFollowsTheList) {
    HWND list = MakeList(0, 40);
    // The Home and End steps send keys, which go to the window with the focus.
    SetFocus(list);
    driver.RunUntilIdle();
    // The bar in window coordinates: x 133..150, arrows at y 0..17 and 103..120, the track
    // between; 40 items, a page of 6, the top from 0 to 34.
    struct Step {
        const char* name;
        std::function<void()> act;
        int top;
    };
    // Filled by the thumb step with the top after each of its moves; the steps capture it by
    // reference.
    std::vector<int> tops_while_dragging;
    // Each step starts from the top the one before it left. A page is the view less one item, so a
    // press below the thumb goes from 0 to 5 and SB_PAGEUP from 34 to 29. The point (141, 20) is
    // above the thumb while the top is 5, but on it once the top is back at 0, where the drag
    // begins.
    const Step steps[] = {
        {"down arrow", [&] { PressAndDrag(At(list, 141, 112), {}); }, 1},
        {"up arrow", [&] { PressAndDrag(At(list, 141, 5), {}); }, 0},
        {"up arrow at the top", [&] { PressAndDrag(At(list, 141, 5), {}); }, 0},
        {"track below the thumb pages by a view less one", [&] { PressAndDrag(At(list, 141, 95), {}); }, 5},
        {"track above the thumb", [&] { PressAndDrag(At(list, 141, 20), {}); }, 0},
        {"thumb dragged past the end", [&] {
             // The first move stays on the track and must give a top in between; the second is far
             // below the bar and must stop at the last top, 34.
             PressAndDrag(At(list, 141, 20), {At(list, 141, 60), At(list, 141, 400)},
                          [&] { tops_while_dragging.push_back(Top(list)); });
         }, 34},
        {"LB_SETTOPINDEX", [&] { SendMessage(list, LB_SETTOPINDEX, 20, 0); }, 20},
        {"wheel down three lines", [&] { driver.Wheel(list, POINT{10, 10}, -WHEEL_DELTA); }, 23},
        {"Home key", [&] { driver.Key(VK_HOME); }, 0},
        {"End key", [&] { driver.Key(VK_END); }, 34},
        {"SB_TOP sent to the list", [&] { SendMessage(list, WM_VSCROLL, SB_TOP, 0); }, 0},
        {"SB_BOTTOM sent to the list", [&] { SendMessage(list, WM_VSCROLL, SB_BOTTOM, 0); }, 34},
        {"SB_PAGEUP sent to the list", [&] { SendMessage(list, WM_VSCROLL, SB_PAGEUP, 0); }, 29},
    };
    for (const Step& s : steps) {
        s.act();
        driver.RunUntilIdle();
        EXPECT_EQ(Top(list), s.top) << s.name;
        EXPECT_EQ(Bar(list).nPos, s.top) << "the bar follows: " << s.name;
    }
    // Asserted, because the entries are indexed right after.
    ASSERT_EQ(tops_while_dragging.size(), 2u);
    EXPECT_GT(tops_while_dragging[0], 0) << "the list follows the thumb while it is dragged";
    EXPECT_LT(tops_while_dragging[0], 34);
    EXPECT_EQ(tops_while_dragging[1], 34);
    EXPECT_EQ(GetCapture(), nullptr) << "the bar's press let the capture go";
    // Item 17 lies within the shown items 15 to 20, so the selection is in the picture.
    SendMessage(list, LB_SETCURSEL, 17, 0);
    SendMessage(list, LB_SETTOPINDEX, 15, 0);
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(host, "controls_listbox_scrolled.png");
}

TEST_F(ListBoxScrollTest, TrackPositionsPastTheMessageWordScrollInFull) {
    HWND list = MakeList(LBS_NOREDRAW, 70000);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = 0;
    // The thumb dragged past the end reports 69,994 in full though the message's word wraps.
    PressAndDrag(At(list, 141, 20), {At(list, 141, 400)});
    // The last top is 70000 - 6 = 69994. Cut to the 16 bits of the message's word it would be
    // 69994 - 65536 = 4458, so the list has to get the full position another way.
    EXPECT_EQ(Top(list), 69994);
    EXPECT_EQ(Bar(list).nPos, 69994);
}

TEST_F(ListBoxScrollTest, DroppedComboListScrollsByItsBarAndStaysOpen) {
    // The height of 160 allows for the dropped list too; the window rectangle read below is that
    // of the closed field.
    HWND combo = CreateWindowEx(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 150, 160, host,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(41)), nullptr, nullptr);
    for (int i = 0; i < 30; ++i)
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("板块 " + std::to_string(10 + i)).c_str()));
    driver.RunUntilIdle();
    driver.Click(combo, POINT{20, 5});
    driver.RunUntilIdle();
    ASSERT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    RECT field;
    GetWindowRect(combo, &field);
    // The dropped list is a window of its own, found by looking five pixels below the field on the
    // screen.
    HWND popup = WindowFromPoint(POINT{field.left + 10, field.bottom + 5});
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup, combo);
    EXPECT_NE(GetWindowLongPtr(popup, GWL_STYLE) & WS_VSCROLL, 0) << "30 items do not fit: the list has its bar";
    RECT pr;
    GetWindowRect(popup, &pr);
    // Ten pixels in from the right edge is inside the bar, and five above the bottom is on its
    // down arrow. Both are measured from the popup's own corner.
    const int bar_x = pr.right - pr.left - 10;
    const int height = pr.bottom - pr.top;
    // The down arrow, twice: the list scrolls and stays down, holding the capture.
    PressAndDrag(At(popup, bar_x, height - 5), {});
    PressAndDrag(At(popup, bar_x, height - 5), {});
    EXPECT_EQ(SendMessage(popup, LB_GETTOPINDEX, 0, 0), 2);
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE) << "a press on the bar does not close the list";
    // A plain list lets the capture go after a press on its bar. The dropped list has to keep it,
    // so that a later press outside still reaches it.
    EXPECT_EQ(GetCapture(), popup);
    // The thumb to the end, then a click on the last item picks it.
    PressAndDrag(At(popup, bar_x, 25), {At(popup, bar_x, 600)});
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    qvp::HeadlessDriver::SavePng(popup, "controls_combo_dropped_list_scrolled.png");
    RECT item;
    // Asked for after the scroll, so the rectangle is where item 29 is shown now, and its middle
    // can be clicked.
    SendMessage(popup, LB_GETITEMRECT, 29, reinterpret_cast<LPARAM>(&item));
    RECT client;
    GetClientRect(popup, &client);
    EXPECT_LE(item.bottom, client.bottom) << "the last item is in view";
    driver.Click(popup, POINT{10, (item.top + item.bottom) / 2});
    driver.RunUntilIdle();
    // Unlike a press on the bar, a click on an item closes the list and makes that item the
    // selection.
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 29);
    // A press outside both still closes it.
    driver.Click(combo, POINT{20, 5});
    driver.RunUntilIdle();
    ASSERT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    // Given in screen coordinates, as the point belongs to neither the combo nor its list. The
    // field ends at 160 in the host, so 60 further is 220, still over the 320-pixel host.
    driver.PressScreen(POINT{field.right + 60, field.top});
    driver.ReleaseScreen(POINT{field.right + 60, field.top});
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

}  // namespace
