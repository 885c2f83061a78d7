// The condition screening dialog: composing the conditions, starting a run and committing what
// its workers found.
#include "screener/condition_sel_dlg.h"

#include "base/fstr.h"
#include "download/sync/dt_functions.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "platform/afx/resource_scope.h"
#include "qv_message.h"
#include "screener/condition_row.h"
#include "screener/condition_test.h"
#include "screener/history_check.h"
#include "screener/internal/formula_choice.h"
#include "screener/internal/screener_module.h"
#include "screener/screening_range.h"
#include "util/message_records.h"
#include "util/profile_helpers.h"
#include "util/view_messages.h"

namespace {

// Lets the user compose formula conditions, tests a range of symbols against them on worker
// threads and puts the matches into a result block. StartScreening checks the input, compiles the
// list rows into m_vecFormula, empties the block and starts the workers. These post batches tagged
// with the run number; CommitBatch, on the UI thread, puts them in symbol order and writes log,
// progress, counter and block. Each end of a started run, whether by the last worker, the stop
// button or closing, goes through EndRun, which joins the workers before it frees what they read.
enum : int {
    IDC_FORMULA = 27000,
    IDC_ADD = 27003,
    IDC_DELETE = 27004,
    IDC_IMPORT = 27005,
    IDC_EXPORT = 27006,
    IDC_AND = 27007,
    IDC_OR = 27008,
    IDC_PARAM_FRAME = 27009,
    IDC_PERIOD = 27010,
    IDC_RANGE_FRAME = 27011,
    IDC_PROGRESS = 27014,
    IDC_SYMBOL_COUNT = 27016,
    IDC_MATCH_COUNT = 27017,
    IDC_STAGE = 27018,
    IDC_STAGE_START = 27019,
    IDC_STAGE_END = 27020,
    IDC_TO_BLOCK = 27021,
    IDC_RUN = 27022,
    IDC_CONDITIONS = 27024,
    IDC_LOG = 27037,
};

constexpr unsigned char kShanghai = 27;
constexpr unsigned char kShenzhen = 26;
// OnRunButton reads the button's caption back to choose between start and stop, so the idle button
// has to show exactly this text; any other caption counts as a stop.
constexpr char kRunCaption[] = "执行选股";
constexpr char kStopCaption[] = "结束选股";
// The buttons a run disables.
constexpr int kRunLocked[] = {IDC_ADD, IDC_DELETE, IDC_EXPORT, IDC_IMPORT, IDC_TO_BLOCK, IDOK};

// The market date of market 27 and its latest trade days before it, newest first.
std::vector<qvb::xdate> LatestTradeDays(int count) {
    CMarketStatus status;
    DM_bGetMarketStatus(kShanghai, "000001", status);
    // A calendar that runs out early answers false with the days it found: those are used.
    std::vector<qvb::xdate> days;
    DM_bGetTradeDays(kShanghai, days, status.market_date, count, true);
    return days;
}

SYSTEMTIME ToSystemTime(const qvb::xdate& date) {
    SYSTEMTIME st;
    st.wYear = date.get_year();
    st.wMonth = date.get_month();
    st.wDay = date.get_day();
    return st;
}

// A picker without a valid date gives a default-constructed xdate.
qvb::xdate PickerDate(const CDateTimeCtrl& picker) {
    SYSTEMTIME st;
    if (picker.GetTime(&st) != GDT_VALID)
        return qvb::xdate();
    return qvb::xdate(st.wYear, static_cast<uint8_t>(st.wMonth), static_cast<uint8_t>(st.wDay));
}

}  // namespace

CQVConditionSelDlg::CQVConditionSelDlg(CWnd* parent) : CDialog(kConditionSelTemplate, parent) {
    m_Setup.mode.mode = 1;  // forward adjustment, no fixed date
}

// The workers read members of this class, and those are destroyed before the base destructor runs,
// so its StopThread would come too late. Outcomes still queued are dropped.
CQVConditionSelDlg::~CQVConditionSelDlg() {
    if (m_bRunActive || IsRunning())
        EndRun(m_iRun, false);
}

