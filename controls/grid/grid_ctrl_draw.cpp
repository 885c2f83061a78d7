// How the grid puts its cells on the screen: geometry for the current scroll position, the
// background zones, the paint, single-cell redraws, the blink tick and cell tips on hover.
#include <algorithm>
#include <functional>

#include "controls/grid/grid_ctrl.h"
#include "controls/layout/tip_wnd.h"
#include "controls/layout/xscroll_bar.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/scroll_bar.h"
#include "util/settings_functions.h"

namespace {

// All three channels are equal, so the byte order of COLORREF makes no difference to this value.
constexpr COLORREF kGridLineThemeDefault = 0x606060;
constexpr int kGridTipDefaultMargin = 10;

// Empty and inverted zones are dropped here, which lets EraseBkgnd pass computed edges without
// comparing them first.
void GridFillZone(CDC* dc, int left, int top, int right, int bottom, COLORREF color) {
    CRect zone(left, top, right, bottom);
    if (zone.right > zone.left && zone.bottom > zone.top)
        dc->FillSolidRect(&zone, color);
}

}  // namespace

// ---- Scroll positions (external bars) ----

int CGridCtrl::GetScrollPos32(int bar, BOOL) const {
    const CXScrollBar* scroll = bar == SB_HORZ ? m_pHScrollBar : m_pVScrollBar;
    // Without a bar the position is 0, so the grid shows from its first scrolling row or column.
    return scroll ? scroll->GetScrollPos() : 0;
}

// ---- Geometry ----

CCellID CGridCtrl::GetTopleftNonFixedCell(BOOL force) {
    if (m_idTopLeftCell.row != -1 && m_idTopLeftCell.col != -1 && !force)
        return m_idTopLeftCell;
    const int hpos = GetScrollPos32(SB_HORZ), vpos = GetScrollPos32(SB_VERT);
    int col = m_nFixedCols;
    // A position inside a column moves on to the next whole one. With one fixed column, scrolling
    // columns 50 wide and a position of 60, the sum goes 50, 100 and column 3 comes first. The
    // bound keeps the last column from being scrolled away.
    for (int right = 0; right < hpos && col < m_nCols - 1; ++col)
        right += GetColumnWidth(col);
    int row = m_nFixedRows;
    for (int bottom = 0; bottom < vpos && row < m_nRows - 1; ++row)
        bottom += GetRowHeight(row);
    m_idTopLeftCell = CCellID(row, col);
    return m_idTopLeftCell;
}

BOOL CGridCtrl::GetCellOrigin(int row, int col, POINT* point) {
    if (!IsValid(row, col) || !point)
        return FALSE;
    const CCellID top_left = GetTopleftNonFixedCell();
    // Only cells scrolled off to the left or top have no origin. A cell beyond the right or bottom
    // edge still gets its coordinates, so success doesn't mean the cell can be seen.
    if ((col >= m_nFixedCols && col < top_left.col) || (row >= m_nFixedRows && row < top_left.row))
        return FALSE;
    int x = 0;
    if (col < m_nFixedCols) {
        for (int c = 0; c < col; ++c)
            x += GetColumnWidth(c);
    } else {
        x = GetFixedColumnWidth();
        for (int c = top_left.col; c < col; ++c)
            x += GetColumnWidth(c);
    }
    int y = 0;
    if (row < m_nFixedRows) {
        for (int r = 0; r < row; ++r)
            y += GetRowHeight(r);
    } else {
        y = GetFixedRowHeight();
        for (int r = top_left.row; r < row; ++r)
            y += GetRowHeight(r);
    }
    point->x = x;
    point->y = y;
    return TRUE;
}

BOOL CGridCtrl::GetCellRect(int row, int col, RECT* rect) {
    CPoint origin;
    if (!rect || !GetCellOrigin(row, col, &origin))
        return FALSE;
    rect->left = origin.x;
    rect->top = origin.y;
    // Right and bottom are the cell's last pixels, not one past them: a column at x 100 and 50
    // wide gives 100 to 149. Callers that hand the rectangle to InvalidateRect must add 1 to both.
    rect->right = origin.x + GetColumnWidth(col) - 1;
    rect->bottom = origin.y + GetRowHeight(row) - 1;
    return TRUE;
}

BOOL CGridCtrl::GetTextRect(int row, int col, RECT* rect) {
    CGridCellBase* cell = GetCell(row, col);
    if (!cell || !GetCellRect(row, col, rect))
        return FALSE;
    return cell->GetTextRect(rect);
}

BOOL CGridCtrl::GetCellRangeRect(const CCellRange& range, RECT* rect) {
    CPoint origin;
    // Only the first cell of the range is placed; the rest is added up from widths and heights, so
    // the rectangle may run past the client area. If that first cell is scrolled out, the call
    // fails.
    if (!rect || !GetCellOrigin(range.GetMinRow(), range.GetMinCol(), &origin))
        return FALSE;
    int width = 0, height = 0;
    for (int col = range.GetMinCol(); col <= range.GetMaxCol(); ++col)
        width += GetColumnWidth(col);
    for (int row = range.GetMinRow(); row <= range.GetMaxRow(); ++row)
        height += GetRowHeight(row);
    rect->left = origin.x;
    rect->top = origin.y;
    rect->right = origin.x + width - 1;
    rect->bottom = origin.y + height - 1;
    return TRUE;
}

// The two axes are looked up separately, so one index can be -1 while the other is good.
// OnDragOver relies on this to find the column under a heading.
CCellID CGridCtrl::GetCellFromPt(CPoint point, BOOL allow_fixed) {
    const CCellID top_left = GetTopleftNonFixedCell();
    if (!allow_fixed && !IsValid(top_left))
        return CCellID(-1, -1);
    // The row or column under `pos` along one axis: fixed ones only when allowed, scrollable ones
    // from the first shown; -1 off the grid.
    auto index_at = [allow_fixed](int pos, int fixed_extent, int fixed_count, int first, int count, auto extent) {
        if (pos < 0)
            return -1;
        if (pos < fixed_extent) {
            if (!allow_fixed)
                return -1;
            int edge = 0, i = 0;
            for (; i < fixed_count; ++i) {
                edge += extent(i);
                if (edge > pos)
                    break;
            }
            return i;
        }
        int edge = fixed_extent, i = first;
        for (; i < count; ++i) {
            edge += extent(i);
            // A pixel on the boundary belongs to the next cell: after a fixed band of 40, a column
            // 60 wide holds 40 to 99, and 100 falls to its neighbour. Columns of zero width never
            // pass this test and so are never hit.
            if (edge > pos)
                break;
        }
        return i < count ? i : -1;
    };
    CCellID cell;
    cell.col = index_at(point.x, GetFixedColumnWidth(), m_nFixedCols, top_left.col, m_nCols,
                        [this](int col) { return GetColumnWidth(col); });
    cell.row = index_at(point.y, GetFixedRowHeight(), m_nFixedRows, top_left.row, m_nRows,
                        [this](int row) { return GetRowHeight(row); });
    return cell;
}

// The rectangle starts at 0,0 and so takes in the fixed bands, though the returned range holds
// scrolling cells only. Without a window the client size is zero.
CCellRange CGridCtrl::GetVisibleNonFixedCellRange(RECT* rect, BOOL force, BOOL include_partial) {
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    const CCellID top_left = GetTopleftNonFixedCell(force);

    // The last row (column) shown from `first` on and where the shown ones end (`end`, from the
    // fixed band's edge); one cut by the client edge counts only with include_partial.
    auto last_shown = [include_partial](int first, int count, int edge, auto size_of, int& end) {
        int last = count - 1;
        for (int i = first; i >= 0 && i < count; ++i) {
            const int next = end + size_of(i);
            if (next >= edge) {
                // With a band edge of 40, columns 60 wide and a client edge of 200, the ends run
                // 100, 160, 220. The third column is cut: with include_partial it is the last and
                // `end` becomes 200, without it the second is the last and `end` stays 160. A cell
                // ending exactly on the edge counts as whole.
                last = next == edge || include_partial ? i : i - 1;
                if (last == i)
                    end = edge;
                break;
            }
            end = next;
        }
        return last;
    };
    int bottom = GetFixedRowHeight(), right = GetFixedColumnWidth();
    int last_row = last_shown(top_left.row, m_nRows, client.bottom, [this](int row) { return GetRowHeight(row); },
                              bottom);
    int last_col = last_shown(top_left.col, m_nCols, client.right, [this](int col) { return GetColumnWidth(col); },
                              right);
    last_row = std::min(last_row, m_nRows - 1);
    last_col = std::min(last_col, m_nCols - 1);
    if (rect)
        *rect = CRect(0, 0, right, bottom);
    return CCellRange(top_left.row, top_left.col, last_row, last_col);
}

CCellRange CGridCtrl::GetVisibleFixedCellRange(RECT* rect, BOOL force) {
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    const CCellID top_left = GetTopleftNonFixedCell(force);
    // The rows are those of the scrolling area beside the fixed columns; the heading rows add
    // their height here but are not part of the returned range.
    int bottom = GetFixedRowHeight(), last_row = m_nRows - 1;
    for (int row = top_left.row; row >= 0 && row < m_nRows; ++row) {
        bottom += GetRowHeight(row);
        if (bottom >= client.bottom) {
            last_row = row;
            break;
        }
    }
    int right = 0, last_col = m_nFixedCols;
    for (int col = 0; col < m_nFixedCols; ++col) {
        right += GetColumnWidth(col);
        if (right >= client.right) {
            last_col = col;
            break;
        }
    }
    last_row = std::min(last_row, m_nRows - 1);
    last_col = std::min(last_col, m_nCols - 1);
    if (rect)
        *rect = CRect(0, 0, right, bottom);
    return CCellRange(top_left.row, 0, last_row, last_col);
}

// Starts from the range with cut cells included and takes off the last row or column when it
// doesn't fit whole.
CCellRange CGridCtrl::GetUnobstructedNonFixedCellRange(BOOL force) {
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    CCellRange range = GetVisibleNonFixedCellRange(nullptr, force, TRUE);
    CRect last;
    // The cell's bottom is its last pixel while the client's is one past the end. In a client 200
    // high, a row covering 180 to 199 stays and one covering 181 to 200 goes.
    if (range.GetMaxRow() > 0 && GetCellRect(range.GetMaxRow(), range.GetMinCol(), &last) &&
        last.bottom >= client.bottom)
        range.SetMaxRow(range.GetMaxRow() - 1);
    if (range.GetMaxCol() > 0 && GetCellRect(range.GetMinRow(), range.GetMaxCol(), &last) &&
        last.right >= client.right)
        range.SetMaxCol(range.GetMaxCol() - 1);
    return range;
}

BOOL CGridCtrl::IsCellVisible(int row, int col) {
    if (!::IsWindow(GetSafeHwnd()) || !IsValid(row, col))
        return FALSE;
    const CCellID top_left = GetTopleftNonFixedCell();
    if ((col >= m_nFixedCols && col < top_left.col) || (row >= m_nFixedRows && row < top_left.row))
        return FALSE;
    CRect client;
    GetClientRect(&client);
    // Walks from the first shown cell to the wanted one. With m_bAutoHideFragmentaryCell the whole
    // cell must fit, otherwise it is enough that it starts before the limit: a cell at 180 and 40
    // wide against a limit of 200 fails the first way and passes the second.
    auto fits = [this](int first, int last, int start, int limit, bool columns) {
        int pos = start;
        for (int i = first; i <= last; ++i) {
            const int size = columns ? GetColumnWidth(i) : GetRowHeight(i);
            if (m_bAutoHideFragmentaryCell) {
                pos += size;
                if (pos > limit)
                    return false;
            } else {
                if (pos >= limit)
                    return false;
                pos += size;
            }
        }
        return true;
    };
    const bool fixed_col = col < m_nFixedCols, fixed_row = row < m_nFixedRows;
    if (!fits(fixed_col ? 0 : top_left.col, col, fixed_col ? 0 : GetFixedColumnWidth(), client.right, true))
        return FALSE;
    if (!fits(fixed_row ? 0 : top_left.row, row, fixed_row ? 0 : GetFixedRowHeight(), client.bottom, false))
        return FALSE;
    return TRUE;
}

CPoint CGridCtrl::GetPointClicked(int row, int col, const CPoint& point) {
    CPoint origin;
    // A cell without an origin yields (0, 0), the same answer as a click on the cell's top left
    // pixel.
    if (!GetCellOrigin(row, col, &origin))
        return CPoint(0, 0);
    return CPoint(point.x - origin.x, point.y - origin.y);
}

BOOL CGridCtrl::MouseOverColumnResizeArea(CPoint& point) {
    return MouseOverResizeArea(false, point);
}

BOOL CGridCtrl::MouseOverRowResizeArea(CPoint& point) {
    return MouseOverResizeArea(true, point);
}

// One test serves both directions, with `rows` choosing which axis is measured. Outside the fixed
// band the cursor is also set back to the arrow.
BOOL CGridCtrl::MouseOverResizeArea(bool rows, const CPoint& point) {
    // A row's edge is taken in the fixed columns, a column's in the fixed rows.
    if ((rows ? point.x : point.y) >= (rows ? GetFixedColumnWidth() : GetFixedRowHeight())) {
        ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return FALSE;
    }
    const CCellID cell = GetCellFromPt(point, TRUE);
    CPoint origin;
    if (!GetCellOrigin(cell, &origin))
        return FALSE;
    const int along = rows ? point.y : point.x, start = rows ? origin.y : origin.x;
    const int index = rows ? cell.row : cell.col;
    const int end = start + (rows ? GetRowHeight(cell.row) : GetColumnWidth(cell.col));
    // Both sides of a border count. With a capture range of 3 and a column from 100 to 160, x from
    // 100 to 102 and from 158 to 159 hit. The near edge of index 0 is left out because nothing
    // precedes it to be resized.
    return (along - start < m_nResizeCaptureRange && index != 0) || end - along < m_nResizeCaptureRange;
}

// ---- Invalidation ----

void CGridCtrl::Refresh() {
    if (::IsWindow(GetSafeHwnd()) && m_bAllowDraw)
        Invalidate();
}

BOOL CGridCtrl::InvalidateCellRect(int row, int col) {
    if (!::IsWindow(GetSafeHwnd()) || !m_bAllowDraw || !IsValid(row, col))
        return FALSE;
    CRect rect;
    if (!GetCellRect(row, col, &rect))
        return FALSE;
    // InvalidateRect leaves out the right and bottom edges, and the grid lines lie on the cell's
    // last pixels; without the extra pixel they would not be repainted.
    rect.right++;
    rect.bottom++;
    InvalidateRect(&rect, TRUE);
    return TRUE;
}

BOOL CGridCtrl::InvalidateCellRect(const CCellRange& range) {
    if (!::IsWindow(GetSafeHwnd()) || !m_bAllowDraw || !IsValid(range))
        return FALSE;
    CRect rect;
    if (!GetCellRangeRect(range, &rect))
        return FALSE;
    rect.right++;
    rect.bottom++;
    InvalidateRect(&rect, TRUE);
    return TRUE;
}

// ---- Painting ----

BOOL CGridCtrl::OnEraseBkgnd(CDC*) {
    // Reporting the background as erased stops the system from filling the window first, which
    // would flicker; EraseBkgnd fills the zones during the paint instead.
    return TRUE;
}

// Makes the paint buffer on first use and afterwards only lets it grow. On failure the members
// keep their earlier state and OnPaint draws straight to the window.
bool CGridCtrl::EnsureMemBitmap(CDC* dc, int cx, int cy) {
    if (!m_pMemDC) {
        auto mem = std::make_unique<CDC>();
        if (!mem->CreateCompatibleDC(dc))
            return false;
        m_pMemDC = std::move(mem);
    }
    if (m_pMemBitmap && cx <= m_szMemBitmap.cx && cy <= m_szMemBitmap.cy)
        return true;
    // Each side keeps its larger value, so shrinking in one direction loses nothing: an 800 by 600
    // buffer asked for 900 by 500 becomes 900 by 600.
    const int w = std::max(cx, static_cast<int>(m_szMemBitmap.cx));
    const int h = std::max(cy, static_cast<int>(m_szMemBitmap.cy));
    auto bitmap = std::make_unique<CBitmap>();
    // An empty client area still gets a bitmap one pixel in size, as a zero size would not give a
    // usable one.
    if (!bitmap->CreateCompatibleBitmap(dc, std::max(w, 1), std::max(h, 1)))
        return false;
    m_pMemBitmap = std::move(bitmap);
    m_szMemBitmap = CSize(w, h);
    return true;
}

void CGridCtrl::OnPaint() {
    // Must be built even when drawing is off: its BeginPaint validates the update region, and
    // without that the system would keep sending WM_PAINT.
    CPaintDC dc(this);
    // With drawing off the window keeps what it shows: no empty buffer is copied over it.
    if (!m_bAllowDraw)
        return;
    CRect client;
    GetClientRect(&client);
    if (!m_bDoubleBuffer || !EnsureMemBitmap(&dc, client.Width(), client.Height())) {
        OnDraw(&dc);
        return;
    }
    const CRect update = dc.m_ps.rcPaint;
    // This selection has to last until after the BitBlt below, which reads from the bitmap; the
    // inner block undoes only the clipping.
    ScopedSelectObject keep_bitmap(*m_pMemDC, *m_pMemBitmap);
    {
        // Drawing is clipped to the update rectangle, and only that is copied out.
        ScopedSaveDC saved(*m_pMemDC);
        m_pMemDC->IntersectClipRect(&update);
        OnDraw(m_pMemDC.get());
    }
    dc.BitBlt(update.left, update.top, update.Width(), update.Height(), m_pMemDC.get(), update.left, update.top,
              SRCCOPY);
}

void CGridCtrl::EraseBkgnd(CDC* dc) {
    CRect clip;
    if (dc->GetClipBox(&clip) == ERROR)
        return;
    CRect visible;
    // Cut cells are included, so when the cells reach the client edge the rectangle ends exactly
    // there and no empty zone is left on that side.
    GetVisibleNonFixedCellRange(&visible, FALSE, TRUE);
    const int fixed_width = GetFixedColumnWidth(), fixed_height = GetFixedRowHeight();

    if (clip.left < fixed_width && clip.top < fixed_height)
        GridFillZone(dc, clip.left, clip.top, fixed_width, fixed_height, m_cellFixedRowColDef.GetBackClr());
    if (clip.left < fixed_width && clip.top < visible.bottom)
        GridFillZone(dc, clip.left, clip.top, fixed_width, visible.bottom, m_cellFixedColDef.GetBackClr());
    if (clip.top < fixed_height && clip.right > fixed_width && clip.left < visible.right)
        GridFillZone(dc, fixed_width - 1, clip.top, visible.right, fixed_height, m_cellFixedRowDef.GetBackClr());
    CRect cells;
    if (cells.IntersectRect(visible, clip)) {
        // Keeps the cell background out of the fixed bands, since `visible` starts at 0,0 and
        // covers them too.
        cells.left = std::max(static_cast<int>(cells.left), fixed_width);
        cells.top = std::max(static_cast<int>(cells.top), fixed_height);
        GridFillZone(dc, cells.left, cells.top, cells.right, cells.bottom, m_cellDefault.GetBackClr());
    }
    // The empty area right of the last column takes the clip's full height, and the one below the
    // last row stops at visible.right, so the two fills don't overlap.
    if (visible.right < clip.right)
        GridFillZone(dc, visible.right, clip.top, clip.right, clip.bottom, GetGridBkColor());
    if (visible.bottom < clip.bottom && clip.left < visible.right)
        GridFillZone(dc, clip.left, visible.bottom, visible.right, clip.bottom, GetGridBkColor());
}

void CGridCtrl::DrawCells(CDC* dc, const CRect& clip, const CCellRange& visible) {
    auto draw = [this, dc](int row, int col, const CRect& rect) {
        if (CGridCellBase* cell = GetCell(row, col)) {
            cell->SetCoords(row, col);
            cell->Draw(dc, row, col, rect, TRUE);
        }
    };
    // One band of rows by one band of columns, rectangles edge to edge; `clipped` stops at the
    // clip box, skipping rows and columns wholly outside it.
    auto band = [&](int first_row, int last_row, int top, int first_col, int last_col, int left, bool clipped) {
        CRect rect;
        // Starts one pixel before the band so the first step lands on its edge: with a top of 20
        // and a height of 18 the first row covers 20 to 37 and the next starts at 38. Hidden rows
        // are skipped without moving this position.
        rect.bottom = top - 1;
        for (int row = first_row; row <= last_row; ++row) {
            const int height = GetRowHeight(row);
            if (height <= 0)
                continue;
            rect.top = rect.bottom + 1;
            rect.bottom = rect.top + height - 1;
            if (clipped && rect.top > clip.bottom)
                break;
            if (clipped && rect.bottom < clip.top)
                continue;
            rect.right = left - 1;
            for (int col = first_col; col <= last_col; ++col) {
                const int width = GetColumnWidth(col);
                if (width <= 0)
                    continue;
                rect.left = rect.right + 1;
                rect.right = rect.left + width - 1;
                if (clipped && rect.left > clip.right)
                    break;
                if (clipped && rect.right < clip.left)
                    continue;
                draw(row, col, rect);
            }
        }
    };
    const int fixed_width = GetFixedColumnWidth(), fixed_height = GetFixedRowHeight();
    // The corner where the fixed rows and columns meet is drawn in full; the three bands after it
    // stop at the clip box.
    band(0, m_nFixedRows - 1, 0, 0, m_nFixedCols - 1, 0, false);
    band(visible.GetMinRow(), visible.GetMaxRow(), fixed_height, 0, m_nFixedCols - 1, 0, true);
    band(0, m_nFixedRows - 1, 0, visible.GetMinCol(), visible.GetMaxCol(), fixed_width, true);
    band(visible.GetMinRow(), visible.GetMaxRow(), fixed_height, visible.GetMinCol(), visible.GetMaxCol(),
         fixed_width, true);
}

void CGridCtrl::DrawGridLines(CDC* dc, const CRect& visible_rect, const CCellRange& visible) {
    // The colour is read again at each paint and kept in the member, because RedrawCell draws its
    // lines with it between paints.
    m_crGridLineColour = QV_GetSysColor("GridLine", kGridLineThemeDefault);
    CPen pen(PS_SOLID, 0, m_crGridLineColour);
    dc->SelectObject(&pen);
    const int fixed_width = GetFixedColumnWidth(), fixed_height = GetFixedRowHeight();
    if (m_nGridLines == GVL_VERT || m_nGridLines == GVL_BOTH) {
        int x = fixed_width;
        for (int col = visible.GetMinCol(); col >= 0 && col <= visible.GetMaxCol(); ++col) {
            const int width = GetColumnWidth(col);
            if (width <= 0)
                continue;
            x += width;
            // The line takes the last pixel of the column, the same one GetCellRect reports as its
            // right edge: a column 60 wide after a band of 40 gets its line at x 99.
            dc->MoveTo(x - 1, fixed_height);
            dc->LineTo(x - 1, visible_rect.bottom);
        }
    }
    if (m_nGridLines == GVL_HORZ || m_nGridLines == GVL_BOTH) {
        int y = fixed_height;
        for (int row = visible.GetMinRow(); row >= 0 && row <= visible.GetMaxRow(); ++row) {
            const int height = GetRowHeight(row);
            if (height <= 0)
                continue;
            y += height;
            dc->MoveTo(fixed_width, y - 1);
            dc->LineTo(visible_rect.right, y - 1);
        }
    }
    // The local pen must not be selected in the DC when it is destroyed, so a stock pen takes its
    // place.
    dc->SelectStockObject(NULL_PEN);
}

void CGridCtrl::DrawBorder(CDC* dc) {
    if (m_crBorder == GRID_NO_BORDER)
        return;
    CRect client;
    GetClientRect(&client);
    CPen pen(PS_SOLID, 1, m_crBorder);
    ScopedSelectObject keep(*dc, pen);
    dc->MoveTo(client.left, client.top);
    // The client's right and bottom lie one past the last pixel, hence the -1. LineTo leaves out
    // its end point, but each following line starts there, and the last one ends where the first
    // began.
    dc->LineTo(client.right - 1, client.top);
    dc->LineTo(client.right - 1, client.bottom - 1);
    dc->LineTo(client.left, client.bottom - 1);
    dc->LineTo(client.left, client.top);
}

// The order matters: backgrounds first, then cells, then the grid lines, which share the cells'
// last pixels and would be covered if drawn earlier, and the border on top.
void CGridCtrl::OnDraw(CDC* dc) {
    CRect clip;
    if (!m_bAllowDraw || !dc || dc->GetClipBox(&clip) == ERROR)
        return;
    EraseBkgnd(dc);
    GetTopleftNonFixedCell();
    CRect visible_rect;
    const CCellRange visible = GetVisibleNonFixedCellRange(&visible_rect, FALSE, TRUE);
    // In virtual mode the parent hears which cells are about to be drawn before DrawCells fetches
    // them, and a range of -1 after the drawing marks the end.
    if (m_bVirtualMode)
        SendCacheHintToParent(visible);
    DrawCells(dc, clip, visible);
    DrawGridLines(dc, visible_rect, visible);
    DrawBorder(dc);
    if (m_bVirtualMode)
        SendCacheHintToParent(CCellRange(-1, -1, -1, -1));
}

// Draws one cell at once, without waiting for WM_PAINT. A DC given by the caller is used and left
// alone; one obtained here is released here.
BOOL CGridCtrl::RedrawCell(int row, int col, CDC* dc) {
    if (!::IsWindow(GetSafeHwnd()) || !m_bAllowDraw)
        return FALSE;
    CRect rect;
    if (!GetCellRect(row, col, &rect))
        return FALSE;
    CDC* own = nullptr;
    if (!dc) {
        own = GetDC();
        dc = own;
        if (!dc) {
            // With no DC to draw on, the cell is left to the next paint and the call still counts
            // as done.
            rect.right++;
            rect.bottom++;
            InvalidateRect(&rect, TRUE);
            return TRUE;
        }
    }
    BOOL result = TRUE;
    if (CGridCellBase* cell = GetCell(row, col)) {
        cell->SetCoords(row, col);
        result = cell->Draw(dc, row, col, rect, TRUE);
        // The cell's rectangle includes the pixels of its grid lines, so they are drawn again
        // after it. Fixed cells get none, just as DrawGridLines begins after the fixed bands.
        if (!IsCellFixed(row, col)) {
            CPen pen(PS_SOLID, 0, m_crGridLineColour);
            ScopedSelectObject keep(*dc, pen);
            if (m_nGridLines == GVL_HORZ || m_nGridLines == GVL_BOTH) {
                dc->MoveTo(rect.left, rect.bottom);
                // LineTo stops short of its end point, so the extra 1 is what colours the corner
                // pixel.
                dc->LineTo(rect.right + 1, rect.bottom);
            }
            if (m_nGridLines == GVL_VERT || m_nGridLines == GVL_BOTH) {
                dc->MoveTo(rect.right, rect.top);
                dc->LineTo(rect.right, rect.bottom + 1);
            }
        }
    }
    if (own)
        ReleaseDC(own);
    return result;
}

BOOL CGridCtrl::RedrawRow(int row) {
    return RedrawLine(m_nCols, [row](int i) { return CCellID(row, i); });
}

BOOL CGridCtrl::RedrawColumn(int col) {
    return RedrawLine(m_nRows, [col](int i) { return CCellID(i, col); });
}

BOOL CGridCtrl::RedrawLine(int count, const std::function<CCellID(int)>& cell_at) {
    if (!::IsWindow(GetSafeHwnd()))
        return FALSE;
    // One DC for the whole line.
    CDC* dc = GetDC();
    BOOL all = TRUE;
    // RedrawCell stands before `&& all` so that a failed cell doesn't stop the rest from being
    // drawn. One scrolled-out cell is enough to make the result FALSE. If GetDC failed, each cell
    // gets a null DC and looks for its own.
    for (int i = 0; i < count; ++i)
        all = RedrawCell(cell_at(i), dc) && all;
    if (dc)
        ReleaseDC(dc);
    return all;
}

// ---- Focus ----

void CGridCtrl::OnSetFocus(CWnd* old) {
    // Gaining or losing focus repaints the selected cells only when the selection isn't set to
    // stay shown without focus.
    if (!m_bShowSelectWhenLoseFocus)
        InvalidateCellRect(GetSelectedCellRange());
    CWnd::OnSetFocus(old);
}

void CGridCtrl::OnKillFocus(CWnd* next) {
    if (!m_bShowSelectWhenLoseFocus)
        InvalidateCellRect(GetSelectedCellRange());
    CWnd::OnKillFocus(next);
}

// ---- Blinking ----

void CGridCtrl::OnTimer(UINT_PTR id) {
    if (id == GRID_TIMER_BLINK) {
        OnTimerShowTextChange();
        return;
    }
    if (id == GRID_TIMER_AUTOSCROLL) {
        OnAutoScrollTimer();
        return;
    }
    CWnd::OnTimer(id);
}

void CGridCtrl::OnTimerShowTextChange() {
    if (!m_bBlinkEnable) {
        KillTimer(GRID_TIMER_BLINK);
        m_bBlinkTimerRunning = FALSE;
        return;
    }
    // In virtual mode only the shown cells are visited, which avoids fetching every cell of the
    // grid at each tick; otherwise cells scrolled out of view count down as well.
    const CCellRange range =
        m_bVirtualMode ? GetVisibleNonFixedCellRange(nullptr, FALSE, TRUE) : CCellRange(0, 0, m_nRows - 1, m_nCols - 1);
    for (int row = range.GetMinRow(); row >= 0 && row <= range.GetMaxRow(); ++row) {
        for (int col = range.GetMinCol(); col >= 0 && col <= range.GetMaxCol(); ++col) {
            CGridCellBase* cell = GetCell(row, col);
            if (!cell || !(cell->GetState() & GVIS_BLINK) || cell->GetBlinkStep() <= 0)
                continue;
            // Counts down one step per tick, with anything above GV_BLINK_STEPS brought down to
            // it. A cell at 1 goes to 0 and is repainted once more, and later ticks pass it by.
            cell->SetBlinkStep(std::min(cell->GetBlinkStep() - 1, GV_BLINK_STEPS));
            InvalidateCellRect(row, col);
        }
    }
    // Setting a timer with the same id replaces the running one, so this starts a fresh interval
    // and doesn't add a second timer.
    SetTimer(GRID_TIMER_BLINK, GRID_BLINK_INTERVAL);
    m_bBlinkTimerRunning = TRUE;
}

// ---- Cell tips ----

BOOL CGridCtrl::PreTranslateMessage(MSG* msg) {
    // A shown tip sees the grid's messages first, so clicks and keys on it reach the grid.
    if (msg->message != WM_LBUTTONDOWN && m_pTipWnd && m_pTipWnd->GetSafeHwnd() && m_pTipWnd->IsWindowVisible() &&
        m_pTipWnd->PreTranslateMessage(msg))
        return TRUE;
    // Window drag: a press anywhere on the grid grabs the grid window as a caption would.
    if (m_bFullDrag && msg->hwnd == GetSafeHwnd()) {
        if (msg->message == WM_LBUTTONDOWN) {
            // The message carries client coordinates, but the non-client message sent below
            // expects screen ones.
            CPoint screen(msg->lParam);
            ClientToScreen(&screen);
            SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
            return TRUE;
        }
        // Double clicks are swallowed because the system would take one on a caption as a request
        // to maximise or restore the window.
        if (msg->message == WM_LBUTTONDBLCLK || msg->message == WM_NCLBUTTONDBLCLK)
            return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

CSize CGridCtrl::GetTipMargins(CPoint point) {
    const CCellID cell = GetCellFromPt(point, TRUE);
    if (!IsValid(cell) || m_nRows == 0 || m_nCols == 0)
        return CSize(kGridTipDefaultMargin, kGridTipDefaultMargin);
    // The margins come from row 0 and column 0, whichever cell is under the point: a first column
    // 100 wide and a first row 20 high give 20 and 4.
    return CSize(GetColumnWidth(0) / 5, GetRowHeight(0) / 5);
}

void CGridCtrl::ShowCellTip(CPoint point) {
    const CCellID id = GetCellFromPt(point, TRUE);
    CGridCellBase* cell = IsValid(id) ? GetCell(id.row, id.col) : nullptr;
    // This reads m_bTitleTips as the previous call left it, so it has to come before the
    // assignment below. In virtual mode a cell is therefore not told of the mouse if the last
    // point was outside the inner area.
    if (cell && (!m_bVirtualMode || m_bTitleTips))
        cell->OnMouseOver();

    m_bTitleTips = TRUE;
    const CSize margins = GetTipMargins(point);
    CRect inner;
    GetClientRect(&inner);
    inner.DeflateRect(margins.cx, margins.cy);
    // The point must lie strictly inside the client area shrunk by the margins, so nearing the
    // grid's edge hides the tip before the mouse leaves.
    const bool inside =
        point.x > inner.left && point.x < inner.right && point.y > inner.top && point.y < inner.bottom;
    const bool have_tip = m_pTipWnd && m_pTipWnd->GetSafeHwnd();
    if (!inside) {
        m_bTitleTips = FALSE;
        if (have_tip)
            m_pTipWnd->Hide();
    }
    if (m_bTitleTips && cell && have_tip) {
        if (cell->GetState() & GVIS_SHOWTIP) {
            const std::string text = cell->GetTipText();
            const std::string title = cell->GetTipTitle();
            CRect rect;
            // The rectangle only helps decide whether a tip is due; the tip itself is placed by
            // the mouse point. No tip is opened while the right button is down or the cell is
            // being edited.
            if (!text.empty() && !m_bRMouseButtonDown && !cell->IsEditing() && GetCellRect(id, &rect) &&
                cell->GetTipTextRect(&rect))
                m_pTipWnd->Show(point, text.c_str(), title.c_str(), CXTipWnd::E_TITLE_AUTO);
        } else {
            m_pTipWnd->Hide();
        }
    }
    m_LastMousePoint = point;
}
