// The tab strip: selection on adding, the share and the minimum of the layout, selection by
// click and by SetCurtab with and without the notification, the callback's veto and right
// clicks, the tip after 400 ms, deleting tabs, whole-character titles and vertical GBK text.
// Pictures go to <build>/artifacts/.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controls/layout/gui_tab_wnd.h"
#include "controls/tests/widget_host.h"
#include "platform/controls/tab_control.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

using qvctest::CRecordingHost;

// Logs each callback as one string in arrival order, all kinds in a single list, so a test can
// compare both the content and the order of calls. The two flags are what the strip gets back as
// the answer to a left click and to a right press.
struct ClickLog : public CGuiTabWndCB {
    std::vector<std::string> calls;
    bool veto_left = false, veto_right = false;
    void OnTabRClick(int x, int y, int index) override {
        calls.push_back("rclick " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(index));
    }
    bool OnTabClick(int, int, int index) override {
        calls.push_back("click " + std::to_string(index));
        return veto_left;
    }
    // The index is -1 when the press hits no tab; the veto test expects "rdown -1" for a press
    // below the band.
    bool OnTabRButtonDown(int index) override {
        calls.push_back("rdown " + std::to_string(index));
        return veto_right;
    }
};

// Gives each test a host window with strips as its children. Notifications end up in notes, which
// is declared before host so that it outlives the host whose handler writes to it.
class GuiTabWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.watched = {WM_NOTIFY};
        // Copies the three header fields, because the NMHDR belongs to the sender and need not
        // exist once the message has been handled.
        host.on_notify = [this](NMHDR* nm) { notes.push_back({nm->hwndFrom, static_cast<UINT>(nm->idFrom), nm->code}); };
        ASSERT_TRUE(host.CreateHost(500, 400));
        host.SetFocus();
    }
    void TearDown() override {
        // The strips go first, while their parent window still exists; the last run then works off
        // what the destruction left in the queue.
        strips.clear();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // The rectangle is in the host's client co-ordinates. The reference stays good when later
    // strips are added, since the vector moves only the unique_ptr and not the strip.
    CGuiTabWnd& MakeStrip(CGuiTabWnd::AlingTab align, CRect rect, std::vector<std::string> titles) {
        strips.push_back(std::make_unique<CGuiTabWnd>());
        CGuiTabWnd& s = *strips.back();
        s.SetALingTabs(align);
        // The strip is already in the vector when the size is read, so the first strip of a test
        // gets id 301, the next 302.
        EXPECT_TRUE(s.Create(WS_CHILD | WS_VISIBLE, rect, &host, 300 + static_cast<UINT>(strips.size())));
        // Each title also serves as the tip text, and its first whole characters within four bytes
        // as the short title. Tests that need another tip text pass no titles and call Addtab
        // themselves.
        for (const std::string& t : titles)
            s.Addtab(t, CGuiTabWnd::LeadingCharacters(t, 4), t);
        driver.RunUntilIdle();
        // Whatever arrived during creation and adding is dropped here, so a test sees only the
        // notifications that come after this returns.
        notes.clear();
        return s;
    }
    struct Note {
        HWND from;
        UINT id;
        UINT code;
    };
    std::vector<Note> notes;
    CRecordingHost host;
    std::vector<std::unique_ptr<CGuiTabWnd>> strips;
    qvp::HeadlessDriver driver;
};

TEST(GuiTabWndText, ShortTitlesKeepWholeCharacters) {
    // The byte counts hold for two-byte Chinese characters. "ab浦发" cut at 4 is 1 + 1 + 2 bytes, so
    // one character fits; "abc浦发" cut at 4 stops at 3, because the next character would need bytes
    // 4 and 5.
    struct CutCase {
        std::string text;
        size_t bytes;
        std::string cut;
    } cases[] = {
        {"浦发银行", 4, "浦发"}, {"ab浦发", 4, "ab浦"}, {"abc浦发", 4, "abc"}, {"abcdef", 4, "abcd"},
        {"浦", 4, "浦"},         {"", 4, ""},           {"a浦", 2, "a"},      {"浦发", 1, ""},
        // A lone lead byte at the end counts as one character.
        {std::string("ab\xC6"), 4, std::string("ab\xC6")},
    };
    for (const CutCase& c : cases)
        EXPECT_EQ(CGuiTabWnd::LeadingCharacters(c.text, c.bytes), c.cut) << c.text << " " << c.bytes;
}

