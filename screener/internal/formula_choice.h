// What the screening dialog and the alert formula chooser share: the drop list of screening
// formulas, the parameters of the chosen one in the grid, and the grid placed over its frame.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/afx_controls.h"
#include "screener/set_param_dlg.h"
#include "study/study_info.h"

namespace qvscreen {

// The name, followed by " - " and the description when there is one.
std::string FormulaLabel(const TAStudyName& study);
// One item per formula, its data the formula's index; the first one selected.
void ListFormulas(CComboBox& combo, const std::vector<TAStudyName>& studies);
// The formula's parameters with their defaults into the grid; false, after telling the user,
// when the study table has no such formula.
bool ShowStudyParams(CQVSetParamDlg& grid, const std::string& name);
// Puts a child panel in place of a placeholder frame, which then hides under it.
void PlaceOver(CWnd& dialog, CWnd& panel, int id);

}  // namespace qvscreen
