// Pictures and image lists: files decoded through gdk-pixbuf (PNG, BMP, JPEG, ICO, GIF frames),
// masked cells drawn transparent or blended, icons and cursors; and one review picture of the
// whole drawing layer under artifacts/.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/gfx/tests/draw_canvas.h"

namespace {

// Builds small pictures with cairo, with gdk-pixbuf's encoders or byte by byte, loads them through
// the drawing layer and compares single pixels on a Canvas. Files go to the test temp directory
// with the process id in their names, so parallel runs keep apart, and the tests unlink them when
// done. Bitmaps that only need to be looked at pass through Shown, which copies them onto a canvas
// and leaves ownership with the caller. The last test leaves a picture for the eye and checks only
// that something was drawn.
std::string TempPng(const char* name, int w, int h, void (*paint)(cairo_t*)) {
    std::string path = std::string(testing::TempDir()) + "/" + name + std::to_string(getpid()) + ".png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
}

// Two 8x8 cells: magenta background (the key) with a green square, then a red one.
void TwoCells(cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 2, 2, 4, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    // The second cell starts at x = 8, so this is the same 2..6 square within its cell.
    cairo_rectangle(cr, 10, 2, 4, 4);
    cairo_fill(cr);
}

std::string TempPath(const std::string& name) {
    return std::string(testing::TempDir()) + "/" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // loader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep whitespace and zero bytes. A file that can't be opened gives an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A pixbuf painted by `paint(x, y)` answering 0xAARRGGBB.
template <class Paint>
GdkPixbuf* MakePixbuf(int w, int h, bool alpha, Paint&& paint) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h);
    // Rows may be padded and a pixel has three or four bytes, so both steps are asked for, not
    // worked out from w.
    const int n = gdk_pixbuf_get_n_channels(pb), rs = gdk_pixbuf_get_rowstride(pb);
    guchar* d = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = paint(x, y);
            guchar* p = d + y * rs + x * n;
            // gdk-pixbuf stores bytes in the order red, green, blue, alpha on any machine:
            // 0xFFFF0000 becomes FF 00 00 FF.
            p[0] = (v >> 16) & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = v & 0xFF;
            if (alpha)
                p[3] = v >> 24;
        }
    return pb;
}

// Saves through gdk-pixbuf's own encoder; `keys`/`values` are its options (NULL-terminated).
std::string SavePixbuf(GdkPixbuf* pb, const std::string& name, const char* type, char** keys = nullptr,
                       char** values = nullptr) {
    const std::string path = TempPath(name);
    GError* err = nullptr;
    const gboolean ok = gdk_pixbuf_savev(pb, path.c_str(), type, keys, values, &err);
    if (err) {
        ADD_FAILURE() << type << ": " << err->message;
        g_error_free(err);
    }
    // Takes over the caller's reference, on failure too, so a MakePixbuf result can be passed
    // straight in. The empty path returned on failure is what callers can test for.
    g_object_unref(pb);
    return ok ? path : std::string();
}

