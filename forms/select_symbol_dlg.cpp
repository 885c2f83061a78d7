// The symbol picker: its tabs of sources, the group and symbol lists with texts given on
// request, OK and "全选", and the keyboard wizard opened by typing.
#include "forms/internal/select_symbol_dlg.h"

#include <cstdio>
#include <memory>

#include "base/item_rw.h"
#include "base/recordset.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/input_string_dlg.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "util/message_records.h"
#include "util/view_messages.h"

namespace {

constexpr int kTabsId = 7003;
constexpr int kGroupListId = 7004;
constexpr int kSymbolListId = 7005;
constexpr int kSelectAllId = 1035;
constexpr int kGroupImage = 0;
constexpr int kSymbolImage = 2;
constexpr size_t kRowTextBytes = 20;
constexpr uint16_t kItemSymbolName = 2020;

// The high bit of GetKeyState means the key is down, as of the message being handled and not of
// this very moment.
bool Held(int key) {
    return (::GetKeyState(key) & 0x8000) != 0;
}

}  // namespace

CQVSelectSymbolDlg::CQVSelectSymbolDlg(CWnd* parent, int multiple)
    : CDialog(IDD_SELECT_SYMBOL, parent), m_nMultiple(multiple) {}

// Cuts a text to at most kRowTextBytes without splitting a two-byte character. One single byte
// followed by ten two-byte characters makes 21 bytes: end moves 1, 3 and so on to 19, the next
// step would reach 21, and the result keeps 19 bytes.
std::string CQVSelectSymbolDlg::RowText(const std::string& text) {
    size_t end = 0;
    while (end < text.size()) {
        // A byte of 0x80 or more takes the next byte with it. As the last byte of the text it
        // counts as one, so end can't pass the size.
        const size_t next = end + (static_cast<unsigned char>(text[end]) >= 0x80 && end + 1 < text.size() ? 2 : 1);
        if (next > kRowTextBytes)
            break;
        end = next;
    }
    return text.substr(0, end);
}

bool CQVSelectSymbolDlg::OpensKeyWizzard(UINT key, bool shift, bool alt, bool ctrl) {
    // Refusing these first leaves shortcuts to the dialog: Ctrl+A arrives as key 65, which the
    // letter range below would otherwise accept. Shift alone does not refuse a key.
    if (alt || ctrl)
        return false;
    // 112 to 122 are the function keys F1 to F11, not characters.
    return (key >= 48 && key <= 57) || (key >= 65 && key <= 90) || (key >= 97 && key <= 111) || key == 42 ||
           key == 63 || key == 96 || key == 229 || (key == 191 && shift);
}

BOOL CQVSelectSymbolDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!AttachFormsCaption(m_title, this))
        return TRUE;  // the lists stay empty
    // The three members take over controls the template has already created. This must come before
    // they are used below.
    m_tabs.SubclassWindow(::GetDlgItem(m_hWnd, kTabsId));
    m_groupList.SubclassWindow(::GetDlgItem(m_hWnd, kGroupListId));
    m_symbolList.SubclassWindow(::GetDlgItem(m_hWnd, kSymbolListId));
    if (!m_strTitle.empty())
        SetWindowText(m_strTitle.c_str());
    // The list takes several rows once LVS_SINGLESEL is removed. For other values of m_nMultiple
    // the style is left as the template has it, and the button that selects every row is hidden.
    if (m_nMultiple == 1)
        m_symbolList.ModifyStyle(LVS_SINGLESEL, 0);
    else
        ::ShowWindow(::GetDlgItem(m_hWnd, kSelectAllId), SW_HIDE);
    // kGroupImage and kSymbolImage are positions in this strip of 16-pixel pictures, with white as
    // the transparent colour. It must exist before SetImageList hands it to the two lists.
    m_images.Create(IDB_SELECT_SYMBOL_IMAGES, 16, 1, RGB(255, 255, 255));

    // Tab 0 is the built-in one, so block type k sits on tab k + 1. OnTabChanged takes the one off
    // again.
    m_tabs.InsertItem(0, "分类");
    DMS_GetBlockType(m_blockTypes);
    for (size_t k = 0; k < m_blockTypes.size(); ++k)
        m_tabs.InsertItem(static_cast<int>(k + 1), m_blockTypes[k].c_str());

    m_groupList.InsertColumn(0, "", LVCFMT_LEFT, 100);
    m_groupList.SetImageList(&m_images, LVSIL_SMALL);
    m_symbolList.InsertColumn(0, "");
    m_symbolList.SetImageList(&m_images, LVSIL_SMALL);

    // The first tab is filled here directly, with the same steps OnTabChanged takes for tab 0.
    m_nCurrentTab = 0;
    BuildFirstTabGroups();
    RefreshList(m_groupList, static_cast<int>(m_groupNames.size()), kGroupImage, true);
    m_symbolList.DeleteAllItems();
    return TRUE;
}

