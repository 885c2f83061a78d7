// The skinned scroll bar: part layout, the SBM_* answers, disabling without a scroll range,
// arrow enabling, repeat on the test clock, thumb drag with snap-back, each checked as the codes
// the parent receives; skins loaded from the program folder; the drawn skin cells.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/grid/skin_scroll_bar.h"
#include "controls/tests/skin_fixture.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/tests/control_host.h"
#include "platform/sys/path.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"

namespace {

// Drives a CSScrollBar through window messages and simulated mouse input, and compares what its
// parent hears with expected codes. The fixture makes a host window whose procedure appends each
// scroll message to one shared log, so a test clears that log just before the input it wants to
// judge. Input is followed by RunUntilIdle, which lets queued messages and timers reach the bar
// before anything is checked. The host records codes but does not set a new position, so the bar's
// own position stays put through clicks and drags. Layout and drawing are checked from part
// lengths and pixels.
std::vector<std::string> g_skin_bar_codes;

// Turns a scroll message into a short entry: V or H for the direction, then the SB_ code from the
// low word. A page down on a vertical bar becomes "V3", and the end of a scroll "V8".
LRESULT SkinBarHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        std::string entry = std::string(message == WM_VSCROLL ? "V" : "H") + std::to_string(LOWORD(wparam));
        // Just the two thumb codes carry a position, in the high word, so "V5@45" is tracking at
        // 45. The high word has 16 bits, so positions above 65535 would not come through whole.
        if (LOWORD(wparam) == SB_THUMBTRACK || LOWORD(wparam) == SB_THUMBPOSITION)
            entry += "@" + std::to_string(HIWORD(wparam));
        g_skin_bar_codes.push_back(entry);
        // Scroll messages end here. Nothing calls back into the bar, which is why tests can expect
        // the thumb to return to its old place after a drag.
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

class SkinScrollBarTest : public ::testing::Test {
protected:
    // The skins must be on disk before MakeBar asks for them. The log is a global that outlives
    // the fixture object, so entries left by an earlier test are dropped here.
    void SetUp() override {
        host_ = qvtest::MakeControlHost("SkinBarHost", SkinBarHostProc, 300, 300);
        qvtest::WriteSkinBmp(folder_.path("v16.bmp"), true, 16);
        qvtest::WriteSkinBmp(folder_.path("h16.bmp"), false, 16);
        g_skin_bar_codes.clear();
    }
    void TearDown() override {
        // Destroying the host takes its child windows with it; the idle run then works off
        // whatever messages that leaves, while the driver still exists.
        DestroyWindow(host_);
        driver_.RunUntilIdle();
    }

    // A vertical bar of the given length at (10, 10), skinned with 16-pixel cells.
    void MakeBar(CSScrollBar& bar, int length, DWORD extra = 0, bool vertical = true) {
        // Both orientations start at (10, 10) and are 16 pixels across, the size of one skin cell.
        // With SSBS_BORDER the bar ends up wider than this rectangle, because loading the skin
        // sets the breadth.
        const CRect r = vertical ? CRect(10, 10, 26, 10 + length) : CRect(10, 10, 10 + length, 26);
        // A failed ASSERT leaves this helper but not the test that called it, so the lines after
        // MakeBar still run and may report further failures.
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | (vertical ? SBS_VERT : SBS_HORZ) | extra, r,
                               CWnd::FromHandle(host_), vertical ? 0xEA10 : 0xEA00));
        ASSERT_TRUE(bar.SetCtrlBitmap(folder_.path(vertical ? "v16.bmp" : "h16.bmp").c_str(), TRUE));
    }
    // Sets range, page and position in one message and returns the answer, which is the position
    // after clamping. extra_mask lets a test add SIF_DISABLENOSCROLL to the three usual flags.
    static int SetInfo(CSScrollBar& bar, int min, int max, UINT page, int pos, UINT extra_mask = 0) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | extra_mask;
        si.nMin = min, si.nMax = max, si.nPage = page, si.nPos = pos;
        return static_cast<int>(bar.SendMessage(SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si)));
    }
    // Collects the lengths in part order, first arrow to second arrow, so that one comparison
    // covers the whole layout and a failure prints all five numbers.
    static std::vector<int> BarPieces(const CSScrollBar& bar) {
        std::vector<int> out;
        for (int p = 0; p < 5; ++p)
            out.push_back(bar.GetPartLength(p));
        return out;
    }

    // Parent of the bars and receiver of their scroll messages. TearDown destroys it before the
    // members below are destructed.
    HWND host_ = nullptr;
    qvp::HeadlessDriver driver_;
    qvtest::TempFolder folder_{"skinbar"};
};

