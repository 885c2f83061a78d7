// Device contexts: creation (surface and memory DCs), selected objects and attributes, save and
// restore, co-ordinate origins and clipping. A DC is used by one thread at a time.
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/gfx/gdi_internal.h"

namespace qvp::gdi {
namespace {

// Guards the set of live DCs, so that a stale or foreign handle is refused, not followed.
std::mutex g_dc_lock;
// The set is allocated on first use and never freed, so it still works while static objects are
// destroyed at exit. Hold g_dc_lock for as long as the returned reference is in use.
std::unordered_set<const HDC__*>& LiveDCs() {
    static auto* live = new std::unordered_set<const HDC__*>;
    return *live;
}

// Selects stock objects first, so that the first SelectObject of a pen, brush or font has an old
// object to return, and registers the DC last. The result has no surface yet: callers follow up
// with Retarget or SetMemoryBitmap.
HDC NewDC() {
    auto* dc = new HDC__;
    dc->st.pen = Ref<Pen>(StockPen(BLACK_PEN));
    dc->st.brush = Ref<Brush>(StockBrush(WHITE_BRUSH));
    dc->st.font = Ref<Font>(StockFont(SYSTEM_FONT));
    std::lock_guard<std::mutex> lock(g_dc_lock);
    LiveDCs().insert(dc);
    return dc;
}

// Only unregisters the handle; the caller still deletes the object. Called before the delete, so
// that ValidDC refuses the handle before its memory goes.
void ForgetDC(HDC dc) {
    std::lock_guard<std::mutex> lock(g_dc_lock);
    LiveDCs().erase(dc);
}

// A cairo context is bound to one surface for life, so the old one is dropped and Cairo() makes
// another on demand. The surface is only borrowed: no reference is taken, and its owner must keep
// it alive while the DC points to it.
void Retarget(HDC dc, cairo_surface_t* surface) {
    if (dc->cr)
        cairo_destroy(dc->cr);
    dc->cr = nullptr;
    dc->surface = surface;
    dc->clip_dirty = true;
}

// Whether a saved state of the DC still holds the bitmap. Caller holds the registry lock.
bool SavedHolds(HDC dc, const Bitmap* b) {
    for (const SavedDc& s : dc->saved)
        if (s.bitmap.get() == b)
            return true;
    return false;
}

// Makes b the drawing target of a memory DC. The previous bitmap is let go while dc->bitmap still
// refers to it, and only if no saved state holds it, since RestoreDC may need to select it again.
// The base clip becomes the whole bitmap.
void SetMemoryBitmap(HDC dc, Bitmap* b) {
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        if (dc->bitmap && dc->bitmap.get() != b && !SavedHolds(dc, dc->bitmap.get()))
            LetGoOfBitmap(dc->bitmap.get());
        // The stock bitmap is shared by many DCs, so it never gets an owner; any other bitmap
        // records the DC that SelectObject checks for.
        if (!b->stock)
            b->selected_in = dc;
    }
    dc->bitmap = Ref<Bitmap>(b);
    dc->base_clip = {0, 0, b->width, b->height};
    Retarget(dc, b->surface);
}

}  // namespace

long LiveDcCount() {
    std::lock_guard<std::mutex> lock(g_dc_lock);
    return static_cast<long>(LiveDCs().size());
}

// Looks the pointer up without following it, so a handle that is already deleted can be tested.
// The lock is gone on return; the answer stays true only because one thread at a time uses a DC.
bool ValidDC(HDC hdc) {
    if (!hdc)
        return false;
    std::lock_guard<std::mutex> lock(g_dc_lock);
    return LiveDCs().count(hdc) != 0;
}

// Takes ownership of r: the caller must not destroy it afterwards. Copies of a DC's state share
// the region, so a stored region is replaced, not altered in place.
RegionPtr MakeRegion(cairo_region_t* r) {
    return RegionPtr(r, cairo_region_destroy);
}

