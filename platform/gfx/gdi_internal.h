// Internals of the drawing layer shared by its source files: the objects behind the handles,
// the device context record and the pixel helpers. Nothing above the platform includes it.
#pragma once

#include <cairo.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/surface_internal.h"

// Every drawing object. `refs` counts the handle (until DeleteObject) plus each DC state that
// has it selected, so an object deleted while selected lives until the DC lets it go.
struct HGDIOBJ__ {
    explicit HGDIOBJ__(DWORD k) : kind(k) {}
    virtual ~HGDIOBJ__();
    const DWORD kind;
    std::atomic<int> refs{1};
    bool stock = false;    // never freed
    bool counted = false;  // in qvp::CountGdiObjects (every registered object but stock ones)
};

namespace qvp::gdi {

struct Pen : HGDIOBJ__ {
    Pen() : HGDIOBJ__(OBJ_PEN) {}
    int style = PS_SOLID;  // PS_* including type, cap and join bits
    int width = 1;
    COLORREF color = 0;
    std::vector<int> user_style;  // PS_USERSTYLE lengths, dash then gap, in pen widths
    int Base() const { return style & PS_STYLE_MASK; }
};

struct Bitmap;

struct Brush : HGDIOBJ__ {
    Brush() : HGDIOBJ__(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    cairo_surface_t* pattern = nullptr;  // BS_PATTERN: own copy of the bitmap's pixels
    bool pattern_mono = false;           // monochrome pattern: painted in the DC's text/bk colours
    ~Brush() override;
};

struct FontMetrics {
    int ascent = 0, descent = 0, height = 0, ave_width = 0, max_width = 0;
    int underline_below = 1, underline_thickness = 1;  // whole pixels below the baseline, at least 1
};

struct Font : HGDIOBJ__ {
    Font() : HGDIOBJ__(OBJ_FONT) {}
    ~Font() override;
    LOGFONTA lf;
    uint64_t serial = 0;                           // cache key that is never reused (handles are)
    struct _PangoFontDescription* desc = nullptr;  // immutable after creation
    bool marlett = false;                          // the symbol face, drawn as shapes
    std::once_flag metrics_once;
    FontMetrics metrics;
    double em_px = 12;
};

struct Bitmap : HGDIOBJ__ {
    Bitmap() : HGDIOBJ__(OBJ_BITMAP) {}
    ~Bitmap() override;
    cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied
    int width = 0, height = 0;
    bool mono = false;          // holds only 0xFF000000 and 0xFFFFFFFF
    bool has_alpha = false;     // decoded pictures with transparency (image lists, animations)
    HDC selected_in = nullptr;  // guarded by the object registry lock
    // Its owner let go of it while it was selected: freed when the DC lets it go. Guarded by
    // the object registry lock.
    bool delete_pending = false;
};

struct Region : HGDIOBJ__ {
    Region() : HGDIOBJ__(OBJ_REGION) {}
    ~Region() override;
    cairo_region_t* rgn = nullptr;
};

// Reference helpers for objects held by DCs.
void AddRef(HGDIOBJ__* obj);
void Release(HGDIOBJ__* obj);
// Registers a new object and answers its handle.
HGDIOBJ Register(HGDIOBJ__* obj);
// The live object behind a handle when it is of `kind` (0: any), else nullptr.
HGDIOBJ__* Lookup(HGDIOBJ handle, DWORD kind);
template <class T>
T* LookupAs(HGDIOBJ handle, DWORD kind) {
    return static_cast<T*>(Lookup(handle, kind));
}
std::mutex& RegistryLock();
// For an owner that lets go of a handle whose delete was refused: a bitmap still selected into
// a DC is freed as soon as the DC lets it go. Anything else is left as it is.
void FreeWhenUnselected(HGDIOBJ obj);
// A DC lets go of a bitmap it held (selected or saved): clears its DC and frees a bitmap its
// owner let go of meanwhile (FreeWhenUnselected). Caller holds the registry lock.
void LetGoOfBitmap(Bitmap* bitmap);
// Counts a select of a dead handle (or into a dead DC) and logs the first one.
void NoteDeadSelect(HGDIOBJ obj);
// How many DCs are alive (dc.cpp).
long LiveDcCount();
// Lets the next refused delete and dead select be logged again (tests of the log line).
void ResetFaultNoticesForTests();

template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {
        if (p_)
            AddRef(p_);
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref& operator=(const Ref& o) {
        Ref tmp(o);
        std::swap(p_, tmp.p_);
        return *this;
    }
    ~Ref() {
        if (p_)
            Release(p_);
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

Pen* StockPen(int index);
Brush* StockBrush(int index);
Font* StockFont(int index);
Bitmap* StockBitmap();  // the 1x1 monochrome bitmap of a fresh memory DC

Bitmap* NewBitmap(int width, int height, bool mono);
Font* NewFont(const LOGFONTA& lf);
cairo_region_t* RegionFromSpans(const std::vector<RECT>& rows);

using RegionPtr = std::shared_ptr<cairo_region_t>;
RegionPtr MakeRegion(cairo_region_t* r);
using PathPtr = std::shared_ptr<cairo_path_t>;

// What SaveDC keeps.
struct DcState {
    Ref<Pen> pen;
    Ref<Brush> brush;
    Ref<Font> font;
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    int bk_mode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretch = BLACKONWHITE;
    int fill_mode = ALTERNATE;
    UINT align = 0;
    POINT cp, brush_org, win_org, vp_org;
    int map_mode = MM_TEXT;
    SIZE win_ext{1, 1}, vp_ext{1, 1};
    RegionPtr clip;     // selected clip, device co-ordinates; null: none
    PathPtr clip_path;  // SelectClipPath, device co-ordinates; null: none
};

// A SaveDC entry: the attributes, and a memory DC's bitmap, which stays selected in the DC
// (Bitmap::selected_in) while any entry or the DC itself holds it.
struct SavedDc {
    DcState st;
    Ref<Bitmap> bitmap;
};

}  // namespace qvp::gdi

// A device context: a surface DC borrows its surface, a memory DC draws into its bitmap.
struct HDC__ {
    cairo_surface_t* surface = nullptr;
    qvp::gdi::Ref<qvp::gdi::Bitmap> bitmap;  // memory DCs
    bool memory = false;
    POINT origin;    // surface position of device (0,0)
    RECT base_clip;  // surface co-ordinates (surface DCs); memory DCs: the bitmap
    // Surface DCs: the window layer's visible region, surface co-ordinates; null: none.
    qvp::gdi::RegionPtr area;
    qvp::gdi::DcState st;
    std::vector<qvp::gdi::SavedDc> saved;

    cairo_t* cr = nullptr;
    bool clip_dirty = true;
    cairo_region_t* eff_clip = nullptr;    // surface co-ordinates, rebuilt when dirty
    cairo_surface_t* clip_mask = nullptr;  // A8 coverage of the clip path, when one is selected

    bool path_open = false;
    cairo_t* path_cr = nullptr;  // path being recorded or kept after EndPath, surface co-ordinates

    // What GetDeviceCaps answers beyond the surface: a printer's resolution, paper and margins.
    int dpi_x = 96, dpi_y = 96;
    int technology = DT_RASDISPLAY;
    SIZE physical{0, 0};  // 0: the surface's size
    POINT physical_offset;
    // The selected font at device size while the mapping scales (see DeviceSpace).
    qvp::gdi::Ref<qvp::gdi::Font> dev_font;
    uint64_t dev_font_of = 0;
    LONG dev_font_h = 0, dev_font_w = 0;
    void (*on_delete)(HDC) = nullptr;  // the owner of a surface DC's surface lets it go

    ~HDC__();
    // Whether logical units differ in size or direction from device pixels. Without that, the
    // origins alone map (OffX/OffY); with it, drawing calls convert through DeviceSpace.
    bool Scaled() const { return st.win_ext.cx != st.vp_ext.cx || st.win_ext.cy != st.vp_ext.cy; }
    // Logical to device co-ordinates (device (0,0) is `origin` in the surface) and back.
    int DevX(int x) const;
    int DevY(int y) const;
    int LogX(int x) const;
    int LogY(int y) const;
    // Logical lengths as device pixels (always positive) and back.
    int DevW(int w) const;
    int DevH(int h) const;
    int LogW(int w) const;
    int LogH(int h) const;
    int OffX() const { return origin.x + st.vp_org.x - st.win_org.x; }
    int OffY() const { return origin.y + st.vp_org.y - st.win_org.y; }
    bool Mono() const { return memory && bitmap && bitmap->mono; }
    int Width() const { return surface ? cairo_image_surface_get_width(surface) : 0; }
    int Height() const { return surface ? cairo_image_surface_get_height(surface) : 0; }
};

namespace qvp::gdi {

bool ValidDC(HDC hdc);

// Lends a DC whose mapping scales an identity mapping, its pen and font at device size, for one
// drawing call whose logical arguments the caller converted to device co-ordinates. The mapping,
// pen and font come back when it ends; nothing else the call changes is undone.
class DeviceSpace {
public:
    explicit DeviceSpace(HDC dc);
    ~DeviceSpace();
    DeviceSpace(const DeviceSpace&) = delete;
    DeviceSpace& operator=(const DeviceSpace&) = delete;

private:
    HDC dc_;
    int map_mode_;
    POINT win_org_, vp_org_;
    SIZE win_ext_, vp_ext_;
    Ref<Pen> pen_;
    Ref<Font> font_;
};
// The logical rectangle in device co-ordinates, left <= right and top <= bottom.
RECT DevRect(HDC dc, const RECT& r);
// A device rectangle back in logical co-ordinates, corner for corner.
RECT LogRect(HDC dc, const RECT& r);
// A cairo context with the DC's clip applied and an identity matrix (surface co-ordinates),
// or nullptr when there is nothing to draw into. Callers save/restore around their changes.
cairo_t* Cairo(HDC dc);
// The effective clip in surface co-ordinates.
const cairo_region_t* EffectiveClip(HDC dc);
void SetCairoColor(cairo_t* cr, COLORREF c);
// Colour as drawn on the DC's surface: monochrome targets take black or white.
COLORREF TargetColor(HDC dc, COLORREF c);
inline uint32_t Pixel(COLORREF c) {
    return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
inline COLORREF FromPixel(uint32_t p) {
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}
// Applies a binary raster operation (R2_*) of pen colour `pen` to pixel `dst` (both 0x00RRGGBB).
uint32_t Rop2(int rop2, uint32_t pen, uint32_t dst);
// Applies a ternary raster operation code (the rop's bits 16..23) to P, S and D.
uint32_t Rop3(uint32_t code, uint32_t p, uint32_t s, uint32_t d);

// Pixel access to the DC's surface inside its clip: `fn(x, y, uint32_t& px)` for every
// surface pixel of `area` (surface co-ordinates) that the clip lets through.
template <class Fn>
void ForEachClippedPixel(HDC dc, const RECT& area, Fn&& fn);

// Paints the pixels of an A8 coverage mask (surface co-ordinates, at mask_x/mask_y) with a
// binary raster operation: used for non-copy ROP2 modes, computed on the pixels.
void RopMask(HDC dc, cairo_surface_t* mask, int mask_x, int mask_y, COLORREF pen);

// Brush painting: sets the brush as the cairo source; false for the null brush.
bool SetBrushSource(HDC dc, cairo_t* cr, Brush* brush);
// Fills a surface rectangle with a colour, clipped.
void FillSurfaceRect(HDC dc, const RECT& r, COLORREF c);
// The brush's colour at surface pixel (x, y) (for pattern raster operations).
uint32_t BrushPixel(HDC dc, Brush* brush, int x, int y);

// Text (text.cpp) for the shapes that share glyph drawing.
// Runs of printable ASCII skip layout through a per-face glyph table (on by default); tests
// turn it off to compare against the layout path.
void EnableAsciiGlyphs(bool enabled);
void DrawMarlettGlyph(cairo_t* cr, char code, double x, double y, double size, COLORREF color);
std::string FcConfigPath();
// How the font selected in a DC draws a sample text: the family that the face map resolved it
// to, whether glyphs are antialiased and hinted, and whether they come from the face's bitmap
// strike at the font's pixel size.
struct ResolvedFace {
    std::string family;
    bool antialiased = true, hinted = false, strike = false;
};
ResolvedFace ResolveFace(HDC hdc, const char* sample_gbk);

}  // namespace qvp::gdi

template <class Fn>
void qvp::gdi::ForEachClippedPixel(HDC dc, const RECT& area, Fn&& fn) {
    const cairo_region_t* clip = EffectiveClip(dc);
    if (!clip)
        return;
    cairo_surface_flush(dc->surface);
    uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(dc->surface));
    const int stride = cairo_image_surface_get_stride(dc->surface) / 4;
    const int n = cairo_region_num_rectangles(clip);
    const uint8_t* mask = dc->clip_mask ? cairo_image_surface_get_data(dc->clip_mask) : nullptr;
    const int mstride = dc->clip_mask ? cairo_image_surface_get_stride(dc->clip_mask) : 0;
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t c;
        cairo_region_get_rectangle(clip, i, &c);
        const int l = std::max<int>(c.x, area.left), t = std::max<int>(c.y, area.top);
        const int r = std::min<int>(c.x + c.width, area.right),
                  b = std::min<int>(c.y + c.height, area.bottom);
        for (int y = t; y < b; ++y) {
            uint32_t* row = data + static_cast<ptrdiff_t>(y) * stride;
            if (mask) {
                const uint8_t* mrow = mask + static_cast<ptrdiff_t>(y) * mstride;
                for (int x = l; x < r; ++x)
                    if (mrow[x] >= 128)
                        fn(x, y, row[x]);
            } else {
                for (int x = l; x < r; ++x)
                    fn(x, y, row[x]);
            }
        }
    }
    cairo_surface_mark_dirty(dc->surface);
}
