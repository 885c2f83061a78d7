// Mapping modes: window and viewport origins and extents turning logical units into device
// pixels, and the loan of device units to drawing calls while the mapping scales.
#include <cmath>
#include <cstdlib>

#include "platform/gfx/gdi_internal.h"
#include "platform/gfx/surface_internal.h"

namespace {

// n / d rounded half away from zero, as the original rounds scaled co-ordinates.
int MappingRound(int64_t n, int64_t d) {
    // A negative divisor hands its sign to the numerator, because the rounding below adds d as a
    // positive half step. The divisor must not be zero.
    if (d < 0)
        n = -n, d = -d;
    // Doubling both sides turns the half into a whole number: 5 / 2 gives (10 + 2) / 4 = 3, and -5
    // / 2 gives -((10 + 2) / 4) = -3. Handling negatives as positives is needed because C++
    // division truncates toward zero.
    return static_cast<int>(n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d)));
}

// Keeps an isotropic mapping's units square: the viewport extent with the larger scale shrinks
// to the other's, each keeping its sign.
void MappingMakeIsotropic(HDC hdc) {
    SIZE& w = hdc->st.win_ext;
    SIZE& v = hdc->st.vp_ext;
    // Compares the scales |v.cx / w.cx| and |v.cy / w.cy| by cross-multiplying in 64 bits, so no
    // precision is lost to a division. ax < ay means the y scale is the larger one.
    const int64_t ax = std::llabs(v.cx) * std::llabs(w.cy), ay = std::llabs(v.cy) * std::llabs(w.cx);
    if (ax == ay)
        return;
    if (ax < ay) {
        // With a window of 100 by 100 and a viewport of 200 by -300, ax is 20000 and ay is 30000,
        // so cy becomes 200 * 100 / 100 = 200 and the viewport ends as 200 by -200.
        const int cy = MappingRound(std::llabs(v.cx) * std::llabs(w.cy), std::llabs(w.cx));
        v.cy = v.cy < 0 ? -cy : cy;
    } else {
        const int cx = MappingRound(std::llabs(v.cy) * std::llabs(w.cx), std::llabs(w.cy));
        v.cx = v.cx < 0 ? -cx : cx;
    }
    // A very uneven window can round the shrunk extent to zero: viewport cx 1 with a window of
    // 1000 by 1 gives 1 * 1 / 1000 = 0. The device-to-logical direction divides by the viewport
    // extent, so one is the floor.
    if (v.cx == 0)
        v.cx = 1;
    if (v.cy == 0)
        v.cy = 1;
}

// The fixed extents of the metric and English modes: `per_inch` logical units make an inch.
void MappingSetFixed(HDC hdc, int per_inch) {
    hdc->st.win_ext = {per_inch, per_inch};
    // The negative y extent makes logical y grow upward while device y grows downward. At 254
    // units per inch and 96 dpi, y = 254 maps to -96.
    hdc->st.vp_ext = {hdc->dpi_x, -hdc->dpi_y};
}

}  // namespace

// The window origin comes off before scaling and the viewport origin goes on after it. With window
// origin 10, extents 254 to 96 and viewport origin 5, x = 137 gives 127 * 96 / 254 + 5 = 53. The
// product is formed in 64 bits so large co-ordinates do not overflow it.
int HDC__::DevX(int x) const {
    return MappingRound(static_cast<int64_t>(x - st.win_org.x) * st.vp_ext.cx, st.win_ext.cx) + st.vp_org.x;
}
int HDC__::DevY(int y) const {
    return MappingRound(static_cast<int64_t>(y - st.win_org.y) * st.vp_ext.cy, st.win_ext.cy) + st.vp_org.y;
}
// The inverse of DevX, with the extents swapped. A round trip may not return the starting value:
// at 254 to 96, x = 1 goes to pixel 0 and comes back as 0.
int HDC__::LogX(int x) const {
    return MappingRound(static_cast<int64_t>(x - st.vp_org.x) * st.win_ext.cx, st.vp_ext.cx) + st.win_org.x;
}
int HDC__::LogY(int y) const {
    return MappingRound(static_cast<int64_t>(y - st.vp_org.y) * st.win_ext.cy, st.vp_ext.cy) + st.win_org.y;
}
// Lengths ignore both origins and drop the sign, so a flipped axis still yields a positive size. A
// small length can round to zero (1 unit at 254 to 96), which is why callers that need a visible
// line apply a minimum of one.
int HDC__::DevW(int w) const {
    return std::abs(MappingRound(static_cast<int64_t>(w) * st.vp_ext.cx, st.win_ext.cx));
}
int HDC__::DevH(int h) const {
    return std::abs(MappingRound(static_cast<int64_t>(h) * st.vp_ext.cy, st.win_ext.cy));
}
int HDC__::LogW(int w) const {
    return std::abs(MappingRound(static_cast<int64_t>(w) * st.win_ext.cx, st.vp_ext.cx));
}
int HDC__::LogH(int h) const {
    return std::abs(MappingRound(static_cast<int64_t>(h) * st.win_ext.cy, st.vp_ext.cy));
}

