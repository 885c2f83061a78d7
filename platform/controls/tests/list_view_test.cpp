// The header control and the report list view: header clicks and divider drags, owner data that
// never asks past its count, sort clicks, in-place label editing, selection by mouse and keys,
// check boxes, custom draw stages, and scrolling that moves drawn rows instead of repainting.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/afx_common_controls.h"
#include "platform/controls/list_view.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/tests/control_host.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace list_view_test {

// In C++20 a u8 literal has type const char8_t[], which does not convert to std::string. The cast
// views the same UTF-8 bytes as char, and the string copies them up to the first zero byte.
std::string LvUtf8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

// What the host window saw and how it answers; reset by each test.
struct Recorder {
    std::vector<UINT> codes;
    std::vector<NMHEADER> header_notes;  // pitem is only valid during the call: see header_widths
    std::vector<int> header_widths;      // pitem->cxy when given, else -1
    std::vector<NMLISTVIEW> changes;     // LVN_ITEMCHANGED
    std::vector<int> column_clicks;
    std::vector<std::pair<int, int>> asked;  // LVN_GETDISPINFO (item, sub-item)
    int count_when_asked_past = 0;           // requests for an item outside the count
    std::vector<DWORD> draw_stages;
    std::vector<std::string> end_edits;  // the text offered, "<null>" for a cancelled edit
    // Its return value becomes the answer to the notification. While it is empty every
    // notification gets 0, which for the "begin" and "changing" notes means that nothing is
    // refused.
    std::function<LRESULT(NMHDR*)> answer;
};
Recorder g_rec;

// Recording comes first and the test's answer last, so a note is kept even when the answer refuses
// the action. The structures behind lparam belong to the sender and last only for the call, which
// is why values and strings are copied out rather than pointers kept.
LRESULT HostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_NOTIFY)
        return DefWindowProc(hwnd, message, wparam, lparam);
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    g_rec.codes.push_back(nm->code);
    // Header codes count down from their base as unsigned numbers, so HDN_TRACK is the low end of
    // the range and HDN_ITEMCHANGING the high end. Click, begin track, end track and item changed
    // all lie between them; swapping the bounds would match nothing.
    if (nm->code >= HDN_TRACK && nm->code <= HDN_ITEMCHANGING) {
        auto* hn = reinterpret_cast<NMHEADER*>(lparam);
        g_rec.header_notes.push_back(*hn);
        // One entry is pushed for each header note, with -1 where no width came along. The mask is
        // tested as well as the pointer because cxy carries meaning only when HDI_WIDTH is set.
        g_rec.header_widths.push_back(hn->pitem && (hn->pitem->mask & HDI_WIDTH) ? hn->pitem->cxy : -1);
    }
    if (nm->code == LVN_ITEMCHANGED)
        g_rec.changes.push_back(*reinterpret_cast<NMLISTVIEW*>(lparam));
    if (nm->code == LVN_COLUMNCLICK)
        g_rec.column_clicks.push_back(reinterpret_cast<NMLISTVIEW*>(lparam)->iSubItem);
    if (nm->code == LVN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lparam);
        g_rec.asked.emplace_back(info->item.iItem, info->item.iSubItem);
        // The count is asked of the sending list at this very moment, so the check stays right
        // after a test changes the count. With 5 rows, a request for item 5 or for item -1 is
        // counted.
        if (info->item.iItem < 0 || info->item.iItem >= SendMessage(nm->hwndFrom, LVM_GETITEMCOUNT, 0, 0))
            ++g_rec.count_when_asked_past;
    }
    if (nm->code == NM_CUSTOMDRAW)
        g_rec.draw_stages.push_back(reinterpret_cast<NMCUSTOMDRAW*>(lparam)->dwDrawStage);
    if (nm->code == LVN_ENDLABELEDIT) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lparam);
        // A cancelled edit arrives with a null pszText. It has to be turned into a marker here,
        // since building a std::string from a null pointer is undefined.
        g_rec.end_edits.push_back(info->item.pszText ? info->item.pszText : "<null>");
    }
    return g_rec.answer ? g_rec.answer(nm) : 0;
}

// Owner data rows: "r<item>c<sub-item>".
LRESULT AnswerRowTexts(NMHDR* nm) {
    if (nm->code == LVN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(nm);
        // The buffer belongs to the list, and text is wanted only when the mask says so. snprintf
        // cuts at cchTextMax and still writes the closing zero; item 9999, sub-item 2 gives
        // "r9999c2".
        if (info->item.mask & LVIF_TEXT)
            snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "r%dc%d",
                     info->item.iItem, info->item.iSubItem);
    }
    return 0;
}