// In 100 pixels the two 16-pixel arrows leave 68. With range 0..99 and page 10 the last position
// is 99 - 10 + 1 = 90, and the 8-pixel thumb can travel 60, so position 45 puts 60 * 45 / 90 = 30
// pixels before it.
TEST_F(SkinScrollBarTest, PartLayout) {
    struct Case {
        const char* what;
        int length;
        DWORD style;
        int min, max;
        UINT page;
        int pos;
        std::vector<int> parts;  // arrow, shaft before, thumb, shaft after, arrow
    };
    // With page 50 the thumb is 68 * 50 / 100 = 34 long. A page of 10 would give less than 7, but
    // 8 is expected, so a least length applies. When the space between the arrows is shorter than
    // the thumb, the thumb goes and the rest counts as shaft before: 40 - 32 = 8. The frame costs
    // one pixel at each end, hence 102 for the same parts as 100.
    const Case cases[] = {
        {"100 px at 0", 100, 0, 0, 99, 10, 0, {16, 0, 8, 60, 16}},
        {"100 px at 45", 100, 0, 0, 99, 10, 45, {16, 30, 8, 30, 16}},
        {"100 px at 90", 100, 0, 0, 99, 10, 90, {16, 60, 8, 0, 16}},
        {"102 px with the frame", 102, SSBS_BORDER, 0, 99, 10, 90, {16, 60, 8, 0, 16}},
        {"half the range as page", 100, 0, 0, 99, 50, 25, {16, 17, 34, 17, 16}},
        {"no page: the thumb is a cell", 100, 0, 0, 99, 0, 0, {16, 0, 16, 52, 16}},
        {"nothing to scroll", 100, 0, 0, 9, 10, 0, {16, 0, 68, 0, 16}},
        {"20 px: two half arrows", 20, 0, 0, 99, 10, 0, {10, 0, 0, 0, 10}},
        {"32 px: two whole arrows", 32, 0, 0, 99, 10, 0, {16, 0, 0, 0, 16}},
        {"33 px: one pixel of shaft", 33, 0, 0, 99, 10, 0, {16, 1, 0, 0, 16}},
        {"40 px: shaft shorter than the thumb", 40, 0, 0, 99, 0, 0, {16, 8, 0, 0, 16}},
    };
    for (const Case& c : cases) {
        CSScrollBar bar;
        MakeBar(bar, c.length, c.style);
        SetInfo(bar, c.min, c.max, c.page, c.pos);
        EXPECT_EQ(BarPieces(bar), c.parts) << c.what;
        // The next bar is created at the same place under the same parent, so this one's window is
        // removed first.
        bar.DestroyWindow();
    }
}

// The breadth is one skin cell plus two pixels when framed: 16 or 18. The length given at creation
// is kept, so just the cross size follows the skin.
TEST_F(SkinScrollBarTest, SizesItselfToTheSkinAndReportsItsBreadth) {
    CSScrollBar vertical, framed, bare;
    MakeBar(vertical, 100);
    CRect r;
    vertical.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 16);
    EXPECT_EQ(r.Height(), 100);
    EXPECT_EQ(vertical.GetCtrlBreadth(), 16);
    MakeBar(framed, 100, SSBS_BORDER);
    EXPECT_EQ(framed.GetCtrlBreadth(), 18);
    framed.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 18);
    // This bar is created 30 wide, yet its breadth is reported as 20. Without a skin the answer
    // therefore does not come from the window's rectangle.
    ASSERT_TRUE(bare.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 30, 50), CWnd::FromHandle(host_), 1));
    EXPECT_EQ(bare.GetCtrlBreadth(), 20) << "without a skin";
    // A file that cannot be found makes the call fail, while a null name is accepted as a valid
    // request.
    EXPECT_FALSE(bare.SetCtrlBitmap(folder_.path("missing.bmp").c_str(), TRUE));
    EXPECT_TRUE(bare.SetCtrlBitmap(nullptr, TRUE));
}

