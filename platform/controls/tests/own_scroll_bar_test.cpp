// A window's own scroll bars: the room they take from the client area, hit testing, every code
// their arrows, track and thumb send to the window itself, SIF_TRACKPOS during a drag, showing,
// hiding and greying them through the scroll calls, and a picture of both bars.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/scroll_bar.h"
#include "platform/ui/headless_driver.h"

namespace {

// Drives a window that carries its own scroll bars and checks what the bars do to it. The window
// procedure turns each scroll message into a short string in one global list, and the tests press
// at chosen points and compare that list with the expected sequence. The globals outlive a test,
// so the fixture resets them before the next one. Range, page and position go in through a helper
// that lets the message queue settle, so that presses meet the new layout.
std::vector<std::string> g_own_codes;
bool g_destroy_on_track = false;

LRESULT OwnBarWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
        // An entry is a letter for the bar and the scroll code as a number: pressing the up arrow
        // gives "V0" and letting go gives "V8".
        std::string entry = std::string(bar == SB_VERT ? "V" : "H") + std::to_string(LOWORD(wparam));
        if (LOWORD(wparam) == SB_THUMBTRACK || LOWORD(wparam) == SB_THUMBPOSITION) {
            SCROLLINFO si;
            // In a drag the message's position, the track position and the stored position can
            // differ, so all three are logged: "V5@60/t60/p50" is a thumb at 60 while the position
            // is still 50. Nothing in this procedure stores a new position, so nPos stays as the
            // test set it.
            si.fMask = SIF_TRACKPOS | SIF_POS;
            GetScrollInfo(hwnd, bar, &si);
            entry += "@" + std::to_string(HIWORD(wparam)) + "/t" + std::to_string(si.nTrackPos) + "/p" +
                     std::to_string(si.nPos);
        }
        // A scroll bar control puts its handle in lparam, a window's own bar leaves it zero. No
        // expected string has this suffix, so a nonzero lparam fails the comparison.
        if (lparam != 0)
            entry += "/with a control";
        g_own_codes.push_back(entry);
        // The entry is stored before the window goes, so the code that set off the destruction is
        // still counted.
        if (g_destroy_on_track && LOWORD(wparam) == SB_THUMBTRACK)
            DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

class OwnScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("OwnBarHost", DefWindowProc, 300, 220);
        // The class stays registered for the whole process, while SetUp runs again for each test.
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc;
            wc.lpfnWndProc = OwnBarWindowProc;
            wc.lpszClassName = "OwnBarWindow";
            RegisterClass(&wc);
            registered = true;
        }
        g_own_codes.clear();
        g_destroy_on_track = false;
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // 200 x 150 at (20, 20): a client area of 183 x 133 with both bars.
    HWND MakeScrolled(DWORD bars) {
        HWND w = CreateWindowEx(0, "OwnBarWindow", "", WS_CHILD | WS_VISIBLE | bars, 20, 20, 200, 150, host, nullptr,
                                nullptr, nullptr);
        driver.RunUntilIdle();
        return w;
    }
    // The minimum is fixed at 0, so the highest position is max - page + 1, for example 99 - 10 +
    // 1 = 90. extra_mask is there for SIF_DISABLENOSCROLL.
    void SetBar(HWND w, int bar, int max, UINT page, int pos, UINT extra_mask = 0) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | extra_mask;
        si.nMin = 0;
        si.nMax = max;
        si.nPage = page;
        si.nPos = pos;
        SetScrollInfo(w, bar, &si, TRUE);
        driver.RunUntilIdle();
    }
    // The point may lie outside the client area: x 191 is the middle of a vertical bar covering
    // 183 to 199.
    static POINT At(HWND w, int x, int y) { return qvtest::ScreenPointOf(w, x, y); }
    void PressAndDrag(POINT p, const std::vector<POINT>& moves) { qvtest::PressAndDrag(driver, p, moves); }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(OwnScrollBarTest, BarsTakeTheirRoomAndAnswerHitTests) {
    struct Case {
        DWORD bars;
        int client_w, client_h;
    };
    const Case cases[] = {
        {0, 200, 150},
        {WS_VSCROLL, 183, 150},
        {WS_HSCROLL, 200, 133},
        {WS_VSCROLL | WS_HSCROLL, 183, 133},
    };
    for (const Case& c : cases) {
        HWND w = MakeScrolled(c.bars);
        RECT r;
        GetClientRect(w, &r);
        EXPECT_EQ(r.right, c.client_w) << c.bars;
        EXPECT_EQ(r.bottom, c.client_h) << c.bars;
        // Both points keep clear of the corner where the bars meet. Without its bar the same point
        // belongs to the client area.
        POINT v = At(w, 191, 60), h = At(w, 60, 141);
        EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(v.x, v.y)),
                  (c.bars & WS_VSCROLL) ? HTVSCROLL : HTCLIENT);
        EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(h.x, h.y)),
                  (c.bars & WS_HSCROLL) ? HTHSCROLL : HTCLIENT);
        DestroyWindow(w);
    }
    HWND w = MakeScrolled(WS_VSCROLL | WS_HSCROLL);
    ShowScrollBar(w, SB_BOTH, FALSE);
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 200) << "hiding the bars gives their room back";
    EXPECT_EQ(r.bottom, 150);
    ShowScrollBar(w, SB_VERT, TRUE);
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 183);
}

