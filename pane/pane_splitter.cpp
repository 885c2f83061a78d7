// The named-pane table: cell names and rectangles, the layout that invalidates changed cells,
// look-up by name and by point, and the bars between rows and columns.
#include "pane/pane_splitter.h"

#include "pane/spt_base_view.h"

// Divides a rectangle into rows and columns of named cells, where a cell may hold a further table
// of the same kind. RecalcLayout walks down the tree and stores the pixel rectangle of its leaves,
// and PtInGrid later answers from those stored rectangles, so a point look-up is as fresh as the
// last layout. Both look-ups share one depth-first walk, FirstLeaf, and differ in the test they
// hand it. Child tables take over the owner of their parent, so leaves at any depth are
// invalidated through the same view.
CQVPaneSplitterGrid::~CQVPaneSplitterGrid() = default;

CQVPaneSplitter::CQVPaneSplitter(CQVSptBaseView* owner, CSBaseTable* parent)
    : CSBaseSplitter(parent), m_pOwner(owner) {}

CQVPaneSplitter::~CQVPaneSplitter() {
    // Emptied here because a virtual call made from the base destructor would no longer reach this
    // class's ClearGrid.
    RemoveAll();
}

// Null for a missing cell, a cell of another class and a cell that holds a child table.
CQVPaneSplitterGrid* CQVPaneSplitter::Leaf(int row, int column) const {
    auto* cell = dynamic_cast<CQVPaneSplitterGrid*>(GetGrid(row, column));
    return cell && !cell->IsChildTable() ? cell : nullptr;
}

CQVPaneSplitter* CQVPaneSplitter::ChildOf(int row, int column) const {
    CSBaseTableGrid* cell = GetGrid(row, column);
    return cell ? dynamic_cast<CQVPaneSplitter*>(cell->GetChildTable()) : nullptr;
}

void CQVPaneSplitter::RecalcLayout() {
    CalcRowsHeight();
    CalcColsWidth();
    int top = m_rect.top;
    for (int i = 0; i < GetRows(); ++i) {
        int left = m_rect.left;
        for (int j = 0; j < GetColumns(); ++j) {
            const CRect rect(left, top, left + m_widths[j], top + m_heights[i]);
            // Advanced before the checks below, so a missing cell still takes up its column: from
            // left 10 with widths 100 and 60, the second cell spans 110 to 170 either way.
            left += m_widths[j];
            CSBaseTableGrid* cell = m_rows[i][j];
            if (!cell)
                continue;
            if (CSBaseTable* child = cell->GetChildTable()) {
                // The child places its own cells from this rectangle, so it has to be set before
                // the child's layout runs.
                child->SetRect(rect);
                child->RecalcLayout();
                continue;
            }
            auto* pane = dynamic_cast<CQVPaneSplitterGrid*>(cell);
            if (!pane || pane->GetRect() == rect)
                continue;
            // Called before SetRect: the pane still holds its old rectangle while the new one is
            // passed beside it.
            if (m_pOwner)
                m_pOwner->DrawSplitterGrid(nullptr, pane, rect);
            pane->SetRect(rect);
        }
        top += m_heights[i];
    }
}

void CQVPaneSplitter::SetGridName(int row, int column, const std::string& name) {
    if (auto* cell = dynamic_cast<CQVPaneSplitterGrid*>(GetGrid(row, column)))
        cell->SetName(name);
}

std::string CQVPaneSplitter::GetGridName(int row, int column) {
    auto* cell = dynamic_cast<CQVPaneSplitterGrid*>(GetGrid(row, column));
    return cell ? cell->GetName() : std::string();
}

CRect CQVPaneSplitter::GetGridRect(int row, int column) {
    auto* cell = dynamic_cast<CQVPaneSplitterGrid*>(GetGrid(row, column));
    return cell ? cell->GetRect() : CRect(0, 0, 0, 0);
}

// Row by row, left to right: a cell holding a child table is searched whole (search_child,
// the child's own virtual search) before the next cell; a leaf answers through matches.
template <typename SearchChild, typename Matches>
int CQVPaneSplitter::FirstLeaf(SearchChild search_child, Matches matches, CQVPaneSplitter** table, int* row,
                               int* column) {
    for (int i = 0; i < GetRows(); ++i) {
        for (int j = 0; j < GetColumns(); ++j) {
            if (CQVPaneSplitter* child = ChildOf(i, j)) {
                // The child has by then filled the out-pointers with itself and its own row and
                // column, so they are left alone here.
                if (search_child(*child))
                    return 1;
                continue;
            }
            CQVPaneSplitterGrid* cell = Leaf(i, j);
            if (!cell || !matches(*cell))
                continue;
            if (table)
                *table = this;
            if (row)
                *row = i;
            if (column)
                *column = j;
            return 1;
        }
    }
    return 0;
}

int CQVPaneSplitter::FindGrid(const std::string& name, CQVPaneSplitter** table, int* row, int* column) {
    return FirstLeaf(
        [&](CQVPaneSplitter& child) { return child.FindGrid(name, table, row, column); },
        [&](const CQVPaneSplitterGrid& cell) { return cell.GetName() == name; }, table, row, column);
}

int CQVPaneSplitter::PtInGrid(CPoint point, CQVPaneSplitter** table, int* row, int* column) {
    return FirstLeaf(
        [&](CQVPaneSplitter& child) { return child.PtInGrid(point, table, row, column); },
        [&](const CQVPaneSplitterGrid& cell) { return cell.GetRect().PtInRect(point) != FALSE; }, table, row,
        column);
}

// This table's own edges win over those of the tables nested in its cells.
int CQVPaneSplitter::HitTest(CPoint point, CSBaseTable** table, int outermost) {
    if (const int hit = HitEdge(point, table, kBarHitBand))
        return hit;
    return CSBaseSplitter::HitTest(point, table, outermost);
}

CSBaseTableGrid* CQVPaneSplitter::NewGrid() {
    return new CQVPaneSplitterGrid;
}

CSBaseTable* CQVPaneSplitter::NewChildTable() {
    return new CQVPaneSplitter(m_pOwner, this);
}

void CQVPaneSplitter::ClearGrid(int row, int column) {
    CSBaseTable::ClearGrid(row, column);
}
