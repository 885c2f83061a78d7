// CQVInfoStatusBar: the strip along the bottom of the main frame showing small live objects (logo,
// index quote, headlines, clock, connection state, alert button, layout name). The settings key
// "InfoBar" describes a grid of cells, possibly nested, and the object in each; the bar lays the
// grid over its width, draws the objects into a memory surface and routes clicks to them. UI
// thread of the frame.
#pragma once

#include <memory>
#include <vector>

#include "platform/controls/control_bar.h"
#include "platform/gfx/gfx_forward.h"
#include "platform/gfx/types.h"
#include "views/ticker/ticker_export.h"

class CQVAttrTreeNode;
class CQVBaseIBObj;
class CQVTickerSplitter;

class QV_TICKER_API CQVInfoStatusBar : public CControlBar {
public:
    // Grids larger or deeper than these stop the load: a changed settings file could otherwise ask
    // for millions of cells.
    static constexpr int kMaxGridSize = 64;
    static constexpr int kMaxGridDepth = 8;
    // Timers of the bar's window that objects ask for start here, one per object.
    static constexpr UINT_PTR kObjectTimerBase = 0x100;

    CQVInfoStatusBar();
    ~CQVInfoStatusBar() override;

    BOOL Create(CWnd* parent, DWORD style, UINT id);
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;
    // Both: the parent's client width by the grid's height ("B" - "T" + 1).
    CSize CalcFixedLayout(BOOL stretch, BOOL horz) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;

    // What the objects share, read once by Load.
    COLORREF BkColor() const { return m_crBk; }
    int Border() const { return m_nBorder; }
    COLORREF BorderColor() const { return m_crBorder; }
    int BarHeight() const { return m_nHeight; }

    const std::vector<std::unique_ptr<CQVBaseIBObj>>& Objects() const { return m_objects; }
    CQVTickerSplitter* Splitter() const { return m_pSplitter.get(); }
    // The memory surface's bitmap, null before the first size change.
    CBitmap* MemBitmap() const { return m_pMemBitmap.get(); }
    // The timer id for the object (a member of Objects or being made, at its index).
    UINT_PTR TimerIdOf(size_t index) const { return kObjectTimerBase + index; }
    size_t ObjectCount() const { return m_objects.size(); }

protected:
    BOOL Load();
    BOOL LoadSpltter(CQVAttrTreeNode* node, CQVTickerSplitter* splitter, int depth = 1);
    BOOL LoadGrid(CQVAttrTreeNode* node, CQVTickerSplitter* splitter, int depth = 1);
    void InitMemDC();
    void ReleaseMemDC();
    void Draw(CDC* dc);

    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

private:
    CQVBaseIBObj* ObjectAt(CPoint point) const;
    // The parent's client width, 0 without a parent.
    int ParentWidth() const;

    std::unique_ptr<CDC> m_pMemDC;
    std::unique_ptr<CBitmap> m_pMemBitmap;
    std::vector<std::unique_ptr<CQVBaseIBObj>> m_objects;  // in creation order
    std::unique_ptr<CQVTickerSplitter> m_pSplitter;
    COLORREF m_crBk = 0;
    int m_nBorder = 1;
    COLORREF m_crBorder = 0;
    int m_nHeight = 1;
};