// Gives each test a new host window whose procedure writes into the global recorder. Input goes
// through the driver, and RunUntilIdle lets pending messages and paints finish before a test looks
// at the result. The driver is a member, so it exists before SetUp and outlives TearDown, which
// destroys the host with its remaining child controls.
class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset before the host is made, so that notes sent during creation belong to this test
        // and no answer function left from an earlier one is called.
        g_rec = Recorder{};
        host = qvtest::MakeControlHost("ListViewHost", HostProc, 640, 420);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
        // Cleared only after the host is gone and the queue is empty, because controls may still
        // notify HostProc while they are being destroyed. This also drops the answer function and
        // whatever it captured.
        g_rec = Recorder{};
    }
    // Builds a report list as a child of the host, which destroys it along with itself unless the
    // test does so first. Columns are 80 pixels wide, so column c covers x from 80c up to 80c +
    // 80; the click positions in the tests depend on that. Column 0 is left aligned and the rest
    // are right aligned.
    HWND MakeList(DWORD style, DWORD ex_style, int columns, RECT r = {10, 10, 610, 400}) {
        HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | style, r.left,
                                   r.top, r.right - r.left, r.bottom - r.top, host,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(40)), nullptr, nullptr);
        // A zero mask in wParam makes the message replace the whole extended style instead of
        // selected bits.
        SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(ex_style));
        for (int c = 0; c < columns; ++c) {
            std::string title = "列" + std::to_string(c);
            LVCOLUMN col;
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            col.pszText = title.data();
            col.cx = 80;
            col.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
            SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
        }
        // Let the first layout and paint finish, so that tests measure and click a list that is
        // already drawn.
        driver.RunUntilIdle();
        return list;
    }
    // Returns the index the list gave the new item. The param is stored as the item's lParam,
    // which the sort callback and the change notes get back later.
    static int AddItem(HWND list, int at, const std::string& text, LPARAM param) {
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = at;
        item.pszText = const_cast<char*>(text.c_str());
        item.lParam = param;
        return static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    }
    // LVM_SETITEMTEXT takes the row in wParam and only the sub-item from the structure, so iItem
    // is not set.
    static void SetText(HWND list, int i, int sub, const std::string& text) {
        LVITEM item;
        item.iSubItem = sub;
        item.pszText = const_cast<char*>(text.c_str());
        SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // The buffer starts zeroed, so a call that writes nothing, as for an index out of range, reads
    // back as an empty string. Texts are limited to 127 bytes plus the closing zero.
    static std::string Text(HWND list, int i, int sub = 0) {
        char buffer[128] = {0};
        LVITEM item;
        item.iSubItem = sub;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    // The default mask covers the low 16 bits: selection and focus as well as the state image
    // index in bits 12 to 15, where the check box lives.
    static UINT State(HWND list, int i, UINT mask = 0xFFFF) {
        return static_cast<UINT>(
            SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), static_cast<LPARAM>(mask)));
    }
    static RECT ItemRect(HWND list, int i, int code = LVIR_BOUNDS) {
        RECT r;
        // LVM_GETITEMRECT reads the wanted part from left before it overwrites the rectangle, so
        // the code must be stored before the call.
        r.left = code;
        SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Clicks at half the row's height, with x in the list's client coordinates. The default 40 is
    // the middle of the 80 pixel first column and well right of a check box. The row must be
    // scrolled into view, since its rectangle is used as it comes.
    void ClickItem(HWND list, int i, int x = 40) {
        RECT r = ItemRect(list, i);
        driver.Click(list, POINT{x, static_cast<LONG>(r.top + r.bottom) / 2});
        driver.RunUntilIdle();
    }
    // LVM_GETNEXTITEM searches after the index it is given, so starting at -1 includes item 0 and
    // feeding each result back moves on. It returns -1 when nothing is left, which ends the loop;
    // the indexes therefore come out in rising order.
    std::vector<int> Selected(HWND list) {
        std::vector<int> out;
        for (int i = -1; (i = static_cast<int>(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                                           LVNI_SELECTED))) >= 0;)
            out.push_back(i);
        return out;
    }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

// ---------------------------------------------------------------------------------------------
// Header on its own
// ---------------------------------------------------------------------------------------------

