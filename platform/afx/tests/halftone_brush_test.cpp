// The half-tone brush: one shared pattern brush whose PATINVERT leaves a checker and restores
// the pixels when painted twice.
#include <gtest/gtest.h>

#include <vector>

#include "platform/afx/halftone_brush.h"

namespace {

// Checks that the half-tone brush is a single shared object and that painting with it by PATINVERT
// can be undone by painting again. StripedCanvas supplies a memory bitmap with stripes in two
// colours; the test copies its pixels, paints a band and compares against the copy, so it detects
// changed pixels without expecting particular colours.
struct StripedCanvas {
    static constexpr int kSize = 32;
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    StripedCanvas() {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kSize, kSize, 1, 32, nullptr);
        old = dc.SelectObject(&bitmap);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                dc.SetPixel(x, y, (x / 5) % 2 ? RGB(200, 40, 10) : RGB(10, 90, 220));
    }
    ~StripedCanvas() { dc.SelectObject(old); }
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                out.push_back(dc.GetPixel(x, y));
        return out;
    }
};

TEST(HalftoneBrush, IsOneSharedPatternBrush) {
    CBrush* brush = AfxGetHalftoneBrush();
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(AfxGetHalftoneBrush(), brush);
    LOGBRUSH lb{};
    ASSERT_GT(brush->GetLogBrush(&lb), 0);
    EXPECT_EQ(lb.lbStyle, BS_PATTERN);
}

TEST(HalftoneBrush, InvertsACheckerAndRestoresThePixelsWhenPaintedTwice) {
    StripedCanvas canvas;
    const auto before = canvas.Pixels();
    CBrush* previous = canvas.dc.SelectObject(AfxGetHalftoneBrush());
    // The band covers x 2 to 21 and y 3 to 11, which are the bounds of the loops below.
    canvas.dc.PatBlt(2, 3, 20, 9, PATINVERT);
    // Inside the band every other pixel is inverted, in a checker; outside nothing changes.
    for (int y = 3; y < 12; ++y) {
        for (int x = 2; x < 22; ++x) {
            // `before` is stored row by row, so pixel (5, 12) is at 12 * 32 + 5 = 389.
            const bool inverted = canvas.dc.GetPixel(x, y) != before[y * StripedCanvas::kSize + x];
            const bool right_inverted = canvas.dc.GetPixel(x + 1, y) != before[y * StripedCanvas::kSize + x + 1];
            // At x = 21 the right neighbour lies outside the band, so the pair is not compared.
            if (x + 1 < 22) {
                EXPECT_NE(inverted, right_inverted) << x << "," << y;
            }
            if (y + 1 < 12) {
                const bool below_inverted =
                    canvas.dc.GetPixel(x, y + 1) != before[(y + 1) * StripedCanvas::kSize + x];
                EXPECT_NE(inverted, below_inverted) << x << "," << y;
            }
        }
    }
    // These two pixels touch the band from outside, one at its left edge and one below it.
    EXPECT_EQ(canvas.dc.GetPixel(1, 3), before[3 * StripedCanvas::kSize + 1]);
    EXPECT_EQ(canvas.dc.GetPixel(5, 12), before[12 * StripedCanvas::kSize + 5]);
    canvas.dc.PatBlt(2, 3, 20, 9, PATINVERT);
    EXPECT_EQ(canvas.Pixels(), before);
    // The brush is shared by the process, so it must not stay selected in a canvas that is about
    // to go.
    canvas.dc.SelectObject(previous);
}

}  // namespace
