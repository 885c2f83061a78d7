// CTVChartView: what the compact and the past-day intraday views share: one symbol's model, the
// painter over it, the study pane's series, and painting from the base view's memory surface
// over the whole client area (these views have no caption). UI thread only.
#pragma once

#include <memory>

#include "clientdata/series/ta_data.h"
#include "clientdata/session/qv_session.h"
#include "minute/minute_export.h"
#include "minute/tv_chart.h"
#include "minute/tv_data.h"
#include "pane/base_view.h"

class QV_MINUTE_API CTVChartView : public CQVBaseView, public CQVSession {
    DECLARE_DYNAMIC(CTVChartView)
public:
    // Neither joins the data-event registry here: the compact view joins at the end of its own
    // construction, the past-day view never.
    CTVChartView();
    ~CTVChartView() override;

    void OnInitialUpdate() override;
    void RecalcLayout() override;
    void RecalcClient() override;
    void OnActivate(UINT, CWnd*, BOOL) override {}

    CTVChart& Painter() { return painter; }
    CTVData& Model() { return *model; }
    CTAData& StudyData() { return studyData; }
    bool IsDirty() const { return dirty != 0; }

protected:
    void OnDraw(CDC* dc) override;
    void Redraw();

    int dirty = 1;
    CTVChart painter;
    std::unique_ptr<CTVData> model;
    CTAData studyData;
};
