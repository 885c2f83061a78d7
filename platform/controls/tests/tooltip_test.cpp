// The tooltip: tools by rectangle and by window, the initial, automatic-pop and reshow delays
// on the platform tick, presses hiding the tip, text asked through TTN_GETDISPINFO or taken from
// a string resource, multi-line tips, tool bookkeeping, and pictures of the plain and balloon tips.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/resources.h"
#include "platform/controls/tooltip.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

// Exercises the tooltip control through its messages, with a test clock in place of real waiting.
// TipHostProc relays the host's mouse messages to g_tip, answers text requests and logs shows and
// pops; the fixture creates host and tip and gives helpers to add tools and ask which is showing.
// The timed tests follow one pattern: move the pointer, drain messages, advance the clock, drain
// again, then compare. Tracked tips need neither pointer nor clock and serve for the position and
// picture tests, which read the drawn pixels back.
HWND g_tip = nullptr;
std::vector<std::string> g_tip_log;
// Counts the text requests and also numbers the answers, so the text "ask 2" shows which request
// it came from.
int g_tip_asks = 0;
// When set, the answer carries TTF_DI_SETITEM, which makes the tip store the text in the tool and
// stop asking for it.
bool g_tip_keep_answer = false;

LRESULT TipHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Relay what the pointer does over the host, as a window that owns tools does.
    if (g_tip && ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE)) {
        MSG m{};
        m.hwnd = hwnd;
        m.message = message;
        m.wParam = wparam;
        m.lParam = lparam;
        SendMessage(g_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    if (message == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lparam);
        if (nm->code == TTN_GETDISPINFO) {
            auto* di = reinterpret_cast<NMTTDISPINFO*>(lparam);
            ++g_tip_asks;
            std::snprintf(di->szText, sizeof di->szText, "ask %d", g_tip_asks);
            // The text is written into the notification's own buffer, which is cut to its size,
            // and the pointer is aimed there. No storage of the host's has to outlive the call.
            di->lpszText = di->szText;
            if (g_tip_keep_answer)
                di->uFlags |= TTF_DI_SETITEM;
        }
        if (nm->code == TTN_SHOW || nm->code == TTN_POP)
            g_tip_log.push_back(std::string(nm->code == TTN_SHOW ? "show " : "pop ") + std::to_string(nm->idFrom));
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

// Base for the plain and the balloon tests. The tip is owned by the host and is kept in the global
// g_tip, because the window procedure has to reach it.
class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("TipHost", TipHostProc, 300, 200);
        // tip_style is read here, so a derived fixture must have set it by the time SetUp runs.
        g_tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | tip_style, 0, 0, 0, 0, host,
                               nullptr, nullptr, nullptr);
        ASSERT_TRUE(g_tip);
        g_tip_log.clear();
        g_tip_asks = 0;
        g_tip_keep_answer = false;
        driver.RunUntilIdle();
    }
    void TearDown() override {
        DestroyWindow(g_tip);
        // Cleared before the host is destroyed, so that the host's last messages are not relayed
        // to a window that no longer exists.
        g_tip = nullptr;
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // The rectangle is in the host's client coordinates, and host and id together name the tool.
    // Adding the same id twice fails the assertion.
    void AddRectTool(UINT_PTR id, RECT r, const char* text, UINT flags = 0) {
        TOOLINFO ti;
        ti.uFlags = flags;
        ti.hwnd = host;
        ti.uId = id;
        ti.rect = r;
        ti.lpszText = const_cast<char*>(text);
        ASSERT_TRUE(SendMessage(g_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    }
    // Id of the tool whose tip is up, with 0 for none; tools therefore need ids other than 0.
    UINT_PTR CurrentTool() {
        TOOLINFO ti;
        return SendMessage(g_tip, TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&ti)) ? ti.uId : 0;
    }
    // Asks for the current tool first, which fills in its identity, and then points lpszText at
    // the local buffer for TTM_GETTEXT. The result is empty when no tip is up, and also for a
    // callback tool whose answer was not kept.
    std::string ShownText() {
        char text[128] = {};
        TOOLINFO ti;
        if (!SendMessage(g_tip, TTM_GETCURRENTTOOL, 0, reinterpret_cast<LPARAM>(&ti)))
            return {};
        ti.lpszText = text;
        SendMessage(g_tip, TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&ti));
        return text;
    }
    DWORD tip_style = 0;
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(TooltipTest, DelaysShowHideAndReshowTheTip) {
    qvp::TestClock clock(1000);
    AddRectTool(1, RECT{10, 10, 100, 40}, "Quote");
    AddRectTool(2, RECT{10, 60, 100, 90}, "Volume");
    HWND button = CreateWindowEx(0, WC_BUTTON, "B", WS_CHILD | WS_VISIBLE, 150, 10, 60, 30, host, nullptr, nullptr,
                                 nullptr);
    TOOLINFO by_window;
    // TTF_IDISHWND makes uId a window handle, and the tool is then that whole window. TTF_SUBCLASS
    // is needed because the pointer's messages go to the button, where TipHostProc cannot relay
    // them.
    by_window.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    by_window.hwnd = host;
    by_window.uId = reinterpret_cast<UINT_PTR>(button);
    by_window.lpszText = const_cast<char*>("Button tool");
    ASSERT_TRUE(SendMessage(g_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&by_window)));
    const UINT_PTR button_id = by_window.uId;
    struct Step {
        const char* what;
        std::function<void()> act;
        uint32_t advance;
        bool visible;
        UINT_PTR tool;  // shown, 0 for none
    };
    // A running script in which every step starts from the state the last one left. The delays are
    // met to the tick: 499 + 1 = 500 for the first tip, 99 + 1 = 100 for the reshow, then 5000
    // until the tip pops by itself. Reordering steps changes which delay applies.
    const Step steps[] = {
        {"rest on the first tool", [&] { driver.MoveTo(host, POINT{20, 20}); }, 499, false, 0},
        {"the initial delay passes", [] {}, 1, true, 1},
        {"moving inside the tool keeps it", [&] { driver.MoveTo(host, POINT{60, 30}); }, 0, true, 1},
        {"onto the second tool: the reshow delay", [&] { driver.MoveTo(host, POINT{20, 70}); }, 99, false, 0},
        {"reshow delay passes", [] {}, 1, true, 2},
        {"the automatic pop", [] {}, 5000, false, 0},
        {"no second tip on the same rest", [&] { driver.MoveTo(host, POINT{22, 70}); }, 600, false, 0},
        {"off every tool", [&] { driver.MoveTo(host, POINT{250, 150}); }, 600, false, 0},
        {"a tool by window, relayed by its subclass", [&] { driver.MoveTo(button, POINT{5, 5}); }, 500, true,
         button_id},
        {"a press hides it", [&] { driver.Click(button, POINT{5, 5}); }, 600, false, 0},
        {"back to the first tool", [&] { driver.MoveTo(host, POINT{20, 20}); }, 500, true, 1},
        {"deactivated", [&] { SendMessage(g_tip, TTM_ACTIVATE, FALSE, 0); }, 0, false, 0},
        {"inactive tips stay away", [&] { driver.MoveTo(host, POINT{20, 70}); }, 600, false, 0},
    };
    for (const Step& s : steps) {
        s.act();
        // The pointer move must be handled before the clock advances, since the delay starts from
        // it. The second drain lets the timer that has come due show or hide the tip.
        driver.RunUntilIdle();
        clock.advance(s.advance);
        driver.RunUntilIdle();
        EXPECT_EQ(IsWindowVisible(g_tip) != 0, s.visible) << s.what;
        EXPECT_EQ(CurrentTool(), s.tool) << s.what;
    }
    // Each show is matched by one pop. Moves inside a tool and the steps after deactivation add
    // nothing.
    EXPECT_EQ(g_tip_log, (std::vector<std::string>{"show 1", "pop 1", "show 2", "pop 2", "show " + std::to_string(button_id),
                                                   "pop " + std::to_string(button_id), "show 1", "pop 1"}));
    EXPECT_EQ(GetActiveWindow(), host) << "a tip never takes the activation";
}

