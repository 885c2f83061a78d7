// The list view's painting: rows and cells of the report view with custom draw, the grid
// lines, and the items of the icon, small-icon and list views. UI thread only.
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

// Draws a list view into a DC for a clip rectangle, in two ways: report rows cell by cell, or the
// items of the icon-style views as separate blocks. Paint is the entry: it asks the parent through
// custom draw, tells an owner-data parent which items are coming, then draws them. The parent's
// answer to each stage decides whether the next, finer stage is sent, so the flags travel down
// from Paint to rows and from rows to cells. Colours follow the same path, and a selection
// highlight replaces them last.
LRESULT CustomDraw(HWND hwnd, HDC dc, DWORD stage, const RECT& rc, int item, int sub, UINT item_state,
                   LPARAM param, COLORREF* text, COLORREF* text_back, UINT* state_out) {
    NMLVCUSTOMDRAW cd;
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    // The whole-control stages pass -1 because they concern no item. The field is unsigned, so
    // they send 0 instead of a huge number.
    cd.nmcd.dwItemSpec = static_cast<uintptr_t>(item < 0 ? 0 : item);
    cd.nmcd.uItemState = item_state;
    cd.nmcd.lItemlParam = param;
    // The colours go both ways: the caller's values are the defaults the parent sees, and whatever
    // the parent leaves in the structure is copied back below. Null pointers mean the caller has
    // no use for the colours at that stage.
    cd.clrText = text ? *text : 0;
    cd.clrTextBk = text_back ? *text_back : 0;
    cd.iSubItem = sub;
    LRESULT r = SendNotify(hwnd, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    if (text)
        *text = cd.clrText;
    if (text_back)
        *text_back = cd.clrTextBk;
    // The state is read back as well, since a parent may clear CDIS_SELECTED to stop the
    // highlight.
    if (state_out)
        *state_out = cd.nmcd.uItemState;
    return r;
}

// Fills by drawing zero characters with ETO_OPAQUE, which paints the rectangle in the background
// colour without creating a brush. The old background colour goes back, so callers need not care
// that it was borrowed.
void FillColor(HDC dc, const RECT& r, COLORREF color) {
    COLORREF old = SetBkColor(dc, color);
    ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
    SetBkColor(dc, old);
}

void DrawCheck(HDC dc, const RECT& row, int x, bool checked) {
    // Centres the box vertically: for a row from 40 to 60 and a 12-pixel box this gives (40 + 60 -
    // 12) / 2 = 44, leaving 4 pixels above and below.
    const int y = static_cast<int>(row.top + row.bottom - kCheckSize) / 2;
    RECT box{x, y, x + kCheckSize, y + kCheckSize};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked ? DFCS_CHECKED : 0) | DFCS_FLAT);
}

