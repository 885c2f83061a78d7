// The tip window: lines cut from the text, title modes and the gradient band, flipping at the
// work area's edges, hiding after its owner within 100 ms of the test clock, and clicks and keys
// on the tip passed on. Pictures go to <build>/artifacts/.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>

#include "controls/layout/tip_wnd.h"
#include "controls/tests/widget_host.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

using qvctest::PixelAt;

TEST(TipWndLines, TextIsCutAtLineFeeds) {
    struct SplitCase {
        std::string text;
        std::list<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a\r", "b"}},
        {"a\n\r\nb", {"a", "\r", "b"}},
        {"a\n\r\n", {"a", "\r"}},
        {"\n", {""}},
        {"a\n\n\r\rb", {"a", "", "b"}},
        {"上海\n深圳", {"上海", "深圳"}},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        // The limit is looked at only at a line feed: a twelfth piece after the eleventh feed
        // is the text's last piece and shown as it is.
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "... ..."}},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "... ..."}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(CXTipWnd::SplitLines(c.text), c.lines) << '"' << c.text << '"';
}

// The owner with its tip over it, as the screen shows them (the tip is a window of its own),
// saved as one picture.
void SaveOwnerWithTip(CWnd& owner, CWnd& tip, const std::string& name) {
    CRect o, t;
    owner.GetWindowRect(&o);
    tip.GetWindowRect(&t);
    CWnd shot;
    ASSERT_TRUE(shot.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, o, nullptr, 0));
    HDC to = ::GetWindowDC(shot.m_hWnd);
    for (CWnd* w : {&owner, &tip}) {
        CRect r;
        w->GetWindowRect(&r);
        HDC from = ::GetWindowDC(w->m_hWnd);
        ::BitBlt(to, r.left - o.left, r.top - o.top, r.Width(), r.Height(), from, 0, 0, SRCCOPY);
        ::ReleaseDC(w->m_hWnd, from);
    }
    ::ReleaseDC(shot.m_hWnd, to);
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(shot.m_hWnd, name).empty());
    shot.DestroyWindow();
}

// The tip's width is its client's: the text starts 2 pixels in, and the 5 pixels that the
// width allows beyond the longest line leave at least 3 to the right edge.
void ExpectTextInsideMargins(CWnd& tip, COLORREF text) {
    CRect client;
    tip.GetClientRect(&client);
    int left = client.right, right = -1;
    for (int y = client.top; y < client.bottom; ++y)
        for (int x = client.left; x < client.right; ++x)
            if (PixelAt(tip, x, y) == text)
                left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, 0) << "the text shows";
    EXPECT_GE(left, client.left + 2) << "left margin";
    EXPECT_GE(client.right - 1 - right, 3) << "right margin";
}

class TipWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.watched = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_NCLBUTTONDOWN, WM_KEYDOWN, WM_SYSKEYDOWN};
        ASSERT_TRUE(host.CreateHost(400, 300));
        host.SetFocus();
        ASSERT_TRUE(tip.Create(&host));
        driver.RunUntilIdle();
    }
    void TearDown() override {
        tip.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    CRect TipRect() {
        CRect r;
        tip.GetWindowRect(&r);
        return r;
    }
    MSG MessageToTip(UINT message, WPARAM wparam, CPoint client) {
        MSG m{};
        m.hwnd = tip.m_hWnd;
        m.message = message;
        m.wParam = wparam;
        m.lParam = MAKELPARAM(client.x, client.y);
        return m;
    }

    qvctest::CRecordingHost host;  // at (100, 100)
    CXTipWnd tip;
    qvp::HeadlessDriver driver;
};

