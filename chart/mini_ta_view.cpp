// The compact period chart: its panes and layout, the series and its reloads, the grids'
// operations, keys, double click, data events and painting.
#include "chart/mini_ta_view.h"

#include <algorithm>

#include "chart/internal/ta_study.h"
#include "chart/ta_chart_math.h"
#include "chart/ta_settings.h"
#include "feed/dm_api.h"
#include "platform/gfx/gdi.h"
#include "study/study_info.h"
#include "util/install_paths.h"

namespace {

// Turns data events, keys, parameters and the grids' calls into changes of m_state and m_data,
// then has the panes recalculate and repaint. A new series goes through a fixed chain: read the
// bars, place the visible range, recalculate the studies, recalculate the scales, invalidate.
// Zooming skips the steps it does not need. OnDraw remembers a key of what the window shows, and
// RedrawNewest compares against it to decide whether the newest bar's column and the title are
// enough.
constexpr const char* kFullLayout = "系统技术分析";

// Any key outside 0 to kTAMaxCycle becomes 0, so m_state.cycle always receives a key the F8
// stepping can continue from.
int CheckedCycle(int key) {
    return key < 0 || key > kTAMaxCycle ? 0 : key;
}

}  // namespace

IMPLEMENT_DYNCREATE(CQVMiniTAView, CQVBaseView)

CQVMiniTAView::CQVMiniTAView() : CQVSession(0), m_data(true) {
    m_strClassName = "CQVMiniTAView";
    m_bShowCaption = FALSE;
    TAF_InitTAStudyInfo(QV_GetSysPath(0) + "/TA/", false);
    m_state.visibleCount = kFirstVisible;
    // Paired with DelClientData through m_registered: whichever of OnDestroy and the destructor
    // comes first unregisters, and the other does nothing.
    CQVSession::AddClientData(this);
    m_registered = true;
}

CQVMiniTAView::~CQVMiniTAView() {
    // A chart whose window never existed would otherwise stay in the registry after deletion.
    if (m_registered)
        CQVSession::DelClientData(this);
    // The panes hold a pointer to m_state, which is declared after m_panes and would be destroyed
    // before them, so they go first.
    m_panes.clear();
}

// ---- panes and layout ----------------------------------------------------------------------------

void CQVMiniTAView::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    LoadTASettings();
    // Carried across ResetState so that the reset cannot change how many bars are shown.
    const int visible = m_state.visibleCount;
    m_state.ResetState(&m_data);
    m_state.visibleCount = visible;
    RecalcLayout();
}

void CQVMiniTAView::RecalcLayout() {
    if (!GetSafeHwnd())
        return;
    CRect area;
    GetClientRect(&area);
    m_rcDraw = area;
    m_rcClient = area;
    m_rcCaption = CRect();
    RecalcClient();
}

void CQVMiniTAView::RecalcClient() {
    if (m_panes.empty())
        return;
    if (m_panes.size() == 1) {
        m_panes[0]->SetRect(m_rcDraw);
    } else {
        // The study pane gets a quarter of the height, rounded down, and the main pane the rest:
        // from 0 to 403 the split is 403 - 100 = 303.
        const int split = m_rcDraw.bottom - (m_rcDraw.bottom - m_rcDraw.top) / 4;
        m_panes[0]->SetRect(CRect(m_rcDraw.left, m_rcDraw.top, m_rcDraw.right, split));
        m_panes[1]->SetRect(CRect(m_rcDraw.left, split, m_rcDraw.right, m_rcDraw.bottom));
    }
    // Must follow SetRect, because the bar width is taken from the main pane's study rectangle.
    CalcBarWidth();
    m_dirty = true;
}

void CQVMiniTAView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    RecalcLayout();
}

void CQVMiniTAView::CalcBarWidth() {
    if (m_panes.empty() || m_state.visibleCount <= 0)
        return;
    m_state.barWidth = tachart::BarWidthOf(m_panes[0]->GetStudyRect().Width(), m_state.visibleCount);
    // Half a bar, truncated, plus one pixel: a width of 7.5 gives 1 + 3 = 4.
    m_state.firstBarOffset = 1 + static_cast<int>(m_state.barWidth / 2);
}

// Builds the panes without studies or rectangles; MiniSetStudies supplies both afterwards.
void CQVMiniTAView::CreatePanes(const std::vector<std::string>& studies) {
    m_panes.clear();
    // Without any study the chart keeps its main pane, which shows the hint to pick one.
    const size_t n = std::clamp<size_t>(studies.size(), 1, kMaxPanes);
    for (size_t i = 0; i < n; ++i) {
        auto pane = std::make_unique<CTAWindow>(this, &m_state, i == 0 ? "1" : "2");
        pane->SetMini();
        pane->ShowMiniValue(m_showValue);
        pane->SetMark(i == 0 ? "1" : "2", i == 0 ? 1 : 0);
        m_panes.push_back(std::move(pane));
    }
}