TEST_F(TooltipTest, TextFromTheWindowFromResourcesAndCutToTheBuffer) {
    qvp::TestClock clock(1000);
    AddRectTool(1, RECT{10, 10, 100, 40}, LPSTR_TEXTCALLBACK);
    // Used just as a key: the string is registered, looked up through the tool's hinst and
    // unregistered under the same handle value.
    auto library = reinterpret_cast<HINSTANCE>(0x7171);
    qvp::RegisterResourceString(library, 501, std::string("成交量"));
    TOOLINFO from_resource;
    from_resource.hwnd = host;
    from_resource.uId = 2;
    from_resource.rect = RECT{10, 60, 100, 90};
    from_resource.hinst = library;
    // The pointer carries the number 501 and not an address; together with hinst it names the
    // string registered above.
    from_resource.lpszText = const_cast<char*>(MAKEINTRESOURCE(501));
    ASSERT_TRUE(SendMessage(g_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&from_resource)));
    // Goes off the tools first, because a tip does not come up twice during one rest on the same
    // tool. The wait of 1000 separates this showing from the last, and the 500 after the move is
    // the full initial delay.
    auto show_on = [&](POINT p) {
        driver.MoveTo(host, POINT{250, 150});
        driver.RunUntilIdle();
        clock.advance(1000);
        driver.MoveTo(host, p);
        driver.RunUntilIdle();
        clock.advance(500);
        driver.RunUntilIdle();
    };
    struct Case {
        const char* what;
        POINT at;
        bool keep;
        std::string shown;
        int asks;
    };
    // asks is a running total. The first answer is not kept, so the second showing asks again and
    // gets "ask 2"; that one is kept, so the third showing leaves the total at 2.
    const Case cases[] = {
        {"asked when it shows", {20, 20}, false, "ask 1", 1},
        {"asked again the next time", {20, 20}, true, "ask 2", 2},
        {"the kept answer is not asked for", {20, 20}, false, "ask 2", 2},
        {"a string resource", {20, 70}, false, std::string("成交量"), 2},
    };
    for (const Case& c : cases) {
        g_tip_keep_answer = c.keep;
        show_on(c.at);
        ASSERT_TRUE(IsWindowVisible(g_tip)) << c.what;
        EXPECT_EQ(g_tip_asks, c.asks) << c.what;
        if (c.at.y == 20) {
            // After the first row the tool still has the callback as its text, so TTM_GETTEXT
            // gives an empty string, and reading it does not ask either: the next row's total is
            // just one higher.
            EXPECT_EQ(ShownText(), c.keep || c.asks == 2 ? "ask 2" : "") << c.what;
        } else {
            EXPECT_EQ(ShownText(), c.shown) << c.what;
        }
    }
    // Four bytes of room hold one double-byte character and the terminator, never half of one.
    char small[4] = {};
    TOOLINFO ti;
    ti.hwnd = host;
    ti.uId = 2;
    ti.lpszText = small;
    // The answer counts bytes. Two characters would need 4 bytes plus the terminator, and 3 bytes
    // would split the second character, so 2 are copied.
    EXPECT_EQ(SendMessage(g_tip, TTM_GETTEXT, sizeof small, reinterpret_cast<LPARAM>(&ti)), 2);
    EXPECT_EQ(std::string(small), std::string("成"));
    qvp::UnregisterResources(library);
}

