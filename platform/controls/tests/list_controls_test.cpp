// List and combo boxes: selection by kind, sorting, owner-drawn heights, keys and paging, the
// drop-down's notifications, and pictures of both.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace {

// Notifications the controls send to their parent, kept as "id:code" strings in order of arrival.
// ListHostProc appends to it, and a test empties it just before the action it studies, so that the
// comparison afterwards sees that action's messages and not those of setting up.
std::vector<std::string> g_list_log;
// Counts the WM_MEASUREITEM requests of every list under the host, so a test that wants the count
// of one list has to zero it first.
int g_measure_calls = 0;

// Window procedure of the host, the parent of the controls under test. It plays the part an
// application would: it logs WM_COMMAND, gives the heights of owner-drawn items and paints them,
// and leaves the rest to DefWindowProc.
LRESULT ListHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        // The low word is the control's id and the high word its notification code, so
        // LBN_SELCHANGE (1) from list 20 becomes "20:1".
        g_list_log.push_back(std::to_string(LOWORD(wparam)) + ":" + std::to_string(HIWORD(wparam)));
        return 0;
    }
    if (message == WM_MEASUREITEM) {
        // The answer goes back through the structure itself: the control reads itemHeight after
        // the message returns.
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        ++g_measure_calls;
        // Variable lists: item i is 10 + 2*i pixels high; fixed ones 20.
        mi->itemHeight = mi->CtlType == ODT_LISTBOX && mi->CtlID == 21 ? 10 + 2 * mi->itemID : 20;
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
        // The background comes from the selected state, so a selected row shows up in the saved
        // picture and the old text is painted over.
        FillRect(di->hDC, &di->rcItem, GetSysColorBrush((di->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        // Owner-drawn lists made without LBS_HASSTRINGS keep the LPARAM of LB_ADDSTRING as item
        // data instead of a text. An item added with 102 is drawn as "#102".
        std::string t = "#" + std::to_string(di->itemData);
        RECT r = di->rcItem;
        DrawText(di->hDC, t.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        return TRUE;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

// Reads an item's text. LB_GETTEXT is told no buffer size and its result is not looked at, so the
// index must exist and the text, with its terminator, must fit in 64 bytes.
std::string Item(HWND list, int i) {
    char buffer[64];
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

class ListControlsTest : public ::testing::Test {
protected:
    // Makes the host and lets its creation messages run out before the log and the counter are
    // reset, so each test starts from empty records.
    void SetUp() override {
        host = qvtest::MakeControlHost("ListHost", ListHostProc, 320, 240);
        driver.RunUntilIdle();
        g_list_log.clear();
        g_measure_calls = 0;
    }
    // Destroying the host destroys its child controls too, so a test may leave its lists and
    // combos standing.
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // Creates a visible child of the host from a rectangle given by its edges, turned here into a
    // size: the default {10, 10, 160, 130} is 150 wide and 120 high. For a child window the menu
    // argument carries the control's id, the number that comes back in the log.
    HWND Make(const char* cls, DWORD style, int id, RECT r = {10, 10, 160, 130}) {
        HWND c = CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, host, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                                nullptr);
        driver.RunUntilIdle();
        return c;
    }
    void Fill(HWND list, const std::vector<const char*>& items, UINT add = LB_ADDSTRING) {
        for (const char* s : items)
            SendMessage(list, add, 0, reinterpret_cast<LPARAM>(s));
    }
    // Clicks an item by asking the list where it is, so it works for lines of differing heights.
    // The item has to be scrolled into view, since the click goes to the middle of its rectangle
    // in client coordinates. A modifier of 0 means no key is held.
    void ClickItem(HWND list, int i, int modifier = 0) {
        RECT r;
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        if (modifier)
            driver.KeyDown(modifier);
        driver.Click(list, POINT{5, (r.top + r.bottom) / 2});
        // The click is worked off while the modifier is still down; releasing the key first could
        // turn a shift or control click into a plain one.
        driver.RunUntilIdle();
        if (modifier) {
            driver.KeyUp(modifier);
            driver.RunUntilIdle();
        }
    }
    // Returns the selected indices, at most 64. LB_GETSELITEMS answers LB_ERR (-1) for a
    // single-selection list; std::max turns that into an empty vector instead of a range that ends
    // before it begins.
    std::vector<int> Selected(HWND list) {
        int items[64];
        int n = static_cast<int>(SendMessage(list, LB_GETSELITEMS, 64, reinterpret_cast<LPARAM>(items)));
        return std::vector<int>(items, items + std::max(n, 0));
    }
    HWND host = nullptr;
    // Built with the fixture, so it exists before SetUp makes the first window and is still there
    // when TearDown pumps the last messages.
    qvp::HeadlessDriver driver;
};

// Plays a series of clicks on a fresh list for each kind and compares the final selection and the
// number of notifications.
TEST_F(ListControlsTest, SelectionFollowsTheListKind) {
    struct Click {
        int item;
        int modifier;
    };
    struct Case {
        const char* name;
        DWORD style;
        std::vector<Click> clicks;
        std::vector<int> selected;  // for single lists: the one current item
    };
    // The expected sets follow the clicks. With LBS_MULTIPLESEL a click toggles: 1 gives {1}, 3
    // gives {1, 3}, and 1 again leaves {3}. In the extended list a plain click on 1 sets the
    // anchor, and shift with 4 selects 1 to 4.
    const Case cases[] = {
        {"single", LBS_NOTIFY, {{1, 0}, {3, 0}}, {3}},
        {"multiple toggles", LBS_NOTIFY | LBS_MULTIPLESEL, {{1, 0}, {3, 0}, {1, 0}}, {3}},
        {"extended replaces", LBS_NOTIFY | LBS_EXTENDEDSEL, {{1, 0}, {3, 0}}, {3}},
        {"extended shift range", LBS_NOTIFY | LBS_EXTENDEDSEL, {{1, 0}, {4, VK_SHIFT}}, {1, 2, 3, 4}},
        {"extended control adds", LBS_NOTIFY | LBS_EXTENDEDSEL, {{0, 0}, {2, VK_CONTROL}, {4, VK_CONTROL}}, {0, 2, 4}},
        {"no notify still selects", 0, {{2, 0}}, {2}},
    };
    for (const Case& c : cases) {
        HWND list = Make(WC_LISTBOX, c.style, 20);
        Fill(list, {"600000", "600036", "000001", "000002", "399001"});
        g_list_log.clear();
        for (const Click& k : c.clicks)
            ClickItem(list, k.item, k.modifier);
        // The two kinds are read by different messages: LB_GETSELITEMS is for lists with several
        // selections, while a single list tells its one item through LB_GETCURSEL.
        if (c.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
            EXPECT_EQ(Selected(list), c.selected) << c.name;
        } else {
            EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), c.selected[0]) << c.name;
        }
        // One selection change per click (the first click also reports the focus, 20:4).
        auto changes = static_cast<size_t>(std::count(g_list_log.begin(), g_list_log.end(), "20:1"));
        // Without LBS_NOTIFY the count must be 0 although the selection still moves, which the
        // last case checks.
        EXPECT_EQ(changes, (c.style & LBS_NOTIFY) ? c.clicks.size() : 0u) << c.name;
        if (!g_list_log.empty()) {
            EXPECT_EQ(g_list_log.back(), "20:1") << c.name;
        }
        // The next case puts its list at the same place, so this one has to go before it could
        // cover the new list.
        DestroyWindow(list);
    }
}

// Sorting ignores case: the four strings end as Apple, apricot, banana, pear, whatever order they
// were added in.
TEST_F(ListControlsTest, SortedListsInsertInOrderAndFindByPrefix) {
    HWND list = Make(WC_LISTBOX, LBS_SORT, 20);
    Fill(list, {"pear", "Apple", "banana", "apricot"});
    EXPECT_EQ(Item(list, 0), "Apple");
    EXPECT_EQ(Item(list, 1), "apricot");
    EXPECT_EQ(Item(list, 3), "pear");
    // A start of -1 searches from the first item. "AP" matches the beginning of "Apple" without
    // regard to case; starting at 0, the next match is "apricot" at 1.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("AP")), 0);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>("AP")), 1) << "the search starts after";
    // The exact search wants the whole text, and "ap" is just the beginning of two items.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ap")), LB_ERR);
    // The list holds four items, so inserting at 9 and asking for the length of item 7 are refused
    // and change nothing. The count of 3 that the deletion returns confirms that no "x" got in.
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 3);
}

// Compares a list that asks for the height of each item with one that has a single height.
// ListHostProc tells them apart by the ids 21 and 22.
TEST_F(ListControlsTest, OwnerDrawnHeightsComeFromTheParent) {
    HWND variable = Make(WC_LISTBOX, LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, 21);
    for (uintptr_t i = 0; i < 5; ++i)
        SendMessage(variable, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    struct Case {
        int item;
        LONG top, bottom;
    };
    // Tops are sums of the earlier heights 10, 12, 14, 16 and 18: item 2 starts at 10 + 12 = 22
    // and ends at 36, and item 4 starts at 52 and ends at 70.
    const Case cases[] = {{0, 0, 10}, {1, 10, 22}, {2, 22, 36}, {4, 52, 70}};
    for (const Case& c : cases) {
        RECT r;
        SendMessage(variable, LB_GETITEMRECT, static_cast<WPARAM>(c.item), reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(r.top, c.top) << c.item;
        EXPECT_EQ(r.bottom, c.bottom) << c.item;
    }
    EXPECT_EQ(SendMessage(variable, LB_GETITEMDATA, 3, 0), 3);
    // The variable list has already been counted, so the counter starts again before the fixed
    // list is made.
    g_measure_calls = 0;
    HWND fixed = Make(WC_LISTBOX, LBS_OWNERDRAWFIXED, 22, {170, 10, 300, 130});
    for (uintptr_t i = 0; i < 5; ++i)
        SendMessage(fixed, LB_ADDSTRING, 0, static_cast<LPARAM>(i + 100));
    EXPECT_EQ(g_measure_calls, 1) << "a fixed list asks once";
    EXPECT_EQ(SendMessage(fixed, LB_GETITEMHEIGHT, 0, 0), 20);
    ClickItem(fixed, 2);
    EXPECT_EQ(SendMessage(fixed, LB_GETCURSEL, 0, 0), 2);
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(host, "controls_listbox_ownerdraw.png");

    // The top stops where the last items (20 to 28 high) fill the 120 of the client.
    for (uintptr_t i = 5; i < 10; ++i)
        SendMessage(variable, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    // Items 5 to 9 are 20, 22, 24, 26 and 28 high, together exactly 120. The request for 9 is
    // therefore held back to 5, where the last page is full.
    SendMessage(variable, LB_SETTOPINDEX, 9, 0);
    EXPECT_EQ(SendMessage(variable, LB_GETTOPINDEX, 0, 0), 5);
}

TEST_F(ListControlsTest, KeysMoveTheSelectionAndPageTheList) {
    HWND list = Make(WC_LISTBOX, LBS_NOTIFY, 20);
    for (int i = 0; i < 10000; ++i)
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("行 " + std::to_string(i)).c_str()));
    SetFocus(list);
    driver.RunUntilIdle();
    RECT r;
    SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    // Whole lines that fit in the client height of 120, taken from the real item height so that
    // the test does not depend on the font. At 15 pixels a line it would be 8.
    const int page = 120 / (r.bottom - r.top);
    struct Step {
        int vk;
        int current;
    };
    // Nothing is selected at first, so the first VK_DOWN lands on 0 rather than 1. VK_NEXT moves
    // by a page less one line: with a page of 8 it goes from 1 to 8. VK_UP at the top stays at 0.
    const Step steps[] = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_NEXT, 1 + page - 1}, {VK_END, 9999}, {VK_UP, 9998},
                          {VK_HOME, 0}, {VK_UP, 0}};
    for (const Step& s : steps) {
        driver.Key(s.vk);
        driver.RunUntilIdle();
        int current = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
        EXPECT_EQ(current, s.current) << "key " << s.vk;
        int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
        EXPECT_TRUE(current >= top && current < top + page) << "the current item is in view after key " << s.vk;
    }
    SendMessage(list, LB_SETTOPINDEX, 9999, 0);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 10000 - page) << "the last page stays full";
    // A negative delta turns the wheel towards the end. The list already shows its last page, so
    // the top must not move; one notch the other way takes it back three lines.
    driver.Wheel(list, POINT{10, 10}, -WHEEL_DELTA);
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 10000 - page);
    driver.Wheel(list, POINT{10, 10}, WHEEL_DELTA);
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 10000 - page - 3);
    qvp::HeadlessDriver::SavePng(host, "controls_listbox.png");
}

