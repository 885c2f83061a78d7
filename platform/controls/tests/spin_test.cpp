// The spin control: each press asks the parent (UDN_DELTAPOS), moves within or around the range
// and reports (SB_THUMBPOSITION, then SB_ENDSCROLL), the buddy shows and gives the position,
// and a held arrow speeds up by the acceleration table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/spin.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Questions and reports in the order the host got them, in one list, so a test can check that the
// question comes before the move.
std::vector<std::string> g_spin_log;
// When set, the host answers UDN_DELTAPOS with 1, which forbids the step.
bool g_spin_refuse = false;

// Logs the question as "D" with the position before the step and the proposed change, as in
// "D50,-1", and the reports as letter and code, as in "V4@49".
LRESULT SpinHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NOTIFY) {
        // The cast comes before the code is known. Only hdr, which begins every notification
        // structure, may be read until the code proves to be UDN_DELTAPOS.
        auto* nm = reinterpret_cast<NMUPDOWN*>(lparam);
        if (nm->hdr.code == UDN_DELTAPOS) {
            g_spin_log.push_back("D" + std::to_string(nm->iPos) + "," + std::to_string(nm->iDelta));
            return g_spin_refuse ? 1 : 0;
        }
    }
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        std::string entry = std::string(message == WM_VSCROLL ? "V" : "H") + std::to_string(LOWORD(wparam));
        // HIWORD gives an unsigned value; through short a position of -20 is logged as -20 and not
        // as 65516.
        if (LOWORD(wparam) == SB_THUMBPOSITION)
            entry += "@" + std::to_string(static_cast<short>(HIWORD(wparam)));
        g_spin_log.push_back(entry);
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

std::string SpinBuddyText(HWND buddy) {
    char text[64];
    GetWindowText(buddy, text, sizeof text);
    return text;
}

class SpinTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("SpinHost", SpinHostProc, 260, 120);
        g_spin_log.clear();
        g_spin_refuse = false;
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // A buddy edit 130 wide, then the spin (20 x 24) that takes it as buddy and sits at its right.
    void Make(DWORD spin_style) {
        // The edit has to be created first, because UDS_AUTOBUDDY takes the window just before the
        // spin in the z-order as its buddy.
        buddy = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 130, 24, host,
                               reinterpret_cast<HMENU>(11), nullptr, nullptr);
        spin = CreateWindowEx(0, UPDOWN_CLASS, "", WS_CHILD | WS_VISIBLE | UDS_AUTOBUDDY | spin_style, 150, 10, 20, 24,
                              host, reinterpret_cast<HMENU>(12), nullptr, nullptr);
        driver.RunUntilIdle();
    }
    // Clicks 2 pixels from the outer edge of one arrow. The style decides which way the control is
    // split: the first half is the top when vertical and the left when horizontal.
    void Press(bool first_half) {
        RECT r;
        GetClientRect(spin, &r);
        bool horizontal = (GetWindowLongPtr(spin, GWL_STYLE) & UDS_HORZ) != 0;
        POINT p = horizontal ? POINT{first_half ? 2 : r.right - 2, r.bottom / 2}
                             : POINT{r.right / 2, first_half ? 2 : r.bottom - 2};
        driver.Click(spin, p);
        driver.RunUntilIdle();
    }
    HWND host = nullptr, buddy = nullptr, spin = nullptr;
    qvp::HeadlessDriver driver;
};

