// The alert window: results in, sound and popup, the engine's toggle, the save menu and the
// double click.
#include "screener/alert_dlg.h"

#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "controls/layout/themed_property_sheet.h"
#include "feed/dm_api.h"
#include "forms/forms_functions.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/common_dialogs.h"
#include "platform/controls/menu.h"
#include "platform/sound/sound.h"
#include "platform/sys/path.h"
#include "qv_message.h"
#include "screener/alert_set_pages.h"
#include "screener/internal/alert_sound.h"
#include "screener/internal/list_columns.h"
#include "screener/internal/screener_module.h"
#include "screener/pv_set_dlg.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"

namespace {

// Each id is matched in OnCommand, OnNotify or GetDlgItem, so a number changed here must change in
// the dialog template as well.
enum : int {
    IDC_RESULTS = 25000,
    IDC_TOGGLE = 25001,
    IDC_SAVE = 25002,
    IDC_ANALYSE = 25003,
    IDC_SETTINGS = 25004,
};

// Sizes the insert loop in OnInitDialog and the widening in OnResult, so a new column needs this
// count, the columns table and a SetItemText call changed together.
constexpr int kResultColumns = 5;
// OnToggle compares the button's text with this caption to learn whether the engine runs, so the
// template's button text and this string have to agree byte for byte.
constexpr char kAlertStopCaption[] = "关闭预警";
constexpr char kAlertStartCaption[] = "启动预警";
constexpr char kRunningTitle[] = "条件预警[运行中]";
constexpr char kStoppedTitle[] = "条件预警[已关闭]";

// Text beyond 127 bytes is cut to fit the buffer, which is ample for the short captions compared
// here.
std::string WindowText(HWND hwnd) {
    char text[128] = {};
    ::GetWindowText(hwnd, text, sizeof text);
    return text;
}

// Only a regular file is played: a device or a pipe named there could stall the reader.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    const std::string os = qvp::OsPath(path);
    // An empty converted path or a failed stat counts as not regular, so a missing file ends here
    // before the player sees it.
    return !os.empty() && ::stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Returns false for an empty name, a missing file or a refused play. It returns as soon as
// playback has begun, and SND_NODEFAULT keeps the system's default sound from standing in for a
// file that can't be played.
bool PlayAlertSoundFile(const std::string& file) {
    if (file.empty() || !IsRegularFile(file))
        return false;
    return PlaySound(file.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT) != FALSE;
}

// The caller's result is copied because the window handles it later, after this call has returned.
// A result that finds no window is logged and dropped, not kept for a retry.
void CQVAlertResult::OnAlert(const tagAlertResult& result) {
    if (m_pDlg == nullptr)
        return;
    HWND hwnd = m_pDlg->SafeHandle();
    if (hwnd == nullptr || !PostOwned(hwnd, WM_ALERT_RESULT, 0, std::make_unique<tagAlertResult>(result)))
        DM_GetMainLog().Warn("alerts: a result for %s found no window\n", result.symbol.c_str());
}

CQVAlertDlg::CQVAlertDlg() : CDialog(kAlertTemplate, nullptr) {
    // The sink keeps a plain pointer back to this dialog, so the engine must not call it once the
    // dialog is gone; the destructor's Stop serves that.
    m_Alert.SetResultSink(std::make_unique<CQVAlertResult>(this));
}

CQVAlertDlg::~CQVAlertDlg() {
    // The worker posts to this window: it ends before the window's object goes.
    m_Alert.Stop();
    if (m_hWnd != nullptr) {
        // Destroying the window leads to PostNcDestroy, which deletes a self-owned object.
        // Clearing the flag first prevents a second delete while this destructor is still running.
        m_bSelfOwned = false;
        DestroyWindow();
    }
}

BOOL CQVAlertDlg::Create(CWnd* parent, bool self_owned) {
    InitCommonControls();
    // The scope lasts until the return, so it covers the template lookup and the controls built
    // from it.
    qvp::ResourceScope resources(ScreenerModuleHandle());
    // Set before the window exists, because PostNcDestroy reads it whenever that window goes.
    m_bSelfOwned = self_owned;
    return CDialog::Create(kAlertTemplate, parent);
}

BOOL CQVAlertDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(kRunningTitle);
    // The list control already exists from the template; subclassing ties m_List to it, and every
    // later m_List call in this class relies on that.
    m_List.SubclassWindow(::GetDlgItem(m_hWnd, IDC_RESULTS));
    m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_List.SendMessage(LVM_SETBKCOLOR, 0, 0);
    m_List.SendMessage(LVM_SETTEXTBKCOLOR, 0, 0);
    m_List.SendMessage(LVM_SETTEXTCOLOR, 0, 0x969696);
    // The order here is the order of the SetItemText calls in OnResult: name, time, price, volume,
    // text.
    const std::pair<const char*, int> columns[] = {{"股票名称", 55}, {"时间", 40}, {"价格", 40}, {"量", 55}, {"说明", 100}};
    for (int i = 0; i < kResultColumns; ++i)
        m_List.InsertColumn(i, columns[i].first, LVCFMT_LEFT, columns[i].second);
    // The formula alerts are read only when the price/volume alerts loaded, while the engine is
    // started in either case. Loading comes before Start so that the worker begins with the lists
    // filled.
    if (m_Alert.LoadPVAlerts())
        m_Alert.LoadFormulaAlerts();
    m_Alert.Start();
    return TRUE;
}

