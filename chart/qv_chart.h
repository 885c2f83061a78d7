// CQVChart: the period chart (K-line) view: one symbol's bars of one cycle in 1 to 10 panes
// stacked in a pane splitter, pane 0 the price chart, the others one study each. The panes
// (CTAWindow) paint; the shared CTAState is the model; this view turns data events, keys, mouse
// and commands into model calls and repaints its memory surface when dirty. It hosts the drawn
// lines while shown. UI thread only (window messages and the data events the frame's pump
// dispatches).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chart/chart_export.h"
#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "clientdata/series/ta_data.h"
#include "clientdata/session/qv_session.h"
#include "pane/spt_base_view.h"

class CBaseDataDlg;
struct TAStudyInfo;
struct TALayoutState;
class CCmdUI;

class QV_CHART_API CQVChart : public CQVSptBaseView, public CQVSession {
    DECLARE_DYNCREATE(CQVChart)
public:
    static constexpr int kStripHeight = 16;
    static constexpr size_t kMaxHistory = 100;
    static constexpr int kMaxOverlays = 3;
    static constexpr UINT kMainMenu = 5000;
    static constexpr UINT kStudyMenu = 5001;

    CQVChart();
    ~CQVChart() override;

    void OnInitialUpdate() override;
    void ShowView(bool show) override;
    void ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) override;
    void ChangeParam(const CView* sender, const CQVParamSet& params) override;
    void DeleteSelectLine() override;
    void RemoveAllDrawLine() override;
    ChartType GetViewType() override { return CHART_KLINE; }
    void RecalcClient() override;
    void StopTracking(int accept) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void vRecvNewMarketStatus(const CSymbolInfo&, const CMarketStatus&) override {}
    void vRecvMarketStatusRecovery(const CSymbolInfo&, const CMarketStatus&) override {}
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) override;
    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) override;
    void vRecvMemoryRecovery(const CSymbolInfo& symbol) override;
    void vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type) override;
    void vRecvNewTmk(const CSymbolInfo& symbol, const unsigned& count) override;
    void vRecvTmkRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const unsigned& count) override;
    void vReConnectServer() override;

    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnSysKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnDestroy() override;

    // The operations the commands, keys and other chart views call.
    void LoadSeries(int count);
    void ApplySymbol(const CSymbolInfo& symbol);
    void SetCycle(int key);
    void SetPaneCount(int n);
    void MaximisePane(int i);
    void RestorePanes();
    void SetDividendMode(const qvb::xdate& fixedDate, char mode);
    bool SetPaneStudy(int i, const char* name);
    void MoveRange(int n);
    void RecalcStudies();
    void CalcAllMaxMin();
    void CalcBarWidth();
    void LayoutPanes();
    void ShowBaseDataBox(bool show);
    void AddOverlay(const CSymbolInfo& symbol);
    void RemoveOverlays();
    bool OpenDayDetail();
    void SelectRange();
    void RenderChart(CDC* dc);
    int GetPaneAt(CPoint point) const;
    void ActivatePane(int i);
    std::string DrawLineKey(const char* study) const;
    // The drawn-line manager's bar questions, answered from this chart's main series.
    bool KLineCallback(const int& what, unsigned long& value, unsigned long time) const;
    DrawLineBarFunc BarCallback() const;
    void FullRefresh();
    void Redraw();

    // One key of the key table; false when the key is passed on.
    bool RunKey(UINT vk, int modifiers);
    // Runs a command of the view; false when the view does not handle it.
    bool RunCommand(UINT id);

    // What the tests and the line commands read.
    CTAState& State() { return m_state; }
    const CTAState& State() const { return m_state; }
    CTAData& Data() { return m_data; }
    int PaneCount() const { return static_cast<int>(m_panes.size()); }
    CTAWindow* Pane(int i) const { return i >= 0 && i < PaneCount() ? m_panes[static_cast<size_t>(i)].get() : nullptr; }
    int ActivePane() const { return m_activePane; }
    int MaximisedPane() const { return m_maxPane; }
    int SplitterRows() const;
    const std::deque<CSymbolInfo>& SymbolHistory() const { return m_history; }
    bool IndexOverlay() const { return m_indexOverlay; }
    int SelectedTab() const { return m_selectedTab; }
    const std::vector<std::string>& TabNames() const { return m_tabNames; }
    const std::vector<CRect>& TabRects() const { return m_tabRects; }
    const CRect& StripRect() const { return m_rcStrip; }
    CBaseDataDlg* BaseDataBox() const { return m_baseBox.get(); }
    bool IsDirty() const { return m_dirty; }
    // Marks of the update handlers for a menu item: enabled, checked (radio or check).
    struct ItemMarks {
        bool handled = false;
        bool enabled = true;
        bool checked = false;
    };
    ItemMarks UpdateMarks(UINT id);

