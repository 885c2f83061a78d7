// The alert settings pages.
#include "screener/alert_set_pages.h"

#include "base/fstr.h"
#include "forms/forms_functions.h"
#include "platform/controls/common_dialogs.h"
#include "screener/formula_set_dlg.h"
#include "screener/internal/alert_sound.h"
#include "screener/internal/formula_choice.h"
#include "screener/internal/list_columns.h"
#include "screener/internal/screener_module.h"
#include "screener/pv_set_dlg.h"
#include "util/settings_functions.h"

namespace {

// Ids need to be unique only within one page: 25026 is the clear button on the list pages and the
// speaker choice on the options page.
enum : int {
    IDC_PAGE_STOCKS = 25022,
    IDC_PAGE_FORMULAS = 27024,
    IDC_PAGE_ADD = 27003,
    IDC_PAGE_EDIT = 25004,
    IDC_PAGE_DELETE = 27004,
    IDC_PAGE_CLEAR = 25026,
    IDC_PAGE_NO_SOUND = 25025,
    IDC_PAGE_SPEAKER = 25026,
    IDC_PAGE_SOUND_FILE = 25027,
    IDC_PAGE_BROWSE = 25028,
    IDC_PAGE_TEST = 25029,
    IDC_PAGE_FILE = 25067,
    IDC_PAGE_POPUP = 25032,
};

// Puts a comma before each value but the first, so 5, 10, 20 becomes "5,10,20" and an empty list
// gives empty text.
std::string JoinValues(const std::vector<int32_t>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(values[i]);
    return text;
}

bool IsButton(WPARAM wparam) {
    return HIWORD(wparam) == BN_CLICKED;
}

// A missing control leaves the zeroed buffer, so the result is empty; text over 1023 bytes is cut.
std::string ItemText(HWND dialog, int id) {
    char text[1024] = {};
    ::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

}  // namespace

// Both list pages share these four buttons. The page's own overrides do the work, so a derived
// page needs no command handling for them.
BOOL CQVAlertListPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (IsButton(wparam)) {
        switch (LOWORD(wparam)) {
            case IDC_PAGE_ADD: OnAdd(); return TRUE;
            case IDC_PAGE_EDIT: OnEdit(); return TRUE;
            case IDC_PAGE_DELETE: OnDelete(); return TRUE;
            case IDC_PAGE_CLEAR: OnClear(); return TRUE;
            default: break;
        }
    }
    return CPropertyPage::OnCommand(wparam, lparam);
}

// ---- symbols -----------------------------------------------------------------------------------

CQVAlertStockDlg::CQVAlertStockDlg(CQVAlert& alert) : CQVAlertListPage(kAlertStockTemplate, alert) {}

BOOL CQVAlertStockDlg::OnInitDialog() {
    CQVAlertListPage::OnInitDialog();
    m_List.SubclassWindow(::GetDlgItem(m_hWnd, IDC_PAGE_STOCKS));
    // The new styles are added to those the list already has. On this page the checkboxes mark the
    // rows that OnDelete removes.
    m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const std::pair<const char*, int> columns[] = {{"股票代码", 60}, {"股票名称", 60}, {"昨收价", 60},
                                                   {"上破价", 60},   {"下破价", 60},   {"均线", 50},
                                                   {"换手(%)", 60},  {"折溢率(%)", 70}};
    for (int i = 0; i < 8; ++i)
        m_List.InsertColumn(i, columns[i].first, LVCFMT_CENTER, columns[i].second);
    for (const auto& record : m_Alert.PVAlerts()) {
        const int row = m_List.InsertItem(m_List.GetItemCount(), record->symbol);
        // Each row carries a borrowed pointer to the engine's record, which is what the edit and
        // delete steps work on. The engine keeps ownership, so a row must go before its record
        // does.
        m_List.SetItemData(row, reinterpret_cast<uintptr_t>(record.get()));
        FillRow(row);
    }
    qvscreen::WidenColumns(m_List, 8);
    return TRUE;
}

tagPVAlert* CQVAlertStockDlg::RowRecord(int row) const {
    return reinterpret_cast<tagPVAlert*>(m_List.GetItemData(row));
}

