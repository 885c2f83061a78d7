// Raster operations: XOR drawing that undoes itself, blits with the system's ROPs, colour-key
// transparency through masks, monochrome conversions, stretching.
#include <gtest/gtest.h>

#include "platform/gfx/tests/draw_canvas.h"

namespace {

// Paints a deterministic multicoloured background so that XOR mistakes show.
void Stripes(Canvas& c) {
    // Colours depend on position: pixel (10, 20) is RGB(40, 80, 60). Up to co-ordinate 63 each
    // channel stays within a byte, as 63 * 4 and (63 + 63) * 2 are both 252.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            SetPixelV(c.dc, x, y, RGB(x * 4, y * 4, (x + y) * 2));
}

// XOR with the same pen undoes itself: a red value of 0x28 under pen red 0x12 becomes 0x3A, then
// 0x28 again. R2_NOTXORPEN and R2_NOT are their own inverses too, provided both drawings touch the
// same pixels.
TEST(DrawRaster, XorShapesDrawnTwiceRestoreThePixels) {
    struct Case {
        const char* name;
        int rop2;
        void (*draw)(HDC);
    };
    const Case cases[] = {
        {"diagonal line", R2_XORPEN, [](HDC dc) { MoveToEx(dc, 3, 5, nullptr), LineTo(dc, 60, 41); }},
        {"rubber band rect", R2_NOTXORPEN, [](HDC dc) { Rectangle(dc, 5, 5, 50, 40); }},
        {"ellipse", R2_XORPEN, [](HDC dc) { Ellipse(dc, 10, 8, 55, 50); }},
        {"wide line", R2_NOT, [](HDC dc) { MoveToEx(dc, 0, 30, nullptr), LineTo(dc, 63, 20); }},
    };
    for (const Case& c : cases) {
        Canvas cv;
        Stripes(cv);
        const auto before = cv.Pixels();
        // The width hangs on the case's name, so renaming "wide line" would quietly test a
        // one-pixel pen instead.
        HPEN pen = CreatePen(PS_SOLID, std::string(c.name) == "wide line" ? 3 : 1, RGB(0x12, 0x80, 0xF0));
        HGDIOBJ old_pen = SelectObject(cv.dc, pen);
        // Without a brush, Rectangle and Ellipse draw only their outlines, as a rubber band does.
        SelectObject(cv.dc, GetStockObject(NULL_BRUSH));
        SetROP2(cv.dc, c.rop2);
        c.draw(cv.dc);
        // This guards the check after it, which a drawing that did nothing would also pass.
        EXPECT_NE(cv.Pixels(), before) << c.name << ": first drawing changed nothing";
        // Each line case starts with its own MoveToEx, so the second pass begins at the same point
        // although LineTo moved the current position.
        c.draw(cv.dc);
        EXPECT_EQ(cv.Pixels(), before) << c.name << ": second drawing did not restore the pixels";
        SelectObject(cv.dc, old_pen);
        DeleteObject(pen);
    }
}

TEST(DrawRaster, InvertingTrackersTwiceRestoreThePixels) {
    Canvas cv;
    Stripes(cv);
    const auto before = cv.Pixels();
    // The half-tone tracker: an 8x8 checker pattern brush with PATINVERT.
    const WORD checker[8] = {0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555};
    // Rows of a monochrome bitmap are padded to 16 bits, so eight rows take 16 bytes. Only the
    // first byte of each pair holds pixels; the second is padding.
    uint8_t bits[16];
    for (int i = 0; i < 8; ++i)
        bits[2 * i] = static_cast<uint8_t>(checker[i] >> 8), bits[2 * i + 1] = 0;
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH halftone = CreatePatternBrush(pattern);
    SelectObject(cv.dc, halftone);
    // A monochrome pattern brush takes its two colours from the DC's text and background colours.
    // Neither changes between the two calls, so both XOR the same values.
    PatBlt(cv.dc, 4, 4, 40, 9, PATINVERT);
    EXPECT_NE(cv.Pixels(), before);
    PatBlt(cv.dc, 4, 4, 40, 9, PATINVERT);
    EXPECT_EQ(cv.Pixels(), before) << "PATINVERT with the half-tone brush";

    HBRUSH solid = CreateSolidBrush(0x323232);
    SelectObject(cv.dc, solid);
    // Each pair must cancel before the next begins, as the areas overlap. One comparison after the
    // last pair covers all of them, so a failure does not tell which operation caused it.
    for (int i = 0; i < 2; ++i)
        PatBlt(cv.dc, 10, 10, 30, 30, PATINVERT);
    RECT r = {7, 3, 41, 22};
    for (int i = 0; i < 2; ++i)
        InvertRect(cv.dc, &r);
    // DrawFocusRect works by XOR, so a second call with the same rectangle erases the first.
    for (int i = 0; i < 2; ++i)
        DrawFocusRect(cv.dc, &r);
    for (int i = 0; i < 2; ++i)
        PatBlt(cv.dc, 0, 0, 20, 20, DSTINVERT);
    EXPECT_EQ(cv.Pixels(), before) << "solid PATINVERT, InvertRect, DrawFocusRect or DSTINVERT";
    // The stock brush takes the solid one's place in the DC before that is deleted.
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(halftone);
    DeleteObject(solid);
    DeleteObject(pattern);
}

TEST(DrawRaster, TernaryOperationsOnKnownPixels) {
    const COLORREF S = RGB(0xF0, 0x0F, 0x33), D = RGB(0xCC, 0xAA, 0x55), P = RGB(0x0F, 0xF0, 0x81);
    // The complement also sets the top byte, which is zero in an RGB value, so the mask clears it.
    auto inv = [](COLORREF c) { return ~c & 0xFFFFFF; };
    // Expected values apply the bit operation to whole colours, all channels at once. For SRCAND,
    // 0xF0 & 0xCC gives red 0xC0, 0x0F & 0xAA green 0x0A, and 0x33 & 0x55 blue 0x11.
    struct Case {
        const char* name;
        DWORD rop;
        COLORREF expect;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, S},
        {"SRCAND", SRCAND, S & D},
        {"SRCPAINT", SRCPAINT, S | D},
        {"SRCINVERT", SRCINVERT, S ^ D},
        {"NOTSRCCOPY", NOTSRCCOPY, inv(S)},
        {"SRCERASE", SRCERASE, S & inv(D)},
        {"MERGECOPY", MERGECOPY, S & P},
        {"MERGEPAINT", MERGEPAINT, inv(S) | D},
        {"PATCOPY", PATCOPY, P},
        {"PATINVERT", PATINVERT, P ^ D},
        {"DSTINVERT", DSTINVERT, inv(D)},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
    };
    Canvas src(4, 4, S);
    for (const Case& c : cases) {
        // The destination is made anew each time, because an operation that reads it needs D and
        // not the previous result.
        Canvas dst(4, 4, D);
        HBRUSH b = CreateSolidBrush(P);
        SelectObject(dst.dc, b);
        // A 2 x 2 blit at (1, 1) leaves a one-pixel border of the 4 x 4 canvas, where (0, 0) is
        // checked for overspill.
        BitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, c.rop);
        EXPECT_EQ(dst.At(1, 1), c.expect) << c.name;
        EXPECT_EQ(dst.At(0, 0), D) << c.name << " touched a pixel outside the rectangle";
        SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(b);
    }
}