BOOL CQVAlertDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (HIWORD(wparam) == BN_CLICKED) {
        switch (LOWORD(wparam)) {
            case IDC_TOGGLE: OnToggle(); return TRUE;
            case IDC_SAVE: OnSaveMenu(); return TRUE;
            case IDC_ANALYSE: return TRUE;
            case IDC_SETTINGS: OnSettings(); return TRUE;
            default: break;
        }
    }
    return CDialog::OnCommand(wparam, lparam);
}

BOOL CQVAlertDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // Only a double click in the result list is taken; other notifications go on to the base
    // class.
    if (header != nullptr && header->idFrom == IDC_RESULTS && header->code == NM_DBLCLK) {
        OnDoubleClick();
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

// Takes the posted results and turns closing into hiding. Destruction is the point where the
// engine is stopped and the results still held by the queue and by the rows are freed.
LRESULT CQVAlertDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ALERT_RESULT:
            if (lparam != 0)
                OnResult(TakeOwned<tagAlertResult>(lparam));
            return 0;
        case WM_CLOSE:
            // Closing only hides the window, so the engine goes on running and new alerts still
            // add rows.
            ShowWindow(SW_HIDE);
            return 0;
        case WM_DESTROY: {
            // The worker ends first, then the results still queued for this window are freed:
            // the queue drops a destroyed window's messages with their records.
            m_Alert.Stop();
            MSG queued;
            // The filter names this one message, so other queued messages stay. Each record taken
            // is a temporary owner that frees it at once.
            while (::PeekMessage(&queued, m_hWnd, WM_ALERT_RESULT, WM_ALERT_RESULT, PM_REMOVE))
                TakeOwned<tagAlertResult>(queued.lParam);
            // The rows are freed here because the list, a child window, still exists while its
            // parent handles WM_DESTROY; later the item data could no longer be read.
            FreeRows();
            break;
        }
        default:
            break;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}

// Escape arrives here and hides the window just as WM_CLOSE does, instead of ending the dialog.
void CQVAlertDlg::OnCancel() {
    ShowWindow(SW_HIDE);
}

void CQVAlertDlg::PostNcDestroy() {
    CDialog::PostNcDestroy();
    // This must stay the last step, since no member may be touched after the delete.
    if (m_bSelfOwned)
        delete this;
}

// The button's caption is the state: it names the action a click will take. With the stop caption
// showing, a click stops the engine and puts up the start caption; with other text, a click starts
// it. Title and caption change together.
void CQVAlertDlg::OnToggle() {
    CWnd* button = GetDlgItem(IDC_TOGGLE);
    if (button == nullptr)
        return;
    if (WindowText(button->m_hWnd) != kAlertStopCaption) {
        m_Alert.Start();
        button->SetWindowText(kAlertStopCaption);
        SetWindowText(kRunningTitle);
    } else {
        m_Alert.Stop();
        button->SetWindowText(kAlertStartCaption);
        SetWindowText(kStoppedTitle);
    }
}

void CQVAlertDlg::OnSaveMenu() {
    CWnd* button = GetDlgItem(IDC_SAVE);
    if (button == nullptr)
        return;
    CRect r;
    button->GetWindowRect(&r);
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 1, "将股票存为板块");
    menu.AppendMenu(MF_STRING, 2, "将内容导为文件");
    // TPM_RETURNCMD hands the chosen id back as the return value instead of sending WM_COMMAND. A
    // dismissed menu gives 0, which matches neither branch. The menu's lower edge is aligned with
    // the button's lower edge.
    const int command = menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, r.left, r.bottom, this);
    if (command == 1)
        SaveRowsAsBlock();
    else if (command == 2)
        ExportRows();
}

