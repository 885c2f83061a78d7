// How the grid is driven: scrolling through the two external bars, keeping a cell in view, the
// keyboard, the mouse state machine (selection, divider drags, prepare edit and drag), the wheel,
// the auto-scroll timer while a selection is dragged, and the window-drag mode.
#include <algorithm>
#include <cstdlib>

#include "controls/grid/grid_ctrl.h"
#include "controls/grid/grid_focus_internal.h"
#include "controls/layout/tip_wnd.h"
#include "controls/layout/xscroll_bar.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/controls.h"
#include "platform/controls/scroll_bar.h"
#include "platform/ui/window.h"

namespace {

// The wheel delta Windows reports for one full notch; OnMouseWheel divides by it to turn a delta
// into notches.
constexpr int kGridWheelDelta = 120;
// Thickness in pixels of the line shown while a divider is dragged. The line is drawn and erased
// by inverting the same rectangle twice, so press, move and release must all use this one width or
// traces stay on the screen.
constexpr int kGridTrackerWidth = 2;

// GetKeyState sets the high bit while a key is down, which makes the SHORT negative. It answers
// for the moment of the message being handled, not for the live keyboard.
bool GridKeyHeld(int vk) {
    return GetKeyState(vk) < 0;
}

}  // namespace

// ---- Scroll bars ----

void CGridCtrl::EnableScrollBars(int bar, BOOL enable) {
    // Keeps one bit of m_nBarState in step with its bar: 0x1 for the horizontal bar, 0x2 for the
    // vertical one. The bar's window is touched only when the state really changes, so repeated
    // calls from ResetScrollBars cost nothing.
    auto apply = [this, enable](int bit, CXScrollBar* scroll) {
        const bool had = (m_nBarState & bit) != 0;
        if (enable)
            m_nBarState |= bit;
        else
            m_nBarState &= ~bit;
        const bool has_window = scroll && scroll->GetSafeHwnd();
        if (has_window && had != static_cast<bool>(enable))
            scroll->EnableWindow(enable);
        // A bar without a window cannot scroll: keys and EnsureVisible must not count on it.
        if (enable && !has_window)
            m_nBarState &= ~bit;
    };
    if (bar == SB_HORZ || bar == SB_BOTH)
        apply(0x1, m_pHScrollBar);
    if (bar == SB_VERT || bar == SB_BOTH)
        apply(0x2, m_pVScrollBar);
}

// The cached top-left cell is derived from the bar positions, so it is dropped before the position
// changes; the next GetTopleftNonFixedCell has to work it out again. The cache is dropped even
// when there is no such bar and FALSE is returned.
BOOL CGridCtrl::SetScrollPos32(int bar, int pos, BOOL redraw) {
    m_idTopLeftCell = CCellID();
    CXScrollBar* scroll = bar == SB_HORZ ? m_pHScrollBar : m_pVScrollBar;
    if (!scroll)
        return FALSE;
    scroll->SetScrollPos(pos, redraw);
    return TRUE;
}

// Works out afresh which bars are needed and how far they go, from the client size and the total
// size of the cells. Call it after either of these changes. While drawing is off or the client
// area is empty, the old ranges stay in force.
void CGridCtrl::ResetScrollBars() {
    m_idTopLeftCell = CCellID();
    if (!m_bAllowDraw || !::IsWindow(GetSafeHwnd()))
        return;
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    const int fixed_width = GetFixedColumnWidth(), fixed_height = GetFixedRowHeight();
    // The fixed cells alone fill the window in one direction, so no scrollable cell could be shown
    // and both bars are switched off.
    if (client.Width() - fixed_width <= 0 || client.Height() - fixed_height <= 0) {
        EnableScrollBars(SB_BOTH, FALSE);
        return;
    }
    const long total_height = GetVirtualHeight(), total_width = GetVirtualWidth();
    if (client.Height() - fixed_height < total_height - fixed_height) {
        EnableScrollBars(SB_VERT, TRUE);
        // The maximum is the last pixel of the scrollable part. With a client height of 300, fixed
        // rows of 20 and a total of 1000, 280 is less than 980, so the bar is enabled with a
        // maximum of 979.
        m_nVScrollMax = static_cast<int>(total_height - fixed_height - 1);
    } else {
        EnableScrollBars(SB_VERT, FALSE);
        m_nVScrollMax = 0;
    }
    if (client.Width() - fixed_width < total_width - fixed_width) {
        EnableScrollBars(SB_HORZ, TRUE);
        m_nHScrollMax = static_cast<int>(total_width - fixed_width - 1);
    } else {
        EnableScrollBars(SB_HORZ, FALSE);
        m_nHScrollMax = 0;
    }
    // Stop scrolling once the last column (row) ends at the client edge.
    if ((m_dwDonotScrollToNonExistCell & 0x1) && m_nHScrollMax > 0) {
        // Takes one view's width off the range. A total of 1000, fixed columns of 20 and a client
        // of 300 give 979 + 20 - 300 = 699. If nothing is left, the bar is switched off after all.
        m_nHScrollMax += fixed_width - client.Width();
        if (m_nHScrollMax <= 0) {
            EnableScrollBars(SB_HORZ, FALSE);
            m_nHScrollMax = 0;
        }
    }
    if ((m_dwDonotScrollToNonExistCell & 0x2) && m_nVScrollMax > 0) {
        m_nVScrollMax += fixed_height - client.Height();
        if (m_nVScrollMax <= 0) {
            EnableScrollBars(SB_VERT, FALSE);
            m_nVScrollMax = 0;
        }
    }
    // Hands the new maximum to the bar and pulls a position beyond it back inside, as happens when
    // rows are deleted or the window grows. The pull-back bypasses SetScrollPos32, so the cached
    // top-left cell is dropped here by hand.
    auto range = [this](CXScrollBar* scroll, int maximum) {
        if (!scroll)
            return;
        scroll->SetScrollRange(0, maximum, TRUE);
        if (scroll->GetScrollPos() > maximum) {
            scroll->SetScrollPos(maximum, TRUE);
            m_idTopLeftCell = CCellID();
        }
    };
    range(m_pHScrollBar, m_nHScrollMax);
    range(m_pVScrollBar, m_nVScrollMax);
}

void CGridCtrl::OnSize(UINT type, int cx, int cy) {
    // Ending an edit or changing the bars below may lead to another size message before this one
    // is finished. The flag makes such a nested call return at once instead of recursing.
    static bool resizing = false;
    if (resizing)
        return;
    resizing = true;
    if (::IsWindow(GetSafeHwnd())) {
        // Refused while registered: only the first size change registers.
        m_DropTarget.Register(this);
        // An editor is opened on the cell's rectangle as it was at that time, so the edit ends
        // before the layout changes beneath it.
        EndEditing();
        CWnd::OnSize(type, cx, cy);
        ResetScrollBars();
    }
    resizing = false;
}

