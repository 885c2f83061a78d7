// The sheet list's input: hit tests, selection with Ctrl and Shift, column resize and drag, row
// drag, wheel, navigation keys and the NM_SHEETVIEW notifications to the parent.
#include "controls/grid/sheet_wnd.h"

#include <algorithm>

// Turns mouse and key messages into selection changes, column and row moves and scroll messages,
// and tells the parent about them. A press is hit-tested and, when it starts a drag, leaves its
// mode, index and points in members that mouse moves and the release act on until StopTracking
// clears the mode. Notifications are sent, not posted, so the parent's handler has finished before
// SendSheetNotify returns its result. That handler may destroy the window, which is why some
// callers test the handle again. The up and down keys move the selection from the first selected
// row and scroll when the target is out of view.
LRESULT CSSheetWnd::SendSheetNotify(UINT code, int item, int sub_item, int spare, POINT pt) {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent)
        return 0;
    NM_SHEETVIEW nm;
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.iItem = item;
    nm.iSubItem = sub_item;
    nm.nSpare = spare;
    nm.pt = pt;
    return ::SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// ---- hit tests ----

int CSSheetWnd::HitTestHeader(CPoint point, int& column) const {
    column = -1;
    if (!m_rcHeader.PtInRect(point))
        return SHT_NOWHERE;
    // The band reaches 2 pixels past the fixed columns, so with fixed columns ending at x = 100 a
    // point at 102 still finds the last fixed divider.
    const int fixed_band = m_rcHeader.left + m_nFixedColumnsWidth + (m_nFixedColumnCount > 0 ? 2 : 0);
    auto test = [&](int c, int left) {
        const int right = left + CalcColumnWidth(c);
        // The divider is tested before the heading because the two overlap. A column from 100 with
        // width 80 gives a divider from 178 to 182 and a heading from 100 to 177. Columns are
        // walked from left to right, so 181 goes to this column's divider and not to the next
        // column's heading.
        if (point.x >= right - 2 && point.x <= right + 2) {
            column = c;
            return SHT_DIVIDER;
        }
        if (point.x >= left && point.x < right) {
            column = c;
            return SHT_HEADING;
        }
        return SHT_NOWHERE;
    };
    // A divider within 2 pixels right of the last fixed column still belongs to it.
    if (m_nFixedColumnCount > 0 && point.x <= fixed_band) {
        int left = m_rcHeader.left;
        for (int c = 0; c < m_nFixedColumnCount; ++c) {
            // A hit is recognised by being non-zero, so SHT_NOWHERE has to stay 0.
            if (int hit = test(c, left))
                return hit;
            left += CalcColumnWidth(c);
        }
        return SHT_NOWHERE;
    }
    if (!IsValidColumn(m_nFirstVisibleColumn))
        return SHT_NOWHERE;
    // Scrolled columns are laid out from the right edge of the fixed ones, starting with the first
    // visible column, whatever its index.
    int left = m_rcHeader.left + m_nFixedColumnsWidth;
    for (int c = m_nFirstVisibleColumn; c <= m_nLastVisibleColumn && c < GetColumnCount(); ++c) {
        if (int hit = test(c, left))
            return hit;
        left += CalcColumnWidth(c);
    }
    return SHT_NOWHERE;
}

int CSSheetWnd::HitTestClient(CPoint point, int& row) const {
    row = -1;
    if (!m_rcItems.PtInRect(point))
        return SHT_NOWHERE;
    // Fixed rows have the indexes from 0 and stay at the top. Below fixed_bottom the walk starts
    // again at m_nFirstVisibleItem, so the two loops together follow the rows as they stand on
    // screen.
    const int fixed_bottom = m_rcItems.top + m_nFixedItemsHeight;
    if (point.y < fixed_bottom) {
        int top = m_rcItems.top;
        for (int i = 0; i < m_nFixedItemCount; ++i) {
            const int bottom = top + CalcItemHeight(i);
            // The lower edge is excluded, so a point on the line between two rows belongs to the
            // lower one and never to both.
            if (point.y >= top && point.y < bottom) {
                row = i;
                return SHT_ITEM;
            }
            top = bottom;
        }
        return SHT_NOWHERE;
    }
    int top = fixed_bottom;
    for (int i = m_nFirstVisibleItem; i <= m_nLastVisibleItem && i < GetItemCount(); ++i) {
        const int bottom = top + CalcItemHeight(i);
        if (point.y >= top && point.y < bottom) {
            row = i;
            return SHT_ITEM;
        }
        top = bottom;
    }
    return SHT_NOWHERE;
}

