// CSBaseSplitter: the proportional table. Rows and columns keep their share of the table as
// ratios and are fitted to every new rectangle, while cells asking for a fixed height or width
// get it as long as more than 20 pixels and 1 percent of the proportions remain for the others.
// The view table, the view framework's tables, the chart's pane stack and the information bar
// derive from it.
#pragma once

#include <vector>

#include "controls/layout/base_table.h"
#include "platform/gfx/types.h"

// A proportional cell: bit 0 of the state marks the selected (active) cell, the other bits
// belong to derived cells; a fixed size of 0 or less in a direction means not fixed.
class QV_CONTROLS_API CSBaseSplitterGrid : public CSBaseTableGrid {
public:
    CSBaseSplitterGrid() = default;
    ~CSBaseSplitterGrid() override;

    void SetFixedSize(CSize size) { m_szFixed = size; }
    CSize GetFixedSize() const { return m_szFixed; }
    void SetState(BYTE state) { m_nState = state; }
    BYTE GetState() const { return m_nState; }
    int IsSelect() const { return m_nState & 1; }
    void Select(int select) { m_nState = static_cast<BYTE>(select ? (m_nState | 1) : (m_nState & ~1)); }

protected:
    BYTE m_nState = 0;
    CSize m_szFixed{0, 0};
};

class QV_CONTROLS_API CSBaseSplitter : public CSBaseTable {
public:
    explicit CSBaseSplitter(CSBaseTable* parent);
    ~CSBaseSplitter() override;

    // Refused (-1) unless the table has room beyond the minimum sizes of its rows (columns).
    int InsertRowBefore(int row, int height) override;
    int InsertColumnBefore(int column) override;
    void RemoveAll() override;
    // The current pixel sizes become the proportions.
    void AdjustLayout() override;
    // Fits the sizes to the rectangle, then places the child tables.
    void RecalcLayout() override;

protected:
    CSBaseTableGrid* NewGrid() override;
    CSBaseTable* NewChildTable() override;
    void Init() override;

    virtual void CalcRowsHeight();
    virtual void CalcColsWidth();
    virtual void CalcRowsHeightRatio();
    virtual void CalcColsWidthRatio();
    virtual int CalcGridFixedWidth(CSBaseSplitterGrid* cell);
    // With all_columns non-zero the table is fixed only when every column is.
    virtual int CalcFixedWidth(int all_columns);
    virtual int CalcGridFixedHeight(CSBaseSplitterGrid* cell);
    virtual int CalcFixedHeight(int all_rows);
    // For derived tables with draggable edges: a point within band pixels of the edge between two
    // rows (1) or columns (2) of this table arms the drag of that edge (tracking fields filled,
    // table set to this where given); 0 when no edge of this table is there.
    int HitEdge(CPoint point, CSBaseTable** table, int band);

    std::vector<double> m_rowRatios;     // one per row after AdjustLayout; empty: sizes stay as stored
    std::vector<double> m_columnRatios;  // one per column likewise

private:
    // The fitting shared by rows and columns: `cell_fixed(i)` is the fixed size of band i.
    template <typename FixedOf>
    static void FitBands(int available, const std::vector<double>& ratios, std::vector<int>& sizes,
                         FixedOf cell_fixed);
};
