// Auto-hide bars: a frame derived from CSAutoHideBarFrameWnd pins a docked captioned bar away
// to a 22-pixel strip (CSAutoHideBar) along the same edge; resting the pointer on its tab slides
// the bar's content out in a floating window beside the strip, hidden again a second after the
// pointer has left it. UI thread of the frame.
#pragma once

#include <memory>
#include <vector>

#include "controls/controls_export.h"
#include "controls/layout/stud_bar.h"
#include "platform/controls/control_bar.h"

class CAutoHideBarItem;

// The strips a frame can have: their control id and bar style.
struct QV_CONTROLS_API SAutoHideBarMapEntry {
    UINT id;
    DWORD style;
};
QV_CONTROLS_API extern const SAutoHideBarMapEntry dwHideBarMap[4];

constexpr UINT AFX_IDW_AUTOHIDEBAR_TOP = 0xE82B, AFX_IDW_AUTOHIDEBAR_BOTTOM = 0xE82C,
               AFX_IDW_AUTOHIDEBAR_LEFT = 0xE82D, AFX_IDW_AUTOHIDEBAR_RIGHT = 0xE82E;

class QV_CONTROLS_API CSAutoHideBar : public CControlBar {
    DECLARE_DYNAMIC(CSAutoHideBar)
public:
    static constexpr DWORD kHasTabs = 0x10000000;  // in the strip style while a bar is pinned away
    static constexpr int kThickness = 22;

    CSAutoHideBar();
    ~CSAutoHideBar() override;

    BOOL Create(CWnd* parent, DWORD style, UINT id);
    // 0xFF000000: the system's menu colour (strip) and button-highlight colour (tabs).
    void SetBkColorEx(COLORREF color) { m_crBack = color; }
    void SetItemColor(COLORREF color) { m_crItem = color; }

    // Hides `bar` and shows a tab for it on this strip.
    void HidePageBar(CSStudBar* bar);
    // Drops the tabs of bars docked again; the frame lays out again.
    void UpdateBar();
    // Lays the tabs out in the client area (every paint does).
    void UpDateSize();
    void DrawItem(CDC* dc);

    DWORD GetHideStyle() const { return m_dwHideStyle; }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // The tab of a pinned-away bar (strip client co-ordinates); empty when it has none.
    CRect GetTabRect(CSStudBar* bar, int page = 0) const;
    // The window a pinned-away bar slides out in, or null.
    CWnd* GetFloatWnd(CSStudBar* bar) const;

protected:
    LRESULT OnSizeParent(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint pt) override;
    void OnDestroy() override;
    BOOL HitTestDragArea(CPoint) override { return FALSE; }

    bool IsHorizontalStrip() const { return (m_dwHideStyle & CBRS_ORIENT_HORZ) != 0; }
    COLORREF BackColour() const;
    COLORREF ItemColour() const;

    COLORREF m_crBack = 0xFF000000;
    COLORREF m_crItem = 0xFF000000;
    CFont m_font;
    int m_nWidth = 0;
    int m_nHeight = 0;
    DWORD m_dwHideStyle = 0;
    std::vector<std::unique_ptr<CAutoHideBarItem>> m_items;

    friend class CAutoHideBarItem;
};

class QV_CONTROLS_API CSAutoHideBarFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CSAutoHideBarFrameWnd)
public:
    // Pins `bar` (docked at dock bar `dock_bar_id`) away, as the bar's pin button asks with
    // SWM_AUTOHIDEON; a bar that is not a shown captioned bar of this frame is left alone.
    LRESULT OnAutoHideOn(WPARAM dock_bar_id, LPARAM bar);

protected:
    // The strips, then the coloured dock bars, of the edges in `dock_style`.
    void EnableDocking(DWORD dock_style);
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void OnDestroy() override;

    COLORREF m_crDockBarBack = 0xFF000000;
    COLORREF m_crHideBarBack = 0xFF000000;
    COLORREF m_crHideItem = 0xFF000000;
};
