// The three progress dialogs on template 1032: each starts its download when shown, closes by
// itself when the queue is done (IDOK) and on Cancel (IDCANCEL). All their code runs on the UI
// thread; the main download thread reaches them only by a posted message.
#pragma once

#include <memory>
#include <vector>

#include "base/symbol_info.h"
#include "base/xdate.h"
#include "download/fetch/fdc_api.h"
#include "download/sync/internal/download_threads.h"
#include "platform/controls/afx_controls.h"
#include "platform/controls/dialog.h"
#include "ta_base_data.h"
#include "util/qv_progress.h"

inline constexpr UINT kProgressTemplate = 1032;
inline constexpr int kProgressTextId = 1053;
inline constexpr int kProgressBarId = 1009;
// Posted by the main download thread when its queue has ended.
inline constexpr UINT WM_QV_DOWNLOAD_DONE = WM_APP + 0x132;

class CQVDownloadProgressDlg : public CDialog {
public:
    explicit CQVDownloadProgressDlg(CWnd* parent);
    ~CQVDownloadProgressDlg() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    CQVBaseProgress* Progress() { return m_pProgress.get(); }

protected:
    // The caption and the one worker of the queue, with its units.
    virtual const char* Caption() const = 0;
    virtual void AddWorkers(CQVDownloadMainThread& main) = 0;
    virtual void BeforeStart() {}
    void DoDataExchange(CDataExchange* dx) override;
    void StopDownload();

    CStatic m_text;
    CProgressCtrl m_bar;
    std::unique_ptr<CQVProgress> m_pProgress;
    std::unique_ptr<CQVDownloadMainThread> m_pMainThread;
    int m_nResult = IDOK;

private:
    static void OnDone(void* dialog);
};

class CQVRefreshMemoryDlg : public CQVDownloadProgressDlg {
public:
    // Adjusts the item numbers in place for the first symbol's kind.
    CQVRefreshMemoryDlg(CWnd* parent, const std::vector<CSymbolInfo>& symbols, std::vector<unsigned short>& items,
                        bool convert);

    // The rewrites the dialog makes: 127 to 505 (index) or 125, 401 to 32770, 420 to 32771, 144 gone.
    static void AdjustItems(std::vector<unsigned short>& items, bool firstIsIndex);

protected:
    const char* Caption() const override;
    void AddWorkers(CQVDownloadMainThread& main) override;

private:
    const std::vector<CSymbolInfo>& m_symbols;
    std::vector<unsigned short>& m_items;
    bool m_bConvert;
};

class CQVDownloadKLineDlg : public CQVDownloadProgressDlg {
public:
    CQVDownloadKLineDlg(CWnd* parent, const std::vector<CSymbolInfo>& symbols, const CDividenMode* mode,
                        const qvb::xdate* start, const qvb::xdate* end);

protected:
    const char* Caption() const override;
    void AddWorkers(CQVDownloadMainThread& main) override;

private:
    const std::vector<CSymbolInfo>& m_symbols;
    const CDividenMode* m_pMode;
    const qvb::xdate* m_pStart;
    const qvb::xdate* m_pEnd;
};

class CQVFileDownLoadDialog : public CQVDownloadProgressDlg {
public:
    CQVFileDownLoadDialog(CWnd* parent, std::vector<tag_FDCDownLoadInfo>& records);

protected:
    const char* Caption() const override;
    void AddWorkers(CQVDownloadMainThread& main) override;
    void BeforeStart() override;

private:
    std::vector<tag_FDCDownLoadInfo>& m_records;
};
