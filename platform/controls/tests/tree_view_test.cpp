// The tree view: expanding by button, double click and keys (and refused by the parent),
// selection and its notifications, check boxes, label editing, handles of deleted items, custom
// draw, and a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/afx_common_controls.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/tests/control_host.h"
#include "platform/controls/tree_view.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace tree_view_test {

// In C++20 a u8 literal has char8_t elements and does not convert to std::string. The cast keeps
// the bytes as they are, so the result holds the UTF-8 form whatever the compiler's own narrow
// character set.
std::string TreeUtf8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

// What the host window was told, kept after the sending call has returned. The notification
// structures belong to the sender, so whole copies or single values are stored, not the pointers.
// A test empties the list it is about to check just before the step under test.
struct TreeRecorder {
    std::vector<UINT> codes;
    std::vector<NMTREEVIEW> tree_notes;  // selection and expansion notices
    std::vector<std::string> end_edits;
    std::vector<DWORD> draw_stages;
    // The reply to each notification. While it is empty the host answers 0, which lets expansions,
    // selection changes and label edits go ahead.
    std::function<LRESULT(NMHDR*)> answer;
};
// Global because a window procedure is a plain function with no pointer to the fixture. SetUp and
// TearDown both reset it, so no answer or record passes from one test to the next.
TreeRecorder g_tree;

// Records first and answers afterwards, so a notification that the answer refuses still appears in
// the lists. The return value travels back to the tree through SendMessage and decides what it
// does next.
LRESULT TreeHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_NOTIFY)
        return DefWindowProc(hwnd, message, wparam, lparam);
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    g_tree.codes.push_back(nm->code);
    // For these four codes lparam points to a full NMTREEVIEW, so the copy is valid. Other codes,
    // NM_CUSTOMDRAW for one, pass a different structure; add a code here only if it carries an
    // NMTREEVIEW.
    if (nm->code == TVN_SELCHANGING || nm->code == TVN_SELCHANGED || nm->code == TVN_ITEMEXPANDING ||
        nm->code == TVN_ITEMEXPANDED)
        g_tree.tree_notes.push_back(*reinterpret_cast<NMTREEVIEW*>(lparam));
    if (nm->code == TVN_ENDLABELEDIT) {
        auto* info = reinterpret_cast<NMTVDISPINFO*>(lparam);
        // A cancelled edit arrives with a null pszText, from which a std::string must not be
        // built. The marker also keeps a cancel apart from an edit that ended with empty text.
        g_tree.end_edits.push_back(info->item.pszText ? info->item.pszText : "<null>");
    }
    if (nm->code == NM_CUSTOMDRAW)
        g_tree.draw_stages.push_back(reinterpret_cast<NMCUSTOMDRAW*>(lparam)->dwDrawStage);
    // The meaning of a nonzero reply depends on the code: it refuses TVN_ITEMEXPANDING and
    // TVN_SELCHANGING, accepts the text for TVN_ENDLABELEDIT, and is a set of CDRF flags for
    // NM_CUSTOMDRAW.
    return g_tree.answer ? g_tree.answer(nm) : 0;
}