// Works out the drawable area in surface pixels and caches it until clip_dirty is set. It
// intersects the base clip, the DC's size, the area and the selected region, then installs the
// result in the cairo context if there is one. The region belongs to the DC and is valid only
// until the next rebuild. Null means that the DC has no surface.
const cairo_region_t* EffectiveClip(HDC dc) {
    if (!dc->surface)
        return nullptr;
    if (!dc->clip_dirty)
        return dc->eff_clip;
    if (dc->eff_clip)
        cairo_region_destroy(dc->eff_clip);
    RECT b = dc->base_clip;
    // An inverted base clip gets size 0 and so becomes an empty region rather than a rectangle of
    // negative size.
    cairo_rectangle_int_t r = {b.left, b.top, std::max(0, static_cast<int>(b.right - b.left)),
                               std::max(0, static_cast<int>(b.bottom - b.top))};
    dc->eff_clip = cairo_region_create_rectangle(&r);
    cairo_rectangle_int_t whole = {0, 0, dc->Width(), dc->Height()};
    cairo_region_intersect_rectangle(dc->eff_clip, &whole);
    if (dc->area)
        cairo_region_intersect(dc->eff_clip, dc->area.get());
    if (dc->st.clip) {
        // The selected region is relative to the DC's origin: with origin (10, 10), a region
        // starting at (0, 0) starts at surface pixel (10, 10). It is moved as a copy because saved
        // states may share the stored one.
        cairo_region_t* sel = cairo_region_copy(dc->st.clip.get());
        cairo_region_translate(sel, dc->origin.x, dc->origin.y);
        cairo_region_intersect(dc->eff_clip, sel);
        cairo_region_destroy(sel);
    }
    if (dc->clip_mask)
        cairo_surface_destroy(dc->clip_mask);
    // Cleared even when no new mask follows, because CopyRows takes a non-null clip_mask as the
    // sign of a path clip.
    dc->clip_mask = nullptr;
    if (dc->st.clip_path) {
        // Pixel operations test this coverage; cairo drawing clips with the path itself.
        dc->clip_mask = cairo_image_surface_create(CAIRO_FORMAT_A8, dc->Width(), dc->Height());
        // An A8 surface keeps only alpha, so opaque black writes full coverage, and without
        // antialiasing a pixel is either in or out.
        cairo_t* m = cairo_create(dc->clip_mask);
        cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
        cairo_translate(m, dc->origin.x, dc->origin.y);
        cairo_append_path(m, dc->st.clip_path.get());
        cairo_set_source_rgba(m, 0, 0, 0, 1);
        cairo_fill(m);
        cairo_destroy(m);
        // The mask is read straight from memory, so cairo's pending drawing has to be finished
        // first.
        cairo_surface_flush(dc->clip_mask);
    }
    if (dc->cr) {
        // cairo_clip can only narrow the current clip, so a clip that may have grown must start
        // again from none.
        cairo_reset_clip(dc->cr);
        const int n = cairo_region_num_rectangles(dc->eff_clip);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t c;
            cairo_region_get_rectangle(dc->eff_clip, i, &c);
            cairo_rectangle(dc->cr, c.x, c.y, c.width, c.height);
        }
        // Also governs the path clip below, which keeps it in step with the mask: a new cairo
        // context uses the winding rule by default. If the region is empty, no rectangle was
        // added, and clipping to the empty path shuts out all drawing.
        cairo_set_fill_rule(dc->cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(dc->cr);
        if (dc->st.clip_path) {
            // The current path isn't part of what cairo_save stores, so the path built under the
            // translation survives the restore and the following clip uses it.
            cairo_save(dc->cr);
            cairo_translate(dc->cr, dc->origin.x, dc->origin.y);
            cairo_new_path(dc->cr);
            cairo_append_path(dc->cr, dc->st.clip_path.get());
            cairo_restore(dc->cr);
            cairo_clip(dc->cr);
        }
    }
    dc->clip_dirty = false;
    return dc->eff_clip;
}

// The way to get a context for drawing: up to date in its clip, with the identity matrix, an empty
// path and the OVER operator, whatever the last user left. Co-ordinates are therefore surface
// pixels. The DC owns the context, so callers must not destroy it; null means no surface.
cairo_t* Cairo(HDC dc) {
    if (!dc->surface)
        return nullptr;
    if (!dc->cr) {
        dc->cr = cairo_create(dc->surface);
        cairo_set_antialias(dc->cr, CAIRO_ANTIALIAS_NONE);
        // A new context has no clip at all, so the cached region must be applied to it even if it
        // hasn't changed.
        dc->clip_dirty = true;
    }
    EffectiveClip(dc);
    cairo_identity_matrix(dc->cr);
    cairo_new_path(dc->cr);
    cairo_set_operator(dc->cr, CAIRO_OPERATOR_OVER);
    return dc->cr;
}

void SetCairoColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Turns a colour into one the DC can hold. On a colour DC only the top byte is dropped; on a
// monochrome one the answer is black or white. The background test comes first, so that even a
// dark background colour gives white.
COLORREF TargetColor(HDC dc, COLORREF c) {
    if (!dc->Mono())
        return c & 0xFFFFFF;
    // Drawing colours on a monochrome bitmap: the background colour is white, else by brightness.
    if ((c & 0xFFFFFF) == (dc->st.bk & 0xFFFFFF))
        return 0xFFFFFF;
    // The weights add up to 100, so the threshold 12800 is brightness 128. Pure red gives 255 * 30
    // = 7650 and turns black; pure green gives 255 * 59 = 15045 and turns white.
    const int lum = GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11;
    return lum >= 12800 ? 0xFFFFFF : 0;
}

// Combines pen and destination bit by bit. The inverting modes also set the top byte, so callers
// mask the result to 24 bits. With p = 0x0000FF and d = 0x00FFFF, R2_XORPEN gives 0x00FF00. An
// unknown mode acts as a plain copy of the pen.
uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    switch (rop2) {
        case R2_BLACK:
            return 0;
        case R2_NOTMERGEPEN:
            return ~(p | d);
        case R2_MASKNOTPEN:
            return ~p & d;
        case R2_NOTCOPYPEN:
            return ~p;
        case R2_MASKPENNOT:
            return p & ~d;
        case R2_NOT:
            return ~d;
        case R2_XORPEN:
            return p ^ d;
        case R2_NOTMASKPEN:
            return ~(p & d);
        case R2_MASKPEN:
            return p & d;
        case R2_NOTXORPEN:
            return ~(p ^ d);
        case R2_NOP:
            return d;
        case R2_MERGENOTPEN:
            return ~p | d;
        case R2_MERGEPENNOT:
            return p | ~d;
        case R2_MERGEPEN:
            return p | d;
        case R2_WHITE:
            return 0xFFFFFF;
        default:
            return p;
    }
}