INT_PTR CQVConditionSelDlg::DoModal() {
    // Without a trade day the dialog ends before it shows. Checked here too: the platform's
    // EndDialog inside WM_INITDIALOG only hides a modal dialog, whose loop would then wait.
    if (LatestTradeDays(10).empty())
        return IDCANCEL;
    // Window classes are registered before the dialog is created, because a template that names an
    // unregistered class cannot be created. The resource scope lasts until the modal loop has
    // returned.
    InitCommonControls();
    qvp::RegisterRichEditClass();
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::DoModal();
}

BOOL CQVConditionSelDlg::Create(CWnd* parent) {
    InitCommonControls();
    qvp::RegisterRichEditClass();
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::Create(kConditionSelTemplate, parent);
}

// Empty as long as the log control is not attached to a window.
std::string CQVConditionSelDlg::LogText() const {
    if (!m_Log.GetSafeHwnd())
        return {};
    return m_Log.GetWindowText();
}

// ---- initialisation ----------------------------------------------------------------------------

BOOL CQVConditionSelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CheckRadioButton(m_hWnd, IDC_AND, IDC_OR, IDC_AND);
    m_FormulaCombo.SubclassWindow(::GetDlgItem(m_hWnd, IDC_FORMULA));
    m_PeriodCombo.SubclassWindow(::GetDlgItem(m_hWnd, IDC_PERIOD));
    m_ConditionList.SubclassWindow(::GetDlgItem(m_hWnd, IDC_CONDITIONS));
    m_Log.SubclassWindow(::GetDlgItem(m_hWnd, IDC_LOG));
    m_Progress.SubclassWindow(::GetDlgItem(m_hWnd, IDC_PROGRESS));
    m_StartPicker.SubclassWindow(::GetDlgItem(m_hWnd, IDC_STAGE_START));
    m_EndPicker.SubclassWindow(::GetDlgItem(m_hWnd, IDC_STAGE_END));
    // The pickers have to be subclassed by now, since InitTradeDays writes to them. A dialog made
    // with Create has had no earlier check for trade days, so this is where it finds out.
    if (!InitTradeDays()) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Created before InitFormulaList, which ends by showing the first selection's parameters in
    // this child dialog.
    m_ParamDlg.Create(this);
    qvscreen::PlaceOver(*this, m_ParamDlg, IDC_PARAM_FRAME);
    m_CoverageDlg.Create(this);
    qvscreen::PlaceOver(*this, m_CoverageDlg, IDC_RANGE_FRAME);
    InitFormulaList();
    for (const char* name : qvscreen::kPeriodNames)
        m_PeriodCombo.AddString(name);
    m_PeriodCombo.SetCurSel(0);
    m_Progress.SetRange32(0, 0);
    SetDlgItemText(m_hWnd, IDC_SYMBOL_COUNT, "0");
    SetDlgItemText(m_hWnd, IDC_MATCH_COUNT, "0/0.0%");
    return TRUE;
}

// Presets the stage to the last ten trade days. The list is newest first, so the end is days[0]
// and the start days[9]; with only four days the start is days[3].
bool CQVConditionSelDlg::InitTradeDays() {
    const std::vector<qvb::xdate> days = LatestTradeDays(10);
    if (days.empty())
        return false;
    // A calendar shorter than ten days starts the stage at its oldest day.
    const SYSTEMTIME start = ToSystemTime(days[std::min<size_t>(9, days.size() - 1)]);
    const SYSTEMTIME end = ToSystemTime(days[0]);
    m_StartPicker.SetTime(&start);
    m_EndPicker.SetTime(&end);
    return true;
}

