// The tree view: items with images and check boxes under expandable parents, selection with its
// notifications, in-place label editing, keys, custom draw and scrolling by rows. Item handles
// are checked against the live items before use. UI thread only.
#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/controls/common_controls_internal.h"
#include "platform/controls/control_base.h"
#include "platform/controls/label_editor_internal.h"
#include "platform/controls/list_view.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/text_cut.h"
#include "platform/controls/tree_view.h"

namespace qvp::tree_view {

// One item of the tree, and also the hidden root that holds the top-level items. A node's address
// is its HTREEITEM, so a node must stay at the same address for as long as it exists.
struct Node {
    std::string text;
    // Set when the text was given as LPSTR_TEXTCALLBACK. The text field is then empty and TextOf
    // asks the parent window whenever the text is needed.
    bool callback_text = false;
    int image = 0;
    int selected_image = 0;
    int children_flag = 0;  // cChildren: 1 shows a button before any child is added
    // TVIS_ bits, with the state image index in bits 12 to 15. TVIS_SELECTED mirrors
    // TreeState::selected, and TVIS_EXPANDED is changed by Expand alone.
    UINT state = 0;
    LPARAM param = 0;
    // Not owned. It is null for the hidden root alone, which is how the walks up the tree know
    // where to stop.
    Node* parent = nullptr;
    // Owns the children, in display order. Inserting and sorting move the pointers and not the
    // nodes, so handles already given out stay valid.
    std::vector<std::unique_ptr<Node>> children;
};

// Runs between a click on the label of the selected item and the edit that click opens. A double
// click or the start of a drag kills it first.
constexpr UINT_PTR kTreeEditTimer = 0x5456;
constexpr int kTreeCheckSize = 13;

// The state of one tree window. The root owns the items; the other Node pointers here are
// borrowed, and ForgetSubtree clears those to the selection, the drop item and the edited item
// before a node is freed.
struct TreeState {
    Node root;
    std::set<const Node*> live;  // every item that exists, for checking handles
    // The caret item, or null. Select and Expand move it and keep the TVIS_SELECTED bit of the old
    // and the new item in step with it.
    Node* selected = nullptr;
    Node* hot_drop = nullptr;
    int top = 0;  // first visible row
    int scroll_x = 0;
    int indent = 19;
    // Row height in pixels, where 0 means not worked out yet. ItemHeight fills it on first use, so
    // a change of font or image list must set it back to 0.
    int item_height = 0;
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};  // borrowed
    HFONT font = nullptr;
    // CLR_DEFAULT stands for the system window colours, which BackOf and TextOfColor look up at
    // each use, so a change of the system colours is followed.
    COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT;
    // The open label editor and the item it edits. Both are set together in BeginEdit and cleared
    // together in EndEdit.
    HWND edit = nullptr;
    Node* edit_node = nullptr;
    // Tells the timer handler that the pending click may still open the editor. A double click or
    // a drag clears it along with the timer.
    bool edit_armed = false;
    // False between WM_SETREDRAW off and on. Refresh then does nothing, so filling the tree does
    // not walk all the rows for each item added.
    bool redraw = true;
    Node* drag_from = nullptr;  // pressed on, until the pointer moves far enough to drag it
    POINT drag_at{0, 0};
};

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

HTREEITEM HandleOf(const Node* n) {
    return reinterpret_cast<HTREEITEM>(const_cast<Node*>(n));
}

// Turns a handle from a message into a node, or null when no such item exists. The pointer is
// looked up in the live set without being read, so a handle to a deleted item is not followed. A
// null handle gives null, since null is not in the set.
Node* NodeOf(TreeState& s, HTREEITEM h) {
    auto* n = reinterpret_cast<Node*>(h);
    return s.live.count(n) ? n : nullptr;
}

HFONT FontOf(const TreeState& s) {
    return s.font ? s.font : GetDialogFont();
}

COLORREF BackOf(const TreeState& s) {
    return s.back == CLR_DEFAULT || s.back == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s.back;
}

COLORREF TextOfColor(const TreeState& s) {
    return s.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s.text;
}

// Depth of an item, counted without the hidden root. A top-level item has the root as parent and
// the root has none, so the loop does not run and the level is 0; its child is at level 1.
int LevelOf(const Node* n) {
    int level = 0;
    for (const Node* p = n->parent; p && p->parent; p = p->parent)
        ++level;
    return level;
}

// Also true for an item with no children yet whose flag promises some. Such an item shows a
// button, and the window can add the children while answering TVN_ITEMEXPANDING.
bool HasChildren(const Node* n) {
    return !n->children.empty() || n->children_flag == 1 || n->children_flag == I_CHILDRENCALLBACK;
}

bool Expanded(const Node* n) {
    return (n->state & TVIS_EXPANDED) != 0;
}

// Takes the tallest of the text, the image and the check box, each with a little room, and caches
// it. With a text height of 13 and 16-pixel images the text asks for 17 and the image for 18, so
// rows are 18 high.
int ItemHeight(HWND hwnd, TreeState& s) {
    if (s.item_height > 0)
        return s.item_height;
    const int text_height = FontHeightIn(hwnd, FontOf(s));
    int h = text_height + 4;
    int cx = 0, cy = 0;
    if (s.images[TVSIL_NORMAL] && ImageList_GetIconSize(s.images[TVSIL_NORMAL], &cx, &cy))
        h = std::max(h, cy + 2);
    if (StyleOf(hwnd) & TVS_CHECKBOXES)
        h = std::max(h, kTreeCheckSize + 3);
    s.item_height = h;
    return h;
}

// The rows shown now, in order: the root's children and the children of every expanded item.
std::vector<Node*> VisibleRows(TreeState& s) {
    std::vector<Node*> out;
    // A stack in place of recursion. Children are pushed last to first, so the first child is
    // popped next and a whole branch comes out before the item's next sibling.
    std::vector<Node*> stack;
    for (auto it = s.root.children.rbegin(); it != s.root.children.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        if (Expanded(n))
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(it->get());
    }
    return out;
}

// Row number counted from the top of the tree, not of the window. It is -1 when the item lies
// inside a collapsed branch.
int RowOf(TreeState& s, const Node* n) {
    std::vector<Node*> rows = VisibleRows(s);
    auto it = std::find(rows.begin(), rows.end(), n);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Whole rows that fit the client area. At least 1, so that paging and scroll limits still work in
// a window lower than one row.
int PerPage(HWND hwnd, TreeState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, static_cast<int>(r.bottom) / ItemHeight(hwnd, s));
}

// Where the parts of an item's row start: the button column, the check box, the image, the text.
struct RowLayout {
    int button_center = 0;
    // -1 means that the row has no such part; drawing and hit testing both check for a value of 0
    // or more.
    int check_left = -1;
    int image_left = -1;
    int text_left = 0;
};

// The one place that turns an item's level into x positions, shared by painting, hit testing and
// the label editor so that they agree. With indent 19, lines at the root, check boxes and 16-pixel
// images, an item at level 1 starts at 38: the button centre is 29, the check box 40, the image 56
// and the text 75.
RowLayout LayoutOf(HWND hwnd, TreeState& s, const Node* n) {
    RowLayout l;
    const bool at_root = (StyleOf(hwnd) & TVS_LINESATROOT) != 0;
    int x = (LevelOf(n) + (at_root ? 1 : 0)) * s.indent - s.scroll_x;
    // The button sits half an indent to the left of the item's own start. Without TVS_LINESATROOT
    // a top-level item starts at 0, so this falls left of the window, and DrawLinesAndButton draws
    // neither lines nor button there.
    l.button_center = x - s.indent / 2;
    x += 2;
    if (s.images[TVSIL_STATE] || (StyleOf(hwnd) & TVS_CHECKBOXES)) {
        l.check_left = x;
        int cx = kTreeCheckSize, cy = 0;
        if (s.images[TVSIL_STATE])
            ImageList_GetIconSize(s.images[TVSIL_STATE], &cx, &cy);
        x += cx + 3;
    }
    if (s.images[TVSIL_NORMAL]) {
        l.image_left = x;
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images[TVSIL_NORMAL], &cx, &cy);
        x += cx + 3;
    }
    l.text_left = x;
    return l;
}

