// The full intraday view: construction, showing a symbol, loading the shown days and the study
// bars, the data events, the memory surface and the drawn lines.
#include "minute/qv_minute.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chart/ta_state.h"
#include "chart/ta_window.h"
#include "feed/dm_market_api.h"
#include "feed/session/messages/data_events.h"
#include "include/qv_param.h"
#include "minute/region_dlg.h"
#include "pane/draw_line_man.h"
#include "platform/gfx/gdi.h"
#include "study/study_info.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"

// Keeps a main model, overlay models and a study series in step with the data events and paints
// them into a memory surface that OnDraw copies to the screen. A new symbol enters through
// ChangeSymbol, which remembers the old one, and ShowSymbol loads the data before Recalc sets the
// scales. Events that carry new data find their model, reload what changed and end in Recalc or
// Redraw. The dirty flag ties these together: Redraw sets it, and OnDraw repaints the surface and
// clears it. The line manager is shared by the views, so ShowView takes it over and UnbindLines
// gives it back.
IMPLEMENT_DYNCREATE(CQVMinute, CQVBaseView)

CQVMinute::CQVMinute() : CQVSession(1), studyData(true), mainModel(std::make_unique<CTVData>()) {
    // The study pane finds its studies in the system table, read once per process.
    TAF_InitTAStudyInfo(QV_GetSysPath(0) + "/TA/", false);
    painter.Init();
    // The painter holds plain pointers into this view, to the model and the overlay list, so
    // mainModel must not be replaced without setting painter.model again.
    painter.view = this;
    painter.model = mainModel.get();
    painter.overlaySource = &overlayViews;
}

CQVMinute::~CQVMinute() {
    // The order matters: the line manager's callback captures this view and the painter points at
    // overlayViews, so both let go before the lists are emptied.
    UnbindLines();
    painter.Release();
    previousSymbols.clear();
    overlayViews.clear();
    overlays.clear();
}

// ---- the window ------------------------------------------------------------------------------

void CQVMinute::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    painter.AttachData(&studyData);
    InitSurface();
    painter.LoadColors();
    initialised = true;
}

void CQVMinute::OnSize(UINT type, int cx, int cy) {
    CQVBaseView::OnSize(type, cx, cy);
    if (!GetSafeHwnd())
        return;
    clientRect = m_rcClient;
    painter.Layout(clientRect);
    // Sizes can arrive before OnInitialUpdate, which makes the first surface; here an existing one
    // is just rebuilt.
    if (GetMemDC())
        InitSurface();
    Redraw();
}

// An empty client area, as in a minimised window, returns early and keeps the old surface. A new
// surface has neither font nor picture, so the font is selected again and dirty forces a repaint.
void CQVMinute::InitSurface() {
    if (!GetSafeHwnd())
        return;
    CRect area;
    GetClientRect(&area);
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    InitMemDC(CRect(0, 0, area.Width(), area.Height()));
    if (CDC* dc = GetMemDC()) {
        if (CFont* font = QV_GetSysFont(""))
            dc->SelectObject(font);
    }
    dirty = 1;
}

// The flag is set even without a window, so the first paint draws current data. The background is
// not erased, since OnDraw copies the surface over it and erasing would flicker.
void CQVMinute::Redraw() {
    dirty = 1;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// For changes that can move the scales; Redraw alone does when just the picture changed.
void CQVMinute::Recalc() {
    painter.CalcScales(painter.days);
    Redraw();
}

void CQVMinute::OnDraw(CDC* dc) {
    DrawCaption(dc);
    CDC* surface = GetMemDC();
    if (!surface)
        return;
    // A paint caused by uncovering the window finds the flag clear and costs only the caption and
    // the copy.
    if (dirty) {
        painter.Draw(*surface);
        // This view's lines convert against its own minutes, whichever view owns line drawing.
        const DrawLineBarFunc bound = g_DrawLineManager->GetKLineFunc();
        g_DrawLineManager->SetKLineFunc(
            [this](const int& op, unsigned long& value, unsigned long arg) { return LineCallback(op, value, arg); });
        const TVScale s = painter.GetPriceScale();
        const std::string key = DrawLineKey();
        // The horizontal range counts minutes over all shown days: with 240 minutes a day and 5
        // days it runs from 0 to 1200. The scale is read after the painter has drawn, and the
        // lines go on top of the chart.
        g_DrawLineManager->Reset(key, CRect(s.left, s.top, s.right, s.bottom), static_cast<float>(s.maximum),
                                 static_cast<float>(s.minimum), 0,
                                 static_cast<float>(painter.totalMinutes * painter.days));
        g_DrawLineManager->DrawAll(key, surface, nullptr);
        // Puts back the callback of the view that owns line drawing, which need not be this one.
        g_DrawLineManager->SetKLineFunc(bound);
        dirty = 0;
    }
    dc->BitBlt(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcClient.Height(), surface, m_rcClient.left,
               m_rcClient.top, SRCCOPY);
}

LRESULT CQVMinute::OnRedrawView(WPARAM, LPARAM) {
    Redraw();
    return 1;
}

// ---- the symbol ------------------------------------------------------------------------------

bool CQVMinute::HasSymbol() const {
    return mainModel->symbol.service_id != 0 || !mainModel->symbol.symbol_id.empty();
}

void CQVMinute::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    if (sender == this || symbol == mainModel->symbol)
        return;
    if (HasSymbol()) {
        previousSymbols.push_back(mainModel->symbol);
        // The oldest symbol sits at the front and goes first, so the list holds at most
        // kMaxPrevious.
        if (previousSymbols.size() > kMaxPrevious)
            previousSymbols.pop_front();
    }
    ShowSymbol(symbol, -1);
}

