// The list view: in report mode columns under a header control, items with sub-item texts or
// texts asked for on demand, owner data for large lists, selection, check boxes, custom draw,
// in-place label editing, keys, and scrolling that moves the pixels already drawn; in the icon,
// small-icon and list views items in cells of one size with their images. UI thread only.
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/common_controls_internal.h"
#include "platform/controls/control_base.h"
#include "platform/controls/label_editor_internal.h"
#include "platform/controls/list_view.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/text_cut.h"

namespace qvp::list_view {

struct Cell {
    std::string text;
    bool callback = false;
};

struct Item {
    std::vector<Cell> cells;  // by sub-item
    UINT state = 0;
    LPARAM param = 0;
    int image = 0;
    POINT pos{0, 0};      // icon and small-icon views: where LVM_SETITEMPOSITION put it
    bool placed = false;  // false: in its slot of the grid
};

struct Column {
    int fmt = LVCFMT_LEFT;
    int width = 60;
    int subitem = 0;
    int image = -1;
    std::string text;
};

constexpr UINT_PTR kEditTimer = 0x4C56;
constexpr int kCheckSize = 13;
constexpr int kCellMargin = 6;

struct ListViewState {
    std::vector<Column> columns;
    std::vector<Item> items;          // plain lists
    int data_count = 0;               // owner-data lists
    std::map<int, UINT> data_states;  // owner-data lists: the items with a state other than 0
    DWORD ex_style = 0;
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};  // borrowed, whatever LVS_SHAREIMAGELISTS says
    HWND header = nullptr;
    std::vector<int> order;  // column indices from left to right, as the header shows them
    HFONT font = nullptr;
    int row_height = 0;
    int top = 0;
    int scroll_x = 0;
    int focus = -1;
    int mark = -1;
    COLORREF back = CLR_DEFAULT, text = CLR_DEFAULT, text_back = CLR_DEFAULT;
    bool redraw = true;
    HWND edit = nullptr;  // the in-place editor, a child of the list
    int edit_item = -1;
    bool edit_armed = false;        // a click on the focused item starts editing when the timer fires
    HBITMAP scroll_bits = nullptr;  // scratch for moving drawn rows
    SIZE scroll_bits_size{0, 0};
    int scroll_y = 0;  // icon and small-icon views: pixels scrolled down (report: `top` in rows)
    int label_cx = 0;  // small-icon and list views: the widest label, measured when 0
    int list_cx = 0;   // list view: the column width given by LVM_SETCOLUMNWIDTH, 0 from the labels
};

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

bool OwnerData(HWND hwnd) {
    return (StyleOf(hwnd) & LVS_OWNERDATA) != 0;
}

int CountOf(HWND hwnd, const ListViewState& s) {
    return OwnerData(hwnd) ? s.data_count : static_cast<int>(s.items.size());
}

bool ValidItem(HWND hwnd, const ListViewState& s, int i) {
    return i >= 0 && i < CountOf(hwnd, s);
}

COLORREF BackColor(const ListViewState& s) {
    return s.back == CLR_DEFAULT || s.back == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s.back;
}

COLORREF TextColor(const ListViewState& s) {
    return s.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s.text;
}

COLORREF TextBackColor(const ListViewState& s) {
    return s.text_back == CLR_DEFAULT || s.text_back == CLR_NONE ? BackColor(s) : s.text_back;
}

HFONT FontOf(const ListViewState& s) {
    return s.font ? s.font : GetDialogFont();
}

int HeaderHeight(HWND hwnd, const ListViewState& s) {
    if (!s.header || !IsWindowVisible(s.header))
        return 0;
    (void)hwnd;
    RECT r;
    GetClientRect(s.header, &r);
    return static_cast<int>(r.bottom);
}

int RowHeight(HWND hwnd, ListViewState& s) {
    if (s.row_height > 0)
        return s.row_height;
    const int text_height = FontHeightIn(hwnd, FontOf(s));
    int h = text_height + 4;
    int cx = 0, cy = 0;
    if (s.images[LVSIL_SMALL] && ImageList_GetIconSize(s.images[LVSIL_SMALL], &cx, &cy))
        h = std::max(h, cy + 2);
    if (s.ex_style & LVS_EX_CHECKBOXES)
        h = std::max(h, kCheckSize + 3);
    s.row_height = h;
    return h;
}

RECT RowsArea(HWND hwnd, const ListViewState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    r.top = std::min<LONG>(r.bottom, HeaderHeight(hwnd, s));
    return r;
}

int PerPage(HWND hwnd, ListViewState& s) {
    RECT r = RowsArea(hwnd, s);
    return std::max(1, static_cast<int>(r.bottom - r.top) / RowHeight(hwnd, s));
}

int TotalWidth(const ListViewState& s) {
    int w = 0;
    for (const Column& c : s.columns)
        w += c.width;
    return w;
}

// The column shown at `place` from the left (the header's order; the natural one until known).
int ColumnAtPlace(const ListViewState& s, int place) {
    return s.order.size() == s.columns.size() ? s.order[static_cast<size_t>(place)] : place;
}

int ColumnLeft(const ListViewState& s, int column) {
    int x = -s.scroll_x;
    if (column >= static_cast<int>(s.columns.size())) {
        for (const Column& c : s.columns)
            x += c.width;
        return x;
    }
    for (int p = 0; p < static_cast<int>(s.columns.size()); ++p) {
        const int c = ColumnAtPlace(s, p);
        if (c == column)
            break;
        x += s.columns[static_cast<size_t>(c)].width;
    }
    return x;
}

// Takes the header's order after columns came or went or were dragged to other places.
void ListViewSyncOrder(ListViewState& s) {
    s.order.assign(s.columns.size(), 0);
    if (!s.header || !SendMessage(s.header, HDM_GETORDERARRAY, static_cast<WPARAM>(s.order.size()),
                                  reinterpret_cast<LPARAM>(s.order.data()))) {
        for (size_t i = 0; i < s.order.size(); ++i)
            s.order[i] = static_cast<int>(i);
    }
}

RECT RowRect(HWND hwnd, ListViewState& s, int i) {
    RECT area = RowsArea(hwnd, s);
    int y = static_cast<int>(area.top) + (i - s.top) * RowHeight(hwnd, s);
    return RECT{-s.scroll_x, y, TotalWidth(s) - s.scroll_x, y + RowHeight(hwnd, s)};
}

// Where the label of column 0 starts inside the row: after the check box and the small image.
int LabelOffset(const ListViewState& s) {
    int x = 2;
    if (s.ex_style & LVS_EX_CHECKBOXES && !s.images[LVSIL_STATE])
        x += kCheckSize + 4;
    else if (s.images[LVSIL_STATE]) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images[LVSIL_STATE], &cx, &cy);
        x += cx + 2;
    }
    if (s.images[LVSIL_SMALL]) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images[LVSIL_SMALL], &cx, &cy);
        x += cx + 2;
    }
    return x;
}

// ---------------------------------------------------------------------------------------------
// Item state and texts
// ---------------------------------------------------------------------------------------------

UINT RawState(HWND hwnd, const ListViewState& s, int i) {
    if (OwnerData(hwnd)) {
        auto it = s.data_states.find(i);
        return it == s.data_states.end() ? 0 : it->second;
    }
    return s.items[static_cast<size_t>(i)].state;
}

UINT StateAt(HWND hwnd, const ListViewState& s, int i) {
    UINT st = RawState(hwnd, s, i);
    if ((s.ex_style & LVS_EX_CHECKBOXES) && !(st & LVIS_STATEIMAGEMASK))
        st |= INDEXTOSTATEIMAGEMASK(1);
    return st;
}

void StoreState(HWND hwnd, ListViewState& s, int i, UINT st) {
    if (OwnerData(hwnd)) {
        if (st)
            s.data_states[i] = st;
        else
            s.data_states.erase(i);
    } else {
        s.items[static_cast<size_t>(i)].state = st;
    }
}

LPARAM ParamAt(HWND hwnd, const ListViewState& s, int i) {
    return OwnerData(hwnd) ? 0 : s.items[static_cast<size_t>(i)].param;
}

// Asks the parent for what the list does not keep; `item.mask` says what.
void AskDispInfo(HWND hwnd, LVITEM& item) {
    NMLVDISPINFO info;
    info.item = item;
    SendNotify(hwnd, LVN_GETDISPINFO, &info.hdr);
    item = info.item;
}

std::string TextOf(HWND hwnd, const ListViewState& s, int i, int sub) {
    if (!ValidItem(hwnd, s, i))
        return {};
    bool ask = OwnerData(hwnd);
    if (!ask) {
        const Item& it = s.items[static_cast<size_t>(i)];
        if (sub < 0 || sub >= static_cast<int>(it.cells.size()))
            return {};
        if (!it.cells[static_cast<size_t>(sub)].callback)
            return it.cells[static_cast<size_t>(sub)].text;
        ask = true;
    }
    char buffer[264] = {0};
    LVITEM item;
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = 260;
    item.lParam = ParamAt(hwnd, s, i);
    AskDispInfo(hwnd, item);
    if (!item.pszText || item.pszText == LPSTR_TEXTCALLBACK)
        return {};
    // The parent may point at its own text instead of filling the buffer.
    if (item.pszText == buffer)
        return std::string(buffer, strnlen(buffer, 260));
    return std::string(item.pszText);
}

int ImageOf(HWND hwnd, const ListViewState& s, int i) {
    if (!OwnerData(hwnd) && s.items[static_cast<size_t>(i)].image != I_IMAGECALLBACK)
        return s.items[static_cast<size_t>(i)].image;
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    item.lParam = ParamAt(hwnd, s, i);
    AskDispInfo(hwnd, item);
    return item.iImage;
}

// ---------------------------------------------------------------------------------------------
// Icon, small-icon and list views: items in cells of one size, the icon view's row by row with
// the large image above a label of up to two lines, the small-icon view's row by row with the
// small image before the label, the list view's column by column scrolled sideways.
// ---------------------------------------------------------------------------------------------

constexpr int kIconCellMin = 75;   // the icon view's narrowest cell
constexpr int kLabelCxMax = 200;   // the small-icon and list views' widest label
constexpr int kOwnerLabelCx = 100; // owner-data lists are not asked for every label to measure

DWORD ViewOf(HWND hwnd) {
    return StyleOf(hwnd) & LVS_TYPEMASK;
}

bool IconsView(HWND hwnd) {
    return ViewOf(hwnd) != LVS_REPORT;
}

SIZE ImageSizeOf(const ListViewState& s, int which, int fallback) {
    int cx = 0, cy = 0;
    if (s.images[which] && ImageList_GetIconSize(s.images[which], &cx, &cy))
        return SIZE{cx, cy};
    return SIZE{fallback, fallback};
}

int TextWidthIn(HDC dc, const std::string& text) {
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
}

int TextWidthOf(HWND hwnd, const ListViewState& s, const std::string& text) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    const int width = TextWidthIn(dc, text);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return width;
}

// The widest label of the small-icon and list views, kept until the items or the font change.
int LabelWidth(HWND hwnd, ListViewState& s) {
    if (s.label_cx > 0)
        return s.label_cx;
    int widest = kOwnerLabelCx;
    if (!OwnerData(hwnd)) {
        widest = 40;
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, FontOf(s));
        for (int i = 0; i < static_cast<int>(s.items.size()) && widest < kLabelCxMax; ++i)
            widest = std::max(widest, TextWidthIn(dc, TextOf(hwnd, s, i, 0)) + kCellMargin);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    s.label_cx = std::min(widest, kLabelCxMax);
    return s.label_cx;
}

// Where the small image starts in a small-icon or list cell: after the state image or check box.
int StatePartWidth(const ListViewState& s) {
    if (s.images[LVSIL_STATE])
        return ImageSizeOf(s, LVSIL_STATE, 16).cx + 2;
    if (s.ex_style & LVS_EX_CHECKBOXES)
        return kCheckSize + 4;
    return 0;
}

SIZE CellSize(HWND hwnd, ListViewState& s) {
    const int text_h = FontHeightIn(hwnd, FontOf(s));
    if (ViewOf(hwnd) == LVS_ICON) {
        const SIZE image = ImageSizeOf(s, LVSIL_NORMAL, 32);
        return SIZE{std::max<int>(kIconCellMin, image.cx + 2 * kCellMargin), image.cy + 8 + 2 * text_h + 4};
    }
    const int head = 2 + StatePartWidth(s) + ImageSizeOf(s, LVSIL_SMALL, 16).cx + 2;
    if (ViewOf(hwnd) == LVS_LIST && s.list_cx > 0)
        return SIZE{s.list_cx, RowHeight(hwnd, s)};
    return SIZE{head + LabelWidth(hwnd, s) + kCellMargin, RowHeight(hwnd, s)};
}

