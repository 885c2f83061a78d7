// The after-hours data download dialog of DT_ShowDownloadDataDlg.
#include "download/sync/internal/down_data_dlg.h"

#include <string>

#include "download/sync/internal/download_dialogs.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "forms/forms_functions.h"
#include "platform/sys/wall_time.h"
#include "ta_base_data.h"

namespace {

// The data types of the tree, in its order, with the period each downloads.
const struct {
    const char* text;
    // Stored as the tree item's data by FillTypes and cast back by StartDownload, so it must
    // survive the trip through an integer.
    history_t period;
} kTypes[] = {{"日数据", 'D'}, {"周数据", 'W'}, {"月数据", 'M'}, {"1分钟数据", '1'}, {"5分钟数据", '5'}};

constexpr char kStartText[] = "开始";
constexpr char kStopText[] = "结束";
// What a run disables: adding, removing and leaving.
constexpr int kLockedWhileRunning[] = {CQVDownDataDlg::IDC_ADD, CQVDownDataDlg::IDC_REMOVE, IDOK};
// The whole history when no stage is chosen.
constexpr uint32_t kEarliest = 19710101;

// SYSTEMTIME wants the full year and a month from 1, while tm counts years from 1900 and months
// from 0: tm_year 124 and tm_mon 0 become 2024 and 1.
SYSTEMTIME Today() {
    const std::tm now = qvp::LocalNow();
    SYSTEMTIME st{};
    st.wYear = static_cast<uint16_t>(now.tm_year + 1900);
    st.wMonth = static_cast<uint16_t>(now.tm_mon + 1);
    st.wDay = static_cast<uint16_t>(now.tm_mday);
    return st;
}

qvb::xdate DateOf(const SYSTEMTIME& st) {
    return qvb::xdate(st.wYear, static_cast<uint8_t>(st.wMonth), static_cast<uint8_t>(st.wDay));
}

}  // namespace

CQVDownDataDlg::CQVDownDataDlg(CWnd* parent) : CDialog(kDownDataTemplate, parent) {}

// The workers hold bare pointers to m_symbols and the progress objects, so both kinds of thread
// must have ended before the members go.
CQVDownDataDlg::~CQVDownDataDlg() {
    StopDownload();
}

void CQVDownDataDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_TYPES, m_types);
    DDX_Control(dx, IDC_SYMBOLS, m_list);
    DDX_Control(dx, IDC_STAGE_START, m_startPicker);
    DDX_Control(dx, IDC_STAGE_END, m_endPicker);
    DDX_Control(dx, IDC_WORKER_TEXT, m_workerText);
    DDX_Control(dx, IDC_WORKER_BAR, m_workerBar);
    DDX_Control(dx, IDC_OVERALL_TEXT, m_overallText);
    DDX_Control(dx, IDC_OVERALL_BAR, m_overallBar);
}

BOOL CQVDownDataDlg::OnInitDialog() {
    // The base call runs DoDataExchange, which binds the control members that the progress objects
    // and pickers below rely on.
    CDialog::OnInitDialog();
    m_pWorkerProgress = std::make_unique<CQVProgress>(m_workerText, m_workerBar);
    m_pOverallProgress = std::make_unique<CQVProgress>(m_overallText, m_overallBar);
    // Setting the check from code sends no BN_CLICKED, so OnStage does not run here.
    CheckDlgButton(m_hWnd, IDC_STAGE, BST_CHECKED);
    const SYSTEMTIME today = Today();
    m_startPicker.SetTime(&today);
    m_endPicker.SetTime(&today);
    FillTypes();
    return TRUE;
}

// The items go in at the root in table order. StartDownload walks them the same way, so ticked
// types download in the order of kTypes.
void CQVDownDataDlg::FillTypes() {
    for (const auto& type : kTypes) {
        HTREEITEM item = m_types.InsertItem(type.text);
        m_types.SetItemData(item, static_cast<uintptr_t>(type.period));
    }
}

BOOL CQVDownDataDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (HIWORD(wparam) == BN_CLICKED) {
        switch (LOWORD(wparam)) {
            case IDC_ADD: OnAdd(); return TRUE;
            case IDC_REMOVE: OnRemove(); return TRUE;
            case IDC_CLEAR: ClearList(); return TRUE;
            case IDC_ALL: OnAllSymbols(); return TRUE;
            case IDC_STAGE: OnStage(); return TRUE;
            case IDC_START: OnStartStop(); return TRUE;
            default: break;
        }
    }
    return CDialog::OnCommand(wparam, lparam);
}

LRESULT CQVDownDataDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_QV_DOWNLOAD_DONE) {
        RestoreControls();
        // Else the last worker's name ("正在下载...") would stay as if it still ran.
        SetDlgItemText(m_hWnd, IDC_OVERALL_TEXT, "下载完成");
        return 0;
    }
    if (message == WM_DESTROY) {
        // The child controls still exist during WM_DESTROY, so the threads can finish their last
        // progress updates before the windows are gone.
        StopDownload();
        ClearList();
    }
    return CDialog::WindowProc(message, wparam, lparam);
}

// ---- the symbol list

void CQVDownDataDlg::AppendSymbol(const CSymbolInfo& symbol, const std::string& name) {
    // The row goes at the end, so row i of the control and m_listed[i] stay the same symbol;
    // OnRemove depends on that.
    m_list.InsertItem(m_list.GetItemCount(), name.c_str());
    m_listed.push_back(symbol);
}

void CQVDownDataDlg::ClearList() {
    if (m_list.GetSafeHwnd())
        m_list.DeleteAllItems();
    m_listed.clear();
}