// Evaluates the truth table for all 32 bits at once by joining the terms whose code bit is set.
// For 0xCC those are bits 2, 3, 6 and 7, the ones with the source bit set, so the result is s
// whatever p and d are. The top byte is undefined for pixels, and callers mask it off.
uint32_t Rop3(uint32_t code, uint32_t p, uint32_t s, uint32_t d) {
    // Bit i of the code is the result for pattern bit (i & 4), source bit (i & 2), dest bit (i & 1).
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if ((code >> i) & 1)
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

// Draws one pen colour through a coverage mask with the DC's raster mode. The mask has one byte
// per pixel, its stride is in bytes, and (mask_x, mask_y) is where its corner lies on the surface,
// not a logical position.
void RopMask(HDC dc, cairo_surface_t* mask, int mask_x, int mask_y, COLORREF pen) {
    cairo_surface_flush(mask);
    const uint8_t* m = cairo_image_surface_get_data(mask);
    const int ms = cairo_image_surface_get_stride(mask);
    const int mw = cairo_image_surface_get_width(mask), mh = cairo_image_surface_get_height(mask);
    const uint32_t pv = Pixel(TargetColor(dc, pen)) & 0xFFFFFF;
    const int rop2 = dc->st.rop2;
    const bool mono = dc->Mono();
    RECT area = {mask_x, mask_y, mask_x + mw, mask_y + mh};
    ForEachClippedPixel(dc, area, [&](int x, int y, uint32_t& px) {
        // Coverage is all or nothing here: 127 leaves the pixel alone and 128 applies the full
        // operation, since a raster operation has no partial result.
        if (m[(y - mask_y) * ms + (x - mask_x)] < 128)
            return;
        uint32_t v = Rop2(rop2, pv, px & 0xFFFFFF) & 0xFFFFFF;
        // Keeps a monochrome surface to its two values, 0 and 0xFFFFFF.
        if (mono)
            v = v ? 0xFFFFFF : 0;
        px = 0xFF000000u | v;
    });
}

namespace {

// Whether pixel (x, y) of an 8x8 hatch tile is on the line.
bool HatchOn(int hatch, int x, int y) {
    // Expects x and y already reduced to 0..7. Straight lines lie on the last row or column of the
    // tile, and a hatch not listed draws both diagonals.
    switch (hatch) {
        case HS_HORIZONTAL:
            return y == 7;
        case HS_VERTICAL:
            return x == 7;
        case HS_FDIAGONAL:
            return x == y;
        case HS_BDIAGONAL:
            return x == 7 - y;
        case HS_CROSS:
            return x == 7 || y == 7;
        default:
            return x == y || x == 7 - y;
    }
}

// Builds one tile for cairo to repeat; the caller owns it. With a transparent background the gaps
// stay at alpha 0, so what is underneath shows through.
cairo_surface_t* HatchSurface(int hatch, COLORREF color, COLORREF bk, bool opaque) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(s);
    auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            d[y * stride + x] = HatchOn(hatch, x, y) ? Pixel(color) : (opaque ? Pixel(bk) : 0);
    // Pixels written behind cairo's back must be announced, or it may go on using what it had
    // before.
    cairo_surface_mark_dirty(s);
    return s;
}

// A monochrome pattern takes the DC's text colour for black and background colour for white.
cairo_surface_t* ColouredPattern(HDC dc, Brush* b) {
    // Adds a reference so that the caller can destroy the result in either case without losing the
    // brush's own pattern.
    if (!b->pattern_mono)
        return cairo_surface_reference(b->pattern);
    const int w = cairo_image_surface_get_width(b->pattern), h = cairo_image_surface_get_height(b->pattern);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(b->pattern);
    cairo_surface_flush(s);
    auto* src = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->pattern));
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    const int ss = cairo_image_surface_get_stride(b->pattern) / 4, ds = cairo_image_surface_get_stride(s) / 4;
    const uint32_t fg = Pixel(TargetColor(dc, dc->st.text)), bg = Pixel(TargetColor(dc, dc->st.bk));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst[y * ds + x] = (src[y * ss + x] & 0xFFFFFF) ? bg : fg;
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace

// Makes the brush the source of cr. False means that there is nothing to paint with, and the
// source is left as it was, so callers must skip the fill.
bool SetBrushSource(HDC dc, cairo_t* cr, Brush* b) {
    if (!b || b->style == BS_NULL)
        return false;
    if (b->style == BS_SOLID) {
        SetCairoColor(cr, TargetColor(dc, b->color));
        return true;
    }
    cairo_surface_t* s = b->style == BS_PATTERN
                             ? ColouredPattern(dc, b)
                             : HatchSurface(b->hatch, TargetColor(dc, b->color), TargetColor(dc, dc->st.bk),
                                            dc->st.bk_mode == OPAQUE);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // The matrix leads from surface to pattern, hence the minus signs: with origin 10 and brush
    // origin 3, surface pixel 13 reads pattern column 0. This relies on cr having the identity
    // matrix that Cairo() leaves.
    cairo_matrix_init_translate(&m, -(dc->origin.x + dc->st.brush_org.x),
                                -(dc->origin.y + dc->st.brush_org.y));
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    // The context keeps its own reference to the pattern and the pattern one to the surface, so
    // both local references can go now.
    cairo_pattern_destroy(p);
    cairo_surface_destroy(s);
    return true;
}

// Gives the brush's colour at surface pixel (x, y) for raster operations, without the alpha byte.
// Tiles are aligned as in SetBrushSource, so both ways of painting meet without a seam. A missing
// or null brush counts as 0.
uint32_t BrushPixel(HDC dc, Brush* b, int x, int y) {
    if (!b || b->style == BS_NULL)
        return 0;
    if (b->style == BS_SOLID)
        return Pixel(TargetColor(dc, b->color)) & 0xFFFFFF;
    const int w = b->style == BS_HATCHED ? 8 : cairo_image_surface_get_width(b->pattern);
    const int h = b->style == BS_HATCHED ? 8 : cairo_image_surface_get_height(b->pattern);
    // The remainder keeps the sign of the dividend, so pixels left of or above the brush origin
    // come out negative. With x = 2, a total origin of 5 and w = 8, -3 % 8 is -3, which is then
    // moved up to 5.
    int px = (x - dc->origin.x - dc->st.brush_org.x) % w, py = (y - dc->origin.y - dc->st.brush_org.y) % h;
    if (px < 0)
        px += w;
    if (py < 0)
        py += h;
    // Raster operations see a hatch as its lines on the background colour.
    if (b->style == BS_HATCHED)
        return Pixel(TargetColor(dc, HatchOn(b->hatch, px, py) ? b->color : dc->st.bk)) & 0xFFFFFF;
    const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b->pattern));
    const uint32_t v = data[py * (cairo_image_surface_get_stride(b->pattern) / 4) + px] & 0xFFFFFF;
    if (b->pattern_mono)
        return Pixel(TargetColor(dc, v ? dc->st.bk : dc->st.text)) & 0xFFFFFF;
    return v;
}

// Fills a rectangle of surface pixels within the clip, ignoring the DC's brush and raster mode.
// The colour is converted once, outside the pixel loop; an empty or inverted rectangle draws
// nothing.
void FillSurfaceRect(HDC dc, const RECT& r, COLORREF c) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    const uint32_t v = Pixel(TargetColor(dc, c));
    ForEachClippedPixel(dc, r, [v](int, int, uint32_t& px) { px = v; });
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

// Frees what the DC made for itself. The surface isn't among it, as it belongs to the bitmap or to
// whoever supplied it.
HDC__::~HDC__() {
    if (cr)
        cairo_destroy(cr);
    if (path_cr)
        cairo_destroy(path_cr);
    if (clip_mask)
        cairo_surface_destroy(clip_mask);
    if (eff_clip)
        cairo_region_destroy(eff_clip);
}

namespace qvp {

// Makes a DC over a surface that the caller keeps alive. Only image surfaces are accepted, because
// pixel operations work directly on their memory. The origin says where the DC's (0, 0) lies on
// the surface, and clip is in surface pixels.
HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, const RECT& clip) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    HDC dc = NewDC();
    dc->origin = origin;
    dc->base_clip = clip;
    Retarget(dc, surface);
    return dc;
}

// Adds a further limit on drawing, in surface pixels, that programs can't widen by selecting a
// clip region. The area is copied; null lifts the limit. Memory DCs are left alone.
void SetSurfaceDCArea(HDC hdc, const cairo_region_t* area) {
    if (!ValidDC(hdc) || hdc->memory)
        return;
    hdc->area = area ? MakeRegion(cairo_region_copy(area)) : nullptr;
    hdc->clip_dirty = true;
}

// Points an existing DC at another surface. Selected objects, attributes, saved states and the
// area all stay, so set the area again if it belonged to the old surface.
void ResetSurfaceDC(HDC hdc, cairo_surface_t* surface, POINT origin, const RECT& clip) {
    if (!ValidDC(hdc) || hdc->memory)
        return;
    hdc->origin = origin;
    hdc->base_clip = clip;
    Retarget(hdc, surface);
}

void DeleteSurfaceDC(HDC hdc) {
    if (!ValidDC(hdc) || hdc->memory)
        return;
    // From here on the handle is refused everywhere, yet the object still exists while on_delete
    // runs; the callback may read its fields, but calls that check the handle will fail.
    ForgetDC(hdc);
    if (hdc->on_delete)
        hdc->on_delete(hdc);
    delete hdc;
}

