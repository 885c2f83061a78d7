// The progress dialogs of the download tools.
#include "download/sync/internal/download_dialogs.h"

#include <algorithm>

#include "feed/dm_memory_api.h"

// Runs a download behind a modal progress window and closes the window when the download ends. The
// base dialog builds the progress object and the main download thread, while each derived dialog
// supplies the caption and the worker. The worker reports through the shared progress object, and
// the main thread posts a completion message that ends the dialog with m_nResult. Workers keep
// pointers to the dialog's data, so cancelling and destroying both stop the threads first.
CQVDownloadProgressDlg::CQVDownloadProgressDlg(CWnd* parent) : CDialog(kProgressTemplate, parent) {}

CQVDownloadProgressDlg::~CQVDownloadProgressDlg() {
    StopDownload();
}

BOOL CQVDownloadProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(Caption());
    // BeforeStart and AddWorkers reach this object through Progress(), so it has to exist before
    // either is called.
    m_pProgress = std::make_unique<CQVProgress>(m_text, m_bar);
    BeforeStart();
    // The main thread gets no progress object: the window's single bar belongs to the worker.
    m_pMainThread = std::make_unique<CQVDownloadMainThread>(nullptr, &CQVDownloadProgressDlg::OnDone, m_hWnd);
    AddWorkers(*m_pMainThread);
    // No thread means no completion message. The dialog posts one to itself, and it closes with
    // IDCANCEL once its message loop runs.
    if (!m_pMainThread->Start()) {
        m_nResult = IDCANCEL;
        PostMessage(WM_QV_DOWNLOAD_DONE);
    }
    return TRUE;
}

void CQVDownloadProgressDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kProgressTextId, m_text);
    DDX_Control(dx, kProgressBarId, m_bar);
}

void CQVDownloadProgressDlg::OnDone(void* dialog) {
    // The main download thread's last act: the dialog takes it from its queue.
    ::PostMessage(static_cast<HWND>(dialog), WM_QV_DOWNLOAD_DONE, 0, 0);
}

void CQVDownloadProgressDlg::StopDownload() {
    if (m_pMainThread)
        m_pMainThread->Stop();
}

void CQVDownloadProgressDlg::OnCancel() {
    // Set before stopping: the wait pumps messages, so the completion may be handled inside
    // StopDownload and must already find the cancelled result.
    m_nResult = IDCANCEL;
    StopDownload();
    EndDialog(IDCANCEL);
}

void CQVDownloadProgressDlg::OnDestroy() {
    StopDownload();
    CDialog::OnDestroy();
}

LRESULT CQVDownloadProgressDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_QV_DOWNLOAD_DONE) {
        EndDialog(m_nResult);
        return 0;
    }
    // The file worker posts this and carries on, so the open box does not hold up the remaining
    // files.
    if (message == WM_QV_UNZIP_FAILED) {
        AfxMessageBox("文件解压缩失败");
        return 0;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}

// ---- quote snapshots

CQVRefreshMemoryDlg::CQVRefreshMemoryDlg(CWnd* parent, const std::vector<CSymbolInfo>& symbols,
                                         std::vector<unsigned short>& items, bool convert)
    : CQVDownloadProgressDlg(parent), m_symbols(symbols), m_items(items), m_bConvert(convert) {
    // The first symbol decides for the whole list; an empty list counts as not being an index.
    AdjustItems(m_items, !symbols.empty() && DM_bSymbolIsIndex(symbols[0].service_id, symbols[0].symbol_id));
}

void CQVRefreshMemoryDlg::AdjustItems(std::vector<unsigned short>& items, bool firstIsIndex) {
    // Changes the first match in place, which keeps the order of the items. For a non-index, {127,
    // 144, 401} ends as {125, 32770}.
    auto replace = [&items](unsigned short from, unsigned short to) {
        auto it = std::find(items.begin(), items.end(), from);
        if (it != items.end())
            *it = to;
    };
    replace(127, firstIsIndex ? 505 : 125);
    replace(401, 32770);
    replace(420, 32771);
    auto it = std::find(items.begin(), items.end(), static_cast<unsigned short>(144));
    if (it != items.end())
        items.erase(it);
}

const char* CQVRefreshMemoryDlg::Caption() const {
    return m_bConvert ? "转档行情数据" : "刷新行情数据";
}

void CQVRefreshMemoryDlg::AddWorkers(CQVDownloadMainThread& main) {
    main.AddWorker(std::make_unique<CQVMemoryDownloadThread>(&main, Progress(), &m_symbols, &m_items, m_bConvert),
                   static_cast<int>(m_symbols.size()));
}

// ---- daily bars

CQVDownloadKLineDlg::CQVDownloadKLineDlg(CWnd* parent, const std::vector<CSymbolInfo>& symbols,
                                         const CDividenMode* mode, const qvb::xdate* start, const qvb::xdate* end)
    : CQVDownloadProgressDlg(parent), m_symbols(symbols), m_pMode(mode), m_pStart(start), m_pEnd(end) {}

const char* CQVDownloadKLineDlg::Caption() const {
    return "下载k线数据";
}

void CQVDownloadKLineDlg::AddWorkers(CQVDownloadMainThread& main) {
    // The mode and both dates are dereferenced here, when the dialog opens, so the caller's
    // objects must be non-null and still alive.
    main.AddWorker(
        std::make_unique<CQVTADownloadThread>(&main, Progress(), &m_symbols, *m_pStart, *m_pEnd, 'D', *m_pMode),
        static_cast<int>(m_symbols.size()));
}

// ---- files

CQVFileDownLoadDialog::CQVFileDownLoadDialog(CWnd* parent, std::vector<tag_FDCDownLoadInfo>& records)
    : CQVDownloadProgressDlg(parent), m_records(records) {}

const char* CQVFileDownLoadDialog::Caption() const {
    return "专用数据下载";
}

void CQVFileDownLoadDialog::BeforeStart() {
    Progress()->SetMessage("正在连接文件服务器...");
}

void CQVFileDownLoadDialog::AddWorkers(CQVDownloadMainThread& main) {
    // The window handle lets the worker post an unpacking failure. The worker also writes its
    // owner mark into these records.
    main.AddWorker(std::make_unique<CQVFileDownloadThread>(&main, Progress(), &m_records, m_hWnd),
                   static_cast<int>(m_records.size()));
}
