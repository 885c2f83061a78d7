// Drawing and hit-testing the line types: the hit rule's distances, every part of every type,
// exclusive-or drawing that a second (erase) pass undoes pixel for pixel, and the review picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pane/tests/line_chart_fixture.h"
#include "platform/ui/headless_driver.h"

namespace {

using panetest::kChart;

struct HitCase {
    DrawLineType type;
    CPoint start, end;
    std::vector<CPoint> hits;    // one point on each part
    std::vector<CPoint> misses;
};

// Line() hands the drawers the addresses of the fonts and the callback held here, so a line must
// not outlive the fixture. The lines are locals or temporaries of the test bodies, which end
// first.
class LineDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        LOGFONTA label{};
        label.lfHeight = -13;
        label.lfWeight = FW_BOLD;
        label.lfCharSet = GB2312_CHARSET;
        std::strcpy(label.lfFaceName, "Sans");
        labelFont.CreateFontIndirect(&label);
        // The same structure is reused: the GB2312 character set and the face carry over, while
        // height, weight and direction change.
        label.lfHeight = -12;
        label.lfWeight = FW_NORMAL;
        // Angles are in tenths of a degree, counter-clockwise, so 2700 turns the text by 270
        // degrees and it reads from top to bottom.
        label.lfEscapement = label.lfOrientation = 2700;
        verticalFont.CreateFontIndirect(&label);
    }
    // Lays the line out over the fixture's bar and price range, then writes the pixel anchors
    // straight in. Setting them after Layout keeps exactly the pixels the test asks for, with no
    // trip through dates and values.
    std::unique_ptr<CLineDrawer> Line(DrawLineType type, CPoint start, CPoint end, const CRect& chart = kChart) {
        auto line = std::make_unique<CLineDrawer>(type, &labelFont, &verticalFont, &callback);
        line->Layout(chart, panetest::kFirst, panetest::kTop, panetest::kLast, panetest::kBottom);
        line->m_ptStart = start;
        line->m_ptEnd = end;
        return line;
    }
    DrawLineBarFunc callback = panetest::BarCallback;
    CFont labelFont;
    CFont verticalFont;
};

TEST_F(LineDrawing, HitDistancesAroundALongSegment) {
    const auto line = Line(DRAWLINE_SEGMENT, {100, 100}, {500, 100});
    struct Probe {
        CPoint at;
        bool hit;
    };
    // Beside the line, 3 pixels off hits and 4 misses, above and below alike. Past an end the
    // distance runs to the anchor: (97, 98) lies 3 left and 2 up, about 3.6 pixels away, and still
    // hits, while (505, 103) is about 5.8 away and misses.
    const Probe probes[] = {
        {{300, 103}, true},  {{300, 104}, false}, {{300, 97}, true},   {{300, 96}, false},
        {{503, 100}, true},  {{504, 100}, false}, {{502, 102}, true},  {{97, 98}, true},
        {{96, 100}, false},  {{100, 100}, true},  {{505, 103}, false},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(line->HitTest(p.at.x, p.at.y) != FALSE, p.hit) << p.at.x << "," << p.at.y;
    }
    // A tilted segment measures the perpendicular distance.
    const auto tilted = Line(DRAWLINE_SEGMENT, {100, 100}, {400, 400});
    EXPECT_TRUE(tilted->HitTest(252, 248));   // 2.8 pixels off
    EXPECT_FALSE(tilted->HitTest(253, 247));  // 4.2 pixels off
}

TEST_F(LineDrawing, HitAnchorSquares) {
    const auto line = Line(DRAWLINE_SEGMENT, {100, 100}, {200, 150});
    struct Probe {
        CPoint at;
        int anchor;
    };
    // Offsets of -4 and +3 from an anchor are inside, -5 and +4 outside, so the square leans one
    // pixel to the upper left. The start answers 0 and the end 1; (150, 125) lies on the line
    // itself but at neither anchor, hence -1.
    const Probe probes[] = {{{96, 96}, 0},   {{103, 103}, 0}, {{104, 100}, -1}, {{95, 100}, -1},
                            {{196, 146}, 1}, {{203, 153}, 1}, {{204, 150}, -1}, {{150, 125}, -1}};
    for (const Probe& p : probes) {
        EXPECT_EQ(line->HitAnchor(p.at.x, p.at.y), p.anchor) << p.at.x << "," << p.at.y;
    }
}

