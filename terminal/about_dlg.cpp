/*
 * Builds the about box from a dialog template held in memory and fills in its texts when the
 * dialog is initialised. The template leaves the version and company lines blank; OnInitDialog
 * finds them by their control ids and sets what VersionValue reads.
 */
#include "terminal/about_dlg.h"

#include <string>

#include "platform/sys/profile.h"
#include "util/install_paths.h"

namespace {

enum : int { kVersionText = 1013, kCompanyText = 1015 };

const qvp::DialogTemplate& AboutTemplate() {
    // Built on the first call and kept for the life of the program, so the address given to
    // CDialog stays valid.
    static const qvp::DialogTemplate t = [] {
        qvp::DialogTemplate d;
        d.caption = "关于";
        d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        d.cx = 235;
        d.cy = 76;
        d.items = {
            {WC_STATIC, "", kVersionText, SS_LEFT | SS_NOPREFIX, 0, 14, 14, 150, 10},
            {WC_STATIC, "", kCompanyText, SS_LEFT | SS_NOPREFIX, 0, 14, 30, 150, 10},
            {WC_STATIC, "行情分析终端", IDC_STATIC, SS_LEFT, 0, 14, 46, 150, 10},
            {WC_BUTTON, "确定", IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 178, 12, 50, 14},
        };
        return d;
    }();
    return t;
}

std::string VersionValue(const char* key) {
    // A value longer than 259 characters is cut to leave room for the terminator.
    char buffer[260] = {};
    GetPrivateProfileString("SYSTEM", key, "", buffer, sizeof buffer, QV_SysFile("Version.ini").c_str());
    return buffer;
}

}  // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(&AboutTemplate(), parent) {}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(("关于 " + VersionValue("ProductName")).c_str());
    SetDlgItemText(m_hWnd, kVersionText, ("版本号:" + VersionValue("VERSION")).c_str());
    SetDlgItemText(m_hWnd, kCompanyText, VersionValue("CompanyName").c_str());
    return TRUE;
}
