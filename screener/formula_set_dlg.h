// CQVFormaluSetDlg: the chooser of one screening formula and its parameter values for a formula
// alert. Editing an alert starts at its formula with its stored values and keeps the formula: the
// alert keeps its name, so another formula's values would never fit it. UI thread, modal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/layout/simple_controls.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "screener/alert.h"
#include "screener/screener_export.h"
#include "screener/set_param_dlg.h"
#include "study/study_info.h"

class QV_SCREENER_API CQVFormaluSetDlg : public CDialog {
public:
    // `alert` is the one edited (borrowed, read only), or null for a new one.
    CQVFormaluSetDlg(const tagFormulaAlert* alert, CWnd* parent);

    INT_PTR DoModal() override;
    // The dialog without its own loop, for a caller that runs the loop itself.
    BOOL Create(CWnd* parent);

    // After IDOK: the chosen formula's name and the values typed for its parameters.
    const std::string& Name() const { return m_strName; }
    const std::vector<int32_t>& Values() const { return m_vecValues; }
    CQVSetParamDlg& ParamGrid() { return m_ParamDlg; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnOK() override;

private:
    void LoadParams();

    const tagFormulaAlert* m_pAlert;
    CStaticEx m_Note;
    CComboBox m_FormulaCombo;
    CQVSetParamDlg m_ParamDlg;
    std::vector<TAStudyName> m_vecStudy;
    std::string m_strName;  // empty until OK
    std::vector<int32_t> m_vecValues;
};