void CGridCtrl::OnHScroll(UINT code, UINT, CScrollBar* bar) {
    // Tells a message from the grid's own bar from one the grid sends itself. Keys, the wheel and
    // EnsureVisible pass 0 as the bar, so for them this is false and ScrollByCode does not take
    // back a step the bar never made.
    const bool from_bar = bar && m_pHScrollBar && bar->GetSafeHwnd() &&
                          bar->GetSafeHwnd() == m_pHScrollBar->GetSafeHwnd();
    ScrollByCode(true, code, from_bar);
}

void CGridCtrl::OnVScroll(UINT code, UINT, CScrollBar* bar) {
    const bool from_bar = bar && m_pVScrollBar && bar->GetSafeHwnd() &&
                          bar->GetSafeHwnd() == m_pVScrollBar->GetSafeHwnd();
    ScrollByCode(false, code, from_bar);
}

// One routine for both directions. Windows gives the vertical codes the same values as the
// horizontal ones (SB_LINEUP equals SB_LINELEFT, SB_TOP equals SB_LEFT), so the horizontal names
// in the switch serve for rows too. An open edit is ended first because its cell is about to move.
void CGridCtrl::ScrollByCode(bool horizontal, UINT code, bool from_bar) {
    EndEditing();
    m_TitleTip.Hide();
    HideTipOnInput();
    const int which = horizontal ? SB_HORZ : SB_VERT;
    CXScrollBar* scroll = horizontal ? m_pHScrollBar : m_pVScrollBar;
    const int maximum = horizontal ? m_nHScrollMax : m_nVScrollMax;
    int pos = GetScrollPos32(which);
    // An arrow click has already stepped the bar by one; take that step back so the grid moves
    // by exactly one column (row) from where it was, as a key or the wheel does.
    if (from_bar && scroll && (code == SB_LINELEFT || code == SB_LINERIGHT)) {
        // A right click that took the bar from 40 to 41 is set back to 40 here, and a first column
        // 60 wide then leads to 100 instead of 101. The limits keep the corrected position within
        // the range.
        pos = code == SB_LINELEFT ? std::min(pos + 1, maximum) : std::max(pos - 1, 0);
        SetScrollPos32(which, pos, FALSE);
    }
    CRect client;
    GetClientRect(&client);
    const int fixed_width = GetFixedColumnWidth(), fixed_height = GetFixedRowHeight();
    // The part to repaint leaves out the fixed cells only along the scrolling direction. On a
    // horizontal scroll the fixed rows are included, because the column headings move sideways
    // with their columns.
    CRect area = client;
    if (horizontal)
        area.left = fixed_width;
    else
        area.top = fixed_height;
    const int fixed_count = horizontal ? m_nFixedCols : m_nFixedRows;
    const int count = horizontal ? m_nCols : m_nRows;
    const int page = horizontal ? client.Width() - fixed_width : client.Height() - fixed_height;
    auto size_of = [this, horizontal](int index) { return horizontal ? GetColumnWidth(index) : GetRowHeight(index); };
    auto move_to = [&](int target) {
        SetScrollPos32(which, target, TRUE);
        InvalidateRect(&area);
    };
    // Owners may set the bars' positions themselves: read the top-left cell afresh.
    const CCellID shown = m_idTopLeftCell;
    const CCellID top_left = GetTopleftNonFixedCell(TRUE);
    const int first = horizontal ? top_left.col : top_left.row;

    switch (code) {
        case SB_LINELEFT:
            // Going left moves by the width of the column that comes into view, skipping hidden
            // ones. From position 150, with a hidden column and then one 60 wide before the first
            // shown, the new position is 90. The test on first keeps the step out of the fixed
            // columns.
            if (pos > 0 && first > fixed_count) {
                int index = first - 1;
                while (index > fixed_count && size_of(index) == 0)
                    --index;
                move_to(std::max(0, pos - size_of(index)));
            }
            break;
        case SB_LINERIGHT:
            // Going right moves by the width of the column that leaves the view, not of the one
            // that comes in. When there is no top-left cell, first is negative and nothing moves.
            if (pos < maximum && first >= 0) {
                int index = first;
                while (index < count - 1 && size_of(index) == 0)
                    ++index;
                // Never past the bar's range: a position beyond it shows nothing more.
                SetScrollPos32(which, std::min(maximum, pos + size_of(index)), TRUE);
                // The position is read back instead of assumed, and the cells are repainted only
                // if it differs from the one before.
                if (GetScrollPos32(which) != pos)
                    InvalidateRect(&area);
            }
            break;
        case SB_PAGELEFT:
            if (pos > 0)
                move_to(std::max(0, pos - page));
            break;
        case SB_PAGERIGHT:
            if (pos < maximum)
                move_to(std::min(maximum, pos + page));
            break;
        case SB_LEFT:
            if (pos > 0)
                move_to(0);
            break;
        case SB_RIGHT:
            if (pos < maximum)
                move_to(maximum);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            // The bar already stands where the thumb was dragged. Writing its position back goes
            // through SetScrollPos32 and so clears the cached cell. The cells are repainted only
            // once the top-left cell is another one, so a drag within one row or column does not
            // redraw them.
            SetScrollPos32(which, GetScrollPos32(which), TRUE);
            if (GetTopleftNonFixedCell(TRUE) != shown)
                InvalidateRect(&area);
            break;
        }
        default:
            break;
    }
    // The call-back is told after every scroll code, also when the position did not change and for
    // codes the switch ignores, such as SB_ENDSCROLL.
    if (m_pUserCB) {
        if (horizontal)
            m_pUserCB->OnGridHScroll();
        else
            m_pUserCB->OnGridVScroll();
    }
}

// Brings a cell into view in two stages. First one line message is sent for each shown column or
// row between the visible range and the target, then ScrollCellInAlong deals with a cell still cut
// off at the far edge. Nothing happens while drawing is off.
void CGridCtrl::EnsureVisible(int row, int col) {
    if (!m_bAllowDraw)
        return;
    // The first cell needs no stepping, since both positions are simply 0. No scroll message is
    // sent, so ScrollByCode does not run: no edit is ended by it and no call-back is made.
    if (row == 0 && col == 0) {
        SetScrollPos32(SB_HORZ, 0);
        SetScrollPos32(SB_VERT, 0);
        return;
    }
    const GridFocusKeeper focus;
    const CCellRange visible = GetVisibleNonFixedCellRange(nullptr, FALSE, FALSE);
    const int last_col = std::min(col, m_nCols - 1), last_row = std::min(row, m_nRows - 1);
    // The visible range is read once, before any scrolling. With columns 2 to 5 visible and column
    // 8 wanted, three messages go out, for 6, 7 and 8; hidden columns send none. If the column is
    // already in the range, neither column loop runs. Rows follow the same pattern.
    for (int c = visible.GetMaxCol() + 1; c <= last_col; ++c)
        if (GetColumnWidth(c) > 0)
            SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    for (int c = visible.GetMinCol() - 1; c >= col && c >= 0; --c)
        if (GetColumnWidth(c) > 0)
            SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
    for (int r = visible.GetMaxRow() + 1; r <= last_row; ++r)
        if (GetRowHeight(r) > 0)
            SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    for (int r = visible.GetMinRow() - 1; r >= row && r >= 0; --r)
        if (GetRowHeight(r) > 0)
            SendMessage(WM_VSCROLL, SB_LINEUP, 0);

    CRect rect;
    if (!GetCellRect(row, col, &rect)) {
        focus.Restore();
        return;
    }
    CRect client;
    GetClientRect(&client);
    // Columns first, then rows. The rectangle is passed by reference, so the second pass starts
    // from where the first one left the cell.
    for (bool rows : {false, true}) {
        switch (ScrollCellInAlong(rows, row, col, client, rect)) {
            case ScrollIn::gone:
                focus.Restore();
                return;
            case ScrollIn::stuck:
                return;
            case ScrollIn::done:
                break;
        }
    }
    focus.Restore();
}

