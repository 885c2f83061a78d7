// The captioned docking bars: the caption's geometry and colours on pixels, the title cut to fit
// at whole characters, the close and pin buttons and their hover states, a floating bar without
// caption, the widget bar's one hosted window and the coloured dock bar. The frame is saved as
// docking_bars.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "controls/layout/dock_bar.h"
#include "controls/layout/stud_bar.h"
#include "controls/layout/widget_bar.h"
#include "controls/tests/docking_fixture.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/controls.h"
#include "platform/controls/text_cut.h"

namespace {

using qvdock::CaptionGeometry;
using qvdock::CaptionOf;
using qvdock::WindowPixel;
using qvdock::WindowPointToScreen;

// The ids are distinct because bars of one test share a frame. kWidgetLeft can serve two tests,
// since SetUp starts a new frame for each.
constexpr UINT kStudTop = 0xE840, kStudBottomA = 0xE841, kStudBottomB = 0xE842, kWidgetLeft = 0xE843;
// A COLORREF is 0x00BBGGRR, so the inactive colour is red 205, green 200, blue 185. The hover test
// builds its expected values from these numbers, so change both together.
constexpr COLORREF kStudInactiveCaption = 0x00B9C8CD, kStudActiveCaption = 0x00D77435;

// Keeps what the pin buttons post instead of hiding anything.
class CPinRecordingFrame : public CFrameWnd {
public:
    // One entry per message in order of arrival: the dock bar's id as WPARAM, the bar's pointer as
    // LPARAM.
    std::vector<std::pair<WPARAM, LPARAM>> pinned;

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // Returning here keeps the message from the base frame, so a pinned bar stays on screen
        // and a test can look at the message alone.
        if (message == SWM_AUTOHIDEON) {
            pinned.emplace_back(wparam, lparam);
            return 0;
        }
        return CFrameWnd::WindowProc(message, wparam, lparam);
    }
};

// Each test starts with a recording frame and one 90 pixel high bar docked at its top. Tests that
// need more bars create them as locals and destroy their windows before returning.
class StudBarTest : public qvdock::DockingTest {
protected:
    void SetUp() override {
        InitCommonControls();
        // Made with new and held by a plain pointer, because a CFrameWnd deletes itself once its
        // window is gone.
        recorder = new CPinRecordingFrame;
        StartFrame(recorder, CRect(100, 100, 599, 449));
        ASSERT_TRUE(top.Create("行情报价", frame, CSize(200, 90), TRUE, kStudTop));
        top.EnableDocking(CBRS_ALIGN_ANY);
        // Docking has to be enabled on both the bar and the frame before DockControlBar: the
        // frame's call creates the dock bars that AFX_IDW_DOCKBAR_TOP is looked up among.
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&top, AFX_IDW_DOCKBAR_TOP);
        Settle();
    }
    // The frame handed to StartFrame, kept under its own type so that tests can reach pinned.
    CPinRecordingFrame* recorder = nullptr;
    CSStudBar top;
};

TEST_F(StudBarTest, DockedCaptionSitsAboveTheClientInTheInactiveColour) {
    CRect window, client;
    top.GetWindowRect(&window);
    top.GetClientRect(&client);
    // The client rectangle starts out relative to itself. In screen coordinates its distances from
    // the window rectangle are the widths of the non-client edges.
    top.ClientToScreen(&client);
    EXPECT_EQ(client.top - window.top, 3 + 18) << "3 pixels of border, then the caption";
    EXPECT_EQ(client.left - window.left, 2);
    EXPECT_EQ(window.right - client.right, 3);
    EXPECT_EQ(window.bottom - client.bottom, 3);

    CaptionGeometry g = CaptionOf(top);
    // Nine pixels down is the middle of the 18 pixel caption band.
    EXPECT_EQ(WindowPixel(top, g.band.right - 60, g.band.top + 9), kStudInactiveCaption);
    EXPECT_EQ(WindowPixel(top, g.close.CenterPoint().x - 5, g.close.top + 1), kStudInactiveCaption)
        << "a button not under the pointer is flat on the caption";
    EXPECT_EQ(WindowPixel(top, g.band.left, g.band.top + 9), WindowPixel(top, g.band.left, g.band.top + 10));

    // With the focus inside the bar, the idle update turns the caption active.
    top.SetFocus();
    // The order matters: OnIdle lets the bar notice where the focus is, then RunUntilIdle works
    // off the repaint before the pixel is read.
    app->OnIdle(0);
    driver.RunUntilIdle();
    EXPECT_TRUE(top.IsActive());
    EXPECT_EQ(WindowPixel(top, g.band.right - 60, g.band.top + 9), kStudActiveCaption);
    pane.SetFocus();
    app->OnIdle(0);
    driver.RunUntilIdle();
    EXPECT_FALSE(top.IsActive());
    EXPECT_EQ(WindowPixel(top, g.band.right - 60, g.band.top + 9), kStudInactiveCaption);
}

