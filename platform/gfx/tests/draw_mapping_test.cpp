// Mapping modes: window and viewport origins and extents convert co-ordinates both ways, and
// every drawing call, text included, lands where the mapping puts it at the mapped size.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/gfx/tests/draw_canvas.h"

namespace {

// Drives a DC's mapping from both ends: conversion calls are fed single points, and drawing calls
// are judged by the bounding box of the pixels they leave on a small canvas. The conversion table
// sets resolution, mode, extents and origins in that order, then sends a point to device units and
// back. Several drawing tests share a helper that halves sizes and turns y upwards, so there a
// rectangle's logical top is the larger number. Each table case gets a fresh canvas, so no mapping
// or ink carries over from the case before.
struct MappingCase {
    const char* name;
    int mode;
    int dpi;
    SIZE win_ext, vp_ext;  // used by the free modes
    POINT win_org, vp_org;
    POINT logical;
    POINT device;
};

TEST(DrawMapping, LogicalPointsBecomeDevicePointsAndBack) {
    const MappingCase cases[] = {
        {"text mode with origins", MM_TEXT, 96, {}, {}, {10, 20}, {5, 7}, {30, 40}, {25, 27}},
        {"low metric at 300 dpi, y up", MM_LOMETRIC, 300, {}, {}, {0, 0}, {0, 0}, {254, -254}, {300, 300}},
        {"low metric rounds to the nearest pixel", MM_LOMETRIC, 300, {}, {}, {0, 0}, {0, 0}, {100, -100}, {118, 118}},
        {"high metric at 254 dpi", MM_HIMETRIC, 254, {}, {}, {0, 0}, {0, 0}, {2540, -1270}, {254, 127}},
        {"low English at 100 dpi", MM_LOENGLISH, 100, {}, {}, {0, 0}, {0, 0}, {50, -25}, {50, 25}},
        {"twips at 144 dpi", MM_TWIPS, 144, {}, {}, {0, 0}, {0, 0}, {1440, -720}, {144, 72}},
        {"anisotropic with origins and a flipped y", MM_ANISOTROPIC, 96, {1000, 500}, {200, -100}, {100, 0},
         {10, 90}, {600, 250}, {110, 40}},
        {"anisotropic shrinking a page onto paper", MM_ANISOTROPIC, 96, {2000, 3000}, {1000, 1500}, {-40, 0},
         {0, 0}, {0, 100}, {20, 50}},
        {"isotropic keeps units square", MM_ISOTROPIC, 96, {100, 100}, {200, -400}, {0, 0}, {0, 0}, {50, 50},
         {100, -100}},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16);
        qvp::DeviceTraits traits;
        traits.dpi_x = traits.dpi_y = c.dpi;
        qvp::SetDCDeviceTraits(canvas.dc, traits);
        ASSERT_EQ(SetMapMode(canvas.dc, c.mode), MM_TEXT);
        EXPECT_EQ(GetMapMode(canvas.dc), c.mode);
        if (c.mode == MM_ISOTROPIC || c.mode == MM_ANISOTROPIC) {
            // The window extent goes first, because in isotropic mode setting the viewport extent
            // trims it to keep units square. Window 100 x 100 with viewport 200 x -400 gives
            // factors of 2 and 4; the smaller wins, and (50, 50) becomes (100, -100).
            ASSERT_TRUE(SetWindowExtEx(canvas.dc, c.win_ext.cx, c.win_ext.cy, nullptr));
            ASSERT_TRUE(SetViewportExtEx(canvas.dc, c.vp_ext.cx, c.vp_ext.cy, nullptr));
        }
        // The window origin is subtracted before scaling and the viewport origin added after it.
        // With origins 100 and 10 and extents 1000 to 200, x = 600 gives (600 - 100) * 200 / 1000
        // + 10 = 110.
        SetWindowOrgEx(canvas.dc, c.win_org.x, c.win_org.y, nullptr);
        SetViewportOrgEx(canvas.dc, c.vp_org.x, c.vp_org.y, nullptr);
        POINT p = c.logical;
        ASSERT_TRUE(LPtoDP(canvas.dc, &p, 1));
        EXPECT_EQ(p.x, c.device.x);
        EXPECT_EQ(p.y, c.device.y);
        // The way back starts from the rounded device point. At 300 dpi, 100 low metric units are
        // 118.11 pixels, kept as 118, and 118 pixels are 99.9 units.
        ASSERT_TRUE(DPtoLP(canvas.dc, &p, 1));
        // Back within the rounding of one device pixel.
        SIZE unit = {1, 1};
        CDC* cdc = CDC::FromHandle(canvas.dc);
        cdc->DPtoLP(&unit);
        // A pixel can span several logical units, 10 twips at 144 dpi for example, so that span is
        // the tolerance. The floor of 1 serves mappings where a pixel is smaller than a unit, as
        // in the isotropic case.
        EXPECT_LE(std::abs(p.x - c.logical.x), std::max<LONG>(unit.cx, 1));
        EXPECT_LE(std::abs(p.y - c.logical.y), std::max<LONG>(unit.cy, 1));
    }
}

