// Header items dragged to other places (HDS_DRAGDROP): the begin and end notices and the
// parent's refusals, the order array and what follows it (item rectangles, hit tests), and a
// report list view whose cells follow the order of its header.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/list_view.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Drives a header control with synthetic presses, moves and releases, then compares what its
// parent was told with the order array the header reports. The host procedure writes each notice
// into one global record and answers from the refusal flags in it, so a test clears the notes and
// sets the flags before it drags. The cases share one header, and each starts from the order the
// case before it left. The second test reaches a header through a report list view and checks that
// the cells stand where the dragged columns do.
struct HeaderDragRecord {
    std::vector<std::string> notes;
    bool refuse_begin = false, refuse_end = false;
};
HeaderDragRecord g_header_drag;

// A nonzero answer to HDN_BEGINDRAG or HDN_ENDDRAG refuses the drag or the drop, so the refusal
// flags are returned as they are. Messages other than WM_NOTIFY keep their default handling.
LRESULT HeaderDragHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_NOTIFY)
        return DefWindowProc(hwnd, message, wparam, lparam);
    auto* nm = reinterpret_cast<NMHEADER*>(lparam);
    switch (nm->hdr.code) {
        case HDN_BEGINDRAG:
            g_header_drag.notes.push_back("begin " + std::to_string(nm->iItem));
            return g_header_drag.refuse_begin;
        case HDN_ENDDRAG:
            // iOrder is the position the item would take, told before the order changes; -1 is
            // noted if the notice carries no item.
            g_header_drag.notes.push_back("end " + std::to_string(nm->iItem) + " to " +
                                          std::to_string(nm->pitem ? nm->pitem->iOrder : -1));
            return g_header_drag.refuse_end;
        case HDN_ITEMCLICK:
            g_header_drag.notes.push_back("click " + std::to_string(nm->iItem));
            return 0;
        default:
            return 0;
    }
}

class HeaderDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is a global that outlives the fixture, so notes and refusals from one test
        // would otherwise show up in the next.
        g_header_drag = HeaderDragRecord{};
        host = qvtest::MakeControlHost("HeaderDragHost", HeaderDragHostProc, 520, 300);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // Widths 100, 80 and 60: the items start at 0, 100 and 180.
    HWND MakeHeader(DWORD style) {
        // The items cover 240 of the 400 pixels, which leaves empty header from x 240 on for drops
        // past the right end.
        HWND header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS | style, 10, 10, 400, 24,
                                     host, nullptr, nullptr, nullptr);
        const int widths[] = {100, 80, 60};
        for (int i = 0; i < 3; ++i) {
            // The item's text points into this string, so it has to live until the SendMessage
            // below returns.
            std::string title = "栏" + std::to_string(i);
            HDITEM item;
            item.mask = HDI_TEXT | HDI_WIDTH;
            item.pszText = title.data();
            item.cxy = widths[i];
            SendMessage(header, HDM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        }
        driver.RunUntilIdle();
        return header;
    }
    static std::vector<int> Order(HWND header, int count = 3) {
        // Entry i is the index of the item shown at position i, counted from the left. The -1
        // filling keeps a slot that was not written from passing for item 0.
        std::vector<int> order(static_cast<size_t>(count), -1);
        EXPECT_TRUE(SendMessage(header, HDM_GETORDERARRAY, static_cast<WPARAM>(count),
                                reinterpret_cast<LPARAM>(order.data())));
        return order;
    }
    // Presses at x, moves to each of `moves` and releases at the last (y in the middle).
    void Drag(HWND w, int x, const std::vector<int>& moves) {
        // Several cases press at the same x one after another. Moving the clock past the
        // double-click time keeps the second press from counting as a double click.
        clock.advance(GetDoubleClickTime() + 10);
        driver.Press(w, POINT{x, 12});
        // The queue is drained after every input, so the header handles each press and move by
        // itself before the next arrives.
        driver.RunUntilIdle();
        int last = x;
        for (int m : moves) {
            driver.MoveTo(w, POINT{m, 12});
            driver.RunUntilIdle();
            last = m;
        }
        driver.Release(w, POINT{last, 12});
        driver.RunUntilIdle();
    }
    // Declared before the driver, so it is constructed first and destroyed last.
    qvp::TestClock clock{5000};
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(HeaderDragTest, DraggedItemsTakeTheirNewPlaceUnlessRefused) {
    HWND header = MakeHeader(HDS_DRAGDROP);
    EXPECT_EQ(Order(header), (std::vector<int>{0, 1, 2}));
    struct Case {
        const char* name;
        int press;
        std::vector<int> moves;
        bool refuse_begin, refuse_end;
        std::vector<std::string> notes;
        std::vector<int> order;
    };
    // Each row starts from the order of the row above. Row one: x 50 is item 0, and x 200 is in
    // item 2 (180..240) left of its middle at 210, so item 0 goes before item 2, at position 1.
    // Row two: order {1, 0, 2} puts item 2 at 180..240, so x 210 picks it and x 5 drops it in
    // front. Row three: item 2 now fills 0..60, so x 20 picks it and x 390 puts it last again.
    const Case cases[] = {
        {"first item onto the last one's left half", 50, {120, 200}, false, false, {"begin 0", "end 0 to 1"}, {1, 0, 2}},
        {"last item to the front", 210, {150, 5}, false, false, {"begin 2", "end 2 to 0"}, {2, 1, 0}},
        {"past the right end", 20, {300, 390}, false, false, {"begin 2", "end 2 to 2"}, {1, 0, 2}},
        {"dropped on its own place", 130, {150, 160}, false, false, {"begin 0", "end 0 to 1"}, {1, 0, 2}},
        {"refused at the end", 20, {300}, false, true, {"begin 1", "end 1 to 2"}, {1, 0, 2}},
        {"refused at the start: a press that moved", 20, {300}, true, false, {"begin 1"}, {1, 0, 2}},
        {"a short move is a click", 20, {22}, false, false, {"click 1"}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        g_header_drag.notes.clear();
        // Set before the press, because the parent is asked while the drag is running.
        g_header_drag.refuse_begin = c.refuse_begin;
        g_header_drag.refuse_end = c.refuse_end;
        Drag(header, c.press, c.moves);
        // The exact list also shows what was not sent: a refused start gives no end notice and no
        // click, and a two-pixel move gives no begin notice.
        EXPECT_EQ(g_header_drag.notes, c.notes) << c.name;
        EXPECT_EQ(Order(header), c.order) << c.name;
        // The capture has to be gone after each way a drag can end, the refusals and the plain
        // click included.
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
    }
    // Order {1, 0, 2}: item 1 at 0..80, item 0 at 80..180, item 2 at 180..240.
    struct Place {
        int item;
        LONG left, right;
    };
    // For each item the rectangle, the hit test and the position lookup must agree on the same
    // order.
    for (const Place& p : {Place{1, 0, 80}, Place{0, 80, 180}, Place{2, 180, 240}}) {
        RECT r;
        ASSERT_TRUE(SendMessage(header, HDM_GETITEMRECT, static_cast<WPARAM>(p.item), reinterpret_cast<LPARAM>(&r)));
        EXPECT_EQ(r.left, p.left) << p.item;
        EXPECT_EQ(r.right, p.right) << p.item;
        HDHITTESTINFO hit;
        // Ten pixels in from the left edge is clear of the divider, which would be reported for
        // the item on its left.
        hit.pt = POINT{p.left + 10, 10};
        EXPECT_EQ(SendMessage(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), p.item);
        HDITEM item;
        // Goes from index to position and back: item 1 stands at position 0, and position 0 must
        // give item 1 again.
        item.mask = HDI_ORDER;
        SendMessage(header, HDM_GETITEM, static_cast<WPARAM>(p.item), reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(SendMessage(header, HDM_ORDERTOINDEX, static_cast<WPARAM>(item.iOrder), 0), p.item);
    }
    // A dragged divider still widens the item on its left, wherever that item stands.
    HDHITTESTINFO divider;
    // With item 1 at 0..80 and item 0 at 80..180, x 80 is the border between them. The hit names
    // item 1, the left neighbour on screen, and not the one before it by index.
    divider.pt = POINT{80, 10};
    SendMessage(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&divider));
    EXPECT_EQ(divider.iItem, 1);
    EXPECT_EQ(divider.flags, static_cast<UINT>(HHT_ONDIVIDER));

    // Only whole permutations are taken.
    struct SetCase {
        std::vector<int> order;
        int count;
        bool taken;
    };
    // The refused arrays are one with item 0 twice, one with two entries for three items, and one
    // naming item 3, which does not exist. The read after the loop shows that they left {2, 0, 1}
    // in place.
    const SetCase sets[] = {{{2, 0, 1}, 3, true}, {{0, 0, 1}, 3, false}, {{0, 1}, 2, false}, {{0, 1, 3}, 3, false}};
    for (const SetCase& s : sets) {
        EXPECT_EQ(SendMessage(header, HDM_SETORDERARRAY, static_cast<WPARAM>(s.count),
                              reinterpret_cast<LPARAM>(s.order.data())) != 0,
                  s.taken);
    }
    EXPECT_EQ(Order(header), (std::vector<int>{2, 0, 1}));
    std::vector<int> small(2);
    EXPECT_FALSE(SendMessage(header, HDM_GETORDERARRAY, 2, reinterpret_cast<LPARAM>(small.data())))
        << "the array must hold every item";
    // Items inserted and deleted keep the others' places.
    HDITEM extra;
    extra.mask = HDI_WIDTH | HDI_TEXT;
    extra.cxy = 30;
    extra.pszText = const_cast<char*>("新");
    // Inserting at index 1 renumbers the items from 1 up, so {2, 0, 1} becomes {3, 0, 2}, and the
    // new item 1 takes position 1: {3, 1, 0, 2}.
    SendMessage(header, HDM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&extra));
    EXPECT_EQ(Order(header, 4), (std::vector<int>{3, 1, 0, 2}));
    // Taking out item 0 leaves {3, 1, 2}, and each higher index drops by one: {2, 0, 1}.
    SendMessage(header, HDM_DELETEITEM, 0, 0);
    EXPECT_EQ(Order(header), (std::vector<int>{2, 0, 1}));

    // Without HDS_DRAGDROP the same move is no drag.
    HWND plain = MakeHeader(0);
    // MakeHeader puts each header at the same place, so this one is moved down, clear of the
    // first.
    MoveWindow(plain, 10, 60, 400, 24, TRUE);
    driver.RunUntilIdle();
    g_header_drag.notes.clear();
    Drag(plain, 50, {120, 200});
    EXPECT_EQ(g_header_drag.notes, std::vector<std::string>{}) << "the press left the item: no click either";
    EXPECT_EQ(Order(plain), (std::vector<int>{0, 1, 2}));
}

