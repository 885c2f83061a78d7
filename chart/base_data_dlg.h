// CBaseDataDlg: the small modeless box beside a period chart that lists the figures of the bar
// under the cursor. The rows are a model (BaseDataRows) the box paints; the chart view creates
// the box on first use, shows, hides and invalidates it. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "chart/chart_export.h"
#include "platform/controls/dialog.h"

class CTAState;

// One row of the box: label, value text and the chart colour index of the value.
struct BaseDataRow {
    std::string label;
    std::string value;
    int colour = 0;
};

// The twelve rows of the cursor bar; none when the state has no series or the cursor is not a bar.
QV_CHART_API std::vector<BaseDataRow> BaseDataRows(const CTAState* state);

class QV_CHART_API CBaseDataDlg : public CDialog {
public:
    CBaseDataDlg() = default;
    // Creates the hidden box over parent at (x, y) of parent's client area.
    bool CreateBox(CWnd* parent);

    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    void OnCancel() override {}
    void OnOK() override {}

    int32_t x = 0;
    int32_t y = 0;
    CTAState* state = nullptr;  // borrowed from the chart

protected:
    void PostNcDestroy() override {}
};
