// CSSplitter and CSSplitterGrid: the proportional table of a splitter window, whose leaf cells
// hold views. Removing a cell closes its view; the positioning pass moves every view of the
// tree in one deferred batch. UI thread of the owner window.
#pragma once

#include <vector>

#include "controls/layout/base_splitter.h"
#include "platform/ui/window.h"

class CView;
class CSSplitterWnd;

class QV_CONTROLS_API CSSplitterGrid : public CSBaseSplitterGrid {
public:
    CSSplitterGrid() = default;
    ~CSSplitterGrid() override;
    // The view is borrowed: it lives as long as its window, which the owner window closes.
    void SetView(CView* view) { m_pView = view; }
    CView* GetView() const { return m_pView; }

protected:
    CView* m_pView = nullptr;
};

class QV_CONTROLS_API CSSplitter : public CSBaseSplitter {
public:
    CSSplitter(CSSplitterWnd* owner, CSSplitter* parent);
    // Closes the views of every cell it frees.
    ~CSSplitter() override;

    void RecalcLayout() override;

    // The view of the first occupied cell in row-major order, searched into child tables.
    CView* GetFirstView();
    void SetActivePane(int row, int column);
    void SetActivePane(CSSplitterGrid* cell);
    // Depth-first, row-major search for the leaf holding the view: 1 with the holding table and
    // the cell (or its row and column) where the pointers are given, else 0.
    int FindView(CView* view, CSSplitter** table, CSSplitterGrid** cell);
    int FindView(CView* view, CSSplitter** table, int& row, int& column);
    // Appends every view of the tree, in the order of FindView.
    void GetViews(std::vector<CView*>& views);
    CSSplitterWnd* GetOwner() const { return m_pOwner; }

protected:
    CSBaseTableGrid* NewGrid() override;
    CSBaseTable* NewChildTable() override;
    void ClearGrid(int row, int column) override;
    int GetViewCount() const;

    CSSplitterWnd* m_pOwner;

private:
    // Fits this table and moves the views of its cells (and of its child tables) through the
    // batch; with a null batch, one by one.
    void PositionViews(HDWP& batch);
    CSSplitterGrid* FindCell(CView* view, CSSplitter** table, int* row, int* column);
};
