// Tooltip styles: TTS_ALWAYSTIP against tips only for the active window, a balloon's TTS_CLOSE
// box, TTF_PARSELINKS links shown underlined and clicked; and the spin's UDS_HOTTRACK arrow.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/spin.h"
#include "platform/controls/tooltip.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Checks tooltip styles by resting a headless pointer on a tool, moving a test clock past the
// delay, and looking at visibility, pixels and notifications. The host procedure relays its mouse
// messages to g_styled_tip, which is how the tip learns of the pointer, and logs link clicks and
// pops. A test makes a host, then a tip, then calls Rest; it must destroy one tip before making
// the next, since there is a single global handle. The last test uses the same hosts for a spin
// control and involves no tip.
HWND g_styled_tip = nullptr;
// Showing a tip is not logged, so the entries tell how a tip was clicked or ended.
std::vector<std::string> g_styled_tip_log;

LRESULT StyledTipHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_MOUSELEAVE lies outside the WM_MOUSEFIRST to WM_MOUSELAST range and needs its own test;
    // without it the tip would not hear that the pointer has gone. The null check covers the time
    // before a tip exists and after it is destroyed.
    if (g_styled_tip && ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE)) {
        MSG m{};
        m.hwnd = hwnd;
        m.message = message;
        m.wParam = wparam;
        m.lParam = lparam;
        SendMessage(g_styled_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    if (message == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lparam);
        if (nm->code == TTN_LINKCLICK)
            g_styled_tip_log.push_back("link " + std::to_string(nm->idFrom));
        if (nm->code == TTN_POP)
            g_styled_tip_log.push_back("pop " + std::to_string(nm->idFrom));
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

class TooltipStylesTest : public ::testing::Test {
protected:
    // The tip goes first and its handle is cleared, so that messages reaching the hosts during
    // their destruction are not relayed to a dead window.
    void TearDown() override {
        if (g_styled_tip)
            DestroyWindow(g_styled_tip);
        g_styled_tip = nullptr;
        for (HWND w : hosts)
            DestroyWindow(w);
        driver.RunUntilIdle();
    }
    HWND MakeHost(const char* cls) {
        HWND h = qvtest::MakeControlHost(cls, StyledTipHostProc, 300, 200);
        hosts.push_back(h);
        driver.RunUntilIdle();
        return h;
    }
    // Adds one tool, id 7, over a fixed rectangle of the owner. The old handle is overwritten, so
    // an earlier tip must be destroyed by the caller. A failed ASSERT here leaves just this
    // helper, not the test that called it.
    void MakeTip(HWND owner, DWORD style, const char* text, UINT flags = 0) {
        g_styled_tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0, owner,
                                      nullptr, nullptr, nullptr);
        ASSERT_TRUE(g_styled_tip);
        TOOLINFO ti;
        ti.uFlags = flags;
        ti.hwnd = owner;
        ti.uId = 7;
        ti.rect = RECT{10, 10, 200, 60};
        ti.lpszText = const_cast<char*>(text);
        ASSERT_TRUE(SendMessage(g_styled_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
        // Cleared after the tool is added, so the log covers what the test itself causes.
        g_styled_tip_log.clear();
        driver.RunUntilIdle();
    }
    // Rests the pointer on the tool until the initial delay has passed.
    void Rest(HWND owner, qvp::TestClock& clock) {
        // (30, 30) lies inside the rectangle MakeTip gives its tool. The move is worked off before
        // the clock advances, because the delay runs from when the tip sees it; 600 is then past
        // the default 500.
        driver.MoveTo(owner, POINT{30, 30});
        driver.RunUntilIdle();
        clock.advance(600);
        driver.RunUntilIdle();
    }
    static COLORREF PixelAt(HWND w, int x, int y) {
        HDC dc = GetDC(w);
        COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(w, dc);
        return c;
    }
    // Windows that TearDown destroys. A test that destroys one itself has to take it out of the
    // list, as the link test does.
    std::vector<HWND> hosts;
    qvp::HeadlessDriver driver;
};

TEST_F(TooltipStylesTest, TipsShowForTheActiveWindowUnlessAlwaysTip) {
    struct Case {
        const char* name;
        DWORD style;
        bool owner_active;
        bool shown;
    };
    const Case cases[] = {
        {"active window", 0, true, true},
        {"inactive window", 0, false, false},
        {"inactive window, TTS_ALWAYSTIP", TTS_ALWAYSTIP, false, true},
        {"active window, TTS_ALWAYSTIP", TTS_ALWAYSTIP, true, true},
    };
    for (const Case& c : cases) {
        qvp::TestClock clock(1000);
        HWND owner = MakeHost("StyledTipOwner");
        HWND other = MakeHost("StyledTipOther");
        MoveWindow(other, 450, 350, 100, 80, TRUE);  // clear of the owner, where the pointer rests
        // A tip without TTS_ALWAYSTIP depends on whether the tool's window is active, so this must
        // be settled before the pointer comes to rest.
        SetActiveWindow(c.owner_active ? owner : other);
        driver.RunUntilIdle();
        MakeTip(owner, c.style, "Tip");
        Rest(owner, clock);
        EXPECT_EQ(IsWindowVisible(g_styled_tip) != 0, c.shown) << c.name << (GetActiveWindow() == owner ? " (owner active)" : " (owner inactive)");
        // The next round's MakeTip would overwrite the handle and leave this window behind.
        DestroyWindow(g_styled_tip);
        g_styled_tip = nullptr;
    }
}

TEST_F(TooltipStylesTest, BalloonCloseBoxAloneHidesIt) {
    qvp::TestClock clock(1000);
    HWND owner = MakeHost("StyledTipOwner");
    MakeTip(owner, TTS_BALLOON | TTS_CLOSE, "Alert: price limit reached");
    Rest(owner, clock);
    ASSERT_TRUE(IsWindowVisible(g_styled_tip));
    qvp::HeadlessDriver::SavePng(g_styled_tip, "controls_tooltip_balloon_close.png");
    RECT r;
    GetClientRect(g_styled_tip, &r);
    // The close box at the body's top right: 14 square, 8 in from the right, 6 below the stem.
    const POINT box{r.right - 8 - 7, 12 + 6 + 7};
    // Left edge of the box at half its height: x is 8 + 14 = 22 in from the right, y is 12 for the
    // stem, 6 of space and 7, which makes 25.
    EXPECT_EQ(PixelAt(g_styled_tip, r.right - 8 - 14, 12 + 6 + 7), GetSysColor(COLOR_INFOTEXT)) << "the box's frame";
    driver.Click(g_styled_tip, POINT{20, r.bottom - 8});
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(g_styled_tip)) << "a click on the body leaves it";
    driver.Click(g_styled_tip, box);
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(g_styled_tip)) << "the close box hides it";
    // One pop for two clicks: the click on the body neither hid the tip nor sent anything.
    EXPECT_EQ(g_styled_tip_log, std::vector<std::string>{"pop 7"});
    // A balloon without TTS_CLOSE has no box and goes on any click.
    DestroyWindow(g_styled_tip);
    MakeTip(owner, TTS_BALLOON, "Alert: price limit reached");
    // (250, 150) is outside the tool, which ends at x = 200 and y = 60. Leaving it first makes the
    // following Rest a new arrival on the tool.
    driver.MoveTo(owner, POINT{250, 150});
    driver.RunUntilIdle();
    Rest(owner, clock);
    ASSERT_TRUE(IsWindowVisible(g_styled_tip));
    RECT plain;
    GetClientRect(g_styled_tip, &plain);
    // Both tips show the same text, so the widths differ by the 14-pixel box and a 4-pixel gap, 18
    // in all.
    EXPECT_EQ(plain.right + 14 + 4, r.right) << "the box takes its room beside the text";
    driver.Click(g_styled_tip, POINT{20, plain.bottom - 8});
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(g_styled_tip));
}

