// The default frame's caption: the window's text drawn in the caption strip, and the close
// button where the hit test finds it.
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/tests/ui_test_util.h"

namespace {

// Pixels of the window's rectangle `r` (window coordinates) whose colour is not `back`.
int CaptionPixelsOtherThan(HWND top, const RECT& r, uint32_t back) {
    // Answers -1 when the window has no backing store. The test below compares with > 0, so -1
    // would read as "nothing drawn"; it asserts the store before counting.
    cairo_surface_t* store = qvp::GetBackingStore(top);
    if (!store)
        return -1;
    // Cairo requires a flush before the pixels are read directly through the data pointer.
    cairo_surface_flush(store);
    const uint8_t* data = cairo_image_surface_get_data(store);
    int stride = cairo_image_surface_get_stride(store);
    int n = 0;
    // Right and bottom are exclusive, and nothing clamps `r`, so it must lie inside the store. The
    // mask drops the top byte, leaving only the colour to compare.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += (reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) != back;
    return n;
}

TEST(Caption, DrawsTheTextAndTheCloseButton) {
    struct Case {
        const char* text;
        DWORD style;
        bool text_drawn, close_drawn;
    };
    // Each case after the first takes one thing away: the empty text must leave the strip blank,
    // and without WS_SYSMENU the button must be missing while the text stays.
    const Case cases[] = {
        {"Trade settings", WS_SYSMENU, true, true},
        {"", WS_SYSMENU, false, true},
        {"Trade settings", 0, true, false},
    };
    qvp::HeadlessDriver driver;
    for (const Case& c : cases) {
        // 220 wide (520 - 300); the areas measured below count back from that width.
        HWND w = uitest::MakeWindow("captioned", WS_POPUP | WS_CAPTION | WS_VISIBLE | c.style, CRect(300, 300, 520, 380));
        SetWindowText(w, c.text);
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        driver.RunUntilIdle();
        const int frame = GetSystemMetrics(SM_CXDLGFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
        // The caption strip's colour is the one at its very left.
        cairo_surface_t* store = qvp::GetBackingStore(w);
        ASSERT_TRUE(store);
        cairo_surface_flush(store);
        // Samples column `frame`, one row into the strip. The text area starts four pixels further
        // right, so the sample stays clear of it.
        uint32_t back = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(store) +
                                                          (frame + 1) * cairo_image_surface_get_stride(store))[frame] &
                        0xFFFFFF;
        // Stops two pixels short of the button's square. With a frame of 3 and a caption of 19,
        // say, the text area spans x 7 to 196 and the button 198 to 217.
        RECT text_area{frame + 4, frame, 220 - frame - caption - 2, frame + caption};
        RECT close_area{220 - frame - caption, frame, 220 - frame, frame + caption};
        EXPECT_EQ(CaptionPixelsOtherThan(w, text_area, back) > 0, c.text_drawn) << c.text << " " << c.style;
        EXPECT_EQ(CaptionPixelsOtherThan(w, close_area, back) > 0, c.close_drawn) << c.text << " " << c.style;
        if (c.text_drawn && c.close_drawn)
            qvp::HeadlessDriver::SavePng(w, "nonclient_caption.png");
        DestroyWindow(w);
        driver.RunUntilIdle();
    }
}

}  // namespace