cairo_surface_t* GetDCSurface(HDC hdc) {
    return ValidDC(hdc) ? hdc->surface : nullptr;
}

cairo_surface_t* GetBitmapSurface(HBITMAP bitmap) {
    auto* b = LookupAs<Bitmap>(bitmap, OBJ_BITMAP);
    if (!b)
        return nullptr;
    // Completes pending drawing so that the caller can read the pixels at once. The surface stays
    // the bitmap's own, with no reference added for the caller.
    cairo_surface_flush(b->surface);
    return b->surface;
}

}  // namespace qvp

// The argument isn't used. A memory DC starts with the shared stock bitmap, so it has a surface
// before the program selects its own.
HDC CreateCompatibleDC(HDC) {
    HDC dc = NewDC();
    dc->memory = true;
    SetMemoryBitmap(dc, StockBitmap());
    return dc;
}

// Surface DCs take the other route so that their on_delete runs. For a memory DC the handle is
// retired first, then its bitmaps are let go so that another DC can select them, and the object is
// deleted last.
BOOL DeleteDC(HDC hdc) {
    if (!ValidDC(hdc))
        return 0;
    if (!hdc->memory) {
        qvp::DeleteSurfaceDC(hdc);
        return 1;
    }
    ForgetDC(hdc);
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        if (hdc->bitmap)
            LetGoOfBitmap(hdc->bitmap.get());
        // Saved states may hold bitmaps other than the current one. The owner check passes over
        // the stock bitmap, which never has an owner.
        for (const SavedDc& d : hdc->saved)
            if (d.bitmap && d.bitmap->selected_in == hdc)
                LetGoOfBitmap(d.bitmap.get());
    }
    delete hdc;
    return 1;
}

int GetDeviceCaps(HDC hdc, int index) {
    if (!ValidDC(hdc))
        return 0;
    switch (index) {
        case HORZRES:  // a printer answers its printable area
            return hdc->technology == DT_RASPRINTER ? hdc->base_clip.right - hdc->base_clip.left : hdc->Width();
        case VERTRES:
            return hdc->technology == DT_RASPRINTER ? hdc->base_clip.bottom - hdc->base_clip.top : hdc->Height();
        case BITSPIXEL:
            return hdc->Mono() ? 1 : 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return hdc->Mono() ? 2 : -1;
        case LOGPIXELSX:
            return hdc->dpi_x;
        case LOGPIXELSY:
            return hdc->dpi_y;
        case TECHNOLOGY:
            return hdc->technology;
        case HORZSIZE:
            // Pixels to millimetres with the 25.4 of an inch scaled by ten to stay in integers:
            // 1920 pixels at 96 dpi give 1920 * 254 / 960 = 508. Going through HORZRES makes a
            // printer measure its printable width.
            return GetDeviceCaps(hdc, HORZRES) * 254 / (hdc->dpi_x * 10);
        case VERTSIZE:
            return GetDeviceCaps(hdc, VERTRES) * 254 / (hdc->dpi_y * 10);
        case PHYSICALWIDTH:
            // A physical size of 0 stands for not set, and the DC's own width answers instead.
            return hdc->physical.cx ? hdc->physical.cx : hdc->Width();
        case PHYSICALHEIGHT:
            return hdc->physical.cy ? hdc->physical.cy : hdc->Height();
        case PHYSICALOFFSETX:
            return hdc->physical_offset.x;
        case PHYSICALOFFSETY:
            return hdc->physical_offset.y;
        default:
            return 0;
    }
}

