// The view table: view lookup, closing views with their cells, and the positioning pass.
#include "controls/layout/splitter.h"

#include "platform/afx/view.h"

// Keeps a tree of cells, where a cell holds either a child table or a view, and ties it to the
// owner window. Lookups such as FindCell, GetViews and GetFirstView descend into child tables, row
// by row. RecalcLayout opens one deferred batch, and PositionViews passes it down by reference
// while each nested table fits its rows and columns to the rectangle it was given. Closing and
// activating views goes through the owner; without one, both are skipped.
CSSplitterGrid::~CSSplitterGrid() = default;

CSSplitter::CSSplitter(CSSplitterOwner* owner, CSSplitter* parent) : CSBaseSplitter(parent), m_pOwner(owner) {
    CSSplitter::Init();
}

CSSplitter::~CSSplitter() {
    // The base destructors would free the cells without closing their views.
    CSSplitter::RemoveAll();
}

// The casts in this file expect cells of this type; a cell of another type counts as one without a
// view.
CSBaseTableGrid* CSSplitter::NewGrid() {
    return new CSSplitterGrid;
}

// The child shares the owner, so views at any depth are closed and activated through the same
// window.
CSBaseTable* CSSplitter::NewChildTable() {
    return new CSSplitter(m_pOwner, this);
}

void CSSplitter::ClearGrid(int row, int column) {
    auto* cell = dynamic_cast<CSSplitterGrid*>(GetGrid(row, column));
    if (cell && cell->GetView()) {
        // Still in its cell while it closes, so that closing the active view can hand the
        // activation on.
        if (m_pOwner)
            m_pOwner->DestroyView(cell->GetView());
        // The view may have freed itself with its window by now, so the cell drops its borrowed
        // pointer before the base step runs.
        cell->SetView(nullptr);
    }
    CSBaseSplitter::ClearGrid(row, column);
}

CView* CSSplitter::GetFirstView() {
    for (auto& row : m_rows) {
        for (CSBaseTableGrid* cell : row) {
            if (!cell)
                continue;
            if (auto* child = dynamic_cast<CSSplitter*>(cell->GetChildTable()))
                return child->GetFirstView();
            auto* leaf = dynamic_cast<CSSplitterGrid*>(cell);
            // The search ends at the first occupied cell: a leaf without a view gives null even if
            // later cells hold one.
            return leaf ? leaf->GetView() : nullptr;
        }
    }
    return nullptr;
}

void CSSplitter::SetActivePane(int row, int column) {
    SetActivePane(dynamic_cast<CSSplitterGrid*>(GetGrid(row, column)));
}

// A null cell is ignored, which the overload above relies on when its cast fails.
void CSSplitter::SetActivePane(CSSplitterGrid* cell) {
    if (cell && !cell->IsChildTable() && m_pOwner)
        m_pOwner->SetActivePane(cell->GetView());
}

// The outputs are written only on a hit. Row and column count within the table returned, not the
// root: a view in cell (0, 1) of a child table gives that child with 0 and 1, wherever the child
// sits.
CSSplitterGrid* CSSplitter::FindCell(CView* view, CSSplitter** table, int* row, int* column) {
    if (!view)
        return nullptr;
    for (int i = 0; i < GetRows(); ++i) {
        for (int j = 0; j < GetColumns(); ++j) {
            CSBaseTableGrid* cell = m_rows[i][j];
            if (!cell)
                continue;
            if (auto* child = dynamic_cast<CSSplitter*>(cell->GetChildTable())) {
                if (CSSplitterGrid* found = child->FindCell(view, table, row, column))
                    return found;
                continue;
            }
            auto* leaf = dynamic_cast<CSSplitterGrid*>(cell);
            if (leaf && leaf->GetView() == view) {
                if (table)
                    *table = this;
                if (row)
                    *row = i;
                if (column)
                    *column = j;
                return leaf;
            }
        }
    }
    return nullptr;
}