// Fills m_vecStudy and the combo together. The item data of the combo, and later of the condition
// rows, are indices into m_vecStudy, so its order must not change while rows exist. After either
// message the dialog stays open.
void CQVConditionSelDlg::InitFormulaList() {
    m_vecStudy.clear();
    if (!TAF_GetTAStudyNameList(m_vecStudy, STUDY_SCREENING)) {
        AfxMessageBox("读取选股公式列表失败！");
        return;
    }
    if (m_vecStudy.empty()) {
        AfxMessageBox("无可用选股公式！");
        return;
    }
    qvscreen::ListFormulas(m_FormulaCombo, m_vecStudy);
    ShowFormulaParams();
}

void CQVConditionSelDlg::ShowFormulaParams() {
    const int item = m_FormulaCombo.GetCurSel();
    if (item < 0)
        return;
    const size_t index = m_FormulaCombo.GetItemData(item);
    // An index outside m_vecStudy asks for the parameters of an empty name instead of reading past
    // the end.
    qvscreen::ShowStudyParams(m_ParamDlg, index < m_vecStudy.size() ? m_vecStudy[index].name : std::string());
}

// ---- commands ----------------------------------------------------------------------------------

BOOL CQVConditionSelDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (id == IDC_FORMULA && code == CBN_SELCHANGE) {
        ShowFormulaParams();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_STAGE: OnStageCheck(); return TRUE;
            case IDC_ADD: OnAddCondition(); return TRUE;
            case IDC_DELETE:
                // Removing a row does not touch the compiled conditions: m_vecFormula is built
                // from the rows at the next start.
                if (const int row = m_ConditionList.GetCurSel(); row >= 0)
                    m_ConditionList.DeleteString(static_cast<UINT>(row));
                return TRUE;
            case IDC_TO_BLOCK: OnSelectBlock(); return TRUE;
            case IDC_RUN: OnRunButton(); return TRUE;
            default: break;
        }
    }
    return CDialog::OnCommand(wparam, lparam);
}

// Only enables or disables the pickers; StartScreening looks at the check box again and ignores
// their dates when it is off.
void CQVConditionSelDlg::OnStageCheck() {
    const bool on = IsDlgButtonChecked(m_hWnd, IDC_STAGE) == BST_CHECKED;
    m_StartPicker.EnableWindow(on);
    m_EndPicker.EnableWindow(on);
}

void CQVConditionSelDlg::OnAddCondition() {
    const int item = m_FormulaCombo.GetCurSel();
    if (item < 0)
        return;
    std::vector<int32_t> values;
    if (!m_ParamDlg.GetParams(values))
        return;
    const size_t index = m_FormulaCombo.GetItemData(item);
    const std::string period = m_PeriodCombo.GetWindowText();
    const std::string row = qvscreen::ConditionRowText(m_vecStudy[index].name, values, period);
    // Duplicates are found by the whole row text, so the same formula may stand twice with other
    // values or another period: "X(5) 日线" and "X(5) 周线" are two conditions.
    for (int i = 0; i < m_ConditionList.GetCount(); ++i) {
        if (m_ConditionList.GetText(i) == row) {
            AfxMessageBox("公式列表中已经存在该公式！");
            return;
        }
    }
    // The index goes to the position AddString returns, which need not be the end of the list.
    // BuildConditions uses it to find the formula's name, and with it where the values begin in
    // the row.
    const int added = m_ConditionList.AddString(row.c_str());
    m_ConditionList.SetItemData(added, index);
}

void CQVConditionSelDlg::OnSelectBlock() {
    if (MessageBox(m_hWnd, "这个板块中原来的股票将被清空，是否继续？", "条件选股", MB_OKCANCEL) != IDOK)
        return;
    // Only a block the picker hands back replaces the result block and is emptied: Cancel in
    // the picker leaves the block chosen before as it was.
    CBlockInfo chosen;
    if (ShowSelectSeflBlockDialog(m_hWnd, chosen) == 0 || chosen.GetBlockName().empty())
        return;
    m_ResultBlock = chosen;
    // The block is emptied at the moment of choosing, not at the next run; StartScreening empties
    // it once more.
    DMS_DeleteBlockAllRelationship(m_ResultBlock);
}

