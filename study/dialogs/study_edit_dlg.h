// CStudyEditDlg (template 4003): edits one study record in place: name, description, password,
// parameters, lines, placement, overlay and the formula, which is coloured as it is typed and
// must compile before OK. UI thread only; modal.
#pragma once

#include <string>

#include "controls/grid/grid_ctrl.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "platform/controls/rich_edit.h"
#include "study/dialogs/x_search.h"
#include "study/study_info.h"

// The dialog's private message: lParam points to an XSearchRun to colour in the formula box.
inline constexpr UINT WM_STUDY_EDIT_COLOUR = WM_APP + 101;

class CStudyEditDlg : public CDialog {
public:
    // `study` is borrowed for the dialog's life and may be null (nothing is filled or stored).
    CStudyEditDlg(CWnd* parent, TAStudyInfo* study, bool lockName);
    ~CStudyEditDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void SetUpGrid();
    void FillFromStudy();
    void HideLineControls();
    void SetUpFormulaBox();
    void WriteStudy();
    void OnTest();
    // Compiles the formula with the grid's parameter names; shows the error, or "编译成功" when
    // `announce`. Both end by colouring the whole formula.
    bool Compile(bool announce);
    std::vector<std::string> ParamNames() const;
    void ColourAll();
    void ColourAfterChange();
    std::string FormulaText() const;
    std::string ItemText(int id) const;

    TAStudyInfo* m_pStudy;
    bool m_bLockName;
    CGridCtrl m_grid{0, 0, 0, 0};
    CRichEditCtrl m_formula;
    CComboBox m_placement;
    CComboBox m_overlay;
    CXSearch m_search;
    std::string m_strPassword;  // wiped with the dialog
};