int CSSplitter::FindView(CView* view, CSSplitter** table, CSSplitterGrid** cell) {
    CSSplitterGrid* found = FindCell(view, table, nullptr, nullptr);
    if (found && cell)
        *cell = found;
    return found ? 1 : 0;
}

int CSSplitter::FindView(CView* view, CSSplitter** table, int& row, int& column) {
    return FindCell(view, table, &row, &column) ? 1 : 0;
}

void CSSplitter::GetViews(std::vector<CView*>& views) {
    for (auto& row : m_rows) {
        for (CSBaseTableGrid* cell : row) {
            if (!cell)
                continue;
            if (auto* child = dynamic_cast<CSSplitter*>(cell->GetChildTable())) {
                child->GetViews(views);
            } else if (auto* leaf = dynamic_cast<CSSplitterGrid*>(cell); leaf && leaf->GetView()) {
                views.push_back(leaf->GetView());
            }
        }
    }
}

int CSSplitter::GetViewCount() const {
    std::vector<CView*> views;
    const_cast<CSSplitter*>(this)->GetViews(views);
    return static_cast<int>(views.size());
}

void CSSplitter::RecalcLayout() {
    // The count is only a starting size; the system enlarges the batch if more windows are
    // deferred.
    HDWP batch = BeginDeferWindowPos(GetViewCount() + 3);
    PositionViews(batch);
    // Tested again because a failed deferral inside the pass leaves the batch null, and a null
    // batch must not be ended.
    if (batch)
        EndDeferWindowPos(batch);
}

void CSSplitter::PositionViews(HDWP& batch) {
    CalcRowsHeight();
    CalcColsWidth();
    const int space = m_pOwner ? m_pOwner->GetSpace() : 0;
    int top = m_rect.top;
    for (int i = 0; i < GetRows(); ++i) {
        int left = m_rect.left;
        for (int j = 0; j < GetColumns(); ++j) {
            const CRect rc(left, top, left + m_widths[j], top + m_heights[i]);
            left += m_widths[j];
            CSBaseTableGrid* cell = m_rows[i][j];
            if (!cell)
                continue;
            if (CSBaseTable* child = cell->GetChildTable()) {
                // Set before the child's pass, which computes its sizes from this rectangle. A
                // nested CSSplitter joins the running batch instead of opening its own.
                child->SetRect(rc);
                if (auto* nested = dynamic_cast<CSSplitter*>(child)) {
                    nested->PositionViews(batch);
                } else {
                    child->RecalcLayout();
                }
                continue;
            }
            auto* leaf = dynamic_cast<CSSplitterGrid*>(cell);
            CView* view = leaf ? leaf->GetView() : nullptr;
            if (!view || !view->m_hWnd)
                continue;
            // Leaves room for the gap and the one-pixel outline. With a space of 1, the cell (0,
            // 0, 100, 50) gives the view (2, 2, 99, 49), between outline lines at x = 1 and 99 and
            // y = 1 and 49.
            const CRect target(rc.left + space + 1, rc.top + space + 1, rc.right - space, rc.bottom - space);
            CRect now;
            ::GetWindowRect(view->m_hWnd, &now);
            // GetWindowRect answers in screen coordinates, while a child is positioned in its
            // parent's client coordinates.
            POINT origin{now.left, now.top};
            ::ScreenToClient(::GetParent(view->m_hWnd), &origin);
            if (CRect(origin, now.Size()) == target)
                continue;
            const UINT flags = SWP_NOACTIVATE | SWP_NOZORDER;
            if (batch) {
                // The returned handle replaces the old one, as it may differ. If it is null, this
                // view and those after it are moved directly.
                batch = DeferWindowPos(batch, view->m_hWnd, nullptr, target.left, target.top, target.Width(),
                                       target.Height(), flags);
            }
            if (!batch) {
                ::SetWindowPos(view->m_hWnd, nullptr, target.left, target.top, target.Width(), target.Height(),
                               flags);
            }
        }
        top += m_heights[i];
    }
}
