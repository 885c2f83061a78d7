// The quote board's row and header menus, the user-block commands (row drag, the Delete key) and
// the limit-up signal blocks.
#include <memory>
#include <utility>

#include "board/qv_board.h"
#include "board/quote_column_set.h"
#include "board/signal_blocks.h"
#include "feed/dms_api.h"
#include "feed/session/messages/data_events.h"
#include "forms/forms_functions.h"
#include "include/qv_dyncmd.h"
#include "include/qv_param.h"
#include "platform/controls/dialog.h"
#include "platform/afx/frame_wnd.h"
#include "platform/controls/menu.h"
#include "util/dyn_cmd_man.h"
#include "util/settings_functions.h"

namespace {

using BlockAdd = CQVTDynCmd<CBlockInfo, 1>;
using BlockRemove = CQVTDynCmd<CBlockInfo, 2>;
using BlockShow = CQVTDynCmd<CBlockInfo, 3>;
using ColumnChoice = CQVTDynCmd<std::pair<unsigned short, long>, 1>;

const char kDeleteFailed[] = "删除板块信息错误！";
const char kInsertFailed[] = "插入板块信息错误！";

// A popup whose items the caller appends; it goes into the parent, greyed when left empty.
class CSubMenu {
public:
    CSubMenu() { m_menu.CreatePopupMenu(); }
    void Append(UINT flags, int id, const std::string& text) {
        m_menu.AppendMenu(MF_STRING | flags, static_cast<UINT_PTR>(id), text.c_str());
        ++m_count;
    }
    // Detach hands the popup's handle to the parent menu, so m_menu's destructor no longer
    // destroys it. The object is spent afterwards: call this once, after the last Append.
    void AttachTo(CMenu& parent, const std::string& title) {
        parent.AppendMenu(MF_POPUP | (m_count == 0 ? MF_GRAYED : 0), reinterpret_cast<UINT_PTR>(m_menu.Detach()),
                          title.c_str());
    }

private:
    CMenu m_menu;
    // Counts greyed items too: a submenu whose items are all greyed can still be opened, and only
    // one without items is greyed itself.
    int m_count = 0;
};

// Compares names only, not block types. That is enough for its caller, which passes a list already
// limited to self-symbol blocks.
bool HasBlockNamed(const std::vector<CBlockInfo>& blocks, const std::string& name) {
    for (const CBlockInfo& b : blocks)
        if (b.GetBlockName() == name)
            return true;
    return false;
}

// Wraps a block as the one parameter of a view change. RunRowCommand gives it to SendChangeParam,
// the other callers to this board's own ChangeParam.
CQVParamSet BlockParam(const CBlockInfo& block) {
    CQVParamSet params;
    params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(block));
    return params;
}

}  // namespace

// ---- row menu ----

