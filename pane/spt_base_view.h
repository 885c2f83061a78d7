// CQVSptBaseView: a base view that divides its client area below the caption into named panes
// with a CQVPaneSplitter, draws a plain outline of them and lets the mouse drag the bars between
// them with an inverted tracker. The derived view builds the table and paints the panes. Its
// handlers are exported so that derived views in other libraries chain to them. UI thread only.
#pragma once

#include <memory>

#include "pane/base_view.h"
#include "pane/pane_splitter.h"

class QV_PANE_API CQVSptBaseView : public CQVBaseView {
    DECLARE_DYNCREATE(CQVSptBaseView)
public:
    CQVSptBaseView();
    ~CQVSptBaseView() override;

    // Draws every cell slot of the table (an empty slot as null) through DrawSplitterGrid.
    virtual void DrawSplitter(CDC* dc, CQVPaneSplitter* table);
    // A leaf's outline and name; with a null dc only invalidates rect. Derived views paint
    // their panes here.
    virtual void DrawSplitterGrid(CDC* dc, CQVPaneSplitterGrid* cell, const CRect& rect);
    virtual void OnInvertTracker(const CRect& rect);
    // 0 nothing, 1 a bar between rows, 2 a bar between columns.
    virtual int HitTest(CPoint point);
    virtual void SetSplitCursor(int type);
    virtual void StartTracking(int type);
    // accept 0 leaves the bar where it was.
    virtual void StopTracking(int accept);
    virtual CRect GetHitRect(int type, CPoint point);

    void RecalcClient() override;

    // The root table, owned by the view from creation to WM_DESTROY. CreateRootTable replaces it
    // with an empty table over the pane area; SetRootTable takes a table the derived view built
    // (null removes it). Both end a drag first, without moving the bar.
    CQVPaneSplitter* GetRootTable() const { return m_pRootTable.get(); }
    CQVPaneSplitter* CreateRootTable();
    void SetRootTable(std::unique_ptr<CQVPaneSplitter> table);
    const CRect& GetPaneRect() const { return m_rcPane; }
    BOOL IsTracking() const { return m_bTracking; }
    const CRect& GetTrackerRect() const { return m_rcTracker; }

    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnDestroy() override;

protected:
    void OnDraw(CDC* dc) override;

    std::unique_ptr<CQVPaneSplitter> m_pRootTable;
    CSBaseTable* m_pTrackTable = nullptr;  // inside the root table's tree, while tracking
    BOOL m_bTracking = FALSE;
    CPoint m_ptTrack;  // the last clamped mouse position of a drag
    CRect m_rcTrackLimit;
    CRect m_rcTracker;  // the inverted band on the screen
    int m_nTrackType = 0;
    CRect m_rcPane;  // the client area below the caption

private:
    CPoint ClampToLimit(CPoint point) const;
};
