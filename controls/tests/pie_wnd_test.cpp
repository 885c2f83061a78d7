// The pie chart: shares and legend texts, the layout with and without slices, slices on pixels
// (all zero, one slice, a tiny slice left out), the 3D layers, the percentage rule, the hit test.
// pie.png and pie_3d.png show a flat and a 3D chart.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "controls/layout/pie_wnd.h"
#include "controls/tests/widget_host.h"
#include "platform/ui/headless_driver.h"

namespace {

using qvctest::PixelAt;

constexpr COLORREF kPieRedFill = RGB(220, 40, 40), kPieGreenFill = RGB(40, 180, 60), kPieBlueFill = RGB(40, 80, 220);
constexpr COLORREF kPieRedSide = RGB(120, 20, 20), kPieGreenSide = RGB(20, 90, 30), kPieBlueSide = RGB(20, 40, 110);
constexpr COLORREF kPieBack = RGB(250, 250, 240);

TEST(PieTexts, LegendTextsAndThePercentageRule) {
    struct LegendCase {
        double share;
        const char* text;
    };
    const LegendCase legends[] = {
        {0.25, "上证:25.0%"}, {0.5, "上证:50.0%"},  {1.0, "上证:100.0%"}, {0.1, "上证:10.0%"},
        {0.05, "上证: 5.0%"}, {0.0, "上证: 0.0%"}, {0.0999, "上证: 10.0%"},
    };
    for (const LegendCase& c : legends)
        EXPECT_EQ(CSPieWnd::LegendText("上证", c.share), c.text) << c.share;
    // text width x 1.2 / pi / pie width <= share
    struct FitCase {
        int text, pie;
        double share;
        bool fits;
    };
    const FitCase fits[] = {
        {24, 180, 0.06, true}, {24, 180, 0.05, false}, {12, 180, 0.03, true},
        {30, 100, 0.1, false}, {30, 100, 0.12, true},  {10, 0, 1.0, false},
    };
    for (const FitCase& c : fits)
        EXPECT_EQ(CSPieWnd::PercentFits(c.text, c.pie, c.share), c.fits) << c.text << " " << c.pie << " " << c.share;
}

class PieWndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.CreateHost(460, 320)); }
    void TearDown() override {
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    void Make(CSPieWnd& pie, int x = 10) {
        ASSERT_TRUE(pie.Create(WS_CHILD | WS_VISIBLE, CRect(x, 10, x + 200, 290), &host, 1));
        pie.SetBkColor(kPieBack);
    }
    // The pixel at `fraction` of the radius from the centre of the pie square, at angle `degrees`
    // counter-clockwise from three o'clock.
    static COLORREF At(CSPieWnd& pie, double degrees, double fraction = 0.6, int solid = 0) {
        CRect sq = pie.GetPieRect();
        sq.bottom -= solid;
        const int cx = (sq.left + sq.right) / 2, cy = (sq.top + sq.bottom) / 2;
        const int r = std::min(sq.Width(), sq.Height()) / 2;
        const double a = degrees * 3.14159265358979323846 / 180;
        return PixelAt(pie, cx + static_cast<int>(r * fraction * std::cos(a)),
                       cy - static_cast<int>(r * fraction * std::sin(a)));
    }
    static int Count(CSPieWnd& pie, COLORREF colour, const CRect& area) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += PixelAt(pie, x, y) == colour;
        return n;
    }

    qvctest::CRecordingHost host;
    qvp::HeadlessDriver driver;
};

TEST_F(PieWndTest, SharesAndTheLayoutFollowTheSlices) {
    CSPieWnd pie;
    Make(pie);
    // No slices: an empty legend, the pie from 4 pixels below the top.
    EXPECT_EQ(pie.LegendRect().Height(), 0);
    EXPECT_EQ(pie.PieAreaRect().top, 4);
    EXPECT_EQ(pie.AddPieItem(1, "沪市", kPieRedFill, kPieRedSide), 0);
    EXPECT_EQ(pie.AddPieItem(1, "深市", kPieGreenFill, kPieGreenSide), 1);
    EXPECT_EQ(pie.AddPieItem(2, "创业板", kPieBlueFill, kPieBlueSide), 2);
    EXPECT_EQ(pie.GetPieItemCount(), 3);
    EXPECT_DOUBLE_EQ(pie.GetPieItem(0).share, 0.25);
    EXPECT_DOUBLE_EQ(pie.GetPieItem(1).share, 0.25);
    EXPECT_DOUBLE_EQ(pie.GetPieItem(2).share, 0.5);
    const int line = pie.LegendRect().Height() / 3;
    EXPECT_GE(line, 12);
    EXPECT_EQ(pie.LegendRect().Height(), 3 * line);
    EXPECT_EQ(pie.LegendRect().top, 2);
    EXPECT_EQ(pie.LegendRect().left, 2);
    EXPECT_EQ(pie.LegendRect().right, 198);
    EXPECT_EQ(pie.TitleRect(), pie.LegendRect());
    EXPECT_EQ(pie.PieAreaRect().top, pie.LegendRect().bottom + 2);
    EXPECT_EQ(pie.PieAreaRect().bottom, 278);
    // The flat pie is the largest square centred in its area.
    const CRect sq = pie.GetPieRect();
    EXPECT_EQ(sq.Width(), sq.Height());
    EXPECT_EQ(sq.Width(), std::min(pie.PieAreaRect().Width(), pie.PieAreaRect().Height()) / 2 * 2);
    // Removing one slice shares the rest again; removing all empties the legend.
    pie.RemoveItem(2);
    EXPECT_EQ(pie.GetPieItemCount(), 2);
    EXPECT_DOUBLE_EQ(pie.GetPieItem(0).share, 0.5);
    pie.RemoveItem(7);  // no such slice: nothing goes
    EXPECT_EQ(pie.GetPieItemCount(), 2);
    pie.RemoveAllItems();
    EXPECT_EQ(pie.GetPieItemCount(), 0);
    EXPECT_EQ(pie.PieAreaRect().top, 4);
}