TEST_F(GuiTabWndTest, AddingSelectsTheNewTabOnlyAlongTheBottom) {
    // Indexes start at 0, so 2 is the tab added last and 0 the one added first.
    struct AddCase {
        CGuiTabWnd::AlingTab align;
        int current_after_three;
    } cases[] = {{CGuiTabWnd::ALN_BOTTOM, 2}, {CGuiTabWnd::ALN_TOP, 0}, {CGuiTabWnd::ALN_RIGHT, 0}, {CGuiTabWnd::ALN_LEFT, 0}};
    for (const AddCase& c : cases) {
        CGuiTabWnd& s = MakeStrip(c.align, CRect(0, 0, 300, 200), {"沪A", "沪B", "深A"});
        EXPECT_EQ(s.GetCount(), 3);
        EXPECT_EQ(s.GetCurtab(), c.current_after_three) << c.align;
        EXPECT_TRUE(s.IsValid());
        EXPECT_TRUE(notes.empty());
        // Only the window goes; the object stays in strips until TearDown, and the next strip can
        // take the same place in the host.
        s.DestroyWindow();
    }
    EXPECT_TRUE(notes.empty()) << "adding never notifies";
}

TEST_F(GuiTabWndTest, TabsShareTheBandAndTheCurrentOneKeepsItsMinimum) {
    // The flag even is false where an equal share would be too small for the current tab: 40
    // pixels for 4 tabs, or 30 for 3, leaves 10 each.
    struct LayoutCase {
        CGuiTabWnd::AlingTab align;
        CRect rect;
        int tabs;
        bool even;
    } cases[] = {
        {CGuiTabWnd::ALN_TOP, CRect(0, 0, 300, 100), 3, true},
        {CGuiTabWnd::ALN_BOTTOM, CRect(0, 0, 301, 100), 4, true},
        {CGuiTabWnd::ALN_LEFT, CRect(0, 0, 100, 240), 3, true},
        {CGuiTabWnd::ALN_TOP, CRect(0, 0, 40, 100), 4, false},
        {CGuiTabWnd::ALN_RIGHT, CRect(0, 0, 100, 30), 3, false},
    };
    for (const LayoutCase& c : cases) {
        std::vector<std::string> titles;
        for (int i = 0; i < c.tabs; ++i)
            titles.push_back("T" + std::to_string(i));
        CGuiTabWnd& s = MakeStrip(c.align, c.rect, titles);
        // Relies on the order of the enum, with ALN_RIGHT and ALN_LEFT after the two horizontal
        // edges. A change to that order breaks this line.
        const bool vertical = c.align >= CGuiTabWnd::ALN_RIGHT;
        const CRect band = s.GetTabArea();
        const int length = vertical ? band.Height() : band.Width();
        // The band lies along its edge.
        switch (c.align) {
            case CGuiTabWnd::ALN_TOP: EXPECT_EQ(band.top, 0); break;
            case CGuiTabWnd::ALN_BOTTOM: EXPECT_EQ(band.bottom, c.rect.Height()); break;
            case CGuiTabWnd::ALN_LEFT: EXPECT_EQ(band.left, 0); break;
            case CGuiTabWnd::ALN_RIGHT: EXPECT_EQ(band.right, c.rect.Width()); break;
        }
        // p walks along the band: a tab has to start where the one before it ended, so a gap or an
        // overlap fails at that tab, and after the loop p has to be at the band's end.
        int p = vertical ? band.top : band.left;
        std::vector<int> lengths;
        for (int i = 0; i < c.tabs; ++i) {
            CRect r;
            ASSERT_TRUE(s.GetTabRect(r, i));
            EXPECT_EQ(vertical ? r.top : r.left, p) << c.align << " tab " << i << ": tabs follow each other";
            EXPECT_EQ(vertical ? r.Width() : r.Height(), vertical ? band.Width() : band.Height()) << "across the band";
            lengths.push_back(vertical ? r.Height() : r.Width());
            p = vertical ? r.bottom : r.right;
        }
        EXPECT_EQ(p, vertical ? band.bottom : band.right) << "the last tab reaches the band's end";
        if (c.even) {
            // The last tab is left out because it takes the remainder: a length of 301 for 4 tabs
            // gives 75, 75, 75 and then 76.
            for (int i = 0; i + 1 < c.tabs; ++i)
                EXPECT_EQ(lengths[static_cast<size_t>(i)], length / c.tabs) << c.align << " tab " << i;
        } else {
            // The current tab keeps text height + 2; the others share the rest.
            const int current = lengths[static_cast<size_t>(s.GetCurtab())];
            EXPECT_GT(current, length / c.tabs);
            // Tab 1 can stand for the others because both uneven cases use edges where adding
            // leaves tab 0 current. The tolerance of one pixel allows for the remainder of the
            // division.
            const int other = (length - current) / (c.tabs - 1);
            EXPECT_LE(std::abs(lengths[1] - other), 1) << c.align;
            // Moving the selection has to redo the layout at once: the rectangle is read again
            // without running the message queue, and tab 1 must now have the length that tab 0
            // had.
            s.SetCurtab(1, true);
            CRect r;
            s.GetTabRect(r, 1);
            EXPECT_EQ(vertical ? r.Height() : r.Width(), current) << "the minimum follows the selection";
        }
    }
    CRect none;
    // The first strip has three tabs, so 3 is the first index past the end. Its window still
    // exists, as this test destroys none.
    EXPECT_FALSE(strips.front()->GetTabRect(none, 3));
    EXPECT_FALSE(strips.front()->GetTabRect(none, -1));
}

