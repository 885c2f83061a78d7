// The list view's icon, small-icon and list views: the cells' order on the grid, hit tests on
// image and label, arrow and page keys along the grid and between items placed by hand, LVM_ARRANGE
// and item positions, drawing with the image lists, scrolling the list view sideways with owner
// data, and the change between views.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/list_view.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/tests/control_host.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace list_view_icons_test {

// Records what the list views ask of their parent, for the tests to judge afterwards. IconHostProc
// fills one global recorder while it answers the views, the fixture resets it around each test,
// and a test clears parts of it before an action to see the requests of that action alone. Views
// with owner data depend on those answers for their texts and images, while the others get theirs
// as items are inserted.
struct IconRecorder {
    std::vector<std::pair<int, int>> asked;  // LVN_GETDISPINFO (item, sub-item)
    int asked_past = 0;                       // requests for an item outside the count
    std::vector<std::pair<int, int>> hints;   // LVN_ODCACHEHINT
};
IconRecorder g_icons;

// Parent of the views: it answers WM_NOTIFY and passes other messages on. For a view with owner
// data it is the source of the items, since such a view stores a count and no texts.
LRESULT IconHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_NOTIFY)
        return DefWindowProc(hwnd, message, wparam, lparam);
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    if (nm->code == LVN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lparam);
        g_icons.asked.emplace_back(info->item.iItem, info->item.iSubItem);
        // Asks the sending view for its count at this moment, so the check stays right after a
        // test changes the count. The request is still answered; the counter alone tells of it.
        if (info->item.iItem < 0 || info->item.iItem >= SendMessage(nm->hwndFrom, LVM_GETITEMCOUNT, 0, 0))
            ++g_icons.asked_past;
        // The mask says which fields are wanted. The text goes into the view's own buffer, and
        // snprintf cuts it to cchTextMax with its terminator.
        if (info->item.mask & LVIF_TEXT)
            snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "i%d", info->item.iItem);
        // The image lists hold a single image, so 0 is the one index that can be drawn.
        if (info->item.mask & LVIF_IMAGE)
            info->item.iImage = 0;
    }
    if (nm->code == LVN_ODCACHEHINT) {
        auto* hint = reinterpret_cast<NMLVCACHEHINT*>(lparam);
        // A hint names the range of items, both ends included, that the view is about to need.
        g_icons.hints.emplace_back(hint->iFrom, hint->iTo);
    }
    return 0;
}

// A solid image list of one image.
HIMAGELIST SolidImages(int size, COLORREF colour) {
    HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, 1, 1);
    // A COLORREF keeps red in its lowest byte, while the 32-bit pixel wants it above green and
    // blue, with full alpha on top. RGB(200, 0, 0) becomes 0xFFC80000.
    const uint32_t pixel = 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    std::vector<uint32_t> bits(static_cast<size_t>(size * size), pixel);
    HBITMAP bitmap = CreateBitmap(size, size, 1, 32, bits.data());
    ImageList_Add(list, bitmap, nullptr);
    // ImageList_Add copies the pixels, so the bitmap can go at once; the returned list belongs to
    // the caller.
    DeleteObject(bitmap);
    return list;
}

