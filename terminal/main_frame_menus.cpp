// CMainFrame's settings-built menu: the menu bar from "Sys"/"Menu"/"MainMenu", its market
// section and block popups, the cell-view popup and the keyboard-wizard entries; the settings
// keys that items execute; and the dispatch of the dynamic command ranges.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "controls/layout/main_tool_bar.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dms_api.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "include/qv_section_info.h"
#include "pane/pane_spt_wnd.h"
#include "platform/controls/menu.h"
#include "skin/custom_title.h"
#include "terminal/desktop_open.h"
#include "terminal/main_frame.h"
#include "util/forms_loader.h"
#include "util/message_records.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"

namespace {

using MenuCmd = CQVTDynCmd<CMainFrame::_tagMICmd, 1>;
using ToolCmd = CQVTDynCmd<CQVAttrTreeNode*, 2>;

const char kCellViewCaption[] = "设置单元格类型";

bool HasPrefix(CQVAttrTreeNode* key, std::string_view prefix) {
    return QVS_GetKeyName(key).starts_with(prefix);
}

template <class Fn>
void ForEachChild(CQVAttrTreeNode* key, std::string_view prefix, Fn fn) {
    for (CQVAttrTreeNode* child = key ? QVS_GetKeyFirstChild(key) : nullptr; child; child = QVS_GetKeySibling(child))
        if (HasPrefix(child, prefix))
            fn(child);
}

int Int(CQVAttrTreeNode* key, const char* name, int def = 0) {
    return QVS_GetIntAttr(key, name, def);
}

std::string Text(CQVAttrTreeNode* key, const char* name, const char* def = "") {
    return QVS_GetStringAttr(key, name, def);
}

CSymbolInfo SymbolOf(CQVAttrTreeNode* param) {
    return CSymbolInfo(static_cast<uint8_t>(Int(param, "Sev")), Text(param, "SylID"));
}

CBlockInfo BlockOf(CQVAttrTreeNode* param) {
    return CBlockInfo(Text(param, "BlkTy"), Text(param, "BlkName"));
}

CMainFrame::_tagMICmd Cmd(int kind, CQVAttrTreeNode* key) {
    CMainFrame::_tagMICmd cmd;
    cmd.kind = kind;
    cmd.key = key;
    return cmd;
}

bool IsSeparatorLast(const CMenu& menu) {
    const int count = ::GetMenuItemCount(menu.m_hMenu);
    return count > 0 && (::GetMenuState(menu.m_hMenu, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_SEPARATOR);
}

// An item of the frame's menu when it is shown: its enabling and check mark by command update.
class CMenuItemUi : public CCmdUI {
public:
    HMENU menu = nullptr;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        ::EnableMenuItem(menu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int check) override {
        ::CheckMenuItem(menu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
};

}  // namespace

// ---- building ----------------------------------------------------------------------------------

CMenu* CMainFrame::GetFrameMenu() {
    if (m_pCustomTitle && m_pCustomTitle->IsSubClassed())
        return m_pCustomTitle->GetMenu();
    HMENU menu = m_hWnd ? ::GetMenu(m_hWnd) : nullptr;
    return menu ? CMenu::FromHandle(menu) : nullptr;
}

bool CMainFrame::AddMenuCmd(UINT id, const _tagMICmd& cmd) {
    auto record = std::make_unique<MenuCmd>(static_cast<int32_t>(id), cmd);
    if (!m_menuCmds.AddCmd(record.get()))
        return false;
    record.release();  // the table's
    return true;
}

void CMainFrame::BuildMainMenu() {
    // A rebuild after a new logon registers the short codes again: the wizard would list each
    // entry once more per logon.
    WithdrawKeyWizard();
    CMenu bar;
    if (!bar.CreateMenu())
        return;
    CQVAttrTreeNode* root = QVS_GetKey("Sys", "Menu", "MainMenu");
    if (!root) {
        bar.DestroyMenu();
        return;
    }
    m_nNextMenuId = ID_MENU_AUTO_FIRST;
    m_menuCmds.Clear();
    ForEachChild(root, "_MI", [&](CQVAttrTreeNode* item) { BuildMenuItem(bar, item); });
    if (m_pCustomTitle && m_pCustomTitle->IsSubClassed()) {
        // The theme destroys the menu it held before.
        if (m_pCustomTitle->SetMenu(&bar))
            bar.Detach();
        else
            bar.DestroyMenu();
        return;
    }
    HMENU old = ::GetMenu(m_hWnd);
    if (::SetMenu(m_hWnd, bar.m_hMenu)) {
        bar.Detach();
        if (old)
            ::DestroyMenu(old);
    } else {
        bar.DestroyMenu();
    }
}

void CMainFrame::BuildMenuItem(CMenu& menu, CQVAttrTreeNode* item) {
    if (Int(item, "Sep") == 1) {
        if (!IsSeparatorLast(menu))
            menu.AppendMenu(MF_SEPARATOR);
        return;
    }
    const std::string caption = Text(item, "Cap");
    const std::string type = Text(item, "Ty");
    const bool hidden = Int(item, "Hide") != 0;
    if (type == "Service") {
        CMenu popup;
        if (BuildServicePopup(popup, item))
            menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), caption.c_str());
    } else if (type == "Block") {
        AppendBlockPopups(menu, item);
    } else if (Int(item, "Pop") == 1) {
        CMenu popup;
        if (BuildSubMenu(popup, item, caption)) {
            if (!hidden)
                menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), caption.c_str());
            else
                popup.DestroyMenu();  // its items stay registered
        }
    } else {
        UINT id = static_cast<UINT>(Int(item, "Cmd"));
        if (id == 0) {
            // Past the menu range lie the layout-editing commands.
            if (m_nNextMenuId > ID_MENU_AUTO_LAST) {
                DM_GetMainLog().Warn("menu item [%s] left out: no automatic command id is left after %u\n",
                                     caption.c_str(), unsigned(ID_MENU_AUTO_LAST));
                return;
            }
            id = m_nNextMenuId++;
        }
        if (!hidden)
            menu.AppendMenu(MF_STRING, id, caption.c_str());
        AddMenuCmd(id, Cmd(1, item));
    }
    RegisterKeyWizard(item, caption);
}