// Prices use the record's own number of decimals, while turnover and premium always show two. With
// 3 decimals a price of 12.5 reads "12.500", and a turnover of 3 reads "3.00".
void CQVAlertStockDlg::FillRow(int row) {
    const tagPVAlert* r = RowRecord(row);
    if (r == nullptr)
        return;
    m_List.SetItemText(row, 0, r->symbol);
    m_List.SetItemText(row, 1, r->name.c_str());
    m_List.SetItemText(row, 2, qvb::fstr_format("%.*f", r->decimals, r->referencePrice).c_str());
    m_List.SetItemText(row, 3, qvb::fstr_format("%.*f", r->decimals, r->upPrice).c_str());
    m_List.SetItemText(row, 4, qvb::fstr_format("%.*f", r->decimals, r->downPrice).c_str());
    m_List.SetItemText(row, 5, r->cross ? "开" : "");
    m_List.SetItemText(row, 6, qvb::fstr_format("%.*f", 2, r->turnover).c_str());
    m_List.SetItemText(row, 7, qvb::fstr_format("%.*f", 2, r->premium).c_str());
    qvscreen::WidenColumnsForRow(m_List, row, 8);
}

BOOL CQVAlertStockDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header != nullptr && header->idFrom == IDC_PAGE_STOCKS && header->code == NM_DBLCLK) {
        // With nothing selected the index is negative, and EditRow ignores it.
        EditRow(FirstSelected());
        return TRUE;
    }
    return CQVAlertListPage::OnNotify(wparam, lparam, result);
}

void CQVAlertStockDlg::OnAdd() {
    CSymbolInfo symbol;
    // A cancelled dialog and a choice without a symbol id both end here, before a record is made.
    if (ShowSelectSymbolDialog(m_hWnd, "选择品种", symbol) == 0 || symbol.symbol_id.empty())
        return;
    // One record per symbol is the rule: a second pick is refused with a message and the existing
    // record stays as it was.
    if (m_Alert.FindPVAlert(symbol) != nullptr) {
        AfxMessageBox("您选择的股票已经在列表中存在，请重新选择股票！");
        return;
    }
    tagPVAlert* record = m_Alert.AddPVAlert(symbol);
    if (record == nullptr)
        return;
    const int row = m_List.InsertItem(m_List.GetItemCount(), record->symbol);
    m_List.SetItemData(row, reinterpret_cast<uintptr_t>(record));
    FillRow(row);
    // Old selections are cleared so that only the new row is selected afterwards. The search goes
    // on from row i, so clearing i doesn't disturb it.
    for (int i = FirstSelected(); i >= 0; i = m_List.GetNextItem(i, LVNI_SELECTED))
        m_List.SetItemState(i, 0, LVIS_SELECTED);
    m_List.EnsureVisible(row, FALSE);
    m_List.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_List.SetFocus();
    // The record is in the list before its values are set; the editor opens at once to fill them
    // in.
    EditRow(row);
}

void CQVAlertStockDlg::EditRow(int row) {
    tagPVAlert* record = row >= 0 ? RowRecord(row) : nullptr;
    if (record == nullptr)
        return;
    // The editor works on the engine's record by reference, so after OK only the row's text has to
    // be refreshed.
    CQVPVSetDlg editor(*record, this);
    const INT_PTR answer = editor.DoModal();
    if (answer == IDOK) {
        FillRow(row);
        m_List.Invalidate();
    } else if (answer == IDC_PV_DELETE) {
        // The row goes first, so the list never holds a pointer to a record that has been removed.
        m_List.DeleteItem(row);
        m_Alert.RemovePVRecord(record);
    }
}

// Removes the checked rows, not the selected ones, and does so without asking.
void CQVAlertStockDlg::OnDelete() {
    // Counting down keeps the indexes still to be visited valid. With rows 2 and 3 checked,
    // removing 3 leaves 2 in place; counting up, removing 2 would move 3 to a place already
    // passed.
    for (int row = m_List.GetItemCount() - 1; row >= 0; --row) {
        if (!m_List.GetCheck(row))
            continue;
        const tagPVAlert* record = RowRecord(row);
        if (record == nullptr)
            break;
        m_List.DeleteItem(row);
        m_Alert.RemovePVRecord(record);
    }
}

void CQVAlertStockDlg::OnClear() {
    // The rows are dropped before the records they point to.
    m_List.DeleteAllItems();
    m_Alert.ClearPVAlerts();
}

// ---- formulas ----------------------------------------------------------------------------------

CQVAlertFormulaDlg::CQVAlertFormulaDlg(CQVAlert& alert) : CQVAlertListPage(kAlertFormulaTemplate, alert) {}