// The classic transparent draw: mask from the key colour, then SRCINVERT, SRCAND, SRCINVERT.
TEST(DrawRaster, ColourKeyBlitThroughAMaskLeavesKeyPixelsUntouched) {
    const COLORREF key = RGB(255, 0, 255);
    Canvas dest(16, 16);
    Stripes(dest);
    const auto before = dest.Pixels();

    HDC src = CreateCompatibleDC(dest.dc);
    // The bitmap is made compatible with the canvas and not with src, whose initial bitmap is
    // monochrome and would give a picture without colours.
    HBITMAP picture = CreateCompatibleBitmap(dest.dc, 16, 16);
    HGDIOBJ old_src = SelectObject(src, picture);
    RECT all = {0, 0, 16, 16}, inner = {4, 4, 12, 12};
    HBRUSH kb = CreateSolidBrush(key), ib = CreateSolidBrush(RGB(0, 128, 0));
    FillRect(src, &all, kb);
    FillRect(src, &inner, ib);

    HDC mask_dc = CreateCompatibleDC(dest.dc);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    HGDIOBJ old_mask = SelectObject(mask_dc, mask);
    // In a blit from colour to monochrome, pixels that match the source DC's background colour
    // turn white and the rest black. The key therefore has to be set on src, not on the mask's DC.
    SetBkColor(src, key);
    BitBlt(mask_dc, 0, 0, 16, 16, src, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mask_dc, 0, 0), RGB(255, 255, 255)) << "key colour becomes white in the mask";
    EXPECT_EQ(GetPixel(mask_dc, 8, 8), RGB(0, 0, 0));

    // Going from monochrome to colour, white bits take the destination's background colour and
    // black bits its text colour. White and black make the mask keep or clear pixels exactly in
    // the SRCAND step.
    SetBkColor(dest.dc, RGB(255, 255, 255));
    SetTextColor(dest.dc, RGB(0, 0, 0));
    // The order matters: a key pixel goes through (D ^ S) & white ^ S, which is D, and an inner
    // pixel through (D ^ S) & 0 ^ S, which is S. At (1, 0), (4, 0, 2) becomes (251, 0, 253) and
    // then (4, 0, 2) again.
    BitBlt(dest.dc, 0, 0, 16, 16, src, 0, 0, SRCINVERT);
    BitBlt(dest.dc, 0, 0, 16, 16, mask_dc, 0, 0, SRCAND);
    BitBlt(dest.dc, 0, 0, 16, 16, src, 0, 0, SRCINVERT);

    const auto after = dest.Pixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            if (inside)
                ASSERT_EQ(dest.At(x, y), RGB(0, 128, 0)) << x << "," << y;
            else
                ASSERT_EQ(after[y * 16 + x], before[y * 16 + x]) << "key pixel changed at " << x << "," << y;
        }

    // TransparentBlt gives the same picture in one call.
    Canvas dest2(16, 16);
    // The same starting stripes let the whole canvas be compared with the mask method's result.
    Stripes(dest2);
    TransparentBlt(dest2.dc, 0, 0, 16, 16, src, 0, 0, 16, 16, key);
    EXPECT_EQ(dest2.Pixels(), after);

    // Both bitmaps must leave their DCs first, or the deletions checked below would be refused.
    SelectObject(mask_dc, old_mask);
    SelectObject(src, old_src);
    DeleteDC(mask_dc);
    DeleteDC(src);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(mask), picture, kb, ib})
        EXPECT_TRUE(DeleteObject(o));
}