HWND MakeHeader(HWND host, int widths_count, const int* widths) {
    HWND header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 10, 10, 400, 24, host,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(30)), nullptr, nullptr);
    for (int i = 0; i < widths_count; ++i) {
        std::string title = "名称" + std::to_string(i);
        HDITEM item;
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.pszText = title.data();
        item.cxy = widths[i];
        // Item 1 is right aligned so that both alignments take part in the tests.
        item.fmt = HDF_STRING | (i == 1 ? HDF_RIGHT : HDF_LEFT);
        SendMessage(header, HDM_INSERTITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    return header;
}

int HeaderWidth(HWND header, int i) {
    HDITEM item;
    item.mask = HDI_WIDTH;
    SendMessage(header, HDM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return item.cxy;
}

// With widths 100, 0 and 80, item 0 covers 0 to 100, item 1 is empty at 100 and item 2 covers 100
// to 180. The points 99 and 103 lie on either side of the shared edge and must both name item 1,
// while 180 is the far edge of item 2 and 300 lies past the last item.
TEST_F(ListViewTest, HeaderHitTestFindsItemsAndDividers) {
    const int widths[] = {100, 0, 80};
    HWND header = MakeHeader(host, 3, widths);
    struct Case {
        int x;
        UINT flags;
        int item;
    };
    // Column 1 is zero wide: the divider at 100 belongs to it so that it can be widened again.
    const Case cases[] = {{50, HHT_ONHEADER, 0},  {99, HHT_ONDIVIDER, 1},  {103, HHT_ONDIVIDER, 1},
                          {140, HHT_ONHEADER, 2}, {180, HHT_ONDIVIDER, 2}, {300, HHT_NOWHERE, -1}};
    for (const Case& c : cases) {
        HDHITTESTINFO hit;
        hit.pt = POINT{c.x, 10};
        SendMessage(header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        EXPECT_EQ(hit.flags, c.flags) << "x=" << c.x;
        EXPECT_EQ(hit.iItem, c.item) << "x=" << c.x;
    }
}

TEST_F(ListViewTest, HeaderClickAndDividerDragNotify) {
    const int widths[] = {100, 100, 80};
    HWND header = MakeHeader(host, 3, widths);
    driver.RunUntilIdle();
    driver.Click(header, POINT{150, 10});
    driver.RunUntilIdle();
    ASSERT_FALSE(g_rec.header_notes.empty());
    EXPECT_EQ(g_rec.header_notes.back().hdr.code, HDN_ITEMCLICK);
    EXPECT_EQ(g_rec.header_notes.back().iItem, 1);

    // A press that leaves the item before the release is no click.
    g_rec.header_notes.clear();
    // The release at y = 60 is below the 24 pixel high header, although x is still within item 1.
    // The header must therefore compare both coordinates when the button goes up.
    driver.Press(header, POINT{150, 10});
    driver.MoveTo(header, POINT{150, 60});
    driver.Release(header, POINT{150, 60});
    driver.RunUntilIdle();
    for (const NMHEADER& n : g_rec.header_notes)
        EXPECT_NE(n.hdr.code, HDN_ITEMCLICK);

    g_rec.header_notes.clear();
    // x = 100 is the edge between items 0 and 1, so the press takes hold of item 0's divider.
    // Moving to 160 adds 60 to its width of 100, which gives the 160 expected below.
    driver.Press(header, POINT{100, 10});
    driver.MoveTo(header, POINT{130, 10});
    driver.MoveTo(header, POINT{160, 10});
    driver.Release(header, POINT{160, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(HeaderWidth(header, 0), 160);
    std::vector<UINT> codes;
    for (const NMHEADER& n : g_rec.header_notes)
        codes.push_back(n.hdr.code);
    ASSERT_FALSE(codes.empty());
    // Only the first and last notes have fixed places. The number of track and change notes
    // between them depends on the mouse moves, so those are just looked for.
    EXPECT_EQ(codes.front(), HDN_BEGINTRACK);
    EXPECT_EQ(codes.back(), HDN_ENDTRACK);
    EXPECT_NE(std::find(codes.begin(), codes.end(), HDN_TRACK), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), HDN_ITEMCHANGED), codes.end());
    // header_widths was not cleared together with header_notes, so their indexes no longer match.
    // The last entries still belong together: this is the width sent with the end of the drag.
    EXPECT_EQ(g_rec.header_widths.back(), 160);
}

TEST_F(ListViewTest, HeaderDragRefusedByTheParentKeepsTheWidth) {
    const int widths[] = {100, 100};
    HWND header = MakeHeader(host, 2, widths);
    // A nonzero answer to HDN_BEGINTRACK refuses the drag. The moves and the release that follow
    // must then leave the width alone.
    g_rec.answer = [](NMHDR* nm) -> LRESULT { return nm->code == HDN_BEGINTRACK; };
    driver.Press(header, POINT{100, 10});
    driver.MoveTo(header, POINT{150, 10});
    driver.Release(header, POINT{150, 10});
    driver.RunUntilIdle();
    EXPECT_EQ(HeaderWidth(header, 0), 100);
}

TEST_F(ListViewTest, HeaderPictureShowsSortArrowsAndImages) {
    const int widths[] = {120, 120, 120};
    HWND header = MakeHeader(host, 3, widths);
    HIMAGELIST images = ImageList_Create(12, 12, ILC_COLOR32, 1, 1);
    // The pixels are 0xAARRGGBB: opaque with red 0xDC, which is 220, and so the image reads back
    // as RGB(220, 0, 0).
    std::vector<uint32_t> red_pixels(12 * 12, 0xFFDC0000u);
    HBITMAP bits = CreateBitmap(12, 12, 1, 32, red_pixels.data());
    ASSERT_EQ(ImageList_Add(images, bits, nullptr), 0);
    SendMessage(header, HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    struct Case {
        int item;
        int fmt;
    };
    const Case cases[] = {{0, HDF_STRING | HDF_SORTUP},
                          {1, HDF_STRING | HDF_RIGHT | HDF_SORTDOWN},
                          {2, HDF_STRING | HDF_IMAGE}};
    for (const Case& c : cases) {
        HDITEM item;
        // The mask names only the format and image, so the text and width given by MakeHeader stay
        // as they were.
        item.mask = HDI_FORMAT | HDI_IMAGE;
        item.fmt = c.fmt;
        item.iImage = 0;
        SendMessage(header, HDM_SETITEM, static_cast<WPARAM>(c.item), reinterpret_cast<LPARAM>(&item));
    }
    driver.RunUntilIdle();
    // Reading pixels needs a finished paint, hence the idle run before it. The items are 120 wide,
    // so item 2 starts at 240 and x = 251 lies 11 pixels inside it; y = 12 is half the header's
    // height.
    HDC dc = GetDC(header);
    // The image sits at the start of item 2, the arrows near the right ends of items 0 and 1.
    EXPECT_EQ(GetPixel(dc, 240 + 6 + 5, 12), RGB(220, 0, 0));
    EXPECT_NE(GetPixel(dc, 120 - 10, 12), GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(GetPixel(dc, 240 - 10, 12), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(header, dc);
    EXPECT_FALSE(driver.SavePng(host, "header_control.png").empty());
    // The header goes before the image list it was given, so it never holds the handle of a
    // destroyed list. The bitmap is the test's own to delete, because ImageList_Add copies the
    // pixels.
    DestroyWindow(header);
    ImageList_Destroy(images);
    DeleteObject(bits);
}

// ---------------------------------------------------------------------------------------------
// Owner data
// ---------------------------------------------------------------------------------------------

TEST_F(ListViewTest, OwnerDataAsksOnlyForVisibleRowsAndNeverPastTheCount) {
    g_rec.answer = AnswerRowTexts;
    HWND list = MakeList(LVS_OWNERDATA | LVS_SHOWSELALWAYS, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES, 4);
    // An owner data list keeps no rows of its own. The count is all it is told, and texts come
    // from AnswerRowTexts when they are needed.
    SendMessage(list, LVM_SETITEMCOUNT, 10000, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 10000);
    const int per_page = static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // The later part shrinks the list to 5 rows and expects the top index to fall to 0, which
    // holds only if all 5 fit on a page.
    ASSERT_GT(per_page, 5);
    ASSERT_FALSE(g_rec.asked.empty());
    // The whole rows are 0 to per_page - 1, and index per_page is allowed for a row partly shown
    // at the bottom. This loop must run before the text of row 9999 is read, as that read adds a
    // request of its own.
    for (const auto& [item, sub] : g_rec.asked)
        EXPECT_LE(item, per_page) << "asked for a row that is not shown";
    EXPECT_EQ(Text(list, 9999, 2), "r9999c2");

    // To the end by key, then the program shrinks the list under the view.
    SetFocus(list);
    driver.Key(VK_END);
    driver.RunUntilIdle();
    EXPECT_EQ(Selected(list), std::vector<int>{9999});
    // The last row ends up as the last whole row of the page, so the top is the count less one
    // page.
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 10000 - per_page);
    EXPECT_FALSE(driver.SavePng(host, "list_view_owner_data.png").empty());

    // From here on only requests made after the shrink are kept, which lets the loop at the end
    // demand items below 5.
    g_rec.asked.clear();
    SendMessage(list, LVM_SETITEMCOUNT, 5, 0);
    driver.RunUntilIdle();
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_TRUE(Selected(list).empty());
    // Item 9999 held both the selection and the focus. As it no longer exists, both must be gone
    // rather than moved to another row.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), -1);

    // Every path that names an item: keys, clicks below the rows, texts and rectangles out of range.
    driver.Key(VK_END);
    driver.Key(VK_NEXT);
    driver.Key(VK_DOWN);
    driver.RunUntilIdle();
    // End goes to item 4, and Page Down and Down have nowhere further to go, so the selection
    // stays on the last row.
    EXPECT_EQ(Selected(list), std::vector<int>{4});
    driver.Click(list, POINT{40, 300});
    driver.RunUntilIdle();
    EXPECT_TRUE(Selected(list).empty()) << "a click below the rows selects nothing";
    // Losing the selection does not take the focus along: item 4 remains the starting point for
    // the next key.
    EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 4);
    EXPECT_EQ(Text(list, 9999), "");
    EXPECT_EQ(Text(list, -1), "");
    RECT r{};
    EXPECT_EQ(SendMessage(list, LVM_GETITEMRECT, 9999, reinterpret_cast<LPARAM>(&r)), FALSE);
    // These three calls have no result to check. They are made because each names or covers rows
    // beyond the count, or measures texts, and might lead the list to ask for a row that does not
    // exist.
    SendMessage(list, LVM_ENSUREVISIBLE, 9999, FALSE);
    SendMessage(list, LVM_REDRAWITEMS, 0, 9999);
    SendMessage(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    driver.RunUntilIdle();
    // This counter was never reset, so it covers the whole test, including the time when the count
    // was 10000. It also catches negative items, which the loop below would let pass.
    EXPECT_EQ(g_rec.count_when_asked_past, 0);
    for (const auto& [item, sub] : g_rec.asked)
        EXPECT_LT(item, 5);
}

TEST_F(ListViewTest, OwnerDataSelectionIsKeptByTheListAndClearedCheaply) {
    g_rec.answer = AnswerRowTexts;
    HWND list = MakeList(LVS_OWNERDATA, LVS_EX_FULLROWSELECT, 2);
    SendMessage(list, LVM_SETITEMCOUNT, 10000, 0);
    SetFocus(list);
    ClickItem(list, 2);
    driver.KeyDown(VK_SHIFT);
    driver.Key(VK_DOWN);
    driver.Key(VK_DOWN);
    driver.KeyUp(VK_SHIFT);
    driver.RunUntilIdle();
    // The click on 2 sets the anchor, and two Down keys with Shift held stretch the range to 4.
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    g_rec.changes.clear();
    LVITEM none;
    none.stateMask = LVIS_SELECTED;
    // Index -1 addresses all items at once, and the mask limits the change to the selected bit.
    SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    EXPECT_TRUE(Selected(list).empty());
    // One note for each row that really lost its selection, 2, 3 and 4, and none for the other
    // 9997.
    EXPECT_EQ(g_rec.changes.size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Plain lists: texts, sorting, editing, selection, check boxes
// ---------------------------------------------------------------------------------------------

struct Quote {
    const char* code;
    const char* name;
    // In hundredths, so prices compare as whole numbers: 3512 is shown as 35.12.
    int price;
};
// An item's lParam is its index in this table, so the order must not change while a list uses it.
// The rows start out unsorted by code and by price, so a sort has to move them.
const Quote kQuotes[] = {{"600036", "招商银行", 3512},
                         {"000001", "平安银行", 1105},
                         {"600519", "贵州茅台", 168800},
                         {"000858", "五粮液", 14230}};

// The list passes the lParams of two items, which index kQuotes, and the value given with
// LVM_SORTITEMS. The low byte of that value is the column and 0x100 means falling: 0x102 is column
// 2 from high to low. Column 0 compares the codes as text; any other column compares prices.
int CALLBACK_ByColumn(LPARAM a, LPARAM b, LPARAM sort) {
    const Quote& x = kQuotes[a];
    const Quote& y = kQuotes[b];
    const int column = static_cast<int>(sort & 0xFF);
    const int sign = (sort & 0x100) ? -1 : 1;
    int cmp = 0;
    if (column == 0)
        cmp = std::string(x.code).compare(y.code);
    else
        cmp = x.price < y.price ? -1 : x.price > y.price ? 1 : 0;
    return sign * cmp;
}

HWND g_sorting_list = nullptr;
// With -1 no column counts as sorted, so the first click always differs from it and starts rising,
// whatever g_sort_down held before.
int g_sort_column = -1;
bool g_sort_down = false;

// Sorts on a column click and marks the column's header, as the quote lists do.
LRESULT AnswerSortClicks(NMHDR* nm) {
    if (nm->code != LVN_COLUMNCLICK)
        return 0;
    const int column = reinterpret_cast<NMLISTVIEW*>(nm)->iSubItem;
    // This must run before g_sort_column is overwritten, since it compares the click with the
    // previous one. The same column flips direction and another starts rising: clicks on 2, 2, 0
    // give false, true, false.
    g_sort_down = column == g_sort_column ? !g_sort_down : false;
    g_sort_column = column;
    SendMessage(g_sorting_list, LVM_SORTITEMS, static_cast<WPARAM>(column | (g_sort_down ? 0x100 : 0)),
                reinterpret_cast<LPARAM>(&CALLBACK_ByColumn));
    HWND header = reinterpret_cast<HWND>(SendMessage(g_sorting_list, LVM_GETHEADER, 0, 0));
    // All three headers are visited so that the arrow of the formerly sorted column disappears.
    // The format is read first and only the arrow bits are changed, which keeps the alignment and
    // the string flag.
    for (int c = 0; c < 3; ++c) {
        HDITEM item;
        item.mask = HDI_FORMAT;
        SendMessage(header, HDM_GETITEM, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == column)
            item.fmt |= g_sort_down ? HDF_SORTDOWN : HDF_SORTUP;
        SendMessage(header, HDM_SETITEM, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
    }
    return 0;
}

TEST_F(ListViewTest, ColumnClicksSortTheRowsBothWays) {
    HWND list = MakeList(LVS_SHOWSELALWAYS, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES, 3);
    for (int i = 0; i < 4; ++i) {
        // The last argument must be the row's index in kQuotes, because the sort callback looks
        // the quote up by it.
        AddItem(list, i, kQuotes[i].code, i);
        SetText(list, i, 1, kQuotes[i].name);
        // The two decimals are written one digit at a time to keep a leading zero: 1105 gives 11,
        // then 0, then 5, so "11.05" and not "11.5".
        SetText(list, i, 2,
                std::to_string(kQuotes[i].price / 100) + "." + std::to_string(kQuotes[i].price % 100 / 10) +
                    std::to_string(kQuotes[i].price % 10));
    }
    g_sorting_list = list;
    g_sort_column = -1;
    g_rec.answer = AnswerSortClicks;
    HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    auto column_of = [&](int c) {
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i)
            out.push_back(Text(list, i, c));
        return out;
    };
    struct Case {
        int click_x;  // in the header
        std::vector<std::string> codes;
    };
    // The cases run on one list and build on each other: the second falls only because the first
    // already sorted that column. With 80 pixel columns, x = 200 is in column 2 and x = 40 in
    // column 0.
    const std::vector<Case> cases = {
        {200, {"000001", "600036", "000858", "600519"}},  // price, rising
        {200, {"600519", "000858", "600036", "000001"}},  // price again: falling
        {40, {"000001", "000858", "600036", "600519"}},   // code, rising
    };
    for (const Case& c : cases) {
        driver.Click(header, POINT{c.click_x, 8});
        driver.RunUntilIdle();
        EXPECT_EQ(column_of(0), c.codes);
    }
    EXPECT_EQ(g_rec.column_clicks, (std::vector<int>{2, 2, 0}));
    // The names were never sorted by themselves. Finding them in the order of their codes shows
    // that whole rows moved, sub-items included.
    EXPECT_EQ(column_of(1), (std::vector<std::string>{"平安银行", "五粮液", "招商银行", "贵州茅台"}));
    HDITEM item;
    item.mask = HDI_FORMAT;
    SendMessage(header, HDM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_TRUE(item.fmt & HDF_SORTUP);
    ClickItem(list, 1);
    EXPECT_FALSE(driver.SavePng(host, "list_view_sorted.png").empty());
}

TEST_F(ListViewTest, LabelEditEndsAsTheUserAndTheParentDecide) {
    struct Case {
        const char* name;
        int end_key;  // VK_RETURN, VK_ESCAPE, or 0 for a click elsewhere
        bool accept;  // the parent's answer to LVN_ENDLABELEDIT
        const char* offered;
        const char* after;
    };
    const Case cases[] = {
        {"enter, accepted", VK_RETURN, true, "自选股", "自选股"},
        {"enter, refused", VK_RETURN, false, "自选股", "600036"},
        {"escape", VK_ESCAPE, true, "<null>", "600036"},
        {"focus lost", 0, true, "自选股", "自选股"},
    };
    for (const Case& c : cases) {
        // Each case gets its own list, destroyed at the end of the loop, so an accepted label
        // cannot leak into the next case.
        HWND list = MakeList(LVS_EDITLABELS, LVS_EX_FULLROWSELECT, 2);
        AddItem(list, 0, "600036", 0);
        AddItem(list, 1, "000001", 1);
        g_rec.end_edits.clear();
        // Copied into a local and captured by value, because the function stored in the recorder
        // outlives this pass of the loop.
        const bool accept = c.accept;
        g_rec.answer = [accept](NMHDR* nm) -> LRESULT { return nm->code == LVN_ENDLABELEDIT ? accept : 0; };
        HWND edit = reinterpret_cast<HWND>(SendMessage(list, LVM_EDITLABEL, 0, 0));
        ASSERT_TRUE(edit) << c.name;
        EXPECT_EQ(GetFocus(), edit);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0)), edit);
        // The offered text is expected to be just these characters, not "600036" followed by them,
        // so what is typed must replace the old label.
        driver.Commit(LvUtf8(u8"自选股"));
        driver.RunUntilIdle();
        if (c.end_key)
            driver.Key(c.end_key);
        else
            ClickItem(list, 1);
        driver.RunUntilIdle();
        EXPECT_FALSE(IsWindow(edit)) << c.name;
        // Exactly one end note is allowed. A closing editor also loses the focus, and that must
        // not report the same edit a second time.
        ASSERT_EQ(g_rec.end_edits.size(), 1u) << c.name;
        EXPECT_EQ(g_rec.end_edits[0], c.offered) << c.name;
        EXPECT_EQ(Text(list, 0), c.after) << c.name;
        DestroyWindow(list);
    }
}

TEST_F(ListViewTest, LabelEditRefusedAtTheStartShowsNoEditor) {
    HWND list = MakeList(LVS_EDITLABELS, 0, 1);
    AddItem(list, 0, "600036", 0);
    // A nonzero answer to LVN_BEGINLABELEDIT refuses the edit, so the list must return no window
    // and report no edit control.
    g_rec.answer = [](NMHDR* nm) -> LRESULT { return nm->code == LVN_BEGINLABELEDIT; };
    EXPECT_EQ(SendMessage(list, LVM_EDITLABEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(list, LVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(SendMessage(list, LVM_EDITLABEL, 5, 0), 0);
}

TEST_F(ListViewTest, SecondClickOnTheFocusedItemStartsEditingAfterTheDoubleClickTime) {
    // Time moves only when the test advances this clock, so the waits below are exact and do not
    // slow the test down.
    qvp::TestClock clock(1000);
    HWND list = MakeList(LVS_EDITLABELS, LVS_EX_FULLROWSELECT, 2);
    AddItem(list, 0, "600036", 0);
    ClickItem(list, 0);
    EXPECT_EQ(SendMessage(list, LVM_GETEDITCONTROL, 0, 0), 0);
    // Without this pause the next click would pair with the first as a double click instead of
    // being a second single click.
    clock.advance(GetDoubleClickTime() + 10);
    driver.RunUntilIdle();
    ClickItem(list, 0);
    EXPECT_EQ(SendMessage(list, LVM_GETEDITCONTROL, 0, 0), 0) << "waits for a possible double click";
    // Now the wait for a second half of a double click has run out, and the idle run lets the
    // delayed edit start.
    clock.advance(GetDoubleClickTime() + 10);
    driver.RunUntilIdle();
    HWND edit = reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(driver.SavePng(host, "list_view_label_edit.png").empty());
    driver.Key(VK_ESCAPE);
    driver.RunUntilIdle();
    EXPECT_EQ(Text(list, 0), "600036");
}

TEST_F(ListViewTest, ClicksAndKeysSelectAndReportChanges) {
    HWND list = MakeList(0, LVS_EX_FULLROWSELECT, 2);
    for (int i = 0; i < 30; ++i)
        AddItem(list, i, "行" + std::to_string(i), i);
    struct Step {
        std::function<void()> act;
        std::vector<int> selected;
        int focused;
    };
    // The steps share one list and each starts from the selection the last one left: Ctrl on item
    // 4 takes it out of 3, 4, 5 and still moves the focus there. The page size is read while this
    // table is built; Page Down from item 0 then lands on the last whole row, per_page - 1.
    const std::vector<Step> steps = {
        {[&] { ClickItem(list, 3); }, {3}, 3},
        {[&] {
             driver.KeyDown(VK_SHIFT);
             driver.Key(VK_DOWN);
             driver.Key(VK_DOWN);
             driver.KeyUp(VK_SHIFT);
         },
         {3, 4, 5},
         5},
        {[&] {
             driver.KeyDown(VK_CONTROL);
             ClickItem(list, 4);
             driver.KeyUp(VK_CONTROL);
         },
         {3, 5},
         4},
        {[&] { driver.Key(VK_END); }, {29}, 29},
        {[&] { driver.Key(VK_HOME); }, {0}, 0},
        {[&] { driver.Key(VK_NEXT); },
         {static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0)) - 1},
         static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0)) - 1},
        {[&] {
             // Two columns of 80 end at x = 160, so x = 400 is on no item although y = 100 is
             // level with the rows.
             driver.Click(list, POINT{400, 100});
         },
         {},
         -1},  // right of the columns
    };
    for (size_t n = 0; n < steps.size(); ++n) {
        steps[n].act();
        driver.RunUntilIdle();
        EXPECT_EQ(Selected(list), steps[n].selected) << "step " << n;
        // A negative value means that the step makes no claim about the focus.
        if (steps[n].focused >= 0) {
            EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED),
                      steps[n].focused)
                << "step " << n;
        }
    }
    // The first click: item 3 became selected and focused in one change.
    ASSERT_FALSE(g_rec.changes.empty());
    EXPECT_EQ(g_rec.changes[0].iItem, 3);
    EXPECT_EQ(g_rec.changes[0].uNewState & (LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(g_rec.changes[0].uChanged, LVIF_STATE);
    EXPECT_EQ(g_rec.changes[0].lParam, 3);
}

TEST_F(ListViewTest, ChangingRefusedByTheParentKeepsTheState) {
    HWND list = MakeList(0, 0, 1);
    AddItem(list, 0, "a", 0);
    AddItem(list, 1, "b", 1);
    g_rec.answer = [](NMHDR* nm) -> LRESULT {
        // Answering true refuses the change for item 1 only. The click on item 0 afterwards shows
        // that the veto does not block other items.
        return nm->code == LVN_ITEMCHANGING && reinterpret_cast<NMLISTVIEW*>(nm)->iItem == 1;
    };
    ClickItem(list, 1);
    EXPECT_TRUE(Selected(list).empty());
    ClickItem(list, 0);
    EXPECT_EQ(Selected(list), std::vector<int>{0});
}

TEST_F(ListViewTest, CheckBoxesToggleByClickAndSpace) {
    HWND list = MakeList(0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT, 2);
    for (int i = 0; i < 3; ++i)
        AddItem(list, i, "项" + std::to_string(i), i);
    // The state image index sits in bits 12 to 15: 1 is the empty box and 2 the checked one. A
    // mask value of 0x2000 shifted right by 12 gives 2.
    auto checked = [&](int i) { return (State(list, i, LVIS_STATEIMAGEMASK) >> 12) == 2; };
    EXPECT_FALSE(checked(0));
    EXPECT_EQ(State(list, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    ClickItem(list, 1, 8);  // on the box
    EXPECT_TRUE(checked(1));
    EXPECT_TRUE(Selected(list).empty()) << "a click on the box only checks";
    // x = 60 is on the label, so this click selects and focuses item 2 without checking it. Space
    // needs that focus to know which box to toggle.
    ClickItem(list, 2, 60);
    driver.Key(VK_SPACE);
    driver.RunUntilIdle();
    EXPECT_TRUE(checked(2));
    driver.Key(VK_SPACE);
    driver.RunUntilIdle();
    EXPECT_FALSE(checked(2));
    ASSERT_FALSE(g_rec.changes.empty());
    // The last change cleared the box of item 2, so its old state must carry index 2, checked.
    EXPECT_EQ(g_rec.changes.back().uOldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
    ClickItem(list, 1, 8);
    driver.Key(VK_SPACE);
    driver.RunUntilIdle();
    EXPECT_FALSE(driver.SavePng(host, "list_view_check_boxes.png").empty());
}

TEST_F(ListViewTest, CallbackTextsAreAskedForEachTime) {
    HWND list = MakeList(0, 0, 2);
    AddItem(list, 0, "fixed", 0);
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = 1;
    item.pszText = LPSTR_TEXTCALLBACK;
    SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    LVITEM sub;
    sub.iSubItem = 1;
    sub.pszText = LPSTR_TEXTCALLBACK;
    SendMessage(list, LVM_SETITEMTEXT, 0, reinterpret_cast<LPARAM>(&sub));
    // The value is changed behind the list's back, with no message to it. The last read can return
    // "g7" only if the list asks again instead of keeping an earlier text.
    int generation = 0;
    g_rec.answer = [&generation](NMHDR* nm) -> LRESULT {
        if (nm->code == LVN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(nm);
            snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "g%d-%d-%d", generation,
                     info->item.iItem, info->item.iSubItem);
        }
        return 0;
    };
    // This cell has a stored text, so the parent is not asked, although it would answer with
    // another one.
    EXPECT_EQ(Text(list, 0, 0), "fixed");
    EXPECT_EQ(Text(list, 0, 1), "g0-0-1");
    EXPECT_EQ(Text(list, 1, 0), "g0-1-0");
    generation = 7;
    EXPECT_EQ(Text(list, 1, 0), "g7-1-0");
}

// ---------------------------------------------------------------------------------------------
// Custom draw and scrolling
// ---------------------------------------------------------------------------------------------

TEST_F(ListViewTest, CustomDrawWalksTheStagesAndColoursCells) {
    HWND list = MakeList(0, LVS_EX_FULLROWSELECT, 3);
    for (int i = 0; i < 3; ++i) {
        AddItem(list, i, "行" + std::to_string(i), i);
        SetText(list, i, 1, "+1.5%");
    }
    // Each return value decides which stages follow. Only item 1 asks for sub-item stages and a
    // post-paint note, so in the expected sequence it alone is followed by its three cells and an
    // item post-paint.
    g_rec.answer = [](NMHDR* nm) -> LRESULT {
        if (nm->code != NM_CUSTOMDRAW)
            return 0;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
        switch (cd->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
            case CDDS_ITEMPREPAINT:
                return cd->nmcd.dwItemSpec == 1 ? CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT
                                                : CDRF_DODEFAULT;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
                if (cd->iSubItem == 1)
                    cd->clrTextBk = RGB(255, 0, 0);
                return CDRF_DODEFAULT;
            default:
                return CDRF_DODEFAULT;
        }
    };
    driver.RunUntilIdle();
    // The first paint is finished and forgotten here, so that the stages recorded next come from
    // exactly one full repaint.
    g_rec.draw_stages.clear();
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    driver.RunUntilIdle();
    const std::vector<DWORD> expected = {CDDS_PREPAINT,
                                         CDDS_ITEMPREPAINT,
                                         CDDS_ITEMPREPAINT,
                                         CDDS_ITEMPREPAINT | CDDS_SUBITEM,
                                         CDDS_ITEMPREPAINT | CDDS_SUBITEM,
                                         CDDS_ITEMPREPAINT | CDDS_SUBITEM,
                                         CDDS_ITEMPOSTPAINT,
                                         CDDS_ITEMPREPAINT,
                                         CDDS_POSTPAINT};
    EXPECT_EQ(g_rec.draw_stages, expected);
    RECT cell;
    // LVM_GETSUBITEMRECT takes the sub-item in top and the wanted part in left, and returns the
    // rectangle in the same structure.
    cell.top = 1;
    cell.left = LVIR_BOUNDS;
    SendMessage(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
    HDC dc = GetDC(list);
    // The text of column 1 is right aligned, so a point near the left edge shows background rather
    // than a letter. One row height further down is the same cell of item 2, which must not be
    // red.
    EXPECT_EQ(GetPixel(dc, cell.left + 3, cell.top + 2), RGB(255, 0, 0));
    EXPECT_NE(GetPixel(dc, cell.left + 3, cell.top + 2 + (cell.bottom - cell.top)), RGB(255, 0, 0));
    ReleaseDC(list, dc);
    EXPECT_FALSE(driver.SavePng(host, "list_view_custom_draw.png").empty());
}

// The rows area's pixels, for comparing a scrolled picture with a fresh one.
std::vector<COLORREF> RowPixels(HWND list) {
    RECT client;
    GetClientRect(list, &client);
    HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    RECT hr;
    GetClientRect(header, &hr);
    std::vector<COLORREF> out;
    HDC dc = GetDC(list);
    // Starts below the header, whose client height is hr.bottom. Each line is read, as a picture
    // that is off by one line must show up; across the row each third pixel is taken.
    for (int y = hr.bottom; y < client.bottom; y += 1)
        for (int x = 0; x < client.right; x += 3)
            out.push_back(GetPixel(dc, x, y));
    ReleaseDC(list, dc);
    return out;
}

TEST_F(ListViewTest, OneLineScrollMovesDrawnRowsAndAsksOnlyForTheNewRow) {
    g_rec.answer = AnswerRowTexts;
    HWND list = MakeList(LVS_OWNERDATA, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES, 5);
    SendMessage(list, LVM_SETITEMCOUNT, 1000, 0);
    driver.RunUntilIdle();
    const int per_page = static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0));
    struct Case {
        UINT code;
        int top_after;
    };
    // The cases run in sequence from top index 0: down to 1, down to 2, back up to 1.
    const Case cases[] = {{SB_LINEDOWN, 1}, {SB_LINEDOWN, 2}, {SB_LINEUP, 1}};
    for (const Case& c : cases) {
        // Cleared just before the scroll, so the record holds only what this one step and its
        // paint asked for.
        g_rec.asked.clear();
        SendMessage(list, WM_VSCROLL, c.code, 0);
        UpdateWindow(list);
        EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), c.top_after);
        std::vector<int> rows;
        for (const auto& [item, sub] : g_rec.asked)
            rows.push_back(item);
        std::sort(rows.begin(), rows.end());
        // A drawn row is asked for once per column shown, so the same index comes up to five
        // times. Sorting puts equal ones side by side, which std::unique needs to leave one of
        // each.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        // The uncovered row (and the partly shown one at the bottom edge) are drawn; the rest moved.
        EXPECT_LE(rows.size(), 2u);
        // The scrolled picture must be taken before the list is invalidated, because the repaint
        // that follows replaces it and serves as the reference.
        const std::vector<COLORREF> moved = RowPixels(list);
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        EXPECT_EQ(moved, RowPixels(list)) << "the moved rows differ from a full repaint";
    }
    g_rec.asked.clear();
    SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    UpdateWindow(list);
    // The last case left the top at 1, and 1000 rows leave room for a full page below it, so
    // nothing is cut short.
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 1 + per_page);
}

TEST_F(ListViewTest, FrameworkListCallsReachTheControl) {
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, RECT{10, 10, 400, 300},
                            CWnd::FromHandle(host), 41));
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    EXPECT_EQ(list.GetExtendedStyle(), LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    EXPECT_EQ(list.InsertColumn(0, "代码", LVCFMT_LEFT, 90), 0);
    EXPECT_EQ(list.InsertColumn(1, "名称", LVCFMT_LEFT, 120), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.InsertItem(i, ("60000" + std::to_string(i)).c_str()), i);
        list.SetItemText(i, 1, "名称");
        // The data differs from the index by 100, so an accessor that returned the row number by
        // mistake would be noticed: item 4 must give 104.
        list.SetItemData(i, static_cast<uintptr_t>(100 + i));
    }
    EXPECT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetItemText(3, 0), "600003");
    EXPECT_EQ(list.GetItemData(4), 104u);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<int> selected;
    // GetNextSelectedItem returns the item at pos and moves pos on to the next selected one. It
    // becomes null after the last, which ends the loop.
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;)
        selected.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{1, 3}));
    list.SetCheck(2);
    EXPECT_TRUE(list.GetCheck(2));
    EXPECT_FALSE(list.GetCheck(1));
    // The second argument is true for a rising arrow, so false must show up as HDF_SORTDOWN in the
    // item's format.
    list.GetHeaderCtrl()->SetSortArrow(1, false);
    HDITEM item;
    item.mask = HDI_FORMAT;
    list.GetHeaderCtrl()->GetItem(1, &item);
    EXPECT_TRUE(item.fmt & HDF_SORTDOWN);
    EXPECT_EQ(list.GetColumnWidth(1), 120);
    list.SetColumnWidth(1, 60);
    EXPECT_EQ(list.GetColumnWidth(1), 60);
    RECT header_item{};
    list.GetHeaderCtrl()->GetItemRect(1, &header_item);
    EXPECT_EQ(header_item.right - header_item.left, 60) << "the header follows the column";
    list.DestroyWindow();
}

