// The non-client area: default hit testing, caption drag through the move loop, a window that
// sizes, hit-tests and paints its own frame, and a PNG of it under <build>/artifacts.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>

#include "platform/ui/headless_driver.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/tests/ui_test_util.h"

using uitest::MakeWindow;
using uitest::TheLog;

namespace {

// Puts windows at fixed screen positions, feeds them messages or pointer input through a headless
// driver, and checks the hit codes, rectangles, logged messages and pixels that result. The drag
// tests queue their later pointer steps as scripts, because the press that starts a drag is
// answered by a loop that runs until the release. OwnFrameProc takes over the frame messages of
// one window class and passes the rest to DefWindowProc; it reports a button press through the
// global g_nc_pressed, which the test clears beforehand. The fixture resets the shared test state,
// including the message log, around each test.
class NonClientTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::Reset(); }
    void TearDown() override {
        // Script steps that a test queued but never ran are dropped before the shared state is
        // reset.
        driver.ClearScript();
        uitest::Reset();
    }
    qvp::HeadlessDriver driver;
};

TEST_F(NonClientTest, DefaultHitTestFindsFrameCaptionAndClient) {
    HWND w = MakeWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 400, 300));
    int f = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
    // Screen points around a window covering x 100 to 399 and y 100 to 299; the right and bottom
    // of the CRect are exclusive, so (399, 299) is its last pixel. The inner points are built from
    // the metrics f and cap, so they stay in the intended zone if the frame width changes.
    struct Case {
        int x, y;
        LRESULT hit;
    } cases[] = {
        {100 + f + 50, 100 + f + cap + 10, HTCLIENT},
        {100 + f + 50, 100 + f + 2, HTCAPTION},
        {100, 200, HTLEFT},
        {100, 100, HTTOPLEFT},
        {399, 299, HTBOTTOMRIGHT},
        {399 - f - 3, 100 + f + 2, HTCLOSE},
        {50, 50, HTNOWHERE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit) << c.x << "," << c.y;
    }
    DestroyWindow(w);
}

TEST_F(NonClientTest, CaptionDragMovesTheWindowInAModalLoop) {
    HWND w = MakeWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 400, 300));
    driver.RunUntilIdle();
    // Drops the messages of creation and first paint, since the log is compared as an exact
    // sequence below.
    TheLog().lines.clear();
    POINT grab{250, 108};
    driver.MoveToScreen(grab);
    driver.PressScreen(grab);
    // These steps must be queued before the driver runs: the press enters the move loop, and
    // control comes back here only after the scripted release has ended it.
    driver.Script([&] { driver.MoveToScreen({260, 120}); });
    driver.Script([&] { driver.MoveToScreen({300, 150}); });
    driver.Script([&] { driver.ReleaseScreen({300, 150}); });
    driver.RunUntilIdle();
    CRect r;
    GetWindowRect(w, &r);
    // The pointer went from (250, 108) to (300, 150), so the window moves by (50, 42) and keeps
    // its 300 by 200 size.
    EXPECT_EQ(r, CRect(150, 142, 450, 342));
    // The filter matches parts of names, so "SIZEMOVE" picks up both the ENTER and the EXIT
    // message.
    EXPECT_EQ(TheLog().only({"NCLBUTTONDOWN", "SIZEMOVE"}),
              (std::vector<std::string>{"w:NCLBUTTONDOWN", "w:ENTERSIZEMOVE", "w:EXITSIZEMOVE"}));
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(w);
}

TEST_F(NonClientTest, BorderDragSizesNoSmallerThanTheMinimumTrackSize) {
    HWND w = MakeWindow("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 400, 300));
    driver.PressScreen({399, 200});  // right border
    // Following the pointer 299 pixels to the left would leave a width of 1, so the minimum track
    // width has to stop it.
    driver.Script([&] { driver.MoveToScreen({100, 200}); });
    driver.Script([&] { driver.ReleaseScreen({100, 200}); });
    driver.RunUntilIdle();
    CRect r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.Width(), GetSystemMetrics(SM_CXMINTRACK));
    DestroyWindow(w);
}

// A window drawing its own caption, the way the caption theme takes over a frame.
constexpr int kCaption = 30;
constexpr int kBorder = 3;
// With a border of 3 this spans y 8 to 28, inside the caption band of y 3 to 33.
const CRect kMinButton(200, kBorder + 5, 220, kBorder + 25);  // window coordinates
// A global because the window procedure is a plain function and cannot capture a test's locals.
LRESULT g_nc_pressed = 0;

LRESULT OwnFrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_NCCALCSIZE: {
            // Reading a RECT works for both forms of the message: when wParam is TRUE, lParam
            // points to an NCCALCSIZE_PARAMS, whose first member is this same rectangle. It
            // arrives as the window rectangle and leaves as the client rectangle, so 300 by 200
            // becomes 294 by 164.
            RECT* r = reinterpret_cast<RECT*>(l);
            r->left += kBorder, r->right -= kBorder, r->bottom -= kBorder;
            r->top += kBorder + kCaption;
            return 0;
        }
        case WM_NCHITTEST: {
            CRect wr;
            GetWindowRect(h, &wr);
            // The message carries screen coordinates while kMinButton is relative to the window's
            // corner.
            CPoint p(CPoint(l) - wr.TopLeft());
            // Tested before the caption, because the button lies inside the caption band and would
            // otherwise be reported as HTCAPTION.
            if (kMinButton.PtInRect(p))
                return HTMINBUTTON;
            if (p.y >= kBorder && p.y < kBorder + kCaption)
                return HTCAPTION;
            break;
        }
        case WM_NCPAINT: {
            // The store covers the frame as well as the client area, with its origin at the
            // window's corner, so window coordinates are used unchanged.
            cairo_surface_t* store = qvp::GetBackingStore(h);
            cairo_t* cr = cairo_create(store);
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(store), kBorder + kCaption);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_rectangle(cr, kMinButton.left, kMinButton.top, kMinButton.Width(), kMinButton.Height());
            cairo_fill(cr);
            cairo_destroy(cr);
            // Returning without DefWindowProc keeps the default frame from being drawn over this
            // one.
            return 0;
        }
        case WM_NCLBUTTONDOWN:
            // For this message wParam holds the hit code that WM_NCHITTEST gave for the point.
            if (w == static_cast<WPARAM>(HTMINBUTTON)) {
                g_nc_pressed = HTMINBUTTON;
                return 0;
            }
            break;
    }
    return DefWindowProc(h, m, w, l);
}