TEST_F(PieWndTest, SlicesRunCounterClockwiseFromThreeOClock) {
    struct SliceCase {
        const char* name;
        std::vector<double> values;
        // Colours at 45, 135, 225 and 315 degrees.
        COLORREF q1, q2, q3, q4;
    };
    const SliceCase cases[] = {
        {"quarter, quarter, half", {1, 1, 2}, kPieRedFill, kPieGreenFill, kPieBlueFill, kPieBlueFill},
        {"half, quarter, quarter", {2, 1, 1}, kPieRedFill, kPieRedFill, kPieGreenFill, kPieBlueFill},
        {"all zero: the first fills the disc", {0, 0, 0}, kPieRedFill, kPieRedFill, kPieRedFill, kPieRedFill},
        {"a single slice", {5}, kPieRedFill, kPieRedFill, kPieRedFill, kPieRedFill},
    };
    const COLORREF fills[] = {kPieRedFill, kPieGreenFill, kPieBlueFill};
    const COLORREF sides[] = {kPieRedSide, kPieGreenSide, kPieBlueSide};
    for (const SliceCase& c : cases) {
        CSPieWnd pie;
        Make(pie);
        for (size_t i = 0; i < c.values.size(); ++i)
            pie.AddPieItem(c.values[i], "S" + std::to_string(i), fills[i], sides[i]);
        driver.RunUntilIdle();
        EXPECT_EQ(At(pie, 45), c.q1) << c.name;
        EXPECT_EQ(At(pie, 135), c.q2) << c.name;
        EXPECT_EQ(At(pie, 225), c.q3) << c.name;
        EXPECT_EQ(At(pie, 315), c.q4) << c.name;
        EXPECT_EQ(At(pie, 45, 1.2), kPieBack) << c.name << ": outside the disc";
    }
}

TEST_F(PieWndTest, ATinySliceIsLeftOutAndItsAngleGoesToTheNext) {
    CSPieWnd pie;
    Make(pie);
    pie.AddPieItem(1000, "大", kPieRedFill, kPieRedSide);
    pie.AddPieItem(1, "小", kPieGreenFill, kPieGreenSide);
    pie.AddPieItem(1000, "大二", kPieBlueFill, kPieBlueSide);
    driver.RunUntilIdle();
    const CRect sq = pie.GetPieRect();
    EXPECT_EQ(Count(pie, kPieGreenFill, sq), 0) << "the tiny slice is not drawn";
    EXPECT_GT(Count(pie, kPieGreenFill, pie.LegendRect()), 0) << "but it is listed";
    EXPECT_EQ(CSPieWnd::LegendText("小", pie.GetPieItem(1).share), "小: 0.0%");
    EXPECT_EQ(At(pie, 90), kPieRedFill);
    EXPECT_EQ(At(pie, 270), kPieBlueFill);
    const CPoint centre((sq.left + sq.right) / 2, (sq.top + sq.bottom) / 2);
    EXPECT_EQ(pie.HitTest(centre), -1);
    EXPECT_EQ(pie.HitTest(CPoint(centre.x + 20, centre.y - 20)), 0);
    EXPECT_EQ(pie.HitTest(CPoint(centre.x - 20, centre.y + 20)), 2);
    EXPECT_EQ(pie.HitTest(CPoint(sq.left - 1, centre.y)), -1);
}

