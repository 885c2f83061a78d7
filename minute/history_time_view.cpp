// The past-day intraday view.
#include "minute/history_time_view.h"

#include "minute/qv_minute.h"

// Feeds one past day into the chart's model, painter and study series, then rescales and repaints.
// The host's vRecvMarketStatusRecovery sets the symbol and day against which signal and headline
// answers are checked; vRecvNewMemory then brings the quote and loads the minutes. Callbacks that
// change prices end in BuildStudyBars and Rescale, while signals and headlines only reload their
// own data. Presses, moves and double clicks go to the painter first and reach the base class only
// when it does not take them.
IMPLEMENT_DYNCREATE(CQVHistoryTimeView, CTVChartView)

CQVHistoryTimeView::CQVHistoryTimeView() = default;

void CQVHistoryTimeView::Rescale(int shownDays) {
    painter.CalcScales(shownDays);
    Redraw();
}

// Does its work only while painter.lowerIndex is 1, so the study series can lag behind the model;
// OnLButtonDown calls this again because a click may have switched the pane.
void CQVHistoryTimeView::BuildStudyBars() {
    if (painter.lowerIndex != 1)
        return;
    CQVMinute::PrepareStudySeries(studyData, model->symbol);
    const std::vector<TABaseData> bars = CQVMinute::StudyBars(*model, painter.days, false);
    if (dayRecord.checkvalid())
        studyData.SetMemoryData(model->symbol, dayRecord);
    // An empty result leaves the earlier bars in place, which is why vRecvMarketStatusRecovery
    // empties the series before it builds.
    if (!bars.empty())
        studyData.SetBaseDataVec(bars);
}

// ---- the host's calls ------------------------------------------------------------------------

void CQVHistoryTimeView::vRecvMarketStatusRecovery(const CSymbolInfo& symbol, const CMarketStatus& status) {
    if (symbol.symbol_id.empty() || symbol.symbol_id == "^MKTSTAT")
        return;
    model->InitPastDay(symbol, status);
    model->LoadHeadlines();
    model->LoadSignals();
    studyData.SetBaseDataVec({});
    painter.SetOpenInterestMode(symbol.service_id == 0x28 || symbol.service_id == 0x09);
    BuildStudyBars();
    // Until the day's quote comes (a host may never send it) the chart stands empty on the fixed
    // scale, not on the previous day's.
    Rescale(1);
}

void CQVHistoryTimeView::vRecvNewMemory(const CSymbolInfo&, const qvb::recordset& records) {
    painter.SelectLowerPane(-1, model->isIndex);
    model->ApplyQuoteRecord(records);
    model->LoadDayMinutes(0);
    // Must be kept before BuildStudyBars runs, as that passes dayRecord on to the study series.
    dayRecord = records;
    BuildStudyBars();
    Rescale(1);
}

void CQVHistoryTimeView::vRecvNewMin(const CSymbolInfo&) {
    model->LoadQuote();
    model->LoadDayMinutes(0);
    BuildStudyBars();
    Rescale(painter.days);
}

void CQVHistoryTimeView::vRecvSignalRecovery(const CSymbolInfo& symbol, const qvb::xdate& date,
                                             const qvb::recordset&) {
    // The marks appear with the next repaint.
    if (symbol == model->symbol && date == model->status.market_date)
        model->LoadSignals();
}

void CQVHistoryTimeView::vRecvHeadLineRecovery(const unsigned char&, const qvb::xdate& date, const unsigned short&,
                                               const unsigned short&, const CSymbolInfo& symbol) {
    if (date != model->status.market_date || !(symbol == model->symbol))
        return;
    model->LoadHeadlines();
    Redraw();
}

// ---- the mouse -------------------------------------------------------------------------------

void CQVHistoryTimeView::OnLButtonDown(UINT flags, CPoint point) {
    if (painter.OnLButtonDown(point) == 1) {
        BuildStudyBars();
        Rescale(painter.days);
        return;
    }
    CTVChartView::OnLButtonDown(flags, point);
}

void CQVHistoryTimeView::OnLButtonUp(UINT flags, CPoint point) {
    CTVChartView::OnLButtonUp(flags, point);
}

int CQVHistoryTimeView::OnMouseActivate(CWnd*, UINT, UINT) {
    SetFocus();
    // MA_ACTIVATE activates the window without discarding the click, so the press that brings the
    // focus also arrives at OnLButtonDown.
    return MA_ACTIVATE;
}

void CQVHistoryTimeView::OnLButtonDblClk(UINT flags, CPoint point) {
    if (painter.ToggleCursor(point))
        Redraw();
    else
        CTVChartView::OnLButtonDblClk(flags, point);
}

void CQVHistoryTimeView::OnMouseMove(UINT flags, CPoint point) {
    if (painter.OnMouseMove(point) == 1) {
        Redraw();
        return;
    }
    CTVChartView::OnMouseMove(flags, point);
}
