// Regions: sets of pixels held as rectangle lists (cairo regions); ellipses and polygons are
// sampled at pixel centres row by row.
#include <cmath>

#include "platform/gfx/gdi_internal.h"

using namespace qvp::gdi;

namespace {

// Takes ownership of the cairo region: from here it belongs to the registered object, and the
// caller must not destroy it.
HRGN NewRegion(cairo_region_t* r) {
    auto* obj = new Region;
    obj->rgn = r;
    return Register(obj);
}

int TypeOf(const cairo_region_t* r) {
    if (cairo_region_is_empty(r))
        return NULLREGION;
    return cairo_region_num_rectangles(r) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Sorts the corners and changes them to origin and size: (10, 5, 2, 9) becomes x 2, y 5, width 8,
// height 4.
cairo_rectangle_int_t Rect(int l, int t, int r, int b) {
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return {l, t, r - l, b - t};
}

// Adds the span [x0, x1) of row y.
void AddSpan(cairo_region_t* r, int x0, int x1, int y) {
    // Empty and reversed spans add nothing, so callers may pass rounded ends without checking
    // them.
    if (x1 <= x0)
        return;
    cairo_rectangle_int_t span = {x0, y, x1 - x0, 1};
    cairo_region_union_rectangle(r, &span);
}

}  // namespace

namespace qvp::gdi {

// Each RECT stands for one row: left, right and top are used and bottom is ignored. The caller
// owns the returned region.
cairo_region_t* RegionFromSpans(const std::vector<RECT>& rows) {
    cairo_region_t* r = cairo_region_create();
    for (const RECT& s : rows)
        AddSpan(r, s.left, s.right, s.top);
    return r;
}

}  // namespace qvp::gdi

// Equal opposite edges give an empty region with a valid handle. The clip path code uses such a
// region as a container to fill afterwards.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    cairo_rectangle_int_t r = Rect(left, top, right, bottom);
    return NewRegion(cairo_region_create_rectangle(&r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    cairo_rectangle_int_t box = Rect(left, top, right, bottom);
    cairo_region_t* r = cairo_region_create();
    const double cx = box.x + box.width / 2.0, cy = box.y + box.height / 2.0;
    const double rx = box.width / 2.0, ry = box.height / 2.0;
    // The radius tests keep a flat box from dividing by zero below; it ends as an empty region.
    for (int y = box.y; y < box.y + box.height && rx > 0 && ry > 0; ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        // Outside the ellipse's height the square root below would get a negative argument.
        if (std::fabs(dy) > 1)
            continue;
        const double half = rx * std::sqrt(1 - dy * dy);
        // A pixel belongs to the row when its centre x + 0.5 lies within half of cx. For a box of
        // 4 by 4, row 0 has dy -0.75 and half 1.32, so the span runs from ceil(0.18) = 1 to
        // floor(2.82) + 1 = 3 and covers pixels 1 and 2.
        AddSpan(r, static_cast<int>(std::ceil(cx - half - 0.5)),
                static_cast<int>(std::floor(cx + half - 0.5)) + 1, y);
    }
    return NewRegion(r);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode) {
    if (!points || count < 3)
        return nullptr;
    int top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i)
        top = std::min<int>(top, points[i].y), bottom = std::max<int>(bottom, points[i].y);
    cairo_region_t* r = cairo_region_create();
    std::vector<std::pair<double, int>> xs;  // crossing x, winding direction
    for (int y = top; y < bottom; ++y) {
        // Vertices are whole numbers and the sample line lies at a half, so the line never passes
        // through a vertex and no crossing is counted twice.
        const double sy = y + 0.5;
        xs.clear();
        for (int i = 0; i < count; ++i) {
            const POINT a = points[i], b = points[(i + 1) % count];
            // Both ends on one side of the sample line means no crossing. This also drops
            // horizontal edges, which would divide by zero below.
            if ((a.y <= sy) == (b.y <= sy))
                continue;
            xs.emplace_back(a.x + (sy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y),
                            b.y > a.y ? 1 : -1);
        }
        // The inside test walks the crossings from left to right, so it needs them in order of x.
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            wind += xs[i].second;
            // Winding fill keeps a span while the directions passed so far do not cancel; the
            // alternate rule keeps every second span. Two nested squares drawn in the same
            // direction are solid under the first and have a hole under the second.
            const bool inside = fill_mode == WINDING ? wind != 0 : (i % 2) == 0;
            // Both ends round the same way, so a centre exactly on the left edge is in and one on
            // the right edge is out, and neighbouring polygons do not share pixels. Crossings at
            // 2.0 and 5.0 give pixels 2 to 4.
            if (inside)
                AddSpan(r, static_cast<int>(std::ceil(xs[i].first - 0.5)),
                        static_cast<int>(std::ceil(xs[i + 1].first - 0.5)), y);
        }
    }
    return NewRegion(r);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    auto* r = LookupAs<Region>(rgn, OBJ_REGION);
    if (!r)
        return 0;
    // The handle and its object stay; just the cairo region inside is exchanged.
    cairo_region_destroy(r->rgn);
    cairo_rectangle_int_t rect = Rect(left, top, right, bottom);
    r->rgn = cairo_region_create_rectangle(&rect);
    return 1;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    auto* d = LookupAs<Region>(dest, OBJ_REGION);
    auto* a = LookupAs<Region>(src1, OBJ_REGION);
    // A copy uses no second source, so src2 may be null; reusing the first lets the check below
    // pass.
    auto* b = mode == RGN_COPY ? a : LookupAs<Region>(src2, OBJ_REGION);
    if (!d || !a || !b)
        return ERROR;
    // Working on a copy allows dest to be one of the sources, and an unknown mode leaves dest as
    // it was.
    cairo_region_t* result = cairo_region_copy(a->rgn);
    switch (mode) {
        case RGN_AND:
            cairo_region_intersect(result, b->rgn);
            break;
        case RGN_OR:
            cairo_region_union(result, b->rgn);
            break;
        case RGN_XOR:
            cairo_region_xor(result, b->rgn);
            break;
        case RGN_DIFF:
            cairo_region_subtract(result, b->rgn);
            break;
        case RGN_COPY:
            break;
        default:
            cairo_region_destroy(result);
            return ERROR;
    }
    // The old contents go only now, after the last read of both sources.
    cairo_region_destroy(d->rgn);
    d->rgn = result;
    return TypeOf(result);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    auto* r = LookupAs<Region>(rgn, OBJ_REGION);
    if (!r)
        return ERROR;
    cairo_region_translate(r->rgn, dx, dy);
    return TypeOf(r->rgn);
}