bool CQVBoard::TrackRowMenu(int row, POINT point) {
    CSymbolInfo symbol;
    if (!m_sheet.GetSafeHwnd() || !RowSymbol(row, symbol))
        return false;
    CQVDynCmdMan commands;  // freed with the menu, at the end of this call
    // Ids start at 1 because TrackPopupMenu returns 0 when nothing is chosen. One counter serves
    // the whole menu, so the ids of dynamic and fixed items cannot collide. With two watch lists,
    // one of them holding the symbol, a user block and one related block: 1 and 2 add, 3 removes,
    // 4, 5 and 6 are the fixed commands, 7 shows the related block.
    int next = 1;
    CMenu menu;
    menu.CreatePopupMenu();

    std::vector<std::string> names;
    DMS_GetBlockName(kBlockTypeSelfSymbol, names);
    std::vector<CBlockInfo> watched;
    DMS_GetSymbolBlock(symbol, watched, DMS_BLOCK_SELF_SYMBOL);
    CSubMenu add;
    for (const std::string& name : names) {
        // A list that already holds the symbol is greyed but still takes an id and a command,
        // which keeps menu and commands in step.
        add.Append(HasBlockNamed(watched, name) ? MF_GRAYED : 0, next, name);
        commands.AddCmd(new BlockAdd(next++, CBlockInfo(kBlockTypeSelfSymbol, name)));
    }
    add.AttachTo(menu, "加入自选股");

    CSubMenu remove;
    for (const CBlockInfo& block : watched) {
        remove.Append(0, next, block.GetBlockName());
        commands.AddCmd(new BlockRemove(next++, block));
    }
    remove.AttachTo(menu, "从自选股删除");

    menu.AppendMenu(MF_SEPARATOR);
    const int add_to_block = next++;
    menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(add_to_block), "加入到板块股");
    // Stays 0 unless the board shows a user block. The chosen id is above 0 by the time it is
    // compared, so the absent item can never match.
    int remove_current = 0;
    if (m_bUserBlock) {
        remove_current = next++;
        menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(remove_current), "从当前板块中删除");
    }
    const int remove_from_block = next++;
    menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(remove_from_block), "从板块中删除");

    menu.AppendMenu(MF_SEPARATOR);
    std::vector<CBlockInfo> related;
    DMS_GetSymbolBlock(symbol, related, DMS_BLOCK_SYSTEM | DMS_BLOCK_SELF_BLOCK);
    CSubMenu show;
    for (const CBlockInfo& block : related) {
        show.Append(0, next, "[" + block.GetBlockType() + "]" + block.GetBlockName());
        commands.AddCmd(new BlockShow(next++, block));
    }
    show.AttachTo(menu, "板块联想");

    // The point arrives in the sheet's client coordinates, while TrackPopupMenu wants screen
    // coordinates.
    m_sheet.ClientToScreen(&point);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND, so the
    // choice is handled here while the commands still exist.
    const int chosen = static_cast<int>(
        menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, point.x, point.y, this));
    if (chosen <= 0)
        return false;
    HWND parent = GetFrameWnd() ? GetFrameWnd()->GetSafeHwnd() : nullptr;
    if (chosen == add_to_block) {
        // Takes the selected rows, unlike the removal dialog below, which gets only the clicked
        // row's symbol.
        std::vector<CSymbolInfo> symbols;
        CSymbolInfo selected;
        for (int n = 0; n < m_sheet.GetSelectedItemCount(); ++n)
            if (RowSymbol(m_sheet.GetSelectedItem(n), selected))
                symbols.push_back(selected);
        ShowAddSeflBlockDialog(parent, symbols);
    } else if (chosen == remove_from_block) {
        ShowDelSymbolFromSelfBlockDlg(parent, symbol);
    } else if (chosen == remove_current) {
        // A copy, so that the deletions and the reload after them name the same block whatever
        // happens to m_curBlock meanwhile.
        const CBlockInfo current = m_curBlock;
        CSymbolInfo selected;
        for (int n = 0; n < m_sheet.GetSelectedItemCount(); ++n)
            if (RowSymbol(m_sheet.GetSelectedItem(n), selected))
                DMS_DeleteBlockSymbolRelationship(current, selected);
        ChangeParam(nullptr, BlockParam(current));
    } else {
        RunRowCommand(row, symbol, chosen, commands);
    }
    return true;
}

// Runs a choice from one of the three submenus. The id finds the command, its type number picks
// the case, and the dynamic_cast confirms the class before the block is read. Adding and removing
// end in recolouring the name, since membership may have changed; showing a block leaves the row
// as it was.
void CQVBoard::RunRowCommand(int row, const CSymbolInfo& symbol, int command, const CQVDynCmdMan& commands) {
    CQVBaseDynCmd* cmd = commands.GetCmd(command);
    CQVSQuoteItem* item = m_sheet.QuoteRow(row);
    if (!cmd || !item)
        return;
    switch (cmd->GetType()) {
        case 1:
            if (auto* a = dynamic_cast<BlockAdd*>(cmd))
                DMS_AddBlockSymbolRelationship(a->m_value, symbol);
            break;
        case 2:
            if (auto* r = dynamic_cast<BlockRemove*>(cmd)) {
                const bool removed = DMS_DeleteBlockSymbolRelationship(r->m_value, symbol) == DM_OK;
                // The row goes only when the store confirmed the removal and the board's caption
                // is that block's name. Taken off another list, the symbol stays on the board and
                // is just recoloured.
                if (removed && r->m_value.GetBlockName() == GetCaption()) {
                    RemoveRow(row);
                    // Returns at once because item belonged to the row just deleted and must not
                    // reach ColourName or RedrawRow.
                    return;
                }
            }
            break;
        case 3:
            if (auto* s = dynamic_cast<BlockShow*>(cmd))
                SendChangeParam(BlockParam(s->m_value));
            return;
        default:
            return;
    }
    ColourName(*item, symbol);
    m_sheet.RedrawRow(item);
}

