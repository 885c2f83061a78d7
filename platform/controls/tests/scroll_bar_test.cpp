// Scroll bars: every code a bar sends for arrows, track, thumb drags and keys, the track
// position during a drag, and the clamping of SCROLLINFO for controls and a window's own bars.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/scroll_bar.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace {

// Codes the host received, oldest first. They sit at file scope because a window procedure gets no
// pointer to the fixture.
std::vector<std::string> g_codes;

// Turns each scroll message into a string such as "V2": a letter for the message, then the code
// from the low word. It never moves the bar, so the position stays at 50 however many codes
// arrive.
LRESULT BarHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        auto bar = reinterpret_cast<HWND>(lparam);
        std::string entry = std::string(message == WM_VSCROLL ? "V" : "H") + std::to_string(LOWORD(wparam));
        // For the thumb codes the bar is queried while the message is still being handled, so
        // "V5@90/t90/p50" holds the position sent, the track position and the settled position of
        // the same moment.
        if (LOWORD(wparam) == SB_THUMBTRACK || LOWORD(wparam) == SB_THUMBPOSITION) {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS | SIF_POS;
            GetScrollInfo(bar, SB_CTL, &si);
            entry += "@" + std::to_string(HIWORD(wparam)) + "/t" + std::to_string(si.nTrackPos) + "/p" +
                     std::to_string(si.nPos);
        }
        g_codes.push_back(entry);
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("BarHost", BarHostProc, 300, 260);
        // 17 wide, 217 long: arrows of 17, a track of 183.
        bar = CreateWindowEx(0, WC_SCROLLBAR, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 17, 217, host,
                             reinterpret_cast<HMENU>(5), nullptr, nullptr);
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // Range 0..99 with a page of 10 puts the last reachable position at 99 - 10 + 1 = 90, so
        // 50 leaves the thumb room both ways.
        si.nMin = 0;
        si.nMax = 99;
        si.nPage = 10;
        si.nPos = 50;
        SetScrollInfo(bar, SB_CTL, &si, TRUE);
        driver.RunUntilIdle();
        g_codes.clear();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    HWND host = nullptr, bar = nullptr;
    qvp::HeadlessDriver driver;
};

// The up arrow covers 0..16, the down arrow 200..216 and, at position 50, the thumb 108..125, so y
// = 25 and y = 195 fall in the track on either side of it. As the host moves nothing, the thumb
// stays put between cases.
TEST_F(ScrollBarTest, ClicksAndKeysSendEveryCode) {
    struct Case {
        const char* name;
        std::function<void(qvp::HeadlessDriver&, HWND)> act;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"up arrow", [](qvp::HeadlessDriver& d, HWND b) { d.Click(b, POINT{8, 5}); }, {"V0", "V8"}},
        {"down arrow", [](qvp::HeadlessDriver& d, HWND b) { d.Click(b, POINT{8, 210}); }, {"V1", "V8"}},
        {"track above the thumb", [](qvp::HeadlessDriver& d, HWND b) { d.Click(b, POINT{8, 25}); }, {"V2", "V8"}},
        {"track below the thumb", [](qvp::HeadlessDriver& d, HWND b) { d.Click(b, POINT{8, 195}); }, {"V3", "V8"}},
        {"keys", [](qvp::HeadlessDriver& d, HWND b) {
             SetFocus(b);
             for (int vk : {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END})
                 d.Key(vk);
         },
         {"V0", "V8", "V1", "V8", "V2", "V8", "V3", "V8", "V6", "V8", "V7", "V8"}},
    };
    for (const Case& c : cases) {
        g_codes.clear();
        c.act(driver, bar);
        driver.RunUntilIdle();
        EXPECT_EQ(g_codes, c.codes) << c.name;
    }
}

TEST_F(ScrollBarTest, ThumbDragReportsTheTrackPositionThenThePosition) {
    // The thumb of page 10 in 100 is 18 long; at position 50 of 0..90 it starts at 17 + 165*50/90.
    const int thumb_top = 17 + (183 - 18) * 50 / 90;
    // The press lands 2 pixels into the thumb and the first move keeps those 2, so only the
    // distance dragged counts. The thumb is already 91 pixels down its track; 82 more make 173,
    // beyond the 165 of travel, so this move too is held to 90.
    driver.Press(bar, POINT{8, thumb_top + 2});
    driver.RunUntilIdle();
    driver.MoveTo(bar, POINT{8, thumb_top + 2 + 165 / 2});  // half the travel down: +45
    driver.RunUntilIdle();
    driver.MoveTo(bar, POINT{8, 500});  // past the end: the last position
    driver.RunUntilIdle();
    driver.Release(bar, POINT{8, 500});
    driver.RunUntilIdle();
    // Only the last three entries are compared, which leaves open how many track codes come before
    // them.
    const std::vector<std::string> expected = {"V5@90/t90/p50", "V4@90/t90/p50", "V8"};
    // Fatal, because end() - 3 below needs at least three entries.
    ASSERT_GE(g_codes.size(), 3u);
    EXPECT_EQ(g_codes.front().substr(0, 3), "V5@") << "a drag first tracks";
    std::vector<std::string> tail(g_codes.end() - 3, g_codes.end());
    EXPECT_EQ(tail, expected) << "the position changes only when the parent sets it";
    SCROLLINFO si;
    si.fMask = SIF_TRACKPOS | SIF_POS;
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nTrackPos, si.nPos) << "outside a drag the track position is the position";
    qvp::HeadlessDriver::SavePng(host, "controls_scrollbar.png");
}