// Compares each channel by itself: with a tolerance of 40, a red of 220 passes for 255 and 210
// doesn't.
bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// Copies a bitmap onto a canvas and answers a pixel of it.
struct Shown {
    Canvas cv;
    explicit Shown(HBITMAP bm, int w, int h) : cv(w, h) {
        HDC mem = CreateCompatibleDC(cv.dc);
        HGDIOBJ old = SelectObject(mem, bm);
        BitBlt(cv.dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before that DC goes, so the caller can delete it or
        // select it elsewhere afterwards.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
};

// A 3x2 24-bit BMP written by hand: rows bottom-up, blue-green-red, padded to four bytes.
std::string TinyBmp() {
    // The n low bytes of v, lowest first, as BMP fields are stored: le(54, 4) gives 36 00 00 00.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const char rows[2][12] = {
        // bottom row: blue, green, white, padding
        {'\xFF', 0, 0, 0, '\xFF', 0, '\xFF', '\xFF', '\xFF', 0, 0, 0},
        // top row: red, black, grey, padding
        {0, 0, '\xFF', 0, 0, 0, '\x80', '\x80', '\x80', 0, 0, 0},
    };
    // The length is given because the rows contain zero bytes, which would end a C string early.
    std::string pixels(rows[0], 12);
    pixels.append(rows[1], 12);
    // File size 78 and pixel offset 54: a 14-byte file header, a 40-byte info header and two
    // 12-byte rows.
    std::string s = "BM" + le(14 + 40 + 24, 4) + le(0, 4) + le(14 + 40, 4);
    // The positive height of 2 is what marks the rows as bottom-up. One plane, 24 bits a pixel and
    // no compression follow it.
    s += le(40, 4) + le(3, 4) + le(2, 4) + le(1, 2) + le(24, 2) + le(0, 4) + le(24, 4) + le(2835, 4) +
         le(2835, 4) + le(0, 4) + le(0, 4);
    return s + pixels;
}

// The probes at x = 2 and x = 13 stay clear of the colour edge at x = 8, where lossy encoding
// blurs most. The lossless formats have a tolerance of 0 and must match exactly.
TEST(DrawImage, EachFormatDecodesToItsPixels) {
    // Left half red, right half blue, 16x8; JPEG is lossy, so colours are compared loosely.
    auto halves = [](int x, int) -> uint32_t { return x < 8 ? 0xFFFF0000u : 0xFF0000FFu; };
    // The pictures are encoded while this array is initialised; an encoder that fails leaves an
    // empty path for the loop to catch.
    struct Case {
        const char* name;
        std::string path;
        int w, h;
        int tolerance;
        POINT probes[2];
        COLORREF colours[2];
    } cases[] = {
        {"png",
         SavePixbuf(MakePixbuf(16, 8, true, halves), "f.png", "png"),
         16,
         8,
         0,
         {{2, 2}, {13, 5}},
         {RGB(255, 0, 0), RGB(0, 0, 255)}},
        {"jpeg",
         SavePixbuf(MakePixbuf(16, 8, false, halves), "f.jpg", "jpeg"),
         16,
         8,
         40,
         {{2, 2}, {13, 5}},
         {RGB(255, 0, 0), RGB(0, 0, 255)}},
        {"ico",
         SavePixbuf(MakePixbuf(16, 8, true, halves), "f.ico", "ico"),
         16,
         8,
         0,
         {{2, 2}, {13, 5}},
         {RGB(255, 0, 0), RGB(0, 0, 255)}},
        {"bmp by hand", TempPath("tiny.bmp"), 3, 2, 0, {{0, 0}, {1, 1}}, {RGB(255, 0, 0), RGB(0, 255, 0)}},
        {"bmp by gdk-pixbuf",
         SavePixbuf(MakePixbuf(16, 8, false, halves), "f.bmp", "bmp"),
         16,
         8,
         0,
         {{2, 2}, {13, 5}},
         {RGB(255, 0, 0), RGB(0, 0, 255)}},
    };
    // The hand-made case only names its path, so the file has to be written before the loop reads
    // it.
    WriteFile(TempPath("tiny.bmp"), TinyBmp());
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty()) << c.name;
        // From a file, and from the same bytes in memory (library resources).
        HBITMAP loaded[2] = {
            static_cast<HBITMAP>(LoadImage(nullptr, c.path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)),
            qvp::CreateBitmapFromImageData(ReadFile(c.path))};
        // Both routes must give the same size and pixels, so one set of checks serves the two
        // bitmaps.
        for (HBITMAP bm : loaded) {
            ASSERT_NE(bm, nullptr) << c.name;
            BITMAP info;
            ASSERT_TRUE(GetObject(bm, sizeof info, &info));
            EXPECT_EQ(info.bmWidth, c.w) << c.name;
            EXPECT_EQ(info.bmHeight, c.h) << c.name;
            Shown shown(bm, c.w, c.h);
            for (int i = 0; i < 2; ++i) {
                const COLORREF got = shown.cv.At(c.probes[i].x, c.probes[i].y);
                EXPECT_TRUE(Near(got, c.colours[i], c.tolerance))
                    << c.name << " at " << c.probes[i].x << "," << c.probes[i].y << ": " << std::hex << got;
            }
            DeleteObject(bm);
        }
        unlink(c.path.c_str());
    }
    // The grey pixel is in the second stored row, so it shows at y = 0 only if the decoder turns
    // the rows over.
    Shown bmp(qvp::CreateBitmapFromImageData(TinyBmp()), 3, 2);
    EXPECT_EQ(bmp.cv.At(2, 0), RGB(128, 128, 128)) << "rows are stored bottom-up";
    EXPECT_EQ(bmp.cv.At(2, 1), RGB(255, 255, 255));
    // The right signature alone isn't enough: data without a usable header gives null.
    EXPECT_EQ(qvp::CreateBitmapFromImageData("BM not a picture"), nullptr);
}

