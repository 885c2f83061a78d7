// ScrollWindowEx and ScrollWindow: the pixels moved, the uncovered part reported and (with
// SW_INVALIDATE) invalidated, pending updates moving with the content, clip rectangles and
// children moving along.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/scroll_window.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

// Scrolls a window in which each pixel's colour encodes its position, then compares pixels, the
// returned region and rectangle, the update area, child positions and logged messages with the
// expected result. MakePatternWindow draws the pattern and waits until it is painted, so a test
// starts with nothing pending. Pixels and update areas are read right after the scroll, before the
// driver runs again, because a further WM_PAINT would draw the unscrolled pattern into the invalid
// part.
constexpr int kScrollW = 120, kScrollH = 80;

// Every client pixel of the scrolled window has its own colour, so a moved pixel tells where it
// came from.
uint32_t ScrollPattern(int x, int y) {
    // The largest values are 119 * 2 = 238 and 79 * 3 = 237, so each fits its byte and no two
    // pixels share a colour. Pixel (10, 5) becomes 0x140F40. A larger window would overflow the
    // bytes and break this.
    return static_cast<uint32_t>((x * 2) << 16 | (y * 3) << 8 | 0x40);
}

HWND MakePatternWindow(qvp::HeadlessDriver& driver) {
    HWND w = uitest::MakeWindow("scrolled", WS_POPUP | WS_VISIBLE, CRect(40, 40, 40 + kScrollW, 40 + kScrollH));
    // Captures nothing and always draws by client position, so it knows nothing of earlier
    // scrolling.
    uitest::SetHandler(w, [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        for (int y = 0; y < kScrollH; ++y)
            for (int x = 0; x < kScrollW; ++x) {
                uint32_t c = ScrollPattern(x, y);
                // Takes the 0xRRGGBB value apart, since RGB builds a COLORREF with the opposite
                // byte order.
                SetPixelV(dc, x, y, RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
            }
        EndPaint(h, &ps);
        return true;
    });
    // Completes the first paint, which stores the pattern and empties the update region. The
    // caller destroys the window.
    driver.RunUntilIdle();
    return w;
}

class ScrollWindowTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::Reset(); }
    void TearDown() override { uitest::Reset(); }
    qvp::HeadlessDriver driver;
};