TEST_F(TipWndTest, TitleModesDecideTheBandAndTheSize) {
    struct ModeCase {
        CXTipWnd::E_ShowTitle mode;
        const char* title;
        bool band;
    } cases[] = {
        {CXTipWnd::E_TITLE_AUTO, "", false},   {CXTipWnd::E_TITLE_AUTO, "提示", true},
        {CXTipWnd::E_TITLE_ALWAYS, "", true},  {CXTipWnd::E_TITLE_ALWAYS, "提示", true},
        {CXTipWnd::E_TITLE_NEVER, "提示", false}, {static_cast<CXTipWnd::E_ShowTitle>(7), "", false},
    };
    for (const ModeCase& c : cases) {
        tip.Show(CPoint(10, 10), "第一行\n第二行", c.title, c.mode);
        driver.RunUntilIdle();
        EXPECT_TRUE(tip.IsWindowVisible());
        EXPECT_EQ(tip.IsTitleShown(), c.band) << c.mode << " '" << c.title << "'";
        const int lh = tip.GetLineHeight();
        EXPECT_GT(lh, 2);
        EXPECT_EQ(TipRect().Height(), lh * (2 + (c.band ? 1 : 0)) + 2) << c.mode;
        EXPECT_EQ(TipRect().TopLeft(), CPoint(100 + 10 + 15, 100 + 10 + 15)) << "below right of the point";
    }
}

TEST_F(TipWndTest, TheTitleBandRunsFromTheBrightColourDown) {
    tip.Show(CPoint(20, 20), "开盘 10.00\n收盘 10.50\n最高 10.80", "浦发银行", CXTipWnd::E_TITLE_AUTO);
    driver.RunUntilIdle();
    const int lh = tip.GetLineHeight();
    CRect client;
    tip.GetClientRect(&client);
    // Row i: 0 + trunc(i * (0 - 0) / lh), 255 + trunc(i * (64 - 255) / lh), 255 + trunc(i * (128 - 255) / lh).
    for (int i : {0, 1, lh / 2, lh - 1}) {
        const float g_step = (64.0f - 255.0f) / static_cast<float>(lh);
        const float r_step = (128.0f - 255.0f) / static_cast<float>(lh);
        const COLORREF want = RGB(0, 255 + static_cast<int>(static_cast<float>(i) * g_step),
                                  255 + static_cast<int>(static_cast<float>(i) * r_step));
        EXPECT_EQ(PixelAt(tip, 0, i), want) << "row " << i;
    }
    EXPECT_EQ(PixelAt(tip, 0, client.bottom - 1), 0xDEDFE2u) << "the body";
    qvp::HeadlessDriver::SavePng(tip.m_hWnd, "tip_window.png");
    SaveOwnerWithTip(host, tip, "tip_window_owner.png");
    ExpectTextInsideMargins(tip, 0x000000);

    // Twelve lines are cut to eleven and the ellipsis line.
    std::string text;
    for (int i = 1; i <= 14; ++i)
        text += "第" + std::to_string(i) + "行\n";
    tip.Show(CPoint(20, 20), text.c_str(), "", CXTipWnd::E_TITLE_AUTO);
    driver.RunUntilIdle();
    EXPECT_EQ(tip.GetLines().size(), 12u);
    EXPECT_EQ(tip.GetLines().back(), "... ...");
    EXPECT_EQ(TipRect().Height(), 12 * tip.GetLineHeight() + 2);
    qvp::HeadlessDriver::SavePng(tip.m_hWnd, "tip_window_long.png");
    ExpectTextInsideMargins(tip, 0x000000);
}

TEST_F(TipWndTest, FlipsAtTheWorkAreaEdges) {
    // The host at (100, 100); the work area 1920 x 1080.
    host.MoveWindow(1500, 700, 400, 300);
    tip.Show(CPoint(10, 10), "短", "", CXTipWnd::E_TITLE_AUTO);
    const int w = TipRect().Width(), h = TipRect().Height();
    struct FlipCase {
        CPoint point;  // in the host
        CPoint top_left;
    } cases[] = {
        {CPoint(10, 10), CPoint(1525, 725)},
        // x + width reaching 1920 flips to the left, 10 more pixels away.
        {CPoint(405 - w, 10), CPoint(1920 - w - w - 10, 725)},
        {CPoint(404 - w, 10), CPoint(1919 - w, 725)},
        // y + height reaching 1080 flips upwards by twice the height and 10.
        {CPoint(10, 365 - h), CPoint(1525, 1080 - h - 2 * h - 10)},
        {CPoint(10, 364 - h), CPoint(1525, 1079 - h)},
        {CPoint(390, 360), CPoint(1905 - w - 10, 1075 - 2 * h - 10)},
    };
    for (const FlipCase& c : cases) {
        tip.Show(c.point, "短", "", CXTipWnd::E_TITLE_AUTO);
        EXPECT_EQ(TipRect().TopLeft(), c.top_left) << c.point.x << "," << c.point.y;
    }
}

