// CPassWordDlg (template 4005): asks for a study's password before its editor opens. The edit box
// masks what is typed and gives nothing to the clipboard. UI thread only; modal.
#pragma once

#include <string>

#include "platform/controls/dialog.h"

class CPassWordDlg : public CDialog {
public:
    explicit CPassWordDlg(CWnd* parent);
    ~CPassWordDlg() override;

    void OnOK() override;

    // The text entered, after OK. Wiped with the dialog.
    const std::string& Text() const { return m_strPassword; }

private:
    std::string m_strPassword;
};

// Clears a secret's bytes before its memory is given back.
void WipeSecret(std::string& secret);
// Compares a typed password with the stored one exactly, in time that does not depend on where
// they first differ.
bool PasswordMatches(const std::string& typed, const std::string& stored);