TEST_F(SkinScrollBarTest, TakesTheStyleOfAStockBarItTakesOver) {
    // A bar made elsewhere (a dialog's) and taken over keeps its orientation and its frame.
    HWND stock = CreateWindowEx(0, WC_SCROLLBAR, "", WS_CHILD | WS_VISIBLE | SBS_VERT | SSBS_BORDER, 10, 10, 30, 100,
                                host_, nullptr, nullptr, nullptr);
    ASSERT_NE(stock, nullptr);
    CSScrollBar bar;
    // Create is not used here, so the orientation and the frame have to come from the style bits
    // of the existing window. The 30-pixel width shrinks to 18 once the skin is loaded; the height
    // of 100 stays.
    ASSERT_TRUE(bar.SubclassWindow(stock));
    ASSERT_TRUE(bar.SetCtrlBitmap(folder_.path("v16.bmp").c_str(), TRUE));
    EXPECT_EQ(bar.GetCtrlBreadth(), 18);
    CRect r;
    bar.GetWindowRect(&r);
    EXPECT_EQ(r.Width(), 18);
    EXPECT_EQ(r.Height(), 100);
    // Laid out along its 18-pixel width, the bar would have 16 pixels inside the frame and two
    // half arrows of 8. An arrow of 16 shows that the height was used.
    SetInfo(bar, 0, 99, 10, 0);
    EXPECT_EQ(bar.GetPartLength(CSScrollBar::PART_ARROW1), 16) << "laid out along the height";
}

// The calls build on one another, as each answer depends on the range, page and position left by
// the one before. The page of 10 set first stays in force and decides the last position in each
// later range.
TEST_F(SkinScrollBarTest, ScrollBarMessages) {
    CSScrollBar bar;
    MakeBar(bar, 100);
    EXPECT_EQ(SetInfo(bar, 0, 99, 10, 500), 90) << "the position after the call, clamped";
    EXPECT_EQ(bar.SendMessage(SBM_GETPOS), 90);
    // Zero is the answer when nothing changes, so a caller cannot tell it from a previous position
    // of 0.
    EXPECT_EQ(bar.SendMessage(SBM_SETPOS, 90, TRUE), 0) << "same position";
    EXPECT_EQ(bar.SendMessage(SBM_SETPOS, 20, TRUE), 90) << "the previous position";
    // With page 10 the range 0..49 ends at position 40, so 20 still fits and the answer is 0. The
    // next range, 0..19, ends at 10: the position moves there and the old one, 20, is returned.
    EXPECT_EQ(bar.SendMessage(SBM_SETRANGE, 0, 49), 0) << "the position stays";
    EXPECT_EQ(bar.SendMessage(SBM_SETRANGEREDRAW, 0, 19), 20) << "the position moves into the range";
    // The bounds come back through the two pointers. Starting at -1 makes a value that was not
    // written show up in the checks.
    int lo = -1, hi = -1;
    EXPECT_EQ(bar.SendMessage(SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi)), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 19);

    // Expected answer for each query mask. Fields that were not asked for are expected as zero,
    // not left as they were.
    struct Case {
        UINT mask;
        BOOL result;
        int min, max;
        UINT page;
        int pos;
    };
    const Case cases[] = {
        {SIF_ALL, TRUE, 0, 19, 10, 10},           {SIF_POS, TRUE, 0, 0, 0, 10},
        {SIF_RANGE, TRUE, 0, 19, 0, 0},           {SIF_PAGE, TRUE, 0, 0, 10, 0},
        {SIF_DISABLENOSCROLL, FALSE, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCROLLINFO si;
        si.fMask = c.mask;
        // 77 occurs in no expected result, so a field the bar fails to write is noticed. nTrackPos
        // is expected as 0 even under SIF_ALL because no drag is going on.
        si.nMin = si.nMax = si.nPos = si.nTrackPos = 77;
        si.nPage = 77;
        EXPECT_EQ(bar.SendMessage(SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si)), c.result) << c.mask;
        EXPECT_EQ(si.nMin, c.min) << c.mask;
        EXPECT_EQ(si.nMax, c.max) << c.mask;
        EXPECT_EQ(si.nPage, c.page) << c.mask;
        EXPECT_EQ(si.nPos, c.pos) << c.mask;
        EXPECT_EQ(si.nTrackPos, 0) << c.mask;
    }
    // A range that cannot be told in an int and a page larger than the range are cut.
    SetInfo(bar, -10, 0x7FFFFFFF, 0, 0);
    // The distance from lowest to highest must fit an int. From -10 the highest possible end is
    // 2147483637, ten below the value sent.
    EXPECT_EQ(bar.GetInfo().nMax, -10 + 0x7FFFFFFF);
    // An end below the start is raised to the start, leaving the single value 5. The page of 50 is
    // then cut to 1 and the position 0 moves up to 5.
    SetInfo(bar, 5, 1, 50, 0);
    EXPECT_EQ(bar.GetInfo().nMax, 5);
    EXPECT_EQ(bar.GetInfo().nPage, 1u);
    EXPECT_EQ(bar.GetInfo().nPos, 5);
}

