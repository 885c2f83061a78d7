// The traffic monitor window.
#include "forms/internal/moniter_dialog.h"

#include <ctime>
#include <vector>

#include "feed/dm_api.h"
#include "feed/dm_monitor_api.h"
#include "forms/internal/forms_module.h"
#include "forms/internal/moniter_lines.h"

namespace {

constexpr int kMessageListId = 1022;
constexpr int kRegisteredListId = 1015;
constexpr int kBroadcastBoxId = 1018;
constexpr int kRequestBoxId = 1019;
constexpr int kResponseBoxId = 1020;
constexpr int kRegisterModeId = 1021;
constexpr int kClearId = 1017;
// In the order of the counters array in SetCounterTexts: broadcast, request, response.
constexpr int kCounterIds[] = {1023, 1024, 1025};
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 200;
// A COLORREF is laid out as 0x00BBGGRR, so blue is in the high byte and red in the low one.
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x008000;

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

CMoniterDialog::CMoniterDialog() : CDialog(IDD_MONITER, nullptr) {}

// Starts in mode 1, with the traffic list visible and the registered list hidden. The timer is set
// last, when the controls that a tick writes to are attached.
BOOL CMoniterDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_messages.SubclassWindow(::GetDlgItem(m_hWnd, kMessageListId));
    m_registered.SubclassWindow(::GetDlgItem(m_hWnd, kRegisteredListId));
    m_broadcastBox.SubclassWindow(::GetDlgItem(m_hWnd, kBroadcastBoxId));
    m_requestBox.SubclassWindow(::GetDlgItem(m_hWnd, kRequestBoxId));
    m_responseBox.SubclassWindow(::GetDlgItem(m_hWnd, kResponseBoxId));
    m_nMode = 1;
    m_messages.ShowWindow(SW_SHOW);
    m_registered.ShowWindow(SW_HIDE);
    const std::pair<CButtonEx*, COLORREF> boxes[] = {
        {&m_broadcastBox, kBlue}, {&m_requestBox, kRed}, {&m_responseBox, kGreen}};
    for (const auto& [box, colour] : boxes) {
        box->SetForeColor(colour);
        box->SetBkColor(::GetSysColor(COLOR_BTNFACE));  // the dialog's face, like "RegisteMode"
        box->SetTextFont(80, "Fixedsys");               // tenths of a point: 8 points
    }
    SetTimer(kTickTimer, kTickMs);
    return TRUE;
}

// With kMaxLines lines present, one is deleted before the new one is added, so the count stays at
// kMaxLines.
void CMoniterDialog::AddLine(const std::string& line, COLORREF colour) {
    // The oldest lines go first, so a burst never grows the list without end.
    while (m_messages.GetCount() >= kMaxLines)
        m_messages.DeleteString(0);
    m_messages.AddString(line.c_str(), colour);
}

// Runs every 200 ms. While the registered symbols are shown it pops nothing. Otherwise it takes at
// most kRecordsPerTick records, so a burst is spread over several ticks and the window can still
// handle input.
void CMoniterDialog::Tick() {
    if (m_nMode != 1)
        return;
    std::vector<STPacketData> taken;
    taken.reserve(kRecordsPerTick);
    STPacketData packet;
    // The size is tested before the pop; the other way round, a full batch would take one more
    // record and lose it.
    while (static_cast<int>(taken.size()) < kRecordsPerTick && DM_bPopMonitorMessage(packet))
        taken.push_back(std::move(packet));
    ShowRecords(taken);
}

// The clock is read once, so all lines of a batch carry the time they were shown, not the time
// each record arrived. A record whose class is switched off is neither listed nor counted:
// `continue` inside the switch moves on to the next record.
void CMoniterDialog::ShowRecords(std::span<const STPacketData> records) {
    const std::tm now = LocalNow();
    for (const STPacketData& packet : records) {
        const long n = static_cast<long>(packet.payload.get_len());
        switch (MoniterClassOf(packet.info.function_no)) {
            case MoniterClass::Broadcast:
                if (!m_bBroadcast)
                    continue;
                m_nBroadcastBytes += n;
                AddLine(FormatMoniterLine(packet, now.tm_hour, now.tm_min, now.tm_sec), kBlue);
                break;
            case MoniterClass::Request:
                if (!m_bRequest)
                    continue;
                m_nRequestBytes += n;
                AddLine(FormatMoniterLine(packet, now.tm_hour, now.tm_min, now.tm_sec), kRed);
                break;
            case MoniterClass::Response:
                if (!m_bResponse)
                    continue;
                m_nResponseBytes += n;
                AddLine(FormatMoniterLine(packet, now.tm_hour, now.tm_min, now.tm_sec), kGreen);
                break;
        }
    }
    // Done even for an empty batch, so counters blanked by Clear show "0" after the next tick in
    // mode 1.
    SetCounterTexts(false);
}