// The page is limited to the number of values in the range, then the position to min..max - (page
// - 1), with a page of 0 taking nothing off. Page 50 in 0..9 becomes 10, which leaves 0 as the
// only position.
TEST_F(ScrollBarTest, ScrollInfoKeepsThePositionInRange) {
    struct Case {
        int min, max;
        UINT page;
        int pos;
        int expected_pos;
        UINT expected_page;
    };
    const Case cases[] = {
        {0, 99, 10, 50, 50, 10}, {0, 99, 10, 95, 90, 10}, {0, 99, 0, 120, 99, 0},
        {10, 20, 0, 0, 10, 0},   {0, 9, 50, 3, 0, 10},    {-5, 5, 2, -9, -5, 2},
    };
    HWND own = CreateWindowEx(0, "BarHost", "own", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 50, 10, 100, 100, host, nullptr,
                              nullptr, nullptr);
    for (const Case& c : cases) {
        for (auto [window, which] : {std::pair{bar, SB_CTL}, std::pair{own, SB_VERT}}) {
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            si.nMin = c.min;
            si.nMax = c.max;
            si.nPage = c.page;
            si.nPos = c.pos;
            // The return value is the position after limiting, not the one asked for.
            EXPECT_EQ(SetScrollInfo(window, which, &si, FALSE), c.expected_pos) << c.min << ".." << c.max;
            SCROLLINFO out;
            out.fMask = SIF_ALL;
            ASSERT_TRUE(GetScrollInfo(window, which, &out));
            EXPECT_EQ(out.nPos, c.expected_pos);
            EXPECT_EQ(out.nPage, c.expected_page);
            EXPECT_EQ(GetScrollPos(window, which), c.expected_pos);
        }
    }
    int lo = 1, hi = 1;
    // The window was created without WS_HSCROLL, yet its horizontal range is kept and read back.
    SetScrollRange(own, SB_HORZ, 3, 30, FALSE);
    GetScrollRange(own, SB_HORZ, &lo, &hi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 30);
    // The last case left the bar at -5 in -5..5 with a page of 2. The highest position is then 4,
    // so 3 is accepted unchanged.
    int before = GetScrollPos(bar, SB_CTL);
    EXPECT_EQ(SendMessage(bar, SBM_SETPOS, 3, FALSE), before) << "SBM_SETPOS answers the previous position";
    EXPECT_EQ(SendMessage(bar, SBM_GETPOS, 0, 0), 3);
    ShowScrollBar(own, SB_VERT, FALSE);
    EXPECT_FALSE(GetWindowLongPtr(own, GWL_STYLE) & WS_VSCROLL);
}

// A control that subclasses the stock bar answers the bar functions itself: they reach it as SBM_
// messages, as they reach any scroll-bar control, and the stock procedure acts on its own state.
WNDPROC g_stock_bar_proc = nullptr;
std::vector<UINT> g_subclass_bar_messages;

// Records the SBM_ messages, answers SBM_GETPOS with a value the bar never holds in this test, and
// passes the rest on. Getting 77 back therefore proves that GetScrollPos asked the control instead
// of reading stored state.
LRESULT SubclassedBarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message >= SBM_SETPOS && message <= SBM_GETSCROLLINFO)
        g_subclass_bar_messages.push_back(message);
    if (message == SBM_GETPOS)
        return 77;
    return CallWindowProc(g_stock_bar_proc, hwnd, message, wparam, lparam);
}

TEST_F(ScrollBarTest, BarFunctionsReachASubclassedControlAsMessages) {
    // SetWindowLongPtr hands back the procedure it replaces, which the subclass needs for whatever
    // it does not answer itself.
    g_stock_bar_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassedBarProc)));
    ASSERT_NE(g_stock_bar_proc, nullptr);
    g_subclass_bar_messages.clear();

    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 77) << "the subclass answers the position";
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 12, FALSE), 50) << "the stock procedure answers the previous position";
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 2, 40, FALSE));
    int lo = 0, hi = 0;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 40);
    SCROLLINFO in;
    // With SIF_POS alone the range set above stays as it is. Even with a page of 10, positions in
    // 2..40 reach 31, so 30 passes unchanged.
    in.fMask = SIF_POS;
    in.nPos = 30;
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &in, FALSE), 30);
    SCROLLINFO out;
    out.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &out));
    EXPECT_EQ(out.nPos, 30);
    EXPECT_EQ(out.nMin, 2);
    EXPECT_EQ(out.nMax, 40);

    const std::vector<UINT> expected{SBM_GETPOS, SBM_SETPOS, SBM_SETRANGE, SBM_GETRANGE, SBM_SETSCROLLINFO,
                                     SBM_GETSCROLLINFO};
    EXPECT_EQ(g_subclass_bar_messages, expected) << "one message per call, none sent again by the stock procedure";
    // Put back before TearDown, so the messages of the bar's destruction no longer pass through
    // the subclass.
    SetWindowLongPtr(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_stock_bar_proc));
}

}  // namespace