// Cells of this size a row holds (icon and small-icon views) or a column holds (list view).
int CellsPerLine(HWND hwnd, SIZE cell) {
    RECT client;
    GetClientRect(hwnd, &client);
    if (ViewOf(hwnd) == LVS_LIST)
        return std::max(1, static_cast<int>(client.bottom) / static_cast<int>(cell.cy));
    return std::max(1, static_cast<int>(client.right) / static_cast<int>(cell.cx));
}

int CellsPerLine(HWND hwnd, ListViewState& s) {
    return CellsPerLine(hwnd, CellSize(hwnd, s));
}

bool AutoArranged(HWND hwnd) {
    return (StyleOf(hwnd) & LVS_AUTOARRANGE) || ViewOf(hwnd) == LVS_LIST;
}

// Slot k of a grid of cells of this size, per_line to a line, in view co-ordinates (before
// scrolling). Loops over the items measure the grid once and ask this.
POINT SlotAt(HWND hwnd, SIZE cell, int per_line, int k) {
    if (ViewOf(hwnd) == LVS_LIST)
        return POINT{(k / per_line) * cell.cx, (k % per_line) * cell.cy};
    return POINT{(k % per_line) * cell.cx, (k / per_line) * cell.cy};
}

// The item's cell in view co-ordinates on that grid: its own place, or its slot.
POINT ItemOriginOn(HWND hwnd, const ListViewState& s, SIZE cell, int per_line, int i) {
    if (!OwnerData(hwnd) && !AutoArranged(hwnd) && s.items[static_cast<size_t>(i)].placed)
        return s.items[static_cast<size_t>(i)].pos;
    return SlotAt(hwnd, cell, per_line, i);
}

// Everything the items cover, in view co-ordinates.
SIZE ViewExtent(HWND hwnd, ListViewState& s) {
    const int count = CountOf(hwnd, s);
    const SIZE cell = CellSize(hwnd, s);
    if (count == 0)
        return SIZE{0, 0};
    const int per_line = CellsPerLine(hwnd, cell);
    const int lines = (count + per_line - 1) / per_line;
    SIZE extent = ViewOf(hwnd) == LVS_LIST ? SIZE{lines * cell.cx, std::min(count, per_line) * cell.cy}
                                           : SIZE{std::min(count, per_line) * cell.cx, lines * cell.cy};
    if (!OwnerData(hwnd) && !AutoArranged(hwnd)) {
        for (const Item& item : s.items) {
            if (item.placed) {
                extent.cx = std::max<LONG>(extent.cx, item.pos.x + cell.cx);
                extent.cy = std::max<LONG>(extent.cy, item.pos.y + cell.cy);
            }
        }
    }
    return extent;
}

// The parts of an item in client co-ordinates: its cell, image, label and the state image.
struct IconParts {
    RECT cell;
    RECT state;
    RECT image;
    RECT label;
    RECT bounds;  // image and label
};

IconParts PartsOf(HWND hwnd, ListViewState& s, int i, bool measure_label = true) {
    const SIZE cell = CellSize(hwnd, s);
    const POINT origin = ItemOriginOn(hwnd, s, cell, CellsPerLine(hwnd, cell), i);
    IconParts p{};
    const int x = static_cast<int>(origin.x) - s.scroll_x, y = static_cast<int>(origin.y) - s.scroll_y;
    p.cell = RECT{x, y, x + cell.cx, y + cell.cy};
    if (ViewOf(hwnd) == LVS_ICON) {
        const SIZE image = ImageSizeOf(s, LVSIL_NORMAL, 32);
        const int left = x + (static_cast<int>(cell.cx) - static_cast<int>(image.cx)) / 2;
        p.image = RECT{left, y + 2, left + image.cx, y + 2 + image.cy};
        const SIZE state = ImageSizeOf(s, LVSIL_STATE, kCheckSize);
        const bool has_state = s.images[LVSIL_STATE] || (s.ex_style & LVS_EX_CHECKBOXES);
        p.state = has_state ? RECT{p.image.left - state.cx, p.image.bottom - state.cy, p.image.left, p.image.bottom}
                            : RECT{p.image.left, p.image.top, p.image.left, p.image.top};
        const int text_h = FontHeightIn(hwnd, FontOf(s));
        const int top = static_cast<int>(p.image.bottom) + 4;
        int width = static_cast<int>(cell.cx) - 4;
        int lines = 2;
        if (measure_label) {
            const int text_w = TextWidthOf(hwnd, s, TextOf(hwnd, s, i, 0)) + 4;
            if (text_w <= width) {
                width = text_w;
                lines = 1;
            }
        }
        const int label_left = x + (static_cast<int>(cell.cx) - width) / 2;
        p.label = RECT{label_left, top, label_left + width, top + lines * text_h + 2};
        p.bounds = RECT{std::min(p.image.left, p.label.left), p.image.top, std::max(p.image.right, p.label.right),
                        p.label.bottom};
        return p;
    }
    const int state_w = StatePartWidth(s);
    const SIZE image = ImageSizeOf(s, LVSIL_SMALL, 16);
    p.state = RECT{x + 2, y, x + 2 + state_w, y + cell.cy};
    const int image_left = x + 2 + state_w;
    const int image_top = y + (static_cast<int>(cell.cy) - static_cast<int>(image.cy)) / 2;
    p.image = RECT{image_left, image_top, image_left + image.cx, image_top + image.cy};
    const int label_left = static_cast<int>(p.image.right) + 2;
    int label_right = static_cast<int>(p.cell.right);
    if (measure_label && ViewOf(hwnd) == LVS_SMALLICON)
        label_right = std::min(label_right, label_left + TextWidthOf(hwnd, s, TextOf(hwnd, s, i, 0)) + kCellMargin);
    p.label = RECT{label_left, y, label_right, y + cell.cy};
    p.bounds = RECT{p.image.left, y, p.label.right, y + cell.cy};
    return p;
}

// The items whose cells meet the rectangle (client co-ordinates), in index order.
std::vector<int> ItemsMeeting(HWND hwnd, ListViewState& s, const RECT& r) {
    std::vector<int> out;
    const int count = CountOf(hwnd, s);
    const SIZE cell = CellSize(hwnd, s);
    auto meets = [&](POINT o) {
        const int x = static_cast<int>(o.x) - s.scroll_x, y = static_cast<int>(o.y) - s.scroll_y;
        return x < r.right && x + cell.cx > r.left && y < r.bottom && y + cell.cy > r.top;
    };
    const int per_line = CellsPerLine(hwnd, cell);
    if (OwnerData(hwnd) || AutoArranged(hwnd)) {
        // Only the slots the rectangle reaches: owner-data lists may be long.
        const bool columns = ViewOf(hwnd) == LVS_LIST;
        const int scroll = columns ? s.scroll_x : s.scroll_y;
        const int extent = static_cast<int>(columns ? cell.cx : cell.cy);
        const int near_edge = static_cast<int>(columns ? r.left : r.top) + scroll;
        const int far_edge = static_cast<int>(columns ? r.right : r.bottom) + scroll;
        const int first_line = std::max(0, near_edge / extent);
        const int last_line = std::max(0, (far_edge - 1) / extent);
        const int first = std::min(count, first_line * per_line);
        const int last = std::min(count, (last_line + 1) * per_line);
        for (int i = first; i < last; ++i)
            if (meets(SlotAt(hwnd, cell, per_line, i)))
                out.push_back(i);
        return out;
    }
    for (int i = 0; i < count; ++i)
        if (meets(ItemOriginOn(hwnd, s, cell, per_line, i)))
            out.push_back(i);
    return out;
}

bool IconPtIn(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Where a point lies outside the items' area (from top to bottom, the client's width across),
// or 0 inside it.
UINT OutsideFlags(POINT pt, LONG top, LONG bottom, LONG right) {
    if (pt.y < top)
        return LVHT_ABOVE;
    if (pt.y >= bottom)
        return LVHT_BELOW;
    if (pt.x < 0)
        return LVHT_TOLEFT;
    if (pt.x >= right)
        return LVHT_TORIGHT;
    return 0;
}

LVHITTESTINFO IconHitTest(HWND hwnd, ListViewState& s, POINT pt) {
    LVHITTESTINFO hit;
    hit.pt = pt;
    RECT client;
    GetClientRect(hwnd, &client);
    hit.flags = OutsideFlags(pt, client.top, client.bottom, client.right);
    if (hit.flags)
        return hit;
    const std::vector<int> near = ItemsMeeting(hwnd, s, RECT{pt.x, pt.y, pt.x + 1, pt.y + 1});
    // Items placed later lie on top.
    for (auto it = near.rbegin(); it != near.rend(); ++it) {
        const IconParts p = PartsOf(hwnd, s, *it);
        if (IconPtIn(p.state, pt) && p.state.right > p.state.left) {
            hit.flags = LVHT_ONITEMSTATEICON;
        } else if (IconPtIn(p.image, pt)) {
            hit.flags = LVHT_ONITEMICON;
        } else if (IconPtIn(p.label, pt)) {
            hit.flags = LVHT_ONITEMLABEL;
        } else {
            continue;
        }
        hit.iItem = *it;
        return hit;
    }
    hit.flags = LVHT_NOWHERE;
    return hit;
}

// Scrolled so far that the view is no shorter (narrower) than the client area allows.
void ClampIconScroll(HWND hwnd, ListViewState& s) {
    RECT client;
    GetClientRect(hwnd, &client);
    const SIZE extent = ViewExtent(hwnd, s);
    s.scroll_x = std::clamp(s.scroll_x, 0, std::max(0, static_cast<int>(extent.cx - client.right)));
    s.scroll_y = std::clamp(s.scroll_y, 0, std::max(0, static_cast<int>(extent.cy - client.bottom)));
}

void SetIconScroll(HWND hwnd, ListViewState& s, int x, int y);

void InvalidateItem(HWND hwnd, ListViewState& s, int i) {
    if (!s.redraw)
        return;
    if (IconsView(hwnd)) {
        RECT cell = PartsOf(hwnd, s, i, false).cell;
        InvalidateRect(hwnd, &cell, TRUE);
        return;
    }
    RECT r = RowRect(hwnd, s, i);
    RECT client;
    GetClientRect(hwnd, &client);
    r.left = 0;
    r.right = client.right;
    RECT area = RowsArea(hwnd, s);
    if (r.bottom <= area.top || r.top >= area.bottom)
        return;
    InvalidateRect(hwnd, &r, TRUE);
}

LRESULT NotifyItem(HWND hwnd, UINT code, int i, int sub, UINT new_state, UINT old_state, UINT changed,
                   LPARAM param, POINT pt = POINT{}) {
    NMLISTVIEW nm;
    nm.iItem = i;
    nm.iSubItem = sub;
    nm.uNewState = new_state;
    nm.uOldState = old_state;
    nm.uChanged = changed;
    nm.lParam = param;
    nm.ptAction = pt;
    return SendNotify(hwnd, code, &nm.hdr);
}

// Changes the `mask` bits of item i through LVN_ITEMCHANGING/ITEMCHANGED; keeps one focused item.
void ChangeState(HWND hwnd, ListViewState& s, int i, UINT state, UINT mask) {
    if (!ValidItem(hwnd, s, i))
        return;
    UINT old_state = StateAt(hwnd, s, i);
    UINT new_state = (old_state & ~mask) | (state & mask);
    if (new_state == old_state)
        return;
    LPARAM param = ParamAt(hwnd, s, i);
    if (NotifyItem(hwnd, LVN_ITEMCHANGING, i, 0, new_state, old_state, LVIF_STATE, param))
        return;
    if ((new_state & LVIS_FOCUSED) && s.focus != i) {
        int previous = s.focus;
        s.focus = i;
        if (ValidItem(hwnd, s, previous))
            ChangeState(hwnd, s, previous, 0, LVIS_FOCUSED);
    } else if (!(new_state & LVIS_FOCUSED) && s.focus == i) {
        s.focus = -1;
    }
    StoreState(hwnd, s, i, new_state);
    InvalidateItem(hwnd, s, i);
    NotifyItem(hwnd, LVN_ITEMCHANGED, i, 0, new_state, old_state, LVIF_STATE, param);
}