// The symbol is set first because the loaders work on it, and the quote precedes the days because
// StudyBars returns nothing until it is loaded. Adds nothing to previousSymbols, so a reconnect
// can call it for the same symbol.
void CQVMinute::ShowSymbol(const CSymbolInfo& symbol, int indicator) {
    mainModel->SetSymbol(symbol);
    mainModel->LoadQuote();
    LoadDays(*mainModel);
    mainModel->LoadHeadlines();
    mainModel->LoadSignals();
    painter.SetOpenInterestMode(symbol.service_id == 0x28 || symbol.service_id == 0x09);
    painter.SelectLowerPane(indicator, mainModel->isIndex);
    Recalc();
    if (autoOverlay) {
        // Cleared before the call, so a ShowSymbol reached from inside AutoOverlay would not start
        // it again.
        autoOverlay = false;
        AutoOverlay();
    }
}

// Index 0 is the current day and higher indexes lie further back. An overlay stops after its
// minutes, since the study belongs to the main model alone.
void CQVMinute::LoadDays(CTVData& model) {
    for (int i = 0; i < painter.days; ++i)
        model.LoadDayMinutes(i);
    if (&model != mainModel.get())
        return;
    // BuildStudyBars leaves the series as it is when there are no bars, so without this the study
    // of the symbol shown before would stay on screen.
    studyData.SetBaseDataVec({});
    BuildStudyBars(model);
}

void CQVMinute::BuildStudyBars(const CTVData& model) {
    if (&model != mainModel.get() || painter.lowerIndex != 1)
        return;
    PrepareStudySeries(studyData, model.symbol);
    const std::vector<TABaseData> bars = StudyBars(model, painter.days);
    if (!bars.empty())
        studyData.SetBaseDataVec(bars);
}

// Shared with the compact view. Both callers run it before they hand over bars, so the series
// already names the right symbol.
void CQVMinute::PrepareStudySeries(CTAData& data, const CSymbolInfo& symbol) {
    data.SetSymbolInfo(symbol);
    data.SetDataCycle(6);
    CDividenMode forward;
    forward.mode = 1;
    data.SetDividend(forward);
}

