// The list view's input: hit testing, in-place label editing, keys, the mouse, scrolling and
// the header's notifications. UI thread only.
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

// Turns mouse, key, scroll and header input into changes of the shared ListViewState and
// notifications to the parent. Mouse messages go through HitTest, which names the item, column and
// part under a point, and then select, check or arm editing. Keys work out a target index that
// MoveFocus clamps, selects and scrolls into view. BeginEdit and EndEdit share s.edit and
// s.edit_item, where a null s.edit means that no label is being edited. Notifications run the
// parent's code in the middle of a method, so indexes are tested again and fields are set or
// cleared around them in a deliberate order.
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
    // With the area starting at 20, rows 18 high and s.top at 5, a point at y 60 gives 5 + 40 / 18
    // = 7.
    const int i = s.top + static_cast<int>(pt.y - area.top) / RowHeight(hwnd, s);
    const int x = pt.x + s.scroll_x;
    // The space below the last row and to the right of the last column belongs to no item.
    if (!ValidItem(hwnd, s, i) || x >= TotalWidth(s)) {
        hit.flags = LVHT_NOWHERE;
        return hit;
    }
    hit.iItem = i;
    int left = 0;
    // Walks the columns as displayed, not as stored. With widths 100 and 50, x = 120 passes the
    // first and falls in the second, which covers 100 to 149. iSubItem receives the column's
    // index, not its subitem field.
    for (int p = 0; p < static_cast<int>(s.columns.size()); ++p) {
        const int c = ColumnAtPlace(s, p);
        if (x < left + s.columns[static_cast<size_t>(c)].width) {
            hit.iSubItem = c;
            break;
        }
        left += s.columns[static_cast<size_t>(c)].width;
    }
    // Stays at 2 when there is neither a state image list nor check boxes, which is what the "> 2"
    // test below relies on. An image list takes precedence over the drawn check box; the box alone
    // gives 2 + 13 + 4 = 19.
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

// The callback handed to CreateLabelEditor. It looks the state up from the window and compares
// handles, so a late call from an editor that is already detached does nothing.
void EndEditFrom(HWND hwnd, HWND editor, bool save) {
    ListViewState* s = ControlStateOf<ListViewState>(hwnd);
    if (s && s->edit == editor)
        EndEdit(hwnd, *s, save);
}

// The editor's rectangle in client co-ordinates. The icon view uses the whole cell's width and one
// line of text plus 4 pixels; the other views guarantee 40 pixels of width. In a report with a
// label offset of 22 and a first column of 50, the right edge is max(50, 62) = 62 from the row's
// left.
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

// Returns the editor, or null when the item is invalid, there are no columns, creation fails, or
// the parent refuses or ends the edit. LVS_EDITLABELS is not tested here; the key and mouse paths
// test it before they come here.
HWND BeginEdit(HWND hwnd, ListViewState& s, int i) {
    if (s.edit)
        EndEdit(hwnd, s, true);
    if (!ValidItem(hwnd, s, i) || s.columns.empty())
        return nullptr;
    SetFocus(hwnd);
    // Must come before LabelRect, since scrolling the item into view moves its rectangle.
    EnsureVisible(hwnd, s, i, false);
    UpdateWindow(hwnd);
    std::string text = TextOf(hwnd, s, i, s.columns[0].subitem);
    RECT r = LabelRect(hwnd, s, i);
    HWND edit = CreateLabelEditor(hwnd, r, text, FontOf(s), &EndEditFrom);
    if (!edit)
        return nullptr;
    // Recorded before the notification, so that an EndEdit made by the parent's handler finds this
    // editor.
    s.edit = edit;
    s.edit_item = i;
    NMLVDISPINFO info;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = i;
    info.item.pszText = text.data();
    info.item.lParam = ParamAt(hwnd, s, i);
    // A nonzero answer refuses the edit. The state is cleared before the window is destroyed, so a
    // callback from the dying editor no longer matches s.edit in EndEditFrom.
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

// Closes the editor, offering its text to the parent when save is true. Without an open editor it
// does nothing, so it may be called more than once.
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
        // A null text tells the parent that the edit was cancelled; the notification is sent
        // either way.
        info.item.pszText = save ? text.data() : nullptr;
        info.item.cchTextMax = static_cast<int>(text.size()) + 1;
        info.item.lParam = ParamAt(hwnd, s, i);
        const bool accepted = SendNotify(hwnd, LVN_ENDLABELEDIT, &info.hdr) != 0;
        // The item and columns are checked again because the parent's handler may have removed
        // them. Owner-data lists keep no texts here, so storing the new label is left to the
        // parent.
        if (save && accepted && !OwnerData(hwnd) && ValidItem(hwnd, s, i) && !s.columns.empty()) {
            Item& item = s.items[static_cast<size_t>(i)];
            const size_t sub = static_cast<size_t>(s.columns[0].subitem);
            // An item can hold fewer cells than there are sub-items, so the vector grows before
            // the write.
            if (item.cells.size() <= sub)
                item.cells.resize(sub + 1);
            item.cells[sub] = Cell{text, false};
        }
        InvalidateItem(hwnd, s, i);
    }
    // The focus returns to the list only if the editor still holds it; otherwise it has gone
    // elsewhere and must not be pulled back.
    if (GetFocus() == edit)
        SetFocus(hwnd);
    DestroyWindow(edit);
}

