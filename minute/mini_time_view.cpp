// The compact intraday chart and the grid of compact charts.
#include "minute/mini_time_view.h"

#include <strings.h>

#include "chart/ta_window.h"
#include "feed/session/messages/data_events.h"
#include "include/qv_param.h"
#include "minute/qv_minute.h"
#include "platform/gfx/gdi.h"

// Turns one symbol's minutes of the current day into the compact chart, and gives a grid the means
// to fill its cells with such charts. A handler for a data event first drops what does not concern
// its symbol or service, then reloads the model, recalculates the scales and asks for a redraw, in
// that order, since the scales come from the loaded data. The study series is filled just while
// lower pane 1 is shown, so switching to that pane has to build it.
IMPLEMENT_DYNCREATE(CQVMiniTimeView, CTVChartView)

CQVMiniTimeView::CQVMiniTimeView() {
    painter.compact = 1;
    painter.compactTitle = 0;
    // Joins last, so no event reaches a half-built view.
    AddClientData(this);
}

CQVMiniTimeView::~CQVMiniTimeView() {
    DelClientData(this);
}

void CQVMiniTimeView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    // MFC passes the same view twice when the frame is activated without a change of view; the
    // selection mark then stays as it was.
    if (activated != deactivated) {
        painter.compactSelected = activated == this && activate ? 1 : 0;
        Redraw();
    }
    CTVChartView::OnActivateView(activate, activated, deactivated);
}

void CQVMiniTimeView::BuildStudyBars() {
    CQVMinute::PrepareStudySeries(studyData, model->symbol);
    studyData.SetBaseDataVec(CQVMinute::StudyBars(*model, 1));
}

void CQVMiniTimeView::Refill() {
    model->LoadQuote();
    model->LoadDayMinutes(0);
    // With pane 0 shown the series is left stale; ChangeParam builds it before it switches to pane
    // 1.
    if (painter.lowerIndex == 1)
        BuildStudyBars();
}

void CQVMiniTimeView::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    if (sender == this || symbol == model->symbol)
        return;
    model->SetSymbol(symbol);
    Refill();
    painter.CalcScales(1);
    RecalcClient();
}

void CQVMiniTimeView::ChangeParam(const CView*, const CQVParamSet& params) {
    for (int k = 0; k < params.GetCount(); ++k) {
        const CQVParam* p = params.GetParam(k);
        if (p == nullptr || p->GetType() != QVPT_STUDY)
            continue;
        const std::string& name = static_cast<const TQVParam<std::string, QVPT_STUDY>*>(p)->m_value;
        if (strcasecmp(name.c_str(), "VOL") == 0 && painter.lowerIndex != 0) {
            painter.lowerIndex = 0;
            painter.Layout(painter.whole);
        } else {
            // The series must hold this symbol's bars before SetStudy runs, because Refill skips
            // them while pane 0 is shown.
            BuildStudyBars();
            painter.lowerIndex = 1;
            painter.Layout(painter.whole);
            painter.SetIndicator(painter.table[1].type);
            if (painter.studyWindow)
                painter.studyWindow->SetStudy(name.c_str());
            painter.CalcScales(painter.days);
        }
        Redraw();
    }
}

void CQVMiniTimeView::vRecvNewMarketStatus(const CSymbolInfo& symbol, const CMarketStatus& status) {
    // The service is compared first, so a status of another market does not reach the model's
    // clock.
    if (symbol.service_id != model->symbol.service_id || !model->OnMarketTime(status))
        return;
    painter.CalcScales(1);
    Redraw();
}

void CQVMiniTimeView::vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& event) {
    if (!event.new_day)
        return;
    if (model->symbol.service_id == event.service_id) {
        // Reset has to precede Refill, which loads the new day into the emptied model.
        model->Reset();
        Refill();
    }
    painter.CalcScales(1);
    Redraw();
}

void CQVMiniTimeView::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (!(symbol == model->symbol))
        return;
    model->LoadQuote();
    if (painter.lowerIndex == 1)
        studyData.UpdateMemoryData();
    painter.CalcScales(1);
    Redraw();
}

void CQVMiniTimeView::vRecvNewMin(const CSymbolInfo& symbol) {
    if (!(symbol == model->symbol))
        return;
    Refill();
    painter.CalcScales(1);
    Redraw();
}

void CQVMiniTimeView::vRecvMinRecovery(const CSymbolInfo& symbol, const qvb::xdate& date) {
    // The chart shows one day, so minutes recovered for an earlier date change nothing here;
    // vRecvNewMin then checks the symbol.
    if (date != model->status.market_date)
        return;
    vRecvNewMin(symbol);
}

void CQVMiniTimeView::OnDestroy() {
    CTVChartView::OnDestroy();
    // The window can go before the object does, so events are cut off here already and not just in
    // the destructor.
    DelClientData(this);
}

void CQVMiniTimeView::OnShowWindow(BOOL show, UINT status) {
    CTVChartView::OnShowWindow(show, status);
    if (show)
        Redraw();
}

void CQVMiniTimeView::OnLButtonDblClk(UINT flags, CPoint point) {
    // If this change comes back to the view, ChangeSymbol drops it, as the symbol equals the one
    // shown.
    SendChangeSymbol(model->symbol);
    SendChangeLayout("系统分时图");
    CTVChartView::OnLButtonDblClk(flags, point);
}

// ---- the grid --------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CQVMulTimeView, CQVMulBaseView)

CQVMulTimeView::CQVMulTimeView() {
    m_strClassName = "CQVMulTimeView";
}

void CQVMulTimeView::OnDraw(CDC* dc) {
    ScopedSaveDC saved(*dc);
    Draw(dc);
}

void CQVMulTimeView::ChangeParam(const CView* sender, const CQVParamSet& params) {
    for (const _CViewGrid& cell : m_cells) {
        if (CQVBaseView* view = cell.GetView())
            view->ChangeParam(sender, params);
    }
}

CQVBaseView* CQVMulTimeView::InitView(int, int) {
    // The cast gives null for a failed or foreign creation, and that null passes through the next
    // cast to the caller.
    auto* view = dynamic_cast<CQVBaseView*>(CreateView("CQVMiniTimeView.Mul", nullptr));
    // Another kind of view keeps its own look.
    if (auto* chart = dynamic_cast<CQVMiniTimeView*>(view)) {
        chart->Painter().compact = 1;
        chart->Painter().compactTitle = 1;
    }
    return view;
}
