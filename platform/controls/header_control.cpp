// The header control: a row of column titles with images and sort arrows, clicked as buttons and
// resized by dragging the dividers. The list view keeps one above its rows; views may use one
// on its own. UI thread only.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/common_controls_internal.h"
#include "platform/controls/control_base.h"
#include "platform/controls/list_view.h"
#include "platform/controls/text_cut.h"

namespace qvp::header_control {

// A column is addressed by its item index, while its place on screen is kept apart in
// HeaderState::order. Dragging a column to another place therefore does not renumber it; only
// inserting or deleting items shifts indices.
struct Column {
    std::string text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM param = 0;
    int image = -1;
    HBITMAP bitmap = nullptr;  // borrowed from the caller
};

// Rule to keep: columns and order have the same length, and order holds each index from 0 to count
// - 1 exactly once, because LeftOf, HitTest and Paint use its entries to index columns without a
// check. The gesture fields hold item indices, with -1 for idle. A press in OnMouse starts a
// gesture, and button-up or loss of capture ends it.
struct HeaderState {
    std::vector<Column> columns;
    HIMAGELIST images = nullptr;  // borrowed
    HFONT font = nullptr;
    int pressed = -1;  // the item held down as a button
    // Means something only while pressed is set, so the value left behind when capture is lost has
    // no effect.
    bool press_inside = false;
    int tracking = -1;     // the item whose divider is dragged
    int track_offset = 0;  // pointer x minus the divider's x when the drag began
    std::vector<int> order;  // item indices from left to right
    int drag_from = -1;      // HDS_DRAGDROP: pressed on, until the pointer moves far enough
    int dragging = -1;       // the item being moved to another place
    int drag_x = 0;          // where the pointer is while it moves
    POINT press_at{0, 0};
};

// Pixels on either side of a divider that still count as on it: a divider at 100 takes x from 96
// to 104.
constexpr int kDividerSlop = 4;

// The place of an item from the left, as the order says.
int PlaceOf(const HeaderState& s, int index) {
    // With order {2, 0, 1}, item 0 has place 1. An index that is not in the list falls through and
    // is returned as its own place.
    for (size_t p = 0; p < s.order.size(); ++p)
        if (s.order[p] == index)
            return static_cast<int>(p);
    return index;
}

// Adds up the widths of the items placed before this one. With widths {50, 80, 30} by index and
// order {2, 0, 1}, item 1 starts at 30 + 50 = 80.
int LeftOf(const HeaderState& s, int index) {
    int x = 0;
    int place = PlaceOf(s, index);
    for (int p = 0; p < place; ++p)
        x += s.columns[static_cast<size_t>(s.order[static_cast<size_t>(p)])].width;
    return x;
}

// The place before which a dragged item would drop with the pointer at x: the one whose
// middle lies to the right of x, or the end.
int HeaderDropPlace(const HeaderState& s, int x) {
    // With widths 100 and 60 from the left, x = 49 gives place 0, 50 to 129 gives 1, and 130 or
    // more gives 2. The dragged item itself is still counted in the row, so a caller that removes
    // it first must correct the result.
    int left = 0;
    for (size_t p = 0; p < s.order.size(); ++p) {
        int w = s.columns[static_cast<size_t>(s.order[p])].width;
        if (x < left + w / 2)
            return static_cast<int>(p);
        left += w;
    }
    return static_cast<int>(s.order.size());
}

// Tells the parent (and so a list view above its rows) that the order changed.
LRESULT Notify(HWND hwnd, UINT code, int item, HDITEM* pitem = nullptr, int button = 0);

// Call this once s.order is final. Moving one item also shifts its neighbours, so each item is
// reported with its current place and not just the one that moved.
void HeaderOrderChanged(HWND hwnd, HeaderState& s) {
    InvalidateRect(hwnd, nullptr, TRUE);
    for (int i = 0; i < static_cast<int>(s.columns.size()); ++i) {
        HDITEM item;
        item.mask = HDI_ORDER;
        item.iOrder = PlaceOf(s, i);
        Notify(hwnd, HDN_ITEMCHANGED, i, &item, 0);
    }
}

// The index is not checked here; callers pass one that is already known to be valid. The result is
// in client coordinates and takes the full height of the control.
RECT ItemRect(HWND hwnd, const HeaderState& s, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    int left = LeftOf(s, index);
    return RECT{left, 0, left + s.columns[static_cast<size_t>(index)].width, client.bottom};
}

// The item under x and whether x is on its right divider; the divider of the last item that
// starts at x wins so that zero-width columns can be widened again.
HDHITTESTINFO HitTest(HWND hwnd, const HeaderState& s, POINT pt) {
    HDHITTESTINFO hit;
    hit.pt = pt;
    RECT client;
    GetClientRect(hwnd, &client);
    // While the mouse is captured, the pointer can be above or below the control, and such a point
    // must not match an item by its x alone.
    if (pt.y < 0 || pt.y >= client.bottom) {
        hit.flags = HHT_NOWHERE;
        return hit;
    }
    int x = 0;
    const int count = static_cast<int>(s.order.size());
    for (int p = 0; p < count; ++p) {
        const int i = s.order[static_cast<size_t>(p)];
        int right = x + s.columns[static_cast<size_t>(i)].width;
        // The divider is tested before the body of the item, and items are walked from the left.
        // With a divider at 100, x = 103 therefore belongs to the divider of the left item and not
        // to the body of the next one.
        if (std::abs(pt.x - right) <= kDividerSlop) {
            // With widths 50, 0, 0, 80 the first three dividers all lie at 50. Here q moves from
            // place 0 to place 2, so dragging right opens the last hidden column instead of
            // widening the first one.
            int q = p;
            while (q + 1 < count && s.columns[static_cast<size_t>(s.order[static_cast<size_t>(q + 1)])].width == 0)
                ++q;
            hit.iItem = s.order[static_cast<size_t>(q)];
            hit.flags = HHT_ONDIVIDER;
            return hit;
        }
        if (pt.x >= x && pt.x < right) {
            hit.iItem = i;
            hit.flags = HHT_ONHEADER;
            return hit;
        }
        x = right;
    }
    hit.flags = HHT_NOWHERE;
    return hit;
}

// The parent gets the caller's own HDITEM, so it can write to it during the call; ChangeWidth and
// OnMouse read cxy and iOrder back afterwards for that reason. For the notifications that ask
// permission, callers take a non-zero result as a refusal.
LRESULT Notify(HWND hwnd, UINT code, int item, HDITEM* pitem, int button) {
    NMHEADER nm;
    nm.iItem = item;
    nm.iButton = button;
    nm.pitem = pitem;
    return SendNotify(hwnd, code, &nm.hdr);
}

// Sets the width through ITEMCHANGING/ITEMCHANGED; false when the parent refused.
bool ChangeWidth(HWND hwnd, HeaderState& s, int index, int width) {
    HDITEM item;
    item.mask = HDI_WIDTH;
    item.cxy = std::max(0, width);
    if (Notify(hwnd, HDN_ITEMCHANGING, index, &item))
        return false;
    // The width comes from item and not from the argument, so a value the parent wrote there while
    // answering HDN_ITEMCHANGING is the one that is stored.
    s.columns[static_cast<size_t>(index)].width = item.cxy;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, HDN_ITEMCHANGED, index, &item);
    return true;
}