TEST_F(StudBarTest, TitleIsCutAtWholeCharactersAndEndsInDots) {
    CClientDC dc(&top);
    CFont font;
    // The size is in tenths of a point, so 90 is 9 points. Text is measured with the font selected
    // in the DC, so the selection must come before any measuring.
    font.CreatePointFont(90, "宋体", &dc);
    CFont* old = dc.SelectObject(&font);
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "股";
    // Each of these characters takes two bytes, so 17 of them are the first 34 bytes.
    const int seventeen = dc.GetTextExtent(twenty.substr(0, 17 * 2)).cx;
    ASSERT_GT(seventeen, 0);
    struct Case {
        std::string title;
        int width;
        std::string expected;
    };
    // The second width is exactly that of 17 characters, so a title as wide as its room counts as
    // fitting: 20 - 3 = 17, less one for the dots leaves 16. In the last case 20 - 10 - 1 leaves
    // 9.
    const Case cases[] = {
        {"行情", 200, "行情"},
        // Fits after 3 cuts: one more character goes for the dots.
        {twenty, seventeen, twenty.substr(0, 16 * 2) + "..."},
        // Never fits: ten cuts, one more, dots.
        {twenty, 1, twenty.substr(0, 9 * 2) + "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSStudBar::FitCaptionTitle(&dc, c.title, c.width), c.expected) << c.title << " in " << c.width;

    // Mixed text loses one character per step, never half of a double-byte one.
    const std::string mixed = "A股B票C行D情E指F数G";
    for (int width = 1; width < 200; width += 7) {
        std::string fitted = CSStudBar::FitCaptionTitle(&dc, mixed, width);
        if (fitted == mixed)
            continue;
        // Must stop the test here, because size() - 3 is unsigned and would wrap round for a
        // shorter string.
        ASSERT_GE(fitted.size(), 3u);
        const std::string kept = fitted.substr(0, fitted.size() - 3);
        EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
        EXPECT_EQ(mixed.compare(0, kept.size(), kept), 0);
        // Letters take one byte and the other characters two, so keeping 2 bytes would split the
        // character after the A. A length on a character boundary must come back unchanged.
        EXPECT_EQ(qvp::GbkFitLength(mixed, kept.size()), kept.size()) << "cut inside a character at " << width;
    }
    // The font is declared after the DC and so destroyed before it; it must not still be selected
    // then.
    dc.SelectObject(old);
}

TEST_F(StudBarTest, CloseButtonHidesTheBarAndGivesItsRoomBack) {
    // The pane starts right under the bar, at the height given to Create. This is the room that
    // closing must give back.
    ASSERT_EQ(InFrame(pane).top, 90);
    CaptionGeometry g = CaptionOf(top);
    // The caption geometry is relative to the bar's window, while the driver takes screen points.
    const POINT close = WindowPointToScreen(top, g.close.CenterPoint());
    driver.MoveToScreen(close);
    driver.PressScreen(close);
    driver.ReleaseScreen(close);
    driver.RunUntilIdle();
    EXPECT_FALSE(top.IsWindowVisible());
    EXPECT_EQ(InFrame(pane).top, 0) << "the frame was laid out again at once";
    EXPECT_TRUE(recorder->pinned.empty());
}

TEST_F(StudBarTest, PinButtonPostsAutoHideToTheFrame) {
    CaptionGeometry g = CaptionOf(top);
    const POINT pin = WindowPointToScreen(top, g.pin.CenterPoint());
    driver.MoveToScreen(pin);
    driver.PressScreen(pin);
    driver.ReleaseScreen(pin);
    driver.RunUntilIdle();
    // Asserted before the entries are indexed; it also fails if one click posts twice.
    ASSERT_EQ(recorder->pinned.size(), 1u);
    EXPECT_EQ(recorder->pinned[0].first, AFX_IDW_DOCKBAR_TOP);
    EXPECT_EQ(recorder->pinned[0].second, reinterpret_cast<LPARAM>(&top));
    EXPECT_TRUE(top.IsWindowVisible()) << "the frame decides what pinning does";
    EXPECT_EQ(::GetFocus(), top.m_hWnd) << "a press takes the focus to the bar";
}

TEST_F(StudBarTest, HoverLightensAButtonAndLeavingTheBarClearsIt) {
    CaptionGeometry g = CaptionOf(top);
    // A point on the button's face, right of the edge column that carries the darker frame and
    // away from the centre.
    const CPoint face(g.close.left + 2, g.close.top + 1);
    ASSERT_EQ(WindowPixel(top, face.x, face.y), kStudInactiveCaption);
    driver.MoveToScreen(WindowPointToScreen(top, g.close.CenterPoint()));
    driver.RunUntilIdle();
    // The back colour lightened by 40 in each channel, framed by it darkened by 40.
    EXPECT_EQ(WindowPixel(top, face.x, face.y), RGB(205 + 40, 200 + 40, 185 + 40));
    EXPECT_EQ(WindowPixel(top, g.close.left, g.close.top + 5), RGB(205 - 40, 200 - 40, 185 - 40));
    qvp::HeadlessDriver::SavePng(hwnd, "docking_bar_hover.png");

    // Straight from the button out of the bar into the pane: the leave message clears it.
    CRect pane_rect = ScreenRect(pane);
    driver.MoveToScreen(POINT{pane_rect.left + 100, pane_rect.top + 100});
    driver.RunUntilIdle();
    EXPECT_EQ(WindowPixel(top, face.x, face.y), kStudInactiveCaption);

    // From the close button onto the pin: one lit at a time.
    driver.MoveToScreen(WindowPointToScreen(top, g.close.CenterPoint()));
    driver.RunUntilIdle();
    driver.MoveToScreen(WindowPointToScreen(top, g.pin.CenterPoint()));
    driver.RunUntilIdle();
    EXPECT_EQ(WindowPixel(top, face.x, face.y), kStudInactiveCaption);
    // The inactive colour plus 40 in each channel; the largest becomes 245, so nothing is clipped
    // at 255.
    EXPECT_EQ(WindowPixel(top, g.pin.left + 1, g.pin.top + 1), RGB(245, 240, 225));
}

TEST_F(StudBarTest, FloatingBarHasNoCaptionAndNoButtons) {
    CaptionGeometry docked = CaptionOf(top);
    // Floating as wide as docked, so that the docked close button's place lies on the bar.
    top.CalcDynamicLayout(ScreenRect(top).Width(), 0);
    frame->FloatControlBar(&top, CPoint(700, 300));
    driver.RunUntilIdle();
    ASSERT_TRUE(top.IsFloating());
    CRect window, client;
    top.GetWindowRect(&window);
    top.GetClientRect(&client);
    top.ClientToScreen(&client);
    EXPECT_EQ(client.top - window.top, 3) << "no caption band";
    const POINT old_close = WindowPointToScreen(top, docked.close.CenterPoint());
    // Without this the click could miss the bar, and the bar would stay visible for the wrong
    // reason.
    ASSERT_TRUE(window.PtInRect(old_close));
    driver.MoveToScreen(old_close);
    driver.PressScreen(old_close);
    driver.ReleaseScreen(old_close);
    driver.RunUntilIdle();
    EXPECT_TRUE(top.IsWindowVisible()) << "no close button while floating";
    // Row 9 would lie inside a caption, which covers rows 3 to 20 when docked.
    EXPECT_NE(WindowPixel(top, docked.band.left + 40, 9), kStudInactiveCaption);
}

TEST_F(StudBarTest, WidgetBarHostsOneWindowAndHandsItToTheStrip) {
    CSWidgetBar widget;
    ASSERT_TRUE(widget.Create("板块", frame, CSize(150, 150), TRUE, kWidgetLeft));
    widget.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&widget, AFX_IDW_DOCKBAR_LEFT);
    CWnd first, second;
    // Both windows start hidden and as children of the pane, so the later checks show that
    // AppendWnd itself reparents and shows the one it accepts.
    first.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &pane, 1);
    second.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &pane, 2);
    CWnd unmade;
    EXPECT_FALSE(widget.AppendWnd(nullptr));
    EXPECT_FALSE(widget.AppendWnd(&unmade)) << "a window object without a window";
    ASSERT_TRUE(widget.AppendWnd(&first));
    EXPECT_FALSE(widget.AppendWnd(&second)) << "one window per bar";
    EXPECT_EQ(::GetParent(first.m_hWnd), widget.m_hWnd);
    // A refused window must keep its old parent.
    EXPECT_EQ(::GetParent(second.m_hWnd), pane.m_hWnd);
    EXPECT_TRUE(first.IsWindowVisible());
    Settle();
    CRect client, child;
    widget.GetClientRect(&client);
    first.GetWindowRect(&child);
    widget.ScreenToClient(&child);
    EXPECT_EQ(child, client) << "the window follows the bar's client area";

    HICON icon = ::LoadIcon(nullptr, IDI_APPLICATION);
    widget.SetHideIcon(icon);
    // Starts at a value that is no page index, so the 0 expected below must have been written by
    // the call.
    int current = -1;
    CSAutoHidePages pages;
    widget.GetAutoHideInfo(current, pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(pages[0]->m_hWnd, first.m_hWnd);
    EXPECT_EQ(pages[0]->m_strText, "板块");
    EXPECT_EQ(pages[0]->m_hIcon, icon);

    // A plain stud bar has a page without window or icon.
    pages.clear();
    top.GetAutoHideInfo(current, pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->m_hWnd, nullptr);
    EXPECT_EQ(pages[0]->m_hIcon, nullptr);
    EXPECT_EQ(pages[0]->m_strText, "行情报价");
    // The bar is a local and the frame outlives it, so its window is destroyed while the object is
    // still whole.
    widget.DestroyWindow();
}

