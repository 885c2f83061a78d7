// The connection flag: state 0 paints the library's "not connected" icon and state 2 its
// "connected" icon, 2 pixels below the top; any other state paints nothing.
#include <gtest/gtest.h>

#include <vector>

#include "controls/layout/connect_flag.h"
#include "controls/layout/library_module.h"
#include "controls/tests/widget_host.h"
#include "platform/afx/wnd_dc.h"
#include "platform/ui/headless_driver.h"

namespace {

using qvctest::PixelAt;

// Every test gets a fresh host window. It is destroyed and the queue emptied before the next one.
class ConnectFlagTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.CreateHost(200, 100)); }
    void TearDown() override {
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    qvctest::CRecordingHost host;
    qvp::HeadlessDriver driver;
};

// The icon as it lands on a plain background, offset as the flag draws it: 36 x 36 pixels.
std::vector<COLORREF> FlagIconPixels(CWnd& like, HICON icon, COLORREF background) {
    CClientDC screen(&like);
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    // Made compatible with the window's DC, not with `mem`: a new memory DC holds a monochrome
    // bitmap, and one made to match it would lose the colours.
    bitmap.CreateCompatibleBitmap(&screen, 36, 36);
    CBitmap* old = mem.SelectObject(&bitmap);
    const CRect all(0, 0, 36, 36);
    mem.FillSolidRect(&all, background);
    // Without an icon the result is the plain background, which is what the states that paint
    // nothing are compared with.
    if (icon)
        mem.DrawIcon(0, 2, icon);
    std::vector<COLORREF> out;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
            out.push_back(mem.GetPixel(x, y));
    // The bitmap must be out of the DC before both are destroyed.
    mem.SelectObject(old);
    return out;
}

TEST_F(ConnectFlagTest, EachStatePaintsItsIconOrNothing) {
    CSConnectFlagWnd flag;
    ASSERT_TRUE(flag.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 46, 46), &host, 1));
    driver.RunUntilIdle();
    // Taken from the top row, which no icon reaches because drawing starts at y 2.
    const COLORREF background = PixelAt(flag, 35, 0);
    struct FlagCase {
        int state;
        UINT icon;  // 0: nothing
    };
    // States that paint nothing follow states with an icon, so an icon that was not erased is
    // caught. State 0 comes again at the end to show that the icon returns.
    const FlagCase cases[] = {
        {0, IDI_QVC_DISCONNECTED}, {1, 0}, {2, IDI_QVC_CONNECTED}, {3, 0}, {-1, 0}, {0, IDI_QVC_DISCONNECTED},
    };
    for (const FlagCase& c : cases) {
        flag.SetConnectStatus(static_cast<CSConnectFlagWnd::CONNECT_STATUS>(c.state));
        driver.RunUntilIdle();
        HICON icon = c.icon ? LoadIcon(QVControlsGetModuleHandle(), MAKEINTRESOURCE(c.icon)) : nullptr;
        const std::vector<COLORREF> expected_pixels = FlagIconPixels(flag, icon, background);
        int differing = 0, painted = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 36; ++x) {
                const COLORREF seen = PixelAt(flag, x, y);
                // FlagIconPixels stores row after row, so (5, 2) is entry 2 * 36 + 5 = 77.
                const COLORREF expected = expected_pixels[static_cast<size_t>(y * 36 + x)];
                differing += seen != expected;
                painted += seen != background;
            }
        EXPECT_EQ(differing, 0) << "state " << c.state;
        // Guards against an empty match: had the icon failed to load, both pictures would be plain
        // background and still agree.
        EXPECT_EQ(painted > 0, c.icon != 0) << "state " << c.state;
        if (icon)
            DestroyIcon(icon);
    }
    // The top two rows stay clear above the icon.
    flag.SetConnectStatus(CSConnectFlagWnd::CONNECT_ON);
    driver.RunUntilIdle();
    for (int x = 0; x < 36; ++x)
        EXPECT_EQ(PixelAt(flag, x, 1), background) << x;
}

}  // namespace
