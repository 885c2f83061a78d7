// The price/volume alert editor.
#include "screener/pv_set_dlg.h"

#include <cstdio>
#include <cstdlib>

#include "base/item_rw.h"
#include "feed/dm_memory_api.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/spin.h"
#include "platform/gfx/gdi.h"
#include "screener/internal/screener_module.h"

namespace {

// Edits one borrowed alert record: OnInitDialog copies it into the controls, and only OnOK copies
// the user's entries back. The two price edits hold the working values; the percent edits are
// derived from them and the reference price by ShowPercent, and the spins step the prices, never
// the percents. The reference price takes another path: TakeReference writes it straight into the
// record, from the constructor's query or a later quote callback, whichever way the dialog ends.
enum : int {
    IDC_UP = 25005,
    IDC_UP_SPIN = 25006,
    IDC_UP_PERCENT = 25007,
    IDC_UP_PERCENT_SPIN = 25008,
    IDC_UP_HINT = 25010,
    IDC_DOWN = 25012,
    IDC_DOWN_SPIN = 25013,
    IDC_DOWN_PERCENT = 25014,
    IDC_DOWN_PERCENT_SPIN = 25015,
    IDC_DOWN_HINT = 25017,
    IDC_CROSS_SWITCH = 25018,
    IDC_TURNOVER = 25019,
    IDC_PREMIUM = 25020,
    IDC_TITLE = 25021,
};

// Serves both the query and the field lookup in TakeReference, so the two cannot drift apart.
constexpr uint16_t kReferenceItem = 129;

// The format must take an int precision before the double, as "%.*f" does: 3 digits and 12.5 give
// "12.500".
std::string Format(const char* format, int digits, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, digits, value);
    return text;
}

std::string Fixed2(double value) {
    return Format("%.*f", 2, value);
}

}  // namespace

// A record that already has a reference price skips registration and query; m_bListening then
// stays false and the quote callbacks leave that price alone.
CQVPVSetDlg::CQVPVSetDlg(tagPVAlert& record, CWnd* parent)
    : CDialog(kPVSetTemplate, parent), CQVSession(0), m_Record(record) {
    if (m_Record.referencePrice != 0)
        return;
    AddClientData(this);
    // Set before the query, so that if the query brings no price, a later quote can still supply
    // it.
    m_bListening = true;
    const CSymbolInfo symbol = m_Record.Symbol();
    RegisterSymbol({symbol}, GetRegisteredSymbols());
    qvb::recordset records;
    if (DM_GetMemoryByItemNo(records, {symbol}, {kReferenceItem}, true) < 100)
        TakeReference(records);
}

CQVPVSetDlg::~CQVPVSetDlg() {
    DelClientData(this);
}

// The scope spans the whole modal loop because the template is looked up inside it, under this
// library's handle.
INT_PTR CQVPVSetDlg::DoModal() {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::DoModal();
}

BOOL CQVPVSetDlg::Create(CWnd* parent) {
    qvp::ResourceScope resources(ScreenerModuleHandle());
    return CDialog::Create(kPVSetTemplate, parent);
}

// Reads the first row only, so callers pass records of a single symbol. An invalid or empty set, a
// missing item or a failed read leaves the reference price as it was.
void CQVPVSetDlg::TakeReference(const qvb::recordset& records) {
    if (!records.checkvalid() || records.get_reccount() == 0)
        return;
    const qvb::fieldinfo* field = records.get_fieldinfobyitem(kReferenceItem);
    const uint8_t* row = records.get_record(0);
    if (field == nullptr || row == nullptr)
        return;
    float value = 0;
    if (CItemReader(row + field->offset, field->type, field->length, m_Record.decimals).Read(value))
        m_Record.referencePrice = value;
}

void CQVPVSetDlg::vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& record) {
    if (m_bListening && symbol == m_Record.Symbol())
        TakeReference(record);
}

// This notice carries no record, so the item is queried again.
void CQVPVSetDlg::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (!m_bListening || !(symbol == m_Record.Symbol()))
        return;
    qvb::recordset records;
    if (DM_GetMemoryByItemNo(records, {symbol}, {kReferenceItem}, false) < 100)
        TakeReference(records);
}

BOOL CQVPVSetDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_Title.SubclassWindow(::GetDlgItem(m_hWnd, IDC_TITLE));
    m_Title.SetForeColor(0xFF0000);
    m_Title.SetBkColor(::GetSysColor(COLOR_BTNFACE));
    m_Title.SetWindowText((m_Record.name + " [" + m_Record.symbol + "]").c_str());
    m_UpHint.SubclassWindow(::GetDlgItem(m_hWnd, IDC_UP_HINT));
    m_DownHint.SubclassWindow(::GetDlgItem(m_hWnd, IDC_DOWN_HINT));
    for (CComboBox* combo : {&m_UpHint, &m_DownHint})
        for (const char* hint : {"无", "买入", "卖出"})
            combo->AddString(hint);
    // The list index is the stored value (0 none, 1 and 2 the two trade hints), so reordering the
    // strings would change what saved records mean. Any other stored value shows as 0.
    m_UpHint.SetCurSel(m_Record.upHint == 1 || m_Record.upHint == 2 ? m_Record.upHint : 0);
    m_DownHint.SetCurSel(m_Record.downHint == 1 || m_Record.downHint == 2 ? m_Record.downHint : 0);
    // The arrows step by the handler's own amounts; the range only makes "up" a positive step.
    for (int spin : {IDC_UP_SPIN, IDC_UP_PERCENT_SPIN, IDC_DOWN_SPIN, IDC_DOWN_PERCENT_SPIN})
        ::SendDlgItemMessage(m_hWnd, spin, UDM_SETRANGE32, 0, 100);
    // Going through SetPrice fills the percent edits as well.
    SetPrice(IDC_UP, m_Record.upPrice);
    SetPrice(IDC_DOWN, m_Record.downPrice);
    ::CheckDlgButton(m_hWnd, IDC_CROSS_SWITCH, m_Record.cross ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemText(m_hWnd, IDC_TURNOVER, Fixed2(m_Record.turnover).c_str());
    ::SetDlgItemText(m_hWnd, IDC_PREMIUM, Fixed2(m_Record.premium).c_str());
    return TRUE;
}