// Draws one line of text, cut with an ellipsis when it does not fit. A column narrower than its
// margins gives an inverted rectangle, which is caught here so that callers can subtract margins
// freely. DT_NOPREFIX keeps an ampersand in the data visible.
void DrawCellText(HDC dc, const std::string& text, RECT r, int fmt, COLORREF color) {
    if (text.empty() || r.right <= r.left)
        return;
    // The justify bits form one small field, so they are masked and compared as a whole; anything
    // but right or centre falls back to left.
    UINT align = (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT    ? DT_RIGHT
                 : (fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                               : DT_LEFT;
    SetTextColor(dc, color);
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
             align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Lays out the first column from left to right: state image or check box, small image, then label.
// Each part moves x on for the next. The caller has already chosen the colours; the back colour is
// used here for the label of a selected item when full-row selection is off.
void DrawFirstCell(HWND hwnd, HDC dc, ListViewState& s, int i, const RECT& cell, UINT st, bool selected,
                   const RowColors& colors) {
    int x = static_cast<int>(cell.left) + 2;
    if (s.images[LVSIL_STATE]) {
        // The state image number is one-based and sits from bit 12 up: a state of 0x2000 gives 2,
        // so image 1 is drawn. Zero means no image and becomes -1.
        int image = static_cast<int>((st & LVIS_STATEIMAGEMASK) >> 12) - 1;
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.images[LVSIL_STATE], &cx, &cy);
        if (image >= 0)
            ImageList_Draw(s.images[LVSIL_STATE], image, dc, x,
                           static_cast<int>(cell.top + cell.bottom - cy) / 2, ILD_TRANSPARENT);
        // The space is taken even when nothing was drawn, so labels stay aligned between items
        // with and without a state image.
        x += cx + 2;
    } else if (s.ex_style & LVS_EX_CHECKBOXES) {
        // Without a state image list the same bits carry the check mark: 2 is checked, other
        // values draw an empty box.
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
    // The highlight starts at the label, leaving the images on the plain background. With full-row
    // selection DrawRow has already filled the whole cell.
    if (selected && !(s.ex_style & LVS_EX_FULLROWSELECT)) {
        FillColor(dc, label, colors.back);
    }
    const Column& c = s.columns[0];
    RECT text_rect{label.left + kCellMargin / 2, label.top, label.right - kCellMargin, label.bottom};
    DrawCellText(dc, TextOf(hwnd, s, i, c.subitem), text_rect, c.fmt, colors.text);
}

// Draws one report row: item prepaint, background, the cells that meet the clip, focus rectangle,
// item postpaint. `pre` is the parent's answer for the whole control and decides whether this item
// is announced at all.
void DrawRow(HWND hwnd, HDC dc, ListViewState& s, int i, LRESULT pre, const RECT& clip) {
    const RECT row = RowRect(hwnd, s, i);
    RECT client;
    GetClientRect(hwnd, &client);
    RECT full{0, row.top, client.right, row.bottom};
    const UINT st = StateAt(hwnd, s, i);
    const bool has_focus = GetFocus() == hwnd;
    // Without the focus a selection shows only under LVS_SHOWSELALWAYS, and then in the grey
    // button colours chosen below.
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
        // The parent has drawn the row itself, so background, cells, focus rectangle and postpaint
        // are all left out.
        if (item_answer & CDRF_SKIPDEFAULT)
            return;
        // CLR_DEFAULT and CLR_NONE are markers, not paintable colours, so they are turned back
        // into the list's own colour before a fill can use them.
        if (plain.back == CLR_DEFAULT || plain.back == CLR_NONE)
            plain.back = TextBackColor(s);
        if (plain.text == CLR_DEFAULT)
            plain.text = TextColor(s);
    }
    const RowColors highlight{GetSysColor(has_focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT),
                              GetSysColor(has_focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE)};
    const bool full_row = (s.ex_style & LVS_EX_FULLROWSELECT) != 0;
    // The fill spans the client width, so the strip to the right of the last column is cleared
    // too.
    FillColor(dc, full, BackColor(s));
    for (int c = 0; c < static_cast<int>(s.columns.size()); ++c) {
        RECT cell{ColumnLeft(s, c), row.top, ColumnLeft(s, c) + s.columns[static_cast<size_t>(c)].width,
                  row.bottom};
        // Columns outside the clip or of zero width are passed over before the parent is asked, so
        // it gets no subitem notice for them.
        if (cell.right <= clip.left || cell.left >= clip.right || cell.right <= cell.left)
            continue;
        // Each cell starts from a fresh copy of the item's colours, so a change made for one
        // subitem does not carry over to the next.
        RowColors colors = plain;
        if (item_answer & CDRF_NOTIFYSUBITEMDRAW) {
            LRESULT sub_answer = CustomDraw(hwnd, dc, CDDS_ITEMPREPAINT | CDDS_SUBITEM, cell, i, c,
                                            selected ? CDIS_SELECTED : 0, param, &colors.text, &colors.back);
            if (sub_answer & CDRF_SKIPDEFAULT)
                continue;
            // A subitem's default falls back to the colour the parent gave the item, not to that
            // of the list.
            if (colors.back == CLR_DEFAULT || colors.back == CLR_NONE)
                colors.back = plain.back;
            if (colors.text == CLR_DEFAULT)
                colors.text = plain.text;
        }
        // With full-row selection off, the highlight reaches the first column alone; the others
        // keep their custom colours.
        const RowColors& used = selected && (full_row || c == 0) ? highlight : colors;
        // The selected first cell is skipped in the second branch because DrawFirstCell paints its
        // label. Other cells are filled only when their colour differs from the row background
        // laid down above.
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
        // The last cell leaves its text colour in the DC, so black is set to give each focus
        // rectangle the same look.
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
    // Lines lie on the last pixel row of each row: with the area at 24 and a height of 20 they
    // fall at 43, 63 and 83. They continue to the bottom of the area, past the last item.
    for (int y = static_cast<int>(area.top) + h - 1; y < area.bottom; y += h) {
        MoveToEx(dc, area.left, y, nullptr);
        LineTo(dc, area.right, y);
    }
    for (int c = 0; c < static_cast<int>(s.columns.size()); ++c) {
        int x = ColumnLeft(s, c) + s.columns[static_cast<size_t>(c)].width - 1;
        MoveToEx(dc, x, area.top, nullptr);
        LineTo(dc, x, area.bottom);
    }
    // The pen must leave the DC before it is deleted, as GDI objects may not be deleted while
    // selected.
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
    // Applied after the parent's colours, so the highlight wins unless the parent cleared the
    // selected mark.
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
    // PaintIcons has already filled the background, so a label needs its own fill only when its
    // colour differs or the item is selected.
    if (selected || colors.back != BackColor(s))
        FillColor(dc, p.label, colors.back);
    const std::string text = TextOf(hwnd, s, i, 0);
    // Icon labels wrap over several lines, which DrawCellText cannot do because it draws a single
    // centred line.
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
    // An owner-data parent is told the range before any text or image is asked for, so it can load
    // the items in one go.
    if (OwnerData(hwnd) && !items.empty()) {
        NMLVCACHEHINT hint;
        hint.iFrom = items.front();
        hint.iTo = items.back();
        SendNotify(hwnd, LVN_ODCACHEHINT, &hint.hdr);
    }
    for (int i : items) {
        // A custom-draw parent may have selected another font for the previous item, so the list's
        // font is selected again for each one.
        SelectObject(dc, FontOf(s));
        DrawIconItem(hwnd, dc, s, i, pre);
    }
}

void Paint(HWND hwnd, HDC dc, const RECT& clip) {
    ListViewState& s = *ControlStateOf<ListViewState>(hwnd);
    const RECT area = RowsArea(hwnd, s);
    HGDIOBJ old_font = SelectObject(dc, FontOf(s));
    // Text is drawn transparently over the fills; FillColor still works because ETO_OPAQUE does
    // not depend on this mode.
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
    // Turns the clip into an inclusive range of items. With rows from y 24, height 20 and top item
    // 5, a clip from 64 to 104 gives first 5 + 40 / 20 = 7 and last 5 + 79 / 20 = 8. The -1 leaves
    // out a row that would begin exactly at the clip's bottom edge.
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
    // Rows clear their own background, so only the part below the last one is left to fill. For an
    // empty list `last` is -1, the max gives zero rows, and the fill starts at the top of the
    // area.
    const int drawn_bottom = static_cast<int>(area.top) + std::max(0, last - s.top + 1) * h;
    if (drawn_bottom < clip.bottom) {
        RECT rest{clip.left, std::max<LONG>(drawn_bottom, clip.top), clip.right, clip.bottom};
        FillColor(dc, rest, BackColor(s));
    }
    // The grid comes after the rows because their fills would cover the lines.
    if (s.ex_style & LVS_EX_GRIDLINES)
        DrawGrid(hwnd, dc, s, area);
    if (pre & CDRF_NOTIFYPOSTPAINT)
        CustomDraw(hwnd, dc, CDDS_POSTPAINT, client, -1, 0, 0, 0, nullptr, nullptr);
    SelectObject(dc, old_font);
}

}  // namespace qvp::list_view