bool CMainFrame::BuildSubMenu(CMenu& popup, CQVAttrTreeNode* item, const std::string& caption) {
    if (caption == kCellViewCaption) {
        CQVAttrTreeNode* views = QVS_GetKey("Sys", "ViewInfo");
        if (!views || !popup.CreatePopupMenu())
            return false;
        UINT id = ID_CELL_VIEW_FIRST;
        for (CQVAttrTreeNode* view = QVS_GetKeyFirstChild(views); view; view = QVS_GetKeySibling(view)) {
            const std::string text = Text(view, "Caption");
            if (text.empty())
                continue;
            if (id > ID_CELL_VIEW_LAST) {
                DM_GetMainLog().Warn("view [%s] left out of the cell-type menu: no command id is left\n",
                                     text.c_str());
                continue;
            }
            popup.AppendMenu(MF_STRING, id, text.c_str());
            AddMenuCmd(id++, Cmd(1, view));
        }
        return true;
    }
    if (!popup.CreatePopupMenu())
        return false;
    for (CQVAttrTreeNode* child = QVS_GetKeyFirstChild(item); child; child = QVS_GetKeySibling(child))
        if (HasPrefix(child, "_MI"))
            BuildMenuItem(popup, child);
    return true;
}

bool CMainFrame::BuildServicePopup(CMenu& popup, CQVAttrTreeNode* item) {
    UINT id = static_cast<UINT>(Int(item, "BCmd"));
    struct Section {
        uint8_t service, section;
        std::string name;
    };
    std::vector<Section> sections;
    bool failed = false;
    ForEachChild(item, "_Pm", [&](CQVAttrTreeNode* param) {
        if (failed || Int(param, "Ty") != QVPT_SERVICE)
            return;
        const auto service = static_cast<uint8_t>(Int(param, "Sev"));
        std::vector<unsigned char> ids;
        std::vector<std::string> names;
        if (!DM_bGetSection(ids, names, service)) {
            failed = true;
            return;
        }
        for (size_t i = 0; i < ids.size() && i < names.size(); ++i)
            sections.push_back(Section{service, ids[i], names[i]});
    });
    if (failed || !popup.CreatePopupMenu())
        return false;
    for (const Section& s : sections) {
        popup.AppendMenu(MF_STRING, id, s.name.c_str());
        _tagMICmd cmd = Cmd(2, item);
        cmd.service = s.service;
        cmd.section = s.section;
        cmd.sectionName = s.name;
        AddMenuCmd(id++, cmd);
    }
    return true;
}