std::vector<CSymbolInfo> CQVAlertDlg::RowSymbols() const {
    std::vector<CSymbolInfo> symbols;
    std::set<CSymbolInfo> seen;
    for (const tagAlertResult* r : Rows()) {
        const CSymbolInfo symbol(r->market, r->symbol);
        // The set decides whether a symbol is new and the vector keeps the row order, so rows A,
        // B, A give A, B.
        if (seen.insert(symbol).second)
            symbols.push_back(symbol);
    }
    return symbols;
}

void CQVAlertDlg::SaveRowsAsBlock() {
    ShowAddSeflBlockDialog(m_hWnd, RowSymbols());
}

void CQVAlertDlg::ExportRows() {
    // The save form asks before an existing file is replaced.
    CFileDialog dialog(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "文档文件 (*.txt)|*.txt||", this);
    if (dialog.DoModal() != IDOK)
        return;
    // The rows are read after the dialog has closed, so alerts that came in while it was open are
    // exported too. Each row becomes one line of five fields parted by tabs, top row first, with
    // no heading line; an empty list gives empty text.
    std::string text;
    for (const tagAlertResult* r : Rows())
        text += r->name + "\t" + r->time + "\t" + r->price + "\t" + r->volume + "\t" + r->text + "\n";
    // The whole text is built first and handed over in one call; a failure is both logged and
    // shown to the user.
    if (!qvp::ReplaceFileAtomic(dialog.GetPathName(), text)) {
        DM_GetMainLog().Error("alerts: %s could not be written\n", dialog.GetPathName().c_str());
        AfxMessageBox(("无法写入文件 " + dialog.GetPathName()).c_str());
    }
}

// The engine is stopped for as long as the sheet is open, because the pages hold raw pointers to
// its records and edit or remove them directly. Every path through here then saves and, if the
// engine was running, starts it again.
void CQVAlertDlg::OnSettings() {
    const bool was_running = m_Alert.IsStarted();
    m_Alert.Stop();
    {
        qvp::ResourceScope resources(ScreenerModuleHandle());
        // The pages are declared before the sheet, so the sheet, which refers to them, is
        // destroyed first. The block ends them all before the save below.
        CQVAlertStockDlg stocks(m_Alert);
        CQVAlertFormulaDlg formulas(m_Alert);
        CQVAlertSetDlg options;
        CSPropertySheet sheet("条件预警设置", this);
        sheet.AddPage(&stocks);
        sheet.AddPage(&formulas);
        sheet.AddPage(&options);
        // Whichever button closes it: the pages changed the lists as the user went.
        sheet.DoModal();
    }
    // Marked without asking what was edited, so SaveIfChanged has a change to write even if the
    // user touched nothing.
    m_Alert.SetChanged();
    if (!m_Alert.SaveIfChanged())
        AfxMessageBox("预警设置保存失败！");
    // A stopped engine stays stopped: the caption still says so.
    if (was_running)
        m_Alert.Start();
}

// Stops the engine first, as the editor works on the engine's own record by reference. The
// symbol's existing record is reused and one is added only when none is found.
void CQVAlertDlg::EditSymbolPVAlert(const CSymbolInfo& symbol) {
    const bool was_running = m_Alert.IsStarted();
    m_Alert.Stop();
    tagPVAlert* record = m_Alert.FindPVAlert(symbol);
    if (record == nullptr)
        record = m_Alert.AddPVAlert(symbol);
    if (record != nullptr) {
        CQVPVSetDlg editor(*record, this);
        const int answer = static_cast<int>(editor.DoModal());
        // The editor has an answer of its own for deletion besides OK. Both lead to a save; any
        // other answer skips it.
        if (answer == IDOK || answer == IDC_PV_DELETE) {
            if (answer == IDC_PV_DELETE)
                m_Alert.RemovePVAlert(symbol);
            m_Alert.SetChanged();
            if (!m_Alert.SaveIfChanged())
                AfxMessageBox("预警设置保存失败！");
        }
    }
    if (was_running)
        m_Alert.Start();
}