// Goes through the member functions instead of raw messages. Were these to act on the window's
// standard scroll bars, the calls might answer correctly while the drawn parts stayed where they
// were, so a part length is checked too.
TEST_F(SkinScrollBarTest, ScrollBarCallsUseTheBarsOwnInformation) {
    CSScrollBar bar;
    MakeBar(bar, 100);
    bar.SetScrollRange(0, 99);
    SCROLLINFO si;
    si.fMask = SIF_PAGE;
    si.nPage = 10;
    bar.SetScrollInfo(&si);
    // Range 0..99 and page 10 were set in two separate calls. The layout below gives 60 * 45 / 90
    // = 30, which needs both of them to have been kept.
    EXPECT_EQ(bar.SetScrollPos(45), 0) << "the previous position, 0";
    EXPECT_EQ(bar.GetScrollPos(), 45);
    EXPECT_EQ(bar.GetPartLength(CSScrollBar::PART_SHAFT1), 30) << "laid out from the bar's own information";
    int lo = -1, hi = -1;
    bar.GetScrollRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 99);
    ASSERT_TRUE(bar.GetScrollInfo(&si, SIF_ALL));
    EXPECT_EQ(si.nPage, 10u);
    EXPECT_EQ(si.nPos, 45);
    EXPECT_TRUE(bar.EnableScrollBar(ESB_DISABLE_BOTH));
    // Starts the log afresh so that the check below covers the click alone. At y 5 the click lands
    // in the first arrow, which reaches from 0 to 16.
    g_skin_bar_codes.clear();
    driver_.Click(bar, POINT{8, 5});
    driver_.RunUntilIdle();
    EXPECT_TRUE(g_skin_bar_codes.empty()) << "both arrows disabled";
}

// The enabled state carries over from step to step, so the order matters. SIF_DISABLENOSCROLL is
// needed to disable the bar, but a scrollable range is enough to enable it again.
TEST_F(SkinScrollBarTest, DisableNoScrollAndEnableAgain) {
    CSScrollBar bar;
    MakeBar(bar, 100);
    SetInfo(bar, 0, 0, 0, 0);
    EXPECT_TRUE(bar.IsWindowEnabled()) << "without the flag the bar stays enabled";
    SetInfo(bar, 0, 0, 0, 0, SIF_DISABLENOSCROLL);
    EXPECT_FALSE(bar.IsWindowEnabled());
    // The range 0..9 holds ten values and the page shows ten, so there is one position and nothing
    // to scroll. The bar was disabled before this call and stays so.
    SetInfo(bar, 0, 9, 10, 0);
    EXPECT_FALSE(bar.IsWindowEnabled()) << "a page covering the range is not scrollable";
    // Page 0 leaves the positions 0 to 10 reachable, which makes the bar scrollable and enables
    // it.
    SetInfo(bar, 0, 10, 0, 0);
    EXPECT_TRUE(bar.IsWindowEnabled()) << "a scrollable range enables without the flag";
}