int GetRgnBox(HRGN rgn, RECT* box) {
    auto* r = LookupAs<Region>(rgn, OBJ_REGION);
    if (!r || !box)
        return ERROR;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r->rgn, &e);
    *box = {e.x, e.y, e.x + e.width, e.y + e.height};
    // An empty region reports an all-zero box, wherever it was before it became empty.
    if (cairo_region_is_empty(r->rgn))
        *box = RECT{};
    return TypeOf(r->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    auto* r = LookupAs<Region>(rgn, OBJ_REGION);
    return r && cairo_region_contains_point(r->rgn, x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
    auto* r = LookupAs<Region>(rgn, OBJ_REGION);
    if (!r || !rect)
        return 0;
    cairo_rectangle_int_t c = Rect(rect->left, rect->top, rect->right, rect->bottom);
    // Partial overlap counts as inside, not only full containment.
    return cairo_region_contains_rectangle(r->rgn, &c) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto* ra = LookupAs<Region>(a, OBJ_REGION);
    auto* rb = LookupAs<Region>(b, OBJ_REGION);
    // Compares the covered pixels, not the handles, so two separate empty regions are equal. A
    // handle that is not a region makes the result false.
    return ra && rb && cairo_region_equal(ra->rgn, rb->rgn);
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
    auto* r = LookupAs<Region>(rgn, OBJ_REGION);
    if (!ValidDC(hdc) || !r)
        return 0;
    const int n = cairo_region_num_rectangles(r->rgn);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(r->rgn, i, &c);
        // Region co-ordinates are logical for filling, as the original treats them.
        RECT rc = {c.x, c.y, c.x + c.width, c.y + c.height};
        // Going through FillRect leaves brush lookup, mapping and clipping to it, one rectangle at
        // a time.
        FillRect(hdc, &rc, brush);
    }
    return 1;
}