// Accepts targets out of range: with 10 items, 12 becomes 9 and -3 becomes 0. The empty list has
// to leave first, since std::clamp needs a low bound no greater than its high one.
void MoveFocus(HWND hwnd, ListViewState& s, int to) {
    const int count = CountOf(hwnd, s);
    if (count == 0)
        return;
    to = std::clamp(to, 0, count - 1);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    // Ctrl alone moves the focus and leaves the selection as it is; with Shift held, SelectAt is
    // told to extend.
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
    // Items in grid slots need only index arithmetic; the search by position further down is for
    // items placed by hand.
    if (OwnerData(hwnd) || AutoArranged(hwnd)) {
        const int per_line = CellsPerLine(hwnd, s);
        int to = from;
        // The list view fills downwards, so left and right jump a whole column: with 10 per line,
        // right from 3 gives 13.
        if (ViewOf(hwnd) == LVS_LIST) {
            to = vk == VK_UP ? from - 1 : vk == VK_DOWN ? from + 1 : vk == VK_LEFT ? from - per_line : from + per_line;
        } else if (vk == VK_LEFT) {
            // Left and right stop at the ends of a row instead of wrapping: with 4 per line, item
            // 4 stays on left and item 3 stays on right.
            to = from % per_line == 0 ? from : from - 1;
        } else if (vk == VK_RIGHT) {
            to = (from + 1) % per_line == 0 ? from : from + 1;
        } else {
            to = vk == VK_UP ? from - per_line : from + per_line;
        }
        // A step off the grid stays put rather than going to the last item: with 10 items, 4 per
        // line, down from 7 would be 11, so it remains 7.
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
        // "ahead" is the distance in the key's direction and "aside" the drift across it.
        long ahead = 0, aside = 0;
        switch (vk) {
            case VK_LEFT: ahead = -dx; aside = dy; break;
            case VK_RIGHT: ahead = dx; aside = dy; break;
            case VK_UP: ahead = -dy; aside = dx; break;
            default: ahead = dy; aside = dx; break;
        }
        // Candidates must lie strictly ahead and within half a cell to either side of the starting
        // item's line.
        const long half = (vk == VK_LEFT || vk == VK_RIGHT ? cell.cy : cell.cx) / 2;
        if (ahead <= 0 || std::abs(aside) > half)
            continue;
        // Drift counts double, so 80 ahead and 10 aside scores 100 and beats 110 straight ahead.
        // On equal scores the lower index wins. While best equals from, nothing has been found
        // yet.
        const long distance = ahead + 2 * std::abs(aside);
        if (best == from || distance < best_distance) {
            best = j;
            best_distance = distance;
        }
    }
    return best;
}
// Without a focused item, any of these keys goes to item 0.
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
    // At least one line, so paging still moves when a cell is larger than the client area. A
    // height of 500 with cells of 75 gives 6.
    const int lines = std::max(1, static_cast<int>(list ? client.right / cell.cx : client.bottom / cell.cy));
    const WPARAM step = list ? (vk == VK_PRIOR ? VK_LEFT : VK_RIGHT) : (vk == VK_PRIOR ? VK_UP : VK_DOWN);
    int to = focus;
    // IconStep returns its own start at the edge, so a page that is too long stops at the last
    // item it can reach. With 10 items, 4 per line, paging down from 1 goes 5, 9 and stays there.
    for (int k = 0; k < lines; ++k)
        to = IconStep(hwnd, s, to, step);
    return to;
}
LRESULT OnKey(HWND hwnd, ListViewState& s, WPARAM vk) {
    NMLVKEYDOWN nm;
    nm.wVKey = static_cast<WORD>(vk);
    SendNotify(hwnd, LVN_KEYDOWN, &nm.hdr);
    const int per_page = PerPage(hwnd, s);
    // Read after LVN_KEYDOWN, whose handler may have moved the focus. The answer to that
    // notification is not used.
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
            // The first press goes to the top visible row and the next one a page further. With
            // s.top 20 and 10 rows a page, focus 25 goes to 20, then to 10.
            MoveFocus(hwnd, s, focus <= s.top ? focus - per_page : s.top);
            break;
        case VK_NEXT: {
            int bottom = s.top + per_page - 1;
            // The mirror of page up: with the same numbers bottom is 29, so 25 goes to 29, then to
            // 39.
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
            // In the report view, left and right scroll sideways by 20 pixels and leave the focus
            // alone.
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
            // Tested after NM_RETURN, because its handler may have shortened the list.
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
// Also sent for clicks on empty space, with the hit's item as it stands. The modifier bits
// combine, so Ctrl and Shift together give 0x6.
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
            // Done before the hit test, since saving a label notifies the parent, which may change
            // the items.
            if (s.edit)
                EndEdit(hwnd, s, true);
            KillTimer(hwnd, kEditTimer);
            // Must be read before SetFocus: a click that merely brings the focus to the list
            // should not start an edit.
            const bool had_focus = GetFocus() == hwnd;
            SetFocus(hwnd);
            LVHITTESTINFO hit = HitTest(hwnd, s, pt);
            // Empty space clears the selection, except in single-selection lists or with a
            // modifier held.
            if (hit.iItem < 0) {
                if (!ctrl && !shift && !(StyleOf(hwnd) & LVS_SINGLESEL))
                    DeselectAllBut(hwnd, s, -1);
            } else if (hit.flags == LVHT_ONITEMSTATEICON) {
                ToggleCheck(hwnd, s, hit.iItem);
            } else {
                // The old state and focus decide whether this is a second, slow click on a label.
                // After SelectAt the clicked item could pass that test on its first click.
                const UINT st = StateAt(hwnd, s, hit.iItem);
                const bool edit_click = had_focus && (StyleOf(hwnd) & LVS_EDITLABELS) && !ctrl && !shift &&
                                        hit.iItem == s.focus && (st & LVIS_SELECTED) && hit.iSubItem == 0 &&
                                        hit.flags == LVHT_ONITEMLABEL;
                SelectAt(hwnd, s, hit.iItem, ctrl, shift);
                if (edit_click) {
                    s.edit_armed = true;
                    // The edit waits for the double-click time, so that a double click can cancel
                    // it by killing the timer.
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
            // The second of two quick clicks arrives as this message, so it toggles the check too,
            // without reporting a double click or activating the item.
            if (hit.flags == LVHT_ONITEMSTATEICON) {
                ToggleCheck(hwnd, s, hit.iItem);
                return 0;
            }
            NotifyClick(hwnd, NM_DBLCLK, hit);
            // Validated again because the NM_DBLCLK handler may have deleted the item.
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
            // An item that is already selected keeps the whole selection, so a context menu can
            // act on several items.
            if (hit.iItem >= 0 && !(StateAt(hwnd, s, hit.iItem) & LVIS_SELECTED))
                SelectAt(hwnd, s, hit.iItem, false, false);
            return 0;
        }
        case WM_RBUTTONUP: {
            LVHITTESTINFO hit = HitTest(hwnd, s, pt);
            NotifyClick(hwnd, NM_RCLICK, hit);
            // The default handling of this message is what produces WM_CONTEXTMENU.
            return DefWindowProc(hwnd, message, wparam, lparam);
        }
        case WM_MOUSEWHEEL: {
            // The cast to a signed 16-bit value keeps the direction: a high word of -120 gives -1,
            // which moves a report down by 3 rows.
            const int notches = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(wparam))) / 120;
            if (IconsView(hwnd)) {
                const SIZE cell = CellSize(hwnd, s);
                // The list view scrolls sideways by one column a notch; the other icon views
                // scroll down or up by one and a half cells, 120 pixels for cells 80 high.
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
// Positions are in rows for a report's vertical bar and in pixels everywhere else, so line, page
// and pos must be chosen in the same unit. No range check is made here: a line up from 0 hands -1
// to the setter.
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
            // The position packed in the message has only 16 bits, so the full one is fetched from
            // the scroll bar.
            GetScrollInfo(hwnd, vertical ? SB_VERT : SB_HORZ, &si);
            to = si.nTrackPos;
            break;
        }
        case SB_TOP:
            to = 0;
            break;
        case SB_BOTTOM:
            // This is the full extent, beyond the last useful scroll position, not a position
            // worked out to fit the page.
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
// Handles what changes the list's own columns and passes other header notifications to the parent,
// returning its answer. The NMHEADER view of nm is read only under codes that carry one.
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
            // The parent gets the column's subitem, which can differ from its index in s.columns;
            // the item is -1 because no row is involved.
            NotifyItem(hwnd, LVN_COLUMNCLICK, -1, s.columns[static_cast<size_t>(c)].subitem, 0, 0, 0, 0);
            return 0;
        }
        case HDN_DIVIDERDBLCLICK:
            // The parent is asked first, and a nonzero answer suppresses the automatic width.
            if (parent && SendMessage(parent, WM_NOTIFY, nm->idFrom, reinterpret_cast<LPARAM>(nm)))
                return 0;
            SetColumnWidth(hwnd, s, hn->iItem, LVSCW_AUTOSIZE_USEHEADER);
            return 0;
        case HDN_ITEMCHANGED: {
            // The parent hears of the change before the list's own columns are updated, and its
            // answer is ignored.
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
            // A width equal to the stored one is skipped, which avoids ending an edit and
            // repainting for nothing.
            if (hn->pitem && (hn->pitem->mask & HDI_WIDTH) && c >= 0 &&
                c < static_cast<int>(s.columns.size()) &&
                s.columns[static_cast<size_t>(c)].width != hn->pitem->cxy) {
                if (s.edit)
                    EndEdit(hwnd, s, true);
                s.columns[static_cast<size_t>(c)].width = hn->pitem->cxy;
                // The total width has changed, so the scroll bars are updated before the rows are
                // repainted.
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

}  // namespace qvp::list_view