class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the windows are made, since the host procedure may write to the
        // recorder as soon as the tree exists.
        g_tree = TreeRecorder{};
        host = qvtest::MakeControlHost("TreeViewHost", TreeHostProc, 360, 320);
        tree = CreateWindowEx(0, WC_TREEVIEW, "",
                              WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                  TVS_EDITLABELS | TVS_SHOWSELALWAYS | TVS_CHECKBOXES,
                              10, 10, 330, 290, host, reinterpret_cast<HMENU>(static_cast<intptr_t>(50)),
                              nullptr, nullptr);
        // 沪深 { 上证 { 600036 600519 } 深证 { 000001 } }  板块
        markets = Add(TVI_ROOT, "沪深");
        // The order of these calls fixes each lParam: 沪深 1, 上证 2, 600036 3, 600519 4, 深证 5, 000001
        // 6, 板块 7. The drag test expects 2 for 上证, so a new item belongs at the end.
        shanghai = Add(markets, "上证");
        Add(shanghai, "600036");
        Add(shanghai, "600519");
        shenzhen = Add(markets, "深证");
        Add(shenzhen, "000001");
        blocks = Add(TVI_ROOT, "板块");
        // Pending work runs before the lists are emptied, so tests count only what they cause
        // themselves. The draw stages are not emptied here; a test that checks them does so
        // itself.
        driver.RunUntilIdle();
        g_tree.codes.clear();
        g_tree.tree_notes.clear();
    }
    void TearDown() override {
        // The recorder is reset only after the window is gone, so notices sent during destruction
        // still reach the test's answer. The test body has returned by then, so an answer must not
        // touch captured locals for such notices.
        DestroyWindow(host);
        driver.RunUntilIdle();
        g_tree = TreeRecorder{};
    }
    // Appends an item as the last child of the parent and returns its handle. The mask names the
    // only item fields that are filled in.
    HTREEITEM Add(HTREEITEM parent, const char* text) {
        TVINSERTSTRUCT ins;
        ins.hParent = parent;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_PARAM;
        ins.item.pszText = const_cast<char*>(text);
        ins.item.lParam = next_param++;
        return reinterpret_cast<HTREEITEM>(
            SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    // Reads the label back through the control. The result of the message is ignored: for a
    // refused handle the zeroed buffer stays as it was and the text is "", which the stale handle
    // test relies on. Labels must fit in 63 bytes plus the terminator.
    std::string Text(HTREEITEM item) {
        char buffer[64] = {0};
        TVITEM tv;
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buffer;
        tv.cchTextMax = sizeof buffer;
        SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
        return buffer;
    }
    UINT State(HTREEITEM item, UINT mask) {
        return static_cast<UINT>(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
    }
    HTREEITEM Selected() {
        return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    }
    // Visible rows from the first one down, by their texts.
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        // The walk starts at the top row of the window, so rows scrolled off above are missing
        // from the result. Children of a closed item are not shown rows and are skipped: with 沪深
        // closed the fixture gives only 沪深 and 板块.
        for (auto h = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
             h; h = reinterpret_cast<HTREEITEM>(
                    SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(h))))
            out.push_back(Text(h));
        return out;
    }
    RECT ItemRect(HTREEITEM item, bool text_only) {
        RECT r{};
        // TVM_GETITEMRECT takes its input in the same structure it fills: the item handle goes
        // into the first bytes of the RECT. A copy by bytes is used because the handle is wider
        // than one LONG on 64-bit builds.
        std::memcpy(static_cast<void*>(&r), &item, sizeof item);
        // The result is not checked, so ask only for items whose parents are all open; a hidden
        // item has no rectangle. A true text_only gives the label alone, false the whole row.
        SendMessage(tree, TVM_GETITEMRECT, text_only, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The button sits half an indent left of the check box.
    POINT ButtonOf(HTREEITEM item) {
        RECT r = ItemRect(item, true);
        int indent = static_cast<int>(SendMessage(tree, TVM_GETINDENT, 0, 0));
        // Counts leftwards from the label: a gap of 2, then 13 + 3 for the check box and its
        // margin, then half an indent. With a label at x 60 and an indent of 20 that is 60 - 2 -
        // 16 - 10 = 32. It holds only while the tree has TVS_CHECKBOXES.
        return POINT{r.left - 2 - (13 + 3) - indent / 2, (r.top + r.bottom) / 2};
    }
    POINT CheckOf(HTREEITEM item) {
        RECT r = ItemRect(item, true);
        // The box begins 16 left of the label and is 13 wide, so adding 6 lands on its middle
        // column. For a label at x 60 the box covers 44 to 56 and the click goes to 50.
        return POINT{r.left - 3 - 13 + 6, (r.top + r.bottom) / 2};
    }

    HWND host = nullptr;
    HWND tree = nullptr;
    HTREEITEM markets = nullptr, shanghai = nullptr, shenzhen = nullptr, blocks = nullptr;
    LPARAM next_param = 1;
    // Built together with the fixture object, so it exists before SetUp makes the windows and is
    // still there when TearDown runs the queue.
    qvp::HeadlessDriver driver;
};

TEST_F(TreeViewTest, ExpandByButtonDoubleClickAndKeys) {
    EXPECT_EQ(Rows(), (std::vector<std::string>{"沪深", "板块"}));
    driver.Click(tree, ButtonOf(markets));
    driver.RunUntilIdle();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"沪深", "上证", "深证", "板块"}));
    // Stops the test here if notices are missing, because the lines below index the first two.
    ASSERT_GE(g_tree.tree_notes.size(), 2u);
    EXPECT_EQ(g_tree.tree_notes[0].hdr.code, TVN_ITEMEXPANDING);
    EXPECT_EQ(g_tree.tree_notes[0].action, TVE_EXPAND);
    EXPECT_EQ(g_tree.tree_notes[0].itemNew.hItem, markets);
    EXPECT_EQ(g_tree.tree_notes[1].hdr.code, TVN_ITEMEXPANDED);
    // Compares both bits at once; a plain test for nonzero would pass with only one of them set.
    EXPECT_TRUE(State(markets, TVIS_EXPANDED | TVIS_EXPANDEDONCE) == (TVIS_EXPANDED | TVIS_EXPANDEDONCE));

    // A double click on a label toggles it.
    RECT r = ItemRect(shanghai, true);
    // No wait lies between the clicks, so the second counts as a double click. The pair also
    // leaves 上证 selected and open, which is where the key table below begins.
    driver.Click(tree, Middle(r));
    driver.Click(tree, Middle(r));
    driver.RunUntilIdle();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"沪深", "上证", "600036", "600519", "深证", "板块"}));

    struct Step {
        int vk;
        std::vector<std::string> rows;
        const char* selected;
    };
    // Each row starts from the state the previous one left, so the order matters. Left on a leaf
    // goes to its parent, and on an open item closes it; Right on a closed item opens it, and on
    // an open one goes to its first child. End goes to the last shown row.
    const Step steps[] = {
        {VK_DOWN, {"沪深", "上证", "600036", "600519", "深证", "板块"}, "600036"},
        {VK_LEFT, {"沪深", "上证", "600036", "600519", "深证", "板块"}, "上证"},
        {VK_LEFT, {"沪深", "上证", "深证", "板块"}, "上证"},
        {VK_RIGHT, {"沪深", "上证", "600036", "600519", "深证", "板块"}, "上证"},
        {VK_RIGHT, {"沪深", "上证", "600036", "600519", "深证", "板块"}, "600036"},
        {VK_END, {"沪深", "上证", "600036", "600519", "深证", "板块"}, "板块"},
    };
    for (const Step& st : steps) {
        driver.Key(st.vk);
        driver.RunUntilIdle();
        EXPECT_EQ(Rows(), st.rows) << "key " << st.vk;
        EXPECT_EQ(Text(Selected()), st.selected) << "key " << st.vk;
    }
    EXPECT_FALSE(driver.SavePng(host, "tree_view.png").empty());
}