TEST_F(LineDrawing, EveryPartOfEveryTypeHits) {
    // The points follow from the anchors. Percent over 100 to 200 has rows at 125, 150 and 175.
    // Equal steps of 15 from x 103 snap to the bars at 100, 120 and 130, which leaves x 110 free.
    // Fibonacci steps of 10 give 110, 120, 140, 170 and 220, so 190 falls in a gap. The Gann box
    // of 60 pixels has thirds at x 120 and 140 and y 280 and 260, and its last three hits lie on
    // rays beyond the box.
    const HitCase cases[] = {
        {DRAWLINE_SEGMENT, {100, 100}, {300, 200}, {{200, 150}, {100, 100}, {300, 200}}, {{400, 250}, {50, 75}}},
        {DRAWLINE_STRAIGHT, {100, 100}, {200, 100}, {{550, 100}, {10, 100}}, {{300, 110}}},
        {DRAWLINE_PARALLEL, {100, 100}, {200, 150}, {{500, 300}, {10, 55}}, {{300, 100}}},
        {DRAWLINE_GOLDEN, {100, 100}, {300, 200}, {{10, 100}, {590, 200}, {300, 162}, {300, 138}, {300, 119}, {300, 181}},
         {{300, 150}, {300, 250}, {300, 60}}},
        {DRAWLINE_PERCENT, {100, 100}, {300, 200}, {{10, 100}, {590, 200}, {300, 175}, {300, 150}, {300, 125}},
         {{300, 140}, {300, 220}}},
        {DRAWLINE_EQUAL, {103, 50}, {118, 80}, {{100, 10}, {120, 390}, {130, 200}, {390, 5}}, {{110, 200}, {90, 200}}},
        {DRAWLINE_FIBONACCI, {100, 50}, {110, 80}, {{100, 10}, {110, 390}, {120, 200}, {140, 5}, {170, 5}, {220, 5}},
         {{130, 200}, {90, 200}, {190, 200}}},
        {DRAWLINE_GANN, {100, 300}, {160, 240},
         {{130, 300}, {160, 270}, {130, 240}, {100, 270}, {120, 270}, {140, 250}, {110, 280}, {150, 260}, {300, 100},
          {500, 300}, {100, 5}},
         {{50, 200}, {300, 350}}},
        {DRAWLINE_REGRESSION, {104, 50}, {302, 300}, {{104, 10}, {302, 390}}, {{200, 10}, {50, 200}}},
    };
    for (const HitCase& c : cases) {
        const auto line = Line(c.type, c.start, c.end);
        for (CPoint p : c.hits) {
            EXPECT_TRUE(line->HitTest(p.x, p.y)) << "type " << c.type << " at " << p.x << "," << p.y;
        }
        for (CPoint p : c.misses) {
            EXPECT_FALSE(line->HitTest(p.x, p.y)) << "type " << c.type << " at " << p.x << "," << p.y;
        }
    }
    // The regression segment itself: its middle between the anchors.
    const auto regression = Line(DRAWLINE_REGRESSION, {104, 50}, {302, 300});
    int hitsOnFit = 0;
    // The row of the fit depends on the closes, so the whole column is scanned instead of naming
    // one. x 203 is halfway between the anchors, 99 pixels from either vertical, so those cannot
    // add hits. A level line with 3 pixels of reach on both sides answers on 7 rows; fewer than 10
    // means one thin band.
    for (int y = 0; y < 400; ++y) {
        hitsOnFit += regression->HitTest(203, y) ? 1 : 0;
    }
    EXPECT_GT(hitsOnFit, 0) << "the fit line crosses x 203";
    EXPECT_LT(hitsOnFit, 10);
}

// Every pixel of a DC's area.
std::vector<COLORREF> Pixels(CDC& dc, const CRect& area) {
    std::vector<COLORREF> out;
    out.reserve(size_t(area.Width()) * size_t(area.Height()));
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            out.push_back(dc.GetPixel(x, y));
        }
    }
    return out;
}