TEST(DrawMapping, ExtentsAreTakenOnlyByTheFreeModes) {
    Canvas canvas(16, 16);
    SIZE ext{};
    SetMapMode(canvas.dc, MM_LOMETRIC);
    // The metric mode's own extents are the baseline: neither the ignored call nor the switch to
    // the free mode may alter them.
    GetWindowExtEx(canvas.dc, &ext);
    EXPECT_TRUE(SetWindowExtEx(canvas.dc, 7, 7, nullptr));  // accepted and ignored
    SIZE after{};
    GetWindowExtEx(canvas.dc, &after);
    EXPECT_EQ(after.cx, ext.cx);
    EXPECT_EQ(after.cy, ext.cy);

    SetMapMode(canvas.dc, MM_ANISOTROPIC);  // keeps the extents it finds
    GetWindowExtEx(canvas.dc, &after);
    EXPECT_EQ(after.cx, ext.cx);
    // A zero extent would leave the conversions dividing by zero, so it is refused on either axis.
    EXPECT_FALSE(SetWindowExtEx(canvas.dc, 0, 5, nullptr));
    EXPECT_FALSE(SetViewportExtEx(canvas.dc, 5, 0, nullptr));
    SIZE old{};
    EXPECT_TRUE(SetWindowExtEx(canvas.dc, 3, 4, &old));
    // Getting the metric extent back as the old value shows that the refused call with 0 stored
    // nothing.
    EXPECT_EQ(old.cx, ext.cx);
    GetWindowExtEx(canvas.dc, &after);
    EXPECT_EQ(after.cx, 3);
    EXPECT_EQ(after.cy, 4);

    // SaveDC keeps the whole mapping; MM_TEXT puts units back to pixels.
    const int saved = SaveDC(canvas.dc);
    SetMapMode(canvas.dc, MM_TEXT);
    POINT p = {10, 10};
    LPtoDP(canvas.dc, &p, 1);
    // No origin was set on this DC, so once units are pixels the point comes out unchanged.
    EXPECT_EQ(p.x, 10);
    RestoreDC(canvas.dc, saved);
    EXPECT_EQ(GetMapMode(canvas.dc), MM_ANISOTROPIC);
    GetWindowExtEx(canvas.dc, &after);
    EXPECT_EQ(after.cx, 3);
    // Zero is the failure value of SetMapMode, and 99 is not a mapping mode.
    EXPECT_EQ(SetMapMode(canvas.dc, 99), 0);
}

// Half-size, y-up mapping on a 64 x 64 canvas: logical (x, y) lands at (x / 2, 60 - y / 2).
void HalfSizeYUp(HDC dc) {
    // The mode must come before the extents, since the fixed modes ignore them and the drawing
    // would stay at full size.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    SetViewportExtEx(dc, 50, -50, nullptr);
    // The origin is in pixels and brings the flipped axis back onto the canvas: logical y = 100
    // gives -50 + 60 = 10.
    SetViewportOrgEx(dc, 0, 60, nullptr);
}

// The draw function receives a DC that already has the half-size mapping and works in logical
// units. The right and bottom of ink are exclusive, so a line on row 40 has top 40 and bottom 41.
struct DrawCase {
    const char* name;
    std::function<void(HDC)> draw;
    RECT ink;  // device pixels the drawing covers
};