namespace qvp::gdi {

// An axis with a negative scale swaps the order of its edges, so they are sorted after conversion;
// callers can rely on left <= right and top <= bottom.
RECT DevRect(HDC dc, const RECT& r) {
    int l = dc->DevX(r.left), rr = dc->DevX(r.right), t = dc->DevY(r.top), b = dc->DevY(r.bottom);
    if (l > rr)
        std::swap(l, rr);
    if (t > b)
        std::swap(t, b);
    return {l, t, rr, b};
}

// Edges are converted one by one and not sorted, so under a flipped y axis the top comes out
// larger than the bottom. It needs the DC's real mapping, so call it outside the lifetime of a
// DeviceSpace.
RECT LogRect(HDC dc, const RECT& r) {
    return {dc->LogX(r.left), dc->LogY(r.top), dc->LogX(r.right), dc->LogY(r.bottom)};
}

// Saves the mapping, pen and font, then gives the DC device-sized copies and a one-to-one mapping
// until the object dies. Callers must convert their co-ordinates before creating it, since DevX
// and its siblings change nothing afterwards.
DeviceSpace::DeviceSpace(HDC dc)
    : dc_(dc),
      map_mode_(dc->st.map_mode),
      win_org_(dc->st.win_org),
      vp_org_(dc->st.vp_org),
      win_ext_(dc->st.win_ext),
      vp_ext_(dc->st.vp_ext),
      pen_(dc->st.pen),
      font_(dc->st.font) {
    // Pen widths are logical lengths; a zero width stays the one-pixel cosmetic pen.
    if (Pen* p = pen_.get(); p && p->width > 0) {
        // A thin logical pen can scale to zero pixels (1 unit at 254 to 96), so it is held at one.
        const int w = std::max(1, dc->DevW(p->width));
        if (w != p->width) {
            auto* scaled = new Pen;
            scaled->style = p->style;
            scaled->width = w;
            scaled->color = p->color;
            scaled->user_style = p->user_style;
            dc->st.pen = Ref<Pen>(scaled);
            // The DC's Ref is stored first, so dropping the reference that came with creation
            // leaves the DC as the holder of the copy.
            Release(scaled);
        }
    }
    // Font heights and widths are logical too: the device-size copy is kept while it fits.
    if (Font* f = font_.get(); f && !f->stock) {
        // In a LOGFONT a negative height asks for a character height and a positive one for a cell
        // height. DevH discards the sign, so it is put back here.
        const LONG h = f->lf.lfHeight < 0 ? -dc->DevH(-f->lf.lfHeight) : dc->DevH(f->lf.lfHeight);
        const LONG w = dc->DevW(f->lf.lfWidth);
        if (h != f->lf.lfHeight || w != f->lf.lfWidth) {
            // The scaled font stays on the DC under the source font's serial and both pixel sizes,
            // so repeated drawing calls at one scale do not build a font each time.
            if (!dc->dev_font || dc->dev_font_of != f->serial || dc->dev_font_h != h || dc->dev_font_w != w) {
                LOGFONTA lf = f->lf;
                // A height of zero asks for a default size, so a real height that scaled down to
                // nothing becomes -1 instead. The cache key below still stores the unadjusted h,
                // otherwise the next lookup would miss.
                lf.lfHeight = h != 0 || f->lf.lfHeight == 0 ? h : -1;
                lf.lfWidth = w;
                Font* scaled = NewFont(lf);
                dc->dev_font = Ref<Font>(scaled);
                Release(scaled);
                dc->dev_font_of = f->serial;
                dc->dev_font_h = h;
                dc->dev_font_w = w;
            }
            dc->st.font = dc->dev_font;
        }
    }
    // This has to come last: the pen and font sizes above are computed from the extents being
    // replaced.
    dc->st.map_mode = MM_TEXT;
    dc->st.win_org = {0, 0};
    dc->st.vp_org = {0, 0};
    dc->st.win_ext = {1, 1};
    dc->st.vp_ext = {1, 1};
}

// Runs on every way out of the scope, so early returns restore the DC too. Changes made meanwhile
// to the mapping, pen or font are lost, while other state such as the current position stays
// changed.
DeviceSpace::~DeviceSpace() {
    dc_->st.map_mode = map_mode_;
    dc_->st.win_org = win_org_;
    dc_->st.vp_org = vp_org_;
    dc_->st.win_ext = win_ext_;
    dc_->st.vp_ext = vp_ext_;
    dc_->st.pen = pen_;
    dc_->st.font = font_;
}

}  // namespace qvp::gdi

