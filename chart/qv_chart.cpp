// The period chart view: construction, layout of the panes, the series and its reloads, the data
// events, showing and hiding with the per-layout state, and destruction.
#include "chart/qv_chart.h"

#include <algorithm>
#include <cstring>

#include "chart/base_data_dlg.h"
#include "chart/ta_chart_math.h"
#include "chart/ta_settings.h"
#include "feed/dm_api.h"
#include "feed/session/messages/data_events.h"
#include "pane/draw_line_man.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "study/study_info.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

// Keeps one symbol's bars in m_data, the view of them in m_state, and a stack of panes that draw
// from that shared state. Changes of symbol, cycle or dividend and several data events meet in
// FullRefresh, which reloads, places the range, computes studies, then scales, and finally marks
// the surface dirty. Pane rows come from the splitter: SplitRows names the grid cells, CreatePanes
// makes a pane for each name, and LayoutPanes finds the cells again by it. Showing the view
// applies the saved layout state and takes over the shared draw-line manager; hiding or destroying
// writes state back and lets the manager go.
IMPLEMENT_DYNCREATE(CQVChart, CQVSptBaseView)

CQVChart::CQVChart() : CQVSession(1), m_data(true) {
    // The study table is set up here, before CreatePanes asks panes to restore studies by name.
    TAF_InitTAStudyInfo(QV_GetSysPath(0) + "/TA/", false);
    // Entry 0 is the tab for all studies, not a study name, so FollowMainStudyTab never selects it
    // by name; "MACD", for instance, is tab 7.
    m_tabNames = {"全部", "MA", "KDJ", "RSI", "BOLL", "BIAS", "CCI", "MACD", "CR"};
}

// The order matters: SaveSettings still counts the panes, and the line callback must be withdrawn
// while the chart exists. The panes are cleared by hand because they hold a pointer to m_state,
// which is declared after m_panes and would otherwise be destroyed before them.
CQVChart::~CQVChart() {
    SaveSettings();
    UnbindLines();
    m_baseBox.reset();
    m_panes.clear();
}

// ---- settings --------------------------------------------------------------------------------

void CQVChart::SaveSettings() {
    // A chart that never finished OnInitialUpdate has nothing worth keeping, and saving it would
    // overwrite the stored settings with defaults.
    if (!m_initialised)
        return;
    // While a pane is maximised m_savedPaneCount keeps the earlier count. With 4 panes and one of
    // them maximised, PaneCount() is 2 but 4 is written.
    if (m_maxPane < 0)
        m_savedPaneCount = PaneCount();
    const int count = m_savedPaneCount > 0 ? m_savedPaneCount : PaneCount();
    g_TASettings.paneCount = count;
    g_TASettings.cycle = m_state.cycle;
    g_TASettings.dividend = static_cast<uint8_t>(m_state.dividend.mode);
    SaveTASettings();
    TALayoutState layout;
    layout.paneCount = count;
    layout.dividend = m_state.dividend.mode;
    layout.cycle = m_state.cycle;
    // The names come from the shared list rather than the panes, since a maximised chart has just
    // two panes. The list may be longer or shorter than the count, hence the min.
    const std::vector<std::string>& names = g_TASettings.studies;
    layout.studies.assign(names.begin(), names.begin() + std::min<size_t>(names.size(), static_cast<size_t>(count)));
    LookToLayout(layout);
    WriteLayoutState(GetLayoutName(), layout);
}

// Writes what is on screen, unlike SaveSettings: the current panes and the studies they name, so a
// maximised chart is stored as two panes. It does not check m_initialised; the caller does.
void CQVChart::SaveLayoutState() const {
    TALayoutState layout;
    layout.paneCount = PaneCount();
    layout.dividend = m_state.dividend.mode;
    layout.cycle = m_state.cycle;
    for (const auto& pane : m_panes)
        layout.studies.emplace_back(pane->GetStudyName());
    LookToLayout(layout);
    WriteLayoutState(GetLayoutName(), layout);
}