TEST_F(OwnScrollBarTest, PressesSendEveryCodeToTheWindowItself) {
    HWND w = MakeScrolled(WS_VSCROLL | WS_HSCROLL);
    // Vertical: 133 long, arrows of 17, a track of 99; page 10 in 100 makes a thumb of 9, at
    // position 50 of 0..90 it starts at 17 + 90 * 50 / 90 = 67.
    SetBar(w, SB_VERT, 99, 10, 50);
    SetBar(w, SB_HORZ, 99, 10, 0);
    struct Case {
        const char* name;
        POINT press;
        std::vector<POINT> moves;
        std::vector<std::string> codes;
    };
    // The position is 50 at the start of every case, because the window never stores a new one.
    // The vertical thumb covers 67 to 75, so 30 and 100 hit the track on either side of it, and
    // 128 hits the down arrow at 116 to 132.
    const Case cases[] = {
        {"up arrow", {191, 5}, {}, {"V0", "V8"}},
        {"down arrow", {191, 128}, {}, {"V1", "V8"}},
        {"track above the thumb", {191, 30}, {}, {"V2", "V8"}},
        {"track below the thumb", {191, 100}, {}, {"V3", "V8"}},
        {"left arrow", {5, 141}, {}, {"H0", "H8"}},
        {"right arrow", {178, 141}, {}, {"H1", "H8"}},
        // Grabbed 3 below the thumb's top and moved 20 down: 90 * 70 / 90 = 70.
        {"thumb drag", {191, 70}, {{191, 80}, {191, 90}}, {"V5@60/t60/p50", "V5@70/t70/p50", "V4@70/t70/p50", "V8"}},
        {"thumb dragged past the end", {191, 70}, {{191, 400}}, {"V5@90/t90/p50", "V4@90/t90/p50", "V8"}},
    };
    for (const Case& c : cases) {
        g_own_codes.clear();
        std::vector<POINT> moves;
        for (POINT m : c.moves)
            moves.push_back(At(w, m.x, m.y));
        // For the thumb, moving to 80 puts its top at 77, which is 60 past the arrow; a move to
        // 400 is held at the last position, 90. Letting go sends SB_THUMBPOSITION and then
        // SB_ENDSCROLL.
        PressAndDrag(At(w, c.press.x, c.press.y), moves);
        EXPECT_EQ(g_own_codes, c.codes) << c.name;
    }
    SCROLLINFO si;
    si.fMask = SIF_TRACKPOS | SIF_POS;
    GetScrollInfo(w, SB_VERT, &si);
    EXPECT_EQ(si.nTrackPos, si.nPos) << "outside a drag the track position is the position";
    EXPECT_EQ(GetCapture(), nullptr) << "the press let the capture go";
}

TEST_F(OwnScrollBarTest, RangeShowsHidesAndGreysTheBar) {
    HWND w = MakeScrolled(0);
    struct Case {
        const char* name;
        int max;
        UINT page;
        UINT extra;
        bool shown;
        bool presses_answered;
    };
    // The cases share one window and build on each other: the second takes away the bar the first
    // brought, the third brings it back greyed. The range 0 to 99 holds 100 units, so a page of
    // 100 leaves nothing to scroll.
    const Case cases[] = {
        {"a range to scroll shows the bar", 99, 10, 0, true, true},
        {"a page as large as the range hides it", 99, 100, 0, false, false},
        {"with SIF_DISABLENOSCROLL it stays, greyed", 99, 100, SIF_DISABLENOSCROLL, true, false},
        {"scrollable again: shown and live", 199, 10, 0, true, true},
    };
    for (const Case& c : cases) {
        SetBar(w, SB_VERT, c.max, c.page, 0, c.extra);
        bool shown = (GetWindowLongPtr(w, GWL_STYLE) & WS_VSCROLL) != 0;
        EXPECT_EQ(shown, c.shown) << c.name;
        RECT r;
        GetClientRect(w, &r);
        EXPECT_EQ(r.right, c.shown ? 183 : 200) << c.name;
        g_own_codes.clear();
        // With no horizontal bar this bar is 150 long and its down arrow starts at 133, so 128 is
        // track below the thumb. When the bar is hidden the press lands in the client area and
        // logs nothing.
        PressAndDrag(At(w, 191, 128), {});
        EXPECT_EQ(!g_own_codes.empty(), c.presses_answered) << c.name;
    }
}

