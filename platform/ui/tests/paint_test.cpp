// Painting: the order of WM_NCPAINT, WM_ERASEBKGND and WM_PAINT, parents before children,
// update areas, synchronous updates, and default erasing into the backing store.
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/ui/gdi.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/tests/ui_test_util.h"

using uitest::MakeWindow;
using uitest::TheLog;

namespace {

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::Reset(); }
    void TearDown() override { uitest::Reset(); }
    qvp::HeadlessDriver driver;
};

TEST_F(PaintTest, ShowingPaintsFrameBackgroundAndClientParentFirstThenSettles) {
    HWND frame = MakeWindow("frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200));
    MakeWindow("child", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 60, 60), frame);
    ShowWindow(frame, SW_SHOW);
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"PAINT", "ERASE"}),
              (std::vector<std::string>{"frame:NCPAINT", "frame:PAINT", "frame:ERASEBKGND", "child:NCPAINT",
                                        "child:PAINT", "child:ERASEBKGND"}));
    TheLog().lines.clear();
    EXPECT_EQ(driver.RunUntilIdle(), 0);
    DestroyWindow(frame);
}

TEST_F(PaintTest, InvalidatedAreaIsThePaintRectangleAndUpdateWindowPaintsAtOnce) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100));
    driver.RunUntilIdle();
    CRect painted;
    uitest::SetHandler(w, [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        painted = ps.rcPaint;
        EndPaint(h, &ps);
        return true;
    });
    CRect a(10, 10, 20, 20), b(50, 30, 60, 40);
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(painted, CRect(10, 10, 60, 40));
    RECT left;
    EXPECT_FALSE(GetUpdateRect(w, &left, FALSE));
    DestroyWindow(w);
}

TEST_F(PaintTest, HiddenWindowsAreNotPaintedUntilShown) {
    HWND w = MakeWindow("w", WS_POPUP, CRect(0, 0, 50, 50));
    InvalidateRect(w, nullptr, TRUE);
    driver.RunUntilIdle();
    EXPECT_TRUE(TheLog().only({"PAINT"}).empty());
    ShowWindow(w, SW_SHOWNA);
    driver.RunUntilIdle();
    EXPECT_EQ(TheLog().only({"w:PAINT"}).size(), 1u);
    DestroyWindow(w);
}

TEST_F(PaintTest, DefaultEraseFillsTheClassBackgroundInTheBackingStore) {
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, CRect(0, 0, 40, 30));
    driver.RunUntilIdle();
    cairo_surface_t* store = qvp::GetBackingStore(w);
    ASSERT_NE(store, nullptr);
    cairo_surface_flush(store);
    const uint8_t* data = cairo_image_surface_get_data(store);
    uint32_t px = reinterpret_cast<const uint32_t*>(data + 10 * cairo_image_surface_get_stride(store))[10];
    COLORREF c = GetSysColor(COLOR_WINDOW);
    uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    EXPECT_EQ(px & 0xFFFFFF, want);
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(w, "paint_default_erase.png").empty());
    DestroyWindow(w);
}

}  // namespace