void CMainFrame::AppendBlockPopups(CMenu& menu, CQVAttrTreeNode* item) {
    UINT id = static_cast<UINT>(Int(item, "BCmd"));
    std::vector<std::string> types;
    if (DMS_GetBlockType(types) != DM_OK)
        return;
    for (const std::string& type : types) {
        CMenu popup;
        if (!popup.CreatePopupMenu())
            continue;
        std::vector<std::string> names;
        if (DMS_GetBlockName(type, names) == DM_OK) {
            for (const std::string& name : names) {
                popup.AppendMenu(MF_STRING, id, name.c_str());
                _tagMICmd cmd = Cmd(3, item);
                cmd.block = CBlockInfo(type, name);
                AddMenuCmd(id++, cmd);
            }
        }
        menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), type.c_str());
    }
}

void CMainFrame::RegisterKeyWizard(CQVAttrTreeNode* item, const std::string& caption) {
    const std::string code = Text(item, "ShortCode");
    if (code.empty())
        return;
    auto entry = std::make_unique<tagQVKeyWizzardStr>();
    entry->code = code;
    entry->name = caption;
    entry->kind = "ShortCode";
    tagQVMessageMapStr change;
    change.msg = QVRWM_CHANGE_PARAM;
    ForEachChild(item, "_Pm", [&](CQVAttrTreeNode* param) {
        CQVParamSet& params = change.message.params;
        switch (Int(param, "Ty")) {
            case QVPT_SERVICE:
                params.Add(new TQVParam<unsigned char, QVPT_SERVICE>(static_cast<unsigned char>(Int(param, "Sev"))));
                break;
            case QVPT_SECTION: {
                const auto service = static_cast<uint8_t>(Int(param, "Sev"));
                const auto section = static_cast<uint8_t>(Int(param, "Sec"));
                std::string name;
                DM_bGetSectionName(service, section, name);
                params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(service, section, name)));
                break;
            }
            case QVPT_BLOCK:
                params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(BlockOf(param)));
                break;
            case QVPT_ITEMNO:
                params.Add(new TQVParam<unsigned short, QVPT_ITEMNO>(static_cast<unsigned short>(Int(param, "ItemNo"))));
                break;
            case QVPT_LAYOUT: {
                tagQVMessageMapStr layout;
                layout.msg = QVRWM_CHANGE_LAYOUT;
                layout.message.params.Add(new TQVParam<std::string, QVPT_LAYOUT>(Text(param, "Lyt")));
                entry->messages.push_back(std::move(layout));
                break;
            }
            case QVPT_GROUP:
                params.Add(new TQVParam<std::string, QVPT_GROUP>(Text(param, "SymGrp")));
                break;
            default:
                break;
        }
    });
    entry->messages.push_back(std::move(change));
    m_keyWizardCodes.emplace_back(code, caption);
    // The frame's handler takes the record, also when it cannot use it.
    ::SendMessage(m_hWnd, QVRWM_CHANGE_KEYWIZZARD, 0, reinterpret_cast<LPARAM>(entry.release()));
}

void CMainFrame::WithdrawKeyWizard() {
    std::vector<std::pair<std::string, std::string>> codes;
    codes.swap(m_keyWizardCodes);
    for (auto& [code, caption] : codes) {
        auto entry = std::make_unique<tagQVKeyWizzardStr>();
        entry->code = std::move(code);
        entry->name = std::move(caption);
        entry->kind = "ShortCode";
        ::SendMessage(m_hWnd, QVRWM_CHANGE_KEYWIZZARD, 1, reinterpret_cast<LPARAM>(entry.release()));
    }
}

// ---- executing a settings key ------------------------------------------------------------------

