// Painting: the order of WM_NCPAINT, WM_ERASEBKGND and WM_PAINT, parents before children,
// update regions, clipping of children and siblings, synchronous updates, and default erasing
// into the backing store.
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/tests/ui_test_util.h"

using uitest::MakeWindow;
using uitest::PixelAt;
using uitest::TheLog;

namespace {

// Checks painting in two ways: by the messages the windows log, and by pixels read back from their
// backing stores. A typical test creates windows, runs the driver until the first paint is done,
// invalidates or draws something, and then looks at the outcome. That first run matters, because a
// newly shown window has its whole area pending and would hide the effect of a smaller
// invalidation. Paints are delivered either by the driver or directly by UpdateWindow. PaintsIn
// installs a WM_PAINT handler that uses Fill, while other tests call Fill on a DC from GetDC to
// draw without any paint message.
void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The window paints its whole client area in `c` whenever asked.
void PaintsIn(HWND hwnd, COLORREF c) {
    // The colour is captured by value because the handler outlives this call. Returning false
    // leaves a message to the normal processing.
    uitest::SetHandler(hwnd, [c](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; a handler that skipped it would leave the
        // area pending and be asked to paint again.
        HDC dc = BeginPaint(h, &ps);
        RECT all;
        // Fills the client rectangle rather than ps.rcPaint on purpose: what stays unpainted then
        // shows the clipping at work.
        GetClientRect(h, &all);
        Fill(dc, all, c);
        EndPaint(h, &ps);
        return true;
    });
}

// A COLORREF keeps red in its lowest byte, while the pixels read back are 0xRRGGBB, so each colour
// needs two constants: red is 0x0000FF here and 0xFF0000 as a pixel.
constexpr COLORREF kPaintRed = RGB(255, 0, 0), kPaintBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);
constexpr uint32_t kRedPx = 0xFF0000, kBluePx = 0x0000FF, kGreenPx = 0x00FF00;

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::Reset(); }
    void TearDown() override { uitest::Reset(); }
    qvp::HeadlessDriver driver;
};

TEST_F(PaintTest, ShowingPaintsFrameBackgroundAndClientParentFirstThenSettles) {
    // Created without WS_VISIBLE, so that painting starts with ShowWindow.
    HWND frame = MakeWindow("frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200));
    MakeWindow("child", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 60, 60), frame);
    ShowWindow(frame, SW_SHOW);
    driver.RunUntilIdle();
    // "PAINT" also matches NCPAINT. The erase comes after PAINT because BeginPaint sends it while
    // WM_PAINT is being handled.
    EXPECT_EQ(TheLog().only({"PAINT", "ERASE"}),
              (std::vector<std::string>{"frame:NCPAINT", "frame:PAINT", "frame:ERASEBKGND", "child:NCPAINT",
                                        "child:PAINT", "child:ERASEBKGND"}));
    TheLog().lines.clear();
    // Zero means the driver found nothing more to do, so the paints above left no area pending.
    EXPECT_EQ(driver.RunUntilIdle(), 0);
    DestroyWindow(frame);
}

TEST_F(PaintTest, InvalidatedAreaIsThePaintRectangleAndUpdateWindowPaintsAtOnce) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100));
    // Without this the first paint would still be pending and rcPaint would be the whole 200 by
    // 100 area.
    driver.RunUntilIdle();
    CRect painted;
    uitest::SetHandler(w, [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        painted = ps.rcPaint;
        EndPaint(h, &ps);
        return true;
    });
    CRect a(10, 10, 20, 20), b(50, 30, 60, 40);
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    UpdateWindow(w);
    // rcPaint is the box around both areas, including the gap between them. The driver has not run
    // since the invalidation, so UpdateWindow itself delivered the paint.
    EXPECT_EQ(painted, CRect(10, 10, 60, 40));
    RECT left;
    // BeginPaint in the handler has validated the area, so nothing is left to update.
    EXPECT_FALSE(GetUpdateRect(w, &left, FALSE));
    DestroyWindow(w);
}

TEST_F(PaintTest, HiddenWindowsAreNotPaintedUntilShown) {
    HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 50, 50));
    InvalidateRect(w, nullptr, TRUE);
    driver.RunUntilIdle();
    EXPECT_TRUE(TheLog().only({"PAINT"}).empty());
    ShowWindow(w, SW_SHOWNA);
    driver.RunUntilIdle();
    // The "w:" prefix keeps NCPAINT out of the count.
    EXPECT_EQ(TheLog().only({"w:PAINT"}).size(), 1u);
    DestroyWindow(w);
}

