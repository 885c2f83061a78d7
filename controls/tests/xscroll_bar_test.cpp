// The bitmap scroll bar: thickness from its bitmaps, range and position changes posted to
// listeners, arrow clicks and holds on the test clock, channel clicks and thumb drags as the
// owner and two listeners see them, listener pruning, the empty range, the zero-track guard and
// a vertical bar whose thumb follows the position. Pictures go to <build>/artifacts/.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/layout/xscroll_bar.h"
#include "controls/tests/widget_host.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

using qvctest::CRecordingHost;
using qvctest::Logged;

// The two styles differ only in the lowest bit; the tests expect IsHorz() to be true for the first
// and false for the second.
constexpr DWORD kHorzStyle = 0x50000100, kVertStyle = 0x50000101;

// One message as the owner or a listener got it: kind, low word, high word.
struct Heard {
    // A scroll message keeps its SB_ code in code and its position in pos. A change message keeps
    // the low word of the bar's handle in code and its whole lparam in pos.
    UINT message;
    int code, pos;
    bool operator==(const Heard&) const = default;
};

// Flattens the log in arrival order so that a whole sequence compares with one ==. The two message
// kinds pack their data differently: scroll messages carry the position in the high word of
// wparam, while SWM_XSCROLLBARCHANGE uses wparam for the bar's handle and lparam for the kind of
// change. The handle is cut to 16 bits here, so expectations must use LOWORD of it.
std::vector<Heard> HeardBy(const CRecordingHost& wnd) {
    std::vector<Heard> out;
    for (const Logged& l : wnd.log)
        out.push_back({l.message, static_cast<int>(LOWORD(l.wparam)),
                       l.message == SWM_XSCROLLBARCHANGE ? static_cast<int>(l.lparam) : static_cast<int>(HIWORD(l.wparam))});
    return out;
}

// Lets gtest print readable values when two sequences differ; it has to sit in the same namespace
// as Heard to be found.
std::ostream& operator<<(std::ostream& os, const Heard& h) {
    return os << "{" << h.message << "," << h.code << "," << h.pos << "}";
}

// Three recording windows stand for the owner and two listeners, and the bars are children of the
// owner. The logs are shared by all bars of a test, so each check has to start from cleared logs.
class XScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The watched messages are set before the windows exist, so nothing that arrives from
        // creation onwards is missed.
        for (CRecordingHost* w : {&owner, &first, &second})
            w->watched = {WM_HSCROLL, WM_VSCROLL, SWM_XSCROLLBARCHANGE};
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, which therefore
        // has to cope with windows that were not created.
        ASSERT_TRUE(owner.CreateHost(400, 300));
        ASSERT_TRUE(first.CreateHost(50, 50, 600, 100));
        ASSERT_TRUE(second.CreateHost(50, 50, 700, 100));
    }
    void TearDown() override {
        // The bars go first, while their owner window and the listeners they post to still exist.
        bars.clear();
        // A test may have destroyed one of these windows itself, hence the check of the handle
        // before destroying it.
        for (CRecordingHost* w : {&owner, &first, &second})
            if (w->m_hWnd)
                w->DestroyWindow();
        driver.RunUntilIdle();
    }
    // A bar at (x, y, w, h) of the owner's client area, with both listeners and the range set.
    CXScrollBar& MakeBar(DWORD style, CRect client_rect, int min_pos, int max_pos) {
        // Bars are held by pointer, so a reference returned earlier stays valid when the vector
        // grows for the next bar.
        bars.push_back(std::make_unique<CXScrollBar>());
        CXScrollBar& bar = *bars.back();
        // Create takes screen coordinates, so the client rectangle is converted first. The control
        // id counts up from 101, because the bar is already in the vector when its size is read.
        CRect screen = client_rect;
        owner.ClientToScreen(&screen);
        EXPECT_TRUE(bar.Create(style, &owner, &screen, 100 + static_cast<UINT>(bars.size())));
        bar.AddMsgListener(first.m_hWnd);
        bar.AddMsgListener(second.m_hWnd);
        bar.SetScrollRange(min_pos, max_pos);
        // Setting the range posts a change to both listeners. It is delivered and thrown away
        // here, so the test starts with empty logs.
        driver.RunUntilIdle();
        Clear();
        return bar;
    }
    void Clear() {
        for (CRecordingHost* w : {&owner, &first, &second})
            w->log.clear();
    }
    // Every one of the three heard exactly this.
    void ExpectAllHeard(const std::vector<Heard>& want, const std::string& what) {
        // Posted messages reach the logs only when the queue runs, so it is drained before
        // comparing. The logs are cleared afterwards, so each call covers just what came since the
        // last one, and an empty list asserts silence.
        driver.RunUntilIdle();
        EXPECT_EQ(HeardBy(owner), want) << what << " (owner)";
        EXPECT_EQ(HeardBy(first), want) << what << " (first listener)";
        EXPECT_EQ(HeardBy(second), want) << what << " (second listener)";
        Clear();
    }

    CRecordingHost owner, first, second;
    std::vector<std::unique_ptr<CXScrollBar>> bars;
    qvp::HeadlessDriver driver;
};