// GIF codes of `bits` bits, packed from the low bit up.
std::string PackCodes(const std::vector<int>& codes, int bits) {
    std::string out;
    uint32_t acc = 0;
    int n = 0;
    for (int c : codes) {
        // The new code goes above the bits still waiting. With three-bit codes 4, 0, 4 the
        // accumulator is 0x104: byte 04 goes out and one bit stays for the next.
        acc |= static_cast<uint32_t>(c) << n;
        n += bits;
        while (n >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8, n -= 8;
        }
    }
    // Leftover bits fill the low end of a last byte, with zeros above them. Codes 4, 1, 5 make
    // nine bits, hence the two bytes 4C 01.
    if (n > 0)
        out += static_cast<char>(acc & 0xFF);
    return out;
}

// A frame of the two-bit GIF below: graphic control (delay in 1/100 s) and one image whose
// pixels are literal codes, with a clear code every two so the code width stays three bits.
std::string GifFrame(int delay_cs, int left, int top, int w, int h, int colour) {
    std::string f = "\x21\xF9\x04\x04";  // keep the previous frame under this one
    // GIF numbers are stored low byte first, so a delay of 10 is 0A 00.
    f += static_cast<char>(delay_cs & 0xFF), f += static_cast<char>(delay_cs >> 8);
    // Built with an explicit length, since a plain literal of zero bytes would append nothing.
    f += std::string("\x00\x00", 2);
    f += '\x2C';
    for (int v : {left, top, w, h})
        f += static_cast<char>(v & 0xFF), f += static_cast<char>(v >> 8);
    // No flags: the image has no colour table of its own and isn't interlaced.
    f += '\0';
    std::vector<int> codes;
    for (int i = 0; i < w * h; ++i) {
        // Colours take codes 0 to 3, clear is 4 and end is 5, so new table entries start at 6. Two
        // literals after a clear add just one entry, and the table never reaches the size at which
        // codes grow to four bits.
        if (i % 2 == 0)
            codes.push_back(4);  // clear
        codes.push_back(colour);
    }
    codes.push_back(5);  // end of information
    const std::string data = PackCodes(codes, 3);
    // The minimum code size of 2 makes the first codes three bits wide, matching the width given
    // to PackCodes.
    f += '\x02';
    // A data block's length is a single byte, so the packed data must stay within 255 bytes. For
    // the 2x2 frame it is 3: 04 08 14. The zero after the data ends the block list.
    f += static_cast<char>(data.size());
    return f + data + '\0';
}

// A looping 2x2 animation: red for 100 ms, then a blue pixel at (1,1) over it for 200 ms.
std::string TwoFrameGif() {
    std::string g = "GIF89a";
    // A 2x2 screen; the low three bits of 0x91 are 1, which announces a shared table of 2^(1+1) =
    // 4 colours.
    g += std::string("\x02\x00\x02\x00\x91\x00\x00", 7);
    g += std::string("\xFF\x00\x00\x00\x00\xFF\x00\xFF\x00\x00\x00\x00", 12);  // red, blue, green, black
    // A loop count of zero repeats without end, so the loader has to stop by itself after one
    // round.
    g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    g += GifFrame(10, 0, 0, 2, 2, 0);
    g += GifFrame(20, 1, 1, 1, 1, 1);
    return g + '\x3B';
}