// Stores a copy of the state and a reference to the bitmap. The result is the new depth, counted
// from 1, which RestoreDC accepts as its argument; 0 means failure.
int SaveDC(HDC hdc) {
    if (!ValidDC(hdc))
        return 0;
    hdc->saved.push_back(SavedDc{hdc->st, hdc->bitmap});
    return static_cast<int>(hdc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    if (!ValidDC(hdc))
        return 0;
    const int depth = static_cast<int>(hdc->saved.size());
    // Negative numbers count back from the newest: at depth 3, -1 becomes 3 and -2 becomes 2. A
    // positive number is the one that SaveDC returned, and 0 is refused below.
    const int target = saved < 0 ? depth + saved + 1 : saved;
    if (target < 1 || target > depth)
        return 0;
    // Entries above the target go; their bitmaps stay selected only if still held.
    std::vector<SavedDc> dropped(std::make_move_iterator(hdc->saved.begin() + (target - 1)),
                                 std::make_move_iterator(hdc->saved.end()));
    // The target goes as well, so restoring a state uses it up. This must precede the SavedHolds
    // checks, which should see only the states that remain.
    hdc->saved.resize(target - 1);
    // The clip is rebuilt only when it changes: a rebuild on every restore would cost each
    // save/restore pair a region and a cairo clip.
    const bool clip_changed =
        hdc->st.clip != dropped.front().st.clip || hdc->st.clip_path != dropped.front().st.clip_path;
    hdc->st = dropped.front().st;
    if (hdc->memory && dropped.front().bitmap && dropped.front().bitmap.get() != hdc->bitmap.get())
        SetMemoryBitmap(hdc, dropped.front().bitmap.get());
    {
        // The lock is taken only now because SetMemoryBitmap takes the same std::mutex, which a
        // thread can't lock twice. A dropped bitmap is let go unless it is current or a remaining
        // state still holds it.
        std::lock_guard<std::mutex> lock(RegistryLock());
        for (const SavedDc& d : dropped)
            if (d.bitmap && d.bitmap.get() != hdc->bitmap.get() && !SavedHolds(hdc, d.bitmap.get()) &&
                d.bitmap->selected_in == hdc)
                LetGoOfBitmap(d.bitmap.get());
    }
    if (clip_changed)
        hdc->clip_dirty = true;
    return 1;
}

// Replaces the object of the same kind and returns the old one, so that the caller can put it back
// later. The kind comes from the object itself; null means that nothing was selected.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    HGDIOBJ__* o = Lookup(obj, 0);
    if (!ValidDC(hdc) || !o) {
        // Only a real attempt is noted: a null object isn't, and neither is a live object used
        // with a null DC.
        if (obj && (!o || hdc))
            NoteDeadSelect(obj);
        return nullptr;
    }
    switch (o->kind) {
        case OBJ_PEN: {
            HGDIOBJ old = hdc->st.pen.get();
            hdc->st.pen = Ref<Pen>(static_cast<Pen*>(o));
            return old;
        }
        case OBJ_BRUSH: {
            HGDIOBJ old = hdc->st.brush.get();
            hdc->st.brush = Ref<Brush>(static_cast<Brush*>(o));
            return old;
        }
        case OBJ_FONT: {
            HGDIOBJ old = hdc->st.font.get();
            hdc->st.font = Ref<Font>(static_cast<Font*>(o));
            return old;
        }
        case OBJ_BITMAP: {
            auto* b = static_cast<Bitmap*>(o);
            if (!hdc->memory)
                return nullptr;
            // Selecting the current bitmap again changes nothing, which spares the cairo context
            // and the clip a rebuild.
            if (b == hdc->bitmap.get())
                return b;
            {
                std::lock_guard<std::mutex> lock(RegistryLock());
                if (b->selected_in && b->selected_in != hdc)
                    return nullptr;  // one DC at a time; a saved state of this DC may hold it
            }
            HGDIOBJ old = hdc->bitmap.get();
            SetMemoryBitmap(hdc, b);
            return old;
        }
        case OBJ_REGION:
            // For a region the result is the clip's type cast to a handle, not an old object, so
            // it must not be selected back.
            return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(hdc, obj)));
        default:
            return nullptr;
    }
}

// Reports without changing anything. A surface DC has no bitmap to report, and a clip region isn't
// available this way.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    if (!ValidDC(hdc))
        return nullptr;
    switch (type) {
        case OBJ_PEN:
            return hdc->st.pen.get();
        case OBJ_BRUSH:
            return hdc->st.brush.get();
        case OBJ_FONT:
            return hdc->st.font.get();
        case OBJ_BITMAP:
            return hdc->memory ? static_cast<HGDIOBJ>(hdc->bitmap.get()) : nullptr;
        default:
            return nullptr;
    }
}

// Writes a setter and getter pair for one attribute. The setter returns the old value, and 0 for a
// refused DC; as 0 is also black, a colour result can't tell the two apart.
#define QV_DC_ATTR(Type, Set, Get, field, mask)                     \
    Type Set(HDC hdc, Type value) {                                 \
        if (!ValidDC(hdc))                                          \
            return 0;                                               \
        Type old = static_cast<Type>(hdc->st.field);                \
        hdc->st.field = value & (mask);                             \
        return old;                                                 \
    }                                                               \
    Type Get(HDC hdc) {                                             \
        return ValidDC(hdc) ? static_cast<Type>(hdc->st.field) : 0; \
    }

// The colours keep 24 bits, so comparisons with pixel values need no further care; the alignment
// keeps all its flags.
QV_DC_ATTR(COLORREF, SetTextColor, GetTextColor, text, 0xFFFFFF)
QV_DC_ATTR(COLORREF, SetBkColor, GetBkColor, bk, 0xFFFFFF)
QV_DC_ATTR(UINT, SetTextAlign, GetTextAlign, align, 0xFFFFFFFF)
#undef QV_DC_ATTR