TEST_F(NonClientTest, AWindowCanSizeHitTestAndPaintItsOwnFrame) {
    WNDCLASS wc;
    wc.lpszClassName = "OwnFrame";
    wc.lpfnWndProc = OwnFrameProc;
    // A class background may be a system colour index plus one, cast to a brush handle, in place
    // of a real brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5 + 1));
    RegisterClass(&wc);
    HWND w = CreateWindowEx(0, "OwnFrame", "own", WS_POPUP | WS_VISIBLE, 10, 10, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    CRect cr;
    GetClientRect(w, &cr);
    EXPECT_EQ(cr, CRect(0, 0, 300 - 2 * kBorder, 200 - 2 * kBorder - kCaption));
    // The frame must be painted before the pixels are read below.
    driver.RunUntilIdle();
    g_nc_pressed = 0;
    // Screen point (220, 25) is (210, 15) in the window, which falls inside kMinButton.
    driver.PressScreen({10 + 210, 10 + 15});
    driver.RunUntilIdle();
    EXPECT_EQ(g_nc_pressed, HTMINBUTTON);

    cairo_surface_t* store = qvp::GetBackingStore(w);
    // Cairo may hold back drawing; flushing is required before reading the surface memory
    // directly.
    cairo_surface_flush(store);
    // The stride counts bytes, so the row is found on a byte pointer and only then indexed as
    // 32-bit pixels. The mask drops the top byte and leaves 0xRRGGBB.
    auto pixel = [&](int x, int y) {
        const uint8_t* row = cairo_image_surface_get_data(store) + y * cairo_image_surface_get_stride(store);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(210, 15), 0xFF0000u);  // the button
    EXPECT_EQ(pixel(50, 15), 0x0000FFu);   // the caption
    std::string path = qvp::HeadlessDriver::SavePng(w, "nonclient_own_frame.png");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    DestroyWindow(w);
}

}  // namespace

namespace {

// The frame widths GetWindowInfo reports are the ones the default frame takes, and
// AdjustWindowRectEx grows a client rectangle to exactly the window that holds it.
TEST_F(NonClientTest, WindowInfoAndAdjustedRectangleMatchTheDefaultFrame) {
    // Each row pairs a style with the border width it should give: sizing frame, dialog frame,
    // thin line, none, and the sunken edge that comes from the extended style alone.
    struct Case {
        DWORD style, ex_style;
        int border;
    };
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, GetSystemMetrics(SM_CXFRAME)},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, GetSystemMetrics(SM_CXDLGFRAME)},
        {WS_POPUP | WS_BORDER, 0, GetSystemMetrics(SM_CXBORDER)},
        {WS_POPUP, 0, 0},
        {WS_POPUP, WS_EX_CLIENTEDGE, GetSystemMetrics(SM_CXEDGE)},
    };
    for (const Case& c : cases) {
        HWND w = CreateWindowEx(c.ex_style, uitest::RecorderClass(), "info", c.style | WS_VISIBLE, 50, 60, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(w);
        WINDOWINFO info;
        ASSERT_TRUE(GetWindowInfo(w, &info));
        EXPECT_EQ(static_cast<int>(info.cxWindowBorders), c.border) << std::hex << c.style;
        EXPECT_EQ(static_cast<int>(info.cyWindowBorders), c.border) << std::hex << c.style;
        EXPECT_EQ(info.rcWindow.left, 50);
        EXPECT_EQ(info.rcWindow.top, 60);
        // Masked, because the window was created with WS_VISIBLE in addition to the styles of the
        // row.
        EXPECT_EQ(info.dwStyle & c.style, c.style);
        RECT client;
        GetClientRect(w, &client);
        // The client rectangle starts at (0, 0), so growing it makes left and top negative, and
        // their negated values are the frame's thickness there. With an edge of e, a client width
        // of 300 - 2e grows to run from -e to 300 - e, which is 300 again.
        RECT adjusted = client;
        ASSERT_TRUE(AdjustWindowRectEx(&adjusted, c.style, FALSE, c.ex_style));
        EXPECT_EQ(adjusted.right - adjusted.left, 300) << std::hex << c.style;
        EXPECT_EQ(adjusted.bottom - adjusted.top, 200) << std::hex << c.style;
        EXPECT_EQ(info.rcClient.left - info.rcWindow.left, -adjusted.left) << std::hex << c.style;
        EXPECT_EQ(info.rcClient.top - info.rcWindow.top, -adjusted.top) << std::hex << c.style;
        DestroyWindow(w);
    }
    EXPECT_FALSE(GetWindowInfo(nullptr, nullptr));
    RECT r{0, 0, 10, 10};
    // WS_POPUP adds no frame, so the TRUE that announces a menu is the sole reason for the top to
    // move.
    ASSERT_TRUE(AdjustWindowRectEx(&r, WS_POPUP, TRUE, 0));
    EXPECT_EQ(r.top, -GetSystemMetrics(SM_CYMENU));
}

}  // namespace
