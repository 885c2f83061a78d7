// Shapes, gradients, clipping and DC state: known pixels of lines, rectangles, pies, round
// rectangles, dotted and wide pens, hatched brushes, gradients, regions and paths used as clips.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/gfx/tests/draw_canvas.h"

namespace {

// A Canvas built from a size alone is expected to start white, so kWhite in these tests means that
// nothing was painted there.
const COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// Walks one pen through a horizontal, a vertical and a diagonal segment. Each check pairs the last
// painted pixel or the start with the end point, because a line is half-open: from x 2 to x 10 it
// paints 2 to 9.
TEST(DrawShapes, LinesLeaveOutTheirEndPoint) {
    Canvas cv(32, 32);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(cv.dc, pen);
    MoveToEx(cv.dc, 2, 3, nullptr);
    LineTo(cv.dc, 10, 3);
    EXPECT_EQ(cv.At(2, 3), kRed);
    EXPECT_EQ(cv.At(9, 3), kRed);
    EXPECT_EQ(cv.At(10, 3), kWhite) << "end point is not drawn";
    // No MoveToEx comes first, so this segment starts at the current position (10,3) that the
    // previous LineTo left. That is why a pixel just found white turns red now.
    LineTo(cv.dc, 10, 8);
    EXPECT_EQ(cv.At(10, 3), kRed) << "the next segment starts there";
    EXPECT_EQ(cv.At(10, 8), kWhite);
    MoveToEx(cv.dc, 20, 20, nullptr);
    LineTo(cv.dc, 25, 25);
    EXPECT_EQ(cv.At(22, 22), kRed);
    EXPECT_EQ(cv.At(25, 25), kWhite);
    POINT cp;
    // The current position moves to the end point even though that pixel is not painted. Joined
    // segments depend on this.
    GetCurrentPositionEx(cv.dc, &cp);
    EXPECT_EQ(cp.x, 25);
    // The stock pen goes in first so that the created pen is no longer selected when it is
    // deleted.
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(DrawShapes, UserStyleDotsAndOpaqueGaps) {
    Canvas cv(40, 8);
    // A dash of length 0 followed by a gap of 2. The empty dash still marks one pixel, so the
    // pattern has a period of 2 and paints x 0, 2, 4 and so on.
    const DWORD style[2] = {0, 2};
    LOGBRUSH lb;
    lb.lbColor = kBlue;
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &lb, 2, style);
    ASSERT_NE(pen, nullptr);
    SelectObject(cv.dc, pen);
    // Transparent mode keeps the gaps white here. The second half of the test switches to OPAQUE
    // to see the gaps filled.
    SetBkMode(cv.dc, TRANSPARENT);
    MoveToEx(cv.dc, 0, 2, nullptr);
    LineTo(cv.dc, 20, 2);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(cv.At(x, 2), x % 2 == 0 ? kBlue : kWhite) << "x=" << x;

    // A cosmetic dotted pen fills its gaps with the background colour in opaque mode.
    HPEN dot = CreatePen(PS_DOT, 1, kBlue);
    SelectObject(cv.dc, dot);
    SetBkMode(cv.dc, OPAQUE);
    SetBkColor(cv.dc, kRed);
    MoveToEx(cv.dc, 0, 5, nullptr);
    LineTo(cv.dc, 12, 5);
    // x 0 lies in the first dot and x 3 in the first gap, so the two checks see the pen colour and
    // the background colour of one line.
    EXPECT_EQ(cv.At(0, 5), kBlue);
    EXPECT_EQ(cv.At(3, 5), kRed);
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    DeleteObject(dot);
}

// The rectangle's right and bottom are exclusive: 2,2 to 10,8 covers columns 2 to 9 and rows 2 to
// 7, with the black default pen on the outermost pixels and the brush inside them.
TEST(DrawShapes, RectangleFramesInsideAndFillsWithTheBrush) {
    Canvas cv(20, 20);
    HBRUSH brush = CreateSolidBrush(kBlue);
    SelectObject(cv.dc, brush);
    Rectangle(cv.dc, 2, 2, 10, 8);
    EXPECT_EQ(cv.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(cv.At(9, 7), RGB(0, 0, 0)) << "border on right-1 / bottom-1";
    EXPECT_EQ(cv.At(10, 8), kWhite);
    EXPECT_EQ(cv.At(5, 5), kBlue);
    // Ink gives a box with exclusive right and bottom as well, so it should match the numbers
    // passed to Rectangle, 10 and 8, and not the last painted pixel (9,7).
    RECT r = cv.Ink();
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 8);
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(DrawShapes, PieSlicesRunCounterClockwiseAndRoundRectCornersStayOut) {
    Canvas cv(100, 100);
    HBRUSH red = CreateSolidBrush(kRed);
    SelectObject(cv.dc, red);
    // Without a pen only the brush paints, so no outline can colour the sampled points. This
    // affects cv alone; the canvases made below keep their default pen.
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    // From three o'clock to twelve o'clock: the upper-right quarter.
    Pie(cv.dc, 0, 0, 100, 100, 100, 50, 50, 0);
    // One sample in the middle of each quarter. The radials point from the centre (50,50) to
    // (100,50) and (50,0), and running counter-clockwise between them leaves only the upper right.
    // A clockwise sweep would paint the other three quarters instead.
    EXPECT_EQ(cv.At(75, 25), kRed);
    EXPECT_EQ(cv.At(25, 25), kWhite);
    EXPECT_EQ(cv.At(25, 75), kWhite);
    EXPECT_EQ(cv.At(75, 75), kWhite);
    // This point is in the painted quarter but 47 pixels away from the centre on both axes, about
    // 66 in all, beyond the radius of 50.
    EXPECT_EQ(cv.At(97, 3), kWhite) << "outside the circle";
    // Equal radials make the whole disc.
    Canvas disc(40, 40);
    SelectObject(disc.dc, red);
    Pie(disc.dc, 0, 0, 40, 40, 40, 20, 40, 20);
    // Four points 15 pixels left, below, right and above the centre (20,20), well inside the
    // radius of 20. An empty slice, the other way to read equal radials, would leave all of them
    // white.
    for (POINT p : {POINT{5, 20}, POINT{20, 35}, POINT{35, 20}, POINT{20, 5}})
        EXPECT_EQ(disc.At(p.x, p.y), kRed);
    EXPECT_EQ(disc.At(1, 1), kWhite);
    Canvas rr(40, 30);
    SelectObject(rr.dc, red);
    // The corner ellipse is 16 by 16, which gives a radius of 8 around (8,8). Pixel (0,0) is about
    // 11 away and stays white, while (3,3) is about 7 away and lies inside the outline.
    RoundRect(rr.dc, 0, 0, 40, 30, 16, 16);
    EXPECT_EQ(rr.At(0, 0), kWhite);
    EXPECT_EQ(rr.At(39, 29), kWhite);
    EXPECT_EQ(rr.At(20, 0), RGB(0, 0, 0)) << "pen on the straight top edge";
    EXPECT_EQ(rr.At(20, 15), kRed);
    EXPECT_EQ(rr.At(3, 3), kRed) << "inside the rounded corner";
    // The red brush is selected into three device contexts, and each has to let go of it before
    // the one DeleteObject.
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(disc.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(rr.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST(DrawShapes, GradientsStartAndEndOnTheirColours) {
    Canvas cv(64, 64);
    TRIVERTEX v[2];
    // Vertex colours have 16 bits per channel with the 8-bit value in the high byte, so 0xFF00
    // stands for 255.
    v[0].x = 0, v[0].y = 0, v[0].Red = 0xFF00, v[0].Green = 0, v[0].Blue = 0;
    v[1].x = 64, v[1].y = 32, v[1].Red = 0, v[1].Green = 0, v[1].Blue = 0xFF00;
    GRADIENT_RECT g;
    g.UpperLeft = 0, g.LowerRight = 1;
    ASSERT_TRUE(GradientFill(cv.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(cv.At(10, 0), kRed);
    // The fill has 32 rows, so a channel changes by about 255/32, or 7 in whole numbers, per row.
    // The last row is one step short of the end colour: red at most 8, blue at least 247.
    EXPECT_LE(GetRValue(cv.At(10, 31)), 255 / 32 + 1);
    EXPECT_GE(GetBValue(cv.At(10, 31)), 255 - 255 / 32 - 1);
    // The lower vertex is exclusive, so row 32 is still untouched. The second gradient starts
    // there.
    EXPECT_EQ(cv.At(10, 32), kWhite);
    // Only the y values change; x and the colours are reused for a horizontal run over the lower
    // half. At x 63 of 64 blue has reached about 251, hence the bound of 250.
    v[0].y = 32, v[1].y = 64;
    ASSERT_TRUE(GradientFill(cv.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(cv.At(0, 40), kRed);
    EXPECT_GE(GetBValue(cv.At(63, 40)), 250);
    EXPECT_LT(GetRValue(cv.At(40, 40)), GetRValue(cv.At(20, 40))) << "monotonic";
}

TEST(DrawShapes, RegionsAndRectanglesClip) {
    Canvas cv(40, 40);
    // CombineRgn writes into a region that must already exist, so `both` is created empty just to
    // receive the result.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 20, 30, 30), both = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(both, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(SelectClipRgn(cv.dc, both), COMPLEXREGION);
    RECT box;
    // The clip box is the bounding box of the whole clip, 0 to 30, and includes the hole between
    // the two squares. Only COMPLEXREGION tells that the clip is not a plain rectangle.
    EXPECT_EQ(GetClipBox(cv.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 30);
    // The state is saved after the clip is selected and before the corner is excluded, so
    // restoring it undoes the exclusion but keeps the two squares.
    const int saved = SaveDC(cv.dc);
    ExcludeClipRect(cv.dc, 0, 0, 5, 5);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT all = {0, 0, 40, 40};
    FillRect(cv.dc, &all, red);
    EXPECT_EQ(cv.At(2, 2), kWhite) << "excluded";
    EXPECT_EQ(cv.At(7, 7), kRed);
    EXPECT_EQ(cv.At(25, 25), kRed);
    EXPECT_EQ(cv.At(15, 15), kWhite) << "between the two rectangles";
    RestoreDC(cv.dc, saved);
    HBRUSH blue = CreateSolidBrush(kBlue);
    // The same full fill in a second colour shows the restored clip: the corner missed by red
    // takes blue, and the space between the squares stays white.
    FillRect(cv.dc, &all, blue);
    EXPECT_EQ(cv.At(2, 2), kBlue) << "RestoreDC brought the clip back";
    EXPECT_EQ(cv.At(15, 15), kWhite);
    // A null region removes the clip, so the box grows back to the full width of the canvas.
    SelectClipRgn(cv.dc, nullptr);
    EXPECT_EQ(GetClipBox(cv.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 40);
    // Region sets.
    EXPECT_TRUE(PtInRegion(both, 25, 25));
    EXPECT_FALSE(PtInRegion(both, 15, 15));
    // The destination is also the first source. Taking `a` away from the union leaves just the
    // square at 20 to 30, so the result changes from complex to simple.
    EXPECT_EQ(CombineRgn(both, both, a, RGN_DIFF), SIMPLEREGION);
    EXPECT_FALSE(PtInRegion(both, 5, 5));
    HRGN ell = CreateEllipticRgn(0, 0, 20, 10);
    EXPECT_TRUE(PtInRegion(ell, 10, 5));
    EXPECT_FALSE(PtInRegion(ell, 0, 0));
    for (HGDIOBJ o : {a, b, both, ell, red, blue})
        DeleteObject(o);
}

TEST(DrawShapes, APathClipsAGradientToABevelledTab) {
    Canvas cv(40, 20);
    BeginPath(cv.dc);
    MoveToEx(cv.dc, 0, 0, nullptr);
    // The lower corners are cut by 6 pixels, from (40,14) to (34,20) and from (6,20) to (0,14).
    // The last point returns to the start and closes the outline.
    const POINT outline[] = {{40, 0}, {40, 14}, {34, 20}, {6, 20}, {0, 14}, {0, 0}};
    PolylineTo(cv.dc, outline, 6);
    EndPath(cv.dc);
    // The path must be ended before it can become a clip. RGN_AND intersects it with the current
    // clip, here the whole canvas, so the tab shape alone remains.
    ASSERT_TRUE(SelectClipPath(cv.dc, RGN_AND));
    TRIVERTEX v[2];
    v[0].x = 0, v[0].y = 0, v[0].Green = 0xFF00;
    v[1].x = 40, v[1].y = 20, v[1].Green = 0x8000;
    GRADIENT_RECT g{0, 1};
    GradientFill(cv.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    // Row 1 of 20 is one step from 0xFF towards 0x80: (255 * 19 + 128) / 20 = 4973 / 20, which is
    // 248 in integer arithmetic.
    EXPECT_EQ(cv.At(20, 1), RGB(0, (0xFF * 19 + 0x80) / 20, 0)) << "inside";
    EXPECT_EQ(cv.At(0, 19), kWhite) << "bevelled corner stays out";
    EXPECT_EQ(cv.At(39, 19), kWhite);
}

// Deleting a selected pen succeeds and drops its handle, but the device context goes on drawing
// with the pen until another one is selected. Selecting the dead handle again must fail with null.
TEST(DrawShapes, ObjectsDeletedWhileSelectedStayUsableUntilDeselected) {
    Canvas cv(10, 10);
    HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
    HGDIOBJ old = SelectObject(cv.dc, pen);
    EXPECT_TRUE(DeleteObject(pen));
    MoveToEx(cv.dc, 0, 0, nullptr);
    LineTo(cv.dc, 5, 0);
    EXPECT_EQ(cv.At(2, 0), kBlue);
    EXPECT_EQ(SelectObject(cv.dc, pen), nullptr) << "the handle itself is gone";
    SelectObject(cv.dc, old);
}

TEST(DrawShapes, EdgesAndThreeDRectangles) {
    Canvas cv(20, 20);
    CDC dc;
    // The CDC only borrows the handle that belongs to the canvas. Detach at the end is needed
    // because a CDC deletes whatever device context is still attached when it is destroyed.
    dc.Attach(cv.dc);
    // The arguments are a position and a size, not two corners: 10 by 10 from (2,2) ends at pixel
    // (11,11).
    dc.Draw3dRect(2, 2, 10, 10, RGB(1, 2, 3), RGB(4, 5, 6));
    EXPECT_EQ(cv.At(2, 2), RGB(1, 2, 3));
    EXPECT_EQ(cv.At(11, 11), RGB(4, 5, 6));
    EXPECT_EQ(cv.At(11, 2), RGB(4, 5, 6)) << "top-right corner belongs to the dark side";
    EXPECT_EQ(dc.GetBkColor(), RGB(4, 5, 6)) << "FillSolidRect leaves the background colour set";
    RECT r = {0, 0, 20, 20};
    // The edge is two rings thick, so (0,0) and (1,1) show the outer and inner colours of the top
    // left side. BF_ADJUST shrinks the rectangle to what is left inside, which moves left from 0
    // to 2.
    DrawEdge(cv.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(cv.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(cv.At(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(cv.At(19, 19), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(r.left, 2);
    dc.Detach();
}

TEST(DrawShapes, MemDCDrawsInTheSameCoordinatesAndCopiesBack) {
    Canvas cv(50, 50);
    // This has to come before the memory DC is built, since that takes its starting fill from the
    // target's background colour.
    SetBkColor(cv.dc, RGB(9, 9, 9));
    CDC target;
    target.Attach(cv.dc);
    {
        CRect area(10, 10, 40, 40);
        // The buffer draws off screen and copies its area to the target when it is destroyed. The
        // inner block sets that moment, so the checks inside it see the old target and the checks
        // after it see the result.
        CMemDC mem(&target, &area);
        EXPECT_EQ(GetPixel(mem.m_hDC, 10, 10), RGB(9, 9, 9)) << "starts with the target's background colour";
        mem.FillSolidRect(20, 20, 5, 5, kRed);
        EXPECT_EQ(cv.At(22, 22), kWhite) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(cv.At(22, 22), kRed);
    // The whole area is copied, not just the red square: (12,12) brings the background fill with
    // it, while (5,5) is outside the area and stays white.
    EXPECT_EQ(cv.At(12, 12), RGB(9, 9, 9));
    EXPECT_EQ(cv.At(5, 5), kWhite);
    target.Detach();
}

TEST(DrawShapes, SurfaceDCsDrawAtTheirOriginInsideTheirClip) {
    Canvas cv(50, 50);
    // The origin and the clip are both given in surface coordinates. The child's (0,0) lands on
    // (10,20), and the clip's right and bottom are exclusive, so the last pixel it can paint is
    // (29,39).
    HDC child = qvp::CreateSurfaceDC(cv.surface, POINT{10, 20}, RECT{10, 20, 30, 40});
    HBRUSH red = CreateSolidBrush(kRed);
    RECT big = {0, 0, 100, 100};
    FillRect(child, &big, red);
    EXPECT_EQ(cv.At(10, 20), kRed);
    EXPECT_EQ(cv.At(29, 39), kRed);
    EXPECT_EQ(cv.At(30, 39), kWhite);
    EXPECT_EQ(cv.At(9, 20), kWhite);
    RECT box;
    GetClipBox(child, &box);
    // The clip box is reported in the child's own coordinates: 10 to 30 on the surface becomes 0
    // to 20.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 20);
    qvp::DeleteSurfaceDC(child);
    DeleteObject(red);
}

// Hatches repeat every 8 pixels from the brush origin, in device co-ordinates; the background
// between the lines is the background colour when opaque and untouched when transparent.
TEST(DrawShapes, HatchedBrushesRepeatTheirLinesFromTheBrushOrigin) {
    struct Case {
        int hatch;
        // The cross has 15 and not 16 because its horizontal and vertical lines share one pixel
        // per tile. The two diagonals are expected to cross between pixels, sharing none, which
        // gives 8 + 8 = 16.
        int per_tile;                                // hatch pixels in an 8x8 tile
        // (sx, sy) is a hatch pixel found at run time, so the check fixes the slope and spacing
        // but not the phase. The 64 added in the diagonal cases is a multiple of 8 and leaves the
        // remainder alone. Crossed hatches have two line families and therefore null here.
        bool (*line)(int x, int y, int sx, int sy);  // pixels of one line family through (sx, sy)
    } cases[] = {
        {HS_HORIZONTAL, 8, [](int, int y, int, int sy) { return (y - sy) % 8 == 0; }},
        {HS_VERTICAL, 8, [](int x, int, int sx, int) { return (x - sx) % 8 == 0; }},
        {HS_FDIAGONAL, 8, [](int x, int y, int sx, int sy) { return ((x - sx) - (y - sy) + 64) % 8 == 0; }},
        {HS_BDIAGONAL, 8, [](int x, int y, int sx, int sy) { return ((x - sx) + (y - sy) + 64) % 8 == 0; }},
        {HS_CROSS, 15, nullptr},
        {HS_DIAGCROSS, 16, nullptr},
    };
    for (const Case& c : cases) {
        // Three colours keep the outcomes apart: red for a hatch line, white for the background
        // colour and blue for a pixel that was not touched.
        Canvas cv(32, 32, RGB(0, 0, 255));
        HBRUSH hatch = CreateHatchBrush(c.hatch, RGB(255, 0, 0));
        SetBkColor(cv.dc, RGB(255, 255, 255));
        SetBkMode(cv.dc, OPAQUE);
        // The split at 13 is deliberately not a multiple of 8. If each fill started the pattern at
        // its own left edge, the second would be 5 pixels out of phase and the period check below
        // would fail.
        RECT left = {0, 0, 13, 32}, right = {13, 0, 32, 32};  // two fills meet without a seam
        FillRect(cv.dc, &left, hatch);
        FillRect(cv.dc, &right, hatch);
        int first_x = -1, first_y = -1, count = 0;
        // Scans one tile row by row, counts the line pixels and remembers the first as the
        // reference point for the shape check and for the moved origin.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (cv.At(x, y) == RGB(255, 0, 0)) {
                    ++count;
                    if (first_x < 0)
                        first_x = x, first_y = y;
                } else {
                    EXPECT_EQ(cv.At(x, y), RGB(255, 255, 255)) << "opaque background, hatch " << c.hatch;
                }
        EXPECT_EQ(count, c.per_tile) << "hatch " << c.hatch;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Comparing every pixel with its counterpart in the first tile extends the tile's
                // checks to the whole canvas. ASSERT stops at the first mismatch, which avoids up
                // to a thousand repeated failures.
                ASSERT_EQ(cv.At(x, y), cv.At(x % 8, y % 8))
                    << "period 8 at " << x << "," << y << " hatch " << c.hatch;
                if (c.line) {
                    ASSERT_EQ(cv.At(x, y) == RGB(255, 0, 0), c.line(x, y, first_x, first_y))
                        << "line shape at " << x << "," << y << " hatch " << c.hatch;
                }
            }
        // Moving the brush origin moves the lines with it; transparent mode keeps the background.
        cv.Fill(RGB(0, 0, 255));
        SetBrushOrgEx(cv.dc, 3, 2, nullptr);
        SetBkMode(cv.dc, TRANSPARENT);
        RECT all = {0, 0, 32, 32};
        FillRect(cv.dc, &all, hatch);
        // The origin moves by (3,2) and the pattern repeats every 8, so a line pixel at (7,0)
        // would come back at (10,2), which is (2,2) within the first tile.
        EXPECT_EQ(cv.At((first_x + 3) % 8, (first_y + 2) % 8), RGB(255, 0, 0)) << "hatch " << c.hatch;
        int blue = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                blue += cv.At(x, y) == RGB(0, 0, 255);
        // Every pixel of the tile that is not on a line must have kept its blue: 64 - 15 = 49 for
        // the cross.
        EXPECT_EQ(blue, 64 - c.per_tile) << "transparent background, hatch " << c.hatch;
        SetBrushOrgEx(cv.dc, 0, 0, nullptr);
        DeleteObject(hatch);
    }
    // Raster operations see the same lines on the background colour.
    Canvas cv(16, 16, RGB(0, 0, 255));
    HBRUSH vertical = CreateHatchBrush(HS_VERTICAL, RGB(255, 0, 0));
    // PatBlt takes no brush argument and paints with the selected one, unlike FillRect, so the
    // hatch has to be selected for the calls below.
    HGDIOBJ old = SelectObject(cv.dc, vertical);
    SetBkColor(cv.dc, RGB(255, 255, 255));
    RECT all = {0, 0, 16, 16};
    FillRect(cv.dc, &all, vertical);
    const std::vector<uint32_t> filled = cv.Pixels();
    cv.Fill(RGB(0, 0, 255));
    PatBlt(cv.dc, 0, 0, 16, 16, PATCOPY);
    EXPECT_TRUE(cv.Pixels() == filled) << "PatBlt draws the hatch as FillRect does";
    // Works on the result of the PATCOPY above, so the canvas must not be refilled in between.
    // Equal values XOR to 0, for the red lines and the white gaps alike, and an ink box against
    // black with right at 0 means no other colour is left.
    PatBlt(cv.dc, 0, 0, 16, 16, PATINVERT);
    EXPECT_EQ(cv.Ink(RGB(0, 0, 0)).right, 0) << "the pattern XORed on itself leaves black";
    SelectObject(cv.dc, old);
    DeleteObject(vertical);
    LOGBRUSH lb;
    HBRUSH diag = CreateHatchBrush(HS_DIAGCROSS, RGB(1, 2, 3));
    ASSERT_TRUE(GetObject(diag, sizeof lb, &lb));
    EXPECT_EQ(lb.lbStyle, BS_HATCHED);
    EXPECT_EQ(lb.lbHatch, static_cast<uintptr_t>(HS_DIAGCROSS));
    DeleteObject(diag);
}

// Rows and columns of a canvas that carry ink.
RECT InkOf(const Canvas& cv) {
    // Any pixel that is not white counts as ink; the box's right and bottom lie one past the last
    // such column and row.
    return cv.Ink(RGB(255, 255, 255));
}

TEST(DrawShapes, WidePensCentreOnTheLineWithTheirCaps) {
    struct Case {
        const char* name;
        DWORD style;
        // A width of 6 centred on y 20 gives rows 17 to 22, so bottom is 23. Round and square caps
        // add half the width, 3, at both ends: 20 - 3 = 17 on the left and 60 + 3 on the right,
        // plus one for the exclusive edge. A flat cap adds nothing.
        RECT ink;  // of a line from (20,20) to (60,20), width 6
    } cases[] = {
        {"round cap (default)", PS_SOLID, {17, 17, 64, 23}},
        {"flat cap", PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, {20, 17, 61, 23}},
        {"square cap", PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, {17, 17, 64, 23}},
    };
    for (const Case& c : cases) {
        Canvas cv(80, 40);
        LOGBRUSH lb;
        lb.lbColor = RGB(0, 0, 0);
        // Cap styles are only available on geometric pens, so those go through ExtCreatePen. The
        // plain style goes through CreatePen to check that its default is a round cap.
        HPEN pen = (c.style & PS_TYPE_MASK) == PS_GEOMETRIC ? ExtCreatePen(c.style, 6, &lb, 0, nullptr)
                                                            : CreatePen(c.style, 6, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(cv.dc, pen);
        MoveToEx(cv.dc, 20, 20, nullptr);
        LineTo(cv.dc, 60, 20);
        const RECT ink = InkOf(cv);
        EXPECT_EQ(ink.top, c.ink.top) << c.name;
        EXPECT_EQ(ink.bottom, c.ink.bottom) << c.name;
        // The ends may be off by one pixel, whereas the thickness above must be exact.
        EXPECT_NEAR(ink.left, c.ink.left, 1) << c.name;
        EXPECT_NEAR(ink.right, c.ink.right, 1) << c.name;
        if (std::string(c.name) == "round cap (default)") {
            EXPECT_EQ(cv.At(17, 17), RGB(255, 255, 255)) << "a round cap leaves the corner";
        }
        if (std::string(c.name) == "square cap") {
            EXPECT_EQ(cv.At(18, 18), RGB(0, 0, 0)) << "a square cap fills the corner";
        }
        SelectObject(cv.dc, old);
        DeleteObject(pen);
    }
    // A wide pen on a rectangle straddles the outline; joins are mitred or bevelled on request.
    Canvas cv(80, 80);
    LOGBRUSH lb;
    lb.lbColor = RGB(0, 0, 0);
    // Half of the 8 pixels falls outside the outline. At the corner (10,10) the mitre fills the
    // square out to about (6,6), so (7,7) is black.
    HPEN mitre = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER, 8, &lb, 0, nullptr);
    HPEN bevel = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_JOIN_BEVEL, 8, &lb, 0, nullptr);
    HGDIOBJ old_pen = SelectObject(cv.dc, mitre);
    HGDIOBJ old_brush = SelectObject(cv.dc, GetStockObject(NULL_BRUSH));
    Rectangle(cv.dc, 10, 10, 30, 30);
    EXPECT_EQ(cv.At(7, 7), RGB(0, 0, 0)) << "a mitred corner is square";
    EXPECT_EQ(cv.At(20, 20), RGB(255, 255, 255)) << "the null brush leaves the inside";
    SelectObject(cv.dc, bevel);
    Rectangle(cv.dc, 50, 10, 70, 30);
    // The bevel cuts from about (46,10) to (50,6), where x + y is 56. (47,7) adds up to 54 and is
    // outside the cut, while (50,7) with 57 is inside.
    EXPECT_EQ(cv.At(47, 7), RGB(255, 255, 255)) << "a bevelled corner is cut";
    EXPECT_EQ(cv.At(50, 7), RGB(0, 0, 0));
    SelectObject(cv.dc, old_pen);
    SelectObject(cv.dc, old_brush);
    DeleteObject(mitre);
    DeleteObject(bevel);
    cv.Save("draw_wide_pens.png");
}

}  // namespace

TEST(DrawShapes, ClipPathModesCombineWithTheClipRegion) {
    // The clip region covers x 0..20, the path x 10..30; fill everything and look at x 5, 15, 25, 35.
    struct Case {
        int mode;
        // Expected paint at x 5, 15, 25 and 35. For example x 15 lies in both shapes, so AND, OR
        // and COPY paint it but XOR and DIFF do not; DIFF keeps the clip region minus the path.
        bool painted[4];
    } cases[] = {
        {RGN_AND, {false, true, false, false}},  {RGN_OR, {true, true, true, false}},
        {RGN_XOR, {true, false, true, false}},   {RGN_DIFF, {true, false, false, false}},
        {RGN_COPY, {false, true, true, false}},
    };
    for (const Case& c : cases) {
        Canvas cv(40, 10);
        HRGN left = CreateRectRgn(0, 0, 20, 10);
        SelectClipRgn(cv.dc, left);
        // The device context clips with its own copy of the region, so the handle can be deleted
        // at once.
        DeleteObject(left);
        BeginPath(cv.dc);
        // Between BeginPath and EndPath the rectangle is recorded in the path and not drawn, so
        // the only red on the canvas comes from the FillRect below.
        Rectangle(cv.dc, 10, 0, 30, 10);
        EndPath(cv.dc);
        ASSERT_TRUE(SelectClipPath(cv.dc, c.mode));
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT all = {0, 0, 40, 10};
        FillRect(cv.dc, &all, red);
        DeleteObject(red);
        const int xs[4] = {5, 15, 25, 35};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cv.At(xs[i], 5) == RGB(255, 0, 0), c.painted[i]) << "mode " << c.mode << " at x " << xs[i];
    }
}

namespace {

// The ink of a symbol glyph as a set of pixels.
struct SymbolInk {
    std::set<std::pair<int, int>> pixels;
    // Right and bottom are exclusive. A mirrored column is therefore left + right - 1 - x: with a
    // box from 3 to 10, column 3 pairs with 9 and column 6 with itself.
    RECT box = {};
    bool MirrorsLeftRight() const {
        // The reflection is its own inverse, so finding a partner for each pixel proves the
        // symmetry both ways. An empty set would pass, which is why the tests assert that there is
        // ink before using this.
        for (auto [x, y] : pixels)
            if (!pixels.count({box.left + box.right - 1 - x, y}))
                return false;
        return true;
    }
    bool MirrorsTopBottom() const {
        for (auto [x, y] : pixels)
            if (!pixels.count({x, box.top + box.bottom - 1 - y}))
                return false;
        return true;
    }
    // Whether the other glyph is this one turned over (rows reversed) or, with `transpose`,
    // turned a quarter.
    bool SameShapeAs(const SymbolInk& other, bool transpose) const {
        // Both mappings below send different pixels to different places, so with equal counts it
        // is enough to find each mapped pixel in the other set.
        if (pixels.size() != other.pixels.size())
            return false;
        for (auto [x, y] : pixels) {
            // Offsets are taken from each glyph's own box, so where the glyphs sit in their cells
            // does not matter. With `transpose` an offset of (2,0) must appear at (0,2) in the
            // other glyph; without it the top row must match the other's bottom row.
            const int dx = x - box.left, dy = y - box.top;
            const std::pair<int, int> p = transpose ? std::pair{other.box.left + dy, other.box.top + dx}
                                                    : std::pair{other.box.left + dx, other.box.bottom - 1 - dy};
            if (!other.pixels.count(p))
                return false;
        }
        return true;
    }
};

// The background argument selects this overload, which keeps the single pixels as well as the box,
// as the symmetry checks need.
SymbolInk InkOf(const Canvas& cv, COLORREF bg) {
    SymbolInk ink;
    ink.box = cv.Ink(bg);
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x)
            if (cv.At(x, y) != bg)
                ink.pixels.insert({x, y});
    return ink;
}

// Each symbol drawn alone in a cell of the symbol face at many sizes: inside the cell, centred,
// the arrows and the cross mirror-symmetric, the four arrows one shape turned.
TEST(DrawShapes, SymbolGlyphsStayInTheirCellCentredAndSymmetric) {
    for (int side = 8; side <= 32; ++side) {
        std::map<char, SymbolInk> inks;
        for (char code : std::string("0123456abhnr")) {
            const int at = 3;
            // The border of 3 pixels around the cell lets ink that strays outside it be seen
            // instead of being cut off by the canvas edge.
            Canvas cv(side + 2 * at, side + 2 * at);
            LOGFONTA lf;
            // A negative height asks for the character height without internal leading, so the
            // symbol's cell is `side` pixels high.
            lf.lfHeight = -side;
            std::strcpy(lf.lfFaceName, "Marlett");
            HFONT font = CreateFontIndirect(&lf);
            HGDIOBJ old = SelectObject(cv.dc, font);
            SetBkMode(cv.dc, TRANSPARENT);
            TextOut(cv.dc, at, at, &code, 1);
            SelectObject(cv.dc, old);
            DeleteObject(font);
            const SymbolInk ink = InkOf(cv, kWhite);
            const std::string what = std::string("glyph ") + code + " at " + std::to_string(side);
            ASSERT_FALSE(ink.pixels.empty()) << what;
            EXPECT_GE(ink.box.left, at) << what;
            EXPECT_GE(ink.box.top, at) << what;
            EXPECT_LE(ink.box.right, at + side) << what;
            EXPECT_LE(ink.box.bottom, at + side) << what;
            // The other symbols are only checked for staying in their cell. They never reach the
            // map, so the comparisons after the loop may use just these codes.
            if (std::string("3456r").find(code) == std::string::npos)
                continue;
            // Centred: equal margins, or one pixel more on the right/bottom where parity forces it.
            const int left = ink.box.left - at, right = at + side - ink.box.right;
            const int top = ink.box.top - at, bottom = at + side - ink.box.bottom;
            // With a side of 8 and ink 5 wide, 3 pixels are left over and can only split as 1 and
            // 2; the larger part must be on the right.
            EXPECT_TRUE(right - left == 0 || right - left == 1) << what << ": " << left << " | " << right;
            EXPECT_TRUE(bottom - top == 0 || bottom - top == 1) << what << ": " << top << " | " << bottom;
            if (code == '5' || code == '6' || code == 'r') {
                EXPECT_TRUE(ink.MirrorsLeftRight()) << what;
            }
            if (code == '3' || code == '4' || code == 'r') {
                EXPECT_TRUE(ink.MirrorsTopBottom()) << what;
            }
            inks[code] = ink;
        }
        EXPECT_TRUE(inks['5'].SameShapeAs(inks['6'], false)) << "up and down at " << side;
        EXPECT_TRUE(inks['3'].SameShapeAs(inks['4'], false) || inks['3'].MirrorsTopBottom())
            << "left and right at " << side;
        // Swapping the axes turns the downward tip into one that points right, so a plain
        // transposition is enough to compare the two.
        EXPECT_TRUE(inks['6'].SameShapeAs(inks['4'], true)) << "down and right at " << side;
        const int up_w = inks['5'].box.right - inks['5'].box.left, up_h = inks['5'].box.bottom - inks['5'].box.top;
        EXPECT_EQ(up_w, inks['6'].box.right - inks['6'].box.left) << side;
        EXPECT_EQ(up_h, inks['6'].box.bottom - inks['6'].box.top) << side;
    }
}

// The frame controls draw the same symbols inside their edges: scroll arrows of one size, the
// close cross inside its button and symmetric, pushed or not.
TEST(DrawShapes, FrameControlSymbolsStayInsideTheirButtons) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    struct Case {
        UINT type, state;
        int w, h;
        const char* what;
    } cases[] = {
        {DFC_CAPTION, DFCS_CAPTIONCLOSE, 18, 16, "close"},
        {DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_PUSHED, 18, 16, "close pushed"},
        {DFC_CAPTION, DFCS_CAPTIONCLOSE, 16, 14, "small close"},
        {DFC_SCROLL, DFCS_SCROLLUP, 16, 16, "up"},
        {DFC_SCROLL, DFCS_SCROLLDOWN, 16, 16, "down"},
        {DFC_SCROLL, DFCS_SCROLLLEFT, 16, 16, "left"},
        {DFC_SCROLL, DFCS_SCROLLRIGHT, 16, 16, "right"},
        {DFC_SCROLL, DFCS_SCROLLUP, 17, 17, "odd up"},
        {DFC_SCROLL, DFCS_SCROLLDOWN, 17, 17, "odd down"},
    };
    std::map<std::string, SymbolInk> inks;
    for (const Case& c : cases) {
        Canvas cv(c.w, c.h);
        RECT r = {0, 0, c.w, c.h};
        ASSERT_TRUE(DrawFrameControl(cv.dc, &r, c.type, c.state)) << c.what;
        // Only the symbol differs from the face inside the two-pixel edge.
        SymbolInk ink;
        // The two outer pixels on each side hold the button's edge and are skipped, so whatever
        // differs from the face colour here belongs to the symbol.
        for (int y = 2; y < c.h - 2; ++y)
            for (int x = 2; x < c.w - 2; ++x)
                if (cv.At(x, y) != face)
                    ink.pixels.insert({x, y});
        ASSERT_FALSE(ink.pixels.empty()) << c.what;
        // The box starts inside out, with left and top at their largest and right and bottom at 0,
        // so the first pixel sets all four sides. That needs at least one pixel, as asserted
        // above.
        ink.box = {c.w, c.h, 0, 0};
        for (auto [x, y] : ink.pixels) {
            ink.box.left = std::min<LONG>(ink.box.left, x), ink.box.top = std::min<LONG>(ink.box.top, y);
            ink.box.right = std::max<LONG>(ink.box.right, x + 1), ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
        }
        EXPECT_GE(ink.box.left, 3) << c.what << ": a pixel of air inside the edge";
        // For a width of 18, right may be at most 15: the last ink column is 14, column 15 stays
        // clear and 16 and 17 are the edge.
        EXPECT_LE(ink.box.right, c.w - 3) << c.what;
        EXPECT_GE(ink.box.top, 3) << c.what;
        EXPECT_LE(ink.box.bottom, c.h - 3) << c.what;
        if (c.type == DFC_CAPTION) {
            // The mirror is taken about the symbol's own box and not the button's centre, so a
            // symbol that shifts when pushed still passes.
            EXPECT_TRUE(ink.MirrorsLeftRight() && ink.MirrorsTopBottom()) << c.what;
        }
        inks[c.what] = ink;
    }
    // Compares arrows drawn in buttons of equal size, 16 with 16 and 17 with 17, since the symbol
    // may differ between even and odd sizes.
    EXPECT_TRUE(inks["up"].SameShapeAs(inks["down"], false));
    EXPECT_TRUE(inks["odd up"].SameShapeAs(inks["odd down"], false));
    EXPECT_TRUE(inks["down"].SameShapeAs(inks["right"], true));
    EXPECT_TRUE(inks["left"].MirrorsTopBottom() && inks["up"].MirrorsLeftRight());
}

}  // namespace
