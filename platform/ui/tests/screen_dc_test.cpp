// The screen's DC (GetDC or GetWindowDC with no window, the desktop's): it measures text as
// window DCs do, and ReleaseDC frees it.
#include <gtest/gtest.h>

#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"

namespace {

// Measures text on DCs obtained without a window of the program's own, and checks that the
// desktop's DC gives the same extents as the screen's and that releasing reports success once.
TEST(ScreenDc, MeasuresTextAndIsReleased) {
    HDC dc = GetDC(nullptr);
    ASSERT_TRUE(dc) << "dialogs and message boxes measure their texts on it";
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT r{0, 0, 1000, 0};
    // DT_CALCRECT draws nothing and writes the text's extent into r; the width given, 1000, has to
    // shrink and the height has to grow from 0.
    EXPECT_GT(DrawText(dc, "Last price", -1, &r, DT_CALCRECT | DT_SINGLELINE), 0);
    EXPECT_GT(r.right, 20);
    EXPECT_LT(r.right, 1000);
    EXPECT_GT(r.bottom, 5);
    TEXTMETRIC tm{};
    EXPECT_TRUE(GetTextMetrics(dc, &tm));
    // The earlier font goes back in before the DC is released.
    SelectObject(dc, old);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "a DC is released once";
}

TEST(ScreenDc, TheDesktopWindowDcIsTheScreens) {
    HDC screen = GetDC(nullptr);
    HDC desktop = GetWindowDC(GetDesktopWindow());
    ASSERT_TRUE(desktop) << "controls size themselves to text measured on the desktop's DC";
    SIZE want{}, got{};
    EXPECT_TRUE(GetTextExtentPoint32(screen, "全景", 4, &want));
    EXPECT_TRUE(GetTextExtentPoint32(desktop, "全景", 4, &got));
    EXPECT_GT(got.cx, 10);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), desktop), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

}  // namespace