// The item's text, asked of the parent with TVN_GETDISPINFO if it is a callback item. This can
// send a message, so the window's code may run during painting, measuring and sorting. The answer
// is copied before returning.
std::string TextOf(HWND hwnd, TreeState& s, Node* n) {
    (void)s;
    if (!n->callback_text)
        return n->text;
    char buffer[264] = {0};
    NMTVDISPINFO info;
    info.item.mask = TVIF_TEXT;
    info.item.hItem = HandleOf(n);
    info.item.pszText = buffer;
    // The window is told 260 although the buffer holds 264, and the read below stops at 260 as
    // well, so an answer that fills the buffer without a terminator is still bounded.
    info.item.cchTextMax = 260;
    info.item.lParam = n->param;
    SendNotify(hwnd, TVN_GETDISPINFO, &info.hdr);
    // LPSTR_TEXTCALLBACK is a marker and not a string address, so it must be ruled out before the
    // pointer is read as text.
    if (!info.item.pszText || info.item.pszText == LPSTR_TEXTCALLBACK)
        return {};
    if (info.item.pszText == buffer)
        return std::string(buffer, strnlen(buffer, 260));
    // The window may point to a string of its own instead of filling the buffer.
    return info.item.pszText;
}

int TextWidth(HWND hwnd, TreeState& s, Node* n) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    std::string t = TextOf(hwnd, s, n);
    SIZE size{};
    GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // The 6 pixels are 3 on either side of the text; DrawNode starts the text 3 pixels into the
    // rectangle this width gives.
    return static_cast<int>(size.cx) + 6;
}

// Client rectangle of a row. A row scrolled off the top gets negative coordinates: with top 5 and
// height 18, row 3 spans -36 to -18.
RECT RowRect(HWND hwnd, TreeState& s, int row) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int h = ItemHeight(hwnd, s);
    return RECT{0, (row - s.top) * h, client.right, (row - s.top + 1) * h};
}

void UpdateScrollBars(HWND hwnd, TreeState& s) {
    SCROLLINFO v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // The scroll range includes its end, so ten rows give 0 to 9. With the page size set as well,
    // the thumb stops where the last page is full.
    v.nMax = std::max(0, static_cast<int>(VisibleRows(s).size()) - 1);
    v.nPage = static_cast<UINT>(PerPage(hwnd, s));
    v.nPos = s.top;
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
}