TEST_F(GuiTabWndTest, SelectionByClickAndBySetCurtab) {
    // The strip is 300 wide and its three tabs take 100 each, so x = 150 hits tab 1 and x = 250
    // hits tab 2. Clicks are in the strip's own co-ordinates; y = 5 is in the band and y = 40
    // below it.
    CGuiTabWnd& s = MakeStrip(CGuiTabWnd::ALN_TOP, CRect(10, 10, 310, 60), {"自选", "沪A", "深A"});
    driver.Click(s.m_hWnd, CPoint(150, 5));
    driver.RunUntilIdle();
    EXPECT_EQ(s.GetCurtab(), 1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].from, s.m_hWnd);
    EXPECT_EQ(notes[0].id, static_cast<UINT>(s.GetDlgCtrlID()));
    EXPECT_EQ(notes[0].code, TCN_SELCHANGE);
    // The code is unsigned in the header, so it is cast back to compare it with the negative
    // number that TCN_SELCHANGE stands for.
    EXPECT_EQ(static_cast<int>(notes[0].code), -551);

    // The rows are steps on one strip and not independent cases: each starts from the selection
    // the row before it left. "notified" goes from 2 to 0, and "already current" needs that 0.
    struct SelectCase {
        std::function<void()> act;
        int current;
        size_t notes;
        const char* what;
    } cases[] = {
        {[&] { driver.Click(s.m_hWnd, CPoint(150, 5)); }, 1, 0, "click on the current tab"},
        {[&] { driver.Click(s.m_hWnd, CPoint(150, 40)); }, 1, 0, "click below the band"},
        {[&] { s.SetCurtab(2, true); }, 2, 0, "quiet"},
        {[&] { s.SetCurtab(0, false); }, 0, 1, "notified"},
        {[&] { s.SetCurtab(0, false); }, 0, 0, "already current"},
        {[&] { s.SetCurtab(3, false); }, 0, 0, "past the end"},
        {[&] { s.SetCurtab(-1, false); }, 0, 0, "negative"},
        {[&] { driver.Click(s.m_hWnd, CPoint(250, 5), qvp::MouseButton::Right); }, 2, 1, "right click selects"},
    };
    for (const SelectCase& c : cases) {
        // Cleared before each step, so the expected number counts that step's notifications alone.
        notes.clear();
        c.act();
        driver.RunUntilIdle();
        EXPECT_EQ(s.GetCurtab(), c.current) << c.what;
        EXPECT_EQ(notes.size(), c.notes) << c.what;
    }
}