TEST_F(XScrollBarTest, ThicknessComesFromTheBitmaps) {
    CXScrollBar& horz = MakeBar(kHorzStyle, CRect(10, 10, 310, 26), 0, 100);
    CXScrollBar& vert = MakeBar(kVertStyle, CRect(350, 10, 369, 250), 0, 100);
    EXPECT_TRUE(horz.IsHorz());
    EXPECT_FALSE(vert.IsHorz());
    EXPECT_EQ(horz.GetThickness(), 16);
    EXPECT_EQ(vert.GetThickness(), 19);
    // This width is 16 for both directions, although the vertical bar itself is 19 thick.
    EXPECT_EQ(horz.GetFitHorW(), 16);
    EXPECT_EQ(vert.GetFitHorW(), 16);
    EXPECT_EQ(horz.GetLeftArrowRect(), CRect(0, 0, 16, 16));
    // The bar is 310 - 10 = 300 wide, so the right arrow starts at 300 - 16 = 284. The coordinates
    // are the bar's own, not the owner's.
    EXPECT_EQ(horz.GetRightArrowRect(), CRect(284, 0, 300, 16));
    EXPECT_EQ(horz.GetThumbRect(), CRect(16, 0, 56, 16)) << "the thumb starts after the left arrow";
    // The vertical thumb is a 19 by 19 square just below the up arrow, unlike the horizontal one,
    // which is 40 long.
    EXPECT_EQ(vert.GetThumbRect(), CRect(0, 19, 19, 38));
}

// The change message tells a range change (lparam 1) from a position change (lparam 0). A range is
// announced even when it is the same as before; a position only when it differs.
TEST_F(XScrollBarTest, RangeAndPositionChangesArePostedToListenersOnly) {
    CXScrollBar& bar = MakeBar(kHorzStyle, CRect(10, 10, 310, 26), 0, 100);
    const int change = SWM_XSCROLLBARCHANGE;
    const WPARAM self = reinterpret_cast<WPARAM>(bar.m_hWnd);
    // The rows run in order on one bar, and each relies on the state the previous one left.
    // SetScrollPos returns the old position: setting 80 returns the 20 set one row earlier.
    struct ChangeCase {
        const char* what;
        std::function<void()> act;
        std::vector<Heard> listeners;
    } cases[] = {
        {"same range again", [&] { bar.SetScrollRange(0, 100); }, {{static_cast<UINT>(change), LOWORD(self), 1}}},
        {"new range", [&] { bar.SetScrollRange(0, 50, FALSE); }, {{static_cast<UINT>(change), LOWORD(self), 1}}},
        {"same position", [&] { EXPECT_EQ(bar.SetScrollPos(0), 0); }, {}},
        {"new position", [&] { EXPECT_EQ(bar.SetScrollPos(20), 0); }, {{static_cast<UINT>(change), LOWORD(self), 0}}},
        {"beyond the range, kept", [&] { EXPECT_EQ(bar.SetScrollPos(80), 20); }, {{static_cast<UINT>(change), LOWORD(self), 0}}},
    };
    for (const ChangeCase& c : cases) {
        c.act();
        driver.RunUntilIdle();
        EXPECT_TRUE(owner.log.empty()) << c.what << ": nothing is sent to the owner";
        EXPECT_EQ(HeardBy(first), c.listeners) << c.what;
        EXPECT_EQ(HeardBy(second), c.listeners) << c.what;
        // HeardBy kept only the low word of the handle, so the full value is compared here.
        for (const Logged& l : first.log)
            EXPECT_EQ(l.wparam, self) << c.what;
        Clear();
    }
    EXPECT_EQ(bar.GetScrollPos(), 80);
    // The range is now 0 to 50 while the position stays 80. The thumb stops where its right edge
    // meets the right arrow: 284 - 40 = 244.
    EXPECT_EQ(bar.GetThumbRect().left, 284 - 40) << "a position past the end pins the thumb there";
}