void CQVChart::LookToLayout(TALayoutState& layout) const {
    layout.chartType = m_state.mainChartType;
    layout.coordCommand = m_state.coordCommand;
    layout.overlays.clear();
    for (const CTASymbolData* series : m_data.GetOverlapSymbolVec())
        if (series)
            layout.overlays.push_back(series->GetSymbolInfo());
    layout.indexOverlay = m_indexOverlay;
}

void CQVChart::LookFromLayout(const TALayoutState& layout) {
    // The overlays first: laying one over the chart switches it to percent coordinates, and the
    // coordinates the user left come after.
    std::vector<CSymbolInfo> shown;
    for (const CTASymbolData* series : m_data.GetOverlapSymbolVec())
        if (series)
            shown.push_back(series->GetSymbolInfo());
    // Comparing the symbol lists first spares an unchanged chart the removal and reloading of its
    // overlays.
    if (shown != layout.overlays) {
        RemoveOverlays();
        for (const CSymbolInfo& symbol : layout.overlays)
            AddOverlay(symbol);
    }
    m_indexOverlay = layout.indexOverlay;
    // After the studies: a main-pane study sets the chart type of its own.
    if (layout.chartType >= 0 && layout.chartType != m_state.mainChartType)
        SetMainChartType(layout.chartType);
    // A command of 0 means the layout holds no choice of coordinates, so the present mode stays.
    if (layout.coordCommand != 0)
        SetCoordMode(layout.coordCommand);
}

// ---- initial update and layout ---------------------------------------------------------------

void CQVChart::OnInitialUpdate() {
    CQVSptBaseView::OnInitialUpdate();
    InitSurface();
    LoadTASettings();
    const TALayoutState layout = ReadLayoutState(GetLayoutName());
    // A layout with saved panes overrides the shared settings just loaded; with a count of 0 the
    // shared settings stand.
    if (layout.paneCount > 0) {
        g_TASettings.paneCount = layout.paneCount;
        g_TASettings.dividend = static_cast<uint8_t>(layout.dividend);
        g_TASettings.cycle = layout.cycle;
        g_TASettings.studies = layout.studies;
    }
    // Cycle and dividend are assigned after the reset so that the stored choices are what remains
    // in the state.
    m_state.ResetState(&m_data);
    m_state.cycle = g_TASettings.cycle;
    m_state.dividend.mode = static_cast<char>(g_TASettings.dividend);
    m_state.dividend.fixedDate = qvb::xdate();
    // SplitRows does nothing without a root table, and CreatePanes takes its number of panes from
    // the rows, so these three calls depend on their order.
    CreateRootTable();
    SplitRows(g_TASettings.paneCount);
    CreatePanes();
    // Set last, because saving and restoring the layout are both held back until the panes exist.
    m_initialised = true;
}

// Cuts the tab strip off the bottom and leaves the rest to the panes. A client area from 0 to 600
// gives panes 0 to 584 and a strip from 584 to 600.
void CQVChart::RecalcClient() {
    m_rcStrip = CRect(m_rcClient.left, m_rcClient.bottom - kStripHeight, m_rcClient.right, m_rcClient.bottom);
    m_rcPaneArea = CRect(m_rcClient.left, m_rcClient.top, m_rcClient.right, m_rcClient.bottom - kStripHeight);
    m_rcPane = m_rcPaneArea;
}

void CQVChart::OnSize(UINT type, int cx, int cy) {
    CQVSptBaseView::OnSize(type, cx, cy);
    LayoutPanes();
    // The surface is remade on a resize once it exists; the first one is made by OnInitialUpdate.
    if (GetMemDC())
        InitSurface();
}

void CQVChart::InitSurface() {
    if (!GetSafeHwnd())
        return;
    CRect area;
    // An empty client area, as when the window is minimised, keeps the old surface instead of
    // making one of no size.
    GetClientRect(&area);
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    InitMemDC(CRect(0, 0, area.Width(), area.Height()));
    CDC* dc = GetMemDC();
    if (!dc)
        return;
    if (CFont* font = QV_GetSysFont(""))
        dc->SelectObject(font);
    dc->FillSolidRect(&m_rcClient, g_TASettings.Color(TACLR_BK));
    // The new surface holds nothing but background, so the chart has to be drawn on it again.
    m_dirty = true;
}