void CQVMiniTAView::InitialViewInfo(const tagViewInfo&) {
    m_state.visibleCount = kFirstVisible;
    MiniSetStudies(g_TASettings.studies);
}

// Panes are rebuilt only when their number changes; otherwise they stay and just take the new
// names. Nothing is calculated here, so a caller whose chart already has bars follows with
// Refresh.
void CQVMiniTAView::MiniSetStudies(const std::vector<std::string>& names) {
    const size_t wanted = std::clamp<size_t>(names.size(), 1, kMaxPanes);
    if (wanted != m_panes.size())
        CreatePanes(names);
    for (size_t i = 0; i < m_panes.size() && i < names.size(); ++i)
        m_panes[i]->SetStudy(names[i].c_str());
    RecalcClient();
}

void CQVMiniTAView::HideMiniValues() {
    if (!m_showValue)
        return;
    m_showValue = 0;
    for (const auto& pane : m_panes)
        pane->ShowMiniValue(0);
    Redraw();
}

// ---- the series ------------------------------------------------------------------------------------

bool CQVMiniTAView::HasSymbol() const {
    return m_state.symbol.service_id != 0 || !m_state.symbol.symbol_id.empty();
}

// Also the null check for callers: vRecvMemoryRecovery uses the series pointer without testing it
// again.
bool CQVMiniTAView::InSeries(const CSymbolInfo& symbol) const {
    return HasSymbol() && m_data.FindSymbolDataPtr(symbol) != nullptr;
}

void CQVMiniTAView::LoadSeries(int count) {
    // A compact chart reads only what it shows.
    m_state.ReadSeries(m_data, count == 0 ? m_state.visibleCount : count);
}

void CQVMiniTAView::RecalcStudies() {
    for (const auto& pane : m_panes)
        pane->CalcStudy();
}

void CQVMiniTAView::CalcAllMaxMin() {
    for (const auto& pane : m_panes)
        pane->CalcMaxMin();
}

void CQVMiniTAView::Redraw() {
    m_dirty = true;
    if (GetSafeHwnd())
        InvalidateRect(&m_rcDraw, FALSE);
}

// Collects everything whose change needs a whole repaint: the rectangle, the counts, the cursor
// state, and what each study shows apart from the newest bar's column. `left` ends as the leftmost
// column any pane's newest bar may reach. False when there is no pane, a pane has no study, or a
// study cannot bound that column.
bool CQVMiniTAView::PaintKey(std::vector<double>& key, int& left) const {
    key.assign({static_cast<double>(m_rcDraw.left), static_cast<double>(m_rcDraw.top),
                static_cast<double>(m_rcDraw.right), static_cast<double>(m_rcDraw.bottom),
                static_cast<double>(m_state.recordCount), static_cast<double>(m_state.visibleCount),
                static_cast<double>(m_state.cursorShown), static_cast<double>(m_state.cursor),
                static_cast<double>(m_state.dragging), static_cast<double>(m_showValue),
                static_cast<double>(m_panes.size())});
    left = m_rcDraw.right;
    for (const auto& pane : m_panes) {
        int paneLeft = 0;
        const CTAStudy* study = pane->GetTAStudyPtr();
        if (study == nullptr || !study->AppendPaintKey(key, paneLeft))
            return false;
        left = std::min(left, paneLeft);
    }
    return !m_panes.empty();
}

// Falls back to the whole cell unless the last known picture has exactly the present key. A NaN in
// the key never equals itself and so also leads to the whole repaint.
void CQVMiniTAView::RedrawNewest() {
    std::vector<double> key;
    int left = 0;
    // A repaint of part of the cell is right only over a picture of the same key.
    if (!m_shownKnown || !GetSafeHwnd() || !PaintKey(key, left) || key != m_shownKey) {
        Redraw();
        return;
    }
    m_dirty = true;
    // Tells OnDraw that the coming partial paint was asked for here, so the known key may survive
    // it.
    m_newestPending = true;
    const CRect column(std::max<int>(left, m_rcDraw.left), m_rcDraw.top, m_rcDraw.right, m_rcDraw.bottom);
    InvalidateRect(&column, FALSE);
    // The main pane's title lies outside the column and is invalidated separately. PaintKey
    // succeeded, so there is at least one pane.
    const CRect title = m_panes[0]->GetTitleRect();
    InvalidateRect(&title, FALSE);
}