TEST_F(TreeViewTest, ExpandingRefusedByTheParentStaysShut) {
    // The comparison gives 1 for TVN_ITEMEXPANDING and 0 for the rest, so only expansion is
    // refused.
    g_tree.answer = [](NMHDR* nm) -> LRESULT { return nm->code == TVN_ITEMEXPANDING; };
    driver.Click(tree, ButtonOf(markets));
    driver.RunUntilIdle();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"沪深", "板块"}));
    // The refusal holds for the message as well as for the mouse, and the caller learns of it from
    // the zero result.
    EXPECT_FALSE(SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(markets)));
    for (const NMTREEVIEW& n : g_tree.tree_notes)
        EXPECT_NE(n.hdr.code, TVN_ITEMEXPANDED);
}

TEST_F(TreeViewTest, SelectionNotifiesAndFollowsACollapse) {
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(markets));
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(shanghai));
    HTREEITEM stock = reinterpret_cast<HTREEITEM>(
        SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(shanghai)));
    // Drops the notices of the two expansions, so that the count of two below covers the click
    // alone.
    g_tree.tree_notes.clear();
    driver.Click(tree, Middle(ItemRect(stock, true)));
    driver.RunUntilIdle();
    ASSERT_EQ(g_tree.tree_notes.size(), 2u);
    EXPECT_EQ(g_tree.tree_notes[0].hdr.code, TVN_SELCHANGING);
    EXPECT_EQ(g_tree.tree_notes[0].action, TVC_BYMOUSE);
    EXPECT_EQ(g_tree.tree_notes[0].itemOld.hItem, nullptr);
    EXPECT_EQ(g_tree.tree_notes[0].itemNew.hItem, stock);
    EXPECT_EQ(g_tree.tree_notes[1].hdr.code, TVN_SELCHANGED);
    EXPECT_EQ(Selected(), stock);
    EXPECT_TRUE(State(stock, TVIS_SELECTED));

    // Collapsing the branch that holds the selection moves it to the collapsed item.
    SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(markets));
    // The selected stock lies two levels below 沪深. The selection goes to the item that was closed,
    // not to the stock's direct parent 上证, which is now hidden too.
    EXPECT_EQ(Selected(), markets);
    EXPECT_FALSE(State(stock, TVIS_SELECTED));

    // A refused change keeps the old selection.
    g_tree.answer = [](NMHDR* nm) -> LRESULT { return nm->code == TVN_SELCHANGING; };
    driver.Click(tree, Middle(ItemRect(blocks, true)));
    driver.RunUntilIdle();
    EXPECT_EQ(Selected(), markets);
}

