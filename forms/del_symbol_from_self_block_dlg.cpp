// The remove-from-blocks dialog.
#include "forms/internal/del_symbol_from_self_block_dlg.h"

#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/input_string_dlg.h"

namespace {

// Lists the user blocks that hold one symbol, each with a check box, and takes the symbol out of
// the checked ones. OnInitDialog fills the list from the store; OnCommand routes the buttons to
// OnRemove and CheckAll. The list rows are the working state: OnRemove reads block names back from
// them and deletes a row once the store has accepted the removal.
constexpr int kDelBlockListId = 1030;
constexpr int kDelRemoveId = 1031;
constexpr int kDelCheckAllId = 1035;
constexpr int kDelCheckNoneId = 1036;

}  // namespace

CQVDelSymbolFromSelfBlockDlg::CQVDelSymbolFromSelfBlockDlg(CWnd* parent, const CSymbolInfo& symbol)
    : CDialog(IDD_DEL_SYMBOL_FROM_SELF_BLOCK, parent), m_symbol(symbol) {}

BOOL CQVDelSymbolFromSelfBlockDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!AttachFormsCaption(m_title, this))
        return TRUE;
    m_list.SubclassWindow(::GetDlgItem(m_hWnd, kDelBlockListId));
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    std::string name;
    if (DM_GetSymbolName(m_symbol, name) != DM_OK)
        name.clear();
    SetWindowText(("[" + name + "]在下列自定义板块中").c_str());
    std::vector<CBlockInfo> blocks;
    DMS_GetSymbolBlock(m_symbol, blocks, DMS_BLOCK_SELF_BLOCK);
    for (size_t n = 0; n < blocks.size(); ++n) {
        const int row = m_list.InsertItem(static_cast<int>(n), blocks[n].GetBlockName().c_str());
        // Rows start checked, so pressing the remove button at once asks for removal from every
        // listed block.
        m_list.SetCheck(row, TRUE);
    }
    return TRUE;
}

// From the bottom up, so that deleting a row leaves the rows still to visit where they were.
void CQVDelSymbolFromSelfBlockDlg::OnRemove() {
    for (int row = m_list.GetItemCount() - 1; row >= 0; --row) {
        if (!m_list.GetCheck(row))
            continue;
        const std::string name = m_list.GetItemText(row, 0);
        if (DMS_DeleteBlockSymbolRelationship(CBlockInfo(kBlockTypeSelfBlock, name), m_symbol) != DM_OK) {
            ::MessageBox(m_hWnd, ("删除\"" + name + "\"板块发生错误！").c_str(), nullptr, MB_OK);
            // Stops at the first refusal: checked rows below this one are already gone from store
            // and list, while this row and those above it stay.
            return;
        }
        m_list.DeleteItem(row);
    }
}

void CQVDelSymbolFromSelfBlockDlg::CheckAll(BOOL check) {
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        m_list.SetCheck(row, check);
}

BOOL CQVDelSymbolFromSelfBlockDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    // When the caption could not be attached, OnInitDialog returned before m_list got its window,
    // so the buttons go on to CDialog instead of to a list without a window.
    if (HIWORD(wparam) == BN_CLICKED && m_list.m_hWnd) {
        switch (LOWORD(wparam)) {
            case kDelRemoveId: OnRemove(); return TRUE;
            case kDelCheckAllId: CheckAll(TRUE); return TRUE;
            case kDelCheckNoneId: CheckAll(FALSE); return TRUE;
            default: break;
        }
    }
    return CDialog::OnCommand(wparam, lparam);
}