// The index is a column after a header hit and a row after SHT_ITEM, so callers have to look at
// the returned code before they use it. It is -1 when nothing was hit.
int CSSheetWnd::HitTest(CPoint point, int& index) const {
    const int hit = HitTestHeader(point, index);
    return hit != SHT_NOWHERE ? hit : HitTestClient(point, index);
}

// Gives the column under the point for a click on a row, or -1 when the point is above, below or
// beside the columns. It does not check that a row lies there; callers ask HitTest first.
int CSSheetWnd::PtInSubItem(CPoint point) const {
    if (point.y < m_rcItems.top || point.y >= m_rcItems.bottom)
        return -1;
    int left = m_rcItems.left;
    if (point.x < m_rcItems.left + m_nFixedColumnsWidth) {
        for (int c = 0; c < m_nFixedColumnCount; ++c) {
            const int right = left + CalcColumnWidth(c);
            if (point.x >= left && point.x < right)
                return c;
            left = right;
        }
        return -1;
    }
    left = m_rcItems.left + m_nFixedColumnsWidth;
    for (int c = m_nFirstVisibleColumn; IsValidColumn(c) && c <= m_nLastVisibleColumn; ++c) {
        const int right = left + CalcColumnWidth(c);
        if (point.x >= left && point.x < right)
            return c;
        left = right;
    }
    return -1;
}

void CSSheetWnd::SetCursor(int hit) {
    ::SetCursor(LoadCursor(nullptr, hit == SHT_DIVIDER ? IDC_SIZEWE : IDC_ARROW));
}

// ---- selection ----

void CSSheetWnd::SelectItem(int row) {
    // Several selected rows are cleared before the early return below, so that a plain click on
    // one of them can reduce the selection to that row.
    if (m_nSelectMode == 0 && GetSelectedItemCount() >= 2)
        ClearAllSelectedItems();
    // Mode 2 extends from the first selected row to the given one. The loop fills in the rows
    // strictly between: with the anchor at 5 and row 2 it visits 4 and 3, and row 2 itself is
    // added further down. An anchor that is no longer in the list counts as row 0.
    if (m_nSelectMode == 2 && !m_vecSelItems.empty() && IsValidItem(row)) {
        auto it = std::find(m_vecItems.begin(), m_vecItems.end(), m_vecSelItems.front());
        const int anchor = it == m_vecItems.end() ? 0 : static_cast<int>(it - m_vecItems.begin());
        const int step = row < anchor ? -1 : 1;
        for (int i = anchor + step; row != anchor && i != row; i += step) {
            CSItem* between = m_vecItems[i];
            // Bit 0x02 is set on each row pushed to m_vecSelItems here, so testing it keeps a row
            // from being stored twice. Rows with bit 0x08 are passed over as well.
            if (between->GetState() & 0x0A)
                continue;
            between->SetState(static_cast<BYTE>(between->GetState() | 0x06));
            RedrawItem(i);
            m_vecSelItems.push_back(between);
        }
        RedrawClient();
    }
    CSItem* item = FindItem(row);
    // A row that is already selected ends here, without SHN_SELCHANGED.
    if (item && (item->GetState() & 0x02))
        return;
    if (m_nSelectMode == 0)
        ClearAllSelectedItems();
    if (item) {
        item->SetState(static_cast<BYTE>(item->GetState() | 0x06));
        RedrawItem(row);
        m_vecSelItems.push_back(item);
    }
    RedrawClient();
    SendSheetNotify(SHN_SELCHANGED, row, 0, 0, POINT());
}

// ---- mouse ----