TEST_F(StudBarTest, ColouredDockBarFillsItsBackground) {
    CSDockBar plain, coloured;
    coloured.SetBkColorEx(RGB(30, 90, 150));
    ASSERT_TRUE(plain.Create(frame, CBRS_ALIGN_RIGHT, 0xE850));
    ASSERT_TRUE(coloured.Create(frame, CBRS_ALIGN_RIGHT, 0xE851));
    plain.MoveWindow(0, 0, 20, 20);
    coloured.MoveWindow(0, 0, 20, 20);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(20, 20, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem.GetSafeHdc(), bitmap);
    // Neither bar's colour, so a bar that paints nothing is caught.
    mem.FillSolidRect(0, 0, 20, 20, RGB(1, 2, 3));
    // WM_ERASEBKGND carries the DC in WPARAM, so the fill can be checked on a bitmap without
    // painting the screen. A nonzero result means the background was erased.
    EXPECT_TRUE(coloured.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem.GetSafeHdc())));
    EXPECT_EQ(mem.GetPixel(10, 10), RGB(30, 90, 150));
    // The bitmap still holds the other bar's colour, so the plain bar has to paint over it to
    // pass.
    plain.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem.GetSafeHdc()));
    EXPECT_EQ(mem.GetPixel(10, 10), GetSysColor(COLOR_BTNFACE)) << "without a colour, the plain dock bar's";
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem.GetSafeHdc(), old);
    DeleteObject(bitmap);
    plain.DestroyWindow();
    coloured.DestroyWindow();
}

