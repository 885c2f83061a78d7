// CRegionDlg: the modal range statistics of a period chart: the figures of the bars between a
// start and an end (date, and time for minute cycles), calculated by tachart::RangeStats and
// recalculated whenever a picker changes. UI thread only.
// Not exported: the intraday views' library exports a range dialog of the same name, and a call
// of ours bound to theirs built their dialog in our object.
#pragma once

#include "chart/ta_chart_math.h"
#include "platform/controls/dialog.h"

class CTAState;

class CRegionDlg : public CDialog {
public:
    explicit CRegionDlg(CWnd* parent = nullptr);

    // The range of bars from and to of the state.
    void SetVisibleRange(CTAState* state);
    // The range of bars first and last; indexes that are not bars are ignored.
    void SetBarRange(int first, int last);
    // The figures and texts for the current range.
    void Calculate();

    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

    CTAState* state = nullptr;  // borrowed
    tachart::RangeStats stats;

private:
    int32_t BarTime(const TABaseData& bar) const;
    void SetStart(int bar);
    void SetEnd(int bar);
    void ShowTexts();
    void ReadPickers();
};
