// CQVHistoryTimeView: the intraday chart of one past trade day, hosted by the period chart's
// day-detail dialog, which shows a day by calling the data callbacks directly (the view joins no
// event registry). Full painter layout with one day, cursor, tabs and study pane; no overlays,
// keys, menu or drawn lines. UI thread only.
#pragma once

#include <memory>

#include "base/recordset.h"
#include "clientdata/series/ta_data.h"
#include "clientdata/session/qv_session.h"
#include "minute/minute_export.h"
#include "minute/tv_chart.h"
#include "minute/tv_data.h"
#include "pane/base_view.h"

class QV_MINUTE_API CQVHistoryTimeView : public CQVBaseView, public CQVSession {
    DECLARE_DYNCREATE(CQVHistoryTimeView)
public:
    CQVHistoryTimeView();
    ~CQVHistoryTimeView() override;

    void OnInitialUpdate() override;
    void RecalcLayout() override;
    void RecalcClient() override;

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
    void OnActivate(UINT, CWnd*, BOOL) override {}
    int OnMouseActivate(CWnd* top, UINT hit, UINT message) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

    void BuildStudyBars();

    // What the tests read.
    CTVChart& Painter() { return painter; }
    CTVData& Model() { return *model; }
    CTAData& StudyData() { return studyData; }
    const qvb::recordset& DayRecord() const { return dayRecord; }
    bool IsDirty() const { return dirty != 0; }

protected:
    void OnDraw(CDC* dc) override;

private:
    void Redraw();
    void Rescale(int shownDays);

    int dirty = 1;
    CTVChart painter;
    std::unique_ptr<CTVData> model;
    qvb::recordset dayRecord;
    CTAData studyData;
};