void CQVChart::SplitRows(int n) {
    CQVPaneSplitter* table = GetRootTable();
    if (!table)
        return;
    table->SetRect(m_rcPane);
    // The ordinary split sets the first row to 100 and the others to 50, so the price chart gets
    // twice the height of a study before AdjustLayout fits the rows. The grid names are the row
    // numbers, which become the pane marks.
    if (m_maxPane < 0 || n != 2) {
        table->Split(n, 1);
        for (int i = 0; i < n; ++i) {
            table->SetRowHeight(i, i == 0 ? 100 : 50);
            table->SetGridName(i, 0, std::to_string(i));
        }
    } else {
        // For a maximised pane the price chart keeps its height, read before Split changes the
        // rows, and the second row takes the rest: of 600 with a top row of 240, it gets 360.
        const int top = table->GetRows() > 0 ? table->GetRowHeight(0) : m_rcPane.Height() / 2;
        table->Split(2, 1);
        table->SetRowHeight(0, top);
        table->SetRowHeight(1, m_rcPane.Height() - top);
        table->SetGridName(0, 0, "0");
        table->SetGridName(1, 0, "1");
    }
    table->AdjustLayout();
    table->RecalcLayout();
}

int CQVChart::SplitterRows() const {
    return GetRootTable() ? GetRootTable()->GetRows() : 0;
}

// Replaces the panes with new ones, so pointers to old panes end here and callers must compute
// studies and scales again. Without a root table rows is 0 and the table is not touched.
void CQVChart::CreatePanes() {
    m_panes.clear();
    CQVPaneSplitter* table = GetRootTable();
    const int rows = SplitterRows();
    const std::vector<std::string>& studies = g_TASettings.studies;
    for (int i = 0; i < rows; ++i) {
        const std::string mark = table->GetGridName(i, 0);
        auto pane = std::make_unique<CTAWindow>(this, &m_state, mark.c_str());
        pane->SetMark(mark.c_str(), i == 0 ? 1 : 0);
        std::string study;
        // The second row of a maximised chart shows the study of the pane that was maximised: with
        // m_maxPane at 3 it takes studies[3], not studies[1].
        if (i == 1 && m_maxPane >= 0 && static_cast<size_t>(m_maxPane) < studies.size())
            study = studies[static_cast<size_t>(m_maxPane)];
        else if (static_cast<size_t>(i) < studies.size())
            study = studies[static_cast<size_t>(i)];
        if (!study.empty())
            pane->RestoreStudy(study.c_str());
        pane->SetActiveWindow(i == m_activePane ? 1 : 0);
        m_panes.push_back(std::move(pane));
    }
    // The active pane may have gone with a smaller count; -1 then means that none is active.
    if (m_activePane >= PaneCount())
        m_activePane = -1;
    LayoutPanes();
}

void CQVChart::LayoutPanes() {
    CQVPaneSplitter* table = GetRootTable();
    if (!table)
        return;
    for (const auto& pane : m_panes) {
        CQVPaneSplitter* holder = nullptr;
        int row = 0;
        int column = 0;
        if (!table->FindGrid(pane->GetMark(), &holder, &row, &column))
            continue;
        CRect rect = holder->GetGridRect(row, column);
        // Leaves the top pixel row of the cell outside the pane.
        rect.top += 1;
        pane->SetRect(rect);
    }
    // Comes after the rectangles are set, since the bar width follows from the width of the first
    // pane.
    CalcBarWidth();
    m_dirty = true;
}

void CQVChart::CalcBarWidth() {
    if (m_panes.empty() || m_state.visibleCount <= 0)
        return;
    m_state.barWidth = tachart::BarWidthOf(m_panes[0]->GetStudyRect().Width(), m_state.visibleCount);
    // The distance from the left edge to the middle of the first bar: a bar width of 8 gives 1 + 4
    // = 5.
    m_state.firstBarOffset = 1 + static_cast<int>(m_state.barWidth / 2);
}