TEST(DrawImage, GifFramesComeComposedWithTheirDelays) {
    const std::string path = TempPath("anim.gif");
    WriteFile(path, TwoFrameGif());
    std::vector<qvp::AnimationFrame> frames;
    ASSERT_TRUE(qvp::LoadAnimationFrames(path, &frames));
    ASSERT_EQ(frames.size(), 2u) << "one loop of the animation";
    EXPECT_EQ(frames[0].delay_ms, 100);
    EXPECT_EQ(frames[1].delay_ms, 200);
    // Each canvas keeps its own copy of the pixels, and the frame bitmaps stay ours to delete
    // below.
    Shown first(frames[0].bitmap, 2, 2), second(frames[1].bitmap, 2, 2);
    EXPECT_EQ(first.cv.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(second.cv.At(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(second.cv.At(0, 0), RGB(255, 0, 0)) << "the second frame is drawn over the first";
    for (auto& f : frames)
        EXPECT_TRUE(DeleteObject(f.bitmap));
    // A still picture is one frame shown for ever; a missing file is no frames.
    const std::string still =
        SavePixbuf(MakePixbuf(4, 4, false, [](int, int) { return 0xFF00FF00u; }), "still.png", "png");
    // Reuses the vector that still holds two old frames; a count of one shows that they were
    // replaced, not added to.
    ASSERT_TRUE(qvp::LoadAnimationFrames(still, &frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].delay_ms, 0);
    // Deleted while the handle is still known, because the failing load below empties the vector.
    DeleteObject(frames[0].bitmap);
    EXPECT_FALSE(qvp::LoadAnimationFrames(TempPath("missing.gif"), &frames));
    EXPECT_TRUE(frames.empty());
    unlink(path.c_str());
    unlink(still.c_str());
}

// 16x16: transparent, with an opaque red square from (4,4) to (12,12).
uint32_t RedSquare(int x, int y) {
    // The upper bounds are exclusive, so the square covers pixels 4 to 11 each way. Outside it
    // both alpha and colour are zero.
    return x >= 4 && x < 12 && y >= 4 && y < 12 ? 0xFFFF0000u : 0x00000000u;
}

TEST(DrawImage, IconsDrawThroughTheirTransparency) {
    const std::string path = SavePixbuf(MakePixbuf(16, 16, true, RedSquare), "square.ico", "ico");
    auto icon = static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    Canvas cv(40, 20, RGB(0, 0, 200));
    EXPECT_TRUE(DrawIcon(cv.dc, 0, 0, icon));
    EXPECT_EQ(cv.At(1, 1), RGB(0, 0, 200)) << "transparent pixels leave the background";
    EXPECT_EQ(cv.At(8, 8), RGB(255, 0, 0));
    // Stretched to 8x8 at (20,0): the square now covers (22,2)..(26,6).
    EXPECT_TRUE(DrawIconEx(cv.dc, 20, 0, icon, 8, 8, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(cv.At(24, 4), RGB(255, 0, 0));
    // x = 28 is just past the 8-pixel width. Drawn at its own size, the icon would put red there,
    // from its pixel (8, 4).
    EXPECT_EQ(cv.At(28, 4), RGB(0, 0, 200)) << "drawn within the given size";
    // The icon's parts: a mask that is white where it is transparent, and its colours.
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    Shown mask(info.hbmMask, 16, 16), colour(info.hbmColor, 16, 16);
    // White in the mask keeps the destination and black lets the colour through, the usual GDI
    // meaning of an icon mask.
    EXPECT_EQ(mask.cv.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(mask.cv.At(8, 8), RGB(0, 0, 0));
    EXPECT_EQ(colour.cv.At(8, 8), RGB(255, 0, 0));
    // ... which make the same icon again.
    HICON again = CreateIconIndirect(&info);
    ASSERT_NE(again, nullptr);
    // Clears the first icon away; its red square would otherwise satisfy the checks on the rebuilt
    // one.
    cv.Fill(RGB(0, 0, 200));
    DrawIcon(cv.dc, 0, 0, again);
    EXPECT_EQ(cv.At(1, 1), RGB(0, 0, 200));
    EXPECT_EQ(cv.At(8, 8), RGB(255, 0, 0));
    // GetIconInfo gives the caller its own two bitmaps, and destroying the icon doesn't release
    // them.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    EXPECT_TRUE(DestroyIcon(again));
    EXPECT_TRUE(DestroyIcon(icon));
    // Asked for at another size, the picture is scaled when loaded.
    auto big = static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
    ASSERT_NE(big, nullptr);
    cv.Fill(RGB(0, 0, 200));
    DrawIcon(cv.dc, 0, 0, big);
    // At twice the size the square covers 8 to 24. (20, 16) is red only if the scaling happened,
    // and (26, 16) lies outside the square.
    EXPECT_EQ(cv.At(20, 16), RGB(255, 0, 0));
    EXPECT_EQ(cv.At(26, 16), RGB(0, 0, 200));
    DestroyIcon(big);
    EXPECT_EQ(LoadImage(nullptr, TempPath("missing.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE),
              nullptr);
    unlink(path.c_str());
}

TEST(DrawImage, CursorsKeepTheirHotspotAndStockCursorsTheirId) {
    // Writable arrays, because the encoder takes its options as char**, which string literals
    // can't be passed as.
    char x_hot[] = "x_hot", y_hot[] = "y_hot", three[] = "3", five[] = "5";
    char* keys[] = {x_hot, y_hot, nullptr};
    char* values[] = {three, five, nullptr};
    const std::string path =
        SavePixbuf(MakePixbuf(16, 16, true, RedSquare), "arrow.cur", "ico", keys, values);
    auto cursor = static_cast<HCURSOR>(LoadImage(nullptr, path.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(cursor, nullptr);
    const POINT hot = qvp::GetCursorHotspot(cursor);
    EXPECT_EQ(hot.x, 3);
    EXPECT_EQ(hot.y, 5);
    // Zero tells a cursor loaded from a file from a stock one.
    EXPECT_EQ(qvp::GetCursorStockId(cursor), 0u);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon) << "a hotspot makes it a cursor";
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    EXPECT_TRUE(DestroyCursor(cursor));
    unlink(path.c_str());

    struct Case {
        LPCSTR id;
        uintptr_t value;
    } stock[] = {{IDC_ARROW, 32512}, {IDC_IBEAM, 32513}, {IDC_SIZEWE, 32644}, {IDC_HAND, 32649}};
    for (const Case& c : stock) {
        HCURSOR a = LoadCursor(nullptr, c.id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(qvp::GetCursorStockId(a), c.value);
        EXPECT_EQ(LoadCursor(nullptr, c.id), a) << "stock cursors are shared";
        // Destroying a shared cursor reports success but must leave the handle usable, as the next
        // line checks.
        EXPECT_TRUE(DestroyCursor(a));
        EXPECT_EQ(qvp::GetCursorStockId(a), c.value) << "and outlive DestroyCursor";
    }
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_IBEAM));
    EXPECT_NE(qvp::GetIconSurface(LoadIcon(nullptr, IDI_APPLICATION)), nullptr);
}

TEST(DrawImage, BitmapsLoadFromFilesWithTheirSizeAndPixels) {
    const std::string path = TempPng("cells", 16, 8, TwoCells);
    auto bm = static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bm, nullptr);
    BITMAP info;
    ASSERT_TRUE(GetObject(bm, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 8);
    Canvas cv(16, 8);
    HDC mem = CreateCompatibleDC(cv.dc);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(cv.dc, 0, 0, 16, 8, mem, 0, 0, SRCCOPY);
    // A plain bitmap has no key colour, so the magenta is copied like any other pixel.
    EXPECT_EQ(cv.At(0, 0), RGB(255, 0, 255));
    EXPECT_EQ(cv.At(3, 3), RGB(0, 255, 0));
    // Puts the old bitmap back first, since one that is still selected in a DC can't be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    EXPECT_EQ(LoadImage(nullptr, "/nonexistent/x.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    unlink(path.c_str());
}

TEST(DrawImage, ImageListCellsDrawWithTheirMask) {
    const std::string path = TempPng("list", 16, 8, TwoCells);
    auto bm = static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bm, nullptr);
    CImageList list;
    ASSERT_TRUE(list.Create(8, 8, ILC_COLOR32 | ILC_MASK, 2, 4));
    CBitmap cb;
    // The wrapper owns the bitmap from here and deletes it when it goes out of scope, so there is
    // no DeleteObject below.
    cb.Attach(bm);
    // The 16-pixel bitmap is cut into 8-pixel cells: one call adds two images and answers the
    // index of the first. Pixels of the given magenta become the mask.
    EXPECT_EQ(list.Add(&cb, RGB(255, 0, 255)), 0);
    EXPECT_EQ(list.GetImageCount(), 2);
    Canvas cv(20, 10, RGB(0, 0, 200));
    CDC dc;
    dc.Attach(cv.dc);
    list.Draw(&dc, 1, CPoint(0, 0), ILD_TRANSPARENT);
    EXPECT_EQ(cv.At(0, 0), RGB(0, 0, 200)) << "key colour is transparent";
    EXPECT_EQ(cv.At(3, 3), RGB(255, 0, 0));
    // Drawn at x = 10, so (13, 3) on the canvas is the cell's (3, 3), inside its green square, and
    // (10, 0) is masked background.
    list.Draw(&dc, 0, CPoint(10, 0), ILD_BLEND50);
    EXPECT_NE(cv.At(13, 3), RGB(0, 255, 0)) << "blended towards the selection colour";
    EXPECT_EQ(cv.At(10, 0), RGB(0, 0, 200));
    EXPECT_FALSE(list.Draw(&dc, 2, CPoint(0, 0), ILD_NORMAL)) << "index out of range";
    // The DC belongs to the canvas. Letting go of it here keeps the wrapper's destructor from
    // deleting it first.
    dc.Detach();
    unlink(path.c_str());
}

TEST(DrawImage, BlendedImagesMixWithTheForegroundColour) {
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32, 1, 1);
    std::vector<uint32_t> green(16, 0xFF00FF00u);
    HBITMAP bm = CreateBitmap(4, 4, 1, 32, green.data());
    ASSERT_EQ(ImageList_Add(list, bm, nullptr), 0);
    const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    // The halfway colour of each channel: green with (200, 200, 200) gives (100, 227, 100).
    auto mix = [](COLORREF a, COLORREF b) {
        return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
                   (GetBValue(a) + GetBValue(b)) / 2);
    };
    const struct {
        const char* name;
        COLORREF fg;
        COLORREF expected;
    } cases[] = {
        {"default: the selection colour", CLR_DEFAULT, mix(RGB(0, 255, 0), hl)},
        {"a colour of its own, as greyed buttons ask", RGB(200, 200, 200), mix(RGB(0, 255, 0), RGB(200, 200, 200))},
        {"none: the destination shows through", CLR_NONE, mix(RGB(0, 255, 0), RGB(0, 0, 200))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas for each case, so no mix starts from the result of the one before.
        Canvas cv(4, 4, RGB(0, 0, 200));
        // Zero width and height mean the image's own size. The first CLR_NONE is the background
        // colour; the case's colour is the one blended in.
        ImageList_DrawEx(list, 0, cv.dc, 0, 0, 0, 0, CLR_NONE, c.fg, ILD_TRANSPARENT | ILD_BLEND50);
        const COLORREF got = cv.At(1, 1);
        // Allows two steps a channel for rounding in the blend.
        EXPECT_NEAR(GetRValue(got), GetRValue(c.expected), 2);
        EXPECT_NEAR(GetGValue(got), GetGValue(c.expected), 2);
        EXPECT_NEAR(GetBValue(got), GetBValue(c.expected), 2);
    }
    DeleteObject(bm);
    ImageList_Destroy(list);
}

// One picture of most of the layer, for review (artifacts/draw_review.png).
TEST(DrawImage, ReviewPicture) {
    Canvas cv(360, 240, RGB(236, 233, 216));
    CDC dc;
    dc.Attach(cv.dc);
    CFont font;
    // The size is in tenths of a point, so this is 9 points.
    font.CreatePointFont(90, "宋体");
    CFont* old_font = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    const UINT aligns[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    for (int i = 0; i < 3; ++i) {
        CRect r(10, 10 + i * 22, 170, 30 + i * 22);
        dc.Draw3dRect(&r, RGB(255, 255, 255), RGB(128, 128, 128));
        // Text goes inside the border, with a pixel of air, as a bordered cell draws it.
        CRect cell = r;
        cell.DeflateRect(2, 1);
        dc.DrawText("上证指数 3,281.50 +1.2%", &cell, aligns[i] | DT_SINGLELINE | DT_VCENTER);
    }
    CRect wrap(10, 80, 110, 140);
    dc.FillSolidRect(&wrap, RGB(255, 255, 255));
    dc.DrawText(std::string("深证成指 Shenzhen Component 创业板指数"), &wrap, DT_WORDBREAK);
    CRect ell(10, 145, 100, 165);
    dc.FillSolidRect(&ell, RGB(255, 255, 225));
    dc.DrawText(std::string("沪深300指数期货合约"), &ell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    // Pie like the chart window: three slices, white outlines.
    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* old_pen = dc.SelectObject(&white);
    // A COLORREF written as a number has blue on top and red in the low byte: 0x0000C8 is a red of
    // 200.
    const COLORREF colours[3] = {0x0000C8, 0x00C800, 0x646464};
    // Points on the rim of a circle centred at (240, 60): right, top, left, right. Arcs run
    // anticlockwise, so the slices are two upper quarters and the lower half, each starting where
    // the last ended.
    const POINT ends[4] = {{300, 60}, {240, 0}, {180, 60}, {300, 60}};
    for (int i = 0; i < 3; ++i) {
        CBrush b(colours[i]);
        CBrush* ob = dc.SelectObject(&b);
        dc.Pie(180, 0, 300, 120, ends[i].x, ends[i].y, ends[i + 1].x, ends[i + 1].y);
        // The old brush goes back before b is destroyed at the end of the pass, so the DC isn't
        // left with a deleted one.
        dc.SelectObject(ob);
    }
    dc.SelectObject(old_pen);
    TRIVERTEX v[2];
    // Gradient channels have 16 bits, with the 8-bit value in the high byte: 0xC000 stands for a
    // blue of 192.
    v[0].x = 180, v[0].y = 130, v[0].Red = 0x2000, v[0].Green = 0x4000, v[0].Blue = 0xC000;
    v[1].x = 350, v[1].y = 150, v[1].Red = 0xE000, v[1].Green = 0xF000, v[1].Blue = 0xFF00;
    // Indexes into v: the first vertex is the upper left corner, the second the lower right.
    GRADIENT_RECT g{0, 1};
    dc.GradientFill(v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    CBrush none;
    // With a null brush the rounded rectangle below is an outline only, and the background stays
    // inside it.
    none.CreateStockObject(NULL_BRUSH);
    CBrush* ob = dc.SelectObject(&none);
    CPen blue(PS_SOLID, 1, RGB(0, 0, 160));
    old_pen = dc.SelectObject(&blue);
    dc.RoundRect(180, 160, 260, 185, 5, 5);
    dc.SetTextColor(RGB(0, 0, 160));
    CRect inside(180, 160, 260, 185);
    dc.DrawText(std::string("&Buy 买入"), &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Dash and gap lengths in turn: a dash of zero, then a gap of two.
    const DWORD dots[2] = {0, 2};
    LOGBRUSH lb;
    lb.lbColor = RGB(255, 0, 0);
    CPen dotted(PS_GEOMETRIC | PS_USERSTYLE, 1, &lb, 2, dots);
    // The return value is dropped on purpose: old_pen already holds the pen to put back, and
    // taking this one would replace it with the blue pen.
    dc.SelectObject(&dotted);
    dc.MoveTo(180, 195);
    dc.LineTo(350, 195);
    dc.SelectObject(old_pen);
    dc.SelectObject(ob);
    CRect check(270, 160, 285, 175), radio(290, 160, 305, 175), close(310, 160, 328, 176);
    dc.DrawFrameControl(&check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    dc.DrawFrameControl(&radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
    dc.DrawFrameControl(&close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    CRect edge(10, 175, 170, 230);  // wide enough for the symbol row below
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    CFont marlett;
    marlett.CreatePointFont(120, "Marlett");
    dc.SelectObject(&marlett);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(20, 185, std::string("0123456ar"));
    // The original font returns before the two font objects are destroyed, and before the DC is
    // given back to the canvas.
    dc.SelectObject(old_font);
    dc.Detach();
    cv.Save("draw_review.png");
    // Measured against the picture's own background colour. Ink answers an empty rectangle if
    // nothing differs, so a nonzero right side means something was drawn.
    EXPECT_NE(cv.Ink(RGB(236, 233, 216)).right, 0);
}

}  // namespace
