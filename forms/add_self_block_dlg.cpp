// The add-to-block dialog: its block list and the three block buttons.
#include "forms/internal/add_self_block_dlg.h"

#include "feed/dms_api.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/input_string_dlg.h"
#include "forms/internal/user_block_commands.h"

namespace {

// These ids have to match the controls in the IDD_ADD_SELF_BLOCK template; OnCommand and OnNotify
// tell the controls apart by them.
constexpr int kBlockListId = 1026;
constexpr int kNewBlockId = 4;
constexpr int kDeleteBlockId = 5;
constexpr int kRenameBlockId = 6;

}  // namespace

CQVAddSelfBlockDlg::CQVAddSelfBlockDlg(CWnd* parent) : CDialog(IDD_ADD_SELF_BLOCK, parent) {}

BOOL CQVAddSelfBlockDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Leaving here keeps m_list unattached, which is why OnCommand and OnOK test its m_hWnd first.
    if (!AttachFormsCaption(m_title, this))
        return TRUE;
    SetWindowText(m_strTitle.c_str());
    m_list.SubclassWindow(::GetDlgItem(m_hWnd, kBlockListId));
    m_list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
    std::vector<std::string> names;
    DMS_GetBlockName(kBlockTypeSelfBlock, names);
    for (size_t n = 0; n < names.size(); ++n)
        m_list.InsertItem(static_cast<int>(n), names[n].c_str());
    // TRUE lets the dialog manager place the focus; FALSE below keeps the focus SelectRow has set.
    if (m_list.GetItemCount() == 0)
        return TRUE;
    SelectRow(0);
    return FALSE;  // the list has the focus
}

// The row must exist: callers pass a fresh insert or an index checked against the count.
void CQVAddSelfBlockDlg::SelectRow(int row) {
    m_list.EnsureVisible(row, FALSE);
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetSelectionMark(row);
    GotoDlgCtrl(&m_list);
}

// Reads the control, not the store, so names added, renamed or deleted while the dialog is open
// are reflected.
std::vector<std::string> CQVAddSelfBlockDlg::ListedNames() const {
    std::vector<std::string> names;
    for (int n = 0; n < m_list.GetItemCount(); ++n)
        names.push_back(m_list.GetItemText(n, 0));
    return names;
}

void CQVAddSelfBlockDlg::OnNewBlock() {
    std::string name;
    if (!CreateUserBlock(this, ListedNames(), name))
        return;
    // Selects the index InsertItem returns, since a sorting list may not put the row at the end.
    SelectRow(m_list.InsertItem(m_list.GetItemCount(), name.c_str()));
}

void CQVAddSelfBlockDlg::OnRenameBlock() {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    std::string name;
    // The names passed still include the block's current one; the row's text changes only once the
    // rename has succeeded.
    if (RenameUserBlock(this, CBlockInfo(kBlockTypeSelfBlock, m_list.GetItemText(row, 0)), ListedNames(), name))
        m_list.SetItemText(row, 0, name.c_str());
}

// Deletes without asking, but never a block that other parts of the system keep their lists in.
void CQVAddSelfBlockDlg::OnDeleteBlock() {
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    const std::string name = m_list.GetItemText(row, 0);
    if (IsProtectedBlockName(name)) {
        ::MessageBox(m_hWnd, "不能删除系统板块!", nullptr, MB_OK);
        return;
    }
    if (!DeleteUserBlock(CBlockInfo(kBlockTypeSelfBlock, name)))
        return;
    m_list.DeleteItem(row);
    const int count = m_list.GetItemCount();
    // The selection stays at the same index, or moves to the new last row. Of three rows, deleting
    // row 1 selects 1 again, while deleting row 2 leaves a count of 2 and selects 1.
    if (count > 0)
        SelectRow(row < count ? row : count - 1);
}

// With no row selected the dialog still closes and m_chosen keeps its earlier value. The row is
// read before the base call ends the dialog.
void CQVAddSelfBlockDlg::OnOK() {
    const int row = m_list.m_hWnd ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row >= 0)
        m_chosen = CBlockInfo(kBlockTypeSelfBlock, m_list.GetItemText(row, 0));
    CDialog::OnOK();
}

BOOL CQVAddSelfBlockDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (HIWORD(wparam) == BN_CLICKED && m_list.m_hWnd) {
        switch (LOWORD(wparam)) {
            case kNewBlockId: OnNewBlock(); return TRUE;
            case kDeleteBlockId: OnDeleteBlock(); return TRUE;
            case kRenameBlockId: OnRenameBlock(); return TRUE;
            default: break;
        }
    }
    return CDialog::OnCommand(wparam, lparam);
}

BOOL CQVAddSelfBlockDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // A double click accepts the selected row just as OK does; with nothing selected it is
    // swallowed and the dialog stays open.
    if (header->idFrom == kBlockListId && header->code == NM_DBLCLK) {
        if (m_list.GetNextItem(-1, LVNI_SELECTED) >= 0)
            OnOK();
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}