// ---- the series ------------------------------------------------------------------------------

void CQVChart::LoadSeries(int count) {
    if (count == 0)
        count = m_state.visibleCount + 100;
    else if (count < 0)
        count = m_state.recordCount - count;
    m_state.ReadSeries(m_data, count);
}

// Moves the visible range by n bars; 0 shifts nothing but still settles the range after a load.
// The cursor value is overwritten, so a caller that needs the old one must keep it first.
void CQVChart::MoveRange(int n) {
    m_state.MoveFromTo(n);
    CloseCursorBar();
}

// Puts the cursor value on the close of the cursor's bar, or on 0 when the first pane is not a
// main window or the cursor is outside the bars, as at -1 when hidden.
void CQVChart::CloseCursorBar() {
    const std::vector<TABaseData>& bars = m_data.GetBaseDataVec();
    if (!m_panes.empty() && m_panes[0]->IsMainWindow() && m_state.cursor >= 0 &&
        static_cast<size_t>(m_state.cursor) < bars.size())
        m_state.cursorValue = bars[static_cast<size_t>(m_state.cursor)].close;
    else
        m_state.cursorValue = 0;
}

// Must run before CalcAllMaxMin, whose scales have to cover the new study values; the callers here
// keep that order.
void CQVChart::RecalcStudies() {
    for (const auto& pane : m_panes)
        pane->CalcStudy();
}

void CQVChart::CalcAllMaxMin() {
    for (const auto& pane : m_panes)
        pane->CalcMaxMin();
}

void CQVChart::Redraw() {
    m_dirty = true;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// Each step needs the one before it: the range is placed on loaded bars, studies are computed from
// those bars, and scales come from the studies.
void CQVChart::FullRefresh() {
    LoadSeries(0);
    MoveRange(0);
    RecalcStudies();
    CalcAllMaxMin();
    Redraw();
}

bool CQVChart::HasSymbol() const {
    return m_state.symbol.service_id != 0 || !m_state.symbol.symbol_id.empty();
}

// Ignores the chart's own announcement and a symbol already shown, so neither reloads nor enters
// the history. The symbol being left is remembered if there was one, and the oldest entry drops
// out when the list passes kMaxHistory.
void CQVChart::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    if (sender == this)
        return;
    if (symbol.service_id == m_state.symbol.service_id && symbol.symbol_id == m_state.symbol.symbol_id)
        return;
    if (HasSymbol()) {
        m_history.push_back(m_state.symbol);
        if (m_history.size() > kMaxHistory)
            m_history.pop_front();
    }
    ApplySymbol(symbol);
}

// Sets the symbol in both the state and the data, without touching the history and without
// comparing it to the current one, so it can also reload the same symbol.
void CQVChart::ApplySymbol(const CSymbolInfo& symbol) {
    m_state.symbol = symbol;
    m_data.SetSymbolInfo(symbol);
    // The limit is applied before FullRefresh because LoadSeries derives its count from
    // visibleCount.
    if (m_state.visibleCount > g_TASettings.maxVisible) {
        m_state.visibleCount = g_TASettings.maxVisible;
        CalcBarWidth();
    }
    FullRefresh();
}

void CQVChart::SetCycle(int key) {
    if (key == m_state.cycle)
        return;
    m_state.cycle = key;
    if (m_state.visibleCount > g_TASettings.maxVisible) {
        m_state.visibleCount = g_TASettings.maxVisible;
        CalcBarWidth();
    }
    FullRefresh();
}

void CQVChart::SetDividendMode(const qvb::xdate& fixedDate, char mode) {
    m_state.dividend.mode = mode;
    m_state.dividend.fixedDate = fixedDate;
    FullRefresh();
}

// A count out of range or equal to the present rows changes nothing. Otherwise the panes are new
// objects, which is why studies and scales are computed again though the bars stay.
void CQVChart::SetPaneCount(int n) {
    if (n < 1 || n > kTAMaxPanes || n == SplitterRows())
        return;
    SplitRows(n);
    CreatePanes();
    RecalcStudies();
    CalcAllMaxMin();
    Redraw();
}

