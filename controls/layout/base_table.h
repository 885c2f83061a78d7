// CSBaseTable: the geometry of every pane layout, a rectangle divided into rows and columns
// whose cells (CSBaseTableGrid) may hold child tables, to any depth. Knows no window. Layouts of
// other libraries derive from it: the order of the virtual operations and what the inherited
// ones do are their interface. UI thread of the layout's window.
#pragma once

#include <vector>

#include "controls/controls_export.h"
#include "platform/gfx/types.h"

class CSBaseTable;

// The neighbour that absorbs a removed cell.
enum MERGE_CELL_DIR : int {
    MERGE_CELL_LEFT = 0,
    MERGE_CELL_RIGHT = 1,
    MERGE_CELL_TOP = 2,
    MERGE_CELL_BOTTOM = 3,
};

// A cell: its minimum size and, unless it is a leaf, the child table it owns (freed by the
// table's ClearGrid, not by the cell).
class QV_CONTROLS_API CSBaseTableGrid {
public:
    CSBaseTableGrid() = default;
    virtual ~CSBaseTableGrid();
    // A copy would share the child table, which both would later free.
    CSBaseTableGrid(const CSBaseTableGrid&) = delete;
    CSBaseTableGrid& operator=(const CSBaseTableGrid&) = delete;

    void SetMinSize(CSize size) { m_szMin = size; }
    CSize GetMinSize() const { return m_szMin; }
    // Stores only: ownership of the child passes to the cell's table.
    void SetChildTable(CSBaseTable* child) { m_pChildTable = child; }
    CSBaseTable* GetChildTable() const { return m_pChildTable; }
    bool IsChildTable() const { return m_pChildTable != nullptr; }

protected:
    CSize m_szMin{20, 20};
    CSBaseTable* m_pChildTable = nullptr;
};

class QV_CONTROLS_API CSBaseTable {
public:
    explicit CSBaseTable(CSBaseTable* parent);
    virtual ~CSBaseTable();
    // Live tables are never copied: a copy would share and later free the same cells.
    CSBaseTable(const CSBaseTable&) = delete;
    CSBaseTable& operator=(const CSBaseTable&) = delete;

    // Inserts answer the index of the new row or column, -1 when refused (a negative index or
    // one beyond the current count); an empty table becomes 1 x 1 and answers 0.
    virtual int InsertRowBefore(int row, int height);
    virtual int InsertRowAfter(int row, int height);
    virtual int InsertColumnBefore(int column);
    virtual int InsertColumnAfter(int column);
    // Removals give the removed size to a neighbour and end with AdjustLayout only.
    virtual void RemoveRow(int row);
    virtual void RemoveColumn(int column);
    virtual void RemoveAll();
    // Removes one cell and keeps the grid regular by moving the rest into child tables.
    virtual void RemoveGrid(int row, int column, MERGE_CELL_DIR direction);
    // Folds child tables reduced to one cell into their holding cell.
    virtual void Optimize();
    virtual void Split(int rows, int columns);
    virtual bool Split(int row, int column, int rows, int columns);
    virtual void AdjustLayout();
    virtual void RecalcLayout();
    virtual void Resize(const CRect& rect);
    virtual CSize GetMinSize() const;

protected:
    // 0 none, 1 an edge between rows, 2 an edge between columns; `table` receives the derived
    // table that answered.
    virtual int HitTest(CPoint point, CSBaseTable** table, int outermost);
    virtual int HitTest(CPoint point, CSBaseTable** table);

public:
    virtual int HitTest(CPoint point);
    virtual CRect GetTrackLimitRect() const;
    virtual CPoint GetTrackBegin() const;
    virtual int StartTracking(CPoint point, CSBaseTable** table);
    virtual void StopTracking(CPoint point);

protected:
    virtual CSBaseTableGrid* NewGrid();
    virtual CSBaseTable* NewChildTable();
    virtual void Init();
    virtual void ClearGrid(int row, int column);
    virtual int CanTrackX(int column, bool far_edge) const;
    virtual int CanTrackY(int row, bool far_edge) const;
    virtual void CalcGridLimitX(CSBaseTableGrid* cell, int width, int& limit) const;
    virtual void CalcGridLimitY(CSBaseTableGrid* cell, int height, int& limit) const;

public:
    CSBaseTable* GetParent() const { return m_pParent; }
    void SetRect(const CRect& rect) { m_rect = rect; }
    CRect GetRect() const { return m_rect; }
    int GetRows() const { return static_cast<int>(m_rows.size()); }
    int GetColumns() const { return m_rows.empty() ? 0 : static_cast<int>(m_rows[0].size()); }
    bool IsValide() const { return GetRows() > 0 && GetColumns() > 0; }
    bool HasGrid(int row, int column) const;
    CSBaseTableGrid* GetGrid(int row, int column) const;
    // The leaf cell under a point, through the child tables; null on a row boundary or outside.
    CSBaseTableGrid* GetGrid(const CPoint& point) const;
    int GetRect(int row, int column, CRect& out) const;
    int GetRowHeight(int row);
    int GetColumnWidth(int column);
    void SetRowHeight(int row, int height);
    void SetColumnWidth(int column, int width);

protected:
    void RemoveChildTable(CSBaseTable* child);
    void OffsetX(int column, int delta, bool far_edge);
    void OffsetY(int row, int delta, bool far_edge);
    int GetTrackLimitX(int column, bool far_edge) const;
    int GetTrackLimitY(int row, bool far_edge) const;
    int GetRowMinHeight(int row) const;
    int GetColumnMinWidth(int column) const;
    int GetMinHeight() const;
    int GetMinWidth() const;

    CSBaseTable* m_pParent;
    CRect m_rect;
    std::vector<std::vector<CSBaseTableGrid*>> m_rows;  // owned cells, row by row
    std::vector<int> m_heights;
    std::vector<int> m_widths;
    int m_nTrackMode = 0;
    CRect m_rcTrackLimit;
    CPoint m_ptTrackBegin;
    int m_nTrackFirst = -1;
    int m_nTrackSecond = -1;

private:
    // Steps of RemoveGrid: the pieces a cut leaves, each a new child table.
    struct Piece {
        CSBaseTable* table;
        int size;  // height of a horizontal cut's piece, width of a vertical one's
    };
    CSBaseTable* MakePiece(std::vector<std::vector<CSBaseTableGrid*>> rows, std::vector<int> heights,
                           std::vector<int> widths, const CRect& rect);
    void CutRow(int row, int column, MERGE_CELL_DIR direction, std::vector<Piece>& pieces);
    void CutColumn(int row, int column, MERGE_CELL_DIR direction, std::vector<Piece>& pieces);
    int RowTop(int row) const;
    int ColumnLeft(int column) const;
};