TEST_F(TooltipTest, MultiLineTipsBreakAtTheMaximumWidthAndAtLineEnds) {
    const std::string long_text = "Last price, change and volume of the selected symbol";
    AddRectTool(1, RECT{0, 0, 10, 10}, long_text.c_str());
    AddRectTool(2, RECT{0, 20, 10, 30}, "Open\r\nHigh\r\nLow");
    AddRectTool(3, RECT{0, 40, 10, 50}, "One line");
    // Asks for the size a tool's tip would have without showing it. The answer packs the width in
    // the low word and the height in the high word.
    auto bubble = [&](UINT_PTR id) {
        TOOLINFO ti;
        ti.hwnd = host;
        ti.uId = id;
        LRESULT packed = SendMessage(g_tip, TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&ti));
        return SIZE{LOWORD(static_cast<uintptr_t>(packed)), HIWORD(static_cast<uintptr_t>(packed))};
    };
    SIZE one = bubble(3);
    SIZE wide = bubble(1);
    EXPECT_EQ(wide.cy, one.cy) << "without a maximum width every tip is one line";
    // Setting answers the previous maximum, and -1 means there was none. From here on tips may
    // break into lines.
    EXPECT_EQ(SendMessage(g_tip, TTM_SETMAXTIPWIDTH, 0, 120), -1);
    EXPECT_EQ(SendMessage(g_tip, TTM_GETMAXTIPWIDTH, 0, 0), 120);
    SIZE wrapped = bubble(1);
    SIZE lines = bubble(2);
    EXPECT_LE(wrapped.cx, 120 + 6) << "the width stays within the maximum and the margins";
    // A one-line tip is the line height plus 6 for the margins, so one.cy - 6 is the height of one
    // line and three of them are the least expected.
    EXPECT_GE(wrapped.cy, 3 * (one.cy - 6)) << "the long text wraps onto several lines";
    EXPECT_GE(lines.cy, 3 * (one.cy - 6)) << "line ends start new lines";
    EXPECT_EQ(bubble(3).cy, one.cy);
}