int SetBkMode(HDC hdc, int mode) {
    if (!ValidDC(hdc) || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    // The swap stores the new mode and leaves the old one in the parameter, which is then the
    // result.
    std::swap(hdc->st.bk_mode, mode);
    return mode;
}
int GetBkMode(HDC hdc) {
    return ValidDC(hdc) ? hdc->st.bk_mode : 0;
}
int SetROP2(HDC hdc, int rop2) {
    // The range test relies on the raster modes being consecutive numbers from R2_BLACK to
    // R2_WHITE.
    if (!ValidDC(hdc) || rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    std::swap(hdc->st.rop2, rop2);
    return rop2;
}
int GetROP2(HDC hdc) {
    return ValidDC(hdc) ? hdc->st.rop2 : 0;
}
int SetStretchBltMode(HDC hdc, int mode) {
    if (!ValidDC(hdc))
        return 0;
    std::swap(hdc->st.stretch, mode);
    return mode;
}
int SetPolyFillMode(HDC hdc, int mode) {
    if (!ValidDC(hdc) || (mode != ALTERNATE && mode != WINDING))
        return 0;
    std::swap(hdc->st.fill_mode, mode);
    return mode;
}

namespace {

// Shared by the origin setters: field picks which point of the state to change. The old value is
// written out before the change, and old may be null. Relative calls add to the point, others
// replace it.
BOOL SetPoint(HDC hdc, POINT qvp::gdi::DcState::*field, int x, int y, POINT* old, bool relative) {
    if (!ValidDC(hdc))
        return 0;
    POINT& p = hdc->st.*field;
    if (old)
        *old = p;
    if (relative) {
        p.x += x;
        p.y += y;
    } else {
        p = {x, y};
    }
    return 1;
}

}  // namespace

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
    return SetPoint(hdc, &DcState::brush_org, x, y, old, false);
}
// No origin change marks the clip dirty: the selected clip is held in device co-ordinates, so it
// stays in place when the logical origin moves.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
    return SetPoint(hdc, &DcState::win_org, x, y, old, false);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    return SetPoint(hdc, &DcState::win_org, dx, dy, old, true);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    return SetPoint(hdc, &DcState::vp_org, x, y, old, false);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    return SetPoint(hdc, &DcState::vp_org, dx, dy, old, true);
}
BOOL GetWindowOrgEx(HDC hdc, POINT* out) {
    if (!ValidDC(hdc) || !out)
        return 0;
    *out = hdc->st.win_org;
    return 1;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* out) {
    if (!ValidDC(hdc) || !out)
        return 0;
    *out = hdc->st.vp_org;
    return 1;
}

// ---- Clipping -------------------------------------------------------------------------------