protected:
    void OnDraw(CDC* dc) override;
    LRESULT OnRedrawView(WPARAM wparam, LPARAM lparam);
    void OnChartCommand(UINT id);
    void OnUpdateChartCommand(CCmdUI* ui);

private:
    void SplitRows(int n);
    void CreatePanes();
    void InitSurface();
    void DrawTabs(CDC* dc);
    void DrawSeparators(CDC* dc);
    void SaveLayoutState() const;
    void SaveSettings();
    void RestoreLayoutState();
    // How the main pane is drawn (chart type, coordinates, overlays) into the layout's state, and
    // back from it.
    void LookToLayout(TALayoutState& layout) const;
    void LookFromLayout(const TALayoutState& layout);
    void BindLines();
    void UnbindLines();
    void CloseCursorBar();
    int CursorX() const;
    bool HasSymbol() const;
    bool InSeries(const CSymbolInfo& symbol) const;
    bool IsDayFamily() const { return m_state.cycle <= 5; }
    int ActiveOrLastPane() const;
    void StudyToShared(int pane);
    // A study name of the layout's saved state on pane i (a study deleted since stays named).
    void RestorePaneStudy(int i, const std::string& name);
    void FollowMainStudyTab(const char* name);
    void PickStudy(int pane, int placeMask, bool mainStudy);
    // Key operations.
    void ZoomIn();
    void ZoomOut();
    void ApplyZoom(int visible, double ratio);
    void ScrollLeft();
    void ScrollRight();
    bool CursorStep(int step);
    bool HideCursor();
    void HomeEnd(bool end);
    void CtrlHomeEnd(bool end);
    void FinishCursorMove();
    // Commands.
    void CmdPreviousSymbol();
    void CmdStudyParams();
    void CmdUsageNote();
    // The record of the active pane's study; false (told to the user) when there is none.
    bool ActiveStudyRecord(TAStudyInfo& record);
    void CmdEditStudy();
    void CmdDeleteStudy();
    void CmdCycle(UINT id);
    void CmdChartType(UINT id);
    void SetMainChartType(int type);
    void SetCoordMode(int command);
    void CmdFixedDate();
    void CmdRangeStats();
    void CmdCoord(UINT id);
    void CmdOverlaySymbol();
    void CmdIndexOverlay();
    void CmdForceRefill();
    void TrackMenu(CPoint point);
    void ApplyPaneList(const std::string& text);

    CRect m_rcStrip;
    CRect m_rcPaneArea;
    bool m_dirty = true;
    std::vector<std::unique_ptr<CTAWindow>> m_panes;
    int m_activePane = -1;
    int m_maxPane = -1;
    int m_savedPaneCount = 0;
    CTAData m_data;
    CTAState m_state;
    std::unique_ptr<CBaseDataDlg> m_baseBox;
    std::deque<CSymbolInfo> m_history;
    bool m_indexOverlay = false;
    int m_selectedTab = -1;
    std::vector<std::string> m_tabNames;
    std::vector<CRect> m_tabRects;
    bool m_initialised = false;

    DECLARE_MESSAGE_MAP()
};

// The view of a class name: "CQVChart" a period chart, "CQVMiniTAView" (and names that begin with
// it) a compact chart, "CQVMulTAView", "CQVMulCycleTAView", "CQVMulFormulaTAView" the chart grids;
// any other name a plain base view; null
// when the view cannot be made.
extern "C" QV_CHART_API CQVBaseView* GetBaseViewPointer(const std::string& className);