TEST_F(TreeViewTest, CheckBoxesToggleByClickAndSpace) {
    // The check state is a state image index held from bit 12 upwards: 1 is unchecked and 2 is
    // checked. A checked item has 0x2000 under the mask, and 0x2000 >> 12 is 2.
    auto checked = [&](HTREEITEM h) { return (State(h, TVIS_STATEIMAGEMASK) >> 12) == 2; };
    EXPECT_EQ(State(blocks, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    driver.Click(tree, CheckOf(blocks));
    driver.RunUntilIdle();
    EXPECT_TRUE(checked(blocks));
    EXPECT_EQ(Selected(), nullptr) << "a click on the box only checks";
    // Space acts on the selected item, so a click on the label selects 沪深 first.
    driver.Click(tree, Middle(ItemRect(markets, true)));
    driver.Key(VK_SPACE);
    driver.RunUntilIdle();
    EXPECT_TRUE(checked(markets));
    driver.Key(VK_SPACE);
    driver.RunUntilIdle();
    EXPECT_FALSE(checked(markets));
    TVITEM set;
    set.mask = TVIF_STATE;
    set.hItem = shanghai;
    set.state = INDEXTOSTATEIMAGEMASK(2);
    // Limits the change to the state image bits; selection and expansion bits outside the mask are
    // left alone. The item may be hidden, as 上证 is here, since no rectangle is needed.
    set.stateMask = TVIS_STATEIMAGEMASK;
    SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&set));
    EXPECT_TRUE(checked(shanghai));
}

TEST_F(TreeViewTest, LabelEditEndsAsTheUserAndTheParentDecide) {
    struct Case {
        const char* name;
        int end_key;
        bool accept;
        const char* offered;
        const char* after;
    };
    // The escape row has accept set to true on purpose: a cancelled edit offers no text, so the
    // old label must stay even when the parent says yes.
    const Case cases[] = {
        {"enter, accepted", VK_RETURN, true, "自选", "自选"},
        {"enter, refused", VK_RETURN, false, "自选", "板块"},
        {"escape", VK_ESCAPE, true, "<null>", "板块"},
    };
    for (const Case& c : cases) {
        // The accepted case leaves 自选 as the label, so each round puts 板块 back before it edits.
        TVITEM reset;
        reset.mask = TVIF_TEXT;
        reset.hItem = blocks;
        reset.pszText = const_cast<char*>("板块");
        SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&reset));
        g_tree.end_edits.clear();
        const bool accept = c.accept;
        // Other codes get 0. That includes TVN_BEGINLABELEDIT, where a nonzero reply would stop
        // the edit before it began.
        g_tree.answer = [accept](NMHDR* nm) -> LRESULT { return nm->code == TVN_ENDLABELEDIT ? accept : 0; };
        HWND edit =
            reinterpret_cast<HWND>(SendMessage(tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(blocks)));
        ASSERT_TRUE(edit) << c.name;
        EXPECT_EQ(GetFocus(), edit);
        // Selects the whole old label so that the committed text replaces it rather than being
        // added to it.
        SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Commit(TreeUtf8(u8"自选"));
        driver.Key(c.end_key);
        driver.RunUntilIdle();
        EXPECT_FALSE(IsWindow(edit)) << c.name;
        ASSERT_EQ(g_tree.end_edits.size(), 1u) << c.name;
        EXPECT_EQ(g_tree.end_edits[0], c.offered) << c.name;
        EXPECT_EQ(Text(blocks), c.after) << c.name;
        EXPECT_EQ(GetFocus(), tree) << c.name;
    }
}