TEST_F(GuiTabWndTest, TheCallbackVetoesClicksAndAlwaysHearsRightClicks) {
    // Time moves only through advance, so the test reaches the tip's delay exactly and without
    // sleeping.
    qvp::TestClock clock(1000);
    CGuiTabWnd& s = MakeStrip(CGuiTabWnd::ALN_TOP, CRect(10, 10, 310, 60), {"自选", "沪A", "深A"});
    ClickLog cb;
    s.SetUserCB(&cb);
    cb.veto_left = true;
    // With the fourth tab each one is 75 wide: x = 250 now hits tab 3, and x = 30 hits tab 0.
    s.Addtab("港股", "港股", "香港市场");
    // Brings up a tip first, so that the vetoed click below has one to hide.
    driver.MoveTo(s.m_hWnd, CPoint(30, 5));
    driver.RunUntilIdle();
    clock.advance(400);
    driver.RunUntilIdle();
    ASSERT_TRUE(s.GetTip().IsWindowVisible());
    driver.Click(s.m_hWnd, CPoint(250, 5));
    driver.RunUntilIdle();
    EXPECT_EQ(s.GetCurtab(), 0) << "vetoed";
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(s.GetTip().IsWindowVisible()) << "the tip is hidden all the same";

    cb.veto_left = false;
    driver.Click(s.m_hWnd, CPoint(250, 5));
    driver.RunUntilIdle();
    EXPECT_EQ(s.GetCurtab(), 3);
    EXPECT_EQ(notes.size(), 1u);

    cb.veto_right = true;
    // One right click on tab 0 and one below the band. Both are vetoed, so neither changes the
    // selection or notifies, yet the callback still gets the press and then the click, with the
    // position in the strip's co-ordinates.
    driver.Click(s.m_hWnd, CPoint(30, 5), qvp::MouseButton::Right);
    driver.Click(s.m_hWnd, CPoint(30, 40), qvp::MouseButton::Right);
    driver.RunUntilIdle();
    EXPECT_EQ(s.GetCurtab(), 3) << "the strip skipped its own handling";
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(cb.calls, (std::vector<std::string>{"click 3", "click 3", "rdown 0", "rclick 30,5 0", "rdown -1",
                                                  "rclick 30,40 -1"}));
    // The strip lives until TearDown, longer than the local cb, so it must let go of the pointer
    // here.
    s.SetUserCB(nullptr);
}

TEST_F(GuiTabWndTest, TheTipComesAfterTheMouseRests400Ms) {
    qvp::TestClock clock(1000);
    // No titles are passed, because MakeStrip would use them as tips and this test needs one tip
    // text that differs from its title and one that is empty.
    CGuiTabWnd& s = MakeStrip(CGuiTabWnd::ALN_TOP, CRect(10, 10, 310, 60), {});
    s.Addtab("沪A", "沪A", "上海A股");
    s.Addtab("沪B", "沪B", "");
    s.SetTipTitle("市场");
    driver.RunUntilIdle();
    driver.MoveTo(s.m_hWnd, CPoint(40, 5));
    driver.RunUntilIdle();
    // 399 ms and then 1 more fix the limit from both sides: no tip just before 400 ms, a tip at
    // 400.
    clock.advance(399);
    driver.RunUntilIdle();
    EXPECT_FALSE(s.GetTip().IsWindowVisible());
    clock.advance(1);
    driver.RunUntilIdle();
    ASSERT_TRUE(s.GetTip().IsWindowVisible());
    // The title set by SetTipTitle is not among the lines; they hold the tab's own tip text alone.
    EXPECT_EQ(s.GetTip().GetLines(), (std::list<std::string>{"上海A股"}));
    EXPECT_TRUE(s.GetTip().IsTitleShown());
    qvp::HeadlessDriver::SavePng(s.GetTip().m_hWnd, "tab_strip_tip.png");

    // Two tabs share 300 pixels, so x = 200 is on tab 1, the one with the empty tip text.
    driver.MoveTo(s.m_hWnd, CPoint(200, 5));
    driver.RunUntilIdle();
    EXPECT_FALSE(s.GetTip().IsWindowVisible()) << "a move hides it";
    clock.advance(400);
    driver.RunUntilIdle();
    EXPECT_FALSE(s.GetTip().IsWindowVisible()) << "an empty tip text shows no tip";
}

