// The caption's icon, buttons and title: placement by window style, the strip's cells by state and
// activation, transparent blits that leave key-colour pixels alone, and titles that narrow.
#include <gtest/gtest.h>

#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"
#include "skin/internal/caption_parts.h"
#include "skin/tests/skin_test_support.h"

namespace {

// A memory surface filled with one colour, for drawing parts onto.
struct PartsCanvas {
    // COLORREF is 0x00BBGGRR, so the default fill is pure green. The title tests compare pixels
    // with the literal 0x00FF00 and depend on this default.
    explicit PartsCanvas(int w, int h, COLORREF fill = 0x00FF00) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        // The DC's former bitmap is kept because a bitmap cannot be deleted while it is selected
        // into a DC; the destructor puts the old one back first.
        old = SelectObject(dc, bitmap);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~PartsCanvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    CDC* cdc() const { return CDC::FromHandle(dc); }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

TEST(CaptionButtons, StyleBitsChooseButtonsAndStates) {
    CNControlBtns buttons;
    ASSERT_EQ(buttons.LoadFromResource(15005), 1);
    const int cw = buttons.m_nCellWidth;
    struct Case {
        DWORD style;
        int close, max, min;  // states; -1 not placed
    };
    // Close needs WS_SYSMENU, and without it nothing is placed even with both boxes set. When just
    // one of the two boxes is set, the other button is still placed, but in the disabled state 3.
    const Case cases[] = {
        {WS_SYSMENU, 0, -1, -1},
        {WS_SYSMENU | WS_MINIMIZEBOX, 0, 3, 0},
        {WS_SYSMENU | WS_MAXIMIZEBOX, 0, 0, 3},
        {WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0, 0},
        {WS_MINIMIZEBOX | WS_MAXIMIZEBOX, -1, -1, -1},
    };
    const RECT strip{10, 3, 410, 28};
    for (const Case& c : cases) {
        const RECT taken = buttons.Layout(strip, c.style);
        const int want[3] = {c.close, c.max, c.min};
        int placed = 0;
        for (int i = 0; i < 3; ++i) {
            const auto& b = buttons.m_buttons[i];
            const bool shown = b.rect.right > b.rect.left;
            EXPECT_EQ(shown, want[i] >= 0) << std::hex << c.style << " button " << i;
            if (shown) {
                EXPECT_EQ(b.state, want[i]) << std::hex << c.style << " button " << i;
                // Buttons are packed from the right, each taking its cell width plus a gap of 2.
                // With cells 20 wide the right edges would be 408, 386 and 364, and the space
                // taken would start at 344.
                EXPECT_EQ(b.rect.right, strip.right - placed * (cw + 2) - 2);
                // 25 is the strip's height. The added 1 puts an odd spare pixel above the button:
                // a cell 16 high would get 5 rows above and 4 below.
                EXPECT_EQ(b.rect.top, strip.top + (25 - buttons.m_nCellHeight + 1) / 2);
                ++placed;
            } else {
                EXPECT_EQ(b.state, 3);
            }
        }
        if (placed)
            EXPECT_EQ(taken.left, strip.right - placed * (cw + 2)) << std::hex << c.style;
        else
            EXPECT_EQ(taken.right, taken.left);
    }
    // Hit codes of each placed button.
    buttons.Layout(strip, WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    // The codes stand in the order of m_buttons: close, maximise, minimise. The fresh Layout
    // before them is needed because the table's last case left no button placed.
    const int codes[3] = {HTCLOSE, HTMAXBUTTON, HTMINBUTTON};
    for (int i = 0; i < 3; ++i) {
        const RECT& r = buttons.m_buttons[i].rect;
        EXPECT_EQ(buttons.HitTest(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), codes[i]);
    }
    EXPECT_EQ(buttons.HitTest(POINT{strip.left + 1, strip.top + 5}), 0);
}

// A button's drawn centre against the strip's cell of that column and row.
COLORREF StripCellCentre(HBITMAP strip, int cw, int ch, int column, int row) {
    // The 3 pixel shift from the centre must match the one used when the canvas is read below, or
    // the two samples would come from different spots of the picture.
    return skintest::BitmapPixel(strip, column * cw + cw / 2 + 3, row * ch + ch / 2);
}

TEST(CaptionButtons, CellsFollowStateWindowStateAndActivation) {
    CNControlBtns buttons;
    ASSERT_EQ(buttons.LoadFromResource(15005), 1);
    const int cw = buttons.m_nCellWidth, ch = buttons.m_nCellHeight;
    // The strip starts at 0, 0 and has the canvas's size, so button rectangles serve directly as
    // canvas coordinates.
    const RECT strip{0, 0, 200, 25};
    struct Case {
        DWORD style;
        BOOL active;
        int hot;  // button made hot first, -1 none
        int close_col, close_row, max_col, max_row, min_col, min_row;
    };
    const DWORD all = WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // The column picks the picture: 0 minimise, 1 maximise, 2 restore, 3 close. The row picks the
    // look: 0 normal, 1 hot, 3 disabled or inactive.
    const Case cases[] = {
        {all, TRUE, -1, 3, 0, 1, 0, 0, 0},
        {all, FALSE, -1, 3, 3, 1, 3, 0, 3},                 // inactive: row 3 whatever the state
        {all, TRUE, CNControlBtns::kClose, 3, 1, 1, 0, 0, 0},  // hot close
        {all, FALSE, CNControlBtns::kClose, 3, 3, 1, 3, 0, 3},
        {all | WS_MAXIMIZE, TRUE, -1, 3, 0, 2, 0, 0, 0},    // restore cell for a maximised window
        {all | WS_MINIMIZE, TRUE, -1, 3, 0, 1, 0, 2, 0},    // and for the minimise button of a minimised one
        {WS_SYSMENU | WS_MINIMIZEBOX, TRUE, -1, 3, 0, 1, 3, 0, 0},  // maximise disabled
    };
    for (const Case& c : cases) {
        // A new canvas for each case keeps pixels of the previous one from passing the check.
        PartsCanvas canvas(200, 25);
        // The cases share one buttons object, so Layout has to clear the hot state: the maximised
        // case follows a hot one and expects close in row 0. For the same reason SetHot comes
        // after it.
        buttons.Layout(strip, c.style);
        if (c.hot >= 0)
            buttons.SetHot(TRUE, c.hot, nullptr, c.active);
        buttons.Draw(c.style, canvas.cdc(), c.active);
        const int cols[3] = {c.close_col, c.max_col, c.min_col}, rows[3] = {c.close_row, c.max_row, c.min_row};
        for (int i = 0; i < 3; ++i) {
            const RECT& r = buttons.m_buttons[i].rect;
            EXPECT_EQ(GetPixel(canvas.dc, r.left + cw / 2 + 3, r.top + ch / 2),
                      StripCellCentre(buttons.m_hStrip, cw, ch, cols[i], rows[i]))
                << std::hex << c.style << " active " << c.active << " button " << i;
        }
    }
}

TEST(TransparentDrawing, KeyColourPixelsLeaveTheDestinationUntouched) {
    CNControlBtns buttons;
    ASSERT_EQ(buttons.LoadFromResource(15005), 1);
    // DrawTransparent is given no key colour; the test takes the strip's top-left pixel as the
    // key.
    const COLORREF key = skintest::BitmapPixel(buttons.m_hStrip, 0, 0);
    const int cw = buttons.m_nCellWidth, ch = buttons.m_nCellHeight;
    struct Case {
        RECT dest;  // 1:1 and stretched
    };
    const Case cases[] = {{{5, 5, 5 + cw, 5 + ch}}, {{5, 5, 5 + 2 * cw, 5 + 2 * ch}}};
    for (const Case& c : cases) {
        // Two backgrounds, so that a pixel painted in one fixed colour cannot pass for a
        // transparent one.
        const COLORREF backgrounds[] = {0x00FF00, 0x3060A0};
        for (COLORREF bg : backgrounds) {
            PartsCanvas canvas(100, 80, bg);
            DrawTransparent(canvas.dc, buttons.m_hStrip, c.dest, RECT{0, 0, cw, ch});
            // The scale, 1 or 2, holds for both axes. Source pixel 2, 2 is therefore looked up at
            // offset 2, 2 or 4, 4 in the destination.
            const int sx = (c.dest.right - c.dest.left) / cw;
            // The cell's border ring is the key colour: the background shows through it.
            EXPECT_EQ(GetPixel(canvas.dc, c.dest.left, c.dest.top), bg);
            EXPECT_EQ(GetPixel(canvas.dc, c.dest.right - 1, c.dest.bottom - 1), bg);
            // Inside, the picture.
            const COLORREF inside = skintest::BitmapPixel(buttons.m_hStrip, 2, 2);
            // If this pixel had the key colour, the background would show there and the next
            // comparison would mean nothing.
            ASSERT_NE(inside, key);
            EXPECT_EQ(GetPixel(canvas.dc, c.dest.left + 2 * sx, c.dest.top + 2 * sx), inside);
            EXPECT_EQ(GetPixel(canvas.dc, 99, 79), bg) << "nothing outside the destination";
        }
    }
}

TEST(CaptionIcon, PlacedOnlyWithAPictureAndTheSystemMenu) {
    struct Case {
        bool picture;
        DWORD style;
        bool shown;
    };
    const Case cases[] = {{true, WS_SYSMENU, true}, {true, 0, false}, {false, WS_SYSMENU, false}};
    for (const Case& c : cases) {
        CNIcon icon;
        if (c.picture)
            icon.SetBitmap(CreateBitmap(16, 14, 1, 32, nullptr));
        const RECT strip{20, 4, 300, 29};
        const int left = icon.Layout(strip, c.style);
        EXPECT_EQ(icon.m_rect.right > icon.m_rect.left, c.shown);
        if (c.shown) {
            EXPECT_EQ(icon.m_rect.left, 22);
            // The strip is 25 high and the picture 14, which gives 4 + 6 = 10: of the 11 spare
            // rows, 6 go above.
            EXPECT_EQ(icon.m_rect.top, 4 + (25 - 14 + 1) / 2);
            EXPECT_EQ(left, icon.m_rect.right);
        } else {
            // Layout returns where the free space begins, so without an icon the strip's left edge
            // comes back unchanged.
            EXPECT_EQ(left, strip.left);
        }
    }
}

TEST(CaptionText, SegmentsSplitAtDashesAndTrim) {
    struct Case {
        const char* text;
        std::vector<std::string> segments;
    };
    // A dash splits with or without spaces around it, and pieces that are empty after trimming are
    // dropped. Spaces inside a piece stay, as in "Level 2".
    const Case cases[] = {
        {"Trade - Shanghai - Level 2", {"Trade", "Shanghai", "Level 2"}},
        {"--a---b--", {"a", "b"}},
        {"  plain  ", {"plain"}},
        {"", {}},
        {" - ", {}},
        {"行情 - 上海", {"行情", "上海"}},
    };
    CNText text;
    text.Prepare(0);
    for (const Case& c : cases) {
        // The same object takes each text in turn, so SetText must replace the earlier segments:
        // the empty string has to leave none behind.
        text.SetText(c.text);
        std::vector<std::string> got;
        for (const auto& s : text.m_segments) {
            got.push_back(s.text);
            EXPECT_GT(s.width, 0) << s.text;
        }
        EXPECT_EQ(got, c.segments) << c.text;
    }
}

// Pixels in the canvas that are not the background.
int PartsInk(const PartsCanvas& canvas, int w, int h, COLORREF bg) {
    // w and h must not exceed the canvas: GetPixel returns CLR_INVALID outside it, which would
    // count as ink.
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += GetPixel(canvas.dc, x, y) != bg;
    return n;
}

TEST(CaptionText, NarrowingCaptionsShowTwoOneOrNoSegmentsCentred) {
    CNText text;
    text.Prepare(0);
    text.SetText("Quotes - Shanghai A - Level 2");
    ASSERT_EQ(text.m_segments.size(), 3u);
    const int w0 = text.m_segments[0].width, w1 = text.m_segments[1].width, w2 = text.m_segments[2].width;
    const int sep = text.m_nSeparatorWidth;
    struct Case {
        int width;
        int segments;
    };
    // Segments are dropped from the end, each limit being tested exactly and one pixel short. With
    // widths 40, 60 and 50 and a separator of 10, 170 shows three, 169 and 110 two, 109 and 40
    // one, and 39 none.
    const Case cases[] = {{w0 + w1 + w2 + 2 * sep, 3}, {w0 + w1 + w2 + 2 * sep - 1, 2}, {w0 + w1 + sep, 2},
                          {w0 + w1 + sep - 1, 1}, {w0, 1}, {w0 - 1, 0}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(text.SegmentsThatFit(c.width), c.segments) << c.width;
        PartsCanvas canvas(400, 25);
        text.Draw(RECT{10, 0, 10 + c.width, 25}, TRUE, canvas.cdc());
        EXPECT_EQ(PartsInk(canvas, 400, 25, 0x00FF00) > 0, c.segments > 0) << c.width;
    }
    // Centred: equal margins (within a pixel) left and right of the drawn run.
    PartsCanvas canvas(400, 25);
    // Two segments with 40 pixels to spare, so centring leaves about 20 on each side.
    const int width = w0 + w1 + sep + 40;
    text.Draw(RECT{10, 0, 10 + width, 25}, TRUE, canvas.cdc());
    int first = 400, last = -1;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 25; ++y)
            if (GetPixel(canvas.dc, x, y) != 0x00FF00) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    // The right edge is exclusive, so the last column inside is 10 + width - 1. Margins that
    // differ by up to 6 pass.
    EXPECT_NEAR(first - 10, 10 + width - 1 - last, 6);
    EXPECT_GE(first, 10 + 20 - 2);
}

TEST(CaptionText, ColoursByThemeAndActivation) {
    struct Case {
        int theme;
        COLORREF first, second, rest, inactive;
    };
    // In COLORREF order 0x0000A0 is a dark red and 0xC00000 a blue. Theme 9 expects the same
    // colours as theme 0, which makes those the fallback for an unknown number.
    const Case cases[] = {{0, 0x0000A0, 0xC00000, 0x000000, 0x808080},
                          {1, 0x0000CC, 0x0000CC, 0x0000CC, 0x808080},
                          {2, 0xFFE8E8, 0xFFE8E8, 0xFFE8E8, 0xC0C0C0},
                          {3, 0xFFE8E8, 0xFFE8E8, 0xFFE8E8, 0xC0C0C0},
                          {9, 0x0000A0, 0xC00000, 0x000000, 0x808080}};
    for (const Case& c : cases) {
        CNText text;
        text.Prepare(c.theme);
        EXPECT_EQ(text.m_colors[0], c.first) << c.theme;
        EXPECT_EQ(text.m_colors[1], c.second) << c.theme;
        EXPECT_EQ(text.m_colors[2], c.rest) << c.theme;
        EXPECT_EQ(text.m_inactive, c.inactive) << c.theme;
    }
    // Theme 0's font is the menu font enlarged.
    const LOGFONTA plain = CaptionMenuFont(false), big = CaptionMenuFont(true);
    // A negative lfHeight gives the character height and a positive one the cell height, so
    // growing means moving away from zero: -12 becomes -15, while 16 becomes 18.
    EXPECT_EQ(big.lfHeight, plain.lfHeight < 0 ? plain.lfHeight - 3 : plain.lfHeight + 2);
}

}  // namespace
