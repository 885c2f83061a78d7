// CMainFrame's fixed commands: the dialogs of other parts, the change-password page, the block
// commands on the current symbol, the layout-editing commands with their states, and the help
// button of the caption's quick bar.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "download/fetch/fdc_api.h"
#include "download/sync/dt_functions.h"
#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/menu.h"
#include "platform/sys/path.h"
#include "platform/sys/profile.h"
#include "screener/screener_api.h"
#include "study/study_dialogs.h"
#include "terminal/desktop_open.h"
#include "terminal/main_frame.h"
#include "util/install_paths.h"
#include "util/logon_info.h"
#include "util/profile_helpers.h"
#include "views/browser/web_dialog.h"

namespace {

// Turns fixed command ids into dialogs, block changes and layout operations. OnFixedCmdMsg is the
// entry: it sends state queries to OnUpdateFixedCommand and commands to OnFixedCommand, and
// answers false for the rest so that routing can go on. OnFixedCommand tries its switch first and
// then the kLayoutCommands table. An id added to the switch must also be added to IsFixedCommand,
// or it is turned away before it gets there. The block commands read the session's current symbol
// anew on each call, and the edit state is held by the layout window, which may be null.
enum : UINT {
    ID_DOWNLOAD_DATA = 1004,
    ID_DOWNLOAD_PREDATA = 1007,
    ID_CHANGE_PASSWORD = 1008,
    ID_CONDITION_SELECT = 1057,
    ID_ALERT = 1058,
    ID_TRAFFIC_MONITOR = 1059,
    ID_FORMULA_MANAGER = 1060,
    ID_RELATED_BLOCKS = 2110,
    ID_USER_BLOCKS = 2301,
    ID_ADD_TO_SELF = 2302,
    ID_REMOVE_FROM_SELF = 2303,
    ID_ADD_TO_SELF_BLOCK = 2304,
    ID_REMOVE_FROM_SELF_BLOCK = 2305,
    ID_EDIT_MODE = 8001,
    // The period chart's menu items that it leaves to the frame, 进入分时图 and 基本资料: each does
    // what the key its item shows (F5, F10) does.
    ID_CHART_TO_INTRADAY = 32848,
    ID_CHART_COMPANY_TEXTS = 32849,
    kFirstCellEdit = 8021,
    ID_LAYOUT_EDIT_LAST = 8200,
    kQuickBarHelp = 101,
};

// The layout window's operations by command id.
struct LayoutCommand {
    UINT id;
    void (*run)(CQVPaneSptWnd&);
};
// Ids 8002 to 8007 act on whole schemes, 8021 to 8029 on rows, columns and cells. A new row here
// is enough to make its id a command, because IsFixedCommand falls back on this table; its enabled
// state follows from the id's range in OnUpdateFixedCommand.
const LayoutCommand kLayoutCommands[] = {
    {8002, [](CQVPaneSptWnd& w) { w.CreateScheme(); }},
    {8003, [](CQVPaneSptWnd& w) { w.RemoveCurrentScheme(); }},
    {8004, [](CQVPaneSptWnd& w) { w.RenameCurrentScheme(); }},
    {8005, [](CQVPaneSptWnd& w) { w.OpenSchemeMan(); }},
    {8006, [](CQVPaneSptWnd& w) { w.Save(); }},
    {8007, [](CQVPaneSptWnd& w) { w.SaveAs(); }},
    {8021, [](CQVPaneSptWnd& w) { w.OnInsertRowBefore(); }},
    {8022, [](CQVPaneSptWnd& w) { w.OnInsertRowAfter(); }},
    {8023, [](CQVPaneSptWnd& w) { w.OnInsertColBefore(); }},
    {8024, [](CQVPaneSptWnd& w) { w.OnInsertColAfter(); }},
    {8025, [](CQVPaneSptWnd& w) { w.OnSplit(); }},
    {8026, [](CQVPaneSptWnd& w) { w.OnRemoveRow(); }},
    {8027, [](CQVPaneSptWnd& w) { w.OnRemoveCol(); }},
    {8028, [](CQVPaneSptWnd& w) { w.OnRemoveGrid(); }},
    {8029, [](CQVPaneSptWnd& w) { w.OnSetGrid(); }},
};

// Serves both as the membership test and as the lookup. The result points into the static table,
// so it stays valid; null means that the id is no layout operation.
const LayoutCommand* FindLayoutCommand(UINT id) {
    for (const LayoutCommand& c : kLayoutCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool IsFixedCommand(UINT id) {
    switch (id) {
        case ID_DOWNLOAD_DATA:
        case ID_DOWNLOAD_PREDATA:
        case ID_CHANGE_PASSWORD:
        case ID_CONDITION_SELECT:
        case ID_ALERT:
        case ID_TRAFFIC_MONITOR:
        case ID_FORMULA_MANAGER:
        case ID_RELATED_BLOCKS:
        case ID_USER_BLOCKS:
        case ID_ADD_TO_SELF:
        case ID_REMOVE_FROM_SELF:
        case ID_ADD_TO_SELF_BLOCK:
        case ID_REMOVE_FROM_SELF_BLOCK:
        case ID_EDIT_MODE:
        case ID_CHART_TO_INTRADAY:
        case ID_CHART_COMPANY_TEXTS:
            return true;
        default:
            return FindLayoutCommand(id) != nullptr;
    }
}

CSymbolInfo CurrentSymbol() {
    CSymbolInfo symbol;
    // If the session writes nothing, the default-constructed symbol is what callers get.
    CQVSession::GetCurrentSymbol(symbol);
    return symbol;
}

const CBlockInfo& SelfSymbols() {
    // Built on first use and then shared by all callers; the same constant is passed for both
    // arguments.
    static const CBlockInfo block(kBlockTypeSelfSymbol, kBlockTypeSelfSymbol);
    return block;
}

bool InSelfBlock(const CSymbolInfo& symbol) {
    std::vector<CBlockInfo> blocks;
    // A failed query counts as "in no block", which leaves the remove command disabled.
    return DMS_GetSymbolBlock(symbol, blocks, DMS_BLOCK_SELF_BLOCK) == DM_OK && !blocks.empty();
}

// Unreserved bytes stay; every other byte (GBK bytes too) becomes %XX.
std::string PercentEncode(const std::string& text) {
    std::string out;
    // The unsigned type matters: a GBK byte such as 0xD6 held in a signed char would turn negative
    // and be widened to FFFFFFD6 when printed.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator: a space (0x20) becomes
            // "%20", the byte 0xD6 becomes "%D6".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

namespace qvterm {

std::string ChangePasswordAddress(const std::string& page, int product, const std::string& user) {
    // An empty result tells the caller that no page is set. Otherwise the "?" is always added, so
    // the page must not carry a query of its own. Page "p", product 3 and user "a b" give
    // "p?ProductID=3&username=a%20b".
    if (page.empty())
        return std::string();
    return page + "?ProductID=" + PercentEncode(std::to_string(product)) + "&username=" + PercentEncode(user);
}

}  // namespace qvterm

bool CMainFrame::OnFixedCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
    // Covers 8002 to 8200, which is wider than the commands run here. Id 8051, a cell view type,
    // gets its state from this method, but as a command it fails IsFixedCommand and is passed on.
    const bool editRange = id > ID_EDIT_MODE && id <= ID_LAYOUT_EDIT_LAST;
    if (code == CN_UPDATE_COMMAND_UI) {
        const bool hasState = editRange || id == ID_EDIT_MODE || id == ID_ADD_TO_SELF || id == ID_REMOVE_FROM_SELF ||
                              id == ID_REMOVE_FROM_SELF_BLOCK;
        // The other fixed commands have no state of their own, so their query is left to the rest
        // of the routing.
        if (!hasState)
            return false;
        OnUpdateFixedCommand(id, static_cast<CCmdUI*>(extra));
        return true;
    }
    if (code != CN_COMMAND || !IsFixedCommand(id))
        return false;
    // A caller that passes handler info only asks whether a handler exists, so the target is
    // filled in and the command must not run.
    if (handler_info) {
        handler_info->pTarget = this;
        return true;
    }
    OnFixedCommand(id);
    return true;
}

void CMainFrame::OnUpdateFixedCommand(UINT id, CCmdUI* ui) {
    if (!ui)
        return;
    switch (id) {
        case ID_EDIT_MODE:
            // Stays enabled in either state, since this command is the way into edit mode and out
            // of it again.
            ui->Enable(TRUE);
            ui->SetCheck(m_pSptWnd && m_pSptWnd->IsEditModel() ? 1 : 0);
            return;
        case ID_ADD_TO_SELF:
            // The exact opposite of the remove command below, so only one of the two is enabled
            // for a given symbol.
            ui->Enable(!DMS_bHaveBlockSymbolRelationship(SelfSymbols(), CurrentSymbol()));
            return;
        case ID_REMOVE_FROM_SELF:
            ui->Enable(DMS_bHaveBlockSymbolRelationship(SelfSymbols(), CurrentSymbol()) ? TRUE : FALSE);
            return;
        case ID_REMOVE_FROM_SELF_BLOCK:
            ui->Enable(InSelfBlock(CurrentSymbol()));
            return;
        // In edit mode with a view shown full screen, 8006 (save) stays enabled while 8021 and
        // 8051 do not. Without a layout window all of them are disabled.
        default:
            // 8002 to 8200: the layout-editing commands and the cell view types. The cell edits
            // (8021 on) wait while a view is shown full screen: they would edit its one-cell table.
            ui->Enable(m_pSptWnd && m_pSptWnd->IsEditModel() &&
                       (id < kFirstCellEdit || !m_pSptWnd->IsFullScreen()));
            return;
    }
}

void CMainFrame::OnFixedCommand(UINT id) {
    switch (id) {
        case ID_DOWNLOAD_DATA: DT_ShowDownloadDataDlg(m_hWnd); return;
        case ID_DOWNLOAD_PREDATA: OnPreDataDownload(); return;
        case ID_CHANGE_PASSWORD: OnChangePassword(); return;
        case ID_CONDITION_SELECT: ShowConditionSelectDialog(m_hWnd); return;
        case ID_ALERT: ShowAlertDialog(1); return;
        case ID_TRAFFIC_MONITOR: ShowMoniterDialog(true); return;
        case ID_FORMULA_MANAGER: TAF_DoFormulaManager(m_hWnd, nullptr, 0); return;
        case ID_RELATED_BLOCKS: ShowReleateBlockInfoDlg(CurrentSymbol(), true, false); return;
        case ID_USER_BLOCKS: ShowUserBlockManageDlg(m_hWnd); return;
        case ID_ADD_TO_SELF: DMS_AddBlockSymbolRelationship(SelfSymbols(), CurrentSymbol()); return;
        case ID_REMOVE_FROM_SELF: DMS_DeleteBlockSymbolRelationship(SelfSymbols(), CurrentSymbol()); return;
        case ID_ADD_TO_SELF_BLOCK: ShowAddSeflBlockDialog(m_hWnd, {CurrentSymbol()}); return;
        case ID_REMOVE_FROM_SELF_BLOCK: ShowDelSymbolFromSelfBlockDlg(m_hWnd, CurrentSymbol()); return;
        case ID_EDIT_MODE: ToggleEditMode(); return;
        // VK_F1 + 4 is VK_F5, as the function key codes are consecutive.
        case ID_CHART_TO_INTRADAY: FunctionKey(VK_F1 + 4); return;
        case ID_CHART_COMPANY_TEXTS: FunctionKey(VK_F10); return;
        default: break;
    }
    if (const LayoutCommand* command = FindLayoutCommand(id); command && m_pSptWnd) {
        // The name is copied before the command runs, because a create, rename, save-as or remove
        // can change it; FollowLayoutName then compares the copy with the name in force. Without a
        // layout window the command does nothing, yet OnFixedCmdMsg still reports it as handled.
        const std::string before = m_pSptWnd->GetCurrentSchemeName();
        command->run(*m_pSptWnd);
        FollowLayoutName(before);
    }
}

void CMainFrame::ToggleEditMode() {
    if (!m_pSptWnd)
        return;
    // The new state is worked out once and used for both the window and the check mark, so the two
    // cannot disagree.
    const bool editing = !m_pSptWnd->IsEditModel();
    m_pSptWnd->SetEditModel(editing);
    if (CMenu* menu = GetFrameMenu())
        menu->CheckMenuItem(ID_EDIT_MODE, MF_BYCOMMAND | (editing ? MF_CHECKED : MF_UNCHECKED));
}

void CMainFrame::OnChangePassword() {
    _tag_LogonInfo info;
    QV_GetLogonInfo(info);
    char page[261] = {};
    // Reads at most 260 characters plus the terminator. A missing key yields the empty default,
    // which makes the address empty and leaves the command without effect. The key must stay
    // spelled as it is in the file.
    GetPrivateProfileString("WEB_URL", "CHANGEPASSSWORD", "", page, sizeof page, QV_SysFile("QVSock.ini").c_str());
    const std::string address =
        qvterm::ChangePasswordAddress(page, static_cast<int>(QV_GetProductID()), info.rememberedUser);
    if (!address.empty())
        QV_ShowWebDialog(this, address, 0, "修改登陆密码", 800, 600);
}

void CMainFrame::OnPreDataDownload() {
    const std::string folder = QV_GetDatPath(0) + "\\PreData";
    std::error_code error;
    // The error_code overload does not throw, and a folder that already exists is no error. The
    // result is not looked at; the download dialog opens either way.
    std::filesystem::create_directories(qvp::OsPath(folder), error);
    // The dialog takes a list, so the single file is passed as a list of one.
    std::vector<tag_FDCDownLoadInfo> records(1);
    tag_FDCDownLoadInfo& record = records.front();
    record = tag_FDCDownLoadInfo{};
    std::snprintf(record.serverName, sizeof record.serverName, "%s", "predata.zip");
    // The "%s" keeps a percent sign in the folder name from being read as a format, and the size
    // cuts an overlong path short instead of writing past the field.
    std::snprintf(record.localPath, sizeof record.localPath, "%s", (folder + "\\predata.zip").c_str());
    record.tag1 = 4;
    record.tag2 = 0;
    record.length = -1;
    DT_ShowFileDownloadDialog(m_hWnd, records);
}

LRESULT CMainFrame::OnQuickBarNotify(WPARAM wparam) {
    // Other codes from the quick bar are ignored, and the answer is 0 in every case.
    if (wparam == kQuickBarHelp)
        qvterm::OpenHelpFile(m_hWnd);
    return 0;
}
