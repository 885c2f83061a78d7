// Blits: BitBlt, StretchBlt and PatBlt with ternary raster operations computed on the pixels
// (with the original's monochrome/colour conversions through the text and background colours),
// AlphaBlend and TransparentBlt. Plain same-format copies go through cairo.
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/gfx/gdi_internal.h"

namespace qvp::gdi {
namespace {

inline uint32_t RopCode(DWORD rop) {
    return (rop >> 16) & 0xFF;
}
inline bool UsesSource(uint32_t c) {
    return (((c >> 2) ^ c) & 0x33) != 0;
}
inline bool UsesPattern(uint32_t c) {
    return (((c >> 4) ^ c) & 0x0F) != 0;
}

// The source pixels for a destination rectangle, already in the destination's format: a
// monochrome source takes the destination's text colour for black and background colour for
// white; a colour source onto a monochrome destination is white where it has the source DC's
// background colour and black elsewhere. Pixels outside the source read as black.
std::vector<uint32_t> SampleSource(HDC dest, HDC src, int dw, int dh, int sx, int sy, int sw, int sh) {
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh, 0);
    cairo_surface_flush(src->surface);
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(src->surface));
    const int stride = cairo_image_surface_get_stride(src->surface) / 4;
    const int srcw = src->memory && src->bitmap ? src->bitmap->width : src->Width();
    const int srch = src->memory && src->bitmap ? src->bitmap->height : src->Height();
    const bool flip_x = sw < 0, flip_y = sh < 0;
    const int aw = std::abs(sw), ah = std::abs(sh);
    if (flip_x)
        sx += sw;
    if (flip_y)
        sy += sh;
    const bool src_mono = src->Mono(), dst_mono = dest->Mono();
    const uint32_t fg = Pixel(TargetColor(dest, dest->st.text)) & 0xFFFFFF;
    const uint32_t bg = Pixel(TargetColor(dest, dest->st.bk)) & 0xFFFFFF;
    const uint32_t key = Pixel(src->st.bk) & 0xFFFFFF;
    std::vector<int> xs(static_cast<size_t>(dw));
    for (int i = 0; i < dw; ++i) {
        int s = static_cast<int>((static_cast<int64_t>(2 * i + 1) * aw) / (2 * dw));
        if (flip_x)
            s = aw - 1 - s;
        xs[i] = sx + s + src->OffX();
    }
    for (int j = 0; j < dh; ++j) {
        int s = static_cast<int>((static_cast<int64_t>(2 * j + 1) * ah) / (2 * dh));
        if (flip_y)
            s = ah - 1 - s;
        const int y = sy + s + src->OffY();
        if (y < 0 || y >= srch)
            continue;
        const uint32_t* row = data + static_cast<ptrdiff_t>(y) * stride;
        uint32_t* o = out.data() + static_cast<size_t>(j) * dw;
        for (int i = 0; i < dw; ++i) {
            const int x = xs[i];
            if (x < 0 || x >= srcw)
                continue;
            uint32_t v = row[x] & 0xFFFFFF;
            if (src_mono && !dst_mono)
                v = v ? bg : fg;
            else if (!src_mono && dst_mono)
                v = v == key ? 0xFFFFFF : 0;
            o[i] = v;
        }
    }
    return out;
}

// Applies `code` over the destination rectangle (logical co-ordinates, normalised) with an
// optional source buffer of the same size.
void ApplyRop(HDC dest, int x, int y, int w, int h, const std::vector<uint32_t>* src, uint32_t code) {
    const int ox = x + dest->OffX(), oy = y + dest->OffY();
    RECT area = {ox, oy, ox + w, oy + h};
    Brush* brush = dest->st.brush.get();
    const bool solid = !brush || brush->style == BS_SOLID || brush->style == BS_NULL;
    const uint32_t solid_p = BrushPixel(dest, brush, 0, 0);
    const bool mono = dest->Mono();
    auto op = [&](int px, int py, uint32_t& d) {
        const uint32_t s = src ? (*src)[static_cast<size_t>(py - oy) * w + (px - ox)] : 0;
        const uint32_t p = solid ? solid_p : BrushPixel(dest, brush, px, py);
        const uint32_t dv = d & 0xFFFFFF;
        uint32_t r;
        switch (code) {
            case 0xCC:
                r = s;
                break;
            case 0x88:
                r = s & dv;
                break;
            case 0xEE:
                r = s | dv;
                break;
            case 0x66:
                r = s ^ dv;
                break;
            case 0x5A:
                r = p ^ dv;
                break;
            case 0x55:
                r = ~dv;
                break;
            case 0xF0:
                r = p;
                break;
            default:
                r = Rop3(code, p, s, dv);
                break;
        }
        r &= 0xFFFFFF;
        if (mono)
            r = r ? 0xFFFFFF : 0;
        d = 0xFF000000u | r;
    };
    ForEachClippedPixel(dest, area, op);
}