void CQVConditionSelDlg::OnRunButton() {
    CWnd* run = GetDlgItem(IDC_RUN);
    const std::string caption = run ? run->GetWindowText() : std::string();
    // Stopping by the button is a regular end: outcomes already posted are still committed and the
    // main window gets the block. Closing the dialog passes false and skips both.
    if (caption == kRunCaption)
        StartScreening();
    else
        EndRun(m_iRun, true);
}

// Matches already committed stay in the result block; only outcomes not yet committed are dropped.
void CQVConditionSelDlg::OnOK() {
    if (m_bRunActive || IsRunning())
        EndRun(m_iRun, false);
    EndDialog(IDOK);
}

void CQVConditionSelDlg::OnCancel() {
    if (m_bRunActive || IsRunning())
        EndRun(m_iRun, false);
    CDialog::OnCancel();
}

LRESULT CQVConditionSelDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SEL_OUTCOMES) {
        // TakeOwned takes the batch back from the message before any check, so a batch of an
        // earlier run is freed too when CommitBatch turns it away.
        CommitBatch(static_cast<int>(wparam), TakeOwned<SelOutcomeBatch>(lparam));
        return 0;
    }
    if (message == WM_SEL_FINISHED) {
        EndRun(static_cast<int>(wparam), true);
        return 0;
    }
    // The window can be destroyed without OnOK or OnCancel. EndRun has to run while m_hWnd is
    // still valid, as it takes the queued batches out of this window's messages.
    if (message == WM_DESTROY && (m_bRunActive || IsRunning()))
        EndRun(m_iRun, false);
    return CDialog::WindowProc(message, wparam, lparam);
}

// ---- the start of a run ------------------------------------------------------------------------

bool CQVConditionSelDlg::PrepareResultBlock() {
    // Falls back to the default block when the user has chosen none. A missing block is created,
    // and a code of 100 or more counts as failure. An existing block keeps its symbols here, since
    // the later checks may still refuse the run.
    if (m_ResultBlock.GetBlockType().empty() && m_ResultBlock.GetBlockName().empty())
        m_ResultBlock = CBlockInfo(kBlockTypeSelfSymbol, "条件股");
    if (!DMS_BlockExisted(m_ResultBlock) && DMS_AddBlock(m_ResultBlock) >= 100) {
        AfxMessageBox("创建条件股失败\"请联系客服！");
        return false;
    }
    return true;
}

void CQVConditionSelDlg::CompleteHistory(const std::vector<qvb::xdate>& days, bool& refresh) {
    CMarketStatus status;
    DM_bGetMarketStatus(kShanghai, "000001", status);
    const qvscreen::HistoryCheck check = qvscreen::CheckHistory(QV_GetLastSaveAllKLineDate(), days, status);
    // `refresh` comes from the check alone and does not depend on the download. The saved date
    // moves on only when the download dialog answers nonzero, so otherwise the next check starts
    // from the old date again.
    refresh = check.refresh;
    if (check.result && DT_ShowDownloadAllKLineDialog(m_hWnd, check.start, check.end, check.fromMemory) != 0)
        QV_SetLastSaveAllKLineDate(check.end.get_date());
}

// Needs a non-empty m_vecSymbol: the item numbers of the first symbol's record are used for the
// whole list. The two indexes take theirs from their own record and go in a second call.
void CQVConditionSelDlg::RefreshQuotes() {
    std::vector<uint16_t> items;
    DM_GetHistoryRecordInfo(m_vecSymbol.front(), 'D').GetItemnoVec(items);
    DT_ShowRefreshMemoryDlg(m_hWnd, m_vecSymbol, items, false);
    const std::vector<CSymbolInfo> indexes = {CSymbolInfo(kShanghai, "000001"), CSymbolInfo(kShenzhen, "399001")};
    items.clear();
    DM_GetHistoryRecordInfo(indexes.front(), 'D').GetItemnoVec(items);
    DT_ShowRefreshMemoryDlg(m_hWnd, indexes, items, false);
}