TEST_F(TreeViewTest, SecondClickOnTheSelectedLabelStartsEditing) {
    // Time now moves only through advance, so the waits below do not depend on how fast the test
    // runs.
    qvp::TestClock clock(5000);
    driver.Click(tree, Middle(ItemRect(blocks, true)));
    driver.RunUntilIdle();
    // Puts the second click outside the double click time. With a time of 500 the clicks come at
    // 5000 and 5510, so they are two single clicks and the item is not toggled.
    clock.advance(GetDoubleClickTime() + 10);
    driver.Click(tree, Middle(ItemRect(blocks, true)));
    driver.RunUntilIdle();
    // The edit does not open at once: a further click could still make this a double click, so the
    // tree waits until that time has passed.
    EXPECT_EQ(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0), 0);
    clock.advance(GetDoubleClickTime() + 10);
    driver.RunUntilIdle();
    HWND edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(driver.SavePng(host, "tree_view_label_edit.png").empty());
    // TRUE ends the edit as a cancel, so the label is not changed.
    SendMessage(tree, TVM_ENDEDITLABELNOW, TRUE, 0);
    EXPECT_FALSE(IsWindow(edit));
}

TEST_F(TreeViewTest, HandlesOfDeletedItemsAreRefused) {
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(markets));
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(shenzhen));
    const LRESULT before = SendMessage(tree, TVM_GETCOUNT, 0, 0);
    // The count takes in items under closed branches: all seven added by SetUp, though fewer rows
    // are shown.
    EXPECT_EQ(before, 7);
    EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(shenzhen)));
    // Deleting 深证 takes its child 000001 with it, so 7 becomes 5. The fixture still holds the old
    // handle value, which the calls below pass in again.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(Selected(), nullptr);
    EXPECT_EQ(std::count(g_tree.codes.begin(), g_tree.codes.end(), TVN_DELETEITEM), 2)
        << "the item and its child";
    // Every call given the stale handle answers as for a missing item.
    EXPECT_FALSE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(shenzhen)));
    EXPECT_FALSE(SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(shenzhen)));
    EXPECT_FALSE(SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(shenzhen)));
    EXPECT_EQ(Text(shenzhen), "");
    EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(shenzhen)), 0);
    EXPECT_EQ(SendMessage(tree, TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(shenzhen)), 0);
    // TVI_ROOT stands for the whole tree, so this deletes every item that is left.
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(Rows().empty());
}

// A fill with redraw off lays the tree out once redraw is back: the scroll range counts every
// row then, and a top left below the rows that remain comes back to the first.
TEST_F(TreeViewTest, ChangesWithRedrawOffAreLaidOutWhenItIsBackOn) {
    std::vector<HTREEITEM> many;
    // Enough top level rows to overflow the window, since the test needs a top row well below the
    // first one.
    for (int i = 0; i < 40; ++i)
        many.push_back(Add(TVI_ROOT, ("R" + std::to_string(i)).c_str()));
    SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(many.back()));
    ASSERT_NE(Rows().front(), "沪深") << "scrolled down to the last row";

    SendMessage(tree, WM_SETREDRAW, FALSE, 0);
    // Removes R0 to R37 and keeps R38 and R39. The tree was scrolled to its end, so its old scroll
    // position lies past the few rows that remain.
    for (int i = 0; i < 38; ++i)
        SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(many[static_cast<size_t>(i)]));
    // 板块 is closed, so its new child adds an item but no row and must not raise the scroll range.
    Add(blocks, "BK");
    SendMessage(tree, WM_SETREDRAW, TRUE, 0);

    const std::vector<std::string> rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "沪深");
    SCROLLINFO v;
    v.fMask = SIF_RANGE;
    ASSERT_TRUE(GetScrollInfo(tree, SB_VERT, &v));
    // The range counts rows from 0, so the four rows 沪深, 板块, R38 and R39 give a maximum of 3.
    EXPECT_EQ(v.nMax, 3) << "沪深, 板块 and the two rows left";
}

TEST_F(TreeViewTest, SortAndNavigate) {
    SendMessage(tree, TVM_SORTCHILDREN, TRUE, reinterpret_cast<LPARAM>(markets));
    // These steps follow the links between items, not the shown rows, so they work although 沪深 is
    // still closed.
    auto child = reinterpret_cast<HTREEITEM>(
        SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(markets)));
    auto next = reinterpret_cast<HTREEITEM>(
        SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
    EXPECT_EQ(std::vector<std::string>({Text(child), Text(next)}),
              std::vector<std::string>({"上证", "深证"}));
    EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(child)),
              reinterpret_cast<LRESULT>(markets));
    EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_PREVIOUS, reinterpret_cast<LPARAM>(next)),
              reinterpret_cast<LRESULT>(child));
    EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), reinterpret_cast<LRESULT>(markets));
}