// Each value in sent has its answer at the same index in results. Disabling adds up, so right/down
// followed by left/up leaves both arrows off, while an unknown value such as 7 answers 0 and
// changes nothing.
TEST_F(SkinScrollBarTest, EnableArrowsCombinations) {
    struct Case {
        std::vector<UINT> sent;
        std::vector<LRESULT> results;
        bool first_enabled, second_enabled;
    };
    const Case cases[] = {
        {{ESB_DISABLE_LTUP}, {1}, false, true},
        {{ESB_DISABLE_RTDN}, {1}, true, false},
        {{ESB_DISABLE_BOTH}, {1}, false, false},
        {{ESB_DISABLE_RTDN, ESB_DISABLE_LTUP}, {1, 1}, false, false},
        {{ESB_DISABLE_BOTH, ESB_ENABLE_BOTH}, {1, 1}, true, true},
        {{ESB_DISABLE_LTUP, 7}, {1, 0}, false, true},
    };
    for (const Case& c : cases) {
        CSScrollBar bar;
        MakeBar(bar, 100);
        // Position 50 lies between the ends 0 and 90, so neither arrow is pressed at a limit and
        // the codes depend on the enabling alone.
        SetInfo(bar, 0, 99, 10, 50);
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_EQ(bar.SendMessage(SBM_ENABLE_ARROWS, c.sent[i]), c.results[i]);
        g_skin_bar_codes.clear();
        driver_.Click(bar, POINT{8, 5});
        driver_.Click(bar, POINT{8, 95});
        driver_.RunUntilIdle();
        std::vector<std::string> expected;
        // A press on a disabled arrow captures nothing, so not even SB_ENDSCROLL follows.
        if (c.first_enabled)
            expected.insert(expected.end(), {"V0", "V8"});
        if (c.second_enabled)
            expected.insert(expected.end(), {"V1", "V8"});
        EXPECT_EQ(g_skin_bar_codes, expected) << "case " << (&c - cases);
        bar.DestroyWindow();
    }
}

// At position 45 the parts are arrow 0..16, shaft 16..46, thumb 46..54, shaft 54..84 and arrow
// 84..100; each click falls well inside one of them. A click on the thumb without moving still
// sends a track, a final position and the end code.
TEST_F(SkinScrollBarTest, ClicksOnEachPart) {
    struct Case {
        const char* what;
        POINT at;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"first arrow", {8, 5}, {"V0", "V8"}},        {"shaft before", {8, 30}, {"V2", "V8"}},
        {"thumb", {8, 50}, {"V5@45", "V4@45", "V8"}}, {"shaft after", {8, 70}, {"V3", "V8"}},
        {"second arrow", {8, 95}, {"V1", "V8"}},
    };
    for (const Case& c : cases) {
        CSScrollBar bar;
        MakeBar(bar, 100);
        SetInfo(bar, 0, 99, 10, 45);
        g_skin_bar_codes.clear();
        driver_.Click(bar, c.at);
        driver_.RunUntilIdle();
        EXPECT_EQ(g_skin_bar_codes, c.codes) << c.what;
        bar.DestroyWindow();
    }
}

// Time passes just when the test advances the clock, which makes the delays exact: 400 ms before
// the first repeat, then 60 ms between repeats.
TEST_F(SkinScrollBarTest, RepeatOnTheTestClock) {
    qvp::TestClock clock(1000);
    CSScrollBar bar;
    MakeBar(bar, 100);
    SetInfo(bar, 0, 99, 10, 50);
    g_skin_bar_codes.clear();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> codes;  // what arrived since the last step
    };
    // The steps form one long press and cannot be reordered or run alone; each starts from the
    // cursor place and the time left over from the one before.
    const Step steps[] = {
        {"press sends at once",
         [&] {
             driver_.Press(bar, POINT{8, 5});
         },
         {"V0"}},
        {"399 ms: nothing yet", [&] { clock.advance(399); }, {}},
        {"400 ms: again", [&] { clock.advance(1); }, {"V0"}},
        {"then every 60 ms", [&] { clock.advance(60); }, {"V0"}},
        {"59 ms: nothing", [&] { clock.advance(59); }, {}},
        {"60 ms", [&] { clock.advance(1); }, {"V0"}},
        {"leaving stops it",
         [&] {
             driver_.MoveTo(bar, POINT{8, 50});
             // The bar must see the cursor leave before the 500 ms pass; otherwise a repeat could
             // fall due while it still takes the cursor to be on the arrow.
             driver_.RunUntilIdle();
             clock.advance(500);
         },
         {}},
        {"coming back restarts at 60 ms",
         [&] {
             // Returning to the pressed arrow sends nothing at once and does not bring back the
             // 400 ms wait: 59 ms are silent and the next one sends.
             driver_.MoveTo(bar, POINT{8, 6});
             driver_.RunUntilIdle();
             clock.advance(59);
         },
         {}},
        {"first after coming back", [&] { clock.advance(1); }, {"V0"}},
        {"release ends",
         [&] {
             driver_.Release(bar, POINT{8, 6});
             clock.advance(200);
         },
         {"V8"}},
    };
    for (const Step& s : steps) {
        g_skin_bar_codes.clear();
        s.act();
        driver_.RunUntilIdle();
        EXPECT_EQ(g_skin_bar_codes, s.codes) << s.what;
    }
    EXPECT_EQ(bar.GetDownIndex(), CSScrollBar::PART_NONE);
}