// Rebuilds each condition from its row text: "X(5,10) 周线" becomes formula X with the values 5 and
// 10 and period 1. On false m_vecFormula may hold the rows compiled so far, and the caller clears
// it.
bool CQVConditionSelDlg::BuildConditions() {
    for (int row = 0; row < m_ConditionList.GetCount(); ++row) {
        const size_t index = m_ConditionList.GetItemData(row);
        if (index >= m_vecStudy.size())
            return false;
        const std::string& name = m_vecStudy[index].name;
        const qvscreen::ConditionRow parsed = qvscreen::ParseConditionRow(m_ConditionList.GetText(row), name);
        auto condition = std::make_unique<CQVFormulaEx>(name, parsed.values, parsed.period);
        CompileErrorInfo error;
        if (!condition->Compile(error)) {
            AppendLog(qvb::fstr_format("公式编译错误:%s\n", error.text.c_str()));
            return false;
        }
        m_vecFormula.push_back(std::move(condition));
    }
    return true;
}

// The steps go from harmless to destructive: range, conditions, block and trade days are checked
// first, then the conditions are compiled, and only then is the result block emptied. A compile
// error therefore leaves the previous matches in the block.
bool CQVConditionSelDlg::StartScreening() {
    m_vecSymbol = qvscreen::RangeSymbols(qvscreen::ScreeningRange());
    if (m_vecSymbol.empty()) {
        AfxMessageBox("没有需要选择的股票，请点击\"改变范围\"按钮选择股票范围！");
        return false;
    }
    if (m_ConditionList.GetCount() == 0) {
        AfxMessageBox("请先设定选股条件！");
        return false;
    }
    if (!PrepareResultBlock())
        return false;
    // Without a trade day there is no day to test on: nothing starts.
    const std::vector<qvb::xdate> days = LatestTradeDays(2);
    if (days.empty())
        return false;
    const bool connected = DM_bIsConnect();
    bool refresh = false;
    if (connected)
        CompleteHistory(days, refresh);

    m_vecFormula.clear();
    m_vecScheme.clear();
    m_Progress.SetRange32(0, 0);
    m_Progress.SetPos(0);
    SetDlgItemText(m_hWnd, IDC_SYMBOL_COUNT, "0");
    SetDlgItemText(m_hWnd, IDC_MATCH_COUNT, "0/0.0%");
    m_Log.SetWindowText("");
    m_Setup.andFlag = IsDlgButtonChecked(m_hWnd, IDC_AND) == BST_CHECKED;
    if (!BuildConditions()) {
        m_vecFormula.clear();
        AfxMessageBox("公式编译失败\"请联系客服！");
        return false;
    }
    const std::string block = m_ResultBlock.GetBlockName();
    if (DMS_DeleteBlockAllRelationship(m_ResultBlock) != DM_OK) {
        AppendLog(qvb::fstr_format("清除\"%s\"板块股票失败，结束。\n", block.c_str()));
        m_vecFormula.clear();
        return false;
    }
    AppendLog(qvb::fstr_format("清除\"%s\"板块股票成功。\n", block.c_str()));
    const int n = static_cast<int>(m_vecSymbol.size());
    m_Progress.SetRange32(0, n);
    SetDlgItemText(m_hWnd, IDC_SYMBOL_COUNT, std::to_string(n).c_str());
    AppendLog(qvb::fstr_format("初始化股票列表成功，有%d只股票需要分析。\n", n));

    // Without the stage check box the run tests one day, the newest trade day.
    m_Setup.start = m_Setup.end = days[0];
    if (IsDlgButtonChecked(m_hWnd, IDC_STAGE) == BST_CHECKED) {
        m_Setup.start = PickerDate(m_StartPicker);
        m_Setup.end = PickerDate(m_EndPicker);
    }
    // The refresh can be asked for only by CompleteHistory, so never offline. Both log lines
    // appear even when QuoteRefreshDue says that none is needed yet.
    if (connected && refresh) {
        AppendLog("正在读取行情数据......\n");
        if (qvscreen::QuoteRefreshDue()) {
            RefreshQuotes();
            qvscreen::NoteQuoteRefresh();
        }
        AppendLog("读取行情数据成功。\n");
    }

    // One element per worker, sized before the threads start: workers index this vector without a
    // lock, so it must not be resized while they run.
    m_vecScheme.resize(static_cast<size_t>(GetWorkerCount()));
    m_Order.Reset();
    // The number and the flag are set before the threads exist, because a fast worker may post at
    // once with m_iRun. The new number also makes messages left over from an earlier run
    // recognisable.
    ++m_iRun;
    m_bRunActive = true;
    SetRunControls(true);
    // On false StartThread has already joined the workers it started, so nothing reads the
    // formulas and schemes cleared here.
    if (!StartThread()) {
        m_bRunActive = false;
        SetRunControls(false);
        m_vecFormula.clear();
        m_vecScheme.clear();
        return false;
    }
    return true;
}