TEST_F(TreeViewTest, CustomDrawColoursItems) {
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(markets));
    // Item stages are sent only because the first stage is answered with CDRF_NOTIFYITEMDRAW, and
    // an item gets a post-paint stage only if its own pre-paint asked for one. Level 1 is 上证 and
    // 深证; those two get the green background.
    g_tree.answer = [this](NMHDR* nm) -> LRESULT {
        if (nm->code != NM_CUSTOMDRAW)
            return 0;
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(nm);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
            return CDRF_NOTIFYITEMDRAW;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->iLevel == 1) {
            cd->clrTextBk = RGB(0, 160, 0);
            return CDRF_NOTIFYPOSTPAINT;
        }
        (void)this;
        return CDRF_DODEFAULT;
    };
    // Lets pending paints finish before the list is emptied. RDW_UPDATENOW then paints inside the
    // call, so exactly one pass is recorded.
    driver.RunUntilIdle();
    g_tree.draw_stages.clear();
    RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The pass in order: the whole control, 沪深 at level 0, 上证 before and after, 深证 before and
    // after, then 板块. There is no closing CDDS_POSTPAINT because the first reply did not ask for
    // it.
    const std::vector<DWORD> expected = {CDDS_PREPAINT,      CDDS_ITEMPREPAINT, CDDS_ITEMPREPAINT,
                                         CDDS_ITEMPOSTPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT,
                                         CDDS_ITEMPREPAINT};
    EXPECT_EQ(g_tree.draw_stages, expected);
    RECT r = ItemRect(shanghai, true);
    HDC dc = GetDC(tree);
    // Samples just inside the label's top left corner, to hit background rather than a glyph.
    // Nothing is selected in this test, so no selection colour covers it.
    EXPECT_EQ(GetPixel(dc, r.left + 1, r.top + 2), RGB(0, 160, 0));
    ReleaseDC(tree, dc);
    EXPECT_FALSE(driver.SavePng(host, "tree_view_custom_draw.png").empty());
}

TEST_F(TreeViewTest, FrameworkTreeCallsReachTheControl) {
    CTreeCtrl t;
    ASSERT_TRUE(t.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_CHECKBOXES, RECT{10, 10, 200, 200},
                         CWnd::FromHandle(host), 51));
    HTREEITEM root = t.InsertItem("自选股");
    HTREEITEM a = t.InsertItem("600036", root);
    // TVI_FIRST places this item ahead of the one inserted before it, which is why b is the first
    // child and a its next sibling.
    HTREEITEM b = t.InsertItem("000001", root, TVI_FIRST);
    EXPECT_EQ(t.GetCount(), 3u);
    EXPECT_EQ(t.GetRootItem(), root);
    EXPECT_EQ(t.GetChildItem(root), b);
    EXPECT_EQ(t.GetNextSiblingItem(b), a);
    EXPECT_EQ(t.GetParentItem(a), root);
    EXPECT_TRUE(t.ItemHasChildren(root));
    EXPECT_TRUE(t.SetItemText(a, "招商银行"));
    EXPECT_EQ(t.GetItemText(a), "招商银行");
    t.SetItemData(a, 600036);
    EXPECT_EQ(t.GetItemData(a), 600036u);
    t.SetCheck(b);
    EXPECT_TRUE(t.GetCheck(b));
    EXPECT_FALSE(t.GetCheck(a));
    EXPECT_TRUE(t.SelectItem(a));
    EXPECT_EQ(t.GetSelectedItem(), a);
    EXPECT_TRUE(t.GetItemState(root, TVIS_EXPANDED)) << "selecting shows the item";
    t.DestroyWindow();

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, RECT{10, 210, 300, 300}, CWnd::FromHandle(host), 52));
    EXPECT_EQ(tabs.InsertItem(0, "日线"), 0);
    EXPECT_EQ(tabs.InsertItem(1, "周线"), 1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    // SetCurSel returns the previous selection. It is 0 here because the first tab inserted became
    // the current one.
    EXPECT_EQ(tabs.SetCurSel(1), 0);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    tabs.DestroyWindow();

    CDateTimeCtrl date;
    ASSERT_TRUE(date.Create(WS_CHILD | WS_VISIBLE | DTS_SHOWNONE, RECT{210, 10, 340, 32},
                            CWnd::FromHandle(host), 53));
    SYSTEMTIME st;
    st.wYear = 2024, st.wMonth = 6, st.wDay = 18;
    EXPECT_TRUE(date.SetTime(&st));
    SYSTEMTIME out;
    EXPECT_EQ(date.GetTime(&out), GDT_VALID);
    EXPECT_EQ(out.wDay, 18);
    // A null time clears the date, which is allowed only with DTS_SHOWNONE. GetTime then reports
    // GDT_NONE in place of a valid date.
    EXPECT_TRUE(date.SetTime(nullptr));
    EXPECT_EQ(date.GetTime(&out), GDT_NONE);
    date.DestroyWindow();
}

}  // namespace tree_view_test