// A change of either price edit, typed or written by a spin, refreshes its percent. Changes of the
// percent edits are not handled here, so ShowPercent cannot set off a loop.
BOOL CQVPVSetDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    if (HIWORD(wparam) == EN_CHANGE && (id == IDC_UP || id == IDC_DOWN)) {
        ShowPercent(id, id == IDC_UP ? IDC_UP_PERCENT : IDC_DOWN_PERCENT);
        return TRUE;
    }
    // Ends with the button's own id and leaves the record's fields untouched; acting on the
    // deletion is up to the caller.
    if (HIWORD(wparam) == BN_CLICKED && id == IDC_PV_DELETE) {
        EndDialog(IDC_PV_DELETE);
        return TRUE;
    }
    return CDialog::OnCommand(wparam, lparam);
}

BOOL CQVPVSetDlg::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // Only the common header is read until the code proves that this is a spin notice; iDelta
    // exists for that kind alone.
    const auto* nm = reinterpret_cast<const NMUPDOWN*>(lparam);
    if (nm == nullptr || nm->hdr.code != UDN_DELTAPOS)
        return CDialog::OnNotify(wparam, lparam, result);
    const bool up = nm->iDelta > 0;
    switch (nm->hdr.idFrom) {
        case IDC_UP_SPIN: StepCent(IDC_UP, up); break;
        case IDC_DOWN_SPIN: StepCent(IDC_DOWN, up); break;
        case IDC_UP_PERCENT_SPIN: StepPercent(IDC_UP, up); break;
        case IDC_DOWN_PERCENT_SPIN: StepPercent(IDC_DOWN, up); break;
        default: return CDialog::OnNotify(wparam, lparam, result);
    }
    // The spin's own position never moves: the price edit holds the value.
    if (result != nullptr)
        *result = 1;
    return TRUE;
}

// With a reference of 10.00, a price of 10.50 shows "5.00" and 9.50 shows "-5.00". A price of zero
// or less blanks the percent; a missing reference shows "0.00".
void CQVPVSetDlg::ShowPercent(int price_id, int percent_id) {
    const double price = Number(price_id);
    std::string text;
    if (price > 0)
        text = m_Record.referencePrice > 0
                   ? Fixed2((price - m_Record.referencePrice) * 100 / m_Record.referencePrice)
                   : "0.00";
    ::SetDlgItemText(m_hWnd, percent_id, text.c_str());
}

// Below one cent the down arrow does nothing, so the price cannot turn negative.
void CQVPVSetDlg::StepCent(int price_id, bool up) {
    const double price = Number(price_id);
    if (up)
        SetPrice(price_id, price + 0.01);
    else if (price >= 0.01)
        SetPrice(price_id, price - 0.01);
}

void CQVPVSetDlg::StepPercent(int price_id, bool up) {
    const double price = Number(price_id);
    const double step = (m_Record.referencePrice > 0 ? m_Record.referencePrice : price) / 100;
    const double next = up ? price + step : price - step;
    SetPrice(price_id, next < 0 ? 0 : next);
}

// The edit's text is the only store of the price, so the next step starts from the value as
// rounded to the record's decimals.
void CQVPVSetDlg::SetPrice(int price_id, double price) {
    ::SetDlgItemText(m_hWnd, price_id, Format("%.*f", m_Record.decimals, price).c_str());
    // The edit's change notice rewrites the percent; written here too for a quiet edit.
    ShowPercent(price_id, price_id == IDC_UP ? IDC_UP_PERCENT : IDC_DOWN_PERCENT);
}

// Empty or non-numeric text gives 0 through atof.
double CQVPVSetDlg::Number(int id) const {
    char text[64] = {};
    ::GetDlgItemText(m_hWnd, id, text, sizeof text);
    return std::atof(text);
}

void CQVPVSetDlg::OnOK() {
    const double up = Number(IDC_UP);
    const double down = Number(IDC_DOWN);
    // An upper price of 0 skips the order check: 0 with 11 is accepted, 10 with 11 is refused, and
    // equal prices pass. A refusal returns before anything is stored and keeps the dialog open.
    if (up > 0 && up < down) {
        AfxMessageBox("上破价不能小于下破价!");
        return;
    }
    m_Record.upPrice = static_cast<float>(up);
    // GetCurSel is negative when nothing is selected; that is stored as 0, the "none" hint.
    m_Record.upHint = static_cast<uint8_t>(m_UpHint.GetCurSel() < 0 ? 0 : m_UpHint.GetCurSel());
    m_Record.downPrice = static_cast<float>(down);
    m_Record.downHint = static_cast<uint8_t>(m_DownHint.GetCurSel() < 0 ? 0 : m_DownHint.GetCurSel());
    m_Record.cross = ::IsDlgButtonChecked(m_hWnd, IDC_CROSS_SWITCH) == BST_CHECKED ? 1 : 0;
    m_Record.turnover = static_cast<float>(Number(IDC_TURNOVER));
    m_Record.premium = static_cast<float>(Number(IDC_PREMIUM));
    EndDialog(IDOK);
}
