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
#include "platform/controls/list_view_internal.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/text_cut.h"

namespace qvp::list_view {

// Runs a list view on one ListViewState, in report mode or as cells in the three icon views.
// OnMessage takes the window messages and passes the rest to OnListMessage; both work through
// helpers for geometry, state and content. Report geometry starts from `top`, a row index, and
// RowRect; the icon views use pixel offsets and go from CellSize through ItemOriginOn to PartsOf.
// State bits change through ChangeState, which asks and tells the parent. Cached sizes are set to
// 0 to be measured again, and after a change of content or size UpdateScrollBars must follow.
DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// With owner data the list stores a count and a sparse map of states; `items` stays empty, so code
// that indexes it must rule this case out first.
bool OwnerData(HWND hwnd) {
    return (StyleOf(hwnd) & LVS_OWNERDATA) != 0;
}

// The count to check indexes against, since `items` is empty for owner data.
int CountOf(HWND hwnd, const ListViewState& s) {
    return OwnerData(hwnd) ? s.data_count : static_cast<int>(s.items.size());
}

// The helpers that read an item's state, parameter or image index without a check and count on
// their callers having asked this. It refuses -1, the value for no focus and no mark.
bool ValidItem(HWND hwnd, const ListViewState& s, int i) {
    return i >= 0 && i < CountOf(hwnd, s);
}

// CLR_NONE is treated like CLR_DEFAULT: the list draws no transparent background but the window
// colour.
COLORREF BackColor(const ListViewState& s) {
    return s.back == CLR_DEFAULT || s.back == CLR_NONE ? GetSysColor(COLOR_WINDOW) : s.back;
}

COLORREF TextColor(const ListViewState& s) {
    return s.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : s.text;
}

// Text without a colour of its own behind it falls back to the list's background, not straight to
// the system colour.
COLORREF TextBackColor(const ListViewState& s) {
    return s.text_back == CLR_DEFAULT || s.text_back == CLR_NONE ? BackColor(s) : s.text_back;
}

HFONT FontOf(const ListViewState& s) {
    return s.font ? s.font : GetDialogFont();
}

// 0 while the header is hidden, as LayoutHeader makes it in the icon views and under
// LVS_NOCOLUMNHEADER; the rows then begin at the top of the client.
int HeaderHeight(HWND hwnd, const ListViewState& s) {
    if (!s.header || !IsWindowVisible(s.header))
        return 0;
    (void)hwnd;
    RECT r;
    GetClientRect(s.header, &r);
    return static_cast<int>(r.bottom);
}

// The tallest of text, small image and check box, each with its padding. Text of 13 and a 16-pixel
// image give max(17, 18) = 18. The result is cached, so a change of font, images or extended style
// has to set row_height to 0.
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
    // In a window lower than its header the area becomes empty instead of upside down.
    r.top = std::min<LONG>(r.bottom, HeaderHeight(hwnd, s));
    return r;
}

// Counts whole rows: 100 pixels at 18 each give 5. The minimum of 1 keeps page steps and the bar's
// page from being 0 in a tiny window.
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

// Client x of a column, found by adding the widths shown to its left in display order. With widths
// 50, 60, 70 and the order 2, 0, 1, column 1 starts at 70 + 50 = 120, less scroll_x.
int ColumnLeft(const ListViewState& s, int column) {
    int x = -s.scroll_x;
    // An index past the last column gives the right end of all columns.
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
    // Without a header, or when it does not answer, columns are taken as shown in index order. The
    // array must hold one entry per column, as ColumnAtPlace compares the sizes before it trusts
    // it.
    if (!s.header || !SendMessage(s.header, HDM_GETORDERARRAY, static_cast<WPARAM>(s.order.size()),
                                  reinterpret_cast<LPARAM>(s.order.data()))) {
        for (size_t i = 0; i < s.order.size(); ++i)
            s.order[i] = static_cast<int>(i);
    }
}

// Rows are placed relative to `top`, so those scrolled off above start higher than the area. With
// a 20-pixel header, 18-pixel rows and top 4, item 6 starts at 20 + 2 * 18 = 56. The width is that
// of the columns, not of the client.
RECT RowRect(HWND hwnd, ListViewState& s, int i) {
    RECT area = RowsArea(hwnd, s);
    int y = static_cast<int>(area.top) + (i - s.top) * RowHeight(hwnd, s);
    return RECT{-s.scroll_x, y, TotalWidth(s) - s.scroll_x, y + RowHeight(hwnd, s)};
}

// Where the label of column 0 starts inside the row: after the check box and the small image.
int LabelOffset(const ListViewState& s) {
    int x = 2;
    // The drawn check box takes room just when no state image list is set; otherwise its images
    // take that place. With nothing but a 16-pixel small image the label starts at 2 + 16 + 2 =
    // 20.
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
        // An item missing from the map has no state bits; StoreState removes entries that become
        // 0.
        auto it = s.data_states.find(i);
        return it == s.data_states.end() ? 0 : it->second;
    }
    return s.items[static_cast<size_t>(i)].state;
}

// With check boxes, an item whose state image was not set reads as image 1, the unchecked box.
// This is worked out on reading and not stored, so plain RawState still gives 0 there.
UINT StateAt(HWND hwnd, const ListViewState& s, int i) {
    UINT st = RawState(hwnd, s, i);
    if ((s.ex_style & LVS_EX_CHECKBOXES) && !(st & LVIS_STATEIMAGEMASK))
        st |= INDEXTOSTATEIMAGEMASK(1);
    return st;
}

// Writes the bits with no notification; ChangeState is the path that sends them. Erasing zero
// states keeps the owner-data map as small as the number of items that have any, and walks over
// the selection depend on that.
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

// Owner-data items have no parameter of their own, so notifications about them carry 0.
LPARAM ParamAt(HWND hwnd, const ListViewState& s, int i) {
    return OwnerData(hwnd) ? 0 : s.items[static_cast<size_t>(i)].param;
}

