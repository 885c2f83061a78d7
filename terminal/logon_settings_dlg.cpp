// CLogonSettingsDlg: template 1031 and its edits, with the server entry dialog it opens.
#include "terminal/logon_settings_dlg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sys/profile.h"
#include "util/install_paths.h"

namespace {

// The ids kSocks4, kSocks5 and kHttp must stay consecutive, because CheckRadioButton in
// OnInitDialog takes the first and the last and clears the rest between them. SettingsTemplate
// also uses 1043 and 1045 as plain numbers, for two disabled buttons, so neither value is free for
// a new control.
enum : int {
    kServerList = 1000, kUseProxy = 1006, kProxyHost = 1004, kProxyPort = 1005,
    kAddServer = 1040, kChangeServer = 1041, kDeleteServer = 1042,
    kSocks4 = 1046, kSocks5 = 1047, kHttp = 1048, kProxyUser = 1049, kProxyPassword = 1050,
    kInfoServer = 1051, kChangeInfoServer = 1044,
    kEntryName = 1060, kEntryAddress = 1061, kEntryPort = 1062,
};

constexpr DWORD kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;

qvp::DialogTemplate SettingsTemplate() {
    qvp::DialogTemplate t;
    t.caption = "通讯设置";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 308;
    t.cy = 131;
    // Row numbers matter here: the server list has no CBS_SORT, so row n stays servers[n], and the
    // selected row is used directly as an index when a server is changed, deleted or saved.
    // WS_GROUP on the first radio button opens the group in which choosing one protocol clears the
    // other two.
    t.items = {
        {WC_BUTTON, "主站", IDC_STATIC, BS_GROUPBOX, 0, 7, 3, 294, 46},
        {WC_STATIC, "行情主站:", IDC_STATIC, SS_LEFT, 0, 13, 14, 37, 10},
        {WC_COMBOBOX, "", kServerList, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 52, 12, 82, 94},
        {WC_BUTTON, "添加主站", kAddServer, kPush, 0, 137, 12, 50, 14},
        {WC_BUTTON, "修改主站", kChangeServer, kPush, 0, 189, 12, 50, 14},
        {WC_BUTTON, "删除主站", kDeleteServer, kPush, 0, 241, 12, 50, 14},
        {WC_STATIC, "资讯主站:", IDC_STATIC, SS_LEFT, 0, 13, 33, 37, 10},
        {WC_STATIC, "静态", kInfoServer, SS_LEFT | SS_SUNKEN, 0, 51, 32, 82, 12},
        {WC_BUTTON, "添加主站", 1043, kPush | WS_DISABLED, 0, 137, 31, 50, 14},
        {WC_BUTTON, "修改主站", kChangeInfoServer, kPush, 0, 189, 31, 50, 14},
        {WC_BUTTON, "删除主站", 1045, kPush | WS_DISABLED, 0, 241, 31, 50, 14},
        {WC_BUTTON, "代理", IDC_STATIC, BS_GROUPBOX, 0, 7, 52, 236, 70},
        {WC_BUTTON, "使用代理", kUseProxy, WS_TABSTOP | BS_AUTOCHECKBOX, 0, 16, 64, 48, 10},
        {WC_BUTTON, "SOCK4协议", kSocks4, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 67, 64, 54, 10},
        {WC_BUTTON, "SOCK5协议", kSocks5, BS_AUTORADIOBUTTON, 0, 126, 64, 54, 10},
        {WC_BUTTON, "HTTP代理", kHttp, BS_AUTORADIOBUTTON, 0, 185, 64, 46, 10},
        {WC_STATIC, "代理地址:", IDC_STATIC, SS_LEFT, 0, 31, 86, 35, 8},
        {WC_EDIT, "", kProxyHost, kEdit, 0, 71, 83, 80, 14},
        {WC_STATIC, "：", IDC_STATIC, SS_LEFT, 0, 151, 85, 8, 8},
        {WC_EDIT, "", kProxyPort, kEdit | ES_NUMBER, 0, 159, 83, 32, 14},
        {WC_STATIC, "验证用户:", IDC_STATIC, SS_LEFT, 0, 31, 106, 35, 8},
        {WC_EDIT, "", kProxyUser, kEdit, 0, 71, 103, 59, 14},
        {WC_STATIC, "验证密码:", IDC_STATIC, SS_LEFT, 0, 136, 106, 36, 8},
        {WC_EDIT, "", kProxyPassword, kEdit | ES_PASSWORD, 0, 172, 103, 40, 14},
        {WC_STATIC, "提示:程序联机期间请勿改变系统时间。", IDC_STATIC, SS_LEFT, 0, 248, 56, 45, 33},
        {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 247, 93, 50, 14},
        {WC_BUTTON, "取消", IDCANCEL, kPush, 0, 247, 110, 50, 14},
    };
    return t;
}

// Serves both the quote servers and the information server. ES_NUMBER only limits typing in the
// port field; the range is checked by PortOf when the entry is confirmed.
qvp::DialogTemplate EntryTemplate() {
    qvp::DialogTemplate t;
    t.caption = "行情主站";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 180;
    t.cy = 84;
    t.items = {
        {WC_STATIC, "名称:", IDC_STATIC, SS_LEFT, 0, 10, 10, 30, 8},
        {WC_EDIT, "", kEntryName, kEdit, 0, 44, 8, 126, 14},
        {WC_STATIC, "地址:", IDC_STATIC, SS_LEFT, 0, 10, 28, 30, 8},
        {WC_EDIT, "", kEntryAddress, kEdit, 0, 44, 26, 126, 14},
        {WC_STATIC, "端口:", IDC_STATIC, SS_LEFT, 0, 10, 46, 30, 8},
        {WC_EDIT, "", kEntryPort, kEdit | ES_NUMBER, 0, 44, 44, 40, 14},
        {WC_BUTTON, "确定", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 66, 64, 50, 14},
        {WC_BUTTON, "取消", IDCANCEL, kPush, 0, 120, 64, 50, 14},
    };
    return t;
}

// Both templates are built on the first call and kept until the program ends, because the dialogs
// pass their address on to CDialog. Index 0 is the settings dialog and 1 the entry dialog; nothing
// checks the index.
const qvp::DialogTemplate& Template(int which) {
    static const qvp::DialogTemplate kTemplates[2] = {SettingsTemplate(), EntryTemplate()};
    return kTemplates[which];
}

// Reads at most 255 bytes and cuts longer text. The zeroed buffer gives an empty string when
// nothing could be read.
std::string ItemText(HWND dialog, int id) {
    char buf[256] = {};
    GetDlgItemText(dialog, id, buf, sizeof buf);
    return buf;
}

// A port typed by the user: empty is 0, anything else must be 1 to 65535; -1 when it is not.
int PortOf(const std::string& text) {
    if (text.empty())
        return 0;
    // The limit of five digits also keeps the number small enough for atoi: at most 99999, which
    // the range check below then refuses. A typed "0" gives -1, unlike an empty field, which gives
    // 0.
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int port = std::atoi(text.c_str());
    return port >= 1 && port <= 65535 ? port : -1;
}

// Names and addresses go into INI lines: no line breaks, no outer blanks, not empty.
bool UsableText(const std::string& text) {
    // The test for an empty string must come first, since front() and back() need at least one
    // character. Blanks inside the text pass; callers that take an address look for those
    // themselves.
    return !text.empty() && text.find_first_of("\r\n") == std::string::npos && text.front() != ' ' &&
           text.back() != ' ';
}

// The information server's host and port, as the address's own or its scheme's default.
void SplitUrl(const std::string& url, std::string& host, int& port) {
    // Without "://" the result stays an empty host and port 0, which ShowInfoServer displays as
    // "(:0)".
    host.clear();
    port = 0;
    size_t start = url.find("://");
    if (url.empty() || start == std::string::npos)
        return;
    const std::string scheme = url.substr(0, start);
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);  // a user in the address is not shown
    size_t colon = authority.rfind(':');
    // A colon starts a port only when no "]" follows it. "[::1]:8080" gives host "[::1]" and port
    // 8080, while the last colon of "[::1]" lies inside the brackets, so the scheme's default port
    // is used.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        port = std::atoi(authority.c_str() + colon + 1);
        authority.erase(colon);
    } else {
        port = scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
    }
    host = authority;
}

