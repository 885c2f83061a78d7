// Lines and shapes with the DC's pen and brush: pixel-exact thin lines (end point excluded,
// styled dashes), shapes on cairo without antialiasing, 3D edges, frame controls, gradients,
// paths, and the drawn stand-in for the symbol face. Non-copy ROP2 modes work on the pixels.
#include <cmath>

#include "platform/gfx/gdi_internal.h"

namespace qvp::gdi {
namespace {

// A missing pen counts as a null pen, so code past this test may use the pointer.
bool NullPen(const Pen* p) {
    return !p || p->Base() == PS_NULL;
}
// Widths of zero and one both count as thin. The pen must not be null, so NullPen is asked first.
bool ThinPen(const Pen* p) {
    return p->width <= 1;
}

// Dash lengths in pixels, dash first; empty for a solid pen.
std::vector<int> DashPattern(const Pen* p) {
    const int w = std::max(1, p->width);
    // Geometric patterns are counted in pen widths and cosmetic ones in pixels, hence the two sets
    // of numbers below.
    const bool geometric = (p->style & PS_TYPE_MASK) == PS_GEOMETRIC;
    std::vector<int> d;
    switch (p->Base()) {
        case PS_DASH:
            d = geometric ? std::vector<int>{3, 1} : std::vector<int>{18, 6};
            break;
        case PS_DOT:
            d = geometric ? std::vector<int>{1, 1} : std::vector<int>{3, 3};
            break;
        case PS_DASHDOT:
            d = geometric ? std::vector<int>{3, 1, 1, 1} : std::vector<int>{9, 6, 3, 6};
            break;
        case PS_DASHDOTDOT:
            d = geometric ? std::vector<int>{3, 1, 1, 1, 1, 1} : std::vector<int>{9, 3, 3, 3, 3, 3};
            break;
        case PS_ALTERNATE:
            d = {1, 1};
            break;
        case PS_USERSTYLE:
            d = p->user_style;
            // Dashes and gaps must alternate across repeats, so an odd list repeats its last
            // entry: {4, 2, 6} becomes {4, 2, 6, 6}.
            if (d.size() % 2)
                d.push_back(d.back());
            break;
        default:
            return {};
    }
    // A geometric dash pen 4 pixels wide turns {3, 1} into {12, 4}.
    if (geometric)
        for (int& v : d)
            v *= w;
    return d;
}

// Whether step i along a styled line is drawn. A zero-length dash is a single dot.
bool DashOn(const std::vector<int>& d, int period, int i) {
    // Reduces the step to a place within one repeat, then walks the entries. With {3, 1} and
    // period 4, step 5 falls at place 1 and is drawn, and step 7 falls at place 3, in the gap. The
    // period must not be zero.
    int pos = i % period;
    for (size_t k = 0; k < d.size(); ++k) {
        const bool on = (k % 2) == 0;
        // Without this test a zero entry would be skipped over, since no place is smaller than
        // zero. With {0, 2}, step 0 is drawn and step 1 is not.
        if (on && d[k] == 0 && pos == 0)
            return true;
        if (pos < d[k])
            return on;
        pos -= d[k];
    }
    return false;
}

void PutPixel(HDC dc, const cairo_region_t* clip, uint32_t* data, int stride, int x, int y, uint32_t color) {
    if (!cairo_region_contains_point(clip, x, y))
        return;
    // The stride is counted in pixels here, not in bytes as cairo reports it. The widening keeps
    // the row offset from overflowing an int.
    uint32_t& px = data[static_cast<ptrdiff_t>(y) * stride + x];
    if (dc->st.rop2 == R2_COPYPEN) {
        px = 0xFF000000u | color;
    } else {
        // The top byte is left out of the raster operation and set to opaque again afterwards,
        // because inverting modes would otherwise clear it.
        uint32_t v = Rop2(dc->st.rop2, color, px & 0xFFFFFF) & 0xFFFFFF;
        // A monochrome target holds only black and white, so a result with any bit set becomes
        // white.
        if (dc->Mono())
            v = v ? 0xFFFFFF : 0;
        px = 0xFF000000u | v;
    }
}

// A one-pixel line from a to b (surface co-ordinates), b itself not drawn.
void ThinLine(HDC dc, POINT a, POINT b) {
    const Pen* pen = dc->st.pen.get();
    const std::vector<int> dash = DashPattern(pen);
    const uint32_t color = Pixel(TargetColor(dc, pen->color)) & 0xFFFFFF;
    // Solid horizontal and vertical lines in copy mode are filled as one-pixel rectangles, without
    // the per-pixel walk below.
    if (dash.empty() && dc->st.rop2 == R2_COPYPEN && (a.x == b.x || a.y == b.y)) {
        RECT r = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        // The rectangle contains a and leaves out b in both directions. From y = 9 to y = 4 it
        // spans rows 5 to 9; from 4 to 9 it spans rows 4 to 8.
        if (a.x == b.x)
            r.right = r.left + 1, r.top = a.y < b.y ? a.y : b.y + 1, r.bottom = a.y < b.y ? b.y : a.y + 1;
        if (a.y == b.y)
            r.bottom = r.top + 1, r.left = a.x < b.x ? a.x : b.x + 1, r.right = a.x < b.x ? b.x : a.x + 1;
        // Start and end coincide, and since the end is not drawn nothing remains.
        if (a.x == b.x && a.y == b.y)
            return;
        FillSurfaceRect(dc, r, pen->color);
        return;
    }
    const cairo_region_t* clip = EffectiveClip(dc);
    if (!clip)
        return;
    // Cairo may hold drawing back, so it is flushed before the pixels are touched directly, and
    // the surface is marked dirty after the loop so that cairo notices the change.
    cairo_surface_flush(dc->surface);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(dc->surface));
    const int stride = cairo_image_surface_get_stride(dc->surface) / 4;
    int period = 0;
    for (int v : dash)
        period += v;
    // In opaque background mode the gaps of a cosmetic pen take the background colour; a geometric
    // pen leaves them untouched.
    const bool fill_gaps = dc->st.bk_mode == OPAQUE && (pen->style & PS_TYPE_MASK) != PS_GEOMETRIC;
    const uint32_t gap = Pixel(TargetColor(dc, dc->st.bk)) & 0xFFFFFF;
    // Integer line stepping with one error term: dy is kept negative, so err = dx + dy compares
    // both axes at once.
    int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy, x = a.x, y = a.y;
    // The test comes before drawing, which leaves b out. The counter i is the number of pixels
    // walked, so dashes are measured along the longer axis and not by true length on a slope.
    for (int i = 0; !(x == b.x && y == b.y); ++i) {
        const bool on = period == 0 || DashOn(dash, period, i);
        if (on)
            PutPixel(dc, clip, data, stride, x, y, color);
        else if (fill_gaps)
            PutPixel(dc, clip, data, stride, x, y, gap);
        // Both tests use the same doubled error, so one step may move in x and y together. From
        // (0, 0) to (3, 1) err starts at 2 and the pixels are (0, 0), (1, 0) and (2, 1).
        const int e2 = 2 * err;
        if (e2 >= dy)
            err += dy, x += sx;
        if (e2 <= dx)
            err += dx, y += sy;
    }
    cairo_surface_mark_dirty(dc->surface);
}

// A scaling DC maps the point and then adds its origin. Otherwise the whole conversion is one
// offset, which is also what a DC inside a DeviceSpace uses.
POINT ToSurface(HDC dc, int x, int y) {
    if (dc->Scaled())
        return {dc->DevX(x) + dc->origin.x, dc->DevY(y) + dc->origin.y};
    return {x + dc->OffX(), y + dc->OffY()};
}

void ApplyPen(HDC dc, cairo_t* cr, const Pen* pen) {
    // Cairo would draw nothing at width zero, so the cosmetic pen gets one pixel.
    cairo_set_line_width(cr, std::max(1, pen->width));
    std::vector<int> d = DashPattern(pen);
    std::vector<double> dd(d.begin(), d.end());
    for (size_t i = 0; i < dd.size(); i += 2)
        if (dd[i] == 0)
            dd[i] = 0.01;  // a zero dash with a cap is a dot
    // An empty list switches dashing off, which is how a solid pen clears the dashes of an earlier
    // one.
    cairo_set_dash(cr, dd.data(), static_cast<int>(dd.size()), 0);
    const int cap = pen->style & PS_ENDCAP_MASK;
    const bool thin = ThinPen(pen);
    // Thin pens ignore their cap and join styles: a square cap extends the line by half a pixel,
    // so that its end pixels are covered.
    cairo_set_line_cap(cr, thin                      ? CAIRO_LINE_CAP_SQUARE
                           : cap == PS_ENDCAP_FLAT   ? CAIRO_LINE_CAP_BUTT
                           : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_ROUND);
    const int join = pen->style & PS_JOIN_MASK;
    cairo_set_line_join(cr, thin || join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                            : join == PS_JOIN_BEVEL       ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_ROUND);
    SetCairoColor(cr, TargetColor(dc, pen->color));
}

// Renders `paint` (which fills or strokes the current path) through an A8 mask and applies the
// DC's ROP2 on the pixels it covers.
template <class Paint>
void RopPaint(HDC dc, cairo_t* shape_cr, COLORREF color, Paint&& paint) {
    double x1, y1, x2, y2;
    // The path is copied and not used up, so shape_cr still holds it after the call and the caller
    // must clear it if more shapes follow.
    cairo_path_t* path = cairo_copy_path(shape_cr);
    // The mask is as large as the DC's surface, so path co-ordinates need no shift and the mask is
    // applied at 0, 0.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, dc->Width(), dc->Height());
    cairo_t* m = cairo_create(mask);
    // Without antialiasing a pixel is either covered or not, so the raster operation is not
    // applied to half-covered edges.
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    cairo_append_path(m, path);
    cairo_set_line_width(m, cairo_get_line_width(shape_cr));
    cairo_set_line_cap(m, cairo_get_line_cap(shape_cr));
    cairo_set_line_join(m, cairo_get_line_join(shape_cr));
    cairo_set_fill_rule(m, cairo_get_fill_rule(shape_cr));
    // The new context starts with default settings, so everything that shapes a stroke is carried
    // over by hand, dashes included.
    const int nd = cairo_get_dash_count(shape_cr);
    std::vector<double> dashes(static_cast<size_t>(nd));
    double offset = 0;
    if (nd)
        cairo_get_dash(shape_cr, dashes.data(), &offset);
    cairo_set_dash(m, dashes.data(), nd, offset);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    // The callback has to paint on the context it is given; drawing on shape_cr would bypass the
    // mask.
    paint(m);
    cairo_path_extents(m, &x1, &y1, &x2, &y2);
    cairo_destroy(m);
    cairo_path_destroy(path);
    // The mask's context is gone by now, so the coverage is complete when RopMask reads it.
    RopMask(dc, mask, 0, 0, color);
    cairo_surface_destroy(mask);
}

// Fills (with the brush) and strokes (with the pen) the shape `build` adds to a cairo path in
// surface co-ordinates; `closed` shapes are filled. Inside BeginPath/EndPath it is recorded.
template <class Build>
BOOL DrawShape(HDC dc, bool closed, Build&& build) {
    if (!ValidDC(dc))
        return 0;
    // While a path is being recorded the shape only adds its outline, without inset, and nothing
    // is painted. The pen and brush that count are those selected when the path is used.
    if (dc->path_open) {
        build(dc->path_cr, 0.0);
        return 1;
    }
    cairo_t* cr = Cairo(dc);
    if (!cr)
        return 0;
    cairo_save(cr);
    cairo_set_fill_rule(cr, dc->st.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    Brush* brush = dc->st.brush.get();
    const Pen* pen = dc->st.pen.get();
    const bool copy = dc->st.rop2 == R2_COPYPEN;
    // This mode leaves the destination as it is, so the call succeeds without building the shape.
    if (dc->st.rop2 == R2_NOP) {
        cairo_restore(cr);
        return 1;
    }
    // Open shapes such as arcs skip the brush altogether.
    if (closed && brush && brush->style != BS_NULL) {
        // Fill inside the pen's centre line, so the pen draws on top of the brush's edge.
        build(cr, NullPen(pen) ? 0.0 : 0.5);
        if (copy) {
            SetBrushSource(dc, cr, brush);
            cairo_fill(cr);
        } else {
            RopPaint(dc, cr, brush->color, [](cairo_t* m) { cairo_fill(m); });
            // cairo_fill clears the path in the other branch, but RopPaint worked on a copy, so
            // the fill outline is dropped here.
            cairo_new_path(cr);
        }
    }
    if (!NullPen(pen)) {
        // A thin line needs its centre on pixel centres to cover whole pixels: a box from 0 to 10
        // is stroked from 0.5 to 9.5 and covers columns 0 and 9. A wider pen is centred on the box
        // edge itself.
        const double inset = ThinPen(pen) ? 0.5 : 0.0;
        cairo_new_path(cr);
        // The shape is built a second time because the stroke may need another inset than the
        // fill.
        build(cr, inset);
        ApplyPen(dc, cr, pen);
        if (copy)
            cairo_stroke(cr);
        else
            RopPaint(dc, cr, pen->color, [](cairo_t* m) { cairo_stroke(m); });
    }
    cairo_restore(cr);
    return 1;
}

void EllipsePath(cairo_t* cr, double l, double t, double r, double b, double inset) {
    // The inset comes off both sides; a box it uses up adds no outline.
    const double w = r - l - 2 * inset, h = b - t - 2 * inset;
    if (w <= 0 || h <= 0)
        return;
    // A unit circle is stretched to the box, and the matrix is restored before anything is
    // stroked. Otherwise the pen would be stretched along with it and vary in width around the
    // ellipse.
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2.0, (t + b) / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_close_path(cr);
}

// The angle, in the ellipse's own parameter space, of the radial through (x, y).
double RadialAngle(double l, double t, double r, double b, double x, double y) {
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    // A flat box would make a radius zero, so half a pixel is the least divisor.
    const double rx = std::max(0.5, (r - l) / 2.0), ry = std::max(0.5, (b - t) / 2.0);
    // Dividing by the radii undoes the stretch of the ellipse. In a box of 200 by 100, the corner
    // (200, 100) gives (1, 1) and so 45 degrees, not the 27 degrees measured on screen.
    return std::atan2((y - cy) / ry, (x - cx) / rx);
}

// The kinds differ in how the curve is completed: kArc stays open, kChord joins its two ends, and
// kPie also runs through the centre.
enum class ArcKind { kArc, kPie, kChord };

// Arcs run counter-clockwise on screen from the radial through p1 to the one through p2; equal
// radials make a whole ellipse.
void ArcPath(cairo_t* cr, RECT box, POINT p1, POINT p2, double inset, ArcKind kind, int ox, int oy) {
    // The offset moves the box and, below, the radial points alike; shifting only one of them
    // would turn the angles.
    const double l = box.left + ox, t = box.top + oy, r = box.right + ox, b = box.bottom + oy;
    const double w = r - l - 2 * inset, h = b - t - 2 * inset;
    if (w <= 0 || h <= 0)
        return;
    const double a1 = RadialAngle(l, t, r, b, p1.x + ox, p1.y + oy);
    double a2 = RadialAngle(l, t, r, b, p2.x + ox, p2.y + oy);
    // Equal angles would give an arc of no length, so the end is put a full turn behind the start.
    if (std::fabs(a2 - a1) < 1e-9)
        a2 = a1 - 2 * M_PI;
    cairo_save(cr);
    cairo_translate(cr, (l + r) / 2.0, (t + b) / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    // With the centre as current point, cairo draws a line from it to the start of the arc, and
    // closing the path adds the second side.
    if (kind == ArcKind::kPie)
        cairo_move_to(cr, 0, 0);
    // Cairo's angles grow clockwise on screen because y points down, so the negative direction
    // runs counter-clockwise.
    cairo_arc_negative(cr, 0, 0, 1, a1, a2);
    if (kind != ArcKind::kArc)
        cairo_close_path(cr);
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double cw, double ch, double inset) {
    l += inset, t += inset, r -= inset, b -= inset;
    // Each radius is limited to half its side so that opposite corners cannot overlap: a corner
    // width of 30 on a box 20 wide gives 10, a half circle at each end.
    const double rx = std::min(cw / 2.0, (r - l) / 2.0), ry = std::min(ch / 2.0, (b - t) / 2.0);
    if (r <= l || b <= t)
        return;
    // Without a corner radius the outline is a plain rectangle, which also avoids scaling cairo's
    // matrix by zero.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    // Draws a quarter turn clockwise from the angle given. Cairo joins an arc to the current point
    // with a straight line, so the four calls in a row also produce the sides.
    auto corner = [&](double cx, double cy, double from) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(cr);
    };
    // Without a new sub-path the first arc would be tied by a line to whatever point came before
    // it.
    cairo_new_sub_path(cr);
    // The order is top right, bottom right, bottom left, top left; another order would cross the
    // joining lines.
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr);
}

void PolyPath(cairo_t* cr, const POINT* p, int n, int ox, int oy, double inset, bool close) {
    if (n <= 0)
        return;
    // Here the inset is a shift of the whole outline onto pixel centres, not a shrinking of it.
    cairo_move_to(cr, p[0].x + ox + inset, p[0].y + oy + inset);
    for (int i = 1; i < n; ++i)
        cairo_line_to(cr, p[i].x + ox + inset, p[i].y + oy + inset);
    if (close)
        cairo_close_path(cr);
}

// Draws or records one segment without touching the current position; LineTo updates that itself.
// Outside recording the points must be in device units, because the wide-pen branch adds only an
// offset.
void LineSegment(HDC dc, POINT from, POINT to) {
    const Pen* pen = dc->st.pen.get();
    if (dc->path_open) {
        cairo_t* pc = dc->path_cr;
        POINT a = ToSurface(dc, from.x, from.y), b = ToSurface(dc, to.x, to.y);
        // An empty path has no current point and cairo would report (0, 0), so the start is placed
        // first.
        if (!cairo_has_current_point(pc))
            cairo_move_to(pc, a.x, a.y);
        double cx, cy;
        cairo_get_current_point(pc, &cx, &cy);
        // Moving only when the start differs keeps consecutive segments in one figure. An
        // unconditional move would split them, and corners would lose their joins.
        if (cx != a.x || cy != a.y)
            cairo_move_to(pc, a.x, a.y);
        cairo_line_to(pc, b.x, b.y);
        return;
    }
    if (NullPen(pen) || dc->st.rop2 == R2_NOP || !dc->surface)
        return;
    // Thin pens go to the pixel walk, which leaves the end point out and fills dash gaps as the
    // background mode asks; cairo strokes only the wide ones.
    if (ThinPen(pen)) {
        ThinLine(dc, ToSurface(dc, from.x, from.y), ToSurface(dc, to.x, to.y));
        return;
    }
    cairo_t* cr = Cairo(dc);
    cairo_save(cr);
    ApplyPen(dc, cr, pen);
    // The half pixel puts the line's centre on the middle of the pixel that each point names.
    cairo_move_to(cr, from.x + dc->OffX() + 0.5, from.y + dc->OffY() + 0.5);
    cairo_line_to(cr, to.x + dc->OffX() + 0.5, to.y + dc->OffY() + 0.5);
    if (dc->st.rop2 == R2_COPYPEN)
        cairo_stroke(cr);
    else
        RopPaint(dc, cr, pen->color, [](cairo_t* m) { cairo_stroke(m); });
    cairo_restore(cr);
}

}  // namespace