// At position 0 the thumb covers 16..24 and the second shaft 24..84. Moving from there to the
// first arrow clears the pressed part instead of pressing the arrow, so the release sends V8 and
// no V0 appears.
TEST_F(SkinScrollBarTest, ShaftRepeatsAndThePressedPartFollowsTheCursor) {
    qvp::TestClock clock(5000);
    CSScrollBar bar;
    MakeBar(bar, 100);
    SetInfo(bar, 0, 99, 10, 0);
    g_skin_bar_codes.clear();
    driver_.Press(bar, POINT{8, 70});
    driver_.RunUntilIdle();
    EXPECT_EQ(bar.GetDownIndex(), CSScrollBar::PART_SHAFT2);
    clock.advance(400);
    driver_.RunUntilIdle();
    driver_.MoveTo(bar, POINT{8, 5});
    driver_.RunUntilIdle();
    EXPECT_EQ(bar.GetDownIndex(), CSScrollBar::PART_NONE);
    driver_.Release(bar, POINT{8, 5});
    driver_.RunUntilIdle();
    EXPECT_EQ(g_skin_bar_codes, (std::vector<std::string>{"V3", "V3", "V8"}));
}

// One pixel of travel is worth 90 / 60 = 1.5 positions. Each offset counts from the press at y 20:
// y 50 gives 45, and y 35 gives 22.5, rounded to 23.
TEST_F(SkinScrollBarTest, ThumbDragAndSnapBack) {
    CSScrollBar bar;
    MakeBar(bar, 100);
    SetInfo(bar, 0, 99, 10, 0);  // thumb at 16..24, shafts 0 and 60
    struct Step {
        const char* what;
        POINT to;
        std::vector<std::string> codes;
        int shaft_before;
    };
    g_skin_bar_codes.clear();
    driver_.Press(bar, POINT{8, 20});
    driver_.RunUntilIdle();
    EXPECT_EQ(g_skin_bar_codes, std::vector<std::string>{"V5@0"});
    // At x 95 the cursor is still near enough to the 16-pixel bar and the drag goes on; at x 208
    // the thumb returns to where it was pressed and the parent hears position 0. The drag is not
    // ended by this, since the last step picks it up again.
    const Step steps[] = {
        {"down 30", {8, 50}, {"V5@45"}, 30},
        {"past the end is held at the end", {8, 170}, {"V5@90"}, 60},
        {"80 px beside the bar still counts", {16 + 79, 50}, {"V5@45"}, 30},
        {"200 px away snaps back", {8 + 200, 50}, {"V5@0"}, 0},
        {"back on the bar", {8, 35}, {"V5@23"}, 15},
    };
    for (const Step& s : steps) {
        g_skin_bar_codes.clear();
        driver_.MoveTo(bar, s.to);
        driver_.RunUntilIdle();
        EXPECT_EQ(g_skin_bar_codes, s.codes) << s.what;
        EXPECT_EQ(bar.GetPartLength(CSScrollBar::PART_SHAFT1), s.shaft_before) << s.what;
    }
    g_skin_bar_codes.clear();
    driver_.Release(bar, POINT{8, 35});
    driver_.RunUntilIdle();
    // The release reports the last tracked position and then the end. The host does not store 23,
    // so the bar's position is still 0 and the thumb goes back there.
    EXPECT_EQ(g_skin_bar_codes, (std::vector<std::string>{"V4@23", "V8"}));
    EXPECT_EQ(bar.GetPartLength(CSScrollBar::PART_SHAFT1), 0) << "laid out again from the unchanged position";
    EXPECT_EQ(bar.GetInfo().nTrackPos, 0);
}