TEST_F(HeaderDragTest, ListViewCellsFollowTheHeaderOrder) {
    HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 480, 200, host, nullptr,
                               nullptr, nullptr);
    // A mask of 0 in wparam means that all the styles given in lparam apply.
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_HEADERDRAGDROP | LVS_EX_GRIDLINES);
    const char* titles[] = {"代码", "名称", "现价"};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMN col;
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<char*>(titles[c]);
        col.cx = 100;
        SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    const char* rows[][3] = {{"600036", "招商银行", "35.20"}, {"600519", "贵州茅台", "1688.00"}};
    for (int i = 0; i < 2; ++i) {
        LVITEM item;
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char*>(rows[i][0]);
        SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        // The inserted item carries only the text of column 0; the other columns are filled as
        // sub-items, with the row in wparam.
        for (int c = 1; c < 3; ++c) {
            LVITEM sub;
            sub.iSubItem = c;
            sub.pszText = const_cast<char*>(rows[i][c]);
            SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
        }
    }
    driver.RunUntilIdle();
    auto header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_NE(GetWindowLongPtr(header, GWL_STYLE) & HDS_DRAGDROP, 0) << "LVS_EX_HEADERDRAGDROP";
    // The price column dragged to the front: the list's cells move with it.
    Drag(header, 250, {200, 10});
    std::vector<int> order(3);
    ASSERT_TRUE(SendMessage(list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order.data())));
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
    struct Cell {
        int sub;
        LONG left;
    };
    for (const Cell& c : {Cell{2, 0}, Cell{0, 100}, Cell{1, 200}}) {
        RECT r;
        // The rectangle is input as well as output: before the call, top holds the sub-item and
        // left the kind of rectangle wanted.
        r.top = c.sub;
        r.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        // The left edge is not compared for sub-item 0; the hit test below checks where that
        // column stands.
        if (c.sub != 0) {
            EXPECT_EQ(r.left, c.left) << "sub-item " << c.sub;
        }
        RECT row;
        row.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
        LVHITTESTINFO hit;
        // The y comes from the row's own rectangle, so the test does not depend on the height of
        // the header above it.
        hit.pt = POINT{c.left + 20, (row.top + row.bottom) / 2};
        SendMessage(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        EXPECT_EQ(hit.iItem, 0);
        EXPECT_EQ(hit.iSubItem, c.sub) << "the cell at x " << c.left + 20;
    }
    qvp::HeadlessDriver::SavePng(host, "controls_listview_columns_reordered.png");
    const int natural[] = {0, 1, 2};
    EXPECT_TRUE(SendMessage(list, LVM_SETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(natural)));
    LVHITTESTINFO hit;
    hit.pt = POINT{20, 30};
    SendMessage(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // The same x 20 gave column 2 while the price column stood first.
    EXPECT_EQ(hit.iSubItem, 0) << "back in the natural order";
}

}  // namespace
