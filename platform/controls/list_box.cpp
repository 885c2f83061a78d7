// The list box: items with data, single, multiple and extended selection, sorting, owner-drawn
// fixed and variable heights (WM_MEASUREITEM), keys and the wheel. The combo box drives one as
// its list; it then sends its notifications to the combo instead of the parent.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <strings.h>
#include <vector>

#include "platform/controls/control_base.h"
#include "platform/controls/list_box_internal.h"
#include "platform/controls/text_cut.h"

namespace qvp {

namespace {

// Keeps the items, the selection and the scroll position of a list in one ListState and answers
// the list's messages with it. HandleListBoxMessage is the hub: content messages go to Insert or
// edit the items in place, while clicks and keys find an index through ItemAt, KeyDown or Find and
// pass it to Choose, which selects, scrolls, repaints and then notifies. Painting, hit testing and
// scrolling add up HeightOf from the top item on, so they agree on where an item lies. Changes to
// the count, the size or the heights must be followed by SetTop or ListBoxSyncBar to keep the top
// and the bar in range.
struct Item {
    std::string text;
    // Caller's value. Without strings it is what the add message passed instead of a text pointer.
    uintptr_t data = 0;
    // Counts in the multiple and extended kinds; a single-selection list keeps its choice in
    // ListState::current instead.
    bool selected = false;
    // Filled and read under LBS_OWNERDRAWVARIABLE; other lists share ListState::item_height, and
    // this stays 0.
    int height = 0;
};

// The indexes below use -1 for none. They are positions, not item identities, so code that adds or
// removes items has to move them.
struct ListState {
    std::deque<Item> items;  // logs drop their oldest line at every new one: cheap at the front
    // Index of the item drawn at y = 0. Its upper limit depends on the count, the heights and the
    // client size, which is why SetTop runs again after those change.
    int top = 0;
    // The item keys move from and the focus rectangle marks. In multiple kinds it can differ from
    // the selected items.
    int caret = -1;
    // Fixed end of a shift range in an extended list: Choose selects from here to the clicked
    // item.
    int anchor = -1;
    int current = -1;  // single selection
    // 0 means not worked out yet; DefaultHeight then derives it from the font and keeps it.
    int item_height = 0;
    // Null stands for the dialog font.
    HFONT font = nullptr;
    HWND notify = nullptr;  // the combo box, when this is its list
    bool tracking = false;
    bool own_bar = false;     // made with WS_VSCROLL: the bar follows the top and the count
    bool pressing_bar = false;  // a press on the own bar runs its loop (a dropped list keeps its capture)
};


bool OwnerDraw(HWND hwnd) {
    return (StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Decides how the lParam of an add is read, as a text pointer or as a bare value. A list that is
// not owner-drawn has strings whatever LBS_HASSTRINGS says.
bool HasStrings(HWND hwnd) {
    return !OwnerDraw(hwnd) || (StyleOf(hwnd) & LBS_HASSTRINGS);
}

// Tells where the selection lives: Item::selected when true, ListState::current when false.
bool Multi(HWND hwnd) {
    return (StyleOf(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// A combo box gets each code even without LBS_NOTIFY, because it relies on them to follow its
// list; a parent must have asked for them with that style.
void Notify(HWND hwnd, ListState& s, UINT code) {
    if (!(StyleOf(hwnd) & LBS_NOTIFY) && !s.notify)
        return;
    HWND target = s.notify ? s.notify : GetParent(hwnd);
    if (target)
        SendMessage(target, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Works the height out once and caches it. A 14-pixel font gives 16. Setting item_height to 0, as
// WM_SETFONT does, makes the next call measure again.
int DefaultHeight(HWND hwnd, ListState& s) {
    if (s.item_height > 0)
        return s.item_height;
    const int text_height = FontHeightIn(hwnd, s.font ? s.font : GetDialogFont());
    s.item_height = text_height + 2;
    return s.item_height;
}

// Asks the parent for an item's height (owner-drawn lists); once for fixed heights.
int Measure(HWND hwnd, ListState& s, int index) {
    MEASUREITEMSTRUCT mi;
    mi.CtlType = ODT_LISTBOX;
    mi.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    mi.itemID = static_cast<UINT>(index);
    // Goes in as the default, so a parent that does not answer leaves the item at the font's
    // height.
    mi.itemHeight = static_cast<UINT>(DefaultHeight(hwnd, s));
    // WM_CREATE measures index 0 before there is an item, hence the range check; the parent then
    // sees 0 as data.
    mi.itemData = index >= 0 && index < static_cast<int>(s.items.size()) ? s.items[static_cast<size_t>(index)].data : 0;
    HWND target = s.notify ? s.notify : GetParent(hwnd);
    if (target)
        SendMessage(target, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    // At least one pixel: an item of no height could not be hit by ItemAt, and ListBoxMaxTop
    // divides by this value.
    return std::max(1, static_cast<int>(mi.itemHeight));
}

// With variable heights the index must name an existing item, since it is used unchecked. With one
// common height the index does not matter.
int HeightOf(HWND hwnd, ListState& s, int index) {
    if (StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE)
        return s.items[static_cast<size_t>(index)].height;
    return DefaultHeight(hwnd, s);
}

// Adds the heights between the top and the item, so items scrolled off above get negative
// co-ordinates. With 16-pixel items, top 5 and index 3, y is -32. The index must be valid.
RECT ItemRect(HWND hwnd, ListState& s, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    int y = 0;
    if (index >= s.top) {
        for (int i = s.top; i < index; ++i)
            y += HeightOf(hwnd, s, i);
    } else {
        for (int i = index; i < s.top; ++i)
            y -= HeightOf(hwnd, s, i);
    }
    return RECT{0, y, client.right, y + HeightOf(hwnd, s, index)};
}

// Takes a client y and returns -1 above the first shown row or below the last item. With 16-pixel
// items and top 5, y = 20 falls in 16..31 and gives item 6.
int ItemAt(HWND hwnd, ListState& s, int y) {
    int top = 0;
    for (int i = s.top; i < static_cast<int>(s.items.size()); ++i) {
        int h = HeightOf(hwnd, s, i);
        if (y >= top && y < top + h)
            return i;
        top += h;
    }
    return -1;
}

// Counts whole items from `from` down. A 50-pixel client with 16-pixel items gives 3, as the
// fourth would end at 64. The result is at least 1, even for an item taller than the client, so
// that paging still moves.
int VisibleCount(HWND hwnd, ListState& s, int from) {
    RECT client;
    GetClientRect(hwnd, &client);
    int y = 0, n = 0;
    for (int i = from; i < static_cast<int>(s.items.size()); ++i) {
        y += HeightOf(hwnd, s, i);
        if (y > client.bottom && n > 0)
            break;
        ++n;
    }
    return std::max(n, 1);
}

// The first item of the last full page: the top never goes past it.
// Every added or deleted line asks for it: the style is read once, not once a line.
int ListBoxMaxTop(HWND hwnd, ListState& s) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int count = static_cast<int>(s.items.size());
    if (!(StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE)) {
        // One division when the heights are equal: a 100-pixel client holds six 16-pixel items, so
        // with 20 items the top stops at 14. With fewer items than fit the result is 0.
        const int fit = std::max(static_cast<int>(client.bottom), 0) / std::max(DefaultHeight(hwnd, s), 1);
        return count - std::min(count, fit);
    }
    // Variable heights are added from the last item backwards until the next one would no longer
    // fit.
    int max_top = count;
    int y = 0;
    while (max_top > 0 && y + s.items[static_cast<size_t>(max_top - 1)].height <= client.bottom) {
        y += s.items[static_cast<size_t>(max_top - 1)].height;
        --max_top;
    }
    return max_top;
}

// The own bar counts items: its page is the last page's items, so the thumb reaches the end
// exactly when the list's top does.
void ListBoxSyncBar(HWND hwnd, ListState& s, int max_top) {
    if (!s.own_bar)
        return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((StyleOf(hwnd) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    // The range is inclusive, so 20 items run from 0 to 19.
    si.nMax = std::max(0, static_cast<int>(s.items.size()) - 1);
    // With 20 items and a last top of 14 the page is 6. The bar's furthest position is then 19 - 6
    // + 1 = 14, the same as the list's.
    si.nPage = static_cast<UINT>(std::max(1, static_cast<int>(s.items.size()) - max_top));
    si.nPos = s.top;
    SetScrollInfo(hwnd, SB_VERT, &si, (StyleOf(hwnd) & LBS_NOREDRAW) == 0);
}

// The one way to scroll: callers may pass a top out of range and rely on the clamp. It repaints
// just when the top really moves, so a caller that changed the items themselves has to invalidate
// on its own.
void SetTop(HWND hwnd, ListState& s, int top) {
    int max_top = ListBoxMaxTop(hwnd, s);
    top = std::clamp(top, 0, std::max(0, max_top));
    if (top != s.top) {
        s.top = top;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    // Runs even when the top stayed put, because the count, the size or the heights may be what
    // changed.
    ListBoxSyncBar(hwnd, s, max_top);
}

// WM_VSCROLL from the own bar: lines are items, a page is the items a full view shows less one.
void ListBoxScroll(HWND hwnd, ListState& s, int code) {
    int page = std::max(1, VisibleCount(hwnd, s, s.top) - 1);
    // The steps are not checked here; SetTop clamps them. SB_BOTTOM passes the count, which
    // becomes the first item of the last page.
    switch (code) {
        case SB_LINEUP: SetTop(hwnd, s, s.top - 1); break;
        case SB_LINEDOWN: SetTop(hwnd, s, s.top + 1); break;
        case SB_PAGEUP: SetTop(hwnd, s, s.top - page); break;
        case SB_PAGEDOWN: SetTop(hwnd, s, s.top + page); break;
        case SB_TOP: SetTop(hwnd, s, 0); break;
        case SB_BOTTOM: SetTop(hwnd, s, static_cast<int>(s.items.size())); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The track position in full: the message's word would wrap past 65,535 items.
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(hwnd, SB_VERT, &si);
            SetTop(hwnd, s, si.nTrackPos);
            break;
        }
        default: break;
    }
}

// An item above the top becomes the top; one below is brought in with the smallest move. A
// negative index, meaning none, does nothing.
void EnsureVisible(HWND hwnd, ListState& s, int index) {
    if (index < 0)
        return;
    if (index < s.top) {
        SetTop(hwnd, s, index);
        return;
    }
    // Goes one item at a time because with variable heights the number that fits differs for each
    // top. The second condition ends the loop at an item taller than the client.
    while (index >= s.top + VisibleCount(hwnd, s, s.top) && s.top < index)
        SetTop(hwnd, s, s.top + 1);
}

void PaintItem(HWND hwnd, ListState& s, HDC dc, int i, const RECT& r) {
    const Item& item = s.items[static_cast<size_t>(i)];
    bool selected = Multi(hwnd) ? item.selected : i == s.current;
    bool focused = GetFocus() == hwnd && i == s.caret;
    if (OwnerDraw(hwnd)) {
        const UINT state = (selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) |
                           (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
        HWND target = s.notify ? s.notify : GetParent(hwnd);
        // An owner-drawn row is left wholly to the combo or the parent, highlight and focus
        // rectangle included; `state` tells it what to show.
        SendDrawItem(hwnd, target, ODT_LISTBOX, static_cast<UINT>(i), state, dc, r, item.data);
        return;
    }
    if (selected) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    RECT text = r;
    text.left += 2;
    DrawText(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | ((StyleOf(hwnd) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
    // Comes after the fill and the text, which would otherwise cover it.
    if (focused)
        DrawFocusRect(dc, &r);
}

void Paint(HWND hwnd, ListState& s, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH back = ControlColors(hwnd, dc, WM_CTLCOLORLISTBOX, COLOR_WINDOW);
    // Fills the whole client before the rows, which is why WM_ERASEBKGND can return 1 without
    // erasing.
    FillRect(dc, &client, back);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    SetBkMode(dc, 1);
    int y = 0;
    for (int i = s.top; i < static_cast<int>(s.items.size()) && y < client.bottom; ++i) {
        int h = HeightOf(hwnd, s, i);
        PaintItem(hwnd, s, dc, i, RECT{0, y, client.right, y + h});
        y += h;
    }
    // Drawn last, since the rows span the full client width and would paint over the frame.
    if (StyleOf(hwnd) & WS_BORDER)
        FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    SelectObject(dc, old);
}

// Adds one item and returns its index, or LB_ERR. What `text_or_data` means follows HasStrings; a
// null text becomes an empty one. When `sorted` is set the given index is ignored, unless the list
// has no strings to sort by.
int Insert(HWND hwnd, ListState& s, int index, const char* text_or_data, bool sorted) {
    Item item;
    if (HasStrings(hwnd))
        item.text = text_or_data ? text_or_data : "";
    else
        item.data = reinterpret_cast<uintptr_t>(text_or_data);
    int count = static_cast<int>(s.items.size());
    if (sorted && HasStrings(hwnd)) {
        index = 0;
        // Passes equal texts too, so a new item lands after its equals. Adding "b" to "A", "B",
        // "c" gives index 2, as case is ignored.
        while (index < count && strcasecmp(s.items[static_cast<size_t>(index)].text.c_str(), item.text.c_str()) <= 0)
            ++index;
    } else if (index < 0 || index > count) {
        // Index == count appends, as does a negative index; anything beyond the count is refused
        // before the list is touched.
        if (index > count)
            return static_cast<int>(LB_ERR);
        index = count;
    }
    // The item goes in before it is measured, because Measure reads the item's data back from the
    // list.
    s.items.insert(s.items.begin() + index, item);
    if (StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE)
        s.items[static_cast<size_t>(index)].height = Measure(hwnd, s, index);
    // The selection and the caret keep naming the same items. With none, -1 is below each index
    // and stays.
    if (s.current >= index)
        ++s.current;
    if (s.caret >= index)
        ++s.caret;
    ListBoxSyncBar(hwnd, s, ListBoxMaxTop(hwnd, s));
    if (!(StyleOf(hwnd) & LBS_NOREDRAW))
        InvalidateRect(hwnd, nullptr, TRUE);
    return index;
}

// Selection by a click or key at `index`, by the list's kind and the shift and control keys.
void Choose(HWND hwnd, ListState& s, int index, bool from_key) {
    // A list with LBS_NOSEL or an index out of range leaves everything as it was and sends no
    // notification.
    if (index < 0 || index >= static_cast<int>(s.items.size()) || (StyleOf(hwnd) & LBS_NOSEL))
        return;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    DWORD style = StyleOf(hwnd);
    if (style & LBS_EXTENDEDSEL) {
        // The range replaces the old selection unless control is held too. The anchor stays, so
        // after anchor 2 and a shift-click on 5 (2 to 5), one on 3 gives 2 to 3.
        if (shift && s.anchor >= 0) {
            int a = std::min(s.anchor, index), b = std::max(s.anchor, index);
            for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
                s.items[static_cast<size_t>(i)].selected = (control && s.items[static_cast<size_t>(i)].selected) ||
                                                           (i >= a && i <= b);
        } else if (control && !from_key) {
            // A control-click toggles this item alone and makes it the next range's start. A
            // control key press takes neither this branch nor the next and just moves the caret.
            s.items[static_cast<size_t>(index)].selected = !s.items[static_cast<size_t>(index)].selected;
            s.anchor = index;
        } else if (!control) {
            for (Item& item : s.items)
                item.selected = false;
            s.items[static_cast<size_t>(index)].selected = true;
            s.anchor = index;
        }
    } else if (style & LBS_MULTIPLESEL) {
        // Clicks toggle here. A typed letter arrives with from_key set and moves the caret without
        // selecting.
        if (!from_key)
            s.items[static_cast<size_t>(index)].selected = !s.items[static_cast<size_t>(index)].selected;
    } else {
        s.current = index;
    }
    s.caret = index;
    EnsureVisible(hwnd, s, index);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent last, when selection, caret and top already agree, so the receiver can query the list.
    // It is also sent when the same item is chosen again.
    Notify(hwnd, s, LBN_SELCHANGE);
}

// Searches from the item after `after` and wraps round, looking at `after` itself last: with 5
// items and after = 3 the order is 4, 0, 1, 2, 3. Pass -1 to begin at the first item. Case is
// ignored; `exact` compares the whole text, otherwise its beginning.
int Find(ListState& s, int after, const char* text, bool exact) {
    int count = static_cast<int>(s.items.size());
    if (!text || count == 0)
        return static_cast<int>(LB_ERR);
    size_t n = strlen(text);
    int start = after < -1 || after >= count ? 0 : after + 1;
    for (int k = 0; k < count; ++k) {
        int i = (start + k) % count;
        const std::string& t = s.items[static_cast<size_t>(i)].text;
        if (exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, n) == 0)
            return i;
    }
    return static_cast<int>(LB_ERR);
}

LRESULT KeyDown(HWND hwnd, ListState& s, int vk) {
    int count = static_cast<int>(s.items.size());
    if (count == 0)
        return 0;
    int from = s.caret < 0 ? 0 : s.caret;
    int page = VisibleCount(hwnd, s, s.top);
    int to = from;
    switch (vk) {
        case VK_UP: to = from - 1; break;
        // With no caret yet, Down goes to the first item instead of skipping to the second.
        case VK_DOWN: to = s.caret < 0 ? 0 : from + 1; break;
        // One item less than the view holds, so one line stays in sight from page to page.
        case VK_PRIOR: to = from - std::max(1, page - 1); break;
        case VK_NEXT: to = from + std::max(1, page - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = count - 1; break;
        case VK_SPACE:
            // In an LBS_MULTIPLESEL list moving does not select, so Space is the key that toggles
            // the caret's item.
            if (StyleOf(hwnd) & LBS_MULTIPLESEL) {
                s.items[static_cast<size_t>(from)].selected = !s.items[static_cast<size_t>(from)].selected;
                InvalidateRect(hwnd, nullptr, TRUE);
                Notify(hwnd, s, LBN_SELCHANGE);
            }
            return 0;
        default: return 0;
    }
    to = std::clamp(to, 0, count - 1);
    // Arrows move the caret alone here, and without LBN_SELCHANGE; in the other kinds they go on
    // to Choose and select.
    if (StyleOf(hwnd) & LBS_MULTIPLESEL) {
        s.caret = to;
        EnsureVisible(hwnd, s, to);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    Choose(hwnd, s, to, true);
    return 0;
}

// The point of a mouse message's lParam lies in the list's client area.
bool ClientHas(HWND hwnd, LPARAM lparam) {
    RECT r;
    GetClientRect(hwnd, &r);
    return CRect(r).PtInRect(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
}

// A captured press (client coordinates in `lparam`) that lands on the list's own bar is handed
// to the bar; false when it lies elsewhere.
bool ListBoxPressOwnBar(HWND hwnd, LPARAM lparam) {
    // While the list holds the capture, a press over its bar comes as an ordinary client message.
    // The point is turned to screen co-ordinates, which both non-client messages below expect.
    POINT screen{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ClientToScreen(hwnd, &screen);
    if (SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTVSCROLL)
        return false;
    SendMessage(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTVSCROLL), MAKELPARAM(screen.x, screen.y));
    return true;
}

LRESULT HandleListBoxMessage(HWND hwnd, ListState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    ListState* s = &state;
    const int count = s ? static_cast<int>(s->items.size()) : 0;
    // The cast to int turns a wParam of -1 into a negative index, which fails. `count` was taken
    // on entry, so it is out of date once a handler has added or removed items.
    auto valid = [count](WPARAM w) { return static_cast<int>(w) >= 0 && static_cast<int>(w) < count; };
    switch (message) {
        case WM_CREATE:
            // Fixed owner-drawn heights are asked for once, now; later font changes keep the
            // answer.
            if (StyleOf(hwnd) & LBS_OWNERDRAWFIXED)
                s->item_height = Measure(hwnd, *s, 0);
            s->own_bar = (StyleOf(hwnd) & WS_VSCROLL) != 0;
            SetTop(hwnd, *s, 0);
            return 0;
        case WM_SIZE:
            // A taller client shows more items, so the old top may lie past the new last page;
            // SetTop pulls it back.
            SetTop(hwnd, *s, s->top);
            return 0;
        case WM_VSCROLL:
            // A nonzero lParam names a separate scroll bar control, not the list's own bar.
            if (lparam == 0)
                ListBoxScroll(hwnd, *s, LOWORD(wparam));
            return 0;
        case WM_NCLBUTTONDOWN:
            // Set before the bar's loop starts: the loop takes the capture, and without the flag
            // WM_CAPTURECHANGED would cancel the drop-down.
            s->pressing_bar = true;
            DefWindowProc(hwnd, message, wparam, lparam);
            // The loop handles other messages, and one of them may destroy the list; the state
            // must not be touched then.
            if (IsWindow(hwnd)) {
                s->pressing_bar = false;
                // A dropped list takes every press again once its bar lets go.
                if (s->notify && IsWindowVisible(hwnd) && GetCapture() != hwnd)
                    SetCapture(hwnd);
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(hwnd, *s, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wparam);
            // Forgets the height derived from the old font. An owner-drawn list keeps the one its
            // parent gave.
            if (!OwnerDraw(hwnd))
                s->item_height = 0;
            SetTop(hwnd, *s, s->top);
            if (lparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, *s, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN: {
            // A combo's list leaves the focus alone, so the keys keep going to the combo.
            if (!s->notify)
                SetFocus(hwnd);
            // With the capture held, presses from outside arrive here as well. One on the list's
            // bar scrolls; another one closes the drop-down.
            if (s->notify && GetCapture() == hwnd && !ClientHas(hwnd, lparam)) {
                if (!ListBoxPressOwnBar(hwnd, lparam))
                    SendMessage(s->notify, kListCancelMessage, 0, 0);
                return 0;
            }
            int i = ItemAt(hwnd, *s, GET_Y_LPARAM(lparam));
            if (i >= 0)
                Choose(hwnd, *s, i, false);
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            if (s->notify && GetCapture() == hwnd && !ClientHas(hwnd, lparam)) {
                // A quick second press on a dropped list's bar is a press again.
                if (!ListBoxPressOwnBar(hwnd, lparam))
                    SendMessage(s->notify, kListCancelMessage, 0, 0);
                return 0;
            }
            if (ItemAt(hwnd, *s, GET_Y_LPARAM(lparam)) >= 0)
                Notify(hwnd, *s, LBN_DBLCLK);
            return 0;
        case WM_LBUTTONUP:
            // Only a release over the list chooses: the press that dropped it ends outside.
            if (s->notify && ClientHas(hwnd, lparam))
                SendMessage(s->notify, kListClickedMessage, 0, 0);
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture closes a shown drop-down, except while its own bar has taken it.
            if (s->notify && IsWindowVisible(hwnd) && !s->pressing_bar)
                SendMessage(s->notify, kListCancelMessage, 0, 0);
            return 0;
        case WM_MOUSEWHEEL: {
            // Three items a notch, upwards for a positive delta: 120 gives -3. The division comes
            // first, so less than a full notch moves nothing.
            int lines = -static_cast<int16_t>(HIWORD(wparam)) / WHEEL_DELTA * 3;
            SetTop(hwnd, *s, s->top + lines);
            return 0;
        }
        case WM_KEYDOWN:
            return KeyDown(hwnd, *s, static_cast<int>(wparam));
        case WM_CHAR: {
            // A typed letter moves to the next item that starts with it.
            char text[2] = {static_cast<char>(wparam), 0};
            // Leaves out control characters and Space, which WM_KEYDOWN handles. The search begins
            // after the caret, so repeating a letter steps through the items that share it.
            if (wparam > ' ' && HasStrings(hwnd)) {
                int i = Find(*s, s->caret, text, false);
                if (i >= 0)
                    Choose(hwnd, *s, i, true);
            }
            return 0;
        }
        case LB_ADDSTRING:
            return Insert(hwnd, *s, -1, reinterpret_cast<const char*>(lparam), (StyleOf(hwnd) & LBS_SORT) != 0);
        case LB_INSERTSTRING:
            // Takes the position as given, even in a list with LBS_SORT.
            return Insert(hwnd, *s, static_cast<int>(wparam), reinterpret_cast<const char*>(lparam), false);
        case LB_DELETESTRING: {
            if (!valid(wparam))
                return LB_ERR;
            int i = static_cast<int>(wparam);
            s->items.erase(s->items.begin() + i);
            // Removing the selected item leaves no selection; removing one before it shifts the
            // index down.
            if (s->current == i)
                s->current = -1;
            else if (s->current > i)
                --s->current;
            // A caret past the end moves to the new last item, or to -1 when the list is now
            // empty.
            if (s->caret >= static_cast<int>(s->items.size()))
                s->caret = static_cast<int>(s->items.size()) - 1;
            SetTop(hwnd, *s, s->top);  // also fits the own bar to the new count
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(s->items.size());
        }
        case LB_RESETCONTENT:
            s->items.clear();
            s->top = 0;
            s->current = s->caret = s->anchor = -1;
            SetTop(hwnd, *s, 0);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case LB_GETCOUNT:
            return count;
        case LB_GETTEXTLEN:
            return valid(wparam) ? static_cast<LRESULT>(s->items[wparam].text.size()) : LB_ERR;
        case LB_GETTEXT: {
            if (!valid(wparam) || !lparam)
                return LB_ERR;
            // A list without strings hands out the item's data value instead, and its size as the
            // length.
            if (!HasStrings(hwnd)) {
                *reinterpret_cast<uintptr_t*>(lparam) = s->items[wparam].data;
                return sizeof(uintptr_t);
            }
            // The caller's buffer holds LB_GETTEXTLEN + 1 bytes, as the call is defined.
            const std::string& t = s->items[wparam].text;
            memcpy(reinterpret_cast<char*>(lparam), t.c_str(), t.size() + 1);
            return static_cast<LRESULT>(t.size());
        }
        case LB_GETITEMDATA:
            return valid(wparam) ? static_cast<LRESULT>(s->items[wparam].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!valid(wparam))
                return LB_ERR;
            s->items[wparam].data = static_cast<uintptr_t>(lparam);
            return 0;
        case LB_GETCURSEL:
            // With several selected items possible, the caret stands in for the current one.
            if (Multi(hwnd))
                return s->caret;
            return s->current;
        case LB_SETCURSEL:
            if (Multi(hwnd))
                return LB_ERR;
            // An invalid index clears the selection too. A negative one asks for just that and
            // returns 0; one past the end reports LB_ERR.
            if (static_cast<int>(wparam) < 0 || !valid(wparam)) {
                s->current = -1;
                InvalidateRect(hwnd, nullptr, TRUE);
                return static_cast<int>(wparam) < 0 ? 0 : LB_ERR;
            }
            // Set by message, so no LBN_SELCHANGE goes out, unlike in Choose.
            s->current = s->caret = static_cast<int>(wparam);
            EnsureVisible(hwnd, *s, s->current);
            InvalidateRect(hwnd, nullptr, TRUE);
            return s->current;
        case LB_GETSEL:
            if (!valid(wparam))
                return LB_ERR;
            return Multi(hwnd) ? s->items[wparam].selected : static_cast<int>(wparam) == s->current;
        case LB_SETSEL: {
            if (!Multi(hwnd))
                return LB_ERR;
            int i = static_cast<int>(lparam);
            // An index of -1 applies the state to all items and leaves caret and anchor alone; a
            // single index moves both there.
            if (i == -1) {
                for (Item& item : s->items)
                    item.selected = wparam != 0;
            } else if (i >= 0 && i < count) {
                s->items[static_cast<size_t>(i)].selected = wparam != 0;
                s->caret = s->anchor = i;
            } else {
                return LB_ERR;
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case LB_SELITEMRANGE: {
            if (!Multi(hwnd))
                return LB_ERR;
            // Both ends travel in one lParam, 16 bits each, and may come in either order. The loop
            // cuts the range to the existing items.
            int a = LOWORD(static_cast<uintptr_t>(lparam)), b = HIWORD(static_cast<uintptr_t>(lparam));
            for (int i = std::max(0, std::min(a, b)); i <= std::min(count - 1, std::max(a, b)); ++i)
                s->items[static_cast<size_t>(i)].selected = wparam != 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case LB_GETSELCOUNT: {
            if (!Multi(hwnd))
                return LB_ERR;
            return std::count_if(s->items.begin(), s->items.end(), [](const Item& i) { return i.selected; });
        }
        case LB_GETSELITEMS: {
            if (!Multi(hwnd) || !lparam)
                return LB_ERR;
            int* out = reinterpret_cast<int*>(lparam);
            int n = 0;
            // Stops at the caller's capacity in wParam, so a short buffer gets the first selected
            // indexes.
            for (int i = 0; i < count && n < static_cast<int>(wparam); ++i)
                if (s->items[static_cast<size_t>(i)].selected)
                    out[n++] = i;
            return n;
        }
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            return Find(*s, static_cast<int>(wparam), reinterpret_cast<const char*>(lparam), message == LB_FINDSTRINGEXACT);
        case LB_SELECTSTRING: {
            int i = Find(*s, static_cast<int>(wparam), reinterpret_cast<const char*>(lparam), false);
            // Goes through LB_SETCURSEL so that caret, scrolling and repaint follow. A multiple
            // list gets the index back with nothing selected.
            if (i >= 0 && !Multi(hwnd))
                SendMessage(hwnd, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return i;
        }
        case LB_GETTOPINDEX:
            return s->top;
        case LB_SETTOPINDEX:
            // An empty list accepts any index; SetTop brings it to 0.
            if (!valid(wparam) && count > 0)
                return LB_ERR;
            SetTop(hwnd, *s, static_cast<int>(wparam));
            return 0;
        case LB_GETITEMRECT:
            if (!valid(wparam) || !lparam)
                return LB_ERR;
            *reinterpret_cast<RECT*>(lparam) = ItemRect(hwnd, *s, static_cast<int>(wparam));
            return 0;
        case LB_GETITEMHEIGHT:
            if ((StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE) && valid(wparam))
                return s->items[wparam].height;
            return DefaultHeight(hwnd, *s);
        case LB_SETITEMHEIGHT:
            if (LOWORD(static_cast<uintptr_t>(lparam)) == 0 || LOWORD(static_cast<uintptr_t>(lparam)) > 255)
                return LB_ERR;
            // With variable heights wParam picks one item; otherwise the height goes to
            // item_height, which the whole list shares.
            if ((StyleOf(hwnd) & LBS_OWNERDRAWVARIABLE) && valid(wparam))
                s->items[wparam].height = LOWORD(static_cast<uintptr_t>(lparam));
            else
                s->item_height = LOWORD(static_cast<uintptr_t>(lparam));
            // Other heights mean another last page, so top and bar are fitted again.
            SetTop(hwnd, *s, s->top);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case LB_GETCARETINDEX:
            return s->caret;
        case LB_SETCARETINDEX:
            if (!valid(wparam))
                return LB_ERR;
            s->caret = static_cast<int>(wparam);
            EnsureVisible(hwnd, *s, s->caret);
            return 0;
        case LB_GETANCHORINDEX:
            return s->anchor;
        case LB_SETANCHORINDEX:
            if (!valid(wparam))
                return LB_ERR;
            s->anchor = static_cast<int>(wparam);
            return 0;
        case LB_ITEMFROMPOINT: {
            int i = ItemAt(hwnd, *s, GET_Y_LPARAM(lparam));
            // The high word is 1 when no item lies at that y, and the low word then names the last
            // item, or 0 in an empty list. The x co-ordinate plays no part.
            return i < 0 ? MAKELONG(static_cast<uintptr_t>(std::max(0, count - 1)), 1) : MAKELONG(static_cast<uintptr_t>(i), 0);
        }
        case WM_MOUSEACTIVATE:
            // The drop-down list never takes the activation from the combo's window.
            return s->notify && (StyleOf(hwnd) & WS_POPUP) ? MA_NOACTIVATE : DefWindowProc(hwnd, message, wparam, lparam);
        case kListSetNotifyMessage:
            s->notify = reinterpret_cast<HWND>(wparam);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// Binds the shared control procedure to this list's state type and handler; ListState is where the
// list's data lives between messages.
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<ListState, HandleListBoxMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
