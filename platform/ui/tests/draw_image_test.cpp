// Pictures and image lists: files decoded through gdk-pixbuf, masked cells drawn transparent or
// blended, icons; and one review picture of the whole drawing layer under artifacts/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/ui/tests/draw_canvas.h"

namespace {

// Paints a picture of w by h through the callback, writes it as a PNG and answers its path. The
// process id in the name keeps test processes running at the same time from overwriting each
// other's files. The file stays on disk until the caller unlinks it.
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
    // Covers pixels 2 to 5 both ways, so (0, 0) shows the key colour and (3, 3) the square.
    cairo_rectangle(cr, 2, 2, 4, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    // The same square in the second cell: 8 + 2 = 10 across.
    cairo_rectangle(cr, 10, 2, 4, 4);
    cairo_fill(cr);
}

TEST(DrawImage, BitmapsLoadFromFilesWithTheirSizeAndPixels) {
    const std::string path = TempPng("cells", 16, 8, TwoCells);
    // With zero for width and height the bitmap keeps the file's own size, which the 16 by 8 check
    // below relies on.
    auto bm = static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bm, nullptr);
    BITMAP info;
    ASSERT_TRUE(GetObject(bm, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 8);
    Canvas cv(16, 8);
    // A bitmap's pixels are reached by selecting it into a memory DC and copying it to the canvas,
    // where At can read them.
    HDC mem = CreateCompatibleDC(cv.dc);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(cv.dc, 0, 0, 16, 8, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(cv.At(0, 0), RGB(255, 0, 255));
    EXPECT_EQ(cv.At(3, 3), RGB(0, 255, 0));
    // The bitmap leaves the DC before either of them is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    // A file that cannot be opened answers null.
    EXPECT_EQ(LoadImage(nullptr, "/nonexistent/x.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    unlink(path.c_str());
}

TEST(DrawImage, ImageListCellsDrawWithTheirMask) {
    const std::string path = TempPng("list", 16, 8, TwoCells);
    auto bm = static_cast<HBITMAP>(LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bm, nullptr);
    CImageList list;
    // Cells of 8 by 8, room for two at first and growing by four. The 16 wide bitmap added below
    // is therefore cut into two images.
    ASSERT_TRUE(list.Create(8, 8, ILC_COLOR32 | ILC_MASK, 2, 4));
    CBitmap cb;
    // The wrapper holds the handle from here on, so no DeleteObject follows as in the test above.
    cb.Attach(bm);
    // Answers the index of the first image added, 0 in an empty list, though two went in.
    EXPECT_EQ(list.Add(&cb, RGB(255, 0, 255)), 0);
    EXPECT_EQ(list.GetImageCount(), 2);
    Canvas cv(20, 10, RGB(0, 0, 200));
    CDC dc;
    dc.Attach(cv.dc);
    // Cell 1 drawn at the origin: canvas pixel (3, 3) is picture pixel (11, 3), inside the red
    // square.
    list.Draw(&dc, 1, CPoint(0, 0), ILD_TRANSPARENT);
    EXPECT_EQ(cv.At(0, 0), RGB(0, 0, 200)) << "key colour is transparent";
    EXPECT_EQ(cv.At(3, 3), RGB(255, 0, 0));
    // Cell 0 drawn at x = 10: canvas pixel (13, 3) is the cell's (3, 3), in the green square, and
    // (10, 0) is a key pixel, which stays background even when blending.
    list.Draw(&dc, 0, CPoint(10, 0), ILD_BLEND50);
    EXPECT_NE(cv.At(13, 3), RGB(0, 255, 0)) << "blended towards the selection colour";
    EXPECT_EQ(cv.At(10, 0), RGB(0, 0, 200));
    // Two images have the indexes 0 and 1, so 2 is the first one past the end.
    EXPECT_FALSE(list.Draw(&dc, 2, CPoint(0, 0), ILD_NORMAL)) << "index out of range";
    // Gives the DC back to the canvas before the wrapper goes out of scope.
    dc.Detach();
    unlink(path.c_str());
}

// One picture of most of the layer, for review (artifacts/draw_review.png).
TEST(DrawImage, ReviewPicture) {
    Canvas cv(360, 240, RGB(236, 233, 216));
    CDC dc;
    dc.Attach(cv.dc);
    CFont font;
    font.CreatePointFont(90, "宋体");
    CFont* old_font = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    const UINT aligns[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    // One box for each alignment, 20 high and 22 apart: their tops are at 10, 32 and 54.
    for (int i = 0; i < 3; ++i) {
        CRect r(10, 10 + i * 22, 170, 30 + i * 22);
        dc.Draw3dRect(&r, RGB(255, 255, 255), RGB(128, 128, 128));
        dc.DrawText("上证指数 3,281.50 +1.2%", &r, aligns[i] | DT_SINGLELINE | DT_VCENTER);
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
    // A COLORREF holds blue, green and red from the high byte down, so these are a red, a green
    // and a grey.
    const COLORREF colours[3] = {0x0000C8, 0x00C800, 0x646464};
    // Points on the radials around the centre (240, 60). Neighbouring entries bound one slice:
    // three to twelve o'clock, twelve to nine, then the lower half. The first point is repeated to
    // close the circle.
    const POINT ends[4] = {{300, 60}, {240, 0}, {180, 60}, {300, 60}};
    for (int i = 0; i < 3; ++i) {
        CBrush b(colours[i]);
        CBrush* ob = dc.SelectObject(&b);
        dc.Pie(180, 0, 300, 120, ends[i].x, ends[i].y, ends[i + 1].x, ends[i + 1].y);
        // The brush lives for one round of the loop, so it must be out of the DC before it is
        // destroyed.
        dc.SelectObject(ob);
    }
    dc.SelectObject(old_pen);
    TRIVERTEX v[2];
    // The channels have 16 bits with the visible colour in the high byte: 0x2000 shows as 0x20.
    v[0].x = 180, v[0].y = 130, v[0].Red = 0x2000, v[0].Green = 0x4000, v[0].Blue = 0xC000;
    v[1].x = 350, v[1].y = 150, v[1].Red = 0xE000, v[1].Green = 0xF000, v[1].Blue = 0xFF00;
    GRADIENT_RECT g{0, 1};
    dc.GradientFill(v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    CBrush none;
    // The null brush leaves the round rectangle unfilled, so only its outline is drawn.
    none.CreateStockObject(NULL_BRUSH);
    CBrush* ob = dc.SelectObject(&none);
    CPen blue(PS_SOLID, 1, RGB(0, 0, 160));
    old_pen = dc.SelectObject(&blue);
    dc.RoundRect(180, 160, 260, 185, 5, 5);
    dc.SetTextColor(RGB(0, 0, 160));
    CRect inside(180, 160, 260, 185);
    dc.DrawText(std::string("&Buy 买入"), &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // A dash of length 0 and a gap of 2, which gives a dot on every second pixel.
    const DWORD dots[2] = {0, 2};
    LOGBRUSH lb;
    lb.lbColor = RGB(255, 0, 0);
    CPen dotted(PS_GEOMETRIC | PS_USERSTYLE, 1, &lb, 2, dots);
    dc.SelectObject(&dotted);
    dc.MoveTo(180, 195);
    dc.LineTo(350, 195);
    dc.SelectObject(old_pen);
    dc.SelectObject(ob);
    CRect check(270, 160, 285, 175), radio(290, 160, 305, 175), close(310, 160, 328, 176);
    dc.DrawFrameControl(&check, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    dc.DrawFrameControl(&radio, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
    dc.DrawFrameControl(&close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    CRect edge(10, 175, 160, 230);
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
    CFont marlett;
    marlett.CreatePointFont(120, "Marlett");
    dc.SelectObject(&marlett);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(20, 185, std::string("0123456ar"));
    // Both fonts are destroyed before the DC wrapper, so the original one is selected again first.
    dc.SelectObject(old_font);
    dc.Detach();
    cv.Save("draw_review.png");
    // The only automatic check is that something other than the background was drawn; how it looks
    // is left to whoever opens the picture.
    EXPECT_NE(cv.Ink(RGB(236, 233, 216)).right, 0);
}

}  // namespace