// Scrolls line by line until the cell's far edge lies inside the client area. With a client right
// edge of 300, fixed columns of 50 and a cell from 280 to 340, one step past a column 40 wide puts
// it at 240 to 300 and the result is done. The result is gone when the cell has no rectangle any
// more.
CGridCtrl::ScrollIn CGridCtrl::ScrollCellInAlong(bool rows, int row, int col, const CRect& client, CRect& rect) {
    const int fixed = rows ? GetFixedRowHeight() : GetFixedColumnWidth();
    const int room = (rows ? client.Height() : client.Width()) - fixed;
    auto near_edge = [rows](const CRect& r) { return rows ? r.top : r.left; };
    auto far_edge = [rows](const CRect& r) { return rows ? r.bottom : r.right; };
    while (far_edge(rect) > far_edge(client)) {
        const BOOL bar = rows ? IsVisibleVScroll() : IsVisibleHScroll();
        const int size = rows ? GetRowHeight(row) : GetColumnWidth(col);
        // Further steps cannot help when the cell already touches the fixed cells, when there is
        // no bar, or when the cell is at least as large as the room beside the fixed cells.
        // Without the last test, a very wide column would be scrolled past its own start.
        if (near_edge(rect) <= fixed || !bar || size >= room)
            break;
        SendMessage(rows ? WM_VSCROLL : WM_HSCROLL, rows ? SB_LINEDOWN : SB_LINERIGHT, 0);
        CRect again;
        if (!GetCellRect(row, col, &again))
            return ScrollIn::gone;
        // The step moved nothing, for instance at the end of the range. Without this exit the loop
        // would send the same message forever.
        if (again == rect)
            return ScrollIn::stuck;
        rect = again;
    }
    return ScrollIn::done;
}

// ---- Keyboard ----

void CGridCtrl::HideTipOnInput() {
    if (m_pTipWnd && m_pTipWnd->GetSafeHwnd()) {
        // A window that keeps the mouse capture goes on receiving the mouse, so the tip gives it
        // up before it is hidden and the grid can get its input again.
        if (::GetCapture() == m_pTipWnd->GetSafeHwnd())
            ::ReleaseCapture();
        m_pTipWnd->Hide();
    }
}

LRESULT CGridCtrl::OnGetDlgCode(WPARAM, LPARAM) {
    // In a dialog, the dialog manager takes Tab for itself unless the control asks for it. With
    // Ctrl held the grid does not ask, so Ctrl+Tab stays with the dialog. Arrows and characters
    // are wanted in either case.
    if (m_bHandleTabKey && !GridKeyHeld(VK_CONTROL))
        return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void CGridCtrl::OnChar(UINT ch, UINT repeat, UINT flags) {
    // Typing on the current cell opens its editor with the typed character as the first one; the
    // point (-1, -1) stands for an edit begun without a click. Ctrl combinations, Escape and a Tab
    // the grid handles itself are kept out, as is typing during a mouse action.
    if (!GridKeyHeld(VK_CONTROL) && m_MouseMode == MOUSE_NOTHING && ch != VK_ESCAPE &&
        !(ch == static_cast<UINT>(VK_TAB) && m_bHandleTabKey) && IsValid(m_idCurrentCell))
        OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, CPoint(-1, -1), ch);
    CWnd::OnChar(ch, repeat, flags);
}

LRESULT CGridCtrl::OnImeChar(WPARAM wparam, LPARAM) {
    // The input method's character opens the editor as a typed one does. The message is not passed
    // on, because default handling would turn it into WM_CHAR and the same character would reach
    // OnChar as well.
    if (!GridKeyHeld(VK_CONTROL) && m_MouseMode == MOUSE_NOTHING && wparam != VK_ESCAPE && IsValid(m_idCurrentCell))
        OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, CPoint(-1, -1), static_cast<UINT>(wparam));
    return 0;
}