// m_sectionIds and m_groupNames run in parallel, one entry a row, and OnGroupChosen looks up both
// with the same row. Each name starts with two hex digits and a hyphen: this prefix is how the
// service is kept, so changing its form breaks OnGroupChosen and GroupText.
void CQVSelectSymbolDlg::BuildFirstTabGroups() {
    m_sectionIds.clear();
    m_groupNames.clear();
    m_strBlockType.clear();
    // Row 0 is no section. OnGroupChosen treats it apart, so this id only keeps the two lists
    // aligned.
    m_sectionIds.push_back(0);
    m_groupNames.push_back("00-沪深A股");
    std::vector<unsigned char> services;
    DM_bGetAllServiceID(services);
    std::vector<unsigned char> ids;
    std::vector<std::string> names;
    for (unsigned char service : services) {
        // A service whose sections can't be read adds nothing to either list, which keeps them
        // parallel.
        if (!DM_bGetSection(ids, names, service))
            continue;
        m_sectionIds.insert(m_sectionIds.end(), ids.begin(), ids.end());
        for (const std::string& name : names) {
            char head[8];
            // Service 0x1B gives "1B-": three characters and the terminator.
            std::snprintf(head, sizeof head, "%02X-", service);
            m_groupNames.push_back(head + name);
        }
    }
}

void CQVSelectSymbolDlg::OnTabChanged() {
    const int k = m_tabs.GetCurSel();
    if (k == 0) {
        m_nCurrentTab = 0;
        BuildFirstTabGroups();
    } else if (k >= 1 && static_cast<size_t>(k) <= m_blockTypes.size()) {
        // m_sectionIds keeps the first tab's ids here, which does no harm because OnGroupChosen
        // reads it on tab 0 only.
        m_nCurrentTab = k;
        m_strBlockType = m_blockTypes[static_cast<size_t>(k - 1)];
        DMS_GetBlockName(m_strBlockType, m_groupNames);
    }
    RefreshList(m_groupList, static_cast<int>(m_groupNames.size()), kGroupImage, true);
    // The rows of the group chosen before are removed, so nothing can be picked until a group is
    // chosen on the new tab.
    m_symbolList.DeleteAllItems();
}

// The row must lie within m_groupNames; OnNotify checks this before calling. On return m_symbols
// and m_symbolNames describe the rows of the symbol list.
void CQVSelectSymbolDlg::OnGroupChosen(int row) {
    if (m_nCurrentTab != 0) {
        FillBlockSymbols(m_groupNames[static_cast<size_t>(row)]);
    } else if (row == 0) {
        DM_GetShSzASymbols(m_symbols, m_symbolNames);
    } else {
        // The service is read back from the name's prefix: "1B-上证A股" gives "1B", which in base 16
        // is 27.
        const auto service = static_cast<unsigned char>(std::stoul(m_groupNames[static_cast<size_t>(row)].substr(0, 2),
                                                                   nullptr, 16));
        m_symbols.clear();
        m_symbolNames.clear();
        std::vector<std::string> ids;
        if (DM_bGetSectionSymbolID(ids, m_symbolNames, service, m_sectionIds[static_cast<size_t>(row)]))
            for (const std::string& id : ids)
                m_symbols.emplace_back(service, id);
        // SymbolText indexes names and symbols by the same row, so both must have the same length.
        // Added names are empty and make the row show its id.
        m_symbolNames.resize(m_symbols.size());
    }
    RefreshList(m_symbolList, static_cast<int>(m_symbols.size()), kSymbolImage, false);
}