void CSSheetWnd::OnLButtonDown(UINT flags, CPoint point) {
    const bool shift = (flags & MK_SHIFT) || GetKeyState(VK_SHIFT) < 0;
    const bool control = (flags & MK_CONTROL) || GetKeyState(VK_CONTROL) < 0;
    // Shift wins over Ctrl when both are down. SelectItem reads the mode from this member, not
    // from the keys.
    m_nSelectMode = shift ? 2 : control ? 1 : 0;
    CWnd::SetFocus();
    // A second press during a drag must not overwrite the index and points of the drag under way.
    if (m_bTracking)
        return;
    int index = -1;
    const int hit = HitTest(point, index);
    SetCursor(hit);
    if (hit == SHT_DIVIDER || hit == SHT_HEADING) {
        CWnd::SetCapture();
        m_bTracking = TRUE;
        // The hit code is stored directly as the track mode, so SHT_DIVIDER and SHT_HEADING must
        // keep the values that OnMouseMove and OnLButtonUp know as TRACK_RESIZE and TRACK_COLUMN.
        m_nTrackMode = hit;
        // The drop column starts as the pressed column, so a release before the first move counts
        // as a click.
        m_nTrackIndex = m_nDropColumn = index;
        m_ptPress = m_ptLast = point;
        if (hit == SHT_HEADING) {
            GetColumnVisibleRect(index, m_rcGhost);
            // A column that is partly scrolled out has a narrower visible rectangle; the ghost is
            // widened to the column's full width.
            if (m_rcGhost.Width() < CalcColumnWidth(index))
                m_rcGhost.right = m_rcGhost.left + CalcColumnWidth(index);
        }
        return;
    }
    if (hit != SHT_ITEM)
        return;
    SelectItem(index);
    if (index >= 0)
        SendSheetNotify(SHN_CLICK, index, PtInSubItem(point), 0, point);
    // SelectItem and SHN_CLICK have both run parent code by now, so the window is tested before
    // the capture is taken.
    if (m_bSupportTrackItem && ::IsWindow(m_hWnd)) {
        CWnd::SetCapture();
        m_bTracking = TRUE;
        m_nTrackMode = TRACK_ITEM;
        m_nTrackIndex = index;
        m_ptPress = m_ptLast = point;
        // An empty ghost tells OnMouseMove that no frame has been drawn yet.
        m_rcGhost.SetRectEmpty();
    }
}

// Clears the state but leaves the mouse capture alone; callers that may still hold it release it
// themselves.
void CSSheetWnd::StopTracking() {
    m_bTracking = FALSE;
    m_nTrackMode = 0;
}

void CSSheetWnd::OnMouseMove(UINT flags, CPoint point) {
    // The capture can go to another window without a button release arriving here. The drag is
    // then dropped, with no column or row moved.
    if (m_bTracking && ::GetCapture() != m_hWnd) {
        StopTracking();
        RedrawHeader();
    }
    if (!m_bTracking) {
        int index = -1;
        SetCursor(HitTest(point, index));
        return;
    }
    switch (m_nTrackMode) {
        case TRACK_RESIZE: {
            CRect inside;
            GetClientRect(&inside);
            // Leaving the client area, or coming within 4 pixels of its left or right edge, ends
            // the resize and keeps the width reached so far.
            inside.DeflateRect(4, 0, 4, 0);
            if (inside.PtInRect(point)) {
                SetCursor(SHT_DIVIDER);
                // The width grows by the step since the last move: at width 100, going from x =
                // 200 to 207 gives 107. m_ptLast must therefore follow each step, or the same
                // distance would be added again.
                SetColumnWidth(m_nTrackIndex, CalcColumnWidth(m_nTrackIndex) + point.x - m_ptLast.x);
                m_ptLast = point;
            } else {
                StopTracking();
                ReleaseCapture();
                SetCursor(SHT_NOWHERE);
            }
            break;
        }
        case TRACK_COLUMN: {
            m_rcGhost.OffsetRect(point.x - m_ptLast.x, 0);
            int column = -1;
            // The drop column is the one under the ghost's left edge at the middle of the header's
            // height, not the one under the mouse.
            const int hit =
                HitTestHeader(CPoint(m_rcGhost.left, (m_rcGhost.top + m_rcGhost.bottom) / 2), column);
            m_nDropColumn = column;
            if (hit == SHT_HEADING)
                RedrawHeader();
            m_ptLast = point;
            break;
        }
        case TRACK_ITEM: {
            if (point.y == m_rcGhost.top)
                break;
            const int h = CalcItemHeight(m_nTrackIndex);
            // The frame is centred on the mouse, and its top must lie in the item area. With a row
            // height of 20 and the mouse at y = 105 it runs from 95 to 115.
            if (m_rcItems.PtInRect(CPoint(point.x, point.y - h / 2))) {
                if (m_rcGhost.IsRectEmpty())
                    m_rcGhost.SetRect(m_rcItems.left, point.y - h / 2, m_rcItems.right, point.y + h / 2);
                else
                    OnItemInvertTracker(m_rcGhost);
                // The tracker is called at the old place before this shift and at the new place
                // after it. On the first move there is no old frame, so only the second call is
                // made.
                m_rcGhost.OffsetRect(0, point.y - h / 2 - m_rcGhost.top);
                OnItemInvertTracker(m_rcGhost);
            }
            m_ptLast = point;
            break;
        }
        default:
            CWnd::OnMouseMove(flags, point);
            break;
    }
}

void CSSheetWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (!m_bTracking) {
        CWnd::OnLButtonUp(flags, point);
        return;
    }
    // ReleaseCapture sends WM_CAPTURECHANGED at once, so the mode is copied first and the branches
    // below do not depend on the member still holding it. A resize needs no branch, as its width
    // was applied during the moves.
    const int mode = m_nTrackMode;
    ReleaseCapture();
    if (mode == TRACK_COLUMN) {
        // A press and release at the same point, or a drop on the column's own place, is a click.
        // The parent finds the x in nSpare and the y in pt.x.
        if (point == m_ptPress || m_nDropColumn == m_nTrackIndex)
            SendSheetNotify(SHN_COLUMNCLICK, m_nTrackIndex, 0, point.x, POINT{point.y, 0});
        else
            MoveColumn(m_nTrackIndex, m_nDropColumn);
    } else if (mode == TRACK_ITEM) {
        OnItemInvertTracker(m_rcGhost);
        m_rcGhost.SetRectEmpty();
        int target = -1;
        if (HitTestClient(point, target) == SHT_ITEM && target != m_nTrackIndex)
            MoveItem(m_nTrackIndex, target);
    }
    StopTracking();
    if (::IsWindow(m_hWnd))
        Invalidate(FALSE);
}

LRESULT CSSheetWnd::OnCancelTracking(WPARAM, LPARAM) {
    // Another window took the mouse (a menu, a dialog): the drag ends where it is.
    if (m_bTracking) {
        if (m_nTrackMode == TRACK_ITEM)
            OnItemInvertTracker(m_rcGhost);
        m_rcGhost.SetRectEmpty();
        // Tracking is cleared before the capture is released, so messages sent by ReleaseCapture
        // find no drag to end a second time.
        StopTracking();
        if (::GetCapture() == m_hWnd)
            ReleaseCapture();
        Invalidate(FALSE);
    }
    return 0;
}

void CSSheetWnd::OnLButtonDblClk(UINT flags, CPoint point) {
    CWnd::SetFocus();
    int index = -1;
    const int hit = HitTest(point, index);
    if (hit == SHT_DIVIDER) {
        // The column is fitted to the wider of two row ranges, the fixed rows and the rows now in
        // view. Rows scrolled out do not count, so the result depends on the scroll position.
        const int width = std::max(CalcColumnOptimalWidth(index, 0, m_nFixedItemCount - 1),
                                   CalcColumnOptimalWidth(index, m_nFirstVisibleItem, m_nLastVisibleItem));
        SetColumnWidth(index, width);
    } else if (hit == SHT_ITEM && index >= 0) {
        SendSheetNotify(SHN_DBLCLK, index, PtInSubItem(point), 0, point);
    }
    CWnd::OnLButtonDblClk(flags, point);
}

void CSSheetWnd::OnRButtonDown(UINT flags, CPoint point) {
    CWnd::SetFocus();
    int index = -1;
    const int hit = HitTest(point, index);
    if (hit == SHT_HEADING && index >= 0) {
        SendSheetNotify(SHN_RCLICK, index, 0, point.x, POINT{point.y, 0});
    } else if (hit == SHT_ITEM) {
        // The row is selected before SHN_ITEMRCLICK goes out, so a handler that opens a menu finds
        // the selection already changed.
        SelectItem(index);
        if (index >= 0)
            SendSheetNotify(SHN_ITEMRCLICK, index, PtInSubItem(point), 0, point);
    }
    CWnd::OnRButtonDown(flags, point);
}

