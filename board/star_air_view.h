// CQVStarAirView: the scatter view. Every symbol of one block is a disc over two quote items,
// chosen on an axis tab strip (four fixed pairs and a custom one from a menu); the block comes
// from the block tab strip or a view parameter. Memory updates move single discs once a second
// or recompute the ranges after 200 ms. The mouse draws a crosshair with its values over a copy
// of the picture, shows the symbol under it, drags a selection whose symbols are listed and
// which a click zooms into; a side panel of three grids shows it all. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "board/block_tab_strip.h"
#include "board/board_export.h"
#include "board/star_field.h"
#include "board/star_painter.h"
#include "clientdata/session/qv_session.h"
#include "controls/grid/grid_ctrl_sys.h"
#include "controls/layout/gui_tab_wnd.h"
#include "controls/layout/xscroll_bar.h"
#include "include/qv_block_info.h"
#include "pane/base_view.h"

class QV_BOARD_API CQVStarAirView : public CQVBaseView, public CGuiTabWndCB, public CQVSession {
    DECLARE_DYNCREATE(CQVStarAirView)
public:
    using T_XYAxisType = StarAxisType;

    static constexpr UINT kBlockStripId = 12345, kAxisStripId = 12346;
    static constexpr UINT kInfoGridId = 131589, kRangeGridId = 131590, kListGridId = 519, kListBarId = 131592;
    static constexpr UINT_PTR kRangeTimer = 100006, kPlaceTimer = 100007;
    static constexpr UINT kRangeMs = 200, kPlaceMs = 1000;
    static constexpr int kAxisTabs = 5, kCustomTab = 4;
    static const uint16_t kCustomChoices[13];

    CQVStarAirView();
    ~CQVStarAirView() override;

    void OnInitialUpdate() override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void RecalcLayout() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    bool OnTabClick(int x, int y, int index) override;
    void OnTabRClick(int x, int y, int index) override;
    bool OnTabRButtonDown(int index) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;

    void SetBlock(const CBlockInfo& block);
    void SetAxisItems(uint16_t x, uint16_t y);
    void RecomputeRange();
    // The custom pair's menu at the point (screen); the choice goes into the custom type.
    void AxisMenu(CPoint at);

    // Interaction.
    void SetCurrentSymbol(const CSymbolInfo& symbol);
    void ApplyZoom();
    void ResetZoom();
    void DrawCrosshairOverlay(CPoint p);

    // State the tests read.
    const CStarField& Field() const { return m_field; }
    const CBlockInfo& Block() const { return m_block; }
    const StarAxisType& CurrentAxis() const { return m_field.Axis(); }
    const StarAxisType& CustomAxis() const { return m_custom; }
    const std::vector<CSymbolInfo>& Selection() const { return m_selection; }
    const CSymbolInfo& Hovered() const { return m_hovered; }
    const CSymbolInfo& Current() const { return m_current; }
    CGuiTabWnd& AxisStrip() { return m_axisTabs; }
    CGuiTabWndSys& BlockStrip() { return m_blockTabs; }
    CGridCtrlSys& InfoGrid() { return m_infoGrid; }
    CGridCtrlSys& RangeGrid() { return m_rangeGrid; }
    CGridCtrlSys& ListGrid() { return m_listGrid; }
    // A range computation waits for its timer.
    bool RangePending() const { return m_rangeTimer != 0; }
    // The picture's paints so far.
    int Paints() const { return m_paints; }
    // The overlay as last drawn (client coordinates).
    CDC* Overlay() { return m_surfaces ? &m_overlay : nullptr; }

protected:
    void OnDraw(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void CreateStrips();
    void LoadAxisSettings();
    void SaveAxisSettings();
    void InitPanel();
    void PlacePanel();
    void RefreshHeaderRows();
    void Repaint();
    void EnsureSurfaces();
    void PaintPicture();
    void CopyToWindow(CDC& from);
    void ShowPointInfo(CPoint p);
    void UpdateSelection(CPoint p);
    void SetSelectionEnd(CPoint p);
    void FillSelectionList();
    void StepStarSize(bool larger);
    void KillViewTimer(UINT_PTR& timer);

    CBlockInfo m_block;
    CStarField m_field;  // also holds the selection points and the zoom flag
    CGuiTabWndSys m_blockTabs;
    CGuiTabWnd m_axisTabs;
    CGridCtrlSys m_infoGrid, m_rangeGrid, m_listGrid;
    CXScrollBar m_listBar;
    CSymbolInfo m_hovered, m_current;
    std::vector<CSymbolInfo> m_selection;
    CRect m_prevSelection{0, 0, 0, 0};
    std::vector<StarAxisType> m_axisTypes;
    StarAxisType m_custom;
    CStarPainter m_painter;
    CDC m_picture, m_overlay;
    CBitmap m_pictureBitmap, m_overlayBitmap;
    bool m_surfaces = false;
    CPoint m_lastMouse{-1, -1};
    std::vector<CSymbolInfo> m_selfList;
    // The block's symbols, registered while they are the view's set: the market's answers to
    // the reads of a symbol it has not sent yet come as events only for a registered symbol.
    std::vector<CSymbolInfo> m_registered;
    UINT_PTR m_rangeTimer = 0, m_placeTimer = 0;
    HCURSOR m_cursor = nullptr;
    bool m_ownCursor = false;
    int m_paints = 0;
};