// Studies come before scales, because the scales are widened by the calculated outputs.
void CQVMiniTAView::Refresh() {
    RecalcStudies();
    CalcAllMaxMin();
    Redraw();
}

// Reads the series again for the current symbol and cycle. The visible count is capped first,
// since LoadSeries(0) reads that many bars.
void CQVMiniTAView::Reload() {
    if (m_state.visibleCount > g_TASettings.maxVisible) {
        m_state.visibleCount = g_TASettings.maxVisible;
        CalcBarWidth();
    }
    LoadSeries(0);
    m_state.MoveFromTo(0);
    m_state.cursorValue = 0;
    Refresh();
}

// Ignores the chart's own broadcast and a symbol it already shows, so neither causes a reload.
void CQVMiniTAView::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    if (sender == this)
        return;
    if (symbol.service_id == m_state.symbol.service_id && symbol.symbol_id == m_state.symbol.symbol_id)
        return;
    m_state.symbol = symbol;
    m_data.SetSymbolInfo(symbol);
    Reload();
}

// Without a symbol the cycle is only stored; the Reload of a later ChangeSymbol then uses it.
void CQVMiniTAView::MiniSetCycle(int key) {
    key = CheckedCycle(key);
    if (key == m_state.cycle)
        return;
    m_state.cycle = key;
    if (HasSymbol())
        Reload();
}

void CQVMiniTAView::ChangeParam(const CView*, const CQVParamSet& params) {
    for (int k = 0; k < params.GetCount(); ++k) {
        const CQVParam* p = params.GetParam(k);
        if (!p)
            continue;
        if (p->GetType() == QVPT_STUDY) {
            const std::string& name = static_cast<const TQVParam<std::string, QVPT_STUDY>*>(p)->m_value;
            // The first pane whose SetStudy returns true takes the study, and the remaining panes
            // are not asked.
            for (const auto& pane : m_panes) {
                if (pane->SetStudy(name.c_str()))
                    break;
            }
            Refresh();
        } else if (p->GetType() == QVPT_CYCLE) {
            const int key = CheckedCycle(static_cast<const TQVParam<uint8_t, QVPT_CYCLE>*>(p)->m_value);
            if (key != m_state.cycle)
                MiniSetCycle(key);
        }
    }
}

// An unchanged count means the zoom limit is reached. The series and study outputs are kept; only
// the bar width, the visible range and the scales follow the new count.
void CQVMiniTAView::MiniZoomIn() {
    const int n = tachart::ZoomInCount(m_state.visibleCount);
    if (n == m_state.visibleCount)
        return;
    m_state.visibleCount = n;
    CalcBarWidth();
    m_state.ZoomFromTo(0.6);
    CalcAllMaxMin();
    Redraw();
}

void CQVMiniTAView::MiniZoomOut() {
    // The callback reads a series of the requested length and recalculates the studies with it, so
    // that the outputs match the bars before the view widens.
    const int n = m_state.ZoomOutTarget(m_data, [this](int count) {
        LoadSeries(count);
        RecalcStudies();
    });
    if (m_state.visibleCount >= n)
        return;
    m_state.visibleCount = n;
    CalcBarWidth();
    m_state.ZoomFromTo(1.4);
    CalcAllMaxMin();
    Redraw();
}

// ---- keys, mouse, activation -------------------------------------------------------------------------

void CQVMiniTAView::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    switch (ch) {
        case VK_UP:
            MiniZoomIn();
            return;
        case VK_DOWN:
            MiniZoomOut();
            return;
        case kKeyF8:
            // Adding kTAMaxCycle modulo kTAMaxCycle + 1 is one step back without a negative
            // operand: cycle 0 goes to kTAMaxCycle and cycle 5 to 4.
            MiniSetCycle(::GetKeyState(VK_SHIFT) < 0 ? (m_state.cycle + kTAMaxCycle) % (kTAMaxCycle + 1)
                                                     : (m_state.cycle + 1) % (kTAMaxCycle + 1));
            return;
        default:
            CQVBaseView::OnKeyDown(ch, repeat, flags);
    }
}

void CQVMiniTAView::OnLButtonDblClk(UINT flags, CPoint point) {
    SendChangeSymbol(m_state.symbol);
    SendChangeLayout(kFullLayout);
    CQVBaseView::OnLButtonDblClk(flags, point);
}