// Runs in three stages: shortcuts, then working out the target cell in next without touching the
// current one, then selecting, focusing and scrolling if the two differ. Every way out clears
// m_byBlindKey, so a request to swallow a key does not outlive one key press.
void CGridCtrl::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    HideTipOnInput();
    // Without a current cell the keys start from the top-left scrollable one. If that is not valid
    // either, as in a grid without cells, the key gets default handling only.
    if (!IsValid(m_idCurrentCell))
        m_idCurrentCell = GetTopleftNonFixedCell();
    if (!IsValid(m_idCurrentCell)) {
        CWnd::OnKeyDown(ch, repeat, flags);
        m_byBlindKey = 0;
        return;
    }
    const bool ctrl = GridKeyHeld(VK_CONTROL), shift = GridKeyHeld(VK_SHIFT);
    const int key = static_cast<int>(ch);
    // A shortcut does not end the handler. The key goes on to the switch below, where Ctrl with
    // Home or End has its own meaning and the letters get default handling.
    if (ctrl) {
        switch (key) {
            case 'C':
            case VK_INSERT:
                OnEditCopy();
                break;
            case 'X':
                OnEditCut();
                break;
            case 'V':
                OnEditPaste();
                break;
            case 'A':
                OnEditSelectAll();
                break;
            case VK_ADD:
                AutoSizeColumns(0);
                Invalidate();
                break;
            default:
                break;
        }
    }
    if (shift && key == VK_INSERT) {
        OnEditPaste();
        CWnd::OnKeyDown(ch, repeat, flags);
        m_byBlindKey = 0;
        return;
    }

    const CCellID focus = m_idCurrentCell;
    CCellID next = focus;
    // line_change records that Tab wrapped to another row, which needs a different scroll. The
    // sent flags record which bars were sent scroll codes, so that the matching SB_ENDSCROLL can
    // follow at the end.
    bool line_change = false, sent_h = false, sent_v = false;
    const bool tab = key == VK_TAB;
    CRect client;
    GetClientRect(&client);

    // Finds the nearest shown column to the left. Under the Tab rule, a move beyond the first
    // scrollable column goes on to the last column of the nearest shown row above: with one fixed
    // column, Shift+Tab on (4, 1) goes to row 3. Without that rule the focus stays at the edge.
    auto move_left = [&](bool tab_rule) {
        int c = next.col - 1;
        while (c > m_nFixedCols && GetColumnWidth(c) == 0)
            --c;
        if (c >= m_nFixedCols && GetColumnWidth(c) > 0) {
            next.col = c;
        } else if (tab_rule && next.row > m_nFixedRows) {
            int r = next.row - 1;
            while (r > m_nFixedRows && GetRowHeight(r) == 0)
                --r;
            if (IsCellVisible(r, focus.col) || IsVisibleVScroll()) {
                next = CCellID(r, m_nCols - 1);
                line_change = true;
            }
        }
        // With no horizontal bar, a cell outside the window could not be brought in, so the column
        // falls back to the one the key started from.
        if (!IsCellVisible(next) && !IsVisibleHScroll())
            next.col = focus.col;
    };
    // The mirror of move_left: under the Tab rule, leaving the last shown column continues at the
    // first scrollable column of the nearest shown row below.
    auto move_right = [&](bool tab_rule) {
        int c = next.col + 1;
        while (c < m_nCols - 1 && GetColumnWidth(c) == 0)
            ++c;
        if (c < m_nCols && GetColumnWidth(c) > 0) {
            next.col = c;
        } else if (tab_rule && next.row < m_nRows - 1) {
            int r = next.row + 1;
            while (r < m_nRows - 1 && GetRowHeight(r) == 0)
                ++r;
            if (IsCellVisible(r, focus.col) || IsVisibleVScroll()) {
                next = CCellID(r, m_nFixedCols);
                line_change = true;
            }
        }
        if (!IsCellVisible(next) && !IsVisibleHScroll())
            next.col = focus.col;
    };
    // Up and down refuse a row outside the window when there is no bar to bring it in.
    auto row_reachable = [&](int r) {
        if (IsVisibleVScroll())
            return true;
        const CCellRange visible = GetVisibleNonFixedCellRange(nullptr, FALSE, TRUE);
        return (r >= visible.GetMinRow() && r <= visible.GetMaxRow()) || IsCellVisible(r, next.col);
    };
    // The last column (row) that ends inside the client area, -1 when none does.
    auto last_fitting = [&](bool columns) {
        int found = -1;
        const int count = columns ? m_nCols : m_nRows;
        for (int i = 0; i < count; ++i) {
            CPoint origin;
            if (!GetCellOrigin(columns ? focus.row : i, columns ? i : focus.col, &origin))
                continue;
            // The far edge decides. With a client right edge of 300 and columns ending at 100, 200
            // and 320, the result is 1. Cells that have no origin are passed over.
            const int end = columns ? origin.x + GetColumnWidth(i) : origin.y + GetRowHeight(i);
            if (end <= (columns ? client.right : client.bottom))
                found = i;
        }
        return found;
    };

    switch (key) {
        case VK_TAB:
            // In this mode Tab leaves the grid: WM_NEXTDLGCTL with two zeros asks the dialog to
            // focus its next control. The return comes before any selection or focus change in the
            // grid.
            if (!shift && m_bQuitFocusOnTab) {
                if (CWnd* parent = GetParent())
                    parent->SendMessage(WM_NEXTDLGCTL, 0, 0);
                m_byBlindKey = 0;
                return;
            }
            if (shift)
                move_left(true);
            else
                move_right(true);
            break;
        case VK_LEFT:
            move_left(false);
            break;
        case VK_RIGHT:
            move_right(false);
            break;
        case VK_UP: {
            int r = next.row - 1;
            while (r >= m_nFixedRows && GetRowHeight(r) == 0)
                --r;
            if (r >= m_nFixedRows && row_reachable(r))
                next.row = r;
            // The focus could not move, either because no shown row lies above or because the row
            // is out of view with no bar to reach it. The owner is told, and may for example move
            // on to another control.
            if (next == focus)
                SendMessageToParent(focus.row, focus.col, GVN_UPATFIRST);
            break;
        }
        case VK_DOWN: {
            int r = next.row + 1;
            while (r < m_nRows && GetRowHeight(r) == 0)
                ++r;
            if (r < m_nRows && row_reachable(r))
                next.row = r;
            if (next == focus)
                SendMessageToParent(focus.row, focus.col, GVN_DOWNATLAST);
            break;
        }
        case VK_PRIOR: {
            // The focus moves by as many rows as the page really scrolled, measured at the
            // top-left cell. If that goes from row 40 to 25, a focus on row 47 lands on 32. When
            // nothing scrolled, the view is at its start and the first scrollable row is taken.
            const int before = GetTopleftNonFixedCell().row;
            SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
            sent_v = true;
            const int moved = before - GetTopleftNonFixedCell().row;
            next.row = moved > 0 ? std::max(m_nFixedRows, next.row - moved) : m_nFixedRows;
            break;
        }
        case VK_NEXT: {
            const int before = GetTopleftNonFixedCell().row;
            SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
            sent_v = true;
            const int moved = GetTopleftNonFixedCell().row - before;
            // As with page up, the focus follows the measured scroll, limited to the last row.
            // When the view did not move, the last row is the target if it is visible or a bar can
            // bring it in; otherwise it is the last row that fits, if that lies below the focus.
            if (moved > 0) {
                next.row = std::min(m_nRows - 1, next.row + moved);
            } else if (IsCellVisible(m_nRows - 1, next.col) || IsVisibleVScroll()) {
                next.row = m_nRows - 1;
            } else {
                const int fitting = last_fitting(false);
                if (fitting > next.row)
                    next.row = fitting;
            }
            break;
        }
        case VK_HOME:
            if (ctrl) {
                SendMessage(WM_VSCROLL, SB_TOP, 0);
                sent_v = true;
                next.row = m_nFixedRows;
            }
            SendMessage(WM_HSCROLL, SB_LEFT, 0);
            sent_h = true;
            next.col = m_nFixedCols;
            // Hidden columns at the start are skipped, but the last column is the limit, so the
            // index stays within the grid even if all of them are hidden.
            while (next.col < m_nCols - 1 && GetColumnWidth(next.col) == 0)
                ++next.col;
            if (ctrl)
                while (next.row < m_nRows - 1 && GetRowHeight(next.row) == 0)
                    ++next.row;
            break;
        case VK_END:
            if (ctrl) {
                SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
                sent_v = true;
                next.row = m_nRows - 1;
            }
            SendMessage(WM_HSCROLL, SB_RIGHT, 0);
            sent_h = true;
            next.col = m_nCols - 1;
            // Without a bar the last column may lie outside the window, so End stops at the last
            // one that fits entirely, and not before the current one. With a bar, hidden columns
            // at the end are skipped instead. Ctrl applies the same choice to rows below.
            if (!IsVisibleHScroll()) {
                next.col = std::max(focus.col, last_fitting(true));
            } else {
                while (next.col > m_nFixedCols + 1 && GetColumnWidth(next.col) == 0)
                    --next.col;
            }
            if (ctrl) {
                if (!IsVisibleVScroll()) {
                    const int fitting = last_fitting(false);
                    next.row = fitting > focus.row ? fitting : focus.row;
                } else {
                    while (next.row > m_nFixedRows + 1 && GetRowHeight(next.row) == 0)
                        --next.row;
                }
            }
            break;
        case VK_DELETE:
            CutSelectedText();
            break;
        case VK_F2:
            // Passes VK_LBUTTON as the first character, the same value the mouse handlers use, so
            // the editor is opened as by a click and not as by a typed character.
            OnEditCell(focus.row, focus.col, CPoint(-1, -1), VK_LBUTTON);
            break;
        default:
            CWnd::OnKeyDown(ch, repeat, flags);
            break;
    }

    if (next != focus) {
        if (m_byBlindKey) {
            // The key press the owner asked to swallow.
            m_byBlindKey = 0;
            return;
        }
        if (IsValid(next)) {
            // Keys borrow the mouse's selection mode for the length of OnSelecting and then put
            // MOUSE_NOTHING back, without which OnChar would open no editor. If a mouse selection
            // is running, as when the auto-scroll timer sends the arrow keys, this block is
            // skipped and only the focus moves.
            if (m_MouseMode == MOUSE_NOTHING) {
                m_PrevSelectedCellMap.clear();
                m_MouseMode = m_bListMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
                // Shift with a movement key extends the selection from the old start cell, so the
                // start is left alone. Shift with Tab only means backwards and therefore starts
                // anew like a plain key.
                if (!shift || tab)
                    m_SelectionStartCell = next;
                SendMessageToParent(next.row, next.col, GVN_SELCHANGING);
                OnSelecting(next);
                SendMessageToParent(next.row, next.col, GVN_SELCHANGED);
                m_MouseMode = MOUSE_NOTHING;
            }
            SetFocusCell(next);
            if (!IsCellVisible(next)) {
                switch (key) {
                    case VK_LEFT:
                        SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
                        sent_h = true;
                        break;
                    case VK_RIGHT:
                        SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
                        sent_h = true;
                        break;
                    case VK_UP:
                        SendMessage(WM_VSCROLL, SB_LINEUP, 0);
                        sent_v = true;
                        break;
                    case VK_DOWN:
                        SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
                        sent_v = true;
                        break;
                    case VK_TAB:
                        // After a wrap the row scrolls by one line and the horizontal bar jumps to
                        // the other end: to 0 when Tab enters the next row, to the maximum when
                        // Shift+Tab enters the previous one. EnsureVisible then corrects what is
                        // still missing.
                        if (line_change) {
                            SendMessage(WM_VSCROLL, shift ? SB_LINEUP : SB_LINEDOWN, 0);
                            SetScrollPos32(SB_HORZ, shift ? m_nHScrollMax : 0);
                            sent_v = sent_h = true;
                        } else {
                            SendMessage(WM_HSCROLL, shift ? SB_LINELEFT : SB_LINERIGHT, 0);
                            sent_h = true;
                        }
                        break;
                    default:
                        break;
                }
                EnsureVisible(next);
                Invalidate();
            }
        }
        EnsureVisible(next);
        // Closes the scrolling as a real bar does. ScrollByCode moves nothing for this code but
        // still tells the call-back, which thus hears of the scroll once more after the focus has
        // settled.
        if (sent_h)
            SendMessage(WM_HSCROLL, SB_ENDSCROLL, 0);
        if (sent_v)
            SendMessage(WM_VSCROLL, SB_ENDSCROLL, 0);
    }
    m_byBlindKey = 0;
}