// A block's members, named by item 2020 of the quote memory in one query for all of them.
void CQVSelectSymbolDlg::FillBlockSymbols(const std::string& blockName) {
    m_symbols.clear();
    DMS_GetBlockSymbol(m_strBlockType, blockName, m_symbols);
    // Empty names are put in place before the query, so each early return below still leaves a
    // list that can be shown, by ids.
    m_symbolNames.assign(m_symbols.size(), std::string());
    if (m_symbols.empty())
        return;
    qvb::recordset names;
    if (DM_GetMemoryByItemNo(names, m_symbols, {kItemSymbolName}, false) != DM_OK)
        return;
    const qvb::fieldinfo* field = names.get_fieldinfobyitem(kItemSymbolName);
    if (field == nullptr)
        return;
    // Neither a surplus nor a shortage of records may run past the symbols; those without a record
    // keep their empty name.
    const size_t count = std::min<size_t>(names.get_reccount(), m_symbols.size());
    for (size_t j = 0; j < count; ++j) {
        // Record j is taken as the answer for symbol j, so the records are relied on to come in
        // the order asked.
        CItemReader reader(names.get_record(static_cast<int>(j)) + field->offset, field->type, field->length, 2);
        reader.Read(m_symbolNames[j]);
    }
}

// Rows are reused where possible, which spares emptying and refilling the list. Going from five
// rows to three sets rows 0 to 2 again and deletes 4, then 3.
void CQVSelectSymbolDlg::RefreshList(CListCtrl& list, int rows, int image, bool clearSelection) {
    list.SendMessage(WM_SETREDRAW, FALSE);
    const int existing = list.GetItemCount();
    for (int n = 0; n < rows; ++n) {
        LVITEM item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = n;
        // The list stores no text and asks for it by LVN_GETDISPINFO when it draws. A reused row
        // thus shows the new group's text without being given it here.
        item.pszText = LPSTR_TEXTCALLBACK;
        item.iImage = image;
        item.lParam = n;
        if (n < existing)
            list.SetItem(&item);
        else
            list.InsertItem(&item);
    }
    // Deleting from the end keeps the numbers of the rows still to be deleted unchanged.
    for (int n = existing - 1; n >= rows; --n)
        list.DeleteItem(n);
    if (clearSelection)
        for (int n = list.GetNextItem(-1, LVNI_SELECTED); n >= 0; n = list.GetNextItem(n, LVNI_SELECTED))
            list.SetItemState(n, 0, LVIS_SELECTED);
    // Changes made while redrawing was off have not been painted, so the whole list is invalidated
    // and drawn at once.
    list.SendMessage(WM_SETREDRAW, TRUE);
    list.Invalidate();
    list.UpdateWindow();
}

// The prefix is removed before the cut, so it does not use up any of the row's bytes. Names on the
// block tabs have no prefix and are cut as they are.
std::string CQVSelectSymbolDlg::GroupText(int row) const {
    const std::string& name = m_groupNames[static_cast<size_t>(row)];
    return RowText(m_nCurrentTab == 0 && name.size() >= 3 ? name.substr(3) : name);
}

std::string CQVSelectSymbolDlg::SymbolText(int row) const {
    const std::string& name = m_symbolNames[static_cast<size_t>(row)];
    return RowText(name.empty() ? m_symbols[static_cast<size_t>(row)].symbol_id : name);
}