void CQVBoard::RemoveRow(int row) {
    m_sheet.DeleteItem(row);
    // Deleting a row moves up those below it, so the stored visible rows are read again before
    // anything uses them.
    m_vecVisibleRows = m_sheet.GetVisibleRows();
    m_sheet.Invalidate();
}

// ---- header menu ----

bool CQVBoard::TrackHeaderMenu(int column, POINT point) {
    // Fixed columns can be neither deleted nor replaced: with 2 fixed columns out of 10, only
    // indexes 2 to 9 get a menu.
    if (!m_sheet.GetSafeHwnd() || column < m_sheet.GetFixedColumnCount() || column >= m_sheet.GetColumnCount())
        return false;
    const std::string clicked = m_sheet.GetColumnText(column);
    CQVDynCmdMan commands;
    int next = 1;
    CMenu menu;
    menu.CreatePopupMenu();
    CQVAttrTreeNode* groups = QVS_GetKey("QuoteView", "ItemNo");
    // Each child key is one submenu, titled with the key's name. If the setting is absent the loop
    // does not run and only the two fixed commands remain.
    for (CQVAttrTreeNode* key = groups ? QVS_GetKeyFirstChild(groups) : nullptr; key; key = QVS_GetKeySibling(key)) {
        const std::string items = QVS_GetStringAttr(key, "Items", "");
        if (items.empty())
            continue;
        CSubMenu group;
        for (const tagQuoteColumnDef& def : ParseQuoteColumnSet(items)) {
            const std::string name = QV_GetItemNoShortName(def.item);
            group.Append(name == clicked ? MF_GRAYED : 0, next, name);
            // The command carries the item and its configured width, so RunHeaderCommand can
            // insert the column without parsing the settings again.
            commands.AddCmd(new ColumnChoice(next++, {def.item, def.width}));
        }
        group.AttachTo(menu, QVS_GetKeyName(key));
    }
    const int delete_column = next++;
    menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(delete_column), "删除栏位");
    const int restore = next++;
    menu.AppendMenu(MF_STRING, static_cast<UINT_PTR>(restore), "恢复默认栏位");

    m_sheet.ClientToScreen(&point);
    const int chosen = static_cast<int>(
        menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, point.x, point.y, this));
    if (chosen <= 0)
        return false;
    if (chosen == delete_column)
        m_sheet.DeleteColumn(column);
    else if (chosen == restore)
        RestoreDefaultColumns();
    else
        RunHeaderCommand(column, chosen, commands);
    return true;
}

void CQVBoard::RunHeaderCommand(int column, int command, const CQVDynCmdMan& commands) {
    // An id without a command gives a null pointer, which dynamic_cast passes on as null, so one
    // check covers both an unknown id and a wrong type.
    auto* choice = dynamic_cast<ColumnChoice*>(commands.GetCmd(command));
    if (!choice)
        return;
    const uint16_t item = choice->m_value.first;
    const std::string name = QV_GetItemNoShortName(item);
    if (name.empty())
        return;
    // An item already on the board is moved to the clicked position, not inserted a second time.
    // Its slot and the request items need no change then.
    const int shown = m_sheet.FindItemColumn(item);
    if (shown >= 0) {
        m_sheet.MoveColumn(shown, column);
        return;
    }
    m_sheet.InsertColumn(column, name, 1, static_cast<int>(choice->m_value.second), item);
    // The order matters: the new item gets its slot and enters the request items before the
    // visible rows are read, and colouring follows the reading.
    quote_item_slots::Register(item);
    RebuildRequestItems();
    ReadVisibleRows(true);
    ColourVisibleRows();
    m_sheet.RedrawClient();
}

