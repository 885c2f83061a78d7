// System parameters and metrics: the work area, the non-client metrics in both sizes callers
// use (only that many bytes written), their fonts, the wheel lines, and the metrics they agree with.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/controls/system_parameters.h"
#include "platform/ui/window.h"

namespace {

TEST(SystemParameters, SimpleValues) {
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    // The work area is the whole screen, with nothing taken off for a taskbar.
    EXPECT_EQ(CRect(work), CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    UINT lines = 0;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    EXPECT_EQ(lines, 3u);
    BOOL full = FALSE;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETDRAGFULLWINDOWS, 0, &full, 0));
    EXPECT_TRUE(full);
    // A recognisable value, to show that an unknown action leaves the caller's memory alone.
    int untouched = 77;
    EXPECT_FALSE(SystemParametersInfo(0x1234, 0, &untouched, 0)) << "unknown actions answer FALSE";
    EXPECT_EQ(untouched, 77);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, nullptr, 0));
}

TEST(SystemParameters, NonClientMetricsInEitherSizeWithTheirFonts) {
    struct Case {
        UINT size;
        bool ok;
    };
    // In the Windows layout 340 bytes are ten 4-byte numbers and five 60-byte fonts, the structure
    // without its last field, iPaddedBorderWidth.
    for (Case c : {Case{sizeof(NONCLIENTMETRICS), true}, Case{340, true}, Case{100, false}, Case{0, false}}) {
        // Exactly the caller's size: a write past it is caught by the address sanitizer.
        size_t bytes = std::max<size_t>(c.size, sizeof(UINT));
        // At least four bytes, so that the size field can be stored even when the caller's size is
        // 0.
        auto buffer = std::make_unique<unsigned char[]>(bytes);
        std::memset(buffer.get(), 0xAB, bytes);
        std::memcpy(buffer.get(), &c.size, sizeof(UINT));
        EXPECT_EQ(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, c.size, buffer.get(), 0) != 0, c.ok) << c.size;
        if (!c.ok) {
            // With a size of 0 the buffer holds nothing but the size field, so there is no filler
            // byte left to check.
            if (bytes > sizeof(UINT)) {
                EXPECT_EQ(buffer[bytes - 1], 0xAB) << "a refused call writes nothing";
            }
            continue;
        }
        NONCLIENTMETRICS m;
        // Copies just the caller's size. The fields read below all lie within the first 340 bytes,
        // so they are filled for both accepted sizes.
        std::memcpy(&m, buffer.get(), c.size);
        EXPECT_EQ(m.cbSize, c.size);
        EXPECT_EQ(m.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
        EXPECT_EQ(m.iScrollHeight, GetSystemMetrics(SM_CYHSCROLL));
        EXPECT_EQ(m.iMenuHeight, GetSystemMetrics(SM_CYMENUSIZE));
        EXPECT_EQ(m.lfCaptionFont.lfWeight, FW_BOLD);
        for (const LOGFONTA* lf : {&m.lfMenuFont, &m.lfStatusFont, &m.lfMessageFont}) {
            // A negative height asks for the character height, without the internal leading.
            EXPECT_EQ(lf->lfHeight, -12);
            EXPECT_EQ(lf->lfCharSet, GB2312_CHARSET);
            EXPECT_STREQ(lf->lfFaceName, "宋体");
        }
        // The message font measures as the stock interface font does.
        HFONT message = CreateFontIndirect(&m.lfMessageFont);
        HDC dc = GetDC(nullptr);
        TEXTMETRIC a{}, b{};
        HGDIOBJ old = SelectObject(dc, message);
        GetTextMetrics(dc, &a);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        GetTextMetrics(dc, &b);
        // The DC gets its first font back before it is released, and the created font is deleted
        // once no DC holds it.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(message);
        EXPECT_EQ(a.tmHeight, b.tmHeight);
        EXPECT_EQ(a.tmAveCharWidth, b.tmAveCharWidth);
    }
}

TEST(SystemMetrics, ValuesTheSystemReads) {
    struct Case {
        int index;
        int expected;
    };
    // The virtual screen is 1920 by 1080, as for a single monitor.
    const Case cases[] = {
        {SM_CXHSCROLL, 17},   {SM_CXHTHUMB, 17},    {SM_CXFRAME, 4},         {SM_CXSIZEFRAME, 4},
        {SM_CXFIXEDFRAME, 3}, {SM_DBCSENABLED, 1},  {SM_MOUSEWHEELPRESENT, 1}, {SM_CXVIRTUALSCREEN, 1920},
        {SM_CYVIRTUALSCREEN, 1080}, {SM_CYMENUSIZE, 18}, {SM_CYSMCAPTION, 16}, {SM_SWAPBUTTON, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSystemMetrics(c.index), c.expected) << c.index;
}

}  // namespace