void CQVDownDataDlg::OnAdd() {
    std::vector<CSymbolInfo> chosen;
    if (ShowSelectSymbolsDialog(m_hWnd, "选择股票", chosen) == 0)
        return;
    for (const CSymbolInfo& symbol : chosen) {
        bool listed = false;
        // m_listed grows inside the outer loop, so a symbol that occurs twice in the selection is
        // also added just once.
        for (const CSymbolInfo& s : m_listed)
            listed = listed || (s.service_id == symbol.service_id && s.symbol_id == symbol.symbol_id);
        std::string name;
        // A symbol whose name cannot be looked up is left out without a message.
        if (!listed && DM_GetSymbolName(symbol, name) == DM_OK)
            AppendSymbol(symbol, name);
    }
}

void CQVDownDataDlg::OnRemove() {
    // From the end, so the indexes still to come stay valid.
    for (int i = m_list.GetItemCount() - 1; i >= 0; --i) {
        if (m_list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) {
            m_list.DeleteItem(i);
            // Both sides lose the same index. With rows 1 and 3 selected, 3 goes first; removing 1
            // first would have moved 3 to 2.
            m_listed.erase(m_listed.begin() + i);
        }
    }
}

void CQVDownDataDlg::AppendService(unsigned char service) {
    std::vector<std::string> ids;
    std::vector<std::string> names;
    DM_bGetSymbolIDTable(ids, names, service, "");
    // Lists of unequal length cannot be paired by index, so the whole service is skipped.
    if (ids.size() != names.size())
        return;
    for (size_t i = 0; i < ids.size(); ++i)
        AppendSymbol(CSymbolInfo(service, ids[i]), names[i]);
}

// Ticking the box replaces a list built by hand; unticking it leaves the list empty. Clearing
// first matters because AppendService does not look for duplicates.
void CQVDownDataDlg::OnAllSymbols() {
    ClearList();
    if (IsDlgButtonChecked(m_hWnd, IDC_ALL) != BST_CHECKED)
        return;
    AppendService(26);
    AppendService(27);
}

void CQVDownDataDlg::OnStage() {
    const bool on = IsDlgButtonChecked(m_hWnd, IDC_STAGE) == BST_CHECKED;
    m_startPicker.EnableWindow(on);
    m_endPicker.EnableWindow(on);
}

// ---- the download

void CQVDownDataDlg::OnStartStop() {
    // The flag is changed on the window's thread alone, since a finished run reports by a posted
    // message.
    if (m_bRunning) {
        StopDownload();
        RestoreControls();
        SetDlgItemText(m_hWnd, IDC_OVERALL_TEXT, "下载已停止");
        return;
    }
    StartDownload();
}

void CQVDownDataDlg::StartDownload() {
    // The old run must be stopped and its workers freed before m_symbols is overwritten below,
    // because they read it through a pointer.
    StopDownload();
    m_pMainThread.reset();
    // The completion of the run just stopped may still wait in the queue; it is not this run's.
    MSG stale;
    while (::PeekMessage(&stale, m_hWnd, WM_QV_DOWNLOAD_DONE, WM_QV_DOWNLOAD_DONE, PM_REMOVE)) {
    }
    for (int id : kLockedWhileRunning)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    SetDlgItemText(m_hWnd, IDC_START, kStopText);
    m_bRunning = true;

    // The callback gets the window handle rather than the dialog object, so the download thread
    // touches no member of the dialog when it reports.
    m_pMainThread = std::make_unique<CQVDownloadMainThread>(m_pOverallProgress.get(), &CQVDownDataDlg::OnDone, m_hWnd);
    // The workers read this copy. Clear and All stay enabled during a run and may change m_listed
    // meanwhile.
    m_symbols = m_listed;
    qvb::xdate start(kEarliest);
    if (IsDlgButtonChecked(m_hWnd, IDC_STAGE) == BST_CHECKED) {
        SYSTEMTIME st{};
        // Without a valid date in the picker kEarliest stays, as it does when the stage box is
        // unticked.
        if (m_startPicker.GetTime(&st) == GDT_VALID)
            start = DateOf(st);
    }
    const qvb::xdate end = DateOf(Today());
    const CDividenMode none;
    for (HTREEITEM item = m_types.GetRootItem(); item; item = m_types.GetNextSiblingItem(item)) {
        if (!m_types.GetCheck(item))
            continue;
        const auto period = static_cast<history_t>(m_types.GetItemData(item));
        // Each ticked type is one worker worth one unit per symbol: 3 types and 200 symbols give
        // an overall range of 600.
        m_pMainThread->AddWorker(std::make_unique<CQVTADownloadThread>(m_pMainThread.get(), m_pWorkerProgress.get(),
                                                                       &m_symbols, start, end, period, none),
                                 static_cast<int>(m_symbols.size()));
    }
    // When the thread cannot be created no completion message will come, so the controls are
    // released here. With no type ticked the start succeeds, and the empty queue reports
    // completion at once.
    if (!m_pMainThread->Start())
        RestoreControls();
}

// Blocks until the threads have ended. A repeated call finds no thread and returns, so the button,
// WM_DESTROY and the destructor may all make it.
void CQVDownDataDlg::StopDownload() {
    if (m_pMainThread)
        m_pMainThread->Stop();
}

void CQVDownDataDlg::RestoreControls() {
    m_bRunning = false;
    for (int id : kLockedWhileRunning)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
    SetDlgItemText(m_hWnd, IDC_START, kStartText);
}

void CQVDownDataDlg::OnDone(void* dialog) {
    // The main download thread's last act: the dialog restores its controls on its own thread.
    ::PostMessage(static_cast<HWND>(dialog), WM_QV_DOWNLOAD_DONE, 0, 0);
}