class ListViewIcons : public ::testing::Test {
protected:
    // Makes the host and the two image lists that each view of the test shares. They differ in
    // size and colour, so a rectangle or a single pixel tells which one a view has used.
    void SetUp() override {
        g_icons = IconRecorder{};
        host = qvtest::MakeControlHost("ListViewIconsHost", IconHostProc, 640, 420);
        large = SolidImages(32, RGB(200, 0, 0));
        small = SolidImages(16, RGB(0, 0, 200));
        driver.RunUntilIdle();
    }
    // The host and the views in it go first, and the image lists they draw with after them.
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
        ImageList_Destroy(large);
        ImageList_Destroy(small);
        g_icons = IconRecorder{};
    }

    // A view of `count` items "项目<i>" with both image lists, 320 x 240 at (10, 10).
    HWND MakeView(DWORD view, int count, DWORD style = 0) {
        HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | view | style, 10, 10, 320, 240, host,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(41)), nullptr, nullptr);
        SendMessage(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large));
        SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
        // Items are inserted one by one unless the view has owner data; such a view is just told
        // the count below and asks IconHostProc for the contents.
        for (int i = 0; i < count && !(style & LVS_OWNERDATA); ++i) {
            // Held in a string of its own because pszText points to writable characters; it has to
            // live until the insert returns.
            std::string text = "项目" + std::to_string(i);
            LVITEM item;
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = i;
            item.iImage = 0;
            item.pszText = text.data();
            SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        }
        if (style & LVS_OWNERDATA)
            SendMessage(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
        driver.RunUntilIdle();
        return list;
    }
    // LVM_GETITEMRECT takes its question in the answer's place: the left field says which part is
    // wanted (bounds, icon or label) and is then overwritten with the rectangle, in client
    // coordinates.
    static RECT ItemRect(HWND list, int i, int code = LVIR_BOUNDS) {
        RECT r{};
        r.left = code;
        SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    static POINT Position(HWND list, int i) {
        // Starts from -1, -1, so an answer that was never filled in cannot pass for the first item
        // at 0, 0.
        POINT p{-1, -1};
        SendMessage(list, LVM_GETITEMPOSITION, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&p));
        return p;
    }
    // The point goes in and the item and flags come back in the same structure; iItem is -1 where
    // no item is hit.
    static LVHITTESTINFO Hit(HWND list, POINT p) {
        LVHITTESTINFO hit;
        hit.pt = p;
        SendMessage(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        return hit;
    }
    // Searches from before the first item for the one with the focus; -1 means there is none.
    static int Focused(HWND list) {
        return static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    }
    // Gives one item the focus and the selection, then the view the keyboard, as keys sent by the
    // driver go to the focused window. The mask names both state bits, so other bits of the item
    // stay as they are.
    void Focus(HWND list, int i) {
        LVITEM item;
        item.state = item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        SetFocus(list);
        driver.RunUntilIdle();
    }
    // Reads what is on the view's surface, in client coordinates. Painting has to be finished
    // before, or the pixel is an old one.
    static COLORREF PixelAt(HWND list, POINT p) {
        HDC dc = GetDC(list);
        const COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(list, dc);
        return c;
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    HWND host = nullptr;
    HIMAGELIST large = nullptr, small = nullptr;
    qvp::HeadlessDriver driver;
};

// The cells of all three views are of one size; the icon and small-icon views fill rows from the
// left and wrap at the client width, the list view fills columns from the top and wraps at the
// client height.
TEST_F(ListViewIcons, CellsFollowTheGridOfEachView) {
    struct Case {
        const char* name;
        DWORD view;
        bool by_columns;
    };
    const Case cases[] = {{"icon", LVS_ICON, false}, {"small icon", LVS_SMALLICON, false}, {"list", LVS_LIST, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND list = MakeView(c.view, 30);
        RECT client;
        GetClientRect(list, &client);
        const POINT first = Position(list, 0), second = Position(list, 1);
        EXPECT_EQ(first.x, 0);
        EXPECT_EQ(first.y, 0);
        // The second item tells the cell size along a line, which is a row or, in the list view, a
        // column. The size in the other direction shows only where the second line starts, so it
        // stays 0 here.
        const int cx = c.by_columns ? 0 : static_cast<int>(second.x);
        const int cy = c.by_columns ? static_cast<int>(second.y) : 0;
        // Stops before the divisions further down if both first items lie at the same place.
        ASSERT_GT(c.by_columns ? cy : cx, 0);
        // The cell size across: found from the first item of the second line.
        int per_line = 1;
        // Counts the items whose coordinate across the lines is still 0; the first one that
        // differs begins the second line. The limit of 30 keeps the loop from asking for an item
        // that is not there.
        while (per_line < 30 && (c.by_columns ? Position(list, per_line).x == 0 : Position(list, per_line).y == 0))
            ++per_line;
        ASSERT_LT(per_line, 30);
        const POINT wrap = Position(list, per_line);
        const int step = static_cast<int>(c.by_columns ? wrap.x : wrap.y);
        ASSERT_GT(step, 0);
        // The division drops a cell that fits only in part: cells of 75 in a client 320 wide make
        // 4 to a row.
        EXPECT_EQ(per_line, c.by_columns ? client.bottom / cy : client.right / cx) << "as many as fit";
        for (int i = 0; i < 30; ++i) {
            const int along = i % per_line, across = i / per_line;
            const POINT want = c.by_columns ? POINT{across * step, along * cy} : POINT{along * cx, across * step};
            const POINT got = Position(list, i);
            EXPECT_EQ(got.x, want.x) << i;
            EXPECT_EQ(got.y, want.y) << i;
            // The bounds may be smaller than the cell, so they are just required not to begin
            // before its corner.
            const RECT bounds = ItemRect(list, i);
            EXPECT_GE(bounds.left, got.x) << i;
            EXPECT_GE(bounds.top, got.y) << i;
        }
        // The image sits above the label in the icon view and before it in the others.
        const RECT image = ItemRect(list, 0, LVIR_ICON), label = ItemRect(list, 0, LVIR_LABEL);
        EXPECT_EQ(image.right - image.left, c.view == LVS_ICON ? 32 : 16);
        if (c.view == LVS_ICON)
            EXPECT_GE(label.top, image.bottom);
        else
            EXPECT_GE(label.left, image.right);
        // This message also reads its question from the rectangle: the sub-item from top and the
        // wanted part from left.
        RECT sub{};
        sub.top = 1;
        sub.left = LVIR_BOUNDS;
        EXPECT_FALSE(SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&sub)))
            << "no sub-items outside the report view";
        DestroyWindow(list);
    }
}