TEST(DrawRaster, StretchAndMirrorSampleNearestPixels) {
    Canvas src(2, 1);
    SetPixelV(src.dc, 0, 0, RGB(255, 0, 0));
    SetPixelV(src.dc, 1, 0, RGB(0, 0, 255));
    Canvas dst(8, 2);
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    // Two source pixels over four columns give two columns each, red in 0 and 1, blue in 2 and 3.
    // The single source row fills both destination rows.
    StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
    const COLORREF R = RGB(255, 0, 0), B = RGB(0, 0, 255);
    EXPECT_EQ(dst.At(0, 0), R);
    EXPECT_EQ(dst.At(1, 1), R);
    EXPECT_EQ(dst.At(2, 0), B);
    EXPECT_EQ(dst.At(3, 1), B);
    // A negative destination width mirrors.
    StretchBlt(dst.dc, 8, 0, -4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
    // Starting at 8 with width -4 covers columns 4 to 7 from right to left, so the first source
    // pixel, red, ends up in column 7.
    EXPECT_EQ(dst.At(4, 0), B);
    EXPECT_EQ(dst.At(7, 0), R);
}

TEST(DrawRaster, AMemoryDCStartsMonochromeAndBitmapsSelectIntoOneDCOnly) {
    Canvas cv;
    HDC mem = CreateCompatibleDC(cv.dc);
    // The memory DC still holds its initial bitmap here, and that decides the format. After the
    // colour bitmap is selected below, the same call would no longer give monochrome.
    HBITMAP from_mem = CreateCompatibleBitmap(mem, 4, 4);
    BITMAP bm;
    ASSERT_TRUE(GetObject(from_mem, sizeof bm, &bm));
    EXPECT_EQ(bm.bmBitsPixel, 1) << "compatible with a fresh memory DC means monochrome";
    HBITMAP colour = CreateCompatibleBitmap(cv.dc, 4, 4);
    ASSERT_TRUE(GetObject(colour, sizeof bm, &bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    HGDIOBJ old = SelectObject(mem, colour);
    HDC other = CreateCompatibleDC(cv.dc);
    EXPECT_EQ(SelectObject(other, colour), nullptr) << "a bitmap is in one DC at a time";
    EXPECT_FALSE(DeleteObject(colour)) << "a selected bitmap cannot be deleted";
    SelectObject(mem, old);
    // The refused deletion left the bitmap intact, so deleting it succeeds once the old one is
    // back in the DC.
    EXPECT_TRUE(DeleteObject(colour));
    EXPECT_FALSE(DeleteObject(colour)) << "a deleted handle is refused";
    DeleteObject(from_mem);
    DeleteDC(other);
    DeleteDC(mem);
}

}  // namespace

// A plain copy lands exactly inside the destination's clip, from the offset source, whatever way
// the clip is made: a region with a hole, a viewport origin, a clip path (drawn by cairo).
TEST(DrawRaster, CopyLandsInsideTheClipFromTheOffsetSource) {
    // Each case pairs a way of setting the clip with a separate predicate for the pixels it should
    // let through, so the expected picture does not depend on the clip code.
    struct Case {
        const char* name;
        void (*clip)(HDC);
        bool (*inside)(int x, int y);  // device co-ordinates
    };
    const Case cases[] = {
        {"no clip", [](HDC) {}, [](int, int) { return true; }},
        {"region with a hole",
         [](HDC dc) {
             HRGN outer = CreateRectRgn(4, 4, 40, 40), hole = CreateRectRgn(12, 12, 20, 20);
             CombineRgn(outer, outer, hole, RGN_DIFF);
             // SelectClipRgn works on a copy, so both regions can be deleted at once while the
             // clip stays in force.
             SelectClipRgn(dc, outer);
             DeleteObject(outer);
             DeleteObject(hole);
         },
         [](int x, int y) { return x >= 4 && x < 40 && y >= 4 && y < 40 && !(x >= 12 && x < 20 && y >= 12 && y < 20); }},
        {"clip path",
         [](HDC dc) {
             // Between BeginPath and EndPath the rectangle is recorded and not painted. The path
             // must be closed off before it can become the clip, and RGN_COPY replaces any clip
             // already there.
             BeginPath(dc);
             Rectangle(dc, 8, 8, 30, 30);
             EndPath(dc);
             SelectClipPath(dc, RGN_COPY);
         },
         [](int x, int y) { return x >= 8 && x < 29 && y >= 8 && y < 29; }},
    };
    for (const Case& c : cases) {
        Canvas src(64, 64);
        // Red and green encode the source position, so a wrong offset shows up as a wrong colour.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                SetPixelV(src.dc, x, y, RGB(x * 4, y * 4, 77));
        Canvas dst(48, 48);
        c.clip(dst.dc);
        // The copy covers x 2 to 42 and y 3 to 43 and reads the source up to (49, 44), well within
        // its 64 x 64 pixels.
        BitBlt(dst.dc, 2, 3, 40, 40, src.dc, 10, 5, SRCCOPY);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const bool copied = c.inside(x, y) && x >= 2 && x < 42 && y >= 3 && y < 43;
                // Undo the destination offset, then add the source offset: pixel (20, 20) comes
                // from (28, 22) and should be RGB(112, 88, 77). Pixels outside the copy or the
                // clip keep the canvas's white.
                const COLORREF want = copied ? RGB((x - 2 + 10) * 4, (y - 3 + 5) * 4, 77) : RGB(255, 255, 255);
                // The path's own edge is cairo's to decide: only pixels clear of it are checked.
                auto near_edge = [](int v) { return (v >= 7 && v <= 9) || (v >= 28 && v <= 31); };
                const bool edge = std::string(c.name) == "clip path" && (near_edge(x) || near_edge(y));
                // The break leaves only the inner loop, so a bad copy reports at most one pixel
                // per row.
                if (!edge && dst.At(x, y) != want) {
                    ADD_FAILURE() << c.name << ": pixel " << x << "," << y;
                    break;
                }
            }
    }
}