TEST_F(SkinScrollBarTest, HotTrackingAndLeave) {
    CSScrollBar bar;
    MakeBar(bar, 100);
    SetInfo(bar, 0, 99, 10, 0);
    driver_.MoveTo(bar, POINT{8, 5});
    driver_.RunUntilIdle();
    EXPECT_EQ(bar.GetHotIndex(), CSScrollBar::PART_ARROW1);
    driver_.MoveTo(bar, POINT{8, 60});
    driver_.RunUntilIdle();
    EXPECT_EQ(bar.GetHotIndex(), CSScrollBar::PART_SHAFT2);
    // The point lies on the host, outside the bar's 10..26 by 10..110, so the bar has to notice
    // that the cursor left it altogether.
    driver_.MoveTo(host_, POINT{200, 200});
    driver_.RunUntilIdle();
    EXPECT_EQ(bar.GetHotIndex(), CSScrollBar::PART_NONE);
}

// Three cell sizes tell the sources apart: 12 for the skin beside the program folder, 20 for the
// decoy, and 16 for the one MakeBar loaded before. The current directory is chosen so that the
// same relative path would reach the decoy.
TEST_F(SkinScrollBarTest, RelativeSkinPathsResolveFromTheProgramFolder) {
    const std::string program = folder_.path("root/Bin");
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(folder_.path("root/Sys/res"));
    qvtest::WriteSkinBmp(folder_.path("root/Sys/res/vscroll.bmp"), true, 12);
    // A decoy beside the current directory must not be taken.
    std::filesystem::create_directories(folder_.path("cwd/sub"));
    std::filesystem::create_directories(folder_.path("cwd/Sys/res"));
    qvtest::WriteSkinBmp(folder_.path("cwd/Sys/res/vscroll.bmp"), true, 20);
    const std::string old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path("cwd/sub"));
    qvp::SetProgramDirForTests(program);
    CSScrollBar bar;
    MakeBar(bar, 100);
    // The result is kept and asserted further down. A failing ASSERT leaves the test at once, and
    // the current directory belongs to the whole process, so it has to be put back first.
    const BOOL loaded = bar.SetCtrlBitmap("..\\Sys\\res\\vscroll.bmp", TRUE);
    std::filesystem::current_path(old_cwd);
    qvp::SetProgramDirForTests("");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(bar.GetCtrlBreadth(), 12) << "the program folder's skin, not the current directory's";
}