// A logical rectangle given as corner and size, as a device corner and size.
void BlitDevRect(HDC dc, int& x, int& y, int& w, int& h) {
    const int l = dc->DevX(x), t = dc->DevY(y), r = dc->DevX(x + w), b = dc->DevY(y + h);
    x = l, y = t, w = r - l, h = b - t;
}

// Both rectangles in device pixels with positive sizes: the blends never mirror, so a mapping
// that flips an axis only moves the corner.
void BlitDevRectsUpright(HDC dest, int& x, int& y, int& w, int& h, HDC src, int& sx, int& sy, int& sw, int& sh) {
    BlitDevRect(dest, x, y, w, h);
    BlitDevRect(src, sx, sy, sw, sh);
    if (w < 0)
        x += w, w = -w;
    if (h < 0)
        y += h, h = -h;
    if (sw < 0)
        sx += sw, sw = -sw;
    if (sh < 0)
        sy += sh, sh = -sh;
}

// Both DCs in device space for the rest of the scope; a DC that is both only once.
struct BlitDeviceSpaces {
    std::optional<DeviceSpace> dest_space, src_space;
    BlitDeviceSpaces(HDC dest, HDC src) {
        dest_space.emplace(dest);
        if (src != dest)
            src_space.emplace(src);
    }
};

// A plain copy of one format inside the destination's clip, row by row: cairo's compositor costs
// several times a memory copy, which a double-buffered window pays on every paint. False, copying
// nothing, where cairo must do it (a path clip, another format, a source rectangle that leaves
// the source).
bool CopyRows(HDC dest, int dx, int dy, int w, int h, HDC src, int sx, int sy) {
    cairo_surface_t* ds = dest->surface;
    cairo_surface_t* ss = src->surface;
    const cairo_format_t format = cairo_image_surface_get_format(ds);
    if (dest->clip_mask || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) ||
        cairo_image_surface_get_format(ss) != format)
        return false;
    if (sx < 0 || sy < 0 || sx + w > cairo_image_surface_get_width(ss) ||
        sy + h > cairo_image_surface_get_height(ss))
        return false;
    const cairo_region_t* clip = EffectiveClip(dest);
    if (!clip || dest->clip_mask)
        return false;
    cairo_surface_flush(ss);
    cairo_surface_flush(ds);
    const auto* from = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(ss));
    auto* to = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(ds));
    const ptrdiff_t from_stride = cairo_image_surface_get_stride(ss) / 4;
    const ptrdiff_t to_stride = cairo_image_surface_get_stride(ds) / 4;
    for (int i = 0, n = cairo_region_num_rectangles(clip); i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(clip, i, &c);
        const int l = std::max(c.x, dx), t = std::max(c.y, dy);
        const int r = std::min(c.x + c.width, dx + w), b = std::min(c.y + c.height, dy + h);
        for (int y = t; y < b; ++y)
            std::memcpy(to + y * to_stride + l, from + (y - dy + sy) * from_stride + (l - dx + sx),
                        static_cast<size_t>(std::max(0, r - l)) * 4);
    }
    cairo_surface_mark_dirty(ds);
    return true;
}

