// Pixel geometry of the drawn-line types: ray exits, clipping, hit rule and the shapes.
#include "pane/internal/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/gfx/gdi.h"

namespace qvpane {

// NaN is answered first because converting it to int is undefined, and the clamp brings infinities
// and huge values into range before the cast. Halves go up for positive values (2.5 gives 3),
// while below zero the cut leans toward zero (-2.7 gives -2).
int RoundPixel(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    const double r = std::trunc(v + 0.5);
    return static_cast<int>(std::clamp(r, double(-kPixelLimit), double(kPixelLimit)));
}

namespace {

int Clamp64(long long v) {
    return static_cast<int>(std::clamp<long long>(v, -kPixelLimit, kPixelLimit));
}

bool StrictlyInsideY(const CRect& r, int y) {
    return r.top < y && y < r.bottom;
}

bool StrictlyInsideX(const CRect& r, int x) {
    return r.left < x && x < r.right;
}

}  // namespace

// Casts a ray from a through b and returns where it leaves the chart, one pixel inside the edge so
// that the point passes the strict tests. The sides are tried left, right, top, bottom, and only
// those the ray heads for. When none fits, the point is a itself and found is false.
RayExitResult RayExit(const CRect& r, CPoint a, CPoint b) {
    if (a.x == b.x) {
        // A vertical ray outside left..right never enters; a slope would divide by zero.
        if (!StrictlyInsideX(r, a.x)) {
            return {a, false};
        }
        // Screen rows grow downward, so a larger b.y means the ray heads for the bottom edge. Two
        // equal points have no direction, match neither branch and are reported as not found.
        if (a.y < b.y && (a.y < r.bottom || b.y < r.bottom)) {
            return {{a.x, r.bottom - 1}, true};
        }
        if (b.y < a.y && (a.y > r.top || b.y > r.top)) {
            return {{a.x, r.top + 1}, true};
        }
        return {a, false};
    }
    // The line is y = s * x + c. In a chart of 0..100 both ways, a = (10, 10) and b = (20, 30)
    // give s = 2 and c = -10. The right edge would be met at row 188, which is outside, so the
    // bottom branch answers with x = (99 + 10) / 2 = 54.5, that is (55, 99).
    const float s = float(b.y - a.y) / float(b.x - a.x);
    const float c = float(b.y) - float(b.x) * s;
    if (b.x < a.x && (a.x > r.left || b.x > r.left)) {
        const int x = r.left + 1;
        const int y = RoundPixel(s * float(x) + c);
        if (StrictlyInsideY(r, y)) {
            return {{x, y}, true};
        }
    }
    if (b.x > a.x && (a.x < r.right || b.x < r.right)) {
        const int x = r.right - 1;
        const int y = RoundPixel(s * float(x) + c);
        if (StrictlyInsideY(r, y)) {
            return {{x, y}, true};
        }
    }
    if (b.y < a.y && (a.y > r.top || b.y > r.top)) {
        const int y = r.top + 1;
        // The slope cannot be zero here, because this branch and the bottom one are entered only
        // when the two rows differ.
        const int x = RoundPixel((float(y) - c) / s);
        if (StrictlyInsideX(r, x)) {
            return {{x, y}, true};
        }
    }
    if (b.y > a.y && (a.y < r.bottom || b.y < r.bottom)) {
        const int y = r.bottom - 1;
        const int x = RoundPixel((float(y) - c) / s);
        if (StrictlyInsideX(r, x)) {
            return {{x, y}, true};
        }
    }
    return {a, false};
}

// The result tells which of the two rays leaves through the chart: 1 only the one past b, 2 only
// the one past a, 3 both, 0 neither. With 1 or 2 both points lie on the same side of the chart,
// although the line through them crosses it.
int ClassifyExits(const CRect& r, CPoint a, CPoint b) {
    const bool forward = RayExit(r, a, b).found;
    const bool backward = RayExit(r, b, a).found;
    return forward && backward ? 3 : forward ? 1 : backward ? 2 : 0;
}

// Left and top belong to the chart, right and bottom do not, unlike the strict tests above, which
// leave out all four edges.
bool InsideChart(const CRect& r, CPoint p) {
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// An end inside the chart is kept; an end outside is replaced by the exit of the ray that runs to
// it from the other end. With yOnly just the rows are checked, so an end left or right of the
// chart stays where it is. On false, out is not touched.
bool ClipSegment(const CRect& r, CPoint from, CPoint to, Segment* out, bool yOnly) {
    if (ClassifyExits(r, from, to) != 3) {
        return false;
    }
    auto inside = [&](CPoint p) { return yOnly ? (r.top <= p.y && p.y <= r.bottom) : InsideChart(r, p); };
    out->a = inside(from) ? from : RayExit(r, to, from).point;
    out->b = inside(to) ? to : RayExit(r, from, to).point;
    return true;
}

// Extends the line through s and e to both chart edges. When only one ray finds an exit, the other
// end is found by casting back from that exit. In a chart of 0..100, s = (-20, 50) and e = (-10,
// 50) classify as 1: the forward exit is (99, 50), and the ray from there through s gives (1, 50).
bool FullLine(const CRect& r, CPoint s, CPoint e, Segment* out) {
    const CPoint e1 = RayExit(r, s, e).point;
    const CPoint e2 = RayExit(r, e, s).point;
    switch (ClassifyExits(r, s, e)) {
    case 3:
        *out = {e2, e1};
        return true;
    case 1:
        *out = {RayExit(r, e1, s).point, e1};
        return true;
    case 2:
        *out = {e2, RayExit(r, e2, e).point};
        return true;
    default:
        return false;
    }
}

bool SegmentHit(const Segment& seg, int x, int y) {
    // Squared distances throughout: the select status tests every line on every mouse move.
    if (x < std::min(seg.a.x, seg.b.x) - 4 || x > std::max(seg.a.x, seg.b.x) + 4 ||
        y < std::min(seg.a.y, seg.b.y) - 4 || y > std::max(seg.a.y, seg.b.y) + 4) {
        return false;
    }
    const double ax = double(x) - seg.a.x, ay = double(y) - seg.a.y;
    const double bx = double(x) - seg.b.x, by = double(y) - seg.b.y;
    // Less than 4 pixels from either end is a hit whatever the direction. This is also the only
    // way to hit a segment whose ends share a pixel, as the length test below refuses it.
    if (ax * ax + ay * ay < 16 || bx * bx + by * by < 16) {
        return true;
    }
    const double dx = double(seg.b.x) - seg.a.x, dy = double(seg.b.y) - seg.a.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 < 1) {
        return false;
    }
    // The foot of the perpendicular must lie between the ends: no obtuse angle at either end.
    if (ax * dx + ay * dy < 0 || bx * dx + by * dy > 0) {
        return false;
    }
    // The distance from the line is |cross product| / length: the height the three distances
    // give, without the cancellation that measures a point 4 pixels off as 3.99999.
    const double cross = ax * dy - ay * dx;
    // For a segment from (0, 0) to (10, 0), the point (5, 3) gives 30 * 30 = 900 < 16 * 100, a
    // hit, while (5, 4) gives 1600, which is not below 1600. Exactly 4 pixels away is therefore a
    // miss.
    return cross * cross < 16 * length2;
}

namespace {

constexpr float kGoldenLevels[] = {0.191f, 0.382f, 0.5f, 0.618f, 0.809f, 1.191f, 1.382f, 1.5f, 1.618f, 1.809f};
constexpr float kGoldenHitLevels[] = {0.618f, 0.382f, 0.191f, 0.809f};
struct PercentLevel {
    float ratio;
    const char* text;
};
// The ratio runs from the start anchor to the end anchor, but the start is labelled 100% and the
// end 0%, so a ratio of 0.75 carries the text 25%.
constexpr PercentLevel kPercentLevels[] = {{0.75f, "25%"}, {0.25f, "75%"}, {0.5f, "50%"}};

std::string Format(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof(text), format, v);
    return text;
}

// Ratio 0 is the start anchor's row, 1 the end anchor's, and more than 1 lies beyond the end. Rows
// 100 and 200 with 0.382 give 138.
int LevelY(const CLineDrawer& line, float ratio) {
    return RoundPixel(line.m_ptStart.y + double(ratio) * (line.m_ptEnd.y - line.m_ptStart.y));
}

Segment Across(const CRect& r, int y) {
    return {{r.left, y}, {r.right, y}};
}

// A level drawn across with its left label and the value at its height on the right.
void AddLevel(const CLineDrawer& line, int y, std::string left, LineShape* out) {
    const CRect& r = line.m_rcChart;
    out->segments.push_back(Across(r, y));
    out->labels.push_back({std::move(left), {r.left + 2, y}, TA_LEFT | TA_BOTTOM, false});
    out->labels.push_back({Format("%.2f", line.ScreenToData(0, y).value), {r.right - 2, y}, TA_RIGHT | TA_BOTTOM, false});
}

// The levels at the two anchors, each where it lies strictly inside the chart.
void AddAnchorLevels(const CLineDrawer& line, const char* atStart, const char* atEnd, LineShape* out) {
    for (auto [y, text] : {std::pair{line.m_ptStart.y, atStart}, std::pair{line.m_ptEnd.y, atEnd}}) {
        if (StrictlyInsideY(line.m_rcChart, y)) {
            AddLevel(line, y, text, out);
        }
    }
}

void GoldenShape(const CLineDrawer& line, LineShape* out) {
    const CRect& r = line.m_rcChart;
    AddAnchorLevels(line, "0", "1", out);
    // With the anchors five rows or fewer apart the inner levels would crowd onto almost the same
    // rows, so only the two anchor levels are drawn.
    if (std::abs(line.m_ptStart.y - line.m_ptEnd.y) <= 5) {
        return;
    }
    for (float ratio : kGoldenLevels) {
        const int y = LevelY(line, ratio);
        if (!StrictlyInsideY(r, y)) {
            break;
        }
        AddLevel(line, y, Format("%.3f", ratio), out);
    }
}

void PercentShape(const CLineDrawer& line, LineShape* out) {
    const CRect& r = line.m_rcChart;
    AddAnchorLevels(line, "100%", "0%", out);
    for (const PercentLevel& level : kPercentLevels) {
        const int y = LevelY(line, level.ratio);
        if (StrictlyInsideY(r, y)) {
            AddLevel(line, y, level.text, out);
        }
    }
}

// The 20 unsnapped x positions of the vertical types.
std::vector<int> VerticalSteps(const CLineDrawer& line) {
    std::vector<int> xs;
    const long long start = line.m_ptStart.x;
    const long long step = line.m_ptEnd.x - line.m_ptStart.x;
    long long x = start;
    long long m0 = 0, m1 = 1;  // Fibonacci multipliers
    for (int k = 0; k < 20; ++k) {
        if (line.m_type == DRAWLINE_EQUAL) {
            x = start + k * step;
        } else if (k > 0) {
            // Here the gaps, not the offsets, are the Fibonacci numbers 1, 1, 2, 3, 5. A start of
            // 100 and a step of 10 give 100, 110, 120, 140, 170, 220. Clamping after each addition
            // keeps the running sum within pixel range.
            x += m1 * step;
            const long long next = m0 + m1;
            m0 = m1;
            m1 = next;
            x = std::clamp<long long>(x, -kPixelLimit, kPixelLimit);
        }
        xs.push_back(Clamp64(x));
    }
    return xs;
}

// x snapped to the bar under it, through the bar's date and time.
int SnapToBar(const CLineDrawer& line, int x) {
    const tagDrawLinePoint p = line.ScreenToData(x, 0);
    const double bar = std::trunc(p.position + 0.5);
    return line.DataToScreen(line.BarPoint(bar)).x;
}

bool WithinX(const CRect& r, int x) {
    return r.left <= x && x <= r.right;
}

Segment Vertical(const CRect& r, int x) {
    return {{x, r.top}, {x, r.bottom}};
}

void VerticalShape(const CLineDrawer& line, LineShape* out) {
    const CRect& r = line.m_rcChart;
    const std::vector<int> xs = VerticalSteps(line);
    // The lines stand at the snapped positions, whereas the labels in the second loop are tested
    // and placed by the unsnapped ones, so a label can sit a little beside its line.
    for (int x : xs) {
        const int snapped = SnapToBar(line, x);
        if (WithinX(r, snapped)) {
            out->segments.push_back(Vertical(r, snapped));
        }
    }
    unsigned long count = 0;
    line.AskBar(BARCODE_COUNT, count, 0);
    for (int x : xs) {
        if (!WithinX(r, x)) {
            continue;
        }
        // count is unsigned, so subtracting 1 from 0 would wrap to a huge bar number. Clamping to
        // 0..last also gives positions before the first bar or after the last one the date of that
        // bar.
        const double last = count > 0 ? double(count - 1) : 0.0;
        const double bar = std::trunc(std::clamp(line.ScreenToData(x, 0).position, 0.0, last) + 0.5);
        unsigned long date = static_cast<unsigned long>(bar);
        // date carries the bar number in and the date out. Without bars, or when the callback
        // refuses, the label reads 0 and not the bar number.
        if (count == 0 || !line.AskBar(BARCODE_DATE, date, 0)) {
            date = 0;
        }
        char text[16];
        std::snprintf(text, sizeof(text), "%u", static_cast<uint32_t>(date));
        out->labels.push_back({text, {x - 1, r.top + 5}, TA_LEFT | TA_TOP, true});
    }
}

// The Gann box's inner thirds and the points its fan runs through.
struct GannFrame {
    int x1, x2, y1, y2;
};
// Whole-number division cuts toward zero: corners at x = 0 and 100 give thirds at 33 and 66. The
// signed difference lets the end anchor lie on either side of the start.
GannFrame GannThirds(CPoint s, CPoint e) {
    return {s.x + (e.x - s.x) / 3, s.x + 2 * (e.x - s.x) / 3, s.y + (e.y - s.y) / 3, s.y + 2 * (e.y - s.y) / 3};
}

// Every ray starts at s. The last two points are the neighbouring corners, so their rays run along
// the box's own sides and on to the chart edge.
std::vector<CPoint> GannRayPoints(CPoint s, CPoint e, const GannFrame& g) {
    return {e, {g.x1, e.y}, {g.x2, e.y}, {e.x, g.y1}, {e.x, g.y2}, {s.x, e.y}, {e.x, s.y}};
}

void GannShape(const CLineDrawer& line, LineShape* out) {
    const CRect& r = line.m_rcChart;
    const CPoint s = line.m_ptStart, e = line.m_ptEnd;
    const GannFrame g = GannThirds(s, e);
    // Only the two sides that meet at e and the four inner lines are listed; the sides that meet
    // at s come from the last two fan rays below.
    const Segment parts[] = {{{s.x, e.y}, e}, {{e.x, s.y}, e},          {{g.x1, s.y}, {g.x1, e.y}},
                             {{g.x2, s.y}, {g.x2, e.y}}, {{s.x, g.y1}, {e.x, g.y1}}, {{s.x, g.y2}, {e.x, g.y2}}};
    Segment seg;
    for (const Segment& part : parts) {
        if (ClipSegment(r, part.a, part.b, &seg)) {
            out->segments.push_back(seg);
        }
    }
    for (CPoint p : GannRayPoints(s, e, g)) {
        const int c = ClassifyExits(r, s, p);
        if (c != 3 && c != 1) {
            continue;
        }
        const CPoint exit = RayExit(r, s, p).point;
        CPoint from = s;
        if (!InsideChart(r, s)) {
            // With the start outside the chart, the ray is drawn from where it enters. Class 3
            // finds that by casting from p back through s; class 1 casts back from the exit,
            // because p lies before the chart too.
            from = c == 3 ? RayExit(r, p, s).point : RayExit(r, exit, s).point;
        }
        out->segments.push_back({from, exit});
    }
}

long BarOf(const CLineDrawer& line, CPoint p) {
    const double position = line.ScreenToData(p.x, p.y).position;
    // The clamp comes before the cast because converting an out-of-range double to an integer is
    // undefined. Limits of this size need a 64-bit long.
    return static_cast<long>(std::clamp(std::trunc(position), -1e15, 1e15));
}

bool RegressionSegment(const CLineDrawer& line, Segment* out) {
    const long iS = BarOf(line, line.m_ptStart), iE = BarOf(line, line.m_ptEnd);
    double atS = 0, atE = 0;
    // Two anchors on one bar give no fit. The range is passed in ascending order, but the fit is
    // evaluated at each anchor's own bar, so either anchor may be the left one.
    if (iS == iE || !RegressionEnds(line, std::min(iS, iE), std::max(iS, iE), iS, iE, &atS, &atE)) {
        return false;
    }
    const CPoint from{line.m_ptStart.x, line.ValueToY(atS)};
    const CPoint to{line.m_ptEnd.x, line.ValueToY(atE)};
    return ClipSegment(line.m_rcChart, from, to, out, true);
}

void RegressionShape(const CLineDrawer& line, LineShape* out, bool forHitTest) {
    const CRect& r = line.m_rcChart;
    for (int x : {line.m_ptStart.x, line.m_ptEnd.x}) {
        // The hit test takes both anchor verticals even when they lie on or past the chart edge;
        // drawing takes only those strictly inside.
        if (forHitTest || StrictlyInsideX(r, x)) {
            out->segments.push_back(Vertical(r, x));
        }
    }
    Segment seg;
    if (RegressionSegment(line, &seg)) {
        out->segments.push_back(seg);
    }
}

}  // namespace