namespace {

// Fills whole pixels of a glyph cell whose top-left pixel is (x, y).
void MarlettPixels(cairo_t* cr, int x, int y, int w, int h) {
    // Only adds to the path, so a whole glyph of runs is painted by one fill in the caller.
    if (w > 0 && h > 0)
        cairo_rectangle(cr, x, y, w, h);
}

// A solid arrow on the pixel grid, so that all four directions come out the same size and
// mirror-symmetric: `depth` rows, each two pixels narrower than the one before; the base is as
// wide as the cell's parity allows it to sit in the middle (even cells: a two-pixel tip).
void MarlettArrow(cairo_t* cr, char code, int x, int y, int s) {
    // A 16-pixel cell gives depth 4 and base 8, so the rows are 8, 6, 4 and 2 wide; a 13-pixel
    // cell gives depth 3 and rows of 5, 3 and 1. The clamp keeps tiny cells at one row.
    const int depth = std::clamp((s + 2) / 4, 1, std::max(1, s / 2));
    const int base = 2 * depth - ((s & 1) ? 1 : 0);
    // The base has the same parity as the cell, so the division leaves no remainder and the arrow
    // sits exactly in the middle across its direction.
    const int across = x + (s - base) / 2, along_x = x + (s - depth) / 2, along_y = y + (s - depth) / 2;
    const int top = y + (s - base) / 2;
    for (int i = 0; i < depth; ++i) {
        const int len = base - 2 * i;  // row i counted from the base
        switch (code) {
            case '5':  // up
                // The widest row, i = 0, goes at the bottom and the tip at the top; the opposite
                // direction only reverses the row order.
                MarlettPixels(cr, across + i, along_y + depth - 1 - i, len, 1);
                break;
            case '6':  // down
                MarlettPixels(cr, across + i, along_y + i, len, 1);
                break;
            case '3':  // left
                MarlettPixels(cr, along_x + depth - 1 - i, top + i, 1, len);
                break;
            default:  // '4', right
                MarlettPixels(cr, along_x + i, top + i, 1, len);
                break;
        }
    }
}

// The close cross on the pixel grid: two strokes `thick` pixels wide over `rows` rows, each the
// other's mirror image, centred in the cell.
void MarlettCross(cairo_t* cr, int x, int y, int s) {
    const int thick = s >= 14 ? 2 : 1;
    // At 16 pixels this gives 7 rows of 2-pixel strokes, 8 pixels wide in all; at 13 it gives 6
    // rows of single pixels.
    const int rows = std::max(1, (s * 7 + 8) / 16);
    const int width = rows + thick - 1;
    const int left = x + (s - width) / 2, top = y + (s - rows) / 2;
    for (int i = 0; i < rows; ++i) {
        // One stroke moves right as the rows go down and its partner moves left by the same
        // amount, starting at rows - 1, so the two stay mirror images even when they are two
        // pixels thick.
        MarlettPixels(cr, left + i, top + i, thick, 1);
        MarlettPixels(cr, left + rows - 1 - i, top + i, thick, 1);
    }
}

}  // namespace

