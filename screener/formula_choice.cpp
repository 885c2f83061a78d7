// The formula drop list and its parameter grid.
#include "screener/internal/formula_choice.h"

namespace qvscreen {

std::string FormulaLabel(const TAStudyName& study) {
    return study.description.empty() ? study.name : study.name + " - " + study.description;
}

// Each item carries its index in studies as item data, because a sorting combo box may place it
// elsewhere. Read the study through the item data, not through the item's position.
void ListFormulas(CComboBox& combo, const std::vector<TAStudyName>& studies) {
    for (size_t i = 0; i < studies.size(); ++i) {
        const int item = combo.AddString(FormulaLabel(studies[i]).c_str());
        combo.SetItemData(item, i);
    }
    if (!studies.empty())
        combo.SetCurSel(0);
}

bool ShowStudyParams(CQVSetParamDlg& grid, const std::string& name) {
    const TAStudyInfo* study = TAF_GetTAStudyInfoPtr(name);
    if (study == nullptr) {
        AfxMessageBox("读取选股公式信息失败！");
        return false;
    }
    grid.SetParams(study->params);
    return true;
}

// Puts the panel where the template's frame control sits and hides the frame. The rectangle comes
// in screen coordinates, while a child window is moved in its parent's client coordinates, hence
// the conversion.
void PlaceOver(CWnd& dialog, CWnd& panel, int id) {
    CWnd* frame = dialog.GetDlgItem(id);
    if (frame == nullptr)
        return;
    CRect r;
    frame->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    frame->ShowWindow(SW_HIDE);
    panel.MoveWindow(r);
    panel.ShowWindow(SW_SHOW);
}

}  // namespace qvscreen
