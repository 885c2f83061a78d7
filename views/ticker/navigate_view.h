// CNavigateView: a narrow strip of three buttons placed in layouts that switches the main window
// between the quote board (as a table or as charts), the period chart and the intraday chart, and
// lights the button of the layout it stands in. It takes no data events. UI thread only.
#pragma once

#include <string>

#include "pane/base_view.h"
#include "views/ticker/ticker_export.h"

class QV_TICKER_API CNavigateView : public CQVBaseView {
    DECLARE_DYNCREATE(CNavigateView)
public:
    // The button lit: none, the board as a table, as charts, the period chart, the intraday chart.
    enum : int { kNone = -1, kTableBoard = 0, kChartBoard = 1, kPeriodChart = 2, kIntradayChart = 3 };

    CNavigateView();
    ~CNavigateView() override;

    void OnInitialUpdate() override;
    void SetLayoutName(const std::string& name) override;

    int Current() const { return m_nCurrent; }
    const CRect& BoardButton() const { return m_rcBoard; }
    const CRect& KlineButton() const { return m_rcKline; }
    const CRect& MinuteButton() const { return m_rcMinute; }
    const CRect& TableMark() const { return m_rcTableMark; }
    const CRect& ChartMark() const { return m_rcChartMark; }
    // The layout a click at the point asks for, empty when it asks for none.
    std::string TargetAt(CPoint point) const;

protected:
    void OnDraw(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;

private:
    void DrawButton(CDC& dc, const std::string& label, const CRect& rect, bool selected);
    // A mark's circle is bright when the layout name holds the text past its first character.
    bool MarkLit(const char* text) const;

    int m_nCurrent = kNone;
    CRect m_rcBoard{0, 0, 0, 0};
    CRect m_rcKline{0, 0, 0, 0};
    CRect m_rcMinute{0, 0, 0, 0};
    CRect m_rcTableMark{0, 0, 0, 0};
    CRect m_rcChartMark{0, 0, 0, 0};
    std::string m_strLayoutName;
};