BOOL CQVAlertFormulaDlg::OnInitDialog() {
    CQVAlertListPage::OnInitDialog();
    m_List.SubclassWindow(::GetDlgItem(m_hWnd, IDC_PAGE_FORMULAS));
    // Here a checkbox switches an alert on or off, unlike the symbols page, where it marks rows
    // for deletion.
    m_List.SetExtendedStyle(m_List.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    m_List.InsertColumn(0, "预警公式", LVCFMT_CENTER, 240);
    m_List.InsertColumn(1, "公式参数", LVCFMT_LEFT, 200);
    // If the formula list can't be read or is empty, the page opens with a message and no rows.
    // The engine's formula alerts are left untouched, but they can't be edited from here.
    if (!TAF_GetTAStudyNameList(m_vecStudy, STUDY_SCREENING)) {
        AfxMessageBox("读取选股公式列表失败！");
        return TRUE;
    }
    if (m_vecStudy.empty()) {
        AfxMessageBox("无可用选股公式！");
        return TRUE;
    }
    for (const auto& alert : m_Alert.FormulaAlerts())
        AppendRow(*alert);
    qvscreen::WidenColumns(m_List, 2);
    return TRUE;
}

tagFormulaAlert* CQVAlertFormulaDlg::RowAlert(int row) const {
    return reinterpret_cast<tagFormulaAlert*>(m_List.GetItemData(row));
}

int CQVAlertFormulaDlg::AppendRow(tagFormulaAlert& alert) {
    const int row = m_List.InsertItem(m_List.GetItemCount(), alert.name.c_str());
    // The record is attached before SetCheck, because a check change can come back through
    // OnNotify, which writes to the record found in the row.
    m_List.SetItemData(row, reinterpret_cast<uintptr_t>(&alert));
    m_List.SetCheck(row, alert.enabled);
    FillRow(row);
    return row;
}

// Shows the label built from the matching study. An alert whose formula is no longer in the list
// falls back to its stored name, so the row stays readable and can still be deleted.
void CQVAlertFormulaDlg::FillRow(int row) {
    const tagFormulaAlert* alert = RowAlert(row);
    if (alert == nullptr)
        return;
    std::string text = alert->name;
    for (const TAStudyName& study : m_vecStudy)
        if (study.name == alert->name) {
            text = qvscreen::FormulaLabel(study);
            break;
        }
    m_List.SetItemText(row, 0, text.c_str());
    m_List.SetItemText(row, 1, JoinValues(alert->params).c_str());
}

BOOL CQVAlertFormulaDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lparam);
    // Selection and focus changes raise the same notification, so the old and new states are
    // compared under the checkbox mask and only a real change of the check passes.
    if (nm != nullptr && nm->hdr.idFrom == IDC_PAGE_FORMULAS && nm->hdr.code == LVN_ITEMCHANGED &&
        (nm->uChanged & LVIF_STATE) != 0 && ((nm->uNewState ^ nm->uOldState) & LVIS_STATEIMAGEMASK) != 0) {
        // The checkbox state is an image index in bits 12 to 15, 1 for unchecked and 2 for
        // checked. A new state of 0x2000 shifted by 12 gives 2, so the alert is enabled. A row
        // without a record yet is skipped.
        if (tagFormulaAlert* alert = nm->iItem >= 0 ? RowAlert(nm->iItem) : nullptr)
            alert->enabled = ((nm->uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2;
        return TRUE;
    }
    return CQVAlertListPage::OnNotify(wparam, lparam, result);
}

void CQVAlertFormulaDlg::OnAdd() {
    // A null alert opens the chooser for a new choice; OnEdit passes the existing alert instead.
    CQVFormaluSetDlg chooser(nullptr, this);
    if (chooser.DoModal() != IDOK)
        return;
    tagFormulaAlert* alert = m_Alert.AddFormulaAlert(chooser.Name());
    alert->params = chooser.Values();
    int row = -1;
    // The record returned may already have a row, so the rows are searched by pointer and one is
    // added only if none matches. This way the same record never gets two rows from here.
    for (int i = 0; i < m_List.GetItemCount() && row < 0; ++i)
        if (RowAlert(i) == alert)
            row = i;
    if (row < 0)
        row = AppendRow(*alert);
    m_List.SetCheck(row, alert->enabled);
    FillRow(row);
}

void CQVAlertFormulaDlg::OnEdit() {
    const int row = FirstSelected();
    tagFormulaAlert* alert = row >= 0 ? RowAlert(row) : nullptr;
    if (alert == nullptr)
        return;
    CQVFormaluSetDlg chooser(alert, this);
    if (chooser.DoModal() != IDOK)
        return;
    // Only the parameters are taken over; the alert keeps its name and its enabled state.
    alert->params = chooser.Values();
    FillRow(row);
}

void CQVAlertFormulaDlg::OnDelete() {
    // Works on the first selected row, because the checkboxes on this page mean enabled.
    const int row = FirstSelected();
    const tagFormulaAlert* alert = row >= 0 ? RowAlert(row) : nullptr;
    if (alert == nullptr)
        return;
    m_List.DeleteItem(row);
    m_Alert.RemoveFormulaRecord(alert);
}

void CQVAlertFormulaDlg::OnClear() {
    // The pointers are collected first, since the item data is gone once the rows are deleted.
    // Only alerts with a row are removed, so a page that opened without rows clears nothing.
    std::vector<const tagFormulaAlert*> alerts;
    for (int row = 0; row < m_List.GetItemCount(); ++row)
        alerts.push_back(RowAlert(row));
    m_List.DeleteAllItems();
    for (const tagFormulaAlert* alert : alerts)
        m_Alert.RemoveFormulaRecord(alert);
}

// ---- options -----------------------------------------------------------------------------------

CQVAlertSetDlg::CQVAlertSetDlg() : CPropertyPage(kAlertSetTemplate) {}

BOOL CQVAlertSetDlg::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    CQVAttrTreeNode* key = QVS_GetRootKey("Alert");
    // 1 selects the speaker, 2 the sound file, and any other value, including an unset one,
    // selects no sound. OnOK maps the buttons back to the same numbers.
    const int type = QVS_GetIntAttr(key, "SoundType", 0);
    ::CheckRadioButton(m_hWnd, IDC_PAGE_NO_SOUND, IDC_PAGE_SOUND_FILE,
                       type == 1 ? IDC_PAGE_SPEAKER : type == 2 ? IDC_PAGE_SOUND_FILE : IDC_PAGE_NO_SOUND);
    ::SetDlgItemText(m_hWnd, IDC_PAGE_FILE, QVS_GetStringAttr(key, "UserSoundFile", "").c_str());
    ::CheckDlgButton(m_hWnd, IDC_PAGE_POPUP, QVS_GetIntAttr(key, "PopDialog", 0) != 0 ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// Only the browse and test buttons act at once; the other choices stay in the controls until OnOK
// reads them.
BOOL CQVAlertSetDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (IsButton(wparam) && LOWORD(wparam) == IDC_PAGE_BROWSE) {
        OnBrowse();
        return TRUE;
    }
    if (IsButton(wparam) && LOWORD(wparam) == IDC_PAGE_TEST) {
        OnTest();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wparam, lparam);
}

// Fills in the path field only; the setting itself is stored by OnOK.
void CQVAlertSetDlg::OnBrowse() {
    CFileDialog dialog(TRUE, "wav", nullptr, OFN_HIDEREADONLY, "音频文件 (*.wav)|*.wav||", this);
    if (dialog.DoModal() == IDOK)
        ::SetDlgItemText(m_hWnd, IDC_PAGE_FILE, dialog.GetPathName().c_str());
}

// Plays what the field holds now, so a file can be tried before it is saved and whichever sound
// type is selected. An empty or missing file plays nothing.
void CQVAlertSetDlg::OnTest() {
    // Not waited for, as the alerts' own sound: the dialog stays live while it plays.
    PlayAlertSoundFile(ItemText(m_hWnd, IDC_PAGE_FILE));
}

void CQVAlertSetDlg::OnOK() {
    CQVAttrTreeNode* key = QVS_GetRootKey("Alert");
    // Without the settings node there is nowhere to store the choices, so they are dropped.
    if (key == nullptr)
        return;
    const int type = ::IsDlgButtonChecked(m_hWnd, IDC_PAGE_SPEAKER) == BST_CHECKED      ? 1
                     : ::IsDlgButtonChecked(m_hWnd, IDC_PAGE_SOUND_FILE) == BST_CHECKED ? 2
                                                                                   : 0;
    const std::string file = ItemText(m_hWnd, IDC_PAGE_FILE);
    const int popup = ::IsDlgButtonChecked(m_hWnd, IDC_PAGE_POPUP) == BST_CHECKED ? 1 : 0;
    // Each value is written only if it differs from the stored one. A missing value reads as its
    // default, so choosing the default writes nothing.
    if (QVS_GetIntAttr(key, "SoundType", 0) != type)
        QVS_SetIntAttr(key, "SoundType", type);
    if (QVS_GetStringAttr(key, "UserSoundFile", "") != file)
        QVS_SetStringAttr(key, "UserSoundFile", file);
    if (QVS_GetIntAttr(key, "PopDialog", 0) != popup)
        QVS_SetIntAttr(key, "PopDialog", popup);
}