TEST_F(ListControlsTest, DropListOpensPicksAndReportsInOrder) {
    // The height of 140 passed here makes room for the dropped list; the check below shows that
    // the combo's own window keeps to the height of its field.
    HWND combo = Make(WC_COMBOBOX, CBS_DROPDOWNLIST, 30, {10, 10, 160, 150});
    for (const char* s : {"日线", "周线", "月线"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    RECT cr;
    GetClientRect(combo, &cr);
    EXPECT_LT(cr.bottom, 40) << "the drop-down's window is the field only";
    g_list_log.clear();
    driver.Click(combo, POINT{20, 5});
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    // The list pops up under the field: click its second item.
    RECT field;
    GetWindowRect(combo, &field);
    // The dropped list is a window of its own, found by the screen point 5 pixels under the field.
    // The assertions stop the test if there is nothing there or the combo itself, as the list
    // messages below would then go to the wrong window.
    HWND popup = WindowFromPoint(POINT{field.left + 10, field.bottom + 5});
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup, combo);
    qvp::HeadlessDriver::SavePng(popup, "controls_combo_dropped_list.png");
    RECT item;
    SendMessage(popup, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    driver.Click(popup, POINT{10, (item.top + item.bottom) / 2});
    driver.RunUntilIdle();
    // focus, drop, change, end ok, close
    const std::vector<std::string> expected = {"30:3", "30:7", "30:1", "30:9", "30:8"};
    EXPECT_EQ(g_list_log, expected);
    EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    char text[32];
    GetWindowText(combo, text, sizeof text);
    EXPECT_STREQ(text, "周线");
    // Arrow keys step through the items without opening the list.
    SetFocus(combo);
    // Emptied after SetFocus, so a focus notification cannot mix with the one change expected from
    // the keys.
    g_list_log.clear();
    driver.Key(VK_DOWN);
    driver.Key(VK_DOWN);
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(g_list_log, std::vector<std::string>{"30:1"}) << "one change: the second key is at the end already";
    qvp::HeadlessDriver::SavePng(host, "controls_combo.png");
}

// A dropped list is as wide as its longest item, so that no text is cut; never narrower than its
// box, never wider than the screen, and moved left where it would pass the screen's edge.
TEST_F(ListControlsTest, ADroppedListIsAsWideAsItsLongestItem) {
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    const std::string named = "MACD金叉 - 指数平滑异同平均线的快线自下而上穿过慢线";
    struct Case {
        const char* name;
        std::vector<std::string> items;
    };
    // The cases cover a list no wider than its field, one widened by its text, one that also needs
    // a vertical scroll bar for its 30 items, and one limited by the screen. The last uses half as
    // many letters as the screen has pixels: 512 of them on a screen of 1024.
    const Case cases[] = {
        {"short items", {"日线", "周线"}},
        {"a long name", {"KDJ", named}},
        {"more than fit, with the list's bar", std::vector<std::string>(30, named)},
        {"longer than the screen", {std::string(static_cast<size_t>(screen / 2), 'W')}},
    };
    LOGFONTA lf{};
    lf.lfHeight = -12;
    lf.lfCharSet = GB2312_CHARSET;
    std::strcpy(lf.lfFaceName, "\xcb\xce\xcc\xe5");
    HFONT font = CreateFontIndirect(&lf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND combo = Make(WC_COMBOBOX, CBS_DROPDOWNLIST, 30, {10, 10, 160, 150});
        // The combo gets the same font the test measures with below; the expected width would mean
        // little with another one.
        SendMessage(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        for (const std::string& s : c.items)
            SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        driver.Click(combo, POINT{20, 5});
        driver.RunUntilIdle();
        RECT field;
        GetWindowRect(combo, &field);
        HWND popup = WindowFromPoint(POINT{std::max<LONG>(0, field.left) + 10, field.bottom + 5});
        ASSERT_NE(popup, combo);
        RECT list, client;
        GetWindowRect(popup, &list);
        GetClientRect(popup, &client);
        // Measures the texts independently of the control. A fresh DC carries the default font, so
        // the combo's font is selected first, and the old one is put back before the DC is
        // released.
        HDC dc = GetDC(popup);
        HGDIOBJ old = SelectObject(dc, font);
        int widest = 0;
        for (const std::string& s : c.items) {
            SIZE size{};
            GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size);
            widest = std::max(widest, static_cast<int>(size.cx));
        }
        SelectObject(dc, old);
        ReleaseDC(popup, dc);
        EXPECT_GE(list.right - list.left, field.right - field.left) << "narrower than its box";
        EXPECT_GE(list.left, 0);
        EXPECT_LE(list.right, screen) << "past the screen's edge";
        // The client area leaves out the scroll bar, so comparing it with the text also shows that
        // the bar covers nothing. A list as wide as the screen cannot promise that; there the text
        // itself must be about that wide.
        if (list.right - list.left < screen)
            EXPECT_GE(client.right, widest + 2) << "the longest item is cut";
        else
            EXPECT_GT(widest, screen - 10) << "as wide as the screen for a shorter item";
        // The size is tested first because the last case has no second item.
        if (c.items.size() > 1 && c.items[1] == named)
            qvp::HeadlessDriver::SavePng(popup, "controls_combo_long_items.png");
        driver.Key(VK_ESCAPE);
        driver.RunUntilIdle();
        DestroyWindow(combo);
        driver.RunUntilIdle();
    }
    // WM_SETFONT does not hand the font over, so the test deletes it, after the combos that used
    // it are gone.
    DeleteObject(font);
}

TEST_F(ListControlsTest, EditableCombosReportTypingAndTakeListPicks) {
    HWND simple = Make(WC_COMBOBOX, CBS_SIMPLE, 31, {10, 10, 160, 130});
    HWND dropdown = Make(WC_COMBOBOX, CBS_DROPDOWN | CBS_UPPERCASE, 32, {170, 10, 300, 130});
    for (HWND c : {simple, dropdown})
        for (const char* s : {"SH600000", "SZ000001"})
            SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    g_list_log.clear();
    SetFocus(dropdown);
    driver.Commit("sz");
    driver.RunUntilIdle();
    char text[32];
    GetWindowText(dropdown, text, sizeof text);
    EXPECT_STREQ(text, "SZ");
    // After the focus (3), each typed character gives an update (6) and then a change (5), so the
    // two letters of "sz" make two pairs. CBS_UPPERCASE has turned them into "SZ".
    const std::vector<std::string> typing = {"32:3", "32:6", "32:5", "32:6", "32:5"};
    EXPECT_EQ(g_list_log, typing);
    // The simple combo's list is always there: a click picks into the edit.
    HWND list = GetWindow(simple, GW_CHILD);
    // A simple combo has its edit as a child as well, so the list is picked out by class name. If
    // no child matches, the loop ends with null and the assertion below stops the test.
    while (list) {
        char cls[16];
        GetClassName(list, cls, sizeof cls);
        if (std::string(cls) == WC_LISTBOX)
            break;
        list = GetWindow(list, GW_HWNDNEXT);
    }
    ASSERT_NE(list, nullptr);
    RECT item;
    SendMessage(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    driver.Click(list, POINT{10, (item.top + item.bottom) / 2});
    driver.RunUntilIdle();
    GetWindowText(simple, text, sizeof text);
    EXPECT_STREQ(text, "SZ000001");
    EXPECT_EQ(SendMessage(simple, CB_GETCURSEL, 0, 0), 1);
    qvp::HeadlessDriver::SavePng(host, "controls_combo_editable.png");
}

TEST_F(ListControlsTest, DroppedListClosesOnAPressOutsideIt) {
    struct Case {
        const char* name;
        // The action that should end the drop. It is handed the windows because they are made anew
        // for each case.
        std::function<void(qvp::HeadlessDriver&, HWND combo, HWND popup, HWND host)> act;
        std::vector<std::string> log;  // after the drop
        int selection;
    };
    // Code 10 is the cancelled end of a selection, 9 the accepted one and 8 the closing. The first
    // three actions cancel and keep item 0; the press on an item reports the change first and
    // leaves item 2.
    const Case cases[] = {
        {"a press on the host", [](qvp::HeadlessDriver& d, HWND, HWND, HWND h) { d.Click(h, POINT{280, 200}); },
         {"30:10", "30:8"}, 0},
        {"a press on the field toggles it shut", [](qvp::HeadlessDriver& d, HWND c, HWND, HWND) { d.Click(c, POINT{20, 5}); },
         {"30:10", "30:8"}, 0},
        {"the capture taken away", [](qvp::HeadlessDriver&, HWND, HWND, HWND h) { SetCapture(h); }, {"30:10", "30:8"}, 0},
        {"a press on an item still picks it",
         [](qvp::HeadlessDriver& d, HWND, HWND p, HWND) {
             RECT item;
             SendMessage(p, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
             d.Click(p, POINT{10, (item.top + item.bottom) / 2});
         },
         {"30:1", "30:9", "30:8"}, 2},
    };
    for (const Case& c : cases) {
        HWND combo = Make(WC_COMBOBOX, CBS_DROPDOWNLIST, 30, {10, 10, 160, 150});
        for (const char* s : {"日线", "周线", "月线"})
            SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        // Gives the combo a known item, so that a cancelled drop can be seen to leave 0 and not
        // -1.
        SendMessage(combo, CB_SETCURSEL, 0, 0);
        driver.Click(combo, POINT{20, 5});
        driver.RunUntilIdle();
        ASSERT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE) << c.name;
        RECT field;
        GetWindowRect(combo, &field);
        HWND popup = WindowFromPoint(POINT{field.left + 10, field.bottom + 5});
        // Drops the focus and opening notifications, leaving just what the action causes.
        g_list_log.clear();
        c.act(driver, combo, popup, host);
        driver.RunUntilIdle();
        EXPECT_EQ(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE) << c.name;
        EXPECT_FALSE(IsWindowVisible(popup)) << c.name;
        EXPECT_EQ(g_list_log, c.log) << c.name;
        EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), c.selection) << c.name;
        // The case that calls SetCapture leaves the host holding the mouse; without the release
        // the next case's click would go to the host instead of its combo.
        if (GetCapture())
            ReleaseCapture();
        DestroyWindow(combo);
        driver.RunUntilIdle();
    }
}

}  // namespace