void CQVMiniTAView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    // Both views are the same when the frame is activated without a change of view; the mark on
    // the main pane then stays as it is.
    if (activated != deactivated && !m_panes.empty()) {
        m_panes[0]->SetMiniActive(activate && activated == this ? 1 : 0);
        Redraw();
    }
    // The layout window hears of the grid's activation, not of a cell's.
    CView::OnActivateView(activate, activated, deactivated);
}

void CQVMiniTAView::OnDestroy() {
    CQVBaseView::OnDestroy();
    if (m_registered) {
        CQVSession::DelClientData(this);
        m_registered = false;
    }
}

// ---- data events ---------------------------------------------------------------------------------------

void CQVMiniTAView::vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset&) {
    vRecvMemoryRecovery(symbol);
}

// Used for cycles 0 to 5; the others are fed by vRecvNewTmk. The last bar is updated in place
// instead of reading the series again.
void CQVMiniTAView::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (!IsDayFamily() || !InSeries(symbol))
        return;
    CTASymbolData* series = m_data.FindSymbolDataPtr(symbol);
    series->UpdateLastData();
    // The record count is part of the paint key, so a changed count makes RedrawNewest repaint the
    // whole cell.
    m_state.recordCount = m_data.GetRecCount();
    RecalcStudies();
    CalcAllMaxMin();
    RedrawNewest();
}

void CQVMiniTAView::vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type) {
    if (!InSeries(symbol))
        return;
    history_t base = 0;
    // The event names a stored history type, so the cycle's type is first resolved to its base
    // type; a recovery of any other type is ignored.
    if (!DM_GetRealHistoryType(CTASymbolData::GetHistoryType(m_state.cycle), base) || base != type)
        return;
    LoadSeries(0);
    m_state.MoveFromTo(0);
    Refresh();
}

void CQVMiniTAView::vRecvNewTmk(const CSymbolInfo& symbol, const unsigned&) {
    // Whatever part of the series is in view: the compact chart has no scrolled-away state to keep.
    if (IsDayFamily() || !InSeries(symbol))
        return;
    LoadSeries(0);
    m_state.MoveFromTo(0);
    Refresh();
}

// Date and count are not needed, since vRecvNewTmk reads the visible series again in any case.
void CQVMiniTAView::vRecvTmkRecovery(const CSymbolInfo& symbol, const qvb::xdate&, const unsigned&) {
    vRecvNewTmk(symbol, 0);
}

// ---- painting ----------------------------------------------------------------------------------------------

void CQVMiniTAView::RenderPanes(CDC& dc) {
    {
        // The inner scope restores the DC before the separator line is drawn, so nothing a pane
        // selected or clipped affects it.
        ScopedSaveDC saved(dc);
        for (const auto& pane : m_panes)
            pane->Draw(&dc);
    }
    if (m_panes.size() < 2)
        return;
    const CRect study = m_panes[0]->GetStudyRect();
    CPen pen(PS_SOLID, 0, g_TASettings.Color(TACLR_COORD_PEN));
    // Declared after the pen and so destroyed before it: the pen is deselected before it is
    // deleted.
    ScopedSelectObject selected(dc, pen);
    dc.MoveTo(study.left, study.bottom);
    dc.LineTo(study.right, study.bottom);
}

void CQVMiniTAView::OnDraw(CDC* dc) {
    if (m_panes.empty()) {
        dc->FillSolidRect(&m_rcDraw, g_TASettings.Color(TACLR_BK));
        return;
    }
    // Straight into the window: a paint is shown only once it ends, so a memory surface would
    // only add a copy of the whole cell to every real-time repaint of a grid. The panes cover the
    // drawing rectangle and fill their own background.
    CRect painted;
    CRect covered;
    // Whole only if the clip region is one rectangle covering m_rcDraw; a complex region may have
    // holes inside its box. A clip 50 wide over a rectangle 200 wide leaves `covered` at 50, hence
    // partial.
    const bool whole = dc->GetClipBox(&painted) == SIMPLEREGION && covered.IntersectRect(painted, m_rcDraw) &&
                       covered == m_rcDraw;
    RenderPanes(*dc);
    m_dirty = false;
    // Pixels outside a partial paint still show the picture of the key known before.
    std::vector<double> key;
    int left = 0;
    const bool keyed = PaintKey(key, left);
    // The key becomes known after a whole paint, or stays known after a newest-bar paint with an
    // unchanged key. Any other partial paint makes it unknown, and the next real-time record
    // repaints everything.
    m_shownKnown = keyed && (whole || (m_newestPending && m_shownKnown && key == m_shownKey));
    if (m_shownKnown)
        m_shownKey = std::move(key);
    m_newestPending = false;
}
