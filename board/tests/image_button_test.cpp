// The image button by pixel probes: the image at either edge on its see-through key, the pressed
// offsets, an image that does not load and an empty text. image_buttons.png shows them.
#include <gtest/gtest.h>

#include <string>

#include "board/image_button.h"
#include "controls/tests/owner_drawn.h"
#include "controls/tests/widget_host.h"
#include "platform/ui/headless_driver.h"

namespace {

constexpr UINT kArrow = 16000;  // 18 x 18, yellow arrow on magenta
constexpr COLORREF kBack = RGB(0, 0, 60), kInk = RGB(255, 255, 255), kKey = RGB(255, 0, 255);
constexpr int kWidth = 120, kHeight = 20;

// Yellow needs high red and green with low blue: white text fails on blue, the magenta key on
// green.
bool IsArrow(COLORREF c) {
    return GetRValue(c) > 200 && GetGValue(c) > 180 && GetBValue(c) < 60;
}
// The limit of 120 lets the blended edges of smoothed letters count as ink too. The background and
// the key fail on green, the arrow on its low blue.
bool IsInk(COLORREF c) {
    return GetRValue(c) > 120 && GetGValue(c) > 120 && GetBValue(c) > 120;
}

// DrawItem run into a memory bitmap of the button's size.
struct Drawn : qvctest::OwnerDrawn {
    // Columns and rows holding text ink; -1 when none.
    int FirstInkColumn(int from = 0, int to = kWidth) {
        // Ranges take from and leave out to. Columns are the outer loop, so the first hit is the
        // leftmost ink whatever its row.
        for (int x = from; x < to; ++x)
            for (int y = 0; y < kHeight; ++y)
                if (IsInk(at(x, y)))
                    return x;
        return -1;
    }
    int LastInkColumn(int from = 0, int to = kWidth) {
        for (int x = to - 1; x >= from; --x)
            for (int y = 0; y < kHeight; ++y)
                if (IsInk(at(x, y)))
                    return x;
        return -1;
    }
    int FirstInkRow(int from, int to) {
        // Here rows are the outer loop, which gives the topmost ink; from and to keep the image's
        // columns out of the search.
        for (int y = 0; y < kHeight; ++y)
            for (int x = from; x < to; ++x)
                if (IsInk(at(x, y)))
                    return y;
        return -1;
    }
    bool AnyArrow() {
        for (int x = 0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y)
                if (IsArrow(at(x, y)))
                    return true;
        return false;
    }
};

class ImageButtonTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.CreateHost(300, 120)); }
    void TearDown() override {
        // The buttons are locals of the test bodies and are gone by now. The loop runs after the
        // window is destroyed so that no message stays queued for the next test.
        host.DestroyWindow();
        driver.RunUntilIdle();
    }

    // Each button its own id: the host hands WM_DRAWITEM to the control by id.
    void Make(CImageButton& button, UINT image, int right, const std::string& text, int y = 10) {
        // The id comes from y, so buttons on one host need different y values: 10 and 35 give 110
        // and 135. A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(button.Create(static_cast<UINT>(100 + y), CRect(10, y, 10 + kWidth, y + kHeight), &host));
        button.imageId = image;
        button.imageRight = right;
        button.backColor = kBack;
        button.textColor = kInk;
        button.fontHeight = 15;
        button.SetText(text);
    }
    static void DrawInto(CImageButton& button, UINT state, Drawn& out) { qvctest::DrawOwnerDrawn(button, state, out); }

    qvctest::CRecordingHost host;
    qvp::HeadlessDriver driver;
};