TEST_F(LineDrawing, DrawnTwiceEveryTypeLeavesTheChartAsItWas) {
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    CBitmap canvas, saved;
    panetest::MakeColorBitmap(canvas, kChart.Width(), kChart.Height());
    panetest::MakeColorBitmap(saved, kChart.Width(), kChart.Height());
    {
        CDC copy;
        copy.CreateCompatibleDC(nullptr);
        CBitmap* old = copy.SelectObject(&saved);
        panetest::PaintChart(copy, kChart);
        // A bitmap can be selected into one DC at a time, and other DCs need this one later.
        copy.SelectObject(old);
    }
    CBitmap* old = screen.SelectObject(&canvas);
    const struct {
        DrawLineType type;
        CPoint start, end;
    } lines[] = {
        {DRAWLINE_SEGMENT, {100, 100}, {300, 220}},  {DRAWLINE_STRAIGHT, {100, 300}, {200, 250}},
        {DRAWLINE_PARALLEL, {50, 50}, {120, 80}},    {DRAWLINE_GOLDEN, {150, 100}, {350, 180}},
        {DRAWLINE_PERCENT, {100, 120}, {300, 200}},  {DRAWLINE_EQUAL, {103, 50}, {148, 80}},
        {DRAWLINE_FIBONACCI, {100, 50}, {110, 80}},  {DRAWLINE_GANN, {100, 300}, {160, 240}},
        {DRAWLINE_REGRESSION, {104, 50}, {302, 300}},
    };
    // The second round draws the lines as selected, so the handles have to vanish with the erase
    // pass too.
    for (int selected = 0; selected < 2; ++selected) {
        for (const auto& l : lines) {
            CDC copy;
            copy.CreateCompatibleDC(nullptr);
            CBitmap* oldSaved = copy.SelectObject(&saved);
            // Each type starts from a fresh copy of the chart, so pixels left by one line cannot
            // count against the next.
            screen.BitBlt(0, 0, kChart.Width(), kChart.Height(), &copy, 0, 0, SRCCOPY);
            // Released before Draw, which receives this bitmap in the erase pass and could not
            // select it while another DC holds it.
            copy.SelectObject(oldSaved);
            const std::vector<COLORREF> before = Pixels(screen, kChart);

            const auto line = Line(l.type, l.start, l.end);
            line->m_bSelected = selected;
            line->Draw(&screen, nullptr);
            const std::vector<COLORREF> drawn = Pixels(screen, kChart);
            // The erase pass repeats the drawing with unchanged anchors and selection, and is also
            // given the untouched chart.
            line->Draw(&screen, &saved);
            const std::vector<COLORREF> after = Pixels(screen, kChart);

            size_t changed = 0, left = 0;
            for (size_t i = 0; i < before.size(); ++i) {
                changed += drawn[i] != before[i];
                left += after[i] != before[i];
            }
            // Without this a Draw that does nothing would pass, since it leaves no pixels changed
            // either.
            EXPECT_GT(changed, 100u) << "type " << l.type << " draws";
            EXPECT_EQ(left, 0u) << "type " << l.type << (selected ? " (selected)" : "") << " leaves pixels changed";
        }
    }
    // Anchors closer than 5 pixels draw nothing.
    const std::vector<COLORREF> before = Pixels(screen, kChart);
    Line(DRAWLINE_GOLDEN, {100, 100}, {103, 103})->Draw(&screen, nullptr);
    EXPECT_TRUE(Pixels(screen, kChart) == before);
    // The canvas is destroyed before the DC, being declared after it, and a bitmap still selected
    // cannot be deleted.
    screen.SelectObject(old);
}

TEST_F(LineDrawing, ReviewPictureOfTheNineTypes) {
    // Nine charts in a 3 x 3 grid, one type each; the Gann line is selected and shows its handles.
    constexpr int kCellW = 420, kCellH = 280;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap picture;
    panetest::MakeColorBitmap(picture, 3 * kCellW, 3 * kCellH);
    CBitmap* old = dc.SelectObject(&picture);
    const struct {
        DrawLineType type;
        CPoint start, end;  // relative to the cell
    } lines[] = {
        {DRAWLINE_SEGMENT, {60, 200}, {330, 80}},  {DRAWLINE_STRAIGHT, {100, 220}, {200, 160}},
        {DRAWLINE_PARALLEL, {60, 60}, {200, 120}}, {DRAWLINE_GOLDEN, {100, 70}, {300, 150}},
        {DRAWLINE_PERCENT, {100, 60}, {300, 200}}, {DRAWLINE_EQUAL, {50, 40}, {85, 80}},
        {DRAWLINE_FIBONACCI, {30, 40}, {44, 80}},  {DRAWLINE_GANN, {60, 240}, {160, 150}},
        {DRAWLINE_REGRESSION, {70, 40}, {350, 240}},
    };
    for (size_t i = 0; i < std::size(lines); ++i) {
        // Column and row come from the index: type 5 goes to column 2, row 1, with its corner at
        // (840, 280).
        const int x = int(i % 3) * kCellW, y = int(i / 3) * kCellH;
        // The inset of 2 pixels on all sides leaves a gap of 4 between neighbouring charts. The
        // cell is also the chart area given to Line(), so rays and levels end at its own borders.
        const CRect cell(x + 2, y + 2, x + kCellW - 2, y + kCellH - 2);
        panetest::PaintChart(dc, cell);
        const auto line = Line(lines[i].type, {cell.left + lines[i].start.x, cell.top + lines[i].start.y},
                               {cell.left + lines[i].end.x, cell.top + lines[i].end.y}, cell);
        line->m_bSelected = lines[i].type == DRAWLINE_GANN;
        line->Draw(&dc, nullptr);
    }
    // The picture is taken out of the DC before its handle goes to the PNG writer, as reading a
    // bitmap's bits requires.
    dc.SelectObject(old);
    const char* base = std::getenv("QV_TEST_BUILD_DIR");
    const std::string dir = std::string(base ? base : ".") + "/artifacts";
    std::filesystem::create_directories(dir);
    // This checks that the file was written; the look of the shapes is left to the eye.
    EXPECT_TRUE(qvp::SaveBitmapPng(static_cast<HBITMAP>(picture.GetSafeHandle()), dir + "/drawn_line_shapes.png"));
}

}  // namespace
