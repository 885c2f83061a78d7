// Images registered by a library: found by id and type in exactly that library, or through the
// resource search when no module is named, decoded by the bitmap and image loaders, and gone
// once the library unregisters.
#include <gtest/gtest.h>

#include <string>

#include "platform/afx/resource_scope.h"
#include "platform/controls/resources.h"
#include "platform/gfx/gdi.h"

namespace {

// A 24-bit bottom-up BMP of w x h pixels, all `rgb` except the top-left pixel `corner`.
std::string ResourceImageBmp(int w, int h, COLORREF rgb, COLORREF corner) {
    const int row = (w * 3 + 3) & ~3;
    const int size = 54 + row * h;
    std::string b(size, '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size), put32(10, 54), put32(14, 40), put32(18, w), put32(22, h);
    b[26] = 1, b[28] = 24;
    put32(34, row * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF c = (x == 0 && y == 0) ? corner : rgb;
            int at = 54 + (h - 1 - y) * row + x * 3;
            b[at] = static_cast<char>(GetBValue(c)), b[at + 1] = static_cast<char>(GetGValue(c));
            b[at + 2] = static_cast<char>(GetRValue(c));
        }
    return b;
}

COLORREF ResourceImagePixel(HBITMAP bm, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

TEST(ResourceImage, LoadsByLibraryAndBySearchUntilUnregistered) {
    HINSTANCE lib = reinterpret_cast<HINSTANCE>(0x5EED0);
    HINSTANCE other = reinterpret_cast<HINSTANCE>(0x5EED8);
    qvp::RegisterResourceImage(lib, "BITMAP", 4711, ResourceImageBmp(8, 4, RGB(10, 200, 30), RGB(255, 0, 255)));
    qvp::AddResourceLibrary(lib);

    struct Case {
        HINSTANCE module;
        UINT id;
        bool found;
    };
    const Case cases[] = {
        {lib, 4711, true},
        {nullptr, 4711, true},  // through the search list
        {other, 4711, false},   // only that library's images
        {lib, 4712, false},
    };
    for (const Case& c : cases) {
        HBITMAP bm = LoadBitmap(c.module, MAKEINTRESOURCE(c.id));
        EXPECT_EQ(bm != nullptr, c.found) << c.id;
        if (!bm)
            continue;
        BITMAP info{};
        GetObject(bm, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 8);
        EXPECT_EQ(info.bmHeight, 4);
        EXPECT_EQ(ResourceImagePixel(bm, 0, 0), RGB(255, 0, 255));
        EXPECT_EQ(ResourceImagePixel(bm, 5, 3), RGB(10, 200, 30));
        DeleteObject(bm);
    }
    // An icon asks for its own type: the bitmap does not answer for it.
    EXPECT_EQ(LoadImage(lib, MAKEINTRESOURCE(4711), IMAGE_ICON, 0, 0, 0), nullptr);
    {
        qvp::ResourceScope scope(lib);
        CBitmap bm;
        EXPECT_TRUE(bm.LoadBitmap(4711));
    }
    qvp::UnregisterResources(lib);
    EXPECT_EQ(LoadBitmap(lib, MAKEINTRESOURCE(4711)), nullptr);
    EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(4711)), nullptr);
}

}  // namespace