// The address with another host and port; scheme and path stay. Empty when it has no scheme.
std::string WithHostPort(const std::string& url, const std::string& host, int port) {
    const size_t start = url.find("://");
    if (start == std::string::npos) {
        return "http://" + host + ":" + std::to_string(port) + "/";
    }
    const size_t end = url.find_first_of("/?#", start + 3);
    return url.substr(0, start + 3) + host + ":" + std::to_string(port) +
           (end == std::string::npos ? std::string("/") : url.substr(end));
}

// Edits one server entry. The caller fills server before DoModal and reads it back only after
// IDOK; until the input passes the checks in OnOK, server keeps what the caller put there.
class CServerEntryDlg : public CDialog {
public:
    explicit CServerEntryDlg(CWnd* parent) : CDialog(&Template(1), parent) {}
    _tag_LogonInfo::Server server;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetDlgItemText(m_hWnd, kEntryName, server.name.c_str());
        SetDlgItemText(m_hWnd, kEntryAddress, server.address.c_str());
        // Port 0 means none is known and shows as an empty field. The temporary string lives until
        // the call returns, so its c_str() is valid for the call.
        SetDlgItemText(m_hWnd, kEntryPort, server.port > 0 ? std::to_string(server.port).c_str() : "");
        return TRUE;
    }
    void OnOK() override {
        const std::string name = ItemText(m_hWnd, kEntryName);
        const std::string address = ItemText(m_hWnd, kEntryAddress);
        const int port = PortOf(ItemText(m_hWnd, kEntryPort));
        // PortOf gives 0 for an empty field and -1 for a bad one; both are refused here because an
        // entry needs a port. Returning without the base OnOK keeps the dialog open with the typed
        // text.
        if (!UsableText(name) || !UsableText(address) || address.find(' ') != std::string::npos || port <= 0) {
            ::MessageBox(m_hWnd, "请填写主站名称、地址和端口（1到65535）。", "通讯设置", MB_OK | MB_ICONWARNING);
            return;
        }
        server = {name, address, port};
        CDialog::OnOK();
    }
};

}  // namespace

