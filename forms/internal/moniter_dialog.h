// CMoniterDialog (template 1002): the traffic of the quote connection, one coloured line per
// message taken from the market-data module's monitor queue five times a second, filtered by
// direction with byte counters; or the symbols registered with the server. Modeless, without a
// parent, at most one in the process (ShowMoniterDialog keeps it). UI thread only.
#pragma once

#include <span>
#include <string>

#include "controls/layout/color_list_box.h"
#include "controls/layout/simple_controls.h"
#include "feed/session/messages/packet_data.h"
#include "platform/controls/dialog.h"

class CMoniterDialog : public CDialog {
public:
    // Lines kept in the message list: the oldest go first beyond it.
    static constexpr int kMaxLines = 20000;
    static constexpr int kRecordsPerTick = 128;

    CMoniterDialog();

    BOOL OnInitDialog() override;
    void OnOK() override {}  // Enter changes nothing
    void OnCancel() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

    // One timer tick: in message mode up to kRecordsPerTick records become lines.
    void Tick();
    // A tick's records once taken from the queue: the lines of the checked classes, the counters.
    void ShowRecords(std::span<const STPacketData> records);

    long BroadcastBytes() const { return m_nBroadcastBytes; }
    long RequestBytes() const { return m_nRequestBytes; }
    long ResponseBytes() const { return m_nResponseBytes; }
    int Mode() const { return m_nMode; }

private:
    void ReadFilters();
    void SetCounterTexts(bool empty);
    void FillRegistered();
    void SwitchMode(bool registered);
    void Clear();
    void AddLine(const std::string& line, COLORREF colour);

    int m_bBroadcast = 0, m_bRequest = 0, m_bResponse = 0;
    long m_nBroadcastBytes = 0, m_nRequestBytes = 0, m_nResponseBytes = 0;
    int m_nMode = 1;  // 1 message lines, 0 registered symbols
    CColorListBox m_messages;    // 1022
    CColorListBox m_registered;  // 1015
    CButtonEx m_broadcastBox;    // 1018
    CButtonEx m_requestBox;      // 1019
    CButtonEx m_responseBox;     // 1020
};

// The window ShowMoniterDialog keeps, or null.
CMoniterDialog* MoniterDialogWindow();
