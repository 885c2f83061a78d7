// Device context state: SaveDC/RestoreDC bring back the selected bitmap of a memory DC with the
// other attributes, and a bitmap held by a saved state stays selected in that DC.
#include <gtest/gtest.h>

#include "platform/gfx/tests/draw_canvas.h"

namespace {

COLORREF PixelOf(HDC mem) {
    return GetPixel(mem, 0, 0);
}

HBITMAP Filled(COLORREF c) {
    std::vector<uint32_t> bits(4, 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    return CreateBitmap(2, 2, 1, 32, bits.data());
}

TEST(DrawDC, RestoreDCSelectsTheSavedBitmapAgain) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP red = Filled(RGB(255, 0, 0)), green = Filled(RGB(0, 255, 0)), blue = Filled(RGB(0, 0, 255));
    HGDIOBJ stock = SelectObject(mem, red);
    SetTextColor(mem, RGB(1, 2, 3));
    const int first = SaveDC(mem);
    EXPECT_EQ(SelectObject(mem, green), red);
    SetTextColor(mem, RGB(4, 5, 6));
    const int second = SaveDC(mem);
    EXPECT_EQ(SelectObject(mem, blue), green);
    EXPECT_EQ(PixelOf(mem), RGB(0, 0, 255));

    // Restoring to the second state brings green back; blue is free again.
    EXPECT_TRUE(RestoreDC(mem, -1));
    EXPECT_EQ(GetCurrentObject(mem, OBJ_BITMAP), green);
    EXPECT_EQ(PixelOf(mem), RGB(0, 255, 0));
    EXPECT_EQ(GetTextColor(mem), RGB(4, 5, 6));
    EXPECT_TRUE(DeleteObject(blue)) << "no longer selected anywhere";

    // A bitmap held by a saved state is still selected in this DC: other DCs can't take it and
    // it can't be deleted, but this DC may select it again.
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, red), nullptr);
    EXPECT_FALSE(DeleteObject(red));
    EXPECT_EQ(SelectObject(mem, red), green);
    EXPECT_EQ(SelectObject(mem, green), red);

    // Restoring to the first state drops the second: red is current, green is free.
    EXPECT_TRUE(RestoreDC(mem, first));
    EXPECT_EQ(PixelOf(mem), RGB(255, 0, 0));
    EXPECT_EQ(GetTextColor(mem), RGB(1, 2, 3));
    EXPECT_FALSE(RestoreDC(mem, second)) << "dropped with the state above it";
    EXPECT_NE(SelectObject(other, green), nullptr);
    SelectObject(other, stock);
    DeleteDC(other);
    EXPECT_TRUE(DeleteObject(green));

    // Deleting a DC with saved states frees every bitmap they held.
    SaveDC(mem);
    SelectObject(mem, stock);
    EXPECT_FALSE(DeleteObject(red));
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_TRUE(DeleteObject(red));
}

TEST(DrawDC, RestoreDCRetargetsDrawing) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP a = Filled(RGB(255, 255, 255)), b = Filled(RGB(255, 255, 255));
    HGDIOBJ stock = SelectObject(mem, a);
    SaveDC(mem);
    SelectObject(mem, b);
    RestoreDC(mem, -1);
    // Drawing after the restore lands in the restored bitmap, not the one selected before.
    SetPixel(mem, 1, 1, RGB(0, 0, 0));
    SelectObject(mem, b);
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(255, 255, 255));
    SelectObject(mem, a);
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 0, 0));
    SelectObject(mem, stock);
    DeleteDC(mem);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(DrawDC, ScopedSelectObjectPutsThePreviousObjectBack) {
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP red = Filled(RGB(255, 0, 0)), green = Filled(RGB(0, 255, 0));
    HGDIOBJ stock = SelectObject(mem, red);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(9, 9, 9));
    const HGDIOBJ stockPen = GetCurrentObject(mem, OBJ_PEN);
    {
        ScopedSelectObject bitmap(mem, green);
        ScopedSelectObject selectedPen(mem, pen);
        EXPECT_EQ(bitmap.previous(), red);
        EXPECT_EQ(GetCurrentObject(mem, OBJ_PEN), pen);
        EXPECT_EQ(PixelOf(mem), RGB(0, 255, 0));
    }
    EXPECT_EQ(GetCurrentObject(mem, OBJ_PEN), stockPen);
    EXPECT_EQ(PixelOf(mem), RGB(255, 0, 0));
    {
        ScopedSelectObject none(mem, nullptr);  // a failed selection puts nothing back
        EXPECT_EQ(none.previous(), nullptr);
    }
    EXPECT_EQ(PixelOf(mem), RGB(255, 0, 0));
    SelectObject(mem, stock);
    DeleteDC(mem);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(red), static_cast<HGDIOBJ>(green), static_cast<HGDIOBJ>(pen)}) {
        EXPECT_TRUE(DeleteObject(o));
    }
}

TEST(DrawDC, ScopedSaveDCRestoresObjectsAndAttributes) {
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    HBITMAP red = Filled(RGB(255, 0, 0)), blue = Filled(RGB(0, 0, 255));
    HGDIOBJ stock = SelectObject(dc, red);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    {
        ScopedSaveDC saved(dc);
        SelectObject(dc, blue);
        SetTextColor(dc, RGB(7, 8, 9));
        SetBkMode(dc, TRANSPARENT);
        EXPECT_EQ(PixelOf(dc), RGB(0, 0, 255));
    }
    EXPECT_EQ(PixelOf(dc), RGB(255, 0, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    SelectObject(dc, stock);
    dc.DeleteDC();
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(blue));
}

}  // namespace

// A restore brings back the clip that was saved, whether or not the state in between changed it,
// and drawing after a restore that changed nothing still reaches the DC.
TEST(DrawDC, RestoreDCBringsBackTheSavedClip) {
    struct Case {
        const char* name;
        void (*before)(HDC);
        void (*between)(HDC);
        bool filled_corner, filled_middle;
    };
    const Case cases[] = {
        {"clip set after the save", [](HDC) {}, [](HDC dc) { IntersectClipRect(dc, 10, 10, 20, 20); }, true, true},
        {"clip kept through the save", [](HDC dc) { IntersectClipRect(dc, 10, 10, 20, 20); }, [](HDC) {}, false,
         true},
        {"clip path after the save", [](HDC) {},
         [](HDC dc) {
             BeginPath(dc);
             Rectangle(dc, 10, 10, 20, 20);
             EndPath(dc);
             SelectClipPath(dc, RGN_COPY);
         },
         true, true},
        {"clip removed after the save", [](HDC dc) { IntersectClipRect(dc, 10, 10, 20, 20); },
         [](HDC dc) { SelectClipRgn(dc, nullptr); }, false, true},
    };
    for (const Case& c : cases) {
        Canvas cv(32, 32);
        c.before(cv.dc);
        const int saved = SaveDC(cv.dc);
        c.between(cv.dc);
        SetPixel(cv.dc, 15, 15, RGB(1, 2, 3));  // draws under the inner state
        ASSERT_TRUE(RestoreDC(cv.dc, saved)) << c.name;
        RECT all = {0, 0, 32, 32};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(cv.dc, &all, red);
        DeleteObject(red);
        EXPECT_EQ(cv.At(2, 2) == RGB(255, 0, 0), c.filled_corner) << c.name;
        EXPECT_EQ(cv.At(15, 15) == RGB(255, 0, 0), c.filled_middle) << c.name;
    }
}