TEST_F(PieWndTest, ThreeDLayersLieBelowTheTopFace) {
    CSPieWnd pie;
    Make(pie);
    pie.SetStyleEx(CSPieWnd::kStyle3D | CSPieWnd::kStylePercent);
    pie.SetSolidHeight(10);
    pie.SetTitle("资金流向");
    pie.AddPieItem(1, "A", kPieRedFill, kPieRedSide);
    pie.AddPieItem(3, "B", kPieBlueFill, kPieBlueSide);
    pie.Invalidate();
    driver.RunUntilIdle();
    const CRect sq = pie.GetPieRect();
    EXPECT_EQ(sq, CRect(pie.PieAreaRect().left + 4, pie.PieAreaRect().top + 4, pie.PieAreaRect().right - 4,
                        pie.PieAreaRect().bottom - 4))
        << "the 3D disc fills its area less 4 pixels";
    // Down the middle column below the centre: the blue top face, then about ten rows of its side.
    const int cx = (sq.left + sq.right) / 2;
    int face = 0, side = 0, last_face = -1, first_side = 1000;
    for (int y = (sq.top + sq.bottom - 10) / 2; y < sq.bottom + 2; ++y) {
        const COLORREF c = PixelAt(pie, cx, y);
        if (c == kPieBlueFill)
            ++face, last_face = y;
        if (c == kPieBlueSide)
            ++side, first_side = std::min(first_side, y);
    }
    EXPECT_GT(face, 20);
    EXPECT_GE(side, 8);
    EXPECT_LE(side, 11);
    EXPECT_GT(first_side, last_face) << "the side lies below the face";
    EXPECT_EQ(Count(pie, kPieRedSide, CRect(sq.left, sq.top, sq.right, (sq.top + sq.bottom) / 2)), 0)
        << "the sides show only at the bottom";
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(pie.m_hWnd, "pie_3d.png").empty());

    // Without a solid height there are no sides.
    pie.SetSolidHeight(0);
    pie.Invalidate();
    driver.RunUntilIdle();
    EXPECT_EQ(Count(pie, kPieBlueSide, pie.PieAreaRect()), 0);
}

TEST_F(PieWndTest, PercentagesShowOnlyInSlicesWideEnough) {
    const COLORREF ratio = RGB(255, 255, 0);
    // The printed percentages' pixels (smoothed onto the slice colours).
    // On blue the smoothing lifts their blue, so there only red and green count.
    auto CountInk = [](CSPieWnd& p, const CRect& area, bool on_blue = false) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const COLORREF c = PixelAt(p, x, y);
                n += GetRValue(c) >= 200 && GetGValue(c) >= 180 && (on_blue || GetBValue(c) <= 120);
            }
        return n;
    };
    CSPieWnd pie, plain;
    Make(pie, 10);
    Make(plain, 230);
    for (CSPieWnd* p : {&pie, &plain}) {
        p->SetTitle("成交分布");
        p->SetPieRatioTextColor(ratio);
        p->AddPieItem(99, "买盘", kPieRedFill, kPieRedSide);
        p->AddPieItem(1, "卖盘", kPieBlueFill, kPieBlueSide);
    }
    pie.SetStyleEx(CSPieWnd::kStylePercent);
    pie.Invalidate();
    plain.Invalidate();
    driver.RunUntilIdle();
    const CRect sq = pie.GetPieRect();
    const int cx = (sq.left + sq.right) / 2, cy = (sq.top + sq.bottom) / 2, r = sq.Width() / 2;
    // "99%" at 3/5 of the radius in the middle of the big slice (about 178 degrees); "1%" does
    // not fit its slice.
    const double big = 0.99 * 3.14159265358979323846;
    const CPoint at(cx + static_cast<int>(r * 3 / 5 * std::cos(big)), cy - static_cast<int>(r * 3 / 5 * std::sin(big)));
    const CRect label(at.x - 15, at.y - 8, at.x + 15, at.y + 8);
    EXPECT_GT(CountInk(pie, label), 3);
    EXPECT_EQ(CountInk(pie, sq), CountInk(pie, label)) << "nothing printed elsewhere";
    EXPECT_EQ(CountInk(plain, plain.GetPieRect()), 0) << "without the style no percentages";
    // The share rule lets "3%" through for a 3% slice of this pie, but the slice is thinner than
    // the text is high there: the text would straddle its edges, so it is not printed. "10%"
    // lies within its slice.
    struct SmallCase {
        double big, small;
        bool printed;
    } smalls[] = {{97, 3, false}, {90, 10, true}};
    for (const SmallCase& c : smalls) {
        pie.RemoveAllItems();
        pie.AddPieItem(c.big, "买盘", kPieRedFill, kPieRedSide);
        pie.AddPieItem(c.small, "卖盘", kPieBlueFill, kPieBlueSide);
        driver.RunUntilIdle();
        const double middle = (c.big + c.small / 2) / 100 * 2 * 3.14159265358979323846;
        const CPoint at(cx + static_cast<int>(r * 3 / 5 * std::cos(middle)), cy - static_cast<int>(r * 3 / 5 * std::sin(middle)));
        const int ink = Count(pie, ratio, CRect(at.x - 12, at.y - 8, at.x + 12, at.y + 8));
        if (c.printed) {
            EXPECT_GT(ink, 3) << c.small;
        } else {
            EXPECT_EQ(ink, 0) << c.small;
        }
    }
    pie.RemoveAllItems();
    pie.AddPieItem(97, "买盘", kPieRedFill, kPieRedSide);
    pie.AddPieItem(3, "卖盘", kPieBlueFill, kPieBlueSide);
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host.m_hWnd, "pie.png").empty());
}

}  // namespace