TEST_F(ListViewIcons, HitTestsFindImageLabelAndNothingBetween) {
    for (DWORD view : {LVS_ICON, LVS_SMALLICON, LVS_LIST}) {
        SCOPED_TRACE(view);
        HWND list = MakeView(view, 5);
        const RECT image = ItemRect(list, 3, LVIR_ICON), label = ItemRect(list, 3, LVIR_LABEL);
        RECT client;
        GetClientRect(list, &client);
        struct Case {
            POINT p;
            int item;
            UINT flags;
        };
        // Five items leave the far corner of the client empty, so a point there is inside the view
        // and on no item. The last four points lie 3 pixels outside one edge each, and the flag
        // must name that edge.
        const Case cases[] = {
            {Centre(image), 3, LVHT_ONITEMICON},
            {Centre(label), 3, LVHT_ONITEMLABEL},
            {POINT{client.right - 2, client.bottom - 2}, -1, LVHT_NOWHERE},  // past the last item
            {POINT{5, -3}, -1, LVHT_ABOVE},
            {POINT{5, client.bottom + 3}, -1, LVHT_BELOW},
            {POINT{-3, 5}, -1, LVHT_TOLEFT},
            {POINT{client.right + 3, 5}, -1, LVHT_TORIGHT},
        };
        for (const Case& c : cases) {
            const LVHITTESTINFO hit = Hit(list, c.p);
            EXPECT_EQ(hit.iItem, c.item) << c.p.x << "," << c.p.y;
            EXPECT_EQ(hit.flags, c.flags) << c.p.x << "," << c.p.y;
        }
        // A click on the label selects the item.
        driver.Click(list, Centre(label));
        driver.RunUntilIdle();
        EXPECT_EQ(Focused(list), 3);
        DestroyWindow(list);
    }
}

