// The shapes of the drawn-line types as geometry: conversions, ray exits, levels and labels,
// snapped verticals, the Gann fan and the regression segment, checked without a device context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "pane/internal/line_geometry.h"
#include "pane/tests/line_chart_fixture.h"

namespace {

using panetest::kChart;
using qvpane::LineShape;
using qvpane::Segment;

class LineShapes : public ::testing::Test {
protected:
    std::unique_ptr<CLineDrawer> Line(DrawLineType type, CPoint start, CPoint end, const CRect& chart = kChart) {
        auto line = std::make_unique<CLineDrawer>(type, nullptr, nullptr, &callback);
        panetest::PlaceLine(*line, start, end, chart);
        return line;
    }
    static LineShape Shape(const CLineDrawer& line) {
        LineShape shape;
        qvpane::BuildDrawShape(line, &shape);
        return shape;
    }
    static std::vector<int> LevelRows(const LineShape& shape) {
        std::vector<int> rows;
        for (const Segment& s : shape.segments) {
            EXPECT_EQ(s.a.y, s.b.y) << "a level runs across";
            EXPECT_EQ(s.a.x, kChart.left);
            EXPECT_EQ(s.b.x, kChart.right);
            rows.push_back(s.a.y);
        }
        return rows;
    }
    static std::vector<std::string> LeftLabels(const LineShape& shape) {
        std::vector<std::string> texts;
        for (const qvpane::Label& l : shape.labels) {
            if (l.at.x == kChart.left + 2) {
                texts.push_back(l.text);
            }
        }
        return texts;
    }
    DrawLineBarFunc callback = panetest::BarCallback;
};

TEST_F(LineShapes, ScreenAndDataConvertThroughTheBarTable) {
    const auto line = Line(DRAWLINE_SEGMENT, {0, 0}, {0, 0});
    const tagDrawLinePoint p = line->ScreenToData(104, 100);  // bar 10.4 -> bar 10
    EXPECT_EQ(p.date, panetest::Bars()[10].date);
    EXPECT_EQ(p.time, 150000u);
    EXPECT_DOUBLE_EQ(p.value, 15.0);
    EXPECT_DOUBLE_EQ(p.position, 10.4);
    const CPoint back = line->DataToScreen(p);
    EXPECT_EQ(back.x, 100) << "a date maps to its bar's left edge";
    EXPECT_EQ(back.y, 100);
    // Beyond the table the bar number stands in for date and time.
    const tagDrawLinePoint beyond = line->ScreenToData(700, 0);
    EXPECT_EQ(beyond.date, 70u);
    EXPECT_EQ(beyond.time, 70u);
}

TEST_F(LineShapes, DegenerateScalesMapToTheEdgesAndFarPointsSaturate) {
    struct Case {
        CRect chart;
        double first, top, last, bottom;
        tagDrawLinePoint point;
        CPoint expected;
    };
    const double huge = 1e300;
    const Case cases[] = {
        {CRect(10, 20, 10, 20), 0, 20, 60, 0, {panetest::Bars()[5].date, 150000, 5, 0}, {10, 20}},
        {CRect(10, 20, 610, 420), 5, 20, 5, 0, {panetest::Bars()[30].date, 150000, 10, 0}, {10, 220}},
        {CRect(10, 20, 610, 420), 0, 7, 60, 7, {panetest::Bars()[30].date, 150000, 10, 0}, {310, 20}},
        {CRect(0, 0, 600, 400), 0, 20, 60, 0, {panetest::Bars()[0].date, 150000, -huge, 0},
         {0, qvpane::kPixelLimit}},
        {CRect(0, 0, 600, 400), 0, 20, 60, 0, {panetest::Bars()[0].date, 150000, huge, 0},
         {0, -qvpane::kPixelLimit}},
        {CRect(0, 0, 600, 400), 0, 20, 0.001, 0, {panetest::Bars()[59].date, 150000, 20, 0},
         {qvpane::kPixelLimit, 0}},
    };
    for (const Case& c : cases) {
        CLineDrawer line(DRAWLINE_SEGMENT, nullptr, nullptr, &callback);
        line.Layout(c.chart, c.first, c.top, c.last, c.bottom);
        const CPoint got = line.DataToScreen(c.point);
        EXPECT_EQ(got.x, c.expected.x) << "chart " << c.chart.left << "," << c.chart.right << " value " << c.point.value;
        EXPECT_EQ(got.y, c.expected.y) << "chart " << c.chart.top << "," << c.chart.bottom << " value " << c.point.value;
        const tagDrawLinePoint data = line.ScreenToData(c.chart.left + 3, c.chart.top + 3);
        EXPECT_TRUE(std::isfinite(data.value) && std::isfinite(data.position));
    }
}

TEST_F(LineShapes, GoldenSectionLevels) {
    const LineShape shape = Shape(*Line(DRAWLINE_GOLDEN, {50, 100}, {300, 200}));
    EXPECT_EQ(LevelRows(shape), (std::vector<int>{100, 200, 119, 138, 150, 162, 181, 219, 238, 250, 262, 281}));
    EXPECT_EQ(LeftLabels(shape), (std::vector<std::string>{"0", "1", "0.191", "0.382", "0.500", "0.618", "0.809",
                                                           "1.191", "1.382", "1.500", "1.618", "1.809"}));
    // The right label is the value at the level: y 150 of 0..400 over 20..0.
    const auto right = std::find_if(shape.labels.begin(), shape.labels.end(),
                                    [](const qvpane::Label& l) { return l.at.y == 150 && l.at.x == kChart.right - 2; });
    ASSERT_NE(right, shape.labels.end());
    EXPECT_EQ(right->text, "12.50");
    EXPECT_EQ(right->align & TA_RIGHT, TA_RIGHT);
}

TEST_F(LineShapes, GoldenSectionNeedsMoreThanFivePixelsAndStopsAtTheEdge) {
    struct Case {
        int startY, endY;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {100, 105, {100, 105}},
        {100, 106, {100, 106, 101, 102, 103, 104, 105, 107, 108, 109, 110, 111}},
        // 1.5 lands on the bottom edge (400): the walk ends there.
        {100, 300, {100, 300, 138, 176, 200, 224, 262, 338, 376}},
        // Upwards: 1.382 lands at -6.8, rounded toward zero to -6, above the top.
        {200, 50, {200, 50, 171, 143, 125, 107, 79, 21}},
    };
    for (const Case& c : cases) {
        std::vector<int> rows;
        for (const Segment& s : Shape(*Line(DRAWLINE_GOLDEN, {50, c.startY}, {300, c.endY})).segments) {
            rows.push_back(s.a.y);
        }
        EXPECT_EQ(rows, c.rows) << c.startY << " -> " << c.endY;
    }
}

TEST_F(LineShapes, PercentageLevelsAndLabels) {
    const LineShape shape = Shape(*Line(DRAWLINE_PERCENT, {50, 100}, {300, 200}));
    EXPECT_EQ(LevelRows(shape), (std::vector<int>{100, 200, 175, 125, 150}));
    EXPECT_EQ(LeftLabels(shape), (std::vector<std::string>{"100%", "0%", "25%", "75%", "50%"}));
}

// The unsnapped positions show in the date labels, one pixel left of each.
std::vector<int> LabelColumns(const LineShape& shape) {
    std::vector<int> xs;
    for (const qvpane::Label& l : shape.labels) {
        EXPECT_TRUE(l.vertical);
        xs.push_back(l.at.x + 1);
    }
    return xs;
}

TEST_F(LineShapes, FibonacciAndEqualStepsBeforeSnapping) {
    struct Case {
        DrawLineType type;
        int step;
        std::vector<int> offsets;
    };
    const Case cases[] = {
        {DRAWLINE_FIBONACCI, 10, {0, 10, 20, 40, 70, 120, 200, 330}},
        {DRAWLINE_EQUAL, 25, {0, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275, 300, 325, 350, 375, 400, 425,
                              450, 475}},
    };
    for (const Case& c : cases) {
        const LineShape shape = Shape(*Line(c.type, {100, 50}, {100 + c.step, 80}));
        std::vector<int> expected;
        for (int offset : c.offsets) {
            expected.push_back(100 + offset);
        }
        EXPECT_EQ(LabelColumns(shape), expected) << "type " << c.type;
    }
}

TEST_F(LineShapes, VerticalLinesSnapToBarsAndLabelTheirDates) {
    // Steps of 15 pixels from x 103: positions 10.3, 11.8, 13.3 ... round to bars 10, 12, 13 ...
    const LineShape shape = Shape(*Line(DRAWLINE_EQUAL, {103, 50}, {118, 80}));
    ASSERT_GE(shape.segments.size(), 3u);
    const int expectedX[] = {100, 120, 130, 150, 160, 180};
    for (size_t k = 0; k < std::size(expectedX); ++k) {
        EXPECT_EQ(shape.segments[k].a.x, expectedX[k]) << "line " << k;
        EXPECT_EQ(shape.segments[k].a.y, kChart.top);
        EXPECT_EQ(shape.segments[k].b.y, kChart.bottom);
    }
    // 19 x 15 + 103 = 388: all 20 lie inside and snap inside.
    EXPECT_EQ(shape.segments.size(), 20u);
    EXPECT_EQ(shape.labels[0].text, std::to_string(panetest::Bars()[10].date));
    EXPECT_EQ(shape.labels[1].text, std::to_string(panetest::Bars()[12].date));
    // Beyond the last bar the label clamps to it.
    const LineShape late = Shape(*Line(DRAWLINE_EQUAL, {590, 50}, {598, 80}));
    ASSERT_FALSE(late.labels.empty());
    EXPECT_EQ(late.labels.back().text, std::to_string(panetest::Bars()[59].date));
}

TEST_F(LineShapes, RayExitsTable) {
    struct Case {
        CPoint a, b;
        bool found;
        CPoint exit;
    };
    const Case cases[] = {
        {{100, 100}, {100, 200}, true, {100, 399}},  // vertical, down
        {{100, 200}, {100, 100}, true, {100, 1}},    // vertical, up
        {{100, 100}, {100, 100}, false, {100, 100}}, // coinciding anchors
        {{0, 100}, {0, 200}, false, {0, 100}},       // vertical on the left border: not strictly inside
        {{-50, 100}, {-50, 300}, false, {-50, 100}}, // vertical outside
        {{100, 100}, {200, 100}, true, {599, 100}},  // right
        {{200, 100}, {100, 100}, true, {1, 100}},    // left
        {{100, 100}, {200, 200}, true, {399, 399}},  // down-right: right border y 598 outside, bottom gives 399
        {{300, 200}, {310, 190}, true, {499, 1}},    // up-right: the top border
        {{-100, 50}, {-50, 60}, true, {599, 190}},   // from outside left through the chart
        {{700, 50}, {800, 60}, false, {700, 50}},    // away from the chart
    };
    for (const Case& c : cases) {
        const qvpane::RayExitResult r = qvpane::RayExit(kChart, c.a, c.b);
        EXPECT_EQ(r.found, c.found) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
        EXPECT_EQ(r.point.x, c.exit.x) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
        EXPECT_EQ(r.point.y, c.exit.y) << c.a.x << "," << c.a.y << " -> " << c.b.x << "," << c.b.y;
    }
    EXPECT_EQ(qvpane::ClassifyExits(kChart, {100, 100}, {200, 100}), 3);
    EXPECT_EQ(qvpane::ClassifyExits(kChart, {100, 100}, {100, 100}), 0);
    EXPECT_EQ(qvpane::ClassifyExits(kChart, {-100, 50}, {-50, 60}), 1);
    EXPECT_EQ(qvpane::ClassifyExits(kChart, {-50, 60}, {-100, 50}), 2);
}

TEST_F(LineShapes, StraightLineFromTwoOutsideAnchorsRunsBorderToBorder) {
    const LineShape shape = Shape(*Line(DRAWLINE_STRAIGHT, {-100, 100}, {-50, 110}));
    ASSERT_EQ(shape.segments.size(), 1u);
    const Segment s = shape.segments[0];
    EXPECT_EQ(std::min(s.a.x, s.b.x), kChart.left + 1);
    EXPECT_EQ(std::max(s.a.x, s.b.x), kChart.right - 1);
    EXPECT_EQ(s.a.y, 120);
    EXPECT_EQ(s.b.y, 240);
    // Both anchors beyond the right, the line crossing the chart: drawn too.
    const LineShape right = Shape(*Line(DRAWLINE_STRAIGHT, {700, 300}, {800, 280}));
    ASSERT_EQ(right.segments.size(), 1u);
    // A line that misses the chart draws nothing; a segment with both ends outside draws nothing.
    EXPECT_TRUE(Shape(*Line(DRAWLINE_STRAIGHT, {-100, -100}, {-50, -200})).segments.empty());
    EXPECT_TRUE(Shape(*Line(DRAWLINE_SEGMENT, {-100, 100}, {-50, 110})).segments.empty());
    // A segment from outside into the chart is clipped at the border.
    const LineShape clipped = Shape(*Line(DRAWLINE_SEGMENT, {-100, 100}, {100, 200}));
    ASSERT_EQ(clipped.segments.size(), 1u);
    EXPECT_EQ(clipped.segments[0].a.x, 1);
    EXPECT_EQ(clipped.segments[0].a.y, 151);
    EXPECT_EQ(clipped.segments[0].b.x, 100);
}

TEST_F(LineShapes, GannBoxThirdsAndFan) {
    const CPoint s{100, 300}, e{160, 240};
    const LineShape shape = Shape(*Line(DRAWLINE_GANN, s, e));
    // Two sides, two vertical and two horizontal thirds, seven rays.
    ASSERT_EQ(shape.segments.size(), 13u);
    EXPECT_EQ(shape.segments[2].a.x, 120);
    EXPECT_EQ(shape.segments[3].a.x, 140);
    EXPECT_EQ(shape.segments[4].a.y, 280);
    EXPECT_EQ(shape.segments[5].a.y, 260);
    // Every ray starts at S and ends on the inset border, through its point.
    const CPoint through[] = {e, {120, 240}, {140, 240}, {160, 280}, {160, 260}, {100, 240}, {160, 300}};
    for (size_t k = 0; k < std::size(through); ++k) {
        const Segment ray = shape.segments[6 + k];
        EXPECT_EQ(ray.a.x, s.x) << "ray " << k;
        EXPECT_EQ(ray.a.y, s.y) << "ray " << k;
        const bool onBorder = ray.b.x == kChart.left + 1 || ray.b.x == kChart.right - 1 || ray.b.y == kChart.top + 1 ||
                              ray.b.y == kChart.bottom - 1;
        EXPECT_TRUE(onBorder) << "ray " << k << " ends at " << ray.b.x << "," << ray.b.y;
        // The exit lies on the line from S through the point (within rounding).
        const double cross = double(through[k].x - s.x) * (ray.b.y - s.y) - double(through[k].y - s.y) * (ray.b.x - s.x);
        const double length = std::hypot(double(through[k].x - s.x), double(through[k].y - s.y));
        EXPECT_LT(std::abs(cross) / length, 1.0) << "ray " << k;
    }
    EXPECT_EQ(shape.segments[6].b.x, 399);  // 45 degrees up-right: the top border at x 399
    EXPECT_EQ(shape.segments[6].b.y, 1);
}

TEST_F(LineShapes, RegressionSegmentIsTheLeastSquaresFitOfTheCloses) {
    // Anchors on bars 10 and 30.
    const auto line = Line(DRAWLINE_REGRESSION, {104, 50}, {302, 300});
    const LineShape shape = Shape(*line);
    ASSERT_EQ(shape.segments.size(), 3u);
    EXPECT_EQ(shape.segments[0].a.x, 104);
    EXPECT_EQ(shape.segments[1].a.x, 302);
    // The fit computed here over the 21 closes.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int bar = 10; bar <= 30; ++bar) {
        const double y = panetest::Bars()[size_t(bar)].close;
        n += 1, sx += bar, sy += y, sxx += double(bar) * bar, sxy += bar * y;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    auto row = [](double value) { return int(std::trunc((panetest::kTop - value) / 20.0 * 400 + 0.5)); };
    const Segment fit = shape.segments[2];
    EXPECT_EQ(fit.a.x, 104);
    EXPECT_EQ(fit.a.y, row(intercept + slope * 10));
    EXPECT_EQ(fit.b.x, 302);
    EXPECT_EQ(fit.b.y, row(intercept + slope * 30));
    // The same bar twice draws no segment.
    EXPECT_EQ(Shape(*Line(DRAWLINE_REGRESSION, {104, 50}, {106, 300})).segments.size(), 2u);
}

}  // namespace