void CMainFrame::ExecuteNode(CQVAttrTreeNode* key) {
    if (!key)
        return;
    std::unique_ptr<tagQVMessageStr> layout;
    std::unique_ptr<tagQVMessageStr> change;
    std::vector<CQVAttrTreeNode*> choices;
    CMenu popup;
    for (CQVAttrTreeNode* child = QVS_GetKeyFirstChild(key); child; child = QVS_GetKeySibling(child)) {
        if (HasPrefix(child, "_Pm")) {
            if (!change)
                change = std::make_unique<tagQVMessageStr>();
            CQVParamSet& params = change->params;
            switch (Int(child, "Ty")) {
                case QVPT_SYMBOL:
                    params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(SymbolOf(child)));
                    break;
                case QVPT_SECTION:
                    params.Add(new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(
                        static_cast<uint8_t>(Int(child, "Sev")), static_cast<uint8_t>(Int(child, "Sec")), "")));
                    break;
                case QVPT_BLOCK:
                    params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(BlockOf(child)));
                    break;
                case QVPT_LAYOUT:
                    if (Int(child, "PMsg") == 1) {
                        if (!layout)
                            layout = std::make_unique<tagQVMessageStr>();
                        layout->params.Add(new TQVParam<std::string, QVPT_LAYOUT>(Text(child, "Lyt")));
                    }
                    break;
                case QVPT_URL:
                    params.Add(new TQVParam<std::string, QVPT_URL>(Text(child, "URL")));
                    break;
                case QVPT_GROUP:
                    params.Add(new TQVParam<std::string, QVPT_GROUP>(Text(child, "SymGrp")));
                    break;
                case QVPT_CYCLE:
                    params.Add(new TQVParam<unsigned char, QVPT_CYCLE>(static_cast<unsigned char>(Int(child, "TACle"))));
                    break;
                case QVPT_CMDSYMBOL:
                    params.Add(new TQVParam<CSymbolInfo, QVPT_CMDSYMBOL>(SymbolOf(child)));
                    break;
                case QVPT_MODE:
                    params.Add(new TQVParam<unsigned char, QVPT_MODE>(static_cast<unsigned char>(Int(child, "Byte"))));
                    break;
                case QVPT_TEXT:
                    params.Add(new TQVParam<std::string, QVPT_TEXT>(Text(child, "String")));
                    break;
                default:
                    break;
            }
        } else if (HasPrefix(child, "_MI")) {
            if (!popup.m_hMenu && !popup.CreatePopupMenu())
                continue;
            choices.push_back(child);
            popup.AppendMenu(MF_STRING, choices.size(), Text(child, "Caption", "未知").c_str());
        }
    }
    if (layout)
        PostOwned(m_hWnd, QVRWM_CHANGE_LAYOUT, 0, std::move(layout));
    if (change)
        PostOwned(m_hWnd, QVRWM_CHANGE_PARAM, 0, std::move(change));
    if (!popup.m_hMenu)
        return;
    UINT chosen = 0;
    if (!choices.empty() && m_pMainToolBar && m_pMainToolBar->m_hWnd) {
        RECT first{}, bar{};
        m_pMainToolBar->GetItemRect(0, &first);
        m_pMainToolBar->GetWindowRect(&bar);
        const int x = (first.right - first.left) * m_nLastToolButton;
        chosen = static_cast<UINT>(
            popup.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, bar.bottom - 2, this));
    }
    popup.DestroyMenu();
    if (chosen >= 1 && chosen <= choices.size())
        ExecuteNode(choices[chosen - 1]);
}

// ---- dispatch ----------------------------------------------------------------------------------

bool CMainFrame::OnMenuCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handler_info) {
    enum class Range { kNone, kMenu, kSectionOrBlock, kCellView, kTool } range = Range::kNone;
    if (id >= ID_MENU_AUTO_FIRST && id <= ID_MENU_AUTO_LAST)
        range = Range::kMenu;
    else if (id >= ID_SECTION_ITEM_FIRST && id <= ID_BLOCK_ITEM_LAST)
        range = Range::kSectionOrBlock;
    else if (id >= ID_CELL_VIEW_FIRST && id <= ID_CELL_VIEW_LAST)
        range = Range::kCellView;
    else if (id >= ID_TOOL_AUTO_FIRST && id <= ID_TOOL_AUTO_LAST)
        range = Range::kTool;
    if (range == Range::kNone)
        return false;
    if (code == CN_UPDATE_COMMAND_UI) {
        // The cell-view items follow the layout window's edit mode (the fixed commands' rule).
        if (range != Range::kCellView)
            return false;
        OnUpdateFixedCommand(id, static_cast<CCmdUI*>(extra));
        return true;
    }
    if (code != CN_COMMAND)
        return false;
    if (handler_info) {
        handler_info->pTarget = this;
        return true;
    }
    switch (range) {
        case Range::kMenu: OnMenuCommand(id); break;
        case Range::kSectionOrBlock: OnSectionOrBlockItem(id); break;
        case Range::kCellView: OnCellViewType(id); break;
        case Range::kTool: OnToolCommand(id); break;
        case Range::kNone: break;
    }
    return true;
}