// ---- Mouse ----

bool CGridCtrl::StartDividerDrag(CPoint point, bool columns) {
    m_MouseMode = columns ? MOUSE_SIZING_COL : MOUSE_SIZING_ROW;
    CRect client;
    GetClientRect(&client);
    const int count = columns ? m_nCols : m_nRows;
    auto size_of = [this, columns](int index) { return columns ? GetColumnWidth(index) : GetRowHeight(index); };
    auto coord = [columns](const CPoint& p) { return columns ? p.x : p.y; };
    int index = columns ? m_LeftClickDownCell.col : m_LeftClickDownCell.row;
    const int last = count - 1;
    CRect visible_rect;
    GetVisibleNonFixedCellRange(&visible_rect, FALSE, TRUE);
    const int visible_end = columns ? visible_rect.right : visible_rect.bottom;
    // A last column narrower than the capture range offers hardly anything to grab. With a range
    // of 5, a last column of width 0 and visible cells ending at 200, a press at 198 therefore
    // picks the last column itself.
    if (size_of(last) < m_nResizeCaptureRange && std::abs(coord(point) - visible_end) < m_nResizeCaptureRange)
        index = last;
    CPoint origin;
    if (!GetCellOrigin(columns ? 0 : index, columns ? index : 0, &origin))
        return false;
    const bool at_origin = coord(point) - coord(origin) < m_nResizeCaptureRange;
    const bool last_narrow = index == last && size_of(last) < m_nResizeCaptureRange;
    // The divider belongs to the column (row) that ends there: the one before when the point
    // sits on the start of the click column.
    int target = at_origin && !last_narrow ? index - 1 : index;
    const bool may_unhide = columns ? m_bHiddenColUnhide : m_bHiddenRowUnhide;
    // Unless hidden columns may be pulled open, the divider belongs to the nearest shown one
    // before them. If column 2 is hidden, a press on the start of column 3 then sizes column 1;
    // where unhiding is allowed, it sizes column 2.
    if (!may_unhide && !last_narrow) {
        while (target >= 0 && size_of(target) == 0)
            --target;
        if (target < 0)
            return false;
    }
    if (target < 0)
        return false;
    // The target may differ from the click column, so its origin is taken anew; the pointer's
    // limits below start from it.
    if (!GetCellOrigin(columns ? 0 : target, columns ? target : 0, &origin))
        return false;
    if (columns)
        m_LeftClickDownCell.col = target;
    else
        m_LeftClickDownCell.row = target;

    CClientDC dc(this);
    CRect band = columns ? CRect(point.x, client.top, point.x + kGridTrackerWidth, client.bottom)
                         : CRect(client.left, point.y, client.right, point.y + kGridTrackerWidth);
    // The line is left on the screen until the same rectangle is inverted again. OnMouseMove and
    // OnLButtonUp find it through m_LastMousePoint, which OnLButtonDown sets to this point
    // afterwards.
    dc.InvertRect(&band);

    // The pointer may go no further back than one pixel past the start of the sized column.
    // ClipCursor takes screen coordinates, hence the conversion, and holds for the whole desktop
    // until OnLButtonUp lifts it.
    CRect clip = columns ? CRect(origin.x + 1, client.top, origin.x + 1 + client.Width() - GetFixedColumnWidth(),
                                 client.bottom)
                         : CRect(client.left, origin.y + 1, client.right,
                                 origin.y + 1 + client.Height() - GetFixedRowHeight());
    ClientToScreen(&clip);
    ::ClipCursor(&clip);
    return true;
}