std::vector<int> SelectedItems(HWND hwnd, const ListViewState& s) {
    std::vector<int> out;
    if (OwnerData(hwnd)) {
        for (const auto& [i, st] : s.data_states)
            if (st & LVIS_SELECTED)
                out.push_back(i);
    } else {
        for (size_t i = 0; i < s.items.size(); ++i)
            if (s.items[i].state & LVIS_SELECTED)
                out.push_back(static_cast<int>(i));
    }
    return out;
}

void DeselectAllBut(HWND hwnd, ListViewState& s, int keep) {
    for (int i : SelectedItems(hwnd, s))
        if (i != keep)
            ChangeState(hwnd, s, i, 0, LVIS_SELECTED);
}

// Selects `i` as a click or key does: alone, toggled (Ctrl) or as a range from the mark (Shift).
void SelectAt(HWND hwnd, ListViewState& s, int i, bool ctrl, bool shift) {
    const bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
    if (single || (!ctrl && !shift)) {
        DeselectAllBut(hwnd, s, i);
        ChangeState(hwnd, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        s.mark = i;
        return;
    }
    if (shift) {
        int from = ValidItem(hwnd, s, s.mark) ? s.mark : i;
        int lo = std::min(from, i), hi = std::max(from, i);
        if (!ctrl)
            for (int j : SelectedItems(hwnd, s))
                if (j < lo || j > hi)
                    ChangeState(hwnd, s, j, 0, LVIS_SELECTED);
        for (int j = lo; j <= hi; ++j)
            ChangeState(hwnd, s, j, LVIS_SELECTED, LVIS_SELECTED);
        ChangeState(hwnd, s, i, LVIS_FOCUSED, LVIS_FOCUSED);
        return;
    }
    UINT st = StateAt(hwnd, s, i);
    ChangeState(hwnd, s, i, (st & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                LVIS_SELECTED | LVIS_FOCUSED);
    s.mark = i;
}

void ToggleCheck(HWND hwnd, ListViewState& s, int i) {
    UINT st = StateAt(hwnd, s, i);
    UINT image = (st & LVIS_STATEIMAGEMASK) >> 12;
    ChangeState(hwnd, s, i, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK);
}

// ---------------------------------------------------------------------------------------------
// Layout and scrolling
// ---------------------------------------------------------------------------------------------

void UpdateScrollBars(HWND hwnd, ListViewState& s) {
    if (StyleOf(hwnd) & LVS_NOSCROLL)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    if (IconsView(hwnd)) {
        ClampIconScroll(hwnd, s);
        const SIZE extent = ViewExtent(hwnd, s);
        SCROLLINFO v;
        v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        v.nMin = 0;
        v.nMax = ViewOf(hwnd) == LVS_LIST ? 0 : std::max(0, static_cast<int>(extent.cy) - 1);
        v.nPage = static_cast<UINT>(std::max<LONG>(0, client.bottom));
        v.nPos = s.scroll_y;
        SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
        SCROLLINFO h;
        h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        h.nMin = 0;
        h.nMax = std::max(0, static_cast<int>(extent.cx) - 1);
        h.nPage = static_cast<UINT>(std::max<LONG>(0, client.right));
        h.nPos = s.scroll_x;
        SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
        return;
    }
    SCROLLINFO v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    v.nMin = 0;
    v.nMax = std::max(0, CountOf(hwnd, s) - 1);
    v.nPage = static_cast<UINT>(PerPage(hwnd, s));
    v.nPos = s.top;
    SetScrollInfo(hwnd, SB_VERT, &v, TRUE);
    SCROLLINFO h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    h.nMin = 0;
    h.nMax = std::max(0, TotalWidth(s) - 1);
    h.nPage = static_cast<UINT>(std::max<LONG>(0, client.right));
    h.nPos = s.scroll_x;
    SetScrollInfo(hwnd, SB_HORZ, &h, TRUE);
}

void LayoutHeader(HWND hwnd, ListViewState& s) {
    if (!s.header)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    RECT r{-s.scroll_x, 0, std::max<LONG>(client.right, TotalWidth(s) + client.right), client.bottom};
    WINDOWPOS pos;
    HDLAYOUT layout{&r, &pos};
    SendMessage(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    const bool shown = !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER) && !IconsView(hwnd);
    SetWindowPos(s.header, nullptr, pos.x, pos.y, pos.cx, pos.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

int MaxTop(HWND hwnd, ListViewState& s) {
    return std::max(0, CountOf(hwnd, s) - PerPage(hwnd, s));
}

void EndEdit(HWND hwnd, ListViewState& s, bool save);

// Moves the rows already drawn by `dy` pixels inside the rows area and leaves only the uncovered
// strip to repaint, as a window scroll would.
void MoveDrawnRows(HWND hwnd, ListViewState& s, const RECT& area, int dy) {
    const int w = static_cast<int>(area.right - area.left), h = static_cast<int>(area.bottom - area.top);
    HDC dc = GetDC(hwnd);
    if (!s.scroll_bits || s.scroll_bits_size.cx < w || s.scroll_bits_size.cy < h) {
        if (s.scroll_bits)
            DeleteObject(s.scroll_bits);
        s.scroll_bits = CreateCompatibleBitmap(dc, w, h);
        s.scroll_bits_size = SIZE{w, h};
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, s.scroll_bits);
    const int keep = h - std::abs(dy);
    const int from = dy < 0 ? static_cast<int>(area.top) - dy : static_cast<int>(area.top);
    const int to = dy < 0 ? static_cast<int>(area.top) : static_cast<int>(area.top) + dy;
    BitBlt(mem, 0, 0, w, keep, dc, static_cast<int>(area.left), from, SRCCOPY);
    BitBlt(dc, static_cast<int>(area.left), to, w, keep, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
    RECT exposed = area;
    if (dy < 0)
        exposed.top = area.bottom + dy;
    else
        exposed.bottom = area.top + dy;
    InvalidateRect(hwnd, &exposed, TRUE);
}

void SetTop(HWND hwnd, ListViewState& s, int top) {
    top = std::clamp(top, 0, MaxTop(hwnd, s));
    if (top == s.top)
        return;
    if (s.edit)
        EndEdit(hwnd, s, true);
    const int delta = top - s.top;
    const RECT area = RowsArea(hwnd, s);
    const int dy = -delta * RowHeight(hwnd, s);
    const bool reuse = s.redraw && IsWindowVisible(hwnd) && std::abs(dy) < area.bottom - area.top;
    if (reuse)
        UpdateWindow(hwnd);  // the pixels moved must be current
    s.top = top;
    if (reuse)
        MoveDrawnRows(hwnd, s, area, dy);
    else if (s.redraw)
        InvalidateRect(hwnd, &area, TRUE);
    UpdateScrollBars(hwnd, s);
}

void SetScrollX(HWND hwnd, ListViewState& s, int x) {
    RECT client;
    GetClientRect(hwnd, &client);
    x = std::clamp(x, 0, std::max(0, TotalWidth(s) - static_cast<int>(client.right)));
    if (x == s.scroll_x)
        return;
    if (s.edit)
        EndEdit(hwnd, s, true);
    s.scroll_x = x;
    LayoutHeader(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateScrollBars(hwnd, s);
}

void SetIconScroll(HWND hwnd, ListViewState& s, int x, int y) {
    const int old_x = s.scroll_x, old_y = s.scroll_y;
    s.scroll_x = x;
    s.scroll_y = y;
    ClampIconScroll(hwnd, s);
    if (s.scroll_x == old_x && s.scroll_y == old_y)
        return;
    if (s.edit)
        EndEdit(hwnd, s, true);
    if (s.redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
    UpdateScrollBars(hwnd, s);
}

void EnsureVisible(HWND hwnd, ListViewState& s, int i, bool partial_ok) {
    if (!ValidItem(hwnd, s, i))
        return;
    if (IconsView(hwnd)) {
        const RECT r = PartsOf(hwnd, s, i, false).cell;
        RECT client;
        GetClientRect(hwnd, &client);
        int x = s.scroll_x, y = s.scroll_y;
        if (!partial_ok || r.right <= 0 || r.left >= client.right) {
            if (r.left < 0)
                x += static_cast<int>(r.left);
            else if (r.right > client.right)
                x += static_cast<int>(std::min(r.left, r.right - client.right));
        }
        if (!partial_ok || r.bottom <= 0 || r.top >= client.bottom) {
            if (r.top < 0)
                y += static_cast<int>(r.top);
            else if (r.bottom > client.bottom)
                y += static_cast<int>(std::min(r.top, r.bottom - client.bottom));
        }
        SetIconScroll(hwnd, s, x, y);
        return;
    }
    const int per_page = PerPage(hwnd, s);
    if (i < s.top)
        SetTop(hwnd, s, i);
    else if (i >= s.top + per_page && !(partial_ok && i == s.top + per_page))
        SetTop(hwnd, s, i - per_page + 1);
}

// After the item count shrank: nothing may point past the last item any more.
void ClampToCount(HWND hwnd, ListViewState& s) {
    const int count = CountOf(hwnd, s);
    if (s.focus >= count)
        s.focus = -1;
    if (s.mark >= count)
        s.mark = -1;
    if (s.edit && s.edit_item >= count)
        EndEdit(hwnd, s, false);
    s.data_states.erase(s.data_states.lower_bound(count), s.data_states.end());
    s.top = std::clamp(s.top, 0, MaxTop(hwnd, s));
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

LRESULT CustomDraw(HWND hwnd, HDC dc, DWORD stage, const RECT& rc, int item, int sub, UINT item_state,
                   LPARAM param, COLORREF* text, COLORREF* text_back, UINT* state_out = nullptr) {
    NMLVCUSTOMDRAW cd;
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    cd.nmcd.dwItemSpec = static_cast<uintptr_t>(item < 0 ? 0 : item);
    cd.nmcd.uItemState = item_state;
    cd.nmcd.lItemlParam = param;
    cd.clrText = text ? *text : 0;
    cd.clrTextBk = text_back ? *text_back : 0;
    cd.iSubItem = sub;
    LRESULT r = SendNotify(hwnd, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (text)
        *text = cd.clrText;
    if (text_back)
        *text_back = cd.clrTextBk;
    if (state_out)
        *state_out = cd.nmcd.uItemState;
    return r;
}

void FillColor(HDC dc, const RECT& r, COLORREF color) {
    COLORREF old = SetBkColor(dc, color);
    ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

void DrawCheck(HDC dc, const RECT& row, int x, bool checked) {
    const int y = static_cast<int>(row.top + row.bottom - kCheckSize) / 2;
    RECT box{x, y, x + kCheckSize, y + kCheckSize};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0) | DFCS_FLAT);
}

struct RowColors {
    COLORREF text;
    COLORREF back;
};

void DrawCellText(HDC dc, const std::string& text, RECT r, int fmt, COLORREF color) {
    if (text.empty() || r.right <= r.left)
        return;
    UINT align = (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                 : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                               : DT_LEFT;
    SetTextColor(dc, color);
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
             align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void DrawFirstCell(HWND hwnd, HDC dc, ListViewState& s, int i, const RECT& cell, UINT st, bool selected,
                   const RowColors& colors) {
    int x = static_cast<int>(cell.left) + 2;
    if (s.images[LVSIL_STATE]) {
        int image = static_cast<int>((st & LVIS_STATEIMAGEMASK) >> 12) - 1;
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images[LVSIL_STATE], &cx, &cy);
        if (image >= 0)
            ImageList_Draw(s.images[LVSIL_STATE], image, dc, x,
                           static_cast<int>(cell.top + cell.bottom - cy) / 2, ILD_TRANSPARENT);
        x += cx + 2;
    } else if (s.ex_style & LVS_EX_CHECKBOXES) {
        DrawCheck(dc, cell, x, ((st & LVIS_STATEIMAGEMASK) >> 12) == 2);
        x += kCheckSize + 4;
    }
    if (s.images[LVSIL_SMALL]) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images[LVSIL_SMALL], &cx, &cy);
        int image = ImageOf(hwnd, s, i);
        if (image >= 0)
            ImageList_Draw(s.images[LVSIL_SMALL], image, dc, x,
                           static_cast<int>(cell.top + cell.bottom - cy) / 2, ILD_TRANSPARENT);
        x += cx + 2;
    }
    RECT label{x, cell.top, cell.right, cell.bottom};
    if (selected && !(s.ex_style & LVS_EX_FULLROWSELECT)) {
        FillColor(dc, label, colors.back);
    }
    const Column& c = s.columns[0];
    RECT text_rect{label.left + kCellMargin / 2, label.top, label.right - kCellMargin, label.bottom};
    DrawCellText(dc, TextOf(hwnd, s, i, c.subitem), text_rect, c.fmt, colors.text);
}

void DrawRow(HWND hwnd, HDC dc, ListViewState& s, int i, LRESULT pre, const RECT& clip) {
    const RECT row = RowRect(hwnd, s, i);
    RECT client;
    GetClientRect(hwnd, &client);
    RECT full{0, row.top, client.right, row.bottom};
    const UINT st = StateAt(hwnd, s, i);
    const bool has_focus = GetFocus() == hwnd;
    bool selected = (st & LVIS_SELECTED) && (has_focus || (StyleOf(hwnd) & LVS_SHOWSELALWAYS));
    const LPARAM param = ParamAt(hwnd, s, i);
    RowColors plain{TextColor(s), TextBackColor(s)};
    LRESULT item_answer = CDRF_DODEFAULT;
    if (pre & CDRF_NOTIFYITEMDRAW) {
        UINT item_state = (selected ? CDIS_SELECTED : 0) | (i == s.focus && has_focus ? CDIS_FOCUS : 0);
        item_answer = CustomDraw(hwnd, dc, CDDS_ITEMPREPAINT, row, i, 0, item_state, param, &plain.text,
                                 &plain.back, &item_state);
        // A parent that clears the selected mark draws the item in its own colours.
        selected = selected && (item_state & CDIS_SELECTED);
        if (item_answer & CDRF_SKIPDEFAULT)
            return;
        if (plain.back == CLR_DEFAULT || plain.back == CLR_NONE)
            plain.back = TextBackColor(s);
        if (plain.text == CLR_DEFAULT)
            plain.text = TextColor(s);
    }
    const RowColors highlight{GetSysColor(has_focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT),
                              GetSysColor(has_focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE)};
    const bool full_row = (s.ex_style & LVS_EX_FULLROWSELECT) != 0;
    FillColor(dc, full, BackColor(s));
    for (int c = 0; c < static_cast<int>(s.columns.size()); ++c) {
        RECT cell{ColumnLeft(s, c), row.top, ColumnLeft(s, c) + s.columns[static_cast<size_t>(c)].width,
                  row.bottom};
        if (cell.right <= clip.left || cell.left >= clip.right || cell.right <= cell.left)
            continue;
        RowColors colors = plain;
        if (item_answer & CDRF_NOTIFYSUBITEMDRAW) {
            LRESULT sub_answer = CustomDraw(hwnd, dc, CDDS_ITEMPREPAINT | CDDS_SUBITEM, cell, i, c,
                                            selected ? CDIS_SELECTED : 0, param, &colors.text, &colors.back);
            if (sub_answer & CDRF_SKIPDEFAULT)
                continue;
            if (colors.back == CLR_DEFAULT || colors.back == CLR_NONE)
                colors.back = plain.back;
            if (colors.text == CLR_DEFAULT)
                colors.text = plain.text;
        }
        const RowColors& used = selected && (full_row || c == 0) ? highlight : colors;
        if (selected && full_row)
            FillColor(dc, cell, used.back);
        else if (colors.back != BackColor(s) && !(selected && c == 0))
            FillColor(dc, cell, colors.back);
        if (c == 0) {
            DrawFirstCell(hwnd, dc, s, i, cell, st, selected, used);
        } else {
            const Column& col = s.columns[static_cast<size_t>(c)];
            RECT text_rect{cell.left + kCellMargin, cell.top, cell.right - kCellMargin, cell.bottom};
            DrawCellText(dc, TextOf(hwnd, s, i, col.subitem), text_rect, col.fmt, used.text);
        }
    }
    if (i == s.focus && has_focus) {
        RECT focus = full_row ? RECT{row.left, row.top, row.right, row.bottom}
                              : RECT{ColumnLeft(s, 0) + LabelOffset(s), row.top,
                                     ColumnLeft(s, 0) + (s.columns.empty() ? 0 : s.columns[0].width), row.bottom};
        SetTextColor(dc, RGB(0, 0, 0));
        DrawFocusRect(dc, &focus);
    }
    if (item_answer & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(hwnd, dc, CDDS_ITEMPOSTPAINT, row, i, 0, selected ? CDIS_SELECTED : 0, param, nullptr,
                   nullptr);
}

void DrawGrid(HWND hwnd, HDC dc, ListViewState& s, const RECT& area) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT));
    HGDIOBJ old = SelectObject(dc, pen);
    const int h = RowHeight(hwnd, s);
    for (int y = static_cast<int>(area.top) + h - 1; y < area.bottom; y += h) {
        MoveToEx(dc, area.left, y, nullptr);
        LineTo(dc, area.right, y);
    }
    for (int c = 0; c < static_cast<int>(s.columns.size()); ++c) {
        int x = ColumnLeft(s, c) + s.columns[static_cast<size_t>(c)].width - 1;
        MoveToEx(dc, x, area.top, nullptr);
        LineTo(dc, x, area.bottom);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

// One item of the icon, small-icon or list view: state image or check box, image, label.
void DrawIconItem(HWND hwnd, HDC dc, ListViewState& s, int i, LRESULT pre) {
    const IconParts p = PartsOf(hwnd, s, i);
    const UINT st = StateAt(hwnd, s, i);
    const bool has_focus = GetFocus() == hwnd;
    bool selected = (st & LVIS_SELECTED) && (has_focus || (StyleOf(hwnd) & LVS_SHOWSELALWAYS));
    const LPARAM param = ParamAt(hwnd, s, i);
    RowColors colors{TextColor(s), TextBackColor(s)};
    LRESULT item_answer = CDRF_DODEFAULT;
    if (pre & CDRF_NOTIFYITEMDRAW) {
        UINT item_state = (selected ? CDIS_SELECTED : 0) | (i == s.focus && has_focus ? CDIS_FOCUS : 0);
        item_answer = CustomDraw(hwnd, dc, CDDS_ITEMPREPAINT, p.bounds, i, 0, item_state, param, &colors.text,
                                 &colors.back, &item_state);
        selected = selected && (item_state & CDIS_SELECTED);
        if (item_answer & CDRF_SKIPDEFAULT)
            return;
        if (colors.back == CLR_DEFAULT || colors.back == CLR_NONE)
            colors.back = TextBackColor(s);
        if (colors.text == CLR_DEFAULT)
            colors.text = TextColor(s);
    }
    if (selected)
        colors = RowColors{GetSysColor(has_focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT),
                           GetSysColor(has_focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE)};
    if (s.images[LVSIL_STATE]) {
        const int image = static_cast<int>((st & LVIS_STATEIMAGEMASK) >> 12) - 1;
        const SIZE size = ImageSizeOf(s, LVSIL_STATE, 16);
        if (image >= 0)
            ImageList_Draw(s.images[LVSIL_STATE], image, dc, static_cast<int>(p.state.left),
                           static_cast<int>(p.state.top + p.state.bottom - size.cy) / 2, ILD_TRANSPARENT);
    } else if (s.ex_style & LVS_EX_CHECKBOXES) {
        DrawCheck(dc, p.state, static_cast<int>(p.state.left), ((st & LVIS_STATEIMAGEMASK) >> 12) == 2);
    }
    const HIMAGELIST images = s.images[ViewOf(hwnd) == LVS_ICON ? LVSIL_NORMAL : LVSIL_SMALL];
    if (images) {
        const int image = ImageOf(hwnd, s, i);
        if (image >= 0)
            ImageList_Draw(images, image, dc, static_cast<int>(p.image.left), static_cast<int>(p.image.top),
                           ILD_TRANSPARENT | (selected ? ILD_SELECTED : 0));
    }
    if (selected || colors.back != BackColor(s))
        FillColor(dc, p.label, colors.back);
    const std::string text = TextOf(hwnd, s, i, 0);
    if (ViewOf(hwnd) == LVS_ICON) {
        RECT r{p.label.left + 2, p.label.top + 1, p.label.right - 2, p.label.bottom};
        SetTextColor(dc, colors.text);
        DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
                 DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
    } else {
        RECT r{p.label.left + kCellMargin / 2, p.label.top, p.label.right - kCellMargin / 2, p.label.bottom};
        DrawCellText(dc, text, r, LVCFMT_LEFT, colors.text);
    }
    if (i == s.focus && has_focus) {
        SetTextColor(dc, RGB(0, 0, 0));
        DrawFocusRect(dc, &p.label);
    }
    if (item_answer & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(hwnd, dc, CDDS_ITEMPOSTPAINT, p.bounds, i, 0, selected ? CDIS_SELECTED : 0, param, nullptr,
                   nullptr);
}

void PaintIcons(HWND hwnd, HDC dc, ListViewState& s, const RECT& clip, LRESULT pre) {
    FillColor(dc, clip, BackColor(s));
    const std::vector<int> items = ItemsMeeting(hwnd, s, clip);
    if (OwnerData(hwnd) && !items.empty()) {
        NMLVCACHEHINT hint;
        hint.iFrom = items.front();
        hint.iTo = items.back();
        SendNotify(hwnd, LVN_ODCACHEHINT, &hint.hdr);
    }
    for (int i : items) {
        SelectObject(dc, FontOf(s));
        DrawIconItem(hwnd, dc, s, i, pre);
    }
}

void Paint(HWND hwnd, HDC dc, const RECT& clip) {
    ListViewState& s = *ControlStateOf<ListViewState>(hwnd);
    const RECT area = RowsArea(hwnd, s);
    HGDIOBJ old_font = SelectObject(dc, FontOf(s));
    SetBkMode(dc, TRANSPARENT);
    RECT client;
    GetClientRect(hwnd, &client);
    const LRESULT pre = CustomDraw(hwnd, dc, CDDS_PREPAINT, client, -1, 0, 0, 0, nullptr, nullptr);
    if (IconsView(hwnd)) {
        PaintIcons(hwnd, dc, s, clip, pre);
        if (pre & CDRF_NOTIFYPOSTPAINT)
            CustomDraw(hwnd, dc, CDDS_POSTPAINT, client, -1, 0, 0, 0, nullptr, nullptr);
        SelectObject(dc, old_font);
        return;
    }
    const int h = RowHeight(hwnd, s);
    const int count = CountOf(hwnd, s);
    const int first = s.top + std::max(0, static_cast<int>(clip.top - area.top) / h);
    const int last =
        std::min(count - 1, s.top + std::max(0, static_cast<int>(clip.bottom - area.top - 1)) / h);
    if (OwnerData(hwnd) && first <= last) {
        NMLVCACHEHINT hint;
        hint.iFrom = first;
        hint.iTo = last;
        SendNotify(hwnd, LVN_ODCACHEHINT, &hint.hdr);
    }
    for (int i = first; i <= last; ++i) {
        SelectObject(dc, FontOf(s));
        DrawRow(hwnd, dc, s, i, pre, clip);
    }
    const int drawn_bottom = static_cast<int>(area.top) + std::max(0, last - s.top + 1) * h;
    if (drawn_bottom < clip.bottom) {
        RECT rest{clip.left, std::max<LONG>(drawn_bottom, clip.top), clip.right, clip.bottom};
        FillColor(dc, rest, BackColor(s));
    }
    if (s.ex_style & LVS_EX_GRIDLINES)
        DrawGrid(hwnd, dc, s, area);
    if (pre & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(hwnd, dc, CDDS_POSTPAINT, client, -1, 0, 0, 0, nullptr, nullptr);
    SelectObject(dc, old_font);
}

// ---------------------------------------------------------------------------------------------
// Hit testing
// ---------------------------------------------------------------------------------------------

LVHITTESTINFO HitTest(HWND hwnd, ListViewState& s, POINT pt) {
    if (IconsView(hwnd))
        return IconHitTest(hwnd, s, pt);
    LVHITTESTINFO hit;
    hit.pt = pt;
    const RECT area = RowsArea(hwnd, s);
    RECT client;
    GetClientRect(hwnd, &client);
    hit.flags = OutsideFlags(pt, area.top, area.bottom, client.right);
    if (hit.flags)
        return hit;
    const int i = s.top + static_cast<int>(pt.y - area.top) / RowHeight(hwnd, s);
    const int x = pt.x + s.scroll_x;
    if (!ValidItem(hwnd, s, i) || x >= TotalWidth(s)) {
        hit.flags = LVHT_NOWHERE;
        return hit;
    }
    hit.iItem = i;
    int left = 0;
    for (int p = 0; p < static_cast<int>(s.columns.size()); ++p) {
        const int c = ColumnAtPlace(s, p);
        if (x < left + s.columns[static_cast<size_t>(c)].width) {
            hit.iSubItem = c;
            break;
        }
        left += s.columns[static_cast<size_t>(c)].width;
    }
    int check_right = 2;
    if (s.images[LVSIL_STATE]) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images[LVSIL_STATE], &cx, &cy);
        check_right += cx + 2;
    } else if (s.ex_style & LVS_EX_CHECKBOXES) {
        check_right += kCheckSize + 4;
    }
    if (hit.iSubItem == 0 && check_right > 2 && x < check_right)
        hit.flags = LVHT_ONITEMSTATEICON;
    else if (hit.iSubItem == 0 && x < LabelOffset(s))
        hit.flags = LVHT_ONITEMICON;
    else
        hit.flags = LVHT_ONITEMLABEL;
    return hit;
}

// ---------------------------------------------------------------------------------------------
// In-place label editing
// ---------------------------------------------------------------------------------------------

void EndEditFrom(HWND hwnd, HWND editor, bool save) {
    ListViewState* s = ControlStateOf<ListViewState>(hwnd);
    if (s && s->edit == editor)
        EndEdit(hwnd, *s, save);
}

RECT LabelRect(HWND hwnd, ListViewState& s, int i) {
    if (IconsView(hwnd)) {
        const IconParts p = PartsOf(hwnd, s, i, false);
        if (ViewOf(hwnd) == LVS_ICON)
            return RECT{p.cell.left, p.label.top, p.cell.right, p.label.top + FontHeightIn(hwnd, FontOf(s)) + 4};
        return RECT{p.label.left, p.label.top, std::max<LONG>(p.label.right, p.label.left + 40), p.label.bottom};
    }
    RECT row = RowRect(hwnd, s, i);
    int width = s.columns.empty() ? 0 : s.columns[0].width;
    return RECT{row.left + LabelOffset(s), row.top, row.left + std::max(width, LabelOffset(s) + 40),
                row.bottom};
}

HWND BeginEdit(HWND hwnd, ListViewState& s, int i) {
    if (s.edit)
        EndEdit(hwnd, s, true);
    if (!ValidItem(hwnd, s, i) || s.columns.empty())
        return nullptr;
    SetFocus(hwnd);
    EnsureVisible(hwnd, s, i, false);
    UpdateWindow(hwnd);
    std::string text = TextOf(hwnd, s, i, s.columns[0].subitem);
    RECT r = LabelRect(hwnd, s, i);
    HWND edit = CreateLabelEditor(hwnd, r, text, FontOf(s), &EndEditFrom);
    if (!edit)
        return nullptr;
    s.edit = edit;
    s.edit_item = i;
    NMLVDISPINFO info;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = i;
    info.item.pszText = text.data();
    info.item.lParam = ParamAt(hwnd, s, i);
    if (SendNotify(hwnd, LVN_BEGINLABELEDIT, &info.hdr)) {
        s.edit = nullptr;
        s.edit_item = -1;
        DestroyWindow(edit);
        return nullptr;
    }
    if (s.edit != edit)
        return nullptr;  // the parent ended it meanwhile
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    return edit;
}

void EndEdit(HWND hwnd, ListViewState& s, bool save) {
    HWND edit = s.edit;
    if (!edit)
        return;
    const int i = s.edit_item;
    s.edit = nullptr;  // the focus change below must not end it twice
    s.edit_item = -1;
    std::string text = WindowTextOf(edit);
    if (ValidItem(hwnd, s, i)) {
        NMLVDISPINFO info;
        info.item.mask = LVIF_TEXT;
        info.item.iItem = i;
        info.item.pszText = save ? text.data() : nullptr;
        info.item.cchTextMax = static_cast<int>(text.size()) + 1;
        info.item.lParam = ParamAt(hwnd, s, i);
        const bool accepted = SendNotify(hwnd, LVN_ENDLABELEDIT, &info.hdr) != 0;
        if (save && accepted && !OwnerData(hwnd) && ValidItem(hwnd, s, i) && !s.columns.empty()) {
            Item& item = s.items[static_cast<size_t>(i)];
            const size_t sub = static_cast<size_t>(s.columns[0].subitem);
            if (item.cells.size() <= sub)
                item.cells.resize(sub + 1);
            item.cells[sub] = Cell{text, false};
        }
        InvalidateItem(hwnd, s, i);
    }
    if (GetFocus() == edit)
        SetFocus(hwnd);
    DestroyWindow(edit);
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void ReadItem(HWND hwnd, ListViewState& s, LVITEM* item) {
    const int i = item->iItem;
    if (item->mask & LVIF_TEXT) {
        std::string t = TextOf(hwnd, s, i, item->iSubItem);
        if (item->pszText && item->pszText != LPSTR_TEXTCALLBACK && item->cchTextMax > 0)
            CopyGbkText(t, item->pszText, item->cchTextMax);
    }
    if (item->mask & LVIF_STATE)
        item->state = StateAt(hwnd, s, i) & item->stateMask;
    if (item->mask & LVIF_PARAM)
        item->lParam = ParamAt(hwnd, s, i);
    if (item->mask & LVIF_IMAGE)
        item->iImage = OwnerData(hwnd) ? ImageOf(hwnd, s, i) : s.items[static_cast<size_t>(i)].image;
}

void WriteCell(Item& item, int sub, const char* text) {
    if (sub < 0)
        return;
    if (item.cells.size() <= static_cast<size_t>(sub))
        item.cells.resize(static_cast<size_t>(sub) + 1);
    if (text == LPSTR_TEXTCALLBACK)
        item.cells[static_cast<size_t>(sub)] = Cell{{}, true};
    else
        item.cells[static_cast<size_t>(sub)] = Cell{text ? text : "", false};
}

bool WriteItem(HWND hwnd, ListViewState& s, const LVITEM& in) {
    if (!ValidItem(hwnd, s, in.iItem))
        return false;
    if (in.mask & LVIF_STATE)
        ChangeState(hwnd, s, in.iItem, in.state, in.stateMask);
    if (OwnerData(hwnd))
        return true;
    Item& item = s.items[static_cast<size_t>(in.iItem)];
    if (in.mask & LVIF_TEXT)
        WriteCell(item, in.iSubItem, in.pszText);
    if (in.iSubItem == 0) {
        if (in.mask & LVIF_PARAM)
            item.param = in.lParam;
        if (in.mask & LVIF_IMAGE)
            item.image = in.iImage;
    }
    InvalidateItem(hwnd, s, in.iItem);
    return true;
}

// Indexes that follow an inserted (delta 1) or removed (delta -1) item at `at` move with it.
void ShiftIndexes(ListViewState& s, int at, int delta) {
    auto shift = [&](int& i) {
        if (i < 0)
            return;
        if (delta < 0 && i == at)
            i = -1;
        else if (i >= at)
            i += delta;
    };
    shift(s.focus);
    shift(s.mark);
}

int InsertItem(HWND hwnd, ListViewState& s, const LVITEM& in) {
    if (OwnerData(hwnd))
        return -1;
    Item item;
    item.image = (in.mask & LVIF_IMAGE) ? in.iImage : 0;
    item.param = (in.mask & LVIF_PARAM) ? in.lParam : 0;
    WriteCell(item, 0, (in.mask & LVIF_TEXT) ? in.pszText : "");
    item.state = (in.mask & LVIF_STATE) ? (in.state & in.stateMask) : 0;
    int at = std::clamp(in.iItem, 0, static_cast<int>(s.items.size()));
    const DWORD style = StyleOf(hwnd);
    if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        const bool up = (style & LVS_SORTASCENDING) != 0;
        const std::string& t = item.cells[0].text;
        at = 0;
        while (at < static_cast<int>(s.items.size())) {
            int cmp = strcasecmp(s.items[static_cast<size_t>(at)].cells.empty()
                                     ? ""
                                     : s.items[static_cast<size_t>(at)].cells[0].text.c_str(),
                                 t.c_str());
            if (up ? cmp > 0 : cmp < 0)
                break;
            ++at;
        }
    }
    if (s.edit)
        EndEdit(hwnd, s, true);
    s.items.insert(s.items.begin() + at, std::move(item));
    ShiftIndexes(s, at, 1);
    if (s.items[static_cast<size_t>(at)].state & LVIS_FOCUSED) {
        int previous = s.focus;
        s.focus = at;
        if (previous >= 0 && previous != at)
            s.items[static_cast<size_t>(previous)].state &= ~LVIS_FOCUSED;
    }
    NotifyItem(hwnd, LVN_INSERTITEM, at, 0, 0, 0, 0, s.items[static_cast<size_t>(at)].param);
    if (s.redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
    UpdateScrollBars(hwnd, s);
    return at;
}

bool DeleteItem(HWND hwnd, ListViewState& s, int i) {
    if (OwnerData(hwnd) || !ValidItem(hwnd, s, i))
        return false;
    if (s.edit)
        EndEdit(hwnd, s, false);
    NotifyItem(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[static_cast<size_t>(i)].param);
    if (!ValidItem(hwnd, s, i))
        return false;
    s.items.erase(s.items.begin() + i);
    ShiftIndexes(s, i, -1);
    ClampToCount(hwnd, s);
    if (s.redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
    UpdateScrollBars(hwnd, s);
    return true;
}

bool DeleteAll(HWND hwnd, ListViewState& s) {
    if (s.edit)
        EndEdit(hwnd, s, false);
    if (OwnerData(hwnd)) {
        s.data_count = 0;
    } else {
        NMLISTVIEW nm;
        nm.iItem = -1;
        const bool quiet = SendNotify(hwnd, LVN_DELETEALLITEMS, &nm.hdr) != 0;
        if (!quiet)
            for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
                NotifyItem(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[static_cast<size_t>(i)].param);
        s.items.clear();
    }
    s.focus = s.mark = -1;
    s.top = 0;
    s.data_states.clear();
    if (s.redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
    UpdateScrollBars(hwnd, s);
    return true;
}

void SyncHeaderItem(ListViewState& s, int c, bool insert) {
    const Column& col = s.columns[static_cast<size_t>(c)];
    HDITEM hi;
    hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    hi.pszText = const_cast<char*>(col.text.c_str());
    hi.cxy = col.width;
    hi.fmt = (col.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
    if (col.fmt & LVCFMT_IMAGE) {
        hi.mask |= HDI_IMAGE;
        hi.fmt |= HDF_IMAGE;
        hi.iImage = col.image;
    }
    if (!insert) {
        // Keep the sort arrows and other flags the program set on the header itself.
        HDITEM current;
        current.mask = HDI_FORMAT;
        SendMessage(s.header, HDM_GETITEM, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&current));
        hi.fmt |=
            current.fmt & (HDF_SORTUP | HDF_SORTDOWN | HDF_OWNERDRAW | HDF_BITMAP | HDF_BITMAP_ON_RIGHT);
    }
    SendMessage(s.header, insert ? HDM_INSERTITEM : HDM_SETITEM, static_cast<WPARAM>(c),
                reinterpret_cast<LPARAM>(&hi));
}

void ApplyColumn(Column& col, const LVCOLUMN& in) {
    if (in.mask & LVCF_FMT)
        col.fmt = in.fmt;
    if (in.mask & LVCF_WIDTH)
        col.width = std::max(0, in.cx);
    if (in.mask & LVCF_TEXT)
        col.text = in.pszText ? in.pszText : "";
    if (in.mask & LVCF_SUBITEM)
        col.subitem = in.iSubItem;
    if (in.mask & LVCF_IMAGE)
        col.image = in.iImage;
}

int AutoWidth(HWND hwnd, ListViewState& s, int c, bool use_header) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(s));
    auto width_of = [&](const std::string& t) {
        SIZE size{};
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &size);
        return static_cast<int>(size.cx);
    };
    const Column& col = s.columns[static_cast<size_t>(c)];
    int w = use_header ? width_of(col.text) + 2 * kCellMargin + 14 : 0;
    // The visible rows stand in for all of an owner-data list: asking for every row would not end.
    int first = 0, last = CountOf(hwnd, s) - 1;
    if (OwnerData(hwnd)) {
        first = s.top;
        last = std::min(last, s.top + PerPage(hwnd, s));
    }
    for (int i = first; i <= last; ++i)
        w = std::max(
            w, width_of(TextOf(hwnd, s, i, col.subitem)) + 2 * kCellMargin + (c == 0 ? LabelOffset(s) : 0));
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return w;
}

bool SetColumnWidth(HWND hwnd, ListViewState& s, int c, int width) {
    if (c < 0 || c >= static_cast<int>(s.columns.size()))
        return false;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
        width = AutoWidth(hwnd, s, c, width == LVSCW_AUTOSIZE_USEHEADER);
    s.columns[static_cast<size_t>(c)].width = std::max(0, width);
    SyncHeaderItem(s, c, false);
    LayoutHeader(hwnd, s);
    UpdateScrollBars(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

void MoveFocus(HWND hwnd, ListViewState& s, int to) {
    const int count = CountOf(hwnd, s);
    if (count == 0)
        return;
    to = std::clamp(to, 0, count - 1);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (ctrl && !shift)
        ChangeState(hwnd, s, to, LVIS_FOCUSED, LVIS_FOCUSED);
    else
        SelectAt(hwnd, s, to, false, shift);
    EnsureVisible(hwnd, s, to, false);
}

// The item an arrow or page key moves to in the icon views: the next cell on the grid, or for
// items placed by hand the nearest one that way; the item itself when there is none.
int IconStep(HWND hwnd, ListViewState& s, int from, WPARAM vk) {
    const int count = CountOf(hwnd, s);
    if (OwnerData(hwnd) || AutoArranged(hwnd)) {
        const int per_line = CellsPerLine(hwnd, s);
        int to = from;
        if (ViewOf(hwnd) == LVS_LIST) {
            to = vk == VK_UP ? from - 1 : vk == VK_DOWN ? from + 1 : vk == VK_LEFT ? from - per_line : from + per_line;
        } else if (vk == VK_LEFT) {
            to = from % per_line == 0 ? from : from - 1;
        } else if (vk == VK_RIGHT) {
            to = (from + 1) % per_line == 0 ? from : from + 1;
        } else {
            to = vk == VK_UP ? from - per_line : from + per_line;
        }
        return to >= 0 && to < count ? to : from;
    }
    const SIZE cell = CellSize(hwnd, s);
    const int per_line = CellsPerLine(hwnd, cell);
    const POINT at = ItemOriginOn(hwnd, s, cell, per_line, from);
    int best = from;
    long best_distance = 0;
    for (int j = 0; j < count; ++j) {
        if (j == from)
            continue;
        const POINT o = ItemOriginOn(hwnd, s, cell, per_line, j);
        const long dx = o.x - at.x, dy = o.y - at.y;
        long ahead = 0, aside = 0;
        switch (vk) {
            case VK_LEFT: ahead = -dx; aside = dy; break;
            case VK_RIGHT: ahead = dx; aside = dy; break;
            case VK_UP: ahead = -dy; aside = dx; break;
            default: ahead = dy; aside = dx; break;
        }
        const long half = (vk == VK_LEFT || vk == VK_RIGHT ? cell.cy : cell.cx) / 2;
        if (ahead <= 0 || std::abs(aside) > half)
            continue;
        const long distance = ahead + 2 * std::abs(aside);
        if (best == from || distance < best_distance) {
            best = j;
            best_distance = distance;
        }
    }
    return best;
}

int IconKeyTarget(HWND hwnd, ListViewState& s, int focus, WPARAM vk) {
    if (focus < 0)
        return 0;
    if (vk != VK_PRIOR && vk != VK_NEXT)
        return IconStep(hwnd, s, focus, vk);
    // A page: as many lines as the client area shows, along the view's own direction.
    RECT client;
    GetClientRect(hwnd, &client);
    const SIZE cell = CellSize(hwnd, s);
    const bool list = ViewOf(hwnd) == LVS_LIST;
    const int lines = std::max(1, static_cast<int>(list ? client.right / cell.cx : client.bottom / cell.cy));
    const WPARAM step = list ? (vk == VK_PRIOR ? VK_LEFT : VK_RIGHT) : (vk == VK_PRIOR ? VK_UP : VK_DOWN);
    int to = focus;
    for (int k = 0; k < lines; ++k)
        to = IconStep(hwnd, s, to, step);
    return to;
}

LRESULT OnKey(HWND hwnd, ListViewState& s, WPARAM vk) {
    NMLVKEYDOWN nm;
    nm.wVKey = static_cast<WORD>(vk);
    SendNotify(hwnd, LVN_KEYDOWN, &nm.hdr);
    const int per_page = PerPage(hwnd, s);
    const int focus = s.focus;
    if (IconsView(hwnd) && (vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_PRIOR ||
                            vk == VK_NEXT)) {
        MoveFocus(hwnd, s, IconKeyTarget(hwnd, s, focus, vk));
        return 0;
    }
    switch (vk) {
        case VK_UP:
            MoveFocus(hwnd, s, focus < 0 ? 0 : focus - 1);
            break;
        case VK_DOWN:
            MoveFocus(hwnd, s, focus < 0 ? 0 : focus + 1);
            break;
        case VK_PRIOR:
            MoveFocus(hwnd, s, focus <= s.top ? focus - per_page : s.top);
            break;
        case VK_NEXT: {
            int bottom = s.top + per_page - 1;
            MoveFocus(hwnd, s, focus >= bottom ? focus + per_page : bottom);
            break;
        }
        case VK_HOME:
            MoveFocus(hwnd, s, 0);
            break;
        case VK_END:
            MoveFocus(hwnd, s, CountOf(hwnd, s) - 1);
            break;
        case VK_LEFT:
            SetScrollX(hwnd, s, s.scroll_x - 20);
            break;
        case VK_RIGHT:
            SetScrollX(hwnd, s, s.scroll_x + 20);
            break;
        case VK_SPACE:
            if (ValidItem(hwnd, s, focus)) {
                if (s.ex_style & LVS_EX_CHECKBOXES)
                    ToggleCheck(hwnd, s, focus);
                else if (GetKeyState(VK_CONTROL) < 0)
                    SelectAt(hwnd, s, focus, true, false);
            }
            break;
        case VK_RETURN: {
            NMHDR plain;
            SendNotify(hwnd, NM_RETURN, &plain);
            if (ValidItem(hwnd, s, focus)) {
                NMITEMACTIVATE act;
                act.iItem = focus;
                SendNotify(hwnd, LVN_ITEMACTIVATE, &act.hdr);
            }
            break;
        }
        case VK_F1 + 1:  // F2
            if ((StyleOf(hwnd) & LVS_EDITLABELS) && ValidItem(hwnd, s, focus))
                BeginEdit(hwnd, s, focus);
            break;
        default:
            break;
    }
    return 0;
}

void NotifyClick(HWND hwnd, UINT code, const LVHITTESTINFO& hit) {
    NMITEMACTIVATE nm;
    nm.iItem = hit.iItem;
    nm.iSubItem = hit.iSubItem;
    nm.ptAction = hit.pt;
    nm.uKeyFlags = (GetKeyState(VK_CONTROL) < 0 ? 0x2u : 0u) | (GetKeyState(VK_SHIFT) < 0 ? 0x4u : 0u);
    SendNotify(hwnd, code, &nm.hdr);
}

LRESULT OnMouse(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    const bool ctrl = (wparam & MK_CONTROL) != 0, shift = (wparam & MK_SHIFT) != 0;
    switch (message) {
        case WM_LBUTTONDOWN: {
            if (s.edit)
                EndEdit(hwnd, s, true);
            KillTimer(hwnd, kEditTimer);
            const bool had_focus = GetFocus() == hwnd;
            SetFocus(hwnd);
            LVHITTESTINFO hit = HitTest(hwnd, s, pt);
            if (hit.iItem < 0) {
                if (!ctrl && !shift && !(StyleOf(hwnd) & LVS_SINGLESEL))
                    DeselectAllBut(hwnd, s, -1);
            } else if (hit.flags == LVHT_ONITEMSTATEICON) {
                ToggleCheck(hwnd, s, hit.iItem);
            } else {
                const UINT st = StateAt(hwnd, s, hit.iItem);
                const bool edit_click = had_focus && (StyleOf(hwnd) & LVS_EDITLABELS) && !ctrl && !shift &&
                                        hit.iItem == s.focus && (st & LVIS_SELECTED) && hit.iSubItem == 0 &&
                                        hit.flags == LVHT_ONITEMLABEL;
                SelectAt(hwnd, s, hit.iItem, ctrl, shift);
                if (edit_click) {
                    s.edit_armed = true;
                    SetTimer(hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
                }
            }
            NotifyClick(hwnd, NM_CLICK, hit);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            KillTimer(hwnd, kEditTimer);
            s.edit_armed = false;
            LVHITTESTINFO hit = HitTest(hwnd, s, pt);
            if (hit.flags == LVHT_ONITEMSTATEICON) {
                ToggleCheck(hwnd, s, hit.iItem);
                return 0;
            }
            NotifyClick(hwnd, NM_DBLCLK, hit);
            if (hit.iItem >= 0 && ValidItem(hwnd, s, hit.iItem)) {
                NMITEMACTIVATE act;
                act.iItem = hit.iItem;
                act.iSubItem = hit.iSubItem;
                act.ptAction = pt;
                SendNotify(hwnd, LVN_ITEMACTIVATE, &act.hdr);
            }
            return 0;
        }
        case WM_RBUTTONDOWN: {
            if (s.edit)
                EndEdit(hwnd, s, true);
            SetFocus(hwnd);
            LVHITTESTINFO hit = HitTest(hwnd, s, pt);
            if (hit.iItem >= 0 && !(StateAt(hwnd, s, hit.iItem) & LVIS_SELECTED))
                SelectAt(hwnd, s, hit.iItem, false, false);
            return 0;
        }
        case WM_RBUTTONUP: {
            LVHITTESTINFO hit = HitTest(hwnd, s, pt);
            NotifyClick(hwnd, NM_RCLICK, hit);
            return DefWindowProc(hwnd, message, wparam, lparam);
        }
        case WM_MOUSEWHEEL: {
            const int notches = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(wparam))) / 120;
            if (IconsView(hwnd)) {
                const SIZE cell = CellSize(hwnd, s);
                if (ViewOf(hwnd) == LVS_LIST)
                    SetIconScroll(hwnd, s, s.scroll_x - notches * static_cast<int>(cell.cx), s.scroll_y);
                else
                    SetIconScroll(hwnd, s, s.scroll_x, s.scroll_y - 3 * notches * static_cast<int>(cell.cy) / 2);
                return 0;
            }
            SetTop(hwnd, s, s.top - 3 * notches);
            return 0;
        }
        default:
            return 0;
    }
}

LRESULT OnScroll(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam) {
    const UINT code = LOWORD(static_cast<uintptr_t>(wparam));
    const bool vertical = message == WM_VSCROLL;
    const bool icons = IconsView(hwnd);
    const SIZE cell = icons ? CellSize(hwnd, s) : SIZE{0, 0};
    const int line = icons ? static_cast<int>(vertical ? cell.cy : cell.cx) : vertical ? 1 : 20;
    RECT client;
    GetClientRect(hwnd, &client);
    const int page = icons ? static_cast<int>(vertical ? client.bottom : client.right)
                     : vertical ? PerPage(hwnd, s)
                                : static_cast<int>(client.right);
    const int pos = icons && vertical ? s.scroll_y : vertical ? s.top : s.scroll_x;
    int to = pos;
    switch (code) {
        case SB_LINEUP:
            to = pos - line;
            break;
        case SB_LINEDOWN:
            to = pos + line;
            break;
        case SB_PAGEUP:
            to = pos - page;
            break;
        case SB_PAGEDOWN:
            to = pos + page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(hwnd, vertical ? SB_VERT : SB_HORZ, &si);
            to = si.nTrackPos;
            break;
        }
        case SB_TOP:
            to = 0;
            break;
        case SB_BOTTOM:
            to = icons ? static_cast<int>(vertical ? ViewExtent(hwnd, s).cy : ViewExtent(hwnd, s).cx)
                 : vertical ? CountOf(hwnd, s)
                            : TotalWidth(s);
            break;
        default:
            return 0;
    }
    if (icons)
        SetIconScroll(hwnd, s, vertical ? s.scroll_x : to, vertical ? to : s.scroll_y);
    else if (vertical)
        SetTop(hwnd, s, to);
    else
        SetScrollX(hwnd, s, to);
    return 0;
}

LRESULT OnHeaderNotify(HWND hwnd, ListViewState& s, NMHDR* nm) {
    auto* hn = reinterpret_cast<NMHEADER*>(nm);
    HWND parent = GetParent(hwnd);
    switch (nm->code) {
        case HDN_ITEMCLICK: {
            if (StyleOf(hwnd) & LVS_NOSORTHEADER)
                return 0;
            const int c = hn->iItem;
            if (c < 0 || c >= static_cast<int>(s.columns.size()))
                return 0;
            NotifyItem(hwnd, LVN_COLUMNCLICK, -1, s.columns[static_cast<size_t>(c)].subitem, 0, 0, 0, 0);
            return 0;
        }
        case HDN_DIVIDERDBLCLICK:
            if (parent && SendMessage(parent, WM_NOTIFY, nm->idFrom, reinterpret_cast<LPARAM>(nm)))
                return 0;
            SetColumnWidth(hwnd, s, hn->iItem, LVSCW_AUTOSIZE_USEHEADER);
            return 0;
        case HDN_ITEMCHANGED: {
            if (parent)
                SendMessage(parent, WM_NOTIFY, nm->idFrom, reinterpret_cast<LPARAM>(nm));
            const int c = hn->iItem;
            if (hn->pitem && (hn->pitem->mask & HDI_ORDER)) {
                // A column dragged to another place: the rows follow the header.
                if (s.edit)
                    EndEdit(hwnd, s, true);
                ListViewSyncOrder(s);
                RECT area = RowsArea(hwnd, s);
                InvalidateRect(hwnd, &area, TRUE);
            }
            if (hn->pitem && (hn->pitem->mask & HDI_WIDTH) && c >= 0 &&
                c < static_cast<int>(s.columns.size()) &&
                s.columns[static_cast<size_t>(c)].width != hn->pitem->cxy) {
                if (s.edit)
                    EndEdit(hwnd, s, true);
                s.columns[static_cast<size_t>(c)].width = hn->pitem->cxy;
                UpdateScrollBars(hwnd, s);
                RECT area = RowsArea(hwnd, s);
                InvalidateRect(hwnd, &area, TRUE);
            }
            return 0;
        }
        default:
            // Tracking and changing are the program's to refuse.
            return parent ? SendMessage(parent, WM_NOTIFY, nm->idFrom, reinterpret_cast<LPARAM>(nm)) : 0;
    }
}

int NextItem(HWND hwnd, ListViewState& s, int start, UINT flags) {
    const int count = CountOf(hwnd, s);
    if (flags & LVNI_ABOVE)
        return start > 0 && start <= count ? start - 1 : -1;
    if (flags & LVNI_BELOW)
        return start + 1 < count ? start + 1 : -1;
    if (flags & LVNI_FOCUSED && !(flags & LVNI_SELECTED))
        return s.focus > start && ValidItem(hwnd, s, s.focus) ? s.focus : -1;
    if (OwnerData(hwnd) && (flags & LVNI_SELECTED)) {
        for (auto it = s.data_states.upper_bound(start); it != s.data_states.end(); ++it)
            if ((it->second & LVIS_SELECTED) && (!(flags & LVNI_FOCUSED) || (it->second & LVIS_FOCUSED)))
                return it->first < count ? it->first : -1;
        return -1;
    }
    for (int i = std::max(0, start + 1); i < count; ++i) {
        const UINT st = StateAt(hwnd, s, i);
        if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED))
            continue;
        if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED))
            continue;
        return i;
    }
    return -1;
}

int FindItem(HWND hwnd, ListViewState& s, int start, const LVFINDINFO* find) {
    if (!find || OwnerData(hwnd))
        return -1;
    const int count = CountOf(hwnd, s);
    for (int n = 0; n < count; ++n) {
        const int i = (start + 1 + n) % count;
        const Item& it = s.items[static_cast<size_t>(i)];
        if (find->flags & LVFI_PARAM) {
            if (it.param == find->lParam)
                return i;
            continue;
        }
        if (!find->psz)
            return -1;
        const std::string t = TextOf(hwnd, s, i, 0);
        const size_t n_find = strlen(find->psz);
        if ((find->flags & LVFI_PARTIAL) ? strncasecmp(t.c_str(), find->psz, n_find) == 0
                                         : strcasecmp(t.c_str(), find->psz) == 0)
            return i;
        if (start < 0 && i == count - 1)
            break;
    }
    return -1;
}

bool ItemRectOf(HWND hwnd, ListViewState& s, int i, int sub, int code, RECT* out) {
    if (!ValidItem(hwnd, s, i) || !out)
        return false;
    if (IconsView(hwnd)) {
        if (sub > 0)
            return false;
        const IconParts p = PartsOf(hwnd, s, i);
        switch (code) {
            case LVIR_ICON:
                *out = p.image;
                break;
            case LVIR_LABEL:
                *out = p.label;
                break;
            case LVIR_SELECTBOUNDS:
                *out = p.bounds;
                break;
            default:
                *out = RECT{std::min(p.bounds.left, p.state.left), p.bounds.top, p.bounds.right, p.bounds.bottom};
                break;
        }
        return true;
    }
    RECT row = RowRect(hwnd, s, i);
    if (sub > 0) {
        if (sub >= static_cast<int>(s.columns.size()))
            return false;
        *out = RECT{ColumnLeft(s, sub), row.top,
                    ColumnLeft(s, sub) + s.columns[static_cast<size_t>(sub)].width, row.bottom};
        return true;
    }
    const int first_width = s.columns.empty() ? 0 : s.columns[0].width;
    switch (code) {
        case LVIR_ICON:
            *out = RECT{row.left, row.top, row.left + LabelOffset(s), row.bottom};
            break;
        case LVIR_LABEL:
            *out = RECT{row.left + LabelOffset(s), row.top, row.left + first_width, row.bottom};
            break;
        case LVIR_SELECTBOUNDS:
            *out = (s.ex_style & LVS_EX_FULLROWSELECT)
                       ? row
                       : RECT{row.left, row.top, row.left + first_width, row.bottom};
            break;
        default:
            *out = row;
            break;
    }
    return true;
}

void SortItems(HWND hwnd, ListViewState& s, LPARAM sort_param, PFNLVCOMPARE compare) {
    if (OwnerData(hwnd) || !compare)
        return;
    if (s.edit)
        EndEdit(hwnd, s, true);
    std::stable_sort(s.items.begin(), s.items.end(),
                     [&](const Item& a, const Item& b) { return compare(a.param, b.param, sort_param) < 0; });
    s.focus = s.mark = -1;
    for (size_t i = 0; i < s.items.size(); ++i)
        if (s.items[i].state & LVIS_FOCUSED)
            s.focus = static_cast<int>(i);
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT OnListMessage(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    const int index = static_cast<int>(wparam);
    switch (message) {
        case LVM_GETITEMCOUNT:
            return CountOf(hwnd, s);
        case LVM_SETITEMCOUNT: {
            if (!OwnerData(hwnd))
                return TRUE;  // plain lists only reserve room
            if (s.edit)
                EndEdit(hwnd, s, false);
            s.data_count = std::max(0, index);
            ClampToCount(hwnd, s);
            (void)lparam;  // every row may show other data now: all are repainted
            if (s.redraw)
                InvalidateRect(hwnd, nullptr, TRUE);
            UpdateScrollBars(hwnd, s);
            return TRUE;
        }
        case LVM_GETITEM: {
            auto* item = reinterpret_cast<LVITEM*>(lparam);
            if (!item || !ValidItem(hwnd, s, item->iItem))
                return FALSE;
            ReadItem(hwnd, s, item);
            return TRUE;
        }
        case LVM_SETITEM:
            return lparam && WriteItem(hwnd, s, *reinterpret_cast<const LVITEM*>(lparam));
        case LVM_INSERTITEM:
            return lparam ? InsertItem(hwnd, s, *reinterpret_cast<const LVITEM*>(lparam)) : -1;
        case LVM_DELETEITEM:
            return DeleteItem(hwnd, s, index);
        case LVM_DELETEALLITEMS:
            return DeleteAll(hwnd, s);
        case LVM_GETNEXTITEM:
            return NextItem(hwnd, s, index, static_cast<UINT>(lparam));
        case LVM_FINDITEM:
            return FindItem(hwnd, s, index, reinterpret_cast<const LVFINDINFO*>(lparam));
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lparam);
            return r && ItemRectOf(hwnd, s, index, 0, static_cast<int>(r->left), r);
        }
        case LVM_GETSUBITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lparam);
            return r && ItemRectOf(hwnd, s, index, static_cast<int>(r->top), static_cast<int>(r->left), r);
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* hit = reinterpret_cast<LVHITTESTINFO*>(lparam);
            if (!hit)
                return -1;
            *hit = HitTest(hwnd, s, hit->pt);
            return hit->iItem;
        }
        case LVM_ENSUREVISIBLE:
            if (!ValidItem(hwnd, s, index))
                return FALSE;
            EnsureVisible(hwnd, s, index, lparam != 0);
            return TRUE;
        case LVM_SCROLL: {
            if (IconsView(hwnd)) {
                SetIconScroll(hwnd, s, s.scroll_x + static_cast<int>(wparam), s.scroll_y + static_cast<int>(lparam));
                return TRUE;
            }
            const int dy = static_cast<int>(lparam);
            const int h = RowHeight(hwnd, s);
            SetTop(hwnd, s, s.top + (dy >= 0 ? (dy + h - 1) / h : -((-dy + h - 1) / h)));
            SetScrollX(hwnd, s, s.scroll_x + static_cast<int>(wparam));
            return TRUE;
        }
        case LVM_REDRAWITEMS:
            if (IconsView(hwnd)) {
                for (int i = std::max(index, 0); i <= std::min(static_cast<int>(lparam), CountOf(hwnd, s) - 1); ++i)
                    InvalidateItem(hwnd, s, i);
                return TRUE;
            }
            for (int i = std::max(index, s.top);
                 i <= std::min(static_cast<int>(lparam), s.top + PerPage(hwnd, s)); ++i)
                if (ValidItem(hwnd, s, i))
                    InvalidateItem(hwnd, s, i);
            return TRUE;
        case LVM_UPDATE:
            if (ValidItem(hwnd, s, index))
                InvalidateItem(hwnd, s, index);
            return TRUE;
        case LVM_EDITLABEL:
            if (index < 0) {
                EndEdit(hwnd, s, false);
                return 0;
            }
            return reinterpret_cast<LRESULT>(BeginEdit(hwnd, s, index));
        case LVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(s.edit);
        case LVM_GETCOLUMN: {
            auto* out = reinterpret_cast<LVCOLUMN*>(lparam);
            if (!out || index < 0 || index >= static_cast<int>(s.columns.size()))
                return FALSE;
            const Column& c = s.columns[static_cast<size_t>(index)];
            if (out->mask & LVCF_FMT)
                out->fmt = c.fmt;
            if (out->mask & LVCF_WIDTH)
                out->cx = c.width;
            if (out->mask & LVCF_SUBITEM)
                out->iSubItem = c.subitem;
            if (out->mask & LVCF_IMAGE)
                out->iImage = c.image;
            if ((out->mask & LVCF_TEXT) && out->pszText && out->cchTextMax > 0)
                CopyGbkText(c.text, out->pszText, out->cchTextMax);
            return TRUE;
        }
        case LVM_SETCOLUMN: {
            auto* in = reinterpret_cast<const LVCOLUMN*>(lparam);
            if (!in || index < 0 || index >= static_cast<int>(s.columns.size()))
                return FALSE;
            ApplyColumn(s.columns[static_cast<size_t>(index)], *in);
            SyncHeaderItem(s, index, false);
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_INSERTCOLUMN: {
            auto* in = reinterpret_cast<const LVCOLUMN*>(lparam);
            if (!in)
                return -1;
            const int at = std::clamp(index, 0, static_cast<int>(s.columns.size()));
            Column c;
            c.subitem = at;
            ApplyColumn(c, *in);
            if (at == 0)
                c.fmt = (c.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT;  // the first column's labels start left
            s.columns.insert(s.columns.begin() + at, c);
            SyncHeaderItem(s, at, true);
            ListViewSyncOrder(s);
            LayoutHeader(hwnd, s);
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case LVM_GETCOLUMNORDERARRAY:
            return s.header ? SendMessage(s.header, HDM_GETORDERARRAY, wparam, lparam) : FALSE;
        case LVM_SETCOLUMNORDERARRAY:
            return s.header ? SendMessage(s.header, HDM_SETORDERARRAY, wparam, lparam) : FALSE;
        case LVM_DELETECOLUMN:
            if (index < 0 || index >= static_cast<int>(s.columns.size()))
                return FALSE;
            if (s.edit)
                EndEdit(hwnd, s, false);
            s.columns.erase(s.columns.begin() + index);
            SendMessage(s.header, HDM_DELETEITEM, wparam, 0);
            ListViewSyncOrder(s);
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETCOLUMNWIDTH:
            if (ViewOf(hwnd) == LVS_LIST)
                return CellSize(hwnd, s).cx;
            return index >= 0 && index < static_cast<int>(s.columns.size())
                       ? s.columns[static_cast<size_t>(index)].width
                       : 0;
        case LVM_SETCOLUMNWIDTH:
            if (ViewOf(hwnd) == LVS_LIST) {
                if (index != 0)
                    return FALSE;
                const int width = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam)));
                s.list_cx = width > 0 ? width : 0;  // the auto-size values measure the labels again
                s.label_cx = 0;
                UpdateScrollBars(hwnd, s);
                if (s.redraw)
                    InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            return SetColumnWidth(hwnd, s, index,
                                  static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam))));
        case LVM_GETHEADER:
            return reinterpret_cast<LRESULT>(s.header);
        case LVM_GETBKCOLOR:
            return static_cast<LRESULT>(BackColor(s));
        case LVM_SETBKCOLOR:
            s.back = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETTEXTCOLOR:
            return static_cast<LRESULT>(TextColor(s));
        case LVM_SETTEXTCOLOR:
            s.text = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETTEXTBKCOLOR:
            return static_cast<LRESULT>(TextBackColor(s));
        case LVM_SETTEXTBKCOLOR:
            s.text_back = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETTOPINDEX:
            if (ViewOf(hwnd) == LVS_LIST)
                return std::min(CountOf(hwnd, s),
                                s.scroll_x / static_cast<int>(CellSize(hwnd, s).cx) * CellsPerLine(hwnd, s));
            return IconsView(hwnd) ? 0 : s.top;
        case LVM_GETCOUNTPERPAGE: {
            if (!IconsView(hwnd))
                return PerPage(hwnd, s);
            if (ViewOf(hwnd) != LVS_LIST)
                return CountOf(hwnd, s);  // the icon views show every item somewhere on the page
            RECT client;
            GetClientRect(hwnd, &client);
            const int columns = std::max(1, static_cast<int>(client.right / CellSize(hwnd, s).cx));
            return columns * CellsPerLine(hwnd, s);
        }
        case LVM_ARRANGE: {
            if (ViewOf(hwnd) != LVS_ICON && ViewOf(hwnd) != LVS_SMALLICON)
                return FALSE;
            for (Item& item : s.items)
                item.placed = false;
            UpdateScrollBars(hwnd, s);
            if (s.redraw)
                InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_SETITEMPOSITION:
        case LVM_SETITEMPOSITION32: {
            if ((ViewOf(hwnd) != LVS_ICON && ViewOf(hwnd) != LVS_SMALLICON) || OwnerData(hwnd) ||
                !ValidItem(hwnd, s, index))
                return FALSE;
            POINT at{0, 0};
            if (message == LVM_SETITEMPOSITION) {
                at = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            } else if (lparam) {
                at = *reinterpret_cast<const POINT*>(lparam);
            } else {
                return FALSE;
            }
            if (AutoArranged(hwnd))
                return TRUE;  // the grid keeps it in its slot
            InvalidateItem(hwnd, s, index);
            Item& item = s.items[static_cast<size_t>(index)];
            item.pos = POINT{at.x + s.scroll_x, at.y + s.scroll_y};
            item.placed = true;
            InvalidateItem(hwnd, s, index);
            UpdateScrollBars(hwnd, s);
            return TRUE;
        }
        case LVM_GETITEMPOSITION: {
            auto* out = reinterpret_cast<POINT*>(lparam);
            if (!out || !ValidItem(hwnd, s, index))
                return FALSE;
            if (IconsView(hwnd)) {
                const RECT cell = PartsOf(hwnd, s, index, false).cell;
                *out = POINT{cell.left, cell.top};
            } else {
                const RECT row = RowRect(hwnd, s, index);
                *out = POINT{row.left, row.top};
            }
            return TRUE;
        }
        case LVM_SETITEMSTATE: {
            auto* in = reinterpret_cast<const LVITEM*>(lparam);
            if (!in)
                return FALSE;
            if (index == -1) {
                const int count = CountOf(hwnd, s);
                if (OwnerData(hwnd) && !(in->state & in->stateMask)) {
                    // Clearing bits on every item of a large list only touches the items that have them.
                    std::vector<int> touched;
                    for (const auto& [i, st] : s.data_states)
                        if (st & in->stateMask)
                            touched.push_back(i);
                    for (int i : touched)
                        ChangeState(hwnd, s, i, in->state, in->stateMask);
                } else {
                    for (int i = 0; i < count; ++i)
                        ChangeState(hwnd, s, i, in->state, in->stateMask);
                }
                return TRUE;
            }
            if (!ValidItem(hwnd, s, index))
                return FALSE;
            if ((in->state & in->stateMask & LVIS_SELECTED) && (StyleOf(hwnd) & LVS_SINGLESEL))
                DeselectAllBut(hwnd, s, index);
            ChangeState(hwnd, s, index, in->state, in->stateMask);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            return ValidItem(hwnd, s, index)
                       ? static_cast<LRESULT>(StateAt(hwnd, s, index) & static_cast<UINT>(lparam))
                       : 0;
        case LVM_GETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(lparam);
            if (!item || !item->pszText || item->cchTextMax <= 0)
                return 0;
            if (!ValidItem(hwnd, s, index)) {
                item->pszText[0] = '\0';
                return 0;
            }
            return CopyGbkText(TextOf(hwnd, s, index, item->iSubItem), item->pszText, item->cchTextMax);
        }
        case LVM_SETITEMTEXT: {
            auto* in = reinterpret_cast<const LVITEM*>(lparam);
            if (!in || OwnerData(hwnd) || !ValidItem(hwnd, s, index))
                return FALSE;
            WriteCell(s.items[static_cast<size_t>(index)], in->iSubItem, in->pszText);
            InvalidateItem(hwnd, s, index);
            return TRUE;
        }
        case LVM_SORTITEMS:
            SortItems(hwnd, s, static_cast<LPARAM>(wparam), reinterpret_cast<PFNLVCOMPARE>(lparam));
            return TRUE;
        case LVM_GETSELECTEDCOUNT:
            return static_cast<LRESULT>(SelectedItems(hwnd, s).size());
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const DWORD old = s.ex_style;
            const DWORD mask = wparam ? static_cast<DWORD>(wparam) : 0xFFFFFFFFu;
            s.ex_style = (s.ex_style & ~mask) | (static_cast<DWORD>(lparam) & mask);
            if (s.header) {
                // Columns move by their header items only with LVS_EX_HEADERDRAGDROP.
                LONG_PTR hs = GetWindowLongPtr(s.header, GWL_STYLE);
                SetWindowLongPtr(s.header, GWL_STYLE, (s.ex_style & LVS_EX_HEADERDRAGDROP) ? (hs | HDS_DRAGDROP)
                                                                                           : (hs & ~static_cast<LONG_PTR>(HDS_DRAGDROP)));
            }
            s.row_height = 0;
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return static_cast<LRESULT>(s.ex_style);
        case LVM_GETSELECTIONMARK:
            return s.mark;
        case LVM_SETSELECTIONMARK: {
            const int old = s.mark;
            s.mark = ValidItem(hwnd, s, static_cast<int>(lparam)) ? static_cast<int>(lparam) : -1;
            return old;
        }
        case LVM_SETIMAGELIST: {
            if (index < 0 || index > 2)
                return 0;
            HIMAGELIST old = s.images[index];
            s.images[index] = reinterpret_cast<HIMAGELIST>(lparam);
            if (index == LVSIL_SMALL)
                SendMessage(s.header, HDM_SETIMAGELIST, 0, lparam);
            s.row_height = 0;
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETIMAGELIST:
            return index >= 0 && index <= 2 ? reinterpret_cast<LRESULT>(s.images[index]) : 0;
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

LRESULT OnMessage(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    // The widest label of the small-icon and list views is measured again after these.
    switch (message) {
        case LVM_INSERTITEM:
        case LVM_DELETEITEM:
        case LVM_DELETEALLITEMS:
        case LVM_SETITEM:
        case LVM_SETITEMTEXT:
        case LVM_SETITEMCOUNT:
        case LVM_SETIMAGELIST:
        case LVM_SETEXTENDEDLISTVIEWSTYLE:
        case LVM_SORTITEMS:
        case WM_SETFONT:
            s.label_cx = 0;
            break;
        default:
            break;
    }
    switch (message) {
        case WM_CREATE:
            s.header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | HDS_BUTTONS | HDS_HORZ, 0, 0, 0, 0, hwnd,
                                      nullptr, nullptr, nullptr);
            LayoutHeader(hwnd, s);
            UpdateScrollBars(hwnd, s);
            return 0;
        case WM_SIZE:
            LayoutHeader(hwnd, s);
            s.top = std::clamp(s.top, 0, MaxTop(hwnd, s));
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_STYLECHANGED:
            if (wparam == static_cast<WPARAM>(GWL_STYLE) && lparam) {
                const auto* change = reinterpret_cast<const STYLESTRUCT*>(lparam);
                if ((change->styleOld ^ change->styleNew) & LVS_TYPEMASK) {
                    if (s.edit)
                        EndEdit(hwnd, s, true);
                    s.scroll_x = s.scroll_y = s.top = 0;
                    s.label_cx = 0;
                }
            }
            LayoutHeader(hwnd, s);
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(hwnd, dc, ps.rcPaint);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFONT:
            s.font = reinterpret_cast<HFONT>(wparam);
            s.row_height = 0;
            SendMessage(s.header, WM_SETFONT, wparam, 0);
            LayoutHeader(hwnd, s);
            UpdateScrollBars(hwnd, s);
            if (lparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s.font);
        case WM_SETREDRAW:
            s.redraw = wparam != 0;
            if (s.redraw) {
                UpdateScrollBars(hwnd, s);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            NotifyFocusChange(hwnd, message);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_KEYDOWN:
            return OnKey(hwnd, s, wparam);
        case WM_TIMER:
            if (wparam == kEditTimer) {
                KillTimer(hwnd, kEditTimer);
                if (s.edit_armed && GetFocus() == hwnd)
                    BeginEdit(hwnd, s, s.focus);
                s.edit_armed = false;
                return 0;
            }
            return DefWindowProc(hwnd, message, wparam, lparam);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MOUSEWHEEL:
            return OnMouse(hwnd, s, message, wparam, lparam);
        case WM_VSCROLL:
        case WM_HSCROLL:
            return OnScroll(hwnd, s, message, wparam);
        case WM_NOTIFY: {
            auto* nm = reinterpret_cast<NMHDR*>(lparam);
            if (nm && nm->hwndFrom == s.header)
                return OnHeaderNotify(hwnd, s, nm);
            return 0;
        }
        case WM_DESTROY:
            KillTimer(hwnd, kEditTimer);
            if (s.edit) {
                HWND edit = s.edit;
                s.edit = nullptr;
                DestroyWindow(edit);
            }
            if (!s.items.empty()) {
                NMLISTVIEW nm;
                nm.iItem = -1;
                SendNotify(hwnd, LVN_DELETEALLITEMS, &nm.hdr);
            }
            // The image lists stay their owners': a CImageList frees its own list, and freeing it
            // here as well would free it twice.
            return 0;
        case WM_NCDESTROY:
            if (s.scroll_bits)
                DeleteObject(s.scroll_bits);
            s.scroll_bits = nullptr;
            return 0;
        default:
            return OnListMessage(hwnd, s, message, wparam, lparam);
    }
}

}  // namespace qvp::list_view

namespace qvp {

LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<list_view::ListViewState, list_view::OnMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