// A press ends the wait for the tip (a menu the click opens would see it come up behind it), and
// the mouse leaving the strip, in one jump with no move inside it on the way, takes it away.
TEST_F(GuiTabWndTest, APressOrTheMouseLeavingEndsTheTip) {
    qvp::TestClock clock(1000);
    CGuiTabWnd& s = MakeStrip(CGuiTabWnd::ALN_TOP, CRect(10, 10, 310, 60), {});
    s.Addtab("沪A", "沪A", "上海A股");
    s.Addtab("深A", "深A", "深圳A股");
    driver.RunUntilIdle();
    for (const auto button : {qvp::MouseButton::Left, qvp::MouseButton::Right}) {
        driver.MoveTo(s.m_hWnd, CPoint(40, 5));
        driver.RunUntilIdle();
        driver.Click(s.m_hWnd, CPoint(40, 5), button);
        driver.RunUntilIdle();
        clock.advance(400);
        driver.RunUntilIdle();
        EXPECT_FALSE(s.GetTip().IsWindowVisible()) << "a tip after a press";
        // y = 300 is far below the 50-pixel strip. The mouse is outside before the next button is
        // tried, so the next move enters the strip afresh.
        driver.MoveTo(s.m_hWnd, CPoint(40, 300));
        driver.RunUntilIdle();
    }

    // Without a press the same wait does bring up the tip, which shows that the press was what
    // kept it away in the loop above.
    driver.MoveTo(s.m_hWnd, CPoint(45, 6));
    driver.RunUntilIdle();
    clock.advance(400);
    driver.RunUntilIdle();
    ASSERT_TRUE(s.GetTip().IsWindowVisible());
    driver.MoveTo(s.m_hWnd, CPoint(45, 300));
    driver.RunUntilIdle();
    EXPECT_FALSE(s.GetTip().IsWindowVisible()) << "the mouse left the strip";
    // Leaving ends the wait as well as the tip: another 400 ms do not bring it back.
    clock.advance(400);
    driver.RunUntilIdle();
    EXPECT_FALSE(s.GetTip().IsWindowVisible());
}

TEST_F(GuiTabWndTest, DeletingKeepsTheCurrentIndexWithinTheTabs) {
    // Deleting tab 1 with 3 current gives 2, so the same tab "d" stays current. Deleting the
    // current tab 2 selects the one before it, while 0 stays 0. Deleting behind the current tab
    // changes only the count, and the indexes 4 and -1 change nothing.
    struct DeleteCase {
        int current, deleted;
        int current_after, count_after;
    } cases[] = {
        {2, 2, 1, 3}, {0, 0, 0, 3}, {3, 1, 2, 3}, {1, 3, 1, 3}, {1, 4, 1, 4}, {1, -1, 1, 4},
    };
    for (const DeleteCase& c : cases) {
        CGuiTabWnd& s = MakeStrip(CGuiTabWnd::ALN_TOP, CRect(10, 10, 310, 60), {"a", "b", "c", "d"});
        s.SetCurtab(c.current, true);
        s.DeleteTab(c.deleted);
        EXPECT_EQ(s.GetCurtab(), c.current_after) << c.current << " " << c.deleted;
        EXPECT_EQ(s.GetCount(), c.count_after);
        // The current index may have changed, but no notification has come; a caller that keeps
        // its own copy has to read it again.
        EXPECT_TRUE(notes.empty());
        s.DestroyWindow();
    }
    CGuiTabWnd& s = MakeStrip(CGuiTabWnd::ALN_TOP, CRect(10, 10, 310, 60), {"a", "b"});
    s.SetCurtab(1, true);
    // Afterwards the current index still says 1 although there are no tabs, so check GetCount or
    // IsValid before using GetCurtab as an index.
    s.DeleteAll();
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetCurtab(), 1) << "left as it was";
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.GetTabsTitle(0), "");
    EXPECT_EQ(s.GetLeftTopPoint(0), CPoint(-1, -1));
}