namespace tree_view_test {

// A press on an item that moves past the drag distance before its release begins a drag of the
// item; short moves, releases, presses on buttons and TVS_DISABLEDRAGDROP do not.
TEST_F(TreeViewTest, DraggingAnItemReportsTheBeginning) {
    std::vector<NMTREEVIEW> begins;
    g_tree.answer = [&](NMHDR* nm) -> LRESULT {
        if (nm->code == TVN_BEGINDRAG)
            begins.push_back(*reinterpret_cast<NMTREEVIEW*>(nm));
        return 0;
    };
    // One more than the horizontal drag distance, the smallest move that must count. With a
    // distance of 4 it is 5.
    const int far = GetSystemMetrics(SM_CXDRAG) + 1;
    qvp::TestClock clock(5000);
    struct Case {
        const char* name;
        DWORD extra_style;
        bool on_button;
        std::vector<POINT> moves;  // offsets from the press, the button still down
        bool begins;
    };
    // Offsets are measured from the press and do not add up: {1, 1} then {0, far + 3} ends
    // straight below the press. In the short case the pointer is never more than 2 away from it.
    const Case cases[] = {
        {"moved past the drag distance", 0, false, {{far, 0}}, true},
        {"moved down past it", 0, false, {{1, 1}, {0, far + 3}}, true},
        {"short moves only", 0, false, {{1, 1}, {-1, 2}}, false},
        {"released where pressed", 0, false, {}, false},
        {"pressed on the expand button", 0, true, {{far, 0}}, false},
        {"TVS_DISABLEDRAGDROP", TVS_DISABLEDRAGDROP, false, {{far, 0}}, false},
    };
    const LONG_PTR style = GetWindowLongPtr(tree, GWL_STYLE);
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(markets));
    driver.RunUntilIdle();
    for (const Case& c : cases) {
        SetWindowLongPtr(tree, GWL_STYLE, style | c.extra_style);
        begins.clear();
        clock.advance(GetDoubleClickTime() + 10);  // each press a first click
        // Worked out anew for each case, after the rows have been put back. The button case opens
        // 上证 instead of dragging it, which is why the loop closes it again at the end.
        POINT press = c.on_button ? ButtonOf(shanghai) : Middle(ItemRect(shanghai, true));
        driver.Press(tree, press);
        driver.RunUntilIdle();
        POINT last = press;
        for (POINT m : c.moves) {
            last = POINT{press.x + m.x, press.y + m.y};
            driver.MoveTo(tree, last);
            driver.RunUntilIdle();
        }
        driver.Release(tree, last);
        driver.RunUntilIdle();
        // An assertion, because the checks below read the first entry.
        ASSERT_EQ(begins.size(), c.begins ? 1u : 0u) << c.name;
        if (c.begins) {
            EXPECT_EQ(begins[0].itemNew.hItem, shanghai) << c.name;
            EXPECT_EQ(begins[0].itemNew.lParam, 2) << c.name;
            EXPECT_EQ(begins[0].ptDrag.x, press.x) << "the drag starts where the press was: " << c.name;
            EXPECT_EQ(begins[0].ptDrag.y, press.y) << c.name;
        }
        // The mouse capture must be given up after the release, whether or not a drag began;
        // otherwise the next case's input would still go to the old holder.
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
        // Collapse again so that every case starts from the same rows.
        SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(shanghai));
        SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(markets));
        driver.RunUntilIdle();
    }
    SetWindowLongPtr(tree, GWL_STYLE, style);
}

}  // namespace tree_view_test