TEST_F(XScrollBarTest, ArrowClicksStepOnReleaseAndRepeatWhileHeld) {
    qvp::TestClock clock(1000);
    CXScrollBar& bar = MakeBar(kHorzStyle, CRect(10, 10, 310, 26), 0, 100);
    // With a 300 wide bar, x = 292 falls in the right arrow (284 to 300) and x = 8 in the left one
    // (0 to 16).
    const CPoint right(292, 8), left(8, 8);
    const Heard line_right{WM_HSCROLL, SB_LINERIGHT, 0}, line_left{WM_HSCROLL, SB_LINELEFT, 0};

    driver.Click(bar.m_hWnd, right);
    ExpectAllHeard({line_right}, "a click");
    EXPECT_EQ(bar.GetScrollPos(), 1);

    driver.Press(bar.m_hWnd, right);
    driver.RunUntilIdle();  // the press arrives now
    // 150 + 99 + 1 ms adds up to exactly 250, so these steps pin the first repeat to the
    // millisecond: silent at 249, one step at 250.
    clock.advance(150);
    ExpectAllHeard({}, "held 150 ms");
    clock.advance(99);
    ExpectAllHeard({}, "held 249 ms");
    clock.advance(1);
    ExpectAllHeard({line_right}, "the first repeat at 250 ms");
    clock.advance(100);
    ExpectAllHeard({line_right}, "then every 100 ms");
    clock.advance(100);
    ExpectAllHeard({line_right}, "350");
    driver.Release(bar.m_hWnd, right);
    ExpectAllHeard({line_right}, "and once on release");
    // One step from the first click, three repeats at 250, 350 and 450 ms, and one on release make
    // 5.
    EXPECT_EQ(bar.GetScrollPos(), 5);
    // Long enough for five more repeats, had the release left the timer running.
    clock.advance(500);
    ExpectAllHeard({}, "the repeat stopped");

    driver.Click(bar.m_hWnd, left);
    ExpectAllHeard({line_left}, "left");
    EXPECT_EQ(bar.GetScrollPos(), 4);

    // At the ends the position stays, the step is still reported.
    bar.SetScrollPos(100);
    // SetScrollPos posts its own change to the listeners; dropping it leaves only the click's
    // message to compare.
    driver.RunUntilIdle();
    Clear();
    driver.Click(bar.m_hWnd, right);
    ExpectAllHeard({line_right}, "right at the extent");
    EXPECT_EQ(bar.GetScrollPos(), 100);
    bar.SetScrollPos(0);
    driver.RunUntilIdle();
    Clear();
    driver.Click(bar.m_hWnd, left);
    ExpectAllHeard({line_left}, "left at 0");
    EXPECT_EQ(bar.GetScrollPos(), 0);
}