void CQVChart::MaximisePane(int i) {
    m_savedPaneCount = PaneCount();
    // Set before SetPaneCount, since SplitRows and CreatePanes read it to choose the maximised
    // form.
    m_maxPane = i;
    SetPaneCount(2);
}

void CQVChart::RestorePanes() {
    m_maxPane = -1;
    SetPaneCount(m_savedPaneCount);
}

bool CQVChart::SetPaneStudy(int i, const char* name) {
    if (i < 0 || i >= PaneCount())
        return false;
    int taker = i;
    if (!m_panes[static_cast<size_t>(i)]->SetStudy(name)) {
        // A study the pane refuses is offered elsewhere: one refused by pane 3 goes to pane 0, one
        // refused by pane 0 goes to pane 1 if there is one. The name is then remembered for the
        // pane that took it.
        taker = i != 0 ? 0 : (PaneCount() >= 2 ? 1 : -1);
        if (taker < 0 || !m_panes[static_cast<size_t>(taker)]->SetStudy(name))
            return false;
    }
    g_TASettings.RememberStudy(taker, name);
    if (taker == 0)
        FollowMainStudyTab(name);
    RecalcStudies();
    CalcAllMaxMin();
    Redraw();
    return true;
}

// The index must be that of an existing pane: SetPaneStudy checks it, but the fallback indexes
// m_panes directly.
void CQVChart::RestorePaneStudy(int i, const std::string& name) {
    if (SetPaneStudy(i, name.c_str()))
        return;
    // A study deleted since the layout was saved stays named on its pane and in the shared list,
    // so that hiding or closing the chart writes the name back.
    if (!m_panes[static_cast<size_t>(i)]->RestoreStudy(name.c_str()))
        return;
    g_TASettings.RememberStudy(i, name);
    Redraw();
}

// The tab strip marks the main pane's study, however it was chosen: its own tab, or none when
// it has no tab ("全部" stays marked after a choice made through it).
void CQVChart::FollowMainStudyTab(const char* name) {
    const auto tab = std::find(m_tabNames.begin(), m_tabNames.end(), name);
    if (tab != m_tabNames.end() && tab != m_tabNames.begin())
        m_selectedTab = static_cast<int>(tab - m_tabNames.begin());
    else if (m_selectedTab > 0)
        m_selectedTab = -1;
}

void CQVChart::StudyToShared(int pane) {
    if (CTAWindow* p = Pane(pane))
        g_TASettings.RememberStudy(pane, p->GetStudyName());
}

// ---- data events -----------------------------------------------------------------------------

bool CQVChart::InSeries(const CSymbolInfo& symbol) const {
    return m_data.FindSymbolDataPtr(symbol) != nullptr;
}

void CQVChart::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    if (!event.new_day)
        return;
    // The market's data is dropped first so that the refresh reads the new day instead of keeping
    // yesterday's.
    m_data.ClearMarket(event.service_id);
    FullRefresh();
}

// The record itself is not used; the series updates its own last bar.
void CQVChart::vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset&) {
    vRecvMemoryRecovery(symbol);
}

void CQVChart::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    // Cycles up to 5 are served here, and the tick events below serve the others, so an event of
    // the wrong kind costs no reload.
    if (!IsDayFamily() || !HasSymbol())
        return;
    CTASymbolData* series = m_data.FindSymbolDataPtr(symbol);
    if (!series)
        return;
    series->UpdateLastData();
    // The update may have added a bar, so the count is taken over from the data before the studies
    // run.
    m_state.recordCount = m_data.GetRecCount();
    RecalcStudies();
    CalcAllMaxMin();
    Redraw();
}

void CQVChart::vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type) {
    if (!InSeries(symbol))
        return;
    history_t base = 0;
    // The event names a stored history type, while the cycle may be built from another one, so the
    // chart's type is first resolved to its base and that is compared.
    if (!DM_GetRealHistoryType(CTASymbolData::GetHistoryType(m_state.cycle), base) || base != type)
        return;
    FullRefresh();
}

