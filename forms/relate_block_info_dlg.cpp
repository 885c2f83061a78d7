// The related-blocks window.
#include "forms/internal/relate_block_info_dlg.h"

#include <memory>
#include <string>

#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "forms/internal/forms_module.h"
#include "include/qv_param.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/win_app.h"
#include "util/auto_dll_resource.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace {

// OnInitDialog subclasses the list by this id and OnNotify compares against it, so it has to agree
// with the dialog template.
constexpr int kRelateListId = 7004;
constexpr int kLinkedBoxId = 1006;
constexpr unsigned char kEveryBlockType = DMS_BLOCK_SYSTEM | DMS_BLOCK_SELF_SYMBOL | DMS_BLOCK_SELF_BLOCK;

// The receiver owns the record and frees it. The window signs it: a change without a sender is
// taken for the user's own pick, and the quote board answers that by leaving for the intraday
// layout; receivers only ever compare senders.
void SendRecord(HWND target, UINT message, CWnd* sender, CQVParamSet params) {
    auto record = std::make_unique<tagQVMessageStr>();
    // The cast only fits the pointer to the record's field. This window is no CView, so the value
    // serves as an identity and must not be used to call view methods.
    record->sender = reinterpret_cast<CView*>(sender);
    record->params = std::move(params);
    ::SendMessage(target, message, 0, reinterpret_cast<LPARAM>(record.release()));
}

}  // namespace

CQVRelateBlockInfoDlg::CQVRelateBlockInfoDlg() : CDialog(IDD_RELATE_BLOCK_INFO, nullptr) {}

BOOL CQVRelateBlockInfoDlg::OnInitDialog() {
    // Created once and initialised later: the templates' library holds for this stretch too.
    CQVAutoDllResource resources(AfxGetResourceHandle(), FormsModuleHandle());
    CDialog::OnInitDialog();
    // m_list has to be attached to the template's control before the style and column calls below,
    // which go through its handle.
    m_list.SubclassWindow(::GetDlgItem(m_hWnd, kRelateListId));
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, "板块名称", LVCFMT_CENTER, 200);
    m_list.InsertColumn(1, "板块类别", LVCFMT_CENTER, 100);
    m_list.InsertColumn(2, "品种数", LVCFMT_CENTER, 60);
    ::CheckDlgButton(m_hWnd, kLinkedBoxId, BST_CHECKED);
    return TRUE;
}

// The check box itself holds the state, so there is no flag to keep in step with it.
bool CQVRelateBlockInfoDlg::Linked() const {
    return ::IsDlgButtonChecked(m_hWnd, kLinkedBoxId) == BST_CHECKED;
}

// The symbol is remembered even while the box is unchecked. Checking it again can then show the
// latest symbol, not the one last displayed.
void CQVRelateBlockInfoDlg::ShowSymbol(const CSymbolInfo& symbol) {
    if (symbol.service_id == 0 && symbol.symbol_id.empty())
        return;
    m_symbol = symbol;
    if (Linked())
        Refresh();
}

// Rebuilds the title, m_blocks and the rows together, because OpenBlock later finds a block by its
// row.
void CQVRelateBlockInfoDlg::Refresh() {
    std::string name;
    // Without a name the title still shows the bare id in brackets.
    if (DM_GetSymbolName(m_symbol, name) != DM_OK)
        name.clear();
    SetWindowText((name + "(" + m_symbol.symbol_id + ")所属板块").c_str());
    m_list.DeleteAllItems();
    m_blocks.clear();
    DMS_GetSymbolBlock(m_symbol, m_blocks, kEveryBlockType);
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const int row = m_list.InsertItem(static_cast<int>(i), m_blocks[i].GetBlockName().c_str());
        m_list.SetItemText(row, 1, m_blocks[i].GetBlockType().c_str());
        // The item data repeats the index into m_blocks, but OpenBlock uses the row number
        // directly, so the rows must stay in the order of m_blocks.
        m_list.SetItemData(row, i);
        std::vector<CSymbolInfo> members;
        // A block whose members can't be read is still listed, with a count of 0.
        if (DMS_GetBlockSymbol(m_blocks[i], members) != DM_OK)
            members.clear();
        m_list.SetItemText(row, 2, std::to_string(members.size()).c_str());
    }
}

// The window is hidden, not ended, so its rows, its check box and m_symbol are kept for the next
// showing.
void CQVRelateBlockInfoDlg::OnCancel() {
    ShowWindow(SW_HIDE);
}

void CQVRelateBlockInfoDlg::OpenBlock() {
    const int a = m_list.GetSelectionMark();
    CWnd* main = AfxGetMainWnd();
    // The selection mark is -1 when there is none. The upper bound keeps a mark beyond the current
    // blocks from indexing m_blocks.
    if (a < 0 || static_cast<size_t>(a) >= m_blocks.size() || main == nullptr || !::IsWindow(main->m_hWnd))
        return;
    CQVParamSet layout;
    layout.Add(new TQVParam<std::string, QVPT_LAYOUT>("系统分类报价"));
    // The layout goes first. SendMessage returns after the main window has handled it, so the
    // block and symbol sent next meet the outcome of that change.
    SendRecord(main->m_hWnd, QVRWM_CHANGE_LAYOUT, this, std::move(layout));
    CQVParamSet params;
    params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(m_blocks[static_cast<size_t>(a)]));
    params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(m_symbol));
    SendRecord(main->m_hWnd, QVRWM_CHANGE_PARAM, this, std::move(params));
}

BOOL CQVRelateBlockInfoDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kLinkedBoxId && HIWORD(wparam) == BN_CLICKED) {
        // Linking again brings the list up to date with the symbol remembered meanwhile.
        // ShowSymbol does nothing if none has been given yet.
        if (Linked())
            ShowSymbol(m_symbol);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

BOOL CQVRelateBlockInfoDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // The double click carries no row to OpenBlock, which goes by the list's selection mark.
    if (header->idFrom == kRelateListId && header->code == NM_DBLCLK) {
        OpenBlock();
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}
