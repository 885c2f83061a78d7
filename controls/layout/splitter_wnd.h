// CSSplitterWnd: the child window of a frame that shows a tree of view tables. It creates and
// closes the views, places them in their cells, paints the gaps and the cell outlines (the
// active view's in its own colour), follows the active view through SWM_VIEWACTIVE and carries
// the mouse protocol with which derived tables drag an edge. The main frame's layout window
// derives from it and chains to its handlers. UI thread only.
#pragma once

#include <vector>

#include "controls/layout/splitter.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gfx_forward.h"

// Sent by a view of a splitter window when it is activated or deactivated: wParam the activate
// flag, lParam the CView*.
constexpr UINT SWM_VIEWACTIVE = WM_USER + 102;

class QV_CONTROLS_API CSSplitterWnd : public CWnd, public CSSplitterOwner {
    DECLARE_DYNAMIC(CSSplitterWnd)
public:
    CSSplitterWnd();
    ~CSSplitterWnd() override;

    BOOL PreTranslateMessage(MSG* msg) override;

    // REQUIRES: a frame window as parent (or ancestor) and a creation context.
    virtual bool Create(CWnd* parent, CRect& rect, CCreateContext* context, DWORD style);
    // A view window of the class with the next pane id, not yet placed in a cell; null on failure.
    virtual CView* CreateView(CRuntimeClass* view_class, CCreateContext* context);
    void DestroyView(CView* view) override;
    // These need the parent frame and throw CInvalidArgException without one.
    void SetActivePane(CView* view) override;
    virtual CView* GetActivePane(CSSplitter** table, int& row, int& column);
    virtual CView* GetActivePane(CSSplitter** table, CSSplitterGrid** cell);
    virtual CWnd* GetChildActiveView(CWnd* wnd) const;
    virtual void RecalcLayout();

    void SetSpace(int space) { m_nSpace = space; }
    int GetSpace() const override { return m_nSpace; }
    void SetBkColor(COLORREF color) { m_crBack = color; }
    COLORREF GetBkColor() const { return m_crBack; }
    void SetBorderColor(COLORREF color) { m_crBorder = color; }
    COLORREF GetBorderColor() const { return m_crBorder; }
    void SetSelectedBorderColor(COLORREF color) { m_crSelectedBorder = color; }
    COLORREF GetSelectedBorderColor() const { return m_crSelectedBorder; }

    // Handlers, also for derived windows that chain to them.
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCancelMode() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) override;
    void OnSettingChange(UINT flags, const char* section) override;
    void OnSysCommand(UINT id, LPARAM lparam) override;
    void OnDestroy() override;
    LRESULT OnNcCreateMessage(WPARAM wparam, LPARAM lparam);
    LRESULT OnDisplayChange(WPARAM wparam, LPARAM lparam);
    LRESULT OnViewActive(WPARAM wparam, LPARAM lparam);

protected:
    virtual void DrawBorder(CDC* dc);
    virtual void DrawSplitter(CDC* dc, CSSplitter* table);
    virtual void DrawSplitterGrid(CDC* dc, CSSplitterGrid* cell, const CRect& rect);
    virtual void OnInvertTracker(const CRect& rect);
    virtual void Init();
    virtual int HitTest(CPoint point);
    virtual void SetSplitCursor(int hit);
    virtual void StartTracking(int hit);
    virtual void StopTracking(int accept);
    virtual CRect GetHitRect(int hit, CPoint point);
    virtual void PreDestroyView(CView* view);
    virtual CRect GetSplitterRect();

    CSSplitter* GetSplitter() { return m_pRoot; }

    CSSplitter* m_pRoot = nullptr;         // owned
    CDocument* m_pDocument = nullptr;      // of the creation context, borrowed
    UINT m_nNextViewID = AFX_IDW_PANE_FIRST;
    int m_nSpace = 1;                      // gap between a cell's edge and its outline
    COLORREF m_crBack = 0;                 // outer frame and gaps
    COLORREF m_crBorder = 0x646464;        // outline of an ordinary cell
    COLORREF m_crSelectedBorder = 0x000096;  // outline of the active cell
    CSSplitterGrid* m_pSelectedGrid = nullptr;  // found while painting
    CRect m_rcSelectedGrid;
    CSBaseTable* m_pTrackTable = nullptr;  // the table that answered the last hit test
    int m_bTracking = 0;
    CPoint m_ptTrack;
    CRect m_rcTrackLimit;
    CRect m_rcTracker;  // the inverted band on screen
    int m_nHitTrack = 0;

private:
    CFrameWnd* ParentFrameOrNull() const;
    CFrameWnd* RequireParentFrame() const;
    CWnd* FocusOrActiveView() const;
    CWnd* SizingParent();
    void InvalidateBands(const CRect& rect);

    DECLARE_MESSAGE_MAP()
};