// The probes show how the skin is read: columns 0 to 4 are first arrow, second arrow, thumb, shaft
// and gripper; rows 0 to 3 are normal, hot, pressed and disabled. They sample x 2, left of the
// gripper's square, which covers 5..11.
TEST_F(SkinScrollBarTest, DrawsTheSkinCells) {
    CSScrollBar bar, narrow, horizontal;
    MakeBar(bar, 100, SSBS_GRIPPER);
    SetInfo(bar, 0, 99, 50, 25);  // thumb 34 long at 33..67
    MakeBar(narrow, 20);
    // MakeBar puts each bar at (10, 10); moving this one and the next keeps the three from
    // covering each other.
    narrow.MoveWindow(40, 10, 16, 20);
    MakeBar(horizontal, 150, 0, false);
    horizontal.MoveWindow(70, 10, 150, 16);
    SetInfo(horizontal, 0, 9, 2, 3);
    driver_.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(host_, "skinned_scrollbars_cells.png");

    CClientDC dc(&bar);
    struct Probe {
        const char* what;
        int y;
        COLORREF expected;
    };
    const Probe probes[] = {
        {"first arrow, top", 0, qvtest::SkinPixel(0, 0, 0)},
        {"first arrow, bottom", 15, qvtest::SkinPixel(0, 0, 15)},
        {"shaft before", 20, qvtest::SkinPixel(3, 0, 4)},
        {"thumb head", 33, qvtest::SkinPixel(2, 0, 0)},
        {"thumb middle line", 45, qvtest::SkinPixel(2, 0, 8)},
        {"thumb tail", 66, qvtest::SkinPixel(2, 0, 15)},
        {"shaft after, second copy", 67 + 16, qvtest::SkinPixel(3, 0, 0)},
        {"second arrow", 99, qvtest::SkinPixel(1, 0, 15)},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(dc.GetPixel(2, p.y), p.expected) << p.what;
    EXPECT_EQ(dc.GetPixel(8, 50), RGB(0, 0, 0)) << "the gripper square in the thumb's middle";
    EXPECT_EQ(dc.GetPixel(2, 50), qvtest::SkinPixel(2, 0, 8)) << "white of the gripper is transparent";

    CClientDC small(&narrow);
    // In 20 pixels each arrow has 10, made of the first 5 and the last 5 pixels of its cell. So y
    // 4 shows pixel 4 and y 5 jumps to 11.
    const Probe halves[] = {
        {"first arrow from the top of its cell", 4, qvtest::SkinPixel(0, 0, 4)},
        {"first arrow from the bottom of its cell", 5, qvtest::SkinPixel(0, 0, 11)},
        {"second arrow from the top", 10, qvtest::SkinPixel(1, 0, 0)},
        {"second arrow from the bottom", 19, qvtest::SkinPixel(1, 0, 15)},
    };
    for (const Probe& p : halves)
        EXPECT_EQ(small.GetPixel(2, p.y), p.expected) << p.what;

    // Hot and pressed rows, and the disabled row of a disabled bar.
    driver_.MoveTo(bar, POINT{8, 5});
    driver_.RunUntilIdle();
    EXPECT_EQ(dc.GetPixel(2, 3), qvtest::SkinPixel(0, 1, 3)) << "hot";
    driver_.Press(bar, POINT{8, 95});
    driver_.RunUntilIdle();
    // The second arrow starts at 84, so y 90 is 6 pixels into its cell.
    EXPECT_EQ(dc.GetPixel(2, 90), qvtest::SkinPixel(1, 2, 6)) << "pressed";
    driver_.Release(bar, POINT{8, 95});
    bar.EnableWindow(FALSE);
    bar.Invalidate(FALSE);
    driver_.RunUntilIdle();
    EXPECT_EQ(dc.GetPixel(2, 3), qvtest::SkinPixel(0, 3, 3)) << "disabled";
}

// The skins the install tree ships, by the names the views load them with; the picture shows
// them in each state.
TEST_F(SkinScrollBarTest, ShippedSkinsLoadByTheirRelativeNames) {
    // The rectangles are 18 pixels across, 16 for a cell and 2 for the frame, so the breadth check
    // also confirms the cell size of the shipped bitmaps.
    struct Bar {
        CRect rect;
        DWORD style;
        const char* skin;
        int pos;
    };
    const Bar bars[] = {
        {{10, 10, 28, 210}, SBS_VERT | SSBS_BORDER | SSBS_GRIPPER, "..\\Sys\\res\\vscroll.bmp", 30},
        {{40, 10, 58, 210}, SBS_VERT | SSBS_BORDER | SSBS_GRIPPER, "..\\Sys\\res\\vscroll.bmp", 0},
        {{70, 10, 88, 210}, SBS_VERT | SSBS_BORDER | SSBS_GRIPPER, "..\\Sys\\res\\vscroll.bmp", 60},
        {{100, 10, 118, 210}, SBS_VERT | SSBS_BORDER | SSBS_GRIPPER, "..\\Sys\\res\\vscroll.bmp", 90},
        {{10, 230, 290, 248}, SBS_HORZ | SSBS_BORDER | SSBS_GRIPPER, "..\\Sys\\res\\hscroll.bmp", 45},
        {{10, 260, 60, 278}, SBS_HORZ | SSBS_BORDER, "..\\Sys\\res\\hscroll.bmp", 0},
    };
    // The bars have to stay alive until the picture is saved. Holding them by pointer also keeps
    // their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<CSScrollBar>> made;
    for (const Bar& b : bars) {
        made.push_back(std::make_unique<CSScrollBar>());
        CSScrollBar& bar = *made.back();
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | b.style, b.rect, CWnd::FromHandle(host_), 1));
        ASSERT_TRUE(bar.SetCtrlBitmap(b.skin, TRUE)) << b.skin << " beside the program folder";
        EXPECT_EQ(bar.GetCtrlBreadth(), 18) << "16-pixel cells and the frame";
        SetInfo(bar, 0, 99, 10, b.pos);
    }
    driver_.MoveTo(*made[1], POINT{8, 5});  // hot first arrow
    driver_.RunUntilIdle();
    driver_.Press(*made[2], POINT{8, 195});  // pressed second arrow
    driver_.RunUntilIdle();
    made[3]->EnableWindow(FALSE);
    made[3]->Invalidate(FALSE);
    driver_.RunUntilIdle();
    // Saved while the second arrow of the third bar is still held down; releasing it first would
    // lose the pressed state from the picture.
    qvp::HeadlessDriver::SavePng(host_, "skinned_scrollbars.png");
    driver_.Release(*made[2], POINT{8, 195});
    driver_.RunUntilIdle();
}

}  // namespace