TEST_F(ScrollWindowTest, MovesPixelsAndReportsTheUncoveredPart) {
    // In "left", moving by -30 uncovers x 90 to 120, and the pixel at (10, 5) came from (40, 5).
    // In "diagonal" the uncovered part is an L of a top strip and a left strip: a complex region
    // whose extents are the whole 120 by 80 area. A move by zero uncovers nothing, so nothing is
    // invalidated even with SW_INVALIDATE.
    struct Case {
        const char* name;
        int dx, dy;
        CRect scroll, clip;  // empty: none given
        UINT flags;
        int kind;
        CRect uncovered;            // extents of what the move left
        POINT moved_to, came_from;  // a destination pixel and its source
        // An x of -1 means the row has no such pixel to check.
        POINT unchanged;            // a pixel outside the clip
        bool invalidated;
    };
    const Case cases[] = {
        {"left", -30, 0, {}, {}, 0, SIMPLEREGION, {90, 0, 120, 80}, {10, 5}, {40, 5}, {-1, -1}, false},
        {"down, invalidating", 0, 20, {}, {}, SW_INVALIDATE | SW_ERASE, SIMPLEREGION, {0, 0, 120, 20}, {7, 30},
         {7, 10}, {-1, -1}, true},
        {"inside a clipped band", 10, 0, {30, 0, 90, 80}, {30, 0, 90, 80}, SW_INVALIDATE, SIMPLEREGION,
         {30, 0, 40, 80}, {89, 3}, {79, 3}, {95, 3}, true},
        {"diagonal", 10, 10, {}, {}, SW_INVALIDATE, COMPLEXREGION, {0, 0, 120, 80}, {50, 50}, {40, 40}, {-1, -1}, true},
        {"no move", 0, 0, {}, {}, SW_INVALIDATE, NULLREGION, {0, 0, 0, 0}, {20, 20}, {20, 20}, {-1, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = MakePatternWindow(driver);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        // Starts with ones so that the "no move" row shows the rectangle really being set to
        // zeros.
        RECT got{1, 1, 1, 1};
        // An empty rectangle in the table stands for a null pointer, which selects the whole
        // client area.
        const RECT* scroll = c.scroll.IsRectEmpty() ? nullptr : &c.scroll;
        const RECT* clip = c.clip.IsRectEmpty() ? nullptr : &c.clip;
        EXPECT_EQ(ScrollWindowEx(w, c.dx, c.dy, scroll, clip, rgn, &got, c.flags), c.kind);
        EXPECT_EQ(CRect(got), c.uncovered);
        RECT box{};
        GetRgnBox(rgn, &box);
        EXPECT_EQ(CRect(box), c.uncovered) << "the region and the rectangle agree";
        EXPECT_EQ(uitest::PixelAt(w, c.moved_to.x, c.moved_to.y), ScrollPattern(c.came_from.x, c.came_from.y));
        if (c.unchanged.x >= 0) {
            EXPECT_EQ(uitest::PixelAt(w, c.unchanged.x, c.unchanged.y), ScrollPattern(c.unchanged.x, c.unchanged.y))
                << "a pixel outside the clip rectangle changed";
        }
        RECT update{};
        // Without SW_INVALIDATE the uncovered part is only reported, and the update region stays
        // empty.
        EXPECT_EQ(GetUpdateRect(w, &update, FALSE) != 0, c.invalidated);
        if (c.invalidated) {
            EXPECT_EQ(CRect(update), c.uncovered);
        }
        DeleteObject(rgn);
        DestroyWindow(w);
        // Handles whatever is still queued after the window is gone, so the next row starts idle.
        driver.RunUntilIdle();
    }
}

TEST_F(ScrollWindowTest, PendingUpdateMovesWithTheContent) {
    HWND w = MakePatternWindow(driver);
    CRect pending(0, 0, 10, 10);
    InvalidateRect(w, &pending, FALSE);
    // With flags 0 the uncovered strip, x 0 to 20, is not invalidated. What is pending afterwards
    // is therefore just the old area moved from x 0..10 to 20..30.
    ScrollWindowEx(w, 20, 0, nullptr, nullptr, nullptr, nullptr, 0);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(w, rgn, FALSE);
    EXPECT_TRUE(PtInRegion(rgn, 25, 5)) << "the invalid part moved along";
    EXPECT_FALSE(PtInRegion(rgn, 5, 5)) << "its old place is the caller's to paint";
    EXPECT_FALSE(PtInRegion(rgn, 60, 5));
    DeleteObject(rgn);
    DestroyWindow(w);
}

TEST_F(ScrollWindowTest, ChildrenMoveOnlyWhenAsked) {
    // The child starts at y 20, so a scroll by 25 takes it to 45 if it moves along. The flags are
    // not used in the row that calls ScrollWindow.
    struct Case {
        const char* name;
        bool whole_window;  // ScrollWindow without a rectangle moves the children
        UINT flags;
        int expected_y;
    };
    const Case cases[] = {
        {"ScrollWindow, whole client area", true, 0, 45},
        {"ScrollWindowEx with SW_SCROLLCHILDREN", false, SW_SCROLLCHILDREN, 45},
        {"ScrollWindowEx without it", false, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = MakePatternWindow(driver);
        HWND child = uitest::MakeWindow("child", WS_CHILD | WS_VISIBLE, CRect(10, 20, 40, 35), w);
        driver.RunUntilIdle();
        if (c.whole_window)
            EXPECT_TRUE(ScrollWindow(w, 0, 25, nullptr, nullptr));
        else
            ScrollWindowEx(w, 0, 25, nullptr, nullptr, nullptr, nullptr, c.flags);
        RECT r;
        GetWindowRect(child, &r);
        POINT p{r.left, r.top};
        // GetWindowRect answers in screen coordinates, while the expected position is relative to
        // the scrolled window.
        ScreenToClient(w, &p);
        EXPECT_EQ(p.y, c.expected_y);
        EXPECT_EQ(p.x, 10);
        DestroyWindow(w);
        driver.RunUntilIdle();
    }
}

TEST_F(ScrollWindowTest, EraseOnlyWhenAsked) {
    struct Case {
        UINT flags;
        std::vector<std::string> paint;
    };
    const Case cases[] = {
        {SW_INVALIDATE, {"scrolled:PAINT"}},
        // BeginPaint inside WM_PAINT sends the erase.
        {SW_INVALIDATE | SW_ERASE, {"scrolled:PAINT", "scrolled:ERASEBKGND"}},
    };
    for (const Case& c : cases) {
        HWND w = MakePatternWindow(driver);
        // Removes the messages of the first paint, which include an erase of their own.
        uitest::TheLog().lines.clear();
        ScrollWindowEx(w, 0, -10, nullptr, nullptr, nullptr, nullptr, c.flags);
        // Paints the uncovered bottom ten rows at once, so the log holds the messages of this
        // scroll when it is compared.
        UpdateWindow(w);
        EXPECT_EQ(uitest::TheLog().only({"scrolled:PAINT", "scrolled:ERASEBKGND"}), c.paint) << c.flags;
        DestroyWindow(w);
        driver.RunUntilIdle();
    }
}

}  // namespace