// Takes ownership of the result and gives it to the new top row. The row comes first, then the
// sound, then the popup, so a silent setup without popup still lists the alert.
void CQVAlertDlg::OnResult(std::unique_ptr<tagAlertResult> result) {
    // A result of kind 11 replaces the first row with the same market, symbol and formula, so a
    // repeat moves to the top instead of piling up. Other kinds always add a row.
    if (result->kind == 11) {
        for (int row = 0; row < m_List.GetItemCount(); ++row) {
            const tagAlertResult* r = RowResult(row);
            if (r != nullptr && r->market == result->market && r->symbol == result->symbol &&
                r->formula == result->formula) {
                // The row holds only a pointer as a number, so the record has to be deleted by
                // hand before its row goes. The loop then ends, since the indexes after the row
                // have shifted.
                delete r;
                m_List.DeleteItem(row);
                break;
            }
        }
    }
    // Inserting at 0 keeps the newest alert on top.
    const int row = m_List.InsertItem(0, result->name.c_str());
    m_List.SetItemText(row, 1, result->time.c_str());
    m_List.SetItemText(row, 2, result->price.c_str());
    m_List.SetItemText(row, 3, result->volume.c_str());
    m_List.SetItemText(row, 4, result->text.c_str());
    // From here the row owns the record; it is freed in FreeRows or when a kind 11 result replaces
    // the row.
    m_List.SetItemData(row, reinterpret_cast<uintptr_t>(result.release()));
    qvscreen::WidenColumnsForRow(m_List, row, kResultColumns);
    Sound();
    CQVAttrTreeNode* key = QVS_GetRootKey("Alert");
    CWnd* parent = GetParent();
    // The popup needs the setting to be nonzero and a parent to exist; an unset value counts as 0
    // and leaves the windows as they are. The parent is raised before this window is shown.
    if (key != nullptr && QVS_GetIntAttr(key, "PopDialog", 0) != 0 && parent != nullptr) {
        parent->ShowWindow(SW_SHOWMAXIMIZED);
        ::SetForegroundWindow(parent->m_hWnd);
        ShowWindow(SW_SHOW);
    }
}

// The settings are read again for each alert, so a change applies from the next one without
// restarting the engine. Type 1 beeps at 600 Hz for 100 ms, type 2 plays the user's file, and
// other values are silent.
void CQVAlertDlg::Sound() {
    CQVAttrTreeNode* key = QVS_GetRootKey("Alert");
    if (key == nullptr)
        return;
    const int type = QVS_GetIntAttr(key, "SoundType", 0);
    if (type == 1) {
        Beep(600, 100);
    } else if (type == 2) {
        // Played without waiting: a burst of alerts must not stall the event pump.
        PlayAlertSoundFile(QVS_GetStringAttr(key, "UserSoundFile", ""));
    }
}

void CQVAlertDlg::OnDoubleClick() {
    // Starting from -1 finds the first selected row, or gives -1 if none is selected, for example
    // after a double click on empty space.
    const int row = m_List.GetNextItem(-1, LVNI_SELECTED);
    const tagAlertResult* r = row >= 0 ? RowResult(row) : nullptr;
    CWnd* parent = GetParent();
    if (r == nullptr || parent == nullptr)
        return;
    auto record = std::make_unique<tagQVMessageStr>();
    // The window signs it: a change without a sender is taken for the user's own pick, and the
    // quote board answers that by leaving for the intraday layout. Receivers only compare senders.
    record->sender = reinterpret_cast<CView*>(static_cast<CWnd*>(this));
    record->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(CSymbolInfo(r->market, r->symbol)));
    PostOwned(parent->m_hWnd, QVRWM_CHANGE_SYMBOL, 0, std::move(record));
}

// Turns the number kept with the row back into the pointer OnResult stored there. The row keeps
// ownership; 0 reads as null.
const tagAlertResult* CQVAlertDlg::RowResult(int row) const {
    return reinterpret_cast<const tagAlertResult*>(m_List.GetItemData(row));
}

// The pointers are borrowed and hold only until their rows are replaced or freed, so callers
// should use them at once. Without a list window the result is empty.
std::vector<const tagAlertResult*> CQVAlertDlg::Rows() const {
    std::vector<const tagAlertResult*> rows;
    for (int row = 0; m_List.m_hWnd != nullptr && row < m_List.GetItemCount(); ++row)
        if (const tagAlertResult* r = RowResult(row))
            rows.push_back(r);
    return rows;
}

void CQVAlertDlg::FreeRows() {
    if (m_List.m_hWnd == nullptr)
        return;
    for (int row = 0; row < m_List.GetItemCount(); ++row) {
        delete RowResult(row);
        // Zeroing the data makes a later RowResult return null instead of a dangling pointer, and
        // lets FreeRows run twice without a double delete.
        m_List.SetItemData(row, 0);
    }
}