BOOL CQVSelectSymbolDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header->idFrom == kTabsId && header->code == TCN_SELCHANGE) {
        OnTabChanged();
        return TRUE;
    }
    // The vectors are replaced before RefreshList adjusts the rows, so the list may ask for a row
    // that no longer has an entry. Such a row gets an empty text.
    if (header->code == LVN_GETDISPINFO && (header->idFrom == kGroupListId || header->idFrom == kSymbolListId)) {
        auto* info = reinterpret_cast<NMLVDISPINFO*>(lparam);
        const int row = static_cast<int>(info->item.iItem);
        if ((info->item.mask & LVIF_TEXT) != 0 && info->item.iSubItem == 0 && row >= 0) {
            const bool groups = header->idFrom == kGroupListId;
            const size_t rows = groups ? m_groupNames.size() : m_symbols.size();
            m_rowText = static_cast<size_t>(row) < rows ? (groups ? GroupText(row) : SymbolText(row)) : std::string();
            if (info->item.pszText != nullptr && info->item.cchTextMax > 0)
                std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%s", m_rowText.c_str());
        }
        return TRUE;
    }
    if (header->idFrom == kGroupListId && header->code == LVN_ITEMCHANGED) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
        // Only a change that makes a row selected and focused at once loads a group. Clearing the
        // selection, as RefreshList does, gives a new state of 0 and is passed over.
        if ((change->uChanged & LVIF_STATE) != 0 && change->uNewState == (LVIS_SELECTED | LVIS_FOCUSED) &&
            change->iItem >= 0 && static_cast<size_t>(change->iItem) < m_groupNames.size())
            OnGroupChosen(change->iItem);
        return TRUE;
    }
    return CDialog::OnNotify(wparam, lparam, result);
}

BOOL CQVSelectSymbolDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (LOWORD(wparam) == kSelectAllId && HIWORD(wparam) == BN_CLICKED) {
        OnSelectAll();
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

void CQVSelectSymbolDlg::OnSelectAll() {
    // A list has one focused row, so the focus moves along and ends on the last.
    for (int n = 0; n < m_symbolList.GetItemCount(); ++n)
        m_symbolList.SetItemState(n, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    GotoDlgCtrl(&m_symbolList);
}

// The chosen symbols are appended to m_result in row order before the base class ends the dialog.
// With no row selected, OK adds nothing.
void CQVSelectSymbolDlg::OnOK() {
    for (int n = m_symbolList.GetNextItem(-1, LVNI_SELECTED); n >= 0; n = m_symbolList.GetNextItem(n, LVNI_SELECTED))
        if (static_cast<size_t>(n) < m_symbols.size())
            m_result.push_back(m_symbols[static_cast<size_t>(n)]);
    CDialog::OnOK();
}

// Keys are seen here before the focused control gets them, so typing in a list opens the wizard
// instead of searching the rows. Returning TRUE ends the key's handling; the wizard receives it as
// its first key.
BOOL CQVSelectSymbolDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN &&
        OpensKeyWizzard(static_cast<UINT>(msg->wParam), Held(VK_SHIFT), Held(VK_MENU), Held(VK_CONTROL))) {
        ShowKeyWizzardDialog(m_hWnd, static_cast<unsigned>(msg->wParam));
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CQVSelectSymbolDlg::TakeWizzardSymbol(LPARAM lparam) {
    // Ownership is taken at once, so the record is freed on each way out of this method.
    const std::unique_ptr<tagQVMessageStr> record = TakeOwned<tagQVMessageStr>(lparam);
    if (!record)
        return;
    for (int i = 0; i < record->params.GetCount(); ++i) {
        const CQVParam* param = record->params.GetParam(i);
        // The type must be tested first, since the static_cast below checks nothing.
        if (param != nullptr && param->GetType() == QVPT_SYMBOL) {
            m_result.push_back(static_cast<const TQVParam<CSymbolInfo, QVPT_SYMBOL>*>(param)->m_value);
            // Ending the dialog here goes round OnOK, so rows selected in the list are not added
            // to the wizard's symbol. The first symbol found ends the search.
            EndDialog(IDOK);
            return;
        }
    }
}

LRESULT CQVSelectSymbolDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == QVRWM_CHANGE_SYMBOL) {
        TakeWizzardSymbol(lparam);
        return 0;
    }
    // Records of a block or an indicator chosen in the wizard: the picker has no use for them,
    // but they are its to free.
    if (message == QVRWM_CHANGE_LAYOUT || message == QVRWM_CHANGE_PARAM || message == QVRWM_CHANGE_VIEW ||
        message == QVRWM_INSERT_DELETE_VIEW) {
        // The returned owner is a temporary and frees the record at the end of this statement.
        TakeOwned<tagQVMessageStr>(lparam);
        return 0;
    }
    return CDialog::WindowProc(message, wparam, lparam);
}
