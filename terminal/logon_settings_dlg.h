// The communication settings dialog of the logon: the quote servers, the information server's
// address and the proxy. OK writes the servers to QVSock.ini [CONNECT], a changed information
// server to [QVDownloadUrl] and the proxy to [PROXY], its password to the secret store. UI thread.
#pragma once

#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "util/logon_info.h"

class CLogonSettingsDlg : public CDialog {
public:
    enum { IDD = 1031 };
    CLogonSettingsDlg();

    // The caller copies its logon information in before DoModal and back after IDOK.
    _tag_LogonInfo m_logonInfo;
    CComboBox m_serverList;

    // Whether the last OK kept the proxy password (false: no secret store took it).
    bool PasswordKept() const { return m_passwordKept; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    void FillServers(int select);
    void EditServer(bool add);
    void DeleteServer();
    // 1044: the information (file-download) server's host and port.
    void EditInfoServer();
    void ShowInfoServer();
    void EnableProxy();
    // False, with a message, when an entry cannot be used.
    bool ReadProxy(_tag_LogonInfo& info);
    bool WriteSettings(const _tag_LogonInfo& info);

    bool m_passwordKept = true;
    bool m_infoServerChanged = false;
};