// Least-squares line through the closes of bars lo to hi, evaluated at bars first and last. It
// returns false, with the outputs untouched, when the bar count is refused or no bar in the range
// gives a close.
bool RegressionEnds(const CLineDrawer& line, long lo, long hi, long first, long last, double* atFirst,
                    double* atLast) {
    unsigned long count = 0;
    if (!line.AskBar(BARCODE_COUNT, count, 0)) {
        return false;
    }
    // Sums over j = bar - lo for the bars the chart has, in double: a float sum loses the
    // closes' last digits over a few hundred bars.
    double n = 0, sj = 0, sjj = 0, sp = 0, sjp = 0;
    // The count is capped before it becomes signed, so it cannot turn negative. A count of 0 makes
    // end -1, the loop does not run and n stays 0.
    const long end = std::min<long>(hi, static_cast<long>(std::min<unsigned long>(count, 1ul << 40)) - 1);
    for (long bar = std::max<long>(lo, 0); bar <= end; ++bar) {
        unsigned long close = static_cast<unsigned long>(bar);
        // close carries the bar number in and the price out. A refused bar is left out of the
        // sums, but the others keep their true distance because j comes from the bar number, not
        // from a counter.
        if (!line.AskBar(BARCODE_CLOSE, close, 0)) {
            continue;
        }
        // Closes arrive in thousandths; the cast to long brings back the sign of a negative one
        // before the division.
        const double p = double(static_cast<long>(close)) / 1000.0;
        const double j = double(bar - lo);
        n += 1, sj += j, sjj += j * j, sp += p, sjp += j * p;
    }
    if (n == 0) {
        return false;
    }
    const double den = n * sjj - sj * sj;
    // Closes of 1, 2 and 3 on three bars from lo give n = 3, sj = 3, sjj = 5, sp = 6, sjp = 8,
    // hence den = 6, slope = 1 and intercept = 1. With a single bar den is 0, and the fit is a
    // flat line at its close.
    const double slope = den != 0 ? (n * sjp - sj * sp) / den : 0.0;
    const double intercept = (sp - slope * sj) / n;
    *atFirst = intercept + slope * double(first - lo);
    *atLast = intercept + slope * double(last - lo);
    return true;
}