// Asks the parent for what the list does not keep; `item.mask` says what.
void AskDispInfo(HWND hwnd, LVITEM& item) {
    NMLVDISPINFO info;
    // The request goes out in a copy and comes back in one, so a pointer or image number the
    // parent puts in the structure reaches the caller.
    info.item = item;
    SendNotify(hwnd, LVN_GETDISPINFO, &info.hdr);
    item = info.item;
}

// Returns the kept text, or asks the parent for owner data and for cells marked as callback. An
// invalid item or a cell that was not written gives an empty string. Since it may send a message,
// loops over many items should be bounded.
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
    // The parent is told of 260 bytes, fewer than the buffer has, and the read below stops at the
    // same number even when no terminator was written.
    item.cchTextMax = 260;
    item.lParam = ParamAt(hwnd, s, i);
    AskDispInfo(hwnd, item);
    // An answer that is null, or still the callback marker, is no address to read from.
    if (!item.pszText || item.pszText == LPSTR_TEXTCALLBACK)
        return {};
    // The parent may point at its own text instead of filling the buffer.
    if (item.pszText == buffer)
        return std::string(buffer, strnlen(buffer, 260));
    return std::string(item.pszText);
}

// Asks the parent for owner data and for items marked I_IMAGECALLBACK; other items answer from
// what is stored. The index must be valid.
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

DWORD ViewOf(HWND hwnd) {
    return StyleOf(hwnd) & LVS_TYPEMASK;
}

// True for the list view as well as the two icon views: anything that is not report mode scrolls
// by pixels and works in cells.
bool IconsView(HWND hwnd) {
    return ViewOf(hwnd) != LVS_REPORT;
}

// `fallback` sizes the place when no image list is set, so the layout keeps its shape without
// images.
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

// Borrows a device context for a single text. Loops take one themselves and call TextWidthIn, as
// LabelWidth does.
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
    // An owner-data list gets a fixed width, because measuring would ask the parent for each of
    // its texts.
    int widest = kOwnerLabelCx;
    if (!OwnerData(hwnd)) {
        widest = 40;
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, FontOf(s));
        // Stops as soon as the limit is reached, as a wider label would be cut to it anyway.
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
    // State images win over the drawn check box, the same choice LabelOffset makes for report
    // rows.
    if (s.images[LVSIL_STATE])
        return ImageSizeOf(s, LVSIL_STATE, 16).cx + 2;
    if (s.ex_style & LVS_EX_CHECKBOXES)
        return kCheckSize + 4;
    return 0;
}

// One size for all cells of a view, measured from font, images and labels. PartsOf, hit testing
// and scrolling all derive from it, so they stay in step.
SIZE CellSize(HWND hwnd, ListViewState& s) {
    const int text_h = FontHeightIn(hwnd, FontOf(s));
    if (ViewOf(hwnd) == LVS_ICON) {
        const SIZE image = ImageSizeOf(s, LVSIL_NORMAL, 32);
        // Leaves room for two lines of text whether or not a label needs them: a 32-pixel image
        // with 13-pixel text gives 32 + 8 + 26 + 4 = 70.
        return SIZE{std::max<int>(kIconCellMin, image.cx + 2 * kCellMargin), image.cy + 8 + 2 * text_h + 4};
    }
    const int head = 2 + StatePartWidth(s) + ImageSizeOf(s, LVSIL_SMALL, 16).cx + 2;
    // A width set through LVM_SETCOLUMNWIDTH takes the place of the measured one, and the labels
    // need no measuring.
    if (ViewOf(hwnd) == LVS_LIST && s.list_cx > 0)
        return SIZE{s.list_cx, RowHeight(hwnd, s)};
    return SIZE{head + LabelWidth(hwnd, s) + kCellMargin, RowHeight(hwnd, s)};
}

// Cells of this size a row holds (icon and small-icon views) or a column holds (list view).
int CellsPerLine(HWND hwnd, SIZE cell) {
    // Counts whole cells: a 300-pixel client and 80-pixel cells give 3. It is at least 1 because
    // SlotAt and ViewExtent divide by it.
    RECT client;
    GetClientRect(hwnd, &client);
    if (ViewOf(hwnd) == LVS_LIST)
        return std::max(1, static_cast<int>(client.bottom) / static_cast<int>(cell.cy));
    return std::max(1, static_cast<int>(client.right) / static_cast<int>(cell.cx));
}

int CellsPerLine(HWND hwnd, ListViewState& s) {
    return CellsPerLine(hwnd, CellSize(hwnd, s));
}

// The list view is arranged whatever its style says, so a position given to an item has no effect
// there.
bool AutoArranged(HWND hwnd) {
    return (StyleOf(hwnd) & LVS_AUTOARRANGE) || ViewOf(hwnd) == LVS_LIST;
}

// Slot k of a grid of cells of this size, per_line to a line, in view co-ordinates (before
// scrolling). Loops over the items measure the grid once and ask this.
POINT SlotAt(HWND hwnd, SIZE cell, int per_line, int k) {
    // The list view fills columns first: with 10 to a column, slot 23 is column 2, row 3. The icon
    // views fill rows: with 4 to a row, slot 6 is column 2, row 1.
    if (ViewOf(hwnd) == LVS_LIST)
        return POINT{(k / per_line) * cell.cx, (k % per_line) * cell.cy};
    return POINT{(k % per_line) * cell.cx, (k / per_line) * cell.cy};
}

