// Pixel geometry of drawn lines, apart from any device context: rays leaving the chart area,
// clipped segments, full lines, the point-to-segment hit rule and the parts of every line type.
// The line drawer paints and hit-tests what these answer.
#pragma once

#include <string>
#include <vector>

#include "pane/line_drawer.h"
#include "platform/gfx/types.h"

namespace qvpane {

// Pixel co-ordinates saturate here, far outside any screen, so that integer arithmetic on them
// (thirds, multiples of a step) cannot overflow.
inline constexpr int kPixelLimit = 1 << 24;

// v + 0.5 truncated toward zero, saturated to +-kPixelLimit (NaN gives 0).
int RoundPixel(double v);

struct RayExitResult {
    CPoint point;        // a itself when there is no exit
    bool found = false;
};
// Where the ray from a through b leaves the chart rectangle inset by 1 pixel.
RayExitResult RayExit(const CRect& chart, CPoint a, CPoint b);
// 3 both rays exit, 1 only a->b, 2 only b->a, 0 neither.
int ClassifyExits(const CRect& chart, CPoint a, CPoint b);
// left <= x < right and top <= y < bottom.
bool InsideChart(const CRect& chart, CPoint p);

struct Segment {
    CPoint a;
    CPoint b;
};
// The part of from-to drawn inside the chart; false when nothing is drawn. With yOnly an end
// counts as inside when its y lies in top..bottom (the regression segment).
bool ClipSegment(const CRect& chart, CPoint from, CPoint to, Segment* out, bool yOnly = false);
// The line through s and e from border to border; false when it misses the chart.
bool FullLine(const CRect& chart, CPoint s, CPoint e, Segment* out);
// Within 4 pixels of an end, or of the segment between its ends.
bool SegmentHit(const Segment& seg, int x, int y);

struct Label {
    std::string text;
    CPoint at;
    UINT align = 0;         // TA_ flags
    bool vertical = false;  // the vertical label font (dates of the vertical types)
};

// What one line draws (segments in exclusive-or, then labels) and what its hit test covers.
struct LineShape {
    std::vector<Segment> segments;
    std::vector<Label> labels;
};
void BuildDrawShape(const CLineDrawer& line, LineShape* out);
void BuildHitParts(const CLineDrawer& line, std::vector<Segment>* out);

// The least-squares line over the closes from bar lo to bar hi (as the callback answers them):
// the fitted values at bars first and last. False when no close is known.
bool RegressionEnds(const CLineDrawer& line, long lo, long hi, long first, long last, double* atFirst,
                    double* atLast);

}  // namespace qvpane