// Clears out first, so the caller may reuse one shape. A line wholly off the chart or an unknown
// type leaves it empty.
void BuildDrawShape(const CLineDrawer& line, LineShape* out) {
    out->segments.clear();
    out->labels.clear();
    const CRect& r = line.m_rcChart;
    Segment seg;
    switch (line.m_type) {
    case DRAWLINE_SEGMENT:
        if (ClipSegment(r, line.m_ptStart, line.m_ptEnd, &seg)) {
            out->segments.push_back(seg);
        }
        break;
    case DRAWLINE_STRAIGHT:
    case DRAWLINE_PARALLEL:
        if (FullLine(r, line.m_ptStart, line.m_ptEnd, &seg)) {
            out->segments.push_back(seg);
        }
        break;
    case DRAWLINE_GOLDEN:
        GoldenShape(line, out);
        break;
    case DRAWLINE_PERCENT:
        PercentShape(line, out);
        break;
    case DRAWLINE_EQUAL:
    case DRAWLINE_FIBONACCI:
        VerticalShape(line, out);
        break;
    case DRAWLINE_GANN:
        GannShape(line, out);
        break;
    case DRAWLINE_REGRESSION:
        RegressionShape(line, out, false);
        break;
    default:
        break;
    }
}

// These parts are what a click is measured against, and they need not equal the drawn ones: the
// plain segment is given unclipped, for example. Changing a type's shape in BuildDrawShape means
// checking its case here as well.
void BuildHitParts(const CLineDrawer& line, std::vector<Segment>* out) {
    out->clear();
    const CRect& r = line.m_rcChart;
    const CPoint s = line.m_ptStart, e = line.m_ptEnd;
    Segment seg;
    switch (line.m_type) {
    case DRAWLINE_SEGMENT:
        out->push_back({s, e});
        break;
    case DRAWLINE_STRAIGHT:
    case DRAWLINE_PARALLEL:
        if (FullLine(r, s, e, &seg)) {
            out->push_back(seg);
        }
        break;
    case DRAWLINE_GOLDEN:
        out->push_back(Across(r, s.y));
        out->push_back(Across(r, e.y));
        for (float ratio : kGoldenHitLevels) {
            out->push_back(Across(r, LevelY(line, ratio)));
        }
        break;
    case DRAWLINE_PERCENT:
        out->push_back(Across(r, s.y));
        out->push_back(Across(r, e.y));
        // Reads the same table as PercentShape, so a level added there can be hit without a change
        // here.
        for (const PercentLevel& level : kPercentLevels) {
            out->push_back(Across(r, LevelY(line, level.ratio)));
        }
        break;
    case DRAWLINE_EQUAL:
    case DRAWLINE_FIBONACCI:
        for (int x : VerticalSteps(line)) {
            const int snapped = SnapToBar(line, x);
            if (!WithinX(r, snapped)) {
                break;
            }
            out->push_back(Vertical(r, snapped));
        }
        break;
    case DRAWLINE_GANN: {
        const GannFrame g = GannThirds(s, e);
        const CPoint se{e.x, s.y}, es{s.x, e.y};
        const Segment parts[] = {{s, se}, {se, e}, {e, es}, {es, s}, {{g.x1, s.y}, {g.x1, e.y}},
                                 {{g.x2, s.y}, {g.x2, e.y}}, {{s.x, g.y1}, {e.x, g.y1}}, {{s.x, g.y2}, {e.x, g.y2}}};
        out->insert(out->end(), std::begin(parts), std::end(parts));
        for (CPoint p : GannRayPoints(s, e, g)) {
            // A ray that finds no exit returns s itself, so its part shrinks to a single point at
            // the start anchor.
            out->push_back({s, RayExit(r, s, p).point});
        }
        break;
    }
    case DRAWLINE_REGRESSION: {
        LineShape shape;
        RegressionShape(line, &shape, true);
        *out = std::move(shape.segments);
        break;
    }
    default:
        break;
    }
}

}  // namespace qvpane