void CMainFrame::RunSettingsItem(CQVAttrTreeNode* key, bool fromToolBar) {
    const std::string type = Text(key, "Ty");
    if (type == "LoadDialog") {
        if (CQVAttrTreeNode* dialog = QVS_GetKey(key, "_DLG")) {
            CQVFormsLoader loader(Text(dialog, "DllName"), Text(dialog, "FunName"));
            loader.LoadDialog(m_hWnd);
        }
        return;
    }
    if (type == "IE") {
        CQVAttrTreeNode* first = QVS_GetKeyFirstChild(key);
        if (!first || !HasPrefix(first, "_Pm"))
            return;
        const std::string url = Text(first, "URL");
        if (url.empty())
            return;
        if (fromToolBar)
            QV_ShowWebDialog(this, url, 0, std::string(), 600, 544);
        else
            qvterm::OpenWebAddress(m_hWnd, url);
        return;
    }
    ExecuteNode(key);
}

void CMainFrame::OnMenuCommand(UINT id) {
    auto* cmd = m_menuCmds.GetCmd(static_cast<int>(id));
    if (!cmd || cmd->GetType() != 1)
        return;
    RunSettingsItem(static_cast<MenuCmd*>(cmd)->m_value.key, false);
}

void CMainFrame::OnSectionOrBlockItem(UINT id) {
    auto* cmd = m_menuCmds.GetCmd(static_cast<int>(id));
    if (!cmd || cmd->GetType() != 1)
        return;
    // A copy: executing may rebuild nothing, but the record must not be read through the table
    // after messages ran.
    const _tagMICmd item = static_cast<MenuCmd*>(cmd)->m_value;
    const bool section = id <= ID_SECTION_ITEM_LAST;
    // Only the records of the range's own popups carry a section or block.
    if (item.kind != (section ? 2 : 3))
        return;
    ExecuteNode(item.key);
    auto record = std::make_unique<tagQVMessageStr>();
    record->sender = reinterpret_cast<CView*>(static_cast<CWnd*>(this));
    if (section)
        record->params.Add(
            new TQVParam<CSectionInfo, QVPT_SECTION>(CSectionInfo(item.service, item.section, item.sectionName)));
    else
        record->params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(item.block));
    PostOwned(m_hWnd, QVRWM_CHANGE_PARAM, 0, std::move(record));
}

void CMainFrame::OnCellViewType(UINT id) {
    if (!m_pSptWnd)
        return;
    auto* cmd = m_menuCmds.GetCmd(static_cast<int>(id));
    if (!cmd || cmd->GetType() != 1)
        return;
    m_pSptWnd->SetGridView(QVS_GetKeyName(static_cast<MenuCmd*>(cmd)->m_value.key));
}

void CMainFrame::OnToolCommand(UINT id) {
    if (!m_pMainToolBar || !m_pMainToolBar->m_hWnd)
        return;
    const bool extra = m_pMainToolBar->IsExtraButton(id) != FALSE;
    if (!extra && !m_pMainToolBar->IsButtonChecked(id))
        return;
    auto* cmd = m_toolCmds.GetCmd(static_cast<int>(id));
    if (!cmd || cmd->GetType() != 2)
        return;
    if (!extra) {
        const int index = m_pMainToolBar->CommandToIndex(id);
        m_nLastToolButton = index > 0 ? index : 0;
    }
    RunSettingsItem(static_cast<ToolCmd*>(cmd)->m_value, true);
    if (extra && m_pMainToolBar && m_pMainToolBar->m_hWnd)
        m_pMainToolBar->SetButtonChecked(id, TRUE);
}

// ---- window messages: menu states, tips, the caption's quick bar -------------------------------

void CMainFrame::UpdateMenuPopup(HMENU popup) {
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        CMenuItemUi ui;
        ui.menu = popup;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(this, FALSE);
    }
}

bool CMainFrame::OnMenuWindowMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    static const UINT quickBar = RegisterWindowMessage("UMESS_WM_QUICKBARNOTIFY");
    if (message == quickBar) {
        result = OnQuickBarNotify(wparam);
        return true;
    }
    if (message == WM_INITMENUPOPUP) {
        UpdateMenuPopup(reinterpret_cast<HMENU>(wparam));
        return false;  // the framework's handling follows
    }
    if (message == WM_NOTIFY && lparam)
        return OnToolTip(reinterpret_cast<NMHDR*>(lparam), result);
    return false;
}