TEST_F(PaintTest, DefaultEraseFillsTheClassBackgroundInTheBackingStore) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, CRect(0, 0, 40, 30));
    driver.RunUntilIdle();
    cairo_surface_t* store = qvp::GetBackingStore(w);
    ASSERT_NE(store, nullptr);
    cairo_surface_flush(store);
    const uint8_t* data = cairo_image_surface_get_data(store);
    // Reads the pixel at (10, 10): ten strides in bytes to reach the row, then the tenth 32-bit
    // value after its start.
    uint32_t px = reinterpret_cast<const uint32_t*>(data + 10 * cairo_image_surface_get_stride(store))[10];
    COLORREF c = GetSysColor(COLOR_WINDOW);
    // Swaps the byte order, from a COLORREF with red lowest to a pixel with red highest.
    uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    EXPECT_EQ(px & 0xFFFFFF, want);
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(w, "paint_default_erase.png").empty());
    DestroyWindow(w);
}

TEST_F(PaintTest, UpdateAreaIsARegionAndPaintingStaysInsideIt) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100));
    driver.RunUntilIdle();
    PaintsIn(w, kPaintRed);
    CRect a(10, 10, 20, 20), b(50, 30, 60, 40);
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    // GetUpdateRgn fills an existing region, so an empty one is created for it to overwrite.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // Two separate rectangles cannot be one simple region; the rectangle from GetUpdateRect
    // further down is just their bounding box.
    EXPECT_EQ(GetUpdateRgn(w, rgn, FALSE), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(rgn, 15, 15));
    EXPECT_TRUE(PtInRegion(rgn, 55, 35));
    EXPECT_FALSE(PtInRegion(rgn, 30, 25)) << "the gap between the two areas is not to be painted";
    RECT box;
    EXPECT_TRUE(GetUpdateRect(w, &box, FALSE));
    EXPECT_EQ(CRect(box), CRect(10, 10, 60, 40));
    UpdateWindow(w);
    EXPECT_EQ(PixelAt(w, 15, 15), kRedPx);
    EXPECT_EQ(PixelAt(w, 55, 35), kRedPx);
    // The handler fills the whole client area and (30, 25) is inside the bounding box, so only
    // clipping to the exact region keeps red away from it.
    EXPECT_NE(PixelAt(w, 30, 25), kRedPx) << "a paint reached outside the update region";
    EXPECT_EQ(GetUpdateRgn(w, rgn, FALSE), NULLREGION);
    DeleteObject(rgn);
    DestroyWindow(w);
}

TEST_F(PaintTest, InvalidateAndValidateTakeRegionsAndRectangles) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100));
    driver.RunUntilIdle();
    HRGN ellipse = CreateEllipticRgn(0, 0, 100, 100);
    EXPECT_TRUE(InvalidateRgn(w, ellipse, FALSE));
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(w, got, FALSE);
    // The update area keeps the shape of the ellipse and is not widened to its box.
    EXPECT_TRUE(EqualRgn(got, ellipse));
    // A hole in the middle: the box stays, the centre is no longer pending.
    CRect middle(40, 40, 60, 60);
    ValidateRect(w, &middle);
    GetUpdateRgn(w, got, FALSE);
    EXPECT_FALSE(PtInRegion(got, 50, 50));
    // This point is to the left of the hole and still inside the ellipse.
    EXPECT_TRUE(PtInRegion(got, 30, 50));
    RECT box;
    GetUpdateRect(w, &box, FALSE);
    EXPECT_EQ(CRect(box), CRect(0, 0, 100, 100));
    // The pending area was the ellipse minus the hole, so taking the ellipse away leaves nothing.
    ValidateRgn(w, ellipse);
    EXPECT_EQ(GetUpdateRgn(w, got, FALSE), NULLREGION);
    // Areas outside the client area are dropped.
    CRect outside(150, 150, 160, 160);
    InvalidateRect(w, &outside, FALSE);
    EXPECT_FALSE(GetUpdateRect(w, &box, FALSE));
    // A value that is not a region handle is refused and reported as failure.
    EXPECT_FALSE(InvalidateRgn(w, reinterpret_cast<HRGN>(0x1234), FALSE));
    DeleteObject(ellipse);
    DeleteObject(got);
    DestroyWindow(w);
}

