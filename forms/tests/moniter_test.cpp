// The traffic monitor: its line formatter over the kind table and the two snapshot payloads, and
// the window through its export against the real market-data module's monitor queue, fed with
// simulated packets: filters, counters, the per-tick bound, the line cap, registered mode,
// "Clear", hiding and showing again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feed/dm_api.h"
#include "feed/dm_monitor_api.h"
#include "forms/forms_functions.h"
#include "forms/internal/moniter_dialog.h"
#include "forms/internal/moniter_lines.h"
#include "forms/tests/forms_fixture.h"
#include "forms/tests/moniter_packets.h"
#include "platform/sys/sync.h"

namespace formstest {
namespace {

// A short name for the packet maker, to keep the tables below readable.
constexpr auto* Packet = &MoniterPacket;

// A line is the time, the kind, the service as two hex digits, the symbol right-aligned to eight,
// then up to sixteen payload bytes in hex and again as text. The time is an argument, so the
// expected lines are fixed.
TEST(MoniterLines, KindsClassesAndTheTwoColumnsOfPayload) {
    struct Case {
        const char* what;
        STPacketData packet;
        std::string line;
    };
    // Holds eighteen bytes, two more than a line shows: G and H must be missing from both columns.
    const std::string sixteen = "0123456789ABCDEFGH";
    // The literals are split after a hex escape because the digits that follow would be read as
    // part of it, and payloads with zero bytes are given a length. In 0x2041 the payload starts
    // with service, symbol length and symbol. In 0x2040 a two-byte number comes first, low byte
    // first: 00 80 is 0x8000. When the length exceeds what is left, the service is still taken
    // from the payload but the packet's own symbol stays.
    const Case cases[] = {
        {"logon", Packet(0x0141, 0x1B, "600000", ""), "09:05:07 LGON 1B   600000   "},
        {"a short payload", Packet(0x2044, 0x1A, "000001", "AZa"), "09:05:07  TCK 1A   000001 415A61  A.."},
        {"sixteen bytes at most", Packet(0x2049, 0x1B, "1", sixteen),
         "09:05:07  HIS 1B        1 30313233343536373839414243444546  0123456789ABCDEF"},
        {"an unknown number", Packet(0x2F42, 0x00, "", std::string("\x00\xFF", 2)), "09:05:07 2F42 00          00FF  .."},
        {"0x2041: service and symbol from the payload", Packet(0x2041, 0x1B, "999999", "\x1A\x06" "600000"),
         "09:05:07  MEM 1A   600000 1A06363030303030  ..600000"},
        {"0x2041 with a symbol longer than the payload", Packet(0x2041, 0x1B, "999999", "\x1A\x09" "600"),
         "09:05:07  MEM 1A   999999 1A09363030  ..600"},
        {"0x2041 of one byte", Packet(0x2041, 0x1B, "999999", "\x1A"), "09:05:07  MEM 1B   999999 1A  ."},
        {"0x2040: below 0x8000, service and symbol", Packet(0x2040, 0x1B, "x", std::string("\x01\x00\x1A\x02" "AB", 6)),
         "09:05:07  MEM 1A       AB 01001A024142  ....AB"},
        {"0x2040 at 0x8000 keeps its own", Packet(0x2040, 0x1B, "x", std::string("\x00\x80\x1A\x02" "AB", 6)),
         "09:05:07  MEM 1B        x 00801A024142  ....AB"},
        {"0x2040 of three bytes: the service only", Packet(0x2040, 0x1B, "x", std::string("\x01\x00\x27", 3)),
         "09:05:07  MEM 27        x 010027  ..."},
        {"0x2040 naming more than it holds", Packet(0x2040, 0x1B, "x", std::string("\x01\x00\x1A\x09" "AB", 6)),
         "09:05:07  MEM 1A        x 01001A094142  ....AB"},
        {"a symbol longer than eight", Packet(0x3041, 0x1B, "ABCDEFGHIJ", ""), "09:05:07  HDL 1B ABCDEFGHIJ   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMoniterLine(c.packet, 9, 5, 7), c.line) << c.what;

    // A number without a kind of its own is shown as four hex digits: 0x2F08 is MKT, its neighbour
    // 0x2F09 is just "2F09".
    const std::pair<uint16_t, const char*> kinds[] = {
        {0x0140, "LGON"}, {0x0143, "LGOF"}, {0x0145, "ALIV"}, {0x0146, "REG"}, {0x2000, "MEM"}, {0x200A, "SIG"},
        {0x2043, "MMEM"}, {0x204B, "MIN"}, {0x204C, "TMK"}, {0x2F08, "MKT"}, {0x2F41, "MKT"}, {0x3002, "HDL"},
        {0x3043, "STORY"}, {0x3004, "STORY"}, {0x2001, "2001"}, {0x2F09, "2F09"}};
    for (const auto& [number, kind] : kinds)
        EXPECT_EQ(MoniterKind(number), kind) << std::hex << number;
    // The class decides which filter box and which byte counter a packet belongs to, independently
    // of its kind.
    EXPECT_EQ(MoniterClassOf(0x2008), MoniterClass::Broadcast);
    EXPECT_EQ(MoniterClassOf(0x2F42), MoniterClass::Request);
    EXPECT_EQ(MoniterClassOf(0x2041), MoniterClass::Response);
    EXPECT_EQ(MoniterClassOf(0x013F), MoniterClass::Broadcast);
}

// Packets enter by the module's simulation queue and reach the window when Tick() fetches them
// from the monitor queue. The module passes them on in its own time, so the helpers poll with a
// limit instead of expecting a packet right after its push.
class MoniterWindow : public FormsMarkets {
protected:
    // Destroying the window does not switch monitoring off, so that is done separately, and before
    // the market data is taken down.
    void TearDown() override {
        ShowMoniterDialog(false);
        DM_bSetMonitorEnabled(false);
        FormsMarkets::TearDown();
    }
    // Asked anew at each use, because it is null before the window is made and after it is
    // destroyed.
    static CMoniterDialog* Window() { return MoniterDialogWindow(); }
    // Serves both lists: 1022 holds the packet lines, 1015 the registrations. LB_GETTEXT has no
    // size argument, so a line must fit into 256 bytes.
    static std::vector<std::string> Lines(int id) {
        const HWND list = ::GetDlgItem(Window()->m_hWnd, id);
        std::vector<std::string> lines;
        for (int i = 0; i < static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
            char text[256] = {};
            ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            lines.push_back(text);
        }
        return lines;
    }
    // Fetches one line instead of the whole list, as it is called again and again while thousands
    // of lines arrive. An empty list gives an empty text.
    static std::string LastLine() {
        const HWND list = ::GetDlgItem(Window()->m_hWnd, 1022);
        const int count = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
        char text[256] = {};
        if (count > 0)
            ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(text));
        return text;
    }
    static int LineCount() {
        return static_cast<int>(::SendMessage(::GetDlgItem(Window()->m_hWnd, 1022), LB_GETCOUNT, 0, 0));
    }
    static std::string Text(int id) {
        char text[64] = {};
        ::GetDlgItemText(Window()->m_hWnd, id, text, sizeof text);
        return text;
    }
    // BM_CLICK acts like the user's click: it toggles a check box and notifies the dialog. For
    // 1017, which is "Clear", it is a plain press.
    static void Check(int id) { ::SendMessage(::GetDlgItem(Window()->m_hWnd, id), BM_CLICK, 0, 0); }
    // Pushes the packets through the module, waiting whenever its simulation queue is full.
    static void Push(const std::vector<STPacketData>& packets) {
        for (const STPacketData& p : packets) {
            for (int waited = 0; DM_bIsSimulationQueueFull(); waited += 5) {
                // A fatal failure here leaves Push but not the test that called it.
                ASSERT_LT(waited, 30000) << "the simulation queue never drained";
                Sleep(5);
            }
            ASSERT_TRUE(DM_bPushSimulationMessage(p));
        }
    }
    // Ticks until the list holds `lines` lines; each tick's growth is noted.
    std::vector<int> TickUntil(int lines) {
        std::vector<int> growth;
        for (int waited = 0; LineCount() < lines; waited += 5) {
            // EXPECT with a break, because gtest's ASSERT needs a function returning void and this
            // one returns the growth.
            EXPECT_LT(waited, 30000) << "only " << LineCount() << " of " << lines << " lines came";
            if (waited >= 30000)
                break;
            const int before = LineCount();
            // A tick that brought lines is followed at once by the next; the loop sleeps just
            // after an empty one.
            Window()->Tick();
            if (LineCount() != before)
                growth.push_back(LineCount() - before);
            else
                Sleep(5);
        }
        return growth;
    }
};

TEST_F(MoniterWindow, OnlyTheCheckedClassesAreShownAndCountedAtMost128ATick) {
    ShowMoniterDialog(true);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(Window()->m_hWnd));
    EXPECT_TRUE(DM_bIsMonitorEnabled());
    // The other two boxes stay unchecked, so the broadcast and the response pushed below must
    // leave neither a line nor bytes.
    Check(1019);  // requests only
    Push({Packet(0x2008, 0x1B, "600000", "BRD"), Packet(0x2F42, 0x1B, "600000", "REQUEST"),
          Packet(0x2041, 0x1B, "600000", "\x1A\x06" "600000")});
    TickUntil(1);
    // Pushed after the first request has shown up: once this second request is listed, the
    // response sent ahead of it has had its turn and was left out.
    Push({Packet(0x2F42, 0x1B, "600036", "MARK")});
    TickUntil(2);
    const std::vector<std::string> lines = Lines(1022);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("2F42 1B   600000 52455155455354  REQUEST"), std::string::npos) << lines[0];
    // Payload bytes alone: 7 for REQUEST and 4 for MARK.
    EXPECT_EQ(Window()->RequestBytes(), 11);
    EXPECT_EQ(Window()->BroadcastBytes(), 0) << "a cleared class is not counted";
    EXPECT_EQ(Window()->ResponseBytes(), 0);
    EXPECT_EQ(Text(1024), "11");
    EXPECT_EQ(Text(1023), "0");