BOOL Blt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!ValidDC(dest) || !dest->surface)
        return 0;
    const uint32_t code = RopCode(rop);
    const bool uses_src = UsesSource(code);
    if (uses_src && (!ValidDC(src) || !src->surface))
        return 0;
    const bool src_scaled = uses_src && src->Scaled();
    if (dest->Scaled() || src_scaled) {
        // Both rectangles in device pixels, corner for corner, so that opposite directions mirror.
        BlitDevRect(dest, x, y, w, h);
        if (src_scaled)
            BlitDevRect(src, sx, sy, sw, sh);
        std::optional<DeviceSpace> dest_space, src_space;
        if (dest->Scaled())
            dest_space.emplace(dest);
        if (src_scaled && src != dest)
            src_space.emplace(src);
        return Blt(dest, x, y, w, h, src, sx, sy, sw, sh, rop);
    }
    // A negative destination size mirrors: fold it into the source direction.
    if (w < 0)
        x += w, w = -w, sx += sw, sw = -sw;
    if (h < 0)
        y += h, h = -h, sy += sh, sh = -sh;
    if (w == 0 || h == 0)
        return 1;
    if (dest->path_open)
        return 1;
    if (!uses_src) {
        ApplyRop(dest, x, y, w, h, nullptr, code);
        return 1;
    }
    if (sw == 0 || sh == 0)
        return 0;
    // Fast path: a plain copy between surfaces of one format, same size.
    if (code == 0xCC && sw == w && sh == h && src->Mono() == dest->Mono() && src->surface != dest->surface &&
        !(src->memory && src->bitmap && src->bitmap->has_alpha)) {
        const int dx = x + dest->OffX(), dy = y + dest->OffY();
        if (CopyRows(dest, dx, dy, w, h, src, sx + src->OffX(), sy + src->OffY()))
            return 1;
        cairo_t* cr = Cairo(dest);
        cairo_save(cr);
        cairo_set_source_surface(cr, src->surface, dx - (sx + src->OffX()), dy - (sy + src->OffY()));
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, dx, dy, w, h);
        cairo_fill(cr);
        cairo_restore(cr);
        return 1;
    }
    const std::vector<uint32_t> s = SampleSource(dest, src, w, h, sx, sy, sw, sh);
    ApplyRop(dest, x, y, w, h, &s, code);
    return 1;
}

}  // namespace
}  // namespace qvp::gdi

using namespace qvp::gdi;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
    return Blt(dest, x, y, width, height, src, src_x, src_y, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop) {
    return Blt(dest, x, y, width, height, src, src_x, src_y, src_width, src_height, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    if (UsesSource(RopCode(rop)))
        return 0;
    return Blt(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, BLENDFUNCTION blend) {
    if (!ValidDC(dest) || !ValidDC(src) || !dest->surface || !src->surface)
        return 0;
    if (dest->Scaled() || src->Scaled()) {
        BlitDevRectsUpright(dest, x, y, width, height, src, src_x, src_y, src_width, src_height);
        const BlitDeviceSpaces spaces(dest, src);
        return AlphaBlend(dest, x, y, width, height, src, src_x, src_y, src_width, src_height, blend);
    }
    if (width <= 0 || height <= 0 || src_width <= 0 || src_height <= 0)
        return 0;
    cairo_t* cr = Cairo(dest);
    cairo_save(cr);
    const int dx = x + dest->OffX(), dy = y + dest->OffY();
    cairo_rectangle(cr, dx, dy, width, height);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, static_cast<double>(width) / src_width, static_cast<double>(height) / src_height);
    // Without per-pixel alpha the source counts as opaque.
    cairo_surface_t* s = src->surface;
    bool own = false;
    if (!(blend.AlphaFormat & AC_SRC_ALPHA) && src->memory && src->bitmap && src->bitmap->has_alpha) {
        s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, src->Width(), src->Height());
        cairo_t* c = cairo_create(s);
        cairo_set_source_surface(c, src->surface, 0, 0);
        cairo_paint(c);
        cairo_destroy(c);
        own = true;
    }
    cairo_set_source_surface(cr, s, -(src_x + src->OffX()), -(src_y + src->OffY()));
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint_with_alpha(cr, blend.SourceConstantAlpha / 255.0);
    cairo_restore(cr);
    if (own)
        cairo_surface_destroy(s);
    return 1;
}

BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int src_x, int src_y,
                    int src_width, int src_height, UINT transparent) {
    if (!ValidDC(dest) || !ValidDC(src) || !dest->surface || !src->surface)
        return 0;
    if (dest->Scaled() || src->Scaled()) {
        BlitDevRectsUpright(dest, x, y, width, height, src, src_x, src_y, src_width, src_height);
        const BlitDeviceSpaces spaces(dest, src);
        return TransparentBlt(dest, x, y, width, height, src, src_x, src_y, src_width, src_height, transparent);
    }
    if (width <= 0 || height <= 0 || src_width <= 0 || src_height <= 0)
        return 0;
    // Sampled without format conversion so that the key compares against the source's pixels.
    const COLORREF saved = dest->st.text;
    std::vector<uint32_t> s = SampleSource(dest, src, width, height, src_x, src_y, src_width, src_height);
    dest->st.text = saved;
    const uint32_t key = Pixel(transparent) & 0xFFFFFF;
    const int ox = x + dest->OffX(), oy = y + dest->OffY();
    RECT area = {ox, oy, ox + width, oy + height};
    ForEachClippedPixel(dest, area, [&](int px, int py, uint32_t& d) {
        const uint32_t v = s[static_cast<size_t>(py - oy) * width + (px - ox)];
        if (v != key)
            d = 0xFF000000u | v;
    });
    return 1;
}