TEST_F(OwnScrollBarTest, DisabledArrowsIgnorePresses) {
    HWND w = MakeScrolled(WS_VSCROLL);
    SetBar(w, SB_VERT, 99, 10, 50);
    struct Case {
        UINT arrows;
        std::vector<std::string> codes;  // up arrow, then down arrow
    };
    const Case cases[] = {
        {ESB_ENABLE_BOTH, {"V0", "V8", "V1", "V8"}},
        {ESB_DISABLE_LTUP, {"V1", "V8"}},
        {ESB_DISABLE_RTDN, {"V0", "V8"}},
        {ESB_DISABLE_BOTH, {}},
    };
    // A call replaces the state of both arrows instead of adding to it: ESB_DISABLE_RTDN after
    // ESB_DISABLE_LTUP makes the up arrow answer again.
    for (const Case& c : cases) {
        EXPECT_TRUE(EnableScrollBar(w, SB_VERT, c.arrows));
        g_own_codes.clear();
        PressAndDrag(At(w, 191, 5), {});
        PressAndDrag(At(w, 191, 145), {});
        EXPECT_EQ(g_own_codes, c.codes) << c.arrows;
    }
}

TEST_F(OwnScrollBarTest, WindowDestroyedDuringADragEndsThePress) {
    HWND w = MakeScrolled(WS_VSCROLL);
    SetBar(w, SB_VERT, 99, 10, 0);
    // Pressing the thumb sends nothing by itself; the move to 60 sends the first SB_THUMBTRACK,
    // whose handler destroys the window, hence one entry. The screen points are worked out as
    // arguments, while the window still exists.
    g_destroy_on_track = true;
    // The thumb is at the top of the track (17); grab it and move.
    PressAndDrag(At(w, 191, 20), {At(w, 191, 60), At(w, 191, 80)});
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(g_own_codes.size(), 1u) << "nothing reaches the window after it is gone";
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(OwnScrollBarTest, PictureOfBothBars) {
    HWND w = MakeScrolled(WS_VSCROLL | WS_HSCROLL | WS_BORDER);
    SetBar(w, SB_VERT, 99, 20, 40);
    SetBar(w, SB_HORZ, 49, 10, 0);
    EnableScrollBar(w, SB_HORZ, ESB_DISABLE_LTUP);
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host, "controls_own_scroll_bars.png").empty());

    // Inside the one-pixel border, each bar is 17 thick with 17-pixel arrows. Vertical: a track
    // of 131 - 34 = 97, the thumb 97 x 20 / 100 = 19 long at 17 + (97 - 19) x 40 / 80 = 56 from
    // the bar's top, window rows 57 to 75. Horizontal: a track of 181 - 34 = 147, the thumb
    // 147 x 10 / 50 = 29 long at the track's start, window columns 18 to 46.
    HDC dc = GetWindowDC(w);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The track's colour lies halfway between face and highlight. The scan below takes any other
    // colour for thumb, so this must match what the bar paints.
    const COLORREF track = RGB((GetRValue(face) + GetRValue(light)) / 2, (GetGValue(face) + GetGValue(light)) / 2,
                               (GetBValue(face) + GetBValue(light)) / 2);
    // Scans the track alone, rows 18 to 18 + 97 = 115 or columns 18 to 18 + 147 = 165, end
    // excluded. The pair is the first and last pixel that differ from the track, or -1, -1 if none
    // does.
    auto thumb_span = [&](bool vertical) {
        std::vector<int> at;
        for (int i = 18; i < (vertical ? 115 : 165); ++i)
            if (GetPixel(dc, vertical ? 190 : i, vertical ? i : 141) != track)
                at.push_back(i);
        return at.empty() ? std::pair<int, int>{-1, -1} : std::pair<int, int>{at.front(), at.back()};
    };
    EXPECT_EQ(thumb_span(true), (std::pair<int, int>{57, 75}));
    EXPECT_EQ(thumb_span(false), (std::pair<int, int>{18, 46}));
    // Looks at an arrow's box, 17 columns from left on; the right arrow's box starts at 1 + 181 -
    // 17 = 165.
    auto glyph_pixels = [&](int left) {
        int n = 0;
        for (int y = 133; y < 150; ++y)
            for (int x = left; x < left + 17; ++x)
                n += GetPixel(dc, x, y) == GetSysColor(COLOR_BTNTEXT);
        return n;
    };
    EXPECT_EQ(glyph_pixels(1), 0) << "the disabled left arrow is greyed";
    EXPECT_GT(glyph_pixels(165), 0) << "the right arrow is drawn in the button text colour";
    ReleaseDC(w, dc);
}

}  // namespace