void DrawMarlettGlyph(cairo_t* cr, char code, double x, double y, double s, COLORREF color) {
    cairo_save(cr);
    SetCairoColor(cr, color);
    // The glyphs that must read as symmetric are laid on whole pixels of a whole-pixel cell.
    const int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
    // The side never drops below one pixel, so that the grid glyphs still have a cell to divide.
    const int side = std::max(1, static_cast<int>(std::lround(s)));
    // These glyphs use absolute pixel positions, so they are finished before the translation
    // below. Each early return restores the context itself.
    switch (code) {
        case 'r':
            MarlettCross(cr, px, py, side);
            cairo_fill(cr);
            cairo_restore(cr);
            return;
        case '3':
        case '4':
        case '5':
        case '6':
            MarlettArrow(cr, code, px, py, side);
            cairo_fill(cr);
            cairo_restore(cr);
            return;
        default:
            break;
    }
    cairo_translate(cr, x, y);
    // In a 32-pixel cell u is 2, so the minimize bar lands at (8, 22) and measures 14 by 4.
    const double u = s / 16.0;  // the other glyphs are designed on a 16-unit cell
    // Whole-pixel widths keep the strokes even: 2 pixels at a size of 16, 3 at 32, and at least
    // one at small sizes.
    cairo_set_line_width(cr, std::max(1.0, std::round(u * 1.5)));
    switch (code) {
        case '0':  // minimize
            cairo_rectangle(cr, 4 * u, 11 * u, 7 * u, 2 * u);
            cairo_fill(cr);
            break;
        case '1':  // maximize
            cairo_rectangle(cr, 3 * u, 3 * u, 10 * u, 2 * u);
            cairo_fill(cr);
            cairo_rectangle(cr, 3.5 * u, 3.5 * u, 9 * u, 9 * u);
            cairo_stroke(cr);
            break;
        case '2':  // restore
            cairo_rectangle(cr, 6 * u, 2 * u, 8 * u, 2 * u);
            cairo_fill(cr);
            cairo_rectangle(cr, 6.5 * u, 2.5 * u, 7 * u, 6 * u);
            cairo_stroke(cr);
            cairo_rectangle(cr, 2 * u, 7 * u, 8 * u, 2 * u);
            cairo_fill(cr);
            cairo_rectangle(cr, 2.5 * u, 7.5 * u, 7 * u, 6 * u);
            cairo_stroke(cr);
            break;
        case 'a':  // check mark
        case 'b':
            // The check mark uses a heavier stroke than the frames, replacing the width set above.
            cairo_set_line_width(cr, std::max(1.0, std::round(u * 2)));
            cairo_move_to(cr, 3.5 * u, 8 * u);
            cairo_line_to(cr, 6.5 * u, 11 * u);
            cairo_line_to(cr, 12.5 * u, 5 * u);
            cairo_stroke(cr);
            break;
        case 'h':
        case 'i':
        case 'n':  // bullet
            cairo_arc(cr, 8 * u, 8 * u, 2.5 * u, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        // An unknown code draws nothing but still reaches the restore below.
        default:
            break;
    }
    cairo_restore(cr);
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

namespace {

// The points of a shape call in device co-ordinates, for a DC whose mapping scales.
std::vector<POINT> ShapeDevPoints(HDC hdc, const POINT* points, int count) {
    // A negative count gives an empty list instead of a huge unsigned size.
    std::vector<POINT> out(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        out[i] = {hdc->DevX(points[i].x), hdc->DevY(points[i].y)};
    return out;
}

// Runs a call taking a bounding box (and optional radial points) in device co-ordinates.
template <class Call>
BOOL ShapeInDevice(HDC hdc, RECT box, Call&& call) {
    // The box is converted first, while the real mapping is in force. The callback then calls the
    // same public function again, which finds a one-to-one mapping and takes its ordinary path.
    // Radial points and corner sizes must be converted before coming here.
    const RECT d = DevRect(hdc, box);
    DeviceSpace device(hdc);
    return call(d);
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    if (!ValidDC(hdc))
        return 0;
    if (old)
        *old = hdc->st.cp;
    // The position is kept in logical units, so a later change of mapping also moves the start of
    // the next line.
    hdc->st.cp = {x, y};
    // While recording, a move also starts a new figure in the path.
    if (hdc->path_open) {
        POINT p = ToSurface(hdc, x, y);
        cairo_move_to(hdc->path_cr, p.x, p.y);
    }
    return 1;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* out) {
    if (!ValidDC(hdc) || !out)
        return 0;
    *out = hdc->st.cp;
    return 1;
}

BOOL LineTo(HDC hdc, int x, int y) {
    if (!ValidDC(hdc))
        return 0;
    if (hdc->Scaled()) {
        // Both ends are converted before the DeviceSpace exists, since inside it the logical
        // numbers would be taken for pixels.
        const POINT from = {hdc->DevX(hdc->st.cp.x), hdc->DevY(hdc->st.cp.y)}, to = {hdc->DevX(x), hdc->DevY(y)};
        {
            DeviceSpace device(hdc);
            LineSegment(hdc, from, to);
        }
        // The logical end point is stored, not its pixel, so a chain of lines gathers no rounding
        // error.
        hdc->st.cp = {x, y};
        return 1;
    }
    LineSegment(hdc, hdc->st.cp, {x, y});
    hdc->st.cp = {x, y};
    return 1;
}

BOOL PolylineTo(HDC hdc, const POINT* points, int count) {
    if (!ValidDC(hdc) || !points || count < 0)
        return 0;
    // Going through LineTo connects to the current position and leaves it on the last point. With
    // a count of zero the position does not move.
    for (int i = 0; i < count; ++i)
        LineTo(hdc, points[i].x, points[i].y);
    return 1;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    if (!ValidDC(hdc) || !points || count < 2)
        return 0;
    if (hdc->Scaled()) {
        const std::vector<POINT> dev = ShapeDevPoints(hdc, points, count);
        DeviceSpace device(hdc);
        // The second entry finds the mapping one-to-one and continues below with the converted
        // points.
        return Polyline(hdc, dev.data(), count);
    }
    // Each segment leaves out its end, and the next one starts there, so joints are drawn once and
    // only the last point stays blank. For thin pens the dash pattern starts afresh at every
    // segment. The current position is neither used nor changed.
    for (int i = 1; i < count; ++i)
        LineSegment(hdc, points[i - 1], points[i]);
    return 1;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    if (!points || count < 2)
        return 0;
    if (ValidDC(hdc) && hdc->Scaled()) {
        const std::vector<POINT> dev = ShapeDevPoints(hdc, points, count);
        DeviceSpace device(hdc);
        return Polygon(hdc, dev.data(), count);
    }
    return DrawShape(hdc, true, [&](cairo_t* cr, double inset) {
        // DrawShape's inset serves only as a switch here: any inset shifts the outline by half a
        // pixel.
        PolyPath(cr, points, count, hdc->OffX(), hdc->OffY(), inset > 0 ? 0.5 : 0, true);
    });
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const int* counts, int polygons) {
    if (!points || !counts || polygons <= 0)
        return 0;
    if (ValidDC(hdc) && hdc->Scaled()) {
        // The points of all polygons lie in one array, so their total must be known before
        // converting; the counts themselves do not change.
        int total = 0;
        for (int i = 0; i < polygons; ++i)
            total += std::max(counts[i], 0);
        const std::vector<POINT> dev = ShapeDevPoints(hdc, points, total);
        DeviceSpace device(hdc);
        return PolyPolygon(hdc, dev.data(), counts, polygons);
    }
    return DrawShape(hdc, true, [&](cairo_t* cr, double inset) {
        const POINT* p = points;
        for (int i = 0; i < polygons; ++i) {
            // All outlines go into one path, so the fill mode decides whether a polygon inside
            // another is a hole. The pointer then moves on to the next polygon's points.
            PolyPath(cr, p, counts[i], hdc->OffX(), hdc->OffY(), inset > 0 ? 0.5 : 0, true);
            p += counts[i];
        }
    });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    if (!ValidDC(hdc))
        return 0;
    if (hdc->Scaled())
        return ShapeInDevice(hdc, {left, top, right, bottom},
                             [&](const RECT& d) { return Rectangle(hdc, d.left, d.top, d.right, d.bottom); });
    // Callers may give the corners in any order; in the scaled case DevRect has sorted them
    // already.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return DrawShape(hdc, true, [&](cairo_t* cr, double inset) {
        const double l = left + hdc->OffX(), t = top + hdc->OffY();
        const double w = right - left, h = bottom - top;
        // The inset form needs room for two half pixels. A box of 10 by 6 becomes an outline from
        // 0.5 to 9.5 and from 0.5 to 5.5, so a thin pen stays inside and the right and bottom
        // edges remain excluded. A box one pixel wide adds nothing.
        if (inset > 0) {
            if (w > 1 && h > 1)
                cairo_rectangle(cr, l + inset, t + inset, w - 2 * inset, h - 2 * inset);
        } else {
            cairo_rectangle(cr, l, t, w, h);
        }
    });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    if (!ValidDC(hdc))
        return 0;
    if (hdc->Scaled()) {
        // The corner sizes are lengths, so DevW and DevH convert them without the origins, and
        // before the mapping is put aside.
        const int w = hdc->DevW(width), h = hdc->DevH(height);
        return ShapeInDevice(hdc, {left, top, right, bottom},
                             [&](const RECT& d) { return RoundRect(hdc, d.left, d.top, d.right, d.bottom, w, h); });
    }
    return DrawShape(hdc, true, [&](cairo_t* cr, double inset) {
        RoundRectPath(cr, left + hdc->OffX(), top + hdc->OffY(), right + hdc->OffX(), bottom + hdc->OffY(),
                      width, height, inset);
    });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    if (!ValidDC(hdc))
        return 0;
    if (hdc->Scaled())
        return ShapeInDevice(hdc, {left, top, right, bottom},
                             [&](const RECT& d) { return Ellipse(hdc, d.left, d.top, d.right, d.bottom); });
    return DrawShape(hdc, true, [&](cairo_t* cr, double inset) {
        EllipsePath(cr, left + hdc->OffX(), top + hdc->OffY(), right + hdc->OffX(), bottom + hdc->OffY(),
                    inset);
    });
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    if (!ValidDC(hdc))
        return 0;
    if (hdc->Scaled()) {
        // The radial points are positions and need the origins too; like the box they are
        // converted while the real mapping holds.
        const POINT a = {hdc->DevX(x1), hdc->DevY(y1)}, b = {hdc->DevX(x2), hdc->DevY(y2)};
        return ShapeInDevice(hdc, {left, top, right, bottom}, [&](const RECT& d) {
            return Pie(hdc, d.left, d.top, d.right, d.bottom, a.x, a.y, b.x, b.y);
        });
    }
    return DrawShape(hdc, true, [&](cairo_t* cr, double inset) {
        ArcPath(cr, {left, top, right, bottom}, {x1, y1}, {x2, y2}, inset, ArcKind::kPie, hdc->OffX(),
                hdc->OffY());
    });
}

BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    if (!ValidDC(hdc))
        return 0;
    if (hdc->Scaled()) {
        const POINT a = {hdc->DevX(x1), hdc->DevY(y1)}, b = {hdc->DevX(x2), hdc->DevY(y2)};
        return ShapeInDevice(hdc, {left, top, right, bottom}, [&](const RECT& d) {
            return Chord(hdc, d.left, d.top, d.right, d.bottom, a.x, a.y, b.x, b.y);
        });
    }
    return DrawShape(hdc, true, [&](cairo_t* cr, double inset) {
        ArcPath(cr, {left, top, right, bottom}, {x1, y1}, {x2, y2}, inset, ArcKind::kChord, hdc->OffX(),
                hdc->OffY());
    });
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    if (!ValidDC(hdc))
        return 0;
    if (hdc->Scaled()) {
        const POINT a = {hdc->DevX(x1), hdc->DevY(y1)}, b = {hdc->DevX(x2), hdc->DevY(y2)};
        return ShapeInDevice(hdc, {left, top, right, bottom}, [&](const RECT& d) {
            return Arc(hdc, d.left, d.top, d.right, d.bottom, a.x, a.y, b.x, b.y);
        });
    }
    // Passing false keeps the brush out, so only the pen draws an arc.
    return DrawShape(hdc, false, [&](cairo_t* cr, double inset) {
        ArcPath(cr, {left, top, right, bottom}, {x1, y1}, {x2, y2}, inset, ArcKind::kArc, hdc->OffX(),
                hdc->OffY());
    });
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
    if (!ValidDC(hdc) || !rect)
        return 0;
    // Small integers stand for the system colour brushes (COLOR_* + 1), as the original allows.
    const auto v = reinterpret_cast<uintptr_t>(hbrush);
    // Zero stays a null handle, which the lookup below refuses; subtracting one turns 6 back into
    // colour index 5. This must happen before the lookup, since such a number is not a real
    // object.
    if (v > 0 && v <= 31)
        hbrush = GetSysColorBrush(static_cast<int>(v - 1));
    auto* brush = LookupAs<Brush>(hbrush, OBJ_BRUSH);
    if (!brush)
        return 0;
    if (hdc->Scaled()) {
        const RECT d = DevRect(hdc, *rect);
        DeviceSpace device(hdc);
        // The brush handle has been resolved by now, so the second entry gets a real one.
        return FillRect(hdc, &d, hbrush);
    }
    RECT r = {rect->left + hdc->OffX(), rect->top + hdc->OffY(), rect->right + hdc->OffX(),
              rect->bottom + hdc->OffY()};
    // A null brush paints nothing but counts as success, unlike an unknown handle.
    if (brush->style == BS_NULL)
        return 1;
    // A plain colour is written straight to the surface; only patterned brushes go through cairo.
    if (brush->style == BS_SOLID) {
        FillSurfaceRect(hdc, r, brush->color);
        return 1;
    }
    cairo_t* cr = Cairo(hdc);
    if (!cr)
        return 0;
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    SetBrushSource(hdc, cr, brush);
    cairo_fill(cr);
    cairo_restore(cr);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (ValidDC(hdc) && rect && hdc->Scaled()) {
        // Sides one logical unit thick, never thinner than a pixel.
        const RECT d = DevRect(hdc, *rect);
        // One logical unit may be less than half a pixel, and each axis has its own scale, so the
        // two thicknesses are kept separately.
        const int tx = std::max(1, hdc->DevW(1)), ty = std::max(1, hdc->DevH(1));
        DeviceSpace device(hdc);
        const RECT sides[4] = {{d.left, d.top, d.right, d.top + ty},
                               {d.left, d.bottom - ty, d.right, d.bottom},
                               {d.left, d.top, d.left + tx, d.bottom},
                               {d.right - tx, d.top, d.right, d.bottom}};
        for (const RECT& s : sides)
            if (!FillRect(hdc, &s, brush))
                return 0;
        return 1;
    }
    // Without any area the sides would lie outside the rectangle. An invalid DC is caught by
    // FillRect.
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return 0;
    const RECT sides[4] = {{rect->left, rect->top, rect->right, rect->top + 1},
                           {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                           {rect->left, rect->top, rect->left + 1, rect->bottom},
                           {rect->right - 1, rect->top, rect->right, rect->bottom}};
    // The corners belong to two sides each and are filled twice with the same brush.
    for (const RECT& s : sides)
        if (!FillRect(hdc, &s, brush))
            return 0;
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    if (!ValidDC(hdc) || !rect)
        return 0;
    if (hdc->Scaled()) {
        const RECT d = DevRect(hdc, *rect);
        DeviceSpace device(hdc);
        return InvertRect(hdc, &d);
    }
    RECT r = {rect->left + hdc->OffX(), rect->top + hdc->OffY(), rect->right + hdc->OffX(),
              rect->bottom + hdc->OffY()};
    // Only the colour bits are flipped and the top byte stays opaque: 0x102030 becomes 0xEFDFCF. A
    // second call restores the picture.
    ForEachClippedPixel(hdc, r, [](int, int, uint32_t& px) { px = 0xFF000000u | (~px & 0xFFFFFF); });
    return 1;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    if (!ValidDC(hdc) || !rect)
        return 0;
    if (hdc->Scaled()) {
        const RECT d = DevRect(hdc, *rect);
        DeviceSpace device(hdc);
        return DrawFocusRect(hdc, &d);
    }
    RECT r = {rect->left + hdc->OffX(), rect->top + hdc->OffY(), rect->right + hdc->OffX(),
              rect->bottom + hdc->OffY()};
    if (r.right <= r.left || r.bottom <= r.top)
        return 1;
    // Every other pixel of the border, inverted: a second call takes it away again.
    ForEachClippedPixel(hdc, r, [&](int x, int y, uint32_t& px) {
        // The checkerboard follows surface co-ordinates and not the rectangle's corner, so the
        // same rectangle hits the same pixels on the second call.
        const bool border = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
        if (border && ((x + y) % 2) == 0)
            px = 0xFF000000u | (~px & 0xFFFFFF);
    });
    return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    if (!ValidDC(hdc))
        return CLR_INVALID;
    if (hdc->Scaled()) {
        const int dx = hdc->DevX(x), dy = hdc->DevY(y);
        DeviceSpace device(hdc);
        return SetPixel(hdc, dx, dy, color);
    }
    RECT r = {x + hdc->OffX(), y + hdc->OffY(), x + hdc->OffX() + 1, y + hdc->OffY() + 1};
    const COLORREF c = TargetColor(hdc, color);
    // The callback runs only for a pixel inside the clip, so this tells a drawn pixel from a
    // clipped one.
    bool set = false;
    ForEachClippedPixel(hdc, r, [&](int, int, uint32_t& px) {
        px = Pixel(c);
        set = true;
    });
    // Reports the colour that the target could take, which may differ from the one asked for.
    // SetPixelV therefore compares with CLR_INVALID and not with its argument.
    return set ? c : CLR_INVALID;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    if (!ValidDC(hdc) || !hdc->surface)
        return CLR_INVALID;
    // Only one position is read, so it is mapped directly and no DeviceSpace is needed.
    const int sx = hdc->Scaled() ? hdc->DevX(x) + hdc->origin.x : x + hdc->OffX();
    const int sy = hdc->Scaled() ? hdc->DevY(y) + hdc->origin.y : y + hdc->OffY();
    const cairo_region_t* clip = EffectiveClip(hdc);
    // A pixel outside the clip cannot be read, just as it cannot be set.
    if (!clip || !cairo_region_contains_point(clip, sx, sy))
        return CLR_INVALID;
    // Pending cairo drawing must reach the pixels before they are read.
    cairo_surface_flush(hdc->surface);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(hdc->surface));
    return FromPixel(data[sy * (cairo_image_surface_get_stride(hdc->surface) / 4) + sx]);
}

BOOL GradientFill(HDC hdc, const TRIVERTEX* v, UINT nv, const void* mesh, UINT nm, DWORD mode) {
    if (!ValidDC(hdc) || !v || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V))
        return 0;
    if (hdc->Scaled()) {
        // The caller's vertices are const, so a copy is converted; the colours pass through
        // unchanged.
        std::vector<TRIVERTEX> dev(v, v + nv);
        for (TRIVERTEX& t : dev)
            t.x = hdc->DevX(t.x), t.y = hdc->DevY(t.y);
        DeviceSpace device(hdc);
        return GradientFill(hdc, dev.data(), nv, mesh, nm, mode);
    }
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (UINT k = 0; k < nm; ++k) {
        // Indices are checked as each rectangle comes up, so a bad one stops the call after the
        // earlier rectangles have been painted.
        if (rects[k].UpperLeft >= nv || rects[k].LowerRight >= nv)
            return 0;
        TRIVERTEX a = v[rects[k].UpperLeft], b = v[rects[k].LowerRight];
        const bool horizontal = mode == GRADIENT_FILL_RECT_H;
        // The start colour belongs to the upper-left vertex even when the corners come swapped.
        if (a.x > b.x)
            std::swap(a.x, b.x);
        if (a.y > b.y)
            std::swap(a.y, b.y);
        // The number of one-pixel strips along the gradient. Zero skips the loop, so the division
        // by n is never reached with it.
        const int n = horizontal ? b.x - a.x : b.y - a.y;
        for (int i = 0; i < n; ++i) {
            auto mix = [&](COLOR16 c0, COLOR16 c1) {
                // The 16-bit channels are cut to 8 bits and weighted by distance. From 0 to 0xFF00
                // over 4 strips the values are 0, 63, 127 and 191: the first strip has the exact
                // start colour and the last stops short of the end colour.
                return static_cast<int>(((c0 >> 8) * (n - i) + (c1 >> 8) * i) / n);
            };
            const COLORREF c = RGB(mix(a.Red, b.Red), mix(a.Green, b.Green), mix(a.Blue, b.Blue));
            RECT r = horizontal ? RECT{a.x + i, a.y, a.x + i + 1, b.y} : RECT{a.x, a.y + i, b.x, a.y + i + 1};
            r.left += hdc->OffX(), r.right += hdc->OffX(), r.top += hdc->OffY(), r.bottom += hdc->OffY();
            FillSurfaceRect(hdc, r, c);
        }
    }
    return 1;
}