TEST_F(ImageButtonTest, TheImageStandsAtItsEdgeOnItsKeyWithTheTextBeside) {
    struct Case {
        const char* what;
        int right;
        int arrow_x;  // left edge of the image
    };
    // The image is 18 pixels wide, so at the right edge it starts at 120 - 18 = 102.
    const Case cases[] = {{"image left", 0, 0}, {"image right", 1, kWidth - 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImageButton button;
        Make(button, kArrow, c.right, "  下一个  ");
        EXPECT_EQ(button.text, "下一个") << "white space trimmed";
        Drawn d;
        DrawInto(button, 0, d);
        EXPECT_TRUE(IsArrow(d.at(c.arrow_x + 5, 9))) << "the arrow's shaft";
        // The corners of the image hold the key colour, so the button's background has to show
        // through there.
        EXPECT_EQ(d.at(c.arrow_x, 0), kBack) << "the magenta key is not drawn";
        EXPECT_EQ(d.at(c.arrow_x + 17, 17), kBack);
        for (int x = 0; x < kWidth; ++x)
            ASSERT_NE(d.at(x, 0), kKey) << "no key colour at x " << x;
        if (c.right) {
            // The image starts at 102, so the last ink must lie in columns 95 to 100. The few
            // pixels of play allow for the blank margin of the last letter.
            const int last = d.LastInkColumn(0, c.arrow_x);
            EXPECT_GT(last, c.arrow_x - 8) << "right-aligned before the image";
            EXPECT_LE(last, c.arrow_x - 2) << "2 pixels apart";
            EXPECT_GT(d.FirstInkColumn(0, c.arrow_x), 20);
        } else {
            // 18 pixels of image and 2 of gap put the text at column 20; up to 25 is accepted for
            // the first letter's own margin.
            const int first = d.FirstInkColumn(18, kWidth);
            EXPECT_GE(first, 20) << "2 pixels right of the image";
            EXPECT_LT(first, 26) << "left-aligned after the image";
        }
    }
}

TEST_F(ImageButtonTest, APressedButtonShowsTheTextOneAndTheImageTwoPixelsLower) {
    for (int right : {0, 1}) {
        SCOPED_TRACE(right ? "image right" : "image left");
        CImageButton button;
        Make(button, kArrow, right, "600000");
        Drawn up, down;
        DrawInto(button, 0, up);
        DrawInto(button, ODS_SELECTED, down);
        // Two pixels lower, the shaft covers rows 8 to 14. Row 7 must therefore lose the arrow and
        // row 14 gain it, which a shift of one pixel would not do.
        const int x = right ? kWidth - 18 + 5 : 5;  // the shaft spans rows 6 to 12
        EXPECT_TRUE(IsArrow(up.at(x, 6)));
        EXPECT_FALSE(IsArrow(up.at(x, 13)));
        EXPECT_FALSE(IsArrow(down.at(x, 7)));
        EXPECT_TRUE(IsArrow(down.at(x, 8)));
        EXPECT_TRUE(IsArrow(down.at(x, 14)));
        // Leaves out the image and its gap, 20 columns on either side, so that only text ink is
        // measured.
        const int from = right ? 0 : 20, to = right ? kWidth - 20 : kWidth;
        // -1 would mean no ink at all, and the comparison of rows below would say nothing about
        // the text.
        ASSERT_GE(up.FirstInkRow(from, to), 0);
        EXPECT_EQ(down.FirstInkRow(from, to), up.FirstInkRow(from, to) + 1);
    }
}

TEST_F(ImageButtonTest, AnImageThatDoesNotLoadLeavesTheTextTheWholeWidthLeftAligned) {
    for (UINT image : {0u, 16999u, 0xFFFFu}) {
        SCOPED_TRACE(image);
        CImageButton button;
        // The image is asked for on the right, yet the text must start at the left: without a
        // loaded image the side has no effect and no room is kept for it.
        Make(button, image, 1, "上一个");
        Drawn d;
        DrawInto(button, 0, d);
        EXPECT_FALSE(d.AnyArrow());
        EXPECT_EQ(d.at(kWidth - 1, 10), kBack);
        const int first = d.FirstInkColumn();
        EXPECT_GE(first, 0);
        EXPECT_LT(first, 6) << "left-aligned from the edge";
    }
}

TEST_F(ImageButtonTest, AnEmptyTextDrawsOnlyTheBackgroundAndTheImage) {
    CImageButton button;
    Make(button, kArrow, 0, "   ");
    EXPECT_EQ(button.text, "");
    Drawn d;
    DrawInto(button, 0, d);
    EXPECT_TRUE(IsArrow(d.at(5, 9)));
    // Spaces alone trim to an empty text, so nothing may be drawn beside the image, while the far
    // corner still gets the background.
    EXPECT_EQ(d.FirstInkColumn(18, kWidth), -1);
    EXPECT_EQ(d.at(kWidth - 1, kHeight - 1), kBack);
}

TEST_F(ImageButtonTest, Pictures) {
    CImageButton left, right, missing, empty;
    Make(left, kArrow, 0, "浦发银行", 10);
    // This id loads no image, so the text stands at the left in the picture although the right
    // side is set.
    Make(right, 0xFFFF, 1, "工商银行", 35);
    Make(missing, 16999, 0, "no image", 60);
    Make(empty, kArrow, 1, "", 85);
    // Here the buttons are painted by the message loop through the host's WM_DRAWITEM, not by
    // DrawInto, so the loop must run before the picture is saved.
    for (CImageButton* b : {&left, &right, &missing, &empty})
        b->Invalidate();
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host.m_hWnd, "image_buttons.png").empty());
}

}  // namespace