    std::vector<STPacketData> burst;
    // 300 requests of one byte: the list grows from 2 to 302 lines and the counter from 11 to 311.
    // With at most 128 records a tick this takes three ticks or more, such as 128, 128 and 44.
    for (int i = 0; i < 300; ++i)
        burst.push_back(Packet(0x2F42, 0x1A, std::to_string(100000 + i), "R"));
    Push(burst);
    for (int growth : TickUntil(302))
        EXPECT_LE(growth, CMoniterDialog::kRecordsPerTick);
    EXPECT_EQ(Window()->RequestBytes(), 311);
    // Lets the window paint, since both the picture and the pixels read below need its finished
    // surface.
    driver_.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(Window()->m_hWnd, "monitor.png");
    // Each filter box's title in its class's colour (its channel well above the others: fonts
    // may smooth the edges).
    for (const auto& [id, shift] : {std::pair{1018, 16}, std::pair{1019, 0}, std::pair{1020, 8}}) {
        // The shift picks a channel of the COLORREF, which has red in the low byte: 16 is blue for
        // broadcasts, 0 red for requests, 8 green for the third box.
        const HWND box = ::GetDlgItem(Window()->m_hWnd, id);
        RECT r{};
        ::GetClientRect(box, &r);
        const HDC dc = ::GetDC(box);
        int inked = 0;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 17; x < r.right; ++x)
            {
                const COLORREF c = ::GetPixel(dc, x, y);
                // A pixel counts when its own channel is at least 64 above the stronger of the
                // other two. Grey and black give 0 and drop out, while pure red gives 255.
                const int mine = static_cast<int>(c >> shift & 0xFF);
                int others = 0;
                for (int other : {0, 8, 16})
                    if (other != shift)
                        others = std::max(others, static_cast<int>(c >> other & 0xFF));
                inked += mine - others >= 64;
            }
        ::ReleaseDC(box, dc);
        EXPECT_GT(inked, 0) << id;
    }