// m_logonInfo has to be filled before the dialog opens, since OnInitDialog sets the controls from
// it. Changes to the servers go into m_logonInfo at once, while the proxy fields and the selected
// server reach it only after OnOK has written the file.
CLogonSettingsDlg::CLogonSettingsDlg() : CDialog(&Template(0), nullptr) {}

BOOL CLogonSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list control must be attached before FillServers uses m_serverList.
    m_serverList.SubclassWindow(::GetDlgItem(m_hWnd, kServerList));
    // currentServer counts from 1 and list rows from 0. A value of 0 becomes -1, which leaves no
    // row selected.
    FillServers(m_logonInfo.currentServer - 1);
    ShowInfoServer();

    const _tag_LogonInfo& i = m_logonInfo;
    CheckDlgButton(m_hWnd, kUseProxy, i.proxyType > 0 ? BST_CHECKED : BST_UNCHECKED);
    // Type 1 is SOCKS4 and 3 is HTTP; any other value, including 0 for no proxy, preselects
    // SOCKS5.
    CheckRadioButton(m_hWnd, kSocks4, kHttp, i.proxyType == 1 ? kSocks4 : i.proxyType == 3 ? kHttp : kSocks5);
    // A stored "#" stands for an empty value and is shown as a blank field.
    auto shown = [](const std::string& s) { return s == "#" ? std::string() : s; };
    SetDlgItemText(m_hWnd, kProxyHost, shown(i.proxyHost).c_str());
    SetDlgItemText(m_hWnd, kProxyPort, i.proxyPort > 0 ? std::to_string(i.proxyPort).c_str() : "");
    SetDlgItemText(m_hWnd, kProxyUser, shown(i.proxyUser).c_str());
    SetDlgItemText(m_hWnd, kProxyPassword, shown(i.proxyPassword).c_str());
    // Must follow the setting of the check box, whose state it reads.
    EnableProxy();
    return TRUE;
}

// Rebuilds the whole list from m_logonInfo.servers, so each change to that vector is followed by a
// call here to keep rows and indexes matched. A select of -1 leaves nothing selected.
void CLogonSettingsDlg::FillServers(int select) {
    m_serverList.ResetContent();
    for (const auto& s : m_logonInfo.servers) {
        char text[600];
        // Two parts of at most 255 bytes, two brackets and the terminator need 513 bytes, so the
        // buffer of 600 is enough.
        std::snprintf(text, sizeof text, "%s(%s)", s.name.substr(0, 255).c_str(), s.address.substr(0, 255).c_str());
        m_serverList.AddString(text);
    }
    m_serverList.SetCurSel(select);
}