TEST_F(StudBarTest, DockingBarsPicture) {
    CSStudBar bottom_a, bottom_b;
    CSWidgetBar widget;
    ASSERT_TRUE(bottom_a.Create("成交明细", frame, CSize(150, 110), TRUE, kStudBottomA));
    ASSERT_TRUE(bottom_b.Create("这是一个非常非常非常非常非常非常长的标题用来看省略号", frame, CSize(150, 110), TRUE, kStudBottomB));
    ASSERT_TRUE(widget.Create("自选股", frame, CSize(140, 140), TRUE, kWidgetLeft));
    for (CControlBar* bar : {static_cast<CControlBar*>(&bottom_a), static_cast<CControlBar*>(&bottom_b),
                             static_cast<CControlBar*>(&widget)})
        bar->EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&bottom_a, AFX_IDW_DOCKBAR_BOTTOM);
    frame->DockControlBar(&bottom_b, AFX_IDW_DOCKBAR_BOTTOM);
    // Moves the second bar to position 0 of the bottom dock bar; the width checks below expect
    // both bars side by side in one row.
    DockBar(AFX_IDW_DOCKBAR_BOTTOM)->ReDockControlBar(&bottom_b, 0);
    frame->DockControlBar(&widget, AFX_IDW_DOCKBAR_LEFT);
    CWnd list;
    list.CreateEx(WS_EX_CLIENTEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &pane, 3);
    for (const char* s : {"600000 浦发银行", "600036 招商银行", "000001 平安银行"})
        list.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    widget.AppendWnd(&list);
    // The focus goes to the widget bar before the idle update, so the picture shows one active
    // caption beside inactive ones.
    widget.SetFocus();
    Settle();
    app->OnIdle(0);
    driver.RunUntilIdle();

    // The bottom row is shared evenly, the left bar runs between the top and bottom dock bars.
    EXPECT_LE(std::abs(bottom_a.GetHorzSize().cx - bottom_b.GetHorzSize().cx), 1);
    // The frame's rectangle is 599 - 100 = 499 wide, and the bar reaches 2 pixels past that.
    EXPECT_EQ(InFrame(bottom_b).right, 501);
    // The left bar starts 2 pixels higher than the 90 pixels the top bar was created with.
    EXPECT_EQ(InFrame(widget).top, 90 - 2);
    EXPECT_TRUE(widget.IsActive());
    CaptionGeometry g = CaptionOf(widget);
    EXPECT_EQ(WindowPixel(widget, g.band.left + 60, g.band.top + 3), kStudActiveCaption);
    EXPECT_EQ(WindowPixel(bottom_a, CaptionOf(bottom_a).band.left + 60, CaptionOf(bottom_a).band.top + 3),
              kStudInactiveCaption);
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(hwnd, "docking_bars.png").empty());
    widget.DestroyWindow();
    bottom_a.DestroyWindow();
    bottom_b.DestroyWindow();
}

}  // namespace