void CQVConditionSelDlg::SetRunControls(bool running) {
    // The run button is not in the list: it stays enabled, as it is the one that stops the run.
    for (int id : kRunLocked)
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(!running);
    if (CWnd* run = GetDlgItem(IDC_RUN))
        run->SetWindowText(running ? kStopCaption : kRunCaption);
}

void CQVConditionSelDlg::AppendLog(const std::string& text) {
    if (text.empty() || !m_Log.GetSafeHwnd())
        return;
    // The selection is moved to the end first, because ReplaceSel would otherwise overwrite
    // whatever the user has selected in the log.
    const int end = ::GetWindowTextLength(m_Log.m_hWnd);
    m_Log.SetSel(end, end);
    m_Log.ReplaceSel(text.c_str());
}

// ---- the workers -------------------------------------------------------------------------------

int CQVConditionSelDlg::TestSymbol(int worker, const CSymbolInfo& symbol, std::string& log) {
    // Runs on worker threads. Each worker uses its own scheme, while formulas and setup are shared
    // by all of them. The callback lets a test notice the stop in the middle of a symbol; the
    // worker loop itself looks only between symbols.
    return TestConditions(m_vecFormula, m_Setup, m_vecScheme[static_cast<size_t>(worker)], symbol,
                          [this] { return StopRequested(); }, log);
}

void CQVConditionSelDlg::OnOutcomes(std::unique_ptr<SelOutcomeBatch> batch) {
    // Ownership of the batch travels with the message, and the run number lets the UI thread tell
    // a late batch from a current one.
    PostOwned(m_hWnd, WM_SEL_OUTCOMES, static_cast<WPARAM>(m_iRun), std::move(batch));
}

// Each worker posts its last batch before it counts itself out, so this message is queued behind
// all outcomes of the run.
void CQVConditionSelDlg::OnFinished() {
    ::PostMessage(m_hWnd, WM_SEL_FINISHED, static_cast<WPARAM>(m_iRun), 0);
}

// ---- committing and ending, UI thread ----------------------------------------------------------

void CQVConditionSelDlg::CommitBatch(int run, std::unique_ptr<SelOutcomeBatch> batch) {
    // Turns away batches of another run, batches that come after the end and, while the dialog
    // closes, all of them.
    if (!batch || run != m_iRun || !m_bRunActive || m_bDropOutcomes)
        return;
    std::string log;
    // Add gives back only what is due in symbol order. If one worker brings 0 and 2, only 0 is
    // committed; 2 waits until the other worker brings 1. The log is collected so that the control
    // is written once per batch.
    for (const SelOutcome& outcome : m_Order.Add(std::move(*batch)))
        CommitOutcome(outcome, log);
    AppendLog(log);
}

