// CQVInputStringDlg (template 1004): asks for one line of text under a prompt, with the themed
// caption. The block dialogs use it for block names. UI thread only; modal.
#pragma once

#include <string>

#include "platform/controls/dialog.h"
#include "skin/custom_title.h"

class CQVInputStringDlg : public CDialog {
public:
    explicit CQVInputStringDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    std::string m_strTitle = "QVInputStringDialog";
    std::string m_strPrompt;
    // In: the edit box's first content; out: its content when the user pressed OK.
    std::string m_strText;

private:
    CCustomTitle m_title;
};

// Attaches the themed caption; false, after telling the user, when it could not.
bool AttachFormsCaption(CCustomTitle& title, CWnd* dialog);