// Gives one bar a minute, oldest day first. The result is empty when the quote is not loaded or no
// shown day holds a minute.
std::vector<TABaseData> CQVMinute::StudyBars(const CTVData& model, int days, bool fundShare) {
    std::vector<TABaseData> bars;
    if (!model.quoteLoaded)
        return bars;
    // The study pane draws bar i where the price pane draws minute i of the columns laid side by
    // side: every earlier day takes a whole trading day of bars, however many minutes it holds,
    // or the study of a later day would be drawn under an earlier one. A minute a day lacks repeats
    // the price before it, with nothing traded.
    const int total = DM_iGetTotalMinCount(model.symbol.service_id, model.symbol.symbol_id);
    size_t firstTraded = SIZE_MAX;
    for (int d = days - 1; d >= 0; --d) {
        const TVDayData* day = model.GetDay(static_cast<unsigned>(d));
        const size_t held = day != nullptr ? day->minutes.size() : 0;
        // With 240 minutes a day, an earlier day holding 100 gives 100 real bars and 140 repeats,
        // and a current day holding 30 adds 30, which makes 270. The current day is not padded, so
        // the study ends at the last minute. Without a known total an earlier day also takes just
        // what it holds.
        const size_t width = d > 0 && total > 0 ? static_cast<size_t>(total) : held;
        qvb::xdate date;
        // A day that is not loaded still needs a date on its repeated bars, so it comes from the
        // trade day list.
        if (day != nullptr)
            date = day->date;
        else if (static_cast<size_t>(d) < model.tradeDays.size())
            date = model.tradeDays[static_cast<size_t>(d)];
        // The model's totals start again each day, so the values to subtract do too.
        float volume = 0, amount = 0, inflow = 0, outflow = 0;
        for (size_t i = 0; i < width; ++i) {
            TABaseData bar;
            bar.date = date;
            if (i >= held) {
                DM_bGetMinTradeTimeByPos(bar.time, static_cast<unsigned>(i), model.symbol.service_id,
                                         model.symbol.symbol_id);
                bar.open = bar.high = bar.low = bar.close = bars.empty() ? 0 : bars.back().close;
                bars.push_back(bar);
                continue;
            }
            const TVMinuteData& m = day->minutes[i];
            // The time follows the position stored in the minute, not the loop index, which need
            // not match it.
            DM_bGetMinTradeTimeByPos(bar.time, m.position, model.symbol.service_id, model.symbol.symbol_id);
            bar.open = bar.high = bar.low = bar.close = m.price;
            // The minutes hold running totals and a bar needs its own share: totals of 500 and
            // then 800 give bars of 500 and 300.
            bar.volume = m.volume - volume;
            bar.amount = m.amount - amount;
            // The fund share splits the amount into money flowing in and out.
            const float in = fundShare ? m.amount * (1 + m.fundShare) / 2 : 0;
            const float out = fundShare ? m.amount - in : 0;
            bar.inamt = in - inflow;
            bar.outamt = out - outflow;
            volume = m.volume;
            amount = m.amount;
            inflow = in;
            outflow = out;
            // The size before the push is the index of this bar; the minimum keeps the first one.
            firstTraded = std::min(firstTraded, bars.size());
            bars.push_back(bar);
        }
    }
    // Nothing but repeated zeros was built, so the caller gets no bars at all.
    if (firstTraded == SIZE_MAX)
        return {};
    // Days before the first minute known start the study at that minute's price.
    for (size_t i = 0; i < firstTraded; ++i)
        bars[i].open = bars[i].high = bars[i].low = bars[i].close = bars[firstTraded].close;
    return bars;
}

void CQVMinute::ChangeParam(const CView* sender, const CQVParamSet& params) {
    if (sender == this || painter.lowerIndex != 1)
        return;
    for (int k = 0; k < params.GetCount(); ++k) {
        const CQVParam* p = params.GetParam(k);
        if (p == nullptr || p->GetType() != QVPT_STUDY || painter.lowerIndex != 1 || !painter.studyWindow)
            continue;
        painter.studyWindow->SetStudy(static_cast<const TQVParam<std::string, QVPT_STUDY>*>(p)->m_value.c_str());
        painter.CalcScales(painter.days);
    }
    Redraw();
}

// ---- data events -----------------------------------------------------------------------------

CTVData* CQVMinute::FindModel(const CSymbolInfo& symbol) {
    if (mainModel->symbol == symbol)
        return mainModel.get();
    for (const auto& o : overlays)
        if (o->symbol == symbol)
            return o.get();
    return nullptr;
}

void CQVMinute::vRecvNewMarketStatus(const CSymbolInfo& symbol, const CMarketStatus& status) {
    if (symbol.service_id != mainModel->symbol.service_id || !mainModel->OnMarketTime(status))
        return;
    Recalc();
}

void CQVMinute::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    if (!event.new_day)
        return;
    if (mainModel->symbol.service_id == event.service_id) {
        mainModel->Reset();
        mainModel->LoadQuote();
        mainModel->LoadHeadlines();
        mainModel->LoadSignals();
        LoadDays(*mainModel);
    }
    for (const auto& o : overlays) {
        if (o->symbol.service_id != event.service_id)
            continue;
        o->Reset();
        o->LoadQuote();
        o->LoadDayMinutes(0);
    }
    // Runs for a new day of any service, also when no model here belongs to it.
    Recalc();
}

void CQVMinute::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    CTVData* model = FindModel(symbol);
    if (model == nullptr)
        return;
    model->LoadQuote();
    if (painter.lowerIndex == 1)
        studyData.UpdateMemoryData();
    Recalc();
}

// The chart does not use ticks; they matter just while the range dialog is open on the main
// symbol.
void CQVMinute::vRecvTickRecovery(const CSymbolInfo& symbol, const qvb::xdate&, const unsigned&) {
    if (rangeDialog != nullptr && mainModel->symbol == symbol)
        rangeDialog->LoadTicks();
}