// The item slots stay as they are: rows of other boards keep their values by them.
void CQVBoard::RestoreDefaultColumns() {
    if (!m_sheet.GetSafeHwnd())
        return;
    ResetView(true);
    // A caption containing "指数" selects the index column set, any other caption the stock set.
    const char* set = GetCaption().find("指数") != std::string::npos ? "default_index" : "default_stock";
    AppendColumns(QVS_GetStringAttr(QVS_GetKey("QuoteView", "Set"), set, ""));
    RebuildRequestItems();
    RefreshVisibleRows();
    ColourVisibleRows();
}

// ---- user blocks ----

bool CQVBoard::WriteBlockOrder() {
    if (!m_bUserBlock || m_curBlock.GetBlockName().empty())
        return false;
    // Read before the deletion, as this is the only copy from which the old members can be
    // restored.
    std::vector<CSymbolInfo> before;
    DMS_GetBlockSymbol(m_curBlock, before);
    if (DMS_DeleteBlockAllRelationship(m_curBlock) != DM_OK) {
        MessageBox(m_hWnd, kDeleteFailed, "", MB_OK);
        return false;
    }
    std::vector<CSymbolInfo> rows;
    CSymbolInfo symbol;
    for (int row = 0; row < m_sheet.GetItemCount(); ++row)
        if (RowSymbol(row, symbol))
            rows.push_back(symbol);
    if (DMS_AddBlockSymbolRelationships(m_curBlock, rows) != DM_OK) {
        // The block is never left empty or partial: the old members go back first.
        DMS_DeleteBlockAllRelationship(m_curBlock);
        DMS_AddBlockSymbolRelationships(m_curBlock, before);
        MessageBox(m_hWnd, kInsertFailed, "", MB_OK);
        return false;
    }
    return true;
}

// Removes the first selected row only, even when several are selected. The store is changed before
// the grid, so a refused deletion leaves both alike.
bool CQVBoard::DeleteSelectedMember() {
    if (!m_bUserBlock || !m_sheet.GetSafeHwnd() || m_sheet.GetSelectedItemCount() == 0)
        return false;
    const int row = m_sheet.GetSelectedItem(0);
    if (!m_sheet.ItemIsVisible(row))
        return false;
    CSymbolInfo symbol;
    // The store is asked only when the block has a name and the row a symbol; otherwise there is
    // no membership to delete and just the row goes.
    if (!m_curBlock.GetBlockName().empty() && RowSymbol(row, symbol) &&
        DMS_DeleteBlockSymbolRelationship(m_curBlock, symbol) != DM_OK) {
        MessageBox(m_hWnd, kDeleteFailed, "", MB_OK);
        return false;  // the row stays with its member
    }
    RemoveRow(row);
    return true;
}

// ---- signal blocks ----

void CQVBoard::AddSignalRecords(const CSymbolInfo& signal, const qvb::recordset& records, bool rebuild) {
    // The records enter the signal blocks first, whether or not the grid exists or shows any of
    // the symbols.
    const board_signals::tagSignalAdded added = board_signals::AddRecords(signal.service_id, records);
    // -1 when there is no window or no name column; the loop then recolours nothing.
    const int name_column = m_sheet.GetSafeHwnd() ? m_sheet.FindItemColumn(kQuoteItemName) : -1;
    for (const CSymbolInfo& member : added.kind0) {
        CQVSQuoteItem* row = m_sheet.FindSymbolRow(member);
        if (!row || name_column < 0)
            continue;
        row->SetGridTextColor(name_column, m_theme.text);
        m_sheet.RedrawRow(row);
    }
    const int kind = board_signals::KindOfBlock(m_curBlock);
    // kinds holds one bit per kind that gained members. A board on kind 1 tests bit value 2, so
    // kinds = 5 (kinds 0 and 2) does not reload it. The kind >= 0 test must come first, as
    // shifting by a negative count is undefined.
    if (rebuild && kind >= 0 && (added.kinds & (1u << kind)))
        ChangeParam(nullptr, BlockParam(m_curBlock));
}