// Decides what the press begins and stores it in m_MouseMode, which OnMouseMove and OnLButtonUp
// then carry out. An edit or a drag is only prepared here, since the next move or the release
// shows which one is meant.
void CGridCtrl::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    m_CurCol = -1;
    m_bLMouseButtonDown = TRUE;
    m_LeftClickDownPoint = point;
    m_LeftClickDownCell = GetCellFromPt(point, TRUE);
    m_bHeadingClicked = FALSE;
    if (!IsValid(m_LeftClickDownCell)) {
        OnLButtonUp(flags, point);
        return;
    }
    m_CurRow = m_LeftClickDownCell.row;
    const bool shift = (flags & MK_SHIFT) != 0, ctrl = (flags & MK_CONTROL) != 0;
    // A plain press starts a new range at the clicked cell. With Shift the earlier start is kept,
    // so the range runs from there to the click; if there is none, the current cell serves as the
    // start.
    if (!shift)
        m_SelectionStartCell = m_LeftClickDownCell;
    else if (!IsValid(m_SelectionStartCell))
        m_SelectionStartCell = m_idCurrentCell;

    // Ending an edit can run the owner's handlers, which may change or remove cells, so the cell
    // pointer is fetched only after this call.
    EndEditing();
    const CCellID click = m_LeftClickDownCell;
    CGridCellBase* cell = GetCell(click.row, click.col);
    if (cell)
        cell->OnClickDown(GetPointClicked(click.row, click.col, point));
    CRect text;
    const bool in_text = cell && GetTextRect(click, &text) && text.PtInRect(point);
    const bool editable = m_bEditable && !(GetItemState(click.row, click.col) & GVIS_READONLY);

    // A press on the text of the cell that is already current asks for an edit. The editor opens
    // on release, and the return skips the capture and the selection code.
    if (click == m_idCurrentCell && !ctrl && in_text && editable) {
        m_MouseMode = MOUSE_PREPARE_EDIT;
        return;
    }
    if (IsCellSelected(click)) {
        SetFocusCell(click);
        // With Ctrl, a press on an already selected cell is finished here: no capture is taken and
        // neither a drag nor a range selection begins.
        if (ctrl) {
            if (m_bListMode)
                SelectRows(click, TRUE, FALSE);
            else
                SelectCells(click, TRUE, FALSE);
            return;
        }
        // The selection is kept for now, because the press may begin a drag of all selected cells.
        // If the button comes up without a drag, OnLButtonUp resets it.
        if (m_bAllowDragAndDrop)
            m_MouseMode = MOUSE_PREPARE_DRAG;
    } else if (m_MouseMode != MOUSE_OVER_COL_DIVIDE && m_MouseMode != MOUSE_OVER_ROW_DIVIDE) {
        SetFocusCell(click);
    }

    // Captured so that the release reaches the grid even when the pointer has left the window.
    SetCapture();
    // Normally OnMouseMove has already noticed the divider. The test is repeated for a press that
    // comes without a move before it.
    if (m_MouseMode == MOUSE_NOTHING) {
        if (m_bAllowColumnResize && MouseOverColumnResizeArea(point)) {
            ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
            m_MouseMode = MOUSE_OVER_COL_DIVIDE;
        } else if (m_bAllowRowResize && MouseOverRowResizeArea(point)) {
            ::SetCursor(LoadCursor(nullptr, IDC_SIZENS));
            m_MouseMode = MOUSE_OVER_ROW_DIVIDE;
        }
    }

    if (m_MouseMode == MOUSE_OVER_COL_DIVIDE || m_MouseMode == MOUSE_OVER_ROW_DIVIDE) {
        StartDividerDrag(point, m_MouseMode == MOUSE_OVER_COL_DIVIDE);
    } else if (m_MouseMode != MOUSE_PREPARE_DRAG) {
        SendMessageToParent(click.row, click.col, GVN_SELCHANGING);
        // With Ctrl the selection as it was before the press is kept aside while the new range is
        // dragged; otherwise the map stays empty.
        m_PrevSelectedCellMap.clear();
        if (ctrl)
            m_PrevSelectedCellMap = m_SelectedCellMap;
        CCellID clicked = click;
        bool go_on = true;
        if (click.row < m_nFixedRows) {
            m_bHeadingClicked = TRUE;
            if (m_pUserCB)
                m_pUserCB->OnGridFixedRowClick(clicked);
            else
                OnFixedRowClick(clicked, point);
            // A press on a heading may begin moving that column. The prepared drag takes the place
            // of a range selection, and m_CurCol remembers the column.
            if (m_bAllowReorderColumn && click.col >= m_nFixedCols) {
                ResetSelectedRange();
                m_MouseMode = MOUSE_PREPARE_DRAG;
                m_CurCol = click.col;
            }
        } else if (click.col < m_nFixedCols) {
            if (m_pUserCB)
                m_pUserCB->OnGridFixedColumnClick(clicked);
            else
                OnFixedColumnClick(clicked, point);
            // In list mode a press on a fixed column selects its row; otherwise it is only a
            // click.
            go_on = m_bListMode;
        } else {
            // Only a press on a scrollable cell starts the auto-scroll timer. It is stopped on
            // release or when the capture is lost.
            m_nTimerID = SetTimer(GRID_TIMER_AUTOSCROLL, static_cast<UINT>(m_nTimerInterval));
        }
        if (go_on && m_MouseMode != MOUSE_PREPARE_DRAG) {
            m_MouseMode = m_bListMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
            OnSelecting(click);
            if (m_bListMode && !GetSingleRowSelection() && shift && m_SelectionStartCell.row >= 0 &&
                m_SelectionStartCell.row != click.row) {
                m_listSelectedRows.clear();
                const int step = click.row > m_SelectionStartCell.row ? 1 : -1;
                // Lists the rows from the start cell to the clicked one, both included, in the
                // direction of the selection: a start on row 7 and a click on row 4 give 7, 6, 5,
                // 4.
                for (int r = m_SelectionStartCell.row;; r += step) {
                    m_listSelectedRows.push_back(r);
                    if (r == click.row)
                        break;
                }
            }
        }
    }
    HideTipOnInput();
    m_LastMousePoint = point;
}

