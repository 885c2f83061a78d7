// The logon dialog (template 134) with its worker thread: the user picks a quote server, logs
// on, runs offline or cancels; after a good quote logon the worker fetches the skin and refresh
// packages from the file server, and a newer client version leads to the updater. Runs modally
// on the UI thread while the main frame's timer pumps data events, which reach the dialog
// through its CQVSession callbacks.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "clientdata/session/qv_session.h"
#include "controls/layout/gif_picture.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread.h"
#include "terminal/label.h"
#include "util/logon_info.h"

struct tag_FDCDownLoadInfo;

// The download acknowledgement callback of the logon-time packages; runs on the worker thread
// inside a download and reaches the open dialog through a process-wide pointer.
void LogonDownloadAck(tag_FDCDownLoadInfo* record);

// What start-up and the reconnect command do next.
enum : int {
    QV_LOGON_CANCELLED = -1,
    QV_LOGON_OFFLINE = 0,
    QV_LOGON_ONLINE = 1,
    QV_LOGON_UPDATING = 2,  // the updater was started: the program quits
};

// Runs the logon dialog modally over parent (the desktop at start-up, the frame on reconnect).
// Answers -1 cancelled, 0 offline, 1 online, 2 update started. download_status (may be null)
// gets the last download status when online (1: the refresh package came, so the caller
// initialises the market-data module and the user blocks again), else 0. UI thread only.
int RunLogonDialog(HWND parent, int* download_status);

// The logon object: the session callbacks, the logon information and the worker. Lives as long
// as the dialog that embeds it. UI thread, except where a member says otherwise.
class CBaseLogon : public CQVSession {
public:
    // Controls of template 134.
    enum : int {
        IDC_SERVERS = 1000, IDC_LOGON = 1003, IDC_USER = 1004, IDC_PASSWORD = 1005, IDC_REMEMBER = 1006,
        IDC_OFFLINE = 1007, IDC_SETTINGS = 1008, IDC_PROGRESS = 1009, IDC_LOGO = 1016, IDC_TELEPHONE = 1017,
        IDC_WELCOME = 1022, IDC_FORGOT = 1023, IDC_STATUS = 1024,
    };

    CBaseLogon();
    ~CBaseLogon() override;

    void vRecvLogonRecovery(int code) override;

    // Signals the worker to give up and waits for it while dispatching messages (the worker
    // sends to this thread's windows). Harmless when called twice.
    void StopLogonWorker();

    // The status of the last download acknowledgement (0 until one arrived). Any thread.
    int LastDownloadStatus() const { return m_nLastStatus.load(); }

    // The refusal that makes the update compulsory.
    static constexpr int kForcedUpdateCode = 2502;
    // Sent by the worker to the dialog: wparam 0 sets the progress range 1..lparam, 1 shows the
    // bar at position lparam.
    static constexpr UINT kWorkerProgress = WM_APP + 1;
    // The dialog's timer that ends a logon the servers never answer.
    static constexpr UINT_PTR kLogonTimer = 1;
    static constexpr uint32_t kDefaultLogonTimeoutSeconds = 30;

    CWnd* m_pOwner = nullptr;  // the embedding dialog; borrowed
    CProgressCtrl m_progress;   // control 1009
    _tag_LogonInfo m_logonInfo;

protected:
    friend void LogonDownloadAck(tag_FDCDownLoadInfo* record);
    friend struct LogonWorker;

    void StartLogonWorker();
    // Fetches the update package for version and hands it to the updater; false when the
    // dialog is to stay open.
    bool DownloadUpdatePackage(const std::string& version);
    // Ends the dialog with code (from the worker's posted close or the update).
    virtual void EndLogon(int code) = 0;
    // Enables or disables 1003, 1007 and 1008.
    void EnableLogonButtons(bool enable);
    void OnWorkerProgress(WPARAM what, LPARAM value);
    // The status line under the telephone number: what the logon is doing, why it stopped.
    void ShowLogonStatus(const std::string& text);
    void StopLogonTimer();

    bool m_bLoggingOn = false;  // between a started logon and its end; UI thread
    bool m_bClosing = false;    // the user ended the dialog (perhaps inside a wait for the worker)

    std::atomic<int> m_nLastStatus{0};
    std::unique_ptr<qvp::Thread> m_pWorker;
    // Shared with the worker, which may still wait on them while a stop is under way.
    std::shared_ptr<qvp::Event> m_hStop;  // manual reset: the worker gives up
    std::shared_ptr<qvp::Event> m_hGo;    // auto reset: the quote logon succeeded
};

class CPRMKLogonDialog : public CDialog, public CBaseLogon {
public:
    enum { IDD = 134 };
    // End code of a dialog that started the updater.
    static constexpr int kUpdateStarted = 9999;

    explicit CPRMKLogonDialog(CWnd* parent);
    ~CPRMKLogonDialog() override;

    void vDisconectToServer(int code, const std::string& text) override;

    CSGifPicture m_logo;        // 1016
    CComboBox m_serverList;     // 1000
    CLabel m_forgotPassword;    // 1023

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnSysCommand(UINT id, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    void EndLogon(int code) override;

private:
    void StartLogon();
    void RunOffline();
    void OpenSettings();
    void InitForgotPasswordLink();
    void OnLogonTimeout();
    // Where no secret store answers, clears and disables 记住密码 and says why, once.
    void TellIfPasswordCannotBeKept();

    bool m_bToldNoSecretStore = false;
};