using qvp::gdi::ValidDC;

// The hook is ignored for an invalid DC or a memory DC, and a second call replaces the first hook.
void qvp::SetSurfaceDCDeleteHook(HDC hdc, void (*hook)(HDC)) {
    if (ValidDC(hdc) && !hdc->memory)
        hdc->on_delete = hook;
}

void qvp::SetDCDeviceTraits(HDC hdc, const DeviceTraits& traits) {
    if (!ValidDC(hdc))
        return;
    // The resolution becomes a viewport extent in MappingSetFixed, where zero would later be a
    // divisor. Extents already in force are not recomputed, so a metric or English mode has to be
    // selected again to pick up a new resolution.
    hdc->dpi_x = std::max(1, traits.dpi_x);
    hdc->dpi_y = std::max(1, traits.dpi_y);
    hdc->technology = traits.printer ? DT_RASPRINTER : DT_RASDISPLAY;
    hdc->physical = traits.physical;
    hdc->physical_offset = traits.physical_offset;
}

// Converts in place and does not add the DC's own origin, unlike ToSurface in the drawing code. A
// count of zero or less converts nothing and still succeeds.
BOOL LPtoDP(HDC hdc, POINT* points, int count) {
    if (!ValidDC(hdc) || !points)
        return 0;
    for (int i = 0; i < count; ++i)
        points[i] = {hdc->DevX(points[i].x), hdc->DevY(points[i].y)};
    return 1;
}

BOOL DPtoLP(HDC hdc, POINT* points, int count) {
    if (!ValidDC(hdc) || !points)
        return 0;
    for (int i = 0; i < count; ++i)
        points[i] = {hdc->LogX(points[i].x), hdc->LogY(points[i].y)};
    return 1;
}