BOOL CSSheetWnd::OnMouseWheel(UINT, short delta, CPoint) {
    if (m_bTracking)
        return TRUE;
    // One wheel notch is 120: a delta of 240 posts two line-up messages, -120 posts one line-down,
    // and 60 divides to 0 and posts nothing.
    const int n = delta / 120;
    for (int i = 0; i < std::abs(n); ++i)
        PostMessage(WM_VSCROLL, n > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return TRUE;
}

// ---- keyboard ----

void CSSheetWnd::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    // The navigation keys return from their cases, so the parent hears of them only through what
    // the scrolling and selection send.
    switch (ch) {
        case VK_PRIOR:
            ProcessVScrollPrior();
            return;
        case VK_NEXT:
            ProcessVScrollNext();
            return;
        case VK_END:
            ProcessVScrollEnd();
            return;
        case VK_HOME:
            ProcessVScrollHome();
            return;
        case VK_LEFT:
            ProcessHScrollLeft();
            return;
        case VK_UP:
            ProcessVScrollUp();
            return;
        case VK_RIGHT:
            ProcessHScrollRight();
            return;
        case VK_DOWN:
            ProcessVScrollDown();
            return;
        default:
            break;
    }
    SendSheetNotify(SHN_KEYDOWN, static_cast<int>(ch), static_cast<int>(flags), 0, POINT());
    // The parent also gets the key as a plain WM_KEYDOWN, with the lParam rebuilt from the repeat
    // count in the low word and the flags in the high word.
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessage(parent, WM_KEYDOWN, ch, MAKELPARAM(repeat, flags));
    CWnd::OnKeyDown(ch, repeat, flags);
}

void CSSheetWnd::ProcessVScrollHome() {
    SendMessage(WM_VSCROLL, SB_TOP, 0);
}

void CSSheetWnd::ProcessVScrollEnd() {
    SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
}

void CSSheetWnd::ProcessVScrollPrior() {
    SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
}

void CSSheetWnd::ProcessVScrollNext() {
    SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
}

void CSSheetWnd::ProcessHScrollLeft() {
    SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
}

void CSSheetWnd::ProcessHScrollRight() {
    SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
}

void CSSheetWnd::ProcessVScrollUp() {
    if (m_vecSelItems.empty()) {
        SelectItem(m_nLastVisibleItem);
        return;
    }
    auto it = std::find(m_vecItems.begin(), m_vecItems.end(), m_vecSelItems.front());
    const int first = it == m_vecItems.end() ? -1 : static_cast<int>(it - m_vecItems.begin());
    // A first selected row that is missing or scrolled out of view is not used as the start; the
    // last visible row is selected instead. Fixed rows are in view at all scroll positions and so
    // skip the range test.
    if (first < 0 ||
        (first >= m_nFixedItemCount && (first < m_nFirstVisibleItem || first > m_nLastVisibleItem))) {
        SelectItem(m_nLastVisibleItem);
        return;
    }
    if (first == 0)
        return;
    SelectItem(first - 1);
    // Going up from the first visible row, say 10, selects 9 and then scrolls one line to show it.
    if (!ItemIsVisible(first - 1))
        SendMessage(WM_VSCROLL, SB_LINEUP, 0);
}

void CSSheetWnd::ProcessVScrollDown() {
    const int start = m_nFixedItemCount > 0 ? 0 : m_nFirstVisibleItem;
    int first = -1;
    if (!m_vecSelItems.empty()) {
        auto it = std::find(m_vecItems.begin(), m_vecItems.end(), m_vecSelItems.front());
        first = it == m_vecItems.end() ? -1 : static_cast<int>(it - m_vecItems.begin());
    }
    int next;
    // With no usable start the selection begins at the top of what is shown. From the last fixed
    // row it jumps over the rows scrolled out: with 2 fixed rows and row 10 the first visible, row
    // 1 leads to 10, not to 2.
    if (first < 0 || !ItemIsVisible(first))
        next = start;
    else if (first == m_nFixedItemCount - 1)
        next = m_nFirstVisibleItem;
    else
        next = first + 1;
    // On the last row next is past the end, and the selection stays as it is.
    if (!IsValidItem(next))
        return;
    SelectItem(next);
    if (!ItemIsVisible(next))
        SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
}