// The sign of the step follows the range: the up arrow heads for the upper end, so with lower 100
// and upper 0 it proposes -1 and 50 becomes 49. The parent is asked in every case, even when the
// position cannot move; then, as after a refusal, code 4 is missing and only the closing code 8
// follows.
TEST_F(SpinTest, PressesAskTheParentMoveAndReport) {
    struct Case {
        const char* name;
        DWORD style;
        int lower, upper, pos;
        bool first_half;  // the up arrow (vertical) or the left arrow (horizontal)
        bool refuse;
        std::vector<std::string> log;
        std::string buddy_text;
    };
    const Case cases[] = {
        {"the default range runs downward", UDS_SETBUDDYINT, 100, 0, 50, true, false, {"D50,-1", "V4@49", "V8"}, "49"},
        {"up within the range", UDS_SETBUDDYINT, 0, 10, 4, true, false, {"D4,1", "V4@5", "V8"}, "5"},
        {"down within the range", UDS_SETBUDDYINT, 0, 10, 4, false, false, {"D4,-1", "V4@3", "V8"}, "3"},
        {"stops at the end", UDS_SETBUDDYINT, 0, 10, 10, true, false, {"D10,1", "V8"}, "10"},
        {"wraps round", UDS_SETBUDDYINT | UDS_WRAP, 0, 10, 10, true, false, {"D10,1", "V4@0", "V8"}, "0"},
        {"wraps round downward", UDS_SETBUDDYINT | UDS_WRAP, 0, 10, 0, false, false, {"D0,-1", "V4@10", "V8"}, "10"},
        {"the parent refuses", UDS_SETBUDDYINT, 0, 10, 4, true, true, {"D4,1", "V8"}, "4"},
        {"thousands grouped", UDS_SETBUDDYINT, 0, 5000, 999, true, false, {"D999,1", "V4@1000", "V8"}, "1,000"},
        {"thousands not grouped", UDS_SETBUDDYINT | UDS_NOTHOUSANDS, 0, 5000, 999, true, false,
         {"D999,1", "V4@1000", "V8"}, "1000"},
        {"no number in the buddy", 0, 0, 10, 4, true, false, {"D4,1", "V4@5", "V8"}, ""},
        {"horizontal: the right arrow raises", UDS_SETBUDDYINT | UDS_HORZ, 0, 10, 4, false, false,
         {"D4,1", "H4@5", "H8"}, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.style);
        ASSERT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), buddy);
        // The range goes first, since a position is limited to the range in force: 999 would not
        // survive in the default range of 100 to 0.
        SendMessage(spin, UDM_SETRANGE32, static_cast<WPARAM>(c.lower), c.upper);
        SendMessage(spin, UDM_SETPOS32, 0, c.pos);
        // Cleared after the setup, so the log holds what the press alone causes.
        g_spin_log.clear();
        g_spin_refuse = c.refuse;
        Press(c.first_half);
        EXPECT_EQ(g_spin_log, c.log);
        EXPECT_EQ(SpinBuddyText(buddy), c.buddy_text);
        // The next case needs other styles, which are given at creation, so both windows are made
        // anew.
        DestroyWindow(spin);
        DestroyWindow(buddy);
        g_spin_refuse = false;
    }
}

TEST_F(SpinTest, HexBaseAndRangePacking) {
    Make(UDS_SETBUDDYINT);
    // The low word takes the upper end and the high word the lower one; -20 travels as its low 16
    // bits. UDM_GETRANGE32 below shows that the sign is restored.
    SendMessage(spin, UDM_SETRANGE, 0, MAKELONG(300, static_cast<uintptr_t>(-20)));
    EXPECT_EQ(SendMessage(spin, UDM_GETRANGE, 0, 0), MAKELONG(300, static_cast<uintptr_t>(-20)))
        << "the upper end in the low word, the lower in the high word";
    int lower = 0, upper = 0;
    SendMessage(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, -20);
    EXPECT_EQ(upper, 300);
    struct Case {
        int set, expected;
    };
    // A position outside -20..300 is moved to the nearer end, and one inside is kept.
    for (Case c : {Case{-50, -20}, Case{400, 300}, Case{7, 7}}) {
        SendMessage(spin, UDM_SETPOS32, 0, c.set);
        EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), c.expected) << c.set;
    }
    // The answer is the base used until now, 10. In base 16 the buddy shows four digits after
    // "0x", so 254 and one step up give 0x00FF.
    EXPECT_EQ(SendMessage(spin, UDM_SETBASE, 16, 0), 10);
    SendMessage(spin, UDM_SETPOS32, 0, 254);
    Press(true);
    EXPECT_EQ(SpinBuddyText(buddy), "0x00FF");
    EXPECT_EQ(SendMessage(spin, UDM_SETBASE, 7, 0), 0) << "only bases 10 and 16";
}

