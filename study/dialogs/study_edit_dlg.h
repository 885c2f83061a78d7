// CStudyEditDlg (template 4003): edits one study record in place: name, description, password,
// parameters, lines, placement, overlay and the formula, which is coloured as it is typed and
// must compile before OK. UI thread only; modal.
#pragma once

#include <string>
#include <vector>

#include "controls/grid/grid_ctrl.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "platform/controls/rich_edit.h"
#include "study/dialogs/x_search.h"
#include "study/study_info.h"

// The dialog's private message: lParam points to an XSearchRun to colour in the formula box.
inline constexpr UINT WM_STUDY_EDIT_COLOUR = WM_APP + 101;

// The formula box. Counts the times its text or colours were set other than by the dialog's own
// colouring, so that the dialog knows when what it remembers of the colours no longer holds.
class CFormulaBox : public CRichEditCtrl {
public:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    unsigned m_nResets = 0;
    bool m_bColouring = false;  // the dialog is colouring
};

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
    // Selects the run in the formula box and gives it its colour (the private message).
    void ApplyColour(const XSearchRun& run);
    // Gives [from, to) the colour, sending the private message only for the stretches that the
    // dialog did not give that colour already.
    void BringToColour(long from, long to, uint32_t colour);
    // Forgets the colours remembered from the first character that `text` changed on.
    void FollowText(const std::string& text);
    std::string FormulaText() const;
    // The formula box's text, in m_formulaText.
    const std::string& ReadFormula();
    std::string ItemText(int id) const;

    TAStudyInfo* m_pStudy;
    bool m_bLockName;
    CGridCtrl m_grid{0, 0, 0, 0};
    CFormulaBox m_formula;
    CComboBox m_placement;
    CComboBox m_overlay;
    CXSearch m_search;
    std::string m_strPassword;  // wiped with the dialog
    std::string m_formulaText;  // the last text ReadFormula read
    // The colour the dialog gave each position of the formula box, kNoColour where it does not
    // know, for the text m_shownText; a key typed at the end then sets only what it changed.
    static constexpr uint32_t kNoColour = 0xFFFFFFFF;
    std::string m_shownText;
    std::vector<uint32_t> m_shownColours;
    uint32_t m_typingColour = kNoColour;  // what the box gives typed text
    unsigned m_nShownResets = 0;          // the box's m_nResets they were remembered at
};