TEST_F(ListViewTest, ImagesAndCheckBoxesShareTheFirstColumnAndTheListsStayTheOwners) {
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 2, 1));
    std::vector<uint32_t> green(16 * 16, 0xFF00A000u);
    HBITMAP bits = CreateBitmap(16, 16, 1, 32, green.data());
    ImageList_Add(images.m_hImageList, bits, nullptr);
    // ImageList_Add has copied the pixels, so the bitmap can go at once while the image list keeps
    // its picture.
    DeleteObject(bits);
    {
        // The inner scope ends the list's life before that of the image list. It is created
        // without LVS_SHAREIMAGELISTS, the Win32 style that tells a list view to leave its image
        // lists alone, so the check after the block does not lean on that style.
        CListCtrl list;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{10, 10, 400, 300},
                                CWnd::FromHandle(host), 42));
        list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        list.SetImageList(&images, LVSIL_SMALL);
        list.InsertColumn(0, "名称", LVCFMT_LEFT, 150);
        list.InsertItem(0, "上证指数", 0);
        list.InsertItem(1, "深证成指", 0);
        driver.RunUntilIdle();
        RECT icon{};
        list.GetItemRect(1, &icon, LVIR_ICON);
        RECT label{};
        list.GetItemRect(1, &label, LVIR_LABEL);
        EXPECT_GE(label.left, icon.left + 13 + 16) << "check box and image come before the label";
        struct Case {
            int x;
            UINT flags;
        };
        // Measured from icon.left, the check box takes 13 pixels, so +6 is about its middle. The
        // image follows after a gap of 4, so 13 + 4 + 8 = 25 is the middle of its 16 pixels.
        const Case cases[] = {{icon.left + 6, LVHT_ONITEMSTATEICON},
                              {icon.left + 13 + 4 + 8, LVHT_ONITEMICON},
                              {label.left + 10, LVHT_ONITEMLABEL}};
        for (const Case& c : cases) {
            UINT flags = 0;
            EXPECT_EQ(list.HitTest(POINT{c.x, (label.top + label.bottom) / 2}, &flags), 1) << c.x;
            EXPECT_EQ(flags, c.flags) << c.x;
        }
        HDC dc = GetDC(list.m_hWnd);
        // The image was filled with 0xFF00A000, whose green part 0xA0 is 160. The point is the one
        // that the hit test above reported as the icon.
        EXPECT_EQ(GetPixel(dc, icon.left + 13 + 4 + 8, (label.top + label.bottom) / 2), RGB(0, 160, 0));
        ReleaseDC(list.m_hWnd, dc);
        EXPECT_FALSE(driver.SavePng(host, "list_view_images.png").empty());
        list.DestroyWindow();
    }
    // The list is gone; the image list is still whole and freed once, by its owner.
    EXPECT_EQ(ImageList_GetImageCount(images.m_hImageList), 1);
}

}  // namespace list_view_test