TEST_F(TipWndTest, NotShownWithoutFocusOrWithAHiddenOwner) {
    ::SetFocus(nullptr);
    tip.Show(CPoint(10, 10), "x", "", CXTipWnd::E_TITLE_AUTO);
    EXPECT_FALSE(tip.IsWindowVisible()) << "no focus in the program";
    host.SetFocus();
    host.ShowWindow(SW_HIDE);
    tip.Show(CPoint(10, 10), "x", "", CXTipWnd::E_TITLE_AUTO);
    EXPECT_FALSE(tip.IsWindowVisible()) << "hidden owner";
    CXTipWnd never_created;
    never_created.Hide();
    never_created.Show(CPoint(0, 0), "x", "", CXTipWnd::E_TITLE_AUTO);
    EXPECT_EQ(never_created.m_hWnd, nullptr);
}

TEST_F(TipWndTest, HidesWithinATimerTickAfterTheOwner) {
    qvp::TestClock clock(1000);
    tip.Show(CPoint(10, 10), "x", "", CXTipWnd::E_TITLE_AUTO);
    driver.RunUntilIdle();
    clock.advance(100);
    driver.RunUntilIdle();
    EXPECT_TRUE(tip.IsWindowVisible()) << "the owner is still there";
    host.ShowWindow(SW_HIDE);
    clock.advance(99);
    driver.RunUntilIdle();
    EXPECT_TRUE(tip.IsWindowVisible());
    clock.advance(1);
    driver.RunUntilIdle();
    EXPECT_FALSE(tip.IsWindowVisible()) << "100 ms after the owner";
}

TEST_F(TipWndTest, ClicksAndKeysOnTheTipArePassedOn) {
    tip.Show(CPoint(50, 60), "点我", "", CXTipWnd::E_TITLE_AUTO);
    driver.RunUntilIdle();
    ASSERT_TRUE(tip.IsWindowVisible());
    // The tip lies over its owner at (165, 175) on screen; a click at its client (4, 3).
    CPoint tip_client(4, 3);
    CPoint screen = tip_client;
    tip.ClientToScreen(&screen);
    MSG click = MessageToTip(WM_LBUTTONDOWN, MK_LBUTTON, tip_client);
    EXPECT_TRUE(tip.PreTranslateMessage(&click));
    EXPECT_FALSE(tip.IsWindowVisible());
    driver.RunUntilIdle();
    auto downs = host.Of(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wparam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(downs[0].lparam, MAKELPARAM(screen.x - 100, screen.y - 100)) << "in the owner's client co-ordinates";

    tip.Show(CPoint(50, 60), "点我", "", CXTipWnd::E_TITLE_AUTO);
    MSG key = MessageToTip(WM_KEYDOWN, VK_DOWN, CPoint(0, 0));
    EXPECT_TRUE(tip.PreTranslateMessage(&key));
    EXPECT_FALSE(tip.IsWindowVisible());
    driver.RunUntilIdle();
    ASSERT_EQ(host.Of(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(host.Of(WM_KEYDOWN)[0].wparam, static_cast<WPARAM>(VK_DOWN));

    // Another window's messages are not the tip's.
    MSG other{};
    other.hwnd = nullptr;
    other.message = WM_LBUTTONDOWN;
    EXPECT_FALSE(tip.PreTranslateMessage(&other));
    // The owner leaving hides the tip.
    tip.Show(CPoint(50, 60), "点我", "", CXTipWnd::E_TITLE_AUTO);
    MSG leave{};
    leave.hwnd = host.m_hWnd;
    leave.message = WM_MOUSELEAVE;
    EXPECT_TRUE(tip.PreTranslateMessage(&leave));
    EXPECT_FALSE(tip.IsWindowVisible());
}

}  // namespace