void CGridCtrl::OnLButtonUp(UINT flags, CPoint point) {
    CWnd::OnLButtonUp(flags, point);
    m_bLMouseButtonDown = FALSE;
    ::ClipCursor(nullptr);
    // A press that prepared an edit took no capture and set no timer, so there is nothing to undo
    // for it.
    if (GetCapture() == this) {
        ReleaseCapture();
        KillTimer(GRID_TIMER_AUTOSCROLL);
        m_nTimerID = 0;
    }
    // Copied because the notices below run the owner's code, which may move the focus; the whole
    // release then speaks of the same cells.
    const CCellID click = m_LeftClickDownCell, focus = m_idCurrentCell;
    CRect client;
    GetClientRect(&client);
    switch (m_MouseMode) {
        case MOUSE_PREPARE_EDIT:
            OnEditCell(focus.row, focus.col, GetPointClicked(focus.row, focus.col, point), VK_LBUTTON);
            break;
        // The button came up before any move, so the press on the selected cell or heading was a
        // plain click after all, and the selection kept for a drag is reset.
        case MOUSE_PREPARE_DRAG: {
            if (CGridCellBase* cell = GetCell(focus.row, focus.col))
                cell->OnClick(GetPointClicked(focus.row, focus.col, point));
            SendMessageToParent(click.row, click.col, NM_GRID_CLICK);
            SendMessageToParent(click.row, click.col, GVN_SELCHANGING);
            ResetSelectedRange();
            SendMessageToParent(focus.row, focus.col, GVN_SELCHANGED);
            break;
        }
        case MOUSE_SIZING_COL:
        case MOUSE_SIZING_ROW: {
            const bool columns = m_MouseMode == MOUSE_SIZING_COL;
            CClientDC dc(this);
            CRect band = columns ? CRect(m_LastMousePoint.x, client.top, m_LastMousePoint.x + kGridTrackerWidth,
                                         client.bottom)
                                 : CRect(client.left, m_LastMousePoint.y, client.right,
                                         m_LastMousePoint.y + kGridTrackerWidth);
            // Erases the divider line, which still stands at the last mouse point, before the new
            // size is drawn.
            dc.InvertRect(&band);
            CPoint origin;
            if (point != m_LeftClickDownPoint && (point.x != 0 || point.y != 0) && GetCellOrigin(click, &origin)) {
                const bool may_hide = columns ? m_bAllowColHide : m_bAllowRowHide;
                // The new size is the distance from the column's start to the pointer. With a
                // start at 120, a release at 175 gives 55; one at 118 gives -2, which becomes 0 if
                // the column may be hidden and 1 if not.
                const int size = std::max(columns ? point.x - origin.x : point.y - origin.y, may_hide ? 0 : 1);
                const int before = columns ? GetColumnWidth(click.col) : GetRowHeight(click.row);
                if (columns)
                    SetColumnWidth(click.col, size);
                else
                    SetRowHeight(click.row, size);
                ResetScrollBars();
                Invalidate();
                if (columns && size != before)
                    SendMessageToParent(click.row, click.col, GVN_COLUMNWIDTHCHANGED, size);
            }
            break;
        }
        default:
            // A press off the cells acts as a release and tells nobody.
            if (IsValid(click)) {
                SendMessageToParent(focus.row, focus.col, GVN_SELCHANGED);
                if (CGridCellBase* cell = GetCell(focus.row, focus.col))
                    cell->OnClick(GetPointClicked(focus.row, focus.col, point));
                SendMessageToParent(click.row, click.col, NM_GRID_CLICK);
            }
            break;
    }
    // Reset only after the switch, whose cases still depend on the mode.
    m_MouseMode = MOUSE_NOTHING;
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (IsValid(click)) {
        CWnd* target = GetOwner();
        if (!target)
            target = GetParent();
        // Posted, not sent, so the owner handles the command after this handler has finished. The
        // parent stands in when there is no owner.
        if (target && ::IsWindow(target->GetSafeHwnd()))
            target->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
}

void CGridCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
    HideTipOnInput();
    const CCellID cell = GetCellFromPt(point, TRUE);
    if (!IsValid(cell))
        return;
    if (m_MouseMode == MOUSE_OVER_COL_DIVIDE || m_MouseMode == MOUSE_OVER_ROW_DIVIDE) {
        const bool columns = m_MouseMode == MOUSE_OVER_COL_DIVIDE;
        CPoint origin;
        int index = columns ? cell.col : cell.row;
        // A point near the start of a cell lies on the divider of the column before it, as in
        // StartDividerDrag. Hidden columns are passed over, so the shown one gets sized.
        if (GetCellOrigin(cell, &origin) &&
            (columns ? point.x - origin.x : point.y - origin.y) < m_nResizeCaptureRange) {
            --index;
            while (index > 0 && (columns ? GetColumnWidth(index) : GetRowHeight(index)) == 0)
                --index;
        }
        if (index >= 0) {
            if (columns)
                AutoSizeColumn(index, m_nAutoSizeColumnStyle, TRUE);
            else
                AutoSizeRow(index, TRUE);
            Invalidate();
        }
    } else if (m_MouseMode == MOUSE_NOTHING) {
        const CPoint relative = GetPointClicked(cell.row, cell.col, point);
        CRect text;
        // The editor opens only on the text of a scrollable cell. The cell and the owner are told
        // of the double click in either case.
        if (GetTextRect(cell, &text) && text.PtInRect(point) && !IsCellFixed(cell.row, cell.col) &&
            (IsValid(m_LeftClickDownCell) || m_bListMode))
            OnEditCell(cell.row, cell.col, relative, VK_LBUTTON);
        if (CGridCellBase* target = GetCell(cell.row, cell.col))
            target->OnDblClick(relative);
        SendMessageToParent(cell.row, cell.col, NM_GRID_DBLCLK);
    }
    CWnd::OnLButtonDblClk(flags, point);
}

LRESULT CGridCtrl::OnRButtonDownMessage(WPARAM, LPARAM) {
    return Default();
}

void CGridCtrl::OnRButtonDown(UINT flags, CPoint point) {
    CWnd::OnRButtonDown(flags, point);
    m_bRMouseButtonDown = TRUE;
}

void CGridCtrl::OnRButtonUp(UINT flags, CPoint point) {
    CWnd::OnRButtonUp(flags, point);
    m_bRMouseButtonDown = FALSE;
    EndEditing();
    const CCellID cell = GetCellFromPt(point, TRUE);
    if (!IsValid(cell)) {
        // A right click off the cells is reported with row and column -1, so the owner can still
        // show a menu for the empty area.
        SendMessageToParent(-1, -1, NM_GRID_RCLICK);
        return;
    }
    // A right click inside a multi-row list selection keeps it (for a menu on all of them).
    if (!m_bListMode || GetSingleRowSelection() || GetSelectedCount() <= m_nCols) {
        // In a grid with 5 columns, up to 5 selected cells count as one row and are replaced. The
        // focus is cleared and then set on a scrollable cell: with one fixed row, a right click on
        // heading (0, 3) puts it on (1, 3).
        SetFocusCell(-1, -1);
        SetFocusCell(std::max(cell.row, m_nFixedRows), std::max(cell.col, m_nFixedCols));
        m_SelectionStartCell = cell;
        SelectRows(cell, FALSE, TRUE);
    }
    if (CGridCellBase* target = GetCell(cell.row, cell.col))
        target->OnRClick(GetPointClicked(cell.row, cell.col, point));
    SendMessageToParent(cell.row, cell.col, NM_GRID_RCLICK);
}