// The triangle is 8 pixels wide, centred 10 pixels in from the right edge. For a right edge of 100
// it spans x from 86 to 94, and with a middle of y = 10 an up arrow has its base at 12 and its tip
// at 8.
void DrawSortArrow(HDC dc, const RECT& r, bool up) {
    const int cx = r.right - 10, cy = (r.top + r.bottom) / 2;
    POINT tri[3];
    if (up)
        tri[0] = {cx - 4, cy + 2}, tri[1] = {cx + 4, cy + 2}, tri[2] = {cx, cy - 2};
    else
        tri[0] = {cx - 4, cy - 2}, tri[1] = {cx + 4, cy - 2}, tri[2] = {cx, cy + 2};
    HBRUSH brush = GetSysColorBrush(COLOR_BTNSHADOW);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    // Without the null pen, Polygon would also outline the triangle with whatever pen the DC
    // holds.
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, tri, 3);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
}

void DrawItem(HWND hwnd, HDC dc, const HeaderState& s, int index) {
    const Column& c = s.columns[static_cast<size_t>(index)];
    RECT r = ItemRect(hwnd, s, index);
    // A zero-width column is hidden. Leaving here also keeps the parent from being asked to draw
    // an empty rectangle.
    if (r.right <= r.left)
        return;
    // The sunken look needs the pointer to be over the item as well, so a held button rises again
    // when the pointer slides off it.
    const bool pressed = s.pressed == index && s.press_inside;
    // An owner-drawn item is left wholly to the parent, background and edge included, and the
    // column's param goes along as the item data.
    if (c.fmt & HDF_OWNERDRAW) {
        SendDrawItem(hwnd, GetParent(hwnd), ODT_HEADER, static_cast<UINT>(index), pressed ? ODS_SELECTED : 0,
                     dc, r, static_cast<uintptr_t>(c.param));
        return;
    }
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = r;
    DrawEdge(dc, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | (pressed ? BF_FLAT : 0));
    RECT content{r.left + 6, r.top + 1, r.right - 6, r.bottom - 1};
    if (pressed)
        content.left += 1, content.top += 1;
    // The margins take 12 pixels, so an unpressed column needs a width of at least 33 to show its
    // arrow. Taking 14 more off the right ends the content at 80 for a right edge of 100, clear of
    // the arrow that starts at 86.
    if ((c.fmt & (HDF_SORTUP | HDF_SORTDOWN)) && content.right - content.left > 20) {
        DrawSortArrow(dc, r, (c.fmt & HDF_SORTUP) != 0);
        content.right -= 14;
    }
    // A usable image takes precedence over a bitmap. If the image list is missing or the index is
    // negative, the bitmap branch still gets its chance.
    if ((c.fmt & HDF_IMAGE) && s.images && c.image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images, &cx, &cy);
        ImageList_Draw(s.images, c.image, dc, content.left, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
        content.left += cx + 4;
    } else if ((c.fmt & HDF_BITMAP) && c.bitmap) {
        BITMAP bm{};
        GetObject(c.bitmap, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, c.bitmap);
        const int y = (r.top + r.bottom - static_cast<int>(bm.bmHeight)) / 2;
        // content.right has already been reduced for a sort arrow, so a bitmap on the right lands
        // beside the arrow and not under it. Either way the text gets what is left, with a gap of
        // 4 pixels.
        if (c.fmt & HDF_BITMAP_ON_RIGHT) {
            BitBlt(dc, content.right - static_cast<int>(bm.bmWidth), y, static_cast<int>(bm.bmWidth),
                   static_cast<int>(bm.bmHeight), mem, 0, 0, SRCCOPY);
            content.right -= static_cast<int>(bm.bmWidth) + 4;
        } else {
            BitBlt(dc, content.left, y, static_cast<int>(bm.bmWidth), static_cast<int>(bm.bmHeight), mem, 0,
                   0, SRCCOPY);
            content.left += static_cast<int>(bm.bmWidth) + 4;
        }
        // The bitmap belongs to the caller and must be selected out before the DC goes, since GDI
        // does not let a bitmap be deleted while it is selected into a DC.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    // An arrow, image or bitmap may have used up the whole width, in which case no text is drawn.
    if (!c.text.empty() && content.right > content.left) {
        UINT align = (c.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (c.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                               : DT_LEFT;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        // DT_NOPREFIX keeps an ampersand in a title as a plain character, and a title that is too
        // long ends in an ellipsis.
        DrawText(dc, c.text.c_str(), static_cast<int>(c.text.size()), &content,
                 align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

void Paint(HWND hwnd, HDC dc) {
    HeaderState& s = *ControlStateOf<HeaderState>(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    HGDIOBJ old_font = SelectObject(dc, s.font ? s.font : GetDialogFont());
    // Walking by index is enough, because ItemRect looks up the place of each item.
    for (int i = 0; i < static_cast<int>(s.columns.size()); ++i)
        DrawItem(hwnd, dc, s, i);
    int total = 0;
    for (const Column& c : s.columns)
        total += c.width;
    // The strip right of the last column is drawn as one more raised, empty item, so the row
    // reaches the edge of the control.
    RECT rest{total, 0, client.right, client.bottom};
    if (rest.right > rest.left) {
        FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT);
    }
    if (s.dragging >= 0) {
        // Where the dragged item would go: a bar at the left edge of that place.
        int place = HeaderDropPlace(s, s.drag_x);
        int x = 0;
        for (int p = 0; p < place; ++p)
            x += s.columns[static_cast<size_t>(s.order[static_cast<size_t>(p)])].width;
        // The bar is 3 pixels wide and straddles the boundary: for x = 100 it covers 99 to 101. At
        // the far left it is held at 0 so that it stays fully visible.
        RECT mark{std::max(0, x - 1), 0, std::max(0, x - 1) + 3, client.bottom};
        FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SelectObject(dc, old_font);
}

// Fills only the fields that the mask asks for. HDI_ORDER is not handled here, because a Column
// does not know its place; HDM_GETITEM adds it.
void CopyOut(const Column& c, HDITEM* out) {
    if (out->mask & HDI_WIDTH)
        out->cxy = c.width;
    if (out->mask & HDI_FORMAT)
        out->fmt = c.fmt;
    if (out->mask & HDI_LPARAM)
        out->lParam = c.param;
    if (out->mask & HDI_IMAGE)
        out->iImage = c.image;
    if (out->mask & HDI_BITMAP)
        out->hbm = c.bitmap;
    // Text goes into the caller's buffer, so both the pointer and a positive size are required;
    // otherwise the text is skipped while the other fields are still filled.
    if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0)
        CopyGbkText(c.text, out->pszText, out->cchTextMax);
}

// Fields outside the mask keep their value, which lets HDM_SETITEM change one property and
// HDM_INSERTITEM rely on the defaults in Column. A negative width becomes 0 and a null text
// becomes an empty one. HDI_ORDER is left to the callers.
void CopyIn(const HDITEM& in, Column* c) {
    if (in.mask & HDI_WIDTH)
        c->width = std::max(0, in.cxy);
    if (in.mask & HDI_FORMAT)
        c->fmt = in.fmt;
    if (in.mask & HDI_LPARAM)
        c->param = in.lParam;
    if (in.mask & HDI_IMAGE)
        c->image = in.iImage;
    if (in.mask & HDI_BITMAP)
        c->bitmap = in.hbm;
    if (in.mask & HDI_TEXT)
        c->text = in.pszText ? in.pszText : "";
}

// The font height plus 8 pixels for edges and padding; HDM_LAYOUT reports this as the height of
// the row.
int Height(HWND hwnd, const HeaderState& s) {
    const int text_height = FontHeightIn(hwnd, s.font ? s.font : GetDialogFont());
    return text_height + 8;
}

LRESULT OnMouse(HWND hwnd, HeaderState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            HDHITTESTINFO hit = HitTest(hwnd, s, pt);
            // The second press of a double click notifies, then acts as a press: a quick second
            // click on a column still sorts it again.
            if (message == WM_LBUTTONDBLCLK && (hit.flags & HHT_ONDIVIDER)) {
                Notify(hwnd, HDN_DIVIDERDBLCLICK, hit.iItem);
                return 0;
            }
            if (message == WM_LBUTTONDBLCLK && (hit.flags & HHT_ONHEADER))
                Notify(hwnd, HDN_ITEMDBLCLICK, hit.iItem);
            if (hit.flags & HHT_ONDIVIDER) {
                // The parent can refuse the resize. Nothing has been captured or stored at this
                // point, so returning leaves no gesture half started.
                if (Notify(hwnd, HDN_BEGINTRACK, hit.iItem))
                    return 0;
                s.tracking = hit.iItem;
                // Remembers where on the divider the press landed. With the divider at 200 and the
                // press at 203 the offset is 3, which keeps the column from jumping by 3 pixels on
                // the first move.
                s.track_offset =
                    pt.x - (LeftOf(s, hit.iItem) + s.columns[static_cast<size_t>(hit.iItem)].width);
                SetCapture(hwnd);
            } else if ((hit.flags & HHT_ONHEADER) && (GetWindowLongPtr(hwnd, GWL_STYLE) & HDS_BUTTONS)) {
                s.pressed = hit.iItem;
                s.press_inside = true;
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            // With both styles set, one press arms a click and a possible drag at the same time.
            // WM_MOUSEMOVE decides: past the system drag distance it becomes a drag, otherwise
            // button-up makes it a click.
            if ((hit.flags & HHT_ONHEADER) && (GetWindowLongPtr(hwnd, GWL_STYLE) & HDS_DRAGDROP)) {
                s.drag_from = hit.iItem;
                s.press_at = pt;
                SetCapture(hwnd);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s.drag_from >= 0 && s.dragging < 0 &&
                (std::abs(pt.x - s.press_at.x) > GetSystemMetrics(SM_CXDRAG) ||
                 std::abs(pt.y - s.press_at.y) > GetSystemMetrics(SM_CYDRAG))) {
                const int item = s.drag_from;
                // Cleared before the parent is asked, so HDN_BEGINDRAG is sent at most once per
                // press. If the parent refuses, pressed stays set and the press can still end as a
                // click.
                s.drag_from = -1;
                // The parent may keep the item where it is by answering non-zero.
                if (!Notify(hwnd, HDN_BEGINDRAG, item) && GetCapture() == hwnd) {
                    s.dragging = item;
                    s.pressed = -1;  // a drag is no click
                    s.press_inside = false;
                }
            }
            // A running drag takes the move for itself; the repaint shifts the bar that Paint
            // draws from drag_x.
            if (s.dragging >= 0) {
                s.drag_x = pt.x;
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            }
            if (s.tracking >= 0) {
                HDITEM item;
                item.mask = HDI_WIDTH;
                // For an item that starts at 100 with an offset of 3, a pointer at 243 gives 243 -
                // 3 - 100 = 140. Left of the item's start the width stays at 0.
                item.cxy = std::max(0, pt.x - s.track_offset - LeftOf(s, s.tracking));
                if (!Notify(hwnd, HDN_TRACK, s.tracking, &item))
                    ChangeWidth(hwnd, s, s.tracking, item.cxy);
            } else if (s.pressed >= 0) {
                // Going back over the item presses it again, so only the position at release
                // decides whether there is a click.
                bool inside = HitTest(hwnd, s, pt).iItem == s.pressed;
                if (inside != s.press_inside) {
                    s.press_inside = inside;
                    InvalidateRect(hwnd, nullptr, TRUE);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            s.drag_from = -1;
            if (s.dragging >= 0) {
                const int item = s.dragging;
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window
                // at once; item keeps the index for the steps below.
                s.dragging = -1;
                if (GetCapture() == hwnd)
                    ReleaseCapture();
                int place = HeaderDropPlace(s, pt.x);
                // HeaderDropPlace counts the dragged item, but the insertion below runs after its
                // removal. With widths 100, 60, 80, dropping the first item at x = 170 gives place
                // 2, lowered to 1, and order {0, 1, 2} becomes {1, 0, 2}.
                const int from = PlaceOf(s, item);
                if (place > from)
                    --place;
                HDITEM order;
                order.mask = HDI_ORDER;
                order.iOrder = place;
                InvalidateRect(hwnd, nullptr, TRUE);
                // Answering non-zero leaves the order as it was.
                if (Notify(hwnd, HDN_ENDDRAG, item, &order) || !ControlStateOf<HeaderState>(hwnd))
                    return 0;
                // Uses iOrder as it stands after the notification, so the parent can redirect the
                // drop, and clamps it because it may then be out of range.
                place = std::clamp(order.iOrder, 0, static_cast<int>(s.order.size()) - 1);
                if (place != from) {
                    s.order.erase(s.order.begin() + from);
                    s.order.insert(s.order.begin() + place, item);
                    HeaderOrderChanged(hwnd, s);
                }
                return 0;
            }
            // Frees the capture of a press that only armed a drag: no divider and no button was
            // held, so neither branch below would release it.
            if (GetCapture() == hwnd && s.tracking < 0 && s.pressed < 0)
                ReleaseCapture();
            if (s.tracking >= 0) {
                int index = s.tracking;
                // The index is copied and the field reset before ReleaseCapture, because the
                // WM_CAPTURECHANGED it causes clears the gesture fields. The widths were already
                // applied during the moves, so HDN_ENDTRACK only reports the final one.
                s.tracking = -1;
                ReleaseCapture();
                HDITEM item;
                item.mask = HDI_WIDTH;
                item.cxy = s.columns[static_cast<size_t>(index)].width;
                Notify(hwnd, HDN_ENDTRACK, index, &item);
            } else if (s.pressed >= 0) {
                int index = s.pressed;
                bool click = s.press_inside;
                s.pressed = -1;
                s.press_inside = false;
                ReleaseCapture();
                InvalidateRect(hwnd, nullptr, TRUE);
                // Sent last, when the button state is already reset, so a parent that reacts by
                // changing the header finds no press in progress.
                if (click)
                    Notify(hwnd, HDN_ITEMCLICK, index);
            }
            return 0;
        case WM_RBUTTONUP: {
            NMHDR nm;
            SendNotify(hwnd, NM_RCLICK, &nm);
            return 0;
        }
        default:
            (void)wparam;
            return 0;
    }
}

LRESULT OnMessage(HWND hwnd, HeaderState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT shared = 0;
    // Font and paint messages are answered by the shared helper, which gets the font field and
    // Paint; the switch below sees only what it leaves over.
    if (HandleFontAndPaint(hwnd, message, wparam, lparam, s.font, Paint, shared))
        return shared;
    const int count = static_cast<int>(s.columns.size());
    auto valid = [count](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < count; };
    switch (message) {
        case HDM_GETITEMCOUNT:
            return count;
        case HDM_INSERTITEM: {
            auto* in = reinterpret_cast<const HDITEM*>(lparam);
            if (!in)
                return -1;
            // A position past the end appends, and a negative one inserts at the front.
            int at = std::clamp(static_cast<int>(wparam), 0, count);
            Column c;
            CopyIn(*in, &c);
            s.columns.insert(s.columns.begin() + at, std::move(c));
            // Items at or after the new index move up by one, so their entries in order must
            // follow before the new index is added. Inserting at 1 turns {1, 0} into {2, 0}, and
            // without HDI_ORDER the item takes place 1, giving {2, 1, 0}.
            for (int& index : s.order)
                index += index >= at ? 1 : 0;
            int place = (in->mask & HDI_ORDER) ? std::clamp(in->iOrder, 0, count) : std::min(at, count);
            s.order.insert(s.order.begin() + place, at);
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case HDM_DELETEITEM:
            if (!valid(wparam))
                return FALSE;
            s.columns.erase(s.columns.begin() + static_cast<ptrdiff_t>(wparam));
            // The entry must be found and removed while the old numbering still holds; only then
            // are the higher indices lowered. Deleting item 0 from {2, 0, 1} leaves {2, 1}, which
            // becomes {1, 0}.
            s.order.erase(s.order.begin() + PlaceOf(s, static_cast<int>(wparam)));
            for (int& index : s.order)
                index -= index > static_cast<int>(wparam) ? 1 : 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case HDM_GETITEM:
            if (!valid(wparam) || !lparam)
                return FALSE;
            CopyOut(s.columns[wparam], reinterpret_cast<HDITEM*>(lparam));
            if (reinterpret_cast<HDITEM*>(lparam)->mask & HDI_ORDER)
                reinterpret_cast<HDITEM*>(lparam)->iOrder = PlaceOf(s, static_cast<int>(wparam));
            return TRUE;
        case HDM_SETITEM: {
            if (!valid(wparam) || !lparam)
                return FALSE;
            auto* in = reinterpret_cast<HDITEM*>(lparam);
            // The parent is asked before anything is stored, and it sees the caller's structure
            // itself, so edits it makes there are what CopyIn takes over.
            if (Notify(hwnd, HDN_ITEMCHANGING, static_cast<int>(wparam), in))
                return FALSE;
            CopyIn(*in, &s.columns[wparam]);
            if (in->mask & HDI_ORDER) {
                const int from = PlaceOf(s, static_cast<int>(wparam));
                s.order.erase(s.order.begin() + from);
                // After the erase the list has count - 1 entries, so clamping to count - 1 still
                // allows an insert at the very end.
                s.order.insert(s.order.begin() + std::clamp(in->iOrder, 0, count - 1), static_cast<int>(wparam));
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, HDN_ITEMCHANGED, static_cast<int>(wparam), in);
            return TRUE;
        }
        case HDM_GETORDERARRAY: {
            auto* out = reinterpret_cast<int*>(lparam);
            // wparam is the number of entries the caller's array can hold; a shorter array is
            // refused instead of being partly filled.
            if (!out || static_cast<int>(wparam) < count)
                return FALSE;
            std::copy(s.order.begin(), s.order.end(), out);
            return TRUE;
        }
        case HDM_SETORDERARRAY: {
            // Only a full permutation of the items is taken.
            const auto* in = reinterpret_cast<const int*>(lparam);
            if (!in || static_cast<int>(wparam) != count)
                return FALSE;
            std::vector<int> next(in, in + count);
            std::vector<int> sorted = next;
            std::sort(sorted.begin(), sorted.end());
            // Sorted, a permutation must read 0, 1, 2 and so on. {2, 0, 2} sorts to {0, 2, 2} and
            // fails at position 1, so the old order stays in force.
            for (int i = 0; i < count; ++i)
                if (sorted[static_cast<size_t>(i)] != i)
                    return FALSE;
            s.order = std::move(next);
            HeaderOrderChanged(hwnd, s);
            return TRUE;
        }
        case HDM_ORDERTOINDEX:
            return static_cast<int>(wparam) >= 0 && static_cast<int>(wparam) < count
                       ? s.order[wparam]
                       : static_cast<LRESULT>(-1);
        case HDM_LAYOUT: {
            auto* layout = reinterpret_cast<HDLAYOUT*>(lparam);
            if (!layout || !layout->prc || !layout->pwpos)
                return FALSE;
            RECT* r = layout->prc;
            // A hidden header takes no height, so the caller's rectangle comes back unchanged.
            int h = (GetWindowLongPtr(hwnd, GWL_STYLE) & HDS_HIDDEN) ? 0 : Height(hwnd, s);
            *layout->pwpos = WINDOWPOS{hwnd,
                                       nullptr,
                                       static_cast<int>(r->left),
                                       static_cast<int>(r->top),
                                       static_cast<int>(r->right - r->left),
                                       h,
                                       0};
            // Done after the window position was filled in, since that needs the old top. With a
            // top of 0 and a height of 24, the header sits at 0 and the rows begin at 24.
            r->top += h;
            return TRUE;
        }
        case HDM_HITTEST: {
            auto* hit = reinterpret_cast<HDHITTESTINFO*>(lparam);
            if (!hit)
                return -1;
            *hit = HitTest(hwnd, s, hit->pt);
            return hit->iItem;
        }
        case HDM_GETITEMRECT:
            if (!valid(wparam) || !lparam)
                return FALSE;
            *reinterpret_cast<RECT*>(lparam) = ItemRect(hwnd, s, static_cast<int>(wparam));
            return TRUE;
        // The previous list is handed back and not destroyed, as the control only borrows it.
        case HDM_SETIMAGELIST: {
            HIMAGELIST old = s.images;
            s.images = reinterpret_cast<HIMAGELIST>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case HDM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(s.images);
        case WM_CAPTURECHANGED:
            // lparam names the window that gains the capture. If another one takes it in
            // mid-gesture, no button-up will arrive here, so the gesture is dropped without a
            // click or a move.
            if (reinterpret_cast<HWND>(lparam) != hwnd && (s.tracking >= 0 || s.pressed >= 0 || s.dragging >= 0)) {
                s.tracking = s.pressed = s.dragging = -1;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            s.drag_from = -1;
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONUP:
            return OnMouse(hwnd, s, message, wparam, lparam);
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace qvp::header_control

namespace qvp {

// OnMessage receives the window's HeaderState by reference. Paint is handed only the window and so
// looks the state up itself.
LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<header_control::HeaderState, header_control::OnMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