// Returns the previous mode, or 0 on refusal, which cannot be confused with a mode because MM_TEXT
// is 1. The origins are left as they are.
int SetMapMode(HDC hdc, int mode) {
    if (!ValidDC(hdc) || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    const int old = hdc->st.map_mode;
    hdc->st.map_mode = mode;
    switch (mode) {
        case MM_TEXT:
            hdc->st.win_ext = hdc->st.vp_ext = {1, 1};
            break;
        case MM_LOMETRIC:
        case MM_ISOTROPIC:  // starts from the low-metric scale
            // 254 tenths of a millimetre make an inch; the following modes use hundredths of a
            // millimetre, hundredths and thousandths of an inch, and twips in the same way.
            MappingSetFixed(hdc, 254);
            break;
        case MM_HIMETRIC:
            MappingSetFixed(hdc, 2540);
            break;
        case MM_LOENGLISH:
            MappingSetFixed(hdc, 100);
            break;
        case MM_HIENGLISH:
            MappingSetFixed(hdc, 1000);
            break;
        case MM_TWIPS:
            MappingSetFixed(hdc, 1440);
            break;
        default:  // MM_ANISOTROPIC keeps the extents it finds
            break;
    }
    return old;
}

int GetMapMode(HDC hdc) {
    return ValidDC(hdc) ? hdc->st.map_mode : 0;
}

namespace {

// The member pointer picks the window or the viewport extent, so both setters share one set of
// checks.
BOOL MappingSetExtent(HDC hdc, SIZE qvp::gdi::DcState::*field, int cx, int cy, SIZE* old) {
    if (!ValidDC(hdc))
        return 0;
    // The old extent is handed out before the checks that follow, so the caller receives it even
    // when the new one is ignored or refused.
    if (old)
        *old = hdc->st.*field;
    // Only the two free modes take extents; the others keep theirs and say yes, as the original does.
    if (hdc->st.map_mode != MM_ISOTROPIC && hdc->st.map_mode != MM_ANISOTROPIC)
        return 1;
    // Each extent is the divisor in one direction of the mapping, so zero is refused.
    if (cx == 0 || cy == 0)
        return 0;
    hdc->st.*field = {cx, cy};
    // Either setter may shrink the stored viewport, and nothing grows it back. In isotropic mode
    // the window extent should therefore be set first and the viewport after it.
    if (hdc->st.map_mode == MM_ISOTROPIC)
        MappingMakeIsotropic(hdc);
    return 1;
}

}  // namespace

BOOL SetWindowExtEx(HDC hdc, int cx, int cy, SIZE* old) {
    return MappingSetExtent(hdc, &qvp::gdi::DcState::win_ext, cx, cy, old);
}
BOOL SetViewportExtEx(HDC hdc, int cx, int cy, SIZE* old) {
    return MappingSetExtent(hdc, &qvp::gdi::DcState::vp_ext, cx, cy, old);
}
BOOL GetWindowExtEx(HDC hdc, SIZE* out) {
    if (!ValidDC(hdc) || !out)
        return 0;
    *out = hdc->st.win_ext;
    return 1;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* out) {
    if (!ValidDC(hdc) || !out)
        return 0;
    *out = hdc->st.vp_ext;
    return 1;
}

// DevW and DevH return magnitudes, so the input's own sign is put back. A size of 254 in
// low-metric mode at 96 dpi becomes 96 in y, not -96, although the axis is flipped.
void CDC::LPtoDP(SIZE* s) const {
    if (!ValidDC(m_hDC) || !s)
        return;
    const int w = m_hDC->DevW(s->cx), h = m_hDC->DevH(s->cy);
    s->cx = s->cx < 0 ? -w : w;
    s->cy = s->cy < 0 ? -h : h;
}
void CDC::DPtoLP(SIZE* s) const {
    if (!ValidDC(m_hDC) || !s)
        return;
    const int w = m_hDC->LogW(s->cx), h = m_hDC->LogH(s->cy);
    s->cx = s->cx < 0 ? -w : w;
    s->cy = s->cy < 0 ? -h : h;
}
CSize CDC::SetWindowExt(int cx, int cy) {
    // Stays zero when the DC is invalid, so the caller gets an empty size.
    SIZE old{};
    SetWindowExtEx(m_hDC, cx, cy, &old);
    return CSize(old.cx, old.cy);
}
CSize CDC::GetWindowExt() const {
    SIZE s{};
    GetWindowExtEx(m_hDC, &s);
    return CSize(s.cx, s.cy);
}
CSize CDC::SetViewportExt(int cx, int cy) {
    SIZE old{};
    SetViewportExtEx(m_hDC, cx, cy, &old);
    return CSize(old.cx, old.cy);
}
CSize CDC::GetViewportExt() const {
    SIZE s{};
    GetViewportExtEx(m_hDC, &s);
    return CSize(s.cx, s.cy);
}
