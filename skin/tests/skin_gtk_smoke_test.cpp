// The desktop backend shows the frame the caption theme draws (run under Xvfb in CI): a themed
// frame appears on the display with its dark gold caption, where the default frame has its own.
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <cstdlib>
#include <cstring>

#include "platform/afx/wnd.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/tests/gtk_test_util.h"
#include "platform/ui/window.h"
#include "skin/custom_title.h"
#include "skin/tests/skin_test_support.h"

namespace {

TEST(SkinGtkSmoke, TheDisplayShowsTheThemedCaption) {
    const char* backend = std::getenv("QV_BACKEND");
    if (!std::getenv("DISPLAY") || !backend || std::strcmp(backend, "gtk") != 0)
        GTEST_SKIP() << "runs on the desktop backend under a display";
    HWND w = skintest::MakeFrame(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{50, 50, 650, 350}, "Desktop - themed");
    ASSERT_TRUE(w);
    CCustomTitle title(WTitleTheme2);
    ASSERT_EQ(title.SubClassWnd(CWnd::FromHandle(w), 0, 0), 1);
    SendMessage(w, WM_NCACTIVATE, 1, 0);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    // A point of the caption strip left of the title, well inside the window.
    const int x = 50 + 300, y = 50 + 4 + 12;
    const COLORREF drawn = skintest::WindowPixel(w, 300, 4 + 12);
    const long want = (static_cast<long>(GetRValue(drawn)) << 16) | (GetGValue(drawn) << 8) | GetBValue(drawn);
    EXPECT_LT(GetRValue(drawn) + GetGValue(drawn) + GetBValue(drawn), 3 * 128) << "the gold caption is dark";
    EXPECT_TRUE(qvp::PumpingWait([&] { return uitest::ScreenPixel(x, y) == want; }, 5000))
        << "display " << std::hex << uitest::ScreenPixel(x, y) << ", drawn " << want;
    qvp::HeadlessDriver::SavePng(w, "skin_gtk_smoke.png");
    DestroyWindow(w);
}

}  // namespace