// `empty` blanks the three fields whatever the counters hold; otherwise a zero is written as "0".
void CMoniterDialog::SetCounterTexts(bool empty) {
    const long counters[] = {m_nBroadcastBytes, m_nRequestBytes, m_nResponseBytes};
    for (int i = 0; i < 3; ++i) {
        char text[32] = {};
        if (!empty)
            std::snprintf(text, sizeof text, "%ld", counters[i]);
        ::SetDlgItemText(m_hWnd, kCounterIds[i], text);
    }
}

// Copies the three check boxes into the flags that ShowRecords tests. Lines already listed stay as
// they are.
void CMoniterDialog::ReadFilters() {
    m_bBroadcast = ::IsDlgButtonChecked(m_hWnd, kBroadcastBoxId) == BST_CHECKED;
    m_bRequest = ::IsDlgButtonChecked(m_hWnd, kRequestBoxId) == BST_CHECKED;
    m_bResponse = ::IsDlgButtonChecked(m_hWnd, kResponseBoxId) == BST_CHECKED;
}

// Rebuilds the whole list from the current registrations. Date and time are those of this fill,
// the same in each row. tm_year counts from 1900 and tm_mon from 0, hence the additions. snprintf
// cuts a row that would exceed 127 characters.
void CMoniterDialog::FillRegistered() {
    m_registered.ResetContent();
    m_registered.AddString("   Date      Time   Count SrvID Symbol", kRed);
    m_registered.AddString("---------------------------------------------", kRed);
    std::vector<CSymbolInfoCount> symbols;
    DM_vGetRegisterSymbol(symbols);
    const std::tm now = LocalNow();
    for (const CSymbolInfoCount& s : symbols) {
        char row[128];
        std::snprintf(row, sizeof row, "%04d-%02d-%02d %02d:%02d:%02d %5d %02X    %s", now.tm_year + 1900,
                      now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, s.count, s.service_id,
                      s.symbol_id.c_str());
        m_registered.AddString(row, kGreen);
    }
}

// Mode 0 shows the registered symbols and makes Tick idle. The filter boxes concern only traffic,
// so they are disabled meanwhile. The registered list is filled on entry and not by the timer.
void CMoniterDialog::SwitchMode(bool registered) {
    m_nMode = registered ? 0 : 1;
    m_messages.ShowWindow(registered ? SW_HIDE : SW_SHOW);
    m_registered.ShowWindow(registered ? SW_SHOW : SW_HIDE);
    for (CButtonEx* box : {&m_broadcastBox, &m_requestBox, &m_responseBox})
        box->EnableWindow(registered ? FALSE : TRUE);
    if (registered)
        FillRegistered();
}

// In mode 0 this acts as a refresh, since the registered list is read again instead of emptied.
// The byte counters restart in both modes.
void CMoniterDialog::Clear() {
    if (m_nMode == 1)
        m_messages.ResetContent();
    else
        FillRegistered();
    m_nBroadcastBytes = m_nRequestBytes = m_nResponseBytes = 0;
    SetCounterTexts(true);
}

// Hides the window without calling the base class, so the dialog, its lines and its timer live on.
// Monitoring is switched off first.
void CMoniterDialog::OnCancel() {
    DM_bSetMonitorEnabled(false);
    ShowWindow(SW_HIDE);
}

// Clicks on other buttons and all other notifications go on to the base class.
BOOL CMoniterDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (HIWORD(wparam) == BN_CLICKED) {
        switch (LOWORD(wparam)) {
            case kBroadcastBoxId:
            case kRequestBoxId:
            case kResponseBoxId: ReadFilters(); return TRUE;
            case kRegisterModeId: SwitchMode(::IsDlgButtonChecked(m_hWnd, kRegisterModeId) == BST_CHECKED); return TRUE;
            case kClearId: Clear(); return TRUE;
            default: break;
        }
    }
    return CDialog::OnCommand(wparam, lparam);
}

void CMoniterDialog::OnTimer(UINT_PTR id) {
    if (id == kTickTimer)
        Tick();
    else
        CDialog::OnTimer(id);
}

// The timer is stopped while the window handle still exists.
void CMoniterDialog::OnDestroy() {
    KillTimer(kTickTimer);
    CDialog::OnDestroy();
}