// To be called after any change to the set of rows or their height. It brings top back into range,
// since a collapse or deletion may have left it past the end, then updates the scroll bar and asks
// for a repaint.
void Refresh(HWND hwnd, TreeState& s) {
    // With redraw off (a bulk fill) the rows and scroll bar are worked out once it is back on.
    if (!s.redraw)
        return;
    const int rows = static_cast<int>(VisibleRows(s).size());
    // The last allowed top row leaves a full page below it: ten rows with four to a page give at
    // most 6. When all rows fit, the limit is 0.
    s.top = std::clamp(s.top, 0, std::max(0, rows - PerPage(hwnd, s)));
    UpdateScrollBars(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls so that the given row comes first. Callers may pass a value out of range, such as the
// row count for the end, because it is clamped here.
void SetTop(HWND hwnd, TreeState& s, int top) {
    const int rows = static_cast<int>(VisibleRows(s).size());
    top = std::clamp(top, 0, std::max(0, rows - PerPage(hwnd, s)));
    if (top == s.top)
        return;
    s.top = top;
    Refresh(hwnd, s);
}

// ---------------------------------------------------------------------------------------------
// Notifications, expansion and selection
// ---------------------------------------------------------------------------------------------

TVITEM ItemRecord(const Node* n) {
    TVITEM item;
    if (!n)
        return item;
    // The text is left out of the mask, so the record costs no callback; the label editing code
    // adds TVIF_TEXT itself. A null node gives a default record with nothing filled in.
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = HandleOf(n);
    item.state = n->state;
    item.stateMask = 0xFFFF;
    item.lParam = n->param;
    item.iImage = n->image;
    item.iSelectedImage = n->selected_image;
    return item;
}

// Sends a tree notification to the parent and returns its answer. For the "-ING" codes a nonzero
// answer refuses the change, which the callers must check before altering anything.
LRESULT NotifyTree(HWND hwnd, UINT code, UINT action, const Node* old_node, const Node* new_node) {
    NMTREEVIEW nm;
    nm.action = action;
    nm.itemOld = ItemRecord(old_node);
    nm.itemNew = ItemRecord(new_node);
    return SendNotify(hwnd, code, &nm.hdr);
}

void EndEdit(HWND hwnd, TreeState& s, bool save);

// Opens, closes or toggles an item. Returns true if it already is in the state asked for, without
// notifying, and false for a null item, for opening one with no children, or when the window
// refuses. TVN_ITEMEXPANDING goes out before the state changes and TVN_ITEMEXPANDED once the rows
// and scroll bar are up to date.
bool Expand(HWND hwnd, TreeState& s, Node* n, UINT code) {
    if (!n)
        return false;
    const bool open = Expanded(n);
    bool want = code == TVE_TOGGLE ? !open : code == TVE_EXPAND;
    if ((code & 0x3) == 0)
        return false;
    if (want == open)
        return true;
    if (want && !HasChildren(n))
        return false;
    if (NotifyTree(hwnd, TVN_ITEMEXPANDING, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, n))
        return false;
    // The window may have deleted the item while handling the notification, so it is looked up
    // again before its state is touched.
    if (!s.live.count(n))
        return false;
    // The editor is placed at a fixed position over its row, and the rows are about to move.
    if (s.edit)
        EndEdit(hwnd, s, true);
    if (want)
        n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        n->state &= ~TVIS_EXPANDED;
    // The selection may not hide inside a collapsed branch.
    if (!want && s.selected) {
        // If the collapsing item is an ancestor of the selection, the selection moves to that
        // item. This goes past Select, so TVN_SELCHANGING is not sent and the window cannot refuse
        // it; it hears of it through TVN_SELCHANGED.
        for (Node* p = s.selected->parent; p; p = p->parent)
            if (p == n) {
                Node* old_sel = s.selected;
                old_sel->state &= ~TVIS_SELECTED;
                s.selected = n;
                n->state |= TVIS_SELECTED;
                NotifyTree(hwnd, TVN_SELCHANGED, TVC_UNKNOWN, old_sel, n);
                break;
            }
    }
    Refresh(hwnd, s);
    NotifyTree(hwnd, TVN_ITEMEXPANDED, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, n);
    return true;
}

// Opens the collapsed ancestors, then scrolls by the least amount that shows the row. Opening
// sends the usual notifications and can be refused.
void EnsureVisible(HWND hwnd, TreeState& s, Node* n) {
    for (Node* p = n->parent; p && p != &s.root; p = p->parent)
        if (!Expanded(p))
            Expand(hwnd, s, p, TVE_EXPAND);
    const int row = RowOf(s, n);
    // An ancestor stayed closed, so the item has no row to scroll to.
    if (row < 0)
        return;
    const int per_page = PerPage(hwnd, s);
    // A row above the window becomes the first, one below it becomes the last. With five rows to a
    // page and top 0, row 7 gives top 3, showing rows 3 to 7.
    if (row < s.top)
        SetTop(hwnd, s, row);
    else if (row >= s.top + per_page)
        SetTop(hwnd, s, row - per_page + 1);
}

// Moves the selection, or clears it when the item is null. Choosing the item already selected
// succeeds without notifying. The window may refuse through TVN_SELCHANGING; TVN_SELCHANGED is
// sent last, when the tree already answers with the new selection.
bool Select(HWND hwnd, TreeState& s, Node* n, UINT cause) {
    if (n == s.selected)
        return true;
    if (NotifyTree(hwnd, TVN_SELCHANGING, cause, s.selected, n))
        return false;
    // The handler of TVN_SELCHANGING may have deleted the new item or the old one, so both are
    // checked against the live items before their state is written.
    if (n && !s.live.count(n))
        return false;
    Node* old_sel = s.live.count(s.selected) ? s.selected : nullptr;
    if (old_sel)
        old_sel->state &= ~TVIS_SELECTED;
    s.selected = n;
    if (n) {
        n->state |= TVIS_SELECTED;
        EnsureVisible(hwnd, s, n);
    }
    if (s.redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
    NotifyTree(hwnd, TVN_SELCHANGED, cause, old_sel, n);
    return true;
}

// Flips between state image 1, unchecked, and 2, checked. An index other than 2 becomes 2, so an
// item without a state image ends up checked: 0x1000 turns into 0x2000, and 0x2000 back into
// 0x1000.
void ToggleCheck(HWND hwnd, TreeState& s, Node* n) {
    UINT image = (n->state & TVIS_STATEIMAGEMASK) >> 12;
    n->state = (n->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
    if (s.redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// ---------------------------------------------------------------------------------------------
// Inserting, deleting, sorting
// ---------------------------------------------------------------------------------------------

void ApplyItem(Node* n, const TVITEM& in) {
    if (in.mask & TVIF_TEXT) {
        n->callback_text = in.pszText == LPSTR_TEXTCALLBACK;
        n->text = n->callback_text || !in.pszText ? std::string() : std::string(in.pszText);
    }
    if (in.mask & TVIF_IMAGE)
        n->image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE)
        n->selected_image = in.iSelectedImage;
    if (in.mask & TVIF_CHILDREN)
        n->children_flag = in.cChildren;
    if (in.mask & TVIF_PARAM)
        n->param = in.lParam;
    if (in.mask & TVIF_STATE) {
        // Selection and expansion go through their own calls, which notify.
        const UINT mask = in.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
        // Bits outside the mask keep their value, so a caller can change the check state without
        // disturbing bold, for example.
        n->state = (n->state & ~mask) | (in.state & mask);
    }
}

// Adds an item and returns its node, or null if the parent's handle is not a live item. A null
// parent means the top level.
Node* Insert(HWND hwnd, TreeState& s, const TVINSERTSTRUCT& in) {
    Node* parent = in.hParent == nullptr || in.hParent == TVI_ROOT ? &s.root : NodeOf(s, in.hParent);
    if (!parent)
        return nullptr;
    auto node = std::make_unique<Node>();
    node->parent = parent;
    // Set before ApplyItem, so that an item starts unchecked unless its own state says otherwise.
    if (StyleOf(hwnd) & TVS_CHECKBOXES)
        node->state = INDEXTOSTATEIMAGEMASK(1);
    ApplyItem(node.get(), in.item);
    auto& siblings = parent->children;
    // The end is the starting choice, and it stands for TVI_LAST, for null and for a handle that
    // is not among this parent's children.
    size_t at = siblings.size();
    if (in.hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (in.hInsertAfter == TVI_SORT) {
        at = 0;
        // Passes over siblings that compare equal, so a new item goes after those with the same
        // text. Case is ignored: "b" added to "A" and "C" lands at 1. This relies on the siblings
        // being sorted already, and callback items compare as empty text.
        while (at < siblings.size() && strcasecmp(siblings[at]->text.c_str(), node->text.c_str()) <= 0)
            ++at;
    } else if (in.hInsertAfter != TVI_LAST && in.hInsertAfter != nullptr) {
        for (size_t i = 0; i < siblings.size(); ++i)
            if (HandleOf(siblings[i].get()) == in.hInsertAfter)
                at = i + 1;
    }
    // Taken before the move below, which leaves the unique_ptr empty.
    Node* raw = node.get();
    siblings.insert(siblings.begin() + static_cast<ptrdiff_t>(at), std::move(node));
    s.live.insert(raw);
    Refresh(hwnd, s);
    return raw;
}

// Announces and unregisters a branch, children before their parent, without freeing it. The caller
// then frees the nodes by removing them from the parent's list. They must still exist here,
// because TVN_DELETEITEM carries the item's data so that the window can release what its lParam
// refers to.
void ForgetSubtree(HWND hwnd, TreeState& s, Node* n) {
    for (auto& c : n->children)
        ForgetSubtree(hwnd, s, c.get());
    NotifyTree(hwnd, TVN_DELETEITEM, 0, n, nullptr);
    if (s.selected == n)
        s.selected = nullptr;
    if (s.hot_drop == n)
        s.hot_drop = nullptr;
    // The edit is cancelled while the item is still in the live set, so the window also gets its
    // TVN_ENDLABELEDIT, with no text.
    if (s.edit_node == n)
        EndEdit(hwnd, s, false);
    s.live.erase(n);
}

bool Delete(HWND hwnd, TreeState& s, HTREEITEM h) {
    // Both a null handle and TVI_ROOT empty the whole tree; the hidden root itself stays.
    if (h == TVI_ROOT || h == nullptr) {
        for (auto& c : s.root.children)
            ForgetSubtree(hwnd, s, c.get());
        s.root.children.clear();
        s.top = 0;
        Refresh(hwnd, s);
        return true;
    }
    Node* n = NodeOf(s, h);
    if (!n)
        return false;
    const bool had_selection = s.selected != nullptr;
    ForgetSubtree(hwnd, s, n);
    // The node's parent can still be read here because the node is freed by the erase that follows
    // and not before.
    auto& siblings = n->parent->children;
    siblings.erase(
        std::find_if(siblings.begin(), siblings.end(), [n](const auto& p) { return p.get() == n; }));
    // The selected item was in the deleted branch. No other item is chosen in its place, so the
    // window is told of a change to nothing.
    if (had_selection && !s.selected)
        NotifyTree(hwnd, TVN_SELCHANGED, TVC_UNKNOWN, nullptr, nullptr);
    Refresh(hwnd, s);
    return true;
}

// Sorts one level, or the whole branch with recurse, including children that are collapsed. The
// sort is stable, so items that compare equal keep their order. The caller's function gets the
// items' lParam values; without one the texts are compared ignoring case, which asks the window
// for callback texts at each comparison.
void SortChildren(HWND hwnd, TreeState& s, Node* parent, bool recurse, PFNTVCOMPARE compare, LPARAM data) {
    std::stable_sort(parent->children.begin(), parent->children.end(), [&](const auto& a, const auto& b) {
        if (compare)
            return compare(a->param, b->param, data) < 0;
        return strcasecmp(TextOf(hwnd, s, a.get()).c_str(), TextOf(hwnd, s, b.get()).c_str()) < 0;
    });
    if (recurse)
        for (auto& c : parent->children)
            SortChildren(hwnd, s, c.get(), true, compare, data);
}

// ---------------------------------------------------------------------------------------------
// Painting and hit testing
// ---------------------------------------------------------------------------------------------

LRESULT CustomDraw(HWND hwnd, HDC dc, DWORD stage, const RECT& rc, const Node* n, UINT item_state,
                   COLORREF* text, COLORREF* back) {
    NMTVCUSTOMDRAW cd;
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    // The item's handle, so that the window can use it in further messages.
    cd.nmcd.dwItemSpec = reinterpret_cast<uintptr_t>(n);
    cd.nmcd.uItemState = item_state;
    cd.nmcd.lItemlParam = n ? n->param : 0;
    cd.clrText = text ? *text : 0;
    cd.clrTextBk = back ? *back : 0;
    cd.iLevel = n ? LevelOf(n) : 0;
    LRESULT r = SendNotify(hwnd, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (text)
        *text = cd.clrText;
    if (back)
        *back = cd.clrTextBk;
    return r;
}

void FillWith(HDC dc, const RECT& r, COLORREF color) {
    COLORREF old = SetBkColor(dc, color);
    // An opaque text output with no characters fills the rectangle with the background colour,
    // which saves creating a brush. The previous colour is put back for the text that follows.
    ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

// Draws the part of the connecting lines that falls in this row, then the button over them. Each
// row is complete by itself, so rows can be repainted separately and the lines still meet at their
// edges.
void DrawLinesAndButton(HWND hwnd, HDC dc, TreeState& s, const Node* n, const RECT& row, const RowLayout& l) {
    const DWORD style = StyleOf(hwnd);
    const int cy = static_cast<int>(row.top + row.bottom) / 2;
    const bool at_root_level = n->parent == &s.root;
    if ((style & TVS_HASLINES) && (!at_root_level || (style & TVS_LINESATROOT))) {
        HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, l.button_center, cy, nullptr);
        LineTo(dc, l.button_center + s.indent / 2, cy);
        const auto& siblings = n->parent->children;
        const bool last = !siblings.empty() && siblings.back().get() == n;
        // The very first item has nothing above it, so its vertical line starts at the middle of
        // the row. In the same way the line of a last sibling ends at the middle, which makes the
        // corner.
        const bool first_of_all = at_root_level && siblings.front().get() == n;
        MoveToEx(dc, l.button_center, first_of_all ? cy : static_cast<int>(row.top), nullptr);
        LineTo(dc, l.button_center, last ? cy : static_cast<int>(row.bottom));
        // The lines of the ancestors that have siblings still to come pass through this row.
        int x = l.button_center;
        for (const Node* p = n->parent; p && p != &s.root; p = p->parent) {
            // One indent to the left per ancestor, which is that ancestor's own button centre. A
            // line is drawn there while siblings follow below; for the last sibling the column
            // stays empty.
            x -= s.indent;
            const auto& ps = p->parent->children;
            if (ps.back().get() != p && (p->parent != &s.root || (style & TVS_LINESATROOT))) {
                MoveToEx(dc, x, row.top, nullptr);
                LineTo(dc, x, row.bottom);
            }
        }
        // The pen must be out of the device context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    if ((style & TVS_HASBUTTONS) && HasChildren(n) && (!at_root_level || (style & TVS_LINESATROOT))) {
        // Nine pixels square around the centre. It is filled first to cover the lines that cross
        // there.
        RECT box{l.button_center - 4, cy - 4, l.button_center + 5, cy + 5};
        FillWith(dc, box, GetSysColor(COLOR_WINDOW));
        FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, l.button_center - 2, cy, nullptr);
        // LineTo leaves out its end point, so the stroke runs from -2 to +2, five pixels. A closed
        // item gets a matching vertical stroke, which turns the minus into a plus.
        LineTo(dc, l.button_center + 3, cy);
        if (!Expanded(n)) {
            MoveToEx(dc, l.button_center, cy - 2, nullptr);
            LineTo(dc, l.button_center, cy + 3);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

// Paints one row: background, lines and button, check box, image, then the label. pre is the
// window's answer to the stage for the whole control and decides whether it is asked about single
// items.
void DrawNode(HWND hwnd, HDC dc, TreeState& s, Node* n, const RECT& row, LRESULT pre) {
    const bool focused = GetFocus() == hwnd;
    // An unfocused tree hides its selection unless TVS_SHOWSELALWAYS is set, and then shows it in
    // the button colours. A drop target is highlighted whatever the focus.
    bool selected = (n->state & TVIS_SELECTED) && (focused || (StyleOf(hwnd) & TVS_SHOWSELALWAYS));
    selected = selected || (n->state & TVIS_DROPHILITED);
    COLORREF text = TextOfColor(s), back = BackOf(s);
    if (selected) {
        text = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        back = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    }
    LRESULT answer = CDRF_DODEFAULT;
    if (pre & CDRF_NOTIFYITEMDRAW) {
        // Asked before anything is drawn. The row is filled right after this, so a window that
        // paints the item itself must answer CDRF_SKIPDEFAULT to keep its drawing.
        answer = CustomDraw(hwnd, dc, CDDS_ITEMPREPAINT, row, n, selected ? CDIS_SELECTED : 0, &text, &back);
        if (answer & CDRF_SKIPDEFAULT)
            return;
    }
    FillWith(dc, row, BackOf(s));
    RowLayout l = LayoutOf(hwnd, s, n);
    DrawLinesAndButton(hwnd, dc, s, n, row, l);
    const int cy = static_cast<int>(row.top + row.bottom) / 2;
    if (l.check_left >= 0) {
        // State images count from 1 and 0 means none, hence the minus one when drawing from the
        // list. Without a list the standard check box is drawn, ticked for 2.
        const int image = static_cast<int>((n->state & TVIS_STATEIMAGEMASK) >> 12);
        if (s.images[TVSIL_STATE]) {
            int cx = 0, ih = 0;
            ImageList_GetIconSize(s.images[TVSIL_STATE], &cx, &ih);
            if (image > 0)
                ImageList_Draw(s.images[TVSIL_STATE], image - 1, dc, l.check_left, cy - ih / 2,
                               ILD_TRANSPARENT);
        } else if (image > 0) {
            RECT box{l.check_left, cy - kTreeCheckSize / 2, l.check_left + kTreeCheckSize,
                     cy - kTreeCheckSize / 2 + kTreeCheckSize};
            DrawFrameControl(dc, &box, DFC_BUTTON,
                             DFCS_BUTTONCHECK | DFCS_FLAT | (image == 2 ? DFCS_CHECKED : 0));
        }
    }
    if (l.image_left >= 0) {
        int cx = 0, ih = 0;
        ImageList_GetIconSize(s.images[TVSIL_NORMAL], &cx, &ih);
        // Follows the selection itself and not the highlight, so the selected image also shows
        // while the tree has no focus.
        const int image = (n->state & TVIS_SELECTED) ? n->selected_image : n->image;
        if (image >= 0)
            ImageList_Draw(s.images[TVSIL_NORMAL], image, dc, l.image_left, cy - ih / 2, ILD_TRANSPARENT);
    }
    const std::string label = TextOf(hwnd, s, n);
    RECT text_rect{l.text_left, row.top + 1, l.text_left + TextWidth(hwnd, s, n), row.bottom - 1};
    if (StyleOf(hwnd) & TVS_FULLROWSELECT)
        text_rect.right = row.right;
    // The row already has the normal background, so the label needs its own fill for a highlight
    // or for a colour the window set in custom draw.
    if (selected || back != BackOf(s))
        FillWith(dc, text_rect, back);
    SetTextColor(dc, text);
    HFONT bold = nullptr;
    if (n->state & TVIS_BOLD) {
        LOGFONTA lf{};
        GetObject(FontOf(s), sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        bold = CreateFontIndirect(&lf);
        SelectObject(dc, bold);
    }
    RECT inner{text_rect.left + 3, text_rect.top, text_rect.right, text_rect.bottom};
    DrawText(dc, label.c_str(), static_cast<int>(label.size()), &inner,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (bold) {
        // The bold font has to be replaced in the device context before it can be deleted.
        SelectObject(dc, FontOf(s));
        DeleteObject(bold);
    }
    if (focused && (n->state & TVIS_SELECTED)) {
        SetTextColor(dc, RGB(0, 0, 0));
        DrawFocusRect(dc, &text_rect);
    }
    if (answer & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(hwnd, dc, CDDS_ITEMPOSTPAINT, row, n, selected ? CDIS_SELECTED : 0, nullptr, nullptr);
}

// Draws the rows that touch the clip rectangle and fills what is left below them. Passed to
// HandleItemViewMessage in OnMessage, which is why it looks up the state from the window.
void Paint(HWND hwnd, HDC dc, const RECT& clip) {
    TreeState& s = *ControlStateOf<TreeState>(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ old_font = SelectObject(dc, FontOf(s));
    SetBkMode(dc, TRANSPARENT);
    const LRESULT pre = CustomDraw(hwnd, dc, CDDS_PREPAINT, client, nullptr, 0, nullptr, nullptr);
    const std::vector<Node*> rows = VisibleRows(s);
    const int h = ItemHeight(hwnd, s);
    int y = 0;
    // y advances in the loop header, so rows skipped above the clip still take up their height.
    // With rows 18 high and a clip starting at 40, the first two are skipped and the third, 36 to
    // 54, is the first drawn.
    for (int r = s.top; r < static_cast<int>(rows.size()) && y < clip.bottom; ++r, y += h) {
        RECT row{0, y, client.right, y + h};
        if (row.bottom <= clip.top)
            continue;
        // Selected again for each row, because custom draw may have left another font in the
        // device context.
        SelectObject(dc, FontOf(s));
        DrawNode(hwnd, dc, s, rows[static_cast<size_t>(r)], row, pre);
    }
    if (y < clip.bottom)
        FillWith(dc, RECT{clip.left, std::max<LONG>(y, clip.top), clip.right, clip.bottom}, BackOf(s));
    if (pre & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(hwnd, dc, CDDS_POSTPAINT, client, nullptr, 0, nullptr, nullptr);
    SelectObject(dc, old_font);
}

// Finds the item and the part of its row under a point, using the same layout as painting. Above,
// below and past the last row no item is returned.
TVHITTESTINFO HitTest(HWND hwnd, TreeState& s, POINT pt) {
    TVHITTESTINFO hit;
    hit.pt = pt;
    RECT client;
    GetClientRect(hwnd, &client);
    if (pt.y < 0) {
        hit.flags = TVHT_ABOVE;
        return hit;
    }
    if (pt.y >= client.bottom) {
        hit.flags = TVHT_BELOW;
        return hit;
    }
    const std::vector<Node*> rows = VisibleRows(s);
    // With top 5 and rows 18 high, y 40 is the third row shown, so row 7.
    const int r = s.top + static_cast<int>(pt.y) / ItemHeight(hwnd, s);
    if (r >= static_cast<int>(rows.size())) {
        hit.flags = TVHT_NOWHERE;
        return hit;
    }
    Node* n = rows[static_cast<size_t>(r)];
    hit.hItem = HandleOf(n);
    const RowLayout l = LayoutOf(hwnd, s, n);
    // The target reaches 6 pixels from the centre while the drawn box reaches 4, which makes it
    // easier to hit. It is tested first, so it wins where it overlaps a neighbouring part.
    if (HasChildren(n) && std::abs(pt.x - l.button_center) <= 6 && (StyleOf(hwnd) & TVS_HASBUTTONS))
        hit.flags = TVHT_ONITEMBUTTON;
    else if (l.check_left >= 0 && pt.x >= l.check_left &&
             pt.x < (l.image_left >= 0 ? l.image_left : l.text_left))
        hit.flags = TVHT_ONITEMSTATEICON;
    else if (l.image_left >= 0 && pt.x >= l.image_left && pt.x < l.text_left)
        hit.flags = TVHT_ONITEMICON;
    else if (pt.x >= l.text_left && pt.x < l.text_left + TextWidth(hwnd, s, n))
        hit.flags = TVHT_ONITEMLABEL;
    else if (pt.x < (l.check_left >= 0 ? l.check_left : l.text_left))
        hit.flags = TVHT_ONITEMINDENT;
    else
        hit.flags = TVHT_ONITEMRIGHT;
    // With full row selection the space after the text acts as the label, so a click there selects
    // the item.
    if ((StyleOf(hwnd) & TVS_FULLROWSELECT) && hit.flags == TVHT_ONITEMRIGHT)
        hit.flags = TVHT_ONITEMLABEL;
    return hit;
}

// ---------------------------------------------------------------------------------------------
// Label editing
// ---------------------------------------------------------------------------------------------

void EndEdit(HWND hwnd, TreeState& s, bool save) {
    HWND edit = s.edit;
    if (!edit)
        return;
    Node* n = s.edit_node;
    // Cleared before any message is sent. The notification, the change of focus and the
    // destruction below can lead back here, and the second call must find no editor.
    s.edit = nullptr;
    s.edit_node = nullptr;
    // Read now, while the editor window still exists.
    std::string text = WindowTextOf(edit);
    if (n && s.live.count(n)) {
        NMTVDISPINFO info;
        info.item = ItemRecord(n);
        info.item.mask |= TVIF_TEXT;
        info.item.pszText = save ? text.data() : nullptr;
        info.item.cchTextMax = static_cast<int>(text.size()) + 1;
        const bool accepted = SendNotify(hwnd, TVN_ENDLABELEDIT, &info.hdr) != 0;
        if (save && accepted && s.live.count(n) && !n->callback_text)
            n->text = text;
        if (s.redraw)
            InvalidateRect(hwnd, nullptr, TRUE);
    }
    // Focus returns to the tree if the editor had it; if the user has already moved elsewhere, it
    // is left there.
    if (GetFocus() == edit)
        SetFocus(hwnd);
    DestroyWindow(edit);
}

// The callback handed to CreateLabelEditor. A call from an editor that is no longer the current
// one is ignored, so a late message cannot end a newer edit.
void EndEditFrom(HWND hwnd, HWND editor, bool save) {
    TreeState* s = ControlStateOf<TreeState>(hwnd);
    if (s && s->edit == editor)
        EndEdit(hwnd, *s, save);
}

// Opens the editor over an item's label and returns its window, or null if there is no item, the
// item has no row, or the window refuses. An edit still open is saved first. The item is selected
// and scrolled into view before its rectangle is worked out, since both can move the rows.
HWND BeginEdit(HWND hwnd, TreeState& s, Node* n) {
    if (s.edit)
        EndEdit(hwnd, s, true);
    if (!n)
        return nullptr;
    SetFocus(hwnd);
    Select(hwnd, s, n, TVC_UNKNOWN);
    EnsureVisible(hwnd, s, n);
    // Paints the tree at its new position now, before the editor is laid over it.
    UpdateWindow(hwnd);
    const int row = RowOf(s, n);
    if (row < 0)
        return nullptr;
    RECT r = RowRect(hwnd, s, row);
    const RowLayout l = LayoutOf(hwnd, s, n);
    // Leaves 40 pixels for typing beyond the present text and is at least 80 wide: a text width of
    // 20 gives 80, one of 100 gives 140.
    RECT edit_rect{l.text_left, r.top,
                   std::max<LONG>(l.text_left + TextWidth(hwnd, s, n) + 40, l.text_left + 80), r.bottom};
    std::string text = TextOf(hwnd, s, n);
    HWND edit = CreateLabelEditor(hwnd, edit_rect, text, FontOf(s), &EndEditFrom);
    if (!edit)
        return nullptr;
    // Set before the notification, so that TVM_GETEDITCONTROL already works while the window
    // handles TVN_BEGINLABELEDIT.
    s.edit = edit;
    s.edit_node = n;
    NMTVDISPINFO info;
    info.item = ItemRecord(n);
    info.item.mask |= TVIF_TEXT;
    info.item.pszText = text.data();
    // A nonzero answer refuses the edit. The state is cleared first, so that destroying the editor
    // does not count as ending an edit.
    if (SendNotify(hwnd, TVN_BEGINLABELEDIT, &info.hdr)) {
        s.edit = nullptr;
        s.edit_node = nullptr;
        DestroyWindow(edit);
        return nullptr;
    }
    // The window may have ended this edit from within its handler, and the editor is then gone
    // already.
    if (s.edit != edit)
        return nullptr;
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    return edit;
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

LRESULT OnKey(HWND hwnd, TreeState& s, WPARAM vk) {
    NMTVKEYDOWN nm;
    nm.wVKey = static_cast<WORD>(vk);
    SendNotify(hwnd, TVN_KEYDOWN, &nm.hdr);
    std::vector<Node*> rows = VisibleRows(s);
    if (rows.empty())
        return 0;
    int row = s.selected ? RowOf(s, s.selected) : -1;
    // Selects by row number, clamped to the first and last row, so the cases below need no limits
    // of their own.
    auto go = [&](int r) {
        Select(hwnd, s, rows[static_cast<size_t>(std::clamp(r, 0, static_cast<int>(rows.size()) - 1))],
               TVC_BYKEYBOARD);
    };
    Node* n = s.selected;
    switch (vk) {
        case VK_UP:
            go(row < 0 ? 0 : row - 1);
            break;
        case VK_DOWN:
            go(row < 0 ? 0 : row + 1);
            break;
        case VK_HOME:
            go(0);
            break;
        case VK_END:
            go(static_cast<int>(rows.size()) - 1);
            break;
        case VK_PRIOR:
            // Pages by one row less than fits, so one row of the old page stays in view. With five
            // to a page, row 7 goes up to 3 or down to 11.
            go(row - PerPage(hwnd, s) + 1);
            break;
        case VK_NEXT:
            go(row + PerPage(hwnd, s) - 1);
            break;
        case VK_LEFT:
            // Left closes an open item and, on a closed one, goes to the parent. The hidden root
            // is not a parent one can go to.
            if (n && Expanded(n))
                Expand(hwnd, s, n, TVE_COLLAPSE);
            else if (n && n->parent != &s.root)
                Select(hwnd, s, n->parent, TVC_BYKEYBOARD);
            break;
        case VK_RIGHT:
            // Right opens a closed item and, on an open one, goes to the first child.
            if (n && HasChildren(n) && !Expanded(n))
                Expand(hwnd, s, n, TVE_EXPAND);
            else if (n && !n->children.empty())
                Select(hwnd, s, n->children.front().get(), TVC_BYKEYBOARD);
            break;
        case VK_ADD:
            if (n)
                Expand(hwnd, s, n, TVE_EXPAND);
            break;
        case VK_SUBTRACT:
            if (n)
                Expand(hwnd, s, n, TVE_COLLAPSE);
            break;
        case VK_SPACE:
            if (n && (StyleOf(hwnd) & TVS_CHECKBOXES))
                ToggleCheck(hwnd, s, n);
            break;
        case VK_RETURN: {
            NMHDR plain;
            SendNotify(hwnd, NM_RETURN, &plain);
            break;
        }
        case VK_F1 + 1:  // F2
            if (n && (StyleOf(hwnd) & TVS_EDITLABELS))
                BeginEdit(hwnd, s, n);
            break;
        default:
            break;
    }
    return 0;
}

LRESULT OnMouse(HWND hwnd, TreeState& s, UINT message, LPARAM lparam) {
    const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    TVHITTESTINFO hit = HitTest(hwnd, s, pt);
    Node* n = NodeOf(s, hit.hItem);
    switch (message) {
        case WM_LBUTTONDOWN: {
            if (s.edit)
                EndEdit(hwnd, s, true);
            KillTimer(hwnd, kTreeEditTimer);
            // Read before the focus is taken. A click that merely brings the focus to the tree
            // must not start an edit.
            const bool had_focus = GetFocus() == hwnd;
            SetFocus(hwnd);
            NMHDR click;
            if (!n) {
                SendNotify(hwnd, NM_CLICK, &click);
                return 0;
            }
            if (hit.flags & TVHT_ONITEMBUTTON) {
                Expand(hwnd, s, n, TVE_TOGGLE);
            } else if (hit.flags & TVHT_ONITEMSTATEICON) {
                ToggleCheck(hwnd, s, n);
            } else if (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) {
                // Worked out before Select, which would make the clicked item the selected one and
                // so turn a first click into an edit click.
                const bool edit_click = had_focus && n == s.selected && (StyleOf(hwnd) & TVS_EDITLABELS) &&
                                        (hit.flags & TVHT_ONITEMLABEL);
                Select(hwnd, s, n, TVC_BYMOUSE);
                if (edit_click) {
                    s.edit_armed = true;
                    // Waits for the double-click time, so that a second press can still turn this
                    // click into a double click, which stops the timer.
                    SetTimer(hwnd, kTreeEditTimer, GetDoubleClickTime(), nullptr);
                }
                // The press may become a drag of the item: the capture sees the pointer's moves.
                if (!(StyleOf(hwnd) & TVS_DISABLEDRAGDROP) && s.live.count(n)) {
                    s.drag_from = n;
                    s.drag_at = pt;
                    SetCapture(hwnd);
                }
            }
            SendNotify(hwnd, NM_CLICK, &click);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!s.drag_from || GetCapture() != hwnd)
                return 0;
            // Within the system's drag distance in both directions the press still counts as a
            // click.
            if (std::abs(pt.x - s.drag_at.x) <= GetSystemMetrics(SM_CXDRAG) &&
                std::abs(pt.y - s.drag_at.y) <= GetSystemMetrics(SM_CYDRAG))
                return 0;
            Node* dragged = s.live.count(s.drag_from) ? s.drag_from : nullptr;
            // Cleared before the capture is released, because the release sends WM_CAPTURECHANGED,
            // which comes back to this function. The pending edit is dropped too, since the click
            // has become a drag.
            s.drag_from = nullptr;
            KillTimer(hwnd, kTreeEditTimer);
            s.edit_armed = false;
            ReleaseCapture();
            if (dragged) {
                // The parent takes the drag from here (its own capture and image list).
                NMTREEVIEW nm;
                nm.action = 0;
                nm.itemNew = ItemRecord(dragged);
                // The point where the button went down, not where the pointer is now.
                nm.ptDrag = s.drag_at;
                SendNotify(hwnd, TVN_BEGINDRAG, &nm.hdr);
            }
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (s.drag_from) {
                // The press ends without a drag. The capture is released when the button came up;
                // after WM_CAPTURECHANGED it has already gone elsewhere.
                s.drag_from = nullptr;
                if (message == WM_LBUTTONUP && GetCapture() == hwnd)
                    ReleaseCapture();
            }
            return 0;
        case WM_LBUTTONDBLCLK: {
            KillTimer(hwnd, kTreeEditTimer);
            s.edit_armed = false;
            NMHDR dbl;
            // A nonzero answer means that the window has dealt with the double click, and the item
            // is then not toggled. The item is also checked again, as the handler may have deleted
            // it.
            const bool handled = SendNotify(hwnd, NM_DBLCLK, &dbl) != 0;
            if (n && s.live.count(n) && !handled && (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)))
                Expand(hwnd, s, n, TVE_TOGGLE);
            return 0;
        }
        case WM_RBUTTONDOWN:
            SetFocus(hwnd);
            if (n)
                s.hot_drop = n;
            return 0;
        case WM_RBUTTONUP: {
            s.hot_drop = nullptr;
            NMHDR rc;
            if (!SendNotify(hwnd, NM_RCLICK, &rc))
                return DefWindowProc(hwnd, message, 0, lparam);
            return 0;
        }
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

Node* NextOf(TreeState& s, Node* n, UINT code) {
    switch (code) {
        case TVGN_ROOT:
            return s.root.children.empty() ? nullptr : s.root.children.front().get();
        case TVGN_CARET:
            return s.selected;
        case TVGN_DROPHILITE:
            for (const Node* p : s.live)
                if (p->state & TVIS_DROPHILITED)
                    return const_cast<Node*>(p);
            return nullptr;
        case TVGN_FIRSTVISIBLE: {
            std::vector<Node*> rows = VisibleRows(s);
            return s.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(s.top)] : nullptr;
        }
        case TVGN_LASTVISIBLE: {
            std::vector<Node*> rows = VisibleRows(s);
            // The last row of the expanded tree, which may lie below the window.
            return rows.empty() ? nullptr : rows.back();
        }
        default:
            break;
    }
    if (!n)
        return nullptr;
    switch (code) {
        case TVGN_PARENT:
            // Top-level items report no parent, so the hidden root is not exposed through a
            // handle.
            return n->parent == &s.root ? nullptr : n->parent;
        case TVGN_CHILD:
            return n->children.empty() ? nullptr : n->children.front().get();
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
            auto& sib = n->parent->children;
            auto it = std::find_if(sib.begin(), sib.end(), [n](const auto& p) { return p.get() == n; });
            if (code == TVGN_NEXT)
                return it + 1 < sib.end() ? (it + 1)->get() : nullptr;
            return it > sib.begin() ? (it - 1)->get() : nullptr;
        }
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            // Neighbours in row order and not among siblings: after an open item comes its first
            // child. An item inside a collapsed branch has no row and so no neighbours.
            std::vector<Node*> rows = VisibleRows(s);
            auto it = std::find(rows.begin(), rows.end(), n);
            if (it == rows.end())
                return nullptr;
            if (code == TVGN_NEXTVISIBLE)
                return it + 1 < rows.end() ? *(it + 1) : nullptr;
            return it > rows.begin() ? *(it - 1) : nullptr;
        }
        default:
            return nullptr;
    }
}

LRESULT OnTreeMessage(HWND hwnd, TreeState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case TVM_INSERTITEM:
            return lparam ? reinterpret_cast<LRESULT>(
                                Insert(hwnd, s, *reinterpret_cast<const TVINSERTSTRUCT*>(lparam)))
                          : 0;
        case TVM_DELETEITEM:
            return Delete(hwnd, s, reinterpret_cast<HTREEITEM>(lparam));
        case TVM_EXPAND:
            return Expand(hwnd, s, NodeOf(s, reinterpret_cast<HTREEITEM>(lparam)), static_cast<UINT>(wparam));
        case TVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lparam);
            if (!r)
                return FALSE;
            HTREEITEM h = nullptr;
            // The caller puts the item's handle in the first bytes of the rectangle that receives
            // the answer, so it must be copied out before the rectangle is written.
            std::memcpy(&h, r, sizeof h);
            Node* n = NodeOf(s, h);
            const int row = n ? RowOf(s, n) : -1;
            if (row < 0)
                return FALSE;
            *r = RowRect(hwnd, s, row);
            // A nonzero wparam asks for the label's extent alone instead of the whole row.
            if (wparam) {
                const RowLayout l = LayoutOf(hwnd, s, n);
                r->left = l.text_left;
                r->right = l.text_left + TextWidth(hwnd, s, n);
            }
            return TRUE;
        }
        case TVM_GETCOUNT:
            // Counts items in collapsed branches too.
            return static_cast<LRESULT>(s.live.size());
        case TVM_GETINDENT:
            return s.indent;
        case TVM_SETINDENT:
            s.indent = std::max(8, static_cast<int>(wparam));
            Refresh(hwnd, s);
            return 0;
        case TVM_GETIMAGELIST:
            return wparam <= 2 ? reinterpret_cast<LRESULT>(s.images[wparam]) : 0;
        case TVM_SETIMAGELIST: {
            if (wparam > 2)
                return 0;
            // The list is borrowed, so the old one is handed back and not destroyed. The row
            // height is dropped because it may depend on the image size.
            HIMAGELIST old = s.images[wparam];
            s.images[wparam] = reinterpret_cast<HIMAGELIST>(lparam);
            s.item_height = 0;
            Refresh(hwnd, s);
            return reinterpret_cast<LRESULT>(old);
        }
        case TVM_GETNEXTITEM:
            return reinterpret_cast<LRESULT>(
                NextOf(s, NodeOf(s, reinterpret_cast<HTREEITEM>(lparam)), static_cast<UINT>(wparam)));
        case TVM_SELECTITEM: {
            Node* n = reinterpret_cast<HTREEITEM>(lparam) ? NodeOf(s, reinterpret_cast<HTREEITEM>(lparam))
                                                          : nullptr;
            // A handle that is no longer valid fails. Without this check it would look like a null
            // handle, which clears the selection.
            if (lparam && !n)
                return FALSE;
            if (wparam == TVGN_CARET)
                return Select(hwnd, s, n, TVC_UNKNOWN);
            if (wparam == TVGN_DROPHILITE) {
                // There is one drop target at a time, so the mark is taken off all items before
                // the new one gets it. A null handle just removes it.
                for (const Node* p : s.live)
                    const_cast<Node*>(p)->state &= ~TVIS_DROPHILITED;
                if (n)
                    n->state |= TVIS_DROPHILITED;
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            if (wparam == TVGN_FIRSTVISIBLE && n) {
                // Opens the ancestors first so that the item has a row. Near the end of the tree
                // SetTop stops at the last full page, so the item may show lower than the top.
                EnsureVisible(hwnd, s, n);
                SetTop(hwnd, s, RowOf(s, n));
                return TRUE;
            }
            return FALSE;
        }
        case TVM_GETITEM: {
            auto* item = reinterpret_cast<TVITEM*>(lparam);
            Node* n = item ? NodeOf(s, item->hItem) : nullptr;
            if (!n)
                return FALSE;
            if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0)
                CopyGbkText(TextOf(hwnd, s, n), item->pszText, item->cchTextMax);
            if (item->mask & TVIF_IMAGE)
                item->iImage = n->image;
            if (item->mask & TVIF_SELECTEDIMAGE)
                item->iSelectedImage = n->selected_image;
            if (item->mask & TVIF_CHILDREN)
                item->cChildren = n->children.empty() ? (n->children_flag == 1 ? 1 : 0) : 1;
            if (item->mask & TVIF_PARAM)
                item->lParam = n->param;
            if (item->mask & TVIF_STATE)
                item->state = n->state & item->stateMask;
            return TRUE;
        }
        case TVM_SETITEM: {
            auto* item = reinterpret_cast<const TVITEM*>(lparam);
            Node* n = item ? NodeOf(s, item->hItem) : nullptr;
            if (!n)
                return FALSE;
            ApplyItem(n, *item);
            // ApplyItem leaves the expanded bit alone, so that it changes here through Expand,
            // with its notifications and the window's right to refuse.
            if ((item->mask & TVIF_STATE) && (item->stateMask & TVIS_EXPANDED))
                Expand(hwnd, s, n, (item->state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
            Refresh(hwnd, s);
            return TRUE;
        }
        case TVM_GETITEMSTATE: {
            Node* n = NodeOf(s, reinterpret_cast<HTREEITEM>(wparam));
            return n ? static_cast<LRESULT>(n->state & static_cast<UINT>(lparam)) : 0;
        }
        case TVM_EDITLABEL:
            return reinterpret_cast<LRESULT>(
                BeginEdit(hwnd, s, NodeOf(s, reinterpret_cast<HTREEITEM>(lparam))));
        case TVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(s.edit);
        case TVM_ENDEDITLABELNOW:
            // A nonzero wparam cancels the edit, zero saves it.
            EndEdit(hwnd, s, wparam == 0);
            return TRUE;
        case TVM_GETVISIBLECOUNT:
            return PerPage(hwnd, s);
        case TVM_HITTEST: {
            auto* hit = reinterpret_cast<TVHITTESTINFO*>(lparam);
            if (!hit)
                return 0;
            *hit = HitTest(hwnd, s, hit->pt);
            return reinterpret_cast<LRESULT>(hit->hItem);
        }
        case TVM_ENSUREVISIBLE: {
            Node* n = NodeOf(s, reinterpret_cast<HTREEITEM>(lparam));
            if (n)
                EnsureVisible(hwnd, s, n);
            return n != nullptr;
        }
        case TVM_SORTCHILDREN:
        case TVM_SORTCHILDRENCB: {
            Node* parent = nullptr;
            PFNTVCOMPARE compare = nullptr;
            LPARAM data = 0;
            if (message == TVM_SORTCHILDREN) {
                HTREEITEM h = reinterpret_cast<HTREEITEM>(lparam);
                // A null handle and TVI_ROOT both mean the top level. A stale handle, or a missing
                // TVSORTCB, leaves parent null and the message fails.
                parent = h == TVI_ROOT || !h ? &s.root : NodeOf(s, h);
            } else if (auto* cb = reinterpret_cast<const TVSORTCB*>(lparam)) {
                parent = cb->hParent == TVI_ROOT || !cb->hParent ? &s.root : NodeOf(s, cb->hParent);
                compare = cb->lpfnCompare;
                data = cb->lParam;
            }
            if (!parent)
                return FALSE;
            SortChildren(hwnd, s, parent, wparam != 0, compare, data);
            Refresh(hwnd, s);
            return TRUE;
        }
        case TVM_SETITEMHEIGHT: {
            const int old = ItemHeight(hwnd, s);
            // Zero or a negative value goes back to the height worked out from font and images.
            s.item_height = static_cast<int>(wparam) > 0 ? static_cast<int>(wparam) : 0;
            Refresh(hwnd, s);
            return old;
        }
        case TVM_GETITEMHEIGHT:
            return ItemHeight(hwnd, s);
        case TVM_SETBKCOLOR: {
            const COLORREF old = s.back;
            s.back = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(old);
        }
        case TVM_GETBKCOLOR:
            return static_cast<LRESULT>(s.back);
        case TVM_SETTEXTCOLOR: {
            const COLORREF old = s.text;
            s.text = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(old);
        }
        case TVM_GETTEXTCOLOR:
            return static_cast<LRESULT>(s.text);
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

// Entry point for the window's messages. HandleItemViewMessage goes first and may finish a
// message; what is left is handled here, and the rest falls through to the TVM_ messages and then
// to DefWindowProc.
LRESULT OnMessage(HWND hwnd, TreeState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    if (LRESULT result = 0; HandleItemViewMessage(hwnd, message, s.font, &Paint, result))
        return result;
    switch (message) {
        case WM_SIZE:
            Refresh(hwnd, s);
            return 0;
        case WM_SETFONT:
            s.font = reinterpret_cast<HFONT>(wparam);
            s.item_height = 0;
            if (lparam)
                Refresh(hwnd, s);
            return 0;
        case WM_SETREDRAW:
            // Turning redraw back on brings the scroll range and top row up to date at once,
            // however many items were changed meanwhile.
            s.redraw = wparam != 0;
            if (s.redraw)
                Refresh(hwnd, s);
            return 0;
        case WM_KEYDOWN:
            return OnKey(hwnd, s, wparam);
        case WM_TIMER:
            if (wparam == kTreeEditTimer) {
                KillTimer(hwnd, kTreeEditTimer);
                // Checks again that the tree still has the focus and a selection, since either may
                // have gone while the timer ran.
                if (s.edit_armed && GetFocus() == hwnd && s.selected)
                    BeginEdit(hwnd, s, s.selected);
                s.edit_armed = false;
                return 0;
            }
            return DefWindowProc(hwnd, message, wparam, lparam);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            return OnMouse(hwnd, s, message, lparam);
        case WM_MOUSEWHEEL:
            // Three rows per wheel notch of 120. The high word is signed: 120 scrolls up by three
            // rows, -240 down by six.
            SetTop(hwnd, s, s.top - 3 * (static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(wparam))) / 120));
            return 0;
        case WM_VSCROLL: {
            const UINT code = LOWORD(static_cast<uintptr_t>(wparam));
            int to = s.top;
            if (code == SB_LINEUP)
                to -= 1;
            else if (code == SB_LINEDOWN)
                to += 1;
            else if (code == SB_PAGEUP)
                to -= PerPage(hwnd, s);
            else if (code == SB_PAGEDOWN)
                to += PerPage(hwnd, s);
            else if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
                to = HIWORD(static_cast<uintptr_t>(wparam));
            else if (code == SB_TOP)
                to = 0;
            else if (code == SB_BOTTOM)
                to = static_cast<int>(VisibleRows(s).size());
            SetTop(hwnd, s, to);
            return 0;
        }
        case WM_DESTROY:
            // The editor goes first, while the item it edits still exists. Each item then gets its
            // TVN_DELETEITEM before the nodes are freed, so the window can release its own data.
            DestroyLabelEditor(hwnd, kTreeEditTimer, s.edit);
            for (auto& c : s.root.children)
                ForgetSubtree(hwnd, s, c.get());
            s.root.children.clear();
            return 0;
        default:
            return OnTreeMessage(hwnd, s, message, wparam, lparam);
    }
}

}  // namespace qvp::tree_view

namespace qvp {

// The window procedure of the class. ControlProcWithState supplies the TreeState that belongs to
// the window and passes the message on to OnMessage.
LRESULT TreeViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<tree_view::TreeState, tree_view::OnMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
