// CQVBaseIBObj: one object of the information bar, living in one cell of the bar's grid. It draws
// itself inside the cell into the bar's memory surface and receives data events. CQVBaseWndIBObj:
// an object whose inside is a child window of the bar. Made, driven and deleted by the bar on its
// UI thread.
#pragma once

#include <memory>

#include "clientdata/session/qv_session.h"
#include "platform/afx/runtime_class.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gfx_forward.h"
#include "platform/gfx/types.h"
#include "views/ticker/ticker_export.h"

class CQVAttrTreeNode;
class CQVInfoStatusBar;
class CQVTickerSptGrid;
class CFont;

class QV_TICKER_API CQVBaseIBObj : public CObject, public CQVSession {
    DECLARE_DYNAMIC(CQVBaseIBObj)
public:
    // bar: the owner, which outlives the object; node: the object's settings key; cell: its cell of
    // the bar's grid (may be null). All three are borrowed.
    CQVBaseIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
    ~CQVBaseIBObj() override;
    CQVBaseIBObj(const CQVBaseIBObj&) = delete;
    CQVBaseIBObj& operator=(const CQVBaseIBObj&) = delete;

    // A null dc invalidates the cell in the bar without erasing.
    virtual void Draw(CDC* dc);
    virtual void OnSize();
    virtual void OnRButtonDown(CPoint point);
    virtual void OnLButtonDblClk(CPoint point);
    // The cell shrunk by the bar's border; empty without a cell.
    virtual void GetRect(RECT* out) const;
    virtual void DrawBorder(CDC* dc, const CRect& rect);
    virtual void DrawContent(CDC* dc, const CRect& rect);
    // A timer of the bar's window set by this object has fired.
    virtual void OnTimer(UINT_PTR id);

    void SetCell(CQVTickerSptGrid* cell) { m_pCell = cell; }
    CQVTickerSptGrid* GetCell() const { return m_pCell; }
    CQVAttrTreeNode* GetNode() const { return m_pNode; }
    // The cell rectangle in bar coordinates; empty without a cell.
    CRect GetCellRect() const;

protected:
    CRect InnerRect() const;

    CQVAttrTreeNode* m_pNode;
    CQVTickerSptGrid* m_pCell;
    CQVInfoStatusBar* m_pBar;
    CFont* m_pFont = nullptr;  // owned by the settings store
};

class QV_TICKER_API CQVBaseWndIBObj : public CQVBaseIBObj {
    DECLARE_DYNAMIC(CQVBaseWndIBObj)
public:
    CQVBaseWndIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell);
    ~CQVBaseWndIBObj() override;

    // With a dc only the frame: the child window paints the inside. A null dc invalidates the four
    // border strips.
    void Draw(CDC* dc) override;
    // Invalidates the frame and moves the window into GetRect.
    void OnSize() override;
    CWnd* GetWindow() const { return m_pWindow.get(); }

protected:
    // The window's place inside the cell; GetRect unless an object keeps margins.
    virtual CRect WindowRect() const;

    std::unique_ptr<CWnd> m_pWindow;
};