// ---- 3D edges and frame controls -------------------------------------------------------------

namespace {

// Adds the DC's offset only, so it expects device units; its callers deal with scaling first.
void Side(HDC hdc, int l, int t, int r, int b, COLORREF c) {
    RECT rc = {l + hdc->OffX(), t + hdc->OffY(), r + hdc->OffX(), b + hdc->OffY()};
    FillSurfaceRect(hdc, rc, c);
}

// One ring of an edge: top-left colour on the top and left sides, bottom-right on the others.
void Ring(HDC hdc, RECT& r, UINT flags, COLORREF tl, COLORREF br) {
    // Bottom and right are painted after top and left, so the shared corner pixels at top right
    // and bottom left take the bottom-right colour.
    if (flags & BF_TOP)
        Side(hdc, r.left, r.top, r.right, r.top + 1, tl);
    if (flags & BF_LEFT)
        Side(hdc, r.left, r.top, r.left + 1, r.bottom, tl);
    if (flags & BF_BOTTOM)
        Side(hdc, r.left, r.bottom - 1, r.right, r.bottom, br);
    if (flags & BF_RIGHT)
        Side(hdc, r.right - 1, r.top, r.right, r.bottom, br);
    // Shrinking waits until all four sides are drawn, because each side uses the full rectangle.
    // Only drawn sides move in, so the next ring lies directly inside this one.
    if (flags & BF_TOP)
        ++r.top;
    if (flags & BF_LEFT)
        ++r.left;
    if (flags & BF_BOTTOM)
        --r.bottom;
    if (flags & BF_RIGHT)
        --r.right;
}

}  // namespace

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
    if (!ValidDC(hdc) || !rect)
        return 0;
    if (hdc->Scaled()) {
        RECT d = DevRect(hdc, *rect);
        BOOL done;
        {
            // The inner scope ends the DeviceSpace before LogRect runs, which needs the real
            // mapping to turn the adjusted rectangle back into logical units.
            DeviceSpace device(hdc);
            done = DrawEdge(hdc, &d, edge, flags);
        }
        // The rectangle is written back only on request, so a plain call does not expose it to
        // rounding.
        if (flags & BF_ADJUST)
            *rect = LogRect(hdc, d);
        return done;
    }
    RECT r = *rect;
    // The edge value holds two independent styles, the low two bits for the outer ring and the
    // next two for the inner; either may be absent.
    const UINT outer = edge & 0x3, inner = edge & 0xC;
    // Monochrome takes precedence over flat, and both draw a ring in one colour, so raised and
    // sunken look alike.
    if (flags & BF_MONO) {
        if (outer)
            Ring(hdc, r, flags, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        if (inner)
            Ring(hdc, r, flags, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOW));
    } else if (flags & BF_FLAT) {
        if (outer)
            Ring(hdc, r, flags, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
        if (inner)
            Ring(hdc, r, flags, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
    } else {
        // The soft flag exchanges the two light colours between the outer and the inner ring of a
        // raised edge; the dark sides stay the same.
        if (outer == BDR_RAISEDOUTER)
            Ring(hdc, r, flags, GetSysColor((flags & BF_SOFT) ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT),
                 GetSysColor(COLOR_3DDKSHADOW));
        else if (outer == BDR_SUNKENOUTER)
            Ring(hdc, r, flags, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        if (inner == BDR_RAISEDINNER)
            Ring(hdc, r, flags, GetSysColor((flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT),
                 GetSysColor(COLOR_BTNSHADOW));
        else if (inner == BDR_SUNKENINNER)
            Ring(hdc, r, flags, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
    // By now r has been reduced by the rings, so the fill covers only what lies inside them.
    if (flags & BF_MIDDLE)
        Side(hdc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_BTNFACE));
    if (flags & BF_ADJUST)
        *rect = r;
    return 1;
}

BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state) {
    if (!ValidDC(hdc) || !rect)
        return 0;
    if (hdc->Scaled()) {
        // The recursion works on this local copy, so the caller's rectangle is not changed.
        RECT d = DevRect(hdc, *rect);
        DeviceSpace device(hdc);
        return DrawFrameControl(hdc, &d, type, state);
    }
    RECT r = *rect;
    const bool inactive = state & DFCS_INACTIVE, pushed = state & DFCS_PUSHED;
    char glyph = 0;
    if (type == DFC_BUTTON) {
        // The low byte names the control; the higher bits carry states such as pushed, checked and
        // inactive.
        const UINT kind = state & 0xFF;
        if (kind == DFCS_BUTTONPUSH) {
            DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
            return 1;
        }
        // Check boxes and radio buttons sit in a 13-pixel square at the left, centred vertically.
        const int side = std::min<int>(13, std::min(r.right - r.left, r.bottom - r.top));
        // A control 100 by 20 at the origin gets side 13 and top (20 - 13) / 2 = 3, so the box is
        // (0, 3) to (13, 16). Smaller rectangles shrink the square to fit.
        RECT box = {r.left, r.top + (r.bottom - r.top - side) / 2, r.left + side, 0};
        box.bottom = box.top + side;
        // A box that is pressed or disabled takes the button face colour, while the mark turns
        // grey only when disabled.
        const COLORREF fill = (inactive || pushed) ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
        const COLORREF mark = inactive ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT);
        cairo_t* cr = Cairo(hdc);
        if (!cr)
            return 0;
        if (kind == DFCS_BUTTONRADIO) {
            cairo_save(cr);
            cairo_translate(cr, hdc->OffX(), hdc->OffY());
            // The half-pixel inset puts the one-pixel outline on pixel centres, within the box.
            EllipsePath(cr, box.left, box.top, box.right, box.bottom, 0.5);
            SetCairoColor(cr, TargetColor(hdc, fill));
            // Keeps the circle in the path so that the same outline can be stroked next.
            cairo_fill_preserve(cr);
            SetCairoColor(cr, TargetColor(hdc, GetSysColor(COLOR_BTNSHADOW)));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            if (state & DFCS_CHECKED) {
                // The dot is 4 pixels inside the box, 5 pixels across in the full 13-pixel square.
                // In a box of 8 or less nothing is left and no dot appears.
                EllipsePath(cr, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4, 0);
                SetCairoColor(cr, TargetColor(hdc, mark));
                cairo_fill(cr);
            }
            cairo_restore(cr);
            return 1;
        }
        // The two rings take 2 pixels from each side, and BF_ADJUST reports the inside: 13 pixels
        // become 9 for the fill and the mark.
        DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        Side(hdc, box.left, box.top, box.right, box.bottom, fill);
        if (state & DFCS_CHECKED) {
            cairo_save(cr);
            // The mark's cell is one pixel larger than the inside on every side, 11 for a
            // full-size box, because the glyph leaves a margin within its own cell.
            DrawMarlettGlyph(cr, 'a', box.left + hdc->OffX() - 1, box.top + hdc->OffY() - 1,
                             box.right - box.left + 2, TargetColor(hdc, mark));
            cairo_restore(cr);
        }
        return 1;
    }
    if (type == DFC_CAPTION) {
        const char glyphs[4] = {'r', '0', '1', '2'};
        // Close, minimize, maximize and restore in the order of the state values; the cap keeps
        // larger values within the table.
        glyph = glyphs[std::min<UINT>(state & 0xFF, 3)];
    } else if (type == DFC_SCROLL) {
        const UINT kind = state & 0xFF;
        if (kind == DFCS_SCROLLSIZEGRIP) {
            Side(hdc, r.left, r.top, r.right, r.bottom, GetSysColor(COLOR_BTNFACE));
            return 1;
        }
        const char glyphs[4] = {'5', '6', '3', '4'};
        // Up, down, left and right, capped in the same way.
        glyph = glyphs[std::min<UINT>(kind, 3)];
    } else {
        return 0;
    }
    DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    const int side = std::min(r.right - r.left, r.bottom - r.top);
    // The edge may have used up a small control; the frame has been drawn, so this counts as
    // success.
    if (side <= 0)
        return 1;
    cairo_t* cr = Cairo(hdc);
    if (!cr)
        return 0;
    // The glyph is centred in the longer direction of the face and moves one pixel right and down
    // while pressed.
    const double gx = r.left + (r.right - r.left - side) / 2 + hdc->OffX() + (pushed ? 1 : 0);
    const double gy = r.top + (r.bottom - r.top - side) / 2 + hdc->OffY() + (pushed ? 1 : 0);
    DrawMarlettGlyph(cr, glyph, gx, gy, side,
                     TargetColor(hdc, GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT)));
    return 1;
}

// ---- Paths -----------------------------------------------------------------------------------

BOOL BeginPath(HDC hdc) {
    if (!ValidDC(hdc))
        return 0;
    // Starting again discards any earlier path, whether still open or finished.
    if (hdc->path_cr)
        cairo_destroy(hdc->path_cr);
    // The context only collects geometry and is never painted on, so one pixel is enough and every
    // DC can share the surface.
    static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    hdc->path_cr = cairo_create(scratch);
    hdc->path_open = true;
    return 1;
}

BOOL EndPath(HDC hdc) {
    if (!ValidDC(hdc) || !hdc->path_open)
        return 0;
    // The context is kept: it holds the finished path until a fill, stroke or clip call takes it
    // or another path replaces it.
    hdc->path_open = false;
    return 1;
}

BOOL AbortPath(HDC hdc) {
    if (!ValidDC(hdc))
        return 0;
    if (hdc->path_cr)
        cairo_destroy(hdc->path_cr);
    // Clearing the pointer matters, because BeginPath and TakePath would otherwise use a destroyed
    // context.
    hdc->path_cr = nullptr;
    hdc->path_open = false;
    return 1;
}

namespace {

// Takes the closed path off the DC (a path is used once, as on the original).
PathPtr TakePath(HDC hdc) {
    // A path that is still being recorded cannot be used; EndPath has to come first.
    if (!hdc->path_cr || hdc->path_open)
        return nullptr;
    // The copy must exist before the context that owns the points is destroyed. PathPtr frees it
    // when the user of the path is done.
    PathPtr p(cairo_copy_path(hdc->path_cr), cairo_path_destroy);
    cairo_destroy(hdc->path_cr);
    hdc->path_cr = nullptr;
    return p;
}

BOOL PaintPath(HDC hdc, bool fill, bool stroke) {
    if (!ValidDC(hdc))
        return 0;
    PathPtr p = TakePath(hdc);
    if (!p)
        return 0;
    (void)stroke;
    if (hdc->Scaled()) {
        // Recorded in surface co-ordinates already; only the pen needs its device width.
        DeviceSpace device(hdc);
        return DrawShape(hdc, fill, [&](cairo_t* cr, double) { cairo_append_path(cr, p.get()); });
    }
    // The recorded points are fixed, so the inset that DrawShape offers is ignored.
    return DrawShape(hdc, fill, [&](cairo_t* cr, double) { cairo_append_path(cr, p.get()); });
}

}  // namespace

BOOL FillPath(HDC hdc) {
    if (!ValidDC(hdc))
        return 0;
    // The null pen keeps DrawShape from stroking, and the saved reference keeps the caller's pen
    // alive until it is put back, whether or not the painting succeeds.
    auto saved = hdc->st.pen;
    hdc->st.pen = Ref<Pen>(StockPen(NULL_PEN));
    const BOOL ok = PaintPath(hdc, true, false);
    hdc->st.pen = saved;
    return ok;
}

BOOL StrokePath(HDC hdc) {
    // Leaves the fill out; the outline is drawn with whatever pen is selected now, not the one
    // selected while recording.
    return PaintPath(hdc, false, true);
}
BOOL StrokeAndFillPath(HDC hdc) {
    return PaintPath(hdc, true, true);
}

namespace {

// The pixels a path covers, as a region in the frame of the DC's selected clip region.
cairo_region_t* PathRegion(HDC hdc, cairo_path_t* path) {
    const int w = hdc->Width(), h = hdc->Height();
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* m = cairo_create(mask);
    // Keeps edge pixels fully in or fully out, so the threshold below gives a clean yes or no.
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    // The path is stored relative to the DC's origin, so it is moved back onto the surface for
    // drawing; the runs found below are shifted the other way.
    cairo_translate(m, hdc->origin.x, hdc->origin.y);
    cairo_append_path(m, path);
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    cairo_fill(m);
    cairo_destroy(m);
    // The bytes are read directly next, so pending drawing has to be finished.
    cairo_surface_flush(mask);
    cairo_region_t* region = cairo_region_create();
    const unsigned char* data = cairo_image_surface_get_data(mask);
    // Cairo may pad its rows, so the stride is used and not the width.
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < w;) {
            if (row[x] < 128) {
                ++x;
                continue;
            }
            int end = x;
            // Joins covered neighbours into one rectangle, so a row reading 0, 0, 255, 255, 0 adds
            // a single run at 2 with width 2 instead of one per pixel.
            while (end < w && row[end] >= 128)
                ++end;
            cairo_rectangle_int_t run = {x - hdc->origin.x, y - hdc->origin.y, end - x, 1};
            cairo_region_union_rectangle(region, &run);
            x = end;
        }
    }
    cairo_surface_destroy(mask);
    return region;
}

}  // namespace

