// CQVSetParamDlg: the parameters of one screening formula in a two-column grid (name, value)
// where the user types the values, checked against the formula's limits. A child panel of the
// screening dialog, made on template 27003. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "platform/controls/dialog.h"
#include "screener/screener_export.h"
#include "study/study_info.h"

class QV_SCREENER_API CQVSetParamDlg : public CDialog {
public:
    static constexpr UINT kGridId = 100011;

    explicit CQVSetParamDlg(CWnd* parent = nullptr);
    // Makes the panel as a child of `parent` from the library's template.
    BOOL Create(CWnd* parent);

    // Shows the parameters of a formula (the list may be empty), keeping the column widths.
    void SetParams(const std::vector<TAStudyParam>& params);
    // Reads and checks the typed values, in the order of the parameters; false after telling
    // the user what is wrong.
    bool GetParams(std::vector<int32_t>& values);
    // Puts stored values in place of the defaults; only when there is one for every parameter.
    void SetValues(const std::vector<int32_t>& values);

    CGridCtrl& Grid() { return m_Grid; }

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    // Enter and Escape belong to the owning dialog, not to this panel.
    void OnOK() override {}
    void OnCancel() override {}

private:
    void FitGrid();

    CGridCtrl m_Grid;
    std::vector<TAStudyParam> m_Params;
    int m_nWidth[2] = {80, 80};
};