TEST_F(TooltipStylesTest, ParsedLinksShowUnderlinedAndReportTheirClick) {
    struct Case {
        const char* name;
        const char* text;
        UINT flags;
        const char* shown;
        bool has_link;
    };
    const Case cases[] = {
        {"a link in the middle", "See <a>the notice</a> now", TTF_PARSELINKS, "See the notice now", true},
        {"a link with attributes", "<a href=\"x\" id=\"n\">Notice</a> of the day", TTF_PARSELINKS, "Notice of the day",
         true},
        {"an unclosed mark stays as typed", "a <a>b", TTF_PARSELINKS, "a <a>b", false},
        {"no parsing without the flag", "See <a>the notice</a>", 0, "See <a>the notice</a>", false},
        {"a tag that only starts like one", "<abc> x</a>", TTF_PARSELINKS, "<abc> x</a>", false},
    };
    for (const Case& c : cases) {
        qvp::TestClock clock(1000);
        HWND owner = MakeHost("StyledTipOwner");
        MakeTip(owner, 0, c.text, c.flags);
        Rest(owner, clock);
        ASSERT_TRUE(IsWindowVisible(g_styled_tip)) << c.name;
        // The tip's width follows the shown text, without the marks.
        SIZE size{};
        // Measured in the dialog font, so the widths compare only if the tip draws in that font
        // too. The 6 added below are 3 pixels on either side of the text.
        HDC dc = GetDC(g_styled_tip);
        HGDIOBJ old = SelectObject(dc, GetDialogFont());
        GetTextExtentPoint32(dc, c.shown, static_cast<int>(strlen(c.shown)), &size);
        SelectObject(dc, old);
        ReleaseDC(g_styled_tip, dc);
        RECT r;
        GetClientRect(g_styled_tip, &r);
        EXPECT_EQ(r.right, size.cx + 6) << c.name;
        // Somewhere along the bottom of the text line the underline shows in the link colour.
        bool underline = false;
        // Looks for three neighbouring pixels in the link colour and stops at the first run. x
        // ends at r.right - 4, so x + 2 reaches at most r.right - 2 and stays off the outermost
        // column.
        for (int x = 3; x < r.right - 3 && !underline; ++x)
            for (int y = 3; y < r.bottom - 2 && !underline; ++y)
                underline = PixelAt(g_styled_tip, x, y) == GetSysColor(COLOR_HOTLIGHT) &&
                            PixelAt(g_styled_tip, x + 1, y) == GetSysColor(COLOR_HOTLIGHT) &&
                            PixelAt(g_styled_tip, x + 2, y) == GetSysColor(COLOR_HOTLIGHT);
        EXPECT_EQ(underline, c.has_link) << c.name;
        // True for the first row alone, so the picture is written once and not replaced by a later
        // case.
        if (c.has_link && std::string(c.text).rfind("See", 0) == 0)
            qvp::HeadlessDriver::SavePng(g_styled_tip, "controls_tooltip_link.png");
        DestroyWindow(g_styled_tip);
        g_styled_tip = nullptr;
        DestroyWindow(owner);
        // The owner was the last host added, so this removes exactly the handle just destroyed and
        // TearDown does not destroy it again.
        hosts.pop_back();
    }
    // A click on the link reports it and hides the tip; a click beside it only hides the tip.
    for (bool on_link : {true, false}) {
        qvp::TestClock clock(1000);
        HWND owner = MakeHost("StyledTipOwner");
        MakeTip(owner, 0, "<a>Notice</a> of the day", TTF_PARSELINKS);
        Rest(owner, clock);
        ASSERT_TRUE(IsWindowVisible(g_styled_tip));
        RECT r;
        GetClientRect(g_styled_tip, &r);
        // The text starts 3 pixels in, so x = 8 falls on the linked word at its start, while 6
        // from the right edge falls on the unlinked end.
        driver.Click(g_styled_tip, POINT{on_link ? 8 : r.right - 6, r.bottom / 2});
        driver.RunUntilIdle();
        EXPECT_FALSE(IsWindowVisible(g_styled_tip));
        // The link is reported before the pop, so a parent hears of the click before it hears that
        // the tip is gone.
        EXPECT_EQ(g_styled_tip_log, on_link ? (std::vector<std::string>{"link 7", "pop 7"})
                                            : (std::vector<std::string>{"pop 7"}));
        DestroyWindow(g_styled_tip);
        g_styled_tip = nullptr;
    }
}