    // Clearing empties the list and zeroes the sums, and the counter's text becomes empty rather
    // than "0".
    Check(1017);  // "Clear"
    EXPECT_EQ(LineCount(), 0);
    EXPECT_EQ(Window()->RequestBytes(), 0);
    EXPECT_EQ(Text(1024), "");
}

TEST_F(MoniterWindow, TheListKeepsItsNewestLines) {
    ShowMoniterDialog(true);
    ASSERT_NE(Window(), nullptr);
    Check(1018);
    // Fifty lines over the cap, so the oldest fifty have to go.
    const int total = CMoniterDialog::kMaxLines + 50;
    std::vector<STPacketData> packets;
    for (int i = 0; i < total; ++i)
        packets.push_back(Packet(0x2008, 0x1A, std::to_string(100000 + i), ""));
    // In slices the module's rings hold, each taken before the next is pushed.
    for (int from = 0; from < total; from += 4000) {
        const int to = std::min(total, from + 4000);
        Push(std::vector<STPacketData>(packets.begin() + from, packets.begin() + to));
        // The symbols are numbered, so a line tells which packet it came from: a slice ending at
        // 4000 has 103999 as its last.
        const std::string last = std::to_string(100000 + to - 1);
        // Waits for the slice's last symbol and not for a line count, because the count stands
        // still once the cap is reached even though new lines keep coming.
        for (int waited = 0; LastLine().find(last) == std::string::npos; waited += 5) {
            ASSERT_LT(waited, 30000) << "waiting for " << last;
            const int before = LineCount();
            Window()->Tick();
            if (LineCount() == before && LastLine().find(last) == std::string::npos)
                Sleep(5);
        }
    }
    EXPECT_EQ(LineCount(), CMoniterDialog::kMaxLines);
    // The packets numbered 0 to 49 are gone, so the first line left is 100000 + 50 = 100050.
    EXPECT_NE(Lines(1022).front().find(std::to_string(100000 + total - CMoniterDialog::kMaxLines)), std::string::npos)
        << Lines(1022).front();
}

