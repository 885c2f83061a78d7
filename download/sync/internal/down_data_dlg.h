// The after-hours data download dialog (template 28000): the user picks data types and symbols,
// and the history of each checked period downloads on worker threads, one after another, with a
// bar for the running worker and one for the whole queue. UI thread only; the main download
// thread reaches it only by a posted message.
#pragma once

#include <memory>
#include <vector>

#include "base/symbol_info.h"
#include "base/xdate.h"
#include "download/sync/internal/download_threads.h"
#include "platform/controls/afx_common_controls.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "util/qv_progress.h"

inline constexpr UINT kDownDataTemplate = 28000;

class CQVDownDataDlg : public CDialog {
public:
    enum : int {
        IDC_TYPES = 28000,
        IDC_START = 28001,
        IDC_SYMBOLS = 28002,
        IDC_ADD = 28003,
        IDC_REMOVE = 28004,
        IDC_ALL = 28005,
        IDC_WORKER_BAR = 28006,
        IDC_OVERALL_BAR = 28007,
        IDC_WORKER_TEXT = 28008,
        IDC_OVERALL_TEXT = 28009,
        IDC_CLEAR = 28010,
        IDC_STAGE = 27018,
        IDC_STAGE_START = 27019,
        IDC_STAGE_END = 27020,
    };

    explicit CQVDownDataDlg(CWnd* parent);
    ~CQVDownDataDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    // The symbols the list shows, in its order.
    const std::vector<CSymbolInfo>& Listed() const { return m_listed; }
    bool Running() const { return m_bRunning; }

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    void FillTypes();
    void OnAdd();
    void OnRemove();
    void OnAllSymbols();
    void OnStage();
    void OnStartStop();
    void StartDownload();
    void StopDownload();
    void RestoreControls();
    void AppendSymbol(const CSymbolInfo& symbol, const std::string& name);
    void AppendService(unsigned char service);
    void ClearList();
    static void OnDone(void* dialog);

    CTreeCtrl m_types;
    CListCtrl m_list;
    CDateTimeCtrl m_startPicker;
    CDateTimeCtrl m_endPicker;
    CStatic m_workerText;
    CProgressCtrl m_workerBar;
    CStatic m_overallText;
    CProgressCtrl m_overallBar;
    std::unique_ptr<CQVProgress> m_pWorkerProgress;
    std::unique_ptr<CQVProgress> m_pOverallProgress;
    // Item i of the list control shows m_listed[i].
    std::vector<CSymbolInfo> m_listed;
    // What the running workers read: rebuilt from the list only while no download runs.
    std::vector<CSymbolInfo> m_symbols;
    std::unique_ptr<CQVDownloadMainThread> m_pMainThread;
    bool m_bRunning = false;
};
