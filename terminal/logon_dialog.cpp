// CPRMKLogonDialog: template 134, the user's commands and the session callbacks that move the
// logon on; RunLogonDialog maps its end code for start-up and the reconnect command.
#include "terminal/logon_dialog.h"

#include <cstdio>
#include <string>

#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "platform/sys/profile.h"
#include "platform/ui/messages.h"
#include "terminal/logon_settings_dlg.h"
#include "terminal/package_trust.h"
#include "util/install_paths.h"
#include "util/profile_helpers.h"

namespace {

// Runs the logon dialog from the filling of its controls to the code that ends it. StartLogon
// hands the user's entries to the network layer and starts a timer; the wait then ends with that
// timer, a disconnect callback or the worker's posted close. m_bLoggingOn marks this wait, and the
// timeout and disconnect handlers do nothing without it. m_bClosing says that the user ended the
// dialog, and is set before StopLogonWorker, which dispatches messages while it waits and so lets
// other handlers run inside it.
constexpr DWORD kLogonPush = WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kLogonEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// Places are in dialog units and must fit t.cx and t.cy: the progress bar starts at 224 and is 7
// high, so it ends at 231, the dialog's height. The status line has SS_NOPREFIX because it shows
// text from the server, where an & must stay an &.
qvp::DialogTemplate LogonTemplate() {
    qvp::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME;
    t.cx = 378;
    t.cy = 231;
    t.items = {
        {WC_STATIC, "", CBaseLogon::IDC_LOGO, SS_LEFT, 0, 0, 0, 378, 131},
        {WC_STATIC, "", IDC_STATIC, SS_ETCHEDFRAME, 0, 0, 132, 131, 90},
        {WC_STATIC, "", IDC_STATIC, SS_ETCHEDFRAME, 0, 131, 132, 246, 90},
        {WC_STATIC, "行情主站", IDC_STATIC, SS_LEFT, 0, 151, 153, 34, 8},
        {WC_COMBOBOX, "", CBaseLogon::IDC_SERVERS, WS_TABSTOP | CBS_DROPDOWNLIST, 0, 190, 151, 120, 81},
        {WC_STATIC, "登陆账号", 1018, SS_LEFT, 0, 144, 173, 41, 8},
        {WC_EDIT, "", CBaseLogon::IDC_USER, kLogonEdit, 0, 190, 169, 71, 12},
        {WC_STATIC, "登陆密码", 1019, SS_LEFT, 0, 151, 190, 34, 8},
        {WC_EDIT, "", CBaseLogon::IDC_PASSWORD, kLogonEdit | ES_PASSWORD, 0, 190, 186, 71, 12},
        {WC_BUTTON, "记住密码", CBaseLogon::IDC_REMEMBER, WS_TABSTOP | BS_AUTOCHECKBOX, 0, 265, 187, 43, 10},
        {WC_STATIC, "忘记密码？", CBaseLogon::IDC_FORGOT, SS_LEFT, 0, 267, 171, 41, 10},
        {WC_STATIC, "欢迎使用xxxxxxxx", CBaseLogon::IDC_WELCOME, SS_LEFT, 0, 151, 205, 154, 9},
        {WC_STATIC, "全国统一客服电话", IDC_STATIC, SS_LEFT, 0, 11, 162, 71, 8},
        {WC_STATIC, "010-", CBaseLogon::IDC_TELEPHONE, SS_LEFT, 0, 11, 178, 64, 8},
        {WC_STATIC, "", CBaseLogon::IDC_STATUS, SS_LEFT | SS_NOPREFIX, 0, 11, 193, 116, 26},
        {WC_BUTTON, "登陆", CBaseLogon::IDC_LOGON, kLogonPush | BS_DEFPUSHBUTTON, 0, 318, 150, 45, 14},
        {WC_BUTTON, "脱机运行", CBaseLogon::IDC_OFFLINE, kLogonPush, 0, 318, 167, 45, 14},
        {WC_BUTTON, "通讯设置", CBaseLogon::IDC_SETTINGS, kLogonPush, 0, 318, 184, 45, 14},
        {WC_BUTTON, "取消", IDCANCEL, kLogonPush, 0, 317, 201, 45, 14},
        {PROGRESS_CLASS, "", CBaseLogon::IDC_PROGRESS, PBS_SMOOTH, 0, 0, 224, 378, 7},
    };
    return t;
}

// Built at the first call and kept for the program's life, so the address given to CDialog
// outlives every dialog made from it.
const qvp::DialogTemplate& Template() {
    static const qvp::DialogTemplate kTemplate = LogonTemplate();
    return kTemplate;
}

std::string LogonItemText(HWND dialog, int id) {
    char buf[256] = {};
    GetDlgItemText(dialog, id, buf, sizeof buf);
    return buf;
}

uint32_t LogonTimeoutMs() {
    uint32_t seconds = GetPrivateProfileInt("CONNECT", "LOGON_TIMEOUT", CBaseLogon::kDefaultLogonTimeoutSeconds,
                                            QV_SysFile("QVSock.ini").c_str());
    // Bounds the wait whatever the file holds: 600 gives 600000 ms, while 0 or 601 falls back to
    // 30 s, that is 30000 ms.
    if (seconds < 1 || seconds > 600) {
        seconds = CBaseLogon::kDefaultLogonTimeoutSeconds;
    }
    return seconds * 1000;
}

std::string VersionIni(const char* key, const char* def, uint32_t max) {
    // The extra byte is room for the terminator; the resize to the returned length then drops it
    // and the unused zeros, so that the value can be joined to other text.
    std::string value(max + 1, '\0');
    value.resize(GetPrivateProfileString("SYSTEM", key, def, value.data(), max + 1,
                                         qvp::ResolvePath(QV_GetVersionPath()).c_str()));
    return value;
}

}  // namespace

