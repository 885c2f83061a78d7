// Helpers of the caption theme's tests.
#include "skin/tests/skin_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/ui/headless_driver.h"

namespace skintest {

// Gives the theme's tests two window classes to work on, pixel reads and small file helpers. The
// frame's procedure records each message in Log before default handling, while the view's records
// input in ViewLog and turns the latest click or character into a colour that its next paint
// shows. A test can therefore check input through the log or on the screen. Both logs and the view
// colour are shared by all windows of their class, so entries add up until something clears them.
std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

int Count(UINT message) {
    int n = 0;
    for (const Received& r : Log())
        n += r.message == message;
    return n;
}

namespace {

LRESULT SkinTestProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Logged before the default handling, so messages which that handling sends back to the window
    // come later in the log.
    Log().push_back({message, wparam, lparam});
    return DefWindowProc(hwnd, message, wparam, lparam);
}

COLORREF g_view_colour = kViewFresh;

LRESULT SkinTestViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
            ViewLog().push_back({message, wparam, lparam});
            // A key press alone is logged but leaves the colour, so green proves that a character
            // arrived.
            if (message != WM_KEYDOWN) {
                g_view_colour = message == WM_CHAR ? kViewTyped : kViewClicked;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint validates the update region; without it WM_PAINT would keep coming.
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            HBRUSH brush = CreateSolidBrush(g_view_colour);
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

std::vector<Received>& ViewLog() {
    static std::vector<Received> log;
    return log;
}

HWND MakeView(HWND parent, const RECT& r) {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.lpfnWndProc = &SkinTestViewProc;
        wc.lpszClassName = "SkinTestView";
        // A failed registration leaves the flag false, so the next call tries again.
        registered = RegisterClass(&wc) != 0;
    }
    return CreateWindowEx(0, "SkinTestView", "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, parent, nullptr, nullptr, nullptr);
}

void ResetView(HWND view) {
    ViewLog().clear();
    g_view_colour = kViewFresh;
    InvalidateRect(view, nullptr, FALSE);
}

HWND MakeFrame(DWORD style, const RECT& r, const char* title, DWORD ex_style) {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &SkinTestProc;
        // Win32 takes a system colour index plus one here, so that index 0 differs from a null
        // brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "SkinTestWnd";
        registered = RegisterClass(&wc) != 0;
    }
    return CreateWindowEx(ex_style, "SkinTestWnd", title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                          nullptr, nullptr, nullptr);
}

COLORREF WindowPixel(HWND hwnd, int x, int y) {
    // The window DC starts at the window's corner, not the client area's, so caption pixels can be
    // read.
    HDC dc = GetWindowDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    // The bitmap must leave the DC before the DC is deleted; the caller still owns it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

std::string SavePng(HWND hwnd, const std::string& name) {
    return qvp::HeadlessDriver::SavePng(hwnd, name);
}

std::string UniqueTempDir(const std::string& name) {
    // Null outside a running test; the name then ends in an underscore. The folder is not created
    // here.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + name + "_" + std::to_string(getpid()) + "_" + (info ? info->name() : "");
}

void WriteBmp(const std::string& path, int w, int h, COLORREF fill, COLORREF corner) {
    // BMP rows are padded to four bytes: a width of 5 needs 15 and takes 16.
    const int row = (w * 3 + 3) & ~3;
    const int size = 54 + row * h;
    std::string b(static_cast<size_t>(size), '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[static_cast<size_t>(at + i)] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<uint32_t>(size)), put32(10, 54), put32(14, 40), put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = (x == 0 && y == 0) ? corner : fill;
            // Rows are stored bottom up: with w = 5 and h = 2, the top row starts at byte 70 and
            // the bottom one at 54.
            const size_t at = static_cast<size_t>(54 + (h - 1 - y) * row + x * 3);
            b[at] = static_cast<char>(GetBValue(c)), b[at + 1] = static_cast<char>(GetGValue(c));
            b[at + 2] = static_cast<char>(GetRValue(c));
        }
    std::ofstream(path, std::ios::binary) << b;
}

}  // namespace skintest
