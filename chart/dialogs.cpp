// The period chart's dialogs run from its commands, and its context menus.
#include "chart/dialogs.h"

#include "chart/internal/chart_resources.h"
#include "chart/internal/ta_study.h"
#include "chart/region_dlg.h"
#include "chart/side_dialogs.h"
#include "chart/study_dialogs.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/menu.h"
#include "util/auto_dll_resource.h"

namespace chartdlg {

// Runs the chart's dialogs modally: each function copies its input from the view into a dialog on
// the stack and calls DoModal. Those with a result hand it back only on IDOK, so after a cancel
// the caller's variables keep their values. The CQVAutoDllResource, given the current resource
// handle and the chart library's, is declared before the dialog and therefore outlives it.
// BuildContextMenu and ApplyMarks serve the context menus: build first, then mark, then show.
bool RunStudyPicker(CQVChart& view, const std::string& groupFile, const std::string& rootNode, int placeMask,
                    std::string& name) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), QVChartGetModuleHandle());
    CSelectStudyDlg picker(&view);
    picker.groupFile = groupFile;
    picker.rootNode = rootNode;
    picker.placeMask = placeMask;
    if (picker.DoModal() != IDOK)
        return false;
    name = picker.selectedName;
    return true;
}

// The dialog edits a copy of the values, so a cancel leaves the study unchanged. It borrows the
// study's info by pointer, so the pane must keep its study while the dialog is up.
bool RunStudyParams(CQVChart& view, CTAWindow& pane) {
    CTAStudy* study = pane.GetTAStudyPtr();
    if (!study)
        return false;
    CQVAutoDllResource resources(AfxGetResourceHandle(), QVChartGetModuleHandle());
    CChangeStudyParamDlg dialog;
    dialog.studyInfo = &study->info;
    dialog.values = study->paramValues;
    (void)view;
    if (dialog.DoModal() != IDOK)
        return false;
    study->paramValues = dialog.values;
    // Comes after the assignment, since the call takes no values and works on the study itself.
    study->SaveParamValues();
    return true;
}

void RunUsageNote(CQVChart&, const std::string& study) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), QVChartGetModuleHandle());
    CStudyUsageDlg dialog;
    dialog.studyName = study;
    dialog.text = StudyUsageText(study);
    dialog.DoModal();
}

bool RunMultiCycle(CQVChart& view, int mode) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), QVChartGetModuleHandle());
    CMultiCycleSetDlg dialog(&view);
    dialog.mode = mode;
    return dialog.DoModal() == IDOK;
}

bool RunFixedDate(CQVChart& view, qvb::xdate& date, char& mode) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), QVChartGetModuleHandle());
    CDividendSetDlg dialog(&view);
    dialog.date = view.State().dividend.fixedDate;
    dialog.radio = view.State().dividend.mode == 2 ? 1 : 0;
    if (dialog.DoModal() != IDOK)
        return false;
    date = dialog.date;
    // Reverses the mapping above: radio 1 is mode 2, anything else mode 1. A view in mode 0
    // therefore opens on radio 0 and OK returns 1.
    mode = dialog.radio == 1 ? 2 : 1;
    return true;
}

void RunRegionDialog(CQVChart& view, int first, int last) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), QVChartGetModuleHandle());
    CRegionDlg dialog(&view);
    dialog.SetVisibleRange(&view.State());
    // The visible range is set in either case; explicit bars come on top of it.
    if (first != -1)
        dialog.SetBarRange(first, last);
    dialog.DoModal();
}

void RunDayDetail(CQVChart& view) {
    CQVAutoDllResource resources(AfxGetResourceHandle(), QVChartGetModuleHandle());
    CHistoryTimeDialog dialog(&view, &view.Data().GetBaseDataVec());
    dialog.titleName = view.Data().GetSymbolDataPtr()->GetSymbolName();
    dialog.chartState = &view.State();
    dialog.DoModal();
}

HMENU BuildContextMenu(bool main) {
    return LoadChartMenu(main ? kChartMainMenu : kChartStudyMenu);
}

void ApplyMarks(HMENU menu, const std::function<CQVChart::ItemMarks(UINT)>& marks) {
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Submenus are handled before the id is read, because GetMenuItemID gives -1 for them.
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            ApplyMarks(sub, marks);
            continue;
        }
        const UINT id = ::GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        const CQVChart::ItemMarks m = marks(id);
        // An item nobody answers for keeps the state it has from the template.
        if (!m.handled)
            continue;
        ::EnableMenuItem(menu, id, MF_BYCOMMAND | (m.enabled ? MF_ENABLED : MF_GRAYED));
        ::CheckMenuItem(menu, id, MF_BYCOMMAND | (m.checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

}  // namespace chartdlg
