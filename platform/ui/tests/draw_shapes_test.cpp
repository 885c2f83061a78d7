// Shapes, gradients, clipping and DC state: known pixels of lines, rectangles, pies, round
// rectangles, dotted pens, gradients, regions and paths used as clips.
#include <gtest/gtest.h>

#include "platform/ui/tests/draw_canvas.h"

namespace {

// White is what an untouched canvas shows, so a white pixel in these tests means nothing was drawn
// there. Each test draws on a small canvas and reads single pixels back, mostly in pairs just
// inside and just outside an edge, because right and bottom edges are exclusive. Pens and brushes
// a test creates are usually swapped for stock ones before they are deleted.
const COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

TEST(DrawShapes, LinesLeaveOutTheirEndPoint) {
    Canvas cv(32, 32);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(cv.dc, pen);
    MoveToEx(cv.dc, 2, 3, nullptr);
    // Covers x = 2 to 9; the line moves the current position to (10, 3), although that pixel stays
    // unpainted.
    LineTo(cv.dc, 10, 3);
    EXPECT_EQ(cv.At(2, 3), kRed);
    EXPECT_EQ(cv.At(9, 3), kRed);
    EXPECT_EQ(cv.At(10, 3), kWhite) << "end point is not drawn";
    LineTo(cv.dc, 10, 8);
    EXPECT_EQ(cv.At(10, 3), kRed) << "the next segment starts there";
    EXPECT_EQ(cv.At(10, 8), kWhite);
    MoveToEx(cv.dc, 20, 20, nullptr);
    LineTo(cv.dc, 25, 25);
    EXPECT_EQ(cv.At(22, 22), kRed);
    EXPECT_EQ(cv.At(25, 25), kWhite);
    POINT cp;
    GetCurrentPositionEx(cv.dc, &cp);
    EXPECT_EQ(cp.x, 25);
    // A stock pen takes the place of ours so that it can be deleted while no DC holds it.
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(DrawShapes, UserStyleDotsAndOpaqueGaps) {
    Canvas cv(40, 8);
    // Pairs of dash and gap lengths: a dash of 0 still marks one pixel and the pattern repeats
    // every 2, so the even x are blue.
    const DWORD style[2] = {0, 2};
    LOGBRUSH lb;
    lb.lbColor = kBlue;
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 1, &lb, 2, style);
    ASSERT_NE(pen, nullptr);
    SelectObject(cv.dc, pen);
    // In transparent mode the gaps are left alone, which is why the odd pixels stay white.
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
    EXPECT_EQ(cv.At(0, 5), kBlue);
    EXPECT_EQ(cv.At(3, 5), kRed);
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    DeleteObject(dot);
}

TEST(DrawShapes, RectangleFramesInsideAndFillsWithTheBrush) {
    Canvas cv(20, 20);
    HBRUSH brush = CreateSolidBrush(kBlue);
    SelectObject(cv.dc, brush);
    // Drawn with the DC's default black pen: the border lies on columns 2 and 9 and rows 2 and 7,
    // and the brush fills what is between.
    Rectangle(cv.dc, 2, 2, 10, 8);
    EXPECT_EQ(cv.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(cv.At(9, 7), RGB(0, 0, 0)) << "border on right-1 / bottom-1";
    EXPECT_EQ(cv.At(10, 8), kWhite);
    EXPECT_EQ(cv.At(5, 5), kBlue);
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
    // Without a pen there is no outline, so the pixels show the brush alone.
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    // From three o'clock to twelve o'clock: the upper-right quarter.
    Pie(cv.dc, 0, 0, 100, 100, 100, 50, 50, 0);
    // One probe in the middle of each quarter; only the upper right one may be filled. Running
    // clockwise instead would fill the other three.
    EXPECT_EQ(cv.At(75, 25), kRed);
    EXPECT_EQ(cv.At(25, 25), kWhite);
    EXPECT_EQ(cv.At(25, 75), kWhite);
    EXPECT_EQ(cv.At(75, 75), kWhite);
    EXPECT_EQ(cv.At(97, 3), kWhite) << "outside the circle";
    // Equal radials make the whole disc.
    Canvas disc(40, 40);
    SelectObject(disc.dc, red);
    Pie(disc.dc, 0, 0, 40, 40, 40, 20, 40, 20);
    // Four points, each 15 from the centre (20, 20) and so well inside the radius of 20.
    for (POINT p : {POINT{5, 20}, POINT{20, 35}, POINT{35, 20}, POINT{20, 5}})
        EXPECT_EQ(disc.At(p.x, p.y), kRed);
    EXPECT_EQ(disc.At(1, 1), kWhite);
    Canvas rr(40, 30);
    // Selections belong to one DC: this canvas still has its default black pen, although the first
    // one was given the null pen.
    SelectObject(rr.dc, red);
    // An ellipse of 16 by 16 rounds the corners with a radius of 8. Pixel (3, 3) is about 7 from
    // the corner's centre (8, 8), just inside; (0, 0) is about 11 away and stays white.
    RoundRect(rr.dc, 0, 0, 40, 30, 16, 16);
    EXPECT_EQ(rr.At(0, 0), kWhite);
    EXPECT_EQ(rr.At(39, 29), kWhite);
    EXPECT_EQ(rr.At(20, 0), RGB(0, 0, 0)) << "pen on the straight top edge";
    EXPECT_EQ(rr.At(20, 15), kRed);
    EXPECT_EQ(rr.At(3, 3), kRed) << "inside the rounded corner";
    // The one brush is selected in three DCs, and each has to let go of it before it is deleted.
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(disc.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(rr.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
}

TEST(DrawShapes, GradientsStartAndEndOnTheirColours) {
    Canvas cv(64, 64);
    TRIVERTEX v[2];
    v[0].x = 0, v[0].y = 0, v[0].Red = 0xFF00, v[0].Green = 0, v[0].Blue = 0;
    v[1].x = 64, v[1].y = 32, v[1].Red = 0, v[1].Green = 0, v[1].Blue = 0xFF00;
    GRADIENT_RECT g;
    g.UpperLeft = 0, g.LowerRight = 1;
    ASSERT_TRUE(GradientFill(cv.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V));
    EXPECT_EQ(cv.At(10, 0), kRed);
    // The last of 32 rows may be one step short of the end colour: 255 / 32 is 7, so red is at
    // most 8 and blue at least 247.
    EXPECT_LE(GetRValue(cv.At(10, 31)), 255 / 32 + 1);
    EXPECT_GE(GetBValue(cv.At(10, 31)), 255 - 255 / 32 - 1);
    EXPECT_EQ(cv.At(10, 32), kWhite);
    // Only the rows change: the second gradient fills 32 to 64 below the first and runs from left
    // to right.
    v[0].y = 32, v[1].y = 64;
    ASSERT_TRUE(GradientFill(cv.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(cv.At(0, 40), kRed);
    EXPECT_GE(GetBValue(cv.At(63, 40)), 250);
    EXPECT_LT(GetRValue(cv.At(40, 40)), GetRValue(cv.At(20, 40))) << "monotonic";
}

TEST(DrawShapes, RegionsAndRectanglesClip) {
    Canvas cv(40, 40);
    // CombineRgn writes into an existing region, so `both` is created empty to receive the result.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 20, 30, 30), both = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(both, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_EQ(SelectClipRgn(cv.dc, both), COMPLEXREGION);
    RECT box;
    // The box bounds both rectangles, 0 to 30, including the gap between them that the clip leaves
    // out.
    EXPECT_EQ(GetClipBox(cv.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 30);
    // Saved while the clip is the two rectangles, so that RestoreDC later undoes the exclusion but
    // not the clip itself.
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
    FillRect(cv.dc, &all, blue);
    EXPECT_EQ(cv.At(2, 2), kBlue) << "RestoreDC brought the clip back";
    EXPECT_EQ(cv.At(15, 15), kWhite);
    // A null region removes the clip, and the box becomes the whole canvas, one plain rectangle.
    SelectClipRgn(cv.dc, nullptr);
    EXPECT_EQ(GetClipBox(cv.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 40);
    // Region sets.
    EXPECT_TRUE(PtInRegion(both, 25, 25));
    EXPECT_FALSE(PtInRegion(both, 15, 15));
    // The destination may also be a source. Taking `a` away leaves only the rectangle of `b`, so
    // the kind falls from complex to simple.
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
    // The bottom corners are cut by 6 pixels, from (40, 14) to (34, 20) and from (6, 20) to (0,
    // 14). The last point returns to the start and closes the outline.
    const POINT outline[] = {{40, 0}, {40, 14}, {34, 20}, {6, 20}, {0, 14}, {0, 0}};
    PolylineTo(cv.dc, outline, 6);
    EndPath(cv.dc);
    ASSERT_TRUE(SelectClipPath(cv.dc, RGN_AND));
    TRIVERTEX v[2];
    v[0].x = 0, v[0].y = 0, v[0].Green = 0xFF00;
    v[1].x = 40, v[1].y = 20, v[1].Green = 0x8000;
    GRADIENT_RECT g{0, 1};
    GradientFill(cv.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    // Row 1 of 20 weighs the two ends 19 to 1: (255 * 19 + 128) / 20 = 248.
    EXPECT_EQ(cv.At(20, 1), RGB(0, (0xFF * 19 + 0x80) / 20, 0)) << "inside";
    EXPECT_EQ(cv.At(0, 19), kWhite) << "bevelled corner stays out";
    EXPECT_EQ(cv.At(39, 19), kWhite);
}

TEST(DrawShapes, ObjectsDeletedWhileSelectedStayUsableUntilDeselected) {
    Canvas cv(10, 10);
    HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
    HGDIOBJ old = SelectObject(cv.dc, pen);
    // Deleting succeeds while the DC still holds the pen: the line below is drawn in blue, but the
    // handle can no longer be selected.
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
    dc.Attach(cv.dc);
    // These are x, y, width and height, so the last row and column are 11, not 10.
    dc.Draw3dRect(2, 2, 10, 10, RGB(1, 2, 3), RGB(4, 5, 6));
    EXPECT_EQ(cv.At(2, 2), RGB(1, 2, 3));
    EXPECT_EQ(cv.At(11, 11), RGB(4, 5, 6));
    EXPECT_EQ(cv.At(11, 2), RGB(4, 5, 6)) << "top-right corner belongs to the dark side";
    EXPECT_EQ(dc.GetBkColor(), RGB(4, 5, 6)) << "FillSolidRect leaves the background colour set";
    RECT r = {0, 0, 20, 20};
    // BF_ADJUST shrinks `r` to what the edge leaves free. The edge has two rings of one pixel, so
    // left goes from 0 to 2.
    DrawEdge(cv.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(cv.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(cv.At(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(cv.At(19, 19), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(r.left, 2);
    dc.Detach();
}

TEST(DrawShapes, MemDCDrawsInTheSameCoordinatesAndCopiesBack) {
    Canvas cv(50, 50);
    SetBkColor(cv.dc, RGB(9, 9, 9));
    CDC target;
    target.Attach(cv.dc);
    {
        // The inner scope matters: the copy to the target happens when `mem` is destroyed at its
        // end.
        CRect area(10, 10, 40, 40);
        CMemDC mem(&target, &area);
        EXPECT_EQ(GetPixel(mem.m_hDC, 10, 10), RGB(9, 9, 9)) << "starts with the target's background colour";
        mem.FillSolidRect(20, 20, 5, 5, kRed);
        EXPECT_EQ(cv.At(22, 22), kWhite) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(cv.At(22, 22), kRed);
    // The whole area is copied, background included, while (5, 5) lies outside it and stays white.
    EXPECT_EQ(cv.At(12, 12), RGB(9, 9, 9));
    EXPECT_EQ(cv.At(5, 5), kWhite);
    target.Detach();
}

TEST(DrawShapes, SurfaceDCsDrawAtTheirOriginInsideTheirClip) {
    Canvas cv(50, 50);
    // The clip is given in surface coordinates, while drawing is relative to the origin: the
    // child's (0, 0) is the surface's (10, 20).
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
    EXPECT_EQ(box.left, 0);
    // The clip box comes back in the child's own coordinates: 10 to 30 on the surface is 0 to 20
    // here.
    EXPECT_EQ(box.right, 20);
    qvp::DeleteSurfaceDC(child);
    DeleteObject(red);
}

}  // namespace