namespace {

// A null region counts as empty, so a DC without a surface reports NULLREGION.
int RegionType(const cairo_region_t* r) {
    if (!r || cairo_region_is_empty(r))
        return NULLREGION;
    return cairo_region_num_rectangles(r) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The device area a DC can draw in, for operations that need "everything" as a region.
cairo_region_t* DeviceArea(HDC hdc) {
    // The origin is taken off because selected clip regions are relative to it and EffectiveClip
    // adds it back: a base clip starting at 50 with origin 50 starts at 0 here. The caller owns
    // the result.
    cairo_rectangle_int_t r = {hdc->base_clip.left - hdc->origin.x, hdc->base_clip.top - hdc->origin.y,
                               std::max(0, static_cast<int>(hdc->base_clip.right - hdc->base_clip.left)),
                               std::max(0, static_cast<int>(hdc->base_clip.bottom - hdc->base_clip.top))};
    return cairo_region_create_rectangle(&r);
}

int CurrentClipType(HDC hdc) {
    // Rebuilds the clip if needed, so the type describes what can really be drawn, after the base
    // clip and area have cut the selected region.
    const cairo_region_t* e = EffectiveClip(hdc);
    return RegionType(e);
}

}  // namespace

// Combines a region, in device co-ordinates, with the selected clip. The region is copied, so the
// caller may change or delete it afterwards. Without a valid region only RGN_COPY is accepted, and
// it removes the clip.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
    if (!ValidDC(hdc))
        return ERROR;
    auto* r = LookupAs<Region>(rgn, OBJ_REGION);
    if (!r) {
        if (mode != RGN_COPY)
            return ERROR;
        hdc->st.clip.reset();
    } else if (mode == RGN_COPY || !hdc->st.clip) {
        // With no clip selected, the whole device area stands in for it. RGN_AND needs no such
        // base: everything intersected with the region is the region itself.
        cairo_region_t* base = (mode == RGN_COPY || mode == RGN_AND) ? nullptr : DeviceArea(hdc);
        cairo_region_t* result = cairo_region_copy(r->rgn);
        if (base) {
            if (mode == RGN_OR)
                cairo_region_union(result, base);
            if (mode == RGN_XOR)
                cairo_region_xor(result, base);
            if (mode == RGN_DIFF) {
                // The difference is area minus region, the reverse of what result holds, so it is
                // computed in base. The swap then puts it in result and leaves the plain copy to
                // be destroyed.
                cairo_region_subtract(base, r->rgn);
                std::swap(base, result);
            }
            cairo_region_destroy(base);
        }
        hdc->st.clip = MakeRegion(result);
    } else {
        // Works on a copy because a saved state may share the current region; altering it in place
        // would change what RestoreDC brings back.
        cairo_region_t* result = cairo_region_copy(hdc->st.clip.get());
        switch (mode) {
            case RGN_AND:
                cairo_region_intersect(result, r->rgn);
                break;
            case RGN_OR:
                cairo_region_union(result, r->rgn);
                break;
            case RGN_XOR:
                cairo_region_xor(result, r->rgn);
                break;
            case RGN_DIFF:
                cairo_region_subtract(result, r->rgn);
                break;
            default:
                // An unknown mode leaves the selected clip as it was, and the working copy must be
                // freed before returning.
                cairo_region_destroy(result);
                return ERROR;
        }
        hdc->st.clip = MakeRegion(result);
    }
    hdc->clip_dirty = true;
    return CurrentClipType(hdc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
    return ExtSelectClipRgn(hdc, rgn, RGN_COPY);
}

namespace {

// Cuts the clip to a logical rectangle, or cuts the rectangle out of it. The corners become device
// co-ordinates first, as the selected clip is kept in those, so a later change of mapping doesn't
// move the result.
int ClipWithRect(HDC hdc, int left, int top, int right, int bottom, bool exclude) {
    if (!ValidDC(hdc))
        return ERROR;
    POINT p[2] = {{left, top}, {right, bottom}};
    LPtoDP(hdc, p, 2);
    // The corners may arrive swapped or be flipped by the mapping: x from 30 to 10 becomes left 10
    // with width 20.
    cairo_rectangle_int_t r = {std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::abs(p[1].x - p[0].x),
                               std::abs(p[1].y - p[0].y)};
    cairo_region_t* result = hdc->st.clip ? cairo_region_copy(hdc->st.clip.get()) : DeviceArea(hdc);
    if (exclude) {
        cairo_region_t* cut = cairo_region_create_rectangle(&r);
        cairo_region_subtract(result, cut);
        cairo_region_destroy(cut);
    } else {
        cairo_region_intersect_rectangle(result, &r);
    }
    hdc->st.clip = MakeRegion(result);
    hdc->clip_dirty = true;
    return CurrentClipType(hdc);
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return ClipWithRect(hdc, left, top, right, bottom, false);
}
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return ClipWithRect(hdc, left, top, right, bottom, true);
}

// Gives the bounding box of the drawable area in logical co-ordinates. For a COMPLEXREGION the box
// also covers parts that are clipped away. An empty clip gives a zeroed box.
int GetClipBox(HDC hdc, RECT* box) {
    if (!ValidDC(hdc) || !box)
        return ERROR;
    const cairo_region_t* e = EffectiveClip(hdc);
    const int type = RegionType(e);
    if (type == NULLREGION) {
        *box = RECT{};
        return NULLREGION;
    }
    cairo_rectangle_int_t ext;
    cairo_region_get_extents(e, &ext);
    if (hdc->Scaled()) {
        const RECT dev = {ext.x - hdc->origin.x, ext.y - hdc->origin.y, ext.x - hdc->origin.x + ext.width,
                          ext.y - hdc->origin.y + ext.height};
        *box = LogRect(hdc, dev);
        return type;
    }
    // Without scaling, going back to logical units is a plain shift: a clip starting at surface
    // pixel 60 with an offset of 50 has its left at 10.
    box->left = ext.x - hdc->OffX();
    box->top = ext.y - hdc->OffY();
    box->right = box->left + ext.width;
    box->bottom = box->top + ext.height;
    return type;
}

// Copies the selected clip only, without the base clip or area. It returns 1 for a copy, 0 if no
// clip is selected, with rgn left unchanged, and -1 for a bad handle.
int GetClipRgn(HDC hdc, HRGN rgn) {
    if (!ValidDC(hdc))
        return -1;
    auto* r = LookupAs<Region>(rgn, OBJ_REGION);
    if (!r)
        return -1;
    if (!hdc->st.clip)
        return 0;
    // The region object keeps its handle; only its contents are exchanged, so the old contents
    // must be freed here.
    cairo_region_destroy(r->rgn);
    r->rgn = cairo_region_copy(hdc->st.clip.get());
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
    if (!ValidDC(hdc))
        return 0;
    const cairo_region_t* e = EffectiveClip(hdc);
    // A scaled DC maps the point to device pixels and then needs the origin added; otherwise
    // OffX() and OffY() are the whole shift from logical to surface.
    if (hdc->Scaled())
        return e && cairo_region_contains_point(e, hdc->DevX(x) + hdc->origin.x, hdc->DevY(y) + hdc->origin.y);
    return e && cairo_region_contains_point(e, x + hdc->OffX(), y + hdc->OffY());
}

// True if even a part of the rectangle can be drawn, as only a rectangle wholly outside is ruled
// out. One without width or height counts as invisible.
BOOL RectVisible(HDC hdc, const RECT* rect) {
    if (!ValidDC(hdc) || !rect)
        return 0;
    const cairo_region_t* e = EffectiveClip(hdc);
    cairo_rectangle_int_t r = {rect->left + hdc->OffX(), rect->top + hdc->OffY(),
                               static_cast<int>(rect->right - rect->left),
                               static_cast<int>(rect->bottom - rect->top)};
    if (hdc->Scaled()) {
        const RECT d = DevRect(hdc, *rect);
        r = {d.left + hdc->origin.x, d.top + hdc->origin.y, static_cast<int>(d.right - d.left),
             static_cast<int>(d.bottom - d.top)};
    }
    return e && r.width > 0 && r.height > 0 &&
           cairo_region_contains_rectangle(e, &r) != CAIRO_REGION_OVERLAP_OUT;
}
