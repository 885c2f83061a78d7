// The formula chooser of the formula alerts.
#include "screener/formula_set_dlg.h"

#include "platform/afx/resource_scope.h"
#include "platform/gfx/gdi.h"
#include "screener/internal/formula_choice.h"
#include "screener/internal/screener_module.h"

namespace {

enum : int {
    IDC_CHOOSER_FORMULA = 25033,
    IDC_CHOOSER_NOTE = 25065,
    IDC_CHOOSER_PARAM_FRAME = 27009,
};

}  // namespace

CQVFormaluSetDlg::CQVFormaluSetDlg(const tagFormulaAlert* alert, CWnd* parent)
    : CDialog(kFormulaSetTemplate, parent), m_pAlert(alert) {}

// The scope lives until the modal loop returns, so the module's resources stay selected while the
// dialog is created and run.
INT_PTR CQVFormaluSetDlg::DoModal() {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::DoModal();
}

BOOL CQVFormaluSetDlg::Create(CWnd* parent) {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::Create(kFormulaSetTemplate, parent);
}

BOOL CQVFormaluSetDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_Note.SubclassWindow(::GetDlgItem(m_hWnd, IDC_CHOOSER_NOTE));
    // A COLORREF is laid out as 0x00BBGGRR, so this value is pure red.
    m_Note.SetForeColor(0x0000FF);
    m_Note.SetBkColor(::GetSysColor(COLOR_BTNFACE));
    m_FormulaCombo.SubclassWindow(::GetDlgItem(m_hWnd, IDC_CHOOSER_FORMULA));
    m_ParamDlg.Create(this);
    qvscreen::PlaceOver(*this, m_ParamDlg, IDC_CHOOSER_PARAM_FRAME);
    // Without formulas the dialog still opens, but the list stays empty and OnOK returns without
    // closing it.
    if (!TAF_GetTAStudyNameList(m_vecStudy, STUDY_SCREENING) || m_vecStudy.empty())
        return TRUE;
    qvscreen::ListFormulas(m_FormulaCombo, m_vecStudy);
    bool fixed = false;
    // If the alert's formula is no longer listed, fixed stays false: the first formula remains
    // selected, the list stays enabled and the stored values are not applied.
    if (m_pAlert != nullptr) {
        for (int item = 0; item < m_FormulaCombo.GetCount(); ++item) {
            if (m_vecStudy[m_FormulaCombo.GetItemData(item)].name == m_pAlert->name) {
                m_FormulaCombo.SetCurSel(item);
                m_FormulaCombo.EnableWindow(FALSE);
                fixed = true;
                break;
            }
        }
    }
    // SetCurSel sends no CBN_SELCHANGE, so the grid is filled by hand. This comes before
    // SetValues, since the stored values belong to the rows of the chosen formula.
    LoadParams();
    if (fixed)
        m_ParamDlg.SetValues(m_pAlert->params);
    return TRUE;
}

BOOL CQVFormaluSetDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == IDC_CHOOSER_FORMULA && HIWORD(wparam) == CBN_SELCHANGE) {
        LoadParams();
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

void CQVFormaluSetDlg::LoadParams() {
    const int item = m_FormulaCombo.GetCurSel();
    if (item < 0)
        return;
    const size_t index = m_FormulaCombo.GetItemData(item);
    qvscreen::ShowStudyParams(m_ParamDlg, index < m_vecStudy.size() ? m_vecStudy[index].name : std::string());
}

// No selection is mapped to the list's size, so one range test covers both that case and a bad
// index. The name and values are stored only after the grid accepts its input; until then the
// dialog stays open and both members keep their previous contents.
void CQVFormaluSetDlg::OnOK() {
    const int item = m_FormulaCombo.GetCurSel();
    const size_t index = item < 0 ? m_vecStudy.size() : m_FormulaCombo.GetItemData(item);
    if (index >= m_vecStudy.size())
        return;
    std::vector<int32_t> values;
    if (!m_ParamDlg.GetParams(values))
        return;
    m_strName = m_vecStudy[index].name;
    m_vecValues = std::move(values);
    EndDialog(IDOK);
}
