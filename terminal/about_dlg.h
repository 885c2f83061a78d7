// CAboutDlg (template 1032): the product's name, version and company from Version.ini.
#pragma once

#include "platform/controls/dialog.h"

class CAboutDlg : public CDialog {
public:
    enum { IDD = 1032 };
    explicit CAboutDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
};