TEST_F(MoniterWindow, RegisteredModeListsTheRegistrationsAndClearRefreshesThem) {
    ShowMoniterDialog(true);
    ASSERT_NE(Window(), nullptr);
    DM_RegisterSymbol({CSymbolInfo(kShanghai, "600000"), CSymbolInfo(kShenzhen, "000002")}, {});
    std::vector<CSymbolInfoCount> registered;
    // The expected rows come from the module itself, so symbols registered before this test and
    // their counts are taken into account.
    DM_vGetRegisterSymbol(registered);
    // Switches to mode 0: the registration list takes the place of the packet list and the filter
    // boxes are disabled. A second click goes back to mode 1.
    Check(1021);
    EXPECT_EQ(Window()->Mode(), 0);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(Window()->m_hWnd, 1022)));
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(Window()->m_hWnd, 1015)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Window()->m_hWnd, 1018)));
    std::vector<std::string> rows = Lines(1015);
    // Two heading rows stand above the registrations, so registration i is in row 2 + i.
    ASSERT_EQ(rows.size(), 2 + registered.size());
    EXPECT_EQ(rows[0], "   Date      Time   Count SrvID Symbol");
    EXPECT_EQ(rows[1], "---------------------------------------------");
    for (size_t i = 0; i < registered.size(); ++i) {
        char tail[64];
        std::snprintf(tail, sizeof tail, " %5d %02X    %s", registered[i].count, registered[i].service_id,
                      registered[i].symbol_id.c_str());
        // The first 19 characters hold date and time, which differ from run to run; the comparison
        // starts at the blank before the count.
        EXPECT_EQ(rows[2 + i].substr(19), tail) << rows[2 + i];
    }
    // A packet fetched in this mode must not add a row: after "Clear" the list is longer by
    // exactly the one symbol registered next.
    Push({Packet(0x2F42, 0x1B, "600000", "Q")});
    Window()->Tick();
    DM_RegisterSymbol({CSymbolInfo(kShanghai, "601988")}, {});
    Check(1017);
    EXPECT_EQ(Lines(1015).size(), rows.size() + 1) << "Clear reads the registrations again";
    Check(1021);
    EXPECT_EQ(Window()->Mode(), 1);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(Window()->m_hWnd, 1018)));
}

TEST_F(MoniterWindow, HideAndTheCloseBoxStopMonitoringAndShowingAgainRestartsIt) {
    ShowMoniterDialog(false);  // never made: nothing
    EXPECT_EQ(Window(), nullptr);
    ShowMoniterDialog(true);
    // Kept over the loop to show that closing merely hides the window: the same object comes back
    // when it is shown again.
    CMoniterDialog* window = Window();
    ASSERT_NE(window, nullptr);
    // First the dialog's own cancel button, then the close box; both must hide the window and stop
    // the monitor.
    for (const UINT how : {0u, 1u}) {
        if (how == 0)
            ::SendMessage(::GetDlgItem(window->m_hWnd, IDCANCEL), BM_CLICK, 0, 0);
        else
            ::SendMessage(window->m_hWnd, WM_CLOSE, 0, 0);
        driver_.RunUntilIdle();
        EXPECT_FALSE(::IsWindowVisible(window->m_hWnd)) << how;
        EXPECT_FALSE(DM_bIsMonitorEnabled()) << how;
        ShowMoniterDialog(true);
        EXPECT_EQ(Window(), window) << "the same window";
        EXPECT_TRUE(::IsWindowVisible(window->m_hWnd));
        EXPECT_TRUE(DM_bIsMonitorEnabled());
    }
    ::SendMessage(window->m_hWnd, WM_COMMAND, IDOK, 0);
    // IDOK is the command a dialog receives for Enter, so a stray key press must not close the
    // monitor.
    EXPECT_TRUE(::IsWindowVisible(window->m_hWnd)) << "Enter changes nothing";
    // Unlike the close box this destroys the window, so `window` must not be used from here on.
    ShowMoniterDialog(false);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(DM_bIsMonitorEnabled()) << "destroying leaves monitoring as it was";
}

}  // namespace
}  // namespace formstest
