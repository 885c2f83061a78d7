// The caption backgrounds: the gradient column against its formula, its refusals, the cache per
// strip height, and the tiled painters drawing active and inactive alike.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/gdi.h"
#include "skin/internal/caption_bk.h"
#include "skin/tests/skin_test_support.h"

namespace {

// A memory DC holding a colour bitmap, so that compatible bitmaps made from it are in colour.
HDC ColourDc(HBITMAP* held) {
    // The caller owns both the DC and the bitmap returned through held, and must delete the DC
    // first because the bitmap stays selected in it.
    HDC dc = CreateCompatibleDC(nullptr);
    *held = CreateBitmap(4, 4, 1, 32, nullptr);
    SelectObject(dc, *held);
    return dc;
}

// The column's row i from the formula, written apart from the painter.
COLORREF GradientReference(int i, int n, COLORREF base, double d, double c) {
    // The centre is a fraction of the height and t is the signed distance from it. Row 5 of 25
    // with centre -0.1 gives t = 0.3 and f = 0.36; at depth 0.06 each channel loses 2.16 percent.
    const double t = static_cast<double>(i) / n - c;
    const double f = 4 * t * t;
    // Truncation applies to the amount removed, not to the result: a channel of 216 at 2.16
    // percent loses 4.67, cut to 4, leaving 212. Rounding would give 211 and break the exact
    // comparison.
    auto ch = [&](int v) { return v - static_cast<int>(std::trunc(d * f * v)); };
    return RGB(ch(GetRValue(base)), ch(GetGValue(base)), ch(GetBValue(base)));
}

TEST(CaptionBackground, GradientColumnFollowsTheFormula) {
    HBITMAP held = nullptr;
    HDC screen = ColourDc(&held);
    struct Case {
        int height;
        COLORREF base;
        double depth, centre;
    };
    // A centre of -0.1 lies above the strip, so rows only darken downwards. The last case puts it
    // at 0.3 * 48 = row 14.4, so darkening grows both ways from there.
    const Case cases[] = {{25, 0xF8E0D8, 0.06, -0.1}, {25, 0xFFF0E8, 0.035, 0}, {22, 0xF8E0D8, 0.06, -0.1},
                          {48, 0x102030, 0.5, 0.3}};
    for (const Case& c : cases) {
        HBITMAP column = CaptionGradientColumn(screen, c.height, c.base, c.depth, c.centre);
        ASSERT_TRUE(column);
        BITMAP info{};
        GetObject(column, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 1);
        EXPECT_EQ(info.bmHeight, c.height);
        for (int i = 0; i < c.height; ++i)
            EXPECT_EQ(skintest::BitmapPixel(column, 0, i), GradientReference(i, c.height, c.base, c.depth, c.centre))
                << "row " << i << " of " << c.height;
        DeleteObject(column);
    }
    // The worked value: row 0 of 25 keeps the base colour.
    HBITMAP column = CaptionGradientColumn(screen, 25, 0xF8E0D8, 0.06, -0.1);
    // Here t = 0.1 and f = 0.04, so the largest channel, 248, loses 0.595, which truncates to 0.
    // Row 24 has t = 1.06, and its 216 channel drops by 58.
    EXPECT_EQ(skintest::BitmapPixel(column, 0, 0), static_cast<COLORREF>(0xF8E0D8));
    EXPECT_NE(skintest::BitmapPixel(column, 0, 24), static_cast<COLORREF>(0xF8E0D8));
    DeleteObject(column);
    // The DC goes first because a bitmap cannot be deleted while it is selected into one.
    DeleteDC(screen);
    DeleteObject(held);
}

TEST(CaptionBackground, GradientColumnRefusesDepthAndCentreOutOfRange) {
    HDC screen = CreateCompatibleDC(nullptr);
    // Both limits are exclusive: depth must lie strictly between 0 and 1, and centre strictly
    // between -0.5 and 0.5. The first three pairs break the depth rule, the rest the centre rule.
    const double refused[][2] = {{0, 0}, {1, 0}, {-0.1, 0}, {0.06, -0.5}, {0.06, 0.5}, {0.06, 0.7}};
    for (const auto& r : refused)
        EXPECT_EQ(CaptionGradientColumn(screen, 25, 0xF8E0D8, r[0], r[1]), nullptr) << r[0] << " " << r[1];
    DeleteDC(screen);
}

TEST(CaptionBackground, GradientIsBuiltOncePerHeight) {
    CCaptionBk bk;
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(200, 60, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem, target);
    CDC* dc = CDC::FromHandle(mem);
    struct Step {
        int height;
        int builds;
    };
    // Two draws at 25, a minimised strip of 18, back to 25.
    const Step steps[] = {{25, 1}, {25, 1}, {18, 2}, {18, 2}, {25, 3}};
    for (const Step& s : steps) {
        bk.DrawBkRect(dc, RECT{0, 0, 200, s.height}, TRUE);
        EXPECT_EQ(bk.BuildCount(), s.builds) << s.height;
    }
    // Active and inactive columns differ; the strip shows the chosen one at every column.
    bk.DrawBkRect(dc, RECT{0, 0, 200, 25}, TRUE);
    const COLORREF active_row5 = GetPixel(mem, 150, 5);
    // Row 5 is far enough down for the gradient to show, unlike row 0, which equals the base
    // colour. The probes at x = 0 and 199 cover both ends of the 200-pixel strip.
    EXPECT_EQ(active_row5, GradientReference(5, 25, 0xF8E0D8, 0.06, -0.1));
    EXPECT_EQ(GetPixel(mem, 0, 5), active_row5);
    EXPECT_EQ(GetPixel(mem, 199, 5), active_row5);
    bk.DrawBkRect(dc, RECT{0, 0, 200, 25}, FALSE);
    EXPECT_EQ(GetPixel(mem, 150, 5), GradientReference(5, 25, 0xFFF0E8, 0.035, 0));
    // Restoring the old bitmap releases target so that it can be deleted before the DC.
    SelectObject(mem, old);
    DeleteObject(target);
    DeleteDC(mem);
}

TEST(CaptionBackground, TiledPaintersStretchToTheStripAndIgnoreActivation) {
    struct Case {
        int theme;
        int caption_height;
    };
    const Case cases[] = {{0, 25}, {1, 22}, {2, 24}, {3, 24}, {7, 25}};
    for (const Case& c : cases) {
        int height = 0;
        auto bk = MakeCaptionBk(c.theme, &height);
        EXPECT_EQ(height, c.caption_height) << c.theme;
        ASSERT_EQ(bk->LoadBk(), 1) << c.theme;
        // Themes 0 and 7 are checked only for their caption height and a successful load; the
        // drawing checks below cover the tiled themes.
        if (c.theme != 1 && c.theme != 2 && c.theme != 3)
            continue;
        HDC mem = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateBitmap(100, 40, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(mem, target);
        // The fill is a marker colour that shows which pixels the painter left untouched.
        HBRUSH fill = CreateSolidBrush(0x123456);
        RECT whole{0, 0, 100, 40};
        FillRect(mem, &whole, fill);
        DeleteObject(fill);
        bk->DrawBkRect(CDC::FromHandle(mem), RECT{3, 2, 90, 2 + 30}, TRUE);
        // The strip starts at x = 3, so these probes sit 47 and 16 pixels into it, both on row 10.
        const COLORREF a = GetPixel(mem, 50, 10), tile_edge = GetPixel(mem, 3 + 16, 10);
        EXPECT_EQ(a, tile_edge) << "tiles repeat across the strip, theme " << c.theme;
        // x = 95 lies past the strip's right edge at 90 but inside the 100-pixel bitmap, so a tile
        // spilling over would replace the marker.
        EXPECT_EQ(GetPixel(mem, 95, 10), static_cast<COLORREF>(0x123456)) << "clipped, theme " << c.theme;
        bk->DrawBkRect(CDC::FromHandle(mem), RECT{3, 2, 90, 2 + 30}, FALSE);
        EXPECT_EQ(GetPixel(mem, 50, 10), a) << "inactive draws alike, theme " << c.theme;
        SelectObject(mem, old);
        DeleteObject(target);
        DeleteDC(mem);
    }
}

}  // namespace