TEST_F(SpinTest, BuddyIsAlignedGivesItsTextAndTakesArrowKeys) {
    Make(UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS);
    RECT b, s;
    GetWindowRect(buddy, &b);
    GetWindowRect(spin, &s);
    // The edit was made 130 wide and the spin 20, which leaves 110; the spin then begins where the
    // edit ends.
    EXPECT_EQ(b.right - b.left, 110) << "the buddy gives up the spin's width";
    EXPECT_EQ(s.left, b.right);
    EXPECT_EQ(s.bottom - s.top, b.bottom - b.top);
    SendMessage(spin, UDM_SETRANGE32, 0, 100);
    // The text is changed behind the spin's back, so the position can only be right if the spin
    // reads its buddy when asked.
    SetWindowText(buddy, "42");
    // Starts as TRUE, so a FALSE afterwards must have been written by the spin.
    BOOL error = TRUE;
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 42);
    EXPECT_FALSE(error);
    SetFocus(buddy);
    g_spin_log.clear();
    // The key goes to the edit, which has the focus. With UDS_ARROWKEYS the spin handles the
    // buddy's arrow keys, and the step asks and reports just as a press does.
    driver.Key(VK_UP);
    driver.RunUntilIdle();
    EXPECT_EQ(SpinBuddyText(buddy), "43") << "the step starts from what the user typed";
    EXPECT_EQ(g_spin_log, (std::vector<std::string>{"D42,1", "V4@43", "V8"}));
    SetWindowText(buddy, "abc");
    // UDM_GETPOS has no pointer for an error flag; it puts the position in the low word and a
    // non-zero high word for failure.
    LRESULT packed = SendMessage(spin, UDM_GETPOS, 0, 0);
    EXPECT_NE(HIWORD(static_cast<uintptr_t>(packed)), 0) << "text that is no number is an error";
    // Only the spin goes; the edit stays and keeps the focus, so the next key shows whether
    // anything of the spin is still attached to it.
    DestroyWindow(spin);
    driver.RunUntilIdle();
    g_spin_log.clear();
    driver.Key(VK_UP);
    driver.RunUntilIdle();
    EXPECT_TRUE(g_spin_log.empty()) << "the buddy has its own procedure back";
}

TEST_F(SpinTest, HeldArrowAcceleratesByTheTable) {
    // Holding the arrow runs on this clock, so the repeats happen when the test advances it and
    // not in real time.
    qvp::TestClock clock(5000);
    Make(UDS_SETBUDDYINT | UDS_NOTHOUSANDS);
    SendMessage(spin, UDM_SETRANGE32, 0, 10000);
    // Each pair is the number of seconds held and the step used from then on.
    UDACCEL accel[] = {{0, 1}, {1, 10}, {2, 100}};
    EXPECT_TRUE(SendMessage(spin, UDM_SETACCEL, 3, reinterpret_cast<LPARAM>(accel)));
    RECT r;
    GetClientRect(spin, &r);
    POINT up{r.right / 2, 2};
    driver.Press(spin, up);
    driver.RunUntilIdle();
    std::vector<std::string> positions{SpinBuddyText(buddy)};
    // First repeat after 400 ms, then every 100 ms: at 0.4 s, 1.0 s (+10), 2.0 s (+100).
    for (uint32_t step : {400u, 600u, 1000u}) {
        // The advances add up to 400, 1000 and 2000 ms of holding. Each jump brings a single
        // repeat, however many intervals it covers, with the step due at that time: 1 + 1 = 2,
        // then 2 + 10 = 12, then 12 + 100 = 112.
        clock.advance(step);
        driver.RunUntilIdle();
        positions.push_back(SpinBuddyText(buddy));
    }
    driver.Release(spin, up);
    driver.RunUntilIdle();
    EXPECT_EQ(positions, (std::vector<std::string>{"1", "2", "12", "112"}));
    UDACCEL out[4];
    // The buffer has room for four entries; the answer is the number of entries in the table, 3.
    EXPECT_EQ(SendMessage(spin, UDM_GETACCEL, 4, reinterpret_cast<LPARAM>(out)), 3);
    EXPECT_EQ(out[2].nInc, 100u);
}

TEST_F(SpinTest, Picture) {
    Make(UDS_SETBUDDYINT | UDS_ALIGNRIGHT);
    SendMessage(spin, UDM_SETRANGE32, 0, 99999);
    SendMessage(spin, UDM_SETPOS32, 0, 12345);
    // Made without UDS_AUTOBUDDY, so it leaves the edit to the first spin.
    HWND horizontal = CreateWindowEx(0, UPDOWN_CLASS, "", WS_CHILD | WS_VISIBLE | UDS_HORZ, 10, 50, 40, 20, host,
                                     nullptr, nullptr, nullptr);
    ASSERT_TRUE(horizontal);
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host, "controls_spin.png").empty());
}

}  // namespace