void CQVConditionSelDlg::CommitOutcome(const SelOutcome& outcome, std::string& log) {
    int lower = 0;
    int upper = 0;
    m_Progress.GetRange(lower, upper);
    // Progress counts every committed symbol, matching or not.
    if (upper > 0)
        m_Progress.OffsetPos(1);
    log += outcome.log;
    if (outcome.result != kSelMatch)
        return;
    log += "\n";
    // Counts this match before the block has accepted it. With 3 selected out of 8 symbols it
    // shows "4/50.0%"; if the block refuses, the next match shows 4 again.
    const int m = static_cast<int>(m_vecSelected.size()) + 1;
    const int n = static_cast<int>(m_vecSymbol.size());
    SetDlgItemText(m_hWnd, IDC_MATCH_COUNT, qvscreen::MatchCounterText(m, n).c_str());
    // A symbol the block refuses counts as no match; the counter has already moved, as it does.
    if (DMS_AddBlockSymbolRelationship(m_ResultBlock, m_vecSymbol[static_cast<size_t>(outcome.index)]) == DM_OK)
        m_vecSelected.push_back(outcome.index);
}

void CQVConditionSelDlg::EndRun(int run, bool end_step) {
    // Ignores another run's message, a nested call and a run that is already over. The last case
    // covers the workers' end message when it is still queued after the user stopped the run.
    if (run != m_iRun || m_bEnding || (!m_bRunActive && !IsRunning()))
        return;
    // The wait below dispatches messages: the workers' own end message comes back here and
    // finds m_bEnding set, so the end happens once.
    m_bEnding = true;
    // Set before the wait, since batches dispatched during it already reach CommitBatch.
    m_bDropOutcomes = !end_step;
    StopThread();
    // Outcomes the workers posted before they ended may still be queued: commit them in order
    // (or drop them when closing) before the run's state goes.
    MSG msg;
    while (m_hWnd && PeekMessage(&msg, m_hWnd, WM_SEL_OUTCOMES, WM_SEL_OUTCOMES, PM_REMOVE))
        CommitBatch(static_cast<int>(msg.wParam), TakeOwned<SelOutcomeBatch>(msg.lParam));
    // The flag stays true up to here because CommitBatch in the loop above refuses batches without
    // it.
    const bool was_active = m_bRunActive;
    m_bRunActive = false;
    m_bEnding = false;
    m_bDropOutcomes = false;
    // Only after the join: until then the workers test with these formulas and schemes.
    m_vecFormula.clear();
    m_vecScheme.clear();
    // m_hWnd is tested again because the window may have been destroyed by a message dispatched
    // during the wait.
    if (!end_step || !was_active || !m_hWnd)
        return;
    SetRunControls(false);
    SendResultToMainWindow();
}

// Climbs from the dialog through owners, or parents where there is no owner, to the topmost window
// below the desktop, and has it switch layout and show the result block.
void CQVConditionSelDlg::SendResultToMainWindow() {
    HWND top = m_hWnd;
    for (;;) {
        HWND next = ::GetWindow(top, GW_OWNER);
        if (next == nullptr)
            next = ::GetParent(top);
        if (next == nullptr || next == GetDesktopWindow())
            break;
        top = next;
    }
    // Without an owner the dialog would send to itself: there is no main window to switch.
    if (top == m_hWnd || !IsWindow(top))
        return;
    // release() hands each record to the receiver, and nothing here frees it afterwards.
    // SendMessage returns only after the layout message has been handled, so the block parameter
    // reaches the window after the layout change.
    auto layout = std::make_unique<tagQVMessageStr>();
    layout->params.Add(new TQVParam<std::string, QVPT_LAYOUT>("系统分类报价"));
    ::SendMessage(top, QVRWM_CHANGE_LAYOUT, 0, reinterpret_cast<LPARAM>(layout.release()));
    auto param = std::make_unique<tagQVMessageStr>();
    param->params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(m_ResultBlock));
    ::SendMessage(top, QVRWM_CHANGE_PARAM, 0, reinterpret_cast<LPARAM>(param.release()));
}