TEST(DrawMapping, EveryDrawingCallLandsWhereTheMappingPutsIt) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The source DC keeps its default MM_TEXT mapping, so the blit's source rectangle is in pixels
    // while its destination is in logical units.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bits = CreateBitmap(20, 20, 1, 32, nullptr);
    HGDIOBJ old_bits = SelectObject(mem, bits);
    RECT all = {0, 0, 20, 20};
    FillRect(mem, &all, red);
    // The lambdas hold the brush and the source DC by reference, so both must outlive the loop
    // below. The common rectangle (10, 100) - (90, 20) maps to x 5 to 45 and y 60 - 50 = 10 to 60
    // - 10 = 50.
    const DrawCase cases[] = {
        {"FillRect", [&](HDC dc) { RECT r = {10, 100, 90, 20}; FillRect(dc, &r, red); }, {5, 10, 45, 50}},
        {"Rectangle", [&](HDC dc) { SelectObject(dc, red); Rectangle(dc, 10, 100, 90, 20); }, {5, 10, 45, 50}},
        {"Ellipse", [&](HDC dc) { SelectObject(dc, red); Ellipse(dc, 10, 100, 90, 20); }, {5, 10, 45, 50}},
        {"Polygon",
         [&](HDC dc) {
             SelectObject(dc, red);
             // The corners map to (5, 50), (45, 50) and (5, 10). The outline paints the corner
             // pixels themselves, so the exclusive edges are 46 and 51, one more than for
             // Rectangle, which leaves out its right and bottom edges.
             POINT p[3] = {{10, 20}, {90, 20}, {10, 100}};
             Polygon(dc, p, 3);
         },
         {5, 10, 46, 51}},
        {"LineTo", [&](HDC dc) { MoveToEx(dc, 20, 40, nullptr); LineTo(dc, 80, 40); }, {10, 40, 40, 41}},
        {"PatBlt", [&](HDC dc) { SelectObject(dc, red); PatBlt(dc, 10, 100, 80, -80, PATCOPY); }, {5, 10, 45, 50}},
        {"StretchBlt from pixels",
         [&](HDC dc) { StretchBlt(dc, 10, 100, 80, -80, mem, 0, 0, 20, 20, SRCCOPY); },
         {5, 10, 45, 50}},
        {"ExtTextOut opaque box",
         [&](HDC dc) {
             SetBkColor(dc, RGB(0, 0, 255));
             RECT r = {20, 80, 60, 40};
             // With a count of 0 no glyph is drawn and the opaque box is the only ink. Its blue
             // stands out from the white canvas.
             ExtTextOut(dc, 20, 80, ETO_OPAQUE, &r, "", 0, nullptr);
         },
         {10, 20, 30, 40}},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(64, 64);
        HalfSizeYUp(canvas.dc);
        c.draw(canvas.dc);
        const RECT ink = canvas.Ink();
        EXPECT_EQ(ink.left, c.ink.left);
        EXPECT_EQ(ink.top, c.ink.top);
        EXPECT_EQ(ink.right, c.ink.right);
        EXPECT_EQ(ink.bottom, c.ink.bottom);
    }
    // A bitmap cannot be deleted while selected, so the old one goes back first.
    SelectObject(mem, old_bits);
    DeleteObject(bits);
    DeleteDC(mem);
    DeleteObject(red);
}

