// CQVHistoryTimeView: the intraday chart of one past trade day, hosted by the period chart's
// day-detail dialog, which shows a day by calling the data callbacks directly (the view joins no
// event registry). Full painter layout with one day, cursor, tabs and study pane; no overlays,
// keys, menu or drawn lines. UI thread only.
#pragma once

#include "base/recordset.h"
#include "minute/minute_export.h"
#include "minute/tv_chart_view.h"

class QV_MINUTE_API CQVHistoryTimeView : public CTVChartView {
    DECLARE_DYNCREATE(CQVHistoryTimeView)
public:
    CQVHistoryTimeView();

    // The host's call that shows a day: status carries the day as its market date.
    void vRecvMarketStatusRecovery(const CSymbolInfo& symbol, const CMarketStatus& status) override;
    // The chosen day's quote as a one-record set.
    void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& records) override;
    void vRecvNewMin(const CSymbolInfo& symbol) override;
    void vRecvSignalRecovery(const CSymbolInfo& symbol, const qvb::xdate& date, const qvb::recordset& records) override;
    void vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& date, const unsigned short& category,
                               const unsigned short& count, const CSymbolInfo& symbol) override;

    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    int OnMouseActivate(CWnd* top, UINT hit, UINT message) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    void BuildStudyBars();

    const qvb::recordset& DayRecord() const { return dayRecord; }

private:
    void Rescale(int shownDays);

    qvb::recordset dayRecord;
};