// The x of the cursor's bar: cursor 120 in a range from 100, with bar width 8, a left edge of 10
// and an offset of 5, gives 160 + 10 + 5 = 175.
int CQVChart::CursorX() const {
    if (m_panes.empty())
        return 0;
    return static_cast<int>((m_state.cursor - m_state.from) * m_state.barWidth) + m_panes[0]->GetStudyRect().left +
           m_state.firstBarOffset;
}

void CQVChart::vRecvNewTmk(const CSymbolInfo& symbol, const unsigned&) {
    // A chart scrolled back is left alone: with 500 records the range must reach bar 499 for new
    // ticks to reload it.
    if (IsDayFamily() || !InSeries(symbol) || m_state.to < m_state.recordCount - 1)
        return;
    // The cursor's place is kept before the reload, because MoveRange changes the range and
    // overwrites the cursor value.
    const int x = CursorX();
    const double oldValue = m_state.cursorValue;
    LoadSeries(0);
    MoveRange(0);
    RecalcStudies();
    CalcAllMaxMin();
    CPoint mouse;
    if (GetSafeHwnd() && GetCursorPos(&mouse)) {
        ScreenToClient(&mouse);
        const int i = GetPaneAt(mouse);
        if (CTAWindow* pane = Pane(i)) {
            int index = 0;
            double value = 0;
            // Asks the pane which bar and value now lie at the old x and the old value's height,
            // so the cursor stays put on screen while the bars move under it. This needs the new
            // scales, and happens only with the mouse over a pane.
            pane->GetCursorValue(CPoint(x, pane->LpToDp(oldValue)), index, value);
            m_state.cursor = index;
            m_state.cursorValue = value;
        }
    }
    Redraw();
}

// Recovered ticks may lie anywhere in the series, so unlike a new tick they cause a reload
// wherever the range stands.
void CQVChart::vRecvTmkRecovery(const CSymbolInfo& symbol, const qvb::xdate&, const unsigned&) {
    if (IsDayFamily() || !InSeries(symbol))
        return;
    FullRefresh();
}

void CQVChart::vReConnectServer() {
    // Goes past ChangeSymbol, which would return at once for the symbol already shown.
    if (HasSymbol())
        ApplySymbol(m_state.symbol);
}

// ---- showing and hiding ----------------------------------------------------------------------

void CQVChart::ShowView(bool show) {
    CQVSptBaseView::ShowView(show);
    if (show) {
        // Brings the last bar up to date for what arrived while hidden, before the layout is
        // applied.
        vRecvNewMemory(m_state.symbol, qvb::recordset());
        RestoreLayoutState();
        return;
    }
    m_state.cursorShown = false;
    m_state.cursor = -1;
    ShowBaseDataBox(false);
    Redraw();
    if (m_initialised)
        SaveLayoutState();
    UnbindLines();
}

void CQVChart::UnbindLines() {
    // Another chart may have bound the lines since, for example when it is shown before this one
    // is hidden; its binding must survive.
    if (CQVBaseView::m_pDrawLineView != this)
        return;
    // The manager's callback and window would name a chart that no longer draws lines.
    g_DrawLineManager->SetKLineFunc(nullptr);
    g_DrawLineManager->vSetChartType(nullptr, CHART_NONE);
    CQVBaseView::m_pDrawLineView = nullptr;
}

void CQVChart::RestoreLayoutState() {
    if (!m_initialised)
        return;
    const TALayoutState layout = ReadLayoutState(GetLayoutName());
    // A state whose names and count disagree is not applied. An empty one, 0 and 0, passes and
    // goes straight to binding the lines.
    if (layout.studies.size() != static_cast<size_t>(layout.paneCount))
        return;
    if (layout.paneCount > 0) {
        if (layout.cycle != m_state.cycle)
            SetCycle(layout.cycle);
        if (layout.dividend != m_state.dividend.mode)
            SetDividendMode(qvb::xdate(), static_cast<char>(layout.dividend));
        if (layout.paneCount != SplitterRows()) {
            // Cleared first, so that the saved count is split in the ordinary way and the second
            // row takes its own study.
            m_maxPane = -1;
            SetPaneCount(layout.paneCount);
        }
        // Studies follow the pane count, as changing the count replaces the panes. Names equal but
        // for case are skipped, sparing a recalculation.
        for (int i = 0; i < PaneCount() && static_cast<size_t>(i) < layout.studies.size(); ++i) {
            const std::string& name = layout.studies[static_cast<size_t>(i)];
            if (strcasecmp(name.c_str(), m_panes[static_cast<size_t>(i)]->GetStudyName()) != 0)
                RestorePaneStudy(i, name);
        }
        LookFromLayout(layout);
    }
    BindLines();
}