TEST(DrawMapping, PensAndFontsAreLogicalSizes) {
    // A pen 4 units wide at twice the size draws 8 pixels.
    Canvas lines(64, 64);
    SetMapMode(lines.dc, MM_ANISOTROPIC);
    SetWindowExtEx(lines.dc, 1, 1, nullptr);
    SetViewportExtEx(lines.dc, 2, 2, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 4, RGB(0, 0, 0));
    HGDIOBJ old_pen = SelectObject(lines.dc, pen);
    MoveToEx(lines.dc, 5, 15, nullptr);
    LineTo(lines.dc, 25, 15);
    const RECT ink = lines.Ink();
    EXPECT_EQ(ink.bottom - ink.top, 8);
    SelectObject(lines.dc, old_pen);
    DeleteObject(pen);

    // Text at twice the size draws what a font of twice the height draws at twice the place.
    HFONT small = CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    // A negative height asks for a character height, so 14 units at two pixels each should match
    // 28 pixels.
    HFONT large = CreateFont(-28, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    Canvas mapped(160, 64), plain(160, 64);
    SetMapMode(mapped.dc, MM_ANISOTROPIC);
    SetWindowExtEx(mapped.dc, 1, 1, nullptr);
    SetViewportExtEx(mapped.dc, 2, 2, nullptr);
    SelectObject(mapped.dc, small);
    SelectObject(plain.dc, large);
    TextOut(mapped.dc, 3, 4, "Page 1 of 3", 11);
    TextOut(plain.dc, 6, 8, "Page 1 of 3", 11);
    EXPECT_EQ(mapped.Pixels(), plain.Pixels());
    SIZE mapped_size{}, plain_size{};
    GetTextExtentPoint32(mapped.dc, "Page 1 of 3", 11, &mapped_size);
    GetTextExtentPoint32(plain.dc, "Page 1 of 3", 11, &plain_size);
    // Sizes come back in logical units, half the pixel count. An odd width such as 75 pixels is
    // 37.5 units, and the tolerance accepts 37 or 38.
    EXPECT_NEAR(mapped_size.cx, plain_size.cx / 2.0, 0.5);
    EXPECT_NEAR(mapped_size.cy, plain_size.cy / 2.0, 0.5);
    TEXTMETRIC tm{}, tm_plain{};
    GetTextMetrics(mapped.dc, &tm);
    GetTextMetrics(plain.dc, &tm_plain);
    EXPECT_NEAR(tm.tmHeight, tm_plain.tmHeight / 2.0, 0.5);

    // DrawText measures and answers in logical units, here with y running up.
    Canvas up(200, 200);
    HalfSizeYUp(up.dc);
    SelectObject(up.dc, small);
    RECT calc = {20, 100, 400, 0};
    // DT_CALCRECT only rewrites the rectangle and paints nothing, so the canvas is still blank for
    // the real drawing below.
    const int height = DrawText(up.dc, "Page 1 of 3", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(calc.top, 100);
    EXPECT_LT(calc.bottom, calc.top);  // the bottom lies below, at a smaller y
    // One pixel is two logical units here, so the tolerance of 2 is a single pixel of rounding.
    EXPECT_NEAR(calc.top - calc.bottom, height, 2);
    SIZE up_size{};
    GetTextExtentPoint32(up.dc, "Page 1 of 3", 11, &up_size);
    EXPECT_NEAR(calc.right - calc.left, up_size.cx, 2);
    RECT box = {20, 100, 400, 0};
    DrawText(up.dc, "Page 1 of 3", -1, &box, DT_SINGLELINE);
    const RECT ink_text = up.Ink();
    EXPECT_GE(ink_text.left, 10);
    EXPECT_GE(ink_text.top, 10);
    // Logical y = 100 is row 10, and the text height is halved to pixels, with one more row
    // allowed for rounding.
    EXPECT_LE(ink_text.bottom, 10 + up_size.cy / 2 + 1);
    DeleteObject(small);
    DeleteObject(large);
}

TEST(DrawMapping, ClipRectanglesAndClipBoxAreLogical) {
    Canvas canvas(64, 64);
    HalfSizeYUp(canvas.dc);
    IntersectClipRect(canvas.dc, 20, 100, 60, 40);  // device (10, 10) - (30, 40)
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The fill reaches far beyond the canvas on every side, so only the clip can shape the ink.
    RECT everything = {-1000, 1000, 1000, -1000};
    FillRect(canvas.dc, &everything, black);
    const RECT ink = canvas.Ink();
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.top, 10);
    EXPECT_EQ(ink.right, 30);
    EXPECT_EQ(ink.bottom, 40);
    RECT box{};
    GetClipBox(canvas.dc, &box);
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.top, 100);
    EXPECT_EQ(box.right, 60);
    EXPECT_EQ(box.bottom, 40);
    // The first point maps to (15, 30), inside the clip; the second to (15, 45), below its bottom
    // edge at 40.
    EXPECT_TRUE(PtVisible(canvas.dc, 30, 60));
    EXPECT_FALSE(PtVisible(canvas.dc, 30, 30));
}

}  // namespace