TEST_F(TooltipTest, ToolsAreKeptAndFoundAndDelaysSet) {
    AddRectTool(1, RECT{10, 10, 100, 40}, "a");
    AddRectTool(2, RECT{10, 60, 100, 90}, "b");
    TOOLINFO again;
    again.hwnd = host;
    again.uId = 1;
    // Window and id are those of the first tool. The refusal must also leave the count at 2.
    EXPECT_FALSE(SendMessage(g_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&again))) << "one tool per id";
    EXPECT_EQ(SendMessage(g_tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    struct Hit {
        POINT at;
        UINT_PTR tool;  // 0: none
    };
    auto hit = [&](POINT p) -> UINT_PTR {
        TTHITTESTINFO h;
        h.hwnd = host;
        h.pt = p;
        return SendMessage(g_tip, TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&h)) ? h.ti.uId : 0;
    };
    for (Hit h : {Hit{{20, 20}, 1}, Hit{{20, 70}, 2}, Hit{{200, 20}, 0}})
        EXPECT_EQ(hit(h.at), h.tool) << h.at.x << "," << h.at.y;
    TOOLINFO moved;
    moved.hwnd = host;
    moved.uId = 1;
    moved.rect = RECT{150, 10, 250, 40};
    // The tool is found by hwnd and uId, and its rectangle is replaced, so the old place no longer
    // hits. The same record then names the tool to delete.
    SendMessage(g_tip, TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&moved));
    EXPECT_EQ(hit(POINT{200, 20}), 1u);
    EXPECT_EQ(hit(POINT{20, 20}), 0u);
    SendMessage(g_tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&moved));
    EXPECT_EQ(SendMessage(g_tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(hit(POINT{200, 20}), 0u);
    struct Delay {
        WPARAM which;
        int set;
        int initial, autopop, reshow;
    };
    // Rows act on the values left by the row before. TTDT_AUTOMATIC sets all three from one
    // number: 300 gives 300 to start, 3000 (ten times) to pop and 60 (a fifth) to reshow. -1
    // brings back 500, 5000 and 100, and the other kinds change their own value alone.
    const Delay delays[] = {
        {TTDT_AUTOMATIC, -1, 500, 5000, 100},
        {TTDT_AUTOMATIC, 300, 300, 3000, 60},
        {TTDT_INITIAL, 50, 50, 3000, 60},
        {TTDT_AUTOPOP, 20000, 50, 20000, 60},
        {TTDT_RESHOW, 5, 50, 20000, 5},
        {TTDT_AUTOMATIC, -1, 500, 5000, 100},
    };
    for (const Delay& d : delays) {
        // The time travels in the low word, so -1 is sent as 0xFFFF and must be read back as a
        // signed 16-bit number. The 20000 in the table still fits that range.
        SendMessage(g_tip, TTM_SETDELAYTIME, d.which, MAKELONG(static_cast<uintptr_t>(d.set), 0));
        EXPECT_EQ(SendMessage(g_tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), d.initial) << d.which << "=" << d.set;
        EXPECT_EQ(SendMessage(g_tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), d.autopop) << d.which << "=" << d.set;
        EXPECT_EQ(SendMessage(g_tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), d.reshow) << d.which << "=" << d.set;
    }
}

// A tracked tip is placed and shown by messages, with no delay and no pointer on a tool.
// TTF_ABSOLUTE puts its top left corner at the given screen point.
TEST_F(TooltipTest, TrackedTipShowsWhereAskedUntilDeactivated) {
    TOOLINFO ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = host;
    ti.uId = 9;
    ti.lpszText = const_cast<char*>("Tracked");
    ASSERT_TRUE(SendMessage(g_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    SendMessage(g_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(400, 300));
    SendMessage(g_tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    driver.RunUntilIdle();
    RECT r;
    GetWindowRect(g_tip, &r);
    EXPECT_TRUE(IsWindowVisible(g_tip));
    EXPECT_EQ(r.left, 400) << r.top << " " << r.right << " " << r.bottom;
    EXPECT_EQ(r.top, 300);
    SendMessage(g_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(420, 310));
    // Read without running the driver first, so the move has to take effect within
    // TTM_TRACKPOSITION itself.
    GetWindowRect(g_tip, &r);
    EXPECT_EQ(r.left, 420) << "the tip follows the tracked position";
    SendMessage(g_tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    EXPECT_FALSE(IsWindowVisible(g_tip));
}

// Runs of rows (or columns) of a window's client area, inside `area`, that hold a pixel other
// than `back`: where text and marks are drawn, as [first, last] pairs.
std::vector<std::pair<int, int>> InkBands(HWND w, const RECT& area, COLORREF back, bool rows) {
    HDC dc = GetDC(w);
    std::vector<std::pair<int, int>> bands;
    // i walks the axis being reported and j crosses it; `rows` swaps the two. Both are client
    // coordinates and exclude the area's right and bottom edges.
    const int from = rows ? area.top : area.left, to = rows ? area.bottom : area.right;
    for (int i = from; i < to; ++i) {
        bool ink = false;
        for (int j = rows ? area.left : area.top; j < (rows ? area.right : area.bottom) && !ink; ++j)
            ink = GetPixel(dc, rows ? j : i, rows ? i : j) != back;
        if (!ink)
            continue;
        // A line directly after the last band extends it, and a gap starts a new one: ink on rows
        // 4, 5, 6 and 9 gives [4, 6] and [9, 9].
        if (!bands.empty() && bands.back().second == i - 1)
            bands.back().second = i;
        else
            bands.emplace_back(i, i);
    }
    ReleaseDC(w, dc);
    return bands;
}

// The style is set in the constructor because the inherited SetUp creates the tip with it, and
// GoogleTest calls SetUp after construction.
class BalloonTooltipTest : public TooltipTest {
protected:
    BalloonTooltipTest() { tip_style = TTS_BALLOON; }
};

TEST_F(TooltipTest, PictureOfAPlainTip) {
    TOOLINFO ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = host;
    ti.uId = 1;
    std::string text = "最新价 12.34  涨跌 +0.56";
    ti.lpszText = text.data();
    SendMessage(g_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessage(g_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(200, 200));
    SendMessage(g_tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(g_tip, "controls_tooltip.png").empty());

    // At the tracked point, sized to its one line of text: three pixels of padding inside a frame.
    RECT r;
    GetWindowRect(g_tip, &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 200);
    HDC screen = GetDC(nullptr);
    // Measuring has to use the tip's own font, or the sizes below would not agree. The old font
    // goes back before the DC is released.
    HGDIOBJ old = SelectObject(screen, reinterpret_cast<HFONT>(SendMessage(g_tip, WM_GETFONT, 0, 0)));
    RECT line{0, 0, 10000, 0};
    // DT_CALCRECT draws nothing and shrinks or grows the rectangle to the text. As it starts at 0,
    // its right and bottom are the width and height.
    DrawText(screen, text.c_str(), static_cast<int>(text.size()), &line, DT_SINGLELINE | DT_CALCRECT);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(r.right - r.left, line.right + 6);
    EXPECT_EQ(r.bottom - r.top, line.bottom + 6);
    HDC dc = GetDC(g_tip);
    EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_INFOTEXT)) << "the frame";
    EXPECT_EQ(GetPixel(dc, r.right - r.left - 1, r.bottom - r.top - 1), GetSysColor(COLOR_INFOTEXT));
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_INFOBK)) << "the tip's own background";
    ReleaseDC(g_tip, dc);
    // Leaves out the one-pixel frame, which would otherwise count as ink in every row and column
    // and merge everything into one band.
    const RECT inside{1, 1, r.right - r.left - 1, r.bottom - r.top - 1};
    const auto rows = InkBands(g_tip, inside, GetSysColor(COLOR_INFOBK), true);
    EXPECT_EQ(rows.size(), 1u) << "one line";
    const auto columns = InkBands(g_tip, inside, GetSysColor(COLOR_INFOBK), false);
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(columns.front().first, 3) << "the text starts inside the padding";
    // The last ink may end up to 8 pixels short of the padding, which leaves room for blank space
    // at the edge of the last character.
    EXPECT_GE(columns.back().second, r.right - r.left - 3 - 8) << "and runs across the tip";
}

TEST_F(BalloonTooltipTest, PictureOfABalloonWithTitle) {
    TOOLINFO ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = host;
    ti.uId = 1;
    std::string text = "连接已断开\r\n正在重新连接行情服务器";
    ti.lpszText = text.data();
    SendMessage(g_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    // The maximum width is also what lets the line end in the text start a second line; without
    // one a tip stays on a single line.
    SendMessage(g_tip, TTM_SETMAXTIPWIDTH, 0, 220);
    std::string title = "行情";
    SendMessage(g_tip, TTM_SETTITLE, TTI_WARNING, reinterpret_cast<LPARAM>(title.c_str()));
    SendMessage(g_tip, TTM_TRACKPOSITION, 0, MAKELPARAM(200, 200));
    SendMessage(g_tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(g_tip, "controls_tooltip_balloon.png").empty());

    // A body under a 12-pixel stem; within its 8-pixel padding the warning mark and the title
    // on one line, the two lines of text below it.
    RECT r;
    GetWindowRect(g_tip, &r);
    EXPECT_LE(r.right - r.left, 220 + 16) << "no wider than the maximum text width and its padding";
    HDC dc = GetDC(g_tip);
    EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_WINDOW)) << "beside the stem";
    // x = 16 and y = 10 lie two rows above the body, which starts at 12, so the tip's background
    // here can come from the stem alone. The point (2, 2) beside it shows the window colour.
    EXPECT_EQ(GetPixel(dc, 14 + 2, 12 - 2), GetSysColor(COLOR_INFOBK)) << "inside the stem";
    EXPECT_EQ(GetPixel(dc, 8 + 7, 12 + 8 + 8), GetSysColor(COLOR_INFOTEXT)) << "the warning mark";
    EXPECT_EQ(GetPixel(dc, (r.right - r.left) / 2, 12 + 4), GetSysColor(COLOR_INFOBK)) << "the body";
    ReleaseDC(g_tip, dc);
    // Starts 20 pixels past the left padding, so the warning mark is outside the area and cannot
    // join the bands of text next to it.
    const RECT lines{8 + 20, 12 + 8, r.right - r.left - 8, r.bottom - r.top - 8};
    const auto rows = InkBands(g_tip, lines, GetSysColor(COLOR_INFOBK), true);
    // Bands are separated by rows without ink, so 3 also shows that the title and the two lines do
    // not touch.
    EXPECT_EQ(rows.size(), 3u) << "the title and two lines";
}

}  // namespace