// Disabling leaves the contents of the fields alone, and ReadProxy still reads them, so the
// proxy's address and user are kept while the proxy is off.
void CLogonSettingsDlg::EnableProxy() {
    const BOOL on = IsDlgButtonChecked(m_hWnd, kUseProxy) == BST_CHECKED;
    for (int id : {kSocks4, kSocks5, kHttp, kProxyHost, kProxyPort, kProxyUser, kProxyPassword})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

BOOL CLogonSettingsDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case kAddServer: EditServer(true); return TRUE;
        case kChangeServer: EditServer(false); return TRUE;
        case kDeleteServer: DeleteServer(); return TRUE;
        case kChangeInfoServer: EditInfoServer(); return TRUE;
        // The check box is an automatic one and has already switched when its click arrives, so
        // EnableProxy sees the new state.
        case kUseProxy: EnableProxy(); return TRUE;
        default: return CDialog::OnCommand(wparam, lparam);
    }
}

void CLogonSettingsDlg::EditServer(bool add) {
    const int at = m_serverList.GetCurSel();
    // Changing needs a selected row, and GetCurSel gives -1 when there is none; adding works
    // without one.
    if (!add && (at < 0 || at >= static_cast<int>(m_logonInfo.servers.size())))
        return;
    CServerEntryDlg entry(this);
    if (!add)
        entry.server = m_logonInfo.servers[at];
    if (entry.DoModal() != IDOK)
        return;
    if (add) {
        m_logonInfo.servers.push_back(entry.server);
        FillServers(static_cast<int>(m_logonInfo.servers.size()) - 1);
    } else {
        m_logonInfo.servers[at] = entry.server;
        FillServers(at);
    }
}

void CLogonSettingsDlg::ShowInfoServer() {
    std::string host;
    int port = 0;
    SplitUrl(m_logonInfo.downloadUrl, host, port);
    char text[300];
    // At most 255 bytes of host, the longest int and the punctuation fit into 300.
    std::snprintf(text, sizeof text, "(%s:%d)", host.substr(0, 255).c_str(), port);
    SetDlgItemText(m_hWnd, kInfoServer, text);
}

void CLogonSettingsDlg::EditInfoServer() {
    CServerEntryDlg entry(this);
    // The entry dialog refuses an empty name, so one is supplied; only the address and port are
    // used afterwards.
    entry.server.name = "资讯主站";
    SplitUrl(m_logonInfo.downloadUrl, entry.server.address, entry.server.port);
    if (entry.DoModal() != IDOK) {
        return;
    }
    // The host goes into an address: nothing that would end or extend its part of it.
    if (entry.server.address.find_first_of("/?#@\\") != std::string::npos) {
        ::MessageBox(m_hWnd, "资讯主站地址只能是主机名或IP地址。", "通讯设置", MB_OK | MB_ICONWARNING);
        return;
    }
    m_logonInfo.downloadUrl = WithHostPort(m_logonInfo.downloadUrl, entry.server.address, entry.server.port);
    // Makes WriteSettings store the address; while this is false, the key in the file is left as
    // it is.
    m_infoServerChanged = true;
    ShowInfoServer();
}

void CLogonSettingsDlg::DeleteServer() {
    const int at = m_serverList.GetCurSel();
    if (at < 0 || at >= static_cast<int>(m_logonInfo.servers.size()))
        return;
    m_logonInfo.servers.erase(m_logonInfo.servers.begin() + at);
    // Selects the entry that moved up into the freed row, or the new last one. Deleting row 2 of
    // three gives min(2, 1) = 1; deleting the only entry gives -1, no selection.
    FillServers(std::min(at, static_cast<int>(m_logonInfo.servers.size()) - 1));
}

// Fills the proxy fields of info only after every check has passed; on false info is unchanged and
// the user has seen a message.
bool CLogonSettingsDlg::ReadProxy(_tag_LogonInfo& info) {
    const bool use = IsDlgButtonChecked(m_hWnd, kUseProxy) == BST_CHECKED;
    const std::string host = ItemText(m_hWnd, kProxyHost);
    const int port = PortOf(ItemText(m_hWnd, kProxyPort));
    const std::string user = ItemText(m_hWnd, kProxyUser);
    // A malformed port is refused even with the proxy off, since it is saved either way: 70000
    // gives -1 and fails, an empty field gives 0 and passes. The host and a port above 0 are
    // required only when the proxy is in use.
    if (port < 0 || (use && (!UsableText(host) || host.find(' ') != std::string::npos || port == 0)) ||
        user.find_first_of("\r\n") != std::string::npos) {
        ::MessageBox(m_hWnd, "请填写代理地址和端口（1到65535）。", "通讯设置", MB_OK | MB_ICONWARNING);
        return false;
    }
    // These are the same codes that OnInitDialog turns back into a radio button; the two must
    // change together.
    info.proxyType = !use ? 0
                     : IsDlgButtonChecked(m_hWnd, kSocks4) == BST_CHECKED ? 1
                     : IsDlgButtonChecked(m_hWnd, kHttp) == BST_CHECKED   ? 3
                                                                          : 2;
    info.proxyHost = host;
    info.proxyPort = port;
    info.proxyUser = user;
    info.proxyPassword = ItemText(m_hWnd, kProxyPassword);
    return true;
}