TEST_F(XScrollBarTest, ChannelClicksAndThumbDragsTrack) {
    CXScrollBar& bar = MakeBar(kHorzStyle, CRect(10, 10, 310, 26), 0, 100);
    // Track 300 - 16 - 16 = 268, thumb 40 wide.
    struct ChannelCase {
        int start;  // the thumb out of the way of the click
        int x;
        int pos;
    } cases[] = {
        {0, 150, static_cast<int>((130 + 20.0) * (100.0 / 268))},  // 55
        {100, 60, static_cast<int>((40 + 20.0) * (100.0 / 268))},  // 22
        {100, 36, 0},                                              // thumb at the left arrow
        {0, 270, 100},                                             // thumb at the right arrow
    };
    for (const ChannelCase& c : cases) {
        // Both values keep the thumb clear of the click: at 0 it covers 16 to 56, at 100 it covers
        // 244 to 284. A click at 36 with the position at 0 would hit the thumb instead of the
        // channel.
        bar.SetScrollPos(c.start);
        driver.RunUntilIdle();
        Clear();
        driver.Click(bar.m_hWnd, CPoint(c.x, 8));
        ExpectAllHeard({{WM_HSCROLL, SB_THUMBTRACK, c.pos}}, "channel at " + std::to_string(c.x));
        EXPECT_EQ(bar.GetScrollPos(), c.pos) << c.x;
    }

    bar.SetScrollPos(0);
    driver.RunUntilIdle();
    Clear();
    ASSERT_EQ(bar.GetThumbRect(), CRect(16, 0, 56, 16));
    driver.Press(bar.m_hWnd, CPoint(30, 8));
    ExpectAllHeard({}, "a press on the thumb");
    driver.MoveTo(bar.m_hWnd, CPoint(100, 8));
    // The thumb centres on the pointer while dragged and does not keep the 14 pixels between the
    // press at 30 and its left edge at 16. Its edge is 100 - 20 = 80, giving 100 * 100 / 268 = 37.
    const int at100 = static_cast<int>((80 + 20.0) * (100.0 / 268));
    ExpectAllHeard({{WM_HSCROLL, SB_THUMBTRACK, at100}}, "dragged");
    // x = 400 is outside the 300 wide bar; the drag goes on, with the position held at the
    // maximum.
    driver.MoveTo(bar.m_hWnd, CPoint(400, 8));
    ExpectAllHeard({{WM_HSCROLL, SB_THUMBTRACK, 100}}, "dragged past the end");
    // Unlike an arrow, the thumb reports nothing on release: the last move has already set the
    // position.
    driver.Release(bar.m_hWnd, CPoint(400, 8));
    ExpectAllHeard({}, "released off the bar");
    EXPECT_EQ(bar.GetScrollPos(), 100);
    EXPECT_EQ(bar.GetThumbRect().left, 284 - 40);
}

TEST_F(XScrollBarTest, ListenersThatAreTheOwnerOrGoneDropOut) {
    CXScrollBar& bar = MakeBar(kHorzStyle, CRect(10, 10, 310, 26), 0, 100);
    bar.AddMsgListener(first.m_hWnd);  // listed already
    bar.AddMsgListener(nullptr);
    bar.AddMsgListener(owner.m_hWnd);
    // The repeated listener and the null handle are refused at once. The owner is accepted and
    // counts as the third entry until the next message is sent.
    EXPECT_EQ(bar.GetListeners().size(), 3u);
    driver.Click(bar.m_hWnd, CPoint(292, 8));
    driver.RunUntilIdle();
    EXPECT_EQ(owner.Of(WM_HSCROLL).size(), 1u) << "the owner hears a step once";
    // Sending the step removed the owner from the list, so it was not told twice; the others keep
    // their order.
    EXPECT_EQ(bar.GetListeners(), (std::vector<HWND>{first.m_hWnd, second.m_hWnd}));
    Clear();

    // Destroying a listener does not touch the list by itself. The dead handle goes when the next
    // change is posted.
    second.DestroyWindow();
    bar.SetScrollPos(3);
    driver.RunUntilIdle();
    EXPECT_EQ(bar.GetListeners(), std::vector<HWND>{first.m_hWnd});
    EXPECT_EQ(HeardBy(first), (std::vector<Heard>{{SWM_XSCROLLBARCHANGE, LOWORD(reinterpret_cast<WPARAM>(bar.m_hWnd)), 0}}));
    bar.RemoveMsgListener(first.m_hWnd);
    // Removing a handle that is no longer listed is harmless.
    bar.RemoveMsgListener(first.m_hWnd);
    EXPECT_TRUE(bar.GetListeners().empty());

    // A grid-like owner set apart from the parent gets the messages instead of the parent.
    CRecordingHost grid;
    grid.watched = {WM_HSCROLL};
    ASSERT_TRUE(grid.CreateHost(20, 20, 800, 100));
    bar.SetOwner(&grid);
    // The list is empty by now, so only the new owner can hear the click; the old one is still the
    // parent window.
    Clear();
    driver.Click(bar.m_hWnd, CPoint(292, 8));
    driver.RunUntilIdle();
    EXPECT_EQ(grid.Of(WM_HSCROLL).size(), 1u);
    EXPECT_TRUE(owner.log.empty());
    // The bar outlives this local window, so it must let go of the pointer before grid is
    // destroyed.
    bar.SetOwner(nullptr);
    grid.DestroyWindow();
}