void CQVChart::BindLines() {
    g_DrawLineManager->vSetChartType(this, CHART_KLINE);
    g_DrawLineManager->ChangeDrawStatus(DRAWSTATUS_IDLE);
    g_DrawLineManager->ChangeDrawType(DRAWLINE_NONE);
    CQVBaseView::m_pDrawLineView = this;
    g_DrawLineManager->SetKLineFunc(BarCallback());
}

// The function captures the bare pointer to this chart, so it must not outlive it; UnbindLines
// withdraws it from the manager.
DrawLineBarFunc CQVChart::BarCallback() const {
    return [this](const int& what, unsigned long& value, unsigned long time) {
        return KLineCallback(what, value, time);
    };
}

bool CQVChart::KLineCallback(const int& what, unsigned long& value, unsigned long time) const {
    // With no bars loaded, question 0 is still passed on; the others fail here.
    if (m_data.GetBaseDataVec().empty() && what != 0)
        return false;
    return tachart::AnswerBarQuestion(m_data.GetBaseDataVec(), what, value, time);
}

// Lines belong to a symbol, cycle and study together: service 1, symbol "ABC", cycle 5 and study
// "MACD" give "1:ABC:5:MACD". A null study leaves the last part empty.
std::string CQVChart::DrawLineKey(const char* study) const {
    return std::to_string(m_state.symbol.service_id) + ":" + m_state.symbol.symbol_id + ":" +
           std::to_string(m_state.cycle) + ":" + (study ? study : "");
}

void CQVChart::DeleteSelectLine() {
    g_DrawLineManager->DeleteSelect();
    Redraw();
}

// Removes the lines of the studies now on the panes for this symbol and cycle; lines under other
// keys stay.
void CQVChart::RemoveAllDrawLine() {
    for (const auto& pane : m_panes)
        g_DrawLineManager->RemoveAllLine(DrawLineKey(pane->GetStudyName()));
    Redraw();
}

void CQVChart::OnDestroy() {
    // Destroys the box's window while its parent still exists; the object itself stays until the
    // destructor.
    if (m_baseBox && m_baseBox->GetSafeHwnd())
        m_baseBox->DestroyWindow();
    CQVSptBaseView::OnDestroy();
}

// ---- the base-data box -----------------------------------------------------------------------

void CQVChart::ShowBaseDataBox(bool show) {
    if (!show) {
        if (m_baseBox && m_baseBox->GetSafeHwnd())
            m_baseBox->ShowWindow(SW_HIDE);
        return;
    }
    if (!GetSafeHwnd() || m_panes.empty())
        return;
    if (!m_baseBox) {
        m_baseBox = std::make_unique<CBaseDataDlg>();
        // The position is set before the window is created, and later calls reuse the box without
        // moving it. The box points into m_state, so it must not outlive the chart.
        m_baseBox->x = m_panes[0]->GetStudyRect().left;
        m_baseBox->y = m_panes[0]->GetStudyRect().top;
        m_baseBox->state = &m_state;
        if (!m_baseBox->CreateBox(this)) {
            // Dropping a box that failed to open lets the next call try again.
            m_baseBox.reset();
            return;
        }
    }
    m_baseBox->ShowWindow(SW_SHOWNOACTIVATE);
    m_baseBox->Invalidate(TRUE);
    // Keeps the keyboard with the chart after the box appears.
    SetFocus();
}
