// The named-pane table: cell names and rectangles, the layout that invalidates changed cells,
// look-up by name and by point, and the bars between rows and columns.
#include "pane/pane_splitter.h"

#include <cstdlib>

#include "pane/spt_base_view.h"

CQVPaneSplitterGrid::~CQVPaneSplitterGrid() = default;

CQVPaneSplitter::CQVPaneSplitter(CQVSptBaseView* owner, CSBaseTable* parent)
    : CSBaseSplitter(parent), m_pOwner(owner) {}

CQVPaneSplitter::~CQVPaneSplitter() {
    RemoveAll();
}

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
            left += m_widths[j];
            CSBaseTableGrid* cell = m_rows[i][j];
            if (!cell)
                continue;
            if (CSBaseTable* child = cell->GetChildTable()) {
                child->SetRect(rect);
                child->RecalcLayout();
                continue;
            }
            auto* pane = dynamic_cast<CQVPaneSplitterGrid*>(cell);
            if (!pane || pane->GetRect() == rect)
                continue;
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

int CQVPaneSplitter::FindGrid(const std::string& name, CQVPaneSplitter** table, int* row, int* column) {
    for (int i = 0; i < GetRows(); ++i) {
        for (int j = 0; j < GetColumns(); ++j) {
            if (CQVPaneSplitter* child = ChildOf(i, j)) {
                if (child->FindGrid(name, table, row, column))
                    return 1;
                continue;
            }
            CQVPaneSplitterGrid* cell = Leaf(i, j);
            if (!cell || cell->GetName() != name)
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

int CQVPaneSplitter::PtInGrid(CPoint point, CQVPaneSplitter** table, int* row, int* column) {
    for (int i = 0; i < GetRows(); ++i) {
        for (int j = 0; j < GetColumns(); ++j) {
            if (CQVPaneSplitter* child = ChildOf(i, j)) {
                if (child->PtInGrid(point, table, row, column))
                    return 1;
                continue;
            }
            CQVPaneSplitterGrid* cell = Leaf(i, j);
            if (!cell || !cell->GetRect().PtInRect(point))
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

int CQVPaneSplitter::EdgeNear(int pos, int start, const std::vector<int>& sizes) {
    int edge = start;
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        edge += sizes[i];
        if (std::abs(pos - edge) <= kBarHitBand)
            return static_cast<int>(i);
    }
    return -1;
}

int CQVPaneSplitter::HitTest(CPoint point, CSBaseTable** table, int outermost) {
    if (!IsValide() || !m_rect.PtInRect(point))
        return 0;
    // The bar between row and row + 1 (mode 1) or column and column + 1 (mode 2): the drag may
    // shrink either side down to its cells' minimum sizes.
    const int row = EdgeNear(point.y, m_rect.top, m_heights);
    if (row >= 0 && CanTrackY(row, true) && CanTrackY(row + 1, false)) {
        int edge = m_rect.top;
        for (int i = 0; i <= row; ++i)
            edge += m_heights[i];
        m_nTrackMode = 1;
        m_nTrackFirst = row;
        m_nTrackSecond = row + 1;
        m_ptTrackBegin = CPoint(point.x, edge);
        m_rcTrackLimit = CRect(m_rect.left, edge - GetTrackLimitY(row, true), m_rect.right,
                               edge + GetTrackLimitY(row + 1, false));
        if (table)
            *table = this;
        return 1;
    }
    const int column = EdgeNear(point.x, m_rect.left, m_widths);
    if (column >= 0 && CanTrackX(column, true) && CanTrackX(column + 1, false)) {
        int edge = m_rect.left;
        for (int j = 0; j <= column; ++j)
            edge += m_widths[j];
        m_nTrackMode = 2;
        m_nTrackFirst = column;
        m_nTrackSecond = column + 1;
        m_ptTrackBegin = CPoint(edge, point.y);
        m_rcTrackLimit = CRect(edge - GetTrackLimitX(column, true), m_rect.top,
                               edge + GetTrackLimitX(column + 1, false), m_rect.bottom);
        if (table)
            *table = this;
        return 2;
    }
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