TEST_F(PaintTest, GetUpdateRectWithEraseErasesFirst) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50));
    driver.RunUntilIdle();
    TheLog().lines.clear();
    InvalidateRect(w, nullptr, TRUE);
    RECT box;
    // The last argument asks for the erase right away, before any WM_PAINT.
    EXPECT_TRUE(GetUpdateRect(w, &box, TRUE));
    EXPECT_EQ(TheLog().only({"w:ERASEBKGND"}).size(), 1u);
    driver.RunUntilIdle();
    // The later paint must see that the erase was already done, so the count stays at one.
    EXPECT_EQ(TheLog().only({"w:ERASEBKGND"}).size(), 1u) << "the background was erased twice";
    DestroyWindow(w);
}

// A parent that paints all of its client area red over a child that paints itself blue.
TEST_F(PaintTest, ParentPaintingLeavesChildrenAloneOnlyWithClipChildren) {
    // In both rows the child ends up blue, for different reasons. With WS_CLIPCHILDREN the
    // parent's invalidation and painting leave it out, so it gets no WM_PAINT. Without the style
    // the parent may paint over it, and the child's own paint afterwards restores the blue.
    struct Case {
        DWORD parent_style;
        uint32_t child_after_parent_paint;  // the child's pixel once only the parent repainted
        size_t child_paints;                // WM_PAINTs the child gets from the parent's invalidation
    };
    const Case cases[] = {
        {WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, kBluePx, 0},
        {WS_POPUP | WS_VISIBLE, kBluePx, 1},  // invalidated with the parent and painted after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent_style);
        HWND parent = MakeWindow("parent", c.parent_style, CRect(0, 0, 100, 100));
        HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE, CRect(20, 20, 60, 60), parent);
        PaintsIn(parent, kPaintRed);
        PaintsIn(child, kPaintBlue);
        driver.RunUntilIdle();
        ASSERT_EQ(PixelAt(child, 5, 5), kBluePx);
        // From here the log counts only the paints caused by invalidating the parent.
        TheLog().lines.clear();
        InvalidateRect(parent, nullptr, FALSE);
        driver.RunUntilIdle();
        EXPECT_EQ(PixelAt(parent, 5, 5), kRedPx);
        EXPECT_EQ(PixelAt(child, 5, 5), c.child_after_parent_paint);
        EXPECT_EQ(TheLog().only({"child:PAINT"}).size(), c.child_paints);
        // A DC of the parent draws around the child only when the parent clips its children.
        HDC dc = GetDC(parent);
        // Drawing through GetDC invalidates nothing, so no later paint repairs the child, and an
        // unclipped fill stays visible in it.
        Fill(dc, CRect(0, 0, 100, 100), kGreen);
        ReleaseDC(parent, dc);
        EXPECT_EQ(PixelAt(parent, 5, 5), kGreenPx);
        // The child's (5, 5) is the parent's (25, 25), well inside the area filled.
        EXPECT_EQ(PixelAt(child, 5, 5), (c.parent_style & WS_CLIPCHILDREN) ? kBluePx : kGreenPx);
        DestroyWindow(parent);
    }
}

