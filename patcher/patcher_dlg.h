// The install dialog: a picture with the phase name, the status line and the progress bar over
// the installer's worker, read by a 100 ms timer; bitmap buttons to minimise, close and cancel,
// refused while files are being installed or restored. UI thread.
#pragma once

#include <memory>
#include <string>

#include "controls/layout/skin_button.h"
#include "patcher/installer.h"
#include "patcher/label.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"

namespace qvpatch {
// Registers the updater's pictures and texts once, under the program's instance handle.
void RegisterPatcherResources();
}  // namespace qvpatch

class CQVPatcherDlg : public CDialog {
public:
    enum : int {
        IDD = 102,
        IDC_PROGRESS = 1000,
        IDC_STATUS = 1001,
        IDC_MINIMISE = 1002,
        IDC_CLOSE = 1004,
        IDC_PHASE = 1006,
    };
    enum : UINT { IDM_ABOUTBOX = 16, IDS_ABOUTBOX = 101, IDR_MAINFRAME = 128, IDB_BACKGROUND = 129,
                  IDB_CAPTION = 130, IDB_CANCEL = 131 };
    static constexpr int kWidth = 395, kHeight = 155;

    explicit CQVPatcherDlg(qvpatch::InstallSetup setup, CWnd* parent = nullptr);
    ~CQVPatcherDlg() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;

    // For tests: the worker's state as the dialog last showed it.
    qvpatch::CInstaller& Installer() { return *m_installer; }
    CSkinButton& CancelButton() { return m_btnCancel; }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnSysCommand(UINT id, LPARAM lparam) override;
    void OnDestroy() override;

private:
    void Show();
    void SetLabelText(CLabel& label, const std::string& text);
    void DrawBackground(HDC dc);

    std::unique_ptr<qvpatch::CInstaller> m_installer;
    HICON m_hIcon = nullptr;
    UINT_PTR m_timer = 0;
    CSkinButton m_btnMinimise, m_btnClose, m_btnCancel;
    CLabel m_status, m_phase;
    CProgressCtrl m_progress;
};

// The about box, template 100.
class CPatcherAboutDlg : public CDialog {
public:
    explicit CPatcherAboutDlg(CWnd* parent = nullptr);
};
