// The user-block manager page: its lists, button strip and the nine commands.
#include "forms/internal/user_block_manage_page.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/block_text_file.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/import_text_dlg.h"
#include "forms/internal/user_block_commands.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "platform/controls/common_dialogs.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace {

// Shows the user's blocks on the left and the members of the chosen block on the right, and turns
// button clicks into changes of the block store. A newly selected block row arrives in OnNotify,
// which has ShowBlock refill the right side, so commands just select a row and let the
// notification load it. m_members runs parallel to the rows of the stock list. m_nCurrentBlock
// holds the row on show, and -1 makes the next selection load in any case. Rows change only after
// the store has accepted the change.
constexpr int kManageBlockListId = 1030;
constexpr int kManageStockListId = 1033;
constexpr int kManageStockLabelId = 1035;
constexpr int kManageBlockLabelId = 1036;
constexpr int kManageStripId = 1039;
// Button i has the id 10001 + i; OnCommand subtracts this base again to find the command.
constexpr int kFirstButtonId = 10001;
constexpr int kLeftWidth = 150;
constexpr int kStripWidth = 110;
constexpr COLORREF kLabelText = 0xFFFFFF;
constexpr COLORREF kLabelBack = 0x505050;
// The item data of a block row is an index into this table, so the order matters: OnNewBlock
// stores a plain 1 for the second type.
constexpr const char* kBlockTypes[] = {kBlockTypeSelfSymbol, kBlockTypeSelfBlock};
constexpr const char kBlockFileFilter[] = "板块文件 (*.SBS)|*.SBS||";

struct ButtonInfo {
    const char* tip;
    UINT normal, pressed, hover;
};
// The order must match kCommands in OnCommand, and Layout puts the first three over the block list
// and the other six in the strip.
constexpr ButtonInfo kButtons[CQVUserBlockManagePropertyPage::kButtonCount] = {
    {"新建板块", 1008, 1009, 1015},       {"删除板块", 1010, 1011, 1016},     {"板块改名", 1012, 1013, 1017},
    {"添加股票", 1008, 1009, 1015},       {"删除选中股票", 1010, 1011, 1016}, {"清空所有股票", 1027, 1029, 1028},
    {"从文本文件中导入", 1024, 1026, 1025}, {"导入", 1018, 1020, 1019},        {"导出", 1021, 1023, 1022},
};

// Left offsets of the buttons from their group's anchor: three over the block list, six in the strip.
constexpr int kBlockButtonLeft[] = {kLeftWidth - 56, kLeftWidth - 38, kLeftWidth - 20};
// Steps of 18, the width of a button, so the six take 108 of the strip's 110 pixels.
constexpr int kStripButtonLeft[] = {0, 18, 36, 54, 72, 90};

// A size message can arrive while the dialog is still being made, before its controls are
// attached; those without a window are passed over.
void MoveIfMade(HWND control, int x, int y, int cx, int cy) {
    if (control != nullptr && ::IsWindow(control))
        ::MoveWindow(control, x, y, cx, cy, TRUE);
}

}  // namespace

CQVUserBlockManagePropertyPage::CQVUserBlockManagePropertyPage() : CPropertyPage(IDD_USER_BLOCK_MANAGE) {}

BOOL CQVUserBlockManagePropertyPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The wrappers must be attached before the steps below colour, place and fill the controls
    // through them.
    m_blockLabel.SubclassWindow(::GetDlgItem(m_hWnd, kManageBlockLabelId));
    m_stockLabel.SubclassWindow(::GetDlgItem(m_hWnd, kManageStockLabelId));
    m_stripBack.SubclassWindow(::GetDlgItem(m_hWnd, kManageStripId));
    m_blockList.SubclassWindow(::GetDlgItem(m_hWnd, kManageBlockListId));
    m_stockList.SubclassWindow(::GetDlgItem(m_hWnd, kManageStockListId));
    for (CStaticEx* label : {&m_blockLabel, &m_stockLabel, &m_stripBack}) {
        label->SetForeColor(kLabelText);
        label->SetBkColor(kLabelBack);
    }
    // The buttons are all created at 0,0, so Layout has to follow to put them in their places.
    CreateButtons();
    Layout();
    m_blockList.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    FillBlocks();
    // Shows a count of 0 for a page without blocks; otherwise the selection below sets the label
    // again by way of ShowBlock.
    SetStockLabel();
    // With no row to select, TRUE leaves the first focus to the dialog manager.
    if (m_blockList.GetItemCount() == 0)
        return TRUE;
    SelectBlockRow(0);
    return FALSE;  // the block list has the focus
}