TEST_F(XScrollBarTest, AnEmptyRangeDrawsNoThumbAndTracksZero) {
    // With minimum and maximum both 0 there is no span to divide by, yet a channel click must
    // still report a position.
    CXScrollBar& bar = MakeBar(kHorzStyle, CRect(10, 10, 310, 26), 0, 0);
    bar.Invalidate();
    driver.RunUntilIdle();
    EXPECT_EQ(bar.GetThumbRect(), CRect(-1, -1, -1, -1));
    driver.Click(bar.m_hWnd, CPoint(150, 8));
    ExpectAllHeard({{WM_HSCROLL, SB_THUMBTRACK, 0}}, "channel click");
    // The click was at 150, so a thumb drawn there would make the two pixels differ.
    EXPECT_EQ(qvctest::PixelAt(bar, 150, 8), qvctest::PixelAt(bar, 200, 8)) << "only channel";
}

// With no track left, turning a thumb place into a position would divide by zero. The horizontal
// bar is 32 wide, just its two 16 pixel arrows; the vertical one is 57 tall, which two arrows and
// a thumb of 19 each use up.
TEST_F(XScrollBarTest, ABarWithoutTrackMapsToTheMinimum) {
    struct GuardCase {
        const char* what;
        DWORD style;
        CRect rect;
        CPoint press, drag;
    } cases[] = {
        {"horizontal, two arrows wide", kHorzStyle, CRect(10, 10, 42, 26), CPoint(16, 8), CPoint(20, 8)},
        {"vertical, three thicknesses tall", kVertStyle, CRect(350, 10, 369, 67), CPoint(9, 28), CPoint(9, 40)},
    };
    for (const GuardCase& c : cases) {
        CXScrollBar& bar = MakeBar(c.style, c.rect, 0, 100);
        // The position already starts at 0, and setting the same value does nothing. Going through
        // 40 makes the second call a real change.
        bar.SetScrollPos(40);
        bar.SetScrollPos(0);
        driver.RunUntilIdle();
        Clear();
        // The drag path is reached only if the press lands on the thumb. The left edge counts as
        // inside, so x = 16 hits a horizontal thumb that starts at 16.
        ASSERT_TRUE(bar.GetThumbRect().PtInRect(c.press)) << c.what;
        driver.Press(bar.m_hWnd, c.press);
        driver.RunUntilIdle();
        driver.MoveTo(bar.m_hWnd, c.drag);
        driver.RunUntilIdle();
        driver.Release(bar.m_hWnd, CPoint(-50, -50));  // off the arrows: no step on release
        driver.RunUntilIdle();
        const UINT kind = c.style == kHorzStyle ? WM_HSCROLL : WM_VSCROLL;
        // How many track messages come is left open; the first one must carry position 0.
        ASSERT_FALSE(owner.Of(kind).empty()) << c.what;
        EXPECT_EQ(owner.Of(kind).front().wparam, MAKEWPARAM(SB_THUMBTRACK, 0)) << c.what;
        EXPECT_EQ(bar.GetScrollPos(), 0) << c.what;
    }
}

TEST_F(XScrollBarTest, AVerticalThumbFollowsThePosition) {
    qvp::TestClock clock(1000);
    // 157 tall: track 157 - 3 * 19 = 100.
    CXScrollBar& bar = MakeBar(kVertStyle, CRect(350, 10, 369, 167), 0, 200);
    // The top is 19 + pos * 100 / 200, rounded to the nearest pixel: 3 gives 20.5 and so 21, while
    // 100 gives 69. Positions outside the range, such as 250 and -5, are pinned to the ends, 119
    // and 19.
    struct FollowCase {
        int pos, top;
    } cases[] = {{0, 19}, {100, 69}, {3, 21}, {200, 119}, {250, 119}, {-5, 19}};
    for (const FollowCase& c : cases) {
        bar.SetScrollPos(c.pos);
        // The queue has not run yet, so the thumb's rectangle has to be right as soon as
        // SetScrollPos returns.
        EXPECT_EQ(bar.GetThumbRect(), CRect(0, c.top, 19, c.top + 19)) << c.pos;
    }
    bar.SetScrollPos(100);
    driver.RunUntilIdle();
    Clear();
    // The down arrow covers 138 to 157 and the up arrow 0 to 19, so the two clicks take the
    // position to 101 and back to 100.
    driver.Click(bar.m_hWnd, CPoint(9, 150));
    ExpectAllHeard({{WM_VSCROLL, SB_LINEDOWN, 0}}, "down arrow");
    EXPECT_EQ(bar.GetScrollPos(), 101);
    driver.Click(bar.m_hWnd, CPoint(9, 5));
    ExpectAllHeard({{WM_VSCROLL, SB_LINEUP, 0}}, "up arrow");
    // Channel: thumb top = 40 - 9 = 31, position (31 - 19) * 200 / 100 = 24.
    driver.Click(bar.m_hWnd, CPoint(9, 40));
    ExpectAllHeard({{WM_VSCROLL, SB_THUMBTRACK, 24}}, "channel");
    // Position 24 maps back to 24 * 100 / 200 = 12 pixels below the up arrow, the same 31 the
    // click gave.
    EXPECT_EQ(bar.GetThumbRect().top, 19 + 12) << "placed from the position on release";
}

