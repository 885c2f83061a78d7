// The slider: keys, channel presses and thumb drags move it and report the TB_ codes through
// WM_HSCROLL/WM_VSCROLL, ticks automatic and set by hand, and a picture of its looks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/slider.h"
#include "platform/ui/headless_driver.h"

namespace {

// Reports from the slider under test, oldest first; a test clears it just before the action it
// wants to see.
std::vector<std::string> g_slider_log;

// Writes entries such as "H5@60/p60": message letter, code, the position carried by the two thumb
// codes, and the position the slider itself gives.
LRESULT SliderHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        auto slider = reinterpret_cast<HWND>(lparam);
        std::string entry = std::string(message == WM_VSCROLL ? "V" : "H") + std::to_string(LOWORD(wparam));
        if (LOWORD(wparam) == TB_THUMBTRACK || LOWORD(wparam) == TB_THUMBPOSITION)
            entry += "@" + std::to_string(HIWORD(wparam));
        // Asked while the notification is still being handled, so the /p part shows that the
        // slider has already moved when its parent hears of it. A scroll bar, by contrast, waits
        // for the parent to set the position.
        entry += "/p" + std::to_string(SendMessage(slider, TBM_GETPOS, 0, 0));
        g_slider_log.push_back(entry);
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("SliderHost", SliderHostProc, 300, 200);
        g_slider_log.clear();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // 216 wide: the thumb's centre runs from 8 to 208, two pixels per step of 0..100.
    HWND Make(DWORD style, int x = 10, int y = 10, int w = 216, int h = 34) {
        // The queue is drained before the handle is returned, so the slider has dealt with its
        // creation messages before a test acts on it.
        HWND s = CreateWindowEx(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, host,
                                reinterpret_cast<HMENU>(21), nullptr, nullptr);
        driver.RunUntilIdle();
        return s;
    }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

// The cases share one slider and run in order, each starting where the one before it stopped: 50,
// 51, 50, 51, 50, then a page to 70 and back, and on to the ends.
TEST_F(SliderTest, KeysMoveByLineAndPageAndReport) {
    HWND s = Make(TBS_AUTOTICKS);
    SendMessage(s, TBM_SETPOS, TRUE, 50);
    EXPECT_EQ(SendMessage(s, TBM_GETPAGESIZE, 0, 0), 20) << "a fifth of the range";
    SetFocus(s);
    struct Case {
        int vk;
        std::vector<std::string> log;
    };
    // Right and Down raise the position, Left and Up lower it. Right at 100 cannot move, so its
    // line code is missing and only the closing code 8 is sent.
    const Case cases[] = {
        {VK_RIGHT, {"H1/p51", "H8/p51"}}, {VK_LEFT, {"H0/p50", "H8/p50"}}, {VK_DOWN, {"H1/p51", "H8/p51"}},
        {VK_UP, {"H0/p50", "H8/p50"}},    {VK_NEXT, {"H3/p70", "H8/p70"}}, {VK_PRIOR, {"H2/p50", "H8/p50"}},
        {VK_END, {"H7/p100", "H8/p100"}}, {VK_RIGHT, {"H8/p100"}},         {VK_HOME, {"H6/p0", "H8/p0"}},
    };
    for (const Case& c : cases) {
        g_slider_log.clear();
        driver.Key(c.vk);
        driver.RunUntilIdle();
        EXPECT_EQ(g_slider_log, c.log) << c.vk;
    }
    // VK_HOME left the position at 0, so one line of 5 gives 5.
    SendMessage(s, TBM_SETLINESIZE, 0, 5);
    g_slider_log.clear();
    driver.Key(VK_RIGHT);
    driver.RunUntilIdle();
    EXPECT_EQ(g_slider_log, (std::vector<std::string>{"H1/p5", "H8/p5"}));
}

TEST_F(SliderTest, ChannelPagesAndThumbDrags) {
    HWND s = Make(TBS_AUTOTICKS);
    SendMessage(s, TBM_SETPOS, TRUE, 50);
    // The centre follows from the scale: 8 + 2 * 50 = 108. Its middle row serves for the mouse
    // points, so that a press at x = 108 hits the thumb.
    RECT thumb;
    SendMessage(s, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    EXPECT_EQ((thumb.left + thumb.right) / 2, 108) << "position 50 sits half way";
    int mid_y = (thumb.top + thumb.bottom) / 2;
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> log;
    };
    // Order matters here. The first press pages from 50 to 70, the second pages back to 50, and
    // only then is the thumb at x = 108 again, where the drag takes hold. Moving to 128 is 20
    // pixels, or 10 steps, hence 60; x = 400 lies past the channel's end at 208 and is held to
    // 100.
    const Case cases[] = {
        {"press right of the thumb", [&] { driver.Click(s, POINT{190, mid_y}); }, {"H3/p70", "H8/p70"}},
        {"press left of the thumb", [&] { driver.Click(s, POINT{20, mid_y}); }, {"H2/p50", "H8/p50"}},
        {"thumb drag", [&] {
             driver.Press(s, POINT{108, mid_y});
             driver.RunUntilIdle();
             driver.MoveTo(s, POINT{128, mid_y});
             driver.RunUntilIdle();
             driver.MoveTo(s, POINT{400, mid_y});
             driver.RunUntilIdle();
             driver.Release(s, POINT{400, mid_y});
         },
         {"H5@60/p60", "H5@100/p100", "H4@100/p100", "H8/p100"}},
    };
    for (const Case& c : cases) {
        g_slider_log.clear();
        c.act();
        driver.RunUntilIdle();
        EXPECT_EQ(g_slider_log, c.log) << c.name;
    }
    // A drag captures the mouse to follow it outside the slider, and the release has to give the
    // capture up again.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SliderTest, VerticalSliderReportsThroughVScroll) {
    HWND s = Make(TBS_VERT | TBS_BOTH, 240, 10, 34, 160);
    // TBM_SETRANGE packs the minimum in the low word and the maximum in the high word. The
    // position of 0 then lies below the new range and is raised to 10.
    SendMessage(s, TBM_SETRANGE, TRUE, MAKELONG(10, 20));
    EXPECT_EQ(SendMessage(s, TBM_GETRANGEMIN, 0, 0), 10);
    EXPECT_EQ(SendMessage(s, TBM_GETRANGEMAX, 0, 0), 20);
    EXPECT_EQ(SendMessage(s, TBM_GETPOS, 0, 0), 10) << "the position follows the range";
    SetFocus(s);
    driver.Key(VK_DOWN);
    driver.RunUntilIdle();
    // The log has not been cleared since SetUp, so this also shows that creating the slider and
    // setting its range report nothing.
    EXPECT_EQ(g_slider_log, (std::vector<std::string>{"V1/p11", "V8/p11"}));
}

// TBM_GETNUMTICS counts the two end ticks, while TBM_GETTIC lists only those between them. A
// frequency of 25 gives 25, 50 and 75; with 60 added by hand and both ends the count is 6.
TEST_F(SliderTest, TicksAutomaticAndByHand) {
    struct Case {
        const char* name;
        DWORD style;
        int freq;
        std::vector<int> added;
        LRESULT count;
        std::vector<int> interior;
    };
    // In the third case 0 and 100 are accepted but add nothing to the count, as the ends are ticks
    // already, and 140 is refused; 30 and 70 come back sorted. With TBS_NOTICKS the count is 0,
    // though the tick at 50 can still be listed.
    const Case cases[] = {
        {"automatic every 10", TBS_AUTOTICKS, 10, {}, 11, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
        {"automatic every 25, one more by hand", TBS_AUTOTICKS, 25, {60}, 6, {25, 50, 60, 75}},
        {"by hand only", 0, 1, {70, 30, 0, 100, 140}, 4, {30, 70}},
        {"no ticks shown", TBS_NOTICKS | TBS_AUTOTICKS, 50, {}, 0, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND s = Make(c.style);
        SendMessage(s, TBM_SETTICFREQ, static_cast<WPARAM>(c.freq), 0);
        for (int at : c.added)
            EXPECT_EQ(SendMessage(s, TBM_SETTIC, 0, at), at >= 0 && at <= 100 ? TRUE : FALSE) << at;
        EXPECT_EQ(SendMessage(s, TBM_GETNUMTICS, 0, 0), c.count);
        std::vector<int> interior;
        // The index of an interior tick starts at 0, and -1 marks the end of the list.
        for (int i = 0; SendMessage(s, TBM_GETTIC, static_cast<WPARAM>(i), 0) != -1; ++i)
            interior.push_back(static_cast<int>(SendMessage(s, TBM_GETTIC, static_cast<WPARAM>(i), 0)));
        EXPECT_EQ(interior, c.interior);
        if (!interior.empty()) {
            // The array belongs to the slider, so it is read here, before TBM_CLEARTICS changes
            // the ticks.
            auto* ptics = reinterpret_cast<const DWORD*>(SendMessage(s, TBM_GETPTICS, 0, 0));
            ASSERT_TRUE(ptics);
            EXPECT_EQ(static_cast<int>(ptics[0]), interior[0]);
            // Tick positions are client pixels on the same scale as the thumb: a first tick at 10
            // is drawn at 8 + 20 = 28.
            EXPECT_EQ(SendMessage(s, TBM_GETTICPOS, 0, 0), 8 + 2 * interior[0]);
        }
        SendMessage(s, TBM_CLEARTICS, TRUE, 0);
        EXPECT_EQ(SendMessage(s, TBM_GETTIC, 0, 0), -1);
        DestroyWindow(s);
    }
}

// Where tick marks are drawn on one line across a slider: the columns of a row, or the rows of
// a column for a vertical slider.
std::vector<int> TickMarksOn(HWND slider, int line, bool vertical) {
    RECT r;
    GetClientRect(slider, &r);
    HDC dc = GetDC(slider);
    // Matches the exact text colour, so the line passed in has to miss everything else drawn in
    // that colour.
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    std::vector<int> at;
    for (int i = 0; i < (vertical ? r.bottom : r.right); ++i)
        if (GetPixel(dc, vertical ? line : i, vertical ? i : line) == ink)
            at.push_back(i);
    ReleaseDC(slider, dc);
    return at;
}

RECT ThumbOf(HWND slider) {
    RECT r{};
    SendMessage(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

TEST_F(SliderTest, Picture) {
    HWND a = Make(TBS_AUTOTICKS | TBS_ENABLESELRANGE);
    SendMessage(a, TBM_SETTICFREQ, 10, 0);
    // The selection from 20 to 60 is there for the picture; the checks below do not look at it.
    SendMessage(a, TBM_SETSEL, TRUE, MAKELONG(20, 60));
    SendMessage(a, TBM_SETPOS, TRUE, 40);
    HWND b = Make(TBS_BOTH | TBS_AUTOTICKS, 10, 60, 216, 40);
    SendMessage(b, TBM_SETTICFREQ, 25, 0);
    SendMessage(b, TBM_SETPOS, TRUE, 75);
    HWND c = Make(TBS_VERT | TBS_AUTOTICKS, 240, 10, 34, 160);
    SendMessage(c, TBM_SETTICFREQ, 20, 0);
    SendMessage(c, TBM_SETPOS, TRUE, 30);
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host, "controls_slider.png").empty());

    // Horizontal: the channel runs from 8 to 208, two pixels a step; ticks below the thumb
    // (both sides with TBS_BOTH), the ends included.
    const RECT ta = ThumbOf(a);
    EXPECT_EQ(ta.left + 5, 8 + 2 * 40) << "the thumb's middle column sits at position 40";
    // Three pixels beyond the thumb's edge the line crosses the ticks without touching the thumb.
    // A tick every 10 steps makes them 20 pixels apart.
    EXPECT_EQ(TickMarksOn(a, ta.bottom + 3, false),
              (std::vector<int>{8, 28, 48, 68, 88, 108, 128, 148, 168, 188, 208}));
    const RECT tb = ThumbOf(b);
    EXPECT_EQ(tb.left + 5, 8 + 2 * 75);
    const std::vector<int> quarters{8, 58, 108, 158, 208};
    EXPECT_EQ(TickMarksOn(b, tb.bottom + 3, false), quarters);
    EXPECT_EQ(TickMarksOn(b, tb.top - 3, false), quarters);
    // Vertical, 160 high: from 8 to 152, 1.44 pixels a step, cut to whole pixels.
    const RECT tc = ThumbOf(c);
    EXPECT_EQ(tc.top + 5, 8 + 43) << "position 30";
    // Ticks 20 steps apart are 28.8 pixels apart: 28.8, 57.6, 86.4 and 115.2 are cut to 28, 57, 86
    // and 115 and added to 8.
    EXPECT_EQ(TickMarksOn(c, tc.right + 3, true), (std::vector<int>{8, 36, 65, 94, 123, 152}));
    // The thumb is drawn where it is said to be: its dark lower edge spans its columns only.
    for (HWND slider : {a, b}) {
        const RECT t = ThumbOf(slider);
        HDC dc = GetDC(slider);
        std::vector<int> dark;
        for (int x = 0; x < 216; ++x)
            if (GetPixel(dc, x, t.bottom - 1) == GetSysColor(COLOR_3DDKSHADOW))
                dark.push_back(x);
        ReleaseDC(slider, dc);
        ASSERT_FALSE(dark.empty());
        EXPECT_GE(dark.front(), t.left);
        EXPECT_LT(dark.back(), t.right);
        // The edge has to span at least nine columns, so a few stray dark pixels inside the
        // thumb's bounds do not pass for it.
        EXPECT_GE(dark.back() - dark.front(), 8);
    }
}

}  // namespace