BOOL SelectClipPath(HDC hdc, int mode) {
    // The range test relies on the combine modes being consecutive numbers from RGN_AND to
    // RGN_COPY.
    if (!ValidDC(hdc) || mode < RGN_AND || mode > RGN_COPY)
        return 0;
    PathPtr p = TakePath(hdc);
    if (!p)
        return 0;
    // Kept in device co-ordinates less the DC's origin, the frame of the selected clip region.
    static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* t = cairo_create(scratch);
    // Cairo applies the matrix as the path is appended. Resetting the matrix before copying then
    // reads the shifted points back: with origin (20, 10), the point (25, 30) is stored as (5,
    // 20).
    cairo_translate(t, -hdc->origin.x, -hdc->origin.y);
    cairo_append_path(t, p.get());
    cairo_identity_matrix(t);
    PathPtr path(cairo_copy_path(t), cairo_path_destroy);
    cairo_destroy(t);
    if (mode == RGN_AND) {
        // Intersecting keeps the path itself, so cairo drawing clips to its exact outline.
        if (hdc->st.clip_path) {
            // Two outlines cannot be held as one path, so both become pixel regions, are
            // intersected, and join the clip region.
            cairo_region_t* both = PathRegion(hdc, hdc->st.clip_path.get());
            cairo_region_t* added = PathRegion(hdc, path.get());
            cairo_region_intersect(both, added);
            cairo_region_destroy(added);
            HRGN rgn = CreateRectRgn(0, 0, 0, 0);
            // The empty region made by CreateRectRgn serves as a container: its own contents are
            // destroyed before the new ones go in, and DeleteObject disposes of the handle after
            // the selection.
            cairo_region_destroy(LookupAs<Region>(rgn, OBJ_REGION)->rgn);
            LookupAs<Region>(rgn, OBJ_REGION)->rgn = both;
            hdc->st.clip_path.reset();
            ExtSelectClipRgn(hdc, rgn, RGN_AND);
            DeleteObject(rgn);
        } else {
            // The first path is kept as it is, and the clip region beside it stays unchanged.
            hdc->st.clip_path = std::move(path);
        }
        // Keeping a path does not pass through ExtSelectClipRgn, so the change of clip has to be
        // flagged here.
        hdc->clip_dirty = true;
        return 1;
    }
    // The other modes combine regions: an earlier clip path first joins the clip region.
    if (hdc->st.clip_path) {
        HRGN earlier = CreateRectRgn(0, 0, 0, 0);
        cairo_region_destroy(LookupAs<Region>(earlier, OBJ_REGION)->rgn);
        LookupAs<Region>(earlier, OBJ_REGION)->rgn = PathRegion(hdc, hdc->st.clip_path.get());
        // The path is dropped once its pixels are in the region; keeping it would go on limiting
        // the clip even after a mode meant to enlarge it.
        hdc->st.clip_path.reset();
        ExtSelectClipRgn(hdc, earlier, RGN_AND);
        DeleteObject(earlier);
    }
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    cairo_region_destroy(LookupAs<Region>(rgn, OBJ_REGION)->rgn);
    LookupAs<Region>(rgn, OBJ_REGION)->rgn = PathRegion(hdc, path.get());
    // The new path is combined last, with the caller's mode, against a clip region that already
    // includes the earlier path.
    ExtSelectClipRgn(hdc, rgn, mode);
    DeleteObject(rgn);
    hdc->clip_dirty = true;
    return 1;
}
