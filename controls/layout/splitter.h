// CSSplitter and CSSplitterGrid: the proportional table of a splitter window, whose leaf cells
// hold views. Removing a cell closes its view; the positioning pass moves every view of the
// tree in one deferred batch. UI thread of the owner window.
#pragma once

#include <vector>

#include "controls/layout/base_splitter.h"
#include "platform/ui/window.h"

class CView;

// What a splitter table asks of the window that owns it (CSSplitterWnd), so that the table never
// needs the window's class. The owner outlives its tables.
class QV_CONTROLS_API CSSplitterOwner {
public:
    // Closes the view of a cell the table frees.
    virtual void DestroyView(CView* view) = 0;
    // Activates the view of a cell.
    virtual void SetActivePane(CView* view) = 0;
    // The gap between a cell's edge and its outline, in pixels.
    virtual int GetSpace() const = 0;

protected:
    ~CSSplitterOwner() = default;
};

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
    CSSplitter(CSSplitterOwner* owner, CSSplitter* parent);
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
    CSSplitterOwner* GetOwner() const { return m_pOwner; }

protected:
    CSBaseTableGrid* NewGrid() override;
    CSBaseTable* NewChildTable() override;
    void ClearGrid(int row, int column) override;
    int GetViewCount() const;

    CSSplitterOwner* m_pOwner;  // borrowed

private:
    // Fits this table and moves the views of its cells (and of its child tables) through the
    // batch; with a null batch, one by one.
    void PositionViews(HDWP& batch);
    CSSplitterGrid* FindCell(CView* view, CSSplitter** table, int* row, int* column);
};