// Arrows move along the grid of each view and stop at its edges; page keys move a screenful.
TEST_F(ListViewIcons, ArrowKeysMoveAlongTheGrid) {
    struct Case {
        const char* name;
        DWORD view;
        int from;
        WPARAM key;
        int to;  // -2: from + the items of one line
    };
    // The number of items in a row or column depends on the cell size, so two views are measured
    // first and the expected indices are built from the results.
    HWND probe = MakeView(LVS_ICON, 30);
    int icon_row = 1;
    while (Position(probe, icon_row).y == 0)
        ++icon_row;
    DestroyWindow(probe);
    probe = MakeView(LVS_LIST, 30);
    int list_column = 1;
    while (Position(probe, list_column).x == 0)
        ++list_column;
    DestroyWindow(probe);
    // With 4 icons to a row, down from 1 expects 5, and left from 4 and right from 3 stay where
    // they are: sideways keys do not go on into the next row. In the list view down does go on,
    // from the last item of a column to the first of the next.
    const Case cases[] = {
        {"icon: right", LVS_ICON, 0, VK_RIGHT, 1},
        {"icon: down a row", LVS_ICON, 1, VK_DOWN, 1 + icon_row},
        {"icon: up from the top row stays", LVS_ICON, 1, VK_UP, 1},
        {"icon: left at the row's start stays", LVS_ICON, icon_row, VK_LEFT, icon_row},
        {"icon: right at the row's end stays", LVS_ICON, icon_row - 1, VK_RIGHT, icon_row - 1},
        {"icon: end", LVS_ICON, 0, VK_END, 29},
        {"list: down", LVS_LIST, 0, VK_DOWN, 1},
        {"list: down past a column's foot goes on", LVS_LIST, list_column - 1, VK_DOWN, list_column},
        {"list: right a column", LVS_LIST, 1, VK_RIGHT, 1 + list_column},
        {"list: left from the first column stays", LVS_LIST, 1, VK_LEFT, 1},
        {"list: right past the last item stays", LVS_LIST, 29, VK_RIGHT, 29},
        {"small icon: down a row", LVS_SMALLICON, 0, VK_DOWN, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND list = MakeView(c.view, 30);
        Focus(list, c.from);
        // Counted by rows, which is what the small-icon case with -2 needs. In the list view the
        // second item is already lower, so the loop stops at 1 and the value is not used.
        int per_line = 1;
        while (Position(list, per_line).y == 0)
            ++per_line;
        driver.Key(c.key);
        driver.RunUntilIdle();
        EXPECT_EQ(Focused(list), c.to == -2 ? c.from + per_line : c.to);
        DestroyWindow(list);
    }
}

// Items placed by hand keep their places until LVM_ARRANGE puts them back in the grid; keys go to
// the nearest item that way; the auto-arranged view keeps its grid.
TEST_F(ListViewIcons, PlacedItemsAndArrange) {
    HWND list = MakeView(LVS_ICON, 4);
    // Kept to find the empty slot after the move, and to check that LVM_ARRANGE brings the item
    // back to it.
    const POINT slot2 = Position(list, 2);
    // This message packs x and y into 16 bits each; LVM_SETITEMPOSITION32, used further down,
    // takes a whole POINT instead.
    EXPECT_TRUE(SendMessage(list, LVM_SETITEMPOSITION, 2, MAKELPARAM(200, 150)));
    driver.RunUntilIdle();
    EXPECT_EQ(Position(list, 2).x, 200);
    EXPECT_EQ(Position(list, 2).y, 150);
    const RECT image = ItemRect(list, 2, LVIR_ICON);
    EXPECT_EQ(Hit(list, Centre(image)).iItem, 2);
    EXPECT_EQ(Hit(list, POINT{slot2.x + 37, slot2.y + 18}).iItem, -1) << "its old slot is empty";

    // From item 0 at the top left, down finds nothing below it; right finds item 1.
    Focus(list, 0);
    // Item 2 now stands at 200, 150, lower than item 0 but far to its right, and the test wants
    // that not to count as below. The focus stays put rather than jumping sideways.
    driver.Key(VK_DOWN);
    driver.RunUntilIdle();
    EXPECT_EQ(Focused(list), 0);
    driver.Key(VK_RIGHT);
    driver.RunUntilIdle();
    EXPECT_EQ(Focused(list), 1);
    // Puts item 3 at the same height as item 2 and 80 pixels to its left, so the key to the right
    // has a clear neighbour although the two are out of index order.
    POINT moved{120, 150};
    EXPECT_TRUE(SendMessage(list, LVM_SETITEMPOSITION32, 3, reinterpret_cast<LPARAM>(&moved)));
    Focus(list, 3);
    driver.Key(VK_RIGHT);
    driver.RunUntilIdle();
    EXPECT_EQ(Focused(list), 2) << "the nearest item on its right";
    EXPECT_FALSE(driver.SavePng(host, "list_view_icons_placed.png").empty());

    // The view has no automatic arrangement, so the placed items stay until this message; then
    // item 2 returns to the slot noted at the start.
    EXPECT_TRUE(SendMessage(list, LVM_ARRANGE, LVA_DEFAULT, 0));
    driver.RunUntilIdle();
    EXPECT_EQ(Position(list, 2).x, slot2.x);
    EXPECT_EQ(Position(list, 2).y, slot2.y);
    EXPECT_FALSE(SendMessage(list, LVM_SETITEMPOSITION, 9, MAKELPARAM(1, 1))) << "no such item";
    DestroyWindow(list);

    // With LVS_AUTOARRANGE the message still succeeds, but the item is back on its grid place when
    // the position is read. The result alone does not tell whether an item has moved.
    HWND arranged = MakeView(LVS_ICON, 4, LVS_AUTOARRANGE);
    const POINT before = Position(arranged, 2);
    EXPECT_TRUE(SendMessage(arranged, LVM_SETITEMPOSITION, 2, MAKELPARAM(200, 150)));
    EXPECT_EQ(Position(arranged, 2).x, before.x);
    EXPECT_EQ(Position(arranged, 2).y, before.y);
    DestroyWindow(arranged);

    // The list view refuses both messages with FALSE, so there it is the result and not the
    // position that tells.
    HWND lines = MakeView(LVS_LIST, 4);
    EXPECT_FALSE(SendMessage(lines, LVM_ARRANGE, LVA_DEFAULT, 0)) << "the list view has no free places";
    EXPECT_FALSE(SendMessage(lines, LVM_SETITEMPOSITION, 1, MAKELPARAM(200, 150)));
    DestroyWindow(lines);
}

// The icon view draws the large images, the others the small ones; a selected item's label is
// drawn in the highlight colour.
TEST_F(ListViewIcons, DrawnWithTheViewsImageList) {
    struct Case {
        const char* name;
        DWORD view;
        COLORREF image;
        const char* png;
    };
    const Case cases[] = {{"icon", LVS_ICON, RGB(200, 0, 0), "list_view_icon.png"},
                          {"small icon", LVS_SMALLICON, RGB(0, 0, 200), "list_view_small_icon.png"},
                          {"list", LVS_LIST, RGB(0, 0, 200), "list_view_list.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND list = MakeView(c.view, 30);
        Focus(list, 1);
        // Paints what is pending now, since the pixels below are read straight from the window.
        UpdateWindow(list);
        // Item 4 is not selected, so its image shows the plain colour of its list: red from the
        // large one, blue from the small one.
        EXPECT_EQ(PixelAt(list, Centre(ItemRect(list, 4, LVIR_ICON))), c.image);
        const RECT label = ItemRect(list, 1, LVIR_LABEL);
        // Taken close to the label's corner, where the background is expected rather than a
        // letter. Item 1 is selected by Focus; item 4 serves as the comparison with the window
        // colour.
        EXPECT_EQ(PixelAt(list, POINT{label.left + 1, label.top + 2}), GetSysColor(COLOR_HIGHLIGHT));
        const RECT other = ItemRect(list, 4, LVIR_LABEL);
        EXPECT_EQ(PixelAt(list, POINT{other.left + 1, other.top + 2}), GetSysColor(COLOR_WINDOW));
        EXPECT_FALSE(driver.SavePng(host, c.png).empty());
        DestroyWindow(list);
    }
}

// The list view scrolls sideways; with owner data it asks only for the items it shows and never
// past the count.
TEST_F(ListViewIcons, TheListViewScrollsSidewaysOverOwnerData) {
    HWND list = MakeView(LVS_LIST, 10000, LVS_OWNERDATA);
    // The bounds below are given in pages, so they hold for whatever cell size the view chooses.
    const int per_page = static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(per_page, 10);
    ASSERT_FALSE(g_icons.asked.empty());
    // Two pages leave room for a column that shows in part and for some reading ahead, and would
    // still catch a view that asks for all 10000 items.
    for (const auto& [item, sub] : g_icons.asked)
        EXPECT_LT(item, 2 * per_page) << "asked for an item far from the page";
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 0);

    Focus(list, 0);
    // Forgets the requests for the first page, which would break the lower limits set for the last
    // one. The count of requests past the end is kept, so it covers the test from its start.
    g_icons.asked.clear();
    g_icons.hints.clear();
    driver.Key(VK_END);
    driver.RunUntilIdle();
    EXPECT_EQ(Focused(list), 9999);
    RECT client;
    GetClientRect(list, &client);
    const RECT last = ItemRect(list, 9999);
    EXPECT_GE(last.left, 0);
    EXPECT_LE(last.right, client.right) << "the last item is brought into view";
    // The top index has to follow the focus: 9999 less two pages is the lowest item that may still
    // stand at the left.
    EXPECT_GT(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 9999 - 2 * per_page);
    ASSERT_FALSE(g_icons.hints.empty());
    EXPECT_GE(g_icons.hints.back().first, 9999 - 2 * per_page);
    EXPECT_LE(g_icons.hints.back().second, 9999);
    for (const auto& [item, sub] : g_icons.asked)
        EXPECT_GE(item, 9999 - 2 * per_page);
    EXPECT_EQ(g_icons.asked_past, 0);

    // A page back, and the wheel, move whole columns back.
    const LRESULT top = SendMessage(list, LVM_GETTOPINDEX, 0, 0);
    driver.Key(VK_PRIOR);
    driver.RunUntilIdle();
    EXPECT_LT(Focused(list), 9999);
    SendMessage(list, WM_HSCROLL, SB_LEFT, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_LT(SendMessage(list, LVM_GETTOPINDEX, 0, 0), top);
    EXPECT_FALSE(driver.SavePng(host, "list_view_list_owner_data.png").empty());
    // LVM_SCROLL moves by pixels: three columns on.
    int per_column = 1;
    // Compares with item 0 instead of 0 itself; in a scrolled view the positions are relative to
    // the client and can be negative.
    while (Position(list, per_column).x == Position(list, 0).x)
        ++per_column;
    const LONG column = Position(list, per_column).x - Position(list, 0).x;
    // The distance is given in pixels, so three column widths have to move the top by three
    // columns of items: with 14 to a column, from item 0 to item 42, which then stands at x 0.
    EXPECT_TRUE(SendMessage(list, LVM_SCROLL, static_cast<WPARAM>(3 * column), 0));
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 3 * per_column);
    EXPECT_EQ(Position(list, 3 * per_column).x, 0);

    // Fewer items under the scrolled view: nothing is asked past the count.
    SendMessage(list, WM_HSCROLL, SB_BOTTOM, 0);
    // The view is scrolled to its far end when the count falls from 10000 to 3. The old offset
    // lies well past the new contents, so the view has to come back to item 0.
    SendMessage(list, LVM_SETITEMCOUNT, 3, 0);
    driver.RunUntilIdle();
    // Has any repaint done before the check, so that a request for an item beyond the new count
    // would be in the record.
    UpdateWindow(list);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(g_icons.asked_past, 0);
    DestroyWindow(list);
}

// The column width of the list view is its cell width; the report view's columns stay apart.
TEST_F(ListViewIcons, TheListViewsColumnWidthAndTheChangeOfView) {
    HWND list = MakeView(LVS_LIST, 30);
    // The list view has no real columns; index 0 stands for its cell width, and the next line of
    // items must then begin at 150. Index 1 is refused below.
    EXPECT_TRUE(SendMessage(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(150, 0)));
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0), 150);
    int per_column = 1;
    while (Position(list, per_column).x == 0)
        ++per_column;
    EXPECT_EQ(Position(list, per_column).x, 150);
    EXPECT_FALSE(SendMessage(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(90, 0)));

    // To the report view: rows under a header; and back.
    HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    EXPECT_FALSE(IsWindowVisible(header)) << "no header outside the report view";
    LVCOLUMN col;
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 120;
    std::string title = "名称";
    col.pszText = title.data();
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
    // The view type is a small number in the style and not a set of flags: LVS_REPORT is 1 and
    // LVS_LIST is 3. Without clearing LVS_TYPEMASK first, 3 | 1 would still be 3 and the view
    // would not change.
    SetWindowLongPtr(list, GWL_STYLE, (GetWindowLongPtr(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_REPORT);
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(header));
    EXPECT_EQ(Position(list, 1).x, 0);
    EXPECT_GT(Position(list, 1).y, Position(list, 0).y);
    // The answer is the 120 of the inserted column and not the 150 set before, so the cell width
    // has not leaked into the report view.
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0), 120);
    SetWindowLongPtr(list, GWL_STYLE, (GetWindowLongPtr(list, GWL_STYLE) & ~LVS_TYPEMASK) | LVS_SMALLICON);
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(header));
    // Items 0 and 1 side by side show that the grid has been laid out again after the rows of the
    // report view.
    EXPECT_EQ(Position(list, 1).y, 0);
    EXPECT_GT(Position(list, 1).x, 0);
    DestroyWindow(list);
}

}  // namespace list_view_icons_test
