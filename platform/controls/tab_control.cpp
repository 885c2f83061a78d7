// The tab control: one row of tabs with texts and images (or drawn by the parent), chosen by
// click or arrow keys with TCN_SELCHANGING/TCN_SELCHANGE; the area below is the pages'. UI
// thread only.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/common_controls_internal.h"
#include "platform/controls/control_base.h"
#include "platform/controls/tab_control.h"
#include "platform/controls/text_cut.h"

namespace qvp::tab_control {

// Keeps a list of tabs for a control window and turns messages into changes of that list, layout
// and drawing. TabControlProc hands OnMessage the window's TabState; HandleFontAndPaint sees the
// message first and is given Paint to draw with. Positions are not stored: TabRect works them out
// from texts, font, images and styles on each call, and drawing, hit testing and TCM_GETITEMRECT
// share it so that they agree. A user's choice goes through Choose, which asks the parent first,
// while TCM_SETCURSEL writes the choice directly.
struct Tab {
    std::string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

// The choice is an index into `tabs`, or -1 for none. Paint uses it with no upper check, so
// whatever adds or removes tabs has to move it along.
struct TabState {
    std::vector<Tab> tabs;
    int current = -1;
    int focus = -1;
    HIMAGELIST images = nullptr;  // borrowed
    HFONT font = nullptr;
    // Zero means not set: RowHeight and TabWidth then measure the font, texts and images instead.
    SIZE fixed{0, 0};  // TCM_SETITEMSIZE
    // Added on both sides of the content, so it counts twice in a tab's width and height.
    SIZE padding{6, 3};
    int min_width = 40;
};

constexpr int kTabRaise = 2;  // the chosen tab stands this much taller and wider

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

HFONT FontOf(const TabState& s) {
    return s.font ? s.font : GetDialogFont();
}

// A fixed height wins over everything. Otherwise the taller of text and image decides: with
// padding 3, text of 12 gives 12 + 6 + 2 = 20, and images of 16 raise the row to 16 + 6 + 2 = 24.
int RowHeight(HWND hwnd, const TabState& s) {
    if (s.fixed.cy > 0)
        return static_cast<int>(s.fixed.cy);
    const int text_height = FontHeightIn(hwnd, FontOf(s));
    int h = text_height + 2 * static_cast<int>(s.padding.cy) + 2;
    int cx = 0, cy = 0;
    if (s.images && ImageList_GetIconSize(s.images, &cx, &cy))
        h = std::max(h, cy + 2 * static_cast<int>(s.padding.cy) + 2);
    return h;
}

// A fixed width needs both the style and a set size. Otherwise, with padding 6, a text 30 wide
// gives 30 + 12 = 42, an image of 16 adds 19 to make 61, and a text 10 wide gives 22, which is
// lifted to the default minimum of 40.
int TabWidth(HWND hwnd, const TabState& s, const Tab& t) {
    if ((StyleOf(hwnd) & TCS_FIXEDWIDTH) && s.fixed.cx > 0)
        return static_cast<int>(s.fixed.cx);
    HDC dc = GetDC(hwnd);
    // The DC would otherwise measure with its own font and not the one Paint draws with; the old
    // font goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    SIZE size{};
    GetTextExtentPoint32(dc, t.text.c_str(), static_cast<int>(t.text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    int w = static_cast<int>(size.cx) + 2 * static_cast<int>(s.padding.cx);
    int cx = 0, cy = 0;
    if (s.images && t.image >= 0 && ImageList_GetIconSize(s.images, &cx, &cy))
        w += cx + 3;
    return std::max(w, s.min_width);
}

// The tab at rest, before DrawTab raises the chosen one; `index` must be valid. With widths 40 and
// 60 and a row of 20, tab 1 is {42, 2, 102, 22}; at the bottom of a client area 100 high it spans
// 78 to 98 instead.
RECT TabRect(HWND hwnd, const TabState& s, int index) {
    const int h = RowHeight(hwnd, s);
    const bool bottom = (StyleOf(hwnd) & TCS_BOTTOM) != 0;
    RECT client;
    GetClientRect(hwnd, &client);
    // Leaves room at the left for the first tab to grow into when it is chosen.
    int x = kTabRaise;
    for (int i = 0; i < index; ++i)
        x += TabWidth(hwnd, s, s.tabs[static_cast<size_t>(i)]);
    const int w = TabWidth(hwnd, s, s.tabs[static_cast<size_t>(index)]);
    if (bottom)
        return RECT{x, client.bottom - h - kTabRaise, x + w, client.bottom - kTabRaise};
    return RECT{x, kTabRaise, x + w, kTabRaise + h};
}

// The pages' area inside a window rectangle, or the window rectangle around a pages' area.
void AdjustRect(HWND hwnd, const TabState& s, bool larger, RECT* r) {
    // With a row of 20 at the top, h is 22 and the window rectangle {0, 0, 200, 100} becomes the
    // pages' area {4, 24, 196, 96}; with `larger` the same steps run backwards and give {0, 0,
    // 200, 100} again.
    const int h = RowHeight(hwnd, s) + kTabRaise;
    const bool bottom = (StyleOf(hwnd) & TCS_BOTTOM) != 0;
    const int sign = larger ? -1 : 1;
    if (bottom)
        r->bottom -= sign * h;
    else
        r->top += sign * h;
    r->left += sign * 4;
    r->right -= sign * 4;
    // For tabs at the top, Paint takes these 2 pixels off again to find where the page frame
    // starts, so the two must change together.
    r->top += sign * (bottom ? 4 : 2);
    r->bottom -= sign * (bottom ? 2 : 4);
}

// Right and bottom edges are left out, so two neighbours cannot both claim the shared column:
// where one tab ends at 42 and the next starts there, x = 42 hits the second. `flags` may be null.
int HitTest(HWND hwnd, const TabState& s, POINT pt, UINT* flags) {
    for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i) {
        RECT r = TabRect(hwnd, s, i);
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
            if (flags)
                *flags = TCHT_ONITEMLABEL;
            return i;
        }
    }
    if (flags)
        *flags = TCHT_NOWHERE;
    return -1;
}

// Moves the choice to `index` as a user does: the parent may refuse while it is changing.
bool Choose(HWND hwnd, TabState& s, int index) {
    // Choosing the current tab again sends no notices. The range check also covers an empty
    // control, where the Home key asks for 0 and the End key for -1.
    if (index < 0 || index >= static_cast<int>(s.tabs.size()) || index == s.current)
        return false;
    NMHDR nm;
    // The old choice still stands while the parent is asked, so TCM_GETCURSEL answers the tab
    // being left; a nonzero answer keeps it.
    if (SendNotify(hwnd, TCN_SELCHANGING, &nm))
        return false;
    // Stored before TCN_SELCHANGE goes out, so a parent that asks for the selection in its handler
    // gets the new tab.
    s.current = s.focus = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    SendNotify(hwnd, TCN_SELCHANGE, &nm);
    return true;
}

void DrawTab(HWND hwnd, HDC dc, const TabState& s, int i) {
    RECT r = TabRect(hwnd, s, i);
    const bool chosen = i == s.current;
    const bool buttons = (StyleOf(hwnd) & TCS_BUTTONS) != 0;
    const bool bottom = (StyleOf(hwnd) & TCS_BOTTOM) != 0;
    // The raised tab covers part of its neighbours: {42, 2, 102, 22} becomes {40, 0, 104, 22}. The
    // side towards the page stays where it was.
    if (chosen && !buttons) {
        r.left -= kTabRaise;
        r.right += kTabRaise;
        if (bottom)
            r.bottom += kTabRaise;
        else
            r.top -= kTabRaise;
    }
    const Tab& t = s.tabs[static_cast<size_t>(i)];
    // The parent gets the raised rectangle and the tab's own param as item data; background, edge,
    // image, text and focus rectangle are then all left to it.
    if (StyleOf(hwnd) & TCS_OWNERDRAWFIXED) {
        SendDrawItem(hwnd, GetParent(hwnd), ODT_TAB, static_cast<UINT>(i), chosen ? ODS_SELECTED : 0, dc, r,
                     static_cast<uintptr_t>(t.param));
        return;
    }
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = r;
    if (buttons) {
        DrawEdge(dc, &edge, chosen ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    } else {
        // The side facing the page gets no edge, since the page's frame runs there.
        DrawEdge(dc, &edge, EDGE_RAISED,
                 bottom ? (BF_LEFT | BF_RIGHT | BF_BOTTOM) : (BF_LEFT | BF_TOP | BF_RIGHT));
        if (chosen) {
            // The chosen tab opens into the page: no frame line between them.
            RECT join = bottom ? RECT{r.left + 2, r.top - 2, r.right - 2, r.top + 1}
                               : RECT{r.left + 2, r.bottom - 1, r.right - 2, r.bottom + 2};
            FillRect(dc, &join, GetSysColorBrush(COLOR_BTNFACE));
        }
    }
    RECT content{r.left + s.padding.cx, r.top, r.right - s.padding.cx, r.bottom};
    int cx = 0, cy = 0;
    // The same test and the same gap of 3 as in TabWidth; if they differed, the text would no
    // longer fit the width measured for it.
    if (s.images && t.image >= 0 && ImageList_GetIconSize(s.images, &cx, &cy)) {
        ImageList_Draw(s.images, t.image, dc, content.left, static_cast<int>(r.top + r.bottom - cy) / 2,
                       ILD_TRANSPARENT);
        content.left += cx + 3;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawText(dc, t.text.c_str(), static_cast<int>(t.text.size()), &content,
             DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
    if (chosen && GetFocus() == hwnd) {
        RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        SetTextColor(dc, RGB(0, 0, 0));
        DrawFocusRect(dc, &focus);
    }
}

// The font is selected once here because DrawTab relies on the DC already holding it.
void Paint(HWND hwnd, HDC dc) {
    TabState& s = *ControlStateOf<TabState>(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH back = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
    FillRect(dc, &client, back);
    HGDIOBJ old_font = SelectObject(dc, FontOf(s));
    if (!(StyleOf(hwnd) & TCS_BUTTONS)) {
        RECT page = client;
        // Gives the pages' area, from which the frame is found: with a row of 20 at the top,
        // page.top is 24 and the frame starts at 22, right where the row ends.
        AdjustRect(hwnd, s, false, &page);
        RECT frame{client.left, client.top, client.right, client.bottom};
        if (StyleOf(hwnd) & TCS_BOTTOM)
            frame.bottom = page.bottom + 4;
        else
            frame.top = page.top - 2;
        DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
    }
    for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i)
        if (i != s.current)
            DrawTab(hwnd, dc, s, i);
    if (s.current >= 0)
        DrawTab(hwnd, dc, s, s.current);  // on top of its neighbours
    SelectObject(dc, old_font);
}

// Fills only the fields the caller's mask names and leaves the others as they were; text also
// needs a buffer with room.
void CopyOut(const Tab& t, TCITEM* out) {
    if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0)
        CopyGbkText(t.text, out->pszText, out->cchTextMax);
    if (out->mask & TCIF_IMAGE)
        out->iImage = t.image;
    if (out->mask & TCIF_PARAM)
        out->lParam = t.param;
    if (out->mask & TCIF_STATE)
        out->dwState = t.state & out->dwStateMask;
}

// Serves both inserting, on a fresh Tab, and changing, where fields outside the mask keep their
// values. State merges bit by bit: state 0x1 with mask 0x2 and new bits 0x2 gives 0x3. A null text
// counts as empty.
void CopyIn(const TCITEM& in, Tab* t) {
    if (in.mask & TCIF_TEXT)
        t->text = in.pszText ? in.pszText : "";
    if (in.mask & TCIF_IMAGE)
        t->image = in.iImage;
    if (in.mask & TCIF_PARAM)
        t->param = in.lParam;
    if (in.mask & TCIF_STATE)
        t->state = (t->state & ~in.dwStateMask) | (in.dwState & in.dwStateMask);
}

LRESULT OnMessage(HWND hwnd, TabState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT shared = 0;
    if (HandleFontAndPaint(hwnd, message, wparam, lparam, s.font, Paint, shared))
        return shared;
    const int count = static_cast<int>(s.tabs.size());
    const int index = static_cast<int>(wparam);
    // Worked out for every message that gets here, but it means something only where wparam
    // carries a tab index.
    const bool valid = index >= 0 && index < count;
    switch (message) {
        case TCM_GETITEMCOUNT:
            return count;
        case TCM_INSERTITEM: {
            auto* in = reinterpret_cast<const TCITEM*>(lparam);
            if (!in || index < 0)
                return -1;
            // An index past the end appends; the place really used is the answer.
            const int at = std::min(index, count);
            Tab t;
            CopyIn(*in, &t);
            s.tabs.insert(s.tabs.begin() + at, std::move(t));
            // Keeps the same tab chosen, not the same index: with tab 1 chosen, inserting at 1
            // pushes it to 2.
            if (s.current >= at)
                ++s.current;
            if (s.current < 0)
                s.current = 0;  // the first tab is chosen from the start
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case TCM_DELETEITEM:
            if (!valid)
                return FALSE;
            s.tabs.erase(s.tabs.begin() + index);
            // Deleting the chosen tab leaves none chosen and sends no notice, so the parent has to
            // pick the next one. Deleting an earlier tab shifts the choice: 2 becomes 1.
            if (s.current == index)
                s.current = -1;
            else if (s.current > index)
                --s.current;
            s.focus = s.current;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_DELETEALLITEMS:
            s.tabs.clear();
            s.current = s.focus = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEM:
            if (!valid || !lparam)
                return FALSE;
            CopyOut(s.tabs[static_cast<size_t>(index)], reinterpret_cast<TCITEM*>(lparam));
            return TRUE;
        case TCM_SETITEM:
            if (!valid || !lparam)
                return FALSE;
            CopyIn(*reinterpret_cast<const TCITEM*>(lparam), &s.tabs[static_cast<size_t>(index)]);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMRECT:
            if (!valid || !lparam)
                return FALSE;
            *reinterpret_cast<RECT*>(lparam) = TabRect(hwnd, s, index);
            return TRUE;
        case TCM_GETCURSEL:
            return s.current;
        case TCM_SETCURSEL: {
            // The program's own choice: no notices.
            const int old = s.current;
            if (!valid)
                return -1;
            s.current = s.focus = index;
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case TCM_GETCURFOCUS:
            return s.focus;
        // Unlike TCM_SETCURSEL this goes through Choose, so the parent gets both notices and may
        // refuse.
        case TCM_SETCURFOCUS:
            if (valid)
                Choose(hwnd, s, index);
            return 0;
        case TCM_HITTEST: {
            auto* hit = reinterpret_cast<TCHITTESTINFO*>(lparam);
            return hit ? HitTest(hwnd, s, hit->pt, &hit->flags) : -1;
        }
        case TCM_ADJUSTRECT:
            if (lparam)
                AdjustRect(hwnd, s, wparam != 0, reinterpret_cast<RECT*>(lparam));
            return 0;
        case TCM_SETITEMSIZE: {
            // The answer packs the previous size as lparam does, width in the low word and height
            // in the high word.
            const LRESULT old =
                MAKELONG(static_cast<uintptr_t>(s.fixed.cx), static_cast<uintptr_t>(s.fixed.cy));
            s.fixed = SIZE{LOWORD(static_cast<uintptr_t>(lparam)), HIWORD(static_cast<uintptr_t>(lparam))};
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case TCM_SETPADDING:
            s.padding = SIZE{LOWORD(static_cast<uintptr_t>(lparam)), HIWORD(static_cast<uintptr_t>(lparam))};
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TCM_SETMINTABWIDTH: {
            const int old = s.min_width;
            // A negative width brings back the default.
            s.min_width = static_cast<int>(lparam) < 0 ? 40 : static_cast<int>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case TCM_GETROWCOUNT:
            return count > 0 ? 1 : 0;
        case TCM_SETIMAGELIST: {
            HIMAGELIST old = s.images;
            s.images = reinterpret_cast<HIMAGELIST>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            // The list is only borrowed, so the previous one goes back to the caller and is not
            // destroyed here.
            return reinterpret_cast<LRESULT>(old);
        }
        case TCM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(s.images);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {  // a quick second click is a click too
            UINT flags = 0;
            const int i = HitTest(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}, &flags);
            if (!(StyleOf(hwnd) & TCS_FOCUSNEVER))
                SetFocus(hwnd);
            if (i >= 0)
                Choose(hwnd, s, i);
            NMHDR nm;
            // Sent even when the click missed the tabs, and after any change of tab, so the
            // parent's handler already sees the new choice.
            SendNotify(hwnd, NM_CLICK, &nm);
            return 0;
        }
        case WM_RBUTTONUP: {
            NMHDR nm;
            SendNotify(hwnd, NM_RCLICK, &nm);
            return 0;
        }
        case WM_KEYDOWN: {
            NMTCKEYDOWN nm;
            nm.wVKey = static_cast<WORD>(wparam);
            // The header is the first member, so the parent can cast the pointer it receives back
            // to NMTCKEYDOWN. This notice goes out before the key moves the choice.
            SendNotify(hwnd, TCN_KEYDOWN, &nm.hdr);
            // The arrows stop at the first and last tab and do not wrap round.
            if (wparam == VK_LEFT && s.current > 0)
                Choose(hwnd, s, s.current - 1);
            else if (wparam == VK_RIGHT && s.current + 1 < count)
                Choose(hwnd, s, s.current + 1);
            else if (wparam == VK_HOME)
                Choose(hwnd, s, 0);
            else if (wparam == VK_END)
                Choose(hwnd, s, count - 1);
            return 0;
        }
        case WM_GETDLGCODE:
            // Without this a dialog would take the arrow keys to move between its controls.
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_SIZE:
            // Focus changes the focus rectangle, enabling changes the text colour and size moves a
            // bottom row, so the whole control is drawn again.
            InvalidateRect(hwnd, nullptr, TRUE);
            return DefWindowProc(hwnd, message, wparam, lparam);
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace qvp::tab_control

namespace qvp {

LRESULT TabControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<tab_control::TabState, tab_control::OnMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