void CQVUserBlockManagePropertyPage::CreateButtons() {
    for (int i = 0; i < kButtonCount; ++i) {
        CSBitmapButton& button = m_buttons[i];
        button.Create(static_cast<UINT>(kFirstButtonId + i), CRect(0, 0, 18, 18), this);
        button.LoadBitmaps(kButtons[i].normal, kButtons[i].pressed, kButtons[i].hover);
        button.SetTransparent(TRUE);
        button.SetTip(kButtons[i].tip);
        // Above the labels they stand on, which would otherwise take their clicks.
        ::SetWindowPos(button.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void CQVUserBlockManagePropertyPage::Layout() {
    if (m_hWnd == nullptr)
        return;
    CRect r;
    GetClientRect(&r);
    // 23 pixels are taken at the top: a gap of 2, the label row of 20 and 1 more before the lists.
    const int height = r.bottom - r.top - 23;
    MoveIfMade(m_blockLabel.m_hWnd, r.left, r.top + 2, kLeftWidth, 20);
    for (int i = 0; i < 3; ++i)
        MoveIfMade(m_buttons[i].m_hWnd, r.left + kBlockButtonLeft[i], r.top + 3, 18, 18);
    MoveIfMade(m_blockList.m_hWnd, r.left, r.top + 23, kLeftWidth, height);
    // The label fills the space between the block list and the strip. In a client area 600 wide it
    // starts at 152 and is 490 - 152 = 338 wide, ending at 490 where the strip begins. The stock
    // list below starts at 152 too but runs under the strip to the right edge, 448 wide.
    MoveIfMade(m_stockLabel.m_hWnd, r.left + kLeftWidth + 2, r.top + 2, (r.right - kStripWidth) - (r.left + kLeftWidth + 2),
               20);
    MoveIfMade(m_stripBack.m_hWnd, r.right - kStripWidth, r.top + 2, kStripWidth, 20);
    for (int i = 0; i < 6; ++i)
        MoveIfMade(m_buttons[3 + i].m_hWnd, r.right - kStripWidth + kStripButtonLeft[i], r.top + 3, 18, 18);
    MoveIfMade(m_stockList.m_hWnd, r.left + kLeftWidth + 2, r.top + 23, r.right - r.left - kLeftWidth - 2, height);
}

void CQVUserBlockManagePropertyPage::OnSize(UINT type, int cx, int cy) {
    CPropertyPage::OnSize(type, cx, cy);
    Layout();
}

// Only when both types read: a half list would hide the user's other blocks.
void CQVUserBlockManagePropertyPage::FillBlocks() {
    std::vector<std::string> names[2];
    for (int t = 0; t < 2; ++t)
        if (DMS_GetBlockName(kBlockTypes[t], names[t]) != DM_OK)
            return;
    for (int t = 0; t < 2; ++t)
        for (const std::string& name : names[t]) {
            const int row = m_blockList.InsertItem(m_blockList.GetItemCount(), name.c_str());
            // The row keeps its type as an index into kBlockTypes; SelectedBlock and ShowBlock
            // rebuild the block from this index and the row's text.
            m_blockList.SetItemData(row, static_cast<uintptr_t>(t));
        }
}

// Callers take a block with an empty name to mean that no row is selected, and must test for it
// before they go to the store.
CBlockInfo CQVUserBlockManagePropertyPage::SelectedBlock() const {
    const int row = m_blockList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return CBlockInfo();
    const uintptr_t type = m_blockList.GetItemData(row);
    // An index outside the table falls back to 1 instead of reading past its end.
    return CBlockInfo(kBlockTypes[type < 2 ? type : 1], m_blockList.GetItemText(row, 0));
}

std::vector<std::string> CQVUserBlockManagePropertyPage::BlockNames() const {
    std::vector<std::string> names;
    for (int n = 0; n < m_blockList.GetItemCount(); ++n)
        names.push_back(m_blockList.GetItemText(n, 0));
    return names;
}

// Loads nothing itself: the state change raises LVN_ITEMCHANGED, and OnNotify then calls ShowBlock
// for the row.
void CQVUserBlockManagePropertyPage::SelectBlockRow(int row) {
    m_blockList.EnsureVisible(row, FALSE);
    m_blockList.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // The mark is the row from which a later selection with Shift extends.
    m_blockList.SetSelectionMark(row);
    GotoDlgCtrl(&m_blockList);
}

// Compares row numbers, not blocks. Whoever inserts or removes block rows must first set
// m_nCurrentBlock to -1, or a different block under the same number would keep the old members on
// show.
void CQVUserBlockManagePropertyPage::ShowBlock(int row) {
    if (row == m_nCurrentBlock)
        return;
    // Cleared before the store is asked, so a failed read leaves an empty list and a count of 0,
    // not the members of the block shown before.
    ClearStocks();
    m_nCurrentBlock = row;
    if (row >= 0) {
        const uintptr_t type = m_blockList.GetItemData(row);
        std::vector<CSymbolInfo> members;
        if (DMS_GetBlockSymbol(CBlockInfo(kBlockTypes[type < 2 ? type : 1], m_blockList.GetItemText(row, 0)),
                               members) == DM_OK)
            for (const CSymbolInfo& s : members)
                AppendStock(s);
    }
    SetStockLabel();
}

// Adds the row and the symbol together, so that row n stands for m_members[n];
// OnDeleteSelectedStocks depends on this. The label is left to the caller, who may be adding many.
void CQVUserBlockManagePropertyPage::AppendStock(const CSymbolInfo& symbol) {
    std::string name;
    // A symbol without a name still gets its row, with empty text, since leaving it out would
    // shift all later rows against m_members.
    if (DM_GetSymbolName(symbol, name) != DM_OK)
        name.clear();
    m_stockList.InsertItem(m_stockList.GetItemCount(), name.c_str());
    m_members.push_back(symbol);
}

void CQVUserBlockManagePropertyPage::ClearStocks() {
    m_stockList.DeleteAllItems();
    m_members.clear();
}

void CQVUserBlockManagePropertyPage::SetStockLabel() {
    // An int prints as at most 11 characters, so the text fits with room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "股票(%d)", m_stockList.GetItemCount());
    m_stockLabel.SetWindowText(text);
}

bool CQVUserBlockManagePropertyPage::Listed(const CSymbolInfo& symbol) const {
    return std::find(m_members.begin(), m_members.end(), symbol) != m_members.end();
}

// Sends the whole set in one store call and adds rows only if that call succeeds, so after a
// refusal the list stays as it was. The caller sorts out symbols already listed or repeated, and
// updates the label afterwards.
void CQVUserBlockManagePropertyPage::AddStocks(const CBlockInfo& block, const std::vector<CSymbolInfo>& symbols) {
    if (!symbols.empty() && DMS_AddBlockSymbolRelationships(block, symbols) == DM_OK)
        for (const CSymbolInfo& s : symbols)
            AppendStock(s);
}

void CQVUserBlockManagePropertyPage::OnNewBlock() {
    std::string name;
    if (!CreateUserBlock(this, BlockNames(), name))
        return;
    // Makes sure that ShowBlock loads the new row whatever its number is.
    m_nCurrentBlock = -1;
    // Index -1 addresses every row. The old selection has to go first, because SelectedBlock takes
    // the first selected row it meets, which would be the older one.
    m_blockList.SetItemState(-1, 0, LVIS_SELECTED);
    const int row = m_blockList.InsertItem(m_blockList.GetItemCount(), name.c_str());
    // 1 stands for kBlockTypeSelfBlock, the type under which CreateUserBlock stored the block.
    m_blockList.SetItemData(row, 1);
    SelectBlockRow(row);
}

void CQVUserBlockManagePropertyPage::OnDeleteBlock() {
    const int row = m_blockList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    // Taken while the row still exists; its text and item data are gone after DeleteItem.
    const CBlockInfo block = SelectedBlock();
    if (IsProtectedBlockName(block.GetBlockName())) {
        ::MessageBox(m_hWnd, "不能删除系统板块!", nullptr, MB_OK);
        return;
    }
    const std::string question = "你确定删除\"" + block.GetBlockName() + "\"板块吗？";
    if (::MessageBox(m_hWnd, question.c_str(), nullptr, MB_OKCANCEL) != IDOK)
        return;
    if (!DeleteUserBlock(block))
        return;
    m_blockList.DeleteItem(row);
    // The next block may have moved up to this same number, and ShowBlock would then take it for
    // the one already on show.
    m_nCurrentBlock = -1;
    const int count = m_blockList.GetItemCount();
    if (count > 0) {
        // Selects the block that moved into the gap, or the new last one. Of four rows, deleting
        // row 1 selects row 1 again, and deleting row 3 selects row 2.
        SelectBlockRow(row < count ? row : count - 1);
        return;
    }
    // With no block left no selection change will follow, so the stocks have to be cleared by
    // hand.
    ClearStocks();
    SetStockLabel();
}

void CQVUserBlockManagePropertyPage::OnRenameBlock() {
    const int row = m_blockList.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    std::string name;
    // Only the text of the row changes; its type, its number and the members on show stay valid,
    // so nothing is loaded again.
    if (RenameUserBlock(this, SelectedBlock(), BlockNames(), name))
        m_blockList.SetItemText(row, 0, name.c_str());
}

void CQVUserBlockManagePropertyPage::OnAddStock() {
    // The choice comes back as QVRWM_CHANGE_SYMBOL, which WindowProc passes to TakeWizzardSymbol.
    ShowKeyWizzardDialog(m_hWnd, 0);
}

void CQVUserBlockManagePropertyPage::TakeWizzardSymbol(LPARAM lparam) {
    // The message hands the record over to this page; holding it in a unique_ptr frees it on every
    // way out.
    const std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
    if (!record)
        return;
    for (int i = 0; i < record->params.GetCount(); ++i) {
        const CQVParam* param = record->params.GetParam(i);
        if (param == nullptr || param->GetType() != QVPT_SYMBOL)
            continue;
        // The cast rests on the type check above, which must stay in front of it. The symbol is
        // copied out of the record.
        const CSymbolInfo symbol = static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(param)->m_value;
        const CBlockInfo block = SelectedBlock();
        std::string name;
        // The store is written last, after it is known that the symbol is new here, that a block
        // is selected and that the symbol has a name.
        if (!Listed(symbol) && !block.GetBlockName().empty() && DM_GetSymbolName(symbol, name) == DM_OK &&
            DMS_AddBlockSymbolRelationship(block, symbol) == DM_OK) {
            AppendStock(symbol);
            SetStockLabel();
        }
        // The first symbol parameter ends the search, whether or not it was added.
        return;
    }
}

// A row goes only when the store let the member go, so the list never shows less than the block holds.
void CQVUserBlockManagePropertyPage::OnDeleteSelectedStocks() {
    const CBlockInfo block = SelectedBlock();
    if (block.GetBlockName().empty())
        return;
    std::vector<int> rows;
    // The row numbers are collected before anything is removed, since removing rows would disturb
    // the walk over the selection.
    for (int n = m_stockList.GetNextItem(-1, LVNI_SELECTED); n >= 0; n = m_stockList.GetNextItem(n, LVNI_SELECTED))
        rows.push_back(n);
    // Goes from the bottom up, because a removed row moves those below it. With rows 1 and 3
    // selected, removing 1 first would turn 3 into 2; removing 3 first leaves 1 right, in the list
    // as well as in m_members.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const auto row = static_cast<size_t>(*it);
        if (row < m_members.size() && DMS_DeleteBlockSymbolRelationship(block, m_members[row]) == DM_OK) {
            m_stockList.DeleteItem(*it);
            m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(row));
        }
    }
    SetStockLabel();
}

void CQVUserBlockManagePropertyPage::OnDeleteAllStocks() {
    if (::MessageBox(m_hWnd, "你确定删除该板块下所有的股票吗？", nullptr, MB_OKCANCEL) != IDOK)
        return;
    const CBlockInfo block = SelectedBlock();
    if (block.GetBlockName().empty() || DMS_DeleteBlockAllRelationship(block) != DM_OK)
        return;
    ClearStocks();
    SetStockLabel();
}

void CQVUserBlockManagePropertyPage::OnImportText() {
    const CBlockInfo block = SelectedBlock();
    if (block.GetBlockName().empty())
        return;
    CQVImportTextDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    char text[64];
    // Counts everything the dialog returned. Symbols already in the block and repeats are dropped
    // below: of 5 with one listed and one repeated, 3 are added.
    std::snprintf(text, sizeof text, "从文件中导入%d只股票！", static_cast<int>(dialog.m_result.size()));
    ::MessageBox(m_hWnd, text, nullptr, MB_OK);
    std::vector<CSymbolInfo> collected;
    // Checks against the list and against what was collected so far, so a symbol goes in once, at
    // its first place in the input.
    for (const CSymbolInfo& s : dialog.m_result)
        if (!Listed(s) && std::find(collected.begin(), collected.end(), s) == collected.end())
            collected.push_back(s);
    AddStocks(block, collected);
    SetStockLabel();
}

void CQVUserBlockManagePropertyPage::OnImportBlockFile() {
    CFileDialog files(TRUE, "SBS", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kBlockFileFilter, this);
    if (files.DoModal() != IDOK) {
        SetStockLabel();
        return;
    }
    BlockTextReadResult read;
    if (!ReadBlockTextFile(files.GetPathName(), read))
        return;
    std::vector<CSymbolInfo> collected;
    std::string name;
    // Symbols whose name cannot be found are left out as well. The name itself is not used;
    // AppendStock asks for it again.
    for (const CSymbolInfo& s : read.symbols)
        if (!Listed(s) && std::find(collected.begin(), collected.end(), s) == collected.end() &&
            DM_GetSymbolName(s, name) == DM_OK)
            collected.push_back(s);
    const CBlockInfo block = SelectedBlock();
    if (block.GetBlockName().empty())
        return;
    AddStocks(block, collected);
    SetStockLabel();
}

// The save dialog asks before an existing file is replaced; the file is replaced whole or not at all.
void CQVUserBlockManagePropertyPage::OnExportBlockFile() {
    CFileDialog files(FALSE, "SBS", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kBlockFileFilter, this);
    if (files.DoModal() != IDOK)
        return;
    // Writes the members on show, in the order of their rows, without asking the store again.
    WriteBlockTextFile(files.GetPathName(), m_members);
}

BOOL CQVUserBlockManagePropertyPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    if (HIWORD(wparam) == BN_CLICKED && id >= kFirstButtonId && id < kFirstButtonId + kButtonCount) {
        using Command = void (CQVUserBlockManagePropertyPage::*)();
        // In the order of kButtons: id 10004 gives index 3 and so OnAddStock. A new button needs
        // its place in both tables and in Layout.
        static constexpr Command kCommands[kButtonCount] = {
            &CQVUserBlockManagePropertyPage::OnNewBlock,          &CQVUserBlockManagePropertyPage::OnDeleteBlock,
            &CQVUserBlockManagePropertyPage::OnRenameBlock,       &CQVUserBlockManagePropertyPage::OnAddStock,
            &CQVUserBlockManagePropertyPage::OnDeleteSelectedStocks, &CQVUserBlockManagePropertyPage::OnDeleteAllStocks,
            &CQVUserBlockManagePropertyPage::OnImportText,        &CQVUserBlockManagePropertyPage::OnImportBlockFile,
            &CQVUserBlockManagePropertyPage::OnExportBlockFile,
        };
        (this->*kCommands[id - kFirstButtonId])();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wparam, lparam);
}

BOOL CQVUserBlockManagePropertyPage::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header->idFrom == kManageBlockListId && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
        // Reacts only when a row goes from unselected to selected. Moving from row 1 to row 2 also
        // reports row 1 losing its selection, and focus changes come the same way; neither may
        // load anything.
        if ((change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0 &&
            (change->uOldState & LVIS_SELECTED) == 0 && change->iItem >= 0)
            ShowBlock(change->iItem);
        return TRUE;
    }
    return CPropertyPage::OnNotify(wparam, lparam, result);
}

LRESULT CQVUserBlockManagePropertyPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == QVRWM_CHANGE_SYMBOL) {
        TakeWizzardSymbol(lparam);
        return 0;
    }
    // Records of a block or an indicator chosen in the wizard: of no use here, but the page's to free.
    if (message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_PARAM || message == QVRWM_CHANGE_VIEW ||
        message == QVRWM_INSERT_DELETE_VIEW) {
        // The returned owner is dropped at once, and the record is freed with it.
        TakeOwned<tagQVMessageStr>(lparam);
        return 0;
    }
    return CPropertyPage::WindowProc(message, wparam, lparam);
}