TEST_F(GuiTabWndTest, TitlesCornersAndColours) {
    CGuiTabWnd& s = MakeStrip(CGuiTabWnd::ALN_TOP, CRect(10, 10, 310, 60), {"a", "b", "c"});
    // Setting a title also renews the short title and the tip. The short one is cut at four bytes:
    // "ab" and one two-byte character.
    s.SetTabsTitle(1, "ab浦发银行");
    EXPECT_EQ(s.GetTabsTitle(1), "ab浦发银行");
    EXPECT_EQ(s.GetTab(1)->short_title, "ab浦") << "whole characters";
    EXPECT_EQ(s.GetTab(1)->tip, "ab浦发银行");
    s.SetTabsTitle(7, "x");
    // The strip is at 10,10 in the host but its first corner is expected at 110,110, so the points
    // are not relative to the host. Tabs are 100 apart. Index 3, one past the last tab, gives the
    // end of the strip; anything further gives -1,-1.
    struct CornerCase {
        int index;
        CPoint at;
    } corners[] = {{0, CPoint(110, 110)}, {1, CPoint(210, 110)}, {3, CPoint(410, 110)}, {4, CPoint(-1, -1)},
                   {-1, CPoint(-1, -1)}};
    for (const CornerCase& c : corners)
        EXPECT_EQ(s.GetLeftTopPoint(c.index), c.at) << c.index;
    COLORREF a = 0, b = 0;
    // 0xFF000000 does not count as a colour here: on this fresh strip the inactive background
    // still reads 0x303030 afterwards. The text colours below take it the same way.
    s.SetTabBkColor(0xFF000000, 0x123456);
    s.GetTabBkColor(a, b);
    EXPECT_EQ(a, 0x303030u);
    EXPECT_EQ(b, 0x123456u);
    s.SetTabTextColor(0x010203, 0xFF000000);
    s.GetTabTextColor(a, b);
    EXPECT_EQ(a, 0x010203u);
    EXPECT_EQ(b, 0xE0E000u);
    // SetTabSpace returns the space that was set before, hence 0 first and then 4.
    EXPECT_EQ(s.SetTabSpace(4), 0);
    EXPECT_EQ(s.SetTabSpace(0), 4);
    EXPECT_FALSE(s.SetFontHeight(0));
    EXPECT_TRUE(s.SetFontHeight(-16));
    EXPECT_TRUE(s.SetFontByName("宋体", GB2312_CHARSET));
    EXPECT_EQ(s.GetStyleDispl(), 0x8001u);
    // The value replaces the old style and is not added to it: nothing of 0x8001 is left.
    s.StyleDispl(0x10);
    EXPECT_EQ(s.GetStyleDispl(), 0x10u);
}

// Pixels of a colour in a rectangle of a window.
int CountColour(CWnd& wnd, const CRect& area, COLORREF colour) {
    // Reads what is already painted, so the caller has to let a pending repaint run first. The
    // right and bottom edges of the area are not counted.
    CClientDC dc(&wnd);
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += dc.GetPixel(x, y) == colour;
    return n;
}