TEST_F(PaintTest, ClipSiblingsKeepsAWindowOffTheSiblingsAboveIt) {
    for (DWORD clip : {DWORD{0}, DWORD{WS_CLIPSIBLINGS}}) {
        SCOPED_TRACE(clip);
        HWND parent = MakeWindow("parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100));
        // Created later is lower in the z-order: `below` overlaps `above` at (40..60, 40..60).
        HWND above = MakeWindow("above", WS_CHILD | WS_VISIBLE, CRect(40, 40, 80, 80), parent);
        HWND below = MakeWindow("below", WS_CHILD | WS_VISIBLE | clip, CRect(20, 20, 60, 60), parent);
        PaintsIn(above, kPaintBlue);
        driver.RunUntilIdle();
        ASSERT_EQ(PixelAt(above, 5, 5), kBluePx);
        HDC dc = GetDC(below);
        // This covers 20 to 60 in the parent, so it reaches the corner of `above` that starts at
        // 40.
        Fill(dc, CRect(0, 0, 40, 40), kPaintRed);
        ReleaseDC(below, dc);
        EXPECT_EQ(PixelAt(below, 5, 5), kRedPx);
        // The point (5, 5) of `above` is (45, 45) in the parent, within the overlap: red gets
        // there unless `below` is clipped.
        EXPECT_EQ(PixelAt(above, 5, 5), clip ? kBluePx : kRedPx);
        DestroyWindow(parent);
    }
}

// A control kept in a hidden pane (a close button that redraws itself when the pointer leaves)
// draws nothing over the view shown in the pane's place, as a visible control does.
TEST_F(PaintTest, AHiddenWindowOrAWindowInAHiddenParentDrawsNothing) {
    // The expected colour also tells whether the button may draw: blue if it can, red if the
    // frame's colour must survive. In the second row the button has WS_VISIBLE itself, and it is
    // the hidden parent that stops it.
    struct Case {
        const char* what;
        DWORD pane_style;
        DWORD button_style;
        uint32_t seen;  // at the button's place once it drew
    } cases[] = {
        {"a shown button in a shown pane", WS_CHILD | WS_VISIBLE, WS_CHILD | WS_VISIBLE, kBluePx},
        {"a shown button in a hidden pane", WS_CHILD, WS_CHILD | WS_VISIBLE, kRedPx},
        {"a hidden button in a shown pane", WS_CHILD | WS_VISIBLE, WS_CHILD, kRedPx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND frame = MakeWindow("frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100));
        HWND pane = MakeWindow("pane", c.pane_style, CRect(10, 10, 90, 90), frame);
        HWND button = MakeWindow("button", c.button_style, CRect(20, 20, 40, 40), pane);
        PaintsIn(frame, kPaintRed);
        driver.RunUntilIdle();
        HDC dc = GetDC(frame);
        // The frame has no WS_CLIPCHILDREN, so this fill also covers the places of the pane and
        // the button. Each row thus starts from red, whatever the windows painted earlier.
        Fill(dc, CRect(0, 0, 100, 100), kPaintRed);
        ReleaseDC(frame, dc);
        dc = GetDC(button);
        RECT clip;
        // A window that cannot be seen still gets a DC, but one with an empty clip, so drawing on
        // it has no effect.
        EXPECT_EQ(GetClipBox(dc, &clip), c.seen == kBluePx ? SIMPLEREGION : NULLREGION);
        Fill(dc, CRect(0, 0, 20, 20), kPaintBlue);
        ReleaseDC(button, dc);
        // The button sits at 20 in a pane at 10, which puts it at 30 to 50 in the frame; (35, 35)
        // is inside it.
        EXPECT_EQ(PixelAt(frame, 35, 35), c.seen);
        DestroyWindow(frame);
    }
}

TEST_F(PaintTest, ChildDrawingStopsAtTheParentsClientArea) {
    HWND parent = MakeWindow("parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100));
    HWND child = MakeWindow("child", WS_CHILD | WS_VISIBLE, CRect(80, 80, 140, 140), parent);
    driver.RunUntilIdle();
    HDC dc = GetDC(child);
    RECT clip;
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    // The child starts at 80 and the parent ends at 100, so 20 pixels remain each way, given in
    // the child's coordinates.
    EXPECT_EQ(CRect(clip), CRect(0, 0, 20, 20));
    ReleaseDC(child, dc);
    DestroyWindow(parent);
}

TEST_F(PaintTest, NcPaintCarriesThePendingFrameRegionOrOneForAll) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE | WS_BORDER, CRect(100, 100, 200, 200));
    driver.RunUntilIdle();
    WPARAM seen = 0;
    CRect box;
    // For WM_NCPAINT, wParam is either 1 for the whole frame or a region handle. The region's box
    // is copied while the message is being handled, so the handle is not used afterwards.
    // Returning false lets the frame be drawn as usual.
    uitest::SetHandler(w, [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
        if (m != WM_NCPAINT)
            return false;
        seen = wp;
        if (wp != 1) {
            RECT r;
            GetRgnBox(reinterpret_cast<HRGN>(wp), &r);
            box = r;
        }
        return false;
    });
    RECT client;
    GetClientRect(w, &client);
    // Without a frame the strip below would touch no non-client pixel and the test would prove
    // nothing.
    ASSERT_FALSE(CRect(client) == CRect(0, 0, 100, 100)) << "the window has no frame";
    // A strip over the left edge, in client coordinates: part frame, part client.
    CRect strip(-1, 10, 5, 20);
    // RDW_FRAME is what makes the frame part of the strip pending; invalidating alone concerns the
    // client area.
    RedrawWindow(w, &strip, nullptr, RDW_INVALIDATE | RDW_FRAME);
    UpdateWindow(w);
    ASSERT_NE(seen, 0u);
    EXPECT_NE(seen, 1u);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // The region is the strip moved by the client origin. With an origin of (101, 101) it would be
    // (100, 111, 106, 121).
    EXPECT_EQ(box, CRect(origin.x - 1, origin.y + 10, origin.x + 5, origin.y + 20))
        << "in screen coordinates";
    // Cleared so that the value checked below can only come from the second redraw.
    seen = 0;
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    UpdateWindow(w);
    EXPECT_EQ(seen, 1u);
    DestroyWindow(w);
}

}  // namespace
