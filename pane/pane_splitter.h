// CQVPaneSplitter and CQVPaneSplitterGrid: the proportional table with which a view divides its
// client area into named panes without child windows. Each cell keeps its name and the pixel
// rectangle of the last layout; a layout invalidates only the cells whose rectangle changed.
// The table answers the bars between its rows and columns for dragging. UI thread of the
// owner view.
#pragma once

#include <string>
#include <vector>

#include "controls/layout/base_splitter.h"
#include "pane/pane_export.h"
#include "platform/gfx/types.h"

class CQVSptBaseView;

// A named pane. Cells are never copied: a copy would share the child table (see CSBaseTableGrid).
class QV_PANE_API CQVPaneSplitterGrid : public CSBaseSplitterGrid {
public:
    CQVPaneSplitterGrid() = default;
    ~CQVPaneSplitterGrid() override;

    void SetRect(const CRect& rect) { m_rect = rect; }
    CRect GetRect() const { return m_rect; }
    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }

protected:
    CRect m_rect;  // at the last layout of the table
    std::string m_strName;
};

class QV_PANE_API CQVPaneSplitter : public CSBaseSplitter {
public:
    // Half the width of the band around a bar that answers the hit test.
    static constexpr int kBarHitBand = 2;

    // The owner is borrowed and shared by every child table; parent is null for the root.
    CQVPaneSplitter(CQVSptBaseView* owner, CSBaseTable* parent);
    ~CQVPaneSplitter() override;

    // Fits the sizes, places the child tables and stores every leaf's rectangle, invalidating
    // (through the owner's DrawSplitterGrid with no DC) those that changed.
    void RecalcLayout() override;
    using CSBaseSplitter::HitTest;

    // Nothing (or an empty answer) where there is no cell.
    virtual void SetGridName(int row, int column, const std::string& name);
    virtual std::string GetGridName(int row, int column);
    virtual CRect GetGridRect(int row, int column);
    // The first leaf, row by row and depth-first, named exactly name (FindGrid) or whose stored
    // rectangle holds the point, right and bottom edges excluded (PtInGrid): 1 with the holding
    // table and the position in the non-null out-pointers; 0 leaves them untouched.
    virtual int FindGrid(const std::string& name, CQVPaneSplitter** table, int* row, int* column);
    virtual int PtInGrid(CPoint point, CQVPaneSplitter** table, int* row, int* column);

    CQVSptBaseView* GetOwner() const { return m_pOwner; }

protected:
    // A point within kBarHitBand of the edge between two rows (1) or columns (2) of this table
    // arms the drag of that edge; otherwise the child tables are asked.
    int HitTest(CPoint point, CSBaseTable** table, int outermost) override;
    CSBaseTableGrid* NewGrid() override;
    CSBaseTable* NewChildTable() override;
    void ClearGrid(int row, int column) override;

    CQVSptBaseView* m_pOwner;

private:
    CQVPaneSplitterGrid* Leaf(int row, int column) const;
    CQVPaneSplitter* ChildOf(int row, int column) const;
    template <typename SearchChild, typename Matches>
    int FirstLeaf(SearchChild search_child, Matches matches, CQVPaneSplitter** table, int* row, int* column);
};