// The outline of a tab: its corners on the bevelled side cut by a quarter of its smaller side;
// a vertical tab's and the last tab's right edge one pixel in. In window pixels, the outline's
// own pixels are those whose centre lies within half a pixel of an edge.
struct TabOutline {
    // The corners go round the outline in either direction, and the last one joins the first. The
    // shape must be convex, because Holds tests a point against one edge after another.
    std::vector<CPoint> corners;
    // Whether a pixel's centre lies inside the outline, clear of its lines.
    bool Holds(int x, int y) const {
        const double px = x + 0.5, py = y + 0.5;
        // Twice the signed area of the polygon. Only its sign is used: it tells which way round
        // the corners are listed, which is one way for bottom strips and the other for the rest.
        double area = 0;
        for (size_t i = 0; i < corners.size(); ++i) {
            const CPoint& a = corners[i];
            const CPoint& b = corners[(i + 1) % corners.size()];
            area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        const double sign = area > 0 ? 1 : -1;
        for (size_t i = 0; i < corners.size(); ++i) {
            const CPoint& a = corners[i];
            const CPoint& b = corners[(i + 1) % corners.size()];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len = std::sqrt(dx * dx + dy * dy);
            // Tabs less than four pixels wide or high have a bevel of 0, so two corners coincide;
            // such an edge has no direction and would divide by zero.
            if (len == 0)
                continue;
            // Signed distance of the centre from the edge, positive inside (plus half a pixel:
            // a 1-pixel line covers the pixels from its co-ordinate to one more).
            const double cross = sign * (dx * (py - 0.5 - a.y) - dy * (px - 0.5 - a.x)) / len;
            // With a left edge at 0, pixel column 0 is at distance 0 and belongs to the line,
            // while column 1 is at distance 1 and inside. With a right edge at 100, column 99 is
            // the last one inside.
            if (cross < 0.5)
                return false;
        }
        return true;
    }
};

TabOutline OutlineOf(CGuiTabWnd& s, int index) {
    CRect r;
    s.GetTabRect(r, index);
    const bool vertical = s.GetALingTabs() == CGuiTabWnd::ALN_LEFT || s.GetALingTabs() == CGuiTabWnd::ALN_RIGHT;
    // Whole pixels, rounded down: a smaller side of 22 gives a bevel of 5.
    const int q = std::min(r.Width(), r.Height()) / 4;
    // A line at r.right lies one pixel past the rectangle. Between neighbours that is the first
    // column of the next tab, but the last tab and the vertical ones have no neighbour there.
    const int right = vertical || index == s.GetCount() - 1 ? r.right - 1 : r.right;
    // Left and right strips have their bevel at the bottom like the top strip; only the bottom
    // strip is cut at the top.
    if (s.GetALingTabs() != CGuiTabWnd::ALN_BOTTOM)
        return {{{r.left, r.top}, {right, r.top}, {right, r.bottom - q}, {right - q, r.bottom}, {r.left + q, r.bottom},
                 {r.left, r.bottom - q}}};
    return {{{right, r.bottom}, {right, r.top + q}, {right - q, r.top}, {r.left + q, r.top}, {r.left, r.top + q},
             {r.left, r.bottom}}};
}

// Tabs fill nothing outside their band, and their text lies inside their outline.
void ExpectTabsKeepToTheirOutlines(CGuiTabWnd& s) {
    CClientDC dc(&s);
    CRect client;
    s.GetClientRect(&client);
    const CRect band = s.GetTabArea();
    COLORREF inactive_fill = 0, active_fill = 0, inactive_text = 0, active_text = 0;
    // The colours are asked of the strip and not written out here, so the check also works for
    // strips whose colours a test has changed.
    s.GetTabBkColor(inactive_fill, active_fill);
    s.GetTabTextColor(inactive_text, active_text);
    for (int y = client.top; y < client.bottom; ++y)
        for (int x = client.left; x < client.right; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            if (c == inactive_fill || c == active_fill) {
                // The limits include band.right and band.bottom, one column and one row more than
                // the half-open rectangle itself holds.
                EXPECT_TRUE(x >= band.left && x <= band.right && y >= band.top && y <= band.bottom)
                    << "a tab's fill at " << x << "," << y << " outside the band";
            }
        }
    for (int i = 0; i < s.GetCount(); ++i) {
        CRect r;
        s.GetTabRect(r, i);
        const TabOutline outline = OutlineOf(s, i);
        const COLORREF text = i == s.GetCurtab() ? active_text : inactive_text;
        int ink = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (dc.GetPixel(x, y) == text) {
                    ++ink;
                    EXPECT_TRUE(outline.Holds(x, y)) << "tab " << i << " text at " << x << "," << y;
                }
        // Without this a tab that draws no text at all would pass, as there would be no pixel to
        // test against the outline.
        EXPECT_GT(ink, 0) << "tab " << i << " shows its title";
    }
}

TEST_F(GuiTabWndTest, VerticalStripsWriteOneCharacterUnderAnother) {
    CGuiTabWnd& s = MakeStrip(CGuiTabWnd::ALN_LEFT, CRect(10, 10, 60, 310), {"上证指数", "深证成指"});
    // Only the current tab, 0 on a left strip, gets the new colour, so its title can be told from
    // the other tab's by colour alone.
    s.SetTabTextColor(0xFF000000, RGB(255, 255, 0));
    s.Invalidate();
    driver.RunUntilIdle();
    CRect r;
    ASSERT_TRUE(s.GetTabRect(r, 0));
    EXPECT_LT(r.Width(), 40) << "one character wide";
    // Text pixels in the current tab, found in four bands one under another and not beside.
    std::vector<int> rows;
    // One count for each pixel row; a row without ink separates two characters.
    for (int y = r.top; y < r.bottom; ++y)
        rows.push_back(CountColour(s, CRect(r.left, y, r.right, y + 1), RGB(255, 255, 0)));
    int bands = 0;
    // Counts the rows where ink begins: counts of 0, 3, 5, 0, 2 make two bands. Four characters
    // give at least four, and more where a character has an empty row between its strokes, hence
    // the upper limit of 8.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] > 0 && (i == 0 || rows[i - 1] == 0))
            ++bands;
    EXPECT_GE(bands, 4) << "four characters stacked";
    EXPECT_LE(bands, 8);

    // Too short for its title: the short title (two characters).
    CGuiTabWnd& short_strip = MakeStrip(CGuiTabWnd::ALN_RIGHT, CRect(100, 10, 150, 60), {"上证指数"});
    short_strip.SetTabTextColor(0xFF000000, RGB(255, 255, 0));
    short_strip.Invalidate();
    driver.RunUntilIdle();
    ASSERT_TRUE(short_strip.GetTabRect(r, 0));
    rows.clear();
    for (int y = r.top; y < r.bottom; ++y)
        rows.push_back(CountColour(short_strip, CRect(r.left, y, r.right, y + 1), RGB(255, 255, 0)));
    // Counts inked rows and not bands: it shows that the short title is drawn, not how many
    // characters it has.
    EXPECT_GT(std::count_if(rows.begin(), rows.end(), [](int n) { return n > 0; }), 4);
    qvp::HeadlessDriver::SavePng(host.m_hWnd, "tab_strips_vertical.png");
    ExpectTabsKeepToTheirOutlines(s);
    ExpectTabsKeepToTheirOutlines(short_strip);
}

TEST_F(GuiTabWndTest, Picture) {
    // The same four edges twice: the first four strips are drawn solid and the last four with a
    // gradient. The checks at the end rely on this order.
    struct EdgeCase {
        CGuiTabWnd::AlingTab align;
        CRect rect;
    } edges[] = {
        {CGuiTabWnd::ALN_TOP, CRect(10, 10, 240, 50)},     {CGuiTabWnd::ALN_BOTTOM, CRect(10, 60, 240, 100)},
        {CGuiTabWnd::ALN_LEFT, CRect(10, 110, 60, 390)},   {CGuiTabWnd::ALN_RIGHT, CRect(70, 110, 120, 390)},
        {CGuiTabWnd::ALN_TOP, CRect(260, 10, 490, 50)},    {CGuiTabWnd::ALN_BOTTOM, CRect(260, 60, 490, 100)},
        {CGuiTabWnd::ALN_LEFT, CRect(260, 110, 310, 390)}, {CGuiTabWnd::ALN_RIGHT, CRect(320, 110, 370, 390)},
    };
    int i = 0;
    for (const EdgeCase& e : edges) {
        CGuiTabWnd& s = MakeStrip(e.align, e.rect, {"自选股", "沪深A股", "上证指数很长的名字"});
        s.SetStyle(i < 4 ? CGuiTabWnd::S_SOLID : CGuiTabWnd::S_GRADIENT);
        s.SetBkGround(false, RGB(0, 0, 0), 0, 0);
        // Adding leaves the last tab current on bottom strips and the first on the others.
        // Selecting tab 1 everywhere lets the checks below treat the eight strips alike.
        s.SetCurtab(1, true);
        s.Invalidate();
        ++i;
    }
    // A narrow strip: the title is cut to whole characters that fit.
    CGuiTabWnd& narrow = MakeStrip(CGuiTabWnd::ALN_TOP, CRect(130, 110, 250, 140), {"深证成份指数", "创业板"});
    narrow.SetStyle(CGuiTabWnd::S_GRADIENT);
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host.m_hWnd, "tab_strips.png").empty());
    for (auto& strip : strips)
        ExpectTabsKeepToTheirOutlines(*strip);

    // Every strip writes the current tab's title in the active colour and the others in the
    // plain one; the solid strips fill the current tab with the active background.
    const COLORREF text = 0xBCBCBC, active_text = 0xE0E000, active_back = 0x400000;
    // Stops before strips[8], the narrow one, whose current tab is 0 and not 1.
    for (size_t n = 0; n < 8; ++n) {
        CGuiTabWnd& s = *strips[n];
        SCOPED_TRACE("strip " + std::to_string(n));
        CRect tab0, tab1;
        ASSERT_TRUE(s.GetTabRect(tab0, 0));
        ASSERT_TRUE(s.GetTabRect(tab1, 1));
        EXPECT_GT(CountColour(s, tab1, active_text), 0);
        EXPECT_EQ(CountColour(s, tab1, text), 0);
        EXPECT_GT(CountColour(s, tab0, text), 0);
        EXPECT_EQ(CountColour(s, tab0, active_text), 0);
        if (n < 4) {
            // Half the area is enough, because the title, the outline and the cut corners take
            // their share of the tab.
            EXPECT_GT(CountColour(s, tab1, active_back), tab1.Width() * tab1.Height() / 2);
            EXPECT_EQ(CountColour(s, tab0, active_back), 0);
        }
    }
    // The narrow strip's cut title stays inside its tab.
    CRect first, client;
    ASSERT_TRUE(narrow.GetTabRect(first, 0));
    narrow.GetClientRect(&client);
    const int inside = CountColour(narrow, first, active_text);
    EXPECT_GT(inside, 0);
    // The whole client area has as many pixels in the active colour as the first tab alone, so
    // none of the title lies outside that tab.
    EXPECT_EQ(CountColour(narrow, client, active_text), inside);
}

}  // namespace