void CQVMinute::vRecvNewMin(const CSymbolInfo& symbol) {
    CTVData* model = FindModel(symbol);
    if (model == nullptr)
        return;
    model->LoadQuote();
    model->LoadDayMinutes(0);
    if (model == mainModel.get())
        BuildStudyBars(*model);
    Recalc();
}

void CQVMinute::vRecvMinRecovery(const CSymbolInfo& symbol, const qvb::xdate&) {
    CTVData* model = FindModel(symbol);
    if (model == nullptr)
        return;
    // The date is not looked at; every shown day is read again, so an earlier day that was filled
    // in also appears.
    LoadDays(*model);
    Recalc();
}

void CQVMinute::vRecvHistoryRecovery(const CSymbolInfo& symbol, unsigned char type) {
    if (!(mainModel->symbol == symbol) || type != 'D')
        return;
    // Refreshed before the days, because StudyBars takes the date of a day that is not loaded from
    // this list.
    mainModel->LoadTradeDays();
    if (painter.days <= 1)
        return;
    LoadDays(*mainModel);
    Redraw();
}

void CQVMinute::vReConnectServer() {
    if (HasSymbol())
        ShowSymbol(mainModel->symbol, -1);
}

void CQVMinute::vRecvNewHeadLine(const unsigned char&, const qvb::xdate& date, const unsigned short&,
                                 const unsigned short&, const CSymbolInfo& symbol) {
    if (!(mainModel->status.market_date == date) || !(mainModel->symbol == symbol))
        return;
    mainModel->LoadHeadlines();
    Redraw();
}

void CQVMinute::vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date,
                                      const unsigned short& category, const unsigned short& count,
                                      const CSymbolInfo& symbol) {
    vRecvNewHeadLine(service, date, category, count, symbol);
}

// ---- drawn lines -----------------------------------------------------------------------------

std::string CQVMinute::DrawLineKey() const {
    return std::to_string(mainModel->symbol.service_id) + ":" + mainModel->symbol.symbol_id + ":" +
           std::to_string(painter.days) + ":分时走势";
}

// Answers the line manager's questions from the current day's minutes. For most operations value
// carries the minute index in and the answer out; false means refused. Without a current day n is
// 0, so each index is turned away before today is used.
bool CQVMinute::LineCallback(const int& op, unsigned long& value, unsigned long arg) const {
    const TVDayData* today = mainModel->GetDay(0);
    const unsigned long n = today != nullptr ? today->minutes.size() : 0;
    switch (op) {
        case 0:
            value = n;
            return true;
        case 1:
            if (value >= n)
                return false;
            value = 1;
            return true;
        case 2:
            return value < n;
        case 4:
            if (value >= n)
                return false;
            // The price goes out in thousandths because value is an integer: 12.5 becomes 12500,
            // and anything past the third decimal is cut off.
            value = static_cast<unsigned long>(std::trunc(today->minutes[value].price * 1000.0));
            return true;
        case 100:
            value = arg;
            return true;
        default:
            return false;
    }
}

void CQVMinute::ShowView(bool show) {
    if (!show) {
        UnbindLines();
        return;
    }
    g_DrawLineManager->vSetChartType(this, CHART_INTRADAY);
    // The idle state and the empty line type keep a line begun in another view from going on in
    // this one.
    g_DrawLineManager->ChangeDrawStatus(DRAWSTATUS_IDLE);
    g_DrawLineManager->ChangeDrawType(DRAWLINE_NONE);
    CQVBaseView::m_pDrawLineView = this;
    // The callback captures this view, so it has to be unbound before the view goes; hiding and
    // the destructor both do that.
    g_DrawLineManager->SetKLineFunc(
        [this](const int& op, unsigned long& value, unsigned long arg) { return LineCallback(op, value, arg); });
}

void CQVMinute::UnbindLines() {
    // Another view may have taken line drawing over before this one hides or is destroyed, and its
    // binding must stay.
    if (CQVBaseView::m_pDrawLineView != this)
        return;
    // The manager's callback and window would name a view that no longer draws lines.
    g_DrawLineManager->SetKLineFunc(nullptr);
    g_DrawLineManager->vSetChartType(nullptr, CHART_NONE);
    CQVBaseView::m_pDrawLineView = nullptr;
}

void CQVMinute::DeleteSelectLine() {
    g_DrawLineManager->DeleteSelect();
    Redraw();
}

void CQVMinute::RemoveAllDrawLine() {
    // Removes the lines of this symbol at this day count; those drawn at another day count have
    // their own key and remain.
    g_DrawLineManager->RemoveAllLine(DrawLineKey());
    Redraw();
}