// Each write is tried even after one has failed, because &= does not short-circuit. On false the
// file may therefore hold part of the new settings.
bool CLogonSettingsDlg::WriteSettings(const _tag_LogonInfo& info) {
    const std::string file = QV_SysFile("QVSock.ini");
    const char* f = file.c_str();
    // The servers listed before: keys past the new count go.
    const int before = GetPrivateProfileInt("CONNECT", "SERVER_COUNT", 0, f);
    const int count = static_cast<int>(info.servers.size());
    // Overwrites the old count, so before has to be read ahead of it.
    bool ok = WritePrivateProfileString("CONNECT", "SERVER_COUNT", std::to_string(count).c_str(), f);
    // A null value deletes the key. With 5 servers before and 3 now, keys 1 to 3 are written and 4
    // and 5 removed. The limit of 500 keeps a huge count in the file from running the loop on.
    // Keys count from 1, the vector from 0.
    for (int i = 1; i <= std::max(before, count) && i <= 500; ++i) {
        const std::string n = std::to_string(i);
        const bool keep = i <= count;
        const auto* s = keep ? &info.servers[i - 1] : nullptr;
        ok &= WritePrivateProfileString("CONNECT", ("SERVER_NAME_" + n).c_str(), keep ? s->name.c_str() : nullptr, f);
        ok &= WritePrivateProfileString("CONNECT", ("SERVER_IP_" + n).c_str(), keep ? s->address.c_str() : nullptr, f);
        ok &= WritePrivateProfileString("CONNECT", ("SERVER_PORT_" + n).c_str(),
                                        keep ? std::to_string(s->port).c_str() : nullptr, f);
    }
    ok &= WritePrivateProfileString("CONNECT", "CURRENT_SERVER", std::to_string(info.currentServer).c_str(), f);
    if (m_infoServerChanged) {
        ok &= WritePrivateProfileString("QVDownloadUrl", "vdir", info.downloadUrl.c_str(), f);
    }
    ok &= WritePrivateProfileString("PROXY", "PROXY_TYPE", std::to_string(info.proxyType).c_str(), f);
    ok &= WritePrivateProfileString("PROXY", "PROXY_NAME", info.proxyHost.c_str(), f);
    ok &= WritePrivateProfileString("PROXY", "PROXY_PORT", std::to_string(info.proxyPort).c_str(), f);
    ok &= WritePrivateProfileString("PROXY", "PROXY_UNAME", info.proxyUser.c_str(), f);
    ok &= WritePrivateProfileString("PROXY", "PROXY_PWD", "", f);  // never in the file
    // The outcome is kept apart from the return value: a password that could not be stored does
    // not make the save fail, and OnOK only warns about it.
    m_passwordKept = QV_SetProxyPassword(info.proxyHost, info.proxyUser, info.proxyPassword);
    return ok;
}

void CLogonSettingsDlg::OnOK() {
    // Works on a copy, so refused input or a failed write leaves m_logonInfo without the new proxy
    // values and selection.
    _tag_LogonInfo info = m_logonInfo;
    if (!ReadProxy(info))
        return;
    info.serverCount = static_cast<int>(info.servers.size());
    const int selected = m_serverList.GetCurSel();
    // Back to counting from 1: row 2 is stored as 3. With nothing selected the first server is
    // taken, or 0 when the list is empty.
    info.currentServer = selected >= 0 ? selected + 1 : (info.servers.empty() ? 0 : 1);
    if (!WriteSettings(info)) {
        ::MessageBox(m_hWnd, "无法保存通讯设置，请检查Sys\\QVSock.ini是否可写。", "通讯设置", MB_OK | MB_ICONERROR);
        return;
    }
    if (!m_passwordKept && !info.proxyPassword.empty()) {
        ::MessageBox(m_hWnd, "系统没有可用的密钥存储，代理密码只在本次运行中使用，不会保存。", "通讯设置",
                     MB_OK | MB_ICONWARNING);
    }
    m_logonInfo = info;
    CDialog::OnOK();
}