void CGridCtrl::OnMouseMove(UINT flags, CPoint point) {
    CRect client;
    GetClientRect(&client);
    // Moves outside the client area change nothing here; while a selection is dragged, the
    // auto-scroll timer takes care of them.
    if (!client.PtInRect(point) && m_MouseMode != MOUSE_DRAGGING) {
        CWnd::OnMouseMove(flags, point);
        return;
    }
    if ((flags & MK_LBUTTON) && m_MouseMode != MOUSE_NOTHING && IsValid(m_LeftClickDownCell)) {
        switch (m_MouseMode) {
            case MOUSE_SELECT_COL:
            case MOUSE_SELECT_ROW:
            case MOUSE_SELECT_CELLS: {
                const CCellID cell = GetCellFromPt(point, TRUE);
                if (IsValid(cell) && cell != m_idCurrentCell) {
                    // The selection is extended before the focus moves. In cell mode a fixed cell
                    // may extend the range but does not become the current cell.
                    OnSelecting(cell);
                    if (!IsCellFixed(cell.row, cell.col) || m_MouseMode != MOUSE_SELECT_CELLS)
                        SetFocusCell(cell);
                }
                break;
            }
            case MOUSE_SIZING_COL:
            case MOUSE_SIZING_ROW: {
                CClientDC dc(this);
                const bool columns = m_MouseMode == MOUSE_SIZING_COL;
                // The first inversion erases the old line and the second draws the new one. If
                // both points agree, the two cancel out and the line stays as it was.
                for (const CPoint& at : {m_LastMousePoint, point}) {
                    CRect band = columns ? CRect(at.x, client.top, at.x + kGridTrackerWidth, client.bottom)
                                         : CRect(client.left, at.y, client.right, at.y + kGridTrackerWidth);
                    dc.InvertRect(&band);
                }
                break;
            }
            case MOUSE_PREPARE_EDIT:
            case MOUSE_PREPARE_DRAG:
                // Moving with the button held turns a prepared edit into a drag as well.
                m_MouseMode = MOUSE_PREPARE_DRAG;
                OnBeginDrag();
                break;
            default:
                break;
        }
        m_LastMousePoint = point;
        HideTipOnInput();
    } else {
        if (m_bAllowColumnResize && MouseOverColumnResizeArea(point)) {
            ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
            // The mode is set while merely hovering, so that OnSetCursor keeps the sizing pointer
            // and the next press starts a divider drag. Leaving the divider resets it below, and
            // tips are shown only then.
            m_MouseMode = MOUSE_OVER_COL_DIVIDE;
        } else if (m_bAllowRowResize && MouseOverRowResizeArea(point)) {
            ::SetCursor(LoadCursor(nullptr, IDC_SIZENS));
            m_MouseMode = MOUSE_OVER_ROW_DIVIDE;
        } else if (m_MouseMode != MOUSE_NOTHING) {
            ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
            m_MouseMode = MOUSE_NOTHING;
        }
        if (m_MouseMode == MOUSE_NOTHING)
            ShowCellTip(point);
    }
    CWnd::OnMouseMove(flags, point);
}

BOOL CGridCtrl::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (hit != static_cast<UINT>(HTCLIENT))
        return CWnd::OnSetCursor(wnd, hit, message);
    switch (m_MouseMode) {
        case MOUSE_OVER_COL_DIVIDE:
        case MOUSE_SIZING_COL:
            ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
            break;
        case MOUSE_OVER_ROW_DIVIDE:
        case MOUSE_SIZING_ROW:
            ::SetCursor(LoadCursor(nullptr, IDC_SIZENS));
            break;
        // While dragging, the pointer is left as it is.
        case MOUSE_DRAGGING:
            break;
        default: {
            if (!m_bVirtualMode) {
                CPoint point;
                ::GetCursorPos(&point);
                ScreenToClient(&point);
                const CCellID id = GetCellFromPt(point, TRUE);
                // The cell under the pointer may set a pointer of its own; TRUE from it keeps the
                // arrow from being set over it.
                if (CGridCellBase* cell = IsValid(id) ? GetCell(id.row, id.col) : nullptr)
                    if (cell->OnSetCursor())
                        return TRUE;
            }
            ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
            break;
        }
    }
    return TRUE;
}

void CGridCtrl::OnCaptureChanged(CWnd* wnd) {
    // Another window took the mouse, so the release may not arrive here: the timer is stopped and
    // a running drag is given up.
    if (wnd != this) {
        KillTimer(GRID_TIMER_AUTOSCROLL);
        m_nTimerID = 0;
        if (m_MouseMode == MOUSE_DRAGGING)
            m_MouseMode = MOUSE_NOTHING;
    }
    CWnd::OnCaptureChanged(wnd);
}

LRESULT CGridCtrl::OnNcHitTest(CPoint point) {
    const LRESULT hit = CWnd::OnNcHitTest(point);
    // With window drag on, the whole grid is a handle that moves its window.
    if (m_bFullDrag && hit == HTCLIENT)
        return HTCAPTION;
    return hit;
}

BOOL CGridCtrl::OnMouseWheel(UINT flags, short delta, CPoint point) {
    // The value -1 means one page for each notch, and parts of a notch are dropped.
    if (m_nRowsPerWheelNotch == -1) {
        const int pages = delta / kGridWheelDelta;
        for (int i = 0; i < std::abs(pages); ++i)
            PostMessage(WM_VSCROLL, pages > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
    } else {
        // Multiplied before dividing, so parts of a notch can still count: with 3 rows for each
        // notch, a delta of 40 gives one line up and -240 gives six lines down.
        const int lines = m_nRowsPerWheelNotch * delta / kGridWheelDelta;
        for (int i = 0; i < std::abs(lines); ++i)
            PostMessage(WM_VSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    }
    return CWnd::OnMouseWheel(flags, delta, point);
}

// Runs while a selection is dragged and acts when the pointer has left the scrollable cells. An
// arrow key message moves the focus and scrolls, then the selection is extended to the cell at the
// nearest edge.
void CGridCtrl::OnAutoScrollTimer() {
    CPoint first;
    ::GetCursorPos(&first);
    ScreenToClient(&first);
    CRect client;
    GetClientRect(&client);
    const int fixed_width = GetFixedColumnWidth(), fixed_height = GetFixedRowHeight();
    CPoint point = first;
    if (point.y > client.bottom) {
        SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        point.x = std::clamp(point.x, static_cast<int>(client.left), static_cast<int>(client.right));
        point.y = client.bottom;
        OnSelecting(GetCellFromPt(point, TRUE));
    } else if (point.y < fixed_height) {
        SendMessage(WM_KEYDOWN, VK_UP, 0);
        point.x = std::clamp(point.x, static_cast<int>(client.left), static_cast<int>(client.right));
        // The fixed rows count as outside. With fixed rows of 20, a pointer at 12 scrolls up and
        // the selection goes to the cell at 21, just below the headings.
        point.y = fixed_height + 1;
        OnSelecting(GetCellFromPt(point, TRUE));
    }
    // Starts again from the real pointer position, because the vertical part may have moved the
    // point. Beyond a corner, both directions scroll on the same tick.
    point = first;
    if (point.x > client.right) {
        SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
        point.y = std::clamp(point.y, static_cast<int>(client.top), static_cast<int>(client.bottom));
        point.x = client.right;
        OnSelecting(GetCellFromPt(point, TRUE));
    } else if (point.x < fixed_width) {
        SendMessage(WM_KEYDOWN, VK_LEFT, 0);
        point.y = std::clamp(point.y, static_cast<int>(client.top), static_cast<int>(client.bottom));
        point.x = fixed_width + 1;
        OnSelecting(GetCellFromPt(point, TRUE));
    }
}