CPRMKLogonDialog::CPRMKLogonDialog(CWnd* parent) : CDialog(&Template(), parent) {
    m_pOwner = this;
}

CPRMKLogonDialog::~CPRMKLogonDialog() {
    // Stops the worker while EndLogon and the dialog's members still exist; when the base's
    // destructor runs they are gone. It also covers an end that did not stop the worker, such as
    // the worker's own close.
    StopLogonWorker();
}

BOOL CPRMKLogonDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_progress.SubclassWindow(::GetDlgItem(m_hWnd, CBaseLogon::IDC_PROGRESS));
    m_progress.SetRange32(1, 100);
    m_progress.ShowWindow(SW_HIDE);  // shown by the first download's progress

    QV_GetLogonInfo(m_logonInfo);
    m_serverList.SubclassWindow(::GetDlgItem(m_hWnd, CBaseLogon::IDC_SERVERS));
    for (const auto& server : m_logonInfo.servers) {
        m_serverList.AddString(server.name.c_str());
    }
    // Server numbers count from 1 and list rows from 0: server 1 selects row 0, and a number of 0
    // gives -1, which selects nothing.
    m_serverList.SetCurSel(m_logonInfo.currentServer - 1);

    SetDlgItemText(m_hWnd, CBaseLogon::IDC_USER, m_logonInfo.rememberedUser.c_str());
    CheckDlgButton(m_hWnd, CBaseLogon::IDC_REMEMBER, m_logonInfo.rememberFlag ? BST_CHECKED : BST_UNCHECKED);
    if (m_logonInfo.rememberFlag) {
        SetDlgItemText(m_hWnd, CBaseLogon::IDC_PASSWORD, m_logonInfo.rememberedPassword.c_str());
    }
    // Has to follow the setting of the check box above, which would otherwise tick it again.
    TellIfPasswordCannotBeKept();

    m_logo.SubclassWindow(::GetDlgItem(m_hWnd, CBaseLogon::IDC_LOGO));
    CRect area;
    m_logo.GetWindowRect(&area);
    if (m_logo.Load("../Sys/res/logon.jpg")) {
        // The picture keeps to its place in the template whatever its own size.
        m_logo.SetWindowPos(nullptr, 0, 0, area.Width(), area.Height(), SWP_NOMOVE | SWP_NOZORDER);
        m_logo.Draw();
    }

    SetDlgItemText(m_hWnd, CBaseLogon::IDC_TELEPHONE, VersionIni("TELEPHONE", "010-", 50).c_str());
    const std::string welcome = "欢迎使用" + VersionIni("ProductName", "xxxx", 260);
    SetDlgItemText(m_hWnd, CBaseLogon::IDC_WELCOME, welcome.c_str());
    InitForgotPasswordLink();

    StartLogonWorker();
    SetWindowText(QV_GetProductName().c_str());
    return TRUE;
}

void CPRMKLogonDialog::InitForgotPasswordLink() {
    m_forgotPassword.SubclassWindow(::GetDlgItem(m_hWnd, CBaseLogon::IDC_FORGOT));
    m_forgotPassword.m_crText = RGB(0, 0, 255);
    m_forgotPassword.m_logFont.lfUnderline = 1;
    // Only the font needs this call; the colour is read afresh at each colour message.
    m_forgotPassword.RecreateFont();
    m_forgotPassword.m_hCursor = LoadCursor(nullptr, IDC_HAND);
    char target[261] = {};
    GetPrivateProfileString("WEB_URL", "CHANGEPASSSWORD", "", target, sizeof target, QV_SysFile("QVSock.ini").c_str());
    std::string link = target;
    // Turns the general page into the product's own, replacing the 8 characters of "index.do": for
    // product 7 the address ends in "etdpwdindex_7.do". An address without that page is used as it
    // stands, and an empty one leaves the label without a click.
    if (const size_t at = link.find("index.do"); at != std::string::npos) {
        char page[64];
        std::snprintf(page, sizeof page, "etdpwdindex_%d.do", static_cast<int>(QV_GetProductID()));
        link.replace(at, 8, page);
    }
    if (!link.empty()) {
        m_forgotPassword.SetLink(link);
    }
}

BOOL CPRMKLogonDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case CBaseLogon::IDC_LOGON: StartLogon(); return TRUE;
        case CBaseLogon::IDC_OFFLINE: RunOffline(); return TRUE;
        case CBaseLogon::IDC_SETTINGS: OpenSettings(); return TRUE;
        case CBaseLogon::IDC_REMEMBER:
            if (HIWORD(wparam) == BN_CLICKED && IsDlgButtonChecked(m_hWnd, CBaseLogon::IDC_REMEMBER) == BST_CHECKED) {
                TellIfPasswordCannotBeKept();
            }
            return CDialog::OnCommand(wparam, lparam);
        default: return CDialog::OnCommand(wparam, lparam);
    }
}

// The base's OnOK is not called, since it would end the dialog before any server had answered.
void CPRMKLogonDialog::OnOK() {
    StartLogon();
}

void CPRMKLogonDialog::OnCancel() {
    // Set before the stop, because the worker's close may be handled during that wait;
    // OnSysCommand then sees the flag and does not end the dialog as a good logon.
    m_bClosing = true;
    StopLogonWorker();
    CDialog::OnCancel();
}

void CPRMKLogonDialog::RunOffline() {
    m_bClosing = true;
    StopLogonWorker();
    // RunLogonDialog has no branch for this code: offline is its default answer.
    EndDialog(CBaseLogon::IDC_OFFLINE);
}

void CPRMKLogonDialog::OpenSettings() {
    CLogonSettingsDlg settings;
    // The settings dialog works on a copy, so leaving it by anything but OK changes nothing here.
    settings.m_logonInfo = m_logonInfo;
    if (settings.DoModal() != IDOK) {
        return;
    }
    // The servers may have changed: the list follows the file the logon will read.
    m_logonInfo.servers = settings.m_logonInfo.servers;
    m_logonInfo.serverCount = settings.m_logonInfo.serverCount;
    m_logonInfo.currentServer = settings.m_logonInfo.currentServer;
    m_serverList.ResetContent();
    for (const auto& server : m_logonInfo.servers) {
        m_serverList.AddString(server.name.c_str());
    }
    m_serverList.SetCurSel(m_logonInfo.currentServer - 1);
}

void CPRMKLogonDialog::StartLogon() {
    if (!::IsWindowEnabled(::GetDlgItem(m_hWnd, CBaseLogon::IDC_LOGON))) {
        return;  // Enter while a logon is under way
    }
    // The reverse of the selection: row 0 is stored as 1, and no selection (-1) as 0. It must be
    // in the file before the network layer starts, as the logon reads its server from there.
    m_logonInfo.currentServer = m_serverList.GetCurSel() + 1;
    WritePrivateProfileString("CONNECT", "CURRENT_SERVER", std::to_string(m_logonInfo.currentServer).c_str(),
                              QV_SysFile("QVSock.ini").c_str());
    m_logonInfo.rememberedUser = LogonItemText(m_hWnd, CBaseLogon::IDC_USER);
    m_logonInfo.rememberedPassword = LogonItemText(m_hWnd, CBaseLogon::IDC_PASSWORD);
    m_logonInfo.rememberFlag = IsDlgButtonChecked(m_hWnd, CBaseLogon::IDC_REMEMBER) == BST_CHECKED ? 1 : 0;

    char product[16];
    std::snprintf(product, sizeof product, "%d", static_cast<int>(QV_GetProductID()));
    // A refusal returns before the buttons are greyed or the timer is set, so the user can try
    // again at once.
    if (!NM_InitNetPlatform(m_logonInfo.rememberedUser, m_logonInfo.rememberedPassword, product,
                            QV_GetClientVersion())) {
        ::MessageBox(m_hWnd, "NM_InitNetPlatform faild .", QV_GetProductName().c_str(), MB_OK);
        return;
    }
    m_bLoggingOn = true;
    EnableLogonButtons(false);
    ShowLogonStatus("正在登陆行情主站，请稍候...");
    SetTimer(kLogonTimer, LogonTimeoutMs(), nullptr);
}

void CPRMKLogonDialog::OnLogonTimeout() {
    StopLogonTimer();
    // A timer message already queued can still arrive after the logon has ended, and must not
    // close a connection that is in use.
    if (!m_bLoggingOn) {
        return;
    }
    // A server that took the connection but never answers would hold the dialog greyed for good.
    DM_GetMainLog().Warn("logon: no answer from the quote servers within %u s, given up\n", LogonTimeoutMs() / 1000);
    NM_CloseNetPlatform();
    m_bLoggingOn = false;
    EnableLogonButtons(true);
    ShowLogonStatus("登陆超时：行情主站没有应答，请重试或选择其他主站");
}

void CPRMKLogonDialog::TellIfPasswordCannotBeKept() {
    if (m_bToldNoSecretStore) {
        return;
    }
    // The store is asked only when the loaded logon information has not already reported it
    // missing.
    const bool missing = m_logonInfo.secretStoreMissing || !QV_LogonSecretStoreAnswers();
    if (!missing) {
        return;
    }
    m_bToldNoSecretStore = true;
    // A box that stays ticked would promise what cannot be kept.
    CheckDlgButton(m_hWnd, CBaseLogon::IDC_REMEMBER, BST_UNCHECKED);
    ::EnableWindow(::GetDlgItem(m_hWnd, CBaseLogon::IDC_REMEMBER), FALSE);
    ShowLogonStatus("本机没有可用的密钥环，密码不会被记住");
}

void CPRMKLogonDialog::vDisconectToServer(int code, const std::string& text) {
    if (!m_bLoggingOn || !m_hWnd) {
        return;
    }
    StopLogonTimer();
    if (code == kForcedUpdateCode) {
        const std::string version = DM_GetHighestVersion();
        // A forced update is followed only for a version that passes this check; otherwise the
        // refusal is handled below like any failed logon, and the user gets the buttons back.
        if (qvterm::IsOfferableVersion(version, QV_GetClientVersion())) {
            StopLogonWorker();
            if (!m_bClosing) {
                DownloadUpdatePackage(version);
            }
            return;
        }
        DM_GetMainLog().Warn("logon: update demanded for an unusable version, not offered\n");
    }
    m_bLoggingOn = false;
    EnableLogonButtons(true);
    ShowLogonStatus(code != 0 && !text.empty() ? "登陆失败：" + text : std::string());
    // The next logon needs a worker to fetch the packages and close the dialog.
    if (!m_pWorker && !m_bClosing) {
        StartLogonWorker();
    }
}

void CPRMKLogonDialog::OnSysCommand(UINT id, LPARAM lparam) {
    // The low four bits of a system command belong to the system, so they are masked off before
    // the comparison. An lparam of 1 marks the worker's close; the user's own close goes on to the
    // base.
    if ((id & 0xFFF0) == SC_CLOSE && lparam == 1) {
        // The worker is done; unless the user ended the dialog while it was being stopped.
        if (!m_bClosing) {
            EndDialog(CBaseLogon::IDC_LOGON);
        }
        return;
    }
    CDialog::OnSysCommand(id, lparam);
}

LRESULT CPRMKLogonDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kWorkerProgress) {
        OnWorkerProgress(wparam, lparam);
        return 0;
    }
    if (message == WM_TIMER && wparam == kLogonTimer) {
        OnLogonTimeout();
        return 0;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}

// Lets CBaseLogon, which is no window itself, end the dialog.
void CPRMKLogonDialog::EndLogon(int code) {
    EndDialog(code);
}

// Any code not named here, a dialog that could not be shown included, counts as offline with
// status 0. After a good logon whose last download status was 1, the answer is QV_LOGON_ONLINE and
// *download_status is 1. The status is read from the dialog object, which outlives its window.
int RunLogonDialog(HWND parent, int* download_status) {
    CPRMKLogonDialog dialog(CWnd::FromHandle(parent));
    const INT_PTR code = dialog.DoModal();
    int result = QV_LOGON_OFFLINE;
    int status = 0;
    if (code == IDCANCEL) {
        result = QV_LOGON_CANCELLED;
    } else if (code == CBaseLogon::IDC_LOGON) {
        result = QV_LOGON_ONLINE;
        status = dialog.LastDownloadStatus();
    } else if (code == CPRMKLogonDialog::kUpdateStarted) {
        result = QV_LOGON_UPDATING;
    }
    if (download_status) {
        *download_status = status;
    }
    return result;
}