// The item's cell in view co-ordinates on that grid: its own place, or its slot.
POINT ItemOriginOn(HWND hwnd, const ListViewState& s, SIZE cell, int per_line, int i) {
    // A place set by LVM_SETITEMPOSITION counts while the list is not arranged. An unplaced item
    // uses the slot of its index, even if an earlier item was moved out of its own.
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
    // Rounded up, so a started line counts: 23 items at 10 to a line need 3.
    const int lines = (count + per_line - 1) / per_line;
    SIZE extent = ViewOf(hwnd) == LVS_LIST ? SIZE{lines * cell.cx, std::min(count, per_line) * cell.cy}
                                           : SIZE{std::min(count, per_line) * cell.cx, lines * cell.cy};
    // Placed items may lie beyond the grid, and the scroll range has to reach them.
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

// Splits an item's cell into state, image and label rectangles in client co-ordinates, scrolling
// taken off. With `measure_label` the text is fetched and measured, which may ask the parent;
// callers that need the cell alone pass false.
IconParts PartsOf(HWND hwnd, ListViewState& s, int i, bool measure_label) {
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
        // Without a state image or check box the rectangle has no width, which IconHitTest looks
        // for before it accepts a hit on it.
        const bool has_state = s.images[LVSIL_STATE] || (s.ex_style & LVS_EX_CHECKBOXES);
        p.state = has_state ? RECT{p.image.left - state.cx, p.image.bottom - state.cy, p.image.left, p.image.bottom}
                            : RECT{p.image.left, p.image.top, p.image.left, p.image.top};
        const int text_h = FontHeightIn(hwnd, FontOf(s));
        const int top = static_cast<int>(p.image.bottom) + 4;
        int width = static_cast<int>(cell.cx) - 4;
        int lines = 2;
        // A label that fits on one line shrinks to its text; a longer one keeps the cell's width
        // less 4 and two lines. Unmeasured labels get the larger shape.
        if (measure_label) {
            const int text_w = TextWidthOf(hwnd, s, TextOf(hwnd, s, i, 0)) + 4;
            if (text_w <= width) {
                width = text_w;
                lines = 1;
            }
        }
        const int label_left = x + (static_cast<int>(cell.cx) - width) / 2;
        p.label = RECT{label_left, top, label_left + width, top + lines * text_h + 2};
        // Covers image and label but not the state image; ItemRectOf adds that for the full
        // bounds.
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
    // The small-icon label ends at its text, at most at the cell's edge. In the list view it runs
    // to the edge whatever the text.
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
    // Right and bottom edges are exclusive, so a cell that just touches the rectangle does not
    // count.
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
        // Turns the rectangle into grid lines. With cells 70 high, scroll_y 150 and a rectangle
        // from 0 to 100, the lines are 150 / 70 = 2 to 249 / 70 = 3; at 4 items a line that leaves
        // items 8 to 15 to test.
        const int first_line = std::max(0, near_edge / extent);
        const int last_line = std::max(0, (far_edge - 1) / extent);
        const int first = std::min(count, first_line * per_line);
        const int last = std::min(count, (last_line + 1) * per_line);
        for (int i = first; i < last; ++i)
            if (meets(SlotAt(hwnd, cell, per_line, i)))
                out.push_back(i);
        return out;
    }
    // Items with places of their own can be anywhere, so each one is tested.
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
    // Vertical comes first: a point off a corner reports above or below, not left or right.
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
    // A rectangle of one pixel finds the cells under the point; the parts are then worked out for
    // these few alone.
    const std::vector<int> near = ItemsMeeting(hwnd, s, RECT{pt.x, pt.y, pt.x + 1, pt.y + 1});
    // Items placed later lie on top.
    for (auto it = near.rbegin(); it != near.rend(); ++it) {
        const IconParts p = PartsOf(hwnd, s, *it);
        // The order matters where parts overlap: state before image before label.
        if (IconPtIn(p.state, pt) && p.state.right > p.state.left) {
            hit.flags = LVHT_ONITEMSTATEICON;
        } else if (IconPtIn(p.image, pt)) {
            hit.flags = LVHT_ONITEMICON;
        } else if (IconPtIn(p.label, pt)) {
            hit.flags = LVHT_ONITEMLABEL;
        } else {
            // A point inside the cell but on none of its parts lets an item underneath be tried.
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

void InvalidateItem(HWND hwnd, ListViewState& s, int i) {
    // Nothing is marked while redraw is off; WM_SETREDRAW repaints the whole list when it comes
    // back on.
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
    // Widened to the client, as the part beside the columns belongs to the row on screen too.
    r.left = 0;
    r.right = client.right;
    RECT area = RowsArea(hwnd, s);
    // A row wholly outside the area must not be marked: one scrolled off above would lie over the
    // header.
    if (r.bottom <= area.top || r.top >= area.bottom)
        return;
    InvalidateRect(hwnd, &r, TRUE);
}

// Fills one NMLISTVIEW and returns the parent's answer. ChangeState takes a nonzero answer to
// LVN_ITEMCHANGING as a refusal; the insert and delete notices ignore theirs.
LRESULT NotifyItem(HWND hwnd, UINT code, int i, int sub, UINT new_state, UINT old_state, UINT changed,
                   LPARAM param, POINT pt) {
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
    // Bits outside `mask` keep their value. When nothing would differ the function ends here, so
    // setting a state twice notifies once.
    UINT new_state = (old_state & ~mask) | (state & mask);
    if (new_state == old_state)
        return;
    LPARAM param = ParamAt(hwnd, s, i);
    // Asked before anything is written, so a refusal leaves item and focus as they were.
    if (NotifyItem(hwnd, LVN_ITEMCHANGING, i, 0, new_state, old_state, LVIF_STATE, param))
        return;
    if ((new_state & LVIS_FOCUSED) && s.focus != i) {
        int previous = s.focus;
        // s.focus moves before the previous item loses its bit. In the nested call s.focus then no
        // longer equals that item, so the branch below does not reset it to -1.
        s.focus = i;
        if (ValidItem(hwnd, s, previous))
            ChangeState(hwnd, s, previous, 0, LVIS_FOCUSED);
    } else if (!(new_state & LVIS_FOCUSED) && s.focus == i) {
        s.focus = -1;
    }
    StoreState(hwnd, s, i, new_state);
    InvalidateItem(hwnd, s, i);
    // Comes after the new state is stored, so a parent that queries the item sees it.
    NotifyItem(hwnd, LVN_ITEMCHANGED, i, 0, new_state, old_state, LVIF_STATE, param);
}

// Returns a copy of the indexes on purpose: callers change states while they go through it, and
// that may erase entries of data_states.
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

// Each item goes through ChangeState, so the parent hears of each one and may keep it selected.
// Pass -1 to keep none.
void DeselectAllBut(HWND hwnd, ListViewState& s, int keep) {
    for (int i : SelectedItems(hwnd, s))
        if (i != keep)
            ChangeState(hwnd, s, i, 0, LVIS_SELECTED);
}

// Selects `i` as a click or key does: alone, toggled (Ctrl) or as a range from the mark (Shift).
void SelectAt(HWND hwnd, ListViewState& s, int i, bool ctrl, bool shift) {
    // A single-selection list ignores Ctrl and Shift and takes the first path.
    const bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
    if (single || (!ctrl && !shift)) {
        // The others are cleared first, so with a parent that refuses nothing two items are not
        // selected at the same time.
        DeselectAllBut(hwnd, s, i);
        ChangeState(hwnd, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        s.mark = i;
        return;
    }
    if (shift) {
        // Without a valid mark the range is the clicked item alone. With mark 2 and a click on 5
        // it is 2 to 5.
        int from = ValidItem(hwnd, s, s.mark) ? s.mark : i;
        int lo = std::min(from, i), hi = std::max(from, i);
        // Drops just the items outside the range; those inside stay selected and cause no needless
        // off-and-on notifications. With Ctrl held the old selection remains.
        if (!ctrl)
            for (int j : SelectedItems(hwnd, s))
                if (j < lo || j > hi)
                    ChangeState(hwnd, s, j, 0, LVIS_SELECTED);
        for (int j = lo; j <= hi; ++j)
            ChangeState(hwnd, s, j, LVIS_SELECTED, LVIS_SELECTED);
        // Moves the focus but not the mark, so a further Shift click measures from the same end.
        ChangeState(hwnd, s, i, LVIS_FOCUSED, LVIS_FOCUSED);
        return;
    }
    UINT st = StateAt(hwnd, s, i);
    // Ctrl flips the selection, while the focus comes to the item either way; the mark follows,
    // ready for a Shift click.
    ChangeState(hwnd, s, i, (st & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                LVIS_SELECTED | LVIS_FOCUSED);
    s.mark = i;
}

void ToggleCheck(HWND hwnd, ListViewState& s, int i) {
    UINT st = StateAt(hwnd, s, i);
    // The state image number sits in bits 12 to 15. Image 2 is the checked box: it becomes 1, and
    // any other becomes 2. The change runs through ChangeState, so the parent may refuse it.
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
        // Clamped first, so the positions given to the bars below already fit an extent that may
        // have shrunk.
        ClampIconScroll(hwnd, s);
        const SIZE extent = ViewExtent(hwnd, s);
        SCROLLINFO v;
        v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        v.nMin = 0;
        // The list view puts further items in new columns, so its vertical range is empty and it
        // scrolls sideways only.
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
    // In report mode the vertical bar counts rows, not pixels, and the last one is count - 1
    // because the range is inclusive. The horizontal bar below counts pixels.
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
    // Starts left of the client by the scroll offset, so the header moves with the columns. Being
    // wider than they are by a client width, it still covers the right side when scrolled.
    RECT r{-s.scroll_x, 0, std::max<LONG>(client.right, TotalWidth(s) + client.right), client.bottom};
    WINDOWPOS pos;
    HDLAYOUT layout{&r, &pos};
    // The header fills `pos` with the place it wants inside `r`; the list then puts it there.
    SendMessage(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    const bool shown = !(StyleOf(hwnd) & LVS_NOCOLUMNHEADER) && !IconsView(hwnd);
    SetWindowPos(s.header, nullptr, pos.x, pos.y, pos.cx, pos.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// The top at which the last page is full: 20 items with 5 rows a page give 15. A list that fits on
// one page gives 0.
int MaxTop(HWND hwnd, ListViewState& s) {
    return std::max(0, CountOf(hwnd, s) - PerPage(hwnd, s));
}

// Moves the rows already drawn by `dy` pixels inside the rows area and leaves only the uncovered
// strip to repaint, as a window scroll would.
void MoveDrawnRows(HWND hwnd, ListViewState& s, const RECT& area, int dy) {
    const int w = static_cast<int>(area.right - area.left), h = static_cast<int>(area.bottom - area.top);
    HDC dc = GetDC(hwnd);
    // The bitmap is kept from one scroll to the next and replaced when the area outgrows it;
    // WM_NCDESTROY frees it.
    if (!s.scroll_bits || s.scroll_bits_size.cx < w || s.scroll_bits_size.cy < h) {
        if (s.scroll_bits)
            DeleteObject(s.scroll_bits);
        s.scroll_bits = CreateCompatibleBitmap(dc, w, h);
        s.scroll_bits_size = SIZE{w, h};
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, s.scroll_bits);
    // Above 0 because SetTop takes this path just for moves shorter than the area.
    const int keep = h - std::abs(dy);
    // Two 18-pixel rows down is dy = -36: with the area at 20, pixels from 56 on move up to 20.
    const int from = dy < 0 ? static_cast<int>(area.top) - dy : static_cast<int>(area.top);
    const int to = dy < 0 ? static_cast<int>(area.top) : static_cast<int>(area.top) + dy;
    // Goes by way of the bitmap because source and target overlap on the window.
    BitBlt(mem, 0, 0, w, keep, dc, static_cast<int>(area.left), from, SRCCOPY);
    BitBlt(dc, static_cast<int>(area.left), to, w, keep, mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory context before that is deleted, as the next scroll uses it
    // again.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
    RECT exposed = area;
    // The strip the move uncovered, 36 pixels at the bottom in the example above, or at the top
    // when scrolling the other way.
    if (dy < 0)
        exposed.top = area.bottom + dy;
    else
        exposed.bottom = area.top + dy;
    InvalidateRect(hwnd, &exposed, TRUE);
}

// Scrolls report rows to a new top, clamped to the last full page. Nothing happens when the
// clamped value equals the present one, so callers may pass any number.
void SetTop(HWND hwnd, ListViewState& s, int top) {
    top = std::clamp(top, 0, MaxTop(hwnd, s));
    if (top == s.top)
        return;
    // The editor is a child window at a fixed place and would stay behind when its row moves.
    if (s.edit)
        EndEdit(hwnd, s, true);
    const int delta = top - s.top;
    const RECT area = RowsArea(hwnd, s);
    const int dy = -delta * RowHeight(hwnd, s);
    // Moving pixels pays when the window shows them and part of the old rows remains in sight;
    // otherwise the whole area is repainted.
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

// Report mode's sideways scroll, in pixels. Unlike SetTop it repaints everything, header position
// included, since the columns shift as a whole.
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
    // Stores the wish, lets the clamp correct it and then compares with the old offsets. At an end
    // of the range this finds no change and repaints nothing.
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

// Scrolls by the least amount that shows the item. With `partial_ok` an item already partly in
// sight is left where it is.
void EnsureVisible(HWND hwnd, ListViewState& s, int i, bool partial_ok) {
    if (!ValidItem(hwnd, s, i))
        return;
    if (IconsView(hwnd)) {
        const RECT r = PartsOf(hwnd, s, i, false).cell;
        RECT client;
        GetClientRect(hwnd, &client);
        int x = s.scroll_x, y = s.scroll_y;
        // The two directions are handled apart. A cell from 240 to 320 in a 300-pixel client moves
        // x by min(240, 20) = 20; the minimum keeps the near edge in sight when the cell is larger
        // than the client.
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
    // An item below becomes the last whole row: with 5 rows and top 0, item 7 gives top 3.
    // `partial_ok` accepts the row just under the last whole one, which may be cut off.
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
    // Ended before later steps could use an item that is gone.
    if (s.edit && s.edit_item >= count)
        EndEdit(hwnd, s, false);
    // The map is ordered by index, so one cut drops all states from `count` on.
    s.data_states.erase(s.data_states.lower_bound(count), s.data_states.end());
    // Sets the top without repainting or touching the bars; the callers do both afterwards.
    s.top = std::clamp(s.top, 0, MaxTop(hwnd, s));
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

void ReadItem(HWND hwnd, ListViewState& s, LVITEM* item) {
    // Fills just the fields the mask asks for, and reads the index unchecked, so the caller
    // validates it. Text that is not kept is fetched from the parent here.
    const int i = item->iItem;
    if (item->mask & LVIF_TEXT) {
        std::string t = TextOf(hwnd, s, i, item->iSubItem);
        if (item->pszText && item->pszText != LPSTR_TEXTCALLBACK && item->cchTextMax > 0)
            CopyGbkText(t, item->pszText, item->cchTextMax);
    }
    // Bits the caller did not ask for come back as 0.
    if (item->mask & LVIF_STATE)
        item->state = StateAt(hwnd, s, i) & item->stateMask;
    if (item->mask & LVIF_PARAM)
        item->lParam = ParamAt(hwnd, s, i);
    // A plain item returns the number as stored, I_IMAGECALLBACK included; owner data has none and
    // asks.
    if (item->mask & LVIF_IMAGE)
        item->iImage = OwnerData(hwnd) ? ImageOf(hwnd, s, i) : s.items[static_cast<size_t>(i)].image;
}

void WriteCell(Item& item, int sub, const char* text) {
    if (sub < 0)
        return;
    // Cells are made when first written. Writing sub-item 3 of an item with one cell adds empty
    // cells 1 and 2.
    if (item.cells.size() <= static_cast<size_t>(sub))
        item.cells.resize(static_cast<size_t>(sub) + 1);
    // The marker is a special pointer value, not a string, so it has to be compared before the
    // pointer is read as text.
    if (text == LPSTR_TEXTCALLBACK)
        item.cells[static_cast<size_t>(sub)] = Cell{{}, true};
    else
        item.cells[static_cast<size_t>(sub)] = Cell{text ? text : "", false};
}

bool WriteItem(HWND hwnd, ListViewState& s, const LVITEM& in) {
    if (!ValidItem(hwnd, s, in.iItem))
        return false;
    // State goes through ChangeState with its notifications; the other fields are written straight
    // away.
    if (in.mask & LVIF_STATE)
        ChangeState(hwnd, s, in.iItem, in.state, in.stateMask);
    // An owner-data list keeps nothing else, so the remaining fields are ignored and the call
    // still counts as done.
    if (OwnerData(hwnd))
        return true;
    Item& item = s.items[static_cast<size_t>(in.iItem)];
    if (in.mask & LVIF_TEXT)
        WriteCell(item, in.iSubItem, in.pszText);
    // Parameter and image belong to the whole item and are taken with sub-item 0 alone.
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
    // -1 stays none. Removing item 3 turns 5 into 4, leaves 2 and sets 3 to -1, as the item it
    // named is gone.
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
    // Fields the mask leaves out get 0 or an empty text, whatever the structure holds.
    item.image = (in.mask & LVIF_IMAGE) ? in.iImage : 0;
    item.param = (in.mask & LVIF_PARAM) ? in.lParam : 0;
    WriteCell(item, 0, (in.mask & LVIF_TEXT) ? in.pszText : "");
    // Stored directly, so an item inserted as selected sends no LVN_ITEMCHANGED.
    item.state = (in.mask & LVIF_STATE) ? (in.state & in.stateMask) : 0;
    // An index past the end appends, which lets callers pass a large number.
    int at = std::clamp(in.iItem, 0, static_cast<int>(s.items.size()));
    const DWORD style = StyleOf(hwnd);
    // A sort style overrides the wanted index. A new item goes behind its equals: "b" into "a",
    // "B", "d" lands at 2 when ascending, as case is ignored.
    if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        const bool up = (style & LVS_SORTASCENDING) != 0;
        const std::string& t = item.cells[0].text;
        at = 0;
        while (at < static_cast<int>(s.items.size())) {
            // Compares stored texts. A callback cell has none and sorts as an empty string.
            int cmp = strcasecmp(s.items[static_cast<size_t>(at)].cells.empty()
                                     ? ""
                                     : s.items[static_cast<size_t>(at)].cells[0].text.c_str(),
                                 t.c_str());
            if (up ? cmp > 0 : cmp < 0)
                break;
            ++at;
        }
    }
    // The edit is tied to an index, and the insertion may give its item another one.
    if (s.edit)
        EndEdit(hwnd, s, true);
    s.items.insert(s.items.begin() + at, std::move(item));
    ShiftIndexes(s, at, 1);
    // ShiftIndexes has already moved s.focus, so `previous` names the right item. Its bit is
    // cleared to leave one focused item.
    if (s.items[static_cast<size_t>(at)].state & LVIS_FOCUSED) {
        int previous = s.focus;
        s.focus = at;
        if (previous >= 0 && previous != at)
            s.items[static_cast<size_t>(previous)].state &= ~LVIS_FOCUSED;
    }
    // Sent when the item is in place under its final index, which sorting may have changed.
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
    // Sent while the item still exists, because the parent uses its parameter to release what
    // belongs to it.
    NotifyItem(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[static_cast<size_t>(i)].param);
    // The parent's handler may itself have removed items, so the index is checked again before the
    // erase.
    if (!ValidItem(hwnd, s, i))
        return false;
    s.items.erase(s.items.begin() + i);
    // Shifts first and clamps after: focus and mark follow their items, then top and the rest are
    // fitted to the smaller count.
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
    // Owner data has no items to report, so the count drops to 0 without notifications.
    if (OwnerData(hwnd)) {
        s.data_count = 0;
    } else {
        NMLISTVIEW nm;
        nm.iItem = -1;
        // A nonzero answer to the first notification spares the parent the one for each item.
        const bool quiet = SendNotify(hwnd, LVN_DELETEALLITEMS, &nm.hdr) != 0;
        if (!quiet)
            for (int i = 0; i < static_cast<int>(s.items.size()); ++i)
                NotifyItem(hwnd, LVN_DELETEITEM, i, 0, 0, 0, 0, s.items[static_cast<size_t>(i)].param);
        // Cleared after the last notification, as each one carries the parameter of an item still
        // in the list.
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

// Copies a column into the header item of the same index, inserting or updating it. The list's
// columns and the header's items must stay in step, so each change to one column ends here.
void SyncHeaderItem(ListViewState& s, int c, bool insert) {
    const Column& col = s.columns[static_cast<size_t>(c)];
    HDITEM hi;
    hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    hi.pszText = const_cast<char*>(col.text.c_str());
    hi.cxy = col.width;
    // Left, right and centre have the same bit values in both sets of format flags, so they are
    // copied over unchanged.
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

// Writes just the fields named in the mask, so a partial update keeps the rest. A negative width
// becomes 0.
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

// Widest text of the column plus a margin on both sides. `use_header` starts from the caption's
// width instead of 0, so the caption fits as well.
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
        // One row beyond the whole ones, for the row cut off at the bottom.
        last = std::min(last, s.top + PerPage(hwnd, s));
    }
    // Column 0 also needs the room LabelOffset reserves for check box and image.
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
    // The two automatic values are negative and must be resolved before the cut to 0 below would
    // hide the column.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
        width = AutoWidth(hwnd, s, c, width == LVSCW_AUTOSIZE_USEHEADER);
    s.columns[static_cast<size_t>(c)].width = std::max(0, width);
    // The header item first, then the header's place, then the bars, as the total width has
    // changed.
    SyncHeaderItem(s, c, false);
    LayoutHeader(hwnd, s);
    UpdateScrollBars(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

int NextItem(HWND hwnd, ListViewState& s, int start, UINT flags) {
    const int count = CountOf(hwnd, s);
    // Above and below mean the neighbouring index alone; the other flags are not looked at.
    if (flags & LVNI_ABOVE)
        return start > 0 && start <= count ? start - 1 : -1;
    if (flags & LVNI_BELOW)
        return start + 1 < count ? start + 1 : -1;
    // At most one item has the focus, so no search is needed: it is the answer if it comes after
    // `start`.
    if (flags & LVNI_FOCUSED && !(flags & LVNI_SELECTED))
        return s.focus > start && ValidItem(hwnd, s, s.focus) ? s.focus : -1;
    if (OwnerData(hwnd) && (flags & LVNI_SELECTED)) {
        // Walks the stored states instead of all items, which keeps this quick in long lists.
        // Items without an entry have no bits and cannot be selected. A start of -1 begins at the
        // first entry.
        for (auto it = s.data_states.upper_bound(start); it != s.data_states.end(); ++it)
            if ((it->second & LVIS_SELECTED) && (!(flags & LVNI_FOCUSED) || (it->second & LVIS_FOCUSED)))
                return it->first < count ? it->first : -1;
        return -1;
    }
    // `start` itself is left out, so a caller can pass the last result back in until it gets -1.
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
        // Begins after `start` and wraps round, with `start` itself last: start 3 of 5 items looks
        // at 4, 0, 1, 2, 3. For an empty list the loop does not run, so there is no division by 0.
        const int i = (start + 1 + n) % count;
        const Item& it = s.items[static_cast<size_t>(i)];
        // A search by parameter passes over the texts entirely and so does not ask the parent for
        // any.
        if (find->flags & LVFI_PARAM) {
            if (it.param == find->lParam)
                return i;
            continue;
        }
        if (!find->psz)
            return -1;
        // Compares without regard to case, either the whole label or its beginning. Callback
        // labels are asked for one by one.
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

// Gives the part of an item that `code` names, in client co-ordinates; false leaves `out` alone.
// It serves both the item and the sub-item message.
bool ItemRectOf(HWND hwnd, ListViewState& s, int i, int sub, int code, RECT* out) {
    if (!ValidItem(hwnd, s, i) || !out)
        return false;
    if (IconsView(hwnd)) {
        // Sub-items are shown in report mode alone.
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
            // The whole item reaches left to the state image when that sticks out beyond image and
            // label.
            default:
                *out = RECT{std::min(p.bounds.left, p.state.left), p.bounds.top, p.bounds.right, p.bounds.bottom};
                break;
        }
        return true;
    }
    RECT row = RowRect(hwnd, s, i);
    // For a sub-item the cell is the answer whichever part was asked for.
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
        // Selection spans all columns with LVS_EX_FULLROWSELECT, otherwise just the width of the
        // first.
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
    // Stable, so items the callback calls equal keep their order and sorting by one column after
    // another works. The callback sees the items' parameters, not their indexes.
    std::stable_sort(s.items.begin(), s.items.end(),
                     [&](const Item& a, const Item& b) { return compare(a.param, b.param, sort_param) < 0; });
    // The focus bit travelled with its item, so the index is found again from it. The mark exists
    // as an index alone and is dropped.
    s.focus = s.mark = -1;
    for (size_t i = 0; i < s.items.size(); ++i)
        if (s.items[i].state & LVIS_FOCUSED)
            s.focus = static_cast<int>(i);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Answers the LVM_ messages. Most cases check the index or pointer and hand over to a helper.
LRESULT OnListMessage(HWND hwnd, ListViewState& s, UINT message, WPARAM wparam, LPARAM lparam) {
    // Signed, because -1 has a meaning in several messages, such as all items or start before the
    // first.
    const int index = static_cast<int>(wparam);
    switch (message) {
        case LVM_GETITEMCOUNT:
            return CountOf(hwnd, s);
        case LVM_SETITEMCOUNT: {
            if (!OwnerData(hwnd))
                return TRUE;  // plain lists only reserve room
            // The edited row may vanish or show other data under the new count.
            if (s.edit)
                EndEdit(hwnd, s, false);
            s.data_count = std::max(0, index);
            // A smaller count also drops the states, focus and mark beyond it; a larger one keeps
            // them.
            ClampToCount(hwnd, s);
            (void)lparam;  // every row may show other data now: all are repainted
            if (s.redraw)
                InvalidateRect(hwnd, nullptr, TRUE);
            UpdateScrollBars(hwnd, s);
            return TRUE;
        }
        case LVM_GETITEM: {
            auto* item = reinterpret_cast<LVITEM*>(lparam);
            // The item comes from the structure here, not from wParam.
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
            // The caller puts the wanted part in `left`, which is read before the rectangle is
            // overwritten.
            return r && ItemRectOf(hwnd, s, index, 0, static_cast<int>(r->left), r);
        }
        case LVM_GETSUBITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lparam);
            // Two inputs arrive in the rectangle: the sub-item in `top` and the part in `left`.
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
            // Pixels become rows, rounded away from 0 so a small step still moves: with 18-pixel
            // rows 20 gives 2 and -1 gives -1.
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
            // Limits the loop to the rows in sight, the cut-off one included, however wide the
            // asked range is.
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
            // A negative index ends an edit in progress instead of starting one.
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
            // The default when the caller names no sub-item; ApplyColumn replaces it if
            // LVCF_SUBITEM is set.
            c.subitem = at;
            ApplyColumn(c, *in);
            if (at == 0)
                c.fmt = (c.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT;  // the first column's labels start left
            s.columns.insert(s.columns.begin() + at, c);
            // The header must have the new item before ListViewSyncOrder reads the order back from
            // it.
            SyncHeaderItem(s, at, true);
            ListViewSyncOrder(s);
            LayoutHeader(hwnd, s);
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        // The header owns the display order, so both order messages are passed to it unchanged.
        case LVM_GETCOLUMNORDERARRAY:
            return s.header ? SendMessage(s.header, HDM_GETORDERARRAY, wparam, lparam) : FALSE;
        case LVM_SETCOLUMNORDERARRAY:
            return s.header ? SendMessage(s.header, HDM_SETORDERARRAY, wparam, lparam) : FALSE;
        case LVM_DELETECOLUMN:
            if (index < 0 || index >= static_cast<int>(s.columns.size()))
                return FALSE;
            // The edit is tied to a layout that is about to change.
            if (s.edit)
                EndEdit(hwnd, s, false);
            s.columns.erase(s.columns.begin() + index);
            SendMessage(s.header, HDM_DELETEITEM, wparam, 0);
            // After both the column and its header item are gone, so the order has as many entries
            // as there are columns.
            ListViewSyncOrder(s);
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETCOLUMNWIDTH:
            // The list view has no columns of its own; the width of a cell stands for it, whatever
            // the index.
            if (ViewOf(hwnd) == LVS_LIST)
                return CellSize(hwnd, s).cx;
            return index >= 0 && index < static_cast<int>(s.columns.size())
                       ? s.columns[static_cast<size_t>(index)].width
                       : 0;
        case LVM_SETCOLUMNWIDTH:
            if (ViewOf(hwnd) == LVS_LIST) {
                if (index != 0)
                    return FALSE;
                // The width is the low word read as signed, so the negative automatic values
                // survive.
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
            // Whole columns scrolled past times the rows in each: scroll_x 250, cells 100 wide and
            // 10 to a column give 250 / 100 * 10 = 20.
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
            // Forgets the places given to items, so each returns to the slot of its index.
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
            // The short form packs two 16-bit co-ordinates into lParam; the 32-bit form points to
            // a POINT and so reaches further.
            if (message == LVM_SETITEMPOSITION) {
                at = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            } else if (lparam) {
                at = *reinterpret_cast<const POINT*>(lparam);
            } else {
                return FALSE;
            }
            if (AutoArranged(hwnd))
                return TRUE;  // the grid keeps it in its slot
            // Marked here at the old place and again below at the new one, or the old picture
            // would stay.
            InvalidateItem(hwnd, s, index);
            Item& item = s.items[static_cast<size_t>(index)];
            // The position arrives in client co-ordinates and is kept in view co-ordinates;
            // PartsOf takes the scroll off again, so LVM_GETITEMPOSITION returns what was set.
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
                // `touched` is filled before any change, because ChangeState may erase entries of
                // the map being walked.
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
            // Clears the others first, so a program cannot select a second item in a
            // single-selection list this way.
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
            // Owner data keeps no texts, so there is nothing to write.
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
            // A mask of 0 means all bits, so the whole style is replaced; otherwise just the named
            // bits change.
            const DWORD mask = wparam ? static_cast<DWORD>(wparam) : 0xFFFFFFFFu;
            s.ex_style = (s.ex_style & ~mask) | (static_cast<DWORD>(lparam) & mask);
            if (s.header) {
                // Columns move by their header items only with LVS_EX_HEADERDRAGDROP.
                LONG_PTR hs = GetWindowLongPtr(s.header, GWL_STYLE);
                SetWindowLongPtr(s.header, GWL_STYLE, (s.ex_style & LVS_EX_HEADERDRAGDROP) ? (hs | HDS_DRAGDROP)
                                                                                           : (hs & ~static_cast<LONG_PTR>(HDS_DRAGDROP)));
            }
            // Check boxes add to the row height, so it has to be measured again.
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
            // An invalid index clears the mark.
            s.mark = ValidItem(hwnd, s, static_cast<int>(lparam)) ? static_cast<int>(lparam) : -1;
            return old;
        }
        case LVM_SETIMAGELIST: {
            if (index < 0 || index > 2)
                return 0;
            HIMAGELIST old = s.images[index];
            s.images[index] = reinterpret_cast<HIMAGELIST>(lparam);
            // Column captions can show images too, and they take them from the small list.
            if (index == LVSIL_SMALL)
                SendMessage(s.header, HDM_SETIMAGELIST, 0, lparam);
            // The small image is part of the row height; UpdateScrollBars measures it again at
            // once.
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
    // Messages this shared handler takes end here and do not reach the switches below.
    if (LRESULT result = 0; HandleItemViewMessage(hwnd, message, s.font, &Paint, result))
        return result;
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
            // Reset before the message is handled, so a layout done while handling it already
            // measures with the new content.
            s.label_cx = 0;
            break;
        default:
            break;
    }
    switch (message) {
        case WM_CREATE:
            s.header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | HDS_BUTTONS | HDS_HORZ, 0, 0, 0, 0, hwnd,
                                      nullptr, nullptr, nullptr);
            // The header is made without size or WS_VISIBLE; this places it and shows or hides it
            // by the style.
            LayoutHeader(hwnd, s);
            UpdateScrollBars(hwnd, s);
            return 0;
        case WM_SIZE:
            LayoutHeader(hwnd, s);
            // A taller window shows more rows, so the last valid top becomes smaller.
            s.top = std::clamp(s.top, 0, MaxTop(hwnd, s));
            UpdateScrollBars(hwnd, s);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_STYLECHANGED:
            if (wparam == static_cast<WPARAM>(GWL_STYLE) && lparam) {
                const auto* change = reinterpret_cast<const STYLESTRUCT*>(lparam);
                // Just a change of view resets the scrolling: `top` counts rows in report mode,
                // while the icon views use pixel offsets, so neither means anything in the other.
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
        case WM_SETFONT:
            s.font = reinterpret_cast<HFONT>(wparam);
            // Must come before UpdateScrollBars, which needs the row height of the new font. The
            // header gets the font before it is laid out, as its height depends on it.
            s.row_height = 0;
            SendMessage(s.header, WM_SETFONT, wparam, 0);
            LayoutHeader(hwnd, s);
            UpdateScrollBars(hwnd, s);
            if (lparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETREDRAW:
            s.redraw = wparam != 0;
            // While redraw was off, changes left parts of the window unmarked, so everything is
            // repainted.
            if (s.redraw) {
                UpdateScrollBars(hwnd, s);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        case WM_KEYDOWN:
            return OnKey(hwnd, s, wparam);
        case WM_TIMER:
            if (wparam == kEditTimer) {
                // Stopped at the first tick, so an armed edit starts at most once.
                KillTimer(hwnd, kEditTimer);
                // The edit starts if nothing disarmed it and the list still has the focus; it then
                // opens on the focused item.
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
            // Notifications from other children, such as the editor, are answered with 0.
            if (nm && nm->hwndFrom == s.header)
                return OnHeaderNotify(hwnd, s, nm);
            return 0;
        }
        case WM_DESTROY:
            DestroyLabelEditor(hwnd, kEditTimer, s.edit);
            // The parent hears once that all items go and gets no notification for each; an empty
            // or owner-data list sends nothing.
            if (!s.items.empty()) {
                NMLISTVIEW nm;
                nm.iItem = -1;
                SendNotify(hwnd, LVN_DELETEALLITEMS, &nm.hdr);
            }
            // The image lists stay their owners': a CImageList frees its own list, and freeing it
            // here as well would free it twice.
            return 0;
        case WM_NCDESTROY:
            // The scroll bitmap belongs to this window alone and goes with its last message.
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

// Binds the shared control procedure to this list's state and message function; the state passed
// to OnMessage holds what the list keeps between messages.
LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<list_view::ListViewState, list_view::OnMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp
