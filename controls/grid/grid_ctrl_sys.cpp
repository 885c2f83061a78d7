// The prepared grids: program defaults with equal-size expansion, and the single reusable cell
// through which a virtual grid hands out every cell.
#include "controls/grid/grid_ctrl_sys.h"

#include <algorithm>

#include "controls/grid/grid_cell_theme.h"
#include "controls/grid/grid_focus_internal.h"
#include "controls/layout/xscroll_bar.h"
#include "platform/ui/window.h"

IMPLEMENT_DYNCREATE(CGridCtrlSys, CGridCtrl)
IMPLEMENT_DYNCREATE(CGridCtrlNormal, CGridCtrl)
IMPLEMENT_DYNCREATE(CGridCtrlNormalSys, CGridCtrlSys)

namespace {

// A new cell of `cell_class` bound to `grid`; null for a class that makes no grid cell.
std::unique_ptr<CGridCellBase> GridSysMakeReusableCell(CRuntimeClass* cell_class, CGridCtrl* grid) {
    if (!cell_class || !cell_class->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase)))
        return nullptr;
    std::unique_ptr<CGridCellBase> cell(dynamic_cast<CGridCellBase*>(cell_class->CreateObject()));
    if (cell)
        cell->SetGrid(grid);
    return cell;
}

// The columns (rows) in [from, to) that one line scroll each passes: those with a size above 0,
// the others go by without a step of their own.
template <class SizeOf>
int GridSysLineSteps(int from, int to, SizeOf size_of) {
    int steps = 0;
    for (int i = std::max(from, 0); i < to; ++i)
        steps += size_of(i) > 0;
    return steps;
}

void GridSysSendLines(const CWnd& grid, UINT message, UINT code, int count) {
    for (int i = 0; i < count; ++i)
        grid.SendMessage(message, code, 0);
}

// Line scrolls that bring column (row) `want` to where `have` stands: one step per shown column
// (row) between them, since a zero-width one is passed by its neighbour's step.
void GridSysScrollLines(CGridCtrl& grid, int want_col, int have_col, int want_row, int have_row) {
    auto width = [&grid](int c) { return grid.GetColumnWidth(c); };
    auto height = [&grid](int r) { return grid.GetRowHeight(r); };
    GridSysSendLines(grid, WM_HSCROLL, SB_LINELEFT, GridSysLineSteps(want_col, have_col, width));
    GridSysSendLines(grid, WM_HSCROLL, SB_LINERIGHT, GridSysLineSteps(have_col, want_col, width));
    GridSysSendLines(grid, WM_VSCROLL, SB_LINEUP, GridSysLineSteps(want_row, have_row, height));
    GridSysSendLines(grid, WM_VSCROLL, SB_LINEDOWN, GridSysLineSteps(have_row, want_row, height));
}


// `total` split over `count` slots: every slot total / count, the rest one each from the first.
void GridSysEqualSizes(int total, int count, std::vector<int>& sizes) {
    const int each = total / count;
    sizes.assign(static_cast<size_t>(count), each);
    if (each > 0)
        for (int i = 0; i < total - count * each && i < count; ++i)
            sizes[static_cast<size_t>(i)]++;
}

}  // namespace

// ---- CGridCtrlSys ----

CGridCtrlSys::CGridCtrlSys(int rows, int cols, int fixed_rows, int fixed_cols)
    : CGridCtrl(rows, cols, fixed_rows, fixed_cols) {
    m_bListMode = TRUE;
    m_bSingleRowSelection = TRUE;
    m_bSingleColSelection = TRUE;
    m_bAllowDraw = TRUE;
    m_bEnableSelection = TRUE;
    m_bFixedRowSelection = TRUE;
    m_bFixedColumnSelection = TRUE;
    m_bAllowColumnResize = TRUE;
    m_bAllowRowResize = FALSE;
    m_bHandleTabKey = TRUE;
    m_bDoubleBuffer = TRUE;
    m_bHiddenColUnhide = TRUE;
    m_bHiddenRowUnhide = TRUE;
    m_bAllowColHide = FALSE;
    m_bAllowRowHide = FALSE;
    m_bAscending = TRUE;
    m_nSortColumn = -1;
    m_pfnCompare = nullptr;
    m_bTrackFocusCell = TRUE;
    m_bFrameFocus = TRUE;
    m_bDragRowMode = true;
    m_bAllowDragAndDrop = FALSE;
    m_nBarState = 0;
    m_MouseMode = MOUSE_NOTHING;
    m_nGridLines = GVL_NONE;
    m_bEditable = FALSE;
    m_bLMouseButtonDown = FALSE;
    m_bRMouseButtonDown = FALSE;
    m_bSortOnClick = FALSE;
    m_bTitleTips = FALSE;
    m_bWysiwygPrinting = FALSE;
    m_nAutoSizeColumnStyle = GVS_BOTH;
    m_nTimerID = 0;
    m_nTimerInterval = 25;
    m_nResizeCaptureRange = 3;
    m_pImageList = nullptr;
    m_pRtcDefault = RUNTIME_CLASS(CGridCellSys);
    // The cells the base constructor made take the themed class too, so a grid built with its
    // rows and columns draws like one filled later.
    for (int row = 0; row < GetRowCount(); ++row)
        for (int col = 0; col < GetColumnCount(); ++col)
            SetCellType(row, col, m_pRtcDefault);
}

void CGridCtrlSys::ExpandColumnsToFit(BOOL) {
    const int count = GetColumnCount();
    if (count == 0)
        return;
    if (m_nBarState & 0x1) {
        m_nBarState &= ~0x1;
        if (m_pHScrollBar && m_pHScrollBar->GetSafeHwnd())
            m_pHScrollBar->EnableWindow(FALSE);
    }
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    std::vector<int> widths;
    GridSysEqualSizes(client.Width(), count, widths);
    for (int col = 0; col < count; ++col)
        SetColumnWidth(col, widths[static_cast<size_t>(col)]);
    if (GetSafeHwnd() && m_bAllowDraw)
        Invalidate(TRUE);
    ResetScrollBars();
}

void CGridCtrlSys::ExpandRowsToFit(BOOL) {
    const int count = GetRowCount();
    if (count == 0)
        return;
    if (m_nBarState & 0x2) {
        m_nBarState &= ~0x2;
        if (m_pVScrollBar && m_pVScrollBar->GetSafeHwnd())
            m_pVScrollBar->EnableWindow(FALSE);
    }
    CRect client(0, 0, 0, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    std::vector<int> heights;
    GridSysEqualSizes(client.Height(), count, heights);
    for (int row = 0; row < count; ++row)
        SetRowHeight(row, heights[static_cast<size_t>(row)]);
    if (GetSafeHwnd() && m_bAllowDraw)
        Invalidate(TRUE);
    ResetScrollBars();
}

// ---- The single reusable cell ----

template <class GridBase>
CGridCtrlSingleCell<GridBase>::CGridCtrlSingleCell(int rows, int cols, int fixed_rows, int fixed_cols)
    : GridBase(rows, cols, fixed_rows, fixed_cols),
      m_pReusableCell(GridSysMakeReusableCell(this->m_pRtcDefault, this)) {}

template <class GridBase>
CGridCtrlSingleCell<GridBase>::~CGridCtrlSingleCell() = default;

template <class GridBase>
BOOL CGridCtrlSingleCell<GridBase>::SetDefaultCellType(CRuntimeClass* cell_class) {
    std::unique_ptr<CGridCellBase> cell = GridSysMakeReusableCell(cell_class, this);
    if (!cell || !CGridCtrl::SetDefaultCellType(cell_class))
        return FALSE;
    m_pReusableCell = std::move(cell);
    return TRUE;
}

template <class GridBase>
CGridCellBase* CGridCtrlSingleCell<GridBase>::GetCell(int row, int col) const {
    CGridCellBase* cell = CGridCtrl::GetCell(row, col);
    if (!cell || !this->GetVirtualMode() || !m_pReusableCell)
        return cell;
    *m_pReusableCell = *cell;
    return m_pReusableCell.get();
}

template <class GridBase>
BOOL CGridCtrlSingleCell<GridBase>::DeleteNonFixedRows() {
    if (!CGridCtrl::DeleteNonFixedRows())
        return FALSE;
    this->m_idTopLeftCell = CCellID(-1, -1);
    if (this->m_pVScrollBar)
        this->m_pVScrollBar->SetScrollPos(0, FALSE);
    if (this->m_pHScrollBar)
        this->m_pHScrollBar->SetScrollPos(0, FALSE);
    return TRUE;
}

template <class GridBase>
void CGridCtrlSingleCell<GridBase>::EnsureVisible(int row, int col) {
    if (this->m_bAllowDraw && this->IsValid(row, col))
        CGridCtrl::EnsureVisible(row, col);
}

template <class GridBase>
bool CGridCtrlSingleCell<GridBase>::EnsureTopLeftCell(int row, int col) {
    if (!this->m_bAllowDraw || !this->IsValid(row, col))
        return false;
    const GridFocusKeeper focus;
    const CCellRange visible = this->GetVisibleNonFixedCellRange(nullptr, TRUE, TRUE);
    GridSysScrollLines(*this, col, visible.GetMinCol(), row, visible.GetMinRow());
    EnsureVisible(row, col);
    focus.Restore();
    return true;
}

template <class GridBase>
bool CGridCtrlSingleCell<GridBase>::EnsureBottomRightCell(int row, int col) {
    if (!this->m_bAllowDraw || !this->IsValid(row, col))
        return false;
    const GridFocusKeeper focus;
    const CCellRange visible = this->GetVisibleNonFixedCellRange(nullptr, TRUE, TRUE);
    // Measured past the far edges: the cell's right (bottom) edge to the last visible one's.
    GridSysScrollLines(*this, col + 1, visible.GetMaxCol() + 1, row + 1, visible.GetMaxRow() + 1);
    CRect rect;
    if (!this->GetCellRect(row, col, &rect)) {
        focus.Restore();
        return false;
    }
    // Rows taller than the ones scrolled in leave room below the cell: scroll on while that
    // room would hold the cell again, and stop once a step no longer moves it (the top is
    // reached, or the cell sits in a fixed row).
    CRect client(0, 0, 0, 0);
    this->GetClientRect(&client);
    while (this->IsVisibleVScroll() && client.bottom - rect.bottom > this->GetRowHeight(row)) {
        this->SendMessage(WM_VSCROLL, SB_LINEUP, 0);
        CRect again;
        if (!this->GetCellRect(row, col, &again)) {
            focus.Restore();
            return false;
        }
        if (again == rect)
            break;
        rect = again;
    }
    focus.Restore();
    EnsureVisible(row, col);
    return true;
}

template class CGridCtrlSingleCell<CGridCtrl>;
template class CGridCtrlSingleCell<CGridCtrlSys>;
