// The information bar's grid: placement of its cells.
#include "views/ticker/ticker_splitter.h"

CQVTickerSplitter::~CQVTickerSplitter() {
    // The qualified name fixes the call at compile time, so no virtual dispatch takes place during
    // destruction.
    CQVTickerSplitter::RemoveAll();
}

void CQVTickerSplitter::RecalcLayout() {
    // Both passes come first because the loops below read m_heights and m_widths by index.
    CalcRowsHeight();
    CalcColsWidth();
    int top = m_rect.top;
    for (int i = 0; i < GetRows(); ++i) {
        const int height = m_heights[static_cast<size_t>(i)];
        int left = m_rect.left;
        for (int j = 0; j < GetColumns(); ++j) {
            const int width = m_widths[static_cast<size_t>(j)];
            // Neighbours share an edge: from left 0, widths 100 and 50 give 0-100 and 100-150.
            const CRect cell(left, top, left + width, top + height);
            CSBaseTableGrid* grid = m_rows[static_cast<size_t>(i)][static_cast<size_t>(j)];
            if (grid && grid->IsChildTable()) {
                // The rectangle must be set before the recursive call, which starts placing from
                // its top-left corner.
                grid->GetChildTable()->SetRect(cell);
                grid->GetChildTable()->RecalcLayout();
            } else if (auto* ticker = dynamic_cast<CQVTickerSptGrid*>(grid); ticker && ticker->GetCellRect() != cell) {
                ticker->SetCellRect(cell);
            }
            left += width;
        }
        top += height;
    }
}

// RecalcLayout and GetCell cast to this type; a cell of another type would get no rectangle.
CSBaseTableGrid* CQVTickerSplitter::NewGrid() {
    return new CQVTickerSptGrid;
}

CSBaseTable* CQVTickerSplitter::NewChildTable() {
    return new CQVTickerSplitter(this);
}
