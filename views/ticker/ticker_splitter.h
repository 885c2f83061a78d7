// CQVTickerSplitter: the information bar's grid, a proportional table whose cells remember their
// rectangle in bar coordinates so that the objects in them can draw and be hit there. UI thread of
// the bar.
#pragma once

#include "controls/layout/base_splitter.h"
#include "views/ticker/ticker_export.h"

class QV_TICKER_API CQVTickerSptGrid : public CSBaseSplitterGrid {
public:
    const CRect& GetCellRect() const { return m_rcCell; }
    void SetCellRect(const CRect& rect) { m_rcCell = rect; }

private:
    CRect m_rcCell{0, 0, 0, 0};
};

class QV_TICKER_API CQVTickerSplitter : public CSBaseSplitter {
public:
    explicit CQVTickerSplitter(CSBaseTable* parent) : CSBaseSplitter(parent) {}
    ~CQVTickerSplitter() override;

    // Sizes from the ratios and fixed cells, then every cell placed row by row from the top-left
    // corner; cells holding a grid lay that grid out inside themselves.
    void RecalcLayout() override;
    CQVTickerSptGrid* GetCell(int row, int column) const { return dynamic_cast<CQVTickerSptGrid*>(GetGrid(row, column)); }

protected:
    CSBaseTableGrid* NewGrid() override;
    CSBaseTable* NewChildTable() override;
};