TEST_F(TooltipStylesTest, SpinHotTrackLightsTheArrowUnderThePointer) {
    HWND owner = MakeHost("StyledTipOwner");
    struct Case {
        const char* name;
        DWORD style;
        POINT at;
        bool first_hot, second_hot;
    };
    // The spin is 24 high, 12 for each arrow: y = 3 is in the upper half and y = 21 in the lower.
    const Case cases[] = {
        {"over the up arrow", UDS_HOTTRACK, {10, 3}, true, false},
        {"over the down arrow", UDS_HOTTRACK, {10, 21}, false, true},
        {"without the style", 0, {10, 3}, false, false},
    };
    for (const Case& c : cases) {
        HWND spin = CreateWindowEx(0, UPDOWN_CLASS, "", WS_CHILD | WS_VISIBLE | c.style, 20, 20, 20, 24, owner, nullptr,
                                   nullptr, nullptr);
        driver.RunUntilIdle();
        driver.MoveTo(spin, c.at);
        driver.RunUntilIdle();
        const COLORREF hot = GetSysColor(COLOR_HOTLIGHT);
        // Samples the left edge at the middle of each arrow, rows 6 and 18. Checking both shows
        // that the other arrow stays unlit.
        EXPECT_EQ(PixelAt(spin, 0, 6) == hot, c.first_hot) << c.name;
        EXPECT_EQ(PixelAt(spin, 0, 18) == hot, c.second_hot) << c.name;
        if (c.first_hot)
            qvp::HeadlessDriver::SavePng(owner, "controls_spin_hot.png");
        // Leaving the spin puts the arrows back.
        driver.MoveTo(owner, POINT{200, 150});
        driver.RunUntilIdle();
        EXPECT_NE(PixelAt(spin, 0, 6), hot) << c.name;
        EXPECT_NE(PixelAt(spin, 0, 18), hot) << c.name;
        // The next round creates its spin at the same place, so this one has to be gone by then.
        DestroyWindow(spin);
    }
}

}  // namespace