TEST_F(XScrollBarTest, Picture) {
    CXScrollBar& plain = MakeBar(kHorzStyle, CRect(10, 10, 310, 26), 0, 100);
    CXScrollBar& coloured = MakeBar(kHorzStyle, CRect(10, 40, 310, 56), 0, 100);
    CXScrollBar& empty = MakeBar(kHorzStyle, CRect(10, 70, 310, 86), 0, 0);
    CXScrollBar& vert = MakeBar(kVertStyle, CRect(340, 10, 359, 250), 0, 100);
    CXScrollBar& vert_coloured = MakeBar(kVertStyle, CRect(370, 10, 389, 250), 0, 100);
    coloured.SetThumbColor(RGB(255, 160, 0));
    vert_coloured.SetThumbColor(RGB(255, 160, 0));
    plain.SetScrollPos(30);
    coloured.SetScrollPos(70);
    vert.SetScrollPos(50);
    vert_coloured.SetScrollPos(100);
    for (CXScrollBar* b : {&plain, &coloured, &empty, &vert, &vert_coloured})
        b->Invalidate();
    driver.RunUntilIdle();
    // A COLORREF holds blue in the high byte, so this is RGB(76, 85, 118), the same colour as the
    // plain bars' gripper below.
    EXPECT_EQ(qvctest::PixelAt(plain, 0, 0), 0x76554Cu) << "framed";
    EXPECT_NE(qvctest::PixelAt(plain, plain.GetThumbRect().left + 10, 3),
              qvctest::PixelAt(coloured, plain.GetThumbRect().left + 10, 3));
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(owner.m_hWnd, "xscrollbars.png").empty());
    // The gripper's lines run across the direction of travel, as the skinned bars' do: down a
    // horizontal thumb, along a vertical one.
    struct GripCase {
        CXScrollBar* bar;
        COLORREF grip;
        bool horizontal;
    } grips[] = {{&plain, RGB(76, 85, 118), true},
                 {&coloured, RGB(120, 60, 0), true},
                 {&vert, RGB(76, 85, 118), false},
                 {&vert_coloured, RGB(120, 60, 0), false}};
    for (const GripCase& g : grips) {
        CRect inner = g.bar->GetThumbRect();
        // The frame has the gripper's colour on a plain bar, so a thumb edge in that colour would
        // count as one long run. Taking one pixel off each side leaves such an edge out.
        inner.DeflateRect(1, 1);
        // The longest run of the gripper's colour down the columns and along the rows.
        int down = 0, sideways = 0;
        // run starts again at 0 for each column and at each pixel of another colour, so down ends
        // as the longest unbroken vertical stretch.
        for (int x = inner.left; x < inner.right; ++x)
            for (int y = inner.top, run = 0; y < inner.bottom; ++y)
                down = std::max(down, run = qvctest::PixelAt(*g.bar, x, y) == g.grip ? run + 1 : 0);
        for (int y = inner.top; y < inner.bottom; ++y)
            for (int x = inner.left, run = 0; x < inner.right; ++x)
                sideways = std::max(sideways, run = qvctest::PixelAt(*g.bar, x, y) == g.grip ? run + 1 : 0);
        // The same two measurements swap roles with the direction, so one pair of limits serves
        // both kinds of bar.
        const int across = g.horizontal ? down : sideways, along = g.horizontal ? sideways : down;
        // Lines at least 6 pixels long across the travel and only one pixel thick along it. Lines
        // turned the wrong way would fail both checks.
        EXPECT_GE(across, 6) << (g.horizontal ? "horizontal" : "vertical") << " thumb";
        EXPECT_LE(along, 1) << (g.horizontal ? "horizontal" : "vertical") << " thumb";
    }
}

}  // namespace
